// The Public unit's file and text functions.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Public.h"
#include "scratch_folder.h"

namespace {

TEST(ReplaceAll, Table) {
  struct Case {
    std::string text, search, replacement, expected;
    bool replaced;
  };
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa", true},  // inserted text is not searched again
      {"aaa", "aa", "b", "ba", true},      // occurrences do not overlap
      {"aaa", "x", "y", "aaa", false},
      {"aaa", "", "y", "aaa", false},
      {"abab", "ab", "ab", "abab", true},  // a replacement by itself still counts
      {"aXbX", "X", "", "ab", true},
      {"abc", "abc", "", "", true},
      {"", "a", "b", "", false},
      {std::string("a\0b", 3), std::string("\0", 1), "-", "a-b", true},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.search, c.replacement), c.replaced) << c.text << " / " << c.search;
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.search;
  }
}

TEST(SaveDataToFile, WritesTheWholeBufferOrReportsFailure) {
  qxtest::ScratchFolder folder;
  const std::string path = folder / "out.bin";
  const std::string bytes("ab\0cd", 5);
  EXPECT_TRUE(SaveDataToFile(path.c_str(), bytes.data(), 5));
  EXPECT_EQ(qxtest::ReadFile(folder / "out.bin"), bytes);

  qxtest::WriteFile(folder / "old.txt", "a much longer old content");
  EXPECT_TRUE(SaveDataToFile((folder / "old.txt").c_str(), "new", 3));
  EXPECT_EQ(qxtest::ReadFile(folder / "old.txt"), "new");
  EXPECT_TRUE(SaveDataToFile((folder / "old.txt").c_str(), nullptr, 0));
  EXPECT_EQ(qxtest::ReadFile(folder / "old.txt"), "");

  const std::string missing = folder / "no/such/file";
  EXPECT_FALSE(SaveDataToFile(missing.c_str(), "x", 1));
  EXPECT_NE(access((folder / "no").c_str(), F_OK), 0);          // nothing created
  EXPECT_FALSE(SaveDataToFile(folder.path().c_str(), "x", 1));  // a folder
  EXPECT_FALSE(SaveDataToFile(nullptr, "x", 1));
  EXPECT_FALSE(SaveDataToFile(path.c_str(), nullptr, 1));
  EXPECT_FALSE(SaveDataToFile(path.c_str(), "x", -1));
}

TEST(SaveDataToFile, FullDiskShowsWhenTheFileIsClosed) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not writable";
  // The write itself lands in the stream's buffer; only flushing it fails.
  EXPECT_FALSE(SaveDataToFile("/dev/full", "abc", 3));
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

TEST(VantoroDeleteFile, ZeroWhenNothingIsLeft) {
  qxtest::ScratchFolder folder;
  qxtest::WriteFile(folder / "file", "x");
  ASSERT_EQ(mkdir((folder / "empty").c_str(), 0755), 0);
  ASSERT_EQ(symlink("/nonexistent/target", (folder / "dangling").c_str()), 0);
  for (const char* name : {"file", "empty", "dangling", "missing"}) {
    EXPECT_EQ(VantoroDeleteFile((folder / name).c_str()), 0) << name;
    EXPECT_FALSE(Exists(folder / name)) << name;
  }
  EXPECT_EQ(VantoroDeleteFile((folder / "missing/below").c_str()), 0);
  EXPECT_EQ(VantoroDeleteFile(nullptr), -1);

  // A folder with something in it cannot be removed, even by root.
  ASSERT_EQ(mkdir((folder / "full").c_str(), 0755), 0);
  qxtest::WriteFile(folder / "full/inside", "x");
  EXPECT_EQ(VantoroDeleteFile((folder / "full").c_str()), -1);
  EXPECT_TRUE(Exists(folder / "full/inside"));
}

class HomeVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_ = home;
  }
  void TearDown() override {
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(HomeVariable, LibraryFolderBelowHome) {
  EXPECT_EQ(kMacUserLibrary, "/Library/");
  setenv("HOME", "/Users/a", 1);
  EXPECT_EQ(MakeAbsulutePathByExePath(nullptr), "/Users/a/Library/");
  setenv("HOME", "/Users/a/", 1);
  EXPECT_EQ(MakeAbsulutePathByExePath("ignored"), "/Users/a//Library/");
  unsetenv("HOME");
  EXPECT_EQ(MakeAbsulutePathByExePath(nullptr), "/Library/");
}

TEST(SmallHelpers, ByteReversalAndFolderStub) {
  const unsigned char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char target[8] = {0};
  Bit8OnBigChangeLitter(source, target);
  EXPECT_EQ(std::string(target, target + 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
  unsigned char same[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Bit8OnBigChangeLitter(same, same);
  EXPECT_EQ(std::string(same, same + 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));

  qxtest::ScratchFolder folder;
  EXPECT_EQ(MakeSureDirExists((folder / "new").c_str()), 0);
  EXPECT_FALSE(Exists(folder / "new"));
}

}  // namespace
