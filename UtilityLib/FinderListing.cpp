#include "FinderListing.h"

namespace {

const char kFolder[] = "folder";
constexpr size_t kFolderLength = sizeof kFolder - 1;

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::vector<std::string> FinderItemNames(const std::string& listing) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t separator = listing.find(", ", start);
    const std::string piece = listing.substr(
        start, separator == std::string::npos ? std::string::npos : separator - start);
    const size_t folder = piece.find(kFolder);
    const size_t of = piece.find("of");
    if (folder != std::string::npos && of != std::string::npos && of >= folder + kFolderLength) {
      names.push_back(Trimmed(piece.substr(folder + kFolderLength, of - folder - kFolderLength)));
    }
    if (separator == std::string::npos) break;
    start = separator + 2;
  }
  return names;
}
