// Inside the USB layer's Linux backing: the registry of attached devices behind qxp/usb.h,
// fed by the sysfs reader (usb_sysfs.cpp) or, in the test library, by the simulated bus that
// tests drive (testing/usb_sim.cpp). Not a contract: only Platform/ includes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qxp/usb.h"

namespace qxp::usb_internal {

// What the registry knows of one USB device.
struct DeviceInfo {
  std::string name;
  std::optional<std::string> serial;
  std::optional<std::string> product;
  std::optional<std::string> vendor;
  std::optional<uint16_t> vid;
  std::optional<uint16_t> pid;
};

// Adds an attached device and feeds the first-match notifications; returns its service id.
UsbObject Attach(DeviceInfo info);
// Marks the device as gone and feeds the terminate notifications; unknown ids are ignored.
void Detach(UsbObject id);

// Chooses the source. The default is the sysfs reader on /sys/bus/usb/devices with kernel
// uevents. Call before the first UsbGetMasterPort.
void UseSimulated();
void UseSysfs(std::string root, bool followUevents);
// Simulated bus only: makes UsbGetMasterPort fail.
void SetMasterPortFails(bool fails);
// Waits until every handler queued on any port's queue has run, repeating while handlers
// queue more. Never from a port's queue.
void DrainQueues();
// Labels of the queues that ports were given, in the order they were given.
std::vector<std::string> QueueLabels();
// The folder the sysfs reader lists.
std::string SysfsRoot();

// The sysfs reader (usb_sysfs.cpp).
// True when `root` is a folder that can be listed.
bool SysfsAvailable(const std::string& root);
// Attaches every device under `root`, then, with `followUevents`, follows the kernel's USB
// add and remove events on a thread of its own for the rest of the process. Called once.
void SysfsStart(const std::string& root, bool followUevents);
// The device described by the sysfs folder `root`/`entry`, or nullopt when the entry is not
// a USB device (an interface, a root hub, not a folder).
std::optional<DeviceInfo> SysfsReadDevice(const std::string& root, const std::string& entry);
// Reads `root` again after the kernel dropped events: devices no longer listed (or another
// device at the same entry) are detached, new ones attached, so the notifications report
// the difference.
void SysfsRelist(const std::string& root);
// Acts on one kernel uevent message ("ACTION@DEVPATH", then NUL-separated KEY=VALUE
// fields): attaches or detaches the USB device it names; other messages are ignored.
void SysfsHandleUevent(const std::string& root, const char* data, size_t size);

}  // namespace qxp::usb_internal
