// Case-insensitive text comparison, as the framework's string objects compare texts when
// told to ignore case.
#pragma once

#include <string>
#include <string_view>

namespace qxp {

// The text with every character mapped to lower case (Unicode simple mapping). Bytes that are
// not well-formed UTF-8 are kept as they are. Any thread.
std::string FoldCase(std::string_view text);

// -1, 0 or 1: the order of the two texts' folded forms, by code point. Any thread.
int CaseInsensitiveCompare(std::string_view a, std::string_view b);

}  // namespace qxp
