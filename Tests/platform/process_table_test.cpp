/*
 * Reads the process table and looks up known processes in it by pid. For the name tests a
 * NamedSleeper copies /bin/sleep under a chosen file name and starts it, so that the listed name
 * can be compared with one known beforehand. The last test puts a provider in place of the
 * kernel's table. That provider stays in force across calls, so the test has to clear it with
 * nullptr before it looks for real processes again.
 */
#include "qxp/process_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "qxp/task.h"
#include "qxp_testing/process_overrides.h"

namespace {

// The result points into the table, so it holds until the vector is changed or read into again.
// Null means that no row has this pid.
const qxp::ProcessEntry* Find(const std::vector<qxp::ProcessEntry>& table, int pid) {
  auto it = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.pid == pid; });
  return it == table.end() ? nullptr : &*it;
}

TEST(ProcessTable, FindsOwnProcess) {
  std::vector<qxp::ProcessEntry> table;
  ASSERT_TRUE(qxp::ReadProcessTable(table));
  const qxp::ProcessEntry* self = Find(table, getpid());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->name, "platform_tests");
  EXPECT_NE(Find(table, 1), nullptr);
}

// A copy of sleep under a chosen file name, removed with its folder afterwards.
class NamedSleeper {
 public:
  explicit NamedSleeper(const std::string& name) {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char dir[] = QX_BINARY_DIR "/proc_table_XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/" + name;
    std::ifstream in("/bin/sleep", std::ios::binary);
    std::ofstream out(path_, std::ios::binary);
    out << in.rdbuf();
    // Linux refuses to execute a file that is still open for writing, so the copy is closed before
    // Start can run.
    out.close();
    EXPECT_EQ(chmod(path_.c_str(), 0755), 0);
  }
  ~NamedSleeper() {
    // Without this guard a failed start would pass -1 to kill, which signals every process the
    // user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // The file goes first because rmdir removes empty folders only. After RemoveFile this unlink
    // fails, and its result is ignored.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  int Start(std::vector<std::string> args) {
    pid_ = qxp::SpawnTask(path_, args);
    return pid_;
  }
  const std::string& Path() const { return path_; }
  void RemoveFile() { ASSERT_EQ(unlink(path_.c_str()), 0); }

 private:
  std::string dir_, path_;
  int pid_ = -1;
};

TEST(ProcessTable, LongNameIsKeptToSixteenCharacters) {
  NamedSleeper sleeper("abcdefghijklmnopqrst");  // 20 characters; Linux's comm keeps 15
  int pid = sleeper.Start({sleeper.Path(), "60"});
  ASSERT_GT(pid, 0);
  std::vector<qxp::ProcessEntry> table;
  ASSERT_TRUE(qxp::ReadProcessTable(table));
  const qxp::ProcessEntry* child = Find(table, pid);
  ASSERT_NE(child, nullptr);
  // Sixteen of the twenty characters remain, "p" being the sixteenth; a name taken from comm alone
  // would end at "o".
  EXPECT_EQ(child->name, "abcdefghijklmnop");
}

TEST(ProcessTable, FifteenCharacterNameIsNotLengthened) {
  // argv[0] is longer and starts with the name, but the executable's own name is whole;
  // the kernel marks a removed executable " (deleted)", which is no part of the name.
  for (bool removed : {false, true}) {
    NamedSleeper sleeper("abcdefghijklmno");
    int pid = sleeper.Start({"abcdefghijklmnoXYZ", "60"});
    ASSERT_GT(pid, 0);
    if (removed) sleeper.RemoveFile();
    std::vector<qxp::ProcessEntry> table;
    ASSERT_TRUE(qxp::ReadProcessTable(table));
    const qxp::ProcessEntry* child = Find(table, pid);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->name, "abcdefghijklmno") << "removed: " << removed;
  }
}

TEST(ProcessTable, ProviderReplacesTheKernelTable) {
  // The row already present shows whether the provider's rows replace the old content or are added
  // to it.
  std::vector<qxp::ProcessEntry> table{{1, "keep"}};
  qxp::testing::SetProcessTableProvider([](std::vector<qxp::ProcessEntry>& out) {
    out.push_back({42, "fake"});
    return true;
  });
  ASSERT_TRUE(qxp::ReadProcessTable(table));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].pid, 42);
  EXPECT_EQ(table[0].name, "fake");

  qxp::testing::SetProcessTableProvider([](std::vector<qxp::ProcessEntry>& out) {
    // The row is added before the failure is reported, so a reader that filled the caller's vector
    // directly would be caught here.
    out.push_back({7, "partial"});
    return false;
  });
  EXPECT_FALSE(qxp::ReadProcessTable(table));
  ASSERT_EQ(table.size(), 1u);  // untouched on failure
  EXPECT_EQ(table[0].name, "fake");

  qxp::testing::SetProcessTableProvider(nullptr);
  ASSERT_TRUE(qxp::ReadProcessTable(table));
  EXPECT_NE(Find(table, getpid()), nullptr);
}

}  // namespace
