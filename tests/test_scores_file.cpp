// The high-score file and the ranking, played through EnterHighScore with
// the initials ABC typed on the single key.
#include <optional>

#include "game/routines.h"
#include "test_scores_support.h"
#include "tests/support/inspector.h"

namespace {

using namespace scores_test;

// The date every record entered by these runs is expected to carry; stored records keep their own
// dates.
const std::string kDate = "10-31-26";
const std::string kBlank23(23, ' ');

// Builds an empty record of 25 characters: for rank 2 it is "02" followed by 23 spaces. The single
// "0" prefix holds only for ranks 1 to 9.
std::string Blank(int rank) { return "0" + std::to_string(rank) + kBlank23; }

struct FileCase {
  const char* name;
  std::optional<std::string> stored;  // the file before; none: no file
  const char* score;
  // When false, rank, best and expected are not looked at; the test instead checks that the file
  // is left as it was and that no frames were shown.
  bool enters;
  int rank;             // EntryRank, when it enters
  bool best;            // the " HIGH SCORE " banner
  std::string expected;  // the whole file afterwards, when it enters
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// Joins five 25-character records into the 125 bytes of a whole table file.
std::string Five(const std::string& a, const std::string& b, const std::string& c,
                 const std::string& d, const std::string& e) {
  return a + b + c + d + e;
}

const std::string kStored = Five(Record("01", "AAA", "005000", "01-02-25"), Record("02", "BBB", "004000", "01-02-25"),
                                 Record("03", "CCC", "003000", "01-02-25"), Record("04", "DDD", "002000", "01-02-25"),
                                 Record("05", "EEE", "001000", "01-02-25"));
const std::string kTwoFives = Five(Record("01", "AAA", "005000", "01-02-25"), Record("02", "BBB", "005000", "01-02-25"),
                                   Record("03", "CCC", "003000", "01-02-25"), Record("04", "DDD", "002000", "01-02-25"),
                                   Record("05", "EEE", "001000", "01-02-25"));
// Not in the order the game writes.
const std::string kForeign = Five(Record("01", "AAA", "001000", "01-02-25"), Record("02", "BBB", "005000", "01-02-25"),
                                  Record("03", "CCC", "003000", "01-02-25"), Record("04", "DDD", "002000", "01-02-25"),
                                  Record("05", "EEE", "000500", "01-02-25"));
// A score field beyond double precision's range, within extended's.
const std::string kExtended = Five(Record("01", "AAA", "1E+400", "01-02-25"), Record("02", "BBB", "004000", "01-02-25"),
                                   Record("03", "CCC", "003000", "01-02-25"), Record("04", "DDD", "002000", "01-02-25"),
                                   Record("05", "EEE", "001000", "01-02-25"));
// Two whole records and the first ten bytes of the third, so the read has to fill ranks 3 to 5
// from a file that ends early.
const std::string kShort = kStored.substr(0, 60);
// Twenty-five zero bytes; substr(2) gives the 23 that follow a two-digit rank in the records
// expected for the short file.
const std::string kZeros(25, '\0');

// Each expected value is the whole file, so any byte written past the five records, or lost from a
// tail, fails the comparison.
std::vector<FileCase> Cases() {
  return {
      {"NoFileFirstScore", std::nullopt, "004250", true, 1, true,
       Five(Record("01", "ABC", "004250", kDate), Blank(2), Blank(3), Blank(4), Blank(5))},
      {"ZeroNeverEnters", std::nullopt, "000000", false, 0, false, ""},
      {"EqualToFifthStaysOut", kStored, "001000", false, 0, false, ""},
      {"EqualToBestGoesBehindIt", kStored, "005000", true, 2, false,
       Five(Record("01", "AAA", "005000", "01-02-25"), Record("02", "ABC", "005000", kDate),
            Record("03", "BBB", "004000", "01-02-25"), Record("04", "CCC", "003000", "01-02-25"),
            Record("05", "DDD", "002000", "01-02-25"))},
      {"EqualScoresTradePlaces", kTwoFives, "002000", true, 5, false,
       Five(Record("01", "BBB", "005000", "01-02-25"), Record("02", "AAA", "005000", "01-02-25"),
            Record("03", "CCC", "003000", "01-02-25"), Record("04", "DDD", "002000", "01-02-25"),
            Record("05", "ABC", "002000", kDate))},
      {"ShortFileReadsZeros", kShort, "001000", true, 3, false,
       Five(Record("01", "AAA", "005000", "01-02-25"), Record("02", "BBB", "004000", "01-02-25"),
            Record("03", "ABC", "001000", kDate), "04" + kZeros.substr(2), "05" + kZeros.substr(2))},
      {"LongFileKeepsItsTail", kStored + "TAIL\n\x01\x02", "009999", true, 1, true,
       Five(Record("01", "ABC", "009999", kDate), Record("02", "AAA", "005000", "01-02-25"),
            Record("03", "BBB", "004000", "01-02-25"), Record("04", "CCC", "003000", "01-02-25"),
            Record("05", "DDD", "002000", "01-02-25")) +
           "TAIL\n\x01\x02"},
      {"ExtendedScoreFieldRanksWithoutError", kExtended, "004250", true, 2, false,
       Five(Record("01", "AAA", "1E+400", "01-02-25"), Record("02", "ABC", "004250", kDate),
            Record("03", "BBB", "004000", "01-02-25"), Record("04", "CCC", "003000", "01-02-25"),
            Record("05", "DDD", "002000", "01-02-25"))},
      // The banner looks only at the first stored entry.
      {"ForeignOrderInitialsGoToTheNewEntry", kForeign, "004250", true, 2, true,
       Five(Record("01", "BBB", "005000", "01-02-25"), Record("02", "ABC", "004250", kDate),
            Record("03", "CCC", "003000", "01-02-25"), Record("04", "DDD", "002000", "01-02-25"),
            Record("05", "AAA", "001000", "01-02-25"))},
  };
}

class HighScoreFile : public InFreshFolder, public ::testing::WithParamInterface<FileCase> {};

TEST_P(HighScoreFile, RanksSortsAndSaves) {
  const FileCase& c = GetParam();
  // With no stored text no file is written, so the game starts from a missing file.
  if (c.stored) WriteAll(kHighScoreFile, *c.stored);

  con::HeadlessOptions options;
  options.readStep = 0.01;
  con::HeadlessSession session(options);
  ClearGameVariables();
  G.Score = c.score;

  // The ranking on its own.
  HighScoreTable t;
  ReadHighScores(t);
  if (c.enters) {
    EXPECT_EQ(ChooseBanner(t), c.best ? " HIGH SCORE / Enter Your Initials! " : " Top 5 Score. Enter Your Initials! ");
    InsertScore(t);
    // EntryRank is a float, so the expected rank is converted before comparing.
    EXPECT_EQ(t.EntryRank, float(c.rank));
  }

  ScriptInitials(session, "ABC", 0.5);
  // Taken after the initials are scripted, so the no-entry check below measures only the run of
  // EnterHighScore.
  const double start = session.Now();
  session.Run([] { EnterHighScore(); });

  EXPECT_TRUE(session.Errors().empty());
  // Row 25 of page 0, characters 67 to 78, holds "Score " and the six digits of the score, whether
  // or not the score entered.
  EXPECT_EQ(inspect::RowText(0, 25).substr(67, 12), "Score " + std::string(c.score));
  if (c.enters) {
    EXPECT_EQ(ReadAll(kHighScoreFile), c.expected);
    // After an entry, page 0 is left with foreground 6 and the palette of a freshly reset text
    // page.
    EXPECT_EQ(inspect::Page(0).fg, 6);
    EXPECT_EQ(inspect::Page(0).palette, [] {
      con::TextPage p;
      p.ResetPalette();
      return p.palette;
    }());
  } else {
    // Straight back: no file made or changed, no waits, no frames.
    EXPECT_EQ(fs::exists(kHighScoreFile), c.stored.has_value());
    if (c.stored) {
      EXPECT_EQ(ReadAll(kHighScoreFile), *c.stored);
    }
    // Less than half a second of session time passes and no frame is shown, so the table was never
    // presented.
    EXPECT_LT(session.Now() - start, 0.5);
    EXPECT_EQ(session.FramesShown(), 0u);
  }
  // Only the high-score file may remain in the folder; any other file left by reading or saving
  // fails here.
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename(), kHighScoreFile) << "left behind: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HighScoreFile, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Two game ends in one folder, both read before either saves (004250 as
// ABC, then 003500 as XYZ), with the file perhaps changed by hand between
// the reads and the saves: each save goes in among what the file holds then.
class TwoGameEnds : public InFreshFolder {};

TEST_F(TwoGameEnds, EachSaveGoesInAmongWhatTheFileHoldsThen) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<std::string> handEdit;  // written after the reads
    std::string expected;
  };
  // In the hand-edit case the edited fifth record (004100) moves up to rank 3 with its rank field
  // renumbered and its other characters kept, and "NOTE" after the 125 bytes survives both saves.
  const std::vector<Case> cases = {
      {"BothScoresStand", kStored, std::nullopt,
       Five(Record("01", "AAA", "005000", "01-02-25"), Record("02", "ABC", "004250", kDate),
            Record("03", "BBB", "004000", "01-02-25"), Record("04", "XYZ", "003500", kDate),
            Record("05", "CCC", "003000", "01-02-25"))},
      {"BothFirstScoresStand", std::nullopt, std::nullopt,
       Five(Record("01", "ABC", "004250", kDate), Record("02", "XYZ", "003500", kDate), Blank(3), Blank(4),
            Blank(5))},
      // Its characters other than the score, and the bytes after the five
      // records, go back as they were written.
      {"AHandEditStands", kStored, kStored.substr(0, 100) + "05  hnd  004100  by hand!NOTE",
       Five(Record("01", "AAA", "005000", "01-02-25"), Record("02", "ABC", "004250", kDate),
            "03  hnd  004100  by hand!", Record("04", "BBB", "004000", "01-02-25"),
            Record("05", "XYZ", "003500", kDate)) +
           "NOTE"},
      {"AScoreNoLongerInTheTopFiveIsLeftOut", kStored,
       Five(Record("01", "FFF", "009000", "01-02-25"), Record("02", "GGG", "008000", "01-02-25"),
            Record("03", "HHH", "007000", "01-02-25"), Record("04", "III", "006000", "01-02-25"),
            Record("05", "JJJ", "004000", "01-02-25")),
       Five(Record("01", "FFF", "009000", "01-02-25"), Record("02", "GGG", "008000", "01-02-25"),
            Record("03", "HHH", "007000", "01-02-25"), Record("04", "III", "006000", "01-02-25"),
            Record("05", "ABC", "004250", kDate))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One folder serves all the cases, so the file left by the case before is removed first.
    fs::remove(kHighScoreFile);
    if (c.stored) WriteAll(kHighScoreFile, *c.stored);
    con::HeadlessSession session;
    ClearGameVariables();
    // Fills a table of its own for one game end: sets the score, reads the file, ranks, then sets
    // the initials that the save writes.
    auto readAndRank = [](HighScoreTable& t, const char* score, const char* initials) {
      G.Score = score;
      ReadHighScores(t);
      InsertScore(t);
      t.Initials = initials;
    };
    HighScoreTable a, b;
    readAndRank(a, "004250", "ABC");
    // Read before a is saved, so b's table does not yet hold ABC; the expected files still show
    // both entries, each placed among the file's records at the time of its save.
    readAndRank(b, "003500", "XYZ");
    // Written after both reads and before either save, so only the saves can see the edit.
    if (c.handEdit) WriteAll(kHighScoreFile, *c.handEdit);
    SaveHighScores(a);
    SaveHighScores(b);
    EXPECT_TRUE(session.Errors().empty());
    EXPECT_EQ(ReadAll(kHighScoreFile), c.expected);
  }
}

}  // namespace
