// The test support itself: what a failure inside a fresh process shows, and the scratch HOME
// every test program runs with.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fresh_process.h"
#include "qxp/process_info.h"

namespace {

// Set in a run of this program that a test starts: what that run is to do.
constexpr const char* kSampleVariable = "QX_SUPPORT_SAMPLE";

struct SampleRun {
  int status;
  std::string output;  // standard output and error
};

// Runs this program's test `test` with the sample variable set to `sample`, as a test
// process of its own (not one started by this one) when `own` is set.
SampleRun RunSample(const std::string& test, const std::string& sample, bool own = false) {
  const std::string command = std::string(own ? "env -u QX_TEST_HOME " : "env ") + kSampleVariable +
                              "=" + sample + " '" + qxp::ExecutablePath() +
                              "' --gtest_filter=" + test + " 2>&1";
  SampleRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) run.output.append(buf, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Sample() {
  const char* sample = getenv(kSampleVariable);
  return sample != nullptr ? sample : "";
}

TEST(FreshProcess, AFailureInsideShowsItsExpectationInTheTestOutput) {
  if (Sample() == "fail") {
    // The sample: fails inside the fresh process on purpose.
    QX_IN_FRESH_PROCESS({
      const int answer = 6 * 7;
      EXPECT_EQ(answer, 41) << "said inside the fresh process";
    });
    return;
  }
  const SampleRun run =
      RunSample("FreshProcess.AFailureInsideShowsItsExpectationInTheTestOutput", "fail");
  EXPECT_EQ(run.status, 1) << run.output;
  for (const char* shown : {"support_test.cpp:", "said inside the fresh process", "Which is: 42"})
    EXPECT_TRUE(run.output.find(shown) != std::string::npos) << shown << " not in:\n" << run.output;
}

TEST(FreshProcess, APassingStatementPasses) { QX_IN_FRESH_PROCESS(EXPECT_EQ(6 * 7, 42)); }

// The home folder of the user running the tests.
std::string RealHome() {
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

TEST(ScratchHome, EachTestProgramRunsWithAScratchHomeThatGoesAwayAfterIt) {
  if (Sample() == "home") {
    std::printf("home=%s\n", getenv("HOME"));
    return;
  }
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  const std::string mine = home;
  EXPECT_NE(mine, RealHome());
  EXPECT_EQ(mine.rfind(std::filesystem::temp_directory_path().string(), 0), 0u) << mine;
  EXPECT_TRUE(std::filesystem::is_directory(mine)) << mine;
  EXPECT_EQ(qxp::HomeFolder(), mine);  // what the library derives its folders from

  // Another run of the program has a folder of its own, removed when that run ends.
  const SampleRun run = RunSample("ScratchHome.*", "home", true);
  ASSERT_EQ(run.status, 0) << run.output;
  const size_t at = run.output.find("home=");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string theirs = run.output.substr(at + 5, run.output.find('\n', at) - at - 5);
  EXPECT_NE(theirs, mine);
  EXPECT_NE(theirs, RealHome());
  EXPECT_FALSE(std::filesystem::exists(theirs)) << theirs;
}

}  // namespace
