// AMMobileRestartDevice: asks the device to restart ("com.apple.mobile.diagnostics_relay").
#pragma once

#include "AMService.h"

class AMMobileRestartDevice : public AMService {
 public:
  AMMobileRestartDevice() = default;
  bool initWithAMDevice(AMDevice& device);

  // Sends {"Request": "Restart"} and reads one reply, also when the send failed; the
  // outcome shows only in the last error.
  void restartMobileDevice();
};
