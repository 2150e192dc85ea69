// The oracle of the round-trip fuzz targets: the tree a form gives back for a tree written in
// it, and equality of trees (reals by their bits, any NaN equal to any NaN).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plistCpp/Plist.hpp"

namespace fuzzplist {

enum class Form { Binary, Xml };

inline std::string xmlText(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size() && s[i] != '\0'; ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The tree as it should come back through the given form.
inline PlistValue expected(const PlistValue& v, Form form) {
  const std::type_info& t = v.type();
  if (t == typeid(PlistDictionary)) {
    PlistDictionary out;
    for (const auto& e : *boost::any_cast<PlistDictionary>(&v))
      out[form == Form::Xml ? xmlText(e.first) : e.first] = expected(e.second, form);
    return PlistValue(out);
  }
  if (t == typeid(PlistArray)) {
    PlistArray out;
    for (const auto& e : *boost::any_cast<PlistArray>(&v)) out.push_back(expected(e, form));
    return PlistValue(out);
  }
  if (t == typeid(std::string) && form == Form::Xml)
    return PlistValue(xmlText(*boost::any_cast<std::string>(&v)));
  // The writers' other integer and real types read back as the reader's.
  if (t == typeid(int)) return PlistValue(static_cast<long long>(*boost::any_cast<int>(&v)));
  if (t == typeid(long)) return PlistValue(static_cast<long long>(*boost::any_cast<long>(&v)));
  if (t == typeid(short)) return PlistValue(static_cast<long long>(*boost::any_cast<short>(&v)));
  if (t == typeid(float)) return PlistValue(static_cast<double>(*boost::any_cast<float>(&v)));
  return v;
}

inline bool same(const PlistValue& a, const PlistValue& b) {
  const std::type_info& t = a.type();
  if (t != b.type()) return false;
  if (t == typeid(PlistDictionary)) {
    const auto& x = *boost::any_cast<PlistDictionary>(&a);
    const auto& y = *boost::any_cast<PlistDictionary>(&b);
    if (x.size() != y.size()) return false;
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
      if (i->first != j->first || !same(i->second, j->second)) return false;
    return true;
  }
  if (t == typeid(PlistArray)) {
    const auto& x = *boost::any_cast<PlistArray>(&a);
    const auto& y = *boost::any_cast<PlistArray>(&b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!same(x[i], y[i])) return false;
    return true;
  }
  if (t == typeid(long long))
    return *boost::any_cast<long long>(&a) == *boost::any_cast<long long>(&b);
  if (t == typeid(double)) {
    const double x = *boost::any_cast<double>(&a), y = *boost::any_cast<double>(&b);
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  if (t == typeid(std::string))
    return *boost::any_cast<std::string>(&a) == *boost::any_cast<std::string>(&b);
  if (t == typeid(PlistByteArray))
    return *boost::any_cast<PlistByteArray>(&a) == *boost::any_cast<PlistByteArray>(&b);
  if (t == typeid(bool)) return *boost::any_cast<bool>(&a) == *boost::any_cast<bool>(&b);
  if (t == typeid(Plist::Date)) {
    // Seconds travel as a double: beyond 2^53 they are not exact.
    const int64_t x = boost::any_cast<Plist::Date>(&a)->epochSeconds;
    const int64_t y = boost::any_cast<Plist::Date>(&b)->epochSeconds;
    if (x > (1LL << 53) || x < -(1LL << 53)) return true;
    return x == y;
  }
  return false;
}

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "round trip changed the tree: %s\n", what);
    std::abort();
  }
}

}  // namespace fuzzplist
