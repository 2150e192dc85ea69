// CAndroidDeviceListen: watches the USB bus, recognises Android phones by their vendor and
// product ids in the device-information database and reports their arrivals and
// departures as device records through a CDeviceConnectCallBack.
#pragma once

#include <cstdint>
#include <string>

class CDeviceConnectCallBack;

// `value` as lower-case hexadecimal digits without leading zeros ("0" for 0). The text lives
// in a buffer of the calling thread and stays valid until that thread's next call.
const char* ToHex(uint16_t value);
// `text` left-padded with "0" to four characters; longer texts are returned unchanged.
std::string FormatVidPid(std::string text);

class CAndroidDeviceListen {
 public:
  CAndroidDeviceListen();
  ~CAndroidDeviceListen();

  // Stores the callback and the user data, then ListenUsbConnectEvent(). Phones already
  // attached are reported during the call, on the calling thread; later arrivals and
  // departures on the serial queue "androidQueue". Records go with a null user pointer.
  int StartListen(CDeviceConnectCallBack* callback, void* user);
  // Arms the USB notifications: 0, or -1 when the USB bus cannot be watched.
  int ListenUsbConnectEvent();
  // Does nothing; the listener is never stopped.
  int StopListen();

  void* mpUseData;                           // stored, never passed on
  CDeviceConnectCallBack* mpDeviceCallBack;  // receiver of the reports; not owned
};
