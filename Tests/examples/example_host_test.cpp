#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "hostile_files.h"
#include "qxp/task.h"
#include "scratch_folder.h"

namespace {

// A private HOME for each run: the host's log file goes below it. Removed at the end.
class ScratchHome {
 public:
  ScratchHome() { setenv("HOME", folder_.path().c_str(), 1); }
  const std::string& path() const { return folder_.path(); }

 private:
  qxtest::ScratchFolder folder_;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

qxp::TaskResult RunHost(std::vector<std::string> args) {
  args.insert(args.begin(), "qx_example_host");
  return qxp::RunTask(QX_EXAMPLE_HOST, args);
}

// The default run shows the main job on the simulated framework and bus: both arrivals as
// the callback gets them, the checks, both departures. The Android phone is reported only
// because the database beside the host lists it.
TEST(ExampleHost, DefaultRunShowsArrivalsChecksAndDepartures) {
  ScratchHome home;
  const qxp::TaskResult run = RunHost({});
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
  const char* lines[] = {
      "CreateDeviceManager: 0\n",
      "StartListen: 0\n",
      "event connected: iOS device name=\"Demo iPhone\" udid=\"00008110-001A2B3C4D5E6F70\" "
      "version=\"17.5\" connected=yes\n",
      "event connected: Android device name=\"Pixel 7\" serial=\"PX7-0001\" brand=\"Google\" "
      "connected=yes\n",
      "  IsValidBaseDevice: 0 (usable)\n",
      "  IsTrustBaseDevice: 0 (trusted)\n",
      "  passcode or trust answer needed: no\n",
      "  backups encrypted: no\n",
      "  Find My: on\n",
      "checks of the Android record: IsValidBaseDevice -2 (no device object)\n",
      "event disconnected: iOS device name=\"Demo iPhone\"",
      "event disconnected: Android device name=\"Pixel 7\" serial=\"PX7-0001\"",
      "stopping\n",
  };
  for (const char* line : lines) EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.out;
  // The arrivals come before the checks, the departures after them.
  EXPECT_LT(run.out.find("event connected: Android"), run.out.find("checks of"));
  EXPECT_LT(run.out.find("  Find My"), run.out.find("event disconnected: iOS"));

  // The log_config.ini beside the host is read: no fallback, records in the rolling file.
  EXPECT_FALSE(Has(run.err, "configure problem")) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() +
                                               "/Library/Logs/qx_example_host/QxBasicsUsing.log"));
}

// --listen on a sysfs tree that holds a phone the shipped database lists: it is reported.
TEST(ExampleHost, ListenReportsAPhoneOfTheDatabaseOnASysfsTree) {
  ScratchHome home;
  const std::string root = home.path() + "/usb";
  for (const char* dir : {"/1-1", "/usb1"}) std::filesystem::create_directories(root + dir);
  const std::pair<const char*, const char*> files[] = {{"idVendor", "18d1\n"},
                                                       {"idProduct", "4ee7\n"},
                                                       {"product", "Pixel 7\n"},
                                                       {"manufacturer", "Google\n"},
                                                       {"serial", "SYSFS-42\n"}};
  for (const auto& [name, text] : files) qxtest::WriteFile(root + "/1-1/" + name, text);

  const qxp::TaskResult run = RunHost({"--listen", "--seconds", "0", "--sysfs-root", root});
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
  EXPECT_TRUE(Has(run.out, "watching the USB bus at " + root + "\n")) << run.out;
  EXPECT_TRUE(Has(run.out,
                  "event connected: Android device name=\"Pixel 7\" "
                  "serial=\"SYSFS-42\" brand=\"Google\" connected=yes\n"))
      << run.out;
  EXPECT_TRUE(Has(run.out, "stopping\n")) << run.out;
}

TEST(ExampleHost, ListenSaysPlainlyWhenThereIsNoUsbBus) {
  ScratchHome home;
  const std::string root = home.path() + "/no-such-bus";
  const qxp::TaskResult run = RunHost({"--listen", "--seconds", "0", "--sysfs-root", root});
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
  EXPECT_TRUE(Has(run.out, "no USB bus to watch: " + root + " does not exist")) << run.out;
  EXPECT_TRUE(Has(run.out, "StartListen: 0\n")) << run.out;
}

// With --listen and without --seconds the host runs until a signal; once it has reported
// StartListen its handlers are in place, so the signal ends it cleanly.
TEST(ExampleHost, StopsCleanlyOnSignal) {
  ScratchHome home;

  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char name[] = "qx_example_host", listen[] = "--listen";
    char* argv[] = {name, listen, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QX_EXAMPLE_HOST, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string text;
    char buffer[256];
    bool signalled = false;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<size_t>(n));
      if (!signalled && text.find("StartListen: ") != std::string::npos) {
        kill(pid, sig);
        signalled = true;
      }
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(signalled) << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(text.find("stopping\n"), std::string::npos) << text;
  }
}

// --backups scans the home folder: an own backup under the root the host's settings file
// names, and (where the login is one whose home is the platform's, as root's) a copied
// iTunes/Finder backup.
TEST(ExampleHost, BackupsListsWhatTheHomeFolderHolds) {
  ScratchHome home;
  const std::string h = home.path();
  qxtest::WriteFile(h + "/Library/vantoroSet/qx_example_host/setting.xml",
                    "<Settings><BackupPath><Path>" + h + "/Backups</Path></BackupPath></Settings>");
  qxtest::WriteFile(
      h + "/Backups/Phone/backup_config.ini",
      "[backup_info]\nisValid = 1\nbackupPath = " + h +
          "/Backups/Phone/data\n"
          "backupPlatform = 5\ndeviceName = Pixel\nbackupType = 3\nfileSize = 5368709120\n");
  qxtest::WriteFile(
      h + "/Library/Application Support/MobileSync/Backup/" + std::string(40, 'a') + "/Info.plist",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Device Name</key>"
      "<string>Copied iPhone</string></dict></plist>");
  const qxp::TaskResult run = RunHost({"--backups"});
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "backup: Android backup path=\"" + h +
                               "/Backups/Phone/data\" kind=4 "
                               "name=\"Pixel\" serial=\"\" date=\"\" version=\"\" encrypted=no "
                               "size=5368709120 account=\"0000-0000\"\n"))
      << run.out;
  const bool platformHome = geteuid() == 0;
  EXPECT_EQ(Has(run.out, "name=\"Copied iPhone\""), platformHome) << run.out;
  EXPECT_TRUE(Has(run.out, platformHome ? "2 backups found\n" : "1 backups found\n")) << run.out;
}

// --backups over a home folder that holds, beside ordinary backups, files that once killed
// the scan or hung it: preferences files nested too deep for libplist (in an own iOS backup,
// and in a copied iTunes backup where the login's home is the platform's), a FIFO in their
// place, and a settings file that only TinyXML reads as deeply nested. The host runs under a
// product's name, so the settings files of all five products are read. It ends, reports
// every backup, and the hostile preferences give empty accounts.
TEST(ExampleHost, BackupsSurviveHostileFiles) {
  ScratchHome home;
  const std::string h = home.path();
  const std::string host = h + "/Applications/Contents/MacOS/Vantoro Ferrolin";
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::filesystem::copy_file(QX_EXAMPLE_HOST, host);
  const std::string prefs = "/68/681840b90e793135c38aafed9c9694011cfe95e0";
  qxtest::WriteFile(h + "/Library/vantoroSet/Vantoro Ferrolin/setting.xml",
                    "<Settings><BackupPath><Path>" + h + "/Backups</Path></BackupPath></Settings>");
  qxtest::WriteFile(h + "/Library/vantoroSet/Vantoro Tarvo/setting.xml",
                    qxtest::StrayClosingTagsThenNesting(100000));
  qxtest::WriteFile(h + "/Backups/Phone/backup_config.ini",
                    "[backup_info]\nisValid = 1\nbackupPath = " + h +
                        "/Backups/Phone/data\n"
                        "backupPlatform = 5\ndeviceName = Pixel\nbackupType = 3\n");
  for (const std::string own : {"Deep", "Fifo"}) {
    qxtest::WriteFile(h + "/Backups/" + own + "/backup_config.ini",
                      "[backup_info]\nisValid = 1\nbackupPath = " + h + "/Backups/" + own +
                          "/data\n"
                          "backupPlatform = 1\ndeviceName = " +
                          own + "\nbackupType = 3\n");
  }
  qxtest::WriteFile(h + "/Backups/Deep/data" + prefs, qxtest::NestedBinaryPlist(120000));
  std::filesystem::create_directories(h + "/Backups/Fifo/data/68");
  ASSERT_EQ(mkfifo((h + "/Backups/Fifo/data" + prefs).c_str(), 0600), 0);
  const std::string copied =
      h + "/Library/Application Support/MobileSync/Backup/" + std::string(40, 'a');
  qxtest::WriteFile(copied + "/Info.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Device Name</key>"
                    "<string>Copied iPhone</string></dict></plist>");
  qxtest::WriteFile(copied + prefs, qxtest::NestedBinaryPlist(120000));

  const qxp::TaskResult run = qxp::RunTask(host, {"Vantoro Ferrolin", "--backups"});
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << "\n" << run.out << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "backup: Android backup path=\"" + h +
                               "/Backups/Phone/data\" kind=4 name=\"Pixel\""))
      << run.out;
  for (const std::string own : {"Deep", "Fifo"}) {
    EXPECT_TRUE(Has(run.out,
                    "path=\"" + h + "/Backups/" + own + "/data\" kind=4 name=\"" + own +
                        "\" serial=\"\" date=\"\" version=\"\" encrypted=no size=0 account=\"\"\n"))
        << run.out;
  }
  const bool platformHome = geteuid() == 0;
  EXPECT_EQ(Has(run.out,
                "name=\"Copied iPhone\" serial=\"\" date=\"\" version=\"\" encrypted=no size=0 "
                "account=\"\"\n"),
            platformHome)
      << run.out;
  EXPECT_TRUE(Has(run.out, platformHome ? "4 backups found\n" : "3 backups found\n")) << run.out;
}

// The usage error names what was wrong.
TEST(ExampleHost, RejectsBadArguments) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--listen", "--seconds", "x"}, "--seconds x: not a whole number of seconds"},
      {{"--listen", "--seconds", "-1"}, "--seconds -1: not a whole number of seconds"},
      // would overflow the deadline
      {{"--listen", "--seconds", "9999999999"}, "--seconds 9999999999: not a whole number"},
      {{"--listen", "--seconds", "99999999999999999999"}, "--seconds 99999999999999999999: not"},
      {{"--listen", "--seconds"}, "--seconds needs a value"},
      {{"--seconds", "3"}, "--seconds goes only with --listen"},
      {{"--sysfs-root", "/tmp"}, "--sysfs-root goes only with --listen"},
      {{"--listen", "--sysfs-root", ""}, "--sysfs-root: the folder name is empty"},
      {{"--listen", "--sysfs-root"}, "--sysfs-root needs a value"},
      {{"--backups", "--listen"}, "--backups and --listen exclude each other"},
      {{"--bogus"}, "unknown argument --bogus"},
  };
  for (const auto& [args, problem] : cases) {
    const qxp::TaskResult run = RunHost(args);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 2) << args.back();
    EXPECT_TRUE(Has(run.err, "qx_example_host: " + problem)) << run.err;
    EXPECT_TRUE(Has(run.err, "usage:")) << run.err;
  }
}

}  // namespace
