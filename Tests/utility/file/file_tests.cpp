// File functions against a temporary folder. CI runs as root, so failures come from
// /dev/full, folders standing where a file is expected, and immutable files.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fresh_process.h"
#include "qxp_testing/rename_hook.h"
#include "small_stack.h"
#include "std_file.h"

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root_;
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Makes a file immutable so that not even root can remove it; false where unsupported.
bool SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

TEST_F(FileTest, EnsureDirExist) {
  Write("file", "x");
  struct Case {
    std::string path;
    bool result;
    bool isFolder;
  } cases[] = {
      {Path("a/b/c"), true, true},
      {Path("t/u/"), true, true},      // a trailing slash changes nothing
      {Path("m//n\\o"), true, false},  // normalised first: checked below
      {Path("file"), true, false},     // a file already stands there: nothing is made
      {Path("file/sub/leaf"), false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(STD_FILE_EnsureDirExistA(c.path), c.result);
    if (c.isFolder) {
      EXPECT_TRUE(fs::is_directory(fs::path(c.path)));
    }
  }
  EXPECT_TRUE(fs::is_directory(Path("m/n/o")));
  EXPECT_TRUE(fs::is_regular_file(Path("file")));
}

TEST_F(FileTest, EnsureDirExistOfRelativePath) {
  ASSERT_EQ(chdir(root_.c_str()), 0);
  EXPECT_TRUE(STD_FILE_EnsureDirExistA("r/s/t"));
  EXPECT_TRUE(fs::is_directory(Path("r/s/t")));
}

TEST_F(FileTest, FileSizes) {
  Write("five", "12345");
  fs::create_directory(Path("dir"));
  EXPECT_EQ(STD_FILE_GetFileSizeA(Path("five")), 5);
  EXPECT_EQ(STD_FILE_CalcSizeA(Path("five")), 5);
  EXPECT_EQ(STD_FILE_GetFileSizeA(Path("missing")), 0);
  EXPECT_EQ(STD_FILE_GetFileSizeA(Path("dir")), 0);  // a folder has no file size
  // Passed through exactly: a doubled slash is the operating system's to resolve.
  EXPECT_EQ(STD_FILE_GetFileSizeA(root_ + "//five"), 5);
}

TEST_F(FileTest, DirInfoListsFilesFoldersAndLinksWithoutFollowing) {
  fs::create_directories(Path("F/d/inner"));
  Write("F/x", "12345");
  Write("F/d/y", "123");
  fs::create_directory(Path("elsewhere"));
  Write("elsewhere/big", std::string(1000, 'b'));
  fs::create_directory_symlink(Path("elsewhere"), Path("F/link"));
  long long linkSize = static_cast<long long>(Path("elsewhere").size());

  std::vector<std::string> files = {"kept"}, folders = {"kept"};
  long long total = 7;
  ASSERT_TRUE(STD_FILE_GetDirInfoA(Path("F/"), files, folders, total, true));
  std::string F = Path("F");
  EXPECT_EQ(Sorted(files), Sorted({"kept", F + "/x", F + "/d/y", F + "/link"}));
  EXPECT_EQ(Sorted(folders), Sorted({"kept", F + "/d", F + "/d/inner"}));
  EXPECT_EQ(total, 7 + 5 + 3 + linkSize);
  // A folder stands in the list before its contents.
  EXPECT_LT(std::find(folders.begin(), folders.end(), F + "/d"),
            std::find(folders.begin(), folders.end(), F + "/d/inner"));

  std::vector<std::string> flatFiles, flatFolders;
  long long flatTotal = 0;
  ASSERT_TRUE(STD_FILE_GetDirInfoA(F, flatFiles, flatFolders, flatTotal, false));
  EXPECT_EQ(Sorted(flatFiles), Sorted({F + "/x", F + "/link"}));
  EXPECT_EQ(flatFolders, std::vector<std::string>{F + "/d"});

  EXPECT_EQ(STD_FILE_GetDirSizeA(F), 5 + 3 + linkSize);
  std::vector<std::string> list;
  EXPECT_TRUE(STD_FILE_GetDirFileListA(F, list));
  EXPECT_EQ(Sorted(list), Sorted({F + "/x", F + "/d/y", F + "/link"}));
}

TEST_F(FileTest, DirInfoOfMissingFolderTouchesNothing) {
  std::vector<std::string> files = {"a"}, folders = {"b"};
  long long total = 3;
  EXPECT_FALSE(STD_FILE_GetDirInfoA(Path("missing"), files, folders, total, true));
  EXPECT_EQ(files, std::vector<std::string>{"a"});
  EXPECT_EQ(folders, std::vector<std::string>{"b"});
  EXPECT_EQ(total, 3);
  EXPECT_EQ(STD_FILE_GetDirSizeA(Path("missing")), 0);
  std::vector<std::string> list;
  EXPECT_FALSE(STD_FILE_GetDirFileListA(Path("missing"), list));
}

// A backslash in a listed name is part of the name: a folder named "..\.." is walked as that
// folder, not as the way up to the grandparent of the folder it stands in.
TEST_F(FileTest, DirInfoKeepsBackslashesInNamesBelowTheFolder) {
  const std::string F = Path("a/F");
  fs::create_directories(F + "/..\\..");
  Write("a/F/..\\../inner", "12");
  Write("a/F/own", "123");
  Write("a/outside", "1234");
  Write("elsewhere", "12345");

  std::vector<std::string> files, folders;
  long long total = 0;
  ASSERT_TRUE(STD_FILE_GetDirInfoA(F, files, folders, total, true));
  EXPECT_EQ(Sorted(files), Sorted({F + "/own", F + "/..\\../inner"}));
  EXPECT_EQ(folders, std::vector<std::string>{F + "/..\\.."});
  EXPECT_EQ(total, 3 + 2);
  EXPECT_EQ(STD_FILE_GetDirSizeA(F), 3 + 2);
}

// As deep as a path may reach, listed on a thread with a small stack; a crash there ends the
// fresh process with a failed expectation.
TEST_F(FileTest, DirInfoOfADeepTreeOnASmallStack) {
  auto listDeepTree = [&] {
    std::string folder = Path("deep");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    int depth = 0;
    for (; folder.size() + 4 < PATH_MAX - 16; ++depth) {
      folder += "/d";
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    Write(folder.substr(root_.size() + 1) + "/f", "123");
    std::vector<std::string> files, folders;
    long long total = 0;
    bool listed = false;
    ASSERT_TRUE(qxtest::RunOnSmallStack(128 * 1024, [&] {
      listed = STD_FILE_GetDirInfoA(Path("deep"), files, folders, total, true);
    }));
    EXPECT_TRUE(listed);
    EXPECT_EQ(files, std::vector<std::string>{folder + "/f"});
    EXPECT_EQ(folders.size(), static_cast<size_t>(depth));
    EXPECT_EQ(total, 3);
    fs::remove_all(root_);  // the fresh process ends without the fixture's TearDown
  };
  QX_IN_FRESH_PROCESS(listDeepTree());
}

TEST_F(FileTest, RootListingJoinsWithSecondSlash) {
  std::vector<std::string> files, folders;
  long long total = 0;
  ASSERT_TRUE(STD_FILE_GetDirInfoA("/", files, folders, total, false));
  ASSERT_FALSE(folders.empty());
  for (const auto& p : folders) EXPECT_EQ(p.rfind("//", 0), 0u) << p;
}

TEST_F(FileTest, IsDirEmpty) {
  fs::create_directories(Path("empty"));
  fs::create_directories(Path("holder/sub"));
  EXPECT_TRUE(STD_FILE_IsDirEmptyA(Path("empty")));
  EXPECT_FALSE(STD_FILE_IsDirEmptyA(Path("holder")));
  EXPECT_TRUE(STD_FILE_IsDirEmptyA(Path("missing")));
}

TEST_F(FileTest, ReadBuf) {
  Write("three", "abc");
  Write("empty", "");
  fs::create_directory(Path("dir"));
  struct Case {
    std::string path;
    bool found;
  } cases[] = {
      {Path("three"), true},    {root_ + "//three", true},  // normalised
      {Path("empty"), false},                          // an empty file reads like a missing one
      {Path("missing"), false}, {Path("dir"), false},  // a folder opens for reading but is no file
      {"/dev/zero", false},                            // nor is a device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    int length = -7;
    char* data = static_cast<char*>(STD_FILE_ReadBufA(c.path, &length));
    if (!c.found) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(length, -7);
      continue;
    }
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(data, 4), std::string("abc\0", 4));
    free(data);
  }
  void* data = STD_FILE_ReadBufA(Path("three"), nullptr);
  EXPECT_NE(data, nullptr);
  free(data);
}

TEST_F(FileTest, SizesBeyondIntRange) {
  std::string path = Path("sparse");
  std::ofstream(path).close();
  std::error_code ec;
  fs::resize_file(path, 3ull << 30, ec);  // sparse: takes no space
  if (ec) GTEST_SKIP() << "no sparse files here";
  EXPECT_EQ(STD_FILE_GetFileSizeA(path), INT_MAX);
  int length = -7;
  EXPECT_EQ(STD_FILE_ReadBufA(path, &length), nullptr);
  EXPECT_EQ(length, -7);
}

// Opening a FIFO for reading waits for a writer; these functions must not wait. The alarm
// ends the process, and so fails the test, should one of them hang.
TEST_F(FileTest, FifoIsNoFileAndDoesNotBlock) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  alarm(10);
  EXPECT_EQ(STD_FILE_GetFileSizeA(fifo), 0);
  EXPECT_EQ(STD_FILE_CalcSizeA(fifo), 0);
  int length = -7;
  EXPECT_EQ(STD_FILE_ReadBufA(fifo, &length), nullptr);
  EXPECT_EQ(length, -7);
  EXPECT_FALSE(STD_FILE_CopyFileA(fifo, Path("copy"), false));
  EXPECT_FALSE(fs::exists(Path("copy")));
  alarm(0);
}

TEST_F(FileTest, WriteBuf) {
  EXPECT_TRUE(STD_FILE_WriteBufA(Path("zero"), "ignored", 0));
  EXPECT_TRUE(fs::exists(Path("zero")));
  EXPECT_EQ(fs::file_size(Path("zero")), 0u);

  Write("old", "previous contents");
  EXPECT_TRUE(STD_FILE_WriteBufA(Path("old"), "new", 3));
  EXPECT_EQ(Read("old"), "new");

  EXPECT_FALSE(STD_FILE_WriteBufA(Path("missing/f"), "x", 1));
  fs::create_directory(Path("dir"));
  EXPECT_FALSE(STD_FILE_WriteBufA(Path("dir"), "x", 1));
  // A full disk must not report success.
  EXPECT_FALSE(STD_FILE_WriteBufA("/dev/full", "x", 1));
  EXPECT_FALSE(STD_FILE_WriteBufA(Path("neg"), "x", -1));
}

TEST_F(FileTest, DeleteFile) {
  Write("f", "x");
  fs::create_directories(Path("empty"));
  fs::create_directories(Path("full/sub"));
  EXPECT_TRUE(STD_FILE_DeleteFileA(Path("f")));
  EXPECT_TRUE(STD_FILE_DeleteFileA(Path("empty/")));
  EXPECT_FALSE(STD_FILE_DeleteFileA(Path("full")));
  EXPECT_FALSE(STD_FILE_DeleteFileA(Path("missing")));
  EXPECT_FALSE(fs::exists(Path("f")));
  EXPECT_TRUE(fs::exists(Path("full/sub")));
}

TEST_F(FileTest, CopyFileCopiesAndReplaces) {
  std::string big;
  for (int i = 0; i < 10000; ++i) big.push_back(static_cast<char>(i * 7));
  Write("src", big);
  EXPECT_TRUE(STD_FILE_CopyFileA(Path("src"), Path("new"), true));
  EXPECT_EQ(Read("new"), big);

  Write("shorter", "xyz");
  Write("longer", std::string(20000, 'L'));
  EXPECT_TRUE(STD_FILE_CopyFileA(Path("shorter"), Path("longer"), false));
  EXPECT_EQ(Read("longer"), "xyz");
}

TEST_F(FileTest, CopyFileRefusalsLeaveTargetUntouched) {
  Write("src", "source");
  Write("target", "target");
  fs::create_directory(Path("dir"));
  fs::create_hard_link(Path("target"), Path("hardlink"));
  fs::create_symlink(Path("target"), Path("symlink"));
  struct Case {
    const char* what;
    std::string source, target;
    bool failIfExists;
  } cases[] = {
      {"target exists", Path("src"), Path("target"), true},
      {"missing source", Path("missing"), Path("target"), false},
      {"folder source", Path("dir"), Path("target"), false},
      {"onto itself", Path("target"), Path("target"), false},
      {"onto itself, other spelling", Path("target"), root_ + "//target", false},
      {"onto a hard link of itself", Path("hardlink"), Path("target"), false},
      {"onto a symbolic link to itself", Path("target"), Path("symlink"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(STD_FILE_CopyFileA(c.source, c.target, c.failIfExists));
    EXPECT_EQ(Read("target"), "target");
  }
  EXPECT_FALSE(STD_FILE_CopyFileA(Path("src"), Path("dir"), false));
  EXPECT_TRUE(fs::is_directory(Path("dir")));
}

TEST_F(FileTest, CopyFileOntoFullDiskFails) {
  Write("src", std::string(10000, 's'));
  EXPECT_FALSE(STD_FILE_CopyFileA(Path("src"), "/dev/full", false));
}

TEST_F(FileTest, DeleteDirRemovesTreeWithoutFollowingLinks) {
  fs::create_directories(Path("t/a/b"));
  Write("t/a/b/f", "x");
  Write("t/top", "y");
  fs::create_directory(Path("outside"));
  Write("outside/keep", "k");
  fs::create_directory_symlink(Path("outside"), Path("t/a/link"));
  EXPECT_TRUE(STD_FILE_DeleteDirA(Path("t/")));
  EXPECT_FALSE(fs::exists(Path("t")));
  EXPECT_EQ(Read("outside/keep"), "k");

  EXPECT_TRUE(STD_FILE_DeleteDirA(Path("missing")));
  Write("plain", "p");
  EXPECT_TRUE(STD_FILE_DeleteDirA(Path("plain")));
  EXPECT_FALSE(fs::exists(Path("plain")));
}

TEST_F(FileTest, DeleteDirGoesOnPastAnEntryThatCannotBeRemoved) {
  fs::create_directories(Path("t/a"));
  fs::create_directories(Path("t/b/c"));
  fs::create_directories(Path("t/z"));
  Write("t/a/1", "1");
  Write("t/b/c/2", "2");
  Write("t/z/3", "3");
  Write("t/m", "m");
  if (!SetImmutable(Path("t/m"), true)) GTEST_SKIP() << "no immutable files here";
  bool result = STD_FILE_DeleteDirA(Path("t"));
  SetImmutable(Path("t/m"), false);
  EXPECT_FALSE(result);
  EXPECT_TRUE(fs::exists(Path("t/m")));
  for (const char* gone : {"t/a", "t/b", "t/z"}) EXPECT_FALSE(fs::exists(Path(gone))) << gone;
}

TEST_F(FileTest, DeleteEmptyDir) {
  fs::create_directories(Path("empty"));
  fs::create_directories(Path("full"));
  Write("full/f", "x");
  Write("file", "x");
  EXPECT_TRUE(STD_FILE_DeleteEmptyDirA(Path("empty/")));
  EXPECT_FALSE(fs::exists(Path("empty")));
  EXPECT_FALSE(STD_FILE_DeleteEmptyDirA(Path("full")));
  EXPECT_TRUE(fs::exists(Path("full/f")));
  EXPECT_FALSE(STD_FILE_DeleteEmptyDirA(Path("file")));
  EXPECT_TRUE(STD_FILE_DeleteEmptyDirA(Path("missing")));
}

TEST_F(FileTest, CopyDir) {
  fs::create_directories(Path("a/sub"));
  Write("a/sub/f", "data");
  int pid = 0;
  EXPECT_TRUE(STD_FILE_CopyDirA(Path("a/"), Path("b"), &pid));
  EXPECT_GT(pid, 0);
  EXPECT_EQ(Read("b/sub/f"), "data");
  // Into an existing folder, under the source's name.
  EXPECT_TRUE(STD_FILE_CopyDirA(Path("a"), Path("b"), nullptr));
  EXPECT_EQ(Read("b/a/sub/f"), "data");
  // The child was reaped.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
}

TEST_F(FileTest, CopyDirFailsWhenCopyFailsEvenIfTargetExists) {
  fs::create_directories(Path("target"));
  int pid = 0;
  EXPECT_FALSE(STD_FILE_CopyDirA(Path("missing"), Path("target"), &pid));
  EXPECT_GT(pid, 0);
}

TEST_F(FileTest, CopyDirTreatsDashNamesAsPaths) {
  ASSERT_EQ(chdir(root_.c_str()), 0);
  fs::create_directories(Path("-src"));
  Write("-src/f", "dash");
  EXPECT_TRUE(STD_FILE_CopyDirA("-src", "-dst", nullptr));
  EXPECT_EQ(Read("-dst/f"), "dash");
}

TEST_F(FileTest, RenameDir) {
  fs::create_directories(Path("a"));
  Write("a/f", "x");
  EXPECT_TRUE(STD_FILE_RenameDirA(Path("a/"), Path("a")));
  EXPECT_TRUE(fs::exists(Path("a/f")));

  fs::create_directories(Path("b"));
  EXPECT_TRUE(STD_FILE_RenameDirA(Path("a"), Path("b")));
  EXPECT_EQ(Read("b/a/f"), "x");
  EXPECT_FALSE(fs::exists(Path("a")));

  EXPECT_TRUE(STD_FILE_RenameDirA(Path("b/a"), Path("c")));
  EXPECT_EQ(Read("c/f"), "x");

  // A failed move is a failure even though the target exists.
  EXPECT_FALSE(STD_FILE_RenameDirA(Path("missing"), Path("b")));
}

// A folder on another volume than the temporary folder, or "" when there is none.
std::string OtherVolumeFolder(const std::string& here) {
  struct stat a, b;
  if (stat(here.c_str(), &a) != 0 || stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) {
    return std::string();
  }
  char pattern[] = "/dev/shm/qx_file_XXXXXX";
  return mkdtemp(pattern) ? std::string(pattern) : std::string();
}

TEST_F(FileTest, RenameDirAcrossVolumes) {
  std::string other = OtherVolumeFolder(root_);
  if (other.empty()) GTEST_SKIP() << "no second volume";
  fs::create_directories(Path("src/sub"));
  Write("src/sub/f", "moved");
  EXPECT_TRUE(STD_FILE_RenameDirA(Path("src"), other + "/dst"));
  EXPECT_FALSE(fs::exists(Path("src")));
  std::ifstream in(other + "/dst/sub/f");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "moved");
  fs::remove_all(other);
}

TEST_F(FileTest, FailedCopyAcrossVolumesKeepsTheSource) {
  std::string other = OtherVolumeFolder(root_);
  if (other.empty()) GTEST_SKIP() << "no second volume";
  fs::create_directories(Path("src/sub"));
  Write("src/sub/f", "kept");
  // The copy lands in other/src, which exists and takes no new entries.
  fs::create_directories(other + "/src");
  if (!SetImmutable(other + "/src", true)) {
    fs::remove_all(other);
    GTEST_SKIP() << "no immutable folders there";
  }
  bool result = STD_FILE_RenameDirA(Path("src"), other);
  SetImmutable(other + "/src", false);
  fs::remove_all(other);
  EXPECT_FALSE(result);
  EXPECT_EQ(Read("src/sub/f"), "kept");
}

TEST_F(FileTest, CopyToolFailureAcrossVolumesKeepsTheSource) {
  std::string other = OtherVolumeFolder(root_);
  if (other.empty()) GTEST_SKIP() << "no second volume";
  fs::create_directories(Path("src/sub"));
  Write("src/sub/f", "kept");
  // Nothing stands at the destination, but cp cannot create it there.
  fs::create_directories(other + "/locked");
  if (!SetImmutable(other + "/locked", true)) {
    fs::remove_all(other);
    GTEST_SKIP() << "no immutable folders there";
  }
  bool result = STD_FILE_RenameDirA(Path("src"), other + "/locked/dst");
  SetImmutable(other + "/locked", false);
  fs::remove_all(other);
  EXPECT_FALSE(result);
  EXPECT_EQ(Read("src/sub/f"), "kept");
}

// cp would put the copy inside a folder already standing where the move should land, and
// the source would then be removed: a move that rename itself refuses.
TEST_F(FileTest, RenameDirAcrossVolumesOntoAnExistingFolderMovesNothing) {
  std::string other = OtherVolumeFolder(root_);
  if (other.empty()) GTEST_SKIP() << "no second volume";
  fs::create_directories(Path("src/sub"));
  Write("src/sub/f", "kept");
  fs::create_directories(other + "/src");
  std::ofstream(other + "/src/old") << "old";
  bool result = STD_FILE_RenameDirA(Path("src"), other);
  bool nested = fs::exists(other + "/src/src");
  std::vector<std::string> landed;
  for (const auto& entry : fs::directory_iterator(other + "/src")) {
    landed.push_back(entry.path().filename().string());
  }
  fs::remove_all(other);
  EXPECT_FALSE(result);
  EXPECT_FALSE(nested);
  EXPECT_EQ(landed, std::vector<std::string>{"old"});
  EXPECT_EQ(Read("src/sub/f"), "kept");
}

// A move to another volume copies the tree and moves the copy into place without replacing:
// an entry that appears at the destination meanwhile (before the copy, or while it runs) is
// kept, the call fails and the source stays. The hook makes the first rename report another
// volume, so this runs on a single volume too; what appears comes at the first rename
// (before the copy) or at any later one (the copy is complete).
TEST_F(FileTest, RenameDirAcrossVolumesKeepsWhatAppearsAtTheTarget) {
  enum class Appears { Nothing, File, EmptyFolder, FullFolder };
  struct Case {
    const char* what;
    Appears appears;
    bool beforeTheCopy;
  } cases[] = {
      {"nothing appears", Appears::Nothing, false},
      {"a file, while the copy runs", Appears::File, false},
      {"an empty folder, while the copy runs", Appears::EmptyFolder, false},
      {"a folder with an entry, while the copy runs", Appears::FullFolder, false},
      {"a folder with an entry, before the copy", Appears::FullFolder, true},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string source = Path("src" + std::to_string(i));
    const std::string target = Path("dst" + std::to_string(i));
    fs::create_directories(source + "/sub");
    Write("src" + std::to_string(i) + "/sub/f", "moved");
    auto appear = [&] {
      switch (c.appears) {
        case Appears::Nothing:
          break;
        case Appears::File:
          std::ofstream(target) << "theirs";
          break;
        case Appears::EmptyFolder:
          fs::create_directory(target);
          break;
        case Appears::FullFolder:
          fs::create_directory(target);
          std::ofstream(target + "/theirs") << "theirs";
          break;
      }
    };
    int calls = 0;
    bool result;
    {
      qxp::testing::RenameHook hook([&](const std::string& from, const std::string& to) {
        EXPECT_EQ(to, target);
        if (++calls == 1) {
          EXPECT_EQ(from, source);
          if (c.beforeTheCopy) appear();
          return EXDEV;
        }
        if (!c.beforeTheCopy) appear();
        return 0;
      });
      result = STD_FILE_RenameDirA(source, target);
    }
    std::vector<std::string> left;  // nothing of the copy stays beside the target
    for (const auto& entry : fs::directory_iterator(root_))
      left.push_back(entry.path().filename().string());
    if (c.appears == Appears::Nothing) {
      EXPECT_TRUE(result);
      EXPECT_EQ(Read("dst" + std::to_string(i) + "/sub/f"), "moved");
      EXPECT_FALSE(fs::exists(source));
      EXPECT_EQ(left, std::vector<std::string>{"dst" + std::to_string(i)});
    } else {
      EXPECT_FALSE(result);
      EXPECT_EQ(Read("src" + std::to_string(i) + "/sub/f"), "moved");
      if (c.appears == Appears::File) {
        EXPECT_EQ(Read("dst" + std::to_string(i)), "theirs");
      }
      if (c.appears == Appears::FullFolder) {
        EXPECT_EQ(Read("dst" + std::to_string(i) + "/theirs"), "theirs");
      }
      if (c.appears != Appears::File) {
        EXPECT_FALSE(fs::exists(target + "/sub")) << "nothing was copied into it";
      }
      EXPECT_EQ(Sorted(left), Sorted({"dst" + std::to_string(i), "src" + std::to_string(i)}));
    }
    fs::remove_all(source);
    fs::remove_all(target);
  }
}

TEST(FileWide, FixedResults) {
  std::vector<std::wstring> files = {L"k"}, folders;
  long long total = 4;
  int length = 9;
  EXPECT_EQ(STD_FILE_OpenW(L"/etc/hostname", L"r"), nullptr);
  EXPECT_FALSE(STD_FILE_EnsureDirExistW(L"/tmp"));
  EXPECT_FALSE(STD_FILE_GetDirInfoW(L"/tmp", files, folders, total, true));
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(total, 4);
  EXPECT_EQ(STD_FILE_ReadBufW(L"/etc/hostname", &length), nullptr);
  EXPECT_EQ(length, 9);
  EXPECT_TRUE(STD_FILE_IsDirEmptyW(L"/tmp"));
  EXPECT_TRUE(STD_FILE_DeleteEmptyDirW(L"/tmp"));
  EXPECT_TRUE(STD_FILE_RenameDirW(L"a\\b//", L"a/b"));
  EXPECT_FALSE(STD_FILE_RenameDirW(L"a", L"b"));
  EXPECT_EQ(STD_PATH_InitConfigFileA("x//y"), "x//y");
}

}  // namespace

TEST_F(FileTest, RenameDirReplacesNothingThatStandsAtTheDestination) {
  fs::create_directories(Path("src"));
  Write("src/f", "moved");
  Write("file", "kept");
  fs::create_directories(Path("into/src"));  // the name inside an existing folder is taken
  fs::create_directories(Path("empty"));
  Write("single", "one");
  struct Case {
    const char* source;
    const char* target;
  } cases[] = {
      {"src", "file"},     // a folder onto a file
      {"single", "file"},  // a file onto a file
      {"src", "into"},     // into a folder whose entry of that name exists (empty)
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(STD_FILE_RenameDirA(Path(c.source), Path(c.target)))
        << c.source << " -> " << c.target;
  }
  EXPECT_EQ(Read("file"), "kept");
  EXPECT_EQ(Read("src/f"), "moved");
  EXPECT_EQ(Read("single"), "one");
  EXPECT_TRUE(fs::is_empty(Path("into/src")));
  EXPECT_TRUE(STD_FILE_RenameDirA(Path("single"), Path("empty")));  // a free name inside
  EXPECT_EQ(Read("empty/single"), "one");
}

TEST_F(FileTest, WritesRefuseTargetsThatAreNoRegularFile) {
  Write("src", "bytes");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // Without a reader an open for writing would wait; with one, the writes would go to it.
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "with a reader" : "without a reader");
    int fd = reader ? open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    EXPECT_FALSE(STD_FILE_WriteBufA(Path("fifo"), "x", 1));
    EXPECT_FALSE(STD_FILE_CopyFileA(Path("src"), Path("fifo"), false));
    if (fd >= 0) {
      char c;
      EXPECT_LE(read(fd, &c, 1), 0);  // nothing came through
      close(fd);
    }
  }
  EXPECT_FALSE(STD_FILE_WriteBufA("/dev/null", "x", 1));
  EXPECT_TRUE(STD_FILE_WriteBufA(Path("plain"), "x", 1));
  EXPECT_EQ(Read("plain"), "x");
}

TEST_F(FileTest, DeleteDirRemovesLinksWithoutFollowingThem) {
  fs::create_directories(Path("outside/deep"));
  Write("outside/deep/f", "kept");
  fs::create_directories(Path("tree/sub"));
  Write("tree/sub/f", "gone");
  fs::create_directory_symlink(Path("outside"), Path("tree/sub/link"));
  fs::create_directory_symlink(Path("outside"), Path("top_link"));
  EXPECT_TRUE(STD_FILE_DeleteDirA(Path("tree")));
  EXPECT_FALSE(fs::exists(Path("tree")));
  EXPECT_TRUE(STD_FILE_DeleteDirA(Path("top_link")));  // the link goes, not what it names
  EXPECT_FALSE(fs::is_symlink(Path("top_link")));
  EXPECT_EQ(Read("outside/deep/f"), "kept");
}
