// SHA-1 through OpenSSL's EVP interface.
#include "qxp/digest.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstring>

#include "digest_state.h"

namespace qxp {
namespace {

std::atomic<bool> g_failDigests{false};

}  // namespace

namespace internal {

void SetDigestFailure(bool fail) { g_failDigests.store(fail); }

}  // namespace internal

bool Sha1(const void* data, size_t length, unsigned char* digest) {
  static const unsigned char kNothing = 0;
  unsigned int written = 0;
  const bool ok = !g_failDigests.load() &&
                  EVP_Digest(length == 0 ? &kNothing : data, length, digest, &written, EVP_sha1(),
                             nullptr) == 1 &&
                  written == kSha1DigestLength;
  if (!ok) std::memset(digest, 0, kSha1DigestLength);
  return ok;
}

}  // namespace qxp
