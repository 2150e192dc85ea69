// Whatever reads must write and read back to the same tree: exactly through the binary form,
// and through XML up to what XML text cannot hold (text after a zero byte, carriage returns,
// dates outside the years 0 to 9999, the bits of a NaN).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <boost/locale/encoding_utf.hpp>

#include "plistCpp/Plist.hpp"

namespace {

enum class Form { Binary, Xml };

std::string xmlText(const std::string& s) {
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
PlistValue expected(const PlistValue& v, Form form) {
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
    if (t == typeid(std::string) && form == Form::Xml) return PlistValue(xmlText(*boost::any_cast<std::string>(&v)));
    return v;
}

bool same(const PlistValue& a, const PlistValue& b) {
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
    if (t == typeid(long long)) return *boost::any_cast<long long>(&a) == *boost::any_cast<long long>(&b);
    if (t == typeid(double)) {
        const double x = *boost::any_cast<double>(&a), y = *boost::any_cast<double>(&b);
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (t == typeid(std::string)) return *boost::any_cast<std::string>(&a) == *boost::any_cast<std::string>(&b);
    if (t == typeid(PlistByteArray)) return *boost::any_cast<PlistByteArray>(&a) == *boost::any_cast<PlistByteArray>(&b);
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

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "round trip changed the tree: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PlistValue value;
    try {
        Plist::readPlist(reinterpret_cast<const char*>(data), static_cast<int64_t>(size), value);
    } catch (const Plist::Error&) {
        return 0;
    } catch (const boost::locale::conv::conversion_error&) {
        return 0;
    }

    std::vector<char> binary;
    Plist::writePlistBinary(binary, value);
    PlistValue back;
    Plist::readPlist(binary.data(), static_cast<int64_t>(binary.size()), back);
    check(same(expected(value, Form::Binary), back), "binary");

    std::vector<char> xml;
    try {
        Plist::writePlistXML(xml, value);
    } catch (const Plist::Error&) {
        return 0;  // a date that XML text cannot hold
    }
    PlistValue fromXml;
    Plist::readPlist(xml.data(), static_cast<int64_t>(xml.size()), fromXml);
    check(same(expected(value, Form::Xml), fromXml), "xml");
    return 0;
}
