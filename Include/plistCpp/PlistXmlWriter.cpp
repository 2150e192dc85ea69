// XML property lists, writing: the pugixml document of a value tree, and the same document's
// saved text written straight into a buffer; the base64 encoding of data elements.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "plistCpp/Plist.hpp"
#include "plistCpp/PlistInternal.hpp"

namespace Plist {

// The coder's table, and the encoding form the codec uses, exported with the class.
template class base64<char>;
template PlistByteArray::const_iterator base64<char>::put(PlistByteArray::const_iterator,
                                                          PlistByteArray::const_iterator,
                                                          std::back_insert_iterator<std::string>,
                                                          int&, base64<char>::lf) const;

namespace {

// The shortest text that reads back to the same double; "nan", "inf" and "-inf". Returns its
// length.
size_t realChars(double d, char* buf) {
  if (std::isnan(d)) {
    std::memcpy(buf, "nan", 3);
    return 3;
  }
  return static_cast<size_t>(std::to_chars(buf, buf + 32, d).ptr - buf);
}

size_t integerChars(long long v, char* buf) {
  return static_cast<size_t>(std::to_chars(buf, buf + 32, v).ptr - buf);
}

[[noreturn]] void throwNotText() {
  throw Error("Plist Error: Can't serialize text that is not valid UTF-8");
}

// Text up to its first zero byte (what a zero-terminated string holds), checked to be UTF-8.
const char* checkedText(const std::string& text) {
  if (!validUtf8(text.c_str(), std::strlen(text.c_str()))) throwNotText();
  return text.c_str();
}

void appendTextElement(pugi::xml_node& parent, const char* name, const char* text) {
  parent.append_child(name).append_child(pugi::node_pcdata).set_value(text);
}

void writeNode(pugi::xml_node& parent, const PlistValue& value, int depth);

void writeDictionary(pugi::xml_node& parent, const PlistDictionary& dict, int depth) {
  if (depth >= detail::kMaxDepth) detail::throwTooDeep();
  pugi::xml_node node = parent.append_child("dict");
  for (const auto& entry : dict) {
    appendTextElement(node, "key", checkedText(entry.first));
    writeNode(node, entry.second, depth + 1);
  }
}

void writeArray(pugi::xml_node& parent, const PlistArray& array, int depth) {
  if (depth >= detail::kMaxDepth) detail::throwTooDeep();
  pugi::xml_node node = parent.append_child("array");
  for (const auto& element : array) writeNode(node, element, depth + 1);
}

void writeNode(pugi::xml_node& parent, const PlistValue& value, int depth) {
  const std::type_info& type = value.type();
  switch (detail::heldKind(type)) {
    case detail::Held::Int:
      return writeXMLSimpleNode<int>(parent, "integer", value);
    case detail::Held::LongLong:
      return writeXMLSimpleNode<long long>(parent, "integer", value);
    case detail::Held::Long:
      return writeXMLSimpleNode<long>(parent, "integer", value);
    case detail::Held::Short:
      return writeXMLSimpleNode<short>(parent, "integer", value);
    case detail::Held::Dictionary:
      return writeDictionary(parent, detail::held<PlistDictionary>(value), depth);
    case detail::Held::String:
      return writeXMLSimpleNode<std::string>(parent, "string", value);
    case detail::Held::Array:
      return writeArray(parent, detail::held<PlistArray>(value), depth);
    case detail::Held::ByteArray: {
      std::string text;
      base64Encode(text, detail::held<PlistByteArray>(value));
      return appendTextElement(parent, "data", text.c_str());
    }
    case detail::Held::Double:
      return writeXMLSimpleNode<double>(parent, "real", value);
    case detail::Held::Float:
      return writeXMLSimpleNode<float>(parent, "real", value);
    case detail::Held::Date: {
      const std::string text = detail::held<Date>(value).timeAsXMLConvention();
      if (text.empty()) detail::throwDateRange();
      return appendTextElement(parent, "date", text.c_str());
    }
    case detail::Held::Bool:
      parent.append_child(detail::held<bool>(value) ? "true" : "false");
      return;
    case detail::Held::Other:
      break;
  }
  detail::throwCantSerialize(type);
}

// Text output of the same bytes as the document's save: the escapes of XML character data
// (the predefined entities for & < >, two-digit references for control characters other
// than tab, line feed and carriage return), one tab per level, "<name />" without children.
// It runs twice: estimating (Write false: an upper bound of the size for all but escaped text,
// without reading any text or number) and then writing into the final buffer, reserved at
// that size, so that its pages are faulted in once and nothing is copied afterwards.
struct EscapeTable {
  bool special[256];
  EscapeTable() {
    for (int c = 0; c < 256; ++c)
      special[c] = (c < 32 && c != '\t' && c != '\n' && c != '\r') || c == '&' || c == '<' ||
                   c == '>' || c >= 0x80;
  }
};
const EscapeTable kEscape;

// Characters of the base64 text of n bytes: four per group, a line feed after every 18th
// full group.
size_t base64Length(size_t n) { return (n + 2) / 3 * 4 + n / 3 / 18; }

template <bool Write>
class TextWriter {
 public:
  explicit TextWriter(std::vector<char>* out = nullptr) : out_(out) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  size_t size() const { return used_; }

  void put(const char* s, size_t n) {
    if constexpr (Write) {
      if (n != 0) std::memcpy(room(n), s, n);
    }
    used_ += n;
  }

  // Each value's longest text of a number: a 64-bit integer, the shortest text of a double.
  static constexpr size_t kIntegerChars = 20, kRealChars = 24, kDateChars = 20;

  void document(const PlistValue& value) {
    static const char head[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    put(head, sizeof head - 1);
    node(value, 1);
    put("</plist>\n", 9);
  }

 private:
  void indent(int depth) {
    if constexpr (Write)
      std::memset(room(static_cast<size_t>(depth)), '\t', static_cast<size_t>(depth));
    used_ += static_cast<size_t>(depth);
  }

  // Up to the first zero byte, as a zero-terminated string would be; refuses text that is
  // not valid UTF-8.
  void escaped(const char* s, size_t n) {
    const char* end = s + n;
    const char* run = s;
    for (const char* p = s; p < end; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (!kEscape.special[c]) continue;
      if (c >= 0x80) {
        // Written as they are once checked: readers refuse text that is not UTF-8.
        const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
        uint32_t character;
        if (!nextUtf8(q, reinterpret_cast<const unsigned char*>(end), character)) throwNotText();
        p = reinterpret_cast<const char*>(q) - 1;
        continue;
      }
      put(run, static_cast<size_t>(p - run));
      run = p + 1;
      switch (c) {
        case 0:
          return;
        case '&':
          put("&amp;", 5);
          break;
        case '<':
          put("&lt;", 4);
          break;
        case '>':
          put("&gt;", 4);
          break;
        default: {
          const char ref[5] = {'&', '#', static_cast<char>('0' + c / 10),
                               static_cast<char>('0' + c % 10), ';'};
          put(ref, 5);
        }
      }
    }
    put(run, static_cast<size_t>(end - run));
  }

  // One element on its own line: tabs, "<" name ">", the text, "</" name ">", a line feed.
  void simple(int depth, const char* name, size_t nameLength, const char* text, size_t n,
              bool escape) {
    const size_t tabs = static_cast<size_t>(depth);
    if constexpr (!Write) {
      (void)text, (void)escape;
      used_ += tabs + 2 * nameLength + 6 + n;
      return;
    } else {
      // The fixed parts (and unescaped text) in one piece of room each.
      char* p = room(tabs + 2 * nameLength + 6 + (escape ? 0 : n));
      std::memset(p, '\t', tabs);
      p += tabs;
      *p++ = '<';
      std::memcpy(p, name, nameLength);
      p += nameLength;
      *p++ = '>';
      if (escape) {
        used_ = static_cast<size_t>(p - out_->data());
        escaped(text, n);
        p = room(nameLength + 4);
      } else if (n != 0) {
        std::memcpy(p, text, n);
        p += n;
      }
      *p++ = '<';
      *p++ = '/';
      std::memcpy(p, name, nameLength);
      p += nameLength;
      *p++ = '>';
      *p++ = '\n';
      used_ = static_cast<size_t>(p - out_->data());
    }
  }

  void empty(int depth, const char* name) {
    indent(depth);
    put("<", 1);
    put(name, std::strlen(name));
    put(" />\n", 4);
  }

  void node(const PlistValue& value, int depth) {
    const std::type_info& type = value.type();
    char buf[64];
    switch (detail::heldKind(type)) {
      case detail::Held::Dictionary: {
        if (depth > detail::kMaxDepth) detail::throwTooDeep();
        const auto& dict = detail::held<PlistDictionary>(value);
        if (dict.empty()) return empty(depth, "dict");
        indent(depth);
        put("<dict>\n", 7);
        for (const auto& entry : dict) {
          simple(depth + 1, "key", 3, entry.first.data(), entry.first.size(), true);
          node(entry.second, depth + 1);
        }
        indent(depth);
        put("</dict>\n", 8);
        return;
      }
      case detail::Held::String: {
        const auto& s = detail::held<std::string>(value);
        return simple(depth, "string", 6, s.data(), s.size(), true);
      }
      case detail::Held::LongLong:
        return integer(depth, detail::held<long long>(value));
      case detail::Held::Bool:
        return empty(depth, detail::held<bool>(value) ? "true" : "false");
      case detail::Held::Date:
        if constexpr (!Write) return simple(depth, "date", 4, nullptr, kDateChars, false);
        if (!detail::formatXMLDate(detail::held<Date>(value).epochSeconds, buf))
          detail::throwDateRange();
        return simple(depth, "date", 4, buf, 20, false);
      case detail::Held::ByteArray: {
        const auto& bytes = detail::held<PlistByteArray>(value);
        if constexpr (Write) {
          base64Encode(scratch_, bytes);
          return simple(depth, "data", 4, scratch_.data(), scratch_.size(), false);
        } else {
          return simple(depth, "data", 4, nullptr, base64Length(bytes.size()), false);
        }
      }
      case detail::Held::Double:
        return real(depth, detail::held<double>(value));
      case detail::Held::Float:
        return real(depth, static_cast<double>(detail::held<float>(value)));
      case detail::Held::Array: {
        if (depth > detail::kMaxDepth) detail::throwTooDeep();
        const auto& array = detail::held<PlistArray>(value);
        if (array.empty()) return empty(depth, "array");
        indent(depth);
        put("<array>\n", 8);
        for (const auto& element : array) node(element, depth + 1);
        indent(depth);
        put("</array>\n", 9);
        return;
      }
      case detail::Held::Int:
        return integer(depth, detail::held<int>(value));
      case detail::Held::Long:
        return integer(depth, detail::held<long>(value));
      case detail::Held::Short:
        return integer(depth, detail::held<short>(value));
      case detail::Held::Other:
        break;
    }
    detail::throwCantSerialize(type);
  }

  void real(int depth, double d) {
    if constexpr (!Write) return simple(depth, "real", 4, nullptr, kRealChars, false);
    char buf[32];
    simple(depth, "real", 4, buf, realChars(d, buf), false);
  }

  void integer(int depth, long long v) {
    if constexpr (!Write) return simple(depth, "integer", 7, nullptr, kIntegerChars, false);
    char buf[32];
    simple(depth, "integer", 7, buf, integerChars(v, buf), false);
  }

  // Space for n more bytes at the end of what is written, inside the buffer made at the
  // estimated size (escaped text beyond it grows the buffer geometrically).
  char* room(size_t n) {
    if (used_ + n > out_->size()) out_->resize(std::max(2 * out_->size(), used_ + n));
    return out_->data() + used_;
  }

  std::vector<char>* out_;
  size_t used_ = 0;
  std::string scratch_;
};

}  // namespace

template <typename T>
std::string stringFromValue(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else {
    char buf[32];
    if constexpr (std::is_floating_point_v<T>)
      return std::string(buf, realChars(static_cast<double>(value), buf));
    else
      return std::string(buf, integerChars(static_cast<long long>(value), buf));
  }
}

template <typename T>
void writeXMLSimpleNode(pugi::xml_node& node, const char* name, const PlistValue& obj) {
  const T& value = *boost::any_cast<T>(&obj);
  if constexpr (std::is_same_v<T, std::string>)
    appendTextElement(node, name, checkedText(value));
  else
    appendTextElement(node, name, stringFromValue(value).c_str());
}

template void writeXMLSimpleNode<int>(pugi::xml_node&, const char*, const PlistValue&);
template void writeXMLSimpleNode<long long>(pugi::xml_node&, const char*, const PlistValue&);
template void writeXMLSimpleNode<long>(pugi::xml_node&, const char*, const PlistValue&);
template void writeXMLSimpleNode<short>(pugi::xml_node&, const char*, const PlistValue&);
template void writeXMLSimpleNode<std::string>(pugi::xml_node&, const char*, const PlistValue&);
template void writeXMLSimpleNode<double>(pugi::xml_node&, const char*, const PlistValue&);
template void writeXMLSimpleNode<float>(pugi::xml_node&, const char*, const PlistValue&);
template std::string stringFromValue<int>(const int&);
template std::string stringFromValue<long long>(const long long&);
template std::string stringFromValue<long>(const long&);
template std::string stringFromValue<short>(const short&);
template std::string stringFromValue<std::string>(const std::string&);
template std::string stringFromValue<double>(const double&);
template std::string stringFromValue<float>(const float&);

void writeXMLNode(pugi::xml_node& node, const PlistValue& obj) { writeNode(node, obj, 0); }

void writeXMLDictionary(pugi::xml_node& node, const PlistDictionary& message) {
  writeDictionary(node, message, 0);
}

void writeXMLArray(pugi::xml_node& node, const PlistArray& array) { writeArray(node, array, 0); }

void base64Encode(std::string& target, const PlistByteArray& bytes) {
  target.clear();
  const size_t n = bytes.size();
  target.reserve(n / 3 * 4 + n / 54 + 4);
  int state = 0;
  base64<char>().put(bytes.begin(), bytes.end(), std::back_inserter(target), state,
                     base64<char>::lf());
}
void writePlistXML(pugi::xml_document& document, const PlistValue& value) {
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  document.append_child(pugi::node_doctype)
      .set_value(
          "plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
  pugi::xml_node plist = document.append_child("plist");
  plist.append_attribute("version") = "1.0";
  writeNode(plist, value, 0);
}

namespace detail {

void writeXMLText(std::vector<char>& out, const PlistValue& value) {
  TextWriter<false> estimate;
  estimate.document(value);
  std::vector<char> text(estimate.size());
  TextWriter<true> writer(&text);
  writer.document(value);
  text.resize(writer.size());
  out.swap(text);
}

}  // namespace detail

}  // namespace Plist
