// CBaseDevice: the library's one implementation of the device record.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "IBaseDevice.h"

class CBaseDevice : public IBaseDevice {
 public:
  // `handle` is the device object of an attached iOS device, null for every other record;
  // the record does not own it. `mode` is fixed for the record's life.
  CBaseDevice(void* handle, DeviceModeEnum mode);
  ~CBaseDevice() override;

  DeviceModeEnum GetDeviceModel() override;
  int SetDeviceName(const std::string& name) override;
  std::string GetDeviceName() override;
  int SetDeviceNameW(const std::wstring& name) override;
  std::wstring GetDeviceNameW() override;
  int SetBuildVersion(const std::string& version) override;
  std::string GetBuildVersion() override;
  int SetProductName(const std::string& name) override;
  std::string GetProductName() override;
  int SetProtocolVersion(const std::string& version) override;
  std::string GetProtocolVersion() override;
  int SetUniqueChipID(const uint64_t& id) override;
  uint64_t GetUniqueChipID() override;
  int SetDeviceSerial(const std::string& serial) override;
  std::string GetDeviceSerial() override;
  int SetDevicePath(const std::string& path) override;
  // Normalises the stored folder in place (single '/' separators) and returns a copy.
  std::string GetDevicePath() override;
  int SetBackupDate(uint64_t date) override;
  int SetBackupDateStr(const std::string& date) override;
  std::string GetDeviceBackupDate() override;
  int SetDeviceiOSVersion(const std::string& version) override;
  std::string GetiOSVersion() override;
  // The leading number of the version text before its first '.', read as strtol does and
  // clamped to the range of int; 0 when there is none. Stored in miOSVer as well.
  int GetiOSVer() override;
  bool GetIsEncrypted() override;
  int SetPhoneModel(const std::string& model) override;
  std::string GetDevicePhoneModel() override;
  void SetDeviceUUID(const std::string& uuid) override;
  std::string GetDeviceUUID() override;
  void SetBackupAllFileSize(int64_t size) override;
  int64_t GetBackupAllFileSize() override;
  void* GetDeviceHandle() override;
  int SetisDeviceConnected(bool connected) override;
  bool GetisDeviceConnected() override;
  void SetBackupSourceKind(eBackupSourceKind kind) override;
  eBackupSourceKind GetBackupSourceKind() override;
  std::string GetIOS9CachePath() override;
  void SetIOS9CachePath(std::string path) override;
  int GetProtocolBackupCount() override;
  // The folder stored for `kind`, "" when none; never adds an entry.
  std::string GetProtocolBackupPath(eBackupSourceKind kind) override;
  // Inserts the entry for `kind` or replaces its folder.
  void SetProtocolBackupPath(eBackupSourceKind kind, std::string path) override;
  int SetDeviceBrandName(const std::string& brand) override;
  std::string GetDeviceBrandName() override;
  int SetWhatsAppAccount(const std::string& account) override;
  std::string GetWhatsAppAccount() override;
  int SetWhatsAppVersion(std::string version) override;
  std::string GetWhatsAppVersion() override;

  // Not part of the interface: reachable only through a CBaseDevice*.
  uint64_t GetBackupDate();
  void SetIsEncrypted(bool encrypted);

 private:
  void* mpDeviceHandle;
  std::string mDeviceName;
  std::wstring mDeviceNameW;
  std::string mDeviceSerial;
  std::string mDevicePath;
  uint64_t mBackupDate = 0;
  std::string mBackupDateStr;
  bool mIsEncrypted = false;
  std::string miOSVersion = "10.0";
  int miOSVer = -1;
  std::string mPhoneModel;
  std::string mBuildVersion;
  std::string mProductName;
  std::string mProtocolVersion;
  uint64_t mUniqueChipID = 0;
  DeviceModeEnum mDeviceModel;
  bool mIsDeviceConnected = true;
  std::string mDeviceUUID;
  int64_t mBackupAllFileSize = 0;
  eBackupSourceKind mBackupSourceKind = eBackupSourceiTunes;
  std::string mIOS9CachePath;
  std::map<int, std::string> mProtocolBackupPath;
  std::string mDeviceBrandName = "Apple";
  std::string mWhatsAppAccount = "0000-0000";
  std::string mWhatsAppVersion;
};
