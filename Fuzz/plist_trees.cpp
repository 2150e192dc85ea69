// Value trees built from the fuzzer's bytes, of every type the writers take: what each writer
// produces must read back as the tree (the binary form exactly, XML up to what its text
// holds), and a tree with something neither form holds must be refused without output.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "plistCpp/PlistInternal.hpp"
#include "plist_compare.hpp"

using namespace fuzzplist;

namespace {

// Text of valid UTF-8 (any scalar value, control characters and zero bytes included), or
// now and then any bytes at all, which the writers must refuse.
std::string text(FuzzedDataProvider& in, bool& refusable) {
  if (in.ConsumeIntegralInRange(0, 31) == 0) {
    std::string bytes = in.ConsumeRandomLengthString(24);
    for (unsigned char c : bytes)
      if (c >= 0x80) refusable = true;  // may or may not be UTF-8: either outcome is allowed
    return bytes;
  }
  std::string out;
  const int n = in.ConsumeIntegralInRange(0, 20);
  for (int i = 0; i < n; ++i) {
    uint32_t c;
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        c = in.ConsumeIntegralInRange<uint32_t>(0, 0x7F);
        break;
      case 1:
        c = in.ConsumeIntegralInRange<uint32_t>(0x80, 0x7FF);
        break;
      case 2:
        c = in.ConsumeIntegralInRange<uint32_t>(0x800, 0xFFFF);
        break;
      default:
        c = in.ConsumeIntegralInRange<uint32_t>(0x10000, 0x10FFFF);
        break;
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 'S';
    Plist::appendUtf8(out, c);
  }
  return out;
}

double real(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeFloatingPoint<double>();
  const uint64_t bits = in.ConsumeIntegral<uint64_t>();  // NaNs, infinities, subnormals
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

PlistValue tree(FuzzedDataProvider& in, int depth, bool& refusable) {
  const int kind = in.ConsumeIntegralInRange(0, depth < 12 ? 14 : 12);
  switch (kind) {
    case 0:
      return PlistValue(in.ConsumeIntegral<long long>());
    case 1:
      return PlistValue(in.ConsumeIntegral<int>());
    case 2:
      return PlistValue(in.ConsumeIntegral<long>());
    case 3:
      return PlistValue(in.ConsumeIntegral<short>());
    case 4:
      return PlistValue(real(in));
    case 5:
      return PlistValue(static_cast<float>(real(in)));
    case 6:
      return PlistValue(in.ConsumeBool());
    case 7:
      return PlistValue(text(in, refusable));
    case 8: {
      const std::string bytes = in.ConsumeRandomLengthString(200);
      return PlistValue(PlistByteArray(bytes.begin(), bytes.end()));
    }
    case 9: {
      Plist::Date date;
      // Mostly the years 0 to 9999, which both forms hold; now and then any instant.
      if (in.ConsumeIntegralInRange(0, 15) == 0) {
        date.epochSeconds = in.ConsumeIntegral<int64_t>();
        if (date.epochSeconds < -62167219200LL || date.epochSeconds >= 253402300800LL)
          refusable = true;
      } else {
        date.epochSeconds = in.ConsumeIntegralInRange<int64_t>(-62167219200LL, 253402300799LL);
      }
      return PlistValue(date);
    }
    case 10:
      if (in.ConsumeIntegralInRange(0, 63) == 0) {
        refusable = true;
        return PlistValue(in.ConsumeIntegral<unsigned>());  // neither writer takes it
      }
      return PlistValue(std::string());
    case 11:
    case 12:
      return PlistValue(in.ConsumeIntegralInRange<long long>(-300, 70000));
    case 13: {
      PlistArray array;
      const int n = in.ConsumeIntegralInRange(0, 8);
      for (int i = 0; i < n && in.remaining_bytes() > 0; ++i)
        array.push_back(tree(in, depth + 1, refusable));
      return PlistValue(array);
    }
    default: {
      PlistDictionary dict;
      const int n = in.ConsumeIntegralInRange(0, 8);
      for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) {
        std::string key = text(in, refusable);
        dict[key] = tree(in, depth + 1, refusable);
      }
      return PlistValue(dict);
    }
  }
}

// Writes the tree in one form: false when the writer refused it (allowed only for a tree that
// holds something refusable), and then nothing may have been delivered.
template <typename Write>
bool written(Write write, std::vector<char>& out, bool refusable, const char* form) {
  out = {'k'};
  try {
    write(out);
    return true;
  } catch (const Plist::Error&) {
    check(refusable, form);
    check(out == std::vector<char>{'k'}, form);
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  bool refusable = false;
  const PlistValue value = tree(in, 0, refusable);

  std::vector<char> binary;
  if (written([&](std::vector<char>& out) { Plist::writePlistBinary(out, value); }, binary,
              refusable, "binary writer refused a tree it takes")) {
    PlistValue back;
    Plist::readPlist(binary.data(), static_cast<int64_t>(binary.size()), back);
    check(same(expected(value, Form::Binary), back), "binary");
  }
  std::vector<char> xml;
  if (written([&](std::vector<char>& out) { Plist::writePlistXML(out, value); }, xml, refusable,
              "XML writer refused a tree it takes")) {
    PlistValue back;
    Plist::readPlist(xml.data(), static_cast<int64_t>(xml.size()), back);
    check(same(expected(value, Form::Xml), back), "xml");
  }
  return 0;
}
