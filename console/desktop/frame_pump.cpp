#include "console/desktop/frame_pump.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "console/desktop/precise_clock.h"

namespace con::desk {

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
  cv_.notify_all();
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

void FramePump::Build(const FrameSource& src, double capturedAt) {
  std::shared_ptr<Frame> frame = Acquire();
  BuildFrame(src, frame->data());
  {
    std::lock_guard g(observerMutex_);
    if (observer_) observer_(*frame, capturedAt);
  }
  store_.Publish(std::move(frame));
}

void FramePump::SetObserver(Observer observer) {
  std::lock_guard g(observerMutex_);
  observer_ = std::move(observer);
}

namespace {

// The same picture again: a text screen whose page, palette, cursor and
// blink phase are unchanged and with no overlay to draw.
bool SamePicture(const FrameSource& a, const FrameSource& b) {
  if (!a.text || !b.text || !a.overlays.empty() || !b.overlays.empty()) return false;
  const TextPage& p = a.page;
  const TextPage& q = b.page;
  return a.blinkOn == b.blinkOn && p.cells == q.cells && p.palette == q.palette && p.row == q.row &&
         p.col == q.col && p.cursorVisible == q.cursorVisible && p.cursorStart == q.cursorStart &&
         p.cursorStop == q.cursorStop;
}

}  // namespace

void FramePump::Run() {
  NameThread("kd-frames");
  TightenTimerSlack();
  Machine& m = M();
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
      double at = handoverAt_;
      lk.unlock();
      Build(taken, at);
      lk.lock();
      building_ = false;
      handoverDone_ = true;
      cv_.notify_all();
      continue;
    }
    double now = MonotonicNow();
    if (resumed_) {
      resumed_ = false;
      haveLast = false;  // frames built meanwhile may have shown overlays
      next = now;
    }
    if (now < next) {
      cv_.wait_for(lk, std::chrono::duration<double>(next - now),
                   [&] { return stop_ || handoverPosted_ || resumed_; });
      continue;
    }
    // The game thread may hold the machine lock for a while (even while it
    // waits for a hand-over), so never block on it: retry shortly instead.
    // A busy game thread lets go of it between its operations, so try a
    // little before waiting.
    bool locked = false;
    for (int spin = 0; spin < 64 && !locked && !handoverPosted_; ++spin) {
      locked = m.lock.try_lock();
      if (!locked) std::this_thread::yield();
    }
    if (!locked) {
      cv_.wait_for(lk, std::chrono::milliseconds(1), [&] { return stop_ || handoverPosted_; });
      continue;
    }
    bool on = m.autoFrames;
    double at = 0;
    if (on) {
      building_ = true;
      at = H().Monotonic();
      lk.unlock();
      CaptureFrame(src, at);
      m.lock.unlock();
      // An unchanged screen needs no new frame: the window keeps the last.
      if (!haveLast || !SamePicture(src, last)) {
        Build(src, at);
        std::swap(src, last);
        haveLast = true;
      }
      lk.lock();
      building_ = false;
      cv_.notify_all();
    } else {
      m.lock.unlock();
    }
    // A steady cadence; after a stall start afresh instead of catching up.
    next += period_;
    now = MonotonicNow();
    if (next < now) next = now + period_;
  }
}

void FramePump::ShowFrame() {
  Machine& m = M();
  std::lock_guard ml(m.lock);
  bool handover = m.autoFrames;
  m.autoFrames = false;
  double at = H().Monotonic();
  FrameSource src;
  CaptureFrame(src, at);
  std::unique_lock lk(mutex_);
  if (handover && thread_.joinable() && !stop_) {
    handoverSrc_ = std::move(src);
    handoverAt_ = at;
    handoverDone_ = false;
    handoverPosted_ = true;
    cv_.notify_all();
    cv_.wait(lk, [&] { return handoverDone_ || stop_; });
    return;
  }
  // An automatic frame still being built must not land after this one.
  cv_.wait(lk, [&] { return !building_ && !handoverPosted_; });
  building_ = true;
  lk.unlock();
  Build(src, at);
  lk.lock();
  building_ = false;
  cv_.notify_all();
}

void FramePump::ResumeAutoFrames() {
  {
    std::lock_guard ml(M().lock);
    M().autoFrames = true;
  }
  {
    std::lock_guard g(mutex_);
    resumed_ = true;
  }
  cv_.notify_all();
}

void FramePump::WaitIdle() {
  std::unique_lock lk(mutex_);
  cv_.wait(lk, [&] { return (!building_ && !handoverPosted_) || stop_; });
}

}  // namespace con::desk
