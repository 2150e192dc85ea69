// Test control: a stand-in behind RunScript.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qxp/script_runner.h"

namespace qxp::testing {

using ScriptRunner = std::function<ScriptResult(const std::string& program,
                                                const std::vector<std::string>& arguments)>;

// Every RunScript call goes to `runner` (on the caller's thread) until ClearScriptRunner().
void SetScriptRunner(ScriptRunner runner);
void ClearScriptRunner();

}  // namespace qxp::testing
