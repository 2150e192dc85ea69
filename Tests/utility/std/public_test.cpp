#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Public.h"
#include "qxp_testing/process_overrides.h"

namespace {

// get_module_path fills its array once per process, so each case runs in a fresh process.
struct ModulePathCase {
  const char* label;
  std::string bundle;
  std::string expected;
};

// Test names show the case's name, not the bytes of the case.
void PrintTo(const ModulePathCase& c, std::ostream* out) { *out << c.label; }

class ModulePath : public ::testing::TestWithParam<ModulePathCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void CheckModulePath(const ModulePathCase& c) {
  qxp::testing::OverrideBundleFolder(c.bundle);
  const char* first = get_module_path();
  if (first == nullptr || c.expected != first) {
    std::fprintf(stderr, "got [%s]\n", first ? first : "(null)");
    std::_Exit(1);
  }
  // Filled once: later calls give the same array and text whatever the bundle says now.
  qxp::testing::OverrideBundleFolder(std::string("/Other/Place.app"));
  if (get_module_path() != first || c.expected != get_module_path()) {
    std::fprintf(stderr, "changed to [%s]\n", get_module_path());
    std::_Exit(2);
  }
  std::_Exit(0);
}

TEST_P(ModulePath, FillsOnceWithATrailingSlash) {
  EXPECT_EXIT(CheckModulePath(GetParam()), ::testing::ExitedWithCode(0), "");
}

const std::string kLongest = "/" + std::string(257, 'p');  // 258 bytes: fits with '/' and zero

INSTANTIATE_TEST_SUITE_P(
    Cases, ModulePath,
    ::testing::Values(ModulePathCase{"bundle", "/Applications/Ferro.app",
                                     "/Applications/Ferro.app/"},
                      ModulePathCase{"unknown", "", ""}, ModulePathCase{"root", "/", ""},
                      ModulePathCase{"longest", kLongest, kLongest + "/"},
                      ModulePathCase{"oneTooLong", kLongest + "q", ""},
                      ModulePathCase{"farTooLong", "/" + std::string(5000, 'x'), ""}),
    [](const ::testing::TestParamInfo<ModulePathCase>& info) {
      return std::string(info.param.label);
    });

TEST(ModulePathThreads, ConcurrentFirstCallsSeeTheWholeText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string bundle = "/" + std::string(200, 'b') + "/X.app";
        qxp::testing::OverrideBundleFolder(bundle);
        std::vector<const char*> seen(8, nullptr);
        std::vector<std::string> texts(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
          threads.emplace_back([&, i] {
            seen[i] = get_module_path();
            texts[i] = seen[i];
          });
        }
        for (auto& t : threads) t.join();
        for (int i = 0; i < 8; ++i) {
          if (seen[i] != seen[0] || texts[i] != bundle + "/") std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GetExePath, Returns261ZeroBytesToFree) {
  char* block = GetExePath();
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 261; ++i) ASSERT_EQ(block[i], 0) << i;
  std::free(block);
}

}  // namespace
