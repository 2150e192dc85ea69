// The AMDevice factories of the small device services: each follows newService's pattern.
#include "AMDevice.h"
#include "AMFileRelay.h"
#include "AMMobileRestartDevice.h"
#include "AMMobileSync.h"
#include "AMNotificationProxy.h"
#include "AMSpringboardServices.h"
#include "AMSyslogRelay.h"

namespace {
// The initialiser that takes the device alone.
template <class Service>
auto OnDevice(AMDevice& device) {
  return [&device](Service& service) { return service.initWithAMDevice(device); };
}
}  // namespace

std::unique_ptr<AMNotificationProxy> AMDevice::newAMNotificationProxy() {
  return newService<AMNotificationProxy>(OnDevice<AMNotificationProxy>(*this));
}

std::unique_ptr<AMMobileRestartDevice> AMDevice::newAMMobileRestart() {
  return newService<AMMobileRestartDevice>(OnDevice<AMMobileRestartDevice>(*this));
}

std::unique_ptr<AMSpringboardServices> AMDevice::newAMSpringboardServices() {
  return newService<AMSpringboardServices>(OnDevice<AMSpringboardServices>(*this));
}

std::unique_ptr<AMSyslogRelay> AMDevice::newAMSyslogRelay(AMTarget* listener,
                                                          const std::string& message) {
  return newService<AMSyslogRelay>([this, listener, &message](AMSyslogRelay& relay) {
    return relay.initWithAMDevice(*this, listener, message);
  });
}

std::unique_ptr<AMFileRelay> AMDevice::newAMFileRelay() {
  return newService<AMFileRelay>(OnDevice<AMFileRelay>(*this));
}

std::unique_ptr<AMMobileSync> AMDevice::newAMMobileSync() {
  return newService<AMMobileSync>(OnDevice<AMMobileSync>(*this));
}
