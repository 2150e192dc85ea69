// How deep TinyXML nests while it parses a settings file. Its parser recurses once per element
// level, and frees the tree recursively too, so a file goes to it only when this depth is
// small. The walk follows TinyXML 2.6's parser step by step, without recursing: what it passes
// over as text, comments, CDATA, declarations, unknown nodes ("<!DOCTYPE", "<?pi", a closing
// tag at the top level) and attribute values, where a UTF-8 character takes the bytes after
// its lead byte with it (a '<' or a quote included), which closing tag ends an element, and
// where an error ends the parse. It uses the same C library character tests and the same
// TinyXML settings (the UTF-8 lead-byte table, white-space condensing), so it meets every
// element start that TinyXML meets. It stops only where TinyXML certainly stops; where it goes
// on and TinyXML does not (a repeated attribute), it can only count more.
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "BackupScanInternal.h"

namespace backup_scan {
namespace {

class NestingWalk {
 public:
  // `utf8Declaration`: the encoding taken when the first declaration at the top level names
  // its encoding with an entity (TinyXML expands it); the caller then tries both.
  NestingWalk(const std::string& text, bool utf8Declaration, int limit)
      : text_(text), utf8Declaration_(utf8Declaration), limit_(limit) {}

  // The deepest nesting, or limit + 1 once it goes beyond the limit.
  int Run() {
    Document();
    return over_ ? limit_ + 1 : deepest_;
  }

  // Whether the walk took the encoding given to the constructor.
  bool TookTheGivenEncoding() const { return tookGiven_; }

 private:
  enum class Node { Declaration, Comment, CData, Unknown, Element };

  // The byte at i; a zero byte at the text's end and beyond (TinyXML stops at the first).
  unsigned char At(size_t i) const {
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0;
  }

  static bool IsWhiteSpace(unsigned char c) { return std::isspace(c) || c == '\n' || c == '\r'; }
  // Every byte from 127 up counts as a letter.
  static bool IsAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 : true; }
  static bool IsAlphaNum(unsigned char c) { return c < 127 ? std::isalnum(c) != 0 : true; }

  // TinyXML's case folding: of a char widened to int; in UTF-8 only below 128.
  int Lower(char c) const {
    const int v = c;
    return !utf8_ || v < 128 ? std::tolower(v) : v;
  }

  // Whether the text at p begins with tag (TinyXML's StringEqual).
  bool StartsWith(size_t p, const char* tag, bool ignoreCase = false) const {
    if (At(p) == 0) return false;
    for (; *tag != '\0'; ++p, ++tag) {
      const unsigned char c = At(p);
      if (c == 0) return false;
      if (ignoreCase ? Lower(static_cast<char>(c)) != Lower(*tag)
                     : c != static_cast<unsigned char>(*tag)) {
        return false;
      }
    }
    return true;
  }

  // White space; in UTF-8 also the byte-order mark and the two non-characters U+FFFE, U+FFFF.
  size_t Skip(size_t p) const {
    while (At(p) != 0) {
      if (utf8_ && At(p) == 0xEF &&
          ((At(p + 1) == 0xBB && At(p + 2) == 0xBF) ||
           (At(p + 1) == 0xBF && (At(p + 2) == 0xBE || At(p + 2) == 0xBF)))) {
        p += 3;
      } else if (IsWhiteSpace(At(p))) {
        ++p;
      } else {
        break;
      }
    }
    return p;
  }

  // Past one character of text: in UTF-8 as many bytes as its lead byte claims, whatever they
  // are. An entity ("&amp;", "&#60;") counts byte by byte: it holds only letters, digits, '#'
  // and ';', and TinyXML ends at the same ';' or stops at a malformed one.
  size_t Char(size_t p) const {
    if (!utf8_) return p + 1;
    const int length = TiXmlBase::utf8ByteTable[At(p)];
    return p + (length > 0 ? static_cast<size_t>(length) : 1);
  }

  std::optional<size_t> Name(size_t p) const {
    if (!IsAlpha(At(p)) && At(p) != '_') return std::nullopt;
    while (At(p) != 0 &&
           (IsAlphaNum(At(p)) || At(p) == '_' || At(p) == '-' || At(p) == '.' || At(p) == ':'))
      ++p;
    return p;
  }

  // name = value, the value in quotes (read as text) or up to white space, '/' or '>'. `value`
  // (when given) receives the value as TinyXML keeps it, or nullopt when it holds an entity.
  std::optional<size_t> Attribute(size_t p, std::optional<std::string>* value = nullptr) const {
    p = Skip(p);
    std::optional<size_t> name = Name(p);
    if (!name || At(*name) == 0) return std::nullopt;
    p = Skip(*name);
    if (At(p) != '=') return std::nullopt;
    p = Skip(p + 1);
    const unsigned char quote = At(p);
    if (quote == 0) return std::nullopt;
    const size_t start = p;
    if (quote == '\'' || quote == '"') {
      for (++p; At(p) != 0 && At(p) != quote;) p = Char(p);
      if (At(p) == 0 || At(p + 1) == 0) return std::nullopt;
      if (value != nullptr) {
        const std::string raw = text_.substr(start + 1, p - start - 1);
        *value =
            raw.find('&') == std::string::npos ? std::optional<std::string>(raw) : std::nullopt;
      }
      return p + 1;
    }
    for (; At(p) != 0 && !IsWhiteSpace(At(p)) && At(p) != '/' && At(p) != '>'; ++p) {
      if (At(p) == '\'' || At(p) == '"') return std::nullopt;
    }
    if (value != nullptr) *value = text_.substr(start, p - start);  // no entities here
    return p;
  }

  // The encoding that a declaration's encoding value chooses: UTF-8 for none, an empty one and
  // one that begins with "UTF-8" or "UTF8" in any case; else a legacy one.
  bool ChoosesUtf8(const std::string& encoding) const {
    auto begins = [&](const char* prefix) {
      size_t i = 0;
      for (; prefix[i] != '\0'; ++i) {
        if (i >= encoding.size() || Lower(encoding[i]) != Lower(prefix[i])) return false;
      }
      return true;
    };
    return encoding.empty() || begins("UTF-8") || begins("UTF8");
  }

  // What a '<' at p starts (TinyXML's Identify); nullopt where no '<' follows the white space.
  std::optional<Node> Identify(size_t p) const {
    if (At(p) != '<') return std::nullopt;
    if (StartsWith(p, "<?xml", true)) return Node::Declaration;
    if (StartsWith(p, "<!--")) return Node::Comment;
    if (StartsWith(p, "<![CDATA[")) return Node::CData;
    if (StartsWith(p, "<!")) return Node::Unknown;
    if (IsAlpha(At(p + 1)) || At(p + 1) == '_') return Node::Element;
    return Node::Unknown;
  }

  // A node other than an element, from its '<'; the position after it. A declaration's
  // encoding value goes to `encoding` (nullopt when it holds an entity).
  std::optional<size_t> Leaf(Node node, size_t p,
                             std::optional<std::string>* encoding = nullptr) const {
    switch (node) {
      case Node::Declaration:
        // Up to the first '>' outside the values of version, encoding and standalone.
        if (encoding != nullptr) *encoding = std::string();
        for (p += 5; At(p) != 0;) {
          if (At(p) == '>') return p + 1;
          p = Skip(p);
          if (At(p) == 0) return std::nullopt;
          const bool isEncoding = StartsWith(p, "encoding", true);
          if (isEncoding || StartsWith(p, "version", true) || StartsWith(p, "standalone", true)) {
            std::optional<size_t> next = Attribute(p, isEncoding ? encoding : nullptr);
            if (!next) return std::nullopt;
            p = *next;
          } else {
            while (At(p) != 0 && At(p) != '>' && !IsWhiteSpace(At(p))) ++p;
          }
        }
        return std::nullopt;
      case Node::Comment:
        for (p += 4; At(p) != 0 && !StartsWith(p, "-->");) ++p;
        return At(p) != 0 ? p + 3 : p;
      case Node::CData:
        for (p += 9; At(p) != 0 && !StartsWith(p, "]]>");) ++p;
        if (At(p) == 0 || At(p + 3) == 0) return std::nullopt;
        return p + 3;
      case Node::Unknown:
        for (++p; At(p) != 0 && At(p) != '>';) ++p;
        return At(p) == '>' ? p + 1 : p;
      case Node::Element:
        break;
    }
    return std::nullopt;
  }

  // Text inside an element up to the next '<' that starts a character; nullopt when none does.
  std::optional<size_t> Text(size_t p) const {
    if (TiXmlBase::IsWhiteSpaceCondensed()) p = Skip(p);
    while (At(p) != 0 && At(p) != '<') {
      p = TiXmlBase::IsWhiteSpaceCondensed() && IsWhiteSpace(At(p)) ? p + 1 : Char(p);
    }
    if (At(p) == 0 || At(p + 1) == 0) return std::nullopt;
    return p;
  }

  // Counts an element starting at the current depth + 1.
  bool Enter(size_t depth) {
    if (static_cast<int>(depth) > limit_) {
      over_ = true;
      return false;
    }
    if (static_cast<int>(depth) > deepest_) deepest_ = static_cast<int>(depth);
    return true;
  }

  struct StartTag {
    size_t end;  // after its '>'
    bool empty;  // "/>": no content, no closing tag
    size_t nameStart;
    size_t nameLength;
  };

  // The start tag at p ('<' and a name-start byte): name, attributes, then "/>" or ">".
  std::optional<StartTag> Start(size_t p) const {
    p = Skip(p + 1);
    std::optional<size_t> name = Name(p);
    if (!name || At(*name) == 0) return std::nullopt;
    StartTag tag{0, false, p, *name - p};
    for (p = *name; At(p) != 0;) {
      p = Skip(p);
      if (At(p) == 0) return std::nullopt;
      if (At(p) == '/') {
        if (At(p + 1) != '>') return std::nullopt;
        tag.end = p + 2;
        tag.empty = true;
        return tag;
      }
      if (At(p) == '>') {
        tag.end = p + 1;
        return tag;
      }
      std::optional<size_t> next = Attribute(p);
      if (!next || At(*next) == 0) return std::nullopt;
      p = *next;
    }
    return std::nullopt;
  }

  // One element at the top level with all it holds, its open descendants on a stack of their
  // own rather than on the call stack. The position after it; nullopt where TinyXML stops.
  std::optional<size_t> Element(size_t p) {
    std::vector<StartTag> open;
    std::optional<StartTag> tag = Start(p);
    if (!Enter(1) || !tag) return std::nullopt;
    if (tag->empty) return tag->end;
    open.push_back(*tag);
    p = tag->end;
    for (;;) {
      // Each element's content and what follows each node in it begin with white space.
      const size_t withWhiteSpace = p;
      p = Skip(p);
      if (At(p) == 0) return std::nullopt;
      if (At(p) != '<') {
        std::optional<size_t> next = Text(TiXmlBase::IsWhiteSpaceCondensed() ? p : withWhiteSpace);
        if (!next) return std::nullopt;
        p = *next;
        continue;
      }
      if (At(p + 1) == '/') {
        // The closing tag of the innermost element: "</", its name, white space, '>'.
        const StartTag& inner = open.back();
        if (text_.compare(p + 2, inner.nameLength, text_, inner.nameStart, inner.nameLength) != 0)
          return std::nullopt;
        p = Skip(p + 2 + inner.nameLength);
        if (At(p) != '>') return std::nullopt;
        ++p;
        open.pop_back();
        if (open.empty()) return p;
        continue;
      }
      const Node node = *Identify(p);
      if (node != Node::Element) {
        std::optional<size_t> next = Leaf(node, p);
        if (!next) return std::nullopt;
        p = *next;
        continue;
      }
      tag = Start(p);
      if (!Enter(open.size() + 1) || !tag) return std::nullopt;
      p = tag->end;
      if (!tag->empty) open.push_back(*tag);
    }
  }

  void Document() {
    if (At(0) == 0) return;
    utf8_ = At(0) == 0xEF && At(1) == 0xBB && At(2) == 0xBF;
    bool encodingKnown = utf8_;
    for (size_t p = Skip(0); At(p) != 0; p = Skip(p)) {
      std::optional<Node> node = Identify(p);
      if (!node) return;  // text at the top level ends the document
      std::optional<std::string> encoding;
      std::optional<size_t> next = *node == Node::Element ? Element(p) : Leaf(*node, p, &encoding);
      if (!next) return;
      p = *next;
      if (*node == Node::Declaration && !encodingKnown) {
        encodingKnown = true;
        tookGiven_ = !encoding;
        utf8_ = encoding ? ChoosesUtf8(*encoding) : utf8Declaration_;
      }
    }
  }

  const std::string& text_;
  const bool utf8Declaration_;
  const int limit_;
  bool utf8_ = false;
  bool tookGiven_ = false;
  bool over_ = false;
  int deepest_ = 0;
};

}  // namespace

int TinyXmlNesting(const std::string& text, int limit) {
  NestingWalk asUtf8(text, true, limit);
  const int depth = asUtf8.Run();
  // A declaration that names its encoding with an entity: both choices are walked.
  if (depth > limit || !asUtf8.TookTheGivenEncoding()) return depth;
  return std::max(depth, NestingWalk(text, false, limit).Run());
}

}  // namespace backup_scan
