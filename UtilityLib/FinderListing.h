// Reading Finder's answer to "get items of": references such as
// "folder <name> of folder Backup of ... of startup disk", joined by ", ".
#pragma once

#include <string>
#include <vector>

// From each piece of the listing (split at every ", ") that holds both "folder" and "of", the
// text between the end of its first "folder" and its first "of", blanks and line breaks
// trimmed from both ends, in the listing's order. A piece whose first "of" comes before the
// end of its first "folder" (such as "document file x of folder ...") gives nothing.
std::vector<std::string> FinderItemNames(const std::string& listing);
