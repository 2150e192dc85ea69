// Test controls for the USB layer (qxp/usb.h): a simulated USB bus that tests drive, and a
// way to point the Linux sysfs reader at a folder tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qxp/usb.h"

namespace qxp::testing {

// One simulated USB device. Absent properties are missing from the registry entry.
struct SimUsbDevice {
  std::string name;                    // registry name (cut to 127 bytes, see usb.h)
  std::optional<std::string> serial;   // "USB Serial Number"
  std::optional<std::string> product;  // "USB Product Name"
  std::optional<std::string> vendor;   // "USB Vendor Name"
  std::optional<uint16_t> vid;         // "idVendor"
  std::optional<uint16_t> pid;         // "idProduct"
};

// Making one switches the whole USB layer to the simulated bus for the rest of the process;
// make it before the first USB call (before StartListen). The bus starts empty. Several
// objects share the one bus.
class SimUsbBus {
 public:
  SimUsbBus();

  // Attaches a device and returns its service id. Armed first-match notifications queue
  // their handlers on their port's queue; nothing runs until the queue gets to it.
  UsbObject Attach(const SimUsbDevice& device);
  // Removes the device; armed terminate notifications queue their handlers.
  void Detach(UsbObject id);
  // Makes UsbGetMasterPort fail (true) or succeed again (false).
  void FailMasterPort(bool fails);
  // Waits until every handler queued on any port's queue has run. Not from such a queue.
  void Drain();
  // Labels of the queues that notification ports were given, in the order given.
  std::vector<std::string> QueueLabels() const;
};

// Points the sysfs reader at `root` (a folder laid out like /sys/bus/usb/devices) instead of
// the real one; with `followUevents` false no kernel events are read. Call before the first
// USB call.
void UseSysfsUsb(std::string root, bool followUevents = false);

// Waits until every handler queued on any notification port's queue has run, whichever
// source feeds the registry (the sysfs reader as well as the simulated bus). Not from such a
// queue.
void DrainUsbQueues();

// Hands the sysfs reader one kernel uevent message as the kernel would send it:
// "ACTION@DEVPATH" and then KEY=VALUE fields, each ended by a NUL. The reader acts on
// ACTION "add" and "remove" of SUBSYSTEM "usb", DEVTYPE "usb_device", reading an added
// device from its folder under the reader's root. The reader must have started (a
// successful UsbGetMasterPort).
void InjectSysfsUevent(const std::string& message);
// Acts as the sysfs reader does when the kernel reports that it dropped events (ENOBUFS):
// reads the tree again and reports the difference. The reader must have started.
void InjectSysfsOverflow();

}  // namespace qxp::testing
