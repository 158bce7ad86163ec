// The run-time error dialog, drawn into a frame over the screen it covers.
#pragma once

#include <cstdint>
#include <string>

namespace con {

// The text lines of the dialog for an error.
std::string ErrorDialogHeadline(int code, const std::string& message);

// Draws the dialog centred on a 640 x 400 frame (PackRGBA pixels).
void DrawErrorDialog(uint32_t* frame, int code, const std::string& message);

// What a typed key means while the dialog is up.
enum class DialogAnswer { Ignored, Continue, End };
DialogAnswer DialogAnswerForKey(unsigned char key);

}  // namespace con
