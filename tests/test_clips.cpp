// Sound clips: decoding of every supported file kind to 44100 Hz stereo,
// the failures that must quietly give handle 0, the handle lifecycle and
// the file-existence test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "backends/headless/headless.h"
#include "platform/console.h"
#include "test_clips_support.h"
#include "tests/support/bytes_read.h"
#include "tests/support/inspector.h"

namespace {

using namespace cliptest;
namespace fs = std::filesystem;

const fs::path kData = fs::path(BUILD_DIR) / "tests" / "data";

// Upward crossings of a channel, with hysteresis so codec ripple near zero
// does not count.
size_t Crossings(const con::ClipData& clip, int channel) {
  size_t count = 0;
  bool low = false;
  for (size_t i = channel; i < clip.samples.size(); i += 2) {
    const int s = clip.samples[i];
    if (s < -1500) low = true;
    if (s > 1500 && low) {
      ++count;
      low = false;
    }
  }
  return count;
}

int Peak(const con::ClipData& clip, int channel) {
  int peak = 0;
  for (size_t i = channel; i < clip.samples.size(); i += 2) peak = std::max(peak, std::abs(int(clip.samples[i])));
  return peak;
}

bool Decode(const Bytes& bytes, con::ClipData& clip) { return con::DecodeClip(bytes.data(), bytes.size(), clip); }

// The fixtures: one second, left 440 Hz, right 660 Hz (mono 440), half scale.
TEST(ClipDecoding, EveryKindComesBackAsOneSecondOf44100HzStereo) {
  struct Case {
    const char* file;
    int channels;
  };
  const Case cases[] = {
      {"ogg_22050_stereo.ogg", 2},  {"ogg_44100_mono.ogg", 1},      {"wav_u8_11025_mono.wav", 1},
      {"wav_s16_22050_stereo.wav", 2}, {"wav_s16_44100_mono.wav", 1}, {"wav_s24_48000_stereo.wav", 2},
      {"wav_s32_44100_mono.wav", 1}, {"wav_f32_32000_stereo.wav", 2}, {"mp3_22050_stereo.mp3", 2},
      {"mp3_44100_mono.mp3", 1},
  };
  int found = 0;
  for (const Case& c : cases) {
    const fs::path path = kData / c.file;
    if (!fs::exists(path)) continue;
    ++found;
    SCOPED_TRACE(c.file);
    con::ClipData clip;
    ASSERT_TRUE(Decode(ReadFile(path), clip));
    // An MP3 without a gapless-info frame (sox writes none) also brings the
    // encoder's delay and the padding of its last frame.
    const bool mp3 = fs::path(c.file).extension() == ".mp3";
    EXPECT_GE(double(clip.Frames()), 44100.0 - 441.0);
    EXPECT_LE(double(clip.Frames()), 44100.0 + (mp3 ? 0.08 * 44100 : 441.0));
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_GT(Peak(clip, ch), int(0.42 * 32767));
      EXPECT_LT(Peak(clip, ch), int(0.60 * 32767));
    }
    EXPECT_NEAR(double(Crossings(clip, 0)), 440.0, 6.0);
    EXPECT_NEAR(double(Crossings(clip, 1)), c.channels == 2 ? 660.0 : 440.0, 6.0);
    EXPECT_GT(LoadSoundClip(path.string(), "SYNC"), 0);
  }
  if (found == 0) GTEST_SKIP() << "no fixtures (sox missing?) in " << kData;
}

TEST(ClipDecoding, TheContentAndNotTheNameTellsTheKind) {
  const fs::path ogg = kData / "ogg_22050_stereo.ogg";
  const fs::path mp3 = kData / "mp3_44100_mono.mp3";
  if (!fs::exists(ogg) || !fs::exists(mp3)) GTEST_SKIP() << "no fixtures";
  ScopedWorkDir dir;
  WriteFile("ogg.wav", ReadFile(ogg));
  WriteFile("mp3.ogg", ReadFile(mp3));
  WriteFile("wave.mp3", SineWave(22050, 1, 0.1));
  WriteFile("noextension", ReadFile(ogg));
  for (const char* name : {"ogg.wav", "mp3.ogg", "wave.mp3", "noextension"}) {
    SCOPED_TRACE(name);
    EXPECT_GT(LoadSoundClip(name, "SYNC"), 0);
  }
  // An ID3v2 tag in front of the frames is skipped.
  Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
  tagged.resize(tagged.size() + 100, 0);
  const Bytes frames = ReadFile(mp3);
  tagged.insert(tagged.end(), frames.begin(), frames.end());
  con::ClipData plain, withTag;
  ASSERT_TRUE(Decode(frames, plain));
  ASSERT_TRUE(Decode(tagged, withTag));
  EXPECT_EQ(withTag.Frames(), plain.Frames());
}

// Hand-made WAVE files: which chunk layouts decode, to how many frames.
TEST(ClipDecoding, WaveChunksAreWalkedSafely) {
  const Bytes good = SineWave(44100, 1, 0.1);  // 4410 frames, header 44 bytes
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  auto set32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  auto set16 = [](Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  Bytes listFirst(good.begin(), good.begin() + 12);  // an odd-sized chunk, padded, before "fmt "
  PutId(listFirst, "LIST");
  Put32(listFirst, 3);
  listFirst.insert(listFirst.end(), {'a', 'b', 'c', 0});
  listFirst.insert(listFirst.end(), good.begin() + 12, good.end());
  Bytes hugeChunkFirst(good.begin(), good.begin() + 12);
  PutId(hugeChunkFirst, "junk");
  Put32(hugeChunkFirst, 0xFFFFFFF0u);
  hugeChunkFirst.insert(hugeChunkFirst.end(), good.begin() + 12, good.end());
  // Eleven minutes of 8-bit sound at 1000 Hz: more than any clip may hold.
  Bytes tooLong(good.begin(), good.begin() + 44);
  set16(tooLong, 20, 1);
  set32(tooLong, 24, 1000);
  set16(tooLong, 34, 8);
  set32(tooLong, 40, 660000);
  tooLong.resize(44 + 660000, 128);

  struct Case {
    const char* what;
    Bytes bytes;
    size_t frames;  // 0: must fail
  };
  const Case cases[] = {
      {"canonical", good, 4410},
      {"chunk before fmt", listFirst, 4410},
      {"data longer than the file", Bytes(good.begin(), good.end() - 2000), 4410 - 1000},
      {"streamed data size", with([&](Bytes& b) { set32(b, 40, 0xFFFFFFFFu); }), 4410},
      {"odd byte after the last frame", with([](Bytes& b) { b.push_back(7); }), 4410},
      {"huge chunk before fmt", hugeChunkFirst, 0},
      {"fmt too short", with([&](Bytes& b) { set32(b, 16, 14); }), 0},
      {"three channels", with([&](Bytes& b) { set16(b, 22, 3); }), 0},
      {"no channels", with([&](Bytes& b) { set16(b, 22, 0); }), 0},
      {"12-bit", with([&](Bytes& b) { set16(b, 34, 12); }), 0},
      {"rate 0", with([&](Bytes& b) { set32(b, 24, 0); }), 0},
      {"compressed format", with([&](Bytes& b) { set16(b, 20, 2); }), 0},
      {"float of 16 bits", with([&](Bytes& b) { set16(b, 20, 3); }), 0},
      {"no data chunk", Bytes(good.begin(), good.begin() + 36), 0},
      {"empty data", Bytes(good.begin(), good.begin() + 44), 0},
      {"less than a frame", with([&](Bytes& b) { b.resize(45); }), 0},
      {"header only", Bytes(good.begin(), good.begin() + 12), 0},
      {"longer than ten minutes", tooLong, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    con::ClipData clip;
    EXPECT_EQ(Decode(c.bytes, clip), c.frames != 0);
    EXPECT_EQ(clip.Frames(), c.frames);
  }
}

TEST(ClipDecoding, ResamplingKeepsTheLength) {
  // Odd rates on both sides of 44100, a few frames and many.
  for (uint32_t rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u, 96000u}) {
    for (double seconds : {0.001, 0.25, 2.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << seconds << " s");
      const Bytes wave = SineWave(rate, 2, seconds);
      const size_t in = size_t(std::lround(rate * seconds));
      con::ClipData clip;
      ASSERT_TRUE(Decode(wave, clip));
      EXPECT_EQ(clip.Frames(), (uint64_t(in) * 44100 + rate - 1) / rate);
    }
  }
}

TEST(ClipLoading, FailuresGiveHandleZeroAndNoError) {
  con::HeadlessSession session;
  ScopedWorkDir dir;
  fs::create_directory("folder.ogg");
  WriteFile("empty.ogg", {});
  WriteFile("text.ogg", {'h', 'e', 'l', 'l', 'o', '\n'});
  std::mt19937 random(7);
  Bytes noise(5000);
  for (auto& b : noise) b = uint8_t(random());
  WriteFile("noise.ogg", noise);
  Bytes fakeOgg = {'O', 'g', 'g', 'S'};
  fakeOgg.insert(fakeOgg.end(), noise.begin(), noise.end());
  WriteFile("fake.ogg", fakeOgg);
  Bytes fakeMp3 = {0xFF, 0xFB, 0x90, 0x00};
  fakeMp3.insert(fakeMp3.end(), noise.begin(), noise.end());
  WriteFile("fake.mp3", fakeMp3);
  const fs::path ogg = kData / "ogg_44100_mono.ogg";
  if (fs::exists(ogg)) {
    const Bytes whole = ReadFile(ogg);
    WriteFile("cut.ogg", Bytes(whole.begin(), whole.begin() + 60));
  }
  WriteFile("ok.ogg", SineWave(22050, 1, 0.05));  // a zero byte must not cut the name to this
  for (const Str& name : std::vector<Str>{"missing.ogg", "folder.ogg", "empty.ogg", "text.ogg", "noise.ogg", "fake.ogg",
                         "fake.mp3", "cut.ogg", "", Str("ok.ogg\0x", 8)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadSoundClip(name, "SYNC"), 0);
  }
  EXPECT_TRUE(session.Errors().empty());
}

// A file's kind and size are looked at before a byte of it is read: a huge
// (here sparse) file, a pipe and a device give handle 0 at once. A clip file
// of exactly the largest size loads; one byte more, and it does not.
TEST(ClipLoading, KindAndSizeAreCheckedBeforeReading) {
  con::HeadlessSession session;
  ScopedWorkDir dir;
  const Bytes clip = SineWave(22050, 1, 0.05);
  WriteFile("huge.ogg", clip);
  fs::resize_file("huge.ogg", uint64_t(8) << 30);
  ASSERT_EQ(mkfifo("pipe.ogg", 0600), 0);
  const auto before = test_support::BytesReadSoFar();
  for (const Str name : {"huge.ogg", "pipe.ogg", "/dev/zero"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadSoundClip(name, "SYNC"), 0);
  }
  const auto after = test_support::BytesReadSoFar();
  ASSERT_TRUE(before && after) << "no /proc/self/io";
  EXPECT_LT(*after - *before, 4096u);

  WriteFile("largest.wav", clip);  // the sound, then silence beyond its chunk
  fs::resize_file("largest.wav", con::kMaxClipFileBytes);
  WriteFile("larger.wav", clip);
  fs::resize_file("larger.wav", con::kMaxClipFileBytes + 1);
  EXPECT_GT(LoadSoundClip("largest.wav", "SYNC"), 0);
  EXPECT_EQ(LoadSoundClip("larger.wav", "SYNC"), 0);
  EXPECT_TRUE(session.Errors().empty());
}

TEST(ClipLoading, HandlesStartTheirClipsUntilTheyAreForgotten) {
  con::HeadlessSession session;
  ScopedWorkDir dir;
  WriteFile("a.ogg", SineWave(22050, 1, 0.05));
  int32_t first = 0, second = 0;
  session.Run([&] {
    first = LoadSoundClip("a.ogg", "SYNC");
    second = LoadSoundClip("a.ogg", "");
    StartSound(first);
    WaitSeconds(0.25);
    StartSound(first);  // sounding already: starts again
    StartSound(second);
    StartSound(0);
    StartSound(second + 1000);
    StartSound(-5);
  });
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  const auto& clips = session.Clips();
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].handle, first);
  EXPECT_EQ(clips[1].handle, first);
  EXPECT_EQ(clips[2].handle, second);
  EXPECT_NEAR(clips[1].time - clips[0].time, 0.25, 1e-9);
  EXPECT_EQ(clips[2].time, clips[1].time);

  // A restart forgets every handle; new loads work as before.
  session.Run([&] {
    ClearVariables();
    StartSound(first);
    StartSound(second);
    EXPECT_GT(LoadSoundClip("a.ogg", "SYNC"), 0);
  });
  EXPECT_EQ(session.Clips().size(), 3u);
  EXPECT_TRUE(session.Errors().empty());
}

TEST(FileIsPresent, OnlyExistingNonDirectoriesCount) {
  ScopedWorkDir dir;
  fs::create_directory("sub");
  WriteFile("sub/inner.dat", {1});
  WriteFile("plain.dat", {});
  fs::create_symlink("plain.dat", "link.dat");
  fs::create_symlink("nowhere.dat", "dangling.dat");
  fs::create_directory_symlink("sub", "sublink");
  const struct {
    Str path;
    int expected;
  } cases[] = {
      {"plain.dat", -1}, {"sub/inner.dat", -1}, {"./plain.dat", -1}, {"link.dat", -1},
      {"sub", 0},        {"sublink", 0},        {".", 0},            {"missing.dat", 0},
      {"dangling.dat", 0}, {"", 0},            {"PLAIN.DAT", 0},    {Str("plain.dat\0x", 11), 0},
      {"plain.dat/", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileIsPresent(c.path), c.expected);
  }
}

// The build's thunder clips, decoded as the game decodes them; empty when
// none were generated.
std::vector<con::ClipData> BuildsThunderClips() {
  std::vector<con::ClipData> clips(9);
  int found = 0;
  for (int n = 1; n <= 8; ++n) {
    const fs::path path = fs::path(BUILD_DIR) / ("Thunder" + std::to_string(n) + ".ogg");
    if (!fs::exists(path)) continue;
    ++found;
    if (!Decode(ReadFile(path), clips[size_t(n)])) ADD_FAILURE() << "cannot decode " << path;
  }
  if (found == 0) return {};
  EXPECT_EQ(found, 8) << "some thunder clips are missing";
  return clips;
}

TEST(ThunderClips, EachIsASecondsLongRumbleWithHeadroomAndNoOffset) {
  const std::vector<con::ClipData> clips = BuildsThunderClips();
  if (clips.empty()) GTEST_SKIP() << "no thunder clips generated (sox missing?)";
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("Thunder" + std::to_string(n));
    const con::ClipData& clip = clips[size_t(n)];
    EXPECT_GT(clip.Frames(), size_t(2 * con::kSampleRate));
    std::printf("Thunder%d:", n);
    for (int channel = 0; channel < 2; ++channel) {
      const double peak = Peak(clip, channel) / 32768.0;
      double sum = 0;
      for (size_t i = size_t(channel); i < clip.samples.size(); i += 2) sum += clip.samples[i] / 32768.0;
      const double mean = sum / double(clip.Frames());
      std::printf("  %s peak %.3f (%.1f dBFS), mean %+.5f", channel ? "right" : "left", peak,
                  20 * std::log10(peak), mean);
      EXPECT_GT(peak, 0.1);   // -20 dBFS: still a thunder
      EXPECT_LT(peak, 0.35);  // -9 dBFS: room for the others and a tone
      EXPECT_LT(std::abs(mean), 0.002);
    }
    std::printf("\n");
  }
}

// The loudest sample of clips mixed with their starts at these times.
double PeakOfMix(const std::vector<con::ClipData>& clips, const std::vector<int>& numbers,
                 const std::vector<double>& starts) {
  std::vector<size_t> at;
  size_t frames = 0;
  for (size_t k = 0; k < numbers.size(); ++k) {
    at.push_back(size_t(std::lround(starts[k] * con::kSampleRate)));
    frames = std::max(frames, at[k] + clips[size_t(numbers[k])].Frames());
  }
  std::vector<float> mix(frames * 2, 0.0f);
  for (size_t k = 0; k < numbers.size(); ++k) {
    const auto& samples = clips[size_t(numbers[k])].samples;
    for (size_t i = 0; i < samples.size(); ++i) mix[at[k] * 2 + i] += float(samples[i]) / 32768.0f;
  }
  double peak = 0;
  for (float v : mix) peak = std::max(peak, double(std::abs(v)));
  return peak;
}

// The same for every start after the first coming its gap after the one
// before, from 25 ms early to 30 ms late (a mixing period, a late wake-up):
// the loudest of them all.
double WorstPeakOfMix(const std::vector<con::ClipData>& clips, const std::vector<int>& numbers, double gap) {
  const double earliest = -0.025, step = 0.005;
  const int steps = 11;
  std::vector<int> slip(numbers.size(), 0);  // of each start after the first
  double worst = 0;
  for (;;) {
    std::vector<double> starts(numbers.size(), 0.0);
    for (size_t k = 1; k < numbers.size(); ++k) starts[k] = starts[k - 1] + gap + earliest + slip[k] * step;
    worst = std::max(worst, PeakOfMix(clips, numbers, starts));
    size_t k = 1;
    while (k < slip.size() && slip[k] == steps) slip[k++] = 0;
    if (k >= slip.size()) return worst;
    ++slip[k];
  }
}

TEST(ThunderClips, ClipsStartedTogetherLeaveRoomForATone) {
  const std::vector<con::ClipData> clips = BuildsThunderClips();
  if (clips.empty()) GTEST_SKIP() << "no thunder clips generated (sox missing?)";
  const double minus1dB = std::pow(10.0, -1 / 20.0);
  const double tone = 9830 / 32768.0;  // the tone stream's square wave
  struct Set {
    const char* name;
    std::vector<int> numbers;
    double gap;
  };
  const Set sets[] = {{"the storm", {6, 7, 8}, 0.1}, {"a shot bomb", {1, 7}, 0.05}};
  for (const Set& set : sets) {
    SCOPED_TRACE(set.name);
    std::vector<double> starts;
    for (size_t k = 0; k < set.numbers.size(); ++k) starts.push_back(double(k) * set.gap);
    const double exact = PeakOfMix(clips, set.numbers, starts);
    const double worst = WorstPeakOfMix(clips, set.numbers, set.gap);
    std::printf("%s: peak %.3f (%.1f dBFS) at its start times, %.3f (%.1f dBFS) at the worst, %.3f with a tone\n",
                set.name, exact, 20 * std::log10(exact), worst, 20 * std::log10(worst), worst + tone);
    EXPECT_LE(exact, minus1dB);
    EXPECT_LE(worst + tone, minus1dB);
  }
}

}  // namespace
