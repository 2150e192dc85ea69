// Test control: a Finder behind RunScript that acts on a temporary home folder.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace qxp::testing {

// While an object lives, RunScript answers as osascript driving Finder and as tccutil would,
// for the MobileSync folders under `home`. It accepts exactly the relocation's scripts:
//   tell application "Finder" to get items of alias "<alias of the backup folder>"
//   tell application "Finder" to copy file POSIX file "<src>" to folder POSIX file "<dst>"
//   tell application "Finder" to copy folder POSIX file "<src>" to folder POSIX file "<dst>"
//   tell application "Finder" to move folder POSIX file "<src>" to folder POSIX file "<dst>"
// with string literals escaped as AppleScript wants (\\ and \"), and only for the source and
// target folders of the seven relocation steps; anything else is a script error (exit 1).
// It does the copy or move on disk and prints Finder's references, such as
// "folder X of folder Backup of folder MobileSync of ... of startup disk", a list joined by
// ", ". "/usr/bin/tccutil reset AppleEvents" succeeds; other programs do not start.
// One object at a time.
class FakeFinder {
 public:
  enum class Mode {
    Allowed,            // does what the script says
    Refusing,           // every script: "Not authorized to send Apple events to Finder. (-1743)"
    AllowedAfterReset,  // refuses until a tccutil reset, then allowed
    Failing,            // lists, but every copy and move fails with an error quoting its paths
    HalfMoving,         // as Failing, but a move first leaves an empty folder of the moved
                        // item's name in the target folder (a move given up half way)
  };
  struct Call {
    std::string program;
    std::vector<std::string> arguments;
  };

  explicit FakeFinder(std::string home, Mode mode = Mode::Allowed);
  ~FakeFinder();
  FakeFinder(const FakeFinder&) = delete;
  FakeFinder& operator=(const FakeFinder&) = delete;

  void SetMode(Mode mode);
  std::vector<Call> Calls() const;
  // The script texts given to osascript, in order.
  std::vector<std::string> Scripts() const;
  // How many tccutil resets and how many listings were asked for.
  int ResetCount() const;
  int ListCount() const;

 private:
  struct State;
  State* state_;
};

}  // namespace qxp::testing
