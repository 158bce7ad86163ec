// Replays the fuzz corpus (tests/fuzz/corpus) through the clip decoder, with
// truncations and damaged copies of every file: no input may crash it, a
// success is whole stereo frames and a failure leaves nothing.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "backends/headless/headless.h"
#include "platform/console.h"
#include "test_clips_support.h"
#include "tests/support/inspector.h"

namespace {

using namespace cliptest;
namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TESTS_DIR) / "fuzz" / "corpus";

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  if (fs::is_directory(kCorpus))
    for (const auto& entry : fs::directory_iterator(kCorpus))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Decodes and checks the outcome's shape; true when it decoded.
bool DecodeChecked(const Bytes& bytes) {
  con::ClipData clip;
  const bool ok = con::DecodeClip(bytes.data(), bytes.size(), clip);
  if (ok) {
    EXPECT_FALSE(clip.samples.empty());
    EXPECT_EQ(clip.samples.size() % 2, 0u);
  } else {
    EXPECT_TRUE(clip.samples.empty());
  }
  return ok;
}

// A file cut at 16 places and within its first header bytes, and damaged
// copies: random bytes changed, and 32-bit fields made huge (sizes, counts).
std::vector<Bytes> Damaged(const Bytes& bytes, std::mt19937& random) {
  std::vector<Bytes> out;
  for (size_t cut = 1; cut < 16; ++cut) out.emplace_back(bytes.begin(), bytes.begin() + bytes.size() * cut / 16);
  for (size_t cut = 0; cut < std::min<size_t>(bytes.size(), 48); cut += 3)
    out.emplace_back(bytes.begin(), bytes.begin() + cut);
  for (int round = 0; round < 24 && !bytes.empty(); ++round) {
    Bytes damaged = bytes;
    const int changes = 1 + int(random() % 8);
    for (int c = 0; c < changes; ++c) {
      const size_t at = random() % damaged.size();
      if (round % 2 == 0 || at + 4 > damaged.size()) {
        damaged[at] = uint8_t(random());
      } else {
        const uint32_t huge = (round % 4 == 1) ? 0xFFFFFFFFu : 0x7FFFFFF0u + uint32_t(random() % 16);
        for (int i = 0; i < 4; ++i) damaged[at + i] = uint8_t(huge >> (8 * i));
      }
    }
    out.push_back(std::move(damaged));
  }
  return out;
}

TEST(ClipCorpus, EveryFileTruncatedAndDamagedDecodesOrFailsCleanly) {
  const auto files = CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no corpus in " << kCorpus;
  std::mt19937 random(2026);
  int decoded = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    const Bytes bytes = ReadFile(path);
    if (DecodeChecked(bytes)) ++decoded;
    for (const Bytes& damaged : Damaged(bytes, random)) DecodeChecked(damaged);
  }
  EXPECT_GT(decoded, 0);  // the seeds themselves are good sound files
}

// Whatever the decoders are given, every byte they take comes back: the
// heap holds as much after all the damaged files as before them.
TEST(ClipCorpus, DamagedFilesLeaveNoMemoryBehind) {
  const auto files = CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no corpus in " << kCorpus;
  std::mt19937 random(2026);
  std::vector<Bytes> inputs;
  for (const fs::path& path : files) {
    inputs.push_back(ReadFile(path));
    for (Bytes& damaged : Damaged(inputs.back(), random)) inputs.push_back(std::move(damaged));
  }
  auto decodeAll = [&] {
    for (const Bytes& bytes : inputs) {
      con::ClipData clip;
      con::DecodeClip(bytes.data(), bytes.size(), clip);
    }
  };
  auto inUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  decodeAll();  // the decoders' one-time set-up
  const size_t before = inUse();
  decodeAll();
  const size_t after = inUse();
  EXPECT_EQ(after, before);
}

// A comment header whose lengths run past its packet: the kind of file
// that would make the Vorbis decoder write past its buffers.
TEST(ClipCorpus, VorbisHeadersWithLyingLengthsAreRefused) {
  const fs::path seed = kCorpus / "seed_mono.ogg";
  if (!fs::exists(seed)) GTEST_SKIP() << "no seed " << seed;
  const Bytes good = ReadFile(seed);
  const char marker[] = "\x03vorbis";
  const auto header = std::search(good.begin(), good.end(), marker, marker + 7);
  ASSERT_NE(header, good.end());
  const size_t vendorAt = size_t(header - good.begin()) + 7;
  const uint32_t vendorLength = uint32_t(good[vendorAt]) | uint32_t(good[vendorAt + 1]) << 8 |
                                uint32_t(good[vendorAt + 2]) << 16 | uint32_t(good[vendorAt + 3]) << 24;
  const size_t countAt = vendorAt + 4 + vendorLength;
  ASSERT_LT(countAt + 4, good.size());
  auto patched = [&](size_t at, uint32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (8 * i));
    return b;
  };
  EXPECT_TRUE(DecodeChecked(good));
  for (uint32_t value : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x20000001u, 0x40000000u}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(DecodeChecked(patched(vendorAt, value)));
    EXPECT_FALSE(DecodeChecked(patched(countAt, value)));
  }
}

// The same through the file path: LoadSoundClip never reports an error.
TEST(ClipCorpus, LoadingDamagedFilesRaisesNoError) {
  const auto files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  con::HeadlessSession session;
  ScopedWorkDir dir;
  std::mt19937 random(99);
  for (const fs::path& path : files) {
    Bytes bytes = ReadFile(path);
    if (bytes.size() > 8) bytes.resize(bytes.size() / 2 + random() % (bytes.size() / 2));
    WriteFile("clip.ogg", bytes);
    const int32_t handle = LoadSoundClip("clip.ogg", "SYNC");
    EXPECT_GE(handle, 0);
    StartSound(handle);
  }
  EXPECT_TRUE(session.Errors().empty());
}

}  // namespace
