// The high-score table: its file, the ranking, the overlay it is drawn on
// and the entry of the initials. EnterHighScore (game/routines.h) runs it
// all; the pieces are declared here for one another and for the tests.
#pragma once

#include <cstdint>

#include "platform/arrays.h"
#include "platform/console.h"

inline constexpr const char* kHighScoreFile = "krelldrop-high-score.dat";

// Colours of the overlay: alpha in the top byte, then red, green, blue.
constexpr int64_t kOrange = 0xFFFF8C00;
constexpr int64_t kOverlayBlack = 0xFF000000;
constexpr int64_t kOverlayWhite = 0xFFFFFFFF;
constexpr int64_t kTransparent = 0;  // as a background, leaves the cells as they are

// The local state of one EnterHighScore call.
struct HighScoreTable {
  BArray<Str> EntryLine;   // entries 1 to 6
  BArray<Str> EntryScore;  // entries 1 to 6
  FixedStr<25> RecordBuffer;
  float EntryRank = 0;
  Str BannerText;
  float FadeLevel = 0;
  Str Initials;
  int16_t BoxTop = 0, BoxLeft = 0;
  // Where the sort put the new entry (6: dropped).
  int NewEntry = 6;
  HighScoreTable() {
    EntryLine.Create(6);
    EntryScore.Create(6);
  }
};

// The five stored entries (blank ones when there is no file).
void ReadHighScores(HighScoreTable& t);
// The banner over the table for the score that entered.
Str ChooseBanner(HighScoreTable& t);
// Ranks the new score, builds its record, sorts it in and renumbers.
void InsertScore(HighScoreTable& t);
// Puts the initials into the new entry, sorts it in among the five entries
// the file holds by now and writes them back.
void SaveHighScores(HighScoreTable& t);

// The overlay (table.cpp).
void DrawTable(HighScoreTable& t);
void DrawBanner(const Str& BannerText);
void RemoveTable();
void PrintText8x16(float row, float column, const Str& text);
void PrintTableText(float row, float column, const Str& text);
void PresentOverlay();

// The initials entry (entry.cpp): gives three letters for the table row of
// the entry at EntryRank.
Str EnterInitials(float EntryRank);
void DrawEntryCursor(const float& row, const float& column, const float& hide);
