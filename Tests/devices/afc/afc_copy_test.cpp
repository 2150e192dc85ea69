// Copies between a temporary local folder and the simulator's AFC tree: notifications,
// pieces, refusals, links, folders, and failures of device and local reads and writes.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "afc_fixture.h"
#include "qxp/notification_center.h"
#include "qxp_testing/console_capture.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using qxp::testing::ConsoleCapture;
using qxp::testing::DeviceSim;
using Names = std::vector<std::string>;

namespace {

// One notification as an observer saw it.
struct Seen {
  std::string name;
  const void* sender;
  const PlistDictionary* userInfo;
  PlistDictionary copy;
};

int32_t Int(const PlistDictionary& d, const char* key) {
  auto it = d.find(key);
  const auto* v = it == d.end() ? nullptr : boost::any_cast<int32_t>(&it->second);
  return v ? *v : -1;
}

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

constexpr size_t kPiece = 10240;

class AfcCopy : public AfcFixture {
 protected:
  void SetUp() override {
    AfcFixture::SetUp();
    for (const char* name : {"AFCFileCopyBegin", "AFCFileCopyProgress", "AFCFileCopyDone"})
      tokens.push_back(qxp::NotificationCenter::Default().AddObserver(
          name, nullptr, [this](const qxp::Notification& n) {
            seen.push_back(
                {n.name, n.object, n.userInfo, n.userInfo ? *n.userInfo : PlistDictionary{}});
          }));
  }
  void TearDown() override {
    for (int token : tokens) qxp::NotificationCenter::Default().RemoveObserver(token);
    std::error_code ignored;
    fs::permissions(Local("locked"), fs::perms::owner_all, fs::perm_options::add, ignored);
    AfcFixture::TearDown();
  }

  std::string Local(const std::string& name) const { return scratch / name; }
  void Write(const std::string& name, const std::string& bytes) const {
    qxtest::WriteFile(Local(name), bytes);
  }
  std::string Read(const std::string& name) const { return qxtest::ReadFile(Local(name)); }
  Names SeenNames() const {
    Names names;
    for (const Seen& s : seen) names.push_back(s.name);
    return names;
  }

  qxtest::ScratchFolder scratch;
  const std::string& local = scratch.path();
  std::vector<int> tokens;
  std::vector<Seen> seen;
};

}  // namespace

TEST_F(AfcCopy, EmptyFileGivesBeginOneProgressAndDone) {
  Write("empty", "");
  ASSERT_TRUE(dir->copyLocalFileToRemoteFile(Local("empty"), "/e"));
  EXPECT_EQ(SeenNames(), (Names{"AFCFileCopyBegin", "AFCFileCopyProgress", "AFCFileCopyDone"}));
  EXPECT_EQ(Int(seen[1].copy, "Done"), 0);
  EXPECT_EQ(Int(seen[2].copy, "Size"), 0);
  EXPECT_EQ(tree->fileBytes("/e"), "");
  EXPECT_EQ(dir->lasterror(), std::nullopt);
}

TEST_F(AfcCopy, PiecesAndProgressOfALocalFile) {
  const std::string bytes = Bytes(25000);
  Write("big", bytes);
  ASSERT_TRUE(dir->copyLocalFileToRemoteFile(Local("big"), "/big"));
  EXPECT_EQ(tree->fileBytes("/big"), bytes);
  EXPECT_EQ(tree->writeSizes("/big"), (std::vector<uint32_t>{10240, 10240, 4520}));
  ASSERT_EQ(seen.size(), 6u);
  std::vector<int32_t> done;
  for (const Seen& s : seen) {
    EXPECT_EQ(s.sender, dir.get());
    EXPECT_EQ(s.userInfo, seen[0].userInfo);  // one dictionary, updated in place
    EXPECT_EQ(Int(s.copy, "Size"), 25000);
    if (s.name == "AFCFileCopyProgress") done.push_back(Int(s.copy, "Done"));
  }
  EXPECT_EQ(done, (std::vector<int32_t>{0, 10240, 20480, 25000}));
  EXPECT_EQ(Int(seen.back().copy, "Done"), 25000);
  EXPECT_EQ(boost::any_cast<std::string>(seen[0].copy.at("Source")), Local("big"));
  EXPECT_EQ(boost::any_cast<std::string>(seen[0].copy.at("Target")), "/big");
  EXPECT_EQ(seen[0].copy.count("Done"), 0u);
}

TEST_F(AfcCopy, RoundTripsKeepEveryByte) {
  // Around one piece, and several megabytes: to the device and back, compared byte for byte.
  for (size_t size : {size_t{1}, size_t{10239}, size_t{10241}, size_t{(3u << 20) + 17}}) {
    const std::string name = std::to_string(size);
    const std::string bytes = Bytes(size);
    Write("up" + name, bytes);
    ASSERT_TRUE(dir->copyLocalFileToRemoteFile(Local("up" + name), "/" + name)) << size;
    const std::string onDevice = tree->fileBytes("/" + name).value_or("");
    EXPECT_EQ(onDevice.size(), size);
    EXPECT_TRUE(onDevice == bytes) << size;
    const std::vector<uint32_t> writes = tree->writeSizes("/" + name);
    ASSERT_EQ(writes.size(), (size + kPiece - 1) / kPiece) << size;
    EXPECT_EQ(writes.back(), size - (writes.size() - 1) * kPiece) << size;
    ASSERT_TRUE(dir->copyRemoteFileToLocalFile("/" + name, Local("down" + name))) << size;
    const std::string back = Read("down" + name);
    EXPECT_EQ(back.size(), size);
    EXPECT_TRUE(back == bytes) << size;
  }
}

TEST_F(AfcCopy, RefusalsBeforeTheCopyPostNothing) {
  Write("f", "x");
  tree->addFile("/there", "old");
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(Local("f"), "/there"));
  EXPECT_EQ(dir->lasterror(), "Won't overwrite existing file");
  EXPECT_EQ(tree->fileBytes("/there"), "old");
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(Local("missing"), "/new"));
  EXPECT_EQ(dir->lasterror(), "Can't open input file");
  // Only regular files: a folder or a FIFO would never give a file's bytes.
  ASSERT_EQ(mkfifo(Local("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(Local("fifo"), "/new"));
  EXPECT_EQ(dir->lasterror(), "Can't open input file");
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(local, "/new"));
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(tree->exists("/new"));
  dir->close();
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(Local("f"), "/new"));
  EXPECT_EQ(dir->lasterror(), "Connection is not open");
  EXPECT_FALSE(dir->copyRemoteFileToLocalFile("/there", Local("new")));
  EXPECT_EQ(dir->lasterror(), "Connection is not open");
}

TEST_F(AfcCopy, UploadGoesOnlyWhereTheDeviceSaysNothingIs) {
  Write("f", "new bytes");
  tree->addFile("/there", "old");
  // The information call fails for another reason than "not there": nothing is opened for
  // writing (which would empty the file) and the device file stays as it was.
  tree->failOn("AFCFileInfoOpen", "/there", 7);
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(Local("f"), "/there"));
  EXPECT_EQ(dir->lasterror(), std::string("AFCFileInfoOpen failed: Return code = 0x0007"));
  EXPECT_EQ(tree->fileBytes("/there"), std::string("old"));
  EXPECT_EQ(Calls("AFCFileRefOpen"), 0u);
  EXPECT_TRUE(seen.empty());
  // Status 8, the path is not there: the copy goes on.
  ASSERT_TRUE(dir->copyLocalFileToRemoteFile(Local("f"), "/new"));
  EXPECT_EQ(tree->fileBytes("/new"), "new bytes");
}

TEST_F(AfcCopy, DeviceFileThatCannotBeOpenedAfterBegin) {
  Write("f", "x");
  tree->failOn("AFCFileRefOpen", "/new", 8);
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(Local("f"), "/new"));
  EXPECT_EQ(dir->lasterror(), "AFCFileRefOpen failed: Return code = 0x0008");
  EXPECT_EQ(SeenNames(), Names{"AFCFileCopyBegin"});
}

TEST_F(AfcCopy, FailedDeviceWriteFailsTheCopy) {
  Write("big", Bytes(25000));
  DeviceSim::FailCall("AFCFileRefWrite", 2, 8);
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(Local("big"), "/big"));
  EXPECT_EQ(dir->lasterror(), "AFCFileRefWrite failed: 8");
  EXPECT_EQ(tree->writeSizes("/big"), std::vector<uint32_t>{10240});
  EXPECT_EQ(SeenNames(), (Names{"AFCFileCopyBegin", "AFCFileCopyProgress", "AFCFileCopyProgress"}));
  EXPECT_EQ(Calls("AFCFileRefClose"), 1u);  // the device file is closed all the same
}

TEST_F(AfcCopy, DevicePulledInTheMiddleOfACopy) {
  Write("big", Bytes(25000));
  int token = qxp::NotificationCenter::Default().AddObserver(
      "AFCFileCopyProgress", dir.get(), [this](const qxp::Notification& n) {
        if (Int(*n.userInfo, "Done") == 10240)
          DeviceSim::Detach(handle, qxp::testing::DetachServices::kBreak);
      });
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(Local("big"), "/big"));
  qxp::NotificationCenter::Default().RemoveObserver(token);
  EXPECT_EQ(dir->lasterror(), "AFCFileRefWrite failed: -402653052");  // the gone status
  EXPECT_EQ(SeenNames().back(), "AFCFileCopyProgress");
}

TEST_F(AfcCopy, FailedDeviceCloseFailsTheCopy) {
  Write("f", "x");
  DeviceSim::FailCall("AFCFileRefClose", 1, 8);
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile(Local("f"), "/f"));
  EXPECT_EQ(dir->lasterror(), "AFCFileRefClose failed: 8");
  EXPECT_EQ(SeenNames().back(), "AFCFileCopyProgress");
}

TEST_F(AfcCopy, FailedLocalReadFailsTheCopy) {
  // Reading the process's own memory at offset 0 (never mapped) fails with EIO.
  EXPECT_FALSE(dir->copyLocalFileToRemoteFile("/proc/self/mem", "/mem"));
  EXPECT_EQ(dir->lasterror(), "Can't read input file: Input/output error");
  EXPECT_EQ(SeenNames(), (Names{"AFCFileCopyBegin", "AFCFileCopyProgress"}));
}

TEST_F(AfcCopy, DeviceFileOfExactlyOnePieceToTheComputer) {
  const std::string bytes = Bytes(10240);
  tree->addFile("/one", bytes);
  ASSERT_TRUE(dir->copyRemoteFileToLocalFile("/one", Local("one")));
  EXPECT_EQ(Read("one"), bytes);
  EXPECT_EQ(Calls("AFCFileRefRead"), 2u);
  EXPECT_EQ(Calls("AFCFileRefClose"), 1u);
  EXPECT_EQ(dir->lasterror(), std::nullopt);
  EXPECT_TRUE(seen.empty());

  tree->addFile("/big", Bytes(25000));
  ASSERT_TRUE(dir->copyRemoteFileToLocalFile("/big", Local("big")));
  EXPECT_EQ(Read("big"), Bytes(25000));
}

TEST_F(AfcCopy, ExistingLocalTargetIsLeftAlone) {
  tree->addFile("/f", "new bytes");
  Write("there", "old");
  EXPECT_FALSE(dir->copyRemoteFileToLocalFile("/f", Local("there")));
  EXPECT_EQ(dir->lasterror(), "Won't overwrite existing file");
  EXPECT_EQ(Read("there"), "old");
  // A link planted at the target, leading nowhere: nothing is written through it.
  ASSERT_EQ(::symlink(Local("victim").c_str(), Local("planted").c_str()), 0);
  EXPECT_FALSE(dir->copyRemoteFileToLocalFile("/f", Local("planted")));
  EXPECT_EQ(dir->lasterror(), "Won't overwrite existing file");
  EXPECT_FALSE(fs::exists(Local("victim")));
  EXPECT_EQ(Calls("AFCFileRefOpen"), 0u);
}

TEST_F(AfcCopy, MissingDeviceFileCreatesNothing) {
  EXPECT_FALSE(dir->copyRemoteFileToLocalFile("/missing", Local("out")));
  EXPECT_EQ(dir->lasterror(), "AFCFileRefOpen failed: Return code = 0x0008");
  EXPECT_FALSE(fs::exists(Local("out")));
  EXPECT_FALSE(dir->copyRemoteFileToLocalFile("/missing", Local("no/such/folder")));
}

TEST_F(AfcCopy, FailedDeviceReadIsNotTakenForTheEnd) {
  tree->addFile("/big", Bytes(25000));
  DeviceSim::FailCall("AFCFileRefRead", 2, 8);
  EXPECT_FALSE(dir->copyRemoteFileToLocalFile("/big", Local("big")));
  EXPECT_EQ(dir->lasterror(), "AFCFileRefRead failed: 8");
  EXPECT_EQ(Read("big").size(), 10240u);  // what was made stays, but the copy says it failed
}

TEST_F(AfcCopy, FailedLocalWriteFailsTheCopy) {
  tree->addFile("/big", Bytes(25000));
  // A file-size limit makes the second write fail (EFBIG) instead of killing the process.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 16384;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool copied = dir->copyRemoteFileToLocalFile("/big", Local("big"));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(copied);
  EXPECT_EQ(dir->lasterror(), "Can't write output file: File too large");
}

TEST_F(AfcCopy, LocalLinkIntoADeviceFolderBecomesALink) {
  tree->mkdir("/dst");
  ASSERT_EQ(::symlink("x/y", Local("sym").c_str()), 0);
  Write("x/y", "target bytes");
  ASSERT_TRUE(dir->copyLocalFileToRemoteDir(Local("sym"), "/dst/"));
  EXPECT_EQ(tree->linkTarget("/dst/sym"), "x/y");
  EXPECT_TRUE(seen.empty());
  // A link that leads nowhere does not exist: refused, last error untouched.
  ASSERT_EQ(::symlink("nowhere", Local("dangling").c_str()), 0);
  dir->setLastError("earlier");
  EXPECT_FALSE(dir->copyLocalFileToRemoteDir(Local("dangling"), "/dst"));
  EXPECT_EQ(dir->lasterror(), "earlier");
  EXPECT_FALSE(tree->exists("/dst/dangling"));
}

TEST_F(AfcCopy, LongLocalLinkTextIsCopiedWhole) {
  tree->mkdir("/dst");
  std::string text;
  while (text.size() < 3000) text += "folder/";
  text += "file";
  ASSERT_EQ(::symlink(text.c_str(), Local("long").c_str()), 0);
  Write(text, "");  // the link leads to a file
  ASSERT_TRUE(dir->copyLocalFileToRemoteDir(Local("long"), "/dst"));
  const std::string copied = tree->linkTarget("/dst/long").value_or("<no link>");
  EXPECT_EQ(copied.size(), text.size());
  EXPECT_TRUE(copied == text);
}

TEST_F(AfcCopy, LocalFolderTree) {
  tree->mkdir("/dst");
  Write("tree/b.txt", "bee");
  Write("tree/a.txt", "ay");
  Write("tree/sub/c.txt", "sea");
  ASSERT_EQ(::symlink("a.txt", Local("tree/link").c_str()), 0);
  ASSERT_EQ(::symlink("sub", Local("tree/tosub").c_str()), 0);  // a link to a folder is entered
  ASSERT_TRUE(dir->copyLocalFileToRemoteDir(Local("tree"), "/dst"));
  EXPECT_EQ(
      dir->recursiveDirectoryContents(std::string("/dst/tree")),
      (Names{"/dst/tree/", "/dst/tree/a.txt", "/dst/tree/b.txt", "/dst/tree/link", "/dst/tree/sub/",
             "/dst/tree/sub/c.txt", "/dst/tree/tosub/", "/dst/tree/tosub/c.txt"}));
  EXPECT_EQ(tree->list("/dst/tree"), (Names{"a.txt", "b.txt", "link", "sub", "tosub"}));
  EXPECT_EQ(tree->fileBytes("/dst/tree/sub/c.txt"), "sea");
  EXPECT_EQ(tree->linkTarget("/dst/tree/link"), "a.txt");
  // Four files copied (one through the folder link), each with Begin, two Progress and Done.
  EXPECT_EQ(seen.size(), 4u * 4u);
}

TEST_F(AfcCopy, FailingSecondEntryKeepsTheFirstAndLogsOneLine) {
  tree->mkdir("/dst");
  Write("two/1.txt", "one");
  Write("two/2.txt", "two");
  tree->failOn("AFCFileRefOpen", "/dst/two/2.txt", 8);
  ConsoleCapture console;
  EXPECT_FALSE(dir->copyLocalFileToRemoteDir(Local("two"), "/dst"));
  EXPECT_EQ(tree->fileBytes("/dst/two/1.txt"), "one");
  EXPECT_EQ(console.Lines(), Names{"failed on " + Local("two") +
                                   "/2.txt: AFCFileRefOpen failed: Return code = 0x0008"});
}

TEST_F(AfcCopy, DanglingLinkInsideAFolderFailsWithItsReason) {
  tree->mkdir("/dst");
  Write("d/a.txt", "ay");
  ASSERT_EQ(::symlink("nowhere", Local("d/b").c_str()), 0);
  ConsoleCapture console;
  EXPECT_FALSE(dir->copyLocalFileToRemoteDir(Local("d"), "/dst"));
  const std::string reason = "Can't find input entry: No such file or directory";
  EXPECT_EQ(dir->lasterror(), reason);
  EXPECT_EQ(console.Lines(), Names{"failed on " + Local("d") + "/b: " + reason});
  EXPECT_EQ(tree->fileBytes("/dst/d/a.txt"), std::string("ay"));
}

TEST_F(AfcCopy, ExistingDeviceFolderIsAFailure) {
  tree->mkdir("/dst");
  tree->addFile("/dst/d", "file in the way");
  Write("d/f", "x");
  EXPECT_FALSE(dir->copyLocalFileToRemoteDir(Local("d"), "/dst"));
  EXPECT_EQ(dir->lasterror(), "AFCDirectoryCreate failed: Return code = 0x0010");
}

TEST_F(AfcCopy, LocalLinkLoopIsRefused) {
  tree->mkdir("/dst");
  Write("loop/f", "x");
  ASSERT_EQ(::symlink("..", Local("loop/up").c_str()), 0);
  ConsoleCapture console;
  EXPECT_FALSE(dir->copyLocalFileToRemoteDir(Local("loop"), "/dst"));
  ASSERT_TRUE(dir->lasterror().has_value());
  EXPECT_NE(dir->lasterror()->find("link loop"), std::string::npos) << *dir->lasterror();
  // The entries before the loop were copied.
  EXPECT_EQ(tree->fileBytes("/dst/loop/f"), "x");
  EXPECT_TRUE(tree->isDirectory("/dst/loop/up"));
}

TEST_F(AfcCopy, UnlistableLocalFolderIsAFailure) {
  if (geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  tree->mkdir("/dst");
  Write("locked/f", "x");
  fs::permissions(Local("locked"), fs::perms::owner_write | fs::perms::owner_exec);
  EXPECT_FALSE(dir->copyLocalFileToRemoteDir(Local("locked"), "/dst"));
  EXPECT_EQ(dir->lasterror(), "Can't list input folder: Permission denied");
}
