// The three end sequences: what each leaves on the screen and what it plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_flow_fixture.h"

namespace {

using namespace flow_test;

const std::string kShip = "\xDA\x7F\xBF";

// A field in play: two alien rows, a bomb, a shot, the bonus text and the
// ship on row 24 with the cursor on its centre.
void PrepareGame() {
  PrepareField();
  G.ShipGlyph = kShip;
  G.ShipRow = 24;
  G.ShipCol = 41;
  SetColors(6, 0);
  LocateCursor(9, 6);
  PrintText("--O--  ^^O^^", false);
  LocateCursor(11, 13);
  PrintText("^^O^^", false);
  SetColors(7, 0);
  LocateCursor(15, 30);
  PrintText(CharFromCode(25), false);
  LocateCursor(10, 50);
  PrintText(CharFromCode(24), false);
  SetColors(18, 0);
  LocateCursor(3, 70);
  PrintText("BONUS ", false);
  SetColors(12, 0);
  LocateCursor(24, 40);
  PrintText(kShip, false);
  LocateCursor(24, 41);
}

// The tones and notes that began at or after `from`, rests left out.
std::vector<con::ToneEvent> Sounding(const con::HeadlessSession& s, double from) {
  std::vector<con::ToneEvent> t;
  for (const con::ToneEvent& e : s.Tones())
    if (e.frequency > 0 && e.start >= from - 1e-9) t.push_back(e);
  return t;
}

int64_t Frames(double ticks) { return static_cast<int64_t>(ticks / 18.2 * 44100 + 0.5); }

void ExpectTones(const con::HeadlessSession& s, double from,
                 const std::vector<std::pair<double, double>>& want) {
  const std::vector<con::ToneEvent> got = Sounding(s, from);
  ASSERT_EQ(got.size(), want.size());
  double at = from;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].frequency, want[i].first) << i;
    EXPECT_NEAR(double(got[i].frames), double(Frames(want[i].second)), 1.0) << i;
    // Queued together at the start, sounding one after another.
    EXPECT_GE(got[i].start, at - 0.001) << i;
    EXPECT_LE(got[i].start, from + 0.01 + 4 * kTick) << i;
    at = got[i].start + double(got[i].frames) / 44100;
  }
}

TEST(EndSequence, BombHitBlinksTheShipAndGreysTheField) {
  con::HeadlessSession s;
  Cells before;
  double start = 0, took = 0;
  int toRed = 0, toGrey = 0, last = -1;
  s.Run([&] {
    PrepareGame();
    before = Grab(0);
    s.OnAdvance([&](double) {
      const int a = inspect::Attr(0, 24, 41);
      if (a != last && inspect::Char(0, 24, 41) == 0x7F) {
        if (a == 0x4E) ++toRed;
        if (a == kDarkGray) ++toGrey;
      }
      last = a;
    });
    G.Level = -1;
    start = s.Now();
    PlayEndSequence();
    took = s.Now() - start;
    s.OnAdvance([](double) {});
  });
  EXPECT_EQ(toRed, 5);
  EXPECT_EQ(toGrey, 5);
  EXPECT_NEAR(took, 5 * 0.2 + 0.5 + 2, 0.01);

  // Every character of rows 3 to 22 keeps its place in dark grey; the ship's
  // rows are blank; the borders and the status line stay as they were.
  Cells want = before;
  for (int r = 3; r <= 22; ++r)
    for (int c = 2; c <= 79; ++c) want.Attr(r, c) = kDarkGray;
  for (int r = 23; r <= 24; ++r) want.Put(r, 2, std::string(78, ' '), kBrown);
  ExpectPage(0, want);
  EXPECT_EQ(before.Ch(15, 30), 25);
  EXPECT_EQ(inspect::Page(0).fg, 6);
  EXPECT_EQ(inspect::Page(0).bg, 0);

  ExpectTones(s, start, {{800, 0.3}, {250, 1}});
  EXPECT_TRUE(s.Errors().empty());
}

TEST(EndSequence, LandedRowsStackFromTheShipRowWithoutGaps) {
  con::HeadlessSession s;
  Cells before;
  double start = 0, took = 0;
  const std::string full = std::string("--O--  ^^O^^  ") + "--O--  ^^O^^  " + "--O--  ^^O^^  " +
                           "--O--  ^^O^^  " + "--O--  ^^O^^";
  s.Run([&] {
    PrepareGame();
    for (int i = 1; i <= 6; ++i) G.SwarmRow[i] = full;
    G.SwarmRow[2] = "";  // emptied rows leave no gap
    G.SwarmRow[5] = "";
    Str r6 = G.SwarmRow[6];
    OverwritePart(r6, 1, 5, "     ");  // first alien of the lowest row shot
    G.SwarmRow[6] = r6;
    Str r1 = G.SwarmRow[1];
    OverwritePart(r1, 64, 5, "     ");  // last alien of the top row shot
    G.SwarmRow[1] = r1;
    G.SwarmCol = 7;
    before = Grab(0);
    G.Level = -2;
    start = s.Now();
    PlayEndSequence();
    took = s.Now() - start;
  });
  EXPECT_NEAR(took, 2.5, 0.01);

  Cells want = before;
  for (int r = 3; r <= 22; ++r) want.Put(r, 2, std::string(78, ' '), kLightGray);
  for (int r = 23; r <= 24; ++r) want.Put(r, 2, std::string(78, ' '), kBrown);
  // Row string position i stands at column SwarmCol + i.
  want.Put(24, 7 + 8, full.substr(7), kDarkGray);      // row 6
  want.Put(22, 7 + 1, full, kDarkGray);                // row 4
  want.Put(20, 7 + 1, full, kDarkGray);                // row 3
  want.Put(18, 7 + 1, full.substr(0, 61), kDarkGray);  // row 1
  ExpectPage(0, want);
  EXPECT_EQ(inspect::Page(0).fg, 8);
  EXPECT_EQ(inspect::Page(0).bg, 0);
  EXPECT_EQ(inspect::Page(0).row, 16);

  ExpectTones(s, start, {{1000, 0.3}, {2400, 0.6}, {700, 2}});
  EXPECT_TRUE(s.Errors().empty());
}

TEST(EndSequence, WinPlaysTheTuneAndLeavesTheScreen) {
  con::HeadlessSession s;
  Cells before;
  int fg = 0, bg = 0;
  double start = 0, took = 0;
  s.Run([&] {
    PrepareGame();
    before = Grab(0);
    fg = inspect::Page(0).fg;
    bg = inspect::Page(0).bg;
    G.Level = 3;
    start = s.Now();
    PlayEndSequence();
    took = s.Now() - start;
  });
  ExpectPage(0, before);
  EXPECT_EQ(inspect::Page(0).fg, fg);
  EXPECT_EQ(inspect::Page(0).bg, bg);

  // n24 < n28 < n29 < n31 < n33: the notes in the order given.
  const std::vector<con::ToneEvent> notes = Sounding(s, start);
  ASSERT_EQ(notes.size(), 9u);
  const double f24 = notes[1].frequency, f28 = notes[5].frequency, f29 = notes[0].frequency,
               f31 = notes[7].frequency, f33 = notes[2].frequency;
  EXPECT_LT(f24, f28);
  EXPECT_LT(f28, f29);
  EXPECT_LT(f29, f31);
  EXPECT_LT(f31, f33);
  EXPECT_EQ(notes[3].frequency, f29);
  EXPECT_EQ(notes[4].frequency, f24);
  EXPECT_EQ(notes[6].frequency, f28);
  EXPECT_EQ(notes[8].frequency, f28);
  // Quarter notes, then sevenths, a sixth and an eighth.
  EXPECT_EQ(notes[0].frames, notes[3].frames);
  EXPECT_GT(notes[3].frames, notes[7].frames);
  EXPECT_GT(notes[7].frames, notes[5].frames);
  EXPECT_GT(notes[5].frames, notes[8].frames);
  // The pause of 0.75 s stands between the two phrases; the sequence ends
  // 1 s after the last call.
  EXPECT_GE(notes[4].start - (notes[3].start + double(notes[3].frames) / 44100), 0.0);
  EXPECT_GE(notes[4].start - notes[3].start, 0.75);
  EXPECT_GE(took, 1.75);
  EXPECT_TRUE(s.Errors().empty());
}

}  // namespace
