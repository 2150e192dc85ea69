// Test control: a digest library that fails.
#include "qxp_testing/digest_faults.h"

#include "../linux/digest_state.h"

namespace qxp::testing {

DigestFailure::DigestFailure() { internal::SetDigestFailure(true); }

DigestFailure::~DigestFailure() { internal::SetDigestFailure(false); }

}  // namespace qxp::testing
