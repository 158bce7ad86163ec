// Frames for the window: the frame thread that builds one about every 32 ms
// while automatic display is on, the hand-over of the first ShowFrame, and
// the store through which the window thread picks up the latest frame.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/host.h"

namespace con {

using Frame = std::vector<uint32_t>;  // kFrameWidth x kFrameHeight, PackRGBA

// The latest frame built, shared with the window thread. The sequence number
// moves only when the picture changes, so an unchanged screen costs the
// window no upload and no redraw.
class FrameStore {
 public:
  void Publish(std::shared_ptr<const Frame> frame);
  // The latest frame (nullptr before the first) and its sequence number.
  std::shared_ptr<const Frame> Latest(uint64_t* seq = nullptr) const;
  uint64_t Seq() const;
  // Called after each change of picture (the window's wake-up), on the
  // thread that built the frame: the frame thread, or the game thread for
  // a frame it builds itself (ShowFrame once automatic display is off).
  // Outside the store's lock, so it may call Latest; it must not wait for
  // the game or the frame thread, only post.
  void SetListener(std::function<void()> listener);

 private:
  mutable std::mutex mutex_;
  std::function<void()> listener_;
  std::shared_ptr<const Frame> latest_;
  uint64_t seq_ = 0;
};

class FramePump {
 public:
  explicit FramePump(FrameStore& store, double period = 0.032);
  ~FramePump();
  FramePump(const FramePump&) = delete;
  FramePump& operator=(const FramePump&) = delete;

  void Start();
  void Stop();

  // Game thread: shows `frame`. With `handOver` (automatic display has just
  // been switched off) the frame thread builds it as its last frame, then
  // this returns; otherwise it is built here.
  void ShowFrame(FrameSource frame, bool handOver);
  void ResumeAutoFrames();
  // Returns once no frame is being captured or built.
  void WaitIdle();

  // The game thread is in a wait while one of these lives (the host's
  // SleepUntil). A screen unchanged across a capture made while the game
  // waits stays so until the game touches it: the thread sleeps till then.
  class GameWait {
   public:
    explicit GameWait(FramePump& pump) : pump_(pump) { pump_.waitEpoch_.fetch_add(1); }
    ~GameWait() { pump_.waitEpoch_.fetch_add(1); }
    GameWait(const GameWait&) = delete;
    GameWait& operator=(const GameWait&) = delete;

   private:
    FramePump& pump_;
  };
  // The game is about to touch the screen (Host::ScreenTouched).
  void ScreenTouched();
  // The time between automatic frames.
  double Period() const { return period_; }
  // Screens captured so far by the frame thread, built or not (tests).
  uint64_t Captures() const { return captures_.load(); }
  // Waits (at most `timeout` seconds) until the frame thread sleeps through
  // an unchanged screen; false when it did not (tests).
  bool WaitAsleep(double timeout);
  // Whether it sleeps so now (tests).
  bool Asleep();

  // Called on the building thread after every frame built, with the
  // Monotonic() time at which its source was captured (benchmarks, tests).
  using Observer = std::function<void(const Frame&, double capturedAt)>;
  void SetObserver(Observer observer);

 private:
  void Run();
  // Sleeps while the screen cannot change: until the game touches it (the
  // count moves from `touches`), the time `until` (a blink flip), or a
  // hand-over, resume or stop.
  void SleepWhileUnchanged(std::unique_lock<std::mutex>& lk, uint64_t touches, double until);
  void Build(const FrameSource& src);
  // Caller holds mutex_: `frame` is what the window now shows of the game's.
  void NoteShown(FrameSource frame);
  std::shared_ptr<Frame> Acquire();

  FrameStore& store_;
  const double period_;
  std::mutex mutex_;
  // The frame thread sleeps on wake_, and whoever waits for it on done_: a
  // frame the game builds itself wakes nobody.
  std::condition_variable wake_, done_;
  bool stop_ = false;
  bool building_ = false;
  bool resumed_ = false;
  bool touched_ = false;
  bool asleep_ = false;
  // What the game's frames showed last, and the store's sequence then: a
  // frame of the same picture, with nothing published since, is not built.
  bool haveShown_ = false;
  FrameSource shown_;
  uint64_t shownSeq_ = 0;
  // Odd while the game thread waits; moves at each start and end of a wait.
  std::atomic<uint64_t> waitEpoch_{0};
  std::atomic<uint64_t> captures_{0};
  // The hand-over: a source captured by ShowFrame, built by the frame thread.
  bool handoverPosted_ = false;
  bool handoverDone_ = false;
  FrameSource handoverSrc_;
  std::thread thread_;

  std::mutex observerMutex_;
  Observer observer_;
  std::mutex poolMutex_;
  std::vector<std::shared_ptr<Frame>> pool_;
};

}  // namespace con
