// The tick clock, waits, the pass-rate limiter, the date and the retrace port.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "backends/headless/headless.h"
#include "platform/console.h"
#include "tests/support/headless_fixture.h"

namespace {

con::HeadlessOptions At(double secondsOfDay, double readStep = 0) {
  con::HeadlessOptions o;
  o.startSecondsOfDay = secondsOfDay;
  o.readStep = readStep;
  return o;
}

float Tick(int64_t ticks) { return float(double(ticks) / 18.2); }

TEST(Clock, ReadsWholeTicksInSinglePrecision) {
  struct Case {
    double time;
    float expected;
  };
  const Case cases[] = {
      {0.0, 0.0f},
      {100.0, Tick(1820)},           // exactly on a tick
      {100.03, Tick(1821)},          // 1820.55 ticks rounds up
      {100.02, Tick(1820)},          // 1820.36 ticks rounds down
      {43200.0, 43200.0f},           // noon
      {86399.9, Tick(1572478)},      // the last ticks of the day
      {86399.99, 0.0f},              // rounds to midnight: 0, never 86400
  };
  for (const Case& c : cases) {
    con::HeadlessSession s(At(c.time));
    float reading = -1;
    s.Run([&] { reading = SecondsOfDay(); });
    EXPECT_EQ(reading, c.expected) << "at " << c.time;
  }
}

TEST(Clock, EveryReadingMovesTheVirtualClock) {
  con::HeadlessSession s(At(1000.0, 0.0005));
  s.Run([] {
    for (int i = 0; i < 100; ++i) SecondsOfDay();
  });
  EXPECT_NEAR(s.Now(), 0.05, 1e-9);
}

TEST(Clock, FallsBackToZeroAtMidnight) {
  con::HeadlessSession s(At(86399.5));
  std::vector<float> readings;
  s.Run([&] {
    for (int i = 0; i < 20; ++i) {
      readings.push_back(SecondsOfDay());
      WaitSeconds(0.05);
    }
  });
  size_t wrap = 0;
  for (size_t i = 1; i < readings.size(); ++i)
    if (readings[i] < readings[i - 1]) wrap = i;
  ASSERT_GT(wrap, 0u);
  EXPECT_GT(readings[wrap - 1], 86399.0f);
  EXPECT_LT(readings[wrap], 0.1f);
  for (float r : readings) EXPECT_LT(r, 86400.0f);
}

// From 65536 s single precision is too coarse for the tick, so a single
// step of the clock can exceed 0.06 s; below it no step does.
TEST(Clock, SinglePrecisionStepsFrom181216) {
  auto largestStep = [](int64_t firstTick, int count) {
    con::HeadlessSession s(At(double(firstTick) / 18.2 + 0.01));
    float largest = 0;
    s.Run([&] {
      float last = SecondsOfDay();
      for (int i = 0; i < count; ++i) {
        WaitSeconds(1 / 18.2);
        float now = SecondsOfDay();
        largest = std::max(largest, AbsSingle(now - last));
        last = now;
      }
    });
    return largest;
  };
  EXPECT_LE(largestStep(int64_t(60000 * 18.2), 500), 0.06f);
  EXPECT_GT(largestStep(int64_t(65536 * 18.2), 500), 0.06f);
}

TEST_F(Headless, WaitSecondsAdvancesByItsLengthAndChecksItsRange) {
  EXPECT_TRUE(ErrorsOf([] {
                WaitSeconds(0);
                WaitSeconds(1.25);
              }).empty());
  EXPECT_DOUBLE_EQ(s.Now(), 1.25);
  EXPECT_EQ(ErrorsOf([] {
              WaitSeconds(-0.001);
              WaitSeconds(2147483.648);
            }),
            (std::vector<int>{5, 5}));
  EXPECT_DOUBLE_EQ(s.Now(), 1.25);
}

TEST_F(Headless, LimitFrameRateKeepsItsCadenceAndRestartsWhenLate) {
  const double p = 1.0 / 30;
  std::vector<double> returns;
  s.Run([&] {
    auto pass = [&] {
      LimitFrameRate(30);
      returns.push_back(s.Now());
    };
    pass();                   // first call: no wait, mark = 0
    pass();                   // waits for the slot at p
    WaitSeconds(p + 0.020);   // 20 ms late for the slot at 2p
    pass();                   // no wait; the rhythm is kept
    pass();                   // so this one waits only until 3p
    WaitSeconds(p + 0.040);   // 40 ms late for 4p: starts afresh
    pass();
    pass();                   // a full period after the late call
  });
  ASSERT_EQ(returns.size(), 6u);
  EXPECT_NEAR(returns[0], 0, 1e-9);
  EXPECT_NEAR(returns[1], p, 1e-9);
  EXPECT_NEAR(returns[2], 2 * p + 0.020, 1e-9);
  EXPECT_NEAR(returns[3], 3 * p, 1e-9);
  EXPECT_NEAR(returns[4], 4 * p + 0.040, 1e-9);
  EXPECT_NEAR(returns[5], 5 * p + 0.040, 1e-9);
}

TEST_F(Headless, LimitFrameRateAtSixtyHoldsSixtyPassesASecond) {
  int passes = 0;
  s.Run([&] {
    while (s.Now() < 1.0 - 1e-9) {
      LimitFrameRate(60);
      ++passes;
    }
  });
  EXPECT_EQ(passes, 61);  // passes at 0, 1/60, ..., 60/60
}

TEST(Clock, DateTextFollowsTheVirtualDate) {
  con::HeadlessOptions o = At(86399.0);
  o.year = 2026;
  o.month = 12;
  o.day = 31;
  con::HeadlessSession s(o);
  Str before, after;
  s.Run([&] {
    before = DateText();
    WaitSeconds(2);
    after = DateText();
  });
  EXPECT_EQ(before, "12-31-2026");
  EXPECT_EQ(after, "01-01-2027");
}

TEST_F(Headless, RetraceWaitsLastOneRefreshEach) {
  s.Run([] {
    WaitSeconds(0.005);  // mid-refresh
    for (int i = 0; i < 3; ++i) {
      WaitPort(0x3DA, 8);
      WaitPort(0x3DA, 8, 8);
    }
  });
  // Three refreshes: set, then clear again, three times over.
  EXPECT_GT(s.Now(), 3 / 60.0);
  EXPECT_LT(s.Now(), 3 / 60.0 + 0.005);
}

// The wait sleeps to the pulse's edges: set at the start of the next
// refresh, clear 3 ms into it, with no polling in between.
TEST_F(Headless, RetraceWaitsSleepFromEdgeToEdge) {
  int clockMoves = 0;
  double setAt = 0, clearAt = 0;
  s.Run([&] {
    WaitSeconds(0.005);
    s.OnAdvance([&](double) { ++clockMoves; });
    WaitPort(0x3DA, 8);
    setAt = s.Now();
    WaitPort(0x3DA, 8, 8);
    clearAt = s.Now();
    WaitPort(0x3DA, 8, 8);  // already clear: no wait
  });
  s.OnAdvance(nullptr);
  EXPECT_NEAR(setAt, 1 / 60.0, 1e-9);
  EXPECT_NEAR(clearAt, 1 / 60.0 + 0.003, 1e-9);
  EXPECT_EQ(s.Now(), clearAt);
  EXPECT_EQ(clockMoves, 2);
}

TEST_F(Headless, OtherPortsReadAllOnesAndNeverHang) {
  s.Run([] {
    WaitPort(0x60, 0x80);  // bit set at once
    WaitPort(0x3DA, 0);    // a mask that nothing can satisfy
  });
  EXPECT_EQ(s.Now(), 0.0);
  EXPECT_EQ(ErrorsOf([] { WaitPort(0x3DA, 256); }), std::vector<int>{5});
}

}  // namespace
