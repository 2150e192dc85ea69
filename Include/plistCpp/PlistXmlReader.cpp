// XML property lists, reading: the value tree of a parsed document, strict about what the
// writers cannot have written; the base64 decoding of data elements.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "plistCpp/Plist.hpp"
#include "plistCpp/PlistInternal.hpp"

namespace Plist {

// The decoding form the codec uses, exported with the class.
template const char* base64<char>::get(const char*, const char*,
                                       std::back_insert_iterator<PlistByteArray>, int&) const;

namespace {

bool isBlank(const char* s) {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

// Exact, case-sensitive comparison of an element name with a literal (inline: names are short).
inline bool nameIs(const char* name, const char* literal) {
  while (*literal && *name == *literal) ++name, ++literal;
  return *name == *literal;
}

bool isText(const pugi::xml_node& node) {
  const pugi::xml_node_type type = node.type();
  return type == pugi::node_pcdata || type == pugi::node_cdata;
}

// How a reading treats references in text: expanded already by the document's parser (a
// caller's document), or left in the text by readPlist's parse, which expands them here,
// strictly: the five predefined entities and character references, nothing else.
struct Reading {
  bool expand;
};

// A character a reference may name: any Unicode scalar value but U+0000 (the writer refers to
// the control characters that XML text cannot hold as they are).
bool referable(uint32_t c) { return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Appends text with its references expanded.
void appendExpanded(std::string& out, const char* text) {
  for (;;) {
    const char* amp = std::strchr(text, '&');
    if (amp == nullptr) {
      out += text;
      return;
    }
    out.append(text, amp);
    const char* name = amp + 1;
    const char* semicolon = name;
    while (*semicolon && *semicolon != ';' && *semicolon != '&' && *semicolon != '<' &&
           semicolon - name < 16)
      ++semicolon;
    if (*semicolon != ';')
      throw Error("Plist: XML reference without its ';': " +
                  std::string(amp, std::min<size_t>(std::strlen(amp), 16)));
    const std::string ref(name, semicolon);
    if (ref == "amp")
      out += '&';
    else if (ref == "lt")
      out += '<';
    else if (ref == "gt")
      out += '>';
    else if (ref == "quot")
      out += '"';
    else if (ref == "apos")
      out += '\'';
    else if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const char* digits = ref.c_str() + (hex ? 2 : 1);
      const char* last = ref.c_str() + ref.size();
      uint32_t c = 0;
      const auto result = std::from_chars(digits, last, c, hex ? 16 : 10);
      if (digits == last || result.ec != std::errc() || result.ptr != last || !referable(c))
        throw Error("Plist: XML invalid character reference &" + ref + ";");
      appendUtf8(out, c);
    } else {
      throw Error("Plist: XML unknown entity reference &" + ref + ";");
    }
    text = semicolon + 1;
  }
}

// One piece of an element's text: CDATA as it is, other text with its references expanded.
void appendPiece(std::string& out, const char* text, bool cdata, const Reading& reading) {
  if (!reading.expand || cdata)
    out += text;
  else
    appendExpanded(out, text);
}

// The text of an element: its own value (where a document parsed with parse_embed_pcdata
// keeps the first piece of text) followed by its text and CDATA children. Without copying
// when there is a single piece that holds no reference; otherwise the pieces joined into
// scratch.
const char* textOf(const pugi::xml_node& node, std::string& scratch, const Reading& reading) {
  const char* own = node.value();
  pugi::xml_node child = node.first_child();
  const char* single = nullptr;
  bool cdata = false;
  if (!child) {
    single = own;
  } else if (*own == '\0' && !child.next_sibling() && isText(child)) {
    single = child.value();
    cdata = child.type() == pugi::node_cdata;
  }
  if (single != nullptr && (cdata || !reading.expand || std::strchr(single, '&') == nullptr))
    return single;
  scratch.clear();
  if (single != nullptr) {
    appendPiece(scratch, single, cdata, reading);
    return scratch.c_str();
  }
  appendPiece(scratch, own, false, reading);
  for (; child; child = child.next_sibling())
    if (isText(child))
      appendPiece(scratch, child.value(), child.type() == pugi::node_cdata, reading);
  return scratch.c_str();
}

// The text of a string or key element, which must be UTF-8.
std::string elementText(const pugi::xml_node& node, const Reading& reading, const char* what) {
  std::string scratch;
  const char* text = textOf(node, scratch, reading);
  std::string out = text == scratch.c_str() ? std::move(scratch) : std::string(text);
  if (!validUtf8(out.data(), out.size())) detail::throwNotUtf8(what);
  return out;
}

inline bool xmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The number's text without the blanks around it.
void trimmed(const char* text, const char*& first, const char*& last) {
  first = text;
  while (xmlSpace(*first)) ++first;
  last = first + std::strlen(first);
  while (last > first && xmlSpace(last[-1])) --last;
}

[[noreturn]] void throwNumber(const char* kind, const char* first, const char* last,
                              const char* why) {
  const size_t n = std::min<size_t>(static_cast<size_t>(last - first), 40);
  throw Error(std::string("Plist: XML ") + kind + " \"" + std::string(first, n) + "\" " + why);
}

// Decimal, or hexadecimal after "0x"; an optional sign; blanks around it. Nothing else, and
// only values of the signed 64-bit range.
long long parseInteger(const char* text) {
  const char *first, *last;
  trimmed(text, first, last);
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (p < last && (*p == '-' || *p == '+')) ++p;
  int base = 10;
  if (last - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  unsigned long long magnitude = 0;
  // from_chars takes no sign of its own here: a second sign is garbage.
  const auto result = p < last && *p != '-' && *p != '+'
                          ? std::from_chars(p, last, magnitude, base)
                          : std::from_chars_result{p, std::errc::invalid_argument};
  if (result.ec == std::errc::invalid_argument || result.ptr != last)
    throwNumber("integer", first, last, "is not a number");
  const unsigned long long limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
  if (result.ec == std::errc::result_out_of_range || magnitude > limit)
    throwNumber("integer", first, last, "is outside the signed 64-bit range");
  return negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
}

// A decimal real (or inf, nan), read without the process locale; blanks around it. A value
// too small for a double reads as zero; one too large is refused.
double parseReal(const char* text) {
  const char *first, *last;
  trimmed(text, first, last);
  const bool plus = first < last && *first == '+';
  const char* p = plus ? first + 1 : first;
  double d = 0;
  // from_chars takes a '-' of its own: after a '+' it is garbage.
  const auto result = p < last && *p != '+' && !(plus && *p == '-')
                          ? std::from_chars(p, last, d)
                          : std::from_chars_result{p, std::errc::invalid_argument};
  if (result.ec == std::errc::invalid_argument || result.ptr != last)
    throwNumber("real", first, last, "is not a number");
  if (result.ec == std::errc::result_out_of_range) {
    // Underflow when the exponent is negative or no digit before the point is other than 0.
    const char* e = std::find_if(p, last, [](char c) { return c == 'e' || c == 'E'; });
    const char* digits = *p == '-' ? p + 1 : p;
    const bool tiny = (e != last && e + 1 < last && e[1] == '-') ||
                      (e == last && std::all_of(digits, std::find(digits, last, '.'),
                                                [](char c) { return c == '0'; }));
    if (!tiny) throwNumber("real", first, last, "is outside the range of a double");
    return *p == '-' ? -0.0 : 0.0;
  }
  return d;
}

PlistValue parseNode(const pugi::xml_node& node, int depth, const Reading& reading);

// Blank text that the parser keeps as the only child of an element (parse_ws_pcdata_single):
// meaningful in a string, skipped inside dict and array.
bool skippable(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata && isBlank(node.value());
}

// Text a dict or array holds in its own value (parse_embed_pcdata) stands where a text child
// would: blank text is skipped, any other text is refused as that child would be.
void checkOwnText(const pugi::xml_node& node, const char* refusal) {
  if (!isBlank(node.value())) throw Error(refusal);
}

PlistDictionary readDictionary(const pugi::xml_node& node, int depth, const Reading& reading) {
  checkOwnText(node, "Plist: XML dictionary key expected but not found");
  PlistDictionary dict;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (skippable(child)) continue;
    if (!nameIs(child.name(), "key"))
      throw Error("Plist: XML dictionary key expected but not found");
    std::string key = elementText(child, reading, "dictionary key");
    child = child.next_sibling();
    if (!child)
      throw Error("Plist: XML dictionary value expected for key " + key + "but not found");
    if (nameIs(child.name(), "key"))
      throw Error("Plist: XML dictionary value expected for key " + key +
                  "but found another key node");
    PlistValue value = parseNode(child, depth, reading);
    // The last of several equal keys wins.
    if (dict.empty() || std::prev(dict.end())->first < key)
      dict.emplace_hint(dict.end(), std::move(key), std::move(value));
    else
      dict[key] = std::move(value);
  }
  return dict;
}

PlistArray readArray(const pugi::xml_node& node, int depth, const Reading& reading) {
  checkOwnText(node, "Plist: XML unknown node type ");
  PlistArray array;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (skippable(child)) continue;
    array.push_back(parseNode(child, depth, reading));
  }
  return array;
}

[[noreturn]] void throwDate(const char* text, const char* why) {
  const size_t n = std::min<size_t>(std::strlen(text), 40);
  throw Error("Plist: XML date \"" + std::string(text, n) + "\" " + why);
}

// Only dates that both writers can write back: a year of at most four digits without a sign,
// and an instant of the years 0 to 9999 once fields beyond their range have been carried
// into the next ones (9999-12-32 is a day of the year 10000).
Date readDate(const pugi::xml_node& node, const Reading& reading) {
  std::string scratch;
  const char* text = textOf(node, scratch, reading);
  const char* year = text;
  while (std::isspace(static_cast<unsigned char>(*year))) ++year;
  size_t digits = 0;
  while (year[digits] >= '0' && year[digits] <= '9') ++digits;
  if (*year == '+' || *year == '-' || digits > 4)
    throwDate(text, "has a year with a sign or more than four digits");
  Date date;
  date.setTimeFromXMLConvention(text);
  if (date.epochSeconds < detail::kFirstDate || date.epochSeconds >= detail::kEndDate)
    throwDate(text, "lies outside the years 0 to 9999");
  return date;
}

PlistValue parseNode(const pugi::xml_node& node, int depth, const Reading& reading) {
  const char* name = node.name();
  std::string scratch;
  switch (name[0]) {
    case 'd':
      if (nameIs(name, "dict")) {
        if (depth >= detail::kMaxDepth) throw Error("Plist: XML plist nested too deeply");
        return PlistValue(readDictionary(node, depth + 1, reading));
      }
      if (nameIs(name, "data")) return PlistValue(base64Decode(textOf(node, scratch, reading)));
      if (nameIs(name, "date")) return PlistValue(readDate(node, reading));
      break;
    case 'a':
      if (nameIs(name, "array")) {
        if (depth >= detail::kMaxDepth) throw Error("Plist: XML plist nested too deeply");
        return PlistValue(readArray(node, depth + 1, reading));
      }
      break;
    case 's':
      if (nameIs(name, "string")) return PlistValue(elementText(node, reading, "text"));
      break;
    case 'i':
      if (nameIs(name, "integer")) return PlistValue(parseInteger(textOf(node, scratch, reading)));
      break;
    case 'r':
      if (nameIs(name, "real")) return PlistValue(parseReal(textOf(node, scratch, reading)));
      break;
    case 't':
      if (nameIs(name, "true")) return PlistValue(true);
      break;
    case 'f':
      if (nameIs(name, "false")) return PlistValue(false);
      break;
    default:
      break;
  }
  throw Error(std::string("Plist: XML unknown node type ") + name);
}

}  // namespace

PlistByteArray base64Decode(const char* text) {
  PlistByteArray out;
  const size_t n = std::strlen(text);
  out.reserve(n / 4 * 3);
  int state = 0;
  base64<char>().get(text, text + n, std::back_inserter(out), state);
  return out;
}

PlistValue parse(pugi::xml_node& node) { return parseNode(node, 0, Reading{false}); }

PlistDictionary parseDictionary(pugi::xml_node& node) {
  return readDictionary(node, 1, Reading{false});
}

PlistArray parseArray(pugi::xml_node& node) { return readArray(node, 1, Reading{false}); }

Date parseDate(pugi::xml_node& node) { return readDate(node, Reading{false}); }

namespace detail {

PlistValue parseDocument(pugi::xml_node& node) { return parseNode(node, 0, Reading{true}); }

}  // namespace detail

}  // namespace Plist
