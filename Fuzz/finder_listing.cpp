// Finder's listing as outside input: any bytes give names that are trimmed pieces of the
// listing, and a listing written from names (those a listing can carry) reads back as them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FinderListing.h"

namespace {

const char kBlanks[] = " \t\r\n\v\f";

bool Trimmed(const std::string& name) {
  return name.empty() ||
         (name.find_first_of(kBlanks) != 0 && name.find_last_of(kBlanks) != name.size() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t pieces = 1;
  for (size_t at = input.find(", "); at != std::string::npos; at = input.find(", ", at + 2))
    ++pieces;
  const std::vector<std::string> names = FinderItemNames(input);
  if (names.size() > pieces) std::abort();
  size_t bytes = 0;
  for (const std::string& name : names) {
    if (!Trimmed(name) || input.find(name) == std::string::npos) std::abort();
    bytes += name.size();
  }
  if (bytes > input.size()) std::abort();

  // The input's NUL-separated parts as backup names, written as Finder would list them.
  std::vector<std::string> written;
  std::string listing;
  size_t start = 0;
  for (;;) {
    const size_t end = input.find('\0', start);
    const std::string name =
        input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A name holding "of" or "," would end its reference early; blanks around it are trimmed.
    if (name.find("of") == std::string::npos && name.find(',') == std::string::npos &&
        Trimmed(name)) {
      if (!written.empty()) listing += ", ";
      listing += "folder " + name + " of folder Backup of folder MobileSync of startup disk";
      written.push_back(name);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!written.empty() && FinderItemNames(listing + "\n") != written) std::abort();
  return 0;
}
