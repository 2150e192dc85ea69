// The device object that a sibling module builds for a record. The library relies on one
// operation only, GetBaseDevice in slot 7; slots 0 to 6 belong to the modules.
#pragma once

class IBaseDevice;

class IDevice {
 public:
  virtual void ModuleSlot0() = 0;
  virtual void ModuleSlot1() = 0;
  virtual void ModuleSlot2() = 0;
  virtual void ModuleSlot3() = 0;
  virtual void ModuleSlot4() = 0;
  virtual void ModuleSlot5() = 0;
  virtual void ModuleSlot6() = 0;
  // Writes the object's record into `record`; the result is not used by the library.
  virtual int GetBaseDevice(IBaseDevice** record) = 0;  // 7

 protected:
  ~IDevice() = default;
};
