// AFCDirectoryAccess and AFCFileReference against the simulator's AFC tree: the factories,
// information, listings, changes, modification times and file references, with their texts.
#include <climits>
#include <cstdint>
#include <functional>

#include "afc_fixture.h"
#include "qxp_testing/console_capture.h"

using qxp::testing::ConsoleCapture;
using qxp::testing::DeviceSim;
using Names = std::vector<std::string>;

namespace {

Plist::Date At(int64_t seconds) {
  Plist::Date date;
  date.epochSeconds = seconds;
  return date;
}

std::string Shown(const PlistValue& value) {
  if (const auto* v = boost::any_cast<long long>(&value)) return "number " + std::to_string(*v);
  if (const auto* v = boost::any_cast<std::string>(&value)) return "text '" + *v + "'";
  if (const auto* v = boost::any_cast<Plist::Date>(&value))
    return "date " + std::to_string(v->epochSeconds);
  return "other";
}

}  // namespace

using AfcAccess = AfcFixture;

TEST_F(AfcAccess, FactoriesOpenEachServiceAndLeaveTheDeviceClosed) {
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
  EXPECT_FALSE(DeviceSim::InSession(handle));
  auto root = device->newAFCRootDirectory();
  auto crash = device->newAFCCrashLogDirectory();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(crash, nullptr);
  Names started;
  for (const auto& c : DeviceSim::Journal())
    if (c.function == "AMDeviceStartService") started.push_back(c.argument);
  EXPECT_EQ(started, (Names{"com.apple.afc2", "com.apple.crashreportcopymobile"}));
  EXPECT_EQ(Calls("AFCConnectionOpen"), 2u);
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
  EXPECT_FALSE(DeviceSim::InSession(handle));
  EXPECT_TRUE(root->isOpen());
  EXPECT_TRUE(root->deviceInfo().has_value());
}

TEST_F(AfcAccess, FailedConnectionOpenGivesNullAndClosesTheSocketOnce) {
  ConsoleCapture console;
  DeviceSim::FailCall("AFCConnectionOpen", 1, 12);
  EXPECT_EQ(device->newAFCRootDirectory(), nullptr);
  int32_t socket = 0;
  for (const auto& c : DeviceSim::Journal())
    if (c.function == "AFCConnectionOpen") socket = std::stoi(c.argument);
  ASSERT_NE(socket, 0);
  EXPECT_EQ(DeviceSim::SocketCloses(socket), 1);
  auto lines = console.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "AFCConnectionOpen failed: 12");
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
  // A service the device does not offer gives no object either.
  qxp::testing::DeviceSpec bare;
  auto other = AMDevice::deviceFrom(DeviceSim::Attach(bare));
  EXPECT_EQ(other->newAFCMediaDirectory(), nullptr);
}

// One pair the device reports for a file and what getFileInfo makes of it.
struct InfoCase {
  const char* name;
  const char* key;
  const char* value;
  std::string expected;  // as Shown() prints it
};

// Test names show the case's name, not the bytes of the case.
void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

class FileInfoTable : public AfcFixture, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(FileInfoTable, ConvertsThePair) {
  const InfoCase& c = GetParam();
  tree->addFile("/f", "abc", 5000000000ull, 7000000000ull);
  tree->setInfo("/f", {{c.key, c.value}});
  auto info = dir->getFileInfo(std::string("/f"));
  ASSERT_TRUE(info.has_value()) << dir->lasterror().value_or("");
  ASSERT_TRUE(info->count(c.key));
  EXPECT_EQ(Shown(info->at(c.key)), c.expected);
  EXPECT_EQ(dir->lasterror(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FileInfoTable,
    ::testing::Values(
        InfoCase{"Size", "st_size", "25000", "number 25000"},
        InfoCase{"Empty", "st_blocks", "", "number 0"},
        InfoCase{"DigitsThenLetter", "st_size", "12a", "text '12a'"},
        InfoCase{"Negative", "st_size", "-5", "text '-5'"},
        InfoCase{"Space", "st_size", " 5", "text ' 5'"},
        InfoCase{"Point", "st_size", "1.5", "text '1.5'"},
        InfoCase{"Largest", "st_size", "9223372036854775807", "number 9223372036854775807"},
        InfoCase{"OneAboveSaturates", "st_size", "9223372036854775808",
                 "number 9223372036854775807"},
        InfoCase{"OverlongSaturates", "st_size", "000123456789012345678901234567890",
                 "number 9223372036854775807"},
        InfoCase{"LeadingZeros", "st_nlink", "0007", "number 7"},
        InfoCase{"TimeCutTowardZero", "st_mtime", "2999999999", "date 2"},
        InfoCase{"TimeNotRoundedUp", "st_mtime", "1700000000999999999", "date 1700000000"},
        InfoCase{"BirthTime", "st_birthtime", "1400000000000000000", "date 1400000000"},
        InfoCase{"EmptyTimeIsZero", "st_mtime", "", "date 0"},
        InfoCase{"SaturatedTime", "st_mtime", "99999999999999999999", "date 9223372036"},
        InfoCase{"MalformedTimeStaysText", "st_mtime", "12a", "text '12a'"},
        InfoCase{"NegativeTimeStaysText", "st_birthtime", "-5", "text '-5'"},
        InfoCase{"PathIsTheArgument", "path", "/elsewhere", "text '/f'"},
        InfoCase{"OtherKeyText", "st_ifmt", "S_IFREG", "text 'S_IFREG'"}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

TEST_F(AfcAccess, FileInfoOfALinkAndOfTheDevice) {
  tree->addFile("/f", "abc", 1500000000123456789ull, 0);
  tree->addSymlink("/l", "f");
  auto info = dir->getFileInfo(std::string("/l"));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(Shown(info->at("LinkTarget")), "text 'f'");
  EXPECT_EQ(Shown(info->at("st_ifmt")), "text 'S_IFLNK'");
  info = dir->getFileInfo(std::string("/f"));
  EXPECT_EQ(Shown(info->at("st_mtime")), "date 1500000000");
  EXPECT_EQ(Shown(info->at("st_size")), "number 3");
  auto device = dir->deviceInfo();
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(Shown(device->at("Model")), "text 'iPhone10,3'");
  EXPECT_EQ(Shown(device->at("FSBlockSize")), "number 4096");
  EXPECT_EQ(Calls("AFCKeyValueClose"), 3u);
}

TEST_F(AfcAccess, FailureTextsOfTheTwoClasses) {
  ASSERT_EQ(dir->getFileInfo(std::string("/missing")), std::nullopt);
  EXPECT_EQ(dir->lasterror(), "AFCFileInfoOpen failed: Return code = 0x0008");
  EXPECT_EQ(dir->openForRead(std::string("/missing")), nullptr);
  EXPECT_EQ(dir->lasterror(), "AFCFileRefOpen failed: Return code = 0x0008");
  DeviceSim::FailCall("AFCDirectoryCreate", 1, 0xe8000084);
  EXPECT_FALSE(dir->mkdir(std::string("/x")));
  EXPECT_EQ(dir->lasterror(), "AFCDirectoryCreate failed: Return code = 0xE8000084");

  tree->addFile("/f", "abc");
  auto file = dir->openForRead(std::string("/f"));
  ASSERT_NE(file, nullptr);
  char buffer[8];
  DeviceSim::FailCall("AFCFileRefRead", 1, 8);
  EXPECT_EQ(file->readN(sizeof buffer, buffer), 0u);
  EXPECT_EQ(file->lasterror(), "AFCFileRefRead failed: 8");
  DeviceSim::FailCall("AFCFileRefSeek", 1, 0xe8000084);
  EXPECT_FALSE(file->seek(0, 0));
  EXPECT_EQ(file->lasterror(), "AFCFileRefSeek failed: -402653052");
  EXPECT_EQ(file->readN(sizeof buffer, buffer), 3u);
  EXPECT_EQ(file->lasterror(), std::nullopt);
}

TEST_F(AfcAccess, FileExistsLeavesAnEarlierErrorOnAMiss) {
  tree->addFile("/f", "");
  EXPECT_FALSE(dir->mkdir(std::nullopt));
  EXPECT_FALSE(dir->fileExistsAtPath(std::string("/missing")));
  EXPECT_EQ(dir->lasterror(), "Input path is nil");
  EXPECT_TRUE(dir->fileExistsAtPath(std::string("/f")));
  EXPECT_EQ(dir->lasterror(), std::nullopt);
  EXPECT_EQ(Calls("AFCKeyValueClose"), 1u);
}

TEST_F(AfcAccess, NilArgumentsComeBeforeTheConnection) {
  const std::optional<std::string> none, some("/p");
  struct Case {
    const char* text;
    std::function<bool(AFCDirectoryAccess&)> call;  // true when the operation succeeded
  };
  const Case cases[] = {
      {"Input path is nil", [&](auto& d) { return d.getFileInfo(none).has_value(); }},
      {"Input path is nil", [&](auto& d) { return d.fileExistsAtPath(none); }},
      {"Input path is nil", [&](auto& d) { return d.directoryContents(none).has_value(); }},
      {"Input path is nil",
       [&](auto& d) { return d.recursiveDirectoryContents(none).has_value(); }},
      {"Input path is nil", [&](auto& d) { return d.mkdir(none); }},
      {"Input path is nil", [&](auto& d) { return d.unlink(none); }},
      {"Input path is nil", [&](auto& d) { return d.openForRead(none) != nullptr; }},
      {"Input path is nil", [&](auto& d) { return d.openForWrite(none) != nullptr; }},
      {"Input path is nil", [&](auto& d) { return d.openForReadWrite(none) != nullptr; }},
      {"Old path is nil", [&](auto& d) { return d.rename(none, none); }},
      {"New path is nil", [&](auto& d) { return d.rename(some, none); }},
      {"Path is nil", [&](auto& d) { return d.link(none, none); }},
      {"Target is nil", [&](auto& d) { return d.link(some, none); }},
      {"Path is nil", [&](auto& d) { return d.symlink(none, some); }},
      {"Target is nil", [&](auto& d) { return d.symlink(some, none); }},
      {"Path is nil", [&](auto& d) { return d.setmodtime(none, std::nullopt); }},
      {"timestamp is nil", [&](auto& d) { return d.setmodtime(some, std::nullopt); }},
  };
  for (bool open : {true, false}) {
    if (!open) dir->close();
    for (const Case& c : cases) {
      dir->clearLastError();
      EXPECT_FALSE(c.call(*dir)) << c.text;
      EXPECT_EQ(dir->lasterror(), c.text);
    }
  }
  EXPECT_EQ(Calls("AFCLinkPath") + Calls("AFCRenamePath") + Calls("AFCFileInfoOpen") +
                Calls("AFCDirectoryOpen") + Calls("AFCFileRefOpen"),
            0u);
  // With every argument given, a closed connection is named.
  EXPECT_FALSE(dir->link(some, some));
  EXPECT_EQ(dir->lasterror(), "Connection is not open");
}

TEST_F(AfcAccess, CloseOnceThenEveryOperationFails) {
  ConsoleCapture console;
  dir->close();
  dir->close();
  EXPECT_EQ(console.Lines(), Names{"disconnecting"});
  EXPECT_EQ(Calls("AFCConnectionClose"), 1u);
  EXPECT_FALSE(dir->isOpen());
  EXPECT_EQ(dir->deviceInfo(), std::nullopt);
  EXPECT_EQ(dir->lasterror(), "Connection is not open");
  EXPECT_EQ(dir->directoryContents(std::string("/")), std::nullopt);
  EXPECT_EQ(dir->openForRead(std::string("/f")), nullptr);
  EXPECT_FALSE(dir->processOp(qxp::AFCOperationCreateSetModTime(nullptr, "/", 0, nullptr), "test"));
  EXPECT_EQ(dir->lasterror(), "Connection is not open");
  EXPECT_EQ(Calls("AFCOperationRelease"), 1u);
  // Going away logs itself and closes nothing more.
  std::string description = dir->description();
  EXPECT_EQ(description.rfind("<AFCMediaDirectory: 0x", 0), 0u) << description;
  console.Clear();
  dir.reset();
  EXPECT_EQ(console.Lines(), Names{"deallocating " + description});
  EXPECT_EQ(Calls("AFCConnectionClose"), 1u);
}

TEST_F(AfcAccess, ReleasingAnOpenObjectClosesItsConnectionAndSocket) {
  ConsoleCapture console;
  int32_t socket = dir->socket();
  std::string description = dir->description();
  dir.reset();
  EXPECT_EQ(console.Lines(), (Names{"deallocating " + description, "disconnecting"}));
  EXPECT_EQ(Calls("AFCConnectionClose"), 1u);
  EXPECT_EQ(DeviceSim::SocketCloses(socket), 1);
}

TEST_F(AfcAccess, DirectoryContents) {
  tree->mkdir("/empty");
  tree->mkdir("/d");
  tree->addFile("/d/...", "");
  tree->addFile("/d/.x", "");
  tree->addSymlink("/d/link", "/empty");
  tree->addFile("/d/a", "");
  EXPECT_EQ(dir->directoryContents(std::string("/empty")), Names{});
  EXPECT_EQ(dir->lasterror(), std::nullopt);
  EXPECT_EQ(dir->directoryContents(std::string("/d")), (Names{"...", ".x", "link", "a"}));
  EXPECT_EQ(dir->directoryContents(std::string("/d/a")), std::nullopt);
  EXPECT_EQ(dir->lasterror(), "AFCDirectoryOpen failed: Return code = 0x0004");
  // The name is null before each read: a read that fails without touching it ends the list.
  DeviceSim::FailCall("AFCDirectoryRead", 5, 1);
  EXPECT_EQ(dir->directoryContents(std::string("/d")), (Names{"...", ".x"}));
  EXPECT_EQ(Calls("AFCDirectoryClose"), 3u);
}

TEST_F(AfcAccess, RecursiveListingInSortedOrder) {
  tree->addFile("/a/b", "");
  tree->addFile("/a/c/d", "");
  tree->addSymlink("/a/c/e", "d");
  EXPECT_EQ(dir->recursiveDirectoryContents(std::string("/a")),
            (Names{"/a/", "/a/b", "/a/c/", "/a/c/d", "/a/c/e"}));
  EXPECT_EQ(dir->recursiveDirectoryContents(std::string("/a/b")), Names{"/a/b"});
  // Paths are joined as given.
  EXPECT_EQ(dir->recursiveDirectoryContents(std::string("/a/c/")),
            (Names{"/a/c//", "/a/c//d", "/a/c//e"}));
  EXPECT_EQ(dir->lasterror(), std::nullopt);
}

TEST_F(AfcAccess, RecursiveListingFailsWholeWhenAChildCannotBeOpened) {
  tree->addFile("/a/b", "");
  tree->addFile("/a/c/d", "");
  tree->failOn("AFCDirectoryOpen", "/a/c", 8);
  EXPECT_EQ(dir->recursiveDirectoryContents(std::string("/a")), std::nullopt);
  EXPECT_EQ(dir->lasterror(), "AFCDirectoryOpen failed: Return code = 0x0008");
  EXPECT_EQ(dir->recursiveDirectoryContents(std::string("/missing")), std::nullopt);
}

TEST_F(AfcAccess, RecursiveListingEndsALinkLoopAtTheDepthLimit) {
  tree->addFile("/loop/f", "");
  tree->addSymlink("/loop/again", "/loop");
  EXPECT_EQ(dir->recursiveDirectoryContents(std::string("/loop")), std::nullopt);
  ASSERT_TRUE(dir->lasterror().has_value());
  EXPECT_NE(dir->lasterror()->find("deeper than 256 levels"), std::string::npos)
      << *dir->lasterror();
  // 257 folder levels were walked (the last one refused), and each one opened was closed.
  EXPECT_EQ(Answered("AFCDirectoryOpen"), 258u);
  EXPECT_EQ(Calls("AFCDirectoryClose"), 258u);
}

TEST_F(AfcAccess, ChangesReachTheTree) {
  tree->addFile("/f", "bytes");
  EXPECT_TRUE(dir->mkdir(std::string("/d")));
  EXPECT_TRUE(tree->isDirectory("/d"));
  EXPECT_TRUE(dir->rename(std::string("/f"), std::string("/d/g")));
  EXPECT_EQ(tree->fileBytes("/d/g"), "bytes");
  EXPECT_TRUE(dir->link(std::string("/hard"), std::string("/d/g")));
  EXPECT_TRUE(tree->sameFile("/hard", "/d/g"));
  EXPECT_TRUE(dir->symlink(std::string("/soft"), std::string("d/g")));
  EXPECT_EQ(tree->linkTarget("/soft"), "d/g");
  EXPECT_TRUE(dir->unlink(std::string("/hard")));
  EXPECT_FALSE(tree->exists("/hard"));
  EXPECT_FALSE(dir->unlink(std::string("/d")));
  EXPECT_EQ(dir->lasterror(), "AFCRemovePath failed: Return code = 0x0021");
}

TEST_F(AfcAccess, SetModificationTime) {
  tree->addFile("/f", "");
  EXPECT_TRUE(dir->setmodtime(std::string("/f"), At(1700000000)));
  EXPECT_EQ(tree->mtimeNs("/f"), 1700000000000000000ull);
  bool timeoutShown = false;
  for (const auto& c : DeviceSim::Journal())
    if (c.function == "AFCConnectionProcessOperation") timeoutShown = c.argument == "/f @30";
  EXPECT_TRUE(timeoutShown);
  EXPECT_EQ(Calls("AFCOperationRelease"), 1u);
}

TEST_F(AfcAccess, SetModificationTimeRefusesDatesWithoutANanosecondCount) {
  tree->addFile("/f", "", 5);
  EXPECT_FALSE(dir->setmodtime(std::string("/f"), At(-1)));
  EXPECT_EQ(dir->lasterror(), "timestamp is before 1970");
  EXPECT_FALSE(dir->setmodtime(std::string("/f"), At(INT64_MAX)));
  EXPECT_EQ(dir->lasterror(), "timestamp is too far in the future");
  EXPECT_EQ(Calls("AFCOperationCreateSetModTime"), 0u);
  EXPECT_EQ(tree->mtimeNs("/f"), 5u);
  EXPECT_TRUE(dir->setmodtime(std::string("/f"), At(0)));
  EXPECT_EQ(tree->mtimeNs("/f"), 0u);
}

TEST_F(AfcAccess, FailedOperationTexts) {
  tree->addFile("/f", "");
  tree->failOn("AFCOperationCreateSetModTime", "/f", 8);
  struct Case {
    std::optional<PlistDictionary> info;
    const char* text;
  };
  const Case cases[] = {
      {PlistDictionary{{"NSLocalizedDescription", std::string("Read-only file system")}},
       "Read-only file system"},
      {PlistDictionary{{"NSLocalizedDescription", 5LL}}, "Error 8 occurred, no message"},
      {PlistDictionary{}, "Error 8 occurred, no message"},
      {std::nullopt, "Error 8 occurred, no error info"},
  };
  for (const Case& c : cases) {
    tree->setLastErrorInfo(c.info);
    EXPECT_FALSE(dir->setmodtime(std::string("/f"), At(1)));
    EXPECT_EQ(dir->lasterror(), c.text);
  }
  DeviceSim::FailCall("AFCOperationCreateSetModTime", 1, 1);
  EXPECT_FALSE(dir->setmodtime(std::string("/f"), At(1)));
  EXPECT_EQ(dir->lasterror(), "AFCOperationCreateSetModTime() failed");
  DeviceSim::FailCall("AFCConnectionProcessOperation", 1, 3);
  EXPECT_FALSE(dir->setmodtime(std::string("/f"), At(1)));
  EXPECT_EQ(dir->lasterror(), "AFCConnectionProcessOperation failed: Return code = 0x0003");
  // Every operation made was released.
  EXPECT_EQ(Answered("AFCOperationCreateSetModTime"), 5u);
  EXPECT_EQ(Calls("AFCOperationRelease"), 5u);
}

TEST_F(AfcAccess, FileReferenceReadsWritesSeeksAndCloses) {
  auto file = dir->openForWrite(std::string("/new"));
  ASSERT_NE(file, nullptr);
  std::string text(25000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  EXPECT_TRUE(file->writeN(10000, text.data()));
  EXPECT_TRUE(file->writeNSData(PlistByteArray(text.begin() + 10000, text.end())));
  uint64_t position = 0;
  EXPECT_TRUE(file->tell(&position));
  EXPECT_EQ(position, 25000u);
  EXPECT_TRUE(file->closeFile());
  EXPECT_EQ(tree->fileBytes("/new"), text);
  EXPECT_EQ(tree->writeSizes("/new"), (std::vector<uint32_t>{10000, 15000}));

  file = dir->openForReadWrite(std::string("/new"));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->seek(-5000, 2));
  std::string back(10240, '\0');
  EXPECT_EQ(file->readN(10240, &back[0]), 5000u);
  EXPECT_EQ(back.substr(0, 5000), text.substr(20000));
  EXPECT_EQ(file->readN(10240, &back[0]), 0u);
  EXPECT_EQ(file->lasterror(), std::nullopt);  // the end, not a failure
  EXPECT_TRUE(file->seek(100, 0));
  EXPECT_TRUE(file->seek(10, 1));
  EXPECT_TRUE(file->tell(&position));
  EXPECT_EQ(position, 110u);
  EXPECT_TRUE(file->setFileSize(42));
  // A zero-length write succeeds without a device call.
  size_t writes = Calls("AFCFileRefWrite");
  EXPECT_TRUE(file->writeN(0, nullptr));
  EXPECT_EQ(Calls("AFCFileRefWrite"), writes);
  EXPECT_TRUE(file->closeFile());
  EXPECT_EQ(tree->fileBytes("/new"), text.substr(0, 42));

  // Closed: every operation says so, a zero-length write included; the second close too.
  EXPECT_FALSE(file->closeFile());
  EXPECT_EQ(file->lasterror(), "File is not open");
  EXPECT_FALSE(file->writeN(0, nullptr));
  EXPECT_EQ(file->lasterror(), "File is not open");
  EXPECT_EQ(file->readN(1, &back[0]), 0u);
  EXPECT_FALSE(file->tell(&position));
  EXPECT_FALSE(file->setFileSize(0));
}
