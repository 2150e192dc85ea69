#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "qxp/task.h"

namespace {

TEST(ExampleHost, RunsForTheGivenSecondsAndExitsCleanly) {
  // A private HOME: the host's log file goes there.
  char pattern[] = "/tmp/qx-example-XXXXXX";
  const std::string home = mkdtemp(pattern);
  setenv("HOME", home.c_str(), 1);

  const qxp::TaskResult run = qxp::RunTask(QX_EXAMPLE_HOST, {"qx_example_host", "--seconds", "1"});
  std::filesystem::remove_all(home);

  ASSERT_TRUE(run.started);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
  EXPECT_NE(run.out.find("CreateDeviceManager: 0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("StartListen: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("stopping\n"), std::string::npos) << run.out;
}

// Without --seconds the host runs until a signal; once it has reported StartListen its
// handlers are in place, so the signal ends it cleanly.
TEST(ExampleHost, StopsCleanlyOnSignal) {
  char pattern[] = "/tmp/qx-example-XXXXXX";
  const std::string home = mkdtemp(pattern);
  setenv("HOME", home.c_str(), 1);

  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char name[] = "qx_example_host";
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QX_EXAMPLE_HOST, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string text;
    char buffer[256];
    bool signalled = false;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<size_t>(n));
      if (!signalled && text.find("StartListen: ") != std::string::npos) {
        kill(pid, sig);
        signalled = true;
      }
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(signalled) << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(text.find("stopping\n"), std::string::npos) << text;
  }
  std::filesystem::remove_all(home);
}

TEST(ExampleHost, RejectsBadArguments) {
  const qxp::TaskResult run = qxp::RunTask(QX_EXAMPLE_HOST, {"qx_example_host", "--seconds", "x"});
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 2);
  EXPECT_NE(run.err.find("usage:"), std::string::npos);
}

}  // namespace
