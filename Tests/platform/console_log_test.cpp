#include "qxp/console_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qxp_testing/console_capture.h"

namespace {

using qxp::testing::ConsoleCapture;

TEST(ConsoleLog, CaptureKeepsMessageTextOnly) {
  ConsoleCapture capture;
  qxp::ConsoleLog("value %d of %s", 7, "seven");
  qxp::ConsoleLog("ends with newline\n");
  qxp::ConsoleLog(nullptr);
  qxp::ConsoleLog("%s", "");
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"value 7 of seven", "ends with newline", ""}));
  capture.Clear();
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(ConsoleLog, LongMessageIsNotCut) {
  ConsoleCapture capture;
  std::string text(20000, 'x');
  qxp::ConsoleLog("<%s>", text.c_str());
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0], "<" + text + ">");
}

// Sends standard error to a file while `body` runs and returns what was written.
template <typename F>
std::string StderrOf(F body) {
  char path[] = "/tmp/qx_console_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  int saved = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  body();
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

TEST(ConsoleLog, StderrLinesCarryStampAndNameAndNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::string written = StderrOf([] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        std::string filler(300, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i)
          qxp::ConsoleLog("thread %d line %d %s", t, i, filler.c_str());
      });
    }
    for (auto& th : threads) th.join();
  });
  // The filler is checked apart from the regex, whose matcher recurses per character.
  std::regex head(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} platform_tests\[\d+:\d+\] thread (\d) line \d+ )");
  std::istringstream lines(written);
  std::string one;
  int count = 0;
  while (std::getline(lines, one)) {
    size_t space = one.rfind(' ');
    ASSERT_NE(space, std::string::npos) << one;
    std::smatch m;
    std::string prefix = one.substr(0, space + 1);
    ASSERT_TRUE(std::regex_match(prefix, m, head)) << one.substr(0, 200);
    char letter = static_cast<char>('a' + std::stoi(m[1].str()));
    EXPECT_EQ(one.substr(space + 1), std::string(300, letter));
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(written.back(), '\n');
}

TEST(ConsoleLog, NothingReachesStderrWhileCaptured) {
  std::string written = StderrOf([] {
    ConsoleCapture capture;
    qxp::ConsoleLog("hidden");
  });
  EXPECT_EQ(written, "");
}

}  // namespace
