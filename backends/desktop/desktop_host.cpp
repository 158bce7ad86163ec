#include "backends/desktop/desktop_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

#include "backends/desktop/process_end.h"
#include "console/host/error_dialog.h"
#include "console/host/precise_clock.h"

namespace con::desk {

double DesktopHost::LocalSecondsOfDay() { return FastLocalSecondsOfDay(); }

std::tm DesktopHost::LocalDate() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

double DesktopHost::Monotonic() { return MonotonicNow(); }

void DesktopHost::SleepUntil(double deadline) {
  FramePump::GameWait wait(pump_);
  GamePriority::Wait raised(priority_);
  SleepUntilPrecise(deadline);
}

void DesktopHost::PaceUntil(double deadline) {
  FramePump::GameWait wait(pump_);
  GamePriority::Wait raised(priority_);
  SleepUntilCoarse(deadline);
}

bool DesktopHost::IdleUntil(double deadline, uint64_t keysSeen) {
  // A wait like any other: the frame thread may sleep through a still screen.
  FramePump::GameWait wait(pump_);
  GamePriority::Wait raised(priority_);
  // Monotonic() is CLOCK_MONOTONIC, the steady clock's.
  const std::chrono::steady_clock::time_point until(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadline)));
  std::unique_lock lk(idleMutex_);
  idleCv_.wait_until(lk, until, [keysSeen] { return KeyChanges() != keysSeen; });
  return true;
}

void DesktopHost::KeysChanged() {
  // Taken so that a wait between its test and its sleep cannot miss this.
  { std::lock_guard g(idleMutex_); }
  idleCv_.notify_all();
}

void DesktopHost::ScreenTouched() { pump_.ScreenTouched(); }

void DesktopHost::SetCaption(const Str& text) { window_.SetCaption(text); }

void DesktopHost::CenterWindow() { window_.Center(); }

namespace {
void SayError(int code, const std::string& text) {
  std::fprintf(stderr, "krelldrop: run-time error: %s\n", ErrorDialogHeadline(code, text).c_str());
  std::fflush(stderr);
}
}  // namespace

bool DesktopHost::ReportError(int code, const char* message) {
  std::string text = message ? message : "";
  SayError(code, text);
  bool goOn = window_.AskError(code, text);
  if (!goOn) std::fprintf(stderr, "krelldrop: the program ends after error %d\n", code);
  return goOn;
}

namespace {
// Held while the host opens: an end that comes meanwhile (a signal) closes
// the sound device only once it is open.
std::mutex gOpening;
}  // namespace

void DesktopHost::Open() {
  std::lock_guard g(gOpening);
  audio_.Open();
  pump_.Start();
}

void DesktopHost::EndProgram() { Shutdown(0); }

void DesktopHost::ShowFrame(FrameSource frame, bool handOver) { pump_.ShowFrame(std::move(frame), handOver); }

void DesktopHost::ResumeAutoFrames() { pump_.ResumeAutoFrames(); }

void DesktopHost::WaitFrameBuilderIdle() { pump_.WaitIdle(); }

void DesktopHost::Shutdown(int status) {
  if (!ClaimProcessEnd()) AwaitProcessEnd();
  // Should closing hang (a file stuck on a dead device), end all the same.
  std::thread([status] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::fflush(nullptr);
    std::_Exit(status);
  }).detach();
  int error = 0;
  {
    std::lock_guard g(gOpening);
    error = CloseMachine();
  }
  // No dialog: this may be the window's own thread, or the signals'.
  if (error != 0) SayError(error, ErrorMessage(error));
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace con::desk
