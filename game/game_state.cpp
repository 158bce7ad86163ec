/*
 * Defines the single set of game variables that every routine shares.
 */
#include "game/game_state.h"

// ClearGameVariables resets this object by assigning it a default-built GameState.
GameState G;
