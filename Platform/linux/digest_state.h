// Internal to the platform layer: the digest failure a test asked for. Product code never
// includes this header.
#pragma once

namespace qxp::internal {

// While set, every Sha1 call fails as when the digest library fails. Any thread.
void SetDigestFailure(bool fail);

}  // namespace qxp::internal
