// Numbered random-access files: reading past the end, the numbered errors,
// and saves that never leave a torn file, whether the folder refuses the
// write, the write itself fails, or the process is killed half-way.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>

#include "test_scores_support.h"

namespace {

using namespace scores_test;

const std::string kName = "records.dat";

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

std::vector<std::string> FolderEntries() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child process under a headless session; gives back the
// error numbers it reported.
template <class Body>
std::vector<int> InChild(Body body) {
  int out[2];
  if (pipe(out) != 0) return {-1};
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    body();
    {
      con::HeadlessSession s;
      s.Run([] { SaveFive('B'); });
      for (int code : ErrorCodes(s)) {
        const unsigned char c = uint8_t(code);
        if (write(out[1], &c, 1) != 1) break;
      }
    }
    _exit(0);
  }
  close(out[1]);
  std::vector<int> codes;
  unsigned char c;
  while (read(out[0], &c, 1) == 1) codes.push_back(c);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) codes.push_back(-1);
  return codes;
}

class NumberedFiles : public InFreshFolder {};

TEST_F(NumberedFiles, ReadsZerosPastTheEndAndNeverShortens) {
  con::HeadlessSession s;
  WriteAll(kName, "0123456789");
  OpenNumberedFile(kName, 1, 4);
  EXPECT_EQ(GetBytes(1, 1, 4), "0123");
  EXPECT_EQ(GetBytes(1, 3, 4), std::string("89\0\0", 4));
  EXPECT_EQ(GetBytes(1, 9, 4), std::string(4, '\0'));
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
  struct stat before {};
  ASSERT_EQ(stat(kName.c_str(), &before), 0);
  OpenNumberedFile(kName, 1, 25);
  GetBytes(1, 1, 25);
  CloseNumberedFile(1);
  struct stat after {};
  ASSERT_EQ(stat(kName.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced
  EXPECT_TRUE(s.Errors().empty());
}

TEST_F(NumberedFiles, MistakesAreNumberedErrors) {
  fs::create_directory("folder");
  struct Case {
    const char* name;
    std::function<void()> act;
    int code;
  };
  const std::vector<Case> cases = {
      {"read from a closed file", [] { GetBytes(3, 1, 25); }, 52},
      {"write to a closed file", [] { PutBytes(3, 1, "x"); }, 52},
      {"file number 0", [] { OpenNumberedFile(kName, 0, 25); }, 52},
      {"opened twice", [] { OpenNumberedFile(kName, 1, 25); OpenNumberedFile(kName, 1, 25); }, 55},
      {"no such folder", [] { OpenNumberedFile("missing/x.dat", 4, 25); }, 76},
      {"a folder", [] { OpenNumberedFile("folder", 5, 25); }, 75},
      {"record 0", [] { OpenNumberedFile("r.dat", 6, 25); GetBytes(6, 0, 25); }, 5},
  };
  for (const Case& c : cases) {
    con::HeadlessSession s;
    s.Run(c.act);
    EXPECT_EQ(ErrorCodes(s), std::vector<int>{c.code}) << c.name;
  }
}

TEST_F(NumberedFiles, RefusedSaveKeepsTheOldFile) {
  const std::string old = std::string(125, 'A') + "TAIL";
  struct Case {
    const char* name;
    std::function<void()> setUp;  // runs in the child before the save
    int code;
  };
  const std::vector<Case> cases = {
      {"read-only folder",
       [] {
         // Root passes every permission check: save as nobody.
         if (geteuid() == 0) {
           if (chown(".", 65534, 65534) != 0 || chown(kName.c_str(), 65534, 65534) != 0 ||
               setgid(65534) != 0 || setuid(65534) != 0)
             _exit(3);
         }
         chmod(".", 0555);
       },
       70},
      {"write fails part-way",
       [] {
         signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{60, 60};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       61},
  };
  for (const Case& c : cases) {
    WriteAll(kName, old);
    EXPECT_EQ(InChild(c.setUp), std::vector<int>{c.code}) << c.name;
    chmod(".", 0755);
    EXPECT_EQ(ReadAll(kName), old) << c.name;
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{kName}) << c.name;
  }
}

TEST_F(NumberedFiles, KillDuringSavesLeavesOldOrNew) {
  const std::string tail = "TAIL";
  const std::string a = std::string(125, 'A') + tail, b = std::string(125, 'B') + tail;
  WriteAll(kName, a);
  std::mt19937 random(12345);
  int leftovers = 0;
  for (int round = 0; round < 60; ++round) {
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(progress[0]);
      con::HeadlessSession s;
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
    for (int i = 0; i < saves; ++i) ASSERT_EQ(read(progress[0], &c, 1), 1);
    const auto spin = unsigned(random() % 400000);
    std::atomic<unsigned> sink{0};
    for (unsigned i = 0; i < spin; ++i) sink.store(i, std::memory_order_relaxed);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(progress[0]);

    const std::string now = ReadAll(kName);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    // A temporary file of a killed save may stay behind; it is never the file.
    for (const auto& name : FolderEntries()) {
      if (name != kName) {
        ++leftovers;
        fs::remove(name);
      }
    }
  }
  RecordProperty("leftover_temporaries", leftovers);
}

}  // namespace
