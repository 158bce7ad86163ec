// The message typer: the texts, their rhythm, the framed field and the
// score line, and which text follows which.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_flow_fixture.h"

namespace {

using namespace flow_test;

// The black editor screen on page 0, as the typer finds it in a game.
void PrepareEditor() {
  SetStartValues();
  DrawEditorScreenDark();
}

std::vector<double> ClickTimes(const con::HeadlessSession& s) {
  std::vector<double> t;
  for (const con::ToneEvent& e : s.Tones())
    if (e.frequency == 400) t.push_back(e.start);
  return t;
}

TEST(MessageData, ItemsStandAtTheirReadPositions) {
  struct Item {
    int64_t at;
    const char* text;
    int64_t next;
  };
  const Item items[] = {
      {0, "The Great Pumpkin has fired an EM pulse at your computer.", 60},
      {60, "", 63},
      {63, "All that's working is your Alt key.", 101},
      {101, "", 104},
      {104, "Loading...", 117},
      {117, "EOF", 123},
      {123, "Game Over. Press Alt to play again...", 163},
      {163, "EOF2", 170},
      {170, "Congratulations, you saved the planet!", 211},
      {211, "", 214},
      {214, "Press Alt to play again...", 243},
      {243, "EOF3", 250},
  };
  EXPECT_EQ(MessageData.size(), 250u);
  EXPECT_EQ(StoryText, 0);
  EXPECT_EQ(LoadingText, 104);
  EXPECT_EQ(WinText, 170);
  con::HeadlessSession s;
  s.Run([&] {
    for (const Item& item : items) {
      int64_t offset = item.at;
      EXPECT_EQ(ReadDataItem(MessageData, offset), item.text) << item.at;
      EXPECT_EQ(offset, item.next) << item.at;
    }
  });
  EXPECT_TRUE(s.Errors().empty());
}

TEST(TypeMessage, StoryIsTypedThenTheFieldIsFramed) {
  con::HeadlessSession s;
  std::vector<std::string> typed;  // rows 3 to 7 once "Loading..." is complete
  std::vector<int> typedAttr;
  s.OnAdvance([&](double) {
    if (!typed.empty() || inspect::RowText(0, 7).substr(2, 10) != "Loading...") return;
    for (int r = 3; r <= 7; ++r) {
      typed.push_back(inspect::RowText(0, r));
      for (int c = 3; c <= 59; ++c) typedAttr.push_back(inspect::Attr(0, r, c));
    }
  });
  Cells editor;
  s.Run([&] {
    PrepareEditor();
    editor = Grab(0);
    G.DataReadOffset = StoryText;
    TypeMessage();
  });

  ASSERT_EQ(typed.size(), 5u);
  const std::string lines[] = {"The Great Pumpkin has fired an EM pulse at your computer.", "",
                               "All that's working is your Alt key.", "", "Loading..."};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(typed[size_t(i)].substr(2, lines[i].size()), lines[i]) << "row " << i + 3;
    // Nothing beyond the text: the rest of the window area stays blank.
    EXPECT_EQ(typed[size_t(i)].substr(2 + lines[i].size(), 77 - lines[i].size()),
              std::string(77 - lines[i].size(), ' '))
        << "row " << i + 3;
  }
  for (size_t c = 0; c < lines[0].size(); ++c) EXPECT_EQ(typedAttr[c], kBrown);

  // The rhythm: two clock steps per character within a line; an empty item
  // costs its own second.
  const std::vector<double> clicks = ClickTimes(s);
  ASSERT_EQ(clicks.size(), 57u + 35u + 10u);
  const size_t firstOf[] = {0, 57, 92};
  for (size_t i = 1; i < clicks.size(); ++i) {
    const double dt = clicks[i] - clicks[i - 1];
    if (i == firstOf[1] || i == firstOf[2]) {
      // A pause of two steps, the line's 1 s and the empty item's 1 s.
      EXPECT_NEAR(dt, 2.0 + 2 * kTick, 0.01) << i;
    } else if (i - 1 == firstOf[0] || i - 1 == firstOf[1] || i - 1 == firstOf[2]) {
      // A line starts at any point between two clock steps.
      EXPECT_GE(dt, kTick - 0.003) << i;
      EXPECT_LE(dt, 2 * kTick + 0.003) << i;
    } else {
      EXPECT_NEAR(dt, 2 * kTick, 0.003) << i;
    }
  }

  // The framed field, with the editor's menu, title, left border and status
  // line kept around it.
  Cells want = editor;
  for (int r = 3; r <= 22; ++r) want.Put(r, 2, std::string(78, ' '), kLightGray);
  for (int r = 3; r <= 24; ++r) want.Put(r, 80, "\xB3", kLightGray);
  want.Put(22, 1, "\xB3", kLightGray);
  want.Put(25, 68, "Score 000000", kScoreLine);
  ExpectPage(0, want);
  ExpectPage(3, want);

  const con::TextPage& p = inspect::Page(0);
  EXPECT_EQ(p.row, 22);
  EXPECT_EQ(p.col, 80);
  EXPECT_FALSE(p.cursorVisible);
  EXPECT_EQ(p.cursorStart, 7);
  EXPECT_EQ(p.cursorStop, 0);
  EXPECT_EQ(p.fg, 0);
  EXPECT_EQ(p.bg, 3);
  EXPECT_EQ(G.DataReadOffset, 123);
  EXPECT_TRUE(s.Errors().empty());
}

TEST(TypeMessage, LoadingTakesItsPausesAndTwoStepsPerCharacter) {
  con::HeadlessSession s;
  double took = 0;
  s.Run([&] {
    PrepareEditor();
    G.DataReadOffset = LoadingText;
    const double start = s.Now();
    TypeMessage();
    took = s.Now() - start;
  });
  // 2 s, the first character between one and two steps, nine of two steps,
  // 1 s after the line and 0.75 s after the marker.
  EXPECT_GE(took, 3.75 + 19 * kTick - 0.005);
  EXPECT_LE(took, 3.75 + 20 * kTick + 0.01);
  EXPECT_EQ(G.DataReadOffset, 123);
  EXPECT_EQ(inspect::Page(0).row, 22);
}

// A typer that waits for its clock steps, as it does on the desktop, types
// what it types polling: the same pages, every click on the same clock step.
TEST(TypeMessage, WaitingForTheClockTypesAsPollingDoes) {
  struct Run {
    Cells page0, page3;
    std::vector<long long> clickSteps;
    size_t idles = 0;
  };
  auto type = [](bool idle) {
    con::HeadlessOptions o;
    o.idle = idle;
    con::HeadlessSession s(o);
    Run run;
    s.Run([&] {
      PrepareEditor();
      G.DataReadOffset = StoryText;
      TypeMessage();
      run.page0 = Grab(0);
      run.page3 = Grab(3);
    });
    for (double t : ClickTimes(s)) run.clickSteps.push_back(std::llround((o.startSecondsOfDay + t) * 18.2));
    run.idles = s.Idles().size();
    EXPECT_TRUE(s.Errors().empty());
    return run;
  };
  const Run polled = type(false), waited = type(true);
  EXPECT_EQ(polled.idles, 0u);
  EXPECT_GE(waited.idles, polled.clickSteps.size());
  EXPECT_EQ(waited.clickSteps, polled.clickSteps);
  EXPECT_EQ(waited.page0.ch, polled.page0.ch);
  EXPECT_EQ(waited.page0.attr, polled.page0.attr);
  EXPECT_EQ(waited.page3.ch, polled.page3.ch);
}

TEST(TypeMessage, PassingMidnightEndsThePauseAtOnce) {
  con::HeadlessOptions o;
  o.startSecondsOfDay = 86400 - 2.4;  // midnight falls among the characters
  con::HeadlessSession s(o);
  s.Run([&] {
    PrepareEditor();
    G.DataReadOffset = LoadingText;
    TypeMessage();
  });
  const std::vector<double> clicks = ClickTimes(s);
  ASSERT_EQ(clicks.size(), 10u);
  const double midnight = 2.4 - 0.5 * kTick;  // the first reading of 0
  bool crossed = false;
  for (size_t i = 1; i < clicks.size(); ++i) {
    // Near midnight a single clock step can already exceed the pause.
    EXPECT_LE(clicks[i] - clicks[i - 1], 2 * kTick + 0.003) << i;
    if (clicks[i - 1] < midnight && clicks[i] >= midnight) {
      crossed = true;
      EXPECT_LT(clicks[i] - midnight, 0.003) << "the pause outlasted midnight";
    }
  }
  EXPECT_TRUE(crossed);
}

// The closing texts: typed on a fresh editor screen without framing.
struct Closing {
  const char* name;
  int64_t opening;  // where the game's first message began
  bool won;
  std::vector<std::string> lines;
  int64_t endOffset;
};

class ClosingText : public ::testing::TestWithParam<Closing> {};

TEST_P(ClosingText, FollowsTheOpeningMessage) {
  const Closing& c = GetParam();
  con::HeadlessSession s;
  Cells editor;
  s.Run([&] {
    PrepareEditor();
    G.DataReadOffset = c.opening;
    TypeMessage();
    G.Score = "004150";
    DrawEditorScreenDark();
    editor = Grab(0);
    if (c.won) G.DataReadOffset = WinText;
    TypeMessage();
  });
  Cells want = editor;
  for (size_t i = 0; i < c.lines.size(); ++i) want.Put(3 + int(i), 3, c.lines[i], kBrown);
  want.Put(25, 68, "Score 004150", kScoreLine);
  ExpectPage(0, want);
  ExpectPage(3, want);
  const con::TextPage& p = inspect::Page(0);
  EXPECT_EQ(p.row, 3 + int(c.lines.size()));
  EXPECT_EQ(p.col, 3);
  EXPECT_FALSE(p.cursorVisible);
  EXPECT_EQ(G.DataReadOffset, c.endOffset);
}

const Closing kClosings[] = {
    {"LossAfterStory", StoryText, false, {"Game Over. Press Alt to play again..."}, 170},
    {"LossAfterLoading", LoadingText, false, {"Game Over. Press Alt to play again..."}, 170},
    {"Win", LoadingText, true, {"Congratulations, you saved the planet!", "", "Press Alt to play again..."}, 250},
};
std::string ClosingName(const ::testing::TestParamInfo<Closing>& c) { return c.param.name; }
INSTANTIATE_TEST_SUITE_P(Texts, ClosingText, ::testing::ValuesIn(kClosings), ClosingName);

}  // namespace
