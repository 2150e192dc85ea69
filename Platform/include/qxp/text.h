// The check the framework's string objects make when they are created from UTF-8 bytes.
#pragma once

#include <string_view>

namespace qxp {

// True when text is well-formed UTF-8: shortest forms only, no surrogate code points and
// nothing above U+10FFFF. An empty text is well-formed. Any thread.
bool IsValidUtf8(std::string_view text);

}  // namespace qxp
