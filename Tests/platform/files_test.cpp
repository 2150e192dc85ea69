// Regular files read whole without waiting, and folders listed, as the library's readers
// and walks use them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "interrupted_reads.h"
#include "qxp/files.h"
#include "scratch_folder.h"
#include "small_stack.h"

namespace {

using qxp::ReadFailure;

std::string Text(const qxp::FileBytes& bytes) { return std::string(bytes.data(), bytes.size()); }

TEST(ReadRegularFile, WholeFilesAndWhyNot) {
  qxtest::ScratchFolder scratch;
  qxtest::WriteFile(scratch / "abc", "abc");
  qxtest::WriteFile(scratch / "empty", "");
  std::filesystem::create_directory(scratch / "folder");
  ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);  // not waited for: the test ends
  struct Case {
    std::string name;
    size_t maxSize;
    std::optional<std::string> text;
    ReadFailure failure;
  } cases[] = {
      {"abc", SIZE_MAX, "abc", {}},
      {"abc", 3, "abc", {}},
      {"abc", 2, std::nullopt, ReadFailure::kTooLarge},
      {"empty", 0, "", {}},
      {"missing", SIZE_MAX, std::nullopt, ReadFailure::kCannotOpen},
      {"folder", SIZE_MAX, std::nullopt, ReadFailure::kNotRegular},
      {"fifo", SIZE_MAX, std::nullopt, ReadFailure::kNotRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " at most " + std::to_string(c.maxSize));
    ReadFailure failure = ReadFailure::kReadError;
    std::optional<qxp::FileBytes> bytes =
        qxp::ReadRegularFile(scratch / c.name, c.maxSize, &failure);
    ASSERT_EQ(bytes.has_value(), c.text.has_value());
    if (bytes) {
      EXPECT_EQ(Text(*bytes), *c.text);
      EXPECT_EQ(bytes->data()[bytes->size()], '\0');  // a text file reads as a C text
    } else {
      EXPECT_EQ(failure, c.failure);
    }
  }
}

// The kernel's files show no size (0) but hold text: read to their end, and refused as soon
// as they hold more than the maximum.
TEST(ReadRegularFile, ReadsToTheEndPastTheSizeTheFileShowed) {
  struct stat info {};
  ASSERT_EQ(stat("/proc/self/maps", &info), 0);
  ASSERT_EQ(info.st_size, 0);
  std::optional<qxp::FileBytes> maps = qxp::ReadRegularFile("/proc/self/maps");
  ASSERT_TRUE(maps.has_value());
  const std::string text = Text(*maps);
  EXPECT_GT(text.size(), 4096u);  // more than one read beyond the size shown
  EXPECT_NE(text.find("[stack]"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(std::strlen(maps->data()), text.size());

  ReadFailure failure = ReadFailure::kReadError;
  EXPECT_FALSE(qxp::ReadRegularFile("/proc/self/maps", 100, &failure).has_value());
  EXPECT_EQ(failure, ReadFailure::kTooLarge);
}

// A signal that arrives during a read interrupts it: the read is made again.
TEST(ReadRegularFile, InterruptedReadsAreMadeAgain) {
  qxtest::ScratchFolder scratch;
  const std::string content(10000, 'x');
  qxtest::WriteFile(scratch / "f", content);
  qxtest::InterruptNextReads(3);
  std::optional<qxp::FileBytes> bytes = qxp::ReadRegularFile(scratch / "f");
  EXPECT_EQ(qxtest::InterruptedReads(), 3);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(Text(*bytes) == content);
}

std::vector<std::pair<std::string, bool>> Named(const std::vector<qxp::FolderEntry>& entries) {
  std::vector<std::pair<std::string, bool>> named;
  for (const qxp::FolderEntry& entry : entries) named.emplace_back(entry.name, entry.isFolder);
  return named;
}

TEST(ListFolder, EntriesWithoutDotsAndLinksAreNoFolders) {
  qxtest::ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "b folder");
  qxtest::WriteFile(scratch / "a file", "x");
  std::filesystem::create_directory_symlink(scratch / "b folder", scratch / "c link");
  const std::vector<std::pair<std::string, bool>> expected = {
      {"already there", false}, {"a file", false}, {"b folder", true}, {"c link", false}};

  std::vector<qxp::FolderEntry> entries{{"already there", false}};  // appended to, never cleared
  EXPECT_EQ(qxp::ListFolder(scratch.path(), entries, qxp::FolderOrder::kByName),
            qxp::FolderListing::kComplete);
  EXPECT_EQ(Named(entries), expected);

  // Through a descriptor: listed from its start each time, and left open.
  const int fd = open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int round = 0; round < 2; ++round) {
    std::vector<qxp::FolderEntry> again{{"already there", false}};
    EXPECT_EQ(qxp::ListFolderAt(fd, again, qxp::FolderOrder::kByName),
              qxp::FolderListing::kComplete);
    EXPECT_EQ(Named(again), expected) << "round " << round;
  }
  EXPECT_EQ(close(fd), 0);

  std::vector<qxp::FolderEntry> none{{"already there", false}};
  EXPECT_EQ(qxp::ListFolder(scratch / "missing", none), qxp::FolderListing::kNotOpened);
  EXPECT_EQ(qxp::ListFolder(scratch / "a file", none), qxp::FolderListing::kNotOpened);
  EXPECT_EQ(none.size(), 1u);
}

// A chain of `depth` folders named "d" below `top`, made through descriptors (its paths grow
// longer than a path may be), with a link to `outside` at its bottom.
bool MakeChain(const std::string& top, int depth, const std::string& outside) {
  if (mkdir(top.c_str(), 0755) != 0) return false;
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; fd >= 0 && i < depth; ++i) {
    const int next =
        mkdirat(fd, "d", 0755) == 0 ? openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  const bool linked = symlinkat(outside.c_str(), fd, "link") == 0;
  close(fd);
  return linked;
}

size_t OpenDescriptors() {
  std::vector<qxp::FolderEntry> entries;
  qxp::ListFolder("/proc/self/fd", entries);
  return entries.size();
}

// A tree far deeper than the descriptors the process may open, removed on a thread with a
// small stack: the walk neither recurses nor keeps a descriptor open per level, and still
// leaves what a link deep down names alone.
TEST(RemoveTree, TreeDeeperThanTheDescriptorLimitOnASmallStack) {
  qxtest::ScratchFolder scratch;
  const std::string top = scratch / "deep";
  qxtest::WriteFile(scratch / "outside/keep", "kept");
  ASSERT_TRUE(MakeChain(top, 3000, scratch / "outside"));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = OpenDescriptors() + 64;
  ASSERT_LT(lowered.rlim_cur, saved.rlim_cur);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  bool removed = false;
  const bool ran = qxtest::RunOnSmallStack(256 * 1024, [&] { removed = qxp::RemoveTree(top); });
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(ran);

  EXPECT_TRUE(removed);
  struct stat info {};
  if (lstat(top.c_str(), &info) == 0) {
    ADD_FAILURE() << "the tree is still there";
    // Beyond what the scratch folder's own removal reaches.
    EXPECT_EQ(std::system(("rm -rf '" + top + "'").c_str()), 0);
  }
  EXPECT_EQ(qxtest::ReadFile(scratch / "outside/keep"), "kept");
}

}  // namespace
