// AMApplication: name fallbacks, key lookup, ordering and equality by name.
#include "AMApplication.h"

#include <functional>

#include "DeviceValue.h"
#include "qxp/null_object.h"
#include "qxp/text_case.h"

using tethrix::ValueFor;

namespace {
std::optional<std::string> TextFor(const PlistDictionary& info, const char* key) {
  if (const auto* text = ValueFor<std::string>(info, key)) return *text;
  return std::nullopt;
}
PlistValue OrNull(const std::optional<std::string>& text) {
  if (text) return *text;
  return qxp::NSNull{};
}
}  // namespace

std::shared_ptr<AMApplication> AMApplication::initWithDictionary(PlistDictionary info) {
  std::shared_ptr<AMApplication> app(new AMApplication);
  app->mBundleid = TextFor(info, "CFBundleIdentifier");
  std::optional<std::string> display = TextFor(info, "CFBundleDisplayName");
  if (display && !display->empty()) {
    app->mAppname = std::move(display);
  } else if (auto name = TextFor(info, "CFBundleName")) {
    app->mAppname = std::move(name);
  } else {
    app->mAppname = TextFor(info, "CFBundleExecutable");
  }
  app->mInfo = std::move(info);
  return app;
}

std::optional<std::string> AMApplication::appdir() const { return TextFor(mInfo, "Container"); }

PlistValue AMApplication::valueForKey(const std::string& key) const {
  if (key == "appname") return OrNull(mAppname);
  if (key == "bundleid") return OrNull(mBundleid);
  auto it = mInfo.find(key);
  if (it == mInfo.end() || it->second.empty()) return qxp::NSNull{};
  return it->second;
}

std::string AMApplication::description() const {
  return "<AMApplication name=" + mAppname.value_or("(null)") +
         " id=" + mBundleid.value_or("(null)") + ">";
}

size_t AMApplication::hash() const {
  return mAppname ? std::hash<std::string>()(qxp::FoldCase(*mAppname)) : 0;
}

int AMApplication::compare(const AMApplication& other) const {
  if (!mAppname || !other.mAppname) return mAppname ? 1 : other.mAppname ? -1 : 0;
  return qxp::CaseInsensitiveCompare(*mAppname, *other.mAppname);
}

bool AMApplication::isEqual(const AMApplication* other) const {
  return other != nullptr && compare(*other) == 0;
}

bool AMApplication::isEqual(const PlistValue& object) const {
  if (const auto* app = boost::any_cast<std::shared_ptr<AMApplication>>(&object))
    return isEqual(app->get());
  if (const auto* app = boost::any_cast<std::shared_ptr<const AMApplication>>(&object))
    return isEqual(app->get());
  return false;
}

std::shared_ptr<AMApplication> AMApplication::copyWithZone(void*) { return shared_from_this(); }
