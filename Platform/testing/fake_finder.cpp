// Test control: the fake Finder. It parses the script texts strictly, checks them against the
// relocation's folders and acts on the file system as Finder would.
#include "qxp_testing/fake_finder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "../linux/script_runner_state.h"

namespace fs = std::filesystem;

namespace qxp::testing {
namespace {

// Stands in for the script runner: FakeFinder installs a callback that records each program call
// and answers osascript and one tccutil command. A script is parsed, matched against the permitted
// moves, copies and listing under the home folder, then carried out on the real file system or
// refused, depending on the mode. Results imitate Finder's text and error codes. The State object
// holds the mode, calls and counters under one mutex and must outlive the installed callback.
const char kOsascript[] = "/usr/bin/osascript";
const char kTccutil[] = "/usr/bin/tccutil";
const char kTell[] = "tell application \"Finder\" to ";
const char kCopyRoot[] = "/tmp/Backup";

ScriptResult Finished(int status, std::string out, std::string err) {
  ScriptResult r;
  r.started = true;
  r.exitStatus = status;
  r.out = std::move(out);
  r.err = std::move(err);
  return r;
}

// A script error still counts as a started program: exit status 1, nothing on standard output, and
// the code in parentheses at the end of the message.
ScriptResult Error(const std::string& message, int code) {
  return Finished(1, "", "0:0: execution error: " + message + " (" + std::to_string(code) + ")\n");
}

// A strict reader of one script: literal words and AppleScript string literals.
class Reader {
 public:
  // Keeps a reference, so the text must outlive the reader.
  explicit Reader(const std::string& text) : text_(text) {}
  // Advances only on a full match, which lets Parse try one verb after another from the same
  // position.
  bool Word(const std::string& word) {
    if (text_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }
  std::optional<std::string> Literal() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    std::string value;
    for (size_t i = at_ + 1; i < text_.size(); ++i) {
      char c = text_[i];
      if (c == '"') {
        at_ = i + 1;
        return value;
      }
      if (c == '\\') {
        if (i + 1 >= text_.size() || (text_[i + 1] != '\\' && text_[i + 1] != '"'))
          return std::nullopt;
        c = text_[++i];
      }
      value += c;
    }
    return std::nullopt;
  }
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

struct Script {
  enum Verb { List, CopyFile, CopyFolder, Move } verb;
  std::string source;  // the alias for List
  std::string target;
};

// Accepts exactly one command with nothing before or after it; a single extra space is enough to
// give nullopt.
std::optional<Script> Parse(const std::string& text) {
  Reader r(text);
  if (!r.Word(kTell)) return std::nullopt;
  Script s{};
  if (r.Word("get items of alias ")) {
    s.verb = Script::List;
    std::optional<std::string> alias = r.Literal();
    if (!alias || !r.AtEnd()) return std::nullopt;
    s.source = *alias;
    return s;
  }
  if (r.Word("copy file POSIX file ")) {
    s.verb = Script::CopyFile;
  } else if (r.Word("copy folder POSIX file ")) {
    s.verb = Script::CopyFolder;
  } else if (r.Word("move folder POSIX file ")) {
    s.verb = Script::Move;
  } else {
    return std::nullopt;
  }
  std::optional<std::string> source = r.Literal();
  if (!source || !r.Word(" to folder POSIX file ")) return std::nullopt;
  std::optional<std::string> target = r.Literal();
  if (!target || !r.AtEnd()) return std::nullopt;
  s.source = *source;
  s.target = *target;
  return s;
}

// Turns a slash path into the colon form used by the list script: /Users/a/Backup/ becomes
// Users:a:Backup. At most one separator is trimmed at each end.
std::string Alias(std::string path) {
  std::replace(path.begin(), path.end(), '/', ':');
  if (!path.empty() && path.front() == ':') path.erase(0, 1);
  if (!path.empty() && path.back() == ':') path.pop_back();
  return path;
}

// Gives an empty string for a top-level item such as /tmp, which is what ends the loop in
// Reference.
std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Finder's reference to an item: "folder b of folder a of startup disk".
std::string Reference(const std::string& path) {
  std::error_code ec;
  // A path that does not exist, or cannot be examined, is described as a document file. Act
  // therefore builds the reference to a moved item from its new path.
  std::string text = fs::is_directory(path, ec) ? "folder " : "document file ";
  text += Name(path);
  for (std::string up = Parent(path); !up.empty(); up = Parent(up))
    text += " of folder " + Name(up);
  return text + " of startup disk";
}

}  // namespace

struct FakeFinder::State {
  mutable std::mutex mu;
  std::string home;
  Mode mode;
  std::vector<Call> calls;
  int resets = 0;
  int lists = 0;

  std::string Sync() const { return home + "/Library/Application Support/MobileSync"; }
  std::string Backup() const { return Sync() + "/Backup"; }
  std::string Bak() const { return home + "/Library/Application Support/MobileSyncBak"; }
  std::string BakBackup() const { return Bak() + "/Backup"; }

  // True when the script is one of the relocation's seven.
  bool Known(const Script& s) const {
    switch (s.verb) {
      case Script::List:
        // The list script names the folder by alias, so the comparison is made in colon form.
        return s.source == Alias(Backup());
      case Script::CopyFile:
        // The file must lie exactly two levels below Backup, and its folder name must recur in the
        // target: Backup/X/f may go only to /tmp/Backup/X.
        return Parent(Parent(s.source)) == Backup() &&
               s.target == std::string(kCopyRoot) + "/" + Name(Parent(s.source));
      case Script::CopyFolder:
        return Parent(s.source) == Backup() && s.target == kCopyRoot;
      case Script::Move:
        // The four moves are a child of the Bak backup into Backup, the whole Bak backup into
        // MobileSync, a child of Backup into the Bak backup, and the whole Backup into
        // MobileSyncBak.
        return (Parent(s.source) == BakBackup() && s.target == Backup()) ||
               (s.source == BakBackup() && s.target == Sync()) ||
               (Parent(s.source) == Backup() && s.target == BakBackup()) ||
               (s.source == Backup() && s.target == Bak());
    }
    return false;
  }

  ScriptResult ListItems(const Script& s) {
    // Counted before the folder is checked, so a listing that fails counts too.
    ++lists;
    const std::string folder = Backup();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
      return Error("Finder got an error: Can’t get alias \"" + s.source + "\".", -1728);
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
      names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting makes the output repeatable.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names)
      out += (out.empty() ? "" : ", ") + Reference(folder + "/" + n);
    return Finished(0, out + "\n", "");
  }

  ScriptResult Act(const Script& s) {
    const std::string verb = s.verb == Script::Move ? "move" : "copy";
    // Leaves an empty folder of the source's name in the target and then fails below, so the
    // caller meets a partly made destination with the source still in place. Copies in this mode
    // fail without a trace.
    if (mode == Mode::HalfMoving && s.verb == Script::Move) {
      std::error_code ignored;
      fs::create_directory(s.target + "/" + Name(s.source), ignored);
    }
    if (mode == Mode::Failing || mode == Mode::HalfMoving) {
      return Error("Finder got an error: Can’t " + verb + " " + Reference(s.source) +
                       " (POSIX file \"" + s.source + "\") to " + Reference(s.target) +
                       " (POSIX file \"" + s.target + "\").",
                   -10006);
    }
    std::error_code ec;
    const bool wantsFolder = s.verb != Script::CopyFile;
    // symlink_status looks at the link itself, so a dangling link counts as existing. The kind
    // test follows links and rejects a folder given to a file copy, or a file given to a folder
    // command.
    if (!fs::exists(fs::symlink_status(s.source, ec)) ||
        fs::is_directory(s.source, ec) != wantsFolder) {
      return Error("Finder got an error: Can’t get " +
                       std::string(wantsFolder ? "folder" : "file") + " POSIX file \"" + s.source +
                       "\".",
                   -1728);
    }
    if (!fs::is_directory(s.target, ec)) {
      return Error("Finder got an error: Can’t get folder POSIX file \"" + s.target + "\".", -1728);
    }
    // The target names the containing folder, so the item keeps its name: X sent to /tmp/Backup
    // lands at /tmp/Backup/X.
    const std::string placed = s.target + "/" + Name(s.source);
    // Nothing is ever merged or overwritten; an occupied place, even by a dangling link, is an
    // error.
    if (fs::exists(fs::symlink_status(placed, ec))) {
      return Error("Finder got an error: An item named \"" + Name(s.source) +
                       "\" already exists in this location.",
                   -15267);
    }
    if (s.verb == Script::Move) {
      // A rename cannot cross file systems; such a move ends in the general error below.
      fs::rename(s.source, placed, ec);
    } else {
      fs::copy(s.source, placed, fs::copy_options::recursive, ec);
    }
    if (ec) return Error("Finder got an error: " + ec.message() + ".", -10000);
    return Finished(0, Reference(placed) + "\n", "");
  }

  // Checks run in a fixed order: arguments, syntax, known script, then permission. A malformed or
  // unexpected script is thus reported as such even in a mode that refuses everything.
  ScriptResult Osascript(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2 || arguments[0] != "-e") {
      return Finished(
          1, "", "usage: osascript [-l language] [-e script] [-i] [-s {ehso}] [programfile]\n");
    }
    std::optional<Script> script = Parse(arguments[1]);
    if (!script)
      return Finished(1, "", "0:0: syntax error: A unknown token can’t go here. (-2740)\n");
    if (!Known(*script)) return Error("Finder got an error: unexpected script.", -2700);
    if (mode == Mode::Refusing || mode == Mode::AllowedAfterReset) {
      // Refused listings count as well, so ListCount gives attempts rather than successes.
      if (script->verb == Script::List) ++lists;
      return Error("Not authorized to send Apple events to Finder.", -1743);
    }
    return script->verb == Script::List ? ListItems(*script) : Act(*script);
  }

  // Entry point for the installed callback. It holds the mutex for the whole run, so the helpers
  // it calls must not lock again, and concurrent scripts act one at a time.
  ScriptResult Run(const std::string& program, const std::vector<std::string>& arguments) {
    std::lock_guard<std::mutex> lock(mu);
    // Recorded before anything is judged, so Calls also shows unknown programs and failed scripts.
    calls.push_back({program, arguments});
    if (program == kOsascript) return Osascript(arguments);
    if (program == kTccutil && arguments == std::vector<std::string>{"reset", "AppleEvents"}) {
      ++resets;
      // Only this mode is changed by a reset; Refusing goes on refusing.
      if (mode == Mode::AllowedAfterReset) mode = Mode::Allowed;
      return Finished(0, "Successfully reset AppleEvents\n", "");
    }
    // Any other program, or tccutil with other arguments, gets a default-constructed result.
    return ScriptResult{};
  }
};

FakeFinder::FakeFinder(std::string home, Mode mode) : state_(new State) {
  state_->home = std::move(home);
  state_->mode = mode;
  // The callback captures the State pointer rather than this, so it depends only on the heap
  // object.
  State* state = state_;
  internal::SetScriptRunner(
      [state](const std::string& program, const std::vector<std::string>& arguments) {
        return state->Run(program, arguments);
      });
}

FakeFinder::~FakeFinder() {
  // The runner must be removed before the state is deleted, or a later script would run on freed
  // memory.
  internal::SetScriptRunner(nullptr);
  delete state_;
}

// Waits for a script in progress, so the new mode applies from the next one.
void FakeFinder::SetMode(Mode mode) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->mode = mode;
}

std::vector<FakeFinder::Call> FakeFinder::Calls() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->calls;
}

std::vector<std::string> FakeFinder::Scripts() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  std::vector<std::string> scripts;
  for (const Call& c : state_->calls) {
    // Keeps the script text of every two-argument osascript call, including those that were
    // refused or failed to parse.
    if (c.program == kOsascript && c.arguments.size() == 2) scripts.push_back(c.arguments[1]);
  }
  return scripts;
}

int FakeFinder::ResetCount() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->resets;
}

int FakeFinder::ListCount() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->lists;
}

}  // namespace qxp::testing
