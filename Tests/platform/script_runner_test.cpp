// The scripting-tool runner on Linux: exit codes, both streams, no shell, a missing program,
// and a stand-in put behind it by a test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxp/script_runner.h"
#include "qxp_testing/script_runner.h"

namespace {

TEST(ScriptRunner, RunsTheProgramAsGiven) {
  // An exit status of -1 stands for two outcomes, death by a signal and a program that never
  // started; the started flag tells them apart.
  const struct {
    const char* what;
    std::string program;
    std::vector<std::string> arguments;
    bool started;
    int exitStatus;
    std::string out;
    std::string err;
  } cases[] = {
      {"both streams and the exit code",
       "/bin/sh",
       {"-c", "echo out; echo err >&2; exit 3"},
       true,
       3,
       "out\n",
       "err\n"},
      {"arguments pass unchanged",
       "/bin/echo",
       {"a b", "\"q\"", "$HOME", "*"},
       true,
       0,
       "a b \"q\" $HOME *\n",
       ""},
      {"killed by a signal", "/bin/sh", {"-c", "kill -9 $$"}, true, -1, "", ""},
      {"missing program", "/usr/bin/osascript-not-here", {"-e", "x"}, false, -1, "", ""},
      {"chatty on both streams",
       "/bin/sh",
       {"-c",
        "i=0; while [ $i -lt 2000 ]; do echo 0123456789012345678901234567890123456789; "
        "echo 0123456789012345678901234567890123456789 >&2; i=$((i+1)); done"},
       true,
       0,
       "",
       ""},
  };
  for (const auto& c : cases) {
    const qxp::ScriptResult r = qxp::RunScript(c.program, c.arguments);
    EXPECT_EQ(r.started, c.started) << c.what;
    EXPECT_EQ(r.exitStatus, c.exitStatus) << c.what;
    // The row's own texts are not compared in this case. Each line has 40 digits and a newline, so
    // 2000 lines make 82000 bytes per stream. That is more than the 65536 bytes a Linux pipe
    // usually holds, so a runner that read one stream to its end before the other would block.
    if (std::string(c.what) == "chatty on both streams") {
      EXPECT_EQ(r.out.size(), 2000u * 41) << c.what;
      EXPECT_EQ(r.err.size(), 2000u * 41) << c.what;
    } else {
      EXPECT_EQ(r.out, c.out) << c.what;
      EXPECT_EQ(r.err, c.err) << c.what;
    }
  }
}

TEST(ScriptRunner, AStandInAnswersUntilCleared) {
  std::vector<std::string> seen;
  qxp::testing::SetScriptRunner(
      [&](const std::string& program, const std::vector<std::string>& arguments) {
        seen.push_back(program + " " + arguments.at(0));
        qxp::ScriptResult r;
        r.started = true;
        r.exitStatus = 0;
        r.out = "stand-in";
        return r;
      });
  EXPECT_EQ(qxp::RunScript("/bin/false", {"x"}).out, "stand-in");
  qxp::testing::ClearScriptRunner();
  EXPECT_EQ(qxp::RunScript("/bin/false", {"x"}).exitStatus, 1);
  EXPECT_EQ(seen, std::vector<std::string>{"/bin/false x"});
}

}  // namespace
