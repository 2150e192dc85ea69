// Running programs: the original platform's task launch with pipes, done with posix_spawn.
#pragma once

#include <string>
#include <vector>

namespace qxp {

struct TaskResult {
  bool started = false;  // false when the program could not be started at all
  int status = 0;        // raw wait status (exit code in bits 8 to 15), valid when started;
                         // -1 when it could not be collected (see WaitForChild)
  std::string out;       // everything the program wrote to standard output
  std::string err;       // everything it wrote to standard error
};

// Runs `path` with `args` (args[0] is the program's argv[0]; an empty list passes `path`),
// without a shell, with the caller's environment and working folder, standard input from
// /dev/null. Drains standard output and error together so neither pipe can fill and block
// the child, and waits for it. Safe in a multithreaded process: nothing but exec runs in
// the child. The child gets no descriptor above standard error, no blocked signals, and
// SIGPIPE at its default. Never throws.
TaskResult RunTask(const std::string& path, const std::vector<std::string>& args);

// Starts `path` with `args` without waiting, inheriting the caller's standard streams (and
// no other descriptor; signals as for RunTask).
// Returns the child's pid, or -1 when the program cannot be started (missing or not
// executable). The caller owns the pid (and reaping it, when it wants to).
int SpawnTask(const std::string& path, const std::vector<std::string>& args);

// Starts `path` as SpawnTask does, and reaps the child when it ends, as the original
// platform's task object does, so it never lingers as a zombie: one reaper thread watches
// every such child. Returns the child's pid, or -1 when it cannot be started. The caller
// must not wait for the pid.
int LaunchTask(const std::string& path, const std::vector<std::string>& args);

// Waits for the child `pid` to end, resuming after interrupting signals, and gives its raw
// wait status. -1 when no status can be collected: no such child of this process, or the
// child was reaped elsewhere (with SIGCHLD ignored the system reaps every child itself). A
// status that could not be collected never reads as an exit with code 0: -1 is neither an
// exit nor a signal for WIFEXITED and WIFSIGNALED. Blocks the calling thread.
int WaitForChild(int pid);

}  // namespace qxp
