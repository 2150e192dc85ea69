// AMMobileRestartDevice: the restart request.
#include "AMMobileRestartDevice.h"

bool AMMobileRestartDevice::initWithAMDevice(AMDevice& device) {
  return initWithName("com.apple.mobile.diagnostics_relay", device);
}

void AMMobileRestartDevice::restartMobileDevice() {
  PlistDictionary message;
  message["Request"] = std::string("Restart");
  sendXMLRequest(message);
  readXMLReply();
}
