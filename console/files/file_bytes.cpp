#include "console/files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "console/files/unique_fd.h"

namespace con {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes) {
  bytes.clear();
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // Without waiting: a FIFO would hold the open until a writer came.
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) return false;
  // Looked at before a byte is read: a device, a pipe or a huge (perhaps
  // sparse) file is refused at once.
  struct stat info {};
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      uint64_t(info.st_size) > uint64_t(maxBytes))
    return false;
  // The file may still change while it is read: what is there counts, and
  // it may not grow past the limit either.
  constexpr size_t kStep = 65536;
  bytes.resize(size_t(info.st_size));
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got > maxBytes) break;
      bytes.resize(std::min(maxBytes - got, kStep) + 1 + got);
    }
    const ssize_t n = read(file.Get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  bytes.resize(got);
  if (got > maxBytes) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace con
