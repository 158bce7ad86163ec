// Frames for the window: the frame thread that builds one about every 32 ms
// while automatic display is on, the hand-over of the first ShowFrame, and
// the store through which the window thread picks up the latest frame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/host.h"

namespace con::desk {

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
  // Called after each change of picture (the window's wake-up).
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

  // Called on the building thread after every frame built, with the
  // Monotonic() time at which its source was captured (benchmarks, tests).
  using Observer = std::function<void(const Frame&, double capturedAt)>;
  void SetObserver(Observer observer);

 private:
  void Run();
  void Build(const FrameSource& src);
  std::shared_ptr<Frame> Acquire();

  FrameStore& store_;
  const double period_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool building_ = false;
  bool resumed_ = false;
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

}  // namespace con::desk
