// Run control, run-time errors, the random generator, the power-on reset
// and the headless session's own recording.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <vector>

#include "tests/support/headless_fixture.h"
#include "tests/support/inspector.h"
#include "tests/support/stub_host.h"
#include "tests/support/png.h"

namespace {

// Each case checks the text ErrorMessage gives one numbered error; the streamed code names the
// failing case in the test output.
TEST(Errors, MessagesOfTheNumberedErrors) {
  struct Case {
    int code;
    const char* message;
  };
  const Case cases[] = {
      {4, "Out of DATA"},          {5, "Illegal function call"},   {6, "Overflow"},
      {7, "Out of memory"},        {9, "Subscript out of range"},  {10, "Duplicate definition"},
      {52, "Bad file name or number"}, {53, "File not found"},     {54, "Bad file mode"},
      {55, "File already open"},   {57, "Device I/O error"},       {61, "Disk full"},
      {64, "Bad file name"},       {70, "Permission denied"},      {75, "Path/File access error"},
      {76, "Path not found"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ErrorMessage(c.code), c.message) << c.code;
}

// A host whose user always chooses to end the program; as every back end,
// it closes the machine at the end.
struct EndingHost : StubHost {
  // EndProgram throws this so the test can leave the failing call; the [[noreturn]] override may
  // not return normally.
  struct Ended {};
  std::vector<int> reported;
  bool audioClosed = false;
  // Returning false is this user's choice to end instead of going on, so the error leads into
  // EndProgram.
  bool ReportError(int code, const char*) override {
    reported.push_back(code);
    return false;
  }
  [[noreturn]] void EndProgram() override {
    // The machine is closed before the throw, as a back end does at the end, and closing must
    // report 0.
    EXPECT_EQ(con::CloseMachine(), 0);
    throw Ended{};
  }
  // Closing the machine reaches the host's Close; the flag lets the test see that it did.
  void Close() override { audioClosed = true; }
};

// CharFromCode(300) raises error 5, which the host reports and then ends on by throwing Ended.
TEST(Errors, EndingAfterAnErrorEndsTheProgram) {
  EndingHost host;
  con::InstallHost(&host);
  bool ended = false;
  try {
    CharFromCode(300);
  } catch (const EndingHost::Ended&) {
    ended = true;
  }
  // The host is removed again before the local object goes out of scope.
  con::InstallHost(nullptr);
  EXPECT_TRUE(ended);
  EXPECT_EQ(host.reported, std::vector<int>{5});
  EXPECT_TRUE(host.audioClosed);
}

TEST_F(Headless, GoingOnAfterAnErrorRunsTheNextStatement) {
  int reached = 0;
  // Run returns false here because the run was not ended; the error's time is 0.5 because the wait
  // has already moved the clock.
  EXPECT_FALSE(s.Run([&] {
    WaitSeconds(0.5);
    RaiseError(9);
    reached = 1;
  }));
  EXPECT_EQ(reached, 1);
  ASSERT_EQ(s.Errors().size(), 1u);
  EXPECT_EQ(s.Errors()[0].code, 9);
  EXPECT_DOUBLE_EQ(s.Errors()[0].time, 0.5);
}

// The session closes the machine at the end: the numbered files are
// written back and closed.
TEST_F(Headless, EndProgramEndsTheRunOnly) {
  // Any file left by an earlier run is removed so that the contents read back come only from this
  // run.
  const std::string path = std::string(BUILD_DIR) + "/core_end.dat";
  std::remove(path.c_str());
  int reached = 0;
  EXPECT_TRUE(s.Run([&] {
    OpenNumberedFile(path, 1, 4);
    PutBytes(1, 1, "abcd");
    reached = 1;
    // EndProgram ends the run, so Run returns true; the assignment before it shows the body got
    // this far.
    EndProgram();
  }));
  EXPECT_EQ(reached, 1);
  std::ifstream written(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "abcd");
  std::remove(path.c_str());
  // Opening number 1 again with no error shows that the end closed it.
  EXPECT_EQ(ErrorsOf([] {
              OpenNumberedFile("core_end_again.dat", 1, 4);  // number 1 is free again
              CloseNumberedFile(1);
            }),
            std::vector<int>{});
  std::remove("core_end_again.dat");
  // A later run works normally and, not being ended, returns false.
  EXPECT_FALSE(s.Run([&] { reached = 2; }));  // the session lives on
  EXPECT_EQ(reached, 2);
}

// A write-back that fails at the end (its folder gone) is told once and
// the run ends all the same: the end asks nobody whether to go on.
TEST_F(Headless, AnEndWhoseWriteBackFailsSaysSoAndEnds) {
  const std::string folder = std::string(BUILD_DIR) + "/core_end_gone";
  std::filesystem::create_directory(folder);
  EXPECT_TRUE(s.Run([&] {
    OpenNumberedFile(folder + "/held.dat", 1, 4);
    PutBytes(1, 1, "abcd");
    // The folder goes while the file is still open, so the write-back at the end has nowhere to go
    // and is recorded as error 53.
    std::filesystem::remove_all(folder);
    EndProgram();
  }));
  ASSERT_EQ(s.Errors().size(), 1u);
  EXPECT_EQ(s.Errors()[0].code, 53);
}

TEST_F(Headless, WindowCallsAreRecorded) {
  s.Run([] {
    CenterWindow();
    SetWindowCaption("Krelldrop / Gloamtide Edition");
  });
  EXPECT_EQ(s.CenterCalls(), 1);
  EXPECT_EQ(s.Captions(), std::vector<Str>{"Krelldrop / Gloamtide Edition"});
}

TEST_F(Headless, RandomNumbersFollowOneFullPeriodSequence) {
  // A full period: 2^24 distinct states before the first comes back.
  float first = RandomNumber();
  // The state after the first draw is the mark; steps counts further draws until that state
  // returns, capped at 2^24 so a short or broken cycle cannot loop forever.
  uint32_t start = inspect::RandomState();
  uint32_t steps = 1;
  float lowest = first, highest = first;
  for (; steps <= (1u << 24); ++steps) {
    float r = RandomNumber();
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
    if (inspect::RandomState() == start) break;
  }
  EXPECT_EQ(steps, 1u << 24);
  // Over the whole period the lowest value is exactly 0 and the highest stays below 1.
  EXPECT_EQ(lowest, 0.0f);
  EXPECT_LT(highest, 1.0f);

  auto sequence = [](double seed) {
    Reseed(seed);
    std::vector<float> v;
    for (int i = 0; i < 8; ++i) v.push_back(RandomNumber());
    return v;
  };
  EXPECT_EQ(sequence(43200.0f), sequence(43200.0f));
  std::set<std::vector<float>> distinct;
  // Seeds one tick apart, 0 to 49 ticks as floats, must give 50 distinct sequences.
  for (int tick = 0; tick < 50; ++tick) distinct.insert(sequence(float(tick / 18.2)));
  EXPECT_EQ(distinct.size(), 50u);  // neighbouring clock readings differ
}

TEST_F(Headless, DigitsOfRandomNumbersAreEven) {
  Reseed(1234.5);
  int counts[10] = {};
  const int draws = 100000;
  // Scaling a value in [0, 1) by 10 gives an index 0 to 9; with 100000 draws each count must lie
  // within 1000 of 10000.
  for (int i = 0; i < draws; ++i) ++counts[int(RandomNumber() * 10)];
  for (int c : counts) EXPECT_NEAR(c, draws / 10, draws / 100);
}

TEST(PowerOn, InstallingAHostResetsTheMachine) {
  std::vector<float> powerOn;
  {
    // This session dirties pages, screen, segment, frame mark, keys and tones, and is destroyed at
    // the closing brace.
    con::HeadlessSession s;
    for (int i = 0; i < 3; ++i) powerOn.push_back(RandomNumber());
    inspect::Page(3).cells[0][0] = {'Z', 0x4F};
    SetScreen(0, 2, 3);
    ShowFrame();  // automatic display off
    SetSegment(0);
    s.Advance(5);
    LimitFrameRate(30);  // its mark at 5 s
    con::KeyDown(con::ModKey::AltLeft);
    con::TypeKey("k");
    PlayTone(500, 2);
  }
  // Building a new session must bring every one of those back to its power-on value, and the
  // generator must repeat the first three draws.
  con::HeadlessSession s;
  EXPECT_EQ(inspect::Page(3).cells[0][0], con::Cell{});
  EXPECT_EQ(inspect::Page(3).palette[6], con::DefaultTextColor(6));
  EXPECT_EQ(inspect::ActivePage(), 0);
  EXPECT_EQ(inspect::VisiblePage(), 0);
  EXPECT_EQ(inspect::Screen(), 0);
  EXPECT_TRUE(con::AutoFramesOn());
  EXPECT_EQ(inspect::Segment(), -1);
  // A negative mark means LimitFrameRate has no earlier call to pace from.
  EXPECT_LT(inspect::FrameMark(), 0);
  SetSegment(0);
  EXPECT_EQ(PeekByte(1047), 0);  // the keyboard flags
  SetSegment();
  EXPECT_EQ(NextKey(), "");
  EXPECT_EQ(con::QueuedToneFrames(), 0);
  for (float r : powerOn) EXPECT_EQ(RandomNumber(), r);
}

TEST_F(Headless, ShowFrameTakesOverTheDisplay) {
  ASSERT_TRUE(con::AutoFramesOn());
  // Two frames are kept so both shown frames can be read back.
  s.KeepFrames(2);
  s.Run([] {
    // The first ShowFrame hands the display over from automatic frames to the game.
    ShowFrame();
    ShowFrame();
  });
  EXPECT_FALSE(con::AutoFramesOn());
  ASSERT_EQ(s.FramesShown(), 2u);
  EXPECT_EQ(s.ShownFrame(0).size(), size_t(con::kFrameWidth) * con::kFrameHeight);
  EXPECT_EQ(s.ShownFrame(0), s.Frame());
  s.Run([] { ResumeAutoFrames(); });
  EXPECT_TRUE(con::AutoFramesOn());
}

// Every frame shown is counted and seen by the watcher; only the latest
// are kept, so an unpaced loop of frames cannot fill the memory.
TEST_F(Headless, ShownFramesAreCountedAndOnlyTheLatestKept) {
  std::vector<size_t> watched;
  s.OnFrameShown([&](size_t number) { watched.push_back(number); });
  EXPECT_THROW(s.LastFrame(), std::out_of_range);
  // With two kept, only frames 3 and 4 of the five remain; asking for frame 2 throws.
  s.KeepFrames(2);
  s.Run([] {
    for (int i = 0; i < 5; ++i) {
      LocateCursor(1, 1);
      PrintText(Str(1, char('0' + i)), false);
      ShowFrame();
    }
  });
  EXPECT_EQ(s.FramesShown(), 5u);
  EXPECT_EQ(watched, (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_THROW(s.ShownFrame(2), std::out_of_range);
  EXPECT_NE(s.ShownFrame(3), s.ShownFrame(4));
  EXPECT_EQ(s.LastFrame(), s.Frame());
  // Shrinking the count drops frame 3 at once, leaving frame 4 as the same object LastFrame
  // returns.
  s.KeepFrames(1);
  EXPECT_THROW(s.ShownFrame(3), std::out_of_range);
  EXPECT_EQ(&s.LastFrame(), &s.ShownFrame(4));
}

TEST_F(Headless, ClipStartsAreRecordedAtTheirTimes) {
  s.Run([] {
    WaitSeconds(0.1);
    // StartClip is called straight on the host's audio; the session records handle 3 at the
    // clock's time.
    con::H().Audio().StartClip(3, nullptr);
  });
  ASSERT_EQ(s.Clips().size(), 1u);
  EXPECT_EQ(s.Clips()[0].handle, 3);
  EXPECT_DOUBLE_EQ(s.Clips()[0].time, 0.1);
}

TEST_F(Headless, TheAdvanceHookSeesEveryMoveOfTheClock) {
  std::vector<double> seen;
  // The hook writes 'H' into page 0's first cell once the clock reaches 0.2, only while that cell
  // still holds a space.
  s.OnAdvance([&](double now) {
    seen.push_back(now);
    if (now >= 0.2 && inspect::Char(0, 1, 1) == ' ') inspect::Page(0).cells[0][0].ch = 'H';
  });
  s.Run([] {
    WaitSeconds(0.1);
    WaitSeconds(0.1);
    SecondsOfDay();
  });
  s.Advance(0.5);
  // The two waits give 0.1 and 0.2, the clock reading moves it by 0.0005 to 0.2005, and Advance
  // adds 0.5 for 0.7005.
  EXPECT_EQ(seen, (std::vector<double>{0.1, 0.2, 0.2005, 0.7005}));
  EXPECT_EQ(inspect::Char(0, 1, 1), 'H');
  EXPECT_EQ(inspect::RowText(0, 1).substr(0, 2), "H ");
}

TEST_F(Headless, FramesSurviveAPngRoundTrip) {
  std::vector<uint32_t> frame(size_t(con::kFrameWidth) * con::kFrameHeight);
  // Each pixel packs the low three bytes of its index, so neighbouring pixels differ and a lost or
  // reordered pixel fails the comparison.
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = con::PackRGBA(uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16));
  const std::string path = std::string(BUILD_DIR) + "/core_frame.png";
  ASSERT_TRUE(test_support::WritePng(path, frame));
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(test_support::ReadPng(path, back, w, h));
  EXPECT_EQ(w, con::kFrameWidth);
  EXPECT_EQ(h, con::kFrameHeight);
  EXPECT_EQ(back, frame);
  std::remove(path.c_str());
}

}  // namespace

// A hook that ends the run must not silence the hook for later runs.
TEST_F(Headless, AHookThatEndsTheRunStillRunsNextTime) {
  int calls = 0;
  // The hook ends the run at the first move of the clock, so each Run returns true; a count of 2
  // shows the second run still called it.
  s.OnAdvance([&](double) {
    ++calls;
    EndProgram();
  });
  EXPECT_TRUE(s.Run([] { WaitSeconds(1); }));
  EXPECT_TRUE(s.Run([] { WaitSeconds(1); }));
  EXPECT_EQ(calls, 2);
}
