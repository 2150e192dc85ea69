#include "BaseDevice.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "std_path.h"
#include "std_str.h"

CBaseDevice::CBaseDevice(void* handle, DeviceModeEnum mode)
    : mpDeviceHandle(handle), mDeviceModel(mode) {}

CBaseDevice::~CBaseDevice() = default;

DeviceModeEnum CBaseDevice::GetDeviceModel() { return mDeviceModel; }

int CBaseDevice::SetDeviceName(const std::string& name) {
  mDeviceName = name;
  return 0;
}
std::string CBaseDevice::GetDeviceName() { return mDeviceName; }

int CBaseDevice::SetDeviceNameW(const std::wstring& name) {
  mDeviceNameW = name;
  return 0;
}
std::wstring CBaseDevice::GetDeviceNameW() { return mDeviceNameW; }

int CBaseDevice::SetBuildVersion(const std::string& version) {
  mBuildVersion = version;
  return 0;
}
std::string CBaseDevice::GetBuildVersion() { return mBuildVersion; }

int CBaseDevice::SetProductName(const std::string& name) {
  mProductName = name;
  return 0;
}
std::string CBaseDevice::GetProductName() { return mProductName; }

int CBaseDevice::SetProtocolVersion(const std::string& version) {
  mProtocolVersion = version;
  return 0;
}
std::string CBaseDevice::GetProtocolVersion() { return mProtocolVersion; }

int CBaseDevice::SetUniqueChipID(const uint64_t& id) {
  mUniqueChipID = id;
  return 0;
}
uint64_t CBaseDevice::GetUniqueChipID() { return mUniqueChipID; }

int CBaseDevice::SetDeviceSerial(const std::string& serial) {
  mDeviceSerial = serial;
  return 0;
}
std::string CBaseDevice::GetDeviceSerial() { return mDeviceSerial; }

int CBaseDevice::SetDevicePath(const std::string& path) {
  mDevicePath = path;
  return 0;
}
std::string CBaseDevice::GetDevicePath() {
  STD_PATH_FormatA(mDevicePath);
  return mDevicePath;
}

int CBaseDevice::SetBackupDate(uint64_t date) {
  mBackupDate = date;
  return 0;
}
int CBaseDevice::SetBackupDateStr(const std::string& date) {
  mBackupDateStr = date;
  return 0;
}
std::string CBaseDevice::GetDeviceBackupDate() { return mBackupDateStr; }

int CBaseDevice::SetDeviceiOSVersion(const std::string& version) {
  miOSVersion = version;
  return 0;
}
std::string CBaseDevice::GetiOSVersion() { return miOSVersion; }

int CBaseDevice::GetiOSVer() {
  miOSVer = -1;
  std::vector<std::string> tokens;
  STD_SplitA(miOSVersion, ".", tokens);
  const std::string first = tokens.empty() ? std::string() : tokens.front();
  // strtol rather than atoi: a number beyond the range of int is clamped, not undefined.
  long value = std::strtol(first.c_str(), nullptr, 10);
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  miOSVer = static_cast<int>(value);
  return miOSVer;
}

bool CBaseDevice::GetIsEncrypted() { return mIsEncrypted; }

int CBaseDevice::SetPhoneModel(const std::string& model) {
  mPhoneModel = model;
  return 0;
}
std::string CBaseDevice::GetDevicePhoneModel() { return mPhoneModel; }

void CBaseDevice::SetDeviceUUID(const std::string& uuid) { mDeviceUUID = uuid; }
std::string CBaseDevice::GetDeviceUUID() { return mDeviceUUID; }

void CBaseDevice::SetBackupAllFileSize(int64_t size) { mBackupAllFileSize = size; }
int64_t CBaseDevice::GetBackupAllFileSize() { return mBackupAllFileSize; }

void* CBaseDevice::GetDeviceHandle() { return mpDeviceHandle; }

int CBaseDevice::SetisDeviceConnected(bool connected) {
  mIsDeviceConnected = connected;
  return 0;
}
bool CBaseDevice::GetisDeviceConnected() { return mIsDeviceConnected; }

void CBaseDevice::SetBackupSourceKind(eBackupSourceKind kind) { mBackupSourceKind = kind; }
eBackupSourceKind CBaseDevice::GetBackupSourceKind() { return mBackupSourceKind; }

std::string CBaseDevice::GetIOS9CachePath() { return mIOS9CachePath; }
void CBaseDevice::SetIOS9CachePath(std::string path) { mIOS9CachePath = std::move(path); }

int CBaseDevice::GetProtocolBackupCount() { return static_cast<int>(mProtocolBackupPath.size()); }

std::string CBaseDevice::GetProtocolBackupPath(eBackupSourceKind kind) {
  auto it = mProtocolBackupPath.find(kind);
  return it == mProtocolBackupPath.end() ? std::string() : it->second;
}

void CBaseDevice::SetProtocolBackupPath(eBackupSourceKind kind, std::string path) {
  mProtocolBackupPath[kind] = std::move(path);
}

int CBaseDevice::SetDeviceBrandName(const std::string& brand) {
  mDeviceBrandName = brand;
  return 0;
}
std::string CBaseDevice::GetDeviceBrandName() { return mDeviceBrandName; }

int CBaseDevice::SetWhatsAppAccount(const std::string& account) {
  mWhatsAppAccount = account;
  return 0;
}
std::string CBaseDevice::GetWhatsAppAccount() { return mWhatsAppAccount; }

int CBaseDevice::SetWhatsAppVersion(std::string version) {
  mWhatsAppVersion = std::move(version);
  return 0;
}
std::string CBaseDevice::GetWhatsAppVersion() { return mWhatsAppVersion; }

uint64_t CBaseDevice::GetBackupDate() { return mBackupDate; }
void CBaseDevice::SetIsEncrypted(bool encrypted) { mIsEncrypted = encrypted; }
