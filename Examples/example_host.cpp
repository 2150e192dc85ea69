// Example host: loads the library as an application would and prints every device event.
//
//   qx_example_host [--seconds N]
//
// Creates the device manager, starts listening with a callback that prints each event and
// record, and runs the main thread's run loop (where iOS device events arrive) until SIGINT
// or SIGTERM, or for N seconds.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>

#include "qxdriver.h"
#include "qxp/notification_center.h"
#include "qxp/run_loop.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

const char* ModeName(int mode) {
  switch (mode) {
    case iOSDeviceEnum: return "iOS device";
    case iTunesBackupEnum: return "iOS backup";
    case AndroidDeviceEnum: return "Android device";
    case AndroidBackupEnum: return "Android backup";
    default: return "other";
  }
}

class PrintingCallback : public CDeviceConnectCallBack {
 public:
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
    std::printf("event %s: name=\"%s\" serial=\"%s\" udid=\"%s\" mode=%d (%s) connected=%s\n",
                event == DeviceConnectedEnum ? "connected" : "disconnected",
                record->GetDeviceName().c_str(), record->GetDeviceSerial().c_str(),
                record->GetDeviceUUID().c_str(), static_cast<int>(record->GetDeviceModel()),
                ModeName(record->GetDeviceModel()), record->GetisDeviceConnected() ? "yes" : "no");
    std::fflush(stdout);
    // A record forwarded with its disconnect event belongs to the application alone.
    if (event == DeviceDisconnectedEnum) delete record;
    return 0;
  }
};

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--seconds N]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = -1;  // run until a signal
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || seconds < 0) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  IDeviceManager* manager = nullptr;
  const int created = CreateDeviceManager(&manager);
  std::printf("CreateDeviceManager: %d\n", created);
  std::fflush(stdout);
  if (created != 0 || manager == nullptr) return 1;

  static PrintingCallback callback;  // must outlive the listeners, which are never stopped
  std::printf("StartListen: %d\n", manager->StartListen(&callback, nullptr));
  std::fflush(stdout);

  auto loop = qxp::RunLoop::Current();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (gStop == 0) {
    auto slice = std::chrono::milliseconds(100);
    if (seconds >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (left < slice) slice = left;
    }
    loop->RunFor(slice);
  }
  std::printf("stopping\n");
  std::fflush(stdout);
  // What the application framework posts as the application ends: attached devices close
  // their open sessions and connections.
  qxp::NotificationCenter::Default().Post(qxp::kApplicationWillTerminateNotification);
  return 0;
}
