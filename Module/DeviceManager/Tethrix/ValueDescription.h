// The text a console line or a last error shows for a property-list value ("%@" on the
// original platform): texts as they are, numbers in decimal, booleans as 1 or 0, containers
// in the platform's bracketed form. Never throws.
#pragma once

#include <optional>
#include <string>

#include "plistCpp/PlistValue.hpp"

namespace tethrix {

std::string DescribeValue(const PlistValue& value);
// "(null)" for no value.
std::string DescribeValue(const std::optional<PlistValue>& value);

}  // namespace tethrix
