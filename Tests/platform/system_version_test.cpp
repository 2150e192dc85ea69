// System version: none on Linux; a test's version holds until it is cleared.
#include <gtest/gtest.h>

#include "qxp/system_version.h"
#include "qxp_testing/system_version.h"

namespace {

TEST(SystemVersion, NoneUntilATestSetsOne) {
  EXPECT_FALSE(qxp::MacSystemVersion().has_value());
  qxp::testing::OverrideSystemVersion(qxp::SystemVersion{10, 14, 6});
  std::optional<qxp::SystemVersion> v = qxp::MacSystemVersion();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 10);
  EXPECT_EQ(v->minor, 14);
  EXPECT_EQ(v->patch, 6);
  qxp::testing::OverrideSystemVersion(std::nullopt);
  EXPECT_FALSE(qxp::MacSystemVersion().has_value());
  qxp::testing::ClearSystemVersionOverride();
  EXPECT_FALSE(qxp::MacSystemVersion().has_value());
}

}  // namespace
