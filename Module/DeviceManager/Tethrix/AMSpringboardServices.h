// AMSpringboardServices: the home screen's icon layout and icons
// ("com.apple.springboardservices").
#pragma once

#include <optional>
#include <string>

#include "AMService.h"

class AMSpringboardServices : public AMService {
 public:
  AMSpringboardServices() = default;
  bool initWithAMDevice(AMDevice& device);

  // {"command": "getIconState"}: the reply, or nullopt when the request or the reply failed.
  std::optional<PlistValue> getIconState();
  // {"command": "getIconPNGData", "bundleId": id} (no "bundleId" for nullopt): the reply.
  std::optional<PlistValue> getIconPNGData(const std::optional<std::string>& bundleId);
  // The data under "pngData" of that reply; nullopt without a reply or such data.
  std::optional<PlistByteArray> getIcon(const std::optional<std::string>& bundleId);

 private:
  std::optional<PlistValue> request(const PlistDictionary& message);
};
