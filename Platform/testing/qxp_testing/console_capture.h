// Test control: captures console-log lines instead of writing them to standard error.
#pragma once

#include <string>
#include <vector>

namespace qxp::testing {

// While an object lives, every ConsoleLog line (the message text only: no time stamp, no
// process name, no trailing newline) is kept here and nothing reaches standard error.
// One capture at a time.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<std::string> Lines() const;
  void Clear();
};

}  // namespace qxp::testing
