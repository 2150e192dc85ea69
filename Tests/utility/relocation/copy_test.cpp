// Copies of Info.plist and Manifest.plist under the shared "/tmp/Backup", which is used only
// when it is a real folder of the current user's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "relocation_fixture.h"

namespace reloc {
namespace {

using qxp::testing::FakeFinder;

class RelocationCopies : public CopyRoot {};

TEST_F(RelocationCopies, EachBackupsTwoFiles) {
  MakeBackup(Backups(), kOne, "one");
  MakeBackup(Backups(), kTwo, "two");
  std::filesystem::remove(Backups() + "/" + kTwo + "/Manifest.plist");
  qxtest::WriteFile(Backups() + "/.DS_Store", "");
  qxp::testing::ConsoleCapture console;
  FakeFinder finder(home_);
  const char* result = CreatelAllBackupList();
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "/tmp/Backup");
  EXPECT_EQ(Snapshot("/tmp/Backup"), (std::map<std::string, std::string>{
                                         {kOne, "<dir>"},
                                         {kOne + "/Info.plist", "info one"},
                                         {kOne + "/Manifest.plist", "manifest one"},
                                         {kTwo, "<dir>"},
                                         {kTwo + "/Info.plist", "info two"},
                                     }));
  const auto lines = console.Lines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "CopyiTunesFiles " + kTwo + " Manifest.plist Failed!"),
      1);
  // Private: the device's identity is in there.
  struct stat info {};
  ASSERT_EQ(stat("/tmp/Backup", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(("/tmp/Backup/" + kOne).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A second listing replaces the earlier copies.
  qxtest::WriteFile(Backups() + "/" + kOne + "/Info.plist", "info one, later");
  ASSERT_NE(CreatelAllBackupList(), nullptr);
  EXPECT_EQ(qxtest::ReadFile("/tmp/Backup/" + kOne + "/Info.plist"), "info one, later");
  EXPECT_TRUE(DeleteAllBackupList());
  EXPECT_FALSE(std::filesystem::exists("/tmp/Backup"));
  EXPECT_TRUE(DeleteAllBackupList());
}

TEST_F(RelocationCopies, TheCopyScriptText) {
  const std::string home = scratch_ / "q\"\\h";
  qxp::testing::OverrideHomeFolder(home);
  const std::string backups = home + "/Library/Application Support/MobileSync/Backup";
  MakeBackup(backups, kOne, "one");
  FakeFinder finder(home);
  ASSERT_TRUE(CopyiTunesFiles(kOne, "Info.plist"));
  const std::string escaped =
      scratch_.path() + "/q\\\"\\\\h/Library/Application Support/MobileSync/Backup";
  EXPECT_EQ(finder.Scripts(),
            std::vector<std::string>{
                "tell application \"Finder\" to copy file POSIX file \"" + escaped + "/" + kOne +
                "/Info.plist\" to folder POSIX file \"/tmp/Backup/" + kOne + "\""});
  EXPECT_EQ(qxtest::ReadFile("/tmp/Backup/" + kOne + "/Info.plist"), "info one");
  // Finder copies a folder only where no item has its name.
  EXPECT_FALSE(CopyiTunesDir(kOne));
  ASSERT_TRUE(DeleteAllBackupList());
  ASSERT_TRUE(CopyiTunesDir(kOne));
  EXPECT_EQ(qxtest::ReadFile("/tmp/Backup/" + kOne + "/Manifest.plist"), "manifest one");
  EXPECT_EQ(finder.Scripts().back(), "tell application \"Finder\" to copy folder POSIX file \"" +
                                         escaped + "/" + kOne +
                                         "\" to folder POSIX file \"/tmp/Backup\"");
}

// Errors quote the script's paths ("Info.plist" among them): a failed copy stays a failure.
TEST_F(RelocationCopies, FailingFinder) {
  MakeBackup(Backups(), kOne, "one");
  qxp::testing::ConsoleCapture console;
  FakeFinder finder(home_, Mode::Failing);
  EXPECT_FALSE(CopyiTunesFiles(kOne, "Info.plist"));
  EXPECT_FALSE(CopyiTunesDir(kOne));
  EXPECT_STREQ(CreatelAllBackupList(), "/tmp/Backup");
  const auto lines = console.Lines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "CopyiTunesFiles " + kOne + " Info.plist Failed!"), 1);
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "CopyiTunesFiles " + kOne + " Manifest.plist Failed!"),
      1);
  EXPECT_FALSE(std::filesystem::exists("/tmp/Backup/" + kOne + "/Info.plist"));
}

TEST_F(RelocationCopies, NothingToCopy) {
  FakeFinder finder(home_);
  fs::create_directories(Backups());
  EXPECT_EQ(CreatelAllBackupList(), nullptr);         // an empty folder gives no listing
  EXPECT_FALSE(CopyiTunesFiles(kOne, "Info.plist"));  // no such backup: no script
  EXPECT_EQ(finder.Scripts().size(), 1u);
  EXPECT_FALSE(fs::exists("/tmp/Backup"));
}

// Another user can make "/tmp/Backup" first. Planted as a link, it is refused and the folder
// it points to is left alone.
TEST_F(RelocationCopies, PlantedLinkIsRefused) {
  MakeBackup(Backups(), kOne, "one");
  const std::string victim = scratch_ / "victim";
  qxtest::WriteFile(victim + "/" + kOne + "/Info.plist", "precious");
  qxtest::WriteFile(victim + "/other", "precious too");
  const auto before = Snapshot(victim);
  ASSERT_EQ(symlink(victim.c_str(), "/tmp/Backup"), 0);
  FakeFinder finder(home_);
  EXPECT_EQ(CreatelAllBackupList(), nullptr);
  EXPECT_FALSE(CopyiTunesFiles(kOne, "Info.plist"));
  EXPECT_FALSE(CopyiTunesDir(kOne));
  EXPECT_FALSE(DeleteAllBackupList());
  EXPECT_EQ(Snapshot(victim), before);
  EXPECT_TRUE(fs::is_symlink("/tmp/Backup"));
  for (const std::string& script : finder.Scripts())
    EXPECT_EQ(script.find("copy"), std::string::npos) << script;
}

TEST_F(RelocationCopies, FolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  MakeBackup(Backups(), kOne, "one");
  ASSERT_EQ(mkdir("/tmp/Backup", 0777), 0);
  qxtest::WriteFile("/tmp/Backup/theirs", "theirs");
  ASSERT_EQ(chown("/tmp/Backup", 65534, 65534), 0);
  FakeFinder finder(home_);
  EXPECT_EQ(CreatelAllBackupList(), nullptr);
  EXPECT_FALSE(CopyiTunesFiles(kOne, "Info.plist"));
  EXPECT_FALSE(DeleteAllBackupList());
  EXPECT_EQ(Snapshot("/tmp/Backup"), (std::map<std::string, std::string>{{"theirs", "theirs"}}));
}

TEST_F(RelocationCopies, AFileInItsPlaceIsRefused) {
  qxtest::WriteFile("/tmp/Backup", "a file");
  MakeBackup(Backups(), kOne, "one");
  FakeFinder finder(home_);
  EXPECT_EQ(CreatelAllBackupList(), nullptr);
  EXPECT_FALSE(DeleteAllBackupList());
  EXPECT_EQ(qxtest::ReadFile("/tmp/Backup"), "a file");
}

// An own folder left with a wider mode is made private again before copies go in.
TEST_F(RelocationCopies, AnOwnWideFolderBecomesPrivate) {
  ASSERT_EQ(mkdir("/tmp/Backup", 0755), 0);
  chmod("/tmp/Backup", 0755);
  MakeBackup(Backups(), kOne, "one");
  FakeFinder finder(home_);
  ASSERT_NE(CreatelAllBackupList(), nullptr);
  struct stat info {};
  ASSERT_EQ(stat("/tmp/Backup", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace reloc
