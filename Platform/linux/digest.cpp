// SHA-1 through OpenSSL's EVP interface.
#include "qxp/digest.h"

#include <openssl/evp.h>

#include <cstring>

namespace qxp {

bool Sha1(const void* data, size_t length, unsigned char* digest) {
  static const unsigned char kNothing = 0;
  unsigned int written = 0;
  const bool ok = EVP_Digest(length == 0 ? &kNothing : data, length, digest, &written, EVP_sha1(),
                             nullptr) == 1 &&
                  written == kSha1DigestLength;
  if (!ok) std::memset(digest, 0, kSha1DigestLength);
  return ok;
}

}  // namespace qxp
