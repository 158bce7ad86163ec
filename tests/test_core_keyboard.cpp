// The keyboard-flags byte, the typed-key queue and the restart's resets.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/headless_fixture.h"
#include "tests/support/inspector.h"

namespace {

using con::ModKey;

int KeyFlags() {
  SetSegment(0);
  int flags = PeekByte(1047);
  SetSegment();
  return flags;
}

TEST_F(Headless, KeyFlagsAreRebuiltFromTheKeysHeld) {
  struct Step {
    bool down;
    ModKey key;
    int flags;
  };
  const Step steps[] = {
      {true, ModKey::AltLeft, 8},      {true, ModKey::AltRight, 8},   // either Alt
      {false, ModKey::AltLeft, 8},     {false, ModKey::AltRight, 0},  // both must go up
      {true, ModKey::ShiftRight, 1},   {true, ModKey::ShiftLeft, 3},
      {true, ModKey::CtrlRight, 7},    {true, ModKey::CtrlLeft, 7},
      {false, ModKey::CtrlRight, 7},   {false, ModKey::CtrlLeft, 3},
      {false, ModKey::ShiftRight, 2},  {true, ModKey::AltRight, 10},
  };
  for (const Step& step : steps) {
    step.down ? con::KeyDown(step.key) : con::KeyUp(step.key);
    EXPECT_EQ(KeyFlags(), step.flags) << "after key " << int(step.key) << (step.down ? " down" : " up");
  }
  con::ReleaseAllKeys();
  EXPECT_EQ(KeyFlags(), 0);
}

TEST_F(Headless, APressOfAKeyAlreadyHeldIsNothing) {
  con::KeyDown(ModKey::AltLeft);
  EXPECT_EQ(KeyFlags(), 8);
  const uint64_t changes = con::KeyChanges();
  for (int i = 0; i < 3; ++i) con::KeyDown(ModKey::AltLeft);  // auto-repeat
  EXPECT_EQ(con::KeyChanges(), changes);
  con::KeyUp(ModKey::AltLeft);
  EXPECT_EQ(KeyFlags(), 0);  // no tap left by the repeats
  con::KeyUp(ModKey::AltLeft);  // not held
  EXPECT_EQ(con::KeyChanges(), changes + 1);
}

TEST_F(Headless, OnlySegmentZeroOffset1047HoldsTheFlags) {
  con::KeyDown(ModKey::AltLeft);
  EXPECT_EQ(PeekByte(1047), 0);  // the default segment
  SetSegment(0);
  EXPECT_EQ(PeekByte(1047), 8);
  EXPECT_EQ(PeekByte(1048), 0);
  SetSegment(0x40);
  EXPECT_EQ(PeekByte(1047), 0);
  SetSegment();
  EXPECT_TRUE(ErrorCodes().empty());
  PeekByte(-1);
  PeekByte(65536);
  SetSegment(65536);
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5, 5, 5}));
}

TEST_F(Headless, ScriptedKeysArriveAtTheirTimes) {
  s.Press(ModKey::AltLeft, 0.5);
  s.Release(ModKey::AltLeft, 1.0);
  s.Type("x", 0.75);
  std::vector<int> flags;
  std::vector<Str> typed;
  s.Run([&] {
    for (int i = 0; i < 6; ++i) {
      WaitSeconds(0.25);
      flags.push_back(KeyFlags());
      typed.push_back(NextKey());
    }
  });
  EXPECT_EQ(flags, (std::vector<int>{0, 8, 8, 0, 0, 0}));
  EXPECT_EQ(typed, (std::vector<Str>{"", "", "x", "", "", ""}));
}

// Keys pressed and released while the game was not reading the flags (a
// wait, or a stall of the game thread) show once, as a faster machine would
// have seen them: in the readings up to the next clock reading or wait. A
// key held across a reading goes up at its release, as always.
TEST(Keys, AKeyTappedBetweenTwoReadingsShowsOnce) {
  struct Case {
    const char* name;
    std::vector<ModKey> keys;
    double down, up;
    std::vector<int> flags;  // read twice after the wait, then after a clock reading
  };
  const Case cases[] = {
      {"Alt tapped in the wait", {ModKey::AltLeft}, 0.1, 0.2, {8, 8, 0}},
      {"both Shifts and Ctrl tapped in the wait", {ModKey::ShiftLeft, ModKey::ShiftRight, ModKey::CtrlLeft},
       0.1, 0.2, {7, 7, 0}},
      {"Alt held before the wait, up in it", {ModKey::AltLeft}, 0.01, 0.2, {0, 0, 0}},
      {"Alt down in the wait, held", {ModKey::AltLeft}, 0.1, 0.9, {8, 8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con::HeadlessSession session;
    for (ModKey k : c.keys) {
      session.Press(k, c.down);
      session.Release(k, c.up);
    }
    std::vector<int> flags;
    session.Run([&] {
      WaitSeconds(0.05);
      KeyFlags();  // the reading before
      WaitSeconds(0.3);
      flags.push_back(KeyFlags());
      flags.push_back(KeyFlags());
      SecondsOfDay();
      flags.push_back(KeyFlags());
    });
    EXPECT_EQ(flags, c.flags);
  }
}

TEST_F(Headless, TheQueueHoldsFifteenKeysAndDropsTheSixteenth) {
  for (char c = 'a'; c <= 'p'; ++c) con::TypeKey(Str(1, c));
  Str read;
  for (int i = 0; i < 16; ++i) read += NextKey();
  EXPECT_EQ(read, "abcdefghijklmno");
  EXPECT_EQ(NextKey(), "");
  s.Type(Str(1, 27), 0);  // Esc
  EXPECT_EQ(NextKey(), Str(1, 27));
}

TEST_F(Headless, ResetRuntimeResetsPageZeroInputAndSeedOnly) {
  float first = RandomNumber();
  for (int p = 0; p < 2; ++p) {
    con::TextPage& page = inspect::Page(p);
    page.cells[4][9] = {'X', 0x1E};
    page.palette[2] = {1, 2, 3};
    page.row = 12;
    page.col = 40;
    page.wrapPending = true;
    page.viewTop = 3;
    page.viewBottom = 20;
    page.fg = 14;
    page.bg = 1;
  }
  SetScreen(0, 1, 1);
  con::TypeKey("q");
  con::KeyDown(ModKey::AltLeft);
  RandomNumber();

  ResetRuntime();

  EXPECT_EQ(inspect::Screen(), 0);
  EXPECT_EQ(inspect::ActivePage(), 0);
  EXPECT_EQ(inspect::VisiblePage(), 0);
  const con::TextPage& page0 = inspect::Page(0);
  EXPECT_EQ(page0.viewTop, 1);
  EXPECT_EQ(page0.viewBottom, 25);
  EXPECT_EQ(page0.row, 1);
  EXPECT_EQ(page0.col, 1);
  EXPECT_FALSE(page0.wrapPending);
  EXPECT_EQ(page0.fg, 7);
  EXPECT_EQ(page0.bg, 0);
  EXPECT_EQ(page0.palette[2], con::DefaultTextColor(2));
  EXPECT_EQ(page0.cells[4][9].ch, 'X');  // nothing is cleared
  const con::TextPage& page1 = inspect::Page(1);
  EXPECT_EQ(page1.palette[2], (con::Rgb{1, 2, 3}));
  EXPECT_EQ(page1.row, 12);
  EXPECT_EQ(page1.fg, 14);
  EXPECT_EQ(NextKey(), "");
  EXPECT_EQ(KeyFlags(), 8);  // a key still held stays held
  EXPECT_EQ(RandomNumber(), first);
}

}  // namespace
