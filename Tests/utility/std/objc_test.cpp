#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qxp/dispatch.h"
#include "qxp_testing/console_capture.h"
#include "qxp_testing/process_overrides.h"
#include "scratch_folder.h"
#include "std_objc.h"

namespace fs = std::filesystem;

namespace {

using qxtest::ReadFile;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/qx_objc_XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// ---- STD_OBJC_System

TEST(StdObjcSystem, NullCommandStartsNothing) {
  int pid = 12345, status = 678;
  EXPECT_EQ(STD_OBJC_System(nullptr, &pid, true, &status), -1);
  EXPECT_EQ(pid, 12345);
  EXPECT_EQ(status, 678);
}

TEST(StdObjcSystem, WaitReportsTheRawStatus) {
  struct Case {
    const char* command;
    int status;
  };
  const Case cases[] = {
      {"exit 3", 3 << 8},
      {"exit 127", 32512},
      {"true", 0},
      {"[ \"$0\" = sh ] && [ $# = 0 ]", 0},  // argv is exactly sh -c command
      {"kill -9 $$", SIGKILL},               // a signal shows in the low bits
  };
  for (const auto& c : cases) {
    int pid = -1, status = -1;
    EXPECT_EQ(STD_OBJC_System(c.command, &pid, true, &status), 0) << c.command;
    EXPECT_GT(pid, 0) << c.command;
    EXPECT_EQ(status, c.status) << c.command;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "already reaped: " << c.command;
  }
  EXPECT_EQ(STD_OBJC_System("exit 4", nullptr, true, nullptr), 0);
}

// With SIGCHLD ignored the system reaps every child itself, so no status can be collected:
// that is a failure (-1), never the 0 of a clean exit.
TEST(StdObjcSystem, StatusThatCannotBeCollectedIsNoSuccess) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
  for (const char* command : {"true", "exit 3", "kill -9 $$"}) {
    int pid = -1, status = 12345;
    EXPECT_EQ(STD_OBJC_System(command, &pid, true, &status), 0) << command;
    EXPECT_GT(pid, 0) << command;
    EXPECT_EQ(status, -1) << command;
  }
  sigaction(SIGCHLD, &previous, nullptr);
}

TEST(StdObjcSystem, ShellThatCannotStartEndsWith127WithoutFlushingOurBuffers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // An argument beyond the kernel's 128 KiB limit makes exec fail (E2BIG).
        const std::string command = ": " + std::string(200000, 'x');
        char path[] = "/tmp/qx_objc_out_XXXXXX";
        const int fd = mkstemp(path);
        std::fflush(stdout);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) std::_Exit(3);
        std::fputs("once", stdout);  // no line end: still in this process's buffer at fork
        int status = -1;
        const int result = STD_OBJC_System(command.c_str(), nullptr, true, &status);
        std::fflush(stdout);
        const std::string written = ReadFile(path);
        unlink(path);
        // A child that flushed on its way out would have written the text a second time.
        if (result == 0 && status == 32512 && written == "once") std::_Exit(0);
        std::fprintf(stderr, "result %d, status %d, written [%s]\n", result, status,
                     written.c_str());
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StdObjcSystem, WaitIsResumedAfterAnInterruptingSignal) {
  struct sigaction interrupting {
  }, previous{};
  interrupting.sa_handler = [](int) {};
  sigemptyset(&interrupting.sa_mask);
  interrupting.sa_flags = 0;  // no SA_RESTART: a blocked waitpid fails with EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &interrupting, &previous), 0);
  // The child waits until this process sleeps in waitpid, interrupts it, then exits 3.
  const char* command =
      "while read -r _ _ s _ < /proc/$PPID/stat && [ \"$s\" != S ]; do :; done;"
      "kill -USR1 $PPID; exit 3";
  int pid = -1, status = -1;
  EXPECT_EQ(STD_OBJC_System(command, &pid, true, &status), 0);
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(status, 768);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the child was left unreaped";
}

TEST(StdObjcSystem, WithoutWaitLeavesTheChildToTheCaller) {
  int pid = -1, status = -1;
  EXPECT_EQ(STD_OBJC_System("exit 5", &pid, false, &status), 0);
  EXPECT_EQ(status, 0);
  ASSERT_GT(pid, 0);
  const int raw = WaitFor(pid);  // not reaped by the call
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 5);
}

TEST(StdObjcSystem, CommandOutputGoesWhereTheShellSendsIt) {
  TempDir dir;
  const std::string out = dir / "out.txt";
  const std::string command = "printf '%s' \"a b\" > '" + out + "'";
  ASSERT_EQ(STD_OBJC_System(command.c_str(), nullptr, true, nullptr), 0);
  EXPECT_EQ(ReadFile(out), "a b");
}

// ---- STD_OBJC_CreateProcess

TEST(StdObjcCreateProcess, StartsTheProgramWithOneArgument) {
  TempDir dir;
  const std::string script = dir / "probe.sh";
  const std::string out = dir / "argv.txt";
  WriteFile(script, "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$PWD\" > '" + out + "'\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);

  ASSERT_TRUE(STD_OBJC_CreateProcess(script, "one two; $(false)"));
  // The library reaps the child; the probe's line shows that it ran (bounded wait).
  const std::string expected = "1|one two; $(false)|" + fs::current_path().string();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadFile(out) != expected && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::yield();
  EXPECT_EQ(ReadFile(out), expected);
}

namespace {
int ChildrenOnePass(bool zombiesOnly, std::error_code& error) {
  int count = 0;
  fs::directory_iterator end;
  for (fs::directory_iterator it("/proc", error); !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // no process
    // Read with read(2): a stream's read of a process that just went throws "No such process".
    const int fd = open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // gone already
    char buffer[1024];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0) continue;  // went while being read
    const std::string stat(buffer, static_cast<size_t>(got));
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) continue;
    std::istringstream rest(stat.substr(nameEnd + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && (!zombiesOnly || state == 'Z')) ++count;
  }
  return count;
}

// Children of this process: all of them, or only those that ended and were not reaped.
// A process that ends while /proc is listed can break the listing off: the count is then made
// again from the start.
int Children(bool zombiesOnly) {
  for (;;) {
    std::error_code error;
    const int count = ChildrenOnePass(zombiesOnly, error);
    if (!error) return count;
  }
}

// Waits (bounded) until no child of this process is in the process table; a zombie would
// stay for good.
void WaitUntilNoChildren() {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Children(false) > 0 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::yield();
}
}  // namespace

TEST(StdObjcCreateProcess, LeavesNoZombies) {
  // A child an earlier test of this program started may still be ending.
  WaitUntilNoChildren();
  ASSERT_EQ(Children(false), 0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(STD_OBJC_CreateProcess("/bin/true", "x"));
  // The children end at once and the library reaps them: they go from the process table.
  WaitUntilNoChildren();
  EXPECT_EQ(Children(true), 0);
  EXPECT_EQ(Children(false), 0);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // nothing left to reap, running or ended
  EXPECT_EQ(errno, ECHILD);
}

TEST(StdObjcCreateProcess, FailsWhenTheProgramCannotStart) {
  TempDir dir;
  const std::string plain = dir / "plain.txt";
  WriteFile(plain, "not a program");
  ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
  const std::string cases[] = {dir / "missing", dir.path(), ""};
  for (const auto& path : cases) EXPECT_FALSE(STD_OBJC_CreateProcess(path, "x")) << path;
  EXPECT_FALSE(STD_OBJC_CreateProcess(plain, "x"));  // no execute bit: not even root may run it
}

// ---- STD_OBJC_ExcuteAsyncTask

struct AsyncProbe {
  std::atomic<int> calls{0};
  std::thread::id thread;
};

void RecordCall(void* context) {
  auto* probe = static_cast<AsyncProbe*>(context);
  probe->thread = std::this_thread::get_id();
  probe->calls.fetch_add(1);
}

TEST(StdObjcAsyncTask, RunsTheFunctionOnTheGlobalQueue) {
  AsyncProbe probe;
  STD_OBJC_ExcuteAsyncTask(&RecordCall, &probe);
  STD_OBJC_ExcuteAsyncTask(nullptr, &probe);  // queued, does nothing
  qxp::GlobalQueueDrain();
  EXPECT_EQ(probe.calls.load(), 1);
  EXPECT_NE(probe.thread, std::this_thread::get_id());
}

// ---- STD_OBJC_KillProcessByPid

TEST(StdObjcKill, EndsASleepingChild) {
  int pid = -1;
  ASSERT_EQ(STD_OBJC_System("exec sleep 100", &pid, false, nullptr), 0);
  ASSERT_GT(pid, 0);
  STD_OBJC_KillProcessByPid(pid);
  const int raw = WaitFor(pid);
  ASSERT_TRUE(WIFSIGNALED(raw)) << raw;
  EXPECT_EQ(WTERMSIG(raw), SIGTERM);
}

TEST(StdObjcKill, UnknownPidReportsNothing) {
  // A pid that just ended and was reaped belongs to no process.
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  WaitFor(gone);
  STD_OBJC_KillProcessByPid(gone);
  qxp::GlobalQueueDrain();
  SUCCEED();
}

TEST(StdObjcKill, PidZeroOrBelowSignalsNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In its own process group, "kill 0" would end the child by SIGTERM.
  for (int pid : {0, -2}) {
    EXPECT_EXIT(
        {
          setpgid(0, 0);
          STD_OBJC_KillProcessByPid(pid);
          qxp::GlobalQueueDrain();
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << pid;
  }
}

// ---- STD_OBJC_ProcessExist

TEST(StdObjcProcessExist, MatchesTheWholeShortNameExactly) {
  qxp::testing::SetProcessTableProvider([](std::vector<qxp::ProcessEntry>& out) {
    out = {{1, "launchd"}, {20, "abcdefghijklmnop"}, {30, "Helper"}};
    return true;
  });
  struct Case {
    std::string name;
    bool exists;
  };
  const Case cases[] = {
      {"launchd", true},
      {"abcdefghijklmnop", true},    // 16 characters
      {"abcdefghijklmnopq", false},  // 17 never match
      {"helper", false},             // case matters
      {"Help", false},               // whole name only
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(STD_OBJC_ProcessExist(c.name), c.exists) << c.name;

  qxp::testing::SetProcessTableProvider([](std::vector<qxp::ProcessEntry>&) { return false; });
  EXPECT_FALSE(STD_OBJC_ProcessExist("launchd"));
  qxp::testing::SetProcessTableProvider([](std::vector<qxp::ProcessEntry>& out) {
    out.clear();
    return true;
  });
  EXPECT_FALSE(STD_OBJC_ProcessExist("launchd"));
  qxp::testing::SetProcessTableProvider(nullptr);
}

TEST(StdObjcProcessExist, FindsThisTestProgram) {
  const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  ASSERT_LE(self.size(), 15u);
  EXPECT_TRUE(STD_OBJC_ProcessExist(self));
  EXPECT_FALSE(STD_OBJC_ProcessExist(self + "_not"));
}

// ---- STD_OBJC_FILE_CopyFile

class StdObjcCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    WriteFile(dir_ / "src.txt", "source");
    fs::create_directories(dir_ / "tree/sub");
    WriteFile(dir_ / "tree/a.txt", "A");
    WriteFile(dir_ / "tree/sub/b.txt", "B");
    fs::create_symlink("a.txt", dir_ / "tree/link");
  }
  TempDir dir_;
};

TEST_F(StdObjcCopy, CopiesAFile) {
  EXPECT_TRUE(STD_OBJC_FILE_CopyFile((dir_ / "src.txt").c_str(), (dir_ / "new.txt").c_str()));
  EXPECT_EQ(ReadFile(dir_ / "new.txt"), "source");
  EXPECT_EQ(ReadFile(dir_ / "src.txt"), "source");
}

TEST_F(StdObjcCopy, ReplacesWhatIsAtTheTarget) {
  WriteFile(dir_ / "old.txt", "old content that is longer");
  EXPECT_TRUE(STD_OBJC_FILE_CopyFile((dir_ / "src.txt").c_str(), (dir_ / "old.txt").c_str()));
  EXPECT_EQ(ReadFile(dir_ / "old.txt"), "source");

  // A folder at the target is replaced as a whole.
  fs::create_directories(dir_ / "was_dir/inner");
  EXPECT_TRUE(STD_OBJC_FILE_CopyFile((dir_ / "src.txt").c_str(), (dir_ / "was_dir").c_str()));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "was_dir"));
  EXPECT_EQ(ReadFile(dir_ / "was_dir"), "source");
}

TEST_F(StdObjcCopy, CopiesAFolderWithAllItHolds) {
  WriteFile(dir_ / "copy", "a file in the way");
  ASSERT_TRUE(STD_OBJC_FILE_CopyFile((dir_ / "tree").c_str(), (dir_ / "copy").c_str()));
  EXPECT_EQ(ReadFile(dir_ / "copy/a.txt"), "A");
  EXPECT_EQ(ReadFile(dir_ / "copy/sub/b.txt"), "B");
  EXPECT_TRUE(fs::is_symlink(dir_ / "copy/link"));
  EXPECT_EQ(fs::read_symlink(dir_ / "copy/link"), "a.txt");
}

TEST_F(StdObjcCopy, MissingSourceLeavesTheTarget) {
  WriteFile(dir_ / "keep.txt", "keep");
  EXPECT_FALSE(STD_OBJC_FILE_CopyFile((dir_ / "missing").c_str(), (dir_ / "keep.txt").c_str()));
  EXPECT_EQ(ReadFile(dir_ / "keep.txt"), "keep");
  EXPECT_FALSE(STD_OBJC_FILE_CopyFile(nullptr, (dir_ / "keep.txt").c_str()));
  EXPECT_FALSE(STD_OBJC_FILE_CopyFile((dir_ / "src.txt").c_str(), nullptr));
  EXPECT_FALSE(
      STD_OBJC_FILE_CopyFile((dir_ / "src.txt").c_str(), (dir_ / "no/such/dir/x").c_str()));
}

TEST_F(StdObjcCopy, NeverRemovesOrRecursesIntoItsOwnSource) {
  fs::create_hard_link(dir_ / "src.txt", dir_ / "hard.txt");
  fs::create_symlink(dir_ / "tree", dir_ / "tree_link");
  struct Case {
    std::string source, target;
  };
  const Case cases[] = {
      {dir_ / "src.txt", dir_ / "src.txt"},      // the source itself
      {dir_ / "src.txt", dir_ / "./src.txt"},    // spelled differently
      {dir_ / "src.txt", dir_ / "hard.txt"},     // same device and inode
      {dir_ / "tree/sub/b.txt", dir_ / "tree"},  // a folder that holds the source
      {dir_ / "tree/a.txt", dir_.path() + "/"},  // ... with a trailing slash
      {dir_ / "tree/sub", dir_ / "tree_link"},   // ... reached through a link
      {dir_ / "tree", dir_ / "tree/sub/copy"},   // inside the source folder
      {dir_ / "tree", dir_ / "tree/sub"},       {dir_ / "tree", dir_ / "tree"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(STD_OBJC_FILE_CopyFile(c.source.c_str(), c.target.c_str()))
        << c.source << " -> " << c.target;
    EXPECT_EQ(ReadFile(dir_ / "src.txt"), "source");
    EXPECT_EQ(ReadFile(dir_ / "tree/a.txt"), "A");
    EXPECT_EQ(ReadFile(dir_ / "tree/sub/b.txt"), "B");
    EXPECT_FALSE(fs::exists(dir_ / "tree/sub/copy"));
  }
}

// ---- STD_OBJC_PATH_GetHomeDiskFreeSpace

long long BytesOf(const std::string& line, const std::string& label) {
  EXPECT_EQ(line.rfind(label, 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 2), " B") << line;
  return std::stoll(line.substr(label.size()));
}

std::string GigaText(long long bytes) {
  float value = static_cast<float>(bytes);
  value = value / 1024.0f / 1024.0f / 1024.0f;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f GB", value);
  return text;
}

TEST(StdObjcDiskSpace, LogsFourLinesAndReturnsFreeKilobytes) {
  const std::string total = "磁盘大小：";
  const std::string avail = "可用空间：";
  qxp::testing::ConsoleCapture capture;
  const int64_t result = STD_OBJC_PATH_GetHomeDiskFreeSpace();
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 4u);

  const long long totalBytes = BytesOf(lines[0], total);
  const long long freeBytes = BytesOf(lines[2], avail);
  EXPECT_EQ(lines[1], total + GigaText(totalBytes));
  EXPECT_EQ(lines[3], avail + GigaText(freeBytes));
  EXPECT_EQ(result, freeBytes / 1024);

  EXPECT_GT(totalBytes, 0);
  const char* home = getenv("HOME");
  struct statvfs vfs;
  if (home != nullptr && *home != '\0' && statvfs(home, &vfs) == 0) {
    EXPECT_EQ(totalBytes,
              static_cast<long long>(vfs.f_blocks) * static_cast<long long>(vfs.f_frsize));
  }
  EXPECT_LE(freeBytes, totalBytes);
}

TEST(StdObjcDiskSpace, UnreadableHomeCountsAsZero) {
  qxp::testing::OverrideHomeFolder(std::string("/nonexistent/qx/home"));
  qxp::testing::ConsoleCapture capture;
  EXPECT_EQ(STD_OBJC_PATH_GetHomeDiskFreeSpace(), 0);
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"磁盘大小：0 B", "磁盘大小：0.00 GB",
                                                       "可用空间：0 B", "可用空间：0.00 GB"}));
  qxp::testing::OverrideHomeFolder(std::nullopt);
}

// ---- STD_OBJC_GetCurrentAppPath and toString

TEST(StdObjcAppPath, IsTheExecutablePathOrEmpty) {
  EXPECT_EQ(STD_OBJC_GetCurrentAppPath(), fs::read_symlink("/proc/self/exe").string());
  qxp::testing::OverrideExecutablePath(std::string());
  EXPECT_EQ(STD_OBJC_GetCurrentAppPath(), "");
  qxp::testing::OverrideExecutablePath(std::nullopt);
}

TEST(StdObjcToString, NullGivesEmptyText) {
  EXPECT_EQ(toString(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(toString("h\xc3\xa9"), "h\xc3\xa9");
  EXPECT_EQ(toString(std::optional<std::string>()), "");
  EXPECT_EQ(toString(std::optional<std::string>("6.1")), "6.1");
}

}  // namespace

TEST_F(StdObjcCopy, ASourceThatCannotBeCopiedLeavesTheOldTarget) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir_ / "holds_fifo");
  WriteFile(dir_ / "holds_fifo/a.txt", "A");
  ASSERT_EQ(mkfifo((dir_ / "holds_fifo/pipe").c_str(), 0600), 0);
  fs::create_directories(dir_ / "target_dir");
  WriteFile(dir_ / "target_dir/kept.txt", "kept");
  WriteFile(dir_ / "target.txt", "old");
  for (const char* source : {"fifo", "holds_fifo"}) {
    for (const char* target : {"target.txt", "target_dir"}) {
      SCOPED_TRACE(std::string(source) + " onto " + target);
      EXPECT_FALSE(STD_OBJC_FILE_CopyFile((dir_ / source).c_str(), (dir_ / target).c_str()));
      EXPECT_EQ(ReadFile(dir_ / "target.txt"), "old");
      EXPECT_EQ(ReadFile(dir_ / "target_dir/kept.txt"), "kept");
    }
  }
  // Nothing half-copied stays beside the target.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo", "holds_fifo", "src.txt", "target.txt",
                                             "target_dir", "tree"}));
}
