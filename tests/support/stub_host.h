// A host that does nothing, for a test that installs a host of its own:
// it overrides what it watches or needs.
#pragma once

#include <cstdlib>
#include <ctime>
#include <memory>

#include "console/host.h"

struct StubHost : con::Host, con::AudioOutput {
  double LocalSecondsOfDay() override { return 0; }
  std::tm LocalDate() override { return {}; }
  double Monotonic() override { return 0; }
  void SleepUntil(double) override {}
  void SetCaption(const Str&) override {}
  void CenterWindow() override {}
  bool ReportError(int, const char*) override { return true; }
  [[noreturn]] void EndProgram() override { std::abort(); }
  void ShowFrame(con::FrameSource, bool) override {}
  void ResumeAutoFrames() override {}
  con::AudioOutput& Audio() override { return *this; }
  void StartClip(int32_t, std::shared_ptr<const con::ClipData>) override {}
};
