// AMDevice: creation, last error texts, connection, sessions with one retry, service start
// and lockdown values, checked against the simulator's journal.
#include <gtest/gtest.h>

#include "AMDevice.h"
#include "device_sim_test.h"
#include "qxp/mobile_device.h"
#include "qxp_testing/console_capture.h"
#include "qxp_testing/device_sim.h"

using qxp::testing::ConsoleCapture;
using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;
using Names = std::vector<std::string>;
// Every test starts with a fresh simulator, also when the program runs whole.
using AMDeviceTest = qxtest::SimTest;

namespace {

DeviceSpec Phone() {
  DeviceSpec spec;
  spec.lockdown[""]["DeviceName"] = std::string("Ann's phone");
  spec.lockdown[""]["UniqueDeviceID"] = std::string("00008030-001A");
  spec.lockdown[""]["ProductVersion"] = std::string("16.1");
  spec.lockdown[""]["ProductType"] = std::string("iPhone12,1");
  spec.lockdown["com.apple.fmip"]["IsAssociated"] = true;
  spec.services["com.apple.afc"] = {};
  return spec;
}

// Reaches the protected initialiser, whose out text deviceFrom does not hand out.
struct TestDevice : AMDevice {
  static std::shared_ptr<TestDevice> Make(qxp::AMDeviceRef h, std::optional<std::string>* bust) {
    std::shared_ptr<TestDevice> d(new TestDevice);
    d->initWithDevice(h, bust);
    return d;
  }
};

}  // namespace

TEST_F(AMDeviceTest, CreationReadsTheIdentityAndLeavesTheDeviceClosed) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  auto d = AMDevice::deviceFrom(h);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->deviceName(), "Ann's phone");
  EXPECT_EQ(d->udid(), "00008030-001A");
  EXPECT_EQ(d->productVer(), "16.1");
  EXPECT_EQ(d->deviceHandle(), h);
  EXPECT_TRUE(d->isDevice(h));
  EXPECT_FALSE(d->isDevice(nullptr));
  EXPECT_EQ(d->lasterror(), std::nullopt);
  EXPECT_FALSE(DeviceSim::IsConnected(h));
  EXPECT_FALSE(DeviceSim::InSession(h));
  EXPECT_EQ(d->description(), "AMDevice('Ann's phone')");
  EXPECT_EQ(d->productType(), "iPhone12,1");
  EXPECT_EQ(d->serialNumber(), std::nullopt);
}

TEST_F(AMDeviceTest, FailedFirstConnectionStillCreatesTheObjectWithTheExactText) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  DeviceSim::FailCall("AMDeviceConnect", 1, 0xe800002d);
  ConsoleCapture console;
  std::optional<std::string> bust;
  auto d = TestDevice::Make(h, &bust);
  EXPECT_EQ(bust, "AMDeviceConnect failed: e800002d");
  auto lines = console.Lines();
  ASSERT_GE(lines.size(), 2u);
  // Once from the last error, once more from the creation.
  EXPECT_EQ(lines[0], "AMDeviceConnect failed: e800002d");
  EXPECT_EQ(lines[1], "AMDeviceConnect failed: e800002d");
  // Each read then connects on its own and gets through.
  EXPECT_EQ(d->deviceName(), "Ann's phone");
  EXPECT_FALSE(DeviceSim::IsConnected(h));
}

TEST_F(AMDeviceTest, UnansweredOrWronglyTypedIdentityStaysNil) {
  DeviceSpec spec = Phone();
  spec.lockdown[""]["DeviceName"] = 42LL;  // not a text
  spec.lockdown[""].erase("ProductVersion");
  qxp::AMDeviceRef h = DeviceSim::Attach(spec);
  auto d = AMDevice::deviceFrom(h);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->deviceName(), std::nullopt);
  EXPECT_EQ(d->productVer(), std::nullopt);
  EXPECT_EQ(d->udid(), "00008030-001A");
  EXPECT_EQ(d->description(), "AMDevice('(null)')");
}

TEST_F(AMDeviceTest, AValueReadInsideACallersSessionStopsItAndKeepsTheConnection) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  auto d = AMDevice::deviceFrom(h);
  ASSERT_TRUE(d->deviceConnect());
  ASSERT_TRUE(d->startSession());
  DeviceSim::ClearJournal();
  auto v = d->deviceValueForKey("IsAssociated", "com.apple.fmip");
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE(boost::any_cast<bool>(*v));
  EXPECT_EQ(DeviceSim::JournalNames(h), (Names{"AMDeviceCopyValue", "AMDeviceStopSession"}));
  EXPECT_FALSE(d->isInSession());
  EXPECT_TRUE(d->isConnected());
  EXPECT_TRUE(DeviceSim::IsConnected(h));
}

TEST_F(AMDeviceTest, AValueReadOnAClosedDeviceOpensAndClosesEverything) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  auto d = AMDevice::deviceFrom(h);
  DeviceSim::ClearJournal();
  auto all = d->deviceValueForKey(std::nullopt, std::nullopt);  // nil key: the whole domain
  ASSERT_TRUE(all.has_value());
  const auto* dict = boost::any_cast<PlistDictionary>(&*all);
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->count("UniqueDeviceID"), 1u);
  EXPECT_EQ(DeviceSim::JournalNames(h),
            (Names{"AMDeviceConnect", "AMDeviceStartSession", "AMDeviceCopyValue",
                   "AMDeviceStopSession", "AMDeviceDisconnect"}));
  EXPECT_FALSE(d->isConnected());
  auto fmip = d->allDeviceValuesForDomain("com.apple.fmip");
  ASSERT_TRUE(fmip.has_value());
  EXPECT_NE(boost::any_cast<PlistDictionary>(&*fmip), nullptr);
}

TEST_F(AMDeviceTest, AReadWhoseConnectionFailsLeavesTheStopSessionsError) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  auto d = AMDevice::deviceFrom(h);
  DeviceSim::FailCall("AMDeviceConnect", 1, 0xe8000001);
  DeviceSim::ClearJournal();
  EXPECT_FALSE(d->deviceValueForKey("DeviceName").has_value());
  EXPECT_EQ(DeviceSim::JournalNames(h), (Names{"AMDeviceConnect", "AMDeviceStopSession"}));
  char expected[64];
  snprintf(expected, sizeof expected, "AMDeviceStopSession failed: %x",
           qxp::testing::kSimNoSession);
  EXPECT_EQ(d->lasterror(), std::string(expected));
}

TEST_F(AMDeviceTest, AFailedSessionIsRetriedOnceOnAFreshConnection) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  auto d = AMDevice::deviceFrom(h);
  ASSERT_TRUE(d->deviceConnect());
  DeviceSim::FailCall("AMDeviceStartSession", 1, 0xe8000013);
  DeviceSim::ClearJournal();
  EXPECT_TRUE(d->startSession());
  EXPECT_EQ(DeviceSim::JournalNames(h),
            (Names{"AMDeviceStartSession", "AMDeviceStopSession", "AMDeviceDisconnect",
                   "AMDeviceConnect", "AMDeviceStartSession"}));
  EXPECT_TRUE(d->isInSession());
  EXPECT_EQ(d->lasterror(), std::nullopt);
  EXPECT_TRUE(d->stopSession());

  // Both attempts fail: no session, the second failure's text, connection flag unchanged.
  DeviceSim::FailCall("AMDeviceStartSession", 1, 0xe8000013);
  DeviceSim::FailCall("AMDeviceStartSession", 2, 0xe8000014);
  EXPECT_FALSE(d->startSession());
  EXPECT_FALSE(d->isInSession());
  EXPECT_TRUE(d->isConnected());
  EXPECT_EQ(d->lasterror(), "AMDeviceStartSession failed: e8000014");
}

TEST_F(AMDeviceTest, AfterForgetDeviceNothingReachesTheFramework) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  auto d = AMDevice::deviceFrom(h);
  d->setLastError("kept");
  d->forgetDevice();
  DeviceSim::ClearJournal();
  ConsoleCapture console;
  EXPECT_FALSE(d->deviceConnect());
  EXPECT_FALSE(d->deviceDisconnect());
  EXPECT_FALSE(d->startSession());
  EXPECT_FALSE(d->stopSession());
  EXPECT_EQ(d->_startService("com.apple.afc"), 0);
  EXPECT_FALSE(d->deviceValueForKey("DeviceName").has_value());
  EXPECT_FALSE(d->checkDeviceInvalid());
  EXPECT_FALSE(d->openDeviceAfc());
  EXPECT_FALSE(d->checkDeviceTrust());
  EXPECT_FALSE(d->checkDeviceBackupEncry());
  EXPECT_EQ(d->needInputPassword(), -1);
  EXPECT_EQ(d->findMyiPhoneIsOpen(), -1);
  d->applicationWillTerminate({});
  EXPECT_TRUE(DeviceSim::Journal().empty());
  EXPECT_TRUE(console.Lines().empty());
  EXPECT_EQ(d->lasterror(), "kept");
  EXPECT_EQ(d->deviceName(), "Ann's phone");  // the texts stay
  EXPECT_FALSE(d->isDevice(h));
}

TEST_F(AMDeviceTest, StatusTextsAreFormattedExactly) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  auto d = AMDevice::deviceFrom(h);
  struct Case {
    qxp::MDStatus status;
    const char* text;
  };
  for (const Case& c : {Case{0xe800002d, "AMDeviceConnect failed: e800002d"},
                        Case{0x1, "AMDeviceConnect failed: 1"},
                        Case{0xffffffff, "AMDeviceConnect failed: ffffffff"}}) {
    EXPECT_FALSE(d->checkStatus(c.status, "AMDeviceConnect"));
    EXPECT_EQ(d->lasterror(), std::string(c.text));
  }
  EXPECT_TRUE(d->checkStatus(0, "AMDeviceConnect"));
  EXPECT_EQ(d->lasterror(), std::nullopt);

  // A failed service start logs the status's three fields and keeps the last error.
  struct StartCase {
    qxp::MDStatus status;
    const char* line;
  };
  ASSERT_TRUE(d->deviceConnect());
  ASSERT_TRUE(d->startSession());
  d->setLastError("before");
  for (const StartCase& c :
       {StartCase{0xe800001a, "AMDeviceStartService failed: 0x3a,0,0x1a"},
        StartCase{0x0000c001, "AMDeviceStartService failed: 0,0x3,0x1"},
        StartCase{0xffffffff, "AMDeviceStartService failed: 0x3f,0xfff,0x3fff"}}) {
    DeviceSim::FailCall("AMDeviceStartService", 1, c.status);
    ConsoleCapture console;
    EXPECT_EQ(d->_startService("com.apple.afc"), 0);
    EXPECT_EQ(console.Lines(), Names{c.line});
  }
  EXPECT_EQ(d->lasterror(), "before");
  int32_t sock = d->_startService("com.apple.afc");
  EXPECT_GT(sock, 0);
  qxp::MDSocketClose(sock);
}

TEST_F(AMDeviceTest, TerminationAndReleaseCloseWhatIsOpen) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  auto d = AMDevice::deviceFrom(h);
  DeviceSim::ClearJournal();
  d->applicationWillTerminate({});
  EXPECT_TRUE(DeviceSim::JournalNames(h).empty());  // nothing open, nothing called
  ASSERT_TRUE(d->deviceConnect());
  ASSERT_TRUE(d->startSession());
  DeviceSim::ClearJournal();
  d->applicationWillTerminate({});
  EXPECT_EQ(DeviceSim::JournalNames(h), (Names{"AMDeviceStopSession", "AMDeviceDisconnect"}));

  ASSERT_TRUE(d->deviceConnect());
  DeviceSim::ClearJournal();
  d.reset();
  EXPECT_EQ(DeviceSim::JournalNames(h), (Names{"AMDeviceDisconnect"}));
  EXPECT_FALSE(DeviceSim::IsConnected(h));
}

TEST_F(AMDeviceTest, ApplicationAttributesAreKeptAsGiven) {
  qxp::AMDeviceRef h = DeviceSim::Attach(Phone());
  auto d = AMDevice::deviceFrom(h);
  EXPECT_EQ(d->applicationAttributes(), std::nullopt);
  d->setApplicationAttributes(std::vector<std::string>{"CFBundleIdentifier"});
  EXPECT_EQ(d->applicationAttributes(), (std::vector<std::string>{"CFBundleIdentifier"}));
}
