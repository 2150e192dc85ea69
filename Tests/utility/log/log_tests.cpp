// Logging front end. Each test runs in its own process, so each starts from log4cpp's
// untouched root category (priority INFO, no appender) and a g_root that is null.
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/LoggingEvent.hh>
#include <log4cpp/NDC.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/StringQueueAppender.hh>

#include "MyLogLayout.h"
#include "device_sim_test.h"
#include "log.h"
#include "qxp_testing/process_overrides.h"

namespace fs = std::filesystem;

namespace {

// The logging set-up happens once per process: the tests of the set-up run in a process of
// their own, also when the whole program runs in one.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx_log_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
    qxp::testing::OverrideHomeFolder(home_);
    qxp::testing::OverrideExecutablePath("/opt/apps/TestApp");
    qxp::testing::OverrideBundleFolder(home_ + "/Bundle.app");
    fs::create_directories(home_ + "/Bundle.app/Contents/MacOS");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  std::string LogFolder() const { return home_ + "/Library/Logs/TestApp"; }
  std::string LogFile() const { return LogFolder() + "/QxBasicsUsing.log"; }
  void WriteConfig(const std::string& text) const {
    std::ofstream(home_ + "/Bundle.app/Contents/MacOS/log_config.ini") << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string home_;
};

// Records what reaches the root category as "PRIORITY|message".
log4cpp::StringQueueAppender* CaptureRoot() {
  auto* appender = new log4cpp::StringQueueAppender("capture");
  auto* layout = new log4cpp::PatternLayout();
  layout->setConversionPattern("%p|%m");
  appender->setLayout(layout);
  log4cpp::Category::getRoot().addAppender(appender);
  return appender;
}

std::vector<std::string> Drain(log4cpp::StringQueueAppender* appender) {
  std::vector<std::string> out;
  for (auto& q = appender->getQueue(); !q.empty(); q.pop()) out.push_back(q.front());
  return out;
}

TEST_F(LogTest, LevelsPrefixesAndVerbatimRecords) {
  auto* capture = CaptureRoot();
  log4cpp::Category::getRoot().setPriority(log4cpp::Priority::DEBUG);
  struct Case {
    int level;
    const char* format;
    const char* arg;
    std::vector<std::string> logged;
  } cases[] = {
      {300, "%s", "bad", {"ERROR|(a/b/file:F, 12)bad"}},
      {400, "%s", "bad", {"WARN|(F)bad"}},
      {600, "%s", "bad", {"INFO|bad"}},
      {700, "%s", "bad", {"DEBUG|bad"}},
      {500, "%s", "bad", {}},
      {200, "%s", "bad", {}},
      {600, "%s", "50%d %s %n", {"INFO|50%d %s %n"}},
      {600, "%s", "", {}},
      {600, "", "bad", {}},
      {600, nullptr, "bad", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << (c.format ? c.format : "null"));
    log_handler("F", "a/b/file", 12, c.level, c.format, c.arg);
    EXPECT_EQ(Drain(capture), c.logged);
  }
  // Set up by the first record that passed, without attaching a file: the root had one.
  EXPECT_EQ(g_root, &log4cpp::Category::getRoot());
  EXPECT_EQ(log4cpp::Category::getRoot().getAllAppenders().size(), 1u);
  EXPECT_TRUE(fs::is_directory(LogFolder()));
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(LogTest, NullNamesAreLoggedEmpty) {
  auto* capture = CaptureRoot();
  log_handler(nullptr, nullptr, 3, 300, "x");
  log_handler(nullptr, nullptr, 3, 400, "y");
  EXPECT_EQ(Drain(capture), (std::vector<std::string>{"ERROR|(:, 3)x", "WARN|()y"}));
}

TEST_F(LogTest, RecordAboveRootPriorityIsDroppedBeforeSetUp) {
  auto body = [&] {
    log_handler("F", "f.cpp", 1, 700, "%s", "dropped");
    EXPECT_EQ(g_root, nullptr);
    EXPECT_FALSE(fs::exists(home_ + "/Library"));
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(LogTest, FirstRecordCreatesTheRollingFile) {
  auto body = [&] {
    umask(022);  // the file's mode is checked below; the creation mask narrows it
    log_handler("F", "f.cpp", 1, 700, "%s", "dropped");
    log_handler("F", "f.cpp", 1, 600, "hello %s %d", "100%", 7);
    log_handler("Fn", "dir/f.cpp", 42, 300, "%s", "failed");
    log_handler("F", "f.cpp", 1, 700, "%s", "debug now passes");
    std::string text = Read(LogFile());
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    // Every record ends with a line break and a blank, so later records start with a blank.
    std::string expected_shape = R"(\[[^\]]*\] \S+ \S+ hello 100% 7\n )"
                                 R"(\[[^\]]*\] \S+ \S+ \(dir/f\.cpp:Fn, 42\)failed\n )"
                                 R"(\[[^\]]*\] \S+ \S+ debug now passes\n )";
    EXPECT_TRUE(std::regex_match(text, std::regex(expected_shape))) << text;
    EXPECT_EQ(log4cpp::Category::getRoot().getPriority(), 700);
    EXPECT_EQ(fs::status(LogFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(LogTest, InitLogWithoutConfigLogsToStandardOutput) {
  auto body = [&] {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    InitLog(nullptr);
    InitLog(nullptr);  // set up already: nothing happens
    log_handler("F", "f.cpp", 1, 600, "ready %d", 1);
    log_handler("F", "f.cpp", 1, 400, "%s", "careful");
    log_handler("F", "f.cpp", 1, 700, "%s", "detail");
    std::cout.flush();
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();

    std::string stamp = R"(\d\d/\d\d \d\d:\d\d:\d\d )";
    EXPECT_TRUE(
        std::regex_match(out, std::regex(stamp + " INFO: ready 1\n" + stamp +
                                         " WARN: \\(F\\)careful\n" + stamp + "DEBUG: detail\n")))
        << out;
    EXPECT_TRUE(std::regex_match(err, std::regex("configure problem [^\n]+\n"))) << err;
    EXPECT_TRUE(fs::is_directory(LogFolder()));
    EXPECT_FALSE(fs::exists(LogFile()));
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(LogTest, InitLogUsesConfigThatGivesRootAnAppender) {
  auto body = [&] {
    std::string custom = home_ + "/custom.log";
    WriteConfig(
        "log4cpp.rootCategory=INFO, A1\n"
        "log4cpp.appender.A1=FileAppender\n"
        "log4cpp.appender.A1.fileName=" +
        custom +
        "\n"
        "log4cpp.appender.A1.layout=BasicLayout\n");
    testing::internal::CaptureStderr();
    InitLog(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    log_handler("F", "f.cpp", 1, 600, "%s", "configured");
    log_handler("F", "f.cpp", 1, 700, "%s", "too detailed");
    std::string text = Read(custom);
    EXPECT_NE(text.find("configured"), std::string::npos);
    EXPECT_EQ(text.find("too detailed"), std::string::npos);
    EXPECT_FALSE(fs::exists(LogFile()));
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(LogTest, InitLogAttachesRollingFileWhenConfigGivesNoAppender) {
  auto body = [&] {
    WriteConfig("log4cpp.rootCategory=ERROR\n");
    InitLog(nullptr);
    log_handler("F", "f.cpp", 1, 700, "%s", "debug record");
    EXPECT_NE(Read(LogFile()).find("debug record\n"), std::string::npos);
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(LogTest, SetCategoryAppenderNamesAndAttachesOnce) {
  auto body = [&] {
    setCategoryAppender(nullptr);
    EXPECT_TRUE(fs::exists(LogFolder() + "/qxdriver.log"));
    setCategoryAppenderSafe("second.log");
    // Not attached, so not even created empty.
    EXPECT_FALSE(fs::exists(LogFolder() + "/second.log"));
    EXPECT_EQ(log4cpp::Category::getRoot().getAllAppenders().size(), 1u);
    log_handler("F", "f.cpp", 1, 600, "%s", "into the first");
    EXPECT_NE(Read(LogFolder() + "/qxdriver.log").find("into the first"), std::string::npos);
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(LogTest, ConcurrentFirstRecordsSetUpOnceAndStayWhole) {
  auto body = [&] {
    constexpr int kThreads = 8, kRecords = 100;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &ready] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
        for (int r = 0; r < kRecords; ++r) {
          log_handler("F", "f.cpp", 1, 600, "thread %d record %d", t, r);
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(log4cpp::Category::getRoot().getAllAppenders().size(), 1u);

    std::string text = Read(LogFile());
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), ' ');
    std::istringstream lines(text.substr(0, text.size() - 1));
    std::regex whole(R"( ?\[[^\]]*\] \S+ \S+ thread (\d) record (\d+))");
    std::set<std::pair<int, int>> seen;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
      seen.insert({std::stoi(m[1]), std::stoi(m[2])});
      ++count;
    }
    EXPECT_EQ(count, kThreads * kRecords);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecords));
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST_F(LogTest, InitLogBesideTheFirstRecords) {
  auto body = [&] {
    // The application's first CreateDeviceManager runs InitLog while other threads already log.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t, &go] {
        while (!go.load()) {
        }
        for (int r = 0; r < 50; ++r) log_handler("F", "f.cpp", 1, 600, "thread %d record %d", t, r);
      });
    }
    go.store(true);
    InitLog(nullptr);
    for (auto& th : threads) th.join();
    // Whichever came first set the root up: the rolling file, or InitLog's own appender.
    EXPECT_EQ(g_root, &log4cpp::Category::getRoot());
    EXPECT_FALSE(g_root->getAllAppenders().empty());
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST(MyLogLayoutTest, FormatsLines) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct tm when = {};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 14;
  when.tm_min = 3;
  when.tm_sec = 9;
  unsigned seconds = static_cast<unsigned>(timegm(&when));
  struct Case {
    const char* category;
    const char* ndc;
    log4cpp::Priority::Value priority;
    const char* line;
  } cases[] = {
      {"", "", log4cpp::Priority::INFO, "05/03 14:03:09  INFO: ready\n"},
      {"", "", log4cpp::Priority::ERROR, "05/03 14:03:09 ERROR: ready\n"},
      {"", "", log4cpp::Priority::NOTICE, "05/03 14:03:09 NOTICE: ready\n"},
      {"net", "", log4cpp::Priority::WARN, "05/03 14:03:09  WARN: [net] ready\n"},
      {"", "ctx", log4cpp::Priority::DEBUG, "05/03 14:03:09 DEBUGctx: ready\n"},
  };
  MyLogLayout layout;
  for (const Case& c : cases) {
    log4cpp::LoggingEvent event(c.category, "ready", c.ndc, c.priority);
    event.timeStamp = log4cpp::TimeStamp(seconds, 250000);
    EXPECT_EQ(layout.format(event), c.line);
  }
}

}  // namespace
