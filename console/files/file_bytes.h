// Reading a whole file into memory, for the layer's loaders (sound clips,
// fonts) that decode from a copy in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace con {

// The whole of a plain file, or false (and no bytes) when it is missing,
// not a plain file (a directory, a device, a pipe), unreadable or larger
// than maxBytes; the kind and size are checked before anything is read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes);

}  // namespace con
