// A game that only polls the clock may sleep to the next tick: when a
// reading may wait, and what ends the wait. The headless session waits as
// the desktop does only with HeadlessOptions::idle; without it (every other
// test) it never waits and its clock moves as it always has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "backends/headless/headless.h"
#include "platform/console.h"
#include "tests/support/inspector.h"

namespace {

constexpr double kStart = 40000.0;  // seconds of day at the session's start
constexpr double kStep = 1e-5;      // virtual seconds per clock reading

con::HeadlessOptions Idling() {
  con::HeadlessOptions o;
  o.startSecondsOfDay = kStart;
  o.readStep = kStep;
  o.idle = true;
  return o;
}

// Seconds of the session at which the clock moves to the tick after `t`.
double EdgeAfter(double t) {
  const double ticks = std::round((kStart + t) * 18.2);
  return (ticks + 0.5) / 18.2 - kStart;
}

// Polls the clock, running `pass` between readings, for `ticks` ticks.
void Poll(int ticks, const std::function<void()>& pass) {
  const float end = SecondsOfDay() + float(ticks / 18.2) - 0.001f;
  while (SecondsOfDay() < end) pass();
}

struct PassCase {
  const char* name;
  bool idles;
  std::function<void()> pass;
  std::function<void()> setup = [] {};
};

// A 32-bit image as the destination of drawing, with a text on it.
int32_t gImage = 0;
void DrawOnAnImage() {
  gImage = CreateImage(64, 32, 32);
  SetDestination(gImage);
  SetColors(0xFFFF8C00, 0xFF181818);
  PrintAtPixel(0, 0, "AB");
}
void PresentTheImage() { PlaceImage(DuplicateImage(gImage, 33)); }
// The same, and the game showing its frames itself.
void ShowTheImage() {
  DrawOnAnImage();
  PresentTheImage();
  ShowFrame();
}

TEST(Idle, OnlyARunOfQuietReadingsWaitsAndTheTickEndsTheWait) {
  const PassCase cases[] = {
      {"readings alone", true, [] {}},
      {"pure reads", true,
       [] {
         SetSegment(0);
         PeekByte(1047);
         SetSegment();
         CursorRow();
         CursorColumn();
         ScreenCharAt(1, 1);
         NextKey();
       }},
      {"calls that change nothing", true,
       [] {
         SetColors(6, 0);
         LocateCursor(24, 41);
       }},
      {"a print", false, [] { PrintText("x", false); }},
      {"colours that change", false,
       [] {
         SetColors(6, 0);
         SetColors(7, 0);
       }},
      {"a tone", false, [] { PlayTone(0, 0.06); }},
      {"a random number", false, [] { RandomNumber(); }},
      {"a wait", false, [] { WaitSeconds(0); }},
      {"a text printed over itself on an image", true, [] { PrintAtPixel(0, 0, "AB"); }, DrawOnAnImage},
      {"a text that changes an image", false,
       [] {
         static bool flip = false;
         flip = !flip;
         PrintAtPixel(0, 0, flip ? "BA" : "AB");
       },
       DrawOnAnImage},
      {"the same picture shown again", true,
       [] {
         PrintAtPixel(0, 0, "AB");
         PresentTheImage();
         ShowFrame();
       },
       ShowTheImage},
      {"frames that show and hide a copy in turn", false,
       [] {
         static bool flip = false;
         flip = !flip;
         if (flip) PresentTheImage();
         ShowFrame();
       },
       ShowTheImage},
      {"a copy placed while frames are automatic", false, PresentTheImage, DrawOnAnImage},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    con::HeadlessSession s(Idling());
    s.Run([&] {
      LocateCursor(24, 41);
      SetColors(6, 0);
      c.setup();
      Poll(5, c.pass);
    });
    const std::vector<con::IdleEvent>& idles = s.Idles();
    if (!c.idles) {
      EXPECT_TRUE(idles.empty());
      continue;
    }
    if (idles.size() < 4u) {
      ADD_FAILURE() << idles.size() << " waits";
      continue;
    }
    for (size_t i = 0; i < idles.size(); ++i) {
      SCOPED_TRACE(i);
      // Just past the edge of the tick it began in, where it ends.
      EXPECT_NEAR(idles[i].deadline, EdgeAfter(idles[i].start) + 1e-6, 1e-9);
      EXPECT_EQ(idles[i].end, idles[i].deadline);
      // The first reading after the edge finds a new tick: the next run
      // of quiet readings starts there.
      if (i > 0) {
        EXPECT_NEAR((idles[i].start - idles[i - 1].end) / kStep, con::kQuietReadings, 1.01);
      }
    }
  }
}

// The game's frame of the picture the screen already shows moves nothing;
// any other moves the screen's count: a changed page, a flip of the blink
// phase over something that blinks, a copy laid over the page.
TEST(Idle, AFrameMovesTheScreenCountOnlyWhenItsPictureChanges) {
  struct Case {
    const char* name;
    bool touches;
    std::function<void()> between;
    int colour = 7;  // of the text on the page: 23 blinks
  };
  const Case cases[] = {
      {"nothing", false, [] {}},
      {"the same text printed again", false,
       [] {
         LocateCursor(1, 1);
         PrintText("A", false);
       }},
      {"a changed cell", true,
       [] {
         LocateCursor(1, 1);
         PrintText("B", false);
       }},
      {"a flip of the blink phase over a still page", false, [] { WaitSeconds(0.4); }},
      {"a flip of the blink phase over a blinking cell", true, [] { WaitSeconds(0.4); }, 23},
      {"a copy laid over the page", true, PresentTheImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con::HeadlessSession s;
    bool touched = false;
    s.Run([&] {
      gImage = CreateImage(8, 8, 32);
      LocateCursor(1, 1, 0);
      SetColors(c.colour, 0);
      PrintText("A", false);
      ShowFrame();  // the hand-over
      ShowFrame();
      c.between();
      const uint64_t before = con::ScreenTouches();
      ShowFrame();
      touched = con::ScreenTouches() != before;
    });
    EXPECT_EQ(touched, c.touches);
  }
}

TEST(Idle, AKeyThatChangesWhatTheGameSeesEndsTheWaitAtOnce) {
  con::HeadlessSession s(Idling());
  // Mid-tick times, each well after a run of quiet readings.
  const double release = EdgeAfter(0) + 0.02, press = EdgeAfter(release) + 0.02,
               typed = EdgeAfter(press) + 0.03;
  s.Release(con::ModKey::AltLeft, release);  // not held: the flags stay
  s.Press(con::ModKey::AltLeft, press);
  s.Type("x", typed);
  std::vector<int> flags;
  s.Run([&] {
    SetSegment(0);
    Poll(5, [&] { flags.push_back(PeekByte(1047)); });
  });
  std::vector<double> earlyEnds;
  for (const con::IdleEvent& e : s.Idles()) {
    if (e.end < e.deadline) earlyEnds.push_back(e.end);
  }
  EXPECT_EQ(earlyEnds, (std::vector<double>{press, typed}));
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(flags.back(), 8);
  EXPECT_EQ(inspect::QueuedKeys(), 1u);
}

// A loop with two readings a pass that acts one pass after it finds a new
// tick (as the frame loop moves a shot in the pass after the one that found
// it due): each reading sees every tick, and the act comes in the tick it
// was found, as when the loop polls without waiting.
TEST(Idle, EveryReadingSeesEveryTickAndALateActStaysInItsTick) {
  for (const bool idle : {false, true}) {
    SCOPED_TRACE(idle ? "waiting" : "polling");
    con::HeadlessOptions options = Idling();
    options.idle = idle;
    con::HeadlessSession s(options);
    std::set<float> seenFirst, seenSecond, due, acted;
    s.Run([&] {
      float last = SecondsOfDay(), dueAt = -1;
      const float end = last + float(40 / 18.2) - 0.001f;
      for (;;) {
        const float first = SecondsOfDay();
        seenFirst.insert(first);
        if (dueAt >= 0) {
          RandomNumber();
          acted.insert(first);
          EXPECT_EQ(first, dueAt);
          dueAt = -1;
        }
        if (first >= end) break;
        if (first != last) {
          last = first;
          dueAt = first;
          due.insert(first);
        }
        seenSecond.insert(SecondsOfDay());
      }
    });
    EXPECT_EQ(seenFirst.size(), 41u);
    EXPECT_TRUE(std::includes(seenSecond.begin(), seenSecond.end(), seenFirst.begin(), seenFirst.end()));
    EXPECT_EQ(acted, due);
    EXPECT_EQ(s.Idles().empty(), !idle);
  }
}

}  // namespace
