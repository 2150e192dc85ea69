// Scripting tools on Linux: the programs are started like any other through RunTask, so a
// missing osascript or tccutil shows as a program that did not start.
#include "qxp/script_runner.h"

#include <sys/wait.h>

#include <memory>

#include "hook_slot.h"
#include "qxp/task.h"
#include "script_runner_state.h"

namespace qxp {
namespace {

internal::HookSlot<internal::ScriptRunnerFn>& Slot() {
  static auto* slot = new internal::HookSlot<internal::ScriptRunnerFn>;
  return *slot;
}

ScriptResult RunReal(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  TaskResult task = RunTask(program, argv);
  ScriptResult result;
  result.started = task.started;
  if (task.started && WIFEXITED(task.status)) result.exitStatus = WEXITSTATUS(task.status);
  result.out = std::move(task.out);
  result.err = std::move(task.err);
  return result;
}

}  // namespace

namespace internal {

void SetScriptRunner(ScriptRunnerFn runner) { Slot().Set(std::move(runner)); }

}  // namespace internal

ScriptResult RunScript(const std::string& program, const std::vector<std::string>& arguments) {
  // The stand-in runs outside the slot's lock: it may take as long as a real program.
  if (std::shared_ptr<internal::ScriptRunnerFn> runner = Slot().Get())
    return (*runner)(program, arguments);
  return RunReal(program, arguments);
}

}  // namespace qxp
