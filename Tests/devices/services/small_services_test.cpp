// The file relay, springboard services, restart and mobile sync against their reusable peers:
// the exact requests the peer receives and what the library makes of the replies, failures
// included; and every factory starting its own service.
#include <gtest/gtest.h>

#include "AMDevice.h"
#include "AMFileRelay.h"
#include "AMMobileRestartDevice.h"
#include "AMMobileSync.h"
#include "AMNotificationProxy.h"
#include "AMSpringboardServices.h"
#include "AMSyslogRelay.h"
#include "plistCpp/Plist.hpp"
#include "plist_text.h"
#include "qxp_testing/console_capture.h"
#include "qxp_testing/device_sim.h"
#include "qxp_testing/service_peers.h"
#include "scratch_folder.h"

using qxp::testing::ConsoleCapture;
using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;
using qxp::testing::PeerRecord;
using qxp::testing::ServiceSpec;
using Names = std::vector<std::string>;

namespace {

using qxtest::Xml;

PlistDictionary Dict(std::initializer_list<std::pair<const std::string, PlistValue>> items) {
  return PlistDictionary(items);
}

class Services : public ::testing::Test {
 protected:
  void Attach(const std::string& name, ServiceSpec service) {
    DeviceSpec spec;
    spec.services[name] = std::move(service);
    handle = DeviceSim::Attach(spec);
    device = AMDevice::deviceFrom(handle);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override { DeviceSim::Reset(); }

  qxp::AMDeviceRef handle = nullptr;
  std::shared_ptr<AMDevice> device;
  std::shared_ptr<PeerRecord> record = std::make_shared<PeerRecord>();
};

// ---- File relay --------------------------------------------------------------------------

const char* kFileRelay = "com.apple.mobile.file_relay";

TEST_F(Services, FileRelayCopiesTheWholeArchiveToTheEnd) {
  const std::vector<std::string> pieces{"PK\x03\x04", std::string(5000, 'a'), "", "tail"};
  Attach(kFileRelay, qxp::testing::FileRelayPeer(
                         record, Dict({{"Status", std::string("Acknowledged")}}), pieces));
  auto relay = device->newAMFileRelay();
  ASSERT_NE(relay, nullptr);
  auto output = qxp::CreateMemoryWriteStream();
  EXPECT_TRUE(relay->getFileSets({"Lockdown", "Network"}, *output));
  EXPECT_EQ(relay->lasterror(), std::nullopt);
  EXPECT_EQ(output->data(), "PK\x03\x04" + std::string(5000, 'a') + "tail");
  EXPECT_EQ(output->status(), qxp::StreamStatus::kClosed);  // opened and closed by the copy
  ASSERT_EQ(record->messages().size(), 1u);
  EXPECT_EQ(Xml(record->messages()[0]),
            Xml(Dict({{"Sources", PlistArray{std::string("Lockdown"), std::string("Network")}}})));
}

TEST_F(Services, FileRelayIsUsedOnceAndTheSecondRequestSendsNothing) {
  Attach(kFileRelay, qxp::testing::FileRelayPeer(record, {}, {"x"}));
  auto relay = device->newAMFileRelay();
  ASSERT_NE(relay, nullptr);
  auto output = qxp::CreateMemoryWriteStream();
  ASSERT_TRUE(output->open());
  EXPECT_TRUE(relay->getFileSet("CrashReporter", *output));
  EXPECT_EQ(output->status(), qxp::StreamStatus::kOpen);  // the caller opened it: stays open
  EXPECT_FALSE(relay->getFileSet("CrashReporter", *output));
  EXPECT_EQ(relay->lasterror(), "AlreadyUsed");
  relay.reset();
  ASSERT_TRUE(record->waitFinished());
  EXPECT_EQ(record->messages().size(), 1u);
  EXPECT_EQ(output->data(), "x");
}

TEST_F(Services, FileRelayErrorReplyIsTheLastError) {
  struct Case {
    PlistValue error;
    const char* text;
  };
  for (const Case& c : {Case{std::string("InvalidSource"), "InvalidSource"}, Case{7LL, "7"}}) {
    auto rec = std::make_shared<PeerRecord>();
    Attach(kFileRelay, qxp::testing::FileRelayPeer(rec, Dict({{"Error", c.error}}), {"never"}));
    auto relay = device->newAMFileRelay();
    ASSERT_NE(relay, nullptr);
    auto output = qxp::CreateMemoryWriteStream();
    EXPECT_FALSE(relay->getFileSets({"Bad"}, *output));
    EXPECT_EQ(relay->lasterror(), c.text);
    EXPECT_EQ(output->status(), qxp::StreamStatus::kNotOpen);
    EXPECT_FALSE(relay->getFileSets({"Bad"}, *output));  // used up all the same
    EXPECT_EQ(relay->lasterror(), "AlreadyUsed");
  }
}

// Writes one byte less than asked, or fails.
struct ShortWriter : qxp::WriteStream {
  explicit ShortWriter(bool fail) : fail(fail) {}
  bool open() override { return opened = true; }
  ssize_t write(const uint8_t*, size_t length) override {
    return fail ? -1 : static_cast<ssize_t>(length) - 1;
  }
  void close() override { opened = false; }
  qxp::StreamStatus status() const override {
    return opened ? qxp::StreamStatus::kOpen : qxp::StreamStatus::kNotOpen;
  }
  std::string errorDescription() const override { return ""; }
  bool fail;
  bool opened = false;
};

TEST_F(Services, FileRelayShortOrFailedWriteIsReported) {
  for (bool fail : {false, true}) {
    Attach(kFileRelay, qxp::testing::FileRelayPeer(record, {}, {"abcdef"}));
    auto relay = device->newAMFileRelay();
    ASSERT_NE(relay, nullptr);
    ShortWriter output(fail);
    EXPECT_FALSE(relay->getFileSet("Lockdown", output));
    EXPECT_EQ(relay->lasterror(),
              fail ? "File truncated on write, nr=6 nw=-1" : "File truncated on write, nr=6 nw=5");
    EXPECT_FALSE(output.opened);  // closed again by the copy that opened it
  }
}

TEST_F(Services, FileRelayFailedReadIsReported) {
  Attach(kFileRelay, qxp::testing::FileRelayPeer(record, {}, {"abc"}));
  auto relay = device->newAMFileRelay();
  ASSERT_NE(relay, nullptr);
  DeviceSim::FailCall("MDSocketRecv", 3, 1);  // the reply's prefix and body, then the archive
  auto output = qxp::CreateMemoryWriteStream();
  EXPECT_FALSE(relay->getFileSet("Lockdown", *output));
  EXPECT_EQ(relay->lasterror(), std::string(strerror(EIO)));
}

TEST_F(Services, FileRelayReplyOfTheWrongShapeCopiesNothing) {
  struct Case {
    const char* label;
    std::string reply;  // the whole message
  };
  auto frame = [](const std::string& body) {
    const uint32_t n = static_cast<uint32_t>(body.size());
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body;
  };
  for (const Case& c : {Case{"a list", frame(Xml(PlistArray{std::string("Error")}))},
                        Case{"a text", frame(Xml(std::string("Acknowledged")))},
                        Case{"no property list", frame("not plist")}}) {
    ServiceSpec peer;
    peer.peer = [reply = c.reply](qxp::testing::PeerEnd& end) {
      PlistValue request;
      if (end.readPlist(&request)) end.writeRaw(reply + "archive bytes");
    };  // then closes: a copy that went ahead would end
    Attach(kFileRelay, peer);
    auto relay = device->newAMFileRelay();
    ASSERT_NE(relay, nullptr);
    auto output = qxp::CreateMemoryWriteStream();
    EXPECT_FALSE(relay->getFileSet("Lockdown", *output)) << c.label;
    EXPECT_EQ(relay->lasterror(), std::string("Malformed reply")) << c.label;
    EXPECT_EQ(output->status(), qxp::StreamStatus::kNotOpen) << c.label;
    EXPECT_EQ(output->data(), "") << c.label;
  }
}

TEST_F(Services, FileRelayOutputThatIsNotWritableFailsWithItsReason) {
  qxtest::ScratchFolder scratch;
  for (const std::vector<std::string>& archive :
       {std::vector<std::string>{}, std::vector<std::string>{"abc"}}) {
    // A file in a folder that does not exist: the stream cannot be opened.
    Attach(kFileRelay, qxp::testing::FileRelayPeer(record, {}, archive));
    auto relay = device->newAMFileRelay();
    ASSERT_NE(relay, nullptr);
    auto file = qxp::CreateFileWriteStream(scratch / "missing/archive.cpio", false);
    EXPECT_FALSE(relay->getFileSet("Lockdown", *file)) << archive.size();
    EXPECT_EQ(relay->lasterror(),
              std::string("Can't open output stream: No such file or directory"))
        << archive.size();
    // A stream its owner already closed.
    Attach(kFileRelay, qxp::testing::FileRelayPeer(record, {}, archive));
    relay = device->newAMFileRelay();
    ASSERT_NE(relay, nullptr);
    auto closed = qxp::CreateMemoryWriteStream();
    ASSERT_TRUE(closed->open());
    closed->close();
    EXPECT_FALSE(relay->getFileSet("Lockdown", *closed)) << archive.size();
    EXPECT_EQ(relay->lasterror(), std::string("Output stream is not open")) << archive.size();
  }
}

TEST_F(Services, FileRelayWithoutAReplyFails) {
  ServiceSpec closes;
  closes.peer = [](qxp::testing::PeerEnd& end) {
    PlistValue request;
    end.readPlist(&request);
  };
  Attach(kFileRelay, closes);
  auto relay = device->newAMFileRelay();
  auto output = qxp::CreateMemoryWriteStream();
  EXPECT_FALSE(relay->getFileSet("Lockdown", *output));
  EXPECT_EQ(relay->lasterror(), "Can't receive reply size");
}

// ---- Springboard ---------------------------------------------------------------------------

const char* kSpringboard = "com.apple.springboardservices";

TEST_F(Services, SpringboardRequestsAndReplies) {
  const PlistValue iconState =
      PlistArray{PlistArray{Dict({{"bundleIdentifier", std::string("com.a")}})}};
  const PlistByteArray png{'\x89', 'P', 'N', 'G'};
  Attach(kSpringboard, qxp::testing::SpringboardPeer(record, iconState, {{"com.a", png}}));
  auto springboard = device->newAMSpringboardServices();
  ASSERT_NE(springboard, nullptr);
  auto state = springboard->getIconState();
  ASSERT_TRUE(state);
  EXPECT_EQ(Xml(*state), Xml(iconState));
  EXPECT_EQ(springboard->getIcon(std::string("com.a")), png);
  EXPECT_EQ(springboard->getIcon(std::string("com.unknown")), std::nullopt);
  auto reply = springboard->getIconPNGData(std::nullopt);
  ASSERT_TRUE(reply);
  EXPECT_EQ(Xml(*reply), Xml(PlistDictionary{}));
  springboard.reset();
  ASSERT_TRUE(record->waitFinished());
  std::vector<std::string> sent;
  for (const auto& m : record->messages()) sent.push_back(Xml(m));
  EXPECT_EQ(sent, (Names{Xml(Dict({{"command", std::string("getIconState")}})),
                         Xml(Dict({{"command", std::string("getIconPNGData")},
                                   {"bundleId", std::string("com.a")}})),
                         Xml(Dict({{"command", std::string("getIconPNGData")},
                                   {"bundleId", std::string("com.unknown")}})),
                         Xml(Dict({{"command", std::string("getIconPNGData")}}))}));
}

TEST_F(Services, SpringboardIconOfTheWrongTypeOrAFailedExchangeIsNone) {
  ServiceSpec peer;
  peer.peer = [](qxp::testing::PeerEnd& end) {
    PlistValue request;
    end.readPlist(&request);
    end.writePlist(Dict({{"pngData", std::string("not data")}}));
    end.readPlist(&request);  // then closes without a reply
  };
  Attach(kSpringboard, peer);
  auto springboard = device->newAMSpringboardServices();
  ASSERT_NE(springboard, nullptr);
  EXPECT_EQ(springboard->getIcon(std::string("com.a")), std::nullopt);
  EXPECT_EQ(springboard->getIconState(), std::nullopt);
  EXPECT_EQ(springboard->lasterror(), "Can't receive reply size");
  EXPECT_EQ(springboard->getIconState(), std::nullopt);  // the peer is gone: the send fails
  EXPECT_EQ(springboard->lasterror(), "Can't send message size");
}

// ---- Restart -------------------------------------------------------------------------------

const char* kDiagnostics = "com.apple.mobile.diagnostics_relay";

TEST_F(Services, RestartSendsItsRequestAndReadsTheReply) {
  Attach(kDiagnostics,
         qxp::testing::DiagnosticsRelayPeer(record, Dict({{"Status", std::string("Success")}})));
  auto restart = device->newAMMobileRestart();
  ASSERT_NE(restart, nullptr);
  restart->restartMobileDevice();
  EXPECT_EQ(restart->lasterror(), std::nullopt);
  ASSERT_EQ(record->messages().size(), 1u);
  EXPECT_EQ(Xml(record->messages()[0]), Xml(Dict({{"Request", std::string("Restart")}})));
}

TEST_F(Services, RestartReadsAReplyEvenWhenTheSendFailed) {
  Attach(kDiagnostics, ServiceSpec{});
  auto restart = device->newAMMobileRestart();
  ASSERT_NE(restart, nullptr);
  auto peer = DeviceSim::Peer(restart->socket());
  ASSERT_TRUE(peer->writePlist(Dict({{"Status", std::string("Success")}})));
  DeviceSim::FailCall("MDSocketSend", 1, 1);
  restart->restartMobileDevice();
  EXPECT_EQ(restart->lasterror(), std::nullopt);  // the reply was read after the failed send
  peer->shutdownWrite();
  EXPECT_EQ(restart->readXMLReply(), std::nullopt);  // nothing was left unread
}

// ---- Mobile sync -----------------------------------------------------------------------------

const char* kMobileSync = "com.apple.mobilesync";

TEST_F(Services, MobileSyncExchangesVersionsAsksForContactsAndSaysFarewell) {
  const PlistValue contacts = PlistArray{std::string("SDMessageProcessChanges"),
                                         std::string("com.apple.Contacts"), PlistDictionary{}};
  Attach(kMobileSync, qxp::testing::MobileSyncPeer(record, contacts));
  ConsoleCapture console;
  auto sync = device->newAMMobileSync();
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(console.Lines(), (Names{"waiting for the version exchange",
                                    "(\n    DLMessageVersionExchange,\n    300,\n    100\n)",
                                    "sending OK", "(\n    DLMessageDeviceReady\n)"}));
  console.Clear();
  const int64_t before = Plist::Date().timeAsEpoch();
  EXPECT_EQ(sync->getContactData(), std::nullopt);  // even though the device answered
  auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("sending (\n    DLMessageProcessMessage,\n", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "waiting reply");
  EXPECT_EQ(lines[2], "(\n    SDMessageProcessChanges,\n    com.apple.Contacts,\n    {\n    }\n)");
  sync.reset();
  ASSERT_TRUE(record->waitFinished());
  auto sent = record->messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(Xml(sent[0]), Xml(PlistArray{std::string("DLMessageVersionExchange"),
                                         std::string("DLVersionsOk"), 100LL, 100LL}));
  const auto& request = boost::any_cast<const PlistArray&>(sent[1]);
  ASSERT_EQ(request.size(), 2u);
  EXPECT_EQ(boost::any_cast<std::string>(request[0]), "DLMessageProcessMessage");
  const auto& inner = boost::any_cast<const PlistArray&>(request[1]);
  ASSERT_EQ(inner.size(), 6u);
  const auto* date = boost::any_cast<Plist::Date>(&inner[3]);
  ASSERT_NE(date, nullptr);
  EXPECT_GE(date->timeAsEpoch(), before);
  EXPECT_LE(date->timeAsEpoch(), before + 60);
  PlistArray withoutDate = inner;
  withoutDate[3] = std::string("date");
  EXPECT_EQ(Xml(withoutDate),
            Xml(PlistArray{std::string("SDMessageGetAllRecordsFromDevice"),
                           std::string("com.apple.Contacts"), std::string("---"),
                           std::string("date"), 106LL, std::string("___EmptyParameterString___")}));
  EXPECT_EQ(Xml(sent[2]), Xml(PlistArray{std::string("DLMessageDisconnect"),
                                         std::string("So long and thanks for all the fish")}));
}

TEST_F(Services, MobileSyncWithASilentDeviceStillStarts) {
  ServiceSpec silent;
  silent.peer = [](qxp::testing::PeerEnd& end) {
    end.shutdownWrite();
    end.readToEnd();
  };
  Attach(kMobileSync, silent);
  ConsoleCapture console;
  auto sync = device->newAMMobileSync();
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(console.Lines(),
            (Names{"waiting for the version exchange", "(null)", "sending OK", "(null)"}));
}

// ---- Factories -------------------------------------------------------------------------------

TEST(ServiceFactories, EachStartsItsOwnServiceAndLeavesTheDeviceClosed) {
  struct Factory {
    const char* service;
    std::function<bool(AMDevice&)> make;  // true when a client came back
  };
  AMTarget listener;
  const std::vector<Factory> factories{
      {"com.apple.syslog_relay",
       [&](AMDevice& d) { return d.newAMSyslogRelay(&listener, "log:") != nullptr; }},
      {"com.apple.mobile.file_relay", [](AMDevice& d) { return d.newAMFileRelay() != nullptr; }},
      {"com.apple.mobile.notification_proxy",
       [](AMDevice& d) { return d.newAMNotificationProxy() != nullptr; }},
      {"com.apple.springboardservices",
       [](AMDevice& d) { return d.newAMSpringboardServices() != nullptr; }},
      {"com.apple.mobile.diagnostics_relay",
       [](AMDevice& d) { return d.newAMMobileRestart() != nullptr; }},
      {"com.apple.mobilesync", [](AMDevice& d) { return d.newAMMobileSync() != nullptr; }},
  };
  for (const Factory& f : factories) {
    DeviceSpec spec;
    if (std::string(f.service) == kMobileSync)
      spec.services[f.service] =
          qxp::testing::MobileSyncPeer(std::make_shared<PeerRecord>(), PlistArray{});
    else
      spec.services[f.service] = {};
    qxp::AMDeviceRef handle = DeviceSim::Attach(spec);
    auto device = AMDevice::deviceFrom(handle);
    DeviceSim::ClearJournal();
    EXPECT_TRUE(f.make(*device)) << f.service;
    auto journal = DeviceSim::Journal();
    std::vector<std::string> started;
    for (const auto& call : journal)
      if (call.function == "AMDeviceStartService") started.push_back(call.argument);
    EXPECT_EQ(started, (Names{f.service}));
    EXPECT_FALSE(DeviceSim::IsConnected(handle)) << f.service;
    // Without the service the factory gives nothing.
    auto bare = AMDevice::deviceFrom(DeviceSim::Attach(DeviceSpec{}));
    EXPECT_FALSE(f.make(*bare)) << f.service;
    DeviceSim::Reset();
  }
}

}  // namespace
