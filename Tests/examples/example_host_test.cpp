#include <gtest/gtest.h>

#include <sys/wait.h>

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

TEST(ExampleHost, RejectsBadArguments) {
  const qxp::TaskResult run = qxp::RunTask(QX_EXAMPLE_HOST, {"qx_example_host", "--seconds", "x"});
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 2);
  EXPECT_NE(run.err.find("usage:"), std::string::npos);
}

}  // namespace
