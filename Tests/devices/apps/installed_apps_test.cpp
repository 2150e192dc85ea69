// AMDevice's application lookup: the attribute list asked for, "User" applications only for
// the list, any type by bundle id, and the failures, with the device closed on every path.
#include <gtest/gtest.h>

#include "AMApplication.h"
#include "AMDevice.h"
#include "qxp_testing/device_sim.h"

using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;
using Names = std::vector<std::string>;

namespace {

PlistDictionary App(const std::string& bundle, const std::string& name, const std::string& type) {
  return PlistDictionary{{"CFBundleIdentifier", bundle},
                         {"CFBundleDisplayName", name},
                         {"ApplicationType", type},
                         {"Container", std::string("/var/mobile/") + name}};
}

class InstalledApps : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceSpec spec;
    spec.lockdown[""]["DeviceName"] = std::string("apps phone");
    spec.apps["com.example.chat"] = App("com.example.chat", "Chat", "User");
    spec.apps["com.example.maps"] = App("com.example.maps", "Maps", "User");
    spec.apps["com.apple.mobilemail"] = App("com.apple.mobilemail", "Mail", "System");
    spec.apps["com.example.typeless"] = PlistDictionary{{"CFBundleName", std::string("T")}};
    spec.apps["com.example.odd"] = PlistDictionary{{"ApplicationType", 1LL}};
    spec.apps["com.example.broken"] = std::string("not a dictionary");
    handle = DeviceSim::Attach(spec);
    device = AMDevice::deviceFrom(handle);
    ASSERT_NE(device, nullptr);
    DeviceSim::ClearJournal();
  }

  Names Journal() const { return DeviceSim::JournalNames(handle); }

  qxp::AMDeviceRef handle = nullptr;
  std::shared_ptr<AMDevice> device;
};

Names AttributeNames(const PlistDictionary& options) {
  Names names;
  for (const PlistValue& v : boost::any_cast<const PlistArray&>(options.at("ReturnAttributes")))
    names.push_back(boost::any_cast<std::string>(v));
  return names;
}

const Names kFullCycle = {"AMDeviceConnect", "AMDeviceStartSession", "AMDeviceLookupApplications",
                          "AMDeviceStopSession", "AMDeviceDisconnect"};

}  // namespace

TEST_F(InstalledApps, DefaultAttributesAreTheThirteenNamesUnlessTheDeviceHasItsOwn) {
  PlistDictionary options = device->defaultReturnAttributes();
  EXPECT_EQ(options.size(), 1u);
  EXPECT_EQ(AttributeNames(options),
            (Names{"CFBundleIdentifier", "ApplicationDSID", "ApplicationType", "CFBundleExecutable",
                   "CFBundleDisplayName", "CFBundleIconFile", "CFBundleName",
                   "CFBundleShortVersionString", "CFBundleSupportedPlatforms", "CFBundleVersion",
                   "MinimumOSVersion", "UIDeviceFamily", "UIFileSharingEnabled"}));
  device->setApplicationAttributes(Names{"CFBundleIdentifier", "ApplicationType", "Container"});
  EXPECT_EQ(AttributeNames(device->defaultReturnAttributes()),
            (Names{"CFBundleIdentifier", "ApplicationType", "Container"}));
  // The lookup asks for those: the simulator answers only what was asked.
  auto chat = device->installedApplicationWithId("com.example.chat");
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->appdir(), "/var/mobile/Chat");
  EXPECT_EQ(chat->appname(), std::nullopt);
}

TEST_F(InstalledApps, TheListKeepsOnlyUserApplications) {
  auto apps = device->installedApplications();
  ASSERT_TRUE(apps.has_value());
  Names ids;
  for (const auto& app : *apps) ids.push_back(app->bundleid().value_or("?"));
  EXPECT_EQ(ids, (Names{"com.example.chat", "com.example.maps"}));
  EXPECT_EQ((*apps)[0]->appname(), "Chat");
  EXPECT_EQ(Journal(), kFullCycle);
  EXPECT_EQ(device->lasterror(), std::nullopt);
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
}

TEST_F(InstalledApps, LookupByIdGivesAnyTypeAndNilForWhatIsNotThere) {
  auto mail = device->installedApplicationWithId("com.apple.mobilemail");
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(mail->appname(), "Mail");
  EXPECT_EQ(device->installedApplicationWithId("com.example.typeless")->appname(), "T");
  EXPECT_EQ(device->installedApplicationWithId("com.example.absent"), nullptr);
  EXPECT_EQ(device->installedApplicationWithId("com.example.broken"), nullptr);
  EXPECT_EQ(device->lasterror(), std::nullopt);
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
}

TEST_F(InstalledApps, FailuresGiveNilWithTheirTextAndLeaveTheDeviceClosed) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, int>> failures;  // function, n-th call
    std::string lasterror;
    Names journal;
  };
  const Case cases[] = {
      {"connection",
       {{"AMDeviceConnect", 1}},
       "AMDeviceConnect failed: e8000009",
       {"AMDeviceConnect"}},
      {"session, twice",
       {{"AMDeviceStartSession", 1}, {"AMDeviceStartSession", 2}},
       "AMDeviceStartSession failed: e8000009",
       {"AMDeviceConnect", "AMDeviceStartSession", "AMDeviceStopSession", "AMDeviceDisconnect",
        "AMDeviceConnect", "AMDeviceStartSession", "AMDeviceDisconnect"}},
      {"lookup",
       {{"AMDeviceLookupApplications", 1}},
       "AMDeviceLookupApplications failed: e8000009",
       kFullCycle},
  };
  for (const Case& c : cases) {
    for (int byId = 0; byId < 2; ++byId) {
      for (const auto& [function, n] : c.failures) DeviceSim::FailCall(function, n, 0xe8000009);
      DeviceSim::ClearJournal();
      if (byId) {
        EXPECT_EQ(device->installedApplicationWithId("com.example.chat"), nullptr) << c.label;
      } else {
        EXPECT_EQ(device->installedApplications(), std::nullopt) << c.label;
      }
      EXPECT_EQ(device->lasterror(), c.lasterror) << c.label;
      EXPECT_EQ(Journal(), c.journal) << c.label;
      EXPECT_FALSE(DeviceSim::IsConnected(handle)) << c.label;
      EXPECT_FALSE(DeviceSim::InSession(handle)) << c.label;
    }
  }
}
