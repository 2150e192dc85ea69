// Internal to the platform layer: the stand-in a test put behind RunScript.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qxp/script_runner.h"

namespace qxp::internal {

using ScriptRunnerFn = std::function<ScriptResult(const std::string& program,
                                                  const std::vector<std::string>& arguments)>;

// Replaces the runner (an empty function restores the real one).
void SetScriptRunner(ScriptRunnerFn runner);

}  // namespace qxp::internal
