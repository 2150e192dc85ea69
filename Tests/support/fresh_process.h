// QX_IN_FRESH_PROCESS: runs part of a test in a new process of its test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qxtest {

// Ends the fresh process: 0 when its test has not failed, else 1 after writing every failure
// (file, line and the expectation's message) to standard error, which the test's output
// shows. A fresh process reports nothing to the test's output by itself.
inline void ExitReportingFailures() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test != nullptr) {
    const ::testing::TestResult* result = test->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result->GetTestPartResult(i);
      if (!part.failed()) continue;
      std::fprintf(stderr, "%s:%d: Failure\n%s\n",
                   part.file_name() != nullptr ? part.file_name() : "unknown file",
                   part.line_number(), part.message());
    }
  }
  std::fflush(stderr);
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace qxtest

// Runs `statement` in a new process of this test program (started afresh, not forked), so
// that it meets never-used singletons also when the whole program runs in one process: a
// first subscription, a first listener. The statement's failures fail the test, and their
// text appears in the test's output. Put it first in the test body: the new process runs
// the body up to here again.
#define QX_IN_FRESH_PROCESS(statement)              \
  do {                                              \
    GTEST_FLAG_SET(death_test_style, "threadsafe"); \
    EXPECT_EXIT(                                    \
        {                                           \
          statement;                                \
          ::qxtest::ExitReportingFailures();        \
        },                                          \
        ::testing::ExitedWithCode(0), "");          \
  } while (0)
