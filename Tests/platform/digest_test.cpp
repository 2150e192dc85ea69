// SHA-1 behind the digest contract.
#include <gtest/gtest.h>

#include <string>

#include "qxp/digest.h"

namespace {

std::string Hex(const unsigned char* digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < qxp::kSha1DigestLength; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

TEST(Sha1, KnownDigests) {
  unsigned char digest[qxp::kSha1DigestLength];
  ASSERT_TRUE(qxp::Sha1("abc", 3, digest));
  EXPECT_EQ(Hex(digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
  ASSERT_TRUE(qxp::Sha1(nullptr, 0, digest));  // no data at all
  EXPECT_EQ(Hex(digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
