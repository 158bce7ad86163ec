// Numbered random-access files.
//
// Only a plain file is opened (after its symbolic links); a folder, a pipe,
// a device or a socket in its place is an error. A file that refuses
// writing is opened for reading, and the refusal is reported at the first
// write. Records are read from the disk where they lie; the bytes written
// are held until the file closes (file_save.cpp writes them back), so only
// what the program touches changes and nothing else passes through memory.
//
// An open locks the file until it closes; a file that a save replaced
// while the open waited for the lock is let go for the new one. So what a
// game reads after its open is what its save replaces, and another game's
// save waits for it.
//
// An error is reported once per open: after an open that failed, its reads
// give zero bytes and its writes are dropped without a dialog each, and once
// an error of an open has been reported, its later errors stay quiet.
// One fault of a file is told once, too, to a read and the write that
// follows it (a game end reads the table, then saves it): an open that fails
// after a failed open of the same name was read from holds its error back:
// its first write drops it, else it is told when it closes (a save reads
// the table again before it writes).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "console/files/files.h"
#include "console/host.h"
#include "platform/console.h"

namespace con {
namespace {

constexpr int kMaxFileNumber = 255;
constexpr int kMaxRecordLength = 32767;
constexpr int kPathFileAccess = 75;
// Far more than saves that could replace the file while an open waits.
constexpr int kOpenAttempts = 1000;
// What an open gives when the program ended while it waited for the lock.
constexpr int kEndedInWait = -1;

bool ValidNumber(int number) { return number >= 1 && number <= kMaxFileNumber; }

int OpenError(int e) { return e == ENOENT ? 76 : ErrorFromErrno(e); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_ino == b.st_ino && a.st_dev == b.st_dev; }

// The file, when this machine has it open under another number already.
// A lock of its own would wait for that number's for ever: the new number
// shares its descriptor instead, and the lock lasts until both close.
const NumberedFile* OpenHere(const struct stat& st, const std::map<int, NumberedFile>& opened) {
  for (const auto& [number, other] : opened) {
    struct stat held {};
    if (!other.failed && fstat(other.fd.Get(), &held) == 0 && SameFile(held, st)) return &other;
  }
  return nullptr;
}

// Opens the plain file a name leads to and locks it; 0, the numbered
// error, or kEndedInWait.
int OpenFile(const std::string& name, bool saving, NumberedFile& file, const std::map<int, NumberedFile>& opened) {
  if (const int e = ResolveTarget(name, file.target)) return OpenError(e);
  RemoveStaleTemporaries(file.target);
  const char* path = file.target.path.c_str();
  constexpr int kFlags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  // Each attempt after the first follows a file made meanwhile, or one that
  // a save put in place while this one waited for the lock.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    file.fd.Reset();
    file.readOnly = false;
    file.refusal = 0;
    file.created = false;
    struct stat st {};
    if (stat(path, &st) == 0) {
      // Opening anything else could block, read without end or disturb a
      // device.
      if (!S_ISREG(st.st_mode)) return kPathFileAccess;
      file.fd.Reset(open(path, O_RDWR | kFlags));
      if (file.fd.Get() < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        const int refused = errno;
        file.fd.Reset(open(path, O_RDONLY | kFlags));
        if (file.fd.Get() < 0) return OpenError(refused);
        file.readOnly = true;
        file.refusal = ErrorFromErrno(refused);
      }
      if (file.fd.Get() < 0) return OpenError(errno);
    } else if (errno == ENOENT) {
      // Created empty; a save that fails takes it away again.
      file.fd.Reset(open(path, O_RDWR | O_CREAT | O_EXCL | kFlags, 0666));
      if (file.fd.Get() < 0 && errno == EEXIST) continue;  // made meanwhile
      if (file.fd.Get() < 0) return OpenError(errno);
      file.created = true;
    } else {
      return OpenError(errno);
    }
    // It may have been swapped since it was looked at.
    if (fstat(file.fd.Get(), &st) != 0) return OpenError(errno);
    if (!S_ISREG(st.st_mode)) return kPathFileAccess;
    const int flags = fcntl(file.fd.Get(), F_GETFL);
    if (flags < 0 || fcntl(file.fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return OpenError(errno);
    if (const NumberedFile* other = OpenHere(st, opened)) {
      const int shared = fcntl(other->fd.Get(), F_DUPFD_CLOEXEC, 0);
      if (shared < 0) return OpenError(errno);
      file.fd.Reset(shared);
      file.readOnly = other->readOnly;
      file.refusal = other->refusal;
      return 0;
    }
    if (const int e = H().LockFile(file.fd.Get(), name, saving)) return e == ECANCELED ? kEndedInWait : OpenError(e);
    // The save that held the lock may have replaced the file, or a failed
    // one taken it away.
    struct stat there {};
    if (lstat(path, &there) == 0) {
      if (SameFile(there, st)) return 0;
    } else if (errno != ENOENT) {
      return OpenError(errno);
    }
  }
  return kPathFileAccess;
}

// Reads what lies on the disk at `at` into `out` (zero bytes past the end).
bool ReadAt(int fd, uint64_t at, std::string& out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = pread(fd, out.data() + done, out.size() - done, off_t(at + done));
    if (n > 0) {
      done += size_t(n);
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The first report of an open's faults; later ones stay quiet.
int Report(NumberedFile& file, int error) {
  if (file.faulted) return 0;
  file.faulted = true;
  return error;
}

// Takes back the empty file that an open made for a save that failed.
void RemoveIfMadeEmpty(const NumberedFile& file) {
  struct stat mine {}, there {};
  if (!file.created || fstat(file.fd.Get(), &mine) != 0 || mine.st_size != 0 ||
      lstat(file.target.path.c_str(), &there) != 0 || mine.st_ino != there.st_ino || mine.st_dev != there.st_dev)
    return;
  unlink(file.target.path.c_str());
}

// Writes a closing file back when it was written to; 0 or an error number.
int Flush(NumberedFile& file, bool unnamedTemporaries) {
  if (file.failed) return std::exchange(file.held, 0);
  if (file.readOnly || file.written.Empty()) return 0;
  const int e = WriteBack(file, unnamedTemporaries);
  if (e == 0) return 0;
  RemoveIfMadeEmpty(file);
  return Report(file, ErrorFromErrno(e));
}

}  // namespace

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
    case ENXIO:
    case ENAMETOOLONG:
    case ELOOP:
    case EMFILE:
    case ENFILE:
    case ETXTBSY:
    case EBUSY: return kPathFileAccess;
    default: return 57;  // device I/O error
  }
}

void WrittenBytes::Put(uint64_t at, const std::string& bytes) {
  if (bytes.empty()) return;
  uint64_t start = at, end = at + bytes.size();
  // The pieces that overlap or touch the new bytes merge with them.
  auto first = pieces_.upper_bound(at);
  if (first != pieces_.begin() && std::prev(first)->first + std::prev(first)->second.size() >= at) --first;
  auto last = first;
  while (last != pieces_.end() && last->first <= end) ++last;
  if (first != last) {
    start = std::min(start, first->first);
    const auto back = std::prev(last);
    end = std::max(end, back->first + back->second.size());
  }
  std::string merged(size_t(end - start), '\0');
  for (auto it = first; it != last; ++it)
    std::memcpy(merged.data() + (it->first - start), it->second.data(), it->second.size());
  std::memcpy(merged.data() + (at - start), bytes.data(), bytes.size());
  pieces_.erase(first, last);
  pieces_.emplace(start, std::move(merged));
}

void WrittenBytes::LayOver(uint64_t at, char* out, size_t size) const {
  const uint64_t end = at + size;
  auto it = pieces_.upper_bound(at);
  if (it != pieces_.begin()) --it;
  for (; it != pieces_.end() && it->first < end; ++it) {
    const uint64_t from = std::max(at, it->first), to = std::min(end, it->first + it->second.size());
    if (from < to) std::memcpy(out + (from - at), it->second.data() + (from - it->first), size_t(to - from));
  }
}

uint64_t WrittenBytes::End() const {
  if (pieces_.empty()) return 0;
  const auto& [at, bytes] = *pieces_.rbegin();
  return at + bytes.size();
}

}  // namespace con

void OpenNumberedFile(const Str& name, int fileNumber, int recordLength) {
  int error = 0;
  bool ended = false;
  {
    con::FileTable& table = con::Files();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.files.find(fileNumber);
    if (!con::ValidNumber(fileNumber)) {
      error = 52;
    } else if (it != table.files.end() && !it->second.failed) {
      error = 55;
    } else {
      con::NumberedFile file;
      int held = 0;
      if (recordLength < 1 || recordLength > con::kMaxRecordLength) {
        error = 5;
      } else if (name.empty() || name.find('\0') != Str::npos) {
        error = 64;
      } else {
        file.recordLength = recordLength;
        error = con::OpenFile(name, name == table.readUnwritten, file, table.files);
        if (error == con::kEndedInWait) {
          ended = true;
          error = 0;
          con::RemoveIfMadeEmpty(file);
        } else if (error != 0 && name == table.faultRead) {
          std::swap(held, error);
        }
      }
      if (error != 0 || held != 0) {
        file = con::NumberedFile{};
        file.failed = true;
        file.held = held;
      } else if (name == table.faultRead) {
        table.faultRead.clear();
      }
      // An open the end cut short opens nothing.
      if (!ended) {
        file.name = name;
        table.files.insert_or_assign(fileNumber, std::move(file));
      }
    }
  }
  // The program ends meanwhile: the game thread goes with that end, which
  // waits for it no longer.
  if (ended) EndProgram();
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
      con::NumberedFile& file = it->second;
      // Bytes beyond the end read as zero bytes.
      out.assign(size_t(count), '\0');
      const uint64_t at = uint64_t(record - 1) * uint64_t(file.recordLength);
      if (!file.failed) {
        file.read = true;
        if (!con::ReadAt(file.fd.Get(), at, out)) {
          error = con::Report(file, con::ErrorFromErrno(errno));
          out.assign(size_t(count), '\0');
        }
        file.written.LayOver(at, out.data(), out.size());
      } else {
        table.faultRead = file.name;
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
      if (file.readOnly) {
        error = con::Report(file, file.refusal);
      } else if (!file.failed) {
        file.written.Put(uint64_t(record - 1) * uint64_t(file.recordLength), bytes);
      } else {
        // A held fault stays untold: the read before told it. The next open
        // of the name is told afresh.
        file.held = 0;
        if (table.faultRead == file.name) table.faultRead.clear();
      }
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
      if (!file.failed && file.written.Empty()) {
        if (file.read) table.readUnwritten = file.name;
      } else if (table.readUnwritten == file.name) {
        table.readUnwritten.clear();
      }
      error = con::Flush(file, table.unnamedTemporaries);
    }
  }
  if (error != 0) RaiseError(error);
}

namespace con {

int WriteBackAllFiles() {
  int error = 0;
  FileTable& table = Files();
  std::lock_guard<std::mutex> guard(table.mutex);
  std::map<int, NumberedFile> files;
  files.swap(table.files);
  for (auto& [number, file] : files) {
    const int e = Flush(file, table.unnamedTemporaries);
    if (error == 0) error = e;
  }
  return error;
}

void CloseAllFiles() {
  {
    // A restart: what the program read before it no longer counts.
    std::lock_guard<std::mutex> guard(Files().mutex);
    Files().readUnwritten.clear();
  }
  if (const int error = WriteBackAllFiles()) RaiseError(error);
}

}  // namespace con
