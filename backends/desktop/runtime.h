// The real run: the program's folder as working directory, the window
// thread (FreeGLUT, on the main thread), the frame thread, the audio thread
// and the game thread running `gameMain`. Returns the process exit status.
#pragma once

namespace con {
int RunDesktop(int argc, char** argv, void (*gameMain)());
}  // namespace con
