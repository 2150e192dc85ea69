// Message digests, in place of the platform's digest library.
#pragma once

#include <cstddef>

namespace qxp {

constexpr size_t kSha1DigestLength = 20;

// Writes the SHA-1 (FIPS 180-4) of the length bytes at data into digest, which holds
// kSha1DigestLength bytes. data may be null when length is 0. True on success; false only
// when the digest library fails, and digest is then zero-filled. Stateless; any thread.
bool Sha1(const void* data, size_t length, unsigned char* digest);

}  // namespace qxp
