// Shared by the high-score tests: a fresh working folder per test, the
// high-score file's bytes, and scripted initials on the single key.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "game/game_state.h"
#include "scores/high_scores.h"

namespace scores_test {

namespace fs = std::filesystem;

// Runs each test in a new empty folder, removed afterwards.
class InFreshFolder : public ::testing::Test {
 protected:
  // Where the folder is made.
  virtual fs::path Base() const { return fs::temp_directory_path(); }
  void SetUp() override {
    std::string pattern = (Base() / "krelldrop-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    old_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(old_);
    std::error_code ec;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder_, ec);
  }
  fs::path folder_, old_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One stored record as the game writes it.
inline std::string Record(const std::string& rank, const std::string& initials,
                          const std::string& score, const std::string& date) {
  return rank + "  " + initials + "  " + score + "  " + date;
}

// Presses the single key for each letter ("A" one press, "B" two, ...),
// then leaves it up long enough for the letter to commit. Returns the time
// after the last letter.
inline double ScriptInitials(con::HeadlessSession& s, const std::string& letters, double at) {
  for (char letter : letters) {
    const int presses = letter - 'A' + 1;
    for (int i = 0; i < presses; ++i) {
      s.Press(con::ModKey::AltLeft, at);
      s.Release(con::ModKey::AltLeft, at + 0.1);
      at += 0.2;
    }
    at += 1.8;
  }
  return at;
}

// Frame pixels: bytes R, G, B, A.
inline uint32_t Px(const std::vector<uint32_t>& f, int x, int y) { return f[size_t(y) * 640 + size_t(x)]; }
inline bool IsRgb(uint32_t p, int r, int g, int b) { return p == con::PackRGBA(uint8_t(r), uint8_t(g), uint8_t(b)); }

// Orange laid over the dimmed screen at any coverage worth seeing.
inline bool IsOrangish(uint32_t p) {
  const int r = int(p & 255), b = int((p >> 16) & 255);
  return r - b >= 40;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};
// The bounding box of the pixels that pass a test.
template <class Test>
inline Box BoxWhere(const std::vector<uint32_t>& f, Test test) {
  Box box;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x)
      if (test(Px(f, x, y))) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
  return box;
}
// The bounding box of the pixels of one colour.
inline Box BoxOf(const std::vector<uint32_t>& f, int r, int g, int b) {
  return BoxWhere(f, [=](uint32_t p) { return IsRgb(p, r, g, b); });
}

}  // namespace scores_test
