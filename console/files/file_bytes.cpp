#include "console/files/file_bytes.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace con {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  bytes.clear();
  uint8_t chunk[65536];
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    if (got == 0) break;
    if (bytes.size() + got > maxBytes) return false;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return !std::ferror(file.get());
}

}  // namespace con
