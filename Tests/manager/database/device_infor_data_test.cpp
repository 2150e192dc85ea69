// CDeviceInforData over a database built from Tests/fixtures/device_data.sql.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "BaseDevice.h"
#include "DeviceInforData.h"
#include "device_data_fixture.h"

namespace {

class DeviceInforDataTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.BuildFromFixture(); }
  qxtest::DeviceDataFolder folder_;
};

struct AndroidCase {
  const char* vid;
  const char* pid;
  bool android;
};

TEST_F(DeviceInforDataTest, RecognisesAndroidPairsByExactText) {
  CDeviceInforData db(folder_.DbPath());
  const AndroidCase cases[] = {
      {"18d1", "4ee7", true},   // listed pair
      {"18d1", "4ee8", false},  // vendor known, product not
      {"18d1", "", true},       // empty pid: any product of the vendor
      {"0bb4", "0c02", true},
      {"8087", "9001", true},
      {"22b8", "2e82", false},  // listed, but not as an Android phone (osplatform 2)
      {"22b8", "", false},
      {"18D1", "4ee7", false},  // upper case does not match lower-case rows
      {"18d1", "4EE7", false},
      {"18d1' OR '1'='1", "", false},  // bound as a value, never read as SQL
      {"18d1", "x' OR 1=1 --", false},
      {"' OR osplatform = 1 --", "4ee7", false},
      {"", "", false},
      {"05ac", "12a8", false},
  };
  for (const AndroidCase& c : cases)
    EXPECT_EQ(db.CheckDeviceIsAndroidDevice(c.vid, c.pid), c.android)
        << "vid '" << c.vid << "' pid '" << c.pid << "'";
}

TEST_F(DeviceInforDataTest, PhoneModelPrefersAliasThenModelFromTheFirstRow) {
  CDeviceInforData db(folder_.DbPath());
  struct ModelCase {
    const char* vid;
    const char* pid;
    const char* model;  // what the record holds afterwards; it starts as "preset"
  } cases[] = {
      {"18d1", "4ee7", "Pixel"},    // alias wins
      {"18d1", "4ee2", "Nexus 4"},  // empty alias: the model
      {"0bb4", "0c02", "preset"},   // both empty: nothing set
      {"2717", "ff48", "preset"},   // both null
      {"22b8", "2e82", "preset"},   // not an Android row
      {"18d1", "0000", "preset"},   // no row
      {"18d1' --", "", "preset"},
  };
  for (const auto& c : cases) {
    CBaseDevice record(nullptr, AndroidDeviceEnum);
    record.SetPhoneModel("preset");
    db.SelectAndroidDeviceManuAndModle(c.vid, c.pid, &record);
    EXPECT_EQ(record.GetDevicePhoneModel(), c.model) << c.vid << "/" << c.pid;

    CBaseDevice viaData(nullptr, AndroidDeviceEnum);
    viaData.SetPhoneModel("preset");
    db.GetAndroidDeviceData(c.vid, c.pid, &viaData);
    EXPECT_EQ(viaData.GetDevicePhoneModel(), c.model) << c.vid << "/" << c.pid;
  }
  // A null record is left alone.
  db.SelectAndroidDeviceManuAndModle("18d1", "4ee7", nullptr);
  db.GetAndroidDeviceData("18d1", "4ee7", nullptr);
}

TEST_F(DeviceInforDataTest, ManufacturerOfTheFirstRow) {
  CDeviceInforData db(folder_.DbPath());
  EXPECT_EQ(db.GetManufactor("18d1"), "Google");
  EXPECT_EQ(db.GetManufactor("0bb4"), "HTC");
  EXPECT_EQ(db.GetManufactor("2717"), "");  // first row empty; the second is not read
  EXPECT_EQ(db.GetManufactor("18D1"), "");
  EXPECT_EQ(db.GetManufactor(""), "");
  EXPECT_EQ(db.GetManufactor("x' OR '1'='1"), "");
  EXPECT_EQ(db.GetManufactor("ffff"), "");
}

TEST(DeviceInforDataMissing, MissingFileInWritableFolderOpensEmptyAndSilently) {
  qxtest::DeviceDataFolder folder;  // no database built
  ::testing::internal::CaptureStdout();
  CDeviceInforData db(folder.DbPath());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(db.CheckDeviceIsAndroidDevice("18d1", "4ee7"));
  EXPECT_FALSE(db.CheckDeviceIsAndroidDevice("18d1", ""));
  CBaseDevice record(nullptr, AndroidDeviceEnum);
  db.SelectAndroidDeviceManuAndModle("18d1", "4ee7", &record);
  EXPECT_EQ(record.GetDevicePhoneModel(), "");
  EXPECT_EQ(db.GetManufactor("18d1"), "");
}

TEST(DeviceInforDataMissing, UnopenablePathPrintsFailureAndAnswersNothing) {
  qxtest::DeviceDataFolder folder;
  ::testing::internal::CaptureStdout();
  CDeviceInforData db(folder.Folder() + "/no-such-folder/DeviceData.infor");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "open DeviceData fail");
  EXPECT_FALSE(db.CheckDeviceIsAndroidDevice("18d1", "4ee7"));
  CBaseDevice record(nullptr, AndroidDeviceEnum);
  db.SelectAndroidDeviceManuAndModle("18d1", "4ee7", &record);
  EXPECT_EQ(record.GetDevicePhoneModel(), "");
  EXPECT_EQ(db.GetManufactor("18d1"), "");
}

TEST(DeviceInforDataInstance, ConcurrentFirstCallsShareOneInstanceBesideTheExecutable) {
  qxtest::DeviceDataFolder folder;
  folder.BuildFromFixture();
  folder.BecomeExecutableFolder();

  std::vector<CDeviceInforData*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = CDeviceInforData::GetInstance(); });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (CDeviceInforData* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(CDeviceInforData::GetInstance(), seen[0]);
  EXPECT_TRUE(seen[0]->CheckDeviceIsAndroidDevice("18d1", "4ee7"));
}

// Registered before the instance exists, so it runs after anything the instance's
// construction registered for exit: a destroyed instance would answer false here.
void QueryDuringExit() {
  bool ok = CDeviceInforData::GetInstance()->CheckDeviceIsAndroidDevice("18d1", "4ee7");
  std::_Exit(ok ? 0 : 3);
}

TEST(DeviceInforDataInstance, StaysUsableWhileTheProcessExits) {
  qxtest::DeviceDataFolder folder;
  folder.BuildFromFixture();
  folder.BecomeExecutableFolder();
  EXPECT_EXIT(
      {
        std::atexit(QueryDuringExit);
        CDeviceInforData::GetInstance();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

TEST_F(DeviceInforDataTest, ALookupWaitsOutAnotherProgramsWrite) {
  CDeviceInforData db(folder_.DbPath());
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(folder_.DbPath().c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  bool android = false;
  std::thread lookup([&] { android = db.CheckDeviceIsAndroidDevice("18d1", "4ee7"); });
  // The write lasts a moment: the lookup runs into it and must wait, not answer no.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  lookup.join();
  sqlite3_close(writer);
  EXPECT_TRUE(android);
}
