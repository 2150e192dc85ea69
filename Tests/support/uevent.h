// Kernel uevent messages for the sysfs reader's tests.
#pragma once

#include <string>

namespace qxtest {

// A USB uevent as the kernel sends it: "ACTION@DEVPATH", then the KEY=VALUE fields, each
// ended by a NUL.
inline std::string Uevent(const std::string& action, const std::string& devpath,
                          const std::string& devtype = "usb_device") {
  std::string m = action + "@" + devpath;
  m += '\0';
  for (const std::string& f :
       {"ACTION=" + action, "DEVPATH=" + devpath, std::string("SUBSYSTEM=usb"),
        "DEVTYPE=" + devtype, std::string("SEQNUM=42")}) {
    m += f;
    m += '\0';
  }
  return m;
}

}  // namespace qxtest
