// Tools: pure functions as tables, the file helpers on real files, the record writers read
// back with the codec and with Python's plistlib, and the folder functions in scratch folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "Tools.h"
#include "plistCpp/Plist.hpp"
#include "qxp_testing/process_overrides.h"
#include "scratch_folder.h"

namespace {

using qxtest::ReadFile;
using qxtest::ScratchFolder;
using qxtest::WriteFile;

constexpr int64_t E = 978307200;

TEST(ToolsNames, GetFileName) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"a/b/c.txt", "c.txt"}, {"a/b/", "b"}, {"/", "/"},
               {"///", "/"},           {"", "."},     {"c", "c"},
               {"//a//", "a"},         {"/x/.", "."}};
  for (const auto& c : cases) EXPECT_EQ(Tools::GetFileName(c.path), c.name) << c.path;
}

TEST(ToolsNames, StringReplace) {
  const struct {
    const char* subject;
    const char* from;
    const char* to;
    const char* result;
  } cases[] = {{"aaa", "a", "aa", "aaaaaa"},
               {"a.b.c", ".", "/", "a/b/c"},
               {"abc", "", "x", "abc"},
               {"abab", "ab", "", ""},
               {"xyz", "q", "r", "xyz"},
               {"aaaa", "aa", "a", "aa"},
               {"", "a", "b", ""}};
  for (const auto& c : cases) {
    std::string subject = c.subject;
    Tools::string_replace(subject, c.from, c.to);
    EXPECT_EQ(subject, c.result) << c.subject << " " << c.from << " " << c.to;
  }
}

TEST(ToolsNames, PathCombineStr) {
  const struct {
    const char* first;
    const char* second;
    const char* result;
  } cases[] = {{"ab", "c", "ab/c"}, {"ab/", "c", "ab/c"}, {"ab", "", "ab/"},
               {"/", "c", ""},      {"x", "y", ""},       {"", "c", ""},
               {"//", "c", "//c"},  {"/a", "/b", "/a//b"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Tools::PathCombineStr(c.first, c.second), c.result) << c.first << " + " << c.second;
  }
}

TEST(ToolsNames, BackupFolderName) {
  const struct {
    const char* first;
    const char* second;
    const char* result;
  } cases[] = {{"A", "B", "Vantoro_A_B_Backup"},
               {"A", "", "Vantoro_Tarvo_Complete_Backup"},
               {"", "B", "Vantoro_Tarvo_Complete_Backup"},
               {"", "", "Vantoro_Tarvo_Complete_Backup"},
               {"x y", "_", "Vantoro_x y___Backup"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Tools::GetBackupFloderName(c.first, c.second), c.result)
        << c.first << "," << c.second;
  }
}

TEST(ToolsNames, ReverseBytes) {
  const struct {
    int start;
    int count;
    const char* result;
  } cases[] = {{0, 3, "cbadef"},  {2, 3, "abedcf"},       {0, 6, "fedcba"},
               {5, 1, "abcdef"},  {0, 0, "abcdef"},       {0, -2, "abcdef"},
               {-1, 2, "abcdef"}, {INT_MAX, 1, "abcdef"}, {1, INT_MAX, "abcdef"}};
  for (const auto& c : cases) {
    unsigned char block[] = "abcdef";
    unsigned char* pointer = block;
    Tools::ReverseBytes(&pointer, c.start, c.count);
    EXPECT_STREQ(reinterpret_cast<char*>(block), c.result) << c.start << "," << c.count;
  }
  unsigned char* none = nullptr;
  Tools::ReverseBytes(&none, 0, 3);
  Tools::ReverseBytes(nullptr, 0, 3);
}

TEST(ToolsDates, AjustDateTimeAsAppleEpoch) {
  const int64_t now = 1700000000;
  const struct {
    int64_t t;
    int64_t result;
  } cases[] = {
      {-1, now - E},           // before 1970: the present on the Apple epoch
      {now + 1, now - E},      // in the future: likewise
      {now, now - E},          // the present counted from 1970
      {now - 1, now - 1 - E},  // counted from 1970
      {now - E + 1, now - 2 * E + 1},
      {now - E, now - E},  // the latest time that already counts from 2001
      {0, 0},
      {12345, 12345},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tools::AjustDateTimeAsAppleEpoch(c.t, now), c.result) << c.t;
}

TEST(ToolsDates, CurrentUnixEpochSecondsFollowsTheClock) {
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t seconds = Tools::GetCurrentUnixEpochSeconds();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

TEST(ToolsFiles, ExistAndDelete) {
  ScratchFolder dir;
  WriteFile(dir / "file", "x");
  std::filesystem::create_directories(dir / "full/inner");
  std::filesystem::create_directory(dir / "empty");
  EXPECT_TRUE(Tools::IsFileExist(dir / "file"));
  EXPECT_TRUE(Tools::IsFileExist(dir / "full"));
  EXPECT_FALSE(Tools::IsFileExist(dir / "missing"));
  EXPECT_FALSE(Tools::IsFileExist(""));
  EXPECT_TRUE(Tools::MyDeleteFile(dir / "file"));
  EXPECT_FALSE(Tools::IsFileExist(dir / "file"));
  EXPECT_TRUE(Tools::MyDeleteFile(dir / "empty"));
  EXPECT_FALSE(Tools::MyDeleteFile(dir / "full"));
  EXPECT_TRUE(Tools::IsFileExist(dir / "full/inner"));
  EXPECT_FALSE(Tools::MyDeleteFile(dir / "missing"));
}

TEST(ToolsFiles, MyCopyFile) {
  ScratchFolder dir;
  std::string big(3000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteFile(dir / "empty", "");
  WriteFile(dir / "big", big);
  WriteFile(dir / "self", "keep me");
  std::filesystem::create_directory(dir / "folder");
  WriteFile(dir / "old", "old content that is longer");

  const struct {
    std::string source;
    std::string target;
    bool ok;
    const char* targetAfter;  // content of the target afterwards; null: must not exist
  } cases[] = {
      {dir / "empty", dir / "empty.copy", true, ""},
      {dir / "big", dir / "old", true, nullptr},  // checked below: equals big
      {dir / "missing", dir / "missing.copy", false, nullptr},
      {dir / "big", dir / "no/such/folder/x", false, nullptr},
      {dir / "folder", dir / "folder.copy", false, nullptr},
      {dir / "self", dir / "self", false, "keep me"},
      {dir / "self", dir / "./self", false, "keep me"},
      {"", dir / "x", false, nullptr},
      {dir / "big", "", false, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tools::MyCopyFile(c.source, c.target), c.ok) << c.source << " -> " << c.target;
    if (c.targetAfter != nullptr) {
      EXPECT_EQ(ReadFile(c.target), c.targetAfter) << c.target;
    } else if (!c.ok && !c.target.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.target)) << c.target;
    }
  }
  EXPECT_EQ(ReadFile(dir / "old"), big);
  // A full disk shows when the target is closed.
  EXPECT_FALSE(Tools::MyCopyFile(dir / "big", "/dev/full"));
}

TEST(ToolsFiles, MyCopyFileThroughAHardLinkIsASelfCopy) {
  ScratchFolder dir;
  WriteFile(dir / "a", "content");
  ASSERT_EQ(link((dir / "a").c_str(), (dir / "b").c_str()), 0);
  EXPECT_FALSE(Tools::MyCopyFile(dir / "a", dir / "b"));
  EXPECT_EQ(ReadFile(dir / "a"), "content");
}

const std::string kPeer = std::string(QX_SOURCE_DIR) + "/Tests/plist/peer_plistlib.py";

// plistlib's canonical text of the file (see peer_plistlib.py).
std::string PlistlibCanon(const std::string& path) {
  std::string out;
  FILE* p = popen(("python3 " + kPeer + " canon '" + path + "'").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

PlistDictionary ReadRecord(const std::string& path) {
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.compare(0, 8, "bplist00"), 0) << path;
  PlistValue value;
  Plist::readPlist(bytes.data(), static_cast<int64_t>(bytes.size()), value);
  return boost::any_cast<PlistDictionary>(value);
}

std::string Text(const PlistDictionary& d, const std::string& key) {
  auto it = d.find(key);
  return it == d.end() ? "<absent>" : boost::any_cast<std::string>(it->second);
}

TEST(ToolsRecords, RecordDictionaryReadsBackWithTheCodecAndPlistlib) {
  ScratchFolder dir;
  PlistDictionary d;
  const PlistDictionary returned =
      Tools::CreateRecrodDictionaryAndWritePlist("X1", d, dir / "r.plist");
  const PlistDictionary read = ReadRecord(dir / "r.plist");
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(Text(read, "SerialNumber"), "X1");
  for (const char* key : {"0", "1", "2"}) EXPECT_EQ(Text(read, key), "Unknow");
  EXPECT_EQ(returned.size(), 4u);
  EXPECT_EQ(d.size(), 4u);
  EXPECT_EQ(PlistlibCanon(dir / "r.plist"),
            "{30:s556E6B6E6F77,31:s556E6B6E6F77,32:s556E6B6E6F77,53657269616C4E756D626572:s5831,}");
}

TEST(ToolsRecords, RecordDictionaryKeepsValuesPresent) {
  ScratchFolder dir;
  PlistDictionary d{{"SerialNumber", PlistValue(std::string("S"))},
                    {"1", PlistValue(std::string("one"))},
                    {"extra", PlistValue(std::string("e"))}};
  Tools::CreateRecrodDictionaryAndWritePlist("X1", d, dir / "r.plist");
  const PlistDictionary read = ReadRecord(dir / "r.plist");
  EXPECT_EQ(read.size(), 5u);
  EXPECT_EQ(Text(read, "SerialNumber"), "S");
  EXPECT_EQ(Text(read, "1"), "one");
  EXPECT_EQ(Text(read, "0"), "Unknow");
  EXPECT_EQ(Text(read, "extra"), "e");
}

TEST(ToolsRecords, BackupPlistBySaveType) {
  const struct {
    int type;
    bool hadOne;
    const char* one;  // "1" afterwards
    size_t size;
  } cases[] = {{0, false, "v", 1},  {1, false, "v", 1},  {2, false, "<absent>", 0},
               {0, true, "old", 1}, {1, true, "old", 1}, {-1, false, "<absent>", 0}};
  for (const auto& c : cases) {
    ScratchFolder dir;
    PlistDictionary d;
    if (c.hadOne) d["1"] = PlistValue(std::string("old"));
    const PlistDictionary returned = Tools::CreateBackupPlist(
        static_cast<TavinType::BackupSaveType>(c.type), "v", d, dir / "b.plist");
    const PlistDictionary read = ReadRecord(dir / "b.plist");
    EXPECT_EQ(read.size(), c.size) << c.type;
    EXPECT_EQ(Text(read, "1"), c.one) << c.type;
    EXPECT_EQ(Text(returned, "1"), c.one) << c.type;
  }
}

TEST(ToolsRecords, AFailedWriteIsSilent) {
  ScratchFolder dir;
  PlistDictionary d;
  PlistDictionary returned;
  EXPECT_NO_THROW(
      returned = Tools::CreateBackupPlist(TavinType::SaveTypeFirst, "v", d, dir / "no/x.plist"));
  EXPECT_EQ(Text(returned, "1"), "v");
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
  EXPECT_NO_THROW(Tools::CreateRecrodDictionaryAndWritePlist("s", d, dir.path()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

TEST(ToolsFolders, BackupPathUnderTheUserPath) {
  ScratchFolder dir;
  Tools::SetUserPath(dir.path());
  Tools::SetUserPath("");
  EXPECT_EQ(Tools::sUserPathstr, dir.path());
  EXPECT_EQ(Tools::GetBackupPath(), dir.path() + "/bexil/backup");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "bexil/backup"));
  // Existing folders are kept as they are.
  WriteFile(dir / "bexil/backup/keep", "k");
  EXPECT_EQ(Tools::GetBackupPath(), dir.path() + "/bexil/backup");
  EXPECT_EQ(ReadFile(dir / "bexil/backup/keep"), "k");
}

// The bundle folder is read once per process, so each case runs in a child of its own.
TEST(ToolsFolders, TempFolderInTheBundle) {
  ScratchFolder dir;
  EXPECT_EXIT(
      {
        qxp::testing::OverrideBundleFolder(dir.path());
        const bool ok = Tools::GetAppTempDir() == dir.path() + "/" &&
                        Tools::GetTempFolderPath() == dir.path() + "/TempFiles" &&
                        std::filesystem::is_directory(dir / "TempFiles") &&
                        Tools::GetTempFolderPath() == dir.path() + "/TempFiles";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "TempFiles"));
}

TEST(ToolsFolders, TempFolderWithoutABundle) {
  EXPECT_EXIT(
      {
        qxp::testing::OverrideBundleFolder(std::string());
        std::exit(Tools::GetAppTempDir().empty() && Tools::GetTempFolderPath().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ToolsFolders, LocalAppDataPathIsMadeInTheWorkingFolder) {
  ScratchFolder dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(Tools::GetLocalAppDataPath(std::string("data")), "\\data");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "\\data"));
  EXPECT_EQ(Tools::GetLocalAppDataPath(std::string("data")), "\\data");
  std::filesystem::current_path(before);
}

TEST(ToolsFolders, FixedAndEmptyResults) {
  EXPECT_EQ(Tools::GetAppleMobileBackupExePath(),
            "/System/Library/PrivateFrameworks/MobileDevice.framework/Versions/A/"
            "AppleMobileDeviceHelper.app/Contents/Resources/AppleMobileBackup");
  std::vector<std::string> paths;
  EXPECT_FALSE(Tools::GetAllDiskPath(paths));
  paths.push_back("/");
  EXPECT_TRUE(Tools::GetAllDiskPath(paths));
  EXPECT_EQ(paths.size(), 1u);
  for (const std::string& text :
       {Tools::AccordingiTunesPathGetLastLoseFile("a", "b"),
        Tools::CreateLargeDataTempForder("a", "b"), Tools::GetBackupConfigPath(),
        Tools::GetLocalAppDataPath(), Tools::GetiTunesBackupPath(),
        Tools::GetLargeVideoSizeConfigPath(), Tools::GetLoseFilesPath("a", "b"),
        Tools::GetMobieBackupPath("a", "b"), Tools::GetStartupPath(), Tools::GetTimeString(5),
        Tools::GetMaximumFreeSpaceDisk(paths), Tools::GetConfigFolder()}) {
    EXPECT_EQ(text, "");
  }
  EXPECT_EQ(Tools::GetCleanSize("a"), 0);
  EXPECT_EQ(Tools::GetDeviceBackupDate("a", 5), 0);
  EXPECT_EQ(Tools::GetLargeVideoSize(), 0);
  EXPECT_TRUE(Tools::ReadBackupInfoFile(TavinType::SaveTypeSecond, "/").empty());
  Tools::DeleteFolder("/");
  Tools::ClearTempFolder();
}

}  // namespace
