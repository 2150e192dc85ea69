// AMDevice: the installed applications, through the framework's application lookup.
#include "AMApplication.h"
#include "AMDevice.h"
#include "DeviceValue.h"

namespace {
const char* const kDefaultReturnAttributes[] = {"CFBundleIdentifier",
                                                "ApplicationDSID",
                                                "ApplicationType",
                                                "CFBundleExecutable",
                                                "CFBundleDisplayName",
                                                "CFBundleIconFile",
                                                "CFBundleName",
                                                "CFBundleShortVersionString",
                                                "CFBundleSupportedPlatforms",
                                                "CFBundleVersion",
                                                "MinimumOSVersion",
                                                "UIDeviceFamily",
                                                "UIFileSharingEnabled"};
}  // namespace

PlistDictionary AMDevice::defaultReturnAttributes() const {
  PlistArray names;
  if (auto attributes = applicationAttributes()) {
    names.assign(attributes->begin(), attributes->end());
  } else {
    names = tethrix::TextList(kDefaultReturnAttributes);
  }
  return PlistDictionary{{"ReturnAttributes", PlistValue(std::move(names))}};
}

bool AMDevice::lookupApplications(PlistDictionary* result) {
  if (!deviceConnect()) return false;
  bool found = false;
  if (startSession()) {
    PlistDictionary answer;
    found =
        checkStatus(qxp::AMDeviceLookupApplications(mDevice, defaultReturnAttributes(), &answer),
                    "AMDeviceLookupApplications");
    if (found) *result = std::move(answer);
  }
  // Closing succeeds and would clear the text; the failure that decided the answer stays.
  std::optional<std::string> failure = mLasterror;
  if (mInsession) stopSession();
  deviceDisconnect();
  if (!found) mLasterror = std::move(failure);
  return found;
}

std::optional<std::vector<std::shared_ptr<AMApplication>>> AMDevice::installedApplications() {
  PlistDictionary found;
  if (!lookupApplications(&found)) return std::nullopt;
  std::vector<std::shared_ptr<AMApplication>> apps;
  for (auto& [bundle, value] : found) {
    auto* attributes = boost::any_cast<PlistDictionary>(&value);
    if (!attributes) continue;  // no description of an application
    const auto* type = tethrix::ValueFor<std::string>(*attributes, "ApplicationType");
    if (type && *type == "User")
      apps.push_back(AMApplication::initWithDictionary(std::move(*attributes)));
  }
  return apps;
}

std::shared_ptr<AMApplication> AMDevice::installedApplicationWithId(const std::string& bundleId) {
  PlistDictionary found;
  if (!lookupApplications(&found)) return nullptr;
  auto* attributes = tethrix::ValueFor<PlistDictionary>(found, bundleId);
  if (!attributes) return nullptr;
  return AMApplication::initWithDictionary(*attributes);
}
