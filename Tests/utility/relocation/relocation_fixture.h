// Shared pieces of the relocation tests: a scratch home with the MobileSync folders, a
// snapshot of a whole tree, and the hold on the shared "/tmp/Backup".
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "BackupRelocation.h"
#include "qxp_testing/console_capture.h"
#include "qxp_testing/fake_finder.h"
#include "qxp_testing/process_overrides.h"
#include "qxp_testing/system_version.h"
#include "scratch_folder.h"

namespace reloc {

namespace fs = std::filesystem;
using Mode = qxp::testing::FakeFinder::Mode;

// Backup names as the system makes them: 25 and 40 characters.
const std::string kOne = "00008030-001A2B3C4D5E6F70";
const std::string kTwo = "0123456789abcdef0123456789abcdef01234567";

// Every item below root: folders as "<dir>", links as "-> target", files by content.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> items;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return items;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      items[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      items[relative] = "<dir>";
    } else {
      items[relative] = qxtest::ReadFile(it->path().string());
    }
  }
  return items;
}

// A home folder of its own, with macOS 10.15 reported, for one test.
class Home : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_ / "home";
    fs::create_directories(home_);
    qxp::testing::OverrideHomeFolder(home_);
    qxp::testing::OverrideSystemVersion(qxp::SystemVersion{10, 15, 7});
  }
  void TearDown() override {
    qxp::testing::ClearSystemVersionOverride();
    qxp::testing::OverrideHomeFolder(std::nullopt);
  }

  std::string Sync() const { return home_ + "/Library/Application Support/MobileSync"; }
  std::string Backups() const { return Sync() + "/Backup"; }
  std::string Bak() const { return home_ + "/Library/Application Support/MobileSyncBak"; }
  std::string BakBackups() const { return Bak() + "/Backup"; }

  // A backup folder with the two files the application copies (and a tag to tell copies apart).
  void MakeBackup(const std::string& folder, const std::string& name, const std::string& tag) {
    qxtest::WriteFile(folder + "/" + name + "/Info.plist", "info " + tag);
    qxtest::WriteFile(folder + "/" + name + "/Manifest.plist", "manifest " + tag);
  }

  qxtest::ScratchFolder scratch_;
  std::string home_;
};

// Tests that use "/tmp/Backup" hold a lock on it (other test runs on the machine may use it
// too), start without it and remove it afterwards.
class CopyRoot : public Home {
 protected:
  void SetUp() override {
    lock_ = open("/tmp/qx_tmp_Backup.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    std::error_code ec;
    fs::remove_all("/tmp/Backup", ec);
    if (fs::exists(fs::symlink_status("/tmp/Backup", ec)))
      GTEST_SKIP() << "/tmp/Backup cannot be removed";
    Home::SetUp();
  }
  void TearDown() override {
    Home::TearDown();
    std::error_code ec;
    fs::remove_all("/tmp/Backup", ec);
    if (lock_ >= 0) close(lock_);
  }

  int lock_ = -1;
};

}  // namespace reloc
