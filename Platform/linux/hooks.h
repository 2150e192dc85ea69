// Internal to the platform layer: the state that the test controls in Platform/testing set
// and the Linux backings read. Product code never includes this header.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qxp/process_table.h"

namespace qxp::internal {

// Receives each console-log message (text only, without the trailing newline) in place of
// standard error while set. Called under the console log's lock, so calls never overlap.
using ConsoleSink = std::function<void(const std::string&)>;
void SetConsoleSink(ConsoleSink sink);

// Overridden process facts; an empty optional means "use the real value".
struct ProcessOverrides {
  std::optional<std::string> executablePath;
  std::optional<std::string> bundleFolder;
  std::optional<std::string> homeFolder;
  std::optional<std::string> loginName;
  bool osInfoSet = false;
  std::optional<std::string> osVersion;
  std::optional<std::string> osName;
  std::function<bool(std::vector<ProcessEntry>&)> processTable;
};

// The one set of overrides, guarded by OverridesMutex(). Never destroyed.
ProcessOverrides& Overrides();
std::mutex& OverridesMutex();

// The bundle folder for an executable path, by the rule in process_info.h.
std::string BundleFolderForExecutable(const std::string& exePath);

// The target of a /proc/PID/exe link (buffer grown until it fits), without the mark
// " (deleted)" that the kernel appends once the file was removed or replaced after exec;
// nullopt when the link cannot be read.
std::optional<std::string> ReadExeLink(const std::string& link);

}  // namespace qxp::internal
