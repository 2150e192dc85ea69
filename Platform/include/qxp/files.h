// File-system calls that POSIX lacks.
#pragma once

#include <string>

namespace qxp {

// Renames `from` to `to` only when nothing stands at `to`, atomically: an entry that appears
// at `to` meanwhile is never replaced. True on success; false with errno set otherwise
// (EEXIST when something stands at `to`, EXDEV across volumes, as rename gives). Any thread.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace qxp
