// Internal state of the device simulator, shared by its framework functions
// (mobile_device_sim*.cpp) and its test controls (testing/device_sim.cpp).
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qxp/mobile_device.h"
#include "qxp/run_loop.h"
#include "sim/device_spec.h"

namespace qxp {

// A handle is only an address; the simulator never reads through it.
struct am_device {
  uint64_t serial;
};
struct am_device_notification {
  int index;
};

namespace sim {

struct AfcFileData {
  std::string bytes;
  uint64_t mtimeNs = 0;
  uint64_t birthNs = 0;
  std::vector<uint32_t> writes;
};

struct AfcNode {
  enum Kind { kDir, kFile, kLink } kind = kDir;
  std::shared_ptr<AfcFileData> file;  // kFile (shared by hard links)
  std::string linkTarget;             // kLink
  std::vector<std::pair<std::string, std::shared_ptr<AfcNode>>> children;  // kDir, in order
  std::vector<std::pair<std::string, std::string>> extraInfo;
  uint64_t mtimeNs = 0;
  uint64_t birthNs = 0;

  std::shared_ptr<AfcNode> child(const std::string& name) const;
  void removeChild(const std::string& name);
};

// Splits a path into its components (empty and "." skipped, ".." goes up).
std::vector<std::string> SplitAfcPath(const std::string& path);

struct DeviceState {
  testing::DeviceSpec spec;
  bool attached = true;
  bool connected = false;
  bool session = false;
  bool paired = false;
};

struct ServiceState {
  int32_t fd = -1;
  AMDeviceRef device = nullptr;
  std::string name;
  std::shared_ptr<testing::AfcTree> afc;
  // The simulator's end; dropped when the library closes its end, so an end that no test
  // holds is closed then (closedPeer still reaches one that a test holds).
  std::shared_ptr<testing::PeerEnd> peer;
  std::weak_ptr<testing::PeerEnd> closedPeer;
  bool scripted = false;
  // The device was pulled (DetachServices::kBreak): calls on the service answer gone.
  bool broken = false;
  int closes = 0;
  // Notification proxy.
  AMDNotificationCallback listener = nullptr;
  void* listenerContext = nullptr;
  std::shared_ptr<RunLoop> listenerLoop;
  uint64_t listenerGeneration = 0;
  std::vector<std::string> observed;
  std::vector<std::string> posted;
  bool shutDown = false;
};

struct Subscriber {
  am_device_notification_callback callback;
  void* context;
  std::shared_ptr<RunLoop> loop;
};

struct Registry {
  std::recursive_mutex mu;
  uint64_t generation = 1;  // bumped by Reset: queued work of older generations is dropped
  uint64_t nextSerial = 1;
  std::vector<std::unique_ptr<am_device>> handles;  // never freed
  std::map<AMDeviceRef, std::shared_ptr<DeviceState>> devices;
  std::vector<AMDeviceRef> order;  // attach order
  std::vector<Subscriber> subscribers;
  std::vector<std::unique_ptr<am_device_notification>> subscriptions;  // never freed
  std::map<int32_t, std::shared_ptr<ServiceState>> services;
  // Library ends handed out and not yet closed; survives Reset, so MDSocketClose never closes
  // a descriptor the simulator did not hand out (or one it already closed).
  std::set<int32_t> openSockets;
  // The lowest number the next library end may get; survives Reset.
  int nextSocketNumber = 1;
  std::vector<testing::Call> journal;
  std::map<std::string, std::deque<MDStatus>> failQueue;
  std::map<std::string, MDStatus> failAlways;
  // Scripted peers; finished ones are joined when the next service starts.
  struct PeerThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<PeerThread> peerThreads;
  std::vector<std::weak_ptr<testing::PeerEnd>> peerEnds;  // every end still alive, for Reset
  uint64_t listenerGeneration = 0;
  // The journal is kept only once the test library's controls are loaded (they read it); the
  // shipped library records no calls.
  bool keepJournal = false;
};

// The one registry; made on first use, never destroyed.
Registry& R();

// Under R().mu: the injected status for the next call of `function`, if any.
std::optional<MDStatus> Injected(const std::string& function);
// Under R().mu: appends to the journal and returns status.
MDStatus Record(const std::string& function, AMDeviceRef device, const std::string& argument,
                MDStatus status);

// The attributes whose names (texts) the list holds; other entries of the list are skipped.
PlistDictionary KeepAttributes(const PlistDictionary& attributes, const PlistArray& names);

// Queues one device notification on every subscriber's loop.
void QueueDeviceMessage(AMDeviceRef device, uint32_t message);

// True when FailCall and FailAlways can make `function` fail.
bool CanInject(const std::string& function);

// Under R().mu: marks the service broken and gives its peer the end of the stream.
void BreakService(ServiceState& service);

}  // namespace sim
}  // namespace qxp
