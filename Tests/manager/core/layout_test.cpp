// The application and the sibling modules are built against these vtable layouts, so the
// slot of every operation is checked through the Itanium C++ ABI: a pointer to a virtual
// member holds 1 + its byte offset in the vtable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "BaseDevice.h"
#include "DeviceManager.h"
#include "IDevice.h"

namespace {

template <typename Member>
long SlotOf(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(uintptr_t), "Itanium member pointer");
  uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  if ((words[0] & 1) == 0) return -1;  // not a virtual member
  return static_cast<long>((words[0] - 1) / sizeof(void*));
}

struct Slot {
  const char* name;
  long actual;
  long expected;
};

#define SLOT(Class, op, n) \
  { #op, SlotOf(&Class::op), n }

TEST(Layout, RecordInterfaceSlotsInOrder) {
  const Slot slots[] = {
      SLOT(IBaseDevice, GetDeviceModel, 0),
      SLOT(IBaseDevice, SetDeviceName, 1),
      SLOT(IBaseDevice, GetDeviceName, 2),
      SLOT(IBaseDevice, SetDeviceNameW, 3),
      SLOT(IBaseDevice, GetDeviceNameW, 4),
      SLOT(IBaseDevice, SetBuildVersion, 5),
      SLOT(IBaseDevice, GetBuildVersion, 6),
      SLOT(IBaseDevice, SetProductName, 7),
      SLOT(IBaseDevice, GetProductName, 8),
      SLOT(IBaseDevice, SetProtocolVersion, 9),
      SLOT(IBaseDevice, GetProtocolVersion, 10),
      SLOT(IBaseDevice, SetUniqueChipID, 11),
      SLOT(IBaseDevice, GetUniqueChipID, 12),
      SLOT(IBaseDevice, SetDeviceSerial, 13),
      SLOT(IBaseDevice, GetDeviceSerial, 14),
      SLOT(IBaseDevice, SetDevicePath, 15),
      SLOT(IBaseDevice, GetDevicePath, 16),
      SLOT(IBaseDevice, SetBackupDate, 17),
      SLOT(IBaseDevice, SetBackupDateStr, 18),
      SLOT(IBaseDevice, GetDeviceBackupDate, 19),
      SLOT(IBaseDevice, SetDeviceiOSVersion, 20),
      SLOT(IBaseDevice, GetiOSVersion, 21),
      SLOT(IBaseDevice, GetiOSVer, 22),
      SLOT(IBaseDevice, GetIsEncrypted, 23),
      SLOT(IBaseDevice, SetPhoneModel, 24),
      SLOT(IBaseDevice, GetDevicePhoneModel, 25),
      SLOT(IBaseDevice, SetDeviceUUID, 26),
      SLOT(IBaseDevice, GetDeviceUUID, 27),
      SLOT(IBaseDevice, SetBackupAllFileSize, 28),
      SLOT(IBaseDevice, GetBackupAllFileSize, 29),
      SLOT(IBaseDevice, GetDeviceHandle, 30),
      SLOT(IBaseDevice, SetisDeviceConnected, 31),
      SLOT(IBaseDevice, GetisDeviceConnected, 32),
      SLOT(IBaseDevice, SetBackupSourceKind, 33),
      SLOT(IBaseDevice, GetBackupSourceKind, 34),
      SLOT(IBaseDevice, GetIOS9CachePath, 35),
      SLOT(IBaseDevice, SetIOS9CachePath, 36),
      SLOT(IBaseDevice, GetProtocolBackupCount, 37),
      SLOT(IBaseDevice, GetProtocolBackupPath, 38),
      SLOT(IBaseDevice, SetProtocolBackupPath, 39),
      SLOT(IBaseDevice, SetDeviceBrandName, 40),
      SLOT(IBaseDevice, GetDeviceBrandName, 41),
      SLOT(IBaseDevice, SetWhatsAppAccount, 42),
      SLOT(IBaseDevice, GetWhatsAppAccount, 43),
      SLOT(IBaseDevice, SetWhatsAppVersion, 44),
      SLOT(IBaseDevice, GetWhatsAppVersion, 45),
  };
  for (const Slot& s : slots) EXPECT_EQ(s.actual, s.expected) << s.name;
}

// A virtual added by a derived class lands right after the base's slots, which shows how many
// the base has: for the record interface 46 operations plus the destructor's two entries.
struct ProbeRecord : CBaseDevice {
  ProbeRecord() : CBaseDevice(nullptr, iOSDeviceEnum) {}
  virtual int Probe() { return 0; }
};
struct ProbeManager : CDeviceManager {
  virtual int Probe() { return 0; }
};
struct ProbeCallback : CDeviceConnectCallBack {
  int AppleDevCallback(int, IBaseDevice*, void*) override { return 0; }
  virtual int Probe() { return 0; }
};
struct ProbeDevice : IDevice {
  virtual int Probe() { return 0; }
};

TEST(Layout, DestructorFollowsTheOperationsAndImplementationsAddNoSlots) {
  EXPECT_EQ(SlotOf(&ProbeRecord::Probe), 48);  // CBaseDevice adds no virtual of its own
  EXPECT_EQ(SlotOf(&CBaseDevice::GetBackupDate), -1);
  EXPECT_EQ(SlotOf(&CBaseDevice::SetIsEncrypted), -1);
}

TEST(Layout, ManagerCallbackAndDeviceInterfaces) {
  const Slot slots[] = {
      SLOT(IDeviceManager, StartListen, 0),
      SLOT(IDeviceManager, StopListen, 1),
      SLOT(IDeviceManager, Eject, 2),
      SLOT(IDeviceManager, IsValidDevice, 3),
      SLOT(IDeviceManager, IsValidBaseDevice, 4),
      SLOT(IDeviceManager, IsTrustBaseDevice, 5),
      SLOT(IDeviceManager, LoadiTunesDevice, 6),
      SLOT(IDeviceManager, LoadCustomiTunesDevice, 7),
      SLOT(IDeviceManager, InstallAndriodDriver, 8),
      SLOT(CDeviceConnectCallBack, AppleDevCallback, 0),
      SLOT(IDevice, GetBaseDevice, 7),
      // No destructor slots in these three, and the manager adds no virtual of its own.
      {"ProbeManager::Probe", SlotOf(&ProbeManager::Probe), 9},
      {"ProbeCallback::Probe", SlotOf(&ProbeCallback::Probe), 1},
      {"ProbeDevice::Probe", SlotOf(&ProbeDevice::Probe), 8},
  };
  for (const Slot& s : slots) EXPECT_EQ(s.actual, s.expected) << s.name;
}

}  // namespace
