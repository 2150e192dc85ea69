// AMSpringboardServices: icon state and icon requests.
#include "AMSpringboardServices.h"

#include "DeviceValue.h"

bool AMSpringboardServices::initWithAMDevice(AMDevice& device) {
  return initWithName("com.apple.springboardservices", device);
}

std::optional<PlistValue> AMSpringboardServices::request(const PlistDictionary& message) {
  if (!sendXMLRequest(message)) return std::nullopt;
  return readXMLReply();
}

std::optional<PlistValue> AMSpringboardServices::getIconState() {
  PlistDictionary message;
  message["command"] = std::string("getIconState");
  return request(message);
}

std::optional<PlistValue> AMSpringboardServices::getIconPNGData(
    const std::optional<std::string>& bundleId) {
  PlistDictionary message;
  message["command"] = std::string("getIconPNGData");
  if (bundleId) message["bundleId"] = *bundleId;
  return request(message);
}

std::optional<PlistByteArray> AMSpringboardServices::getIcon(
    const std::optional<std::string>& bundleId) {
  std::optional<PlistValue> reply = getIconPNGData(bundleId);
  const auto* dict = tethrix::ValueAs<PlistDictionary>(reply);
  if (!dict) return std::nullopt;
  auto png = dict->find("pngData");
  if (png == dict->end()) return std::nullopt;
  if (const auto* data = tethrix::ValueAs<PlistByteArray>(png->second)) return *data;
  return std::nullopt;
}
