// The program: GameMain on the game thread of the real console layer.
#include "backends/desktop/runtime.h"
#include "game/routines.h"

int main(int argc, char** argv) { return con::RunDesktop(argc, argv, GameMain); }
