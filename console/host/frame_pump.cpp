#include "console/host/frame_pump.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "console/host/precise_clock.h"

namespace con {

void FrameStore::Publish(std::shared_ptr<const Frame> frame) {
  std::function<void()> listener;
  {
    std::lock_guard g(mutex_);
    if (latest_ && frame && *latest_ == *frame) return;  // same picture: nothing to redraw
    latest_ = std::move(frame);
    ++seq_;
    listener = listener_;
  }
  if (listener) listener();
}

void FrameStore::SetListener(std::function<void()> listener) {
  std::lock_guard g(mutex_);
  listener_ = std::move(listener);
}

std::shared_ptr<const Frame> FrameStore::Latest(uint64_t* seq) const {
  std::lock_guard g(mutex_);
  if (seq) *seq = seq_;
  return latest_;
}

uint64_t FrameStore::Seq() const {
  std::lock_guard g(mutex_);
  return seq_;
}

FramePump::FramePump(FrameStore& store, double period) : store_(store), period_(period) {}

FramePump::~FramePump() { Stop(); }

void FramePump::Start() {
  std::lock_guard g(mutex_);
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void FramePump::Stop() {
  {
    std::lock_guard g(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  done_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::shared_ptr<Frame> FramePump::Acquire() {
  std::lock_guard g(poolMutex_);
  for (auto& f : pool_) {
    // Held by the pool alone: neither the store nor the window uses it.
    if (f.use_count() == 1) return f;
  }
  auto f = std::make_shared<Frame>(size_t(kFrameWidth) * kFrameHeight);
  if (pool_.size() < 4) pool_.push_back(f);
  return f;
}

void FramePump::Build(const FrameSource& src) {
  std::shared_ptr<Frame> frame = Acquire();
  BuildFrame(src, frame->data());
  {
    std::lock_guard g(observerMutex_);
    if (observer_) observer_(*frame, src.at);
  }
  store_.Publish(std::move(frame));
}

void FramePump::SetObserver(Observer observer) {
  std::lock_guard g(observerMutex_);
  observer_ = std::move(observer);
}

void FramePump::Run() {
  NameThread("kd-frames");
  TightenTimerSlack();
  // A busy machine would make the frames late. The thread never spins: it
  // sleeps between frames, builds one in about a millisecond, and retries a
  // busy machine after a millisecond's sleep. Refused, it runs as before.
  AskRealTimePriority();
  FrameSource src, last;
  bool haveLast = false;  // `last` is what the window shows
  double next = MonotonicNow();
  std::unique_lock lk(mutex_);
  while (!stop_) {
    if (handoverPosted_) {
      haveLast = false;
      handoverPosted_ = false;
      building_ = true;
      FrameSource taken = std::move(handoverSrc_);
      lk.unlock();
      Build(taken);
      lk.lock();
      building_ = false;
      handoverDone_ = true;
      NoteShown(std::move(taken));
      done_.notify_all();
      continue;
    }
    double now = MonotonicNow();
    if (resumed_) {
      resumed_ = false;
      haveLast = false;  // frames built meanwhile may have shown overlays
      next = now;
    }
    if (now < next) {
      wake_.wait_for(lk, std::chrono::duration<double>(next - now),
                     [&] { return stop_ || handoverPosted_ || resumed_; });
      continue;
    }
    const uint64_t waitBefore = waitEpoch_.load(), touchesBefore = ScreenTouches();
    // The game may be busy in an operation: retry shortly instead.
    FrameTake take = TryCaptureFrame(src);
    if (take == FrameTake::Busy) {
      wake_.wait_for(lk, std::chrono::milliseconds(1), [&] { return stop_ || handoverPosted_; });
      continue;
    }
    if (take == FrameTake::AutoFramesOff) {
      // The game shows its frames itself until it resumes these.
      wake_.wait(lk, [&] { return stop_ || handoverPosted_ || resumed_; });
      continue;
    }
    captures_.fetch_add(1);
    building_ = true;
    lk.unlock();
    // An unchanged screen needs no new frame: the window keeps the last.
    if (!haveLast || !SamePicture(src, last)) {
      Build(src);
      std::swap(src, last);
      haveLast = true;
    }
    lk.lock();
    building_ = false;
    done_.notify_all();
    // A steady cadence; after a stall start afresh instead of catching up.
    next += period_;
    now = MonotonicNow();
    if (next < now) next = now + period_;

    // Captured while the game waited, untouched: the screen stays as built
    // (overlay copies show in one frame only, so the next one differs).
    const uint64_t waitAfter = waitEpoch_.load();
    if ((waitBefore & 1) != 0 && waitAfter == waitBefore && ScreenTouches() == touchesBefore &&
        last.overlays.empty()) {
      SleepWhileUnchanged(lk, touchesBefore, NextChangeByItself(last, now));
      // Back on the cadence: the first slot from now.
      now = MonotonicNow();
      if (next < now) next += std::ceil((now - next) / period_) * period_;
    }
  }
}

void FramePump::SleepWhileUnchanged(std::unique_lock<std::mutex>& lk, uint64_t touches, double until) {
  touched_ = false;
  WatchScreen();
  // A touch since the capture, before the watch: no sleep.
  if (ScreenTouches() != touches) return;
  auto woken = [&] { return stop_ || handoverPosted_ || resumed_ || touched_; };
  asleep_ = true;
  done_.notify_all();
  if (std::isinf(until)) {
    wake_.wait(lk, woken);
  } else {
    double left = until - MonotonicNow();
    if (left > 0) wake_.wait_for(lk, std::chrono::duration<double>(left), woken);
  }
  asleep_ = false;
}

bool FramePump::WaitAsleep(double timeout) {
  std::unique_lock lk(mutex_);
  return done_.wait_for(lk, std::chrono::duration<double>(timeout), [&] { return asleep_ || stop_; }) && asleep_;
}

bool FramePump::Asleep() {
  std::lock_guard g(mutex_);
  return asleep_;
}

void FramePump::NoteShown(FrameSource frame) {
  shown_ = std::move(frame);
  shownSeq_ = store_.Seq();
  haveShown_ = true;
}

void FramePump::ScreenTouched() {
  {
    std::lock_guard g(mutex_);
    touched_ = true;
  }
  wake_.notify_all();
}

void FramePump::ShowFrame(FrameSource frame, bool handOver) {
  std::unique_lock lk(mutex_);
  if (handOver && thread_.joinable() && !stop_) {
    handoverSrc_ = std::move(frame);
    handoverDone_ = false;
    handoverPosted_ = true;
    wake_.notify_all();
    done_.wait(lk, [&] { return handoverDone_ || stop_; });
    return;
  }
  // An automatic frame still being built must not land after this one.
  done_.wait(lk, [&] { return !building_ && !handoverPosted_; });
  // The window shows this picture already: nothing to build.
  if (haveShown_ && store_.Seq() == shownSeq_ && SamePicture(frame, shown_)) return;
  building_ = true;
  lk.unlock();
  Build(frame);
  lk.lock();
  building_ = false;
  NoteShown(std::move(frame));
  done_.notify_all();
}

void FramePump::ResumeAutoFrames() {
  {
    std::lock_guard g(mutex_);
    resumed_ = true;
    haveShown_ = false;
  }
  wake_.notify_all();
}

void FramePump::WaitIdle() {
  std::unique_lock lk(mutex_);
  done_.wait(lk, [&] { return (!building_ && !handoverPosted_) || stop_; });
}

}  // namespace con
