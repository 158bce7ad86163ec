// Writing a numbered file back when it closes.
//
// The usual way replaces the file whole: a new file in the same folder gets
// the old bytes (copied by the kernel, holes kept as holes), the records
// written on top, the old file's permission bits, and is flushed to the disk
// before it is renamed over the old one, so a kill, a full disk or a folder
// that refuses the write leaves the old file whole. The new file is made
// without a name and only named once it is complete (by name from the start
// where the file system cannot); a kill before the rename can still leave
// a named one behind, so an open removes such leftovers of this file
// (".<file>.save-XXXXXX", locked while a save writes them).
//
// A file with more than one hard link, or one whose folder refuses new
// files, is written in place instead and flushed, so that no link is split
// and a score the file itself could take is not lost.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

#include "console/files/files.h"
#include "console/host.h"

namespace con {
namespace {

constexpr int kMaxLinkHops = 40;
constexpr const char* kTempInfix = ".save-";
constexpr size_t kTempRandom = 6;
constexpr char kTempChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string TempName(const std::string& base) {
  unsigned char random[kTempRandom];
  if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
    const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    for (size_t i = 0; i < kTempRandom; ++i) random[i] = uint8_t((now >> (8 * i)) ^ uint64_t(getpid()) ^ i);
  }
  std::string name = "." + base + kTempInfix;
  for (unsigned char r : random) name += kTempChars[r % (sizeof kTempChars - 1)];
  return name;
}

bool WriteAllAt(int fd, const char* data, size_t size, uint64_t at) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, off_t(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= size_t(n);
    at += uint64_t(n);
  }
  return true;
}

bool WritePieces(int fd, const WrittenBytes& written) {
  for (const auto& [at, bytes] : written.Pieces())
    if (!WriteAllAt(fd, bytes.data(), bytes.size(), at)) return false;
  return true;
}

// Copies [at, at + size) between the same offsets of two files, by the
// kernel where it can, else through a small buffer.
bool CopyRange(int from, int to, off_t at, off_t size) {
  off_t in = at, out = at;
  const off_t end = at + size;
  while (in < end) {
    const ssize_t n = copy_file_range(from, &in, to, &out, size_t(std::min<off_t>(end - in, off_t(1) << 30)), 0);
    if (n > 0) continue;
    if (n == 0) return true;  // the file got shorter meanwhile
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
      return false;
    char buffer[1 << 16];
    while (in < end) {
      const ssize_t got = pread(from, buffer, size_t(std::min<off_t>(end - in, off_t(sizeof buffer))), in);
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (got == 0) return true;
      if (!WriteAllAt(to, buffer, size_t(got), uint64_t(in))) return false;
      in += got;
    }
  }
  return true;
}

// The first `size` bytes of one file into another, skipping holes.
bool CopyData(int from, int to, off_t size) {
  off_t at = 0;
  while (at < size) {
    off_t data = lseek(from, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) return true;  // only a hole is left
      data = at;                        // no hole support: all of it is data
    }
    if (data >= size) return true;
    off_t hole = lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (!CopyRange(from, to, data, hole - data)) return false;
    at = hole;
  }
  return true;
}

// The new file's content: the old bytes, the records written, the old
// file's permission bits; flushed. 0 or an errno.
int Fill(int temp, const NumberedFile& file, const struct stat& old) {
  const uint64_t size = std::max<uint64_t>(uint64_t(old.st_size), file.written.End());
  if (!CopyData(file.fd.Get(), temp, old.st_size) || ftruncate(temp, off_t(size)) != 0 ||
      !WritePieces(temp, file.written) || fchmod(temp, old.st_mode & 07777) != 0 || fsync(temp) != 0)
    return errno;
  return 0;
}

// A named temporary in the folder, locked while it lives so that another
// open does not take it for a leftover. Another open may take it between
// its making and its lock (it locks before it removes); one still under its
// name once locked is safe from every open, else a new one is made.
int CreateNamedTemp(int dir, const std::string& base, UniqueFd& fd, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TempName(base);
    fd.Reset(openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    int e = LockExclusive(fd.Get());
    struct stat mine {}, there {};
    if (e == 0 && fstat(fd.Get(), &mine) != 0) e = errno;
    if (e != 0) {
      unlinkat(dir, name.c_str(), 0);
      return e;
    }
    if (fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_ino == mine.st_ino &&
        there.st_dev == mine.st_dev)
      return 0;
  }
  return EEXIST;
}

// Gives a complete unnamed file a fresh name in the folder.
int NameTemp(int dir, int fd, const std::string& base, std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TempName(base);
    if (linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) continue;
    if (linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Replaces the file whole; 0 or an errno (the old file then stays as it was).
int Replace(const NumberedFile& file, const struct stat& old, bool unnamed) {
  const UniqueFd dir(open(file.target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return errno;
  int error = 0;
  std::string name;
  UniqueFd temp(unnamed ? openat(dir.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1);
  bool named = false;
  if (temp.Get() >= 0) {
    error = LockExclusive(temp.Get());
    if (error == 0) error = Fill(temp.Get(), file, old);
    if (error == 0) {
      named = NameTemp(dir.Get(), temp.Get(), file.target.base, name) == 0;
      if (!named) temp.Reset();  // it cannot be linked: make one by name instead
    }
  } else if (unnamed && (errno == EACCES || errno == EPERM)) {
    error = errno;
  }
  if (!named && error == 0) {
    error = CreateNamedTemp(dir.Get(), file.target.base, temp, name);
    if (error == 0) {
      named = true;
      error = Fill(temp.Get(), file, old);
    }
  }
  if (error == 0 && renameat(dir.Get(), name.c_str(), dir.Get(), file.target.base.c_str()) != 0) error = errno;
  if (error != 0) {
    if (named) unlinkat(dir.Get(), name.c_str(), 0);
    return error;
  }
  // The rename itself must reach the disk too.
  if (fsync(dir.Get()) != 0) return errno;
  return 0;
}

int WriteInPlace(const NumberedFile& file) {
  if (!WritePieces(file.fd.Get(), file.written) || fsync(file.fd.Get()) != 0) return errno;
  return 0;
}

bool IsTemporaryName(const std::string& entry, const std::string& base) {
  const std::string head = "." + base + kTempInfix;
  if (entry.size() != head.size() + kTempRandom || entry.compare(0, head.size(), head) != 0) return false;
  return entry.find_first_not_of(kTempChars, head.size()) == std::string::npos;
}

}  // namespace

int LockExclusive(int fd) {
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

int Host::LockFile(int fd, const Str& /*name*/, bool /*saving*/) { return LockExclusive(fd); }

int ResolveTarget(const std::string& name, FileTarget& target) {
  std::string path = name;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      break;  // a new file, or the end of a dangling link
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (hops == kMaxLinkHops) return ELOOP;
    std::string link(size_t(std::max<off_t>(st.st_size, PATH_MAX)) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (n == 0 || size_t(n) == link.size()) return ENOENT;
    link.resize(size_t(n));
    const std::string folder = FolderOf(path);
    path = link[0] == '/' || folder == "." ? link : folder + "/" + link;
  }
  const size_t slash = path.find_last_of('/');
  target.path = path;
  target.folder = FolderOf(path);
  target.base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (target.base.empty() || target.base == "." || target.base == "..") return EISDIR;
  return 0;
}

void RemoveStaleTemporaries(const FileTarget& target) {
  DIR* folder = opendir(target.folder.c_str());
  if (folder == nullptr) return;
  const int dir = dirfd(folder);
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name, target.base)) continue;
    // Only a plain file, never through a link, and only when no save
    // holds it.
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const UniqueFd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (fd.Get() < 0 || fstat(fd.Get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
      continue;
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    unlinkat(dir, name.c_str(), 0);
  }
  closedir(folder);
}

int WriteBack(const NumberedFile& file, bool unnamedTemporaries) {
  struct stat old {};
  if (fstat(file.fd.Get(), &old) != 0) return errno;
  if (old.st_nlink > 1) return WriteInPlace(file);
  const int e = Replace(file, old, unnamedTemporaries);
  // The folder takes no new file, but the file itself may take the records.
  if (e == EACCES || e == EPERM) return WriteInPlace(file);
  return e;
}

}  // namespace con
