// Files: the numbered random-access files of the high-score table, the
// existence test, and whole-file reading for the loaders (file_bytes.h).
// This is the numbered files' part of the machine: the files open, by
// number. An open file keeps its descriptor and the file's lock (files.cpp);
// records are read from the disk as they are asked for, and the bytes
// written are held until the file closes, when they go back to the disk
// (file_save.cpp).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "console/files/unique_fd.h"

namespace con {

// The bytes written to an open file, by offset, in pieces that neither
// overlap nor touch. Memory goes with what was written, never with where.
class WrittenBytes {
 public:
  void Put(uint64_t at, const std::string& bytes);
  // Lays the written bytes of [at, at + size) over `out`.
  void LayOver(uint64_t at, char* out, size_t size) const;
  bool Empty() const { return pieces_.empty(); }
  uint64_t End() const;  // one past the last byte written, 0 when none
  const std::map<uint64_t, std::string>& Pieces() const { return pieces_; }

 private:
  std::map<uint64_t, std::string> pieces_;
};

// Where a name leads once its symbolic links are followed: the file that a
// save replaces, in the folder that holds it.
struct FileTarget {
  std::string path, folder, base;
};

struct NumberedFile {
  std::string name;  // as opened
  FileTarget target;
  UniqueFd fd;
  int64_t recordLength = 0;
  // The open failed and said so: the number stays quiet until it is closed.
  bool failed = false;
  // Opened for reading only; `refusal` is the error a write gets.
  bool readOnly = false;
  int refusal = 0;
  bool created = false;  // this open made the file
  bool faulted = false;  // an error of this open has been reported
  // A failed open's error held back (see files.cpp): dropped at the first
  // write, else told at the close.
  int held = 0;
  bool read = false;  // read from since it opened
  WrittenBytes written;
};

// Power-on drops what a previous run left open, unwritten.
struct FileTable {
  // The game thread opens and uses the files; a back end ending the
  // process closes them from its own thread.
  std::mutex mutex;
  std::map<int, NumberedFile> files;
  // The name of the last failed open that was read from: its fault has
  // been told, or will be at its close.
  std::string faultRead;
  // The name of a file read and closed unwritten since the program
  // (re)started: the next open of it is the save of what was read (a game
  // end reads the table, then saves it), whose entry an end during its
  // wait for the lock loses (Host::LockFile).
  std::string readUnwritten;
  // Saves make their new file without a name first; tests turn this off to
  // take the way of file systems that cannot.
  bool unnamedTemporaries = true;
};

// The files of the machine that is on (machine.cpp).
FileTable& Files();

// Writes back and closes every file; the numbered error of the first
// write-back that failed (0: none), reported to nobody.
int WriteBackAllFiles();
// The same at a restart, with the error raised as any other.
void CloseAllFiles();

// The numbered error for a failed system call.
int ErrorFromErrno(int e);

// file_save.cpp: an exclusive lock (waited for in the kernel), following
// the links of a name, the stale temporaries of killed saves, and writing
// an open file back. Each gives 0 or an errno.
int LockExclusive(int fd);
int ResolveTarget(const std::string& name, FileTarget& target);
void RemoveStaleTemporaries(const FileTarget& target);
int WriteBack(const NumberedFile& file, bool unnamedTemporaries);

}  // namespace con
