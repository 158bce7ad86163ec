// The entry of three initials with the single key: every press steps the
// letter on, a letter left standing commits, a long hold clears, and the
// finished initials blink until they are accepted or a press rejects them.
#include <cstdint>

#include "game/game_state.h"
#include "game/routines.h"
#include "scores/high_scores.h"

namespace {

// The cursor blinks only while the state is above kStateConfirming, which means waiting or held,
// so these values must keep their order.
constexpr float kStateWaiting = 0;
constexpr float kStateHeld = -1;
constexpr float kStateConfirming = -2;
constexpr float kStateAccepted = -3;
constexpr float kStateRejected = -4;
constexpr float kStateDone = 1;

int64_t FieldGrey() { return MakeColor(24, 24, 24); }
int64_t Orange() { return MakeColor(255, 140, 0); }

// Seconds since a clock reading, as the entry's timers measure them: the
// difference in double precision, narrowed, without its sign.
float Since(float reading) { return AbsSingle(float(double(SecondsOfDay()) - double(reading))); }

void PlayTune() {
  PlayMusic("L8n24");
  PlayMusic("L8n28");
  PlayMusic("L8n28");
  PlayMusic("L7n31");
  PlayMusic("L9n28");
  PlayMusic("L3n31");
}

}  // namespace

// CursorBlink flips between 0 and -1 on every call, hides included. The bar is orange only when
// both it and hide are 0, so a hide of -1 always paints it field grey. The bar is one pixel high
// and 13 wide, at x = (column-1) cell widths and y = row cell heights: column 19 with 8-pixel
// cells starts at x 144.
void DrawEntryCursor(const float& row, const float& column, const float& hide) {
  G.CursorBlink = -G.CursorBlink - 1;
  const int64_t color = (ToInteger(G.CursorBlink) | ToInteger(hide)) == 0 ? Orange() : FieldGrey();
  const float w = float(FontCellWidth()), h = float(FontCellHeight());
  const float x = (column - 1) * w, y = row * h;
  DrawLine(x, y, x + 12, y, color, LineKind::FilledBox);
  PresentOverlay();
}

Str EnterInitials(float EntryRank) {
  float EntryState = kStateWaiting;
  float LetterPos = 0;
  int16_t LetterIndex = 0;
  Str Initials;
  float CommitTime = 0, HoldTime = 0, ConfirmPhase = 0;
  // The table row of the rank: rank 1 types on row 7, rank 5 on row 15.
  const float R = 2 * EntryRank + 5;

  // Set to 0 for the whole entry; SetSegment() without an argument follows just before the return.
  SetSegment(0);
  const float InitialsCol = 19;
  float BlinkTime = SecondsOfDay();

  auto startOfEntry = [&] {
    Initials = "";
    LetterIndex = 0;
    LetterPos = 0;
    SetColors({}, FieldGrey());
    PrintTableText(R, 19, "   ");
    ShowFrame();
  };
  // Paints the bar under a column grey, but still toggles CursorBlink.
  auto hideUnder = [&](float column) { DrawEntryCursor(R, column, -1); };

  startOfEntry();
  while (EntryState != kStateDone) {
    LimitFrameRate(60);

    // Blinks the bar under the current column every 0.3 s while waiting or held.
    if (Since(BlinkTime) > 0.3f && EntryState > kStateConfirming) {
      DrawEntryCursor(R, InitialsCol + LetterPos, 0);
      ShowFrame();
      BlinkTime = SecondsOfDay();
    }

    if (EntryState == kStateWaiting) {
      // A letter that stands for 1.5 s after the key is released is committed. The limit of 3
      // stops a fourth letter.
      if (LetterIndex != 0 && Since(CommitTime) > 1.5f && LetterPos < 3) {
        PlayTone(1500, 1);
        hideUnder(InitialsCol + LetterPos);
        ShowFrame();
        // Index 1 gives 'A' and 26 gives 'Z'.
        Initials = JoinStrings(Initials, CharFromCode(64 + LetterIndex));
        LetterPos = LetterPos + 1;
        LetterIndex = 0;
        CommitTime = SecondsOfDay();
        if (LetterPos >= 3) {
          EntryState = kStateConfirming;
          // After the third letter the cursor stands on column 22, past the initials, so its bar
          // is hidden.
          hideUnder(22);
          ShowFrame();
        }
      }
      if (EntryState == kStateWaiting && ActionKeyDown()) {
        const float P = InitialsCol + LetterPos;
        EntryState = kStateHeld;
        CommitTime = SecondsOfDay();
        HoldTime = SecondsOfDay();
        // Each press steps the letter on, from 26 back round to 1.
        LetterIndex = int16_t(LetterIndex + 1);
        if (LetterIndex > 26) LetterIndex = 1;
        SetColors({}, FieldGrey());
        PrintTableText(R, P, " ");
        SetColors(Orange());
        PlayTone(1000, 0.1);
        PrintTableText(R, P, CharFromCode(64 + LetterIndex));
        DrawEntryCursor(R, P, 0);
        ShowFrame();
      }
    } else if (EntryState == kStateHeld) {
      // Both timers are reset below, so each further 2 s of holding clears again.
      if (Since(HoldTime) > 2 && LetterPos > 0) {
        // Clear everything: the committed letters and the standing one.
        PlayTone(300, 0.5);
        for (float c = 19; c <= 22; ++c) hideUnder(c);
        LetterPos = 0;
        LetterIndex = 0;
        Initials = "";
        SetColors({}, FieldGrey());
        PrintTableText(R, 19, "   ");
        ShowFrame();
        CommitTime = SecondsOfDay();
        HoldTime = SecondsOfDay();
      } else if (Since(HoldTime) > 2 && LetterPos == 0) {
        PlayTone(300, 0.5);
        LetterIndex = 0;
        SetColors({}, FieldGrey());
        PrintTableText(R, 19, " ");
        ShowFrame();
        CommitTime = SecondsOfDay();
        HoldTime = SecondsOfDay();
      }
      // The commit delay counts from the release, not from the press.
      if (!ActionKeyDown()) {
        EntryState = kStateWaiting;
        CommitTime = SecondsOfDay();
      }
    } else if (EntryState == kStateConfirming) {
      CommitTime = SecondsOfDay();
      HoldTime = SecondsOfDay();
      ConfirmPhase = 0;
      // Unpaced: the initials are redrawn and a frame is shown every time.
      for (;;) {
        // ConfirmPhase alternates 0 and -1 every 0.3 s, giving grey then orange.
        if (Since(CommitTime) > 0.3f) {
          ConfirmPhase = -ConfirmPhase - 1;
          CommitTime = SecondsOfDay();
        }
        SetColors(ConfirmPhase == -1 ? Orange() : FieldGrey());
        PrintTableText(R, 19, Initials);
        ShowFrame();
        // Accepts only while orange shows, 2.5 s or more after confirming began.
        if (Since(HoldTime) > 2.5f && ConfirmPhase == -1) {
          EntryState = kStateAccepted;
          break;
        }
        if (ActionKeyDown()) {
          PlayBeep();
          EntryState = kStateRejected;
          break;
        }
      }
    } else if (EntryState == kStateAccepted) {
      WaitSeconds(1);
      PlayTune();
      EntryState = kStateDone;
      WaitSeconds(1);
    } else if (EntryState == kStateRejected) {
      // A rejection clears the initials and starts the entry again from the first letter.
      EntryState = kStateWaiting;
      LetterPos = 0;
      LetterIndex = 0;
      startOfEntry();
    }
  }
  SetSegment();
  return Initials;
}
