// Running the system's scripting tools (osascript, tccutil): the original platform's task
// with pipes, as the relocation functions use it.
#pragma once

#include <string>
#include <vector>

namespace qxp {

struct ScriptResult {
  bool started = false;  // false when the program could not be started (missing on Linux)
  int exitStatus = -1;   // the exit code when the program exited; -1 when it did not
  std::string out;       // everything it wrote to standard output
  std::string err;       // everything it wrote to standard error
};

// Runs `program` with `arguments` (argv[1] onwards, passed as they are, no shell), standard
// input from /dev/null, both output pipes drained together so a chatty program never blocks,
// and waits for it to end. Runs on the caller's thread; never throws. Tests may put a
// stand-in behind this call (Platform/testing).
ScriptResult RunScript(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qxp
