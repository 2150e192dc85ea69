// Helpers for the codec tests: hex images, a canonical text of value trees (used to compare
// trees and to compare with the peers' readers), and binary trailers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plistCpp/Plist.hpp"

namespace plisttest {

inline std::vector<char> fromHex(const std::string& hex) {
  std::vector<char> out;
  int nibbles = 0, acc = 0;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;  // blanks separate groups
    acc = acc * 16 + v;
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(acc));
      nibbles = acc = 0;
    }
  }
  return out;
}

inline std::string toHex(const std::vector<char>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[(c >> 4) & 15];
    out += digits[c & 15];
  }
  return out;
}

inline std::string hexOf(const std::string& s) {
  return toHex(std::vector<char>(s.begin(), s.end()));
}

// A canonical text of a tree of reader types; equal texts mean equal trees. The peers'
// script (peer_plistlib.py) prints the same form.
inline std::string canonical(const PlistValue& v) {
  const std::type_info& t = v.type();
  auto compact = [](std::string h) {
    std::string out;
    for (char c : h)
      if (c != ' ') out += c;
    return out;
  };
  if (t == typeid(PlistDictionary)) {
    std::string s = "{";
    for (const auto& e : *boost::any_cast<PlistDictionary>(&v))
      s += compact(hexOf(e.first)) + ":" + canonical(e.second) + ",";
    return s + "}";
  }
  if (t == typeid(PlistArray)) {
    std::string s = "[";
    for (const auto& e : *boost::any_cast<PlistArray>(&v)) s += canonical(e) + ",";
    return s + "]";
  }
  if (t == typeid(long long)) return "i" + std::to_string(*boost::any_cast<long long>(&v));
  if (t == typeid(double)) {
    double d = *boost::any_cast<double>(&v);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    char buf[32];
    snprintf(buf, sizeof buf, "r%016llx", static_cast<unsigned long long>(bits));
    return buf;
  }
  if (t == typeid(std::string)) return "s" + compact(hexOf(*boost::any_cast<std::string>(&v)));
  if (t == typeid(PlistByteArray))
    return "d" + compact(toHex(*boost::any_cast<PlistByteArray>(&v)));
  if (t == typeid(bool)) return *boost::any_cast<bool>(&v) ? "T" : "F";
  if (t == typeid(Plist::Date))
    return "t" + std::to_string(boost::any_cast<Plist::Date>(&v)->timeAsEpoch());
  return std::string("?") + t.name();
}

inline std::vector<char> bytesOf(const PlistValue& v) {
  std::vector<char> out;
  Plist::writePlistBinary(out, v);
  return out;
}

inline PlistValue read(const std::vector<char>& bytes) {
  PlistValue v;
  Plist::readPlist(bytes.data(), static_cast<int64_t>(bytes.size()), v);
  return v;
}

inline void putBig(std::vector<char>& out, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// "bplist00", the objects, the offset table and a trailer.
inline std::vector<char> image(const std::string& objectsHex, const std::vector<uint64_t>& offsets,
                               int offsetWidth = 1, int refWidth = 1, uint64_t top = 0) {
  std::vector<char> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<char> objects = fromHex(objectsHex);
  out.insert(out.end(), objects.begin(), objects.end());
  const uint64_t tableStart = out.size();
  for (uint64_t o : offsets) putBig(out, o, offsetWidth);
  out.insert(out.end(), 6, 0);
  out.push_back(static_cast<char>(offsetWidth));
  out.push_back(static_cast<char>(refWidth));
  putBig(out, offsets.size(), 8);
  putBig(out, top, 8);
  putBig(out, tableStart, 8);
  return out;
}

// Runs fn and returns the Plist::Error message ("" when nothing was thrown).
template <typename F>
std::string errorOf(F fn) {
  try {
    fn();
  } catch (const Plist::Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace plisttest
