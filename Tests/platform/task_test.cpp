#include "qxp/task.h"
#include "qxp/script_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

qxp::TaskResult Shell(const std::string& script) {
  return qxp::RunTask("/bin/sh", {"sh", "-c", script});
}

TEST(RunTask, ReportsRawStatusAndBothStreams) {
  struct Case {
    const char* script;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"exit 0", 0, "", ""},
      {"exit 3", 768, "", ""},
      {"echo out; echo err >&2; exit 127", 32512, "out\n", "err\n"},
      {"kill -TERM $$", SIGTERM, "", ""},
  };
  for (const Case& c : cases) {
    qxp::TaskResult r = Shell(c.script);
    ASSERT_TRUE(r.started) << c.script;
    EXPECT_EQ(r.status, c.status) << c.script;
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
  }
}

// The statuses of the task runner and of the script runner over it, with SIGCHLD at its
// default and ignored: ignored, the system reaps every child itself, so no status can be
// collected, and that is a failure (-1), never an exit with code 0.
TEST(RunTask, StatusThatCannotBeCollectedIsNoSuccess) {
  struct Case {
    const char* script;
    int status;      // raw wait status with SIGCHLD at its default
    int exitStatus;  // the script runner's exit code, -1 when the script did not exit
  } cases[] = {
      {"exit 0", 0, 0},
      {"exit 3", 768, 3},
      {"kill -TERM $$", SIGTERM, -1},
  };
  for (bool ignored : {false, true}) {
    struct sigaction disposition {
    }, previous{};
    disposition.sa_handler = ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&disposition.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &disposition, &previous), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.script) + (ignored ? ", SIGCHLD ignored" : ""));
      const qxp::TaskResult task = Shell(c.script);
      ASSERT_TRUE(task.started);
      EXPECT_EQ(task.status, ignored ? -1 : c.status);
      const qxp::ScriptResult script = qxp::RunScript("/bin/sh", {"-c", c.script});
      ASSERT_TRUE(script.started);
      EXPECT_EQ(script.exitStatus, ignored ? -1 : c.exitStatus);
    }
    sigaction(SIGCHLD, &previous, nullptr);
  }
}

TEST(RunTask, DrainsLargeOutputOnBothPipesWithoutDeadlock) {
  // Standard error is written only after standard output is complete and the other way
  // round, so reading one pipe to its end before the other would block both sides.
  qxp::TaskResult r = Shell(
      "head -c 1048576 /dev/zero | tr '\\0' a; head -c 1048576 /dev/zero | tr '\\0' b >&2;"
      "head -c 1000 /dev/zero | tr '\\0' c");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.size(), 1048576u + 1000u);
  ASSERT_EQ(r.err.size(), 1048576u);
  EXPECT_EQ(r.out, std::string(1048576, 'a') + std::string(1000, 'c'));
  EXPECT_EQ(r.err, std::string(1048576, 'b'));
}

TEST(RunTask, PassesArgumentsEnvironmentAndNullInput) {
  ASSERT_EQ(setenv("QX_TASK_PROBE", "probe value", 1), 0);
  qxp::TaskResult r = qxp::RunTask(
      "/bin/sh",
      {"sh", "-c", "printf '[%s]' \"$0\" \"$1\" \"$QX_TASK_PROBE\"; cat", "zero", "one two"});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out, "[zero][one two][probe value]");  // cat ends at once: stdin is /dev/null

  qxp::TaskResult empty = qxp::RunTask("/bin/echo", {});
  ASSERT_TRUE(empty.started);
  EXPECT_EQ(empty.out, "\n");
}

TEST(RunTask, DoesNotLeakDescriptorsIntoTheChild) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 3);
  qxp::TaskResult r =
      Shell("if [ -e /proc/self/fd/" + std::to_string(fd) + " ]; then echo leaked; fi");
  close(fd);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out, "");
}

TEST(RunTask, ProgramThatCannotStart) {
  char path[] = "/tmp/qx_task_XXXXXX";
  int fd = mkstemp(path);  // exists, but not executable
  ASSERT_GE(fd, 0);
  close(fd);
  for (const std::string& program : {std::string("/nonexistent/program"), std::string(path)}) {
    qxp::TaskResult r = qxp::RunTask(program, {"x"});
    EXPECT_FALSE(r.started) << program;
    EXPECT_EQ(qxp::SpawnTask(program, {"x"}), -1) << program;
  }
  unlink(path);
}

TEST(SpawnTask, StartsWithoutWaitingAndLeavesReapingToTheCaller) {
  int pid = qxp::SpawnTask("/bin/sh", {"sh", "-c", "exit 5"});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 5 << 8);
}

}  // namespace
