// AMService: the message framing against real socket peers (whole, in pieces, cut short,
// oversized, unparsable), the closed-peer send, the socket closed once, the factory pattern,
// the delegate and the read stream on the socket.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "AMDevice.h"
#include "AMService.h"
#include "ServiceFraming.h"
#include "plistCpp/Plist.hpp"
#include "plist_text.h"
#include "qxp/run_loop.h"
#include "qxp_testing/device_sim.h"

using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;
using qxp::testing::PeerEnd;
using Names = std::vector<std::string>;

namespace {

constexpr const char* kIdle = "com.example.idle";
constexpr const char* kScripted = "com.example.scripted";

std::string Prefix(uint32_t n) {
  return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

using qxtest::Xml;

PlistDictionary Dict(const std::string& key, PlistValue value) {
  PlistDictionary d;
  d[key] = std::move(value);
  return d;
}

std::string TextAt(const std::optional<PlistValue>& v, const std::string& key) {
  if (!v) return "<none>";
  const auto* d = boost::any_cast<PlistDictionary>(&*v);
  if (!d || !d->count(key)) return "<no key>";
  const auto* t = boost::any_cast<std::string>(&d->at(key));
  return t ? *t : "<no text>";
}

class ServiceBase : public ::testing::Test {
 protected:
  // Attaches a device with an idle service and, when given, a scripted one.
  void Attach(std::function<void(PeerEnd&)> script = nullptr) {
    DeviceSpec spec;
    spec.lockdown[""]["DeviceName"] = std::string("svc phone");
    spec.services[kIdle] = {};
    if (script) spec.services[kScripted].peer = std::move(script);
    handle = DeviceSim::Attach(spec);
    device = AMDevice::deviceFrom(handle);
    ASSERT_NE(device, nullptr);
  }
  std::unique_ptr<AMService> Start(const char* name) {
    return device->newService<AMService>(
        [&](AMService& s) { return s.initWithName(name, *device); });
  }
  // The idle service and the test's end of it.
  void StartIdle() {
    service = Start(kIdle);
    ASSERT_NE(service, nullptr);
    peer = DeviceSim::Peer(service->socket());
    ASSERT_NE(peer, nullptr);
  }
  void TearDown() override {
    if (service) {
      int32_t socket = service->socket();
      service.reset();
      EXPECT_EQ(DeviceSim::SocketCloses(socket), 1);
    }
    DeviceSim::Reset();
  }

  qxp::AMDeviceRef handle = nullptr;
  std::shared_ptr<AMDevice> device;
  std::unique_ptr<AMService> service;
  std::shared_ptr<PeerEnd> peer;
};

TEST_F(ServiceBase, RequestAndReplyRoundTrip) {
  Attach();
  StartIdle();
  PlistDictionary request = Dict("Command", std::string("Browse"));
  request["Options"] = PlistArray{1LL, std::string("two"), true};
  ASSERT_TRUE(service->sendXMLRequest(request));
  EXPECT_EQ(service->lasterror(), std::nullopt);
  std::string body;
  ASSERT_TRUE(peer->readFrame(&body));
  EXPECT_EQ(body, Xml(request));  // the XML form, behind its exact length
  ASSERT_TRUE(peer->writePlist(Dict("Status", std::string("Complete"))));
  EXPECT_EQ(TextAt(service->readXMLReply(), "Status"), "Complete");
  EXPECT_EQ(service->lasterror(), std::nullopt);
}

TEST_F(ServiceBase, ReplyInThreePiecesIsAssembledBeforeParsing) {
  const std::string body = Xml(Dict("Status", std::string("Pieces")));
  Attach([body](PeerEnd& end) {
    const std::string message = Prefix(uint32_t(body.size())) + body;
    const size_t cuts[] = {2, 4 + 10, message.size()};  // inside the prefix, inside the body
    size_t at = 0;
    for (size_t cut : cuts) {
      end.writeRaw(message.substr(at, cut - at));
      at = cut;
      end.waitUntilRead();
    }
    end.readEof();
  });
  service = Start(kScripted);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(TextAt(service->readXMLReply(), "Status"), "Pieces");
}

TEST_F(ServiceBase, LargeRequestIsSentWhole) {
  // Far more than a socket buffer holds: the send takes several calls.
  const PlistDictionary request = Dict("Blob", std::string(3u << 20, 'x'));
  auto received = std::make_shared<std::promise<std::string>>();
  Attach([received](PeerEnd& end) {
    std::string body;
    end.readFrame(&body);
    received->set_value(body);
    end.writePlist(Dict("Status", std::string("Got")));
  });
  service = Start(kScripted);
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(service->sendXMLRequest(request));
  EXPECT_EQ(received->get_future().get(), Xml(request));
  EXPECT_EQ(TextAt(service->readXMLReply(), "Status"), "Got");  // still in step
}

// Moves one byte per call, and every third call fails with EINTR instead.
class Trickle {
 public:
  ssize_t Send(const void* bytes, size_t length) {
    if (Interrupted() || length == 0) return -1;
    wire.push_back(*static_cast<const char*>(bytes));
    return 1;
  }
  ssize_t Receive(void* buffer, size_t length) {
    if (Interrupted() || length == 0) return -1;
    if (at == wire.size()) return 0;
    *static_cast<char*>(buffer) = wire[at++];
    return 1;
  }
  std::string wire;
  size_t at = 0;
  size_t calls = 0;

 private:
  bool Interrupted() {
    if (++calls % 3 != 0) return false;
    errno = EINTR;
    return true;
  }
};

TEST(ServiceFraming, MessagesMoveOneByteAtATimeThroughInterruptions) {
  PlistDictionary request = Dict("Blob", std::string(20000, 'x'));
  request["List"] = PlistArray{1LL, std::string("two"), Dict("three", true)};
  Trickle mover;
  auto failure =
      tethrix::SendMessage([&](const void* b, size_t n) { return mover.Send(b, n); }, request);
  EXPECT_FALSE(failure.has_value()) << failure->text;
  const std::string xml = Xml(request);
  EXPECT_EQ(mover.wire.size(), 4 + xml.size());
  EXPECT_TRUE(mover.wire == Prefix(uint32_t(xml.size())) + xml);
  EXPECT_GT(mover.calls, mover.wire.size());  // each byte a call of its own, and interruptions

  mover.calls = 0;
  tethrix::ReplyRead reply = tethrix::ReceiveMessage(
      [&](void* b, size_t n) { return mover.Receive(b, n); }, AMService::kMaxReplyLength);
  ASSERT_EQ(reply.kind, tethrix::ReplyRead::kValue) << reply.error;
  EXPECT_EQ(Xml(reply.value), xml);
  EXPECT_EQ(mover.at, mover.wire.size());
  // The peer's end inside the body: the count still missing.
  mover.wire.resize(4 + 100);
  mover.at = 0;
  reply = tethrix::ReceiveMessage([&](void* b, size_t n) { return mover.Receive(b, n); },
                                  AMService::kMaxReplyLength);
  EXPECT_EQ(reply.kind, tethrix::ReplyRead::kFailed);
  EXPECT_EQ(reply.error,
            "Reply was truncated, expected " + std::to_string(xml.size() - 100) + " more bytes");
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST_F(ServiceBase, BinaryPropertyListRepliesAreRead) {
  Attach();
  StartIdle();
  // Assembled by hand (one-byte offsets and references), checked with Python's plistlib:
  // {"Status": "Complete"}
  ASSERT_TRUE(peer->writeFrame(FromHex(
      "62706c6973743030d101025653746174757358436f6d706c657465080b12000000000000010100000000000000"
      "030000000000000000000000000000001b")));
  EXPECT_EQ(TextAt(service->readXMLReply(), "Status"), "Complete");
  // {"n": 42, "d": <01 02 ff>, "u": "\u00e9\u20ac" (UTF-16), "a": [true]}
  ASSERT_TRUE(peer->writeFrame(FromHex(
      "62706c6973743030d40102030405060708516e516451755161102a430102ff6200e920aca10909081113151719"
      "1b1f24260000000000000101000000000000000a00000000000000000000000000000027")));
  std::optional<PlistValue> reply = service->readXMLReply();
  ASSERT_TRUE(reply.has_value());
  PlistDictionary expected{{"n", 42LL},
                           {"d", PlistByteArray{'\x01', '\x02', '\xff'}},
                           {"u", std::string("\xC3\xA9\xE2\x82\xAC")},
                           {"a", PlistArray{true}}};
  EXPECT_EQ(Xml(*reply), Xml(expected));
  EXPECT_EQ(service->lasterror(), std::nullopt);
}

struct BadReply {
  const char* name;
  std::string bytes;                 // what the peer sends before it closes its end
  std::optional<std::string> error;  // the last error after the read ("kept" keeps it)
};

// Test names show the case's name, not the bytes of the case.
void PrintTo(const BadReply& c, std::ostream* out) { *out << c.name; }

class ServiceBaseBadReplies : public ServiceBase, public ::testing::WithParamInterface<BadReply> {};

TEST_P(ServiceBaseBadReplies, GiveNoValueWithTheirText) {
  Attach();
  StartIdle();
  service->setLastError("kept");
  ASSERT_TRUE(peer->writeRaw(GetParam().bytes));
  peer->shutdownWrite();
  EXPECT_EQ(service->readXMLReply(), std::nullopt);
  EXPECT_EQ(service->lasterror(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Framing, ServiceBaseBadReplies,
    ::testing::Values(
        BadReply{"ZeroLengthKeepsTheLastError", Prefix(0), std::string("kept")},
        BadReply{"CloseAfterThePrefix", Prefix(300),
                 std::string("Reply was truncated, expected 300 more bytes")},
        BadReply{"CloseInsideTheBody", Prefix(300) + std::string(120, ' '),
                 std::string("Reply was truncated, expected 180 more bytes")},
        BadReply{"CloseInsideThePrefix", std::string("\0\0", 2),
                 std::string("Can't receive reply size")},
        BadReply{"CloseBeforeAnything", "", std::string("Can't receive reply size")},
        BadReply{"UnparsableBodyClearsTheError", Prefix(9) + "not plist", std::nullopt},
        BadReply{"LengthAboveTheLimit", Prefix(AMService::kMaxReplyLength + 1),
                 std::string("Reply of 67108865 bytes is longer than the 67108864 bytes allowed")},
        BadReply{"AllOnesLength", Prefix(0xFFFFFFFFu) + "abc",
                 std::string("Reply of 4294967295 bytes is longer than the 67108864 bytes "
                             "allowed")}),
    [](const ::testing::TestParamInfo<BadReply>& info) { return info.param.name; });

TEST_F(ServiceBase, OversizedLengthReadsNoBodyBytes) {
  Attach();
  StartIdle();
  ASSERT_TRUE(peer->writeRaw(Prefix(0xFFFFFFFFu) + "body"));
  EXPECT_EQ(service->readXMLReply(), std::nullopt);
  // Refused on the prefix alone: the body is still unread on the socket.
  char rest[4];
  ASSERT_EQ(qxp::MDSocketRecv(service->socket(), rest, sizeof rest), 4);
  EXPECT_EQ(std::string(rest, 4), "body");
}

// One exchange that goes wrong, then a request and its reply on the same service.
struct AfterAFailure {
  const char* name;
  std::function<void(AMService&, PeerEnd&)> fail;  // the failing exchange
  std::optional<std::string> error;                // its last error
  bool inStep;       // the next exchange works; else it fails at once and sends nothing
  std::string sent;  // what the peer received of the failing exchange
};

void PrintTo(const AfterAFailure& c, std::ostream* os) { *os << c.name; }

class ServiceBaseAfterAFailure : public ServiceBase,
                                 public ::testing::WithParamInterface<AfterAFailure> {};

TEST_P(ServiceBaseAfterAFailure, NextExchangeIsRightOrFailsClearly) {
  const AfterAFailure& c = GetParam();
  Attach();
  StartIdle();
  c.fail(*service, *peer);
  EXPECT_EQ(service->lasterror(), c.error);
  const PlistDictionary next = Dict("Command", std::string("Next"));
  if (c.inStep) {
    std::string body;
    ASSERT_TRUE(service->sendXMLRequest(next));
    ASSERT_TRUE(peer->readFrame(&body));
    EXPECT_EQ(body, Xml(next));
    ASSERT_TRUE(peer->writePlist(Dict("Status", std::string("Right"))));
    EXPECT_EQ(TextAt(service->readXMLReply(), "Status"), "Right");
    return;
  }
  const std::string unusable = "Service is out of step after: " + c.error.value_or("?");
  EXPECT_FALSE(service->sendXMLRequest(next));
  EXPECT_EQ(service->lasterror(), unusable);
  ASSERT_TRUE(peer->writePlist(Dict("Status", std::string("Wrong"))));
  EXPECT_EQ(service->readXMLReply(), std::nullopt);
  EXPECT_EQ(service->lasterror(), unusable);
  int32_t socket = service->socket();
  service.reset();
  EXPECT_EQ(DeviceSim::SocketCloses(socket), 1);
  EXPECT_EQ(peer->readToEnd(), c.sent);
}

const PlistDictionary kHello = Dict("Command", std::string("Hello"));

INSTANTIATE_TEST_SUITE_P(
    Framing, ServiceBaseAfterAFailure,
    ::testing::Values(
        AfterAFailure{"ZeroLength",
                      [](AMService& s, PeerEnd& p) {
                        p.writeRaw(Prefix(0));
                        s.readXMLReply();
                      },
                      std::nullopt, true, ""},
        AfterAFailure{"UnparsableBody",
                      [](AMService& s, PeerEnd& p) {
                        p.writeRaw(Prefix(9) + "not plist");
                        s.readXMLReply();
                      },
                      std::nullopt, true, ""},
        AfterAFailure{"SendFailsBeforeAnyByte",
                      [](AMService& s, PeerEnd&) {
                        DeviceSim::FailCall("MDSocketSend", 1, 1);
                        s.sendXMLRequest(kHello);
                      },
                      "Can't send message size", true, ""},
        AfterAFailure{"LengthAboveTheLimit",
                      [](AMService& s, PeerEnd& p) {
                        p.writeRaw(Prefix(0xFFFFFFFFu) + Prefix(9) + "not plist");
                        s.readXMLReply();
                      },
                      "Reply of 4294967295 bytes is longer than the 67108864 bytes allowed", false,
                      ""},
        AfterAFailure{
            "ReceiveFailsInsideTheBody",
            [](AMService& s, PeerEnd& p) {
              p.writePlist(Dict("Status", std::string("Lost")));
              DeviceSim::FailCall("MDSocketRecv", 2, 1);  // the prefix comes, the body not
              s.readXMLReply();
            },
            "Reply was truncated, expected " +
                std::to_string(Xml(Dict("Status", std::string("Lost"))).size()) + " more bytes",
            false, ""},
        AfterAFailure{"ReceiveFailsBeforeTheReply",
                      [](AMService& s, PeerEnd&) {
                        DeviceSim::FailCall("MDSocketRecv", 1, 1);  // the reply is still owed
                        s.readXMLReply();
                      },
                      "Can't receive reply size", false, ""},
        AfterAFailure{"SendFailsAfterThePrefix",
                      [](AMService& s, PeerEnd&) {
                        DeviceSim::FailCall("MDSocketSend", 2, 1);
                        s.sendXMLRequest(kHello);
                      },
                      "Can't send message text", false, Prefix(uint32_t(Xml(kHello).size()))}),
    [](const ::testing::TestParamInfo<AfterAFailure>& info) { return info.param.name; });

TEST_F(ServiceBase, SendToAClosedPeerFailsWithoutKillingTheProcess) {
  Attach();
  StartIdle();
  peer->close();
  // Without MSG_NOSIGNAL this raises SIGPIPE and the test program dies here.
  EXPECT_FALSE(service->sendXMLRequest(Dict("Command", std::string("Hello"))));
  EXPECT_EQ(service->lasterror(), "Can't send message size");
  EXPECT_FALSE(service->sendXMLRequest(Dict("Command", std::string("Again"))));
  EXPECT_EQ(service->lasterror(), "Can't send message size");
}

TEST_F(ServiceBase, UnwritableRequestIsRefusedBeforeSending) {
  Attach();
  StartIdle();
  PlistDictionary request;
  request["bad"] = PlistValue();  // an empty value has no property-list form
  EXPECT_FALSE(service->sendXMLRequest(request));
  EXPECT_EQ(service->lasterror(), "Can't convert request to XML");
  peer->close();  // nothing was sent: the library's end saw no byte
}

TEST_F(ServiceBase, SocketIsClosedOnceAfterEveryKindOfFailure) {
  Attach();
  for (int path = 0; path < 4; ++path) {
    StartIdle();
    if (path == 0) peer->close();
    if (path == 1) peer->writeRaw(Prefix(10));
    if (path >= 1) peer->shutdownWrite();
    if (path == 0) service->sendXMLRequest(Dict("a", std::string("b")));
    if (path >= 1) service->readXMLReply();
    if (path == 3) service->readXMLReply();  // read again after the end
    int32_t socket = service->socket();
    service.reset();
    EXPECT_EQ(DeviceSim::SocketCloses(socket), 1) << "path " << path;
  }
}

TEST_F(ServiceBase, FactoryPatternLeavesTheDeviceClosed) {
  Attach();
  DeviceSim::ClearJournal();
  service = Start(kIdle);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(DeviceSim::JournalNames(handle),
            (Names{"AMDeviceConnect", "AMDeviceStartSession", "AMDeviceStartService",
                   "AMDeviceStopSession", "AMDeviceDisconnect"}));
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
  // The socket outlives the session and the connection.
  ASSERT_TRUE(service->sendXMLRequest(Dict("k", std::string("v"))));
}

TEST_F(ServiceBase, FactoryWhoseServiceDoesNotStartStopsAndDisconnects) {
  Attach();
  DeviceSim::ClearJournal();
  EXPECT_EQ(Start("com.example.missing"), nullptr);
  EXPECT_EQ(DeviceSim::JournalNames(handle),
            (Names{"AMDeviceConnect", "AMDeviceStartSession", "AMDeviceStartService",
                   "AMDeviceStopSession", "AMDeviceDisconnect"}));
}

TEST_F(ServiceBase, FactoryWhoseSessionFailsDisconnects) {
  Attach();
  DeviceSim::FailAlways("AMDeviceStartSession", 0xe8000001);
  DeviceSim::ClearJournal();
  EXPECT_EQ(Start(kIdle), nullptr);
  Names names = DeviceSim::JournalNames(handle);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "AMDeviceDisconnect");
  EXPECT_EQ(std::count(names.begin(), names.end(), "AMDeviceStartService"), 0);
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
}

TEST_F(ServiceBase, FactoryWithoutConnectionGivesNull) {
  Attach();
  DeviceSim::FailAlways("AMDeviceConnect", 0xe8000001);
  DeviceSim::ClearJournal();
  EXPECT_EQ(Start(kIdle), nullptr);
  EXPECT_EQ(DeviceSim::JournalNames(handle), (Names{"AMDeviceConnect"}));
}

TEST_F(ServiceBase, ServiceWithNameMakesAPlainService) {
  Attach();
  ASSERT_TRUE(device->deviceConnect());
  ASSERT_TRUE(device->startSession());
  service = AMService::serviceWithName(kIdle, *device);
  EXPECT_EQ(AMService::serviceWithName("com.example.missing", *device), nullptr);
  device->stopSession();
  device->deviceDisconnect();
  ASSERT_NE(service, nullptr);
  EXPECT_NE(service->socket(), 0);
  EXPECT_FALSE(service->initWithName(kIdle, *device));  // one socket per object
}

TEST_F(ServiceBase, ServiceThatNeverStartedTouchesNoDescriptor) {
  AMService plain;
  EXPECT_FALSE(plain.sendXMLRequest(Dict("a", std::string("b"))));
  EXPECT_EQ(plain.lasterror(), "Can't send message size");
  EXPECT_EQ(plain.readXMLReply(), std::nullopt);
  EXPECT_EQ(plain.lasterror(), "Can't receive reply size");
  EXPECT_EQ(plain.inputStreamFromSocket(), nullptr);
}

struct RecordingTarget : AMTarget {
  bool respondsToSelector(const std::string& selector) const override {
    return selector == "operationStarted:";
  }
  void performSelector(const std::string& selector, const PlistValue& object) override {
    calls.push_back(selector + TextAt(object, "Command"));
  }
  Names calls;
};

TEST_F(ServiceBase, DelegateIsCalledOnlyForWhatItAnswers) {
  Attach();
  StartIdle();
  const PlistValue request = Dict("Command", std::string("Go"));
  service->performDelegateSelector("operationStarted:", request);  // no delegate: nothing
  RecordingTarget target;
  service->setDelegate(&target);
  EXPECT_EQ(service->delegate(), &target);
  service->performDelegateSelector("operationStarted:", request);
  service->performDelegateSelector("operationCompleted:", request);
  EXPECT_EQ(target.calls, (Names{"operationStarted:Go"}));
  service->setDelegate(nullptr);
  service->performDelegateSelector("operationStarted:", request);
  EXPECT_EQ(target.calls.size(), 1u);
}

TEST_F(ServiceBase, InputStreamReadsTheSocketAndLeavesItOpen) {
  Attach();
  StartIdle();
  auto stream = service->inputStreamFromSocket();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->status(), qxp::StreamStatus::kNotOpen);
  uint8_t buffer[16];
  EXPECT_EQ(stream->read(buffer, sizeof buffer), -1);  // not open yet
  ASSERT_TRUE(stream->open());
  ASSERT_TRUE(peer->writeRaw("archive"));
  peer->shutdownWrite();
  std::string got;
  ssize_t n;
  while ((n = stream->read(buffer, sizeof buffer)) > 0)
    got.append(reinterpret_cast<char*>(buffer), n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, "archive");
  EXPECT_EQ(stream->status(), qxp::StreamStatus::kAtEnd);
  stream->close();
  stream.reset();
  EXPECT_EQ(DeviceSim::SocketCloses(service->socket()), 0);  // the service's to close
}

struct StreamEvents {
  static void Callback(qxp::ReadStream* stream, qxp::StreamEvent event, void* context) {
    auto* self = static_cast<StreamEvents*>(context);
    self->events.push_back(event);
    if (event == qxp::kStreamEventHasBytesAvailable) {
      uint8_t buffer[64];
      ssize_t n = stream->read(buffer, sizeof buffer);
      if (n > 0) self->bytes.append(reinterpret_cast<char*>(buffer), n);
    }
  }
  std::vector<uint32_t> events;
  std::string bytes;
};

TEST_F(ServiceBase, ScheduledInputStreamReportsOnItsRunLoop) {
  Attach();
  StartIdle();
  auto stream = service->inputStreamFromSocket();
  StreamEvents seen;
  ASSERT_TRUE(stream->setClient(qxp::kStreamEventOpenCompleted |
                                    qxp::kStreamEventHasBytesAvailable |
                                    qxp::kStreamEventEndEncountered,
                                &StreamEvents::Callback, &seen));
  auto loop = qxp::RunLoop::Current();
  stream->scheduleInRunLoop(loop);
  ASSERT_TRUE(stream->open());
  ASSERT_TRUE(peer->writeRaw("one"));
  EXPECT_TRUE(seen.events.empty());  // nothing before the loop runs
  while (seen.bytes.size() < 3 && loop->RunPending() > 0) {
  }
  EXPECT_EQ(seen.bytes, "one");
  peer->shutdownWrite();
  while (loop->RunPending() > 0) {
  }
  EXPECT_EQ(seen.events.front(), qxp::kStreamEventOpenCompleted);
  EXPECT_EQ(seen.events.back(), qxp::kStreamEventEndEncountered);
  size_t count = seen.events.size();
  loop->RunPending();
  EXPECT_EQ(seen.events.size(), count);  // nothing after the end
  stream->unscheduleFromRunLoop(loop);
}

}  // namespace
