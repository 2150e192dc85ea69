#include "scan_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "plistCpp/PlistDate.hpp"

namespace backup_fixture {
namespace {

const char kAccountFile[] = "681840b90e793135c38aafed9c9694011cfe95e0";

PlistValue Date2019() { return Plist::Date(5, 21, 2019, 8, 12, 34, true); }

PlistDictionary Preferences(const std::string& key, const std::string& value) {
  return PlistDictionary{{key, std::string(value)}};
}

}  // namespace

void ScanFixture::SetUp() {
  home = tree.Path("home/Tester");
  mobileSync = home + "/Library/Application Support/MobileSync/Backup";
  bakBackup = home + "/Library/Application Support/MobileSyncBak/Backup";
  ownRoot = tree.Path("Own Backups");
  setenv("HOME", home.c_str(), 1);  // the log file goes there too
  qxp::testing::OverrideHomeFolder(home);
  qxp::testing::OverrideLoginName(std::string("root"));
  if (overrideExecutable)
    qxp::testing::OverrideExecutablePath(std::string("/opt/app/Vantoro Ferrolin"));

  const std::string sync = "home/Tester/Library/Application Support/MobileSync/Backup/";
  tree.File(sync + ".DS_Store", std::string("\0\0\0\1Bud1", 8));
  // 24 characters: never examined; 25: examined.
  tree.Plist(sync + Name('a', 24) + "/Info.plist", {{"Device Name", std::string("twenty-four")}});
  tree.Plist(sync + Name('b', 25) + "/Info.plist", {{"Device Name", std::string("twenty-five")}});
  // Counted in UTF-16 units: 23 letters and U+1F600 make 25 units (27 bytes); 23 letters and
  // U+00E9 make 24 units (25 bytes).
  tree.Plist(sync + Name('h', 23) + "\xF0\x9F\x98\x80/Info.plist",
             {{"Device Name", std::string("emoji")}});
  tree.Plist(sync + Name('i', 23) + "\xC3\xA9/Info.plist",
             {{"Device Name", std::string("accent")}});
  // A byte that is not UTF-8 counts as one unit: 24 letters and it make 25, 23 make 24.
  tree.Plist(sync + Name('j', 24) + "\xFF/Info.plist", {{"Device Name", std::string("raw byte")}});
  tree.Plist(sync + Name('l', 23) + "\xFF/Info.plist", {{"Device Name", std::string("short raw")}});
  // Info.plist only.
  tree.Plist(sync + Name('c', 40) + "/Info.plist", {{"Device Name", std::string("Info Only")},
                                                    {"Serial Number", std::string("C39")},
                                                    {"Last Backup Date", Date2019()},
                                                    {"Product Version", std::string("12.4")},
                                                    {"Product Type", std::string("iPhone10,6")},
                                                    {"Target Identifier", std::string("udid-c")}});
  // Manifest.plist only: the texts come from it.
  tree.Plist(sync + Name('d', 40) + "/Manifest.plist",
             {{"IsEncrypted", true},
              {"Date", Date2019()},
              {"Lockdown", PlistDictionary{{"DeviceName", std::string("Manifest Only")},
                                           {"SerialNumber", std::string("D40")},
                                           {"ProductVersion", std::string("13.1")},
                                           {"ProductType", std::string("iPhone11,2")},
                                           {"UniqueDeviceID", std::string("udid-d")}}}});
  // Both, Info.plist in XML form without "Product Version"; the Manifest's texts are not used.
  tree.Plist(sync + Name('e', 40) + "/Info.plist",
             {{"Device Name", std::string("Both")}, {"Serial Number", std::string("E41")}}, false);
  tree.Plist(sync + Name('e', 40) + "/Manifest.plist",
             {{"IsEncrypted", std::string(" +00Yes")},
              {"Lockdown", PlistDictionary{{"DeviceName", std::string("not this")}}}});
  tree.File(sync + Name('e', 40) + "/68/" + kAccountFile,
            BinaryPlist(Preferences("OwnJabberID", "123@s.whatsapp.net")));
  // Neither: nothing.
  tree.File(sync + Name('f', 40) + "/Manifest.db", "");
  // A downloaded iCloud backup, read from its ini although it holds an Info.plist too.
  tree.Dir("icloud-data");
  tree.File(sync + Name('g', 40) + "/iCloudData.db", "");
  tree.Plist(sync + Name('g', 40) + "/Info.plist", {{"Device Name", std::string("not this")}});
  tree.Ini(sync + Name('g', 40) + "/backup_config.ini", {{"backupType", "64"},
                                                         {"downloadTimeStr", "2020-01-02 03:04"},
                                                         {"deviceName", "Cloud"},
                                                         {"backupPath", tree.Path("icloud-data")},
                                                         {"serialNumber", "G42"},
                                                         {"iOSVersion", "14.0"},
                                                         {"deviceID", "udid-g"}});
  // The bak backup folder: read only on 10.14 and later.
  tree.Plist("home/Tester/Library/Application Support/MobileSyncBak/Backup/" + Name('k', 40) +
                 "/Info.plist",
             {{"Device Name", std::string("Moved Aside")}});

  // Settings files: the running product's names the root twice and a text-only entry; a
  // sibling product's names a folder below it and a missing root; a third does not parse.
  tree.Dir("text-only-root/t");
  tree.Ini("text-only-root/t/backup_config.ini",
           {{"isValid", "1"}, {"backupPath", tree.Path("text-only-root/t/d")}});
  tree.File("home/Tester/Library/vantoroSet/Vantoro Ferrolin/setting.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n"
            "  <BackupPath><Path>" +
                ownRoot +
                "</Path></BackupPath>\n"
                "  <BackupPath>" +
                tree.Path("text-only-root") +
                "</BackupPath>\n"
                "  <Other><Path>" +
                tree.Path("text-only-root") +
                "</Path></Other>\n"
                "  <BackupPath><Dir>" +
                ownRoot + "</Dir></BackupPath>\n</Settings>\n");
  tree.File("home/Tester/Library/vantoroSet/Vantoro Tarvo/setting.xml",
            "<s><BackupPath><p>" + ownRoot +
                "/Dev A</p></BackupPath>"
                "<BackupPath><p>" +
                tree.Path("missing root") + "</p></BackupPath></s>");
  tree.File("home/Tester/Library/vantoroSet/Vantoro TarvoPro/setting.xml", "<broken");

  // Own backups.
  const std::string own = "Own Backups/";
  tree.Ini(own + "Dev A/2019/backup_config.ini",
           {{"isValid", "1"},
            {"backupPath", ownRoot + "/Dev A/2019/data"},
            {"backupPlatform", "1"},
            {"backupTimeStr", "2019-05-21 08:12"},
            {"deviceName", "Phone A"},
            {"serialNumber", "SA"},
            {"iOSVersion", "12.1"},
            {"productType", "iPhone10,1"},
            {"deviceID", "UA"},
            {"fileSize", "5368709120"},
            {"hashCache", "/cache/a"},
            {"fwhatsappversion", "2.19"},
            {"backupType", "3"},
            {"deviceBrandName", "Apple"}},
           "[protocolApp_16]\nname = proto\n");
  tree.Dir(own + "Dev A/2019/data/proto");
  tree.Plist(own + "Dev A/2019/data/Manifest.plist", {{"IsEncrypted", true}});
  tree.File(own + "Dev A/2019/data/" + kAccountFile,
            BinaryPlist(Preferences("LastOwnJabberID", "555@s.whatsapp.net")));
  // Depth 1, Android, a kind already given; a backup below it is not looked for.
  tree.Ini(own + "Dev B/backup_config.ini", {{"isValid", "1"},
                                             {"backupPath", ownRoot + "/Dev B/data"},
                                             {"backupPlatform", "5"},
                                             {"deviceName", "Phone B"},
                                             {"backupType", "16"},
                                             {"protocolAppNum", "2"},
                                             {"deviceBrandName", "Samsung"},
                                             {"fileSize", "0x7fffffff"}});
  tree.Ini(own + "Dev B/nested/deeper/backup_config.ini",
           {{"isValid", "1"}, {"backupPath", ownRoot + "/Dev B/nested/deeper/data"}});
  // Depth 3: only below the marker folder, and never deeper.
  tree.Ini(own + "x/y/z/backup_config.ini",
           {{"isValid", "1"}, {"backupPath", ownRoot + "/x/y/z/data"}});
  tree.Ini(own + "Vantoro_iCloud_Backup/u/v/backup_config.ini",
           {{"isValid", "1"},
            {"backupPath", ownRoot + "/Vantoro_iCloud_Backup/u/v/data"},
            {"backupTypeDesc", "backup_icloud"},
            {"backupType", "3"},
            {"deviceName", "Cloud Copy"},
            {"WhatsAppAccount", "999"}});
  tree.Ini(own + "Vantoro_iCloud_Backup/u/v2/w/backup_config.ini",
           {{"isValid", "1"}, {"backupPath", ownRoot + "/Vantoro_iCloud_Backup/u/v2/w/data"}});
  // Invalid, and one whose data lies elsewhere.
  tree.Ini(own + "bad/zero/backup_config.ini",
           {{"isValid", "0"}, {"backupPath", ownRoot + "/bad/zero/data"}});
  tree.Dir("elsewhere/data");
  tree.Ini(own + "bad/elsewhere/backup_config.ini",
           {{"isValid", "1"}, {"backupPath", tree.Path("elsewhere/data")}});
  // Its data folder written in other letter case: accepted and reported as written.
  tree.Ini(own + "Case/Mixed/backup_config.ini", {{"isValid", "1"},
                                                  {"backupPath", ownRoot + "/case/MIXED/Data"},
                                                  {"backupType", "8"},
                                                  {"WhatsAppAccount", "777"},
                                                  {"deviceName", "Mixed"}});
  // Behind a symbolic link: not followed.
  tree.Ini("linked/L/backup_config.ini",
           {{"isValid", "1"}, {"backupPath", tree.Path("linked/L/data")}});
  std::filesystem::create_directory_symlink(tree.Path("linked"), ownRoot + "/link");
}

std::vector<std::string> ScanFixture::ITunesRows() const {
  const std::string sync = mobileSync + "/";
  std::vector<std::string> rows = {
      sync + Name('b', 25) +
          " | mode 1 | kind 0 | twenty-five |  |  |  |  |  | plain | 0 |  | Apple | ",
      sync + Name('h', 23) +
          "\xF0\x9F\x98\x80 | mode 1 | kind 0 | emoji |  |  |  |  |  | plain | 0 |  | Apple | ",
      sync + Name('j', 24) +
          "\xFF | mode 1 | kind 0 | raw byte |  |  |  |  |  | plain | 0 |  | Apple | ",
      sync + Name('c', 40) +
          " | mode 1 | kind 0 | Info Only | C39 | 2019-05-21 08:12:34 +0000 | 12.4 | iPhone10,6 | "
          "udid-c | plain | 0 |  | Apple | ",
      sync + Name('d', 40) +
          " | mode 1 | kind 0 | Manifest Only | D40 | 2019-05-21 08:12:34 +0000 | 13.1 | "
          "iPhone11,2 | udid-d | encrypted | 0 |  | Apple | ",
      sync + Name('e', 40) +
          " | mode 1 | kind 0 | Both | E41 |  |  |  |  | encrypted | 0 | 123 | Apple | ",
      tree.Path("icloud-data") +
          " | mode 1 | kind 64 | Cloud | G42 | 2020-01-02 03:04 | 14.0 |  | udid-g | plain | 0 |  "
          "|  | ",
  };
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> ScanFixture::OwnRows() const {
  std::vector<std::string> rows = {
      ownRoot +
          "/Dev A/2019/data | mode 1 | kind 4 | Phone A | SA | 2019-05-21 08:12 | 12.1 | "
          "iPhone10,1 | UA | encrypted | 5368709120 | 555 | Apple | " +
          ownRoot + "/Dev A/2019/data/proto",
      ownRoot +
          "/Dev B/data | mode 5 | kind 16 | Phone B |  |  |  |  |  | plain | 2147483647 | "
          "0000-0000 | Samsung | ",
      ownRoot +
          "/Vantoro_iCloud_Backup/u/v/data | mode 1 | kind 64 | Cloud Copy |  |  |  |  |  | plain "
          "| 0 | 999 |  | ",
      ownRoot +
          "/case/MIXED/Data | mode 1 | kind 128 | Mixed |  |  |  |  |  | plain | 0 | 777 |  | ",
  };
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> ScanFixture::AllRows() const {
  std::vector<std::string> rows = ITunesRows();
  const std::vector<std::string> own = OwnRows();
  rows.insert(rows.end(), own.begin(), own.end());
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace backup_fixture
