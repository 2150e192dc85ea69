// Test control: the stand-in behind RunScript.
#include "qxp_testing/script_runner.h"

#include "../linux/script_runner_state.h"

namespace qxp::testing {

void SetScriptRunner(ScriptRunner runner) { internal::SetScriptRunner(std::move(runner)); }

void ClearScriptRunner() { internal::SetScriptRunner(nullptr); }

}  // namespace qxp::testing
