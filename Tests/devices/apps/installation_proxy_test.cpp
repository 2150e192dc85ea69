// AMInstallationProxy against the scripted installation-proxy peer: the requests' exact keys,
// browsing over several replies, lookups, archives, the six requests with progress and what
// the delegate hears, and replies that stop early, report errors or have the wrong shape.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "AMApplication.h"
#include "AMDevice.h"
#include "AMInstallationProxy.h"
#include "plistCpp/Plist.hpp"
#include "plist_text.h"
#include "qxp_testing/device_sim.h"
#include "qxp_testing/installation_proxy_peer.h"

using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;
using qxp::testing::InstallationProxyPeer;
using qxp::testing::InstallationProxyScript;
using Names = std::vector<std::string>;

namespace {

constexpr const char* kService = "com.apple.mobile.installation_proxy";

using qxtest::Xml;

PlistDictionary App(const std::string& bundle, const std::string& name, const std::string& type) {
  return PlistDictionary{
      {"CFBundleIdentifier", bundle}, {"CFBundleDisplayName", name}, {"ApplicationType", type}};
}

PlistDictionary Apps() {
  PlistDictionary apps;
  apps["com.example.alpha"] = App("com.example.alpha", "Alpha", "User");
  apps["com.example.beta"] = App("com.example.beta", "Beta", "User");
  apps["com.example.gamma"] = App("com.example.gamma", "Gamma", "User");
  apps["com.apple.mobilemail"] = App("com.apple.mobilemail", "Mail", "System");
  apps["com.apple.mobilenotes"] = App("com.apple.mobilenotes", "Notes", "System");
  return apps;
}

const Names kBrowseAttributes = {"CFBundleIdentifier",
                                 "DynamicDiskUsage",
                                 "StaticDiskUsage",
                                 "CFBundleName",
                                 "CFBundleDisplayName",
                                 "CFBundleVersion",
                                 "CFBundleShortVersionString",
                                 "Path",
                                 "CFBundleSupportedPlatforms",
                                 "ApplicationType",
                                 "MinimumOSVersion",
                                 "UIDeviceFamily",
                                 "SignerIdentity",
                                 "CFBundleExecutable"};

PlistArray TextArray(const Names& names) { return PlistArray(names.begin(), names.end()); }

// Records what the delegate hears, in order.
class Recorder : public AMTarget {
 public:
  bool respondsToSelector(const std::string& selector) const override {
    return selector == "operationStarted:" || selector == "operationContinues:" ||
           selector == "operationCompleted:";
  }
  void performSelector(const std::string& selector, const PlistValue& object) override {
    calls.push_back(selector);
    objects.push_back(object);
  }
  std::vector<std::string> calls;
  std::vector<PlistValue> objects;
};

// A delegate that answers none of the operations.
class Deaf : public AMTarget {
 public:
  void performSelector(const std::string&, const PlistValue&) override { ++heard; }
  int heard = 0;
};

Names Ids(const AMInstallationProxy::Applications& apps) {
  Names ids;
  for (const auto& app : apps) ids.push_back(app->bundleid().value_or("?"));
  return ids;
}

class InstallationProxy : public ::testing::Test {
 protected:
  // Attaches a device whose proxy service is a peer with the script, and makes the proxy.
  void Open(InstallationProxyScript script = {}) {
    peer = std::make_shared<InstallationProxyPeer>(Apps(), std::move(script));
    DeviceSpec spec;
    spec.lockdown[""]["DeviceName"] = std::string("proxy phone");
    spec.apps = Apps();
    spec.services[kService] = peer->Service();
    handle = DeviceSim::Attach(spec);
    device = AMDevice::deviceFrom(handle);
    ASSERT_NE(device, nullptr);
    proxy = device->newAMInstallationProxyWithDelegate(&delegate);
    ASSERT_NE(proxy, nullptr);
  }

  // The proxy closes its socket once; then every scripted peer is waited for.
  void TearDown() override {
    if (proxy) {
      int32_t socket = proxy->socket();
      proxy.reset();
      EXPECT_EQ(DeviceSim::SocketCloses(socket), 1);
    }
    DeviceSim::Reset();
  }

  std::string LastRequest() const {
    auto requests = peer->Requests();
    return requests.empty() ? "<none>" : Xml(requests.back());
  }

  Recorder delegate;
  std::shared_ptr<InstallationProxyPeer> peer;
  qxp::AMDeviceRef handle = nullptr;
  std::shared_ptr<AMDevice> device;
  std::unique_ptr<AMInstallationProxy> proxy;
};

}  // namespace

TEST_F(InstallationProxy, FactoryGivesTheDelegateAndClosesTheDevice) {
  Open();
  EXPECT_EQ(proxy->delegate(), &delegate);
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
  EXPECT_FALSE(DeviceSim::InSession(handle));

  // A service that does not start gives no proxy, after closing the session and connection.
  DeviceSim::FailCall("AMDeviceStartService", 1, 0xe8000022);
  DeviceSim::ClearJournal();
  EXPECT_EQ(device->newAMInstallationProxyWithDelegate(nullptr), nullptr);
  EXPECT_EQ(DeviceSim::JournalNames(handle),
            (Names{"AMDeviceConnect", "AMDeviceStartSession", "AMDeviceStartService",
                   "AMDeviceStopSession", "AMDeviceDisconnect"}));
}

TEST_F(InstallationProxy, BrowseSendsTheFourteenAttributesAndReadsEveryReply) {
  Open();  // five applications, two a reply: "BrowsingApplications" twice, then "Complete"
  auto all = proxy->browse(std::nullopt);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(Ids(*all), (Names{"com.apple.mobilemail", "com.apple.mobilenotes", "com.example.alpha",
                              "com.example.beta", "com.example.gamma"}));
  PlistDictionary expected{
      {"Command", std::string("Browse")},
      {"ClientOptions", PlistDictionary{{"ReturnAttributes", TextArray(kBrowseAttributes)}}}};
  EXPECT_EQ(LastRequest(), Xml(expected));

  auto user = proxy->browse(std::string("User"));
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(Ids(*user), (Names{"com.example.alpha", "com.example.beta", "com.example.gamma"}));

  auto filtered = proxy->browseFiltered(
      [](const AMApplication& app) { return app.appname().value_or("").size() == 4; });
  ASSERT_TRUE(filtered.has_value());
  EXPECT_EQ(Ids(*filtered), (Names{"com.apple.mobilemail", "com.example.beta"}));
  // Browsing tells the delegate nothing.
  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_EQ(peer->Requests().size(), 3u);
}

TEST_F(InstallationProxy, TotalIsOnlyAHint) {
  const std::pair<const char*, PlistValue> totals[] = {
      {"missing", PlistValue()},
      {"negative", PlistValue(-5LL)},
      {"absurd", PlistValue(1000000000000000000LL)},
      {"absurd real", PlistValue(1e300)},
      {"text", PlistValue(std::string("many"))},
      {"too small", PlistValue(1LL)},
  };
  for (const auto& [label, total] : totals) {
    InstallationProxyScript script;
    script.total = total;
    Open(script);
    auto all = proxy->browse(std::nullopt);
    ASSERT_TRUE(all.has_value()) << label;
    EXPECT_EQ(all->size(), 5u) << label;
  }
}

TEST_F(InstallationProxy, BrowseRepliesThatStopEarlyGiveWhatCame) {
  const std::pair<int, size_t> stops[] = {{1, 2}, {2, 4}};
  for (const auto& [replies, apps] : stops) {
    InstallationProxyScript script;
    script.stopAfterReplies = replies;
    Open(script);
    auto all = proxy->browse(std::nullopt);
    ASSERT_TRUE(all.has_value()) << replies;
    EXPECT_EQ(all->size(), apps) << replies;
  }
  // No reply at all: nil.
  InstallationProxyScript silent;
  silent.replies["Browse"] = {};
  Open(silent);
  EXPECT_EQ(proxy->browse(std::nullopt), std::nullopt);
  EXPECT_EQ(proxy->lasterror(), "Can't receive reply size");
  // An error reply ends the browse with what came (nothing).
  InstallationProxyScript error;
  error.errors["Browse"] = "APIInternalError";
  Open(error);
  auto none = proxy->browse(std::nullopt);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(InstallationProxy, MalformedBrowseRepliesFail) {
  PlistArray good{PlistValue(App("com.example.alpha", "Alpha", "User"))};
  const std::pair<const char*, PlistValue> replies[] = {
      {"list", PlistValue(PlistArray{})},
      {"numeric status", PlistValue(PlistDictionary{{"Status", 1LL}, {"CurrentList", good}})},
      {"list that is a dictionary",
       PlistValue(PlistDictionary{{"Status", std::string("Complete")},
                                  {"CurrentList", PlistDictionary{}}})},
      {"text in the list",
       PlistValue(PlistDictionary{{"Status", std::string("Complete")},
                                  {"CurrentList", PlistArray{PlistValue(std::string("app"))}}})},
  };
  for (const auto& [label, reply] : replies) {
    InstallationProxyScript script;
    script.replies["Browse"] = {
        PlistDictionary{{"Status", std::string("BrowsingApplications")}, {"CurrentList", good}},
        reply};
    Open(script);
    EXPECT_EQ(proxy->browse(std::nullopt), std::nullopt) << label;
    EXPECT_EQ(proxy->lasterror(), "Malformed reply") << label;
  }
}

TEST_F(InstallationProxy, LookupSendsAnyForNilAndTellsTheDelegateOnceEach) {
  Open();
  auto all = proxy->lookupType(std::nullopt, std::nullopt);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 5u);
  EXPECT_EQ(all->at("com.example.beta")->appname(), "Beta");
  PlistDictionary request{
      {"Command", std::string("Lookup")},
      {"ClientOptions", PlistDictionary{{"ApplicationType", std::string("Any")}}}};
  EXPECT_EQ(LastRequest(), Xml(request));
  ASSERT_EQ(delegate.calls,
            (Names{"operationStarted:", "operationContinues:", "operationCompleted:"}));
  EXPECT_EQ(Xml(delegate.objects[0]), Xml(request));
  EXPECT_NE(boost::any_cast<PlistDictionary>(delegate.objects[1]).count("LookupResult"), 0u);
  EXPECT_EQ(Xml(delegate.objects[2]), Xml(request));

  auto user = proxy->lookupType(std::string("User"), std::string("CFBundleIdentifier"));
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->size(), 3u);
  EXPECT_EQ(
      LastRequest(),
      Xml(PlistDictionary{
          {"Command", std::string("Lookup")},
          {"ClientOptions", PlistDictionary{{"ApplicationType", std::string("User")},
                                            {"Attribute", std::string("CFBundleIdentifier")}}}}));
}

TEST_F(InstallationProxy, LookupFailuresGiveNilAfterStartedAndCompleted) {
  const std::pair<const char*, std::vector<PlistValue>> replies[] = {
      {"no reply", {}},
      {"not a dictionary", {PlistValue(std::string("Complete"))}},
      {"result is a list", {PlistValue(PlistDictionary{{"LookupResult", PlistArray{}}})}},
      {"entry is a text",
       {PlistValue(PlistDictionary{{"LookupResult", PlistDictionary{{"a", std::string("b")}}}})}},
  };
  for (const auto& [label, scripted] : replies) {
    InstallationProxyScript script;
    script.replies["Lookup"] = scripted;
    Open(script);
    delegate.calls.clear();
    EXPECT_EQ(proxy->lookupType(std::nullopt, std::nullopt), std::nullopt) << label;
    EXPECT_EQ(delegate.calls, (Names{"operationStarted:", "operationCompleted:"})) << label;
  }
  // A failed send, and a reply without "LookupResult", which gives an empty dictionary.
  Open();
  delegate.calls.clear();
  DeviceSim::FailCall("MDSocketSend", 1, 1);
  EXPECT_EQ(proxy->lookupType(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(delegate.calls, (Names{"operationStarted:", "operationCompleted:"}));
  InstallationProxyScript empty;
  empty.replies["Lookup"] = {PlistDictionary{{"Status", std::string("Complete")}}};
  Open(empty);
  auto none = proxy->lookupType(std::nullopt, std::nullopt);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

namespace {

struct ProgressCase {
  const char* label;
  std::function<bool(AMInstallationProxy&)> call;
  PlistDictionary request;
};

PlistDictionary Developer() { return PlistDictionary{{"PackageType", std::string("Developer")}}; }

std::vector<ProgressCase> ProgressCases() {
  const std::string id = "com.example.beta";
  const std::string ipa = "PublicStaging/beta.ipa";
  return {
      {"archive",
       [=](AMInstallationProxy& p) { return p.archive(id, true, true, true); },
       {{"Command", std::string("Archive")},
        {"ApplicationIdentifier", id},
        {"ClientOptions",
         PlistDictionary{{"ArchiveType", std::string("All")}, {"SkipUninstall", false}}}}},
      {"restore",
       [=](AMInstallationProxy& p) { return p.restore(id); },
       {{"Command", std::string("Restore")}, {"ApplicationIdentifier", id}}},
      {"removeArchive",
       [=](AMInstallationProxy& p) { return p.removeArchive(id); },
       {{"Command", std::string("RemoveArchive")}, {"ApplicationIdentifier", id}}},
      {"install",
       [=](AMInstallationProxy& p) { return p.install(ipa); },
       {{"Command", std::string("Install")}, {"PackagePath", ipa}, {"ClientOptions", Developer()}}},
      {"upgrade",
       [=](AMInstallationProxy& p) { return p.upgrade(id, ipa); },
       {{"Command", std::string("Upgrade")},
        {"PackagePath", ipa},
        {"ApplicationIdentifier", id},
        {"ClientOptions", Developer()}}},
      {"uninstall",
       [=](AMInstallationProxy& p) { return p.uninstall(id); },
       {{"Command", std::string("Uninstall")}, {"ApplicationIdentifier", id}}},
  };
}

InstallationProxyScript WithArchive() {
  InstallationProxyScript script;
  script.archives["com.example.beta"] = PlistDictionary{{"ArchiveType", std::string("All")}};
  return script;
}

}  // namespace

TEST_F(InstallationProxy, RequestsWithProgressAreTrueExactlyWhenCompleteCame) {
  const Names heardAll = {"operationStarted:", "operationContinues:", "operationContinues:",
                          "operationContinues:", "operationCompleted:"};
  for (const ProgressCase& c : ProgressCases()) {
    // The peer answers two progress replies, then "Complete".
    Open(WithArchive());
    delegate.calls.clear();
    delegate.objects.clear();
    EXPECT_TRUE(c.call(*proxy)) << c.label;
    EXPECT_EQ(LastRequest(), Xml(c.request)) << c.label;
    EXPECT_EQ(delegate.calls, heardAll) << c.label;
    EXPECT_EQ(Xml(delegate.objects.front()), Xml(c.request)) << c.label;
    EXPECT_EQ(Xml(delegate.objects.back()), Xml(c.request)) << c.label;

    // Replies that stop before "Complete".
    InstallationProxyScript cut = WithArchive();
    cut.stopAfterReplies = 2;
    Open(cut);
    delegate.calls.clear();
    EXPECT_FALSE(c.call(*proxy)) << c.label;
    EXPECT_EQ(delegate.calls, (Names{"operationStarted:", "operationContinues:",
                                     "operationContinues:", "operationCompleted:"}))
        << c.label;

    // An error reply, after which the device ends the connection.
    InstallationProxyScript error = WithArchive();
    error.errors[boost::any_cast<std::string>(c.request.at("Command"))] = "APIInternalError";
    Open(error);
    delegate.calls.clear();
    EXPECT_FALSE(c.call(*proxy)) << c.label;
    EXPECT_EQ(delegate.calls,
              (Names{"operationStarted:", "operationContinues:", "operationCompleted:"}))
        << c.label;

    // A failed send: started and completed only.
    Open(WithArchive());
    delegate.calls.clear();
    DeviceSim::FailCall("MDSocketSend", 1, 1);
    EXPECT_FALSE(c.call(*proxy)) << c.label;
    EXPECT_EQ(proxy->lasterror(), "Can't send message size") << c.label;
    EXPECT_EQ(delegate.calls, (Names{"operationStarted:", "operationCompleted:"})) << c.label;
  }
}

TEST_F(InstallationProxy, AMalformedProgressReplyEndsTheRequestAsAFailure) {
  const std::pair<const char*, PlistValue> replies[] = {
      {"list", PlistValue(PlistArray{PlistValue(std::string("Complete"))})},
      {"numeric status", PlistValue(PlistDictionary{{"Status", 1LL}})},
  };
  for (const auto& [label, reply] : replies) {
    InstallationProxyScript script;
    script.replies["Uninstall"] = {PlistDictionary{{"Status", std::string("RemovingApplication")}},
                                   reply, PlistDictionary{{"Status", std::string("Complete")}}};
    Open(script);
    delegate.calls.clear();
    EXPECT_FALSE(proxy->uninstall(std::string("com.example.beta"))) << label;
    EXPECT_EQ(proxy->lasterror(), "Malformed reply") << label;
    EXPECT_EQ(delegate.calls,
              (Names{"operationStarted:", "operationContinues:", "operationCompleted:"}))
        << label;
  }
}

TEST_F(InstallationProxy, ArchiveTypesAndNilArguments) {
  Open(WithArchive());
  struct Case {
    bool container, payload, uninstall;
    const char* type;
  };
  for (const Case& c : {Case{true, true, false, "All"}, Case{true, false, true, "DocumentsOnly"},
                        Case{false, true, false, "ApplicationOnly"}}) {
    EXPECT_TRUE(
        proxy->archive(std::string("com.example.beta"), c.container, c.payload, c.uninstall));
    EXPECT_EQ(
        LastRequest(),
        Xml(PlistDictionary{{"Command", std::string("Archive")},
                            {"ApplicationIdentifier", std::string("com.example.beta")},
                            {"ClientOptions", PlistDictionary{{"ArchiveType", std::string(c.type)},
                                                              {"SkipUninstall", !c.uninstall}}}}))
        << c.type;
  }
  // Neither container nor payload: nothing sent, nothing heard.
  size_t sent = peer->Requests().size();
  delegate.calls.clear();
  EXPECT_FALSE(proxy->archive(std::string("com.example.beta"), false, false, true));
  EXPECT_EQ(peer->Requests().size(), sent);
  EXPECT_TRUE(delegate.calls.empty());

  // A nil argument drops its key and every later one.
  const std::pair<std::function<bool()>, PlistDictionary> nils[] = {
      {[&] { return proxy->archive(std::nullopt, true, true, true); },
       {{"Command", std::string("Archive")}}},
      {[&] { return proxy->upgrade(std::string("com.example.beta"), std::nullopt); },
       {{"Command", std::string("Upgrade")}}},
      {[&] { return proxy->upgrade(std::nullopt, std::string("PublicStaging/b.ipa")); },
       {{"Command", std::string("Upgrade")}, {"PackagePath", std::string("PublicStaging/b.ipa")}}},
      {[&] { return proxy->install(std::nullopt); }, {{"Command", std::string("Install")}}},
      {[&] { return proxy->uninstall(std::nullopt); }, {{"Command", std::string("Uninstall")}}},
  };
  for (const auto& [call, request] : nils) {
    EXPECT_FALSE(call());  // the peer answers an error and ends the connection
    EXPECT_EQ(LastRequest(), Xml(request));
    Open(WithArchive());
  }
}

TEST_F(InstallationProxy, ArchiveListsAndTheirFailures) {
  InstallationProxyScript script = WithArchive();
  script.archives["com.example.alpha"] =
      PlistDictionary{{"ArchiveType", std::string("DocumentsOnly")}};
  Open(script);
  auto info = proxy->archivedAppInfo();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(Xml(*info), Xml(script.archives));
  EXPECT_EQ(LastRequest(), Xml(PlistDictionary{{"Command", std::string("LookupArchives")}}));
  EXPECT_EQ(proxy->archivedAppBundleIds(), (Names{"com.example.alpha", "com.example.beta"}));
  EXPECT_TRUE(delegate.calls.empty());

  struct Bad {
    const char* label;
    std::vector<PlistValue> replies;
    std::string error;
  };
  const Bad replies[] = {
      {"no reply", {}, "Can't receive reply size"},
      {"no key",
       {PlistValue(PlistDictionary{{"Status", std::string("Complete")}})},
       "Malformed reply"},
      {"list", {PlistValue(PlistDictionary{{"LookupResult", PlistArray{}}})}, "Malformed reply"},
      {"not a dictionary", {PlistValue(7LL)}, "Malformed reply"},
  };
  for (const Bad& bad : replies) {
    InstallationProxyScript script;
    script.replies["LookupArchives"] = bad.replies;
    Open(script);
    EXPECT_EQ(proxy->archivedAppInfo(), std::nullopt) << bad.label;
    EXPECT_EQ(proxy->lasterror(), bad.error) << bad.label;
    Open(script);
    EXPECT_EQ(proxy->archivedAppBundleIds(), std::nullopt) << bad.label;
    EXPECT_EQ(proxy->lasterror(), bad.error) << bad.label;
  }
}

TEST_F(InstallationProxy, ADelegateThatAnswersNothingHearsNothing) {
  Open(WithArchive());
  Deaf deaf;
  proxy->setDelegate(&deaf);
  EXPECT_TRUE(proxy->uninstall(std::string("com.example.beta")));
  proxy->setDelegate(nullptr);
  EXPECT_TRUE(proxy->restore(std::string("com.example.beta")));
  EXPECT_EQ(deaf.heard, 0);
  EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(InstallationProxy, TwoProxiesBrowseOnTwoThreadsAtOnce) {
  Open();
  auto second = device->newAMInstallationProxyWithDelegate(nullptr);
  ASSERT_NE(second, nullptr);
  // Each thread browses and hashes its own applications (the first case folding of the
  // process may happen on either thread).
  auto run = [](AMInstallationProxy& p, std::vector<size_t>* hashes) {
    auto apps = p.browse(std::string("User"));
    if (!apps) return;
    for (const auto& app : *apps) hashes->push_back(app->hash());
  };
  std::vector<size_t> a, b;
  std::thread other(run, std::ref(*second), &b);
  run(*proxy, &a);
  other.join();
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(peer->Requests().size(), 2u);
}

namespace {

std::string Prefix(uint32_t n) {
  return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}
std::string Frame(const std::string& body) { return Prefix(uint32_t(body.size())) + body; }
std::string Frame(const PlistValue& value) { return Frame(Xml(value)); }

// A request whose replies go wrong part way, then an uninstall that the device refuses.
struct OutOfStepCase {
  const char* label;
  const char* command;  // the first request's command, answered by `wire`
  std::function<bool(AMInstallationProxy&)> call;  // true when it gave a result
  std::vector<std::string> wire;
  bool gives;         // what `call` answers
  std::string error;  // the first request's last error
  bool inStep;        // the uninstall then reaches the device
};

std::vector<OutOfStepCase> OutOfStepCases() {
  const PlistArray one{PlistValue(App("com.example.alpha", "Alpha", "User"))};
  const std::string browsing =
      Frame(PlistDictionary{{"Status", std::string("BrowsingApplications")}, {"CurrentList", one}});
  const std::string complete = Frame(PlistDictionary{{"Status", std::string("Complete")}});
  const std::string progress =
      Frame(PlistDictionary{{"Status", std::string("ArchivingApplication")}});
  const std::string refused = Prefix(0xFFFFFFFFu) + "rest";
  auto browse = [](AMInstallationProxy& p) { return p.browse(std::nullopt).has_value(); };
  auto archive = [](AMInstallationProxy& p) {
    return p.archive(std::string("com.example.beta"), true, true, false);
  };
  auto lookup = [](AMInstallationProxy& p) {
    return p.lookupType(std::nullopt, std::nullopt).has_value();
  };
  const std::string tooLong = "Reply of 4294967295 bytes is longer than the 67108864 bytes allowed";
  return {
      {"browse, a list amid the replies",
       "Browse",
       browse,
       {browsing, Frame(PlistArray{}), complete},
       false,
       "Malformed reply",
       false},
      {"browse, a body that is no property list",
       "Browse",
       browse,
       {browsing, Frame(std::string("not plist")), complete},
       false,
       "Malformed reply",
       false},
      {"browse, an empty message",
       "Browse",
       browse,
       {browsing, Prefix(0), complete},
       false,
       "Malformed reply",
       false},
      // What came before the refused length is the result, as when replies stop early.
      {"browse, a refused length",
       "Browse",
       browse,
       {browsing, refused, complete},
       true,
       tooLong,
       false},
      {"archive, a list amid the replies",
       "Archive",
       archive,
       {progress, Frame(PlistArray{}), complete},
       false,
       "Malformed reply",
       false},
      {"archive, a refused length",
       "Archive",
       archive,
       {progress, refused, complete},
       false,
       tooLong,
       false},
      // One reply, read whole: nothing of the request is left on the connection.
      {"lookup, a body that is no property list",
       "Lookup",
       lookup,
       {Frame(std::string("not plist"))},
       false,
       "Malformed reply",
       true},
  };
}

}  // namespace

TEST_F(InstallationProxy, BinaryRepliesAreReadLikeXmlOnes) {
  InstallationProxyScript script;
  // {"LookupResult": {"com.x": {"CFBundleIdentifier": "com.x", "CFBundleDisplayName": "X"}},
  //  "Status": "Complete"}, assembled by hand and checked with Python's plistlib.
  const std::string hex =
      "62706c6973743030d2010203045c4c6f6f6b7570526573756c7456537461747573d1050658436f6d706c6574"
      "6555636f6d2e78d2070805095f1012434642756e646c654964656e7469666965725f1013434642756e646c65"
      "446973706c61794e616d655158080d1a21242d33384d630000000000000101000000000000000a0000000000"
      "0000000000000000000065";
  std::string body;
  for (size_t i = 0; i < hex.size(); i += 2)
    body.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  script.rawReplies["Lookup"] = {Frame(body)};
  Open(script);
  auto found = proxy->lookupType(std::nullopt, std::nullopt);
  ASSERT_TRUE(found.has_value()) << proxy->lasterror().value_or("");
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->at("com.x")->appname(), "X");
  EXPECT_EQ(found->at("com.x")->bundleid(), "com.x");
}

TEST_F(InstallationProxy, AFailedRequestNeverLeavesTheProxyOutOfStep) {
  for (const OutOfStepCase& c : OutOfStepCases()) {
    InstallationProxyScript script;
    script.rawReplies[c.command] = c.wire;
    script.errors["Uninstall"] = "APIInternalError";
    Open(script);
    EXPECT_EQ(c.call(*proxy), c.gives) << c.label;
    EXPECT_EQ(proxy->lasterror(), c.error) << c.label;
    // The device refuses the uninstall; left-over replies of the first request must not be
    // taken for its answer.
    EXPECT_FALSE(proxy->uninstall(std::string("com.example.beta"))) << c.label;
    if (c.inStep) {
      EXPECT_EQ(peer->Requests().size(), 2u) << c.label;
    } else {
      EXPECT_EQ(proxy->lasterror(), "Service is out of step after: " + c.error) << c.label;
      EXPECT_EQ(peer->Requests().size(), 1u) << c.label;  // nothing more was sent
    }
  }
}
