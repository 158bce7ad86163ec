// Files: the numbered random-access files of the high-score table, the
// existence test, and whole-file reading for the loaders (file_bytes.h).
// This is the numbered files' part of the machine: the files open, by
// number. An open file lives in memory and is written back when it closes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace con {

struct NumberedFile {
  std::string path;
  int64_t recordLength = 0;
  std::string bytes;  // the whole file as it will be written back
  bool written = false;
  mode_t mode = 0644;
};

// Power-on drops what a previous run left open, unwritten.
struct FileTable {
  // The game thread opens and uses the files; a back end ending the
  // process closes them from its own thread.
  std::mutex mutex;
  std::map<int, NumberedFile> files;
};

// The files of the machine that is on (machine.cpp).
FileTable& Files();

// Writes back and closes every file (the end of a run, or a restart).
void CloseAllFiles();

}  // namespace con
