// The base64 coder of XML data elements: the alphabet of RFC 4648 ('+' and '/', '=' as
// padding), a line feed after every 72 characters of output.
#pragma once

#include <iterator>
#include <string>
#include <vector>

namespace Plist {

template <class charT = char>
class base64 {
 public:
  // Bits that get() sets in its state.
  enum { endBit = 2, failBit = 4 };
  // The tag of put(): a line feed after every 18th group of four characters.
  struct lf {};

  static const char _base64Chars[];

  // Writes the base64 text of the bytes [first, last) at out: full groups of four
  // characters, one or two padded characters for the last one or two bytes, a line feed
  // after every 72 characters (none after a padded group). The state is not used.
  template <class InputIt, class OutputIt>
  InputIt put(InputIt first, InputIt last, OutputIt out, int& /*state*/, lf) const {
    int groups = 0;
    while (first != last) {
      const unsigned b0 = static_cast<unsigned char>(*first++);
      if (first == last) {
        *out++ = _base64Chars[b0 >> 2];
        *out++ = _base64Chars[(b0 & 3) << 4];
        *out++ = '=';
        *out++ = '=';
        break;
      }
      const unsigned b1 = static_cast<unsigned char>(*first++);
      if (first == last) {
        *out++ = _base64Chars[b0 >> 2];
        *out++ = _base64Chars[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = _base64Chars[(b1 & 15) << 2];
        *out++ = '=';
        break;
      }
      const unsigned b2 = static_cast<unsigned char>(*first++);
      *out++ = _base64Chars[b0 >> 2];
      *out++ = _base64Chars[((b0 & 3) << 4) | (b1 >> 4)];
      *out++ = _base64Chars[((b1 & 15) << 2) | (b2 >> 6)];
      *out++ = _base64Chars[b2 & 63];
      if (groups == 17) {
        *out++ = '\n';
        groups = 0;
      } else {
        ++groups;
      }
    }
    return first;
  }

  // Appends the bytes that the text [first, last) decodes to at out and returns where
  // decoding stopped. Characters outside the alphabet are skipped wherever they stand; the
  // first padding character ends decoding ('=' in a group's first or second place gives
  // nothing and sets failBit; in the third place one byte, endBit when the text ends there,
  // and a second '=' is stepped over; in the fourth place two bytes). A text that ends inside
  // a group drops it: endBit, with failBit when fewer than three characters were collected.
  template <class InputIt, class OutputIt>
  InputIt get(InputIt first, InputIt last, OutputIt out, int& state) const {
    for (;;) {
      int group[4];
      int n = 0;
      while (n < 4) {
        if (first == last) {
          if (n > 0) state |= n < 3 ? (endBit | failBit) : endBit;
          return first;
        }
        const int type = _getCharType(*first);
        if (type == -2) {
          ++first;
          continue;
        }
        if (type == -1) {
          if (n < 2) {
            state |= failBit;
            return first;
          }
          ++first;
          *out++ = static_cast<charT>((group[0] << 2) | (group[1] >> 4));
          if (n == 3) {
            *out++ = static_cast<charT>(((group[1] & 15) << 4) | (group[2] >> 2));
          } else if (first == last) {
            state |= endBit;
          } else if (_getCharType(*first) == -1) {
            ++first;
          }
          return first;
        }
        group[n++] = type;
        ++first;
      }
      *out++ = static_cast<charT>((group[0] << 2) | (group[1] >> 4));
      *out++ = static_cast<charT>(((group[1] & 15) << 4) | (group[2] >> 2));
      *out++ = static_cast<charT>(((group[2] & 3) << 6) | group[3]);
    }
  }

  // The value 0-63 of an alphabet character, -1 for '=', -2 for every other character
  // (bytes 0x80 and above, which arrive negative, included).
  static int _getCharType(int ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    if (ch == '=') return -1;
    return -2;
  }
};

template <class charT>
const char base64<charT>::_base64Chars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

extern template class base64<char>;
extern template std::vector<char>::const_iterator base64<char>::put(
    std::vector<char>::const_iterator, std::vector<char>::const_iterator,
    std::back_insert_iterator<std::string>, int&, base64<char>::lf) const;
extern template const char* base64<char>::get(const char*, const char*,
                                              std::back_insert_iterator<std::vector<char>>,
                                              int&) const;

}  // namespace Plist
