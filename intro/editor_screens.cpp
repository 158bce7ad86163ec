// The imitation text editor that frames the game: menu bar, an "Untitled"
// window with scroll bars, the "Immediate" pane and the status line.
#include "game/colors.h"
#include "game/routines.h"

namespace {

void Put(int row, int column, const Str& text, bool lineEnd) {
  LocateCursor(row, column);
  PrintText(text, lineEnd);
}

Str Ch(int code) { return CharFromCode(code); }

// One fixed sequence of writes; later writes win where they overlap.
// No line end falls on rows 23 to 25, so the page never scrolls.
void DrawEditorScreen(int back) {
  // Bonus text in attribute 2 shows light cyan on this page.
  SetAttributeColor(2, kEgaLightCyan);
  SetColors(kWhite, back);
  ClearScreen();

  SetColors(kBlack, kLightGray);
  Put(1, 1, MakeSpaces(80), true);
  Put(1, 1, "   File  Edit  View  Search  Run  Debug  Calls  Options                   Help", true);

  SetColors(kLightGray, back);
  Put(2, 1, Ch(218), true);
  Put(2, 2, RepeatChar(78, 196), true);
  Put(2, 80, Ch(191), true);
  Put(2, 76, Ch(180), true);
  Put(2, 78, Ch(195), true);

  SetColors(back, kLightGray);
  Put(2, 77, Ch(24), true);
  Put(2, 36, " Untitled ", true);

  SetColors(kLightGray, back);
  for (int row = 3; row <= 24; row++) {
    Put(row, 1, Ch(179), false);
    Put(row, 80, Ch(179), false);
  }
  Put(22, 1, Ch(195), true);
  Put(22, 80, Ch(180), true);
  Put(22, 2, RepeatChar(78, 196), true);
  Put(22, 35, " Immediate ", true);

  // Scroll bars.
  SetColors(kBlack, kLightGray);
  Put(21, 3, RepeatChar(76, 176), true);
  Put(21, 2, Ch(27), true);
  Put(21, 3, Ch(219), true);
  Put(21, 79, Ch(26), true);
  for (int row = 4; row <= 19; row++) Put(row, 80, Ch(176), true);
  Put(3, 80, Ch(24), true);
  Put(4, 80, Ch(219), true);
  Put(20, 80, Ch(25), true);

  SetColors(kBlack, kCyan);
  Put(25, 1, " <Shift+F1=Help> <F6=Window> <F2=Subs> <F5=Run> <F8=Step> ", false);
  Put(25, 59, MakeSpaces(4), false);
  Put(25, 63, Ch(179), false);
  Put(25, 64, MakeSpaces(6), false);
  Put(25, 68, "C  00001:001 ", false);
}

}  // namespace

void DrawEditorScreenBlue() { DrawEditorScreen(kBlue); }

void DrawEditorScreenDark() { DrawEditorScreen(kBlack); }
