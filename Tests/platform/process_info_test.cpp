#include "qxp/process_info.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "qxp_testing/process_overrides.h"

namespace {

namespace qt = qxp::testing;

// Restores every override and HOME after each test.
class ProcessInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = getenv("HOME");
    if (home != nullptr) savedHome_ = home;
  }
  void TearDown() override {
    qt::OverrideExecutablePath(std::nullopt);
    qt::OverrideBundleFolder(std::nullopt);
    qt::OverrideHomeFolder(std::nullopt);
    qt::OverrideLoginName(std::nullopt);
    qt::ClearOsInfoOverride();
    if (savedHome_)
      setenv("HOME", savedHome_->c_str(), 1);
    else
      unsetenv("HOME");
  }

 private:
  std::optional<std::string> savedHome_;
};

TEST_F(ProcessInfo, ExecutablePathIsThisTestBinary) {
  std::string path = qxp::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_tests");
  struct stat byPath {
  }, self{};
  ASSERT_EQ(stat(path.c_str(), &byPath), 0);
  ASSERT_EQ(stat("/proc/self/exe", &self), 0);
  EXPECT_EQ(byPath.st_ino, self.st_ino);
  EXPECT_EQ(qxp::BundleFolder(), path.substr(0, path.rfind('/')));
}

TEST_F(ProcessInfo, ExecutablePathOverrideHoldsUntilCleared) {
  std::string real = qxp::ExecutablePath();
  qt::OverrideExecutablePath("/opt/App.app/Contents/MacOS/App");
  EXPECT_EQ(qxp::ExecutablePath(), "/opt/App.app/Contents/MacOS/App");
  qt::OverrideExecutablePath("");
  EXPECT_EQ(qxp::ExecutablePath(), "");
  EXPECT_EQ(qxp::BundleFolder(), "");
  qt::OverrideExecutablePath(std::nullopt);
  EXPECT_EQ(qxp::ExecutablePath(), real);
}

TEST_F(ProcessInfo, BundleFolderRule) {
  struct Case {
    const char* exe;
    const char* bundle;
  } cases[] = {
      {"/Applications/X.app/Contents/MacOS/exe", "/Applications/X.app"},
      {"/usr/bin/exe", "/usr/bin"},
      {"/X.app/Contents/MacOS/exe", "/X.app"},
      {"/opt/NotContents/MacOS/exe", "/opt/NotContents/MacOS"},  // component match only
      {"/opt/Contents/MacOSX/exe", "/opt/Contents/MacOSX"},
      {"/Contents/MacOS/exe", "/"},
      {"/exe", "/"},
  };
  for (const Case& c : cases) {
    qt::OverrideExecutablePath(std::string(c.exe));
    EXPECT_EQ(qxp::BundleFolder(), c.bundle) << c.exe;
  }
  qt::OverrideBundleFolder(std::string("/chosen"));
  EXPECT_EQ(qxp::BundleFolder(), "/chosen");
  qt::OverrideBundleFolder(std::nullopt);
  EXPECT_EQ(qxp::BundleFolder(), "/");
}

TEST_F(ProcessInfo, HomeFolderPrefersHomeThenPasswordDatabase) {
  passwd* entry = getpwuid(getuid());
  if (entry == nullptr) GTEST_SKIP() << "no password entry for this user";
  std::string dbHome = entry->pw_dir;
  ASSERT_EQ(setenv("HOME", "/somewhere/else", 1), 0);
  EXPECT_EQ(qxp::HomeFolder(), "/somewhere/else");
  ASSERT_EQ(setenv("HOME", "", 1), 0);
  EXPECT_EQ(qxp::HomeFolder(), dbHome);
  ASSERT_EQ(unsetenv("HOME"), 0);
  EXPECT_EQ(qxp::HomeFolder(), dbHome);
  qt::OverrideHomeFolder(std::string("/tmp/fake-home"));
  EXPECT_EQ(qxp::HomeFolder(), "/tmp/fake-home");
  qt::OverrideHomeFolder(std::nullopt);
  EXPECT_EQ(qxp::HomeFolder(), dbHome);
}

TEST_F(ProcessInfo, LoginNameFromPasswordDatabase) {
  passwd* entry = getpwuid(getuid());
  if (entry == nullptr) GTEST_SKIP() << "no password entry for this user";
  EXPECT_EQ(qxp::LoginName(), entry->pw_name);
  qt::OverrideLoginName(std::string("_spotlight"));
  EXPECT_EQ(qxp::LoginName(), "_spotlight");
  qt::OverrideLoginName(std::nullopt);
  EXPECT_EQ(qxp::LoginName(), entry->pw_name);
}

TEST_F(ProcessInfo, OsInfoRealAndOverridden) {
  EXPECT_EQ(qxp::OsName(), std::optional<std::string>("Linux"));
  std::optional<std::string> version = qxp::OsVersionString();
  ASSERT_TRUE(version.has_value());
  EXPECT_FALSE(version->empty());

  qt::OverrideOsInfo(std::nullopt, std::nullopt);
  EXPECT_EQ(qxp::OsVersionString(), std::nullopt);
  EXPECT_EQ(qxp::OsName(), std::nullopt);
  qt::OverrideOsInfo(std::string("10.15.7"), std::string("Darwin"));
  EXPECT_EQ(qxp::OsVersionString(), std::optional<std::string>("10.15.7"));
  EXPECT_EQ(qxp::OsName(), std::optional<std::string>("Darwin"));
  qt::ClearOsInfoOverride();
  EXPECT_EQ(qxp::OsVersionString(), version);
}

}  // namespace
