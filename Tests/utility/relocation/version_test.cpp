// The system-version rule of the relocation functions and the bak backup folder.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "BackupRelocation.h"
#include "qxp_testing/process_overrides.h"
#include "qxp_testing/system_version.h"

namespace {

TEST(RelocationVersion, MojaveAndLater) {
  const struct {
    std::optional<qxp::SystemVersion> version;
    bool mojave;
  } cases[] = {{std::nullopt, false},
               {qxp::SystemVersion{10, 13, 6}, false},
               {qxp::SystemVersion{10, 14, 0}, true},
               {qxp::SystemVersion{10, 15, 7}, true},
               {qxp::SystemVersion{11, 0, 0}, true},
               {qxp::SystemVersion{10, 9, 5}, false},
               {qxp::SystemVersion{0, 0, 0}, false}};
  qxp::testing::OverrideHomeFolder(std::string("/home/u"));
  for (const auto& c : cases) {
    qxp::testing::OverrideSystemVersion(c.version);
    EXPECT_EQ(IsMajaveOS(), c.mojave) << (c.version ? c.version->minor : -1);
    EXPECT_STREQ(GetDefualtiTunesBackupDir(),
                 "/home/u/Library/Application Support/MobileSyncBak/Backup");
  }
}

TEST(RelocationVersion, LinuxIsNotMacOS) {
  qxp::testing::ClearSystemVersionOverride();
  EXPECT_FALSE(qxp::MacSystemVersion().has_value());
  EXPECT_FALSE(IsMajaveOS());
}

TEST(RelocationVersion, FoldersFollowTheHomeFolder) {
  qxp::testing::OverrideHomeFolder(std::string("/Users/a \"b\""));
  EXPECT_EQ(iTunesBackupSyncDir(), "/Users/a \"b\"/Library/Application Support/MobileSync");
  EXPECT_EQ(iTunesBackupDir(), "/Users/a \"b\"/Library/Application Support/MobileSync/Backup");
  EXPECT_EQ(iTunesMobileSyncBakDir(), "/Users/a \"b\"/Library/Application Support/MobileSyncBak");
}

TEST(RelocationVersion, ReturnedTextLivesPerThread) {
  qxp::testing::OverrideHomeFolder(std::string("/h1"));
  const char* first = GetDefualtiTunesBackupDir();
  std::string other;
  std::thread([&] {
    qxp::testing::OverrideHomeFolder(std::string("/h2"));
    other = GetDefualtiTunesBackupDir();
  }).join();
  EXPECT_EQ(other, "/h2/Library/Application Support/MobileSyncBak/Backup");
  EXPECT_STREQ(first, "/h1/Library/Application Support/MobileSyncBak/Backup");
}

}  // namespace
