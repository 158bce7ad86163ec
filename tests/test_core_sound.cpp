// The tone queue: lengths in samples, ranges, the long-tone wait, the beep,
// the music player and the rendered square wave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/support/headless_fixture.h"
#include "tests/support/inspector.h"

namespace {

constexpr double kRate = 44100;

TEST_F(Headless, ToneLengthsAreWholeSamplesQueuedOneAfterAnother) {
  s.Run([] {
    PlayTone(400, 0.06);  // the typing click
    PlayTone(1000, 1);
    PlayTone(0, 0.5);     // a rest
    PlayTone(700, 0);     // plays nothing
    PlayTone(2400, 0.6);
  });
  EXPECT_EQ(s.Now(), 0.0);  // every one returned at once
  const auto& t = s.Tones();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].frames, 145);
  EXPECT_EQ(t[1].frames, 2423);
  EXPECT_EQ(t[2].frames, 1212);
  EXPECT_EQ(t[2].frequency, 0);
  EXPECT_EQ(t[3].frequency, 2400);
  EXPECT_DOUBLE_EQ(t[1].start, 145 / kRate);
  EXPECT_DOUBLE_EQ(t[3].start, (145 + 2423 + 1212) / kRate);
  EXPECT_EQ(con::QueuedToneFrames(), 145 + 2423 + 1212 + 1454);
}

TEST_F(Headless, AToneIntoAnIdleStreamStartsNow) {
  s.Run([] {
    WaitSeconds(0.1234567);  // between two sample boundaries
    PlayTone(400, 1);
  });
  ASSERT_EQ(s.Tones().size(), 1u);
  EXPECT_DOUBLE_EQ(s.Tones()[0].start, 0.1234567);
}

TEST_F(Headless, ToneRangesAreChecked) {
  EXPECT_TRUE(ErrorsOf([] {
                PlayTone(37, 0.1);
                PlayTone(32767, 0.1);
                PlayTone(0, 0.1);
              }).empty());
  EXPECT_EQ(ErrorsOf([] {
              PlayTone(36.9, 1);
              PlayTone(32767.5, 1);
              PlayTone(-1, 1);
              PlayTone(400, -0.01);
              PlayTone(400, 65535.5);
              PlayTone(std::nan(""), 1);
            }),
            (std::vector<int>(6, 5)));
  EXPECT_EQ(s.Tones().size(), 3u);
}

TEST_F(Headless, ALongToneWaitsForMostOfTheQueuedSound) {
  double afterShort = -1;
  s.Run([&] {
    PlayTone(1000, 4.7);  // short: returns at once
    afterShort = s.Now();
    PlayTone(500, 10);    // long: waits until about a tick is left
  });
  EXPECT_EQ(afterShort, 0.0);
  double total = (4.7 + 10) / 18.2;
  EXPECT_GT(s.Now(), total - 2 / 18.2);
  EXPECT_LE(s.Now(), total - 1 / 18.2 + 0.002);
  EXPECT_LE(con::QueuedToneFrames(), 2423);
}

TEST_F(Headless, ShortTonesBeyondTwoSecondsAreDropped) {
  s.Run([] {
    for (int i = 0; i < 40; ++i) PlayTone(800, 1);
  });
  EXPECT_EQ(s.Now(), 0.0);
  EXPECT_EQ(s.Tones().size(), 36u);  // 36 ticks fit in 2 s
  s.Advance(1.0);
  s.Run([] { PlayTone(800, 1); });
  EXPECT_EQ(s.Tones().size(), 37u);  // room again once some has played
}

TEST_F(Headless, BeepQueuesItsToneAndWaitsAQuarterSecond) {
  s.Run([] { PlayBeep(); });
  ASSERT_EQ(s.Tones().size(), 1u);
  EXPECT_DOUBLE_EQ(s.Tones()[0].frequency, 783.99);
  EXPECT_EQ(s.Tones()[0].frames, 8820);
  EXPECT_DOUBLE_EQ(s.Now(), 0.25);
}

TEST_F(Headless, MusicNotesAndLengths) {
  s.Run([] {
    PlayMusic("L8n24");
    PlayMusic("L8 n28");
    PlayMusic("l9N31");
    PlayMusic("L4n33n0");  // L holds for the rest of the string
  });
  struct Expected {
    double frequency;
    int64_t frames;
  };
  const Expected expected[] = {
      {261.63, 9646}, {0, 1379},    // 1/8 of 2 s: 7/8 sounds, 1/8 silence
      {329.63, 9646}, {0, 1379},
      {392.00, 8575}, {0, 1225},    // L9
      {440.00, 19293}, {0, 2757},   // L4
      {0, 22050},                   // n0: a rest of the whole length
  };
  const auto& t = s.Tones();
  ASSERT_EQ(t.size(), std::size(expected));
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_NEAR(t[i].frequency, expected[i].frequency, 0.01) << i;
    EXPECT_EQ(t[i].frames, expected[i].frames) << i;
  }
  // L8 and L9 notes are short; each L4 note or rest (about 9 ticks) waits.
  EXPECT_NEAR(s.Now(), (11025 * 2 + 9800 + 22050 * 2 - 2423) / kRate, 0.011);
}

TEST_F(Headless, SuccessiveLongNotesPlayBackToBack) {
  std::vector<double> returns;
  s.Run([&] {
    for (const char* note : {"L4n29", "L4n24", "L4n33", "L4n29"}) {
      PlayMusic(note);
      returns.push_back(s.Now());
    }
  });
  // Each call returns about a tick before its note ends, so the next note
  // follows without a gap and the tune lasts the sum of its notes.
  ASSERT_EQ(returns.size(), 4u);
  for (size_t i = 0; i < returns.size(); ++i)
    EXPECT_NEAR(returns[i], 0.5 * double(i + 1) - 1 / 18.2, 0.011) << i;
  for (size_t i = 1; i < s.Tones().size(); ++i)
    EXPECT_DOUBLE_EQ(s.Tones()[i].start, s.Tones()[i - 1].start + double(s.Tones()[i - 1].frames) / kRate);
}

TEST_F(Headless, MusicCommandErrors) {
  for (const char* bad : {"X", "L", "L0", "L65", "n85", "n", "L8n24Q"}) {
    EXPECT_EQ(ErrorsOf([&] { PlayMusic(bad); }), std::vector<int>{5}) << bad;
  }
  // Notes before a bad command still sound.
  EXPECT_EQ(s.Tones().size(), 2u);
}

TEST(Sound, RendersASquareWaveForExactlyItsLength) {
  con::HeadlessOptions o;
  o.recordAudio = true;
  con::HeadlessSession s(o);
  s.Run([] {
    PlayTone(441, 0.06);   // 145 frames, a period of 100 frames
    PlayTone(0, 0.06);     // 145 frames of silence
    PlayTone(2205, 0.06);  // 145 frames, a period of 20 frames
  });
  s.Advance(0.01);  // 441 frames
  const std::vector<int16_t>& pcm = s.AudioPcm();
  ASSERT_EQ(pcm.size(), 2u * 441);
  auto sample = [&](int frame) { return pcm[size_t(frame) * 2]; };
  for (int f = 0; f < 441; ++f) ASSERT_EQ(pcm[size_t(f) * 2], pcm[size_t(f) * 2 + 1]);
  EXPECT_GT(sample(0), 9000);
  EXPECT_LT(sample(0), 10000);  // about 30 % of full scale
  EXPECT_EQ(sample(49), sample(0));
  EXPECT_EQ(sample(50), -sample(0));
  EXPECT_EQ(sample(100), sample(0));
  EXPECT_NE(sample(144), 0);
  for (int f = 145; f < 290; ++f) ASSERT_EQ(sample(f), 0) << f;
  EXPECT_EQ(sample(290), sample(0));  // a new tone starts on a rising edge
  EXPECT_EQ(sample(301), -sample(0));
  EXPECT_EQ(sample(434), sample(0));
  EXPECT_EQ(sample(435), 0);
  EXPECT_EQ(con::QueuedToneFrames(), 0);
}

}  // namespace
