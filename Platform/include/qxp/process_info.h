// Facts about the running process and the machine, as the original platform's bundle,
// process-information and host functions give them.
#pragma once

#include <optional>
#include <string>

namespace qxp {

// Full path of the running executable (/proc/self/exe on Linux); "" when it cannot be read.
std::string ExecutablePath();

// The application's bundle folder, without a trailing slash: the folder two levels above
// the executable's folder when that folder ends in "Contents/MacOS", else the executable's
// folder itself; "" when the executable path is unknown or has no '/'; "/" when the
// folder is the root.
std::string BundleFolder();

// The folder of the loaded qxdriver library itself (where the installed library lives), without
// a trailing slash; "" when it cannot be told. Installed data is found relative to it.
std::string LibraryFolder();

// The user's home folder: HOME when set and not empty, else the password database's entry
// for the real user id; "" when neither is known.
std::string HomeFolder();

// The login name of the real user id (password database, then LOGNAME/USER); "" when unknown.
std::string LoginName();

// The operating system's version text (uname's release, e.g. "6.1.0-18-amd64") and its
// name (uname's sysname, e.g. "Linux"); nullopt when the system does not say.
std::optional<std::string> OsVersionString();
std::optional<std::string> OsName();

}  // namespace qxp
