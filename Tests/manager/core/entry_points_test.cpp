#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BaseDevice.h"
#include "Tools.h"
#include "device_sim_test.h"
#include "qxdriver.h"
#include "qxp_testing/console_capture.h"
#include "qxp_testing/power_control.h"
#include "qxp_testing/process_overrides.h"
#include "qxs_testing/sibling_control.h"

namespace fs = std::filesystem;

namespace {

// A private HOME (and bundle without log configuration) so logging writes nowhere else.
class TempHome {
 public:
  TempHome() {
    char pattern[] = "/tmp/qx-manager-XXXXXX";
    path_ = mkdtemp(pattern);
    setenv("HOME", path_.c_str(), 1);
    qxp::testing::OverrideHomeFolder(path_);
    qxp::testing::OverrideBundleFolder(path_);
  }
  ~TempHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int CountLinesWith(const std::string& text, const std::string& needle) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
  return n;
}

TEST(CreateDeviceManager, FirstCallSetsUpOnceAndEveryCallGivesTheSameManager) {
  if (isInitLog) GTEST_SKIP() << "needs a process of its own";
  TempHome home;
  qxp::testing::OverrideOsInfo("6.1.0-test", "TestOS");
  qxp::testing::ConsoleCapture console;
  EXPECT_EQ(CDeviceManager::sDeviceMgrSelf, nullptr);

  IDeviceManager* first = nullptr;
  IDeviceManager* second = nullptr;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateDeviceManager(&first), 0);
  EXPECT_EQ(CreateDeviceManager(&second), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();

  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, static_cast<IDeviceManager*>(CDeviceManager::sDeviceMgrSelf));
  EXPECT_EQ(CDeviceManagerFactory::GetInstance(), CDeviceManager::sDeviceMgrSelf);
  EXPECT_TRUE(isInitLog);

  const auto requests = qxp::testing::PowerAssertionRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].type, "NoDisplaySleepAssertion");
  EXPECT_EQ(requests[0].level, 255u);
  EXPECT_EQ(requests[0].name, "content parsing");
  EXPECT_EQ(console.Lines(), std::vector<std::string>{"success"});

  // Logging was set up once: one complaint about the missing configuration, and the records
  // go to standard output, with one version line.
  EXPECT_EQ(CountLinesWith(err, "configure problem "), 1) << err;
  EXPECT_EQ(CountLinesWith(out, "[QXINFO]:6.1.0-testTestOS"), 1) << out;
  EXPECT_EQ(CountLinesWith(out, "[QXINFO]:"), 1) << out;
}

TEST(CreateDeviceManager, FailedPowerAssertionIsSilent) {
  TempHome home;
  qxp::testing::SetPowerAssertionResult(5);
  qxp::testing::ConsoleCapture console;
  IDeviceManager* manager = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(CreateDeviceManager(&manager), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(manager, nullptr);
  EXPECT_EQ(qxp::testing::PowerAssertionRequests().size(), 1u);
  EXPECT_TRUE(console.Lines().empty());
  // A null out-parameter cannot receive the manager: reported, not dereferenced.
  EXPECT_EQ(CreateDeviceManager(nullptr), -1);
}

TEST(GetDevice, HandsTheRecordToTheModuleOfItsMode) {
  struct Case {
    int mode;
    const char* factory;  // null: no module is asked
    bool flag;
  } cases[] = {
      {0, "CiOSDeviceFactory", false},
      {1, "CiTunesDeviceFactory", true},
      {2, "CAndroidDeviceFactory", false},
      {5, "CAndroidDeviceFactory", false},
      {3, nullptr, false},
      {4, nullptr, false},
      {-1, nullptr, false},
      {6, nullptr, false},
  };
  int sentinel = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    qxs::testing::ClearFactoryCalls();
    CBaseDevice record(nullptr, static_cast<DeviceModeEnum>(c.mode));
    void* out = &sentinel;
    EXPECT_EQ(GetDevice(&out, &record), 0);
    const auto calls = qxs::testing::FactoryCalls();
    if (c.factory == nullptr) {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(out, &sentinel);
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].factory, c.factory);
    EXPECT_EQ(calls[0].record, &record);
    EXPECT_EQ(calls[0].flag, c.flag);
    ASSERT_NE(out, &sentinel);
    ASSERT_EQ(out, static_cast<void*>(calls[0].result));
    // The device object reports the record it was built for (slot 7).
    IBaseDevice* reported = nullptr;
    static_cast<IDevice*>(out)->GetBaseDevice(&reported);
    EXPECT_EQ(reported, &record);
  }
}

TEST(GetDevice, NullRecordOrModuleThatBuildsNothingLeavesOutParameter) {
  int sentinel = 0;
  void* out = &sentinel;
  qxs::testing::ClearFactoryCalls();
  EXPECT_EQ(GetDevice(&out, nullptr), 0);
  EXPECT_EQ(out, &sentinel);
  EXPECT_TRUE(qxs::testing::FactoryCalls().empty());

  qxs::testing::SetBuildsNothing(true);
  CBaseDevice record(nullptr, iOSDeviceEnum);
  EXPECT_EQ(GetDevice(&out, &record), 0);
  EXPECT_EQ(out, &sentinel);
  EXPECT_EQ(GetRemoteDevice(&out), 0);
  EXPECT_EQ(out, &sentinel);
  EXPECT_EQ(qxs::testing::FactoryCalls().size(), 2u);
  qxs::testing::SetBuildsNothing(false);
}

TEST(GetRemoteDevice, AsksTheCloudModule) {
  qxs::testing::ClearFactoryCalls();
  void* out = nullptr;
  EXPECT_EQ(GetRemoteDevice(&out), 0);
  const auto calls = qxs::testing::FactoryCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].factory, "CiCloudDeviceFactory");
  EXPECT_EQ(out, static_cast<void*>(calls[0].result));
  EXPECT_NE(out, nullptr);
  EXPECT_EQ(GetiOSCompressDevice(&out, nullptr), 0);
  EXPECT_EQ(GetiOSPrivacyCleanDevice(&out, nullptr), 0);
  EXPECT_EQ(checkEnd(), 0);
}

TEST(SystemVersion, VersionTextJoinedWithName) {
  struct Case {
    std::optional<std::string> version, name;
    const char* expected;
  } cases[] = {
      {"13.2", "Darwin", "13.2Darwin"},
      {"13.2", std::nullopt, "13.2,"},
      {std::nullopt, "Darwin", ""},
      {"", std::nullopt, ","},
  };
  for (const Case& c : cases) {
    qxp::testing::OverrideOsInfo(c.version, c.name);
    EXPECT_EQ(GetOSXVersion(), c.expected);
  }
  qxp::testing::ClearOsInfoOverride();
}

TEST(SystemVersion, InfoLineLogsTheTextVerbatim) {
  // The first record sets up the log file: a process of its own.
  auto body = [&] {
    TempHome home;
    qxp::testing::OverrideOsInfo("7.%s%d%n", "X");
    EXPECT_EQ(Tools::GetSystemInfoQX(), "7.%s%d%nX");
    qxp::testing::ClearOsInfoOverride();

    // The first record sets up the rolling log file under the private HOME.
    std::string logged;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
      if (entry.path().filename() == "QxBasicsUsing.log") {
        std::ifstream in(entry.path());
        logged.assign(std::istreambuf_iterator<char>(in), {});
      }
    }
    EXPECT_NE(logged.find("[QXINFO]:7.%s%d%nX"), std::string::npos) << logged;
  };
  QX_IN_FRESH_PROCESS(body());
}

}  // namespace
