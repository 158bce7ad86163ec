// EnterHighScore: the score line, the high-score file, the ranking and the
// sort, the dimmed screen, and the flow around the table and the entry.
#include "scores/high_scores.h"

#include <utility>

#include "game/colors.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "game/screen_layout.h"

namespace {

bool Beats(const Str& a, const Str& b) { return ParseNumber(a) > ParseNumber(b); }

// Lowers entries 0, 8, 7 and 3 of the destination's palette to greys.
void DimScreen(float FadeLevel) {
  auto setGrey = [](int index, double level) {
    WritePort(kDacIndex, index);
    for (int i = 0; i < 3; ++i) WritePort(kDacData, int(level));
  };
  setGrey(0, 20 - FadeLevel);
  setGrey(8, 30 - FadeLevel);
  setGrey(7, 30 - FadeLevel);
  setGrey(3, 30 - FadeLevel);
}

// The five stored entries of the open file 1.
void GetEntries(HighScoreTable& t) {
  for (int n = 1; n <= 5; ++n) {
    t.RecordBuffer = GetBytes(1, n, 25);
    t.EntryScore[n] = MiddlePart(t.RecordBuffer, 10, 6);
    t.EntryLine[n] = t.RecordBuffer;
  }
}

void BlankEntries(HighScoreTable& t) {
  for (int n = 1; n <= 5; ++n) t.EntryLine[n] = MakeSpaces(25);
}

// Sorts entry 6, the new one, in among the five and renumbers them.
void SortInNewEntry(HighScoreTable& t) {
  // Every pair, both ways, in full. The new entry is followed through the
  // exchanges so that its initials land in its own record whatever order
  // the stored entries came in.
  t.NewEntry = 6;
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 6; ++j) {
      if (i != j && Beats(t.EntryScore[i], t.EntryScore[j])) {
        std::swap(t.EntryScore[i], t.EntryScore[j]);
        std::swap(t.EntryLine[i], t.EntryLine[j]);
        if (t.NewEntry == i) {
          t.NewEntry = j;
        } else if (t.NewEntry == j) {
          t.NewEntry = i;
        }
      }
    }
  }
  for (int i = 1; i <= 5; ++i) OverwritePart(t.EntryLine[i], 1, 2, JoinStrings("0", CharFromCode(48 + i)));
}

}  // namespace

void ReadHighScores(HighScoreTable& t) {
  if (FileIsPresent(kHighScoreFile)) {
    OpenNumberedFile(kHighScoreFile, 1, 25);
    GetEntries(t);
    CloseNumberedFile(1);
  } else {
    BlankEntries(t);
  }
}

Str ChooseBanner(HighScoreTable& t) {
  return Beats(G.Score, t.EntryScore[1]) ? " HIGH SCORE / Enter Your Initials! "
                                         : " Top 5 Score. Enter Your Initials! ";
}

void InsertScore(HighScoreTable& t) {
  for (int i = 1; i <= 5; ++i) {
    if (Beats(G.Score, t.EntryScore[i])) {
      t.EntryRank = float(i);
      break;
    }
  }

  Str line = MakeSpaces(25);
  OverwritePart(line, 10, 6, G.Score);
  const Str date = DateText();
  OverwritePart(line, 18, 8, JoinStrings(LeftPart(date, 6), MiddlePart(date, 9, 2)));
  t.EntryLine[6] = line;
  t.EntryScore[6] = G.Score;
  SortInNewEntry(t);
  // The row the player types on is the one the new entry stands on; for a
  // file the game wrote this is the rank found above.
  if (t.NewEntry <= 5) t.EntryRank = float(t.NewEntry);
}

void SaveHighScores(HighScoreTable& t) {
  OverwritePart(t.EntryLine[t.NewEntry], 5, 3, LeftPart(JoinStrings(t.Initials, MakeSpaces(3)), 3));
  // The initials entry takes seconds, and another game's save or a hand
  // edit may have changed the file since it was read: the new entry goes
  // in among what the file holds now, read under the lock that the save
  // holds until it closes.
  const int present = FileIsPresent(kHighScoreFile);
  OpenNumberedFile(kHighScoreFile, 1, 25);
  HighScoreTable now;
  // A file this open made holds nothing yet: blank entries, as in a read
  // without the file. One that another game saved meanwhile counts.
  if (present || GetBytes(1, 1, 125) != RepeatChar(125, 0)) {
    GetEntries(now);
  } else {
    BlankEntries(now);
  }
  now.EntryLine[6] = t.EntryLine[t.NewEntry];
  now.EntryScore[6] = t.EntryScore[t.NewEntry];
  SortInNewEntry(now);
  // Out of the five now: the file stays as it is.
  if (now.NewEntry <= 5) {
    for (int n = 1; n <= 5; ++n) {
      now.RecordBuffer = now.EntryLine[n];
      PutBytes(1, n, now.RecordBuffer);
    }
  }
  CloseNumberedFile(1);
}

void EnterHighScore() {
  SetColors(kBlack, kCyan);
  LocateCursor(kScoreRow, kScoreLabelCol);
  PrintText("Score ", false);
  PrintText(G.Score, false);

  HighScoreTable t;
  ReadHighScores(t);
  if (!Beats(G.Score, t.EntryScore[5])) return;

  t.BannerText = ChooseBanner(t);
  InsertScore(t);

  t.FadeLevel = 14;
  DimScreen(t.FadeLevel);

  DrawTable(t);
  DrawBanner(t.BannerText);
  t.Initials = EnterInitials(t.EntryRank);
  SaveHighScores(t);

  // The finished table stays a second, then the dimmed screen alone.
  WaitSeconds(1);
  ShowFrame();
  WaitSeconds(1);
  RemoveTable();

  SetColors(kBrown, kBlack);
  t.BannerText = MakeSpaces(40);
  LocateCursor(4, 41 - 40 / 2);
  PrintText(t.BannerText, false);
  SetAttributeColor();
  WaitSeconds(1);
}
