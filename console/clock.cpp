// The clock of 18.2 ticks a second, blocking waits, the pass-rate limiter,
// the date, and the display-status port that the retrace waits poll.
//
// A game that polls the clock with nothing to do may sleep. A reading that
// finds the same tick, keyboard flags and key queue as the reading before,
// with nothing drawn, no sound queued and no wait since, is a pass that did
// nothing; after kQuietReadings of them in a row the loop has gone round
// many times finding nothing to do, and until the tick moves or a key
// changes it can only do the same again. The host may then block the
// reading until the next tick edge or key change (Host::IdleUntil): to the
// game the same as a slower processor, every tick seen, no key seen later.
// Pure reads (cursor, cells, key flags) and calls that change nothing do
// not break a run.
#include "console/clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "console/host.h"
#include "console/keyboard.h"
#include "platform/console.h"

namespace con {

namespace {

constexpr int64_t kTicksPerDay = 1572480;  // 86400 s x 18.2
constexpr double kMaxWait = 2147483.647;
// A pass this late still keeps the limiter's rhythm.
constexpr double kLateSlack = 0.032;

// The display status port: bit 3 is set during the first part of every
// refresh of the 60 Hz frame clock.
constexpr int kStatusPort = 0x3DA;
constexpr double kRefreshesPerSecond = 60.0;
constexpr double kRetracePulse = 0.003;

// Edges computed as a refresh start plus the pulse come out a rounding
// error either side of the true edge; within this they count as reached, so
// a wait that sleeps to an edge finds the port changed.
constexpr double kEdgeSlack = 1e-9;

// The start of the refresh that `now` falls in, and how far into it (s).
double RefreshStart(double now, double& into) {
  double start = std::floor(now * kRefreshesPerSecond + kEdgeSlack) / kRefreshesPerSecond;
  into = now - start;
  return start;
}

bool InPulse(double into) { return into < kRetracePulse - kEdgeSlack; }

int PortValue(int port, double now) {
  if (port != kStatusPort) return 0xFF;
  double into = 0;
  RefreshStart(now, into);
  return InPulse(into) ? 0x08 : 0x00;
}

// The next edge of the retrace pulse after `now`.
double NextPortChange(double now) {
  double into = 0;
  double start = RefreshStart(now, into);
  return InPulse(into) ? start + kRetracePulse : start + 1.0 / kRefreshesPerSecond;
}

// Whole ticks since midnight, unwrapped: the reading moves half way
// between two of them.
int64_t TicksAt(double secondsOfDay) { return std::llround(secondsOfDay * kTicksPerSecond); }

// Just past the next edge, in seconds of day, so the reading there is new.
double NextEdge(int64_t ticks) { return (double(ticks) + 0.5) / kTicksPerSecond + 1e-6; }

// Whether this reading of `ticks` (wrapped) ends a run of quiet readings.
bool Idle(int64_t ticks) {
  ClockWatch& w = Watch();
  const uint64_t keys = KeyChanges(), touches = ScreenTouches();
  const bool same = ticks == w.tick && keys == w.keys && touches == w.touches && w.acts == w.actsThen;
  w.tick = ticks;
  w.keys = keys;
  w.touches = touches;
  w.actsThen = w.acts;
  w.quiet = same ? w.quiet + 1 : 0;
  return w.quiet >= kQuietReadings;
}

int64_t Wrapped(int64_t ticks) {
  // Wrapping to 0 at midnight (never a reading of 86400).
  ticks %= kTicksPerDay;
  return ticks < 0 ? ticks + kTicksPerDay : ticks;
}

}  // namespace

void NoteAct() { ++Watch().acts; }

// A key tapped between two readings of the flags shows in the readings up
// to the next clock reading or wait, so a game that tests it twice in one
// pass sees it in both tests.
void NoteClockOrWait() { Keys().SettleTaps(); }

}  // namespace con

using con::H;

float SecondsOfDay() {
  con::NoteClockOrWait();
  con::Host& host = H();
  host.OnClockRead();
  double now = host.LocalSecondsOfDay();
  int64_t ticks = con::TicksAt(now);
  if (con::Idle(con::Wrapped(ticks))) {
    const double deadline = host.Monotonic() + (con::NextEdge(ticks) - now);
    if (host.IdleUntil(deadline, con::Watch().keys)) {
      now = host.LocalSecondsOfDay();
      ticks = con::TicksAt(now);
      con::Idle(con::Wrapped(ticks));
    }
  }
  return float(double(con::Wrapped(ticks)) / con::kTicksPerSecond);
}

void WaitSeconds(double seconds) {
  if (!(seconds >= 0 && seconds <= con::kMaxWait)) {
    RaiseError(5);
    return;
  }
  con::NoteAct();
  con::NoteClockOrWait();
  con::Host& host = H();
  host.SleepUntil(host.Monotonic() + seconds);
}

void LimitFrameRate(int passesPerSecond) {
  if (passesPerSecond < 1) {
    RaiseError(5);
    return;
  }
  con::NoteAct();
  con::NoteClockOrWait();
  con::Host& host = H();
  double period = 1.0 / passesPerSecond;
  double now = host.Monotonic();
  double& mark = con::Limiter().mark;
  if (mark < 0) {
    mark = now;
    return;
  }
  double slot = mark + period;
  if (now < slot) {
    host.PaceUntil(slot);
    mark = slot;
  } else if (now - slot <= con::kLateSlack) {
    mark = slot;
  } else {
    mark = now;
  }
}

Str DateText() {
  std::tm date = H().LocalDate();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.tm_mon + 1, date.tm_mday,
                date.tm_year + 1900);
  return Str(text);
}

void WaitPort(int port, int mask, int xorMask) {
  if (port < 0 || port > 0xFFFF || mask < 0 || mask > 0xFF || xorMask < 0 || xorMask > 0xFF) {
    RaiseError(5);
    return;
  }
  // A zero mask can never be satisfied; waiting forever helps nobody.
  if (mask == 0) return;
  con::NoteAct();
  con::NoteClockOrWait();
  con::Host& host = H();
  // The port only changes at the edges of the retrace pulse: sleep from
  // edge to edge instead of polling it.
  for (;;) {
    double now = host.Monotonic();
    if (((con::PortValue(port, now) ^ xorMask) & mask) != 0) return;
    host.SleepUntil(con::NextPortChange(now));
  }
}
