// XML property lists over pugixml, and the codec's base64 coder.
#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "plistCpp/Plist.hpp"
#include "plistCpp/PlistInternal.hpp"

namespace Plist {
namespace {

const char _base64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value 0-63 of an alphabet character, -1 for '=', -2 for every other byte.
struct CharTypes {
    signed char type[256];
    CharTypes() {
        std::memset(type, -2, sizeof type);
        for (int i = 0; i < 64; ++i) type[static_cast<unsigned char>(_base64Chars[i])] = static_cast<signed char>(i);
        type[static_cast<unsigned char>('=')] = -1;
    }
};
const CharTypes kCharTypes;

int _getCharType(unsigned char c) { return kCharTypes.type[c]; }

// Shortest text that reads back to the same double; inf, -inf and nan.
std::string realText(double d) {
    if (std::isnan(d)) return "nan";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, result.ptr);
}

std::string integerText(long long v) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

[[noreturn]] void throwDateRange() {
    throw Error("Plist Error: Can't serialize a date outside the years 0 to 9999");
}

void writeXMLSimpleNode(pugi::xml_node& parent, const char* name, const char* text) {
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(text);
}

void writeXMLNode(pugi::xml_node& parent, const PlistValue& value, int depth);

void writeXMLDictionary(pugi::xml_node& parent, const PlistDictionary& dict, int depth) {
    pugi::xml_node node = parent.append_child("dict");
    for (const auto& entry : dict) {
        writeXMLSimpleNode(node, "key", entry.first.c_str());
        writeXMLNode(node, entry.second, depth + 1);
    }
}

void writeXMLArray(pugi::xml_node& parent, const PlistArray& array, int depth) {
    pugi::xml_node node = parent.append_child("array");
    for (const auto& element : array) writeXMLNode(node, element, depth + 1);
}

void writeXMLNode(pugi::xml_node& parent, const PlistValue& value, int depth) {
    const std::type_info& type = value.type();
    if (type == typeid(int)) {
        writeXMLSimpleNode(parent, "integer", integerText(*boost::any_cast<int>(&value)).c_str());
    } else if (type == typeid(long long)) {
        writeXMLSimpleNode(parent, "integer", integerText(*boost::any_cast<long long>(&value)).c_str());
    } else if (type == typeid(long)) {
        writeXMLSimpleNode(parent, "integer", integerText(*boost::any_cast<long>(&value)).c_str());
    } else if (type == typeid(short)) {
        writeXMLSimpleNode(parent, "integer", integerText(*boost::any_cast<short>(&value)).c_str());
    } else if (type == typeid(PlistDictionary)) {
        if (depth >= detail::kMaxDepth) detail::throwTooDeep();
        writeXMLDictionary(parent, *boost::any_cast<PlistDictionary>(&value), depth);
    } else if (type == typeid(std::string)) {
        writeXMLSimpleNode(parent, "string", boost::any_cast<std::string>(&value)->c_str());
    } else if (type == typeid(PlistArray)) {
        if (depth >= detail::kMaxDepth) detail::throwTooDeep();
        writeXMLArray(parent, *boost::any_cast<PlistArray>(&value), depth);
    } else if (type == typeid(PlistByteArray)) {
        std::string text;
        base64Encode(text, *boost::any_cast<PlistByteArray>(&value));
        writeXMLSimpleNode(parent, "data", text.c_str());
    } else if (type == typeid(double)) {
        writeXMLSimpleNode(parent, "real", realText(*boost::any_cast<double>(&value)).c_str());
    } else if (type == typeid(float)) {
        writeXMLSimpleNode(parent, "real", realText(*boost::any_cast<float>(&value)).c_str());
    } else if (type == typeid(Date)) {
        const std::string text = boost::any_cast<Date>(&value)->timeAsXMLConvention();
        if (text.empty()) throwDateRange();
        writeXMLSimpleNode(parent, "date", text.c_str());
    } else if (type == typeid(bool)) {
        parent.append_child(*boost::any_cast<bool>(&value) ? "true" : "false");
    } else {
        detail::throwCantSerialize(type);
    }
}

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

// The text of an element: its own value (where a document parsed with parse_embed_pcdata
// keeps the first piece of text) followed by its text and CDATA children. Without copying
// when there is a single piece; otherwise the pieces joined into scratch.
const char* textOf(const pugi::xml_node& node, std::string& scratch) {
    const char* own = node.value();
    pugi::xml_node child = node.first_child();
    if (!child) return own;
    if (*own == '\0' && !child.next_sibling() && isText(child)) return child.value();
    scratch.assign(own);
    for (; child; child = child.next_sibling())
        if (isText(child)) scratch += child.value();
    return scratch.c_str();
}

std::string elementText(const pugi::xml_node& node) {
    std::string scratch;
    const char* text = textOf(node, scratch);
    if (text == scratch.c_str()) return scratch;
    return std::string(text);
}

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

PlistValue parseNode(const pugi::xml_node& node, int depth);

PlistDictionary parseDictionary(const pugi::xml_node& node, int depth) {
    checkOwnText(node, "Plist: XML dictionary key expected but not found");
    PlistDictionary dict;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (skippable(child)) continue;
        if (!nameIs(child.name(), "key")) throw Error("Plist: XML dictionary key expected but not found");
        std::string key = elementText(child);
        child = child.next_sibling();
        if (!child) throw Error("Plist: XML dictionary value expected for key " + key + "but not found");
        if (nameIs(child.name(), "key"))
            throw Error("Plist: XML dictionary value expected for key " + key + "but found another key node");
        PlistValue value = parseNode(child, depth);
        // The last of several equal keys wins.
        if (dict.empty() || std::prev(dict.end())->first < key)
            dict.emplace_hint(dict.end(), std::move(key), std::move(value));
        else
            dict[key] = std::move(value);
    }
    return dict;
}

PlistArray parseArray(const pugi::xml_node& node, int depth) {
    checkOwnText(node, "Plist: XML unknown node type ");
    PlistArray array;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (skippable(child)) continue;
        array.push_back(parseNode(child, depth));
    }
    return array;
}

PlistValue parseNode(const pugi::xml_node& node, int depth) {
    const char* name = node.name();
    std::string scratch;
    switch (name[0]) {
        case 'd':
            if (nameIs(name, "dict")) {
                if (depth >= detail::kMaxDepth) throw Error("Plist: XML plist nested too deeply");
                return PlistValue(parseDictionary(node, depth + 1));
            }
            if (nameIs(name, "data")) return PlistValue(base64Decode(textOf(node, scratch)));
            if (nameIs(name, "date")) {
                Date date;
                date.setTimeFromXMLConvention(elementText(node));
                return PlistValue(date);
            }
            break;
        case 'a':
            if (nameIs(name, "array")) {
                if (depth >= detail::kMaxDepth) throw Error("Plist: XML plist nested too deeply");
                return PlistValue(parseArray(node, depth + 1));
            }
            break;
        case 's':
            if (nameIs(name, "string")) return PlistValue(elementText(node));
            break;
        case 'i':
            // Decimal only; saturates beyond the 64-bit range; 0 when nothing is read.
            if (nameIs(name, "integer"))
                return PlistValue(static_cast<long long>(std::strtoll(textOf(node, scratch), nullptr, 10)));
            break;
        case 'r':
            if (nameIs(name, "real")) return PlistValue(std::strtod(textOf(node, scratch), nullptr));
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

// Text output of the same bytes as the document's save: the escapes of XML character data
// (the predefined entities for & < >, two-digit references for control characters other
// than tab, line feed and carriage return), one tab per level, "<name />" without children.
class TextWriter {
public:
    TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter() { std::free(buf_); }

    void put(const char* s, size_t n) {
        if (n == 0) return;
        char* p = room(n);
        std::memcpy(p, s, n);
        used_ += n;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void indent(int depth) {
        char* p = room(static_cast<size_t>(depth));
        std::memset(p, '\t', static_cast<size_t>(depth));
        used_ += static_cast<size_t>(depth);
    }

    // Up to the first zero byte, as a zero-terminated string would be.
    void escaped(const char* s, size_t n) {
        const char* end = s + n;
        const char* run = s;
        for (const char* p = s; p < end; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (!kEscape.special[c]) continue;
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
                    const char ref[5] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
                    put(ref, 5);
                }
            }
        }
        put(run, static_cast<size_t>(end - run));
    }

    // One element on its own line; the space is made once for all but escaped text:
    // tabs, "<" name ">", the text, "</" name ">" and the line feed.
    void simple(int depth, const char* name, size_t nameLength, const char* text, size_t n, bool escape) {
        const size_t tabs = static_cast<size_t>(depth);
        char* p = room(tabs + 2 * nameLength + 6 + (escape ? 0 : n));
        std::memset(p, '\t', tabs);
        p += tabs;
        *p++ = '<';
        std::memcpy(p, name, nameLength);
        p += nameLength;
        *p++ = '>';
        if (escape) {
            used_ = static_cast<size_t>(p - buf_);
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
        used_ = static_cast<size_t>(p - buf_);
    }

    void empty(int depth, const char* name) {
        indent(depth);
        put('<');
        put(name);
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
                if (!detail::formatXMLDate(detail::held<Date>(value).epochSeconds, buf)) throwDateRange();
                return simple(depth, "date", 4, buf, 20, false);
            case detail::Held::ByteArray:
                base64Encode(scratch_, detail::held<PlistByteArray>(value));
                return simple(depth, "data", 4, scratch_.data(), scratch_.size(), false);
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

    // Appends what was written to out.
    void deliver(std::vector<char>& out) const { out.insert(out.end(), buf_, buf_ + used_); }

private:
    void real(int depth, double d) {
        char buf[64];
        size_t n;
        if (std::isnan(d)) {
            std::memcpy(buf, "nan", 3);
            n = 3;
        } else {
            n = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, d).ptr - buf);
        }
        simple(depth, "real", 4, buf, n, false);
    }

    void integer(int depth, long long v) {
        char buf[32];
        const auto result = std::to_chars(buf, buf + sizeof buf, v);
        simple(depth, "integer", 7, buf, static_cast<size_t>(result.ptr - buf), false);
    }

    // Space for n more bytes at the end of what is written. The buffer grows geometrically
    // through realloc, which moves a large block by remapping its pages instead of copying
    // them, and is copied once, at its final size, into the caller's vector.
    char* room(size_t n) {
        if (n > cap_ - used_) grow(n);
        return buf_ + used_;
    }
    void grow(size_t n) {
        const size_t cap = std::max(cap_ * 2, used_ + n + 65536);
        char* p = static_cast<char*>(std::realloc(buf_, cap));
        if (p == nullptr) throw std::bad_alloc();
        buf_ = p;
        cap_ = cap;
    }

    struct EscapeTable {
        bool special[256];
        EscapeTable() {
            for (int c = 0; c < 256; ++c)
                special[c] = (c < 32 && c != '\t' && c != '\n' && c != '\r') || c == '&' || c == '<' || c == '>';
        }
    };
    static const EscapeTable kEscape;

    char* buf_ = nullptr;
    size_t cap_ = 0;
    size_t used_ = 0;
    std::string scratch_;
};

const TextWriter::EscapeTable TextWriter::kEscape;

}  // namespace

void base64Encode(std::string& target, const PlistByteArray& bytes) {
    target.clear();
    const size_t n = bytes.size();
    target.reserve(n / 3 * 4 + n / 54 + 4);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    int groups = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        const char group[4] = {_base64Chars[v >> 18], _base64Chars[(v >> 12) & 63],
                               _base64Chars[(v >> 6) & 63], _base64Chars[v & 63]};
        target.append(group, 4);
        // A line feed after every 18th group: lines of 72 characters.
        if (groups == 17) {
            target.push_back('\n');
            groups = 0;
        } else {
            ++groups;
        }
    }
    if (n - i == 1) {
        const uint32_t v = p[i] << 16;
        target.push_back(_base64Chars[v >> 18]);
        target.push_back(_base64Chars[(v >> 12) & 63]);
        target.append("==");
    } else if (n - i == 2) {
        const uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
        target.push_back(_base64Chars[v >> 18]);
        target.push_back(_base64Chars[(v >> 12) & 63]);
        target.push_back(_base64Chars[(v >> 6) & 63]);
        target.push_back('=');
    }
}

PlistByteArray base64Decode(const char* text) {
    PlistByteArray out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    out.reserve(std::strlen(text) / 4 * 3);
    for (;;) {
        int group[4];
        int n = 0;
        while (n < 4) {
            const unsigned char c = *p;
            if (c == 0) return out;  // a partial group without padding gives nothing
            ++p;
            const int type = _getCharType(c);
            if (type == -2) continue;
            if (type == -1) {
                // Padding ends the text: two characters give one byte, three give two.
                if (n >= 2) out.push_back(static_cast<char>((group[0] << 2) | (group[1] >> 4)));
                if (n == 3) out.push_back(static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2)));
                return out;
            }
            group[n++] = type;
        }
        out.push_back(static_cast<char>((group[0] << 2) | (group[1] >> 4)));
        out.push_back(static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2)));
        out.push_back(static_cast<char>(((group[2] & 3) << 6) | group[3]));
    }
}

void writePlistXML(pugi::xml_document& document, const PlistValue& value) {
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    document.append_child(pugi::node_doctype)
        .set_value("plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
    pugi::xml_node plist = document.append_child("plist");
    plist.append_attribute("version") = "1.0";
    writeXMLNode(plist, value, 0);
}

PlistValue parse(pugi::xml_node& node) { return parseNode(node, 0); }

namespace detail {

void writeXMLText(std::vector<char>& out, const PlistValue& value) {
    static const char head[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    TextWriter writer;
    writer.put(head, sizeof head - 1);
    writer.node(value, 1);
    writer.put("</plist>\n", 9);
    writer.deliver(out);
}

}  // namespace detail

}  // namespace Plist
