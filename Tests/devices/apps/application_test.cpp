// AMApplication: the name's fallbacks, key lookup, and ordering, equality and hash by name.
#include <gtest/gtest.h>

#include <unordered_set>

#include "AMApplication.h"
#include "qxp/null_object.h"

namespace {

using App = std::shared_ptr<AMApplication>;

App Make(std::initializer_list<std::pair<const std::string, PlistValue>> attributes) {
  return AMApplication::initWithDictionary(PlistDictionary(attributes));
}

App Named(const std::string& name, const std::string& bundle) {
  return Make({{"CFBundleDisplayName", name}, {"CFBundleIdentifier", bundle}});
}

bool IsNull(const PlistValue& v) { return boost::any_cast<qxp::NSNull>(&v) != nullptr; }

struct NameCase {
  const char* label;
  PlistDictionary info;
  std::optional<std::string> name;
};

}  // namespace

TEST(AMApplication, NameFallsBackFromDisplayNameToNameToExecutable) {
  const NameCase cases[] = {
      {"display name",
       {{"CFBundleDisplayName", std::string("Mail")}, {"CFBundleName", std::string("MobileMail")}},
       "Mail"},
      {"empty display name",
       {{"CFBundleDisplayName", std::string("")},
        {"CFBundleName", std::string("Post")},
        {"CFBundleExecutable", std::string("post")}},
       "Post"},
      {"empty name is kept",
       {{"CFBundleDisplayName", std::string("")},
        {"CFBundleName", std::string("")},
        {"CFBundleExecutable", std::string("post")}},
       ""},
      {"executable", {{"CFBundleExecutable", std::string("MobileNotes")}}, "MobileNotes"},
      {"nothing", {{"CFBundleIdentifier", std::string("com.x")}}, std::nullopt},
      {"wrongly typed names count as missing",
       {{"CFBundleDisplayName", 7LL},
        {"CFBundleName", PlistArray{}},
        {"CFBundleExecutable", std::string("run")}},
       "run"},
  };
  for (const NameCase& c : cases) {
    App app = AMApplication::initWithDictionary(c.info);
    EXPECT_EQ(app->appname(), c.name) << c.label;
    EXPECT_EQ(app->info().size(), c.info.size()) << c.label;
  }
}

TEST(AMApplication, BundleIdFolderDescriptionAndKeys) {
  App mail = Make({{"CFBundleIdentifier", std::string("com.apple.mobilemail")},
                   {"CFBundleName", std::string("Mail")},
                   {"Container", std::string("/private/var/mobile/Containers/Data/1")},
                   {"CFBundleVersion", 52LL}});
  EXPECT_EQ(mail->bundleid(), "com.apple.mobilemail");
  EXPECT_EQ(mail->appdir(), "/private/var/mobile/Containers/Data/1");
  EXPECT_EQ(mail->description(), "<AMApplication name=Mail id=com.apple.mobilemail>");
  EXPECT_EQ(boost::any_cast<std::string>(mail->valueForKey("appname")), "Mail");
  EXPECT_EQ(boost::any_cast<std::string>(mail->valueForKey("bundleid")), "com.apple.mobilemail");
  EXPECT_EQ(boost::any_cast<long long>(mail->valueForKey("CFBundleVersion")), 52);
  // A missing key gives the null object, never an empty value.
  PlistValue missing = mail->valueForKey("SignerIdentity");
  EXPECT_FALSE(missing.empty());
  EXPECT_TRUE(IsNull(missing));

  App bare = Make({{"Container", 3LL}, {"CFBundleIdentifier", 9LL}});
  EXPECT_EQ(bare->bundleid(), std::nullopt);
  EXPECT_EQ(bare->appdir(), std::nullopt);
  EXPECT_EQ(bare->description(), "<AMApplication name=(null) id=(null)>");
  EXPECT_TRUE(IsNull(bare->valueForKey("appname")));
  EXPECT_TRUE(IsNull(bare->valueForKey("bundleid")));
}

TEST(AMApplication, NamesThatDifferOnlyInCaseAreEqualAndHashAlike) {
  App upper = Named("Mail", "com.apple.mobilemail");
  App lower = Named("mail", "com.example.mail");
  EXPECT_EQ(upper->compare(*lower), 0);
  EXPECT_TRUE(upper->isEqual(lower.get()));
  EXPECT_TRUE(lower->isEqual(PlistValue(upper)));
  EXPECT_TRUE(lower->isEqual(PlistValue(std::shared_ptr<const AMApplication>(upper))));
  EXPECT_EQ(upper->hash(), lower->hash());
  // Beyond ASCII too.
  App accented = Named("\xC3\x84rzte", "a");  // "Ärzte"
  App plain = Named("\xC3\xA4rzte", "b");     // "ärzte"
  EXPECT_TRUE(accented->isEqual(plain.get()));
  EXPECT_EQ(accented->hash(), plain->hash());

  // A hashed set that follows hash and isEqual keeps one of the two.
  auto hash = [](const App& a) { return a->hash(); };
  auto equal = [](const App& a, const App& b) { return a->isEqual(b.get()); };
  std::unordered_set<App, decltype(hash), decltype(equal)> set(8, hash, equal);
  set.insert(upper);
  set.insert(lower);
  set.insert(Named("Notes", "com.apple.notes"));
  EXPECT_EQ(set.size(), 2u);
}

TEST(AMApplication, OrderingAndWhatIsNeverEqual) {
  App mail = Named("mail", "1");
  App notes = Named("Notes", "2");
  App nameless = Make({{"CFBundleIdentifier", std::string("3")}});
  EXPECT_EQ(mail->compare(*notes), -1);
  EXPECT_EQ(notes->compare(*mail), 1);
  EXPECT_EQ(nameless->compare(*mail), -1);
  EXPECT_EQ(mail->compare(*nameless), 1);
  EXPECT_EQ(nameless->compare(*Make({})), 0);
  EXPECT_FALSE(mail->isEqual(notes.get()));
  EXPECT_FALSE(mail->isEqual(nullptr));
  // Never equal to a dictionary, not even its own attributes, nor to a text of its name.
  EXPECT_FALSE(mail->isEqual(PlistValue(mail->info())));
  EXPECT_FALSE(mail->isEqual(PlistValue(std::string("mail"))));
  EXPECT_FALSE(mail->isEqual(PlistValue()));
}

TEST(AMApplication, CopyIsTheSameObjectWithOneMoreReference) {
  App mail = Named("Mail", "com.apple.mobilemail");
  long before = mail.use_count();
  App copy = mail->copyWithZone(nullptr);
  EXPECT_EQ(copy.get(), mail.get());
  EXPECT_EQ(mail.use_count(), before + 1);
}
