// Any bytes as the high-score file: reading, ranking and saving must keep
// every row and every byte they do not own. The first byte picks the score;
// the rest is the file. The table and the initials entry are left out: they
// do not touch the file, and their frames would cost most of the time.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "backends/headless/headless.h"
#include "game/game_state.h"
#include "scores/high_scores.h"

namespace fuzz_scores {

// A folder of its own, the working directory for the whole run, removed
// with its contents when the program ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "krelldrop-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    std::error_code ec;
    home_ = std::filesystem::current_path(ec);
    ready_ = !ec && chdir(pattern.c_str()) == 0;
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(home_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool Ready() const { return ready_; }

 private:
  std::filesystem::path path_, home_;
  bool ready_ = false;
};

inline std::string ReadFile() {
  std::ifstream in(kHighScoreFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs one input; false when a row, the file or its tail lost its shape.
inline bool CheckInput(const uint8_t* data, size_t size) {
  static const ScratchFolder folder;
  if (!folder.Ready()) return false;
  static const char* const kScores[] = {"000000", "000001", "004250", "999999", "1E+300", "-00005"};
  const char* score = "004250";
  std::string file;
  if (size > 0) {
    score = kScores[data[0] % std::size(kScores)];
    file.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  std::filesystem::remove(kHighScoreFile);
  const bool present = size > 1 || (size == 1 && data[0] >= 128);
  if (present) std::ofstream(kHighScoreFile, std::ios::binary) << file;
  struct stat before {};
  stat(kHighScoreFile, &before);

  con::HeadlessSession session;
  ClearGameVariables();
  G.Score = score;
  HighScoreTable t;
  bool entered = false, readWhole = true;
  session.Run([&] {
    ReadHighScores(t);
    // Each record as it lies in the file, zero bytes past its end.
    for (int n = 1; n <= 5 && present; ++n) {
      std::string want = file.size() > size_t(n - 1) * 25 ? file.substr(size_t(n - 1) * 25, 25) : std::string();
      want.resize(25, '\0');
      readWhole = readWhole && t.EntryLine[n] == want;
    }
    if (ParseNumber(G.Score) <= ParseNumber(t.EntryScore[5])) return;
    entered = true;
    InsertScore(t);
    t.Initials = "ABC";
    SaveHighScores(t);
  });
  // A score field beyond any number (8E8888) is an overflow of the number
  // reading, which then goes on with the largest value; any other error is
  // the file's.
  for (const con::ErrorEvent& e : session.Errors())
    if (e.code != 6) return false;
  if (!readWhole) return false;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().filename() != kHighScoreFile) return false;  // nothing left beside it
  for (int n = 1; n <= 5; ++n) {
    const Str& line = t.EntryLine[n];
    if (line.size() != 25) return false;
    if (entered && line.substr(0, 2) != "0" + std::to_string(n)) return false;
  }
  const std::string saved = ReadFile();
  if (!entered) {
    // Not written, not replaced.
    struct stat after {};
    return std::filesystem::exists(kHighScoreFile) == present && saved == file &&
           (!present || (stat(kHighScoreFile, &after) == 0 && after.st_ino == before.st_ino));
  }
  if (t.NewEntry < 1 || t.NewEntry > 5) return false;
  if (saved.size() != std::max<size_t>(125, file.size())) return false;
  if (saved.compare(125, std::string::npos, file.size() > 125 ? file.substr(125) : std::string()) != 0) return false;
  for (int n = 1; n <= 5; ++n)
    if (saved.compare(size_t(n - 1) * 25, 25, t.EntryLine[n]) != 0) return false;
  return saved.compare(size_t(t.NewEntry - 1) * 25 + 4, 3, "ABC") == 0;
}

}  // namespace fuzz_scores

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_scores::CheckInput(data, size)) std::abort();
  return 0;
}
