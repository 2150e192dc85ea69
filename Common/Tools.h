// Tools: free functions the library exports for the application and the sibling modules.
#pragma once

#include <string>

// The running system's version text followed directly by its name ("6.1.0-18-amd64Linux"),
// or by "," when the system gives no name; "" when it gives no version text.
std::string GetOSXVersion();

namespace Tools {

// GetOSXVersion()'s text; logs it once per call as "[QXINFO]:" followed by the text.
std::string GetSystemInfoQX();

}  // namespace Tools
