// The WhatsApp edition, decided by the executable's real file name: this program runs as a
// copy named "Ferrolin for WhatsApp" (a link would not change the name the system reports).
#include <gtest/gtest.h>

#include <filesystem>

#include "DeviceManager.h"
#include "ITunesDeviceListen.h"
#include "scan_fixture.h"

namespace backup_fixture {
namespace {

class WhatsAppEdition : public ScanFixture {
 protected:
  WhatsAppEdition() { overrideExecutable = false; }
};

TEST_F(WhatsAppEdition, RunsUnderTheEditionsName) {
  EXPECT_TRUE(CITunesDeviceListen().IsNeedCheckWhatsAppData());
}

// No iTunes/Finder listing; of the own backups only kinds 4 and 128 (not 16, 64 or -1).
TEST_F(WhatsAppEdition, ScanReportsOnlyTwoKindsOfOwnBackup) {
  tree.Ini("Own Backups/all/backup_config.ini",
           {{"isValid", "1"}, {"backupPath", ownRoot + "/all/data"}, {"backupType", "1"}});
  Collector collector;
  CDeviceManager::GetInstance()->LoadiTunesDevice(&collector, nullptr);
  std::vector<std::string> expected;
  for (const std::string& row : OwnRows()) {
    if (row.find(" | kind 4 | ") != std::string::npos ||
        row.find(" | kind 128 | ") != std::string::npos) {
      expected.push_back(row);
    }
  }
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(collector.Sorted(), expected);
}

// A chosen folder is read only when it holds WhatsApp data.
TEST_F(WhatsAppEdition, LoadCustomNeedsWhatsAppData) {
  CDeviceManager* manager = CDeviceManager::GetInstance();
  const std::string backup = mobileSync + "/" + Name('c', 40);
  EXPECT_EQ(manager->LoadCustomiTunesDevice(backup), nullptr);
  for (const std::string& marker : g_arrWhatsAppPath) {
    SCOPED_TRACE(marker);
    tree.File("marked" + marker, "");
    tree.Plist("marked/Info.plist", {{"Device Name", std::string("Marked")}});
    IBaseDevice* record = manager->LoadCustomiTunesDevice(tree.Path("marked"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetDeviceName(), "Marked");
    delete record;
    std::filesystem::remove_all(tree.Path("marked"));
  }
}

}  // namespace
}  // namespace backup_fixture
