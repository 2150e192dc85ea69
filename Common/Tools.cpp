#include "Tools.h"

#include "log.h"
#include "qxp/process_info.h"

std::string GetOSXVersion() {
  std::optional<std::string> version = qxp::OsVersionString();
  if (!version) return "";
  std::string separator = ",";
  if (std::optional<std::string> name = qxp::OsName()) separator = *name;
  return *version + separator;
}

namespace Tools {

std::string GetSystemInfoQX() {
  const std::string info = GetOSXVersion();
  // The text comes from the system: it is an argument, never the format.
  log_handler("GetSystemInfoQX", __FILE__, __LINE__, 600, "[QXINFO]:%s", info.c_str());
  return info;
}

}  // namespace Tools
