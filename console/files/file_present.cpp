// FileIsPresent: the existence test of a path relative to the working
// directory (the program's folder).
#include <filesystem>
#include <system_error>

#include "platform/console.h"

int FileIsPresent(const Str& path) {
  // An embedded zero byte would silently cut the name short.
  if (path.empty() || path.find('\0') != Str::npos) return 0;
  std::error_code error;
  const auto status = std::filesystem::status(std::filesystem::path(path), error);
  if (error || !std::filesystem::exists(status)) return 0;
  return std::filesystem::is_directory(status) ? 0 : -1;
}
