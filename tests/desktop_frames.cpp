// The frame thread of the real host and its hand-over, without a window:
// frames reach the store, the first ShowFrame hands over, later ones are
// built at once, and none of it may deadlock against a game thread that
// holds the machine lock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "backends/desktop/window.h"
#include "console/host.h"
#include "console/host/error_dialog.h"
#include "console/host/frame_pump.h"
#include "console/host/precise_clock.h"
#include "platform/console.h"
#include "tests/support/inspector.h"
#include "tests/support/stub_host.h"

namespace {

using con::Frame;
using con::FramePump;
using con::FrameStore;

// A host on the real monotonic clock whose display is the pump under test.
struct ClockHost : StubHost {
  FramePump* pump = nullptr;
  double Monotonic() override { return con::MonotonicNow(); }
  void ShowFrame(con::FrameSource frame, bool handOver) override { pump->ShowFrame(std::move(frame), handOver); }
  void ResumeAutoFrames() override { pump->ResumeAutoFrames(); }
  void WaitFrameBuilderIdle() override { pump->WaitIdle(); }
  void ScreenTouched() override { pump->ScreenTouched(); }
};

Frame BuiltNow() {
  Frame f(size_t(con::kFrameWidth) * con::kFrameHeight);
  con::FrameSource src;
  con::CaptureFrame(src, con::H().Monotonic());
  con::BuildFrame(src, f.data());
  return f;
}

class FramePumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.pump = &pump_;
    con::InstallHost(&host_);
    pump_.SetObserver([this](const Frame&, double) {
      std::lock_guard g(mutex_);
      ++built_;
      cv_.notify_all();
    });
    pump_.Start();
  }
  void TearDown() override { pump_.Stop(); }

  int Built() {
    std::lock_guard g(mutex_);
    return built_;
  }
  // Waits until `count` frames have been built; a frame thread that has
  // stopped fails the test after 10 s instead of hanging it.
  void WaitBuilt(int count) {
    std::unique_lock lk(mutex_);
    ASSERT_TRUE(cv_.wait_for(lk, std::chrono::seconds(10), [&] { return built_ >= count; }))
        << built_ << " frames built, waiting for " << count;
  }
  bool Shows(const Frame& f) { return *store_.Latest() == f; }
  // Waits (at most 2 s) until the store shows the screen as it is now: a
  // capture may fall between two operations of a drawing.
  bool ComesToShow() {
    std::unique_lock lk(mutex_);
    for (int i = 0; i < 200; ++i) {
      lk.unlock();
      bool shows = Shows(BuiltNow());
      lk.lock();
      if (shows) return true;
      int seen = built_;
      cv_.wait_for(lk, std::chrono::milliseconds(10), [&] { return built_ > seen; });
    }
    return false;
  }
  void Print(int row, const char* text) {
    LocateCursor(row, 1);
    PrintText(text, false);
  }

  ClockHost host_;
  FrameStore store_;
  FramePump pump_{store_, 0.001};
  std::mutex mutex_;
  std::condition_variable cv_;
  int built_ = 0;
};

TEST_F(FramePumpTest, AutomaticFramesFollowThePage) {
  WaitBuilt(1);
  Print(3, "first");
  EXPECT_TRUE(ComesToShow());
}

TEST_F(FramePumpTest, FirstShowFrameHandsOverAndLaterOnesBuildAtOnce) {
  WaitBuilt(1);
  // Nothing blinks: the picture changes only when drawn, however slowly
  // the test runs.
  LocateCursor({}, {}, 0);
  Print(5, "before the hand-over");
  ShowFrame();
  EXPECT_FALSE(con::AutoFramesOn());
  Frame handedOver = BuiltNow();
  EXPECT_TRUE(Shows(handedOver));

  // Automatic display is off: the store keeps the shown frame while the page
  // changes, until the next request.
  int builtAfter = Built();
  Print(6, "not shown yet");
  EXPECT_TRUE(Shows(handedOver));
  ShowFrame();
  EXPECT_EQ(Built(), builtAfter + 1);
  EXPECT_TRUE(Shows(BuiltNow()));
  EXPECT_FALSE(Shows(handedOver));
  // The picture shown already: nothing is built, the store keeps its frame.
  const uint64_t seq = store_.Seq();
  ShowFrame();
  ShowFrame();
  EXPECT_EQ(Built(), builtAfter + 1);
  EXPECT_EQ(store_.Seq(), seq);

  const int resumed = Built();
  ResumeAutoFrames();
  EXPECT_TRUE(con::AutoFramesOn());
  WaitBuilt(resumed + 1);
}

// While the game waits and leaves the screen alone the frame thread stops
// capturing; the game's next drawing wakes it, and blinking text wakes it
// at each flip of the blink.
TEST_F(FramePumpTest, SleepsWhileTheWaitingGameLeavesTheScreenAlone) {
  WaitBuilt(1);
  {
    FramePump::GameWait wait(pump_);
    // However long the thread is held off the processor before it gets
    // there, once asleep it captures nothing more.
    ASSERT_TRUE(pump_.WaitAsleep(10));
    const uint64_t captures = pump_.Captures();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // thirty frame periods
    EXPECT_EQ(pump_.Captures(), captures);
    EXPECT_TRUE(pump_.Asleep());
  }
  Print(3, "drawn after the wait");
  EXPECT_TRUE(ComesToShow());

  SetColors(7 + 16, 0);
  Print(4, "blinks");
  SetColors(7, 0);
  FramePump::GameWait wait(pump_);
  int built = Built();
  WaitBuilt(built + 2);  // two flips of the blink, about a quarter second apart
}

TEST_F(FramePumpTest, NoDeadlockWhileTheGameHoldsTheMachineLock) {
  inspect::MachineBusy busy;
  WaitBuilt(0);
  pump_.WaitIdle();
  Print(7, "under the lock");
  ShowFrame();  // the hand-over, with the frame thread locked out
  EXPECT_TRUE(Shows(BuiltNow()));
  ShowFrame();
  pump_.WaitIdle();
  ResumeAutoFrames();
}

TEST(FrameStore, AnUnchangedPictureKeepsItsSequence) {
  FrameStore store;
  auto a = std::make_shared<Frame>(4, 1u);
  store.Publish(a);
  uint64_t first = store.Seq();
  store.Publish(std::make_shared<Frame>(4, 1u));
  EXPECT_EQ(store.Seq(), first);
  store.Publish(std::make_shared<Frame>(4, 2u));
  EXPECT_EQ(store.Seq(), first + 1);
}

TEST(Letterbox, KeepsTheAspectAndCentres) {
  struct Case {
    int w, h;
    con::desk::Placement want;
  } cases[] = {
      {640, 400, {0, 0, 640, 400}},     {1280, 800, {0, 0, 1280, 800}},
      {1280, 400, {320, 0, 640, 400}},  {640, 800, {0, 200, 640, 400}},
      {1000, 1000, {0, 187, 1000, 625}}, {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    con::desk::Placement p = con::desk::Letterbox(c.w, c.h);
    EXPECT_EQ(p.x, c.want.x) << c.w << "x" << c.h;
    EXPECT_EQ(p.y, c.want.y) << c.w << "x" << c.h;
    EXPECT_EQ(p.width, c.want.width) << c.w << "x" << c.h;
    EXPECT_EQ(p.height, c.want.height) << c.w << "x" << c.h;
  }
}

TEST(ErrorDialog, EnterOrCGoesOnEscOrEEnds) {
  using con::DialogAnswer;
  using con::DialogAnswerForKey;
  for (unsigned char k : {'\r', 'c', 'C'}) EXPECT_EQ(DialogAnswerForKey(k), DialogAnswer::Continue);
  for (unsigned char k : {'\x1b', 'e', 'E'}) EXPECT_EQ(DialogAnswerForKey(k), DialogAnswer::End);
  for (unsigned char k : {' ', 'x', '\t'}) EXPECT_EQ(DialogAnswerForKey(k), DialogAnswer::Ignored);
}

}  // namespace
