// Test controls of the device simulator that stands behind qxp/mobile_device.h. The simulator
// starts with no device; tests attach devices with lockdown values, pairing state, services,
// AFC file trees and applications, inject statuses and read a journal of the calls made.
//
// Handles: every Attach gives a new handle; handles stay valid pointers for the life of the
// process (a gone device only answers with failures), so a forgotten device object never
// points at freed memory.
// Notifications: subscribing reports the devices already attached (message 1); Attach, Detach
// and Post queue the record on the run loop of each subscribing thread; it is delivered only
// while that thread runs its loop (tests call RunLoop::Current()->RunPending()).
// Service sockets: real descriptors, each numbered above every one handed out before in the
// process, so a socket the library closed answers EBADF and never reaches a later service.
// Preconditions: reading a value, starting a service and looking up applications need a
// connection and a session; a session needs a connection and a paired device. Service
// sockets and AFC connections survive the session and the connection; they survive a detach
// too unless the test chooses DetachServices::kBreak (the cable was pulled mid-transfer).
// Subscriptions are process-long, as the framework's are: Reset keeps them, so a subscriber
// made in one test still hears the next test's devices (its context must live as long).
// The simulator's own types (DeviceSpec, ServiceSpec, AfcTree, PeerEnd, Call and its statuses)
// come from sim/device_spec.h, under the same names here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plistCpp/PlistValue.hpp"
#include "qxp/mobile_device.h"
#include "sim/device_spec.h"

namespace qxp::testing {

// What a detach does to the services the library opened on the device.
enum class DetachServices {
  kKeep,   // sockets and AFC connections keep working
  kBreak,  // the device's service sockets see the end of the stream (sends fail with EPIPE),
           // later AFC and notification-proxy calls on them answer kSimDeviceGone
};

class DeviceSim {
 public:
  // Adds a device and queues message 1 for every subscriber. Returns its new handle.
  static AMDeviceRef Attach(DeviceSpec spec);
  // Marks the device gone (every later call fails with kSimDeviceGone) and queues message 2.
  static void Detach(AMDeviceRef device, DetachServices services = DetachServices::kKeep);
  // Queues any message number for the device (also for a gone or unknown handle).
  static void Post(AMDeviceRef device, uint32_t message);
  // Changes a lockdown value of an attached device (a null key erases it).
  static void SetValue(AMDeviceRef device, const std::string& domain, const std::string& key,
                       std::optional<PlistValue> value);

  // Makes the n-th next call (1 = the next) of `function` answer `status` (functions without
  // a status fail in their own way: null, 0; MDSocketSend and MDSocketRecv give -1 with errno
  // EIO and move no byte). Rules for one function add up. A function the simulator cannot
  // fail this way (a misspelt name, MDSocketClose, ...) or an n below 1 throws
  // std::invalid_argument, so a rule never goes silently unused.
  static void FailCall(const std::string& function, int n, MDStatus status);
  // Makes every call of `function` answer `status` until Reset (0 ends the rule). Throws
  // std::invalid_argument for a function the simulator cannot fail.
  static void FailAlways(const std::string& function, MDStatus status);

  // The calls made since the start or the last ClearJournal, in order.
  static std::vector<Call> Journal();
  // The function names of the calls concerning one device.
  static std::vector<std::string> JournalNames(AMDeviceRef device);
  static void ClearJournal();

  static bool IsConnected(AMDeviceRef device);
  static bool InSession(AMDeviceRef device);
  static bool IsPaired(AMDeviceRef device);
  // How many subscriptions were made.
  static int Subscriptions();

  // The simulator's end of a started service that has no scripted peer (null otherwise).
  // Once the library closed its end, only an end that the test still holds is given; the
  // simulator closes the ones nobody holds.
  static std::shared_ptr<PeerEnd> Peer(int32_t socket);
  // How often MDSocketClose was called for a service socket.
  static int SocketCloses(int32_t socket);
  // Notification proxy: delivers `name` to the listener of the socket when it observes the
  // name (queued on the listener's run loop). False when nothing was queued.
  static bool DeliverNotification(int32_t socket, const std::string& name);
  static std::vector<std::string> ObservedNames(int32_t socket);
  static std::vector<std::string> PostedNames(int32_t socket);
  static bool ProxyShutDown(int32_t socket);

  // Leaves the simulator as a fresh one for the next test in the same process: forgets every
  // device, service, rule and journal entry, drops queued notifications, aborts the peer ends
  // and waits for scripted peers. Old handles stay valid pointers that answer kSimDeviceGone;
  // AFC connections and proxy sockets opened before answer kSimDeviceGone (they can still be
  // closed); library sockets stay open until the library closes them, and see the end of the
  // stream. Subscriptions stay (see the top of this file).
  static void Reset();
};

}  // namespace qxp::testing
