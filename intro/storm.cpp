// The thunderstorm that opens every game: the choice between thunder clips
// and three tones, then fifteen flashes between the editor screens with a
// light-grey lightning page, ending on page 2's picture on page 0.
#include "game/colors.h"
#include "game/game_state.h"
#include "game/routines.h"

void PlayStorm() {
  SetScreen(0, 1, 1);
  WaitSeconds(2);

  // The opening thunder needs its three clips; the other five are extras.
  if (FileIsPresent("Thunder6.ogg") && FileIsPresent("Thunder7.ogg") && FileIsPresent("Thunder8.ogg")) {
    G.SoundOn = -1;
  }
  if (G.SoundOn) {
    G.Thunder1 = LoadSoundClip("Thunder1.ogg", "SYNC");
    G.Thunder2 = LoadSoundClip("Thunder2.ogg", "SYNC");
    G.Thunder3 = LoadSoundClip("Thunder3.ogg", "SYNC");
    G.Thunder4 = LoadSoundClip("Thunder4.ogg", "SYNC");
    G.Thunder5 = LoadSoundClip("Thunder5.ogg", "SYNC");
    G.Thunder6 = LoadSoundClip("Thunder6.ogg", "SYNC");
    G.Thunder7 = LoadSoundClip("Thunder7.ogg", "SYNC");
    G.Thunder8 = LoadSoundClip("Thunder8.ogg", "SYNC");
    StartSound(G.Thunder6);
    WaitSeconds(0.1);
    StartSound(G.Thunder7);
    WaitSeconds(0.1);
    StartSound(G.Thunder8);
  } else {
    PlayTone(1000, 0.3);
    PlayTone(2400, 0.6);
    PlayTone(700, 2);
  }

  for (int16_t flash = 1; flash <= 15; ++flash) {
    WaitSeconds(flash / 150.0);
    if (flash % 2 == 0) {
      PlayTone(250, 0.1);
      SetScreen(0, 1, 1);
    } else {
      SetScreen(0, 2, 2);
      if (flash <= 12) {
        WaitSeconds(flash / 100.0);
        SetScreen(0, 3, 3);
        SetColors(kBlack, kLightGray);
        ClearScreen();
      }
    }
  }

  CopyPage(2, 0);
  SetScreen(0, 0, 0);
  WaitSeconds(1.5);
}
