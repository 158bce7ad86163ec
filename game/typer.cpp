// The terminal-style typer: messages appear one character at a time with a
// click, inside the window area of the editor screen on page 0.
#include "game/colors.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "game/screen_layout.h"

// Quoted items, each followed by a comma. The read positions of the
// messages are byte offsets of an item's opening quote.
const Str MessageData =
    "\"The Great Pumpkin has fired an EM pulse at your computer.\","
    "\"\","
    "\"All that's working is your Alt key.\","
    "\"\","
    "\"Loading...\","
    "\"EOF\","
    "\"Game Over. Press Alt to play again...\","
    "\"EOF2\","
    "\"Congratulations, you saved the planet!\","
    "\"\","
    "\"Press Alt to play again...\","
    "\"EOF3\",";

namespace {

// Clears the window area and turns column 80 into a plain border, leaving the
// menu bar, title bar, left border and status line of the editor around it.
void FrameField() {
  SetColors(kLightGray, kBlack);
  for (int row = G.FieldTop; row <= G.FieldTop + 19; row++) {
    LocateCursor(row, G.FieldLeft);
    PrintText(MakeSpaces(G.FieldWidth), false);
  }
  for (int row = G.FieldTop; row <= 24; row++) {
    LocateCursor(row, 80);
    PrintText(CharFromCode(179), false);
  }
  LocateCursor(22, 1);
  PrintText(CharFromCode(179), false);
  LocateCursor(22, 80);
  PrintText(CharFromCode(179), false);
  LocateCursor(22, G.FieldLeft);
  PrintText(MakeSpaces(G.FieldWidth), false);
}

}  // namespace

void TypeMessage() {
  Str messageItem;
  // Start 7, stop 0: a cursor shape the screen never draws.
  LocateCursor(3, 3, 1, 7, 0);
  SetColors(kBrown, G.BackColor);
  WaitSeconds(2);
  for (;;) {
    messageItem = ReadDataItem(MessageData, G.DataReadOffset);
    if (StringsEqual(MiddlePart(messageItem, 1, 3), "EOF")) break;
    for (int16_t k = 1; k <= static_cast<int16_t>(messageItem.size()); k++) {
      PlayTone(400, 0.06);
      LocateCursor({}, k + 2);
      PrintText(MiddlePart(messageItem, k, 1), false);
      // Busy wait: two clock steps per character once a line is under way.
      const float t = SecondsOfDay();
      while (!(AbsSingle(t - SecondsOfDay()) > 0.06f)) {
      }
    }
    LocateCursor({}, {}, 0, 7, 0);
    WaitSeconds(1);
    PrintText("", true);
    LocateCursor({}, 3);
  }
  WaitSeconds(0.75);
  // Only the end of the opening message turns the screen into the field.
  if (StringsEqual(messageItem, "EOF")) FrameField();

  SetColors(kBlack, kCyan);
  const int savedRow = CursorRow();
  const int savedCol = CursorColumn();
  LocateCursor(kScoreRow, kScoreLabelCol);
  PrintText("Score ", false);
  SetColors(kBlack, kCyan);
  PrintText(G.Score, false);
  LocateCursor(savedRow, savedCol);
  // Page 3 keeps the empty field for the later levels.
  CopyPage(0, 3);
}
