// Pieces of the back ends' kit on their own: the silent sound output, which
// takes the tone stream at its rate, and thread names that leave the
// process's own alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "console/host.h"
#include "console/host/precise_clock.h"
#include "console/host/silent_audio.h"
#include "platform/console.h"
#include "tests/support/stub_host.h"

namespace {

// A host whose sound goes to the silent output under test.
struct SilentHost : StubHost {
  con::SilentAudio audio;
  double Monotonic() override { return con::MonotonicNow(); }
  con::AudioOutput& Audio() override { return audio; }
};

class SilentAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { con::InstallHost(&host_); }
  void TearDown() override {
    host_.audio.Close();
    con::InstallHost(nullptr);
  }
  // A short tone (it never waits), and the frames it queued.
  int64_t QueueTone() {
    const int64_t before = con::QueuedToneFrames();
    PlayTone(1000, 4);
    return con::QueuedToneFrames() - before;
  }
  SilentHost host_;
};

// Times whose steps are exact in binary: the frames due are whole.
TEST_F(SilentAudioTest, TakesTheStreamAtItsRateAndNeverAheadOfATone) {
  con::SilentAudio& audio = host_.audio;
  const int64_t tone = QueueTone();
  ASSERT_GT(tone, con::kSampleRate / 8);
  EXPECT_TRUE(audio.Turn(8.0));  // the stream begins to flow: nothing due yet
  EXPECT_EQ(con::QueuedToneFrames(), tone);
  EXPECT_TRUE(audio.Turn(8.125));
  EXPECT_EQ(con::QueuedToneFrames(), tone - int64_t(0.125 * con::kSampleRate));
  // Past the tone's end: the rest of the time passes without a tone.
  EXPECT_FALSE(audio.Turn(9.0));
  EXPECT_EQ(con::QueuedToneFrames(), 0);
  // A tone queued later starts whole, however long nothing was queued.
  const int64_t next = QueueTone();
  EXPECT_TRUE(audio.Turn(20.0));
  EXPECT_EQ(con::QueuedToneFrames(), next);
  EXPECT_TRUE(audio.Turn(20.0625));
  EXPECT_EQ(con::QueuedToneFrames(), next - int64_t(0.0625 * con::kSampleRate));
}

TEST_F(SilentAudioTest, ItsThreadDrainsWhatIsQueuedAndStops) {
  host_.audio.Start();
  QueueTone();
  const double until = con::MonotonicNow() + 20;
  while (con::QueuedToneFrames() > 0 && con::MonotonicNow() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(con::QueuedToneFrames(), 0);
  // Once the stream is dry the thread sleeps, and a tone wakes it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  QueueTone();
  while (con::QueuedToneFrames() > 0 && con::MonotonicNow() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(con::QueuedToneFrames(), 0);
  host_.audio.Close();
  host_.audio.Close();  // twice, as two ends that meet do
}

std::string CommOf(const std::string& task) {
  std::ifstream in("/proc/self/task/" + task + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

TEST(NameThread, NamesOtherThreadsButNotTheProcess) {
  const std::string process = CommOf(std::to_string(getpid()));
  con::NameThread("kd-renamed");
  EXPECT_EQ(CommOf(std::to_string(getpid())), process);
  std::string named;
  std::thread([&] {
    con::NameThread("kd-worker");
    named = CommOf(std::to_string(gettid()));
  }).join();
  EXPECT_EQ(named, "kd-worker");
}

}  // namespace
