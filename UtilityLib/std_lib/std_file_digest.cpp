// File digests and text templates of the STD_FILE group.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "qxp/digest.h"
#include "std_file.h"
#include "std_path.h"
#include "std_str.h"

namespace {

std::string DigestText(const unsigned char* digest) {
  std::string text;
  for (size_t i = 0; i < qxp::kSha1DigestLength; ++i) text += STD_FormatA("%02x", digest[i]);
  return text;
}

// The digest text of size bytes; raw (when given) receives a new array holding the digest.
// nullopt, with nothing handed out, when the digest library fails: forty zeros would read
// as a digest, and every backup file id would then be the same.
std::optional<std::string> Sha1Of(const void* data, size_t size, unsigned char** raw) {
  unsigned char digest[qxp::kSha1DigestLength];
  if (!qxp::Sha1(data, size, digest)) return std::nullopt;
  if (raw != nullptr) {
    *raw = new unsigned char[qxp::kSha1DigestLength];
    std::memcpy(*raw, digest, sizeof digest);
  }
  return DigestText(digest);
}

}  // namespace

std::string STD_FILE_CalcSha1A(const void* data, int length, void** digest, int* digestLength) {
  if (length < 0) return std::string();
  unsigned char* raw = nullptr;
  std::optional<std::string> text =
      Sha1Of(data, static_cast<size_t>(length), digest != nullptr ? &raw : nullptr);
  if (!text) return std::string();
  if (digest != nullptr) {
    *digest = raw;
    if (digestLength != nullptr) *digestLength = static_cast<int>(qxp::kSha1DigestLength);
  }
  return *text;
}

std::string STD_FILE_CalcStringSha1A(std::string text) {
  return Sha1Of(text.data(), text.size(), nullptr).value_or(std::string());
}

std::string STD_FILE_CalcDomainPathSha1A(std::string domain, std::string relativePath) {
  return STD_FILE_CalcStringSha1A(domain + "-" + relativePath);
}

bool STD_FILE_CalcFileSha1A(std::string path, void*& digest, int& digestLength) {
  int length = 0;
  void* buffer = STD_FILE_ReadBufA(path, &length);
  if (buffer == nullptr) return false;
  unsigned char* raw = nullptr;
  const bool hashed = Sha1Of(buffer, static_cast<size_t>(length), &raw).has_value();
  std::free(buffer);
  if (!hashed) return false;
  digest = raw;
  digestLength = static_cast<int>(qxp::kSha1DigestLength);
  return true;
}

std::string STD_FILE_LoadTextTempleteA(std::string folder, std::string name, int count, ...) {
  std::string path = folder + STD_PATH_GetDefaultSeparatorA() + name;
  STD_PATH_FormatA(path);
  if (!STD_PATH_ExistA(path)) return std::string();
  void* buffer = STD_FILE_ReadBufA(path, nullptr);
  if (buffer == nullptr) return std::string();
  std::string text(static_cast<const char*>(buffer));  // up to the first zero byte
  std::free(buffer);
  va_list args;
  va_start(args, count);
  for (int i = 1; i <= count; ++i) {
    const char* argument = va_arg(args, const char*);
    STD_ReplaceAllA(text, STD_FormatA("$$%d", i), argument != nullptr ? argument : "");
  }
  va_end(args);
  return text;
}

std::wstring STD_FILE_CalcSha1W(const void* data, int length, void** digest, int* digestLength) {
  STD_FILE_CalcSha1A(data, length, digest, digestLength);
  return STD_CA2W(std::string());
}

bool STD_FILE_CalcFileSha1W(std::wstring path, void*& digest, int& digestLength) { return false; }

std::wstring STD_FILE_LoadTextTempleteW(std::wstring folder, std::wstring name, int count, ...) {
  return std::wstring();
}
