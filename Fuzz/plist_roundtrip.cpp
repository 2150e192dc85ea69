// Whatever reads must write in both forms and read back to the same tree: exactly through the
// binary form, and through XML up to what XML text cannot hold (text after a zero byte,
// carriage returns, the bits of a NaN). The readers take only dates that both writers write.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <boost/locale/encoding_utf.hpp>

#include "plist_compare.hpp"

using namespace fuzzplist;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PlistValue value;
  try {
    Plist::readPlist(reinterpret_cast<const char*>(data), static_cast<int64_t>(size), value);
  } catch (const Plist::Error&) {
    return 0;
  } catch (const boost::locale::conv::conversion_error&) {
    return 0;
  }

  std::vector<char> binary;
  Plist::writePlistBinary(binary, value);
  PlistValue back;
  Plist::readPlist(binary.data(), static_cast<int64_t>(binary.size()), back);
  check(same(expected(value, Form::Binary), back), "binary");

  std::vector<char> xml;
  Plist::writePlistXML(xml, value);
  PlistValue fromXml;
  Plist::readPlist(xml.data(), static_cast<int64_t>(xml.size()), fromXml);
  check(same(expected(value, Form::Xml), fromXml), "xml");
  return 0;
}
