// A level set up by the game and then emptied of its swarm, which never
// steps: the ship, the shots and the bombs alone. RowsLeft stays 6, so the
// level does not end. For the play tests and the key-to-screen benchmark.
#pragma once

#include <string>

#include "game/game_state.h"
#include "platform/console.h"

inline void EmptyTheSwarm() {
  for (int16_t i = 1; i <= G.SwarmRows; i++) G.SwarmRow[i] = "";
  SetColors(7, 0);
  for (int r = 3; r <= 13; r++) {
    LocateCursor(r, 2);
    PrintText(std::string(78, ' '), false);
  }
  G.SwarmDelay = 1e9f;
  LocateCursor(G.ShipRow, G.ShipCol);
}
