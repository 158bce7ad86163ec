// Replays the high-score file fuzzer's corpus (tools/fuzz_scores.sh) as an
// ordinary test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_scores.cpp"

TEST(HighScoreFuzzCorpus, EveryInputKeepsTheTableWhole) {
  const std::filesystem::path corpus = std::filesystem::path(TESTS_DIR) / "fuzz" / "corpus_scores";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The file is read whole in binary, so zero bytes and line ends reach CheckInput unchanged.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(fuzz_scores::CheckInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        << entry.path();
    ++inputs;
  }
  // Without this, an empty or misplaced corpus folder would pass with no input checked.
  EXPECT_GT(inputs, 0);
}
