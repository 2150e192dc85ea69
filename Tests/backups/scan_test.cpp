// Whole scans through the manager and through the scanner: what is reported, from where,
// and when the scan stops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "BackupRelocation.h"
#include "DeviceManager.h"
#include "ITunesDeviceListen.h"
#include "hostile_files.h"
#include "qxp_testing/fake_finder.h"
#include "qxp_testing/system_version.h"
#include "scan_fixture.h"

namespace backup_fixture {
namespace {

using Scan = ScanFixture;

TEST_F(Scan, ReportsEveryBackupOnceThroughTheManager) {
  Collector collector;
  char stop = 0;
  CDeviceManager* manager = CDeviceManager::GetInstance();
  EXPECT_EQ(manager->LoadiTunesDevice(&collector, &stop), 0);
  EXPECT_EQ(collector.Sorted(), AllRows());
  for (size_t i = 0; i < collector.rows.size(); ++i) {
    EXPECT_EQ(collector.events[i], DeviceConnectedEnum);
    EXPECT_EQ(collector.users[i], &stop);
  }
  EXPECT_NE(manager->mpITunesDeviceListen, nullptr);
  EXPECT_NE(manager->mpiTunesConnectCallBack, nullptr);
  EXPECT_TRUE(manager->mDeviceList.empty());  // backups are never listed
}

// Files in a user's home that once crashed or hung the scan: a preferences file nested too
// deep for libplist in an iTunes backup and in an own backup, a FIFO in its place in another,
// and a settings file that only TinyXML reads as deeply nested. The scan ends and reports every
// backup; the hostile preferences give empty accounts and the settings file gives no roots.
TEST_F(Scan, HostileFilesBesideOrdinaryBackups) {
  const std::string prefs = "/68/681840b90e793135c38aafed9c9694011cfe95e0";
  const std::string sync =
      "home/Tester/Library/Application Support/MobileSync/Backup/" + Name('m', 40);
  tree.Plist(sync + "/Info.plist", {{"Device Name", std::string("Deep Prefs")}});
  tree.File(sync + prefs, qxtest::NestedBinaryPlist(120000));
  for (const char* own : {"Deep", "Fifo"}) {
    tree.Ini(std::string("Own Backups/") + own + "/b/backup_config.ini",
             {{"isValid", "1"},
              {"backupPath", ownRoot + "/" + own + "/b/data"},
              {"backupType", "3"},
              {"deviceName", own}});
  }
  tree.File("Own Backups/Deep/b/data" + prefs, qxtest::NestedBinaryPlist(120000));
  tree.Dir("Own Backups/Fifo/b/data/68");
  ASSERT_EQ(mkfifo((ownRoot + "/Fifo/b/data" + prefs).c_str(), 0600), 0);
  tree.File("home/Tester/Library/vantoroSet/Vantoro Ferrolin Lite/setting.xml",
            qxtest::StrayClosingTagsThenNesting(100000));

  Collector collector;
  char stop = 0;
  CDeviceManager::GetInstance()->LoadiTunesDevice(&collector, &stop);
  std::vector<std::string> expected = AllRows();
  expected.push_back(mobileSync + "/" + Name('m', 40) +
                     " | mode 1 | kind 0 | Deep Prefs |  |  |  |  |  | plain | 0 |  | Apple | ");
  for (const char* own : {"Deep", "Fifo"}) {
    expected.push_back(ownRoot + "/" + own + "/b/data | mode 1 | kind 4 | " + own +
                       " |  |  |  |  |  | plain | 0 |  |  | ");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(collector.Sorted(), expected);
}

TEST_F(Scan, NullCallbackOrEmptyFolderMakesNoScanner) {
  CDeviceManager* manager = CDeviceManager::GetInstance();
  CITunesDeviceListen* scanner = manager->mpITunesDeviceListen;
  CiTunesDeviceManagerConnectCallBack* wrapper = manager->mpiTunesConnectCallBack;
  CDeviceConnectCallBack* callback = manager->mpiTunesDeviceCallBack;
  EXPECT_EQ(manager->LoadiTunesDevice(nullptr, nullptr), 0);
  EXPECT_EQ(manager->LoadCustomiTunesDevice(""), nullptr);
  EXPECT_EQ(manager->mpITunesDeviceListen, scanner);
  EXPECT_EQ(manager->mpiTunesConnectCallBack, wrapper);
  EXPECT_EQ(manager->mpiTunesDeviceCallBack, callback);
}

TEST_F(Scan, LoadCustomReadsOneFolderWithoutCallback) {
  CDeviceManager* manager = CDeviceManager::GetInstance();
  IBaseDevice* record = manager->LoadCustomiTunesDevice(mobileSync + "/" + Name('c', 40));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Row(record), ITunesRows()[1]) << "the sorted rows put the c folder second";
  delete record;
  CITunesDeviceListen* scanner = manager->mpITunesDeviceListen;
  ASSERT_NE(scanner, nullptr);
  EXPECT_EQ(manager->LoadCustomiTunesDevice(mobileSync + "/" + Name('f', 40)), nullptr);
  EXPECT_EQ(manager->mpITunesDeviceListen, scanner);  // reused
}

// The home folder of the listing: the platform's for four system logins and for none, else
// "/Users/" and the login, whatever the account's real home is.
TEST_F(Scan, LoginNameChoosesTheHomeFolder) {
  struct Case {
    std::string login;
    bool listsHome;
  } cases[] = {{"root", true},           {"_atsserver", true}, {"_spotlight", true},
               {"_coreaudiod", true},    {"", true},           {"Root", false},
               {"qx-nobody-here", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    qxp::testing::OverrideLoginName(c.login);
    Collector collector;
    CITunesDeviceListen scanner;
    scanner.mpDeviceCallBack = &collector;
    EXPECT_EQ(scanner.EnumerateiTunesBackups(), 0);
    EXPECT_EQ(collector.Sorted(), c.listsHome ? ITunesRows() : std::vector<std::string>());
  }
}

// From macOS 10.14 the listing reads the bak backup folder, whatever the login, even when the
// MobileSync folder holds backups.
TEST_F(Scan, FromVersion1014TheBakFolderIsListed) {
  const std::string moved =
      bakBackup + "/" + Name('k', 40) +
      " | mode 1 | kind 0 | Moved Aside |  |  |  |  |  | plain | 0 |  | Apple | ";
  struct Case {
    qxp::SystemVersion version;
    std::string login;
    bool bak;
  } cases[] = {{{10, 13, 6}, "root", false},
               {{10, 14, 0}, "root", true},
               {{10, 15, 7}, "qx-nobody-here", true},
               {{11, 0, 0}, "root", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.major * 100 + c.version.minor);
    qxp::testing::OverrideSystemVersion(c.version);
    qxp::testing::OverrideLoginName(c.login);
    Collector collector;
    CITunesDeviceListen scanner;
    scanner.mpDeviceCallBack = &collector;
    scanner.EnumerateiTunesBackups();
    EXPECT_EQ(collector.Sorted(), c.bak ? std::vector<std::string>{moved} : ITunesRows());
  }
  qxp::testing::ClearSystemVersionOverride();
}

// A text the application holds from a relocation function stays as it was through a scan:
// the scan reads the bak backup folder without the relocation's buffer of returned texts.
TEST_F(Scan, ScanLeavesTheRelocationsReturnedTextAlone) {
  qxp::testing::OverrideSystemVersion(qxp::SystemVersion{10, 15, 7});
  const std::string restored = bakBackup + "/" + Name('k', 40);
  const char* text = nullptr;
  {
    qxp::testing::FakeFinder finder(home);
    text = RestoreiTunesBackupFromBak(Name('k', 40).c_str());
  }
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(std::string(text), restored);
  Collector collector;
  CDeviceManager::GetInstance()->LoadiTunesDevice(&collector, nullptr);
  qxp::testing::ClearSystemVersionOverride();
  EXPECT_EQ(collector.Sorted(), OwnRows());  // the bak folder is empty now
  EXPECT_EQ(std::string(text), restored);
}

TEST_F(Scan, WithoutCallbackNothingRuns) {
  CITunesDeviceListen scanner;
  EXPECT_EQ(scanner.SearchDevceFromBackup(), -1);
  EXPECT_EQ(scanner.EnumerateiTunesBackups(), -1);
  EXPECT_EQ(scanner.EnumerateVantoroBackups(), 0);
  EXPECT_EQ(scanner.StartListen(nullptr, nullptr), 0);
  EXPECT_EQ(scanner.StopListen(), 0);
}

// Through the manager the application's result never reaches the scan: the first byte of the
// user data stops the own-backup scan after a report; the iTunes listing runs to its end.
TEST_F(Scan, UserDataFlagStopsTheOwnBackupScanThroughTheManager) {
  Collector collector;
  char stop = 0;
  collector.onReport = [&](IBaseDevice*) {
    stop = 1;
    return -1;
  };
  CDeviceManager::GetInstance()->LoadiTunesDevice(&collector, &stop);
  EXPECT_EQ(collector.rows.size(), ITunesRows().size() + 1);
}

TEST_F(Scan, CallbackResultStopsTheScannerStartedDirectly) {
  {
    Collector collector;
    collector.onReport = [](IBaseDevice*) { return -1; };
    CITunesDeviceListen scanner;
    EXPECT_EQ(scanner.StartListen(&collector, nullptr), 0);
    EXPECT_EQ(collector.rows.size(), ITunesRows().size() + 1);
  }
  {
    // A null user-data pointer and a 0 result never stop it.
    Collector collector;
    CITunesDeviceListen scanner;
    scanner.StartListen(&collector, nullptr);
    EXPECT_EQ(collector.Sorted(), AllRows());
  }
  {
    // A null argument keeps the earlier value: the flag set before is read.
    Collector collector;
    char stop = 1;
    CITunesDeviceListen scanner;
    scanner.mpUseData = &stop;
    scanner.StartListen(&collector, nullptr);
    EXPECT_EQ(scanner.mpUseData, &stop);
    EXPECT_EQ(collector.rows.size(), ITunesRows().size() + 1);
  }
}

// A report that starts a second scan: the first scanner and wrapper stay valid and finish.
TEST_F(Scan, ReportThatStartsAnotherScan) {
  CDeviceManager* manager = CDeviceManager::GetInstance();
  Collector inner;
  Collector outer;
  bool started = false;
  outer.onReport = [&](IBaseDevice*) {
    if (!started) {
      started = true;
      manager->LoadiTunesDevice(&inner, nullptr);
    }
    return 0;
  };
  manager->LoadiTunesDevice(&outer, nullptr);
  // The second scan stored its own callback, so every later report of the first scan went
  // there too: the first callback saw one report, the second the rest of both scans.
  ASSERT_EQ(outer.rows.size(), 1u);
  std::vector<std::string> both = inner.rows;
  both.push_back(outer.rows[0]);
  std::sort(both.begin(), both.end());
  std::vector<std::string> twice;
  for (const std::string& row : AllRows()) twice.insert(twice.end(), 2, row);
  EXPECT_EQ(both, twice);
}

TEST_F(Scan, WrapperForwardsToTheStoredCallbackOnly) {
  CiTunesDeviceManagerConnectCallBack orphan(nullptr);
  EXPECT_EQ(orphan.mpDeviceManager, nullptr);
  CBaseDevice record(nullptr, iTunesBackupEnum);
  EXPECT_EQ(orphan.AppleDevCallback(DeviceConnectedEnum, &record, nullptr), 0);

  CDeviceManager* manager = CDeviceManager::GetInstance();
  CiTunesDeviceManagerConnectCallBack wrapper(manager);
  manager->mpiTunesDeviceCallBack = nullptr;
  EXPECT_EQ(wrapper.AppleDevCallback(DeviceConnectedEnum, &record, nullptr), 0);

  struct Refusing : CDeviceConnectCallBack {
    int AppleDevCallback(int event, IBaseDevice* r, void* user) override {
      seen = r;
      this->user = user;
      return -1;
    }
    IBaseDevice* seen = nullptr;
    void* user = nullptr;
  } refusing;
  manager->mpiTunesDeviceCallBack = &refusing;
  int flag = 0;
  EXPECT_EQ(wrapper.AppleDevCallback(DeviceConnectedEnum, &record, &flag), 0);
  EXPECT_EQ(refusing.seen, &record);
  EXPECT_EQ(refusing.user, &flag);
  manager->mpiTunesDeviceCallBack = nullptr;
}

// The settings files read: all five products' for a name holding "Ferrolin" or "Tarvo"
// (case-sensitive), else only the running product's own.
TEST_F(Scan, ExecutableNameChoosesTheSettingsFiles) {
  tree.File("home/Tester/Library/vantoroSet/Own Tool/setting.xml",
            "<r><BackupPath><p>" + ownRoot + "/Dev B</p></BackupPath></r>");
  struct Case {
    std::string exe;
    std::vector<std::string> roots;
  } cases[] = {
      {"/a/Vantoro Ferrolin", {ownRoot, ownRoot + "/Dev A", tree.Path("missing root")}},
      {"/a/Tarvo Lite", {ownRoot, ownRoot + "/Dev A", tree.Path("missing root")}},
      {"/a/Ferrolin for WhatsApp", {ownRoot, ownRoot + "/Dev A", tree.Path("missing root")}},
      {"/a/ferrolin", {}},
      {"/a/Own Tool", {ownRoot + "/Dev B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    qxp::testing::OverrideExecutablePath(c.exe);
    CITunesDeviceListen scanner;
    std::set<std::string> roots;
    EXPECT_EQ(scanner.GetBackupPathFromXML(roots), !c.roots.empty());
    EXPECT_EQ(std::vector<std::string>(roots.begin(), roots.end()), c.roots);
  }
  qxp::testing::OverrideHomeFolder(std::string());
  std::set<std::string> roots;
  EXPECT_FALSE(CITunesDeviceListen().GetBackupPathFromXML(roots));
}

}  // namespace
}  // namespace backup_fixture
