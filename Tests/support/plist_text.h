// A property-list value's XML text, for comparing whole trees (types included) in tests.
#pragma once

#include <string>
#include <vector>

#include "plistCpp/Plist.hpp"

namespace qxtest {

inline std::string Xml(const PlistValue& value) {
  std::vector<char> xml;
  Plist::writePlistXML(xml, value);
  return std::string(xml.begin(), xml.end());
}

}  // namespace qxtest
