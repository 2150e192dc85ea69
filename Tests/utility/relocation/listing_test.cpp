// What the relocation makes of Finder's answers: the listing's parsing, the judging of a step,
// the script texts and their escaping, with a runner that answers as told and records.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "qxp_testing/script_runner.h"
#include "relocation_fixture.h"

namespace reloc {
namespace {

struct Answer {
  bool started = true;
  int status = 0;
  std::string out;
  std::string err;
};

// Answers every RunScript call with `answer` and keeps the calls.
class CannedRunner {
 public:
  explicit CannedRunner(Answer answer) : answer_(std::move(answer)) {
    qxp::testing::SetScriptRunner(
        [this](const std::string& program, const std::vector<std::string>& arguments) {
          calls.push_back({program, arguments});
          qxp::ScriptResult r;
          r.started = answer_.started;
          r.exitStatus = answer_.started ? answer_.status : -1;
          r.out = answer_.out;
          r.err = answer_.err;
          return r;
        });
  }
  ~CannedRunner() { qxp::testing::ClearScriptRunner(); }

  std::vector<qxp::testing::FakeFinder::Call> calls;

 private:
  Answer answer_;
};

const std::string kTail =
    " of folder Backup of folder MobileSync of folder Application Support of folder Library"
    " of folder u of folder Users of startup disk";

TEST(RelocationListing, FinderAnswers) {
  const struct {
    const char* what;
    Answer answer;
    std::optional<std::vector<std::string>> names;
    bool refusalLine;
  } cases[] = {
      {"two folders",
       {true, 0, "folder " + kOne + kTail + ", folder " + kTwo + kTail + "\n", ""},
       std::vector<std::string>{kOne, kTwo},
       false},
      {"a document file is no backup",
       {true, 0, "document file .DS_Store" + kTail + ", folder " + kOne + kTail + "\n", ""},
       std::vector<std::string>{kOne},
       false},
      {"blanks and line breaks around a name",
       {true, 0, "folder \n " + kOne + "\t of" + kTail + "\n", ""},
       std::vector<std::string>{kOne},
       false},
      {"refused",
       {true, 1, "",
        "0:72: execution error: Not authorized to send Apple events to Finder. (-1743)\n"},
       std::nullopt,
       true},
      {"empty folder", {true, 0, "\n", ""}, std::nullopt, false},
      {"nothing at all", {true, 0, "", ""}, std::nullopt, false},
      {"a listing with a failed exit",
       {true, 1, "folder " + kOne + kTail + "\n", ""},
       std::nullopt,
       false},
      {"not valid UTF-8", {true, 0, "folder \xff" + kOne + kTail + "\n", ""}, std::nullopt, false},
      {"an error that quotes the folder",
       {true, 1, "", "execution error: Can’t get folder MobileSync of folder Library. (-1728)\n"},
       std::nullopt,
       false},
      {"osascript missing", {false, 0, "", ""}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    qxp::testing::ConsoleCapture console;
    CannedRunner runner(c.answer);
    EXPECT_EQ(ListiTunesBackup(), c.names) << c.what;
    const std::vector<std::string> lines = console.Lines();
    const bool refusal =
        std::find(lines.begin(), lines.end(), "ListiTunesBackup not authorized") != lines.end();
    EXPECT_EQ(refusal, c.refusalLine) << c.what;
    ASSERT_EQ(runner.calls.size(), 1u) << c.what;
    EXPECT_EQ(runner.calls[0].program, "/usr/bin/osascript");
  }
}

// Standard error quotes the script's paths, so it never makes a step succeed.
TEST(RelocationListing, JudgingAStep) {
  const std::string name = "A1B2-C3D4E5F6A7B8C9D0";
  const struct {
    const char* what;
    std::optional<std::string> name;
    Answer answer;
    bool ok;
  } cases[] = {
      {"moved, judged by the part before '-'",
       name,
       {true, 0, "folder A1B2-x of folder Backup\n", ""},
       true},
      {"moved: the part is enough", name, {true, 0, "folder A1B2\n", ""}, true},
      {"answer without the name", name, {true, 0, "folder Other of folder Backup\n", ""}, false},
      {"error quoting the name",
       name,
       {true, 1, "", "Can’t get folder POSIX file \"/x/" + name + "\". (-1728)"},
       false},
      {"name on standard output, failed exit", name, {true, 1, "folder " + name + "\n", ""}, false},
      {"not started", name, {false, 0, "", ""}, false},
      {"whole folder moved",
       std::nullopt,
       {true, 0, "folder Backup of folder MobileSyncBak\n", ""},
       true},
      {"whole folder: error quoting it",
       std::nullopt,
       {true, 1, "", "Can’t move folder Backup of folder MobileSync. (-10006)"},
       false},
  };
  for (const auto& c : cases) {
    for (bool restore : {false, true}) {
      CannedRunner runner(c.answer);
      EXPECT_EQ(MoveiTunesDir(c.name, restore), c.ok) << c.what << (restore ? " (restore)" : "");
    }
  }
}

TEST(RelocationListing, OsascriptTaskFallsBackToStandardError) {
  const struct {
    Answer answer;
    const char* output;
  } cases[] = {{{true, 0, "out\n", "err\n"}, "out\n"},
               {{true, 1, "", "err\n"}, "err\n"},
               {{true, 0, "\xc3(", "err"}, "err"},
               {{true, 0, "\xc3(", "\xff"}, ""},
               {{false, 0, "", ""}, ""}};
  for (const auto& c : cases) {
    qxp::testing::ConsoleCapture console;
    CannedRunner runner(c.answer);
    EXPECT_EQ(OsascriptTask("tell application \"Finder\" to get items of alias \"x\""), c.output);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].arguments,
              (std::vector<std::string>{
                  "-e", "tell application \"Finder\" to get items of alias \"x\""}));
    ASSERT_EQ(console.Lines().size(), 1u);
    std::string line = std::string("got\n ") + c.output;
    if (line.back() == '\n') line.pop_back();  // the console log ends every line itself
    EXPECT_EQ(console.Lines()[0], line);
  }
}

TEST(RelocationListing, AliasForm) {
  const struct {
    const char* path;
    const char* alias;
  } cases[] = {{"/Users/u/Library/Backup", "Users:u:Library:Backup"},
               {"/a/b/", "a:b"},
               {"a", "a"},
               {"//a//", ":a:"},
               {"/", ""},
               {"", ""},
               {"::x::", ":x:"}};
  for (const auto& c : cases) EXPECT_EQ(ToAliasPath(c.path), c.alias) << c.path;
}

TEST(RelocationListing, DateText) {
  EXPECT_TRUE(std::regex_match(GetFormatDate(),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << GetFormatDate();
}

class RelocationScripts : public Home {};

// The scripts as osascript receives them when the home folder holds a double quote and a
// backslash: only the inserted texts are escaped. (The two copy scripts, which use
// "/tmp/Backup", are checked with the copies.)
TEST_F(RelocationScripts, ExactTextsWithAQuoteAndABackslashInTheHome) {
  const std::string home = scratch_ / "a\"b\\c";
  qxp::testing::OverrideHomeFolder(home);
  const std::string e = scratch_.path() + "/a\\\"b\\\\c";  // the home as escaped in a script
  const std::string lib = e + "/Library/Application Support";
  MakeBackup(home + "/Library/Application Support/MobileSync/Backup", kOne, "one");
  CannedRunner runner({true, 0, "folder " + kOne + " of folder Backup of folder MobileSync\n", ""});
  ListiTunesBackup();
  MoveiTunesDir(kOne, false);
  MoveiTunesDir(std::nullopt, false);
  MoveiTunesDir(kOne, true);
  MoveiTunesDir(std::nullopt, true);
  MoveiTunesDir(std::string("q\"\\x"), false);
  std::string alias = scratch_.path().substr(1);
  std::replace(alias.begin(), alias.end(), '/', ':');
  const std::string tell = "tell application \"Finder\" to ";
  const std::vector<std::string> expected = {
      tell + "get items of alias \"" + alias +
          ":a\\\"b\\\\c:Library:Application Support:MobileSync:Backup\"",
      tell + "move folder POSIX file \"" + lib + "/MobileSync/Backup/" + kOne +
          "\" to folder POSIX file \"" + lib + "/MobileSyncBak/Backup\"",
      tell + "move folder POSIX file \"" + lib + "/MobileSync/Backup\" to folder POSIX file \"" +
          lib + "/MobileSyncBak\"",
      tell + "move folder POSIX file \"" + lib + "/MobileSyncBak/Backup/" + kOne +
          "\" to folder POSIX file \"" + lib + "/MobileSync/Backup\"",
      tell + "move folder POSIX file \"" + lib + "/MobileSyncBak/Backup\" to folder POSIX file \"" +
          lib + "/MobileSync\"",
      tell + "move folder POSIX file \"" + lib +
          "/MobileSync/Backup/q\\\"\\\\x\" to folder POSIX file \"" + lib +
          "/MobileSyncBak/Backup\"",
  };
  std::vector<std::string> scripts;
  for (const auto& call : runner.calls) {
    ASSERT_EQ(call.program, "/usr/bin/osascript");
    ASSERT_EQ(call.arguments.size(), 2u);
    EXPECT_EQ(call.arguments[0], "-e");
    scripts.push_back(call.arguments[1]);
  }
  EXPECT_EQ(scripts, expected);
}

}  // namespace
}  // namespace reloc
