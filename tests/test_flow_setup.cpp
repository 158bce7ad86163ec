// The restart point, the score rule and the level set-up.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/inspector.h"
#include "tests/test_flow_fixture.h"

namespace {

using namespace flow_test;

// Compared with G.ShipGlyph and put at row 24, column 40 of the expected page, in brown.
const std::string kShip = "\xDA\x7F\xBF";

TEST(StartGame, SetsConstantsScoreAndRowPatterns) {
  con::HeadlessSession s;
  s.Run([] {
    ClearGameVariables();
    // The pages are set by another SetScreen call first, so the page checks below show what
    // StartGame itself leaves.
    SetScreen(0, 2, 1);
    StartGame();
  });
  ASSERT_FALSE(s.Captions().empty());
  EXPECT_EQ(s.Captions().back(), "Krelldrop / Gloamtide Edition");
  EXPECT_EQ(inspect::ActivePage(), 0);
  EXPECT_EQ(inspect::VisiblePage(), 0);
  EXPECT_EQ(G.Score, "000000");
  const int16_t constants[] = {G.SwarmRows, G.MaxBombs, G.FieldLeft,  G.FieldRight, G.FieldTop,
                               G.SwarmStartCol, G.LevelCount, G.FieldWidth, G.BackColor};
  // Same order as constants; the index streamed on failure names the one that differs.
  const int16_t want[] = {6, 3, 2, 79, 3, 6, 3, 78, 0};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(constants[i], want[i]) << i;

  EXPECT_EQ(G.AlienA, "^^O^^  ");
  EXPECT_EQ(G.AlienB, "--O--  ");
  // Ten 7-character patterns alternate: RowPatternA starts with AlienA, RowPatternB with AlienB,
  // so at every k they differ.
  ASSERT_EQ(G.RowPatternA.size(), 70u);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(G.RowPatternA.substr(size_t(7 * k), 7), k % 2 ? G.AlienB : G.AlienA) << k;
    EXPECT_EQ(G.RowPatternB.substr(size_t(7 * k), 7), k % 2 ? G.AlienA : G.AlienB) << k;
  }
  // The row strings exist from element 0 to 6, every character code 0.
  EXPECT_EQ(G.SwarmRow.Lower(), 0);
  EXPECT_EQ(G.SwarmRow.Upper(), 6);
  // Each row string is 68 characters, the width drawn from column 6 in ExpectLevelStart.
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(G.SwarmRow[i].str(), std::string(68, '\0')) << i;
  EXPECT_TRUE(s.Errors().empty());
}

TEST(AddPoints, ScoreTextRule) {
  struct Case {
    const char* score;
    double points;
    const char* want;
  };
  // Carries run through the digits (009850 + 350 = 010200); past 999999 the text grows to seven
  // digits instead of wrapping; zero points leaves the text as it was.
  const Case cases[] = {
      {"000000", 150, "000150"},  {"000150", 250, "000400"},    {"009850", 350, "010200"},
      {"999850", 150, "1000000"}, {"1000000", 350, "1000350"},  {"000000", 0, "000000"},
  };
  con::HeadlessSession s;
  s.Run([&] {
    for (const Case& c : cases) {
      Str score = c.score;
      AddPoints(score, c.points);
      EXPECT_EQ(score, c.want) << c.score << " + " << c.points;
    }
  });
}

// The screen and the state that every level set-up leaves.
void ExpectLevelStart(Cells field, const std::string& score) {
  // Odd rows take RowPatternB and even rows RowPatternA, cut to 68 characters; row i is drawn at
  // screen row 2i+1, so row 1 lands on row 3 and row 6 on row 13, the value expected in
  // LowestAlienRow.
  for (int i = 1; i <= 6; ++i) {
    const std::string row = G.SwarmRow[i];
    EXPECT_EQ(row, (i % 2 ? G.RowPatternB : G.RowPatternA).substr(0, 68)) << i;
    EXPECT_EQ(row.substr(0, 2), i % 2 ? "--" : "^^") << i;
    // The 'O' of each alien sits at 7k+2, from 2 to 65 for k up to 9, all inside the 68
    // characters.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(row[size_t(7 * k + 2)], 'O') << i << " " << k;
    field.Put(2 * i + 1, 6, row, kBrown);
  }
  // Only the label carries the blink bit; the digits after it at column 74 do not.
  field.Put(25, 68, "Score ", kScoreLine | kBlinkBit);
  field.Put(25, 74, score, kScoreLine);
  field.Put(24, 40, kShip, kBrown);
  ExpectPage(0, field);

  const con::TextPage& p = inspect::Page(0);
  EXPECT_EQ(p.row, 24);
  EXPECT_EQ(p.col, 41);
  EXPECT_EQ(p.fg, 6);
  EXPECT_EQ(p.bg, 0);
  EXPECT_EQ(G.ShipGlyph, kShip);
  EXPECT_EQ(G.ShipColor, 6);
  EXPECT_EQ(G.ShipRow, 24);
  EXPECT_EQ(G.ShipCol, 41);
  EXPECT_EQ(G.RowsLeft, 6);
  EXPECT_EQ(G.NewLevel, -1);
  EXPECT_EQ(G.SwarmCol, 6);
  EXPECT_EQ(G.LowestAlienRow, 13);
  EXPECT_EQ(G.SwarmBase, 13);
  // Shot arrays run 0 to 5 and bomb arrays 0 to 3, every element zero after set-up.
  for (auto* a : {&G.ShotRow, &G.ShotCol, &G.ShotDue}) {
    EXPECT_EQ(a->Upper(), 5);
    for (int i = 0; i <= 5; ++i) EXPECT_EQ((*a)[i], 0);
  }
  for (auto* a : {&G.BombCode, &G.BombRow, &G.BombCol}) {
    EXPECT_EQ(a->Upper(), 3);
    for (int i = 0; i <= 3; ++i) EXPECT_EQ((*a)[i], 0);
  }
  EXPECT_EQ(G.RowCol.Upper(), 6);
  EXPECT_EQ(G.RowAlive.Upper(), 6);
  for (int i = 0; i <= 6; ++i) {
    EXPECT_EQ(G.RowCol[i], 0);
    // Code 0 is not "0": every alien is alive.
    EXPECT_EQ(G.RowAlive[i].str(), std::string(10, '\0'));
  }
  EXPECT_EQ(G.SwarmRow[0].str(), std::string(68, '\0'));
}

TEST(SetUpLevel, EachLevelStartsFromTheEmptyFieldAtItsOwnPace) {
  con::HeadlessSession s;
  // Each level is about 0.0667 s faster: 0.5833 - 0.0667 = 0.5167, then 0.45.
  const float delays[] = {0.5833333f, 0.5166667f, 0.45f};
  s.Run([&] {
    PrepareField();
    // Grabbed once, so every level is checked against the same empty framed field, and anything
    // left from the previous level shows up as a wrong cell.
    const Cells field = Grab(0);
    for (int level = 1; level <= 3; ++level) {
      const double start = s.Now();
      SetUpLevel();
      // Each set-up spends about one second of session clock.
      EXPECT_NEAR(s.Now() - start, 1.0, 0.005) << level;
      SCOPED_TRACE(level);
      ExpectLevelStart(field, G.Score);
      EXPECT_EQ(G.LevelNumber, level);
      // Level, kills and score carry over.
      EXPECT_EQ(G.Level, level - 1);
      EXPECT_EQ(G.KillCount, 7 * (level - 1));
      EXPECT_FLOAT_EQ(G.SwarmDelay, delays[level - 1]);

      // Play leaves its marks; the next set-up undoes all but the carried
      // state.
      AddPoints(G.Score, 150.0 * level);
      G.Level = static_cast<int16_t>(level);
      G.KillCount = static_cast<int16_t>(7 * level);
      G.SwarmDelay = 0.1f;
      G.SwarmCol = 11;
      G.SwarmBase = G.LowestAlienRow = 19;
      G.ShotRow[2] = 9;
      G.BombCode[1] = 25;
      G.RowAlive[3] = "0000000000";
      // A stray ship at row 24, column 60 and the character with code 25 at row 16, column 30, in
      // other colours; the next ExpectLevelStart fails unless set-up erases them.
      SetColors(12, 0);
      LocateCursor(24, 60);
      PrintText(kShip, false);
      LocateCursor(16, 30);
      PrintText(CharFromCode(25), false);
      SetColors(14, 2);
      G.NewLevel = -1;
    }
  });
  // 150 + 300 + 450 = 900, added to the starting 000000.
  EXPECT_EQ(G.Score, "000900");
  EXPECT_TRUE(s.Errors().empty());
}

}  // namespace
