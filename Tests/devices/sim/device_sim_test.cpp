// The device simulator behind the framework contract: notifications reach the subscribing
// thread's run loop, preconditions hold, services are real sockets, injected statuses and the
// journal work.
#include <gtest/gtest.h>

#include <chrono>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <future>
#include <stdexcept>
#include <thread>

#include "device_sim_test.h"
#include "qxp/mobile_device.h"
#include "qxp/run_loop.h"
#include "qxp_testing/device_sim.h"

using namespace qxp;
using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;

namespace {

struct Received {
  std::vector<std::pair<AMDeviceRef, uint32_t>> records;
  std::thread::id thread;
};

void OnNotification(am_device_notification_callback_info* info, void* context) {
  auto* r = static_cast<Received*>(context);
  r->records.emplace_back(info->dev, info->msg);
  r->thread = std::this_thread::get_id();
}

void Pump() { qxtest::PumpLoop(); }

// Every test starts with a fresh simulator, also when the program runs whole.
using DeviceSimulator = qxtest::SimTest;

DeviceSpec NamedDevice(const std::string& name) {
  DeviceSpec spec;
  spec.lockdown[""]["DeviceName"] = std::string(name);
  spec.lockdown[""]["ProductVersion"] = std::string("16.1");
  spec.lockdown["com.apple.mobile.backup"]["WillEncrypt"] = true;
  return spec;
}

void OpenSession(AMDeviceRef d) {
  ASSERT_EQ(AMDeviceConnect(d), 0u);
  ASSERT_EQ(AMDeviceStartSession(d), 0u);
}

}  // namespace

TEST_F(DeviceSimulator, NotificationsWaitForTheSubscribersLoopAndReportAttachedDevices) {
  AMDeviceRef early = DeviceSim::Attach(NamedDevice("early"));
  static Received r;  // subscriptions last as long as the process
  r = {};
  am_device_notification* subscription = nullptr;
  ASSERT_EQ(AMDeviceNotificationSubscribe(OnNotification, 0, 1, &r, &subscription), 0u);
  EXPECT_NE(subscription, nullptr);
  AMDeviceRef late = DeviceSim::Attach(NamedDevice("late"));
  EXPECT_NE(early, late);
  DeviceSim::Detach(late);
  DeviceSim::Post(early, 4);
  EXPECT_TRUE(r.records.empty());  // nothing before the loop runs
  Pump();
  using Rec = std::pair<AMDeviceRef, uint32_t>;
  EXPECT_EQ(r.records, (std::vector<Rec>{{early, 1}, {late, 1}, {late, 2}, {early, 4}}));
  EXPECT_EQ(r.thread, std::this_thread::get_id());
}

TEST_F(DeviceSimulator, NotificationsGoToTheLoopOfTheSubscribingThread) {
  static Received r;  // subscriptions last as long as the process
  r = {};
  std::promise<void> subscribed;
  std::promise<void> release;
  std::shared_ptr<RunLoop> workerLoop;
  std::thread worker([&] {
    am_device_notification* s = nullptr;
    workerLoop = RunLoop::Current();
    AMDeviceNotificationSubscribe(OnNotification, 0, 1, &r, &s);
    subscribed.set_value();
    workerLoop->Run();  // stopped by the test once the record arrived
  });
  subscribed.get_future().wait();
  AMDeviceRef d = DeviceSim::Attach(NamedDevice("x"));
  Pump();  // the test thread's loop carries nothing
  workerLoop->Perform([&] { workerLoop->Stop(); });
  std::thread::id workerId = worker.get_id();
  worker.join();
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].first, d);
  EXPECT_EQ(r.thread, workerId);
}

TEST_F(DeviceSimulator, ReadingValuesNeedsConnectionAndSession) {
  AMDeviceRef d = DeviceSim::Attach(NamedDevice("phone"));
  EXPECT_EQ(AMDeviceCopyValue(d, nullptr, "DeviceName"), nullptr);
  ASSERT_EQ(AMDeviceConnect(d), 0u);
  EXPECT_EQ(AMDeviceCopyValue(d, nullptr, "DeviceName"), nullptr);
  ASSERT_EQ(AMDeviceStartSession(d), 0u);
  auto name = AMDeviceCopyValue(d, nullptr, "DeviceName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(boost::any_cast<std::string>(*name), "phone");
  auto domain = AMDeviceCopyValue(d, "com.apple.mobile.backup", nullptr);
  ASSERT_NE(domain, nullptr);
  const auto& dict = boost::any_cast<const PlistDictionary&>(*domain);
  EXPECT_EQ(dict.size(), 1u);
  EXPECT_EQ(boost::any_cast<bool>(dict.at("WillEncrypt")), true);
  EXPECT_EQ(AMDeviceCopyValue(d, nullptr, "Missing"), nullptr);
  EXPECT_EQ(AMDeviceCopyValue(d, "no.such.domain", nullptr), nullptr);
  EXPECT_EQ(AMDeviceStopSession(d), 0u);
  EXPECT_NE(AMDeviceStopSession(d), 0u);  // no session left to stop
}

TEST_F(DeviceSimulator, PairingStateDecidesSessions) {
  DeviceSpec spec = NamedDevice("new");
  spec.paired = false;
  spec.pairStatus = 0xe800001a;
  AMDeviceRef d = DeviceSim::Attach(spec);
  ASSERT_EQ(AMDeviceConnect(d), 0u);
  EXPECT_EQ(AMDeviceIsPaired(d), 0u);
  EXPECT_EQ(AMDeviceStartSession(d), qxp::testing::kSimNotPaired);
  EXPECT_EQ(AMDevicePair(d), 0xe800001au);
  EXPECT_FALSE(DeviceSim::IsPaired(d));

  DeviceSpec ok = NamedDevice("ok");
  ok.paired = false;
  AMDeviceRef e = DeviceSim::Attach(ok);
  ASSERT_EQ(AMDeviceConnect(e), 0u);
  EXPECT_EQ(AMDevicePair(e), 0u);
  EXPECT_NE(AMDeviceIsPaired(e), 0u);
  EXPECT_EQ(AMDeviceStartSession(e), 0u);
}

TEST_F(DeviceSimulator, DetachedHandlesFailEveryCall) {
  AMDeviceRef d = DeviceSim::Attach(NamedDevice("gone"));
  OpenSession(d);
  DeviceSim::Detach(d);
  EXPECT_EQ(AMDeviceConnect(d), qxp::testing::kSimDeviceGone);
  EXPECT_EQ(AMDeviceStartSession(d), qxp::testing::kSimDeviceGone);
  EXPECT_EQ(AMDeviceCopyValue(d, nullptr, nullptr), nullptr);
  EXPECT_EQ(AMDeviceIsPaired(d), 0u);
  int32_t sock = 0;
  EXPECT_EQ(AMDeviceStartService(d, "com.apple.afc", &sock, nullptr), qxp::testing::kSimDeviceGone);
  DeviceSim::Reset();  // old handles stay usable pointers
  EXPECT_EQ(AMDeviceConnect(d), qxp::testing::kSimDeviceGone);
}

TEST_F(DeviceSimulator, ServicesAreSocketPairsWithScriptedPeers) {
  DeviceSpec spec = NamedDevice("svc");
  spec.services["com.example.echo"].peer = [](qxp::testing::PeerEnd& peer) {
    std::string body;
    while (peer.readFrame(&body)) peer.writeFrame("re:" + body);
  };
  spec.services["com.apple.afc"].startStatus = 0xe8000007;
  AMDeviceRef d = DeviceSim::Attach(spec);
  int32_t sock = -5;
  EXPECT_EQ(AMDeviceStartService(d, "com.example.echo", &sock, nullptr),
            qxp::testing::kSimNotConnected);
  EXPECT_EQ(sock, -5);
  OpenSession(d);
  EXPECT_EQ(AMDeviceStartService(d, "com.apple.afc", &sock, nullptr), 0xe8000007u);
  EXPECT_EQ(AMDeviceStartService(d, "com.example.none", &sock, nullptr),
            qxp::testing::kSimNoSuchService);
  uint32_t extra = 9;
  ASSERT_EQ(AMDeviceStartService(d, "com.example.echo", &sock, &extra), 0u);
  EXPECT_EQ(extra, 0u);
  // The socket outlives the session and the connection.
  AMDeviceStopSession(d);
  AMDeviceDisconnect(d);
  const char frame[] = {0, 0, 0, 2, 'h', 'i'};
  ASSERT_EQ(MDSocketSend(sock, frame, sizeof frame), 6);
  char reply[9] = {};
  size_t got = 0;
  while (got < sizeof reply) {
    ssize_t n = MDSocketRecv(sock, reply + got, sizeof reply - got);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  EXPECT_EQ(std::string(reply + 4, 5), "re:hi");
  EXPECT_EQ(MDSocketClose(sock), 0);
  EXPECT_EQ(MDSocketClose(sock), -1);
  EXPECT_EQ(DeviceSim::SocketCloses(sock), 2);
  DeviceSim::Reset();  // joins the peer, which saw the end of the stream
}

TEST_F(DeviceSimulator, IdlePeerEndBelongsToTheTest) {
  DeviceSpec spec = NamedDevice("idle");
  spec.services["com.example.idle"] = {};
  AMDeviceRef d = DeviceSim::Attach(spec);
  OpenSession(d);
  int32_t sock = 0;
  ASSERT_EQ(AMDeviceStartService(d, "com.example.idle", &sock, nullptr), 0u);
  auto peer = DeviceSim::Peer(sock);
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(peer->writeFrame("abc"));
  char buf[7];
  ASSERT_EQ(MDSocketRecv(sock, buf, 7), 7);
  EXPECT_EQ(std::string(buf + 4, 3), "abc");
  MDSocketClose(sock);
  EXPECT_TRUE(peer->readEof());
}

TEST_F(DeviceSimulator, FailCallNAndFailAlwaysAnswerTheChosenStatus) {
  AMDeviceRef d = DeviceSim::Attach(NamedDevice("f"));
  DeviceSim::FailCall("AMDeviceConnect", 2, 0xe8000001);
  EXPECT_EQ(AMDeviceConnect(d), 0u);
  EXPECT_EQ(AMDeviceConnect(d), 0xe8000001u);
  EXPECT_EQ(AMDeviceConnect(d), 0u);
  DeviceSim::FailAlways("AMDeviceStartSession", 0xe8000002);
  EXPECT_EQ(AMDeviceStartSession(d), 0xe8000002u);
  EXPECT_EQ(AMDeviceStartSession(d), 0xe8000002u);
  DeviceSim::FailAlways("AMDeviceStartSession", 0);
  EXPECT_EQ(AMDeviceStartSession(d), 0u);
  DeviceSim::FailCall("AMDeviceCopyValue", 1, 1);
  EXPECT_EQ(AMDeviceCopyValue(d, nullptr, "DeviceName"), nullptr);
  EXPECT_NE(AMDeviceCopyValue(d, nullptr, "DeviceName"), nullptr);
}

TEST_F(DeviceSimulator, JournalRecordsEveryCallInOrder) {
  AMDeviceRef d = DeviceSim::Attach(NamedDevice("j"));
  AMDeviceRef other = DeviceSim::Attach(NamedDevice("k"));
  DeviceSim::ClearJournal();
  AMDeviceConnect(d);
  AMDeviceConnect(other);
  AMDeviceStartSession(d);
  AMDeviceCopyValue(d, "com.apple.fmip", "IsAssociated");
  AMDeviceStopSession(d);
  AMDeviceDisconnect(d);
  EXPECT_EQ(
      DeviceSim::JournalNames(d),
      (std::vector<std::string>{"AMDeviceConnect", "AMDeviceStartSession", "AMDeviceCopyValue",
                                "AMDeviceStopSession", "AMDeviceDisconnect"}));
  auto journal = DeviceSim::Journal();
  ASSERT_EQ(journal.size(), 6u);
  EXPECT_EQ(journal[3].argument, "com.apple.fmip/IsAssociated");
  EXPECT_EQ(journal[3].status, qxp::testing::kSimNoValue);  // no such value
}

TEST_F(DeviceSimulator, LookupApplicationsAnswersFromTheListWithTheAskedAttributes) {
  DeviceSpec spec = NamedDevice("apps");
  PlistDictionary app;
  app["CFBundleIdentifier"] = std::string("net.example.chat");
  app["ApplicationType"] = std::string("User");
  app["Path"] = std::string("/private/var/app");
  spec.apps["net.example.chat"] = app;
  AMDeviceRef d = DeviceSim::Attach(spec);
  PlistDictionary options;
  options["ReturnAttributes"] =
      PlistArray{std::string("CFBundleIdentifier"), std::string("ApplicationType"), 42LL};
  PlistDictionary result;
  result["stale"] = 1LL;
  EXPECT_EQ(AMDeviceLookupApplications(d, options, &result), qxp::testing::kSimNotConnected);
  EXPECT_EQ(result.count("stale"), 1u);
  OpenSession(d);
  ASSERT_EQ(AMDeviceLookupApplications(d, options, &result), 0u);
  ASSERT_EQ(result.size(), 1u);
  const auto& attrs = boost::any_cast<const PlistDictionary&>(result.at("net.example.chat"));
  EXPECT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs.count("Path"), 0u);
}

namespace {
struct ProxyLog {
  std::vector<std::string> names;
  std::thread::id thread;
};
void OnProxy(const char* name, void* context) {
  auto* log = static_cast<ProxyLog*>(context);
  log->names.push_back(name);
  log->thread = std::this_thread::get_id();
}
}  // namespace

TEST_F(DeviceSimulator, NotificationProxyDeliversObservedNamesOnTheListenersLoop) {
  DeviceSpec spec = NamedDevice("np");
  spec.services["com.apple.mobile.notification_proxy"] = {};
  AMDeviceRef d = DeviceSim::Attach(spec);
  OpenSession(d);
  int32_t sock = 0;
  ASSERT_EQ(AMDeviceStartService(d, "com.apple.mobile.notification_proxy", &sock, nullptr), 0u);
  ProxyLog log;
  ASSERT_EQ(AMDListenForNotifications(sock, OnProxy, &log), 0u);
  ASSERT_EQ(AMDObserveNotification(sock, "com.apple.itunes-client.syncCancelRequest"), 0u);
  EXPECT_EQ(AMDPostNotification(sock, "com.apple.itunes-mobdev.syncWillStart", nullptr), 0u);
  EXPECT_EQ(DeviceSim::PostedNames(sock),
            std::vector<std::string>{"com.apple.itunes-mobdev.syncWillStart"});
  EXPECT_FALSE(DeviceSim::DeliverNotification(sock, "not.observed"));
  EXPECT_TRUE(DeviceSim::DeliverNotification(sock, "com.apple.itunes-client.syncCancelRequest"));
  EXPECT_TRUE(log.names.empty());
  Pump();
  EXPECT_EQ(log.names, std::vector<std::string>{"com.apple.itunes-client.syncCancelRequest"});
  EXPECT_EQ(log.thread, std::this_thread::get_id());
  // Nothing arrives after the shutdown, not even what was queued before it.
  EXPECT_TRUE(DeviceSim::DeliverNotification(sock, "com.apple.itunes-client.syncCancelRequest"));
  EXPECT_EQ(AMDShutdownNotificationProxy(sock), 0u);
  Pump();
  EXPECT_EQ(log.names.size(), 1u);
  EXPECT_TRUE(DeviceSim::ProxyShutDown(sock));
  EXPECT_FALSE(DeviceSim::DeliverNotification(sock, "com.apple.itunes-client.syncCancelRequest"));
}

TEST_F(DeviceSimulator, PeersExchangePropertyListMessages) {
  DeviceSpec spec = NamedDevice("house");
  auto tree = std::make_shared<qxp::testing::AfcTree>();
  tree->addFile("/Documents/chat.db", "db");
  auto& service = spec.services["com.apple.mobile.house_arrest"];
  service.afc = tree;
  service.peer = [](qxp::testing::PeerEnd& peer) {
    PlistValue request;
    if (!peer.readPlist(&request)) return;
    const auto* dict = boost::any_cast<PlistDictionary>(&request);
    PlistDictionary reply;
    if (dict && dict->count("Command") &&
        boost::any_cast<std::string>(dict->at("Command")) == "VendContainer")
      reply["Status"] = std::string("Complete");
    else
      reply["Error"] = std::string("InstallationLookupFailed");
    peer.writePlist(reply);
  };
  AMDeviceRef d = DeviceSim::Attach(spec);
  OpenSession(d);
  int32_t sock = 0;
  ASSERT_EQ(AMDeviceStartService(d, "com.apple.mobile.house_arrest", &sock, nullptr), 0u);
  // The library's side, framed by hand: 4-byte big-endian length, then the XML body.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>Command</key><string>VendContainer</string></dict></plist>";
  std::string frame{char(0), char(0), char(body.size() >> 8), char(body.size() & 0xff)};
  frame += body;
  ASSERT_EQ(MDSocketSend(sock, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  std::string reply;
  char buf[512];
  for (ssize_t n; (n = MDSocketRecv(sock, buf, sizeof buf)) > 0;) reply.append(buf, n);
  ASSERT_GT(reply.size(), 4u);
  EXPECT_NE(reply.find("<string>Complete</string>"), std::string::npos);
  AFCConnectionRef afc = nullptr;
  ASSERT_EQ(AFCConnectionOpen(sock, 0, &afc), 0u);
  AFCIteratorRef it = nullptr;
  EXPECT_EQ(AFCFileInfoOpen(afc, "/Documents/chat.db", &it), 0u);
  AFCKeyValueClose(it);
  AFCConnectionClose(afc);
  MDSocketClose(sock);
  DeviceSim::Reset();
}

TEST_F(DeviceSimulator, SocketCloseTouchesOnlyServiceSocketsAndEachOnce) {
  ::close(0);  // descriptor 0 free: a service socket must still never be 0
  DeviceSpec spec = NamedDevice("close");
  spec.services["com.example.idle"] = {};
  AMDeviceRef d = DeviceSim::Attach(spec);
  OpenSession(d);
  int32_t sock = 0;
  ASSERT_EQ(AMDeviceStartService(d, "com.example.idle", &sock, nullptr), 0u);
  EXPECT_GT(sock, 0);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(MDSocketClose(fds[0]), -1);  // not a service socket: left open
  EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);

  // The library's end outlives a Reset and is closed exactly once.
  DeviceSim::Reset();
  EXPECT_EQ(MDSocketClose(sock), 0);
  int reused = ::fcntl(fds[1], F_DUPFD, sock);  // takes the freed number when it can
  EXPECT_EQ(MDSocketClose(sock), -1);
  EXPECT_NE(::fcntl(reused, F_GETFD), -1);
  ::close(reused);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(DeviceSimulator, SocketCallsCanFailAndPeersCanSendInPieces) {
  DeviceSpec spec = NamedDevice("pieces");
  spec.services["com.example.pieces"].peer = [](qxp::testing::PeerEnd& peer) {
    std::string body;
    if (!peer.readFrame(&body)) return;
    peer.writeRaw(std::string{0, 0, 0, 6} + "abc");
    peer.waitUntilRead();  // the rest reaches a later receive call
    peer.writeRaw("def");
  };
  AMDeviceRef d = DeviceSim::Attach(spec);
  OpenSession(d);
  int32_t sock = 0;
  ASSERT_EQ(AMDeviceStartService(d, "com.example.pieces", &sock, nullptr), 0u);
  const char frame[] = {0, 0, 0, 1, 'q'};
  DeviceSim::FailCall("MDSocketSend", 1, 1);
  errno = 0;
  EXPECT_EQ(MDSocketSend(sock, frame, sizeof frame), -1);
  EXPECT_EQ(errno, EIO);
  ASSERT_EQ(MDSocketSend(sock, frame, sizeof frame), 5);  // nothing went out before

  char buffer[16];
  DeviceSim::FailCall("MDSocketRecv", 1, 1);
  EXPECT_EQ(MDSocketRecv(sock, buffer, 4), -1);
  ASSERT_EQ(MDSocketRecv(sock, buffer, 4), 4);
  // "abc" comes alone, and "def" in the next call; rarely "def" lands while the call that
  // read "abc" is still returning, and that call takes both (see waitUntilRead).
  ssize_t first = MDSocketRecv(sock, buffer, 6);
  ASSERT_TRUE(first == 3 || first == 6) << first;
  std::string rest(buffer, static_cast<size_t>(first));
  if (first == 3) {
    EXPECT_EQ(MDSocketRecv(sock, buffer, 3), 3);
    rest.append(buffer, 3);
  }
  EXPECT_EQ(rest, "abcdef");
  EXPECT_EQ(MDSocketRecv(sock, buffer, 3), 0);  // the script ended: its end is closed
  MDSocketClose(sock);
  DeviceSim::Reset();
}

namespace {
size_t Entries(const char* folder) {
  size_t n = 0;
  if (DIR* d = ::opendir(folder)) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}
}  // namespace

TEST_F(DeviceSimulator, ClosedServicesHoldNoDescriptorsOrThreads) {
  DeviceSpec spec = NamedDevice("many");
  spec.services["com.example.idle"] = {};
  spec.services["com.example.script"].peer = [](qxp::testing::PeerEnd& peer) { peer.readEof(); };
  AMDeviceRef d = DeviceSim::Attach(spec);
  OpenSession(d);
  auto startAndClose = [&](const char* name) {
    int32_t sock = 0;
    ASSERT_EQ(AMDeviceStartService(d, name, &sock, nullptr), 0u);
    ASSERT_EQ(MDSocketClose(sock), 0);
  };
  startAndClose("com.example.idle");
  startAndClose("com.example.script");
  size_t fds = Entries("/proc/self/fd"), threads = Entries("/proc/self/task");
  for (int i = 0; i < 50; ++i) {
    startAndClose("com.example.idle");
    startAndClose("com.example.script");
  }
  // The last scripted peers may still be finishing on a loaded machine. Finished peers are
  // joined when the next service starts, so start idle ones until they are gone (bounded:
  // a leak per service would leave 50 or more for good).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((Entries("/proc/self/fd") > fds + 2 || Entries("/proc/self/task") > threads + 2) &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::yield();
    startAndClose("com.example.idle");
  }
  EXPECT_LE(Entries("/proc/self/fd"), fds + 2);
  EXPECT_LE(Entries("/proc/self/task"), threads + 2);

  // An idle end that the test holds stays reachable after the library closed its socket.
  int32_t sock = 0;
  ASSERT_EQ(AMDeviceStartService(d, "com.example.idle", &sock, nullptr), 0u);
  auto peer = DeviceSim::Peer(sock);
  MDSocketClose(sock);
  EXPECT_EQ(DeviceSim::Peer(sock), peer);
  EXPECT_TRUE(peer->readEof());
  DeviceSim::Reset();
}

TEST_F(DeviceSimulator, ResetDoesNotWaitForALibraryThatNeverReads) {
  DeviceSpec spec = NamedDevice("unread");
  spec.services["com.example.unread"].peer = [](qxp::testing::PeerEnd& peer) {
    peer.writeRaw("never read");
    EXPECT_FALSE(peer.waitUntilRead());  // given up once Reset aborts this end
  };
  AMDeviceRef d = DeviceSim::Attach(spec);
  OpenSession(d);
  int32_t sock = 0;
  ASSERT_EQ(AMDeviceStartService(d, "com.example.unread", &sock, nullptr), 0u);
  DeviceSim::Reset();  // joins the peer
  EXPECT_EQ(MDSocketClose(sock), 0);
}

TEST_F(DeviceSimulator, ResetKeepsSubscribersAndForgetsEverythingElse) {
  static Received r;  // a process-long subscriber, as the notification singleton is
  r = {};
  am_device_notification* subscription = nullptr;
  ASSERT_EQ(AMDeviceNotificationSubscribe(OnNotification, 0, 1, &r, &subscription), 0u);
  int subscriptions = DeviceSim::Subscriptions();
  AMDeviceRef before = DeviceSim::Attach(NamedDevice("before"));
  DeviceSim::FailAlways("AMDeviceConnect", 0xe8000001);
  DeviceSim::FailCall("AMDeviceStartSession", 1, 0xe8000002);
  DeviceSim::Reset();
  Pump();
  EXPECT_TRUE(r.records.empty());  // queued before the Reset: dropped
  EXPECT_EQ(DeviceSim::Subscriptions(), subscriptions);
  EXPECT_TRUE(DeviceSim::Journal().empty());
  AMDeviceRef after = DeviceSim::Attach(NamedDevice("after"));
  Pump();
  using Rec = std::pair<AMDeviceRef, uint32_t>;
  EXPECT_EQ(r.records, (std::vector<Rec>{{after, 1}}));
  EXPECT_EQ(AMDeviceConnect(after), 0u);  // no rule survived
  EXPECT_EQ(AMDeviceStartSession(after), 0u);
  EXPECT_EQ(AMDeviceConnect(before), qxp::testing::kSimDeviceGone);
}

TEST_F(DeviceSimulator, UnknownFunctionNamesInRulesFailLoudly) {
  for (const char* name : {"AMDeviceConect", "MDSocketClose", "AFCGetClientVersionString", ""}) {
    EXPECT_THROW(DeviceSim::FailCall(name, 1, 1), std::invalid_argument) << name;
    EXPECT_THROW(DeviceSim::FailAlways(name, 1), std::invalid_argument) << name;
  }
  EXPECT_THROW(DeviceSim::FailCall("AMDeviceConnect", 0, 1), std::invalid_argument);
  EXPECT_NO_THROW(DeviceSim::FailCall("AFCFileRefSeek", 1, 1));
  EXPECT_NO_THROW(DeviceSim::FailAlways("MDSocketRecv", 0));
}

TEST_F(DeviceSimulator, SocketCallsRefuseASocketTheLibraryClosed) {
  DeviceSpec spec = NamedDevice("closed");
  spec.services["com.example.idle"] = {};
  AMDeviceRef d = DeviceSim::Attach(spec);
  OpenSession(d);
  int32_t sock = 0;
  ASSERT_EQ(AMDeviceStartService(d, "com.example.idle", &sock, nullptr), 0u);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(MDSocketClose(sock), 0);
  // Another descriptor takes the number: nothing may reach it through the old socket.
  int reused = ::dup2(fds[1], sock);  // the number is free: the library closed it
  ASSERT_EQ(reused, sock);
  errno = 0;
  EXPECT_EQ(MDSocketSend(sock, "x", 1), -1);
  EXPECT_EQ(errno, EBADF);
  char c;
  errno = 0;
  EXPECT_EQ(MDSocketRecv(sock, &c, 1), -1);
  EXPECT_EQ(errno, EBADF);
  ::close(reused);
  ::close(fds[1]);
  EXPECT_EQ(::read(fds[0], &c, 1), 0);  // the pipe got nothing
  ::close(fds[0]);
  errno = 0;
  EXPECT_EQ(MDSocketSend(fds[0], "x", 1), -1);  // never a service socket
  EXPECT_EQ(errno, EBADF);
}

TEST_F(DeviceSimulator, ClosedSocketNumbersAreNotHandedOutAgain) {
  DeviceSpec spec = NamedDevice("stale");
  spec.services["com.example.idle"] = {};
  AMDeviceRef d = DeviceSim::Attach(spec);
  OpenSession(d);
  int32_t first = 0;
  ASSERT_EQ(AMDeviceStartService(d, "com.example.idle", &first, nullptr), 0u);
  ASSERT_EQ(MDSocketClose(first), 0);
  // Services started after the close never get its number, so a send on the stale socket
  // fails instead of reaching one of them.
  std::vector<int32_t> later;
  for (int i = 0; i < 20; ++i) {
    int32_t sock = 0;
    ASSERT_EQ(AMDeviceStartService(d, "com.example.idle", &sock, nullptr), 0u);
    EXPECT_NE(sock, first);
    later.push_back(sock);
  }
  errno = 0;
  EXPECT_EQ(MDSocketSend(first, "x", 1), -1);
  EXPECT_EQ(errno, EBADF);
  for (int32_t sock : later) {
    char c;
    EXPECT_EQ(::recv(DeviceSim::Peer(sock)->fd(), &c, 1, MSG_DONTWAIT), -1)
        << sock;  // nothing came
    EXPECT_EQ(MDSocketClose(sock), 0);
  }
}

TEST_F(DeviceSimulator, ADetachChosenToBreakServicesEndsTheirSocketsAndProxies) {
  for (auto mode : {qxp::testing::DetachServices::kKeep, qxp::testing::DetachServices::kBreak}) {
    bool breaks = mode == qxp::testing::DetachServices::kBreak;
    SCOPED_TRACE(breaks ? "break" : "keep");
    DeviceSpec spec = NamedDevice("pulled");
    spec.services["com.example.idle"] = {};
    spec.services["com.apple.mobile.notification_proxy"] = {};
    spec.services["com.example.script"].peer = [](qxp::testing::PeerEnd& peer) {
      std::string body;
      while (peer.readFrame(&body)) peer.writeFrame(body);
    };
    AMDeviceRef d = DeviceSim::Attach(spec);
    OpenSession(d);
    int32_t idle = 0, proxy = 0, script = 0;
    ASSERT_EQ(AMDeviceStartService(d, "com.example.idle", &idle, nullptr), 0u);
    ASSERT_EQ(AMDeviceStartService(d, "com.apple.mobile.notification_proxy", &proxy, nullptr), 0u);
    ASSERT_EQ(AMDeviceStartService(d, "com.example.script", &script, nullptr), 0u);
    auto peer = DeviceSim::Peer(idle);
    ASSERT_NE(peer, nullptr);
    DeviceSim::Detach(d, mode);
    char buffer[8];
    if (breaks) {
      EXPECT_EQ(MDSocketRecv(idle, buffer, sizeof buffer), 0);  // the end of the stream
      errno = 0;
      EXPECT_EQ(MDSocketSend(idle, "x", 1), -1);
      EXPECT_EQ(errno, EPIPE);
      EXPECT_EQ(MDSocketRecv(script, buffer, sizeof buffer), 0);  // the scripted peer woke
      EXPECT_EQ(AMDObserveNotification(proxy, "n"), qxp::testing::kSimDeviceGone);
      EXPECT_EQ(AMDPostNotification(proxy, "n", nullptr), qxp::testing::kSimDeviceGone);
    } else {
      ASSERT_TRUE(peer->writeFrame("up"));
      EXPECT_EQ(MDSocketRecv(idle, buffer, 6), 6);
      const char frame[] = {0, 0, 0, 1, 'q'};
      ASSERT_EQ(MDSocketSend(script, frame, sizeof frame), 5);
      EXPECT_EQ(MDSocketRecv(script, buffer, 5), 5);
      EXPECT_EQ(AMDObserveNotification(proxy, "n"), 0u);
    }
    for (int32_t sock : {idle, proxy, script}) EXPECT_EQ(MDSocketClose(sock), 0);
    DeviceSim::Reset();
  }
}
