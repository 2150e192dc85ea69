// Test controls of the USB layer: thin wrappers over its registry.

#include "qxp_testing/usb_sim.h"

#include "linux/usb_registry.h"

namespace qxp::testing {

SimUsbBus::SimUsbBus() { usb_internal::UseSimulated(); }

UsbObject SimUsbBus::Attach(const SimUsbDevice& device) {
  usb_internal::DeviceInfo info;
  info.name = device.name;
  info.serial = device.serial;
  info.product = device.product;
  info.vendor = device.vendor;
  info.vid = device.vid;
  info.pid = device.pid;
  return usb_internal::Attach(std::move(info));
}

void SimUsbBus::Detach(UsbObject id) { usb_internal::Detach(id); }

void SimUsbBus::FailMasterPort(bool fails) { usb_internal::SetMasterPortFails(fails); }

void SimUsbBus::Drain() { DrainUsbQueues(); }

std::vector<std::string> SimUsbBus::QueueLabels() const { return usb_internal::QueueLabels(); }

void DrainUsbQueues() { usb_internal::DrainQueues(); }

void UseSysfsUsb(std::string root, bool followUevents) {
  usb_internal::UseSysfs(std::move(root), followUevents);
}

void InjectSysfsUevent(const std::string& message) {
  usb_internal::SysfsHandleUevent(usb_internal::SysfsRoot(), message.data(), message.size());
}

void InjectSysfsOverflow() { usb_internal::SysfsRelist(usb_internal::SysfsRoot()); }

}  // namespace qxp::testing
