// Numbered random-access files.
//
// An open file lives in memory: its bytes are read whole when it is opened
// and the records are read and written there. Closing a file that was
// written replaces it on disk through a temporary file in the same folder
// (written, flushed to the disk, then renamed over the old one), so a kill,
// a full disk or a folder that refuses the write leaves the old file whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "console/files/files.h"
#include "platform/console.h"

namespace con {
namespace {

constexpr int kMaxFileNumber = 255;
constexpr int kMaxRecordLength = 32767;

// The numbered error for a failed system call.
int ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return 53;  // file not found
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return 61;  // disk full
    case EACCES:
    case EPERM:
    case EROFS: return 70;  // permission denied
    case ENOTDIR: return 76;  // path not found
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EMFILE:
    case ENFILE:
    case ETXTBSY:
    case EBUSY: return 75;  // path/file access error
    default: return 57;  // device I/O error
  }
}

bool ReadWhole(int fd, std::string& out) {
  out.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, size_t(n));
  }
}

bool WriteWhole(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Replaces the file at `path` with `data`; 0 on success, else the error
// number (the old file is then left as it was).
int ReplaceFile(const std::string& path, const std::string& data, mode_t mode) {
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return ErrorFromErrno(errno);
  temp.assign(name.data());
  int failure = 0;
  if (fchmod(fd, mode) != 0 || !WriteWhole(fd, data) || fsync(fd) != 0) failure = errno;
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && rename(temp.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    unlink(temp.c_str());
    return ErrorFromErrno(failure);
  }
  // The rename itself must reach the disk too.
  const int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

// Writes a closed file back when it was written to; 0 or an error number.
int Flush(const NumberedFile& file) {
  if (!file.written) return 0;
  return ReplaceFile(file.path, file.bytes, file.mode);
}

bool ValidNumber(int number) { return number >= 1 && number <= kMaxFileNumber; }

}  // namespace

}  // namespace con

void OpenNumberedFile(const Str& name, int fileNumber, int recordLength) {
  int error = 0;
  {
    con::FileTable& table = con::Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (!con::ValidNumber(fileNumber)) {
      error = 52;
    } else if (table.files.count(fileNumber) != 0) {
      error = 55;
    } else if (recordLength < 1 || recordLength > con::kMaxRecordLength) {
      error = 5;
    } else if (name.empty() || name.find('\0') != Str::npos) {
      error = 64;
    } else {
      // Read and write, created when missing, never shortened.
      const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) {
        error = errno == ENOENT ? 76 : con::ErrorFromErrno(errno);
      } else {
        con::NumberedFile file;
        file.path = name;
        file.recordLength = recordLength;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !con::ReadWhole(fd, file.bytes)) {
          error = con::ErrorFromErrno(errno);
        } else {
          file.mode = st.st_mode & 07777;
          table.files.emplace(fileNumber, std::move(file));
        }
        close(fd);
      }
    }
  }
  if (error != 0) RaiseError(error);
}

Str GetBytes(int fileNumber, int64_t record, int count) {
  int error = 0;
  Str out;
  {
    con::FileTable& table = con::Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.files.find(fileNumber);
    if (!con::ValidNumber(fileNumber) || it == table.files.end()) {
      error = 52;
    } else if (record < 1 || record > (int64_t(1) << 40) || count < 0) {
      error = 5;
    } else {
      const con::NumberedFile& file = it->second;
      // Bytes beyond the end read as zero bytes.
      out.assign(size_t(count), '\0');
      const uint64_t at = uint64_t(record - 1) * uint64_t(file.recordLength);
      if (at < file.bytes.size()) {
        const size_t n = std::min<size_t>(size_t(count), file.bytes.size() - size_t(at));
        std::memcpy(out.data(), file.bytes.data() + at, n);
      }
    }
  }
  if (error != 0) RaiseError(error);
  return out;
}

void PutBytes(int fileNumber, int64_t record, const Str& bytes) {
  int error = 0;
  {
    con::FileTable& table = con::Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.files.find(fileNumber);
    if (!con::ValidNumber(fileNumber) || it == table.files.end()) {
      error = 52;
    } else if (record < 1 || record > (int64_t(1) << 24)) {
      error = 5;
    } else {
      con::NumberedFile& file = it->second;
      const size_t at = size_t(record - 1) * size_t(file.recordLength);
      // A write past the end fills the gap with zero bytes.
      if (file.bytes.size() < at + bytes.size()) file.bytes.resize(at + bytes.size(), '\0');
      std::memcpy(file.bytes.data() + at, bytes.data(), bytes.size());
      file.written = true;
    }
  }
  if (error != 0) RaiseError(error);
}

void CloseNumberedFile(int fileNumber) {
  int error = 0;
  {
    con::FileTable& table = con::Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (!con::ValidNumber(fileNumber)) {
      error = 52;
    } else {
      auto it = table.files.find(fileNumber);
      if (it == table.files.end()) return;  // closing a closed file is harmless
      // The number is free again whether or not the write succeeds.
      con::NumberedFile file = std::move(it->second);
      table.files.erase(it);
      error = con::Flush(file);
    }
  }
  if (error != 0) RaiseError(error);
}

namespace con {

void CloseAllFiles() {
  int error = 0;
  {
    FileTable& table = Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    std::map<int, NumberedFile> files;
    files.swap(table.files);
    for (auto& [number, file] : files) {
      const int e = Flush(file);
      if (error == 0) error = e;
    }
  }
  if (error != 0) RaiseError(error);
}

}  // namespace con
