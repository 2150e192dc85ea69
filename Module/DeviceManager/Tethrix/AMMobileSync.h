// AMMobileSync: the mobile-sync client ("com.apple.mobilesync"): exchanges the DeviceLink
// version at the start, asks for the device's contacts, and says farewell when it goes.
#pragma once

#include <optional>

#include "AMService.h"

class AMMobileSync : public AMService {
 public:
  AMMobileSync() = default;
  // Sends the farewell ("DLMessageDisconnect", "So long and thanks for all the fish").
  ~AMMobileSync() override;

  // Starts the service, reads the device's version exchange, answers it ("DLVersionsOk",
  // 100, 100) and reads the next reply, logging each; the replies are not examined.
  bool initWithAMDevice(AMDevice& device);

  // Sends the request for every contact record and logs the first reply. Nullopt always:
  // the records are not returned.
  std::optional<PlistValue> getContactData();
};
