#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qxp_testing/process_overrides.h"
#include "std_path.h"

namespace fs = std::filesystem;

namespace {

TEST(StdPathFormat, Table) {
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"a\\b", "a/b"},
      {"//a///b//", "/a/b/"},
      {"//a\\b///c//", "/a/b/c/"},
      {"a////b", "a/b"},   // needs more than one pass
      {"\\/\\\\x", "/x"},  // mixed runs end as one slash
      {"", ""},
      {"/a/./b/../c", "/a/./b/../c"},  // nothing else changes
      {"rel/Path Name/", "rel/Path Name/"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    STD_PATH_FormatA(path);
    EXPECT_EQ(path, c.expected) << c.path;
  }
  std::wstring wide = L"//a\\b///c//";
  STD_PATH_FormatW(wide);
  EXPECT_EQ(wide, L"/a/b/c/");
}

TEST(StdPathSlash, Table) {
  struct Case {
    std::string path, removed, added;
  };
  const Case cases[] = {
      {"/", "/", "/"}, {"a/", "a", "a/"},    {"a//", "a", "a/"},
      {"", "", ""},    {"ab", "ab", "ab/"},  {"a", "a", "a"},  // one character never gains a slash
      {".", ".", "."}, {"a\\\\", "a", "a/"},
  };
  for (const auto& c : cases) {
    std::string removed = c.path, added = c.path;
    STD_PATH_RemoveSlashA(removed);
    STD_PATH_AddSlashA(added);
    EXPECT_EQ(removed, c.removed) << c.path;
    EXPECT_EQ(added, c.added) << c.path;
  }
  std::wstring wide = L"ab//";
  STD_PATH_RemoveSlashW(wide);
  EXPECT_EQ(wide, L"ab");
  STD_PATH_AddSlashW(wide);
  EXPECT_EQ(wide, L"ab/");
}

TEST(StdPathUpFolderAndName, Table) {
  struct Case {
    std::string path;
    bool hasUp;
    std::string up, name;
  };
  const Case cases[] = {
      {"a/b/c", true, "a/b", "c"},
      {"name", false, "previous", ""},  // untouched output, no bare name
      {"/x", true, "", "x"},
      {"/", true, "", ""},
      {"a/b/", true, "a/b", ""},
      {"/a/b.txt", true, "/a", "b.txt"},
      {"b.txt", false, "previous", ""},
      {"a\\\\b", true, "a", "b"},
      {"", false, "previous", ""},
  };
  for (const auto& c : cases) {
    std::string folder = "previous";
    EXPECT_EQ(STD_PATH_GetUpFolderA(c.path, folder), c.hasUp) << c.path;
    EXPECT_EQ(folder, c.up) << c.path;
    EXPECT_EQ(STD_PATH_GetNameA(c.path), c.name) << c.path;
  }
  std::wstring folder = L"previous";
  EXPECT_TRUE(STD_PATH_GetUpFolderW(L"a//b/c", folder));
  EXPECT_EQ(folder, L"a/b");
  EXPECT_FALSE(STD_PATH_GetUpFolderW(L"c", folder));
  EXPECT_EQ(folder, L"a/b");
  EXPECT_EQ(STD_PATH_GetNameW(L"/a\\b.txt"), L"b.txt");
  EXPECT_EQ(STD_PATH_GetNameW(L"b.txt"), L"");
}

TEST(StdPathCombined, Table) {
  struct Case {
    std::string first, second, expected;
  };
  const Case cases[] = {
      {"a/", "/b", "a/b"}, {"a", "b", "a/b"},           {"a", "", "a/"},
      {"", "b", "/b"},     {"/x\\", "\\y/z", "/x/y/z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STD_PATH_CombinedA(c.first, c.second), c.expected) << c.first << " + " << c.second;
  }
  EXPECT_EQ(STD_PATH_CombinedW(L"a/", L"/b"), L"a/b");
}

class StdPathExist : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx_path_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/file.txt") << "x";
    fs::create_directory(dir_ + "/sub");
    fs::create_symlink(dir_ + "/missing", dir_ + "/dangling");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(StdPathExist, Table) {
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {dir_ + "/file.txt", true},
      {dir_ + "/sub", true},
      {dir_ + "\\sub\\", true},
      {dir_ + "//sub///", true},
      {dir_ + "/nothing", false},
      {dir_ + "/dangling", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STD_PATH_ExistA(c.path), c.exists) << c.path;
  }
  const std::string file = dir_ + "/file.txt";
  EXPECT_FALSE(STD_PATH_ExistW(std::wstring(file.begin(), file.end())));
}

TEST(StdPathExeDir, FolderOfTheExecutable) {
  struct Case {
    std::string exe, expected;
  };
  const Case cases[] = {
      {"/opt/app/bin/prog", "/opt/app/bin"},
      {"//opt\\app//prog", "/opt/app"},
      {"/prog", ""},
      {"prog", "prog"},  // no '/': left as it is
      {"", ""},
  };
  for (const auto& c : cases) {
    qxp::testing::OverrideExecutablePath(c.exe);
    EXPECT_EQ(STD_PATH_GetExeDirA(), c.expected) << c.exe;
  }
  qxp::testing::OverrideExecutablePath(std::nullopt);
  EXPECT_EQ(STD_PATH_GetExeDirA(), fs::read_symlink("/proc/self/exe").parent_path().string());
  EXPECT_EQ(STD_PATH_GetExeDirW(), L"");
}

TEST(StdPathDriveSize, IsTheHomeVolumesFreeSpace) {
  qxp::testing::OverrideHomeFolder(std::string("/nonexistent/qx/home"));
  EXPECT_EQ(STD_PATH_GetDriverByteSizeA("/ignored"), 0);
  qxp::testing::OverrideHomeFolder(std::nullopt);
  EXPECT_GT(STD_PATH_GetDriverByteSizeA(""), 0);
  EXPECT_EQ(STD_PATH_GetDriverByteSizeW(L"/"), 0);
}

TEST(StdPathStubs, LeaveOutputsUntouched) {
  EXPECT_STREQ(STD_PATH_GetDefaultSeparatorA(), "/");
  EXPECT_STREQ(STD_PATH_GetDefaultSeparatorW(), L"/");

  std::vector<std::string> drives = {"keep"};
  EXPECT_EQ(STD_PATH_GetAllDriverPathA(drives), 0);
  EXPECT_EQ(drives, std::vector<std::string>{"keep"});
  std::vector<std::wstring> wideDrives = {L"keep"};
  EXPECT_EQ(STD_PATH_GetAllDriverPathW(wideDrives), 0);
  EXPECT_EQ(wideDrives.size(), 1u);

  std::string drive = "keep";
  EXPECT_EQ(STD_PATH_GetMaximumFreeSpaceDiskA(drive), 0);
  EXPECT_EQ(drive, "keep");
  std::wstring wideDrive = L"keep";
  EXPECT_EQ(STD_PATH_GetMaximumFreeSpaceDiskW(wideDrive), 0);
  EXPECT_EQ(wideDrive, L"keep");

  char a[4] = "a", b[4] = "b", c[4] = "c", d[4] = "d";
  STD_PATH_SplitA("/x/y.z", a, b, c, d);
  EXPECT_STREQ(a, "a");
  EXPECT_STREQ(b, "b");
  EXPECT_STREQ(c, "c");
  EXPECT_STREQ(d, "d");
}

}  // namespace
