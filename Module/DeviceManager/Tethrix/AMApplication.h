// AMApplication: one application installed on an iOS device, as the device described it in an
// attribute dictionary. Made once from the dictionary and never changed afterwards.
//
// Shared as std::shared_ptr (made only through initWithDictionary). Equality follows the name
// without regard to case, and so does the hash, so equal applications hash alike.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "plistCpp/PlistValue.hpp"

class AMApplication : public std::enable_shared_from_this<AMApplication> {
 public:
  // An application made from the attributes the device reported. Bundle id: the text under
  // "CFBundleIdentifier". Name: "CFBundleDisplayName" when it is a non-empty text, else
  // "CFBundleName" when it is a text (an empty one included), else "CFBundleExecutable"
  // (nil when that is no text either). Values of another type count as missing.
  static std::shared_ptr<AMApplication> initWithDictionary(PlistDictionary info);

  AMApplication(const AMApplication&) = delete;
  AMApplication& operator=(const AMApplication&) = delete;
  virtual ~AMApplication() = default;

  const std::optional<std::string>& bundleid() const { return mBundleid; }
  const std::optional<std::string>& appname() const { return mAppname; }
  const PlistDictionary& info() const { return mInfo; }
  // The text under "Container" in the attributes, or nil.
  std::optional<std::string> appdir() const;
  // "appname": the name; "bundleid": the bundle id; any other key: the attribute's value.
  // Where there is no value (a nil name or bundle id, a missing attribute) the answer is the
  // null object qxp::NSNull, never an empty value.
  PlistValue valueForKey(const std::string& key) const;
  // "<AMApplication name=... id=...>", "(null)" for a nil text.
  std::string description() const;
  // The hash of the name folded to lower case (0 for a nil name): equal objects hash alike.
  size_t hash() const;
  // -1, 0 or 1: the order of the two names, ignoring case. A nil name orders before every
  // text; two nil names are the same.
  int compare(const AMApplication& other) const;
  // True when `other` is an AMApplication (or derived from it) whose name compares the same.
  bool isEqual(const AMApplication* other) const;
  // The same for any value: true only when it holds a std::shared_ptr<AMApplication> (or to
  // const) that isEqual answers for; a dictionary, a text or an empty value never is.
  bool isEqual(const PlistValue& object) const;
  // This same object with one more reference; the zone is not consulted.
  std::shared_ptr<AMApplication> copyWithZone(void* zone);

 protected:
  AMApplication() = default;

 private:
  PlistDictionary mInfo;
  std::optional<std::string> mBundleid;
  std::optional<std::string> mAppname;
};
