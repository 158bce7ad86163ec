// The string of the console layer's operations: bytes, one character each
// (code page 437 on the screen).
#pragma once

#include <string>

using Str = std::string;
