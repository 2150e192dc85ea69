// AMDevice checks: one table from the device's state to every check's answer, and the
// journal shows that every path closes what it opened.
#include <gtest/gtest.h>

#include <cstdio>

#include "AMDevice.h"
#include "device_sim_test.h"
#include "qxp_testing/device_sim.h"

using qxp::MDStatus;
using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;

namespace {

struct Row {
  const char* name;
  // The device.
  bool paired;
  MDStatus pairStatus;
  MDStatus validateStatus;
  MDStatus afcStartStatus;
  std::optional<PlistValue> willEncrypt;
  std::optional<PlistValue> isAssociated;
  const char* failAlways;  // a framework call that fails from the first check on, or null
  bool forget;             // the device object has no handle
  // The answers.
  bool usable;      // checkDeviceInvalid
  bool afcOpens;    // openDeviceAfc
  int8_t passcode;  // needInputPassword
  bool trusted;     // checkDeviceTrust
  bool encrypted;   // checkDeviceBackupEncry
  int8_t findMy;    // findMyiPhoneIsOpen
};

std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.name; }

const PlistValue kTrue = true;
const PlistValue kFalse = false;
PlistValue Int(long long v) { return v; }
PlistValue Text(const char* v) { return std::string(v); }

const Row kRows[] = {
    // name                 paired pair        validate    afc start   WillEncrypt IsAssociated fail
    // forget  usable afc pass trust enc findMy
    {"usable", true, 0, 0, 0, kTrue, kTrue, nullptr, false, true, true, 0, true, true, 1},
    {"pairing_pending", false, 0xe800001a, 0, 0, kTrue, kTrue, nullptr, false, false, false, 1,
     false, false, -1},
    {"pairing_fails", false, 0xe8000001, 0, 0, kTrue, kTrue, nullptr, false, false, false, -1,
     false, false, -1},
    {"validation_2d", true, 0, 0xe800002d, 0, kTrue, kTrue, nullptr, false, true, true, 1, false,
     true, 1},
    {"validation_1c", true, 0, 0xe800001c, 0, kTrue, kTrue, nullptr, false, true, true, 1, false,
     true, 1},
    {"validation_other", true, 0, 0xe8000001, 0, kTrue, kTrue, nullptr, false, true, true, 0, true,
     true, 1},
    {"passcode_07", true, 0, 0, 0xe8000007, kTrue, kTrue, nullptr, false, false, false, 1, true,
     true, 1},
    {"passcode_0b", true, 0, 0, 0xe800000b, kTrue, kTrue, nullptr, false, false, false, 1, true,
     true, 1},
    {"afc_pending", true, 0, 0, 0xe800001a, kTrue, kTrue, nullptr, false, true, false, 1, true,
     true, 1},
    {"afc_other_failure", true, 0, 0, 0xe8000022, kTrue, kTrue, nullptr, false, false, false, 0,
     true, true, 1},
    {"session_fails", true, 0, 0, 0, kTrue, kTrue, "AMDeviceStartSession", false, false, false, -1,
     true, false, -1},
    {"connect_fails", true, 0, 0, 0, kTrue, kTrue, "AMDeviceConnect", false, false, false, -1,
     false, false, -1},
    {"no_handle", true, 0, 0, 0, kTrue, kTrue, nullptr, true, false, false, -1, false, false, -1},
    {"encrypt_1_assoc_false", true, 0, 0, 0, Int(1), kFalse, nullptr, false, true, true, 0, true,
     true, 0},
    {"encrypt_2_assoc_1", true, 0, 0, 0, Int(2), Int(1), nullptr, false, true, true, 0, true, false,
     1},
    {"encrypt_false_assoc_2", true, 0, 0, 0, kFalse, Int(2), nullptr, false, true, true, 0, true,
     false, 0},
    {"encrypt_text_assoc_text", true, 0, 0, 0, Text("1"), Text("true"), nullptr, false, true, true,
     0, true, false, 0},
    {"values_missing", true, 0, 0, 0, std::nullopt, std::nullopt, nullptr, false, true, true, 0,
     true, false, -1},
};

// Every test starts with a fresh simulator, also when the program runs whole.
class Checks : public qxtest::SimTest, public ::testing::WithParamInterface<Row> {};
using ChecksPaths = qxtest::SimTest;

}  // namespace

TEST_P(Checks, AnswerFromTheDeviceState) {
  const Row& row = GetParam();
  DeviceSpec spec;
  spec.lockdown[""]["DeviceName"] = std::string("phone");
  if (row.willEncrypt) spec.lockdown["com.apple.mobile.backup"]["WillEncrypt"] = *row.willEncrypt;
  if (row.isAssociated) spec.lockdown["com.apple.fmip"]["IsAssociated"] = *row.isAssociated;
  spec.paired = row.paired;
  spec.pairStatus = row.pairStatus;
  spec.validateStatus = row.validateStatus;
  spec.services["com.apple.afc"].startStatus = row.afcStartStatus;
  qxp::AMDeviceRef h = DeviceSim::Attach(spec);
  auto device = AMDevice::deviceFrom(h);
  ASSERT_NE(device, nullptr);
  if (row.forget) device->forgetDevice();
  if (row.failAlways) DeviceSim::FailAlways(row.failAlways, 0xe8000099);

  // After every check the device is closed again and each probe socket was closed once.
  auto closedAgain = [&](const char* check) {
    EXPECT_FALSE(DeviceSim::IsConnected(h)) << check;
    EXPECT_FALSE(DeviceSim::InSession(h)) << check;
    int started = 0, closed = 0;
    for (const auto& call : DeviceSim::Journal()) {
      if (call.function == "AMDeviceStartService" && call.status == 0) ++started;
      if (call.function == "MDSocketClose") ++closed;
    }
    EXPECT_EQ(started, closed) << check;
    if (row.forget) {
      EXPECT_TRUE(DeviceSim::Journal().empty()) << check;  // no handle: no framework call
    }
    DeviceSim::ClearJournal();
  };
  DeviceSim::ClearJournal();
  EXPECT_EQ(device->checkDeviceInvalid(), row.usable);
  closedAgain("checkDeviceInvalid");
  EXPECT_EQ(device->openDeviceAfc(), row.afcOpens);
  closedAgain("openDeviceAfc");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(device->needInputPassword(), row.passcode);
  std::string out = ::testing::internal::GetCapturedStdout();
  if (row.passcode == 0) {
    char line[64];
    snprintf(line, sizeof line, "[AMDeviceStartService] ret = %d\n",
             static_cast<int>(row.afcStartStatus));
    EXPECT_EQ(out, line);
  } else {
    EXPECT_EQ(out, "");
  }
  closedAgain("needInputPassword");
  EXPECT_EQ(device->checkDeviceTrust(), row.trusted);
  closedAgain("checkDeviceTrust");
  EXPECT_EQ(device->checkDeviceBackupEncry(), row.encrypted);
  closedAgain("checkDeviceBackupEncry");
  EXPECT_EQ(device->findMyiPhoneIsOpen(), row.findMy);
  closedAgain("findMyiPhoneIsOpen");
}

INSTANTIATE_TEST_SUITE_P(Table, Checks, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChecksPaths, BackupCheckStopsAndDisconnectsEvenWhenNothingOpened) {
  DeviceSpec spec;
  qxp::AMDeviceRef h = DeviceSim::Attach(spec);
  auto device = AMDevice::deviceFrom(h);
  DeviceSim::FailCall("AMDeviceConnect", 1, 0xe8000099);
  DeviceSim::ClearJournal();
  EXPECT_FALSE(device->checkDeviceBackupEncry());
  EXPECT_EQ(
      DeviceSim::JournalNames(h),
      (std::vector<std::string>{"AMDeviceConnect", "AMDeviceStopSession", "AMDeviceDisconnect"}));
}

TEST_F(ChecksPaths, TrustCheckPairsAnUnpairedDeviceFirst) {
  DeviceSpec spec;
  spec.paired = false;
  qxp::AMDeviceRef h = DeviceSim::Attach(spec);
  auto device = AMDevice::deviceFrom(h);
  DeviceSim::ClearJournal();
  EXPECT_TRUE(device->checkDeviceTrust());
  EXPECT_EQ(DeviceSim::JournalNames(h),
            (std::vector<std::string>{"AMDeviceConnect", "AMDeviceIsPaired", "AMDevicePair",
                                      "AMDeviceValidatePairing", "AMDeviceDisconnect"}));
  EXPECT_TRUE(DeviceSim::IsPaired(h));
}

TEST_F(ChecksPaths, FindMyLeavesTheObjectsFlagsAndLastErrorAlone) {
  DeviceSpec spec;
  spec.lockdown["com.apple.fmip"]["IsAssociated"] = true;
  qxp::AMDeviceRef h = DeviceSim::Attach(spec);
  auto device = AMDevice::deviceFrom(h);
  ASSERT_TRUE(device->deviceConnect());
  device->setLastError("earlier");
  DeviceSim::ClearJournal();
  EXPECT_EQ(device->findMyiPhoneIsOpen(), 1);
  EXPECT_EQ(
      DeviceSim::JournalNames(h),
      (std::vector<std::string>{"AMDeviceConnect", "AMDeviceIsPaired", "AMDeviceValidatePairing",
                                "AMDeviceStartSession", "AMDeviceCopyValue", "AMDeviceStopSession",
                                "AMDeviceDisconnect"}));
  EXPECT_TRUE(device->isConnected());  // stale: the framework was disconnected directly
  EXPECT_FALSE(DeviceSim::IsConnected(h));
  EXPECT_EQ(device->lasterror(), "earlier");
}
