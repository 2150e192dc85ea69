// One backup folder to a record: the three kinds of folder, the contents of Info.plist and
// Manifest.plist, and the WhatsApp account read from the preferences file inside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "ITunesDeviceListen.h"
#include "backup_fixture.h"
#include "fresh_process.h"
#include "hostile_files.h"
#include "plistCpp/Plist.hpp"
#include "qxp_testing/process_overrides.h"

namespace backup_fixture {
namespace {

const std::string kFlat = "681840b90e793135c38aafed9c9694011cfe95e0";
const std::string kNested = "68/" + kFlat;
const std::string kOther = "be/be7e71b773c6d7d4114a8acf0529f623f3884bfb";

// A binary property list whose top value is an array holding one account-like text.
std::string ArrayPlist() {
  std::vector<char> bytes;
  Plist::writePlistBinary(bytes, PlistValue(PlistArray{std::string("OwnJabberID")}));
  return std::string(bytes.begin(), bytes.end());
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    qxp::testing::OverrideExecutablePath(std::string("/opt/app/qx"));
    setenv("HOME", tree.root().c_str(), 1);
  }
  // The record of tree/b as one row, or "null".
  std::string Read(const std::string& relative = "b") {
    std::string folder = tree.Path(relative);
    CBaseDevice* record = scanner.Getdevice(&folder[0]);
    if (record == nullptr) return "null";
    const std::string row = Row(record);
    delete record;
    return row.substr(row.find(" | ") + 3);  // without the path
  }
  TempTree tree;
  CITunesDeviceListen scanner;
};

TEST_F(Folder, NullFolderGivesNull) { EXPECT_EQ(scanner.Getdevice(nullptr), nullptr); }

// Info.plist and Manifest.plist contents; values of the wrong type count as absent.
TEST_F(Folder, PropertyListsToRecord) {
  const PlistValue date2019 = Plist::Date(5, 21, 2019, 8, 12, 34, true);
  Plist::Date before1970;
  before1970.epochSeconds = -1;
  const PlistDictionary fullInfo = {{"Device Name", std::string("Phone")},
                                    {"Serial Number", std::string("S1")},
                                    {"Last Backup Date", date2019},
                                    {"Product Version", std::string("12.4")},
                                    {"Product Type", std::string("iPhone10,6")},
                                    {"Target Identifier", std::string("U1")}};
  const PlistDictionary lockdown = {{"DeviceName", std::string("Lock")},
                                    {"SerialNumber", std::string("S2")},
                                    {"ProductVersion", std::string("13.0")},
                                    {"ProductType", std::string("iPad8,1")},
                                    {"UniqueDeviceID", std::string("U2")}};
  struct Case {
    const char* what;
    std::optional<PlistDictionary> info;
    std::optional<PlistDictionary> manifest;
    std::string expected;  // the row without its path
  } cases[] = {
      {"neither", std::nullopt, std::nullopt, "null"},
      {"info only", fullInfo, std::nullopt,
       "mode 1 | kind 0 | Phone | S1 | 2019-05-21 08:12:34 +0000 | 12.4 | iPhone10,6 | U1 | plain "
       "| 0 |  | Apple | "},
      {"empty info", PlistDictionary{}, std::nullopt,
       "mode 1 | kind 0 |  |  |  |  |  |  | plain | 0 |  | Apple | "},
      {"wrong types",
       PlistDictionary{{"Device Name", 7LL},
                       {"Serial Number", true},
                       {"Last Backup Date", 1.5},
                       {"Product Version", PlistArray{}}},
       std::nullopt, "mode 1 | kind 0 |  |  |  |  |  |  | plain | 0 |  | Apple | "},
      {"date as text, date before 1970",
       PlistDictionary{{"Last Backup Date", std::string("yesterday")}},
       PlistDictionary{{"Date", PlistValue(before1970)}},
       "mode 1 | kind 0 |  |  | yesterday |  |  |  | plain | 0 |  | Apple | "},
      {"manifest only", std::nullopt,
       PlistDictionary{
           {"Date", PlistValue(before1970)}, {"IsEncrypted", true}, {"Lockdown", lockdown}},
       "mode 1 | kind 0 | Lock | S2 | 1969-12-31 23:59:59 +0000 | 13.0 | iPad8,1 | U2 | encrypted "
       "| 0 |  | Apple | "},
      {"both: texts from info only", fullInfo,
       PlistDictionary{
           {"Date", std::string("other")}, {"IsEncrypted", 1LL}, {"Lockdown", lockdown}},
       "mode 1 | kind 0 | Phone | S1 | 2019-05-21 08:12:34 +0000 | 12.4 | iPhone10,6 | U1 | "
       "encrypted | 0 |  | Apple | "},
      {"lockdown not a dictionary", std::nullopt,
       PlistDictionary{{"Lockdown", std::string("x")}, {"IsEncrypted", Plist::Date()}},
       "mode 1 | kind 0 |  |  |  |  |  |  | plain | 0 |  | Apple | "},
      {"lockdown keys of wrong type", std::nullopt,
       PlistDictionary{{"Lockdown", PlistDictionary{{"DeviceName", 3LL}}}, {"Date", 3LL}},
       "mode 1 | kind 0 |  |  |  |  |  |  | plain | 0 |  | Apple | "},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string folder = "case" + std::to_string(i);
    tree.Dir(folder);
    if (c.info) tree.Plist(folder + "/Info.plist", *c.info, i % 2 == 0);
    if (c.manifest) tree.Plist(folder + "/Manifest.plist", *c.manifest, i % 2 == 1);
    EXPECT_EQ(Read(folder), c.expected);
  }
}

// The boolean reading of "IsEncrypted".
TEST_F(Folder, EncryptionFlagReadings) {
  struct Case {
    PlistValue value;
    bool encrypted;
  } cases[] = {{true, true},
               {false, false},
               {0LL, false},
               {-3LL, true},
               {0.0, false},
               {0.5, true},
               {std::string("YES"), true},
               {std::string("  true"), true},
               {std::string("t"), true},
               {std::string("-0009"), true},
               {std::string("+0"), false},
               {std::string("no"), false},
               {std::string(""), false},
               {std::string("\n1"), false},
               {PlistByteArray{'1'}, false},
               {PlistDictionary{}, false}};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    const std::string folder = "flag" + std::to_string(i);
    tree.Plist(folder + "/Manifest.plist", {{"IsEncrypted", cases[i].value}});
    const std::string row = Read(folder);
    EXPECT_NE(row.find(cases[i].encrypted ? "| encrypted |" : "| plain |"), std::string::npos)
        << row;
  }
}

// Files that cannot be read or parsed count as missing.
TEST_F(Folder, UnreadablePropertyListsCountAsMissing) {
  tree.File("b/Info.plist", "not a property list");
  tree.Plist("b/Manifest.plist",
             {{"Lockdown", PlistDictionary{{"DeviceName", std::string("From Manifest")}}}});
  EXPECT_EQ(Read(), "mode 1 | kind 0 | From Manifest |  |  |  |  |  | plain | 0 |  | Apple | ");

  tree.File("c/Info.plist", "bplist00\xff\xff");
  tree.Dir("c/Manifest.plist");  // a folder
  EXPECT_EQ(Read("c"), "null");

  tree.File("d/Info.plist",
            "<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>");
  EXPECT_EQ(Read("d"), "null");
}

// Paths longer than any fixed buffer.
TEST_F(Folder, LongFolderPath) {
  const std::string deep = std::string(200, 'x') + "/" + std::string(200, 'y');
  tree.Plist(deep + "/Info.plist", {{"Device Name", std::string("Deep")}});
  EXPECT_EQ(Read(deep), "mode 1 | kind 0 | Deep |  |  |  |  |  | plain | 0 |  | Apple | ");
}

// A downloaded iCloud backup and a product's own device backup are read from their ini with
// the short reader; when that gives nothing the folder is read as an iTunes/Finder backup.
TEST_F(Folder, IniFolderKinds) {
  tree.Dir("data");
  const std::string data = tree.Path("data");
  // iCloud: "iCloudData.db" and "backup_config.ini" directly in the folder.
  tree.File("b/iCloudData.db", "");
  tree.Ini("b/backup_config.ini", {{"backupPath", tree.root() + "//data"},
                                   {"deviceName", "Cloud"},
                                   {"backupType", "64"},
                                   {"deviceBrandName", ""}});
  tree.Plist("b/Info.plist", {{"Device Name", std::string("not this")}});
  EXPECT_EQ(Read(), "mode 1 | kind 64 | Cloud |  |  |  |  |  | plain | 0 |  |  | ");

  // Its backupPath names nothing: the folder is read as an iTunes/Finder backup.
  tree.File("c/iCloudData.db", "");
  tree.Ini("c/backup_config.ini", {{"backupPath", tree.Path("missing")}});
  tree.Plist("c/Info.plist", {{"Device Name", std::string("Fallback")}});
  EXPECT_EQ(Read("c"), "mode 1 | kind 0 | Fallback |  |  |  |  |  | plain | 0 |  | Apple | ");

  // Own device backup: a marker file in the folder, the ini in its parent; the raw kind, the
  // default kind -1 and mode 1 when absent; a trailing slash on the folder changes nothing.
  for (const char* marker : {"Manifest.db", "Manifest.mbdb", "database/msgstore.db"}) {
    SCOPED_TRACE(marker);
    const std::string own = std::string("own-") + (marker[0] == 'd' ? "db" : marker);
    tree.File(own + "/data/" + marker, "");
    tree.Ini(own + "/backup_config.ini", {{"backupPath", tree.Path(own + "/data")},
                                          {"downloadTimeStr", "d"},
                                          {"serialNumber", "S"},
                                          {"iOSVersion", "9.3"},
                                          {"deviceID", "U"}});
    EXPECT_EQ(Read(own + "/data"), "mode 1 | kind -1 |  | S | d | 9.3 |  | U | plain | 0 |  |  | ");
    EXPECT_EQ(Read(own + "/data/"),
              "mode 1 | kind -1 |  | S | d | 9.3 |  | U | plain | 0 |  |  | ");
  }
  // Android: mode 5, the record keeps its default account; a marker without an ini above.
  tree.File("android/data/database/msgstore.db", "");
  tree.Ini("android/backup_config.ini", {{"backupPath", tree.Path("android/data")},
                                         {"backupPlatform", "5"},
                                         {"backupType", "4"},
                                         {"deviceBrandName", "Pixel"}});
  EXPECT_EQ(Read("android/data"),
            "mode 5 | kind 4 |  |  |  |  |  |  | plain | 0 | 0000-0000 | Pixel | ");
  tree.File("lonely/Manifest.db", "");
  EXPECT_EQ(Read("lonely"), "null");
}

// The short reader given a path directly.
TEST_F(Folder, ShortReaderNeverCreatesAFile) {
  const std::string missing = tree.Path("none/backup_config.ini");
  tree.Dir("none");
  EXPECT_EQ(scanner.GetBackupDevice(missing), nullptr);
  struct stat info {};
  EXPECT_NE(stat(missing.c_str(), &info), 0);
}

// The WhatsApp account: the first preferences file that exists decides.
TEST_F(Folder, WhatsAppAccount) {
  struct File {
    std::string path;
    std::string bytes;
  };
  auto prefs = [](PlistDictionary d) { return BinaryPlist(d); };
  struct Case {
    const char* what;
    std::vector<File> files;
    std::string account;
  } cases[] = {
      {"none", {}, ""},
      {"OwnJabberID after an empty LastOwnJabberID",
       {{kNested, prefs({{"LastOwnJabberID", std::string("")},
                         {"OwnJabberID", std::string("123@s.whatsapp.net")}})}},
       "123"},
      {"LastOwnJabberID first",
       {{kNested,
         prefs({{"LastOwnJabberID", std::string("1@a")}, {"OwnJabberID", std::string("2@b")}})}},
       "1"},
      {"phone number", {{kNested, prefs({{"OwnPhoneNumber", std::string("+49 151")}})}}, "+49 151"},
      {"key of the wrong type",
       {{kNested, prefs({{"LastOwnJabberID", 5LL}, {"OwnJabberID", std::string("5@x")}})}},
       "5"},
      {"props- key", {{kNested, prefs({{"props-456@s.whatsapp.net", true}})}}, "456"},
      {"props alone", {{kNested, prefs({{"props", 1LL}})}}, "props"},
      {"props- gives nothing, the walk goes on",
       {{kNested, prefs({{"props-", 1LL}, {"propsX-9@y", 1LL}})}},
       "9"},
      {"props- only", {{kNested, prefs({{"props-", 1LL}, {"zzz", 1LL}})}}, ""},
      {"flat layout", {{kFlat, prefs({{"OwnJabberID", std::string("77@s")}})}}, "77"},
      {"second file id", {{kOther, prefs({{"OwnJabberID", std::string("88")}})}}, "88"},
      {"first candidate without key",
       {{kNested, prefs({{"Other", std::string("x")}})},
        {kFlat, prefs({{"OwnJabberID", std::string("77")}})}},
       ""},
      {"XML file",
       {{kNested,
         "<?xml "
         "version=\"1.0\"?><plist><dict><key>OwnJabberID</key><string>1</string></dict></plist>"}},
       ""},
      {"top value not a dictionary", {{kNested, ArrayPlist()}}, ""},
      {"garbage", {{kNested, "bplist00garbage"}}, ""},
      {"empty file", {{kNested, ""}}, ""},
      {"a folder in its place", {{kNested + "/x", prefs({{"OwnJabberID", std::string("1")}})}}, ""},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string folder = "acct" + std::to_string(i);
    tree.Plist(folder + "/Info.plist", {});
    for (const File& f : c.files) tree.File(folder + "/" + f.path, f.bytes);
    EXPECT_EQ(Read(folder),
              "mode 1 | kind 0 |  |  |  |  |  |  | plain | 0 | " + c.account + " | Apple | ");
  }
}

// A preferences file that would crash or hang its reader gives an empty account, and the
// first one that exists still decides: a nesting that libplist's recursive reader cannot take
// is never handed to it, and a FIFO or a folder is never opened for a blocking read.
TEST_F(Folder, HostilePreferencesFileGivesAnEmptyAccount) {
  enum class Kind { Deep, Fifo, JustWithinTheBound };
  struct Case {
    const char* what;
    Kind kind;
    std::string account;
  } cases[] = {
      {"nested 120000 levels deep", Kind::Deep, ""},
      {"a FIFO", Kind::Fifo, ""},
      {"nested deep, but within the codec's bound", Kind::JustWithinTheBound, "5"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string folder = "hostile" + std::to_string(i);
    tree.Plist(folder + "/Info.plist", {});
    tree.File(folder + "/" + kFlat,
              BinaryPlist({{"OwnJabberID", std::string("77@s")}}));  // not read
    switch (c.kind) {
      case Kind::Deep:
        tree.File(folder + "/" + kNested, qxtest::NestedBinaryPlist(120000));
        break;
      case Kind::Fifo:
        tree.Dir(folder + "/68");
        ASSERT_EQ(mkfifo(tree.Path(folder + "/" + kNested).c_str(), 0600), 0);
        break;
      case Kind::JustWithinTheBound: {
        PlistValue nested = PlistArray{};
        for (int level = 0; level < 400; ++level) nested = PlistArray{nested};
        tree.File(folder + "/" + kNested,
                  BinaryPlist({{"OwnJabberID", std::string("5@x")}, {"z", nested}}));
        break;
      }
    }
    EXPECT_EQ(Read(folder),
              "mode 1 | kind 0 |  |  |  |  |  |  | plain | 0 | " + c.account + " | Apple | ");
  }
}

// libplist aborts the process when it hands out a key or a text that holds a zero byte: a
// text like that is no account, and the lookup goes on; a key like that keeps the walk over
// the keys from running. The cases run in a fresh process, which an abort ends with a failed
// expectation.
TEST_F(Folder, ZeroBytesInThePreferencesFile) {
  auto readAll = [&] {
    struct Case {
      const char* what;
      PlistDictionary preferences;
      std::string account;
    } cases[] = {
        // Texts with a character beyond ASCII, which a binary property list holds as UTF-16.
        {"a key", {{std::string("props-\xC3\xA9\0@x", 11), 1LL}}, ""},
        {"a key beside an account",
         {{std::string("\xC3\xA9\0b", 4), 1LL}, {"OwnJabberID", std::string("7")}},
         "7"},
        {"the first text",
         {{"LastOwnJabberID", std::string("\xC3\xA9\0@a", 5)}, {"OwnJabberID", std::string("2@b")}},
         "2"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.what);
      const std::string folder = "zero" + std::to_string(i);
      tree.Plist(folder + "/Info.plist", {});
      tree.File(folder + "/" + kNested, BinaryPlist(c.preferences));
      EXPECT_EQ(Read(folder),
                "mode 1 | kind 0 |  |  |  |  |  |  | plain | 0 | " + c.account + " | Apple | ");
    }
  };
  QX_IN_FRESH_PROCESS(readAll());
}

// Read only: a preferences file that cannot be opened for writing still gives its account.
// Root may write to any file, so as root the read runs in a child that has dropped to an
// unprivileged user.
TEST_F(Folder, ReadOnlyPreferencesFile) {
  tree.Plist("b/Info.plist", {});
  tree.File("b/" + kNested, BinaryPlist({{"OwnJabberID", std::string("42@s")}}));
  ASSERT_EQ(chmod(tree.Path("b/" + kNested).c_str(), 0444), 0);
  const std::string expected = "mode 1 | kind 0 |  |  |  |  |  |  | plain | 0 | 42 | Apple | ";
  if (geteuid() != 0) {
    EXPECT_EQ(Read(), expected);
    return;
  }
  ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
    _exit(!dropped ? 2 : Read() == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong account, 2: could not drop privileges";
}

TEST(Edition, DecidedByTheExecutableNameAlone) {
  struct Case {
    std::string exe;
    bool whatsApp;
  } cases[] = {{"/Applications/x/Contents/MacOS/Ferrolin for WhatsApp", true},
               {"/a/FERROLIN FOR whatsapp", true},
               {"Ferrolin for WhatsApp", false},  // no folder: no last component
               {"/a/Ferrolin for WhatsApp.bin", false},
               {"/a/Ferrolin", false},
               {"/a/Ferrolin for WhatsApp/", false},
               {"", false}};
  CITunesDeviceListen scanner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    qxp::testing::OverrideExecutablePath(c.exe);
    EXPECT_EQ(scanner.IsNeedCheckWhatsAppData(), c.whatsApp);
  }
}

}  // namespace
}  // namespace backup_fixture
