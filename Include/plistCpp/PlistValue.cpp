#include "plistCpp/PlistValue.hpp"

#include "plistCpp/Plist.hpp"
#include "plistCpp/PlistInternal.hpp"

namespace Plist {

std::vector<unsigned char> regulateNullBytes(const std::vector<unsigned char>& bytes,
                                             unsigned int minimum) {
  std::vector<unsigned char> out(bytes);
  while (out.size() > minimum && out.back() == 0) out.pop_back();
  while (out.size() < minimum) out.push_back(0);
  return out;
}

namespace detail {

Held heldKindByName(const std::type_info& type) {
  for (int i = 0; i < kHeldCount; ++i)
    if (type == *kHeldTypes[i]) return static_cast<Held>(i);
  return Held::Other;
}

}  // namespace detail

int32_t countAny(const PlistValue& value) {
  const std::type_info& type = value.type();
  if (type == typeid(PlistDictionary))
    return 1 + countDictionary(*boost::any_cast<PlistDictionary>(&value));
  if (type == typeid(PlistArray)) return 1 + countArray(*boost::any_cast<PlistArray>(&value));
  return 1;
}

}  // namespace Plist
