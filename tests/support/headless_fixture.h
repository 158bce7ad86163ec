// A headless machine for every test: a fresh session per test, on the
// virtual clock (see backends/headless/headless.h).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "backends/headless/headless.h"

struct Headless : ::testing::Test {
  con::HeadlessSession s;

  // The codes of the run-time errors reported so far, in order.
  std::vector<int> ErrorCodes() const;
  // Runs a routine and returns the codes of the errors it reported.
  std::vector<int> ErrorsOf(const std::function<void()>& routine);
};
