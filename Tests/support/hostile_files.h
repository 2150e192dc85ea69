// Files that once crashed or hung the readers of outside input, made at test time.
#pragma once

#include <cstdint>
#include <string>

namespace qxtest {

// A binary property list of `levels` nested arrays, each holding the next (9 bytes a
// level): a reader that recurses once per level without a bound overflows its stack.
inline std::string NestedBinaryPlist(uint32_t levels) {
  auto big = [](std::string& out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  std::string image = "bplist00";
  std::string table;
  for (uint32_t i = 0; i < levels; ++i) {
    big(table, image.size(), 4);
    if (i + 1 < levels) {
      image += '\xA1';  // an array of one reference
      big(image, i + 1, 4);
    } else {
      image += '\xA0';  // the innermost array is empty
    }
  }
  const uint64_t tableStart = image.size();
  image += table;
  image += std::string(6, '\0');
  image += '\x04';  // offset width
  image += '\x04';  // reference width
  big(image, levels, 8);
  big(image, 0, 8);  // the top object
  big(image, tableStart, 8);
  return image;
}

// XML whose `levels` nested elements follow as many closing tags at the top level: TinyXML
// reads those as unknown nodes and then recurses once per element, while a count of tags
// that lets closing tags lower it sees no nesting at all.
inline std::string StrayClosingTagsThenNesting(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "</x>";
  for (int i = 0; i < levels; ++i) text += "<e>";
  return text;
}

}  // namespace qxtest
