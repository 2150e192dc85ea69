// AFC connections of the device simulator on an in-memory tree.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "device_sim_test.h"
#include "qxp/mobile_device.h"
#include "qxp_testing/device_sim.h"

using namespace qxp;
using qxp::testing::AfcTree;
using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;

namespace {

class AfcSim : public qxtest::SimTest {
 protected:
  void SetUp() override {
    qxtest::SimTest::SetUp();
    tree = std::make_shared<AfcTree>();
    tree->mkdir("/DCIM/100APPLE");
    tree->addFile("/DCIM/100APPLE/IMG_0001.JPG", "jpegbytes", 1500000000123456789ull,
                  1400000000000000000ull);
    tree->addFile("/DCIM/a.txt", "");
    DeviceSpec spec;
    spec.services["com.apple.afc"].afc = tree;
    spec.services["com.example.plain"] = {};
    device = DeviceSim::Attach(spec);
    ASSERT_EQ(AMDeviceConnect(device), 0u);
    ASSERT_EQ(AMDeviceStartSession(device), 0u);
    ASSERT_EQ(AMDeviceStartService(device, "com.apple.afc", &sock, nullptr), 0u);
    ASSERT_EQ(AFCConnectionOpen(sock, 0, &afc), 0u);
  }
  void TearDown() override {
    if (afc) AFCConnectionClose(afc);
    MDSocketClose(sock);
    qxtest::SimTest::TearDown();
  }

  std::vector<std::string> Listing(const char* path) {
    AFCDirectoryRef dir = nullptr;
    EXPECT_EQ(AFCDirectoryOpen(afc, path, &dir), 0u);
    std::vector<std::string> names;
    const char* name = nullptr;
    while (AFCDirectoryRead(afc, dir, &name) == 0 && name) names.push_back(name);
    AFCDirectoryClose(afc, dir);
    return names;
  }

  std::map<std::string, std::string> Info(const char* path, MDStatus* status = nullptr) {
    AFCIteratorRef it = nullptr;
    MDStatus s = AFCFileInfoOpen(afc, path, &it);
    if (status) *status = s;
    std::map<std::string, std::string> pairs;
    if (s != 0) return pairs;
    const char *k = nullptr, *v = nullptr;
    while (AFCKeyValueRead(it, &k, &v) == 0 && k) pairs[k] = v;
    AFCKeyValueClose(it);
    return pairs;
  }

  std::shared_ptr<AfcTree> tree;
  AMDeviceRef device = nullptr;
  int32_t sock = 0;
  AFCConnectionRef afc = nullptr;
};

}  // namespace

TEST_F(AfcSim, ListingsStartWithDotsThenInsertionOrder) {
  tree->addFile("/DCIM/0first", "x");  // added last, listed last
  EXPECT_EQ(Listing("/DCIM"), (std::vector<std::string>{".", "..", "100APPLE", "a.txt", "0first"}));
  EXPECT_EQ(Listing("/"), (std::vector<std::string>{".", "..", "DCIM"}));
}

TEST_F(AfcSim, OpeningAFileAsFolderAnswers4AndMissingAnswers8) {
  AFCDirectoryRef dir = nullptr;
  EXPECT_EQ(AFCDirectoryOpen(afc, "/DCIM/a.txt", &dir), 4u);
  EXPECT_EQ(AFCDirectoryOpen(afc, "/nope", &dir), 8u);
  MDStatus status = 0;
  Info("/nope", &status);
  EXPECT_EQ(status, 8u);
}

TEST_F(AfcSim, OpeningALinkOpensTheFolderItLeadsTo) {
  tree->addSymlink("/photos", "DCIM/100APPLE");
  tree->addSymlink("/file", "DCIM/a.txt");
  tree->addSymlink("/dangling", "nowhere");
  EXPECT_EQ(Listing("/photos"), (std::vector<std::string>{".", "..", "IMG_0001.JPG"}));
  AFCDirectoryRef dir = nullptr;
  EXPECT_EQ(AFCDirectoryOpen(afc, "/file", &dir), 4u);
  EXPECT_EQ(AFCDirectoryOpen(afc, "/dangling", &dir), 4u);
}

TEST_F(AfcSim, FileInfoGivesDecimalSizesAndTimesPlusRawPairs) {
  tree->setInfo("/DCIM/100APPLE/IMG_0001.JPG", {{"st_mtime", "12a"}, {"path", "/elsewhere"}});
  auto info = Info("/DCIM/100APPLE/IMG_0001.JPG");
  EXPECT_EQ(info["st_size"], "9");
  EXPECT_EQ(info["st_ifmt"], "S_IFREG");
  EXPECT_EQ(info["st_birthtime"], "1400000000000000000");
  EXPECT_EQ(info["st_mtime"], "12a");  // the raw pair comes after the simulator's own
  EXPECT_EQ(info["path"], "/elsewhere");
  tree->addSymlink("/link", "DCIM/a.txt");
  auto link = Info("/link");
  EXPECT_EQ(link["st_ifmt"], "S_IFLNK");
  EXPECT_EQ(link["LinkTarget"], "DCIM/a.txt");
}

TEST_F(AfcSim, FilesOpenReadWriteSeekAndTell) {
  AFCFileRef f = 0;
  EXPECT_EQ(AFCFileRefOpen(afc, "/new/file", 2, &f), 8u);  // no parent folder
  EXPECT_EQ(AFCFileRefOpen(afc, "/DCIM/missing", 1, &f), 8u);
  EXPECT_EQ(AFCFileRefOpen(afc, "/DCIM/missing", 3, &f), 8u);
  EXPECT_EQ(AFCFileRefOpen(afc, "/DCIM", 1, &f), qxp::testing::kAfcIsDirectory);
  ASSERT_EQ(AFCFileRefOpen(afc, "/DCIM/new.bin", 2, &f), 0u);  // mode 2 creates
  EXPECT_EQ(AFCFileRefWrite(afc, f, "hello world", 11), 0u);
  EXPECT_EQ(AFCFileRefWrite(afc, f, "!", 1), 0u);
  uint64_t pos = 0;
  EXPECT_EQ(AFCFileRefTell(afc, f, &pos), 0u);
  EXPECT_EQ(pos, 12u);
  EXPECT_EQ(AFCFileRefSetFileSize(afc, f, 5), 0u);
  EXPECT_EQ(AFCFileRefClose(afc, f), 0u);
  EXPECT_NE(AFCFileRefClose(afc, f), 0u);
  EXPECT_EQ(tree->fileBytes("/DCIM/new.bin"), "hello");
  EXPECT_EQ(tree->writeSizes("/DCIM/new.bin"), (std::vector<uint32_t>{11, 1}));

  ASSERT_EQ(AFCFileRefOpen(afc, "/DCIM/new.bin", 1, &f), 0u);
  EXPECT_EQ(AFCFileRefSeek(afc, f, -2, 2), 0u);
  char buf[8] = {};
  uint32_t len = sizeof buf;
  EXPECT_EQ(AFCFileRefRead(afc, f, buf, &len), 0u);
  EXPECT_EQ(std::string(buf, len), "lo");
  len = sizeof buf;
  EXPECT_EQ(AFCFileRefRead(afc, f, buf, &len), 0u);
  EXPECT_EQ(len, 0u);                              // end of file
  EXPECT_NE(AFCFileRefWrite(afc, f, "x", 1), 0u);  // opened for reading only
  AFCFileRefClose(afc, f);
}

TEST_F(AfcSim, FoldersLinksRenamesAndRemovals) {
  EXPECT_EQ(AFCDirectoryCreate(afc, "/Books"), 0u);
  EXPECT_TRUE(tree->isDirectory("/Books"));
  EXPECT_EQ(AFCDirectoryCreate(afc, "/x/y"), 8u);
  EXPECT_EQ(AFCLinkPath(afc, 2, "x/y", "/Books/sym"), 0u);  // target first
  EXPECT_EQ(tree->linkTarget("/Books/sym"), "x/y");
  EXPECT_EQ(AFCLinkPath(afc, 1, "/DCIM/a.txt", "/Books/hard"), 0u);
  EXPECT_TRUE(tree->sameFile("/Books/hard", "/DCIM/a.txt"));
  EXPECT_EQ(AFCLinkPath(afc, 1, "/DCIM/a.txt", "/Books/hard"), qxp::testing::kAfcExists);
  EXPECT_EQ(AFCRenamePath(afc, "/Books/hard", "/Books/moved"), 0u);
  EXPECT_EQ(tree->list("/Books"), (std::vector<std::string>{"sym", "moved"}));
  EXPECT_EQ(AFCRemovePath(afc, "/Books"), qxp::testing::kAfcNotEmpty);
  EXPECT_EQ(AFCRemovePath(afc, "/Books/sym"), 0u);
  EXPECT_EQ(AFCRemovePath(afc, "/Books/sym"), 8u);
}

TEST_F(AfcSim, FailureRulesByPathAndSetModTimeOperations) {
  PlistDictionary info;
  info["NSLocalizedDescription"] = std::string("Object not found");
  tree->setLastErrorInfo(info);
  EXPECT_EQ(AFCConnectionCopyLastErrorInfo(afc), nullptr);  // nothing failed yet
  tree->failOn("AFCFileRefRead", "/DCIM/a.txt", 8);
  AFCFileRef f = 0;
  ASSERT_EQ(AFCFileRefOpen(afc, "/DCIM/a.txt", 1, &f), 0u);
  char c;
  uint32_t len = 1;
  EXPECT_EQ(AFCFileRefRead(afc, f, &c, &len), 8u);
  AFCFileRefClose(afc, f);

  AFCOperationRef op = AFCOperationCreateSetModTime(nullptr, "/DCIM/a.txt", 42, nullptr);
  ASSERT_NE(op, nullptr);
  EXPECT_NE(AFCOperationGetResultStatus(op), 0u);  // not yet processed
  EXPECT_EQ(AFCConnectionProcessOperation(afc, op, AFCConnectionGetIOTimeout(afc)), 0u);
  EXPECT_EQ(AFCOperationGetResultStatus(op), 0u);
  EXPECT_EQ(tree->mtimeNs("/DCIM/a.txt"), 42u);
  AFCOperationRelease(op);

  op = AFCOperationCreateSetModTime(nullptr, "/missing", 1, nullptr);
  EXPECT_EQ(AFCConnectionProcessOperation(afc, op, 0), 0u);
  EXPECT_EQ(AFCOperationGetResultStatus(op), 8u);
  AFCOperationRelease(op);
  auto error = AFCConnectionCopyLastErrorInfo(afc);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(boost::any_cast<std::string>(error->at("NSLocalizedDescription")), "Object not found");
}

TEST_F(AfcSim, ConnectionsNeedAnAfcServiceAndStaleHandlesAreRefused) {
  int32_t plain = 0;
  ASSERT_EQ(AMDeviceStartService(device, "com.example.plain", &plain, nullptr), 0u);
  AFCConnectionRef other = nullptr;
  EXPECT_NE(AFCConnectionOpen(plain, 0, &other), 0u);
  EXPECT_EQ(other, nullptr);
  MDSocketClose(plain);

  AFCDeviceInfoOpen(afc, nullptr);
  AFCIteratorRef it = nullptr;
  ASSERT_EQ(AFCDeviceInfoOpen(afc, &it), 0u);
  const char *k = nullptr, *v = nullptr;
  ASSERT_EQ(AFCKeyValueRead(it, &k, &v), 0u);
  EXPECT_STREQ(k, "Model");
  AFCKeyValueClose(it);

  ASSERT_EQ(AFCConnectionClose(afc), 0u);
  AFCConnectionRef closed = afc;
  afc = nullptr;
  EXPECT_NE(AFCDirectoryCreate(closed, "/z"), 0u);
  EXPECT_FALSE(tree->exists("/z"));
  EXPECT_STRNE(AFCGetClientVersionString(), "");
}

TEST_F(AfcSim, ChangesThatWouldCorruptTheTreeAreRefused) {
  // A folder moved into itself would leave the tree as a cycle.
  tree->mkdir("/a/b");
  EXPECT_NE(AFCRenamePath(afc, "/a", "/a/b/c"), 0u);
  EXPECT_TRUE(tree->isDirectory("/a/b"));
  EXPECT_EQ(tree->list("/"), (std::vector<std::string>{"DCIM", "a"}));
  EXPECT_EQ(AFCRenamePath(afc, "/a/b", "/b"), 0u);  // moving out stays allowed
  EXPECT_EQ(tree->list("/"), (std::vector<std::string>{"DCIM", "a", "b"}));

  // A link that leads nowhere keeps its name: nothing is created beside it.
  tree->addSymlink("/DCIM/dangling", "/DCIM/missing");
  AFCFileRef file = 0;
  EXPECT_NE(AFCFileRefOpen(afc, "/DCIM/dangling", 2, &file), 0u);
  EXPECT_NE(AFCDirectoryCreate(afc, "/DCIM/dangling"), 0u);
  EXPECT_EQ(tree->list("/DCIM"), (std::vector<std::string>{"100APPLE", "a.txt", "dangling"}));
  EXPECT_EQ(tree->linkTarget("/DCIM/dangling"), "/DCIM/missing");
}

TEST_F(AfcSim, ClosesAndResultStatusesCanBeInjected) {
  DeviceSim::FailCall("AFCDirectoryClose", 1, 19);
  DeviceSim::FailCall("AFCKeyValueClose", 1, 19);
  AFCDirectoryRef dir = nullptr;
  ASSERT_EQ(AFCDirectoryOpen(afc, "/DCIM", &dir), 0u);
  EXPECT_EQ(AFCDirectoryClose(afc, dir), 19u);
  EXPECT_EQ(AFCDirectoryClose(afc, dir), qxp::testing::kAfcBadArgument);  // freed all the same
  AFCIteratorRef it = nullptr;
  ASSERT_EQ(AFCDeviceInfoOpen(afc, &it), 0u);
  EXPECT_EQ(AFCKeyValueClose(it), 19u);
  EXPECT_EQ(AFCKeyValueClose(it), qxp::testing::kAfcBadArgument);

  AFCOperationRef op = AFCOperationCreateSetModTime(nullptr, "/DCIM/a.txt", 5, nullptr);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(AFCConnectionProcessOperation(afc, op, 0.0), 0u);
  DeviceSim::FailCall("AFCOperationGetResultStatus", 1, 13);
  EXPECT_EQ(AFCOperationGetResultStatus(op), 13u);
  EXPECT_EQ(AFCOperationGetResultStatus(op), 0u);
  AFCOperationRelease(op);
}

TEST_F(AfcSim, AConnectionOpenedWithZeroHasTheDefaultTimeOutThatTheJournalShows) {
  EXPECT_EQ(AFCConnectionGetIOTimeout(afc), qxp::testing::kAfcDefaultIOTimeout);
  AFCOperationRef op = AFCOperationCreateSetModTime(nullptr, "/DCIM/a.txt", 7, nullptr);
  ASSERT_NE(op, nullptr);
  DeviceSim::ClearJournal();
  ASSERT_EQ(AFCConnectionProcessOperation(afc, op, AFCConnectionGetIOTimeout(afc)), 0u);
  AFCOperationRelease(op);
  std::vector<std::string> processed;
  for (const auto& call : DeviceSim::Journal())
    if (call.function == "AFCConnectionProcessOperation") processed.push_back(call.argument);
  EXPECT_EQ(processed, std::vector<std::string>{"/DCIM/a.txt @30"});
}

TEST_F(AfcSim, SeeksThatWouldOverflowAndWritesBeyondTheLargestFileAreRefused) {
  AFCFileRef f = 0;
  ASSERT_EQ(AFCFileRefOpen(afc, "/DCIM/big.bin", 2, &f), 0u);
  ASSERT_EQ(AFCFileRefWrite(afc, f, "ab", 2), 0u);
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  const struct {
    int64_t offset;
    uint64_t origin;
    MDStatus status;
  } seeks[] = {
      {kMax, 1, qxp::testing::kAfcBadArgument},  // 2 + max wraps
      {kMax, 2, qxp::testing::kAfcBadArgument},
      {-3, 2, qxp::testing::kAfcBadArgument},
      {std::numeric_limits<int64_t>::min(), 1, qxp::testing::kAfcBadArgument},
      {kMax, 0, 0},
      {1, 1, qxp::testing::kAfcBadArgument},  // from max
  };
  for (const auto& s : seeks)
    EXPECT_EQ(AFCFileRefSeek(afc, f, s.offset, s.origin), s.status)
        << s.offset << " from " << s.origin;
  uint64_t pos = 0;
  ASSERT_EQ(AFCFileRefTell(afc, f, &pos), 0u);
  EXPECT_EQ(pos, static_cast<uint64_t>(kMax));  // refused seeks left the position alone
  // A write far past the end must not try to allocate the gap.
  EXPECT_EQ(AFCFileRefWrite(afc, f, "x", 1), qxp::testing::kAfcBadArgument);
  ASSERT_EQ(AFCFileRefSeek(afc, f, qxp::testing::kAfcMaxFileSize, 0), 0u);
  EXPECT_EQ(AFCFileRefWrite(afc, f, "x", 1), qxp::testing::kAfcBadArgument);
  ASSERT_EQ(AFCFileRefSeek(afc, f, 4, 0), 0u);
  EXPECT_EQ(AFCFileRefWrite(afc, f, "z", 1), 0u);
  AFCFileRefClose(afc, f);
  EXPECT_EQ(tree->fileBytes("/DCIM/big.bin"), std::string("ab\0\0z", 5));
}

TEST_F(AfcSim, APulledDeviceOrAResetLeavesConnectionsAnsweringGone) {
  AFCFileRef f = 0;
  ASSERT_EQ(AFCFileRefOpen(afc, "/DCIM/a.txt", 1, &f), 0u);
  DeviceSim::Detach(device, qxp::testing::DetachServices::kBreak);
  uint32_t len = 1;
  char c;
  EXPECT_EQ(AFCFileRefRead(afc, f, &c, &len), qxp::testing::kSimDeviceGone);
  EXPECT_EQ(AFCFileRefWrite(afc, f, "x", 1), qxp::testing::kSimDeviceGone);
  AFCIteratorRef it = nullptr;
  EXPECT_EQ(AFCFileInfoOpen(afc, "/DCIM", &it), qxp::testing::kSimDeviceGone);
  EXPECT_EQ(AFCDirectoryCreate(afc, "/new"), qxp::testing::kSimDeviceGone);
  EXPECT_FALSE(tree->exists("/new"));
  AFCConnectionRef again = nullptr;
  EXPECT_EQ(AFCConnectionOpen(sock, 0, &again), qxp::testing::kSimDeviceGone);
  EXPECT_EQ(AFCConnectionClose(afc), 0u);  // still frees the connection
  afc = nullptr;

  // A connection from before a Reset answers gone too.
  device = DeviceSim::Attach([&] {
    DeviceSpec spec;
    spec.services["com.apple.afc"].afc = tree;
    return spec;
  }());
  ASSERT_EQ(AMDeviceConnect(device), 0u);
  ASSERT_EQ(AMDeviceStartSession(device), 0u);
  MDSocketClose(sock);
  ASSERT_EQ(AMDeviceStartService(device, "com.apple.afc", &sock, nullptr), 0u);
  ASSERT_EQ(AFCConnectionOpen(sock, 0, &afc), 0u);
  DeviceSim::Reset();
  EXPECT_EQ(AFCDirectoryCreate(afc, "/new"), qxp::testing::kSimDeviceGone);
  EXPECT_FALSE(tree->exists("/new"));
}
