// How many bytes this process has read from files so far (Linux's count in
// /proc/self/io), for tests of what a loader reads before it refuses.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace test_support {

inline std::optional<uint64_t> BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return std::nullopt;
}

}  // namespace test_support
