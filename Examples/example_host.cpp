// Example host: loads the library as an application would and shows its main job.
//
//   qx_example_host
//       A run on the simulated device framework and USB bus: starts listening, attaches an
//       iPhone and an Android phone, prints each arrival as the application's callback gets
//       it, runs the device checks on the iPhone, detaches both and prints the departures.
//   qx_example_host --listen [--seconds N] [--sysfs-root DIR]
//       Watches the real USB bus (sysfs and kernel events; DIR instead of /sys/bus/usb/devices,
//       listed once) and the device framework, until SIGINT or SIGTERM, or for N seconds.
//   qx_example_host --backups
//       Runs one backup scan of the home folder (the iTunes/Finder backup folder, and the
//       products' own backups under the roots their settings files name), prints every
//       backup found and exits.
//
// Everything goes through the library's real paths: the entry points, the manager, its
// listeners, the records and the checks. Only the device framework and, in the first mode,
// the bus are simulated. The program is laid out as the application is (<bundle>/Contents/
// MacOS), so that its log_config.ini and DeviceData.infor sit beside it.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "AMDevice.h"
#include "BaseDevice.h"
#include "DeviceInforData.h"
#include "qxdriver.h"
#include "qxp/notification_center.h"
#include "qxp/run_loop.h"
#include "qxp_testing/device_sim.h"
#include "qxp_testing/usb_sim.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

// Longest --seconds: a year, well inside what a steady-clock duration holds.
constexpr long kMaxSeconds = 366L * 24 * 3600;
constexpr const char* kSysfsRoot = "/sys/bus/usb/devices";

// The simulated phones of the first mode. The Android phone's identifiers are a pair that
// the shipped database lists (Google's vendor rule, usb.ids' product 4ee7).
constexpr const char* kIphoneName = "Demo iPhone";
constexpr const char* kIphoneUdid = "00008110-001A2B3C4D5E6F70";
constexpr const char* kIphoneVersion = "17.5";
constexpr uint16_t kAndroidVid = 0x18d1;
constexpr uint16_t kAndroidPid = 0x4ee7;
constexpr const char* kAndroidSerial = "PX7-0001";

const char* ModeName(int mode) {
  switch (mode) {
    case iOSDeviceEnum:
      return "iOS device";
    case iTunesBackupEnum:
      return "iOS backup";
    case AndroidDeviceEnum:
      return "Android device";
    case AndroidBackupEnum:
      return "Android backup";
    default:
      return "other";
  }
}

std::string Text(const std::optional<std::string>& text) { return text.value_or("(null)"); }

// The application's callback: prints every event and keeps what the first mode waits for.
// Android events arrive on the listener's queue, iOS events on the main thread's run loop.
class PrintingCallback : public CDeviceConnectCallBack {
 public:
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
    const bool connected = event == DeviceConnectedEnum;
    std::lock_guard<std::mutex> lock(mutex_);
    std::printf("event %s: %s", connected ? "connected" : "disconnected",
                ModeName(record->GetDeviceModel()));
    if (record->GetDeviceModel() == iOSDeviceEnum && record->GetDeviceHandle() != nullptr) {
      // An iOS record carries the device object; the sibling module reads the rest from it.
      auto* device = static_cast<AMDevice*>(record->GetDeviceHandle());
      std::printf(" name=\"%s\" udid=\"%s\" version=\"%s\"", Text(device->deviceName()).c_str(),
                  Text(device->udid()).c_str(), Text(device->productVer()).c_str());
    } else {
      std::printf(" name=\"%s\" serial=\"%s\" brand=\"%s\"", record->GetDeviceName().c_str(),
                  record->GetDeviceSerial().c_str(), record->GetDeviceBrandName().c_str());
    }
    std::printf(" connected=%s\n", record->GetisDeviceConnected() ? "yes" : "no");
    std::fflush(stdout);

    Seen& seen = record->GetDeviceModel() == iOSDeviceEnum ? ios_ : android_;
    if (connected) {
      seen.arrived = record;
    } else {
      seen.left = true;
      if (seen.arrived == record) seen.arrived = nullptr;
      // A record forwarded with its disconnect event belongs to the application alone.
      delete record;
    }
    return 0;
  }

  // The record of the last arrival of that kind still attached; null when none.
  IBaseDevice* Arrived(bool ios) {
    std::lock_guard<std::mutex> lock(mutex_);
    return (ios ? ios_ : android_).arrived;
  }
  bool Left(bool ios) {
    std::lock_guard<std::mutex> lock(mutex_);
    return (ios ? ios_ : android_).left;
  }

 private:
  struct Seen {
    IBaseDevice* arrived = nullptr;
    bool left = false;
  };
  std::mutex mutex_;
  Seen ios_, android_;
};

// The application's backup callback: prints each backup found; the records are its own.
class BackupPrinter : public CDeviceConnectCallBack {
 public:
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
    ++found;
    std::printf(
        "backup: %s path=\"%s\" kind=%d name=\"%s\" serial=\"%s\" date=\"%s\" "
        "version=\"%s\" encrypted=%s size=%lld account=\"%s\"\n",
        ModeName(record->GetDeviceModel()), record->GetDevicePath().c_str(),
        static_cast<int>(record->GetBackupSourceKind()), record->GetDeviceName().c_str(),
        record->GetDeviceSerial().c_str(), record->GetDeviceBackupDate().c_str(),
        record->GetiOSVersion().c_str(), record->GetIsEncrypted() ? "yes" : "no",
        static_cast<long long>(record->GetBackupAllFileSize()),
        record->GetWhatsAppAccount().c_str());
    std::fflush(stdout);
    delete record;
    return 0;
  }
  int found = 0;
};

// Says which argument was wrong, then how the program is called.
int Usage(const char* program, const std::string& problem) {
  std::fprintf(stderr,
               "%s: %s\nusage: %s [--listen [--seconds N] [--sysfs-root DIR] | --backups]\n"
               "  N: 0 to %ld\n",
               program, problem.c_str(), program, kMaxSeconds);
  return 2;
}

// Runs the main thread's run loop, where iOS events arrive, until `done` or a signal, or for
// `seconds` (negative: no limit). True when `done` came.
bool RunLoopUntil(const std::function<bool()>& done, long seconds) {
  auto loop = qxp::RunLoop::Current();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (gStop == 0) {
    if (done && done()) return true;
    auto slice = std::chrono::milliseconds(50);
    if (seconds >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (left < slice) slice = left;
    }
    loop->RunFor(slice);
  }
  return done && done();
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

const char* Tristate(int value, const char* on, const char* off) {
  return value == 1 ? on : value == 0 ? off : "cannot tell";
}

// The checks an application makes before it works with an iOS device.
void RunChecks(IDeviceManager* manager, IBaseDevice* record) {
  auto* device = static_cast<AMDevice*>(record->GetDeviceHandle());
  std::printf("checks of \"%s\":\n", Text(device->deviceName()).c_str());
  const int valid = manager->IsValidBaseDevice(record);
  std::printf("  IsValidBaseDevice: %d (%s)\n", valid, valid == 0 ? "usable" : "not usable");
  const int trust = manager->IsTrustBaseDevice(record);
  std::printf("  IsTrustBaseDevice: %d (%s)\n", trust, trust == 0 ? "trusted" : "not trusted");
  std::fflush(stdout);
  const int passcode = device->needInputPassword();
  std::printf("  passcode or trust answer needed: %s\n", Tristate(passcode, "yes", "no"));
  std::printf("  backups encrypted: %s\n", YesNo(device->checkDeviceBackupEncry()));
  std::printf("  Find My: %s\n", Tristate(device->findMyiPhoneIsOpen(), "on", "off"));
  std::fflush(stdout);
}

qxp::testing::DeviceSpec SimulatedIphone() {
  qxp::testing::DeviceSpec spec;
  PlistDictionary& values = spec.lockdown[""];
  values["DeviceName"] = PlistValue(std::string(kIphoneName));
  values["UniqueDeviceID"] = PlistValue(std::string(kIphoneUdid));
  values["ProductVersion"] = PlistValue(std::string(kIphoneVersion));
  values["ProductType"] = PlistValue(std::string("iPhone14,5"));
  spec.lockdown["com.apple.mobile.backup"]["WillEncrypt"] = PlistValue(false);
  spec.lockdown["com.apple.fmip"]["IsAssociated"] = PlistValue(true);
  spec.paired = true;  // trusted; the file service starts, so no passcode is asked for
  spec.services["com.apple.afc"] = {};
  return spec;
}

// The first mode; 0 when both phones came and went, 1 otherwise.
int RunSimulated(IDeviceManager* manager, PrintingCallback& callback,
                 qxp::testing::SimUsbBus& usb) {
  constexpr long kWait = 5;  // seconds for an event of the simulator to arrive

  std::printf("attaching a simulated iPhone (\"%s\", iOS %s)\n", kIphoneName, kIphoneVersion);
  std::fflush(stdout);
  qxp::AMDeviceRef iphone = qxp::testing::DeviceSim::Attach(SimulatedIphone());
  const bool iosArrived = RunLoopUntil([&] { return callback.Arrived(true) != nullptr; }, kWait);

  std::printf("attaching a simulated Android phone (%04x:%04x)\n", kAndroidVid, kAndroidPid);
  std::fflush(stdout);
  qxp::UsbObject android =
      usb.Attach({"Pixel 7", kAndroidSerial, "Pixel 7", "Google", kAndroidVid, kAndroidPid});
  usb.Drain();  // the listener's queue has handled the arrival
  const bool androidArrived = callback.Arrived(false) != nullptr;

  // What the database that ships with the application says of the phone.
  char vid[5], pid[5];
  std::snprintf(vid, sizeof vid, "%04x", kAndroidVid);
  std::snprintf(pid, sizeof pid, "%04x", kAndroidPid);
  CDeviceInforData* data = CDeviceInforData::GetInstance();
  CBaseDevice model(nullptr, AndroidDeviceEnum);
  data->SelectAndroidDeviceManuAndModle(vid, pid, &model);
  std::printf("DeviceData.infor: %s:%s is an Android phone: %s; model \"%s\", maker \"%s\"\n", vid,
              pid, YesNo(data->CheckDeviceIsAndroidDevice(vid, pid)),
              model.GetDevicePhoneModel().c_str(), data->GetManufactor(vid).c_str());
  std::fflush(stdout);

  if (IBaseDevice* record = callback.Arrived(true)) RunChecks(manager, record);
  if (IBaseDevice* record = callback.Arrived(false)) {
    std::printf("checks of the Android record: IsValidBaseDevice %d (no device object)\n",
                manager->IsValidBaseDevice(record));
    std::fflush(stdout);
  }

  std::printf("detaching both\n");
  std::fflush(stdout);
  qxp::testing::DeviceSim::Detach(iphone);
  const bool iosLeft = iosArrived && RunLoopUntil([&] { return callback.Left(true); }, kWait);
  usb.Detach(android);
  usb.Drain();
  const bool androidLeft = callback.Left(false);

  if (!iosArrived || !iosLeft)
    std::fprintf(stderr, "the simulated iPhone was not reported %s\n",
                 iosArrived ? "leaving" : "arriving");
  if (!androidArrived)
    std::fprintf(stderr,
                 "the simulated Android phone %s:%s was not reported: the DeviceData.infor beside "
                 "this program does not list it (build with the packages usb.ids and "
                 "android-sdk-platform-tools-common installed)\n",
                 vid, pid);
  else if (!androidLeft)
    std::fprintf(stderr, "the simulated Android phone was not reported leaving\n");
  return iosArrived && iosLeft && androidArrived && androidLeft ? 0 : 1;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  bool listen = false;
  bool backups = false;
  long seconds = -1;  // --listen: run until a signal
  std::string sysfsRoot;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--listen") {
      listen = true;
    } else if (arg == "--backups") {
      backups = true;
    } else if ((arg == "--seconds" || arg == "--sysfs-root") && !hasValue) {
      return Usage(argv[0], arg + " needs a value");
    } else if (arg == "--seconds") {
      const char* text = argv[++i];
      char* end = nullptr;
      errno = 0;
      seconds = std::strtol(text, &end, 10);
      if (end == text || *end != '\0' || errno != 0 || seconds < 0 || seconds > kMaxSeconds)
        return Usage(argv[0], "--seconds " + std::string(text) +
                                  ": not a whole number of seconds from 0 to " +
                                  std::to_string(kMaxSeconds));
    } else if (arg == "--sysfs-root") {
      sysfsRoot = argv[++i];
      if (sysfsRoot.empty()) return Usage(argv[0], "--sysfs-root: the folder name is empty");
    } else {
      return Usage(argv[0], "unknown argument " + arg);
    }
  }
  if (!listen && seconds >= 0) return Usage(argv[0], "--seconds goes only with --listen");
  if (!listen && !sysfsRoot.empty()) return Usage(argv[0], "--sysfs-root goes only with --listen");
  if (backups && listen) return Usage(argv[0], "--backups and --listen exclude each other");
  if (backups) {
    IDeviceManager* manager = nullptr;
    if (CreateDeviceManager(&manager) != 0 || manager == nullptr) return 1;
    BackupPrinter printer;
    char stop = 0;  // the scan's stop flag; this host never sets it
    std::printf("scanning for backups\n");
    std::fflush(stdout);
    manager->LoadiTunesDevice(&printer, &stop);
    std::printf("%d backups found\n", printer.found);
    std::fflush(stdout);
    return 0;
  }

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  // The USB source is chosen before the library's first USB call.
  static qxp::testing::SimUsbBus* simulatedBus = nullptr;
  if (!listen) {
    simulatedBus = new qxp::testing::SimUsbBus();
    std::printf("on the simulated device framework and USB bus\n");
  } else {
    if (!sysfsRoot.empty()) qxp::testing::UseSysfsUsb(sysfsRoot, false);
    const std::string root = sysfsRoot.empty() ? kSysfsRoot : sysfsRoot;
    if (IsFolder(root))
      std::printf("watching the USB bus at %s\n", root.c_str());
    else
      std::printf(
          "no USB bus to watch: %s does not exist (a container or a machine without "
          "USB); no Android phone can arrive\n",
          root.c_str());
    std::printf(
        "iOS devices come from the device framework, which on this system is the "
        "simulator, with no device attached\n");
  }
  std::fflush(stdout);

  IDeviceManager* manager = nullptr;
  const int created = CreateDeviceManager(&manager);
  std::printf("CreateDeviceManager: %d\n", created);
  std::fflush(stdout);
  if (created != 0 || manager == nullptr) return 1;

  static PrintingCallback callback;  // must outlive the listeners, which are never stopped
  std::printf("StartListen: %d\n", manager->StartListen(&callback, nullptr));
  std::fflush(stdout);

  int result = 0;
  if (!listen)
    result = RunSimulated(manager, callback, *simulatedBus);
  else
    RunLoopUntil(nullptr, seconds);

  std::printf("stopping\n");
  std::fflush(stdout);
  // What the application framework posts as the application ends: attached devices close
  // their open sessions and connections.
  qxp::NotificationCenter::Default().Post(qxp::kApplicationWillTerminateNotification);
  return result;
}
