// Test control: a digest library that fails.
#pragma once

namespace qxp::testing {

// While an object lives, every SHA-1 digest fails as when the digest library fails.
// One object at a time.
class DigestFailure {
 public:
  DigestFailure();
  ~DigestFailure();
  DigestFailure(const DigestFailure&) = delete;
  DigestFailure& operator=(const DigestFailure&) = delete;
};

}  // namespace qxp::testing
