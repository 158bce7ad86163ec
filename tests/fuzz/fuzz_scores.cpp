// Any bytes as the high-score file: reading, ranking, saving and drawing
// the table must neither crash nor lose a row. The first byte picks the
// score; the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/headless.h"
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

// Whether table cell (row, column) of the built-in font has orange pixels.
inline bool CellHasOrange(const con::Image& overlay, int row, int column) {
  for (int y = (row - 1) * 16; y < row * 16; ++y)
    for (int x = (column - 1) * 8; x < column * 8; ++x)
      if (overlay.argb[size_t(y) * size_t(overlay.width) + size_t(x)] == uint32_t(kOrange)) return true;
  return false;
}

// Runs one input; false when the table or the saved file lost its shape.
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
  if (size > 1 || (size == 1 && data[0] >= 128)) {
    std::ofstream(kHighScoreFile, std::ios::binary) << file;
  }

  con::HeadlessSession session;
  ClearGameVariables();
  G.Score = score;
  HighScoreTable t;
  bool entered = false, rowsShown = true;
  session.Run([&] {
    ReadHighScores(t);
    if (ParseNumber(G.Score) <= ParseNumber(t.EntryScore[5])) return;
    entered = true;
    InsertScore(t);
    DrawTable(t);
    const auto it = session.Images().find(ToLong(G.OverlayImage));
    if (it == session.Images().end()) {
      rowsShown = false;
      return;
    }
    // The rank digits of all five rows.
    for (int n = 1; n <= 5; ++n)
      rowsShown = rowsShown && CellHasOrange(*it->second, 2 * n + 5, 15) && CellHasOrange(*it->second, 2 * n + 5, 16);
    t.Initials = "ABC";
    SaveHighScores(t);
  });
  if (!session.Errors().empty() || !rowsShown) return false;
  for (int n = 1; n <= 5; ++n) {
    const Str& line = t.EntryLine[n];
    if (line.size() != 25) return false;
    if (entered && line.substr(0, 2) != "0" + std::to_string(n)) return false;
  }
  if (!entered) return true;
  if (t.NewEntry < 1 || t.NewEntry > 5) return false;
  std::ifstream in(kHighScoreFile, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), {});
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
