// The kernel's table of running processes.
#pragma once

#include <string>
#include <vector>

namespace qxp {

struct ProcessEntry {
  int pid = 0;
  // The process's short command name as the original platform keeps it: its first 16
  // characters. Linux keeps only 15 in /proc/PID/comm; when that looks cut, the longer
  // name is taken from /proc/PID/exe or cmdline and cut to 16.
  std::string name;
};

// Reads the whole table in one piece into `out` (replacing its contents) and returns true;
// returns false and leaves `out` untouched when the table cannot be read. Thread-safe.
bool ReadProcessTable(std::vector<ProcessEntry>& out);

}  // namespace qxp
