// The iOS device listener: turns the Tethrix singleton's arrival and departure notices into
// device records (mode iOSDeviceEnum, handle = the AMDevice object) and reports them through a
// CDeviceConnectCallBack with the user data given to StartListen.
#pragma once

#include <memory>

#include "IBaseDevice.h"
#include "Tethrix.h"

class CIOSDeviceListen : public TethrixListener {
 public:
  CIOSDeviceListen() = default;
  // Unregisters from the Tethrix singleton, so that no notice reaches a destroyed listener.
  ~CIOSDeviceListen() override;
  CIOSDeviceListen(const CIOSDeviceListen&) = delete;
  CIOSDeviceListen& operator=(const CIOSDeviceListen&) = delete;

  // Stores the callback and the user data, then registers this listener with the Tethrix
  // singleton (replacing any earlier listener; the first one subscribes to device
  // notifications on the calling thread, whose run loop then carries the reports). A null
  // callback stores and registers nothing. Always 0. The listener must outlive its
  // registration (the manager never releases it).
  int StartListen(CDeviceConnectCallBack* callback, void* user);
  // The listener is never stopped: does nothing, 0.
  static int StopListen() { return 0; }

  bool respondsToDeviceConnected() const override { return true; }
  bool respondsToDeviceDisconnected() const override { return true; }
  // Reports a new record with DeviceConnectedEnum; the record passes to the callback's side.
  void deviceConnected(const std::shared_ptr<AMDevice>& device) override;
  // Reports a temporary record carrying only the handle with DeviceDisconnectedEnum; the
  // callback's side destroys it.
  void deviceDisconnected(const std::shared_ptr<AMDevice>& device) override;

  void* mpUseData = nullptr;
  CDeviceConnectCallBack* mpDeviceCallBack = nullptr;
  void* mData = nullptr;  // not used

 private:
  void report(int event, const std::shared_ptr<AMDevice>& device);
};

// The unit's free function: the listener is never stopped, so it does nothing and returns 0.
int StopListen();
