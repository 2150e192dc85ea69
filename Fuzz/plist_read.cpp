// readPlist on arbitrary bytes, both forms: only the codec's own errors may come back.
#include <cstddef>
#include <cstdint>

#include <boost/locale/encoding_utf.hpp>

#include "plistCpp/Plist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PlistValue value;
  try {
    Plist::readPlist(reinterpret_cast<const char*>(data), static_cast<int64_t>(size), value);
  } catch (const Plist::Error&) {
  } catch (const boost::locale::conv::conversion_error&) {
  }
  return 0;
}
