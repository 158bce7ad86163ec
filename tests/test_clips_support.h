// Helpers of the clip and storm tests: a scratch working directory and
// small sound files written byte by byte.
#pragma once

#include <unistd.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace cliptest {

using Bytes = std::vector<uint8_t>;

// A fresh empty directory made the working directory for the scope; the old
// one comes back and the directory is removed afterwards.
class ScopedWorkDir {
 public:
  ScopedWorkDir() : old_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "krelldrop-clips-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  ~ScopedWorkDir() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
  const std::filesystem::path& Path() const { return dir_; }

 private:
  std::filesystem::path old_, dir_;
};

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

// A canonical 16-bit PCM RIFF WAVE file of a sine tone.
inline Bytes SineWave(uint32_t rate, uint16_t channels, double seconds, double hz = 440) {
  const uint32_t frames = uint32_t(std::lround(rate * seconds));
  const uint32_t dataBytes = frames * channels * 2;
  Bytes b;
  PutId(b, "RIFF");
  Put32(b, 36 + dataBytes);
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * 2);
  Put16(b, uint16_t(channels * 2));
  Put16(b, 16);
  PutId(b, "data");
  Put32(b, dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto s = uint32_t(int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * hz * i / rate))));
    for (uint16_t c = 0; c < channels; ++c) Put16(b, s & 0xFFFF);
  }
  return b;
}

}  // namespace cliptest
