#include <gtest/gtest.h>

#include <climits>
#include <type_traits>

#include "BaseDevice.h"

namespace {

TEST(DeviceRecord, NewRecordHoldsInitialValues) {
  int handleTarget = 0;
  CBaseDevice record(&handleTarget, iOSDeviceEnum);
  EXPECT_EQ(record.GetDeviceModel(), iOSDeviceEnum);
  EXPECT_EQ(record.GetDeviceHandle(), &handleTarget);
  EXPECT_TRUE(record.GetisDeviceConnected());
  EXPECT_EQ(record.GetDeviceBrandName(), "Apple");
  EXPECT_EQ(record.GetWhatsAppAccount(), "0000-0000");
  EXPECT_EQ(record.GetiOSVersion(), "10.0");
  EXPECT_EQ(record.GetiOSVer(), 10);
  EXPECT_EQ(record.GetBackupSourceKind(), eBackupSourceiTunes);
  EXPECT_EQ(record.GetProtocolBackupCount(), 0);
  EXPECT_EQ(record.GetUniqueChipID(), 0u);
  EXPECT_EQ(record.GetBackupDate(), 0u);
  EXPECT_EQ(record.GetBackupAllFileSize(), 0);
  EXPECT_FALSE(record.GetIsEncrypted());
  EXPECT_TRUE(record.GetDeviceNameW().empty());
  for (const std::string& text :
       {record.GetDeviceName(), record.GetBuildVersion(), record.GetProductName(),
        record.GetProtocolVersion(), record.GetDeviceSerial(), record.GetDevicePath(),
        record.GetDeviceBackupDate(), record.GetDevicePhoneModel(), record.GetDeviceUUID(),
        record.GetIOS9CachePath(), record.GetWhatsAppVersion()}) {
    EXPECT_EQ(text, "");
  }

  CBaseDevice backup(nullptr, AndroidBackupEnum);
  EXPECT_EQ(backup.GetDeviceHandle(), nullptr);
  EXPECT_EQ(backup.GetDeviceModel(), AndroidBackupEnum);
}

TEST(DeviceRecord, SettersStoreWhatGettersReturn) {
  CBaseDevice r(nullptr, iTunesBackupEnum);
  const uint64_t chip = 0x1234567890abcdefULL;
  EXPECT_EQ(r.SetDeviceName("Phone"), 0);
  EXPECT_EQ(r.SetDeviceNameW(L"Wide"), 0);
  EXPECT_EQ(r.SetBuildVersion("17A"), 0);
  EXPECT_EQ(r.SetProductName("iPhone OS"), 0);
  EXPECT_EQ(r.SetProtocolVersion("2"), 0);
  EXPECT_EQ(r.SetUniqueChipID(chip), 0);
  EXPECT_EQ(r.SetDeviceSerial("SER"), 0);
  EXPECT_EQ(r.SetBackupDate(42), 0);
  EXPECT_EQ(r.SetBackupDateStr("2020-01-02"), 0);
  EXPECT_EQ(r.SetPhoneModel("iPhone9,1"), 0);
  EXPECT_EQ(r.SetisDeviceConnected(false), 0);
  EXPECT_EQ(r.SetDeviceBrandName("Maker"), 0);
  EXPECT_EQ(r.SetWhatsAppAccount("+100"), 0);
  EXPECT_EQ(r.SetWhatsAppVersion("2.21"), 0);
  r.SetDeviceUUID("UDID");
  r.SetBackupAllFileSize(-5);
  r.SetBackupSourceKind(static_cast<eBackupSourceKind>(4096));
  r.SetIOS9CachePath("/cache");
  r.SetIsEncrypted(true);

  EXPECT_EQ(r.GetDeviceName(), "Phone");
  EXPECT_EQ(r.GetDeviceNameW(), L"Wide");
  EXPECT_EQ(r.GetBuildVersion(), "17A");
  EXPECT_EQ(r.GetProductName(), "iPhone OS");
  EXPECT_EQ(r.GetProtocolVersion(), "2");
  EXPECT_EQ(r.GetUniqueChipID(), chip);
  EXPECT_EQ(r.GetDeviceSerial(), "SER");
  EXPECT_EQ(r.GetBackupDate(), 42u);
  EXPECT_EQ(r.GetDeviceBackupDate(), "2020-01-02");
  EXPECT_EQ(r.GetDevicePhoneModel(), "iPhone9,1");
  EXPECT_FALSE(r.GetisDeviceConnected());
  EXPECT_EQ(r.GetDeviceBrandName(), "Maker");
  EXPECT_EQ(r.GetWhatsAppAccount(), "+100");
  EXPECT_EQ(r.GetWhatsAppVersion(), "2.21");
  EXPECT_EQ(r.GetDeviceUUID(), "UDID");
  EXPECT_EQ(r.GetBackupAllFileSize(), -5);
  EXPECT_EQ(static_cast<int>(r.GetBackupSourceKind()), 4096);
  EXPECT_EQ(r.GetIOS9CachePath(), "/cache");
  EXPECT_TRUE(r.GetIsEncrypted());
  EXPECT_EQ(r.GetDeviceModel(), iTunesBackupEnum);
}

// The interface fixes which setters return nothing and which arguments go by value.
static_assert(std::is_same_v<decltype(&IBaseDevice::SetDeviceUUID),
                             void (IBaseDevice::*)(const std::string&)>);
static_assert(
    std::is_same_v<decltype(&IBaseDevice::SetBackupAllFileSize), void (IBaseDevice::*)(int64_t)>);
static_assert(std::is_same_v<decltype(&IBaseDevice::SetBackupSourceKind),
                             void (IBaseDevice::*)(eBackupSourceKind)>);
static_assert(
    std::is_same_v<decltype(&IBaseDevice::SetIOS9CachePath), void (IBaseDevice::*)(std::string)>);
static_assert(std::is_same_v<decltype(&IBaseDevice::SetProtocolBackupPath),
                             void (IBaseDevice::*)(eBackupSourceKind, std::string)>);
static_assert(
    std::is_same_v<decltype(&IBaseDevice::SetWhatsAppVersion), int (IBaseDevice::*)(std::string)>);
static_assert(
    std::is_same_v<decltype(&IBaseDevice::SetUniqueChipID), int (IBaseDevice::*)(const uint64_t&)>);
static_assert(std::is_same_v<decltype(&CBaseDevice::SetIsEncrypted), void (CBaseDevice::*)(bool)>);
static_assert(sizeof(DeviceModeEnum) == sizeof(int) && sizeof(eBackupSourceKind) == sizeof(int));

TEST(DeviceRecord, MajorVersionReadsLeadingNumberOfFirstPart) {
  struct Case {
    const char* version;
    int major;
  } cases[] = {
      {"10.0", 10},
      {"12.4.1", 12},
      {"9", 9},
      {"", 0},
      {".5", 0},
      {"beta", 0},
      {" 7.1", 7},
      {"-3.2", -3},
      {"+8", 8},
      {"13beta.1", 13},
      // Beyond the range of int: clamped rather than undefined.
      {"99999999999.1", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    CBaseDevice r(nullptr, iOSDeviceEnum);
    r.SetDeviceiOSVersion(c.version);
    EXPECT_EQ(r.GetiOSVer(), c.major) << '"' << c.version << '"';
    EXPECT_EQ(r.GetiOSVersion(), c.version);
  }
}

TEST(DeviceRecord, DevicePathIsNormalisedInPlace) {
  CBaseDevice r(nullptr, iTunesBackupEnum);
  r.SetDevicePath("\\Users\\me//Backup\\\\abc/");
  EXPECT_EQ(r.GetDevicePath(), "/Users/me/Backup/abc/");
  EXPECT_EQ(r.GetDevicePath(), "/Users/me/Backup/abc/");
  r.SetDevicePath("rel//x");
  EXPECT_EQ(r.GetDevicePath(), "rel/x");
}

TEST(DeviceRecord, ProtocolBackupMapKeepsOneFolderPerKind) {
  CBaseDevice r(nullptr, iTunesBackupEnum);
  EXPECT_EQ(r.GetProtocolBackupPath(eBackupSourceProtocolApp), "");
  EXPECT_EQ(r.GetProtocolBackupCount(), 0);  // a lookup adds nothing
  r.SetProtocolBackupPath(eBackupSourceProtocolApp, "/first");
  r.SetProtocolBackupPath(eBackupSourceProtocolApp, "/second");
  EXPECT_EQ(r.GetProtocolBackupCount(), 1);
  EXPECT_EQ(r.GetProtocolBackupPath(eBackupSourceProtocolApp), "/second");
  r.SetProtocolBackupPath(eBackupSourceiCloud, "/cloud");
  EXPECT_EQ(r.GetProtocolBackupCount(), 2);
  EXPECT_EQ(r.GetProtocolBackupPath(eBackupSourceiCloud), "/cloud");
  EXPECT_EQ(r.GetProtocolBackupPath(eBackupSourceAll), "");
}

}  // namespace
