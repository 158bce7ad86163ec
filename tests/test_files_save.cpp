// Numbered random-access files: reading past the end, the numbered errors,
// what stands in the file's place (links, folders, pipes, devices, huge
// sparse files), refused permissions and a full disk, and saves that never
// leave a torn file or a stray one, even when the process is killed or
// processes save at once; and the failures of the calls that guard them.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "test_scores_support.h"
#include "tests/support/inspector.h"
#include "tests/support/stub_host.h"

namespace {

using namespace scores_test;

const std::string kName = "records.dat";
const std::string kScores = kHighScoreFile;
constexpr uid_t kNobody = 65534;

// Saves take the way of file systems that cannot make unnamed files.
bool gNamedTemporaries = false;

// A session whose saves go the way the test asks.
struct Session : con::HeadlessSession {
  Session() { con::Files().unnamedTemporaries = !gNamedTemporaries; }
};

// Runs a test's body for both ways of making the new file.
template <class Body>
void BothWays(Body body) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
    gNamedTemporaries = named;
    body();
  }
  gNamedTemporaries = false;
}

std::vector<int> ErrorCodes(const con::HeadlessSession& s) {
  std::vector<int> codes;
  for (const auto& e : s.Errors()) codes.push_back(e.code);
  return codes;
}

// Writes five 25-byte records of one letter.
void SaveFive(char letter) {
  OpenNumberedFile(kName, 1, 25);
  for (int n = 1; n <= 5; ++n) PutBytes(1, n, std::string(25, letter));
  CloseNumberedFile(1);
}

std::vector<std::string> FolderEntries(const std::string& folder = ".") {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void ClearFolder() {
  chmod(".", 0755);
  for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// The table before and after a game end that enters 004250 as ABC.
const std::string kOld = Record("01", "AAA", "000500", "01-02-25") + Record("02", "BBB", "000400", "01-02-25") +
                         Record("03", "CCC", "000300", "01-02-25") + Record("04", "DDD", "000200", "01-02-25") +
                         Record("05", "EEE", "000100", "01-02-25");
const std::string kNew = Record("01", "ABC", "004250", "10-31-26") + Record("02", "AAA", "000500", "01-02-25") +
                         Record("03", "BBB", "000400", "01-02-25") + Record("04", "CCC", "000300", "01-02-25") +
                         Record("05", "DDD", "000200", "01-02-25");
const std::string kFirst = [] {
  std::string s = Record("01", "ABC", "004250", "10-31-26");
  for (int n = 2; n <= 5; ++n) s += "0" + std::to_string(n) + std::string(23, ' ');
  return s;
}();

struct GameEnd {
  std::vector<int> codes;  // the dialogs, in order
  std::string read;        // the five records as the table showed them
};

// The high-score file's part of a game end in a session: the read, and the
// save with the initials ABC when the score enters; `afterRead` runs between
// the two.
GameEnd GameEndIn(con::HeadlessSession& s, const std::string& score = "004250",
                  const std::function<void()>& afterRead = [] {}) {
  GameEnd end;
  const size_t before = s.Errors().size();
  ClearGameVariables();
  G.Score = score;
  s.Run([&] {
    HighScoreTable t;
    ReadHighScores(t);
    for (int n = 1; n <= 5; ++n) end.read += t.EntryLine[n];
    afterRead();
    if (ParseNumber(G.Score) <= ParseNumber(t.EntryScore[5])) return;
    InsertScore(t);
    t.Initials = "ABC";
    SaveHighScores(t);
  });
  const std::vector<int> codes = ErrorCodes(s);
  end.codes.assign(codes.begin() + std::ptrdiff_t(before), codes.end());
  return end;
}

// A game end with the score 004250 in a session of its own.
GameEnd PlayGameEnd() {
  Session s;
  return GameEndIn(s);
}

std::string ErrorsText(const std::vector<int>& codes) {
  std::ostringstream out;
  out << "errors:";
  for (int c : codes) out << ' ' << c;
  return out.str();
}

// A game end's dialogs and what it left, as text, so that a mismatch reads
// plainly: the folder's entries and the high-score file's content (old,
// new, first, none).
std::string Summary(const std::vector<int>& codes, const std::vector<std::string>& entries, const std::string& file) {
  std::ostringstream out;
  out << ErrorsText(codes) << " | folder:";
  for (const auto& name : entries) out << ' ' << name;
  out << " | file: " << file;
  return out.str();
}

std::string SummaryOnDisk(const std::vector<int>& codes) {
  std::string file = "none";
  if (fs::exists(kScores)) {
    const std::string now = ReadAll(kScores);
    file = now == kOld ? "old" : now == kNew ? "new" : now == kFirst ? "first" : std::to_string(now.size()) + " bytes";
  }
  return Summary(codes, FolderEntries(), file);
}

// Runs `body(i)` in `count` child processes that start together, once all
// are forked, while the parent runs `lead`; gives back the text each
// returned ("died" when it did not finish).
std::vector<std::string> InChildren(int count, const std::function<std::string(int)>& body,
                                    const std::function<void()>& lead = [] {}) {
  int gate[2];
  if (pipe(gate) != 0) return std::vector<std::string>(size_t(count), "no pipe");
  std::vector<pid_t> pids;
  std::vector<int> outs;
  for (int i = 0; i < count; ++i) {
    int out[2];
    if (pipe(out) != 0) break;
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      close(out[0]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      const std::string text = body(i);
      const bool sent = write(out[1], text.data(), text.size()) == ssize_t(text.size());
      _exit(sent ? 0 : 1);
    }
    close(out[1]);
    pids.push_back(pid);
    outs.push_back(out[0]);
  }
  close(gate[0]);
  close(gate[1]);  // the start
  lead();
  std::vector<std::string> texts(size_t(count), "no child");
  for (size_t i = 0; i < pids.size(); ++i) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(outs[i], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(outs[i]);
    int status = 0;
    waitpid(pids[i], &status, 0);
    texts[i] = !WIFEXITED(status) || WEXITSTATUS(status) != 0 ? "died: " + text : text;
  }
  return texts;
}

std::string InChild(const std::function<std::string()>& body) {
  return InChildren(1, [&](int) { return body(); })[0];
}

// Keeps child processes in step, led by the parent (InChildren's `lead`):
// a child's Meet returns once every child has met as often, or false once
// one of them is gone, so that no child waits for ever on a dead one.
class Lockstep {
 public:
  explicit Lockstep(int count) : up_(size_t(count)), down_(size_t(count)) {
    for (size_t i = 0; i < up_.size(); ++i) EXPECT_TRUE(pipe(up_[i].data()) == 0 && pipe(down_[i].data()) == 0);
  }
  // First in child i: it keeps its own two ends alone, so that the parent
  // sees its end.
  void Join(int i) {
    for (size_t j = 0; j < up_.size(); ++j) {
      close(up_[j][0]);
      close(down_[j][1]);
      if (j == size_t(i)) continue;
      close(up_[j][1]);
      close(down_[j][0]);
    }
  }
  bool Meet(int i) {
    char c = 1;
    return write(up_[size_t(i)][1], &c, 1) == 1 && read(down_[size_t(i)][0], &c, 1) == 1;
  }
  // In the parent: round after round, until the children end or one is gone.
  void Lead() {
    for (size_t i = 0; i < up_.size(); ++i) {
      close(up_[i][1]);
      close(down_[i][0]);
    }
    for (bool all = true; all;) {
      char c = 1;
      for (const auto& up : up_) all = read(up[0], &c, 1) == 1 && all;
      for (const auto& down : down_) all = all && write(down[1], &c, 1) == 1;
    }
    for (size_t i = 0; i < up_.size(); ++i) {
      close(up_[i][0]);
      close(down_[i][1]);
    }
  }

 private:
  std::vector<std::array<int, 2>> up_, down_;
};

// Root passes every permission check: the child goes on as nobody, owning
// the folder and what is in it.
void BecomeNobody() {
  if (geteuid() != 0) return;
  for (const auto& e : fs::directory_iterator(".")) lchown(e.path().c_str(), kNobody, kNobody);
  if (chown(".", kNobody, kNobody) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
}

class NumberedFiles : public InFreshFolder {};

// For the loops of many saves: every save flushes to the disk, and on a busy
// disk the flushes alone would take most of the suite's time. A kill or a
// wrong byte shows the same in memory.
class NumberedFilesInMemory : public InFreshFolder {
  fs::path Base() const override {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                              : fs::temp_directory_path();
  }
};

TEST_F(NumberedFiles, ReadsZerosPastTheEndAndNeverShortens) {
  con::HeadlessSession s;
  WriteAll(kName, "0123456789");
  OpenNumberedFile(kName, 1, 4);
  EXPECT_EQ(GetBytes(1, 1, 4), "0123");
  EXPECT_EQ(GetBytes(1, 3, 4), std::string("89\0\0", 4));
  EXPECT_EQ(GetBytes(1, 9, 4), std::string(4, '\0'));
  OpenNumberedFile(kName, 2, 32767);
  EXPECT_EQ(GetBytes(2, int64_t(1) << 40, 4), std::string(4, '\0'));  // past any file there can be
  CloseNumberedFile(2);
  PutBytes(1, 2, "ab");
  CloseNumberedFile(1);
  EXPECT_EQ(ReadAll(kName), "0123ab6789");

  // A record past the end fills the gap with zero bytes.
  OpenNumberedFile(kName, 1, 4);
  PutBytes(1, 4, "xyzw");
  CloseNumberedFile(1);
  EXPECT_EQ(ReadAll(kName), std::string("0123ab6789\0\0xyzw", 16));
  EXPECT_TRUE(s.Errors().empty());
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{kName});
}

TEST_F(NumberedFiles, OpeningCreatesAndReadingRewritesNothing) {
  con::HeadlessSession s;
  OpenNumberedFile("new.dat", 2, 25);
  CloseNumberedFile(2);
  EXPECT_TRUE(fs::exists("new.dat"));
  EXPECT_EQ(fs::file_size("new.dat"), 0u);

  WriteAll(kName, "keep me");
  const struct stat before = StatOf(kName);
  OpenNumberedFile(kName, 1, 25);
  GetBytes(1, 1, 25);
  CloseNumberedFile(1);
  EXPECT_EQ(StatOf(kName).st_ino, before.st_ino);  // not replaced
  EXPECT_TRUE(s.Errors().empty());
}

// Records written and read at random, over files of random lengths, against
// the bytes they must give: reads see the writes of the same open, and a
// close leaves exactly the old bytes with the records written over them.
TEST_F(NumberedFilesInMemory, RecordsMatchAPlainCopyOfTheFile) {
  con::HeadlessSession s;
  std::mt19937 random(2026);
  auto pick = [&](int lo, int hi) { return int(random() % unsigned(hi - lo + 1)) + lo; };
  for (int round = 0; round < 40; ++round) {
    std::string model(size_t(pick(0, 300)), '\0');
    for (char& c : model) c = char(pick(0, 255));
    WriteAll(kName, model);
    const int length = pick(1, 40);
    for (int open = 0; open < 3; ++open) {
      OpenNumberedFile(kName, 1, length);
      for (int op = 0; op < 30; ++op) {
        const int record = pick(1, 12);
        const size_t at = size_t(record - 1) * size_t(length);
        if (random() % 2) {
          std::string bytes(size_t(pick(0, 2 * length)), '\0');
          for (char& c : bytes) c = char(pick(0, 255));
          PutBytes(1, record, bytes);
          if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), '\0');
          model.replace(at, bytes.size(), bytes);
        } else {
          const int count = pick(0, 2 * length);
          std::string want(size_t(count), '\0');
          if (at < model.size()) want.replace(0, std::min(want.size(), model.size() - at), model, at, size_t(count));
          ASSERT_EQ(GetBytes(1, record, count), want) << "round " << round << ", record " << record;
        }
      }
      CloseNumberedFile(1);
      ASSERT_EQ(ReadAll(kName), model) << "round " << round;
    }
  }
  EXPECT_TRUE(s.Errors().empty());
}

TEST_F(NumberedFiles, MistakesAreNumberedErrors) {
  fs::create_directory("folder");
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<int> codes;
  };
  const std::vector<Case> cases = {
      {"read from a closed file", [] { GetBytes(3, 1, 25); }, {52}},
      {"write to a closed file", [] { PutBytes(3, 1, "x"); }, {52}},
      {"file number 0", [] { OpenNumberedFile(kName, 0, 25); }, {52}},
      {"opened twice", [] { OpenNumberedFile(kName, 1, 25); OpenNumberedFile(kName, 1, 25); }, {55}},
      {"no such folder", [] { OpenNumberedFile("missing/x.dat", 4, 25); }, {76}},
      {"a folder", [] { OpenNumberedFile("folder", 5, 25); }, {75}},
      {"record 0", [] { OpenNumberedFile("r.dat", 6, 25); GetBytes(6, 0, 25); }, {5}},
      // One dialog for a failed open, none for what is done with its number
      // until it closes; then it may be opened again.
      {"after a failed open",
       [] {
         OpenNumberedFile("folder", 7, 25);
         if (GetBytes(7, 1, 25) != std::string(25, '\0')) RaiseError(99);
         PutBytes(7, 1, "x");
         OpenNumberedFile(kName, 7, 25);
         CloseNumberedFile(7);
       },
       {75}},
  };
  for (const Case& c : cases) {
    con::HeadlessSession s;
    s.Run(c.act);
    EXPECT_EQ(ErrorCodes(s), c.codes) << c.name;
  }
}

// What stands in the high-score file's place, through a whole game end.
TEST_F(NumberedFiles, WhatStandsInTheFilesPlace) {
  constexpr off_t k4GB = off_t(4) << 30;
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<int> codes;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"a plain file", [] { WriteAll(kScores, kOld); }, {}, [] { EXPECT_EQ(ReadAll(kScores), kNew); }},
      {"a link to a plain file",
       [] {
         fs::create_directory("real");
         WriteAll("real/scores.dat", kOld);
         fs::create_symlink("real/scores.dat", kScores);
       },
       {},
       [] {
         EXPECT_TRUE(fs::is_symlink(kScores));
         EXPECT_EQ(ReadAll("real/scores.dat"), kNew);
         EXPECT_EQ(FolderEntries("real"), std::vector<std::string>{"scores.dat"});
       }},
      // The second link is relative to its own folder, not to ours.
      {"a link to a link in another folder",
       [] {
         fs::create_directory("real");
         WriteAll("real/scores.dat", kOld);
         fs::create_symlink("scores.dat", "real/link.dat");
         fs::create_symlink("real/link.dat", kScores);
       },
       {},
       [] {
         EXPECT_TRUE(fs::is_symlink("real/link.dat"));
         EXPECT_EQ(ReadAll("real/scores.dat"), kNew);
         EXPECT_EQ(FolderEntries("real"), (std::vector<std::string>{"link.dat", "scores.dat"}));
       }},
      {"a dangling link into a folder",
       [] {
         fs::create_directory("real");
         fs::create_symlink("real/scores.dat", kScores);
       },
       {},
       [] {
         EXPECT_TRUE(fs::is_symlink(kScores));
         EXPECT_EQ(ReadAll("real/scores.dat"), kFirst);
       }},
      {"a dangling link into no folder", [] { fs::create_symlink("gone/scores.dat", kScores); }, {76},
       [] {
         EXPECT_TRUE(fs::is_symlink(kScores));
         EXPECT_FALSE(fs::exists("gone"));
       }},
      {"a link to itself", [] { fs::create_symlink(kScores, kScores); }, {75},
       [] { EXPECT_TRUE(fs::is_symlink(kScores)); }},
      {"a folder", [] { fs::create_directory(kScores); }, {75},
       [] { EXPECT_TRUE(fs::is_empty(kScores)); }},
      // One fault, one dialog: the save is not told again what the read was.
      {"a pipe", [] { ASSERT_EQ(mkfifo(kScores.c_str(), 0644), 0); }, {75},
       [] { EXPECT_TRUE(S_ISFIFO(StatOf(kScores).st_mode)); }},
      {"a link to /dev/zero", [] { fs::create_symlink("/dev/zero", kScores); }, {75},
       [] { EXPECT_TRUE(fs::is_symlink(kScores)); }},
      {"a socket",
       [] {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strcpy(address.sun_path, kScores.c_str());
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(fd);
       },
       {75}, [] { EXPECT_TRUE(S_ISSOCK(StatOf(kScores).st_mode)); }},
      // 4 GB, nearly all of it a hole, with a last byte to keep.
      {"a sparse file of 4 GB",
       [=] {
         WriteAll(kScores, kOld);
         const int fd = open(kScores.c_str(), O_WRONLY);
         ASSERT_EQ(pwrite(fd, "Z", 1, k4GB - 1), 1);
         close(fd);
       },
       {},
       [=] {
         const struct stat st = StatOf(kScores);
         EXPECT_EQ(st.st_size, k4GB);
         EXPECT_LT(st.st_blocks * 512, 1 << 20) << "saved dense";
         std::ifstream in(kScores, std::ios::binary);
         std::string head(125, '\0');
         in.read(head.data(), 125);
         EXPECT_EQ(head, kNew);
         in.seekg(k4GB - 1);
         EXPECT_EQ(in.get(), 'Z');
       }},
      {"a file with a second hard link",
       [] {
         WriteAll(kScores, kOld);
         fs::create_hard_link(kScores, "copy.dat");
       },
       {},
       [] {
         EXPECT_EQ(ReadAll(kScores), kNew);
         EXPECT_EQ(ReadAll("copy.dat"), kNew);
         EXPECT_EQ(StatOf(kScores).st_ino, StatOf("copy.dat").st_ino);
       }},
      {"a file with its own permission bits",
       [] {
         WriteAll(kScores, kOld);
         chmod(kScores.c_str(), 0604);
       },
       {},
       [] {
         EXPECT_EQ(ReadAll(kScores), kNew);
         EXPECT_EQ(StatOf(kScores).st_mode & 07777, 0604u);
       }},
  };
  BothWays([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ClearFolder();
      c.setUp();
      const GameEnd end = PlayGameEnd();
      EXPECT_EQ(end.codes, c.codes);
      c.check();
      for (const auto& name : FolderEntries()) EXPECT_EQ(name.find(".save-"), std::string::npos) << name;
    }
  });
}

// One fault of the file makes one dialog a game end, whether the score
// enters or not and whatever the file turns into between the read and the
// save; a save that fails on its own says so every time.
TEST_F(NumberedFiles, OneFaultOneDialogAGameEnd) {
  struct Case {
    const char* name;
    std::function<void()> setUp, afterRead;
    std::vector<std::string> scores;  // a game end each, in one session
    std::vector<std::vector<int>> codes;
  };
  const std::string in = "004250", out = "000000";
  auto toPipe = [] {
    fs::remove(kScores);
    ASSERT_EQ(mkfifo(kScores.c_str(), 0644), 0);
  };
  auto same = [] {};
  const std::vector<Case> cases = {
      {"a pipe", toPipe, same, {in, in, out, out, in}, {{75}, {75}, {75}, {75}, {75}}},
      {"a pipe, then a dangling link into no folder", toPipe,
       [] {
         fs::remove(kScores);
         fs::create_symlink("gone/scores.dat", kScores);
       },
       {in}, {{75}}},
      {"a plain file, then a pipe", [] { WriteAll(kScores, kOld); }, toPipe, {in, in}, {{75}, {75}}},
      {"a folder", [] { fs::create_directory(kScores); }, same, {in, in}, {{75}, {75}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFolder();
    c.setUp();
    Session s;
    std::vector<std::vector<int>> codes;
    for (const std::string& score : c.scores) codes.push_back(GameEndIn(s, score, c.afterRead).codes);
    EXPECT_EQ(codes, c.codes);
  }
}

// 4 GB of file, read and saved: memory use stays where it was.
TEST_F(NumberedFiles, AHugeFileTakesNoMemory) {
  WriteAll(kScores, kOld);
  ASSERT_EQ(truncate(kScores.c_str(), off_t(4) << 30), 0);
  PlayGameEnd();  // the session's own memory, once
  // The peak resident size, reset to the present one when the system lets us.
  auto peakKb = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = peakKb();
  const GameEnd end = PlayGameEnd();
  const long grown = peakKb() - before;
  EXPECT_TRUE(end.codes.empty());
  EXPECT_EQ(fs::file_size(kScores), uint64_t(4) << 30);
  EXPECT_LT(grown, 4096) << "peak resident size grew by " << grown << " KB";
  RecordProperty("peak_rss_growth_kb", int(grown));
}

// Files and folders that refuse the player; the child plays as nobody.
TEST_F(NumberedFiles, RefusedPermissions) {
  struct Case {
    const char* name;
    std::function<void()> setUp;  // in the child, before it becomes nobody
    int folderMode;
    std::vector<int> codes;
    std::string after;  // the file afterwards: old, new, first or none
    bool tableShown;    // the read showed the stored table
  };
  const std::vector<Case> cases = {
      {"a read-only file", [] { WriteAll(kScores, kOld), chmod(kScores.c_str(), 0444); }, 0755, {70}, "old", true},
      {"an unreadable file", [] { WriteAll(kScores, kOld), chmod(kScores.c_str(), 0); }, 0755, {70}, "old",
       false},
      // Written in place: the score is kept.
      {"a folder that refuses new files", [] { WriteAll(kScores, kOld); }, 0555, {}, "new", true},
      {"a read-only file in such a folder", [] { WriteAll(kScores, kOld), chmod(kScores.c_str(), 0444); }, 0555,
       {70}, "old", true},
      {"no file, and a folder that refuses one", [] {}, 0555, {70}, "none", false},
  };
  BothWays([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ClearFolder();
      const std::string seen = InChild([&] {
        c.setUp();
        BecomeNobody();
        chmod(".", mode_t(c.folderMode));
        const GameEnd end = PlayGameEnd();
        chmod(".", 0755);
        chmod(kScores.c_str(), 0644);  // to read what is there now
        return SummaryOnDisk(end.codes) + (end.read == kOld ? " | shown" : "");
      });
      std::vector<std::string> entries;
      if (c.after != "none") entries.push_back(kScores);
      EXPECT_EQ(seen, Summary(c.codes, entries, c.after) + (c.tableShown ? " | shown" : ""));
    }
  });
}

// Writes `text` to a file that takes it in one write (/proc/self/uid_map).
bool WriteOnce(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  const bool written = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
  if (fd >= 0) close(fd);
  return written;
}

// A tiny tmpfs over `folder`, entered, in a mount namespace of the child's
// own. Root makes one as it is; anybody else in a user namespace of their
// own, where the system gives them one, staying themselves there so that
// the files they make are theirs.
bool EnterTinyDisk(const std::string& folder) {
  if (unshare(CLONE_NEWNS) != 0) {
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteOnce("/proc/self/uid_map", uid + " " + uid + " 1") ||
        !WriteOnce("/proc/self/setgroups", "deny") || !WriteOnce("/proc/self/gid_map", gid + " " + gid + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0 && chdir(folder.c_str()) == 0;
}

// A save that runs out of room keeps the old file, or leaves nothing when
// there was none, and says so once. A real full disk is a tiny tmpfs (where
// no mount namespace can be had, those cases are skipped); a file-size limit
// stops a write part-way anywhere.
TEST_F(NumberedFiles, OutOfRoom) {
  struct Case {
    const char* name;
    bool tmpfs;  // else a file-size limit
    bool oldFile;
  };
  const std::vector<Case> cases = {
      {"a full disk, no file", true, false},
      {"a full disk, an old file", true, true},
      {"a size limit, no file", false, false},
      {"a size limit, an old file", false, true},
  };
  const std::string folder = fs::current_path().string();
  bool skipped = false;
  BothWays([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ClearFolder();
      const std::string seen = InChild([&]() -> std::string {
        if (c.tmpfs && !EnterTinyDisk(folder)) return "skip";
        if (c.oldFile) WriteAll(kScores, kOld);
        if (c.tmpfs) {
          // Fill every block.
          const int fd = open("filler", O_WRONLY | O_CREAT, 0644);
          const std::string block(4096, 'f');
          while (write(fd, block.data(), block.size()) > 0) {
          }
          close(fd);
        } else {
          signal(SIGXFSZ, SIG_IGN);
          const rlimit limit{60, 60};
          setrlimit(RLIMIT_FSIZE, &limit);
        }
        return SummaryOnDisk(PlayGameEnd().codes);
      });
      if (seen == "skip") {
        skipped = true;
        continue;
      }
      std::vector<std::string> entries;
      if (c.tmpfs) entries.push_back("filler");
      if (c.oldFile) entries.push_back(kScores);
      EXPECT_EQ(seen, Summary({61}, entries, c.oldFile ? "old" : "none"));
    }
  });
  if (skipped) GTEST_SKIP() << "no mount namespace for a tiny disk: the full-disk cases did not run";
}

// From now on, on this thread, system call `call` fails with `error`; with
// an argument given, only where its argument `index` has that value.
bool FailSystemCall(long call, int error, std::optional<std::pair<unsigned, uint32_t>> argument = {}) {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  constexpr uint32_t kArch = 0;  // no filter here
#endif
  if (kArch == 0) return false;
  // Each match jumps over the next statement, which lets the call through.
  const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      allow,
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(call), 1, 0),
      allow,
  };
  if (argument) {
    // The argument's low half, all that descriptors and commands use.
    const auto at = uint32_t(offsetof(seccomp_data, args) + 8 * argument->first);
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, argument->second, 1, 0));
    program.push_back(allow);
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA)));
  const sock_fprog filter{uint16_t(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The descriptor the next open will get.
int NextDescriptor() {
  const int fd = open("/", O_RDONLY | O_CLOEXEC);
  close(fd);
  return fd;
}

// The calls that keep a save safe are checked like the rest: a lock that
// cannot be taken fails the save before anything is replaced, a folder that
// cannot be flushed says that the new file may not last, and an open whose
// flags cannot be set fails.
TEST_F(NumberedFiles, FailedSafeguardsAreErrors) {
  struct Case {
    const char* name;
    std::function<bool()> beforeOpen, beforeClose;
    std::string after;  // the file afterwards: old or new
  };
  auto none = [] { return true; };
  const std::vector<Case> cases = {
      {"no lock", [] { return FailSystemCall(SYS_flock, ENOLCK); }, none, "old"},
      // Replace opens the folder first.
      {"no flush of the folder", none,
       [] { return FailSystemCall(SYS_fsync, EIO, std::pair{0u, uint32_t(NextDescriptor())}); }, "new"},
      {"no flags", [] { return FailSystemCall(SYS_fcntl, EIO, std::pair{1u, uint32_t(F_SETFL)}); }, none, "old"},
  };
  bool skipped = false;
  BothWays([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ClearFolder();
      WriteAll(kScores, kOld);
      const std::string seen = InChild([&]() -> std::string {
        Session s;
        if (!c.beforeOpen()) return "skip";
        OpenNumberedFile(kScores, 1, 25);
        PutBytes(1, 1, kNew);
        if (!c.beforeClose()) return "skip";
        CloseNumberedFile(1);
        return SummaryOnDisk(ErrorCodes(s));
      });
      if (seen == "skip") {
        skipped = true;
        continue;
      }
      EXPECT_EQ(seen, Summary({57}, {kScores}, c.after));
    }
  });
  if (skipped) GTEST_SKIP() << "no system call filter here: some cases did not run";
}

// Leftovers of killed saves go at the next open, but only plain files with
// this file's temporary name, and none that a save is still writing.
TEST_F(NumberedFiles, StaleTemporariesGoAtOpen) {
  WriteAll(kName, "old");
  WriteAll("victim", "v");
  const std::vector<std::string> kept = {
      ".records.dat.save-Ab1",   ".records.dat.save-Ab12345", ".records.dat.save-Ab12_x", ".other.dat.save-Ab1234",
      "records.dat.save-Ab1234", ".records.dat.save-Link00",  ".records.dat.save-Dir000", ".records.dat.save-Held00"};
  const std::vector<std::string> gone = {".records.dat.save-Ab1234", ".records.dat.save-zZ0099"};
  for (const auto& name : kept) WriteAll(name, "x");
  for (const auto& name : gone) WriteAll(name, "x");
  fs::remove(".records.dat.save-Link00");
  fs::create_symlink("victim", ".records.dat.save-Link00");
  fs::remove(".records.dat.save-Dir000");
  fs::create_directory(".records.dat.save-Dir000");
  const int held = open(".records.dat.save-Held00", O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  con::HeadlessSession s;
  OpenNumberedFile(kName, 1, 25);
  CloseNumberedFile(1);
  close(held);
  std::vector<std::string> want = kept;
  want.push_back(kName);
  want.push_back("victim");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(FolderEntries(), want);
  EXPECT_EQ(ReadAll("victim"), "v");
  EXPECT_TRUE(s.Errors().empty());
}

// Saves killed at random moments, `rounds` times: the file is always the
// old one or the new one. Gives the temporaries seen left behind before the
// next open.
int KillSaves(int rounds) {
  const std::string tail = "TAIL";
  const std::string a = std::string(125, 'A') + tail, b = std::string(125, 'B') + tail;
  WriteAll(kName, a);
  std::mt19937 random(12345);
  int strays = 0;
  for (int round = 0; round < rounds; ++round) {
    int progress[2];
    EXPECT_EQ(pipe(progress), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(progress[0]);
      Session s;
      s.Run([&] {
        for (int i = 0;; ++i) {
          SaveFive(i % 2 ? 'B' : 'A');
          const char c = 1;
          if (write(progress[1], &c, 1) != 1) break;
        }
      });
      _exit(0);
    }
    close(progress[1]);
    // Let a few saves finish, then kill at a random moment of the next.
    const int saves = int(random() % 3);
    char c;
    for (int i = 0; i < saves; ++i) EXPECT_EQ(read(progress[0], &c, 1), 1);
    const auto spin = unsigned(random() % 400000);
    std::atomic<unsigned> sink{0};
    for (unsigned i = 0; i < spin; ++i) sink.store(i, std::memory_order_relaxed);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(progress[0]);

    const std::string now = ReadAll(kName);
    if (now != a && now != b) {
      ADD_FAILURE() << "round " << round << ": " << now.size() << " bytes";
      break;
    }
    for (const auto& name : FolderEntries()) strays += name != kName;
  }
  // The next run's open takes the leftovers away.
  Session s;
  OpenNumberedFile(kName, 1, 25);
  CloseNumberedFile(1);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{kName});
  return strays;
}

TEST_F(NumberedFilesInMemory, KillDuringSavesLeavesOldOrNew) {
  struct Way {
    bool named;
    int rounds;
  };
  for (const Way way : {Way{false, 1000}, Way{true, 300}}) {
    SCOPED_TRACE(way.named ? "named temporaries" : "unnamed temporaries");
    gNamedTemporaries = way.named;
    const auto start = std::chrono::steady_clock::now();
    const int strays = KillSaves(way.rounds);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string way_name = way.named ? "named" : "unnamed";
    RecordProperty("kills_" + way_name, way.rounds);
    RecordProperty("strays_before_the_next_open_" + way_name, strays);
    std::cout << way.rounds << " killed saves (" << way_name << " temporaries) in " << seconds
              << " s; temporaries left until the next open: " << strays << "\n";
  }
  gNamedTemporaries = false;
}

// Processes saving one file at once, a fixed number of times each: no save
// is lost to another's clean-up of stale temporaries, and the folder then
// holds the file alone, whole.
TEST_F(NumberedFilesInMemory, ConcurrentSavesLoseNothing) {
  constexpr int kProcesses = 3, kSaves = 1000;
  BothWays([&] {
    ClearFolder();
    const std::vector<std::string> seen = InChildren(kProcesses, [](int i) {
      Session s;
      s.Run([&] {
        for (int n = 0; n < kSaves; ++n) SaveFive(char('A' + i));
      });
      return ErrorsText(ErrorCodes(s));
    });
    for (const std::string& text : seen) EXPECT_EQ(text, ErrorsText({}));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{kName});
    const std::string now = ReadAll(kName);
    EXPECT_TRUE(now.size() == 125 && now.find_first_not_of(now[0]) == std::string::npos) << now;
  });
}

// Game ends in processes at once, in rounds in which every process reads
// the table before any saves, as two players typing their initials do; the
// scores rise, so that most of them enter. The five best of all stand.
TEST_F(NumberedFilesInMemory, ConcurrentGameEndsKeepTheTopFive) {
  constexpr int kProcesses = 3, kRounds = 300;
  auto score = [](int k) {
    const std::string digits = std::to_string(k);
    return std::string(6 - digits.size(), '0') + digits;
  };
  Lockstep step(kProcesses);
  const std::vector<std::string> seen = InChildren(
      kProcesses,
      [&](int i) {
        step.Join(i);
        Session s;
        std::vector<int> codes;
        bool inStep = true;
        for (int round = 0; round < kRounds; ++round) {
          const GameEnd end = GameEndIn(s, score(round * kProcesses + i + 1), [&] { inStep = step.Meet(i) && inStep; });
          codes.insert(codes.end(), end.codes.begin(), end.codes.end());
        }
        return ErrorsText(codes) + (inStep ? "" : " | out of step");
      },
      [&] { step.Lead(); });
  for (const std::string& text : seen) EXPECT_EQ(text, ErrorsText({}));
  const std::string now = ReadAll(kScores);
  ASSERT_EQ(now.size(), 125u);
  std::string stored, best;
  for (int n = 0; n < 5; ++n) {
    stored += now.substr(size_t(n) * 25 + 9, 6) + " ";
    best += score(kProcesses * kRounds - n) + " ";
  }
  EXPECT_EQ(stored, best);
}

// A host that watches the locks the opens take, and can have the program
// end while one waits.
struct LockWatch : StubHost {
  struct Ended {};
  std::vector<bool> saving;  // each lock's `saving`
  bool endInWait = false;
  std::vector<int> errors;
  bool ReportError(int code, const char*) override {
    errors.push_back(code);
    return true;
  }
  [[noreturn]] void EndProgram() override { throw Ended{}; }
  int LockFile(int fd, const Str& name, bool save) override {
    saving.push_back(save);
    return endInWait ? ECANCELED : Host::LockFile(fd, name, save);
  }
};

class FileLocks : public InFreshFolder {
 protected:
  void SetUp() override {
    InFreshFolder::SetUp();
    con::InstallHost(&host_);
  }
  void TearDown() override {
    con::InstallHost(nullptr);
    InFreshFolder::TearDown();
  }
  LockWatch host_;
};

// A game end reads the table and closes it unwritten, then opens it again
// to save: only that open is a save, until the program restarts.
TEST_F(FileLocks, TheOpenAfterAnUnwrittenReadIsTheSave) {
  OpenNumberedFile(kName, 1, 25);
  GetBytes(1, 1, 25);
  CloseNumberedFile(1);
  SaveFive('a');  // a save: what was read is written
  OpenNumberedFile(kName, 1, 25);
  CloseNumberedFile(1);
  OpenNumberedFile(kName, 1, 25);
  GetBytes(1, 1, 25);
  CloseNumberedFile(1);
  ClearVariables();  // the restart of a replay
  OpenNumberedFile(kName, 1, 25);
  CloseNumberedFile(1);
  EXPECT_EQ(host_.saving, (std::vector<bool>{false, true, false, false, false}));
  EXPECT_TRUE(host_.errors.empty());
}

// The program ends while an open waits for the lock: the open gives up and
// the game thread goes with the end; nothing is opened, and a file the open
// made is taken away again.
TEST_F(FileLocks, AnEndDuringTheWaitOpensNothing) {
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "the file there" : "no file");
    if (existed) WriteAll(kName, "");
    host_.endInWait = true;
    EXPECT_THROW(OpenNumberedFile(kName, 1, 25), LockWatch::Ended);
    host_.endInWait = false;
    EXPECT_EQ(fs::exists(kName), existed);
    GetBytes(1, 1, 25);
    EXPECT_EQ(host_.errors, std::vector<int>{52});  // no such file number
    host_.errors.clear();
    EXPECT_EQ(con::WriteBackAllFiles(), 0);
    fs::remove(kName);
  }
}

}  // namespace
