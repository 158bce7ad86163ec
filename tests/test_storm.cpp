// The thunderstorm: the choice between clips and tones by the files present,
// the clip handles, the flash timeline in virtual time and the pages it
// leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "backends/headless/headless.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "test_clips_support.h"
#include "tests/support/inspector.h"

namespace {

using namespace cliptest;
namespace fs = std::filesystem;

struct Segment {
  int page;
  double seconds;
};

// What one storm did, times relative to its start.
struct StormRecord {
  std::vector<Segment> shown;  // the visible page over time, merged runs
  std::vector<con::ToneEvent> tones;
  std::vector<con::ClipEvent> clips;
  Str pageOneAtTwoSeconds;  // row 1 of the visible page just before the flashes
};

// Gives every page something recognisable and page 0 a palette of its own.
void DrawPages(const char* pageOneText) {
  SetScreen(0, 1, 1);
  SetColors(14, 1);
  ClearScreen();
  PrintText(pageOneText, true);
  SetScreen(0, 2, 2);
  SetColors(7, 0);
  ClearScreen();
  PrintText("EDITOR ON PAGE TWO", true);
  LocateCursor(12, 30);
  SetColors(11, 0);
  PrintText("Krelldrop", false);
  SetScreen(0, 3, 3);
  SetColors(4, 2);
  PrintText("left over on page three", false);
  SetScreen(0, 0, 0);
  SetAttributeColor(3, 9);
}

StormRecord RunStorm(con::HeadlessSession& session) {
  StormRecord r;
  const double start = session.Now();
  const size_t tonesBefore = session.Tones().size(), clipsBefore = session.Clips().size();
  double last = start;
  session.OnAdvance([&](double now) {
    const int page = inspect::VisiblePage();
    if (r.shown.empty() || r.shown.back().page != page) r.shown.push_back({page, 0});
    r.shown.back().seconds += now - last;
    last = now;
    if (r.pageOneAtTwoSeconds.empty() && now - start >= 2.0 - 1e-9) r.pageOneAtTwoSeconds = inspect::RowText(page, 1);
  });
  session.Run([] { PlayStorm(); });
  session.OnAdvance(nullptr);
  for (size_t i = tonesBefore; i < session.Tones().size(); ++i) {
    con::ToneEvent t = session.Tones()[i];
    t.start -= start;
    r.tones.push_back(t);
  }
  for (size_t i = clipsBefore; i < session.Clips().size(); ++i) {
    con::ClipEvent c = session.Clips()[i];
    c.time -= start;
    r.clips.push_back(c);
  }
  return r;
}

// The visible pages of a storm, `opening` seconds of page 1 before the flashes.
std::vector<Segment> ExpectedTimeline(double opening) {
  return {{1, opening + 1 / 150.0},
          {2, 0.01}, {3, 2 / 150.0}, {1, 3 / 150.0},
          {2, 0.03}, {3, 4 / 150.0}, {1, 5 / 150.0},
          {2, 0.05}, {3, 6 / 150.0}, {1, 7 / 150.0},
          {2, 0.07}, {3, 8 / 150.0}, {1, 9 / 150.0},
          {2, 0.09}, {3, 10 / 150.0}, {1, 11 / 150.0},
          {2, 0.11}, {3, 12 / 150.0}, {1, 13 / 150.0},
          {2, 14 / 150.0}, {1, 15 / 150.0},  // flashes 13 to 15: no grey page
          {0, 1.5}};
}

void ExpectTimeline(const std::vector<Segment>& shown, double opening) {
  const std::vector<Segment> want = ExpectedTimeline(opening);
  ASSERT_EQ(shown.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "segment " << i);
    EXPECT_EQ(shown[i].page, want[i].page);
    EXPECT_NEAR(shown[i].seconds, want[i].seconds, 1e-9);
  }
}

// The pages after the storm: page 0 a copy of page 2 in its own palette,
// page 3 light grey, pages 1 and 2 untouched.
void ExpectPagesAfter(const char* pageOneText) {
  EXPECT_EQ(inspect::Screen(), 0);
  EXPECT_EQ(inspect::ActivePage(), 0);
  EXPECT_EQ(inspect::VisiblePage(), 0);
  for (int row = 1; row <= con::kRows; ++row)
    for (int col = 1; col <= con::kCols; ++col) {
      ASSERT_EQ(inspect::Page(0).cells[row - 1][col - 1], inspect::Page(2).cells[row - 1][col - 1])
          << row << "," << col;
      ASSERT_EQ(inspect::Char(3, row, col), ' ') << row << "," << col;
      ASSERT_EQ(inspect::Attr(3, row, col), 0x70) << row << "," << col;  // black on light grey
    }
  EXPECT_EQ(inspect::Page(0).palette[3], con::EgaToRgb(9));
  EXPECT_EQ(inspect::Page(2).palette[3], con::DefaultTextColor(3));
  EXPECT_EQ(inspect::RowText(2, 1).substr(0, 18), "EDITOR ON PAGE TWO");
  EXPECT_EQ(inspect::RowText(1, 1).substr(0, std::strlen(pageOneText)), pageOneText);
}

enum class Kind { Sound, NotSound, Folder };

struct FileSet {
  const char* name;
  std::vector<std::pair<int, Kind>> files;
  bool soundOn;
  std::set<int> loaded;   // numbers whose handle is not 0
  std::vector<int> started;  // numbers whose clip starts, in order
};

void MakeFiles(const FileSet& set) {
  for (const auto& [n, kind] : set.files) {
    const fs::path path = "Thunder" + std::to_string(n) + ".ogg";
    if (kind == Kind::Folder) fs::create_directory(path);
    else if (kind == Kind::NotSound) WriteFile(path, {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'});
    else WriteFile(path, SineWave(22050, 1, 0.02 * n, 100.0 * n));  // content, not name, makes the kind
  }
}

std::vector<std::pair<int, Kind>> Numbers(std::initializer_list<int> ns, Kind kind = Kind::Sound) {
  std::vector<std::pair<int, Kind>> v;
  for (int n : ns) v.push_back({n, kind});
  return v;
}

int32_t Handle(int n) {
  const int32_t handles[] = {G.Thunder1, G.Thunder2, G.Thunder3, G.Thunder4,
                             G.Thunder5, G.Thunder6, G.Thunder7, G.Thunder8};
  return handles[n - 1];
}

TEST(Storm, TheFilesPresentDecideBetweenClipsAndTones) {
  auto withBad = [](Kind kind, int bad) {
    auto v = Numbers({1, 2, 3, 4, 5, 6, 7, 8});
    v[size_t(bad - 1)].second = kind;
    return v;
  };
  const FileSet sets[] = {
      {"no clip files", {}, false, {}, {}},
      {"Thunder6 present, Thunder8 missing", Numbers({1, 2, 3, 4, 5, 6, 7}), false, {}, {}},
      {"Thunder6 is a folder", withBad(Kind::Folder, 6), false, {}, {}},
      {"only the extras", Numbers({1, 2, 3, 4, 5}), false, {}, {}},
      {"all eight", Numbers({1, 2, 3, 4, 5, 6, 7, 8}), true, {1, 2, 3, 4, 5, 6, 7, 8}, {6, 7, 8}},
      {"Thunder2 missing", Numbers({1, 3, 4, 5, 6, 7, 8}), true, {1, 3, 4, 5, 6, 7, 8}, {6, 7, 8}},
      {"only the three tested", Numbers({6, 7, 8}), true, {6, 7, 8}, {6, 7, 8}},
      {"Thunder7 not a sound file", withBad(Kind::NotSound, 7), true, {1, 2, 3, 4, 5, 6, 8}, {6, 8}},
      {"Thunder1 a folder", withBad(Kind::Folder, 1), true, {2, 3, 4, 5, 6, 7, 8}, {6, 7, 8}},
  };
  for (const FileSet& set : sets) {
    SCOPED_TRACE(set.name);
    ScopedWorkDir dir;
    MakeFiles(set);
    con::HeadlessSession session;
    ClearGameVariables();
    session.Run([] { DrawPages("PAGE ONE FIRST GAME"); });
    const StormRecord r = RunStorm(session);

    EXPECT_EQ(G.SoundOn, set.soundOn ? -1 : 0);
    std::set<int32_t> distinct;
    for (int n = 1; n <= 8; ++n) {
      SCOPED_TRACE(testing::Message() << "Thunder" << n);
      if (set.loaded.count(n)) {
        EXPECT_GT(Handle(n), 0);
        distinct.insert(Handle(n));
      } else {
        EXPECT_EQ(Handle(n), 0);
      }
    }
    EXPECT_EQ(distinct.size(), set.loaded.size());

    // The opening thunder: 6, 7, 8 at 0.1 s steps after the 2 s on page 1.
    ASSERT_EQ(r.clips.size(), set.started.size());
    for (size_t i = 0; i < set.started.size(); ++i) {
      EXPECT_EQ(r.clips[i].handle, Handle(set.started[i]));
      EXPECT_NEAR(r.clips[i].time, 2.0 + 0.1 * (set.started[i] - 6), 1e-9);
    }

    // Three tones replace the thunder; a click at every even flash.
    std::vector<double> frequencies;
    for (const auto& t : r.tones) frequencies.push_back(t.frequency);
    std::vector<double> want;
    if (!set.soundOn) want = {1000, 2400, 700};
    want.insert(want.end(), 7, 250);
    EXPECT_EQ(frequencies, want);
    if (!set.soundOn) {
      EXPECT_NEAR(r.tones[0].start, 2.0, 1e-4);
      EXPECT_NEAR(double(r.tones[0].frames), 0.3 * con::kTick * con::kSampleRate, 1.0);
      EXPECT_NEAR(double(r.tones[1].frames), 0.6 * con::kTick * con::kSampleRate, 1.0);
      EXPECT_NEAR(double(r.tones[2].frames), 2.0 * con::kTick * con::kSampleRate, 1.0);
    }
    const double opening = set.soundOn ? 2.2 : 2.0;
    ExpectTimeline(r.shown, opening);
    ExpectPagesAfter("PAGE ONE FIRST GAME");
    EXPECT_TRUE(session.Errors().empty());
  }
}

TEST(Storm, ClicksSoundAsPageOneComesBack) {
  ScopedWorkDir dir;
  MakeFiles({"all", Numbers({1, 2, 3, 4, 5, 6, 7, 8}), true, {}, {}});
  con::HeadlessSession session;
  ClearGameVariables();
  const StormRecord r = RunStorm(session);
  // With clips no tone is queued before the clicks, so each starts at once:
  // when page 1 is shown again at an even flash.
  std::vector<double> pageOneStarts;
  double t = 0;
  for (size_t i = 0; i < r.shown.size(); ++i) {
    if (i > 0 && r.shown[i].page == 1) pageOneStarts.push_back(t);
    t += r.shown[i].seconds;
  }
  ASSERT_EQ(r.tones.size(), 7u);
  ASSERT_EQ(pageOneStarts.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_NEAR(r.tones[i].start, pageOneStarts[i], 1.0 / con::kSampleRate + 1e-9);
    EXPECT_NEAR(double(r.tones[i].frames), 0.1 * con::kTick * con::kSampleRate, 1.0);
  }
}

// A replay: the restart forgets the handles and the storm loads new ones;
// page 1 shows the previous game's last picture; page 3 is grey again.
TEST(Storm, EveryGameLoadsItsClipsAfresh) {
  ScopedWorkDir dir;
  bool realClips = true;
  for (int n = 1; n <= 8; ++n) {
    const fs::path built = fs::path(BUILD_DIR) / ("Thunder" + std::to_string(n) + ".ogg");
    if (!fs::exists(built)) realClips = false;
  }
  if (realClips) {
    for (int n = 1; n <= 8; ++n) {
      const std::string name = "Thunder" + std::to_string(n) + ".ogg";
      fs::copy_file(fs::path(BUILD_DIR) / name, name);
    }
  } else {
    MakeFiles({"all", Numbers({1, 2, 3, 4, 5, 6, 7, 8}), true, {}, {}});
  }
  con::HeadlessSession session;
  ClearGameVariables();
  session.Run([] { DrawPages("PAGE ONE FIRST GAME"); });
  const StormRecord first = RunStorm(session);
  const int32_t firstSix = G.Thunder6;
  ASSERT_EQ(first.clips.size(), 3u);

  // The restart, then the next game's pages; page 1 keeps what it had.
  session.Run([] {
    ClearVariables();
    ResetRuntime();
    ClearGameVariables();
    SetScreen(0, 1, 0);
    LocateCursor(1, 1);
    PrintText("LAST SWARM FRAME", false);
    SetScreen(0, 3, 0);
    PrintText("the saved field", false);
    SetScreen(0, 0, 0);
  });
  StartSound(firstSix);  // forgotten with the restart
  EXPECT_EQ(session.Clips().size(), 3u);

  const StormRecord second = RunStorm(session);
  EXPECT_EQ(G.SoundOn, -1);
  for (int n = 1; n <= 8; ++n) EXPECT_GT(Handle(n), 0) << n;
  ASSERT_EQ(second.clips.size(), 3u);
  EXPECT_EQ(second.clips[0].handle, G.Thunder6);
  EXPECT_EQ(second.clips[1].handle, G.Thunder7);
  EXPECT_EQ(second.clips[2].handle, G.Thunder8);
  EXPECT_EQ(second.pageOneAtTwoSeconds.substr(0, 20), "LAST SWARM FRAMEAME ");
  ExpectTimeline(second.shown, 2.2);
  EXPECT_EQ(inspect::Char(3, 1, 1), ' ');
  EXPECT_EQ(inspect::Attr(3, 1, 1), 0x70);
  EXPECT_TRUE(session.Errors().empty());
}

}  // namespace
