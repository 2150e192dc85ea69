// AMSyslogRelay: records cut from the log stream as it arrives in reads of any size, delivered
// whole, once and in order on the main thread's run loop; the relay ended on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AMDevice.h"
#include "AMSyslogRelay.h"
#include "qxp/run_loop.h"
#include "qxp_testing/device_sim.h"
#include "qxp_testing/service_peers.h"

using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;
using qxp::testing::PeerRecord;
using Records = std::vector<std::string>;

namespace {

// Keeps the records it is sent; "<nil>" for a record that is no text.
struct LogListener : AMTarget {
  bool respondsToSelector(const std::string& selector) const override {
    return selector == "logRecord:";
  }
  void performSelector(const std::string& selector, const PlistValue& object) override {
    const auto* text = boost::any_cast<std::string>(&object);
    std::lock_guard<std::mutex> lock(mu);
    records.push_back(text ? *text : "<nil>");
    count.store(records.size());
  }
  Records taken() {
    std::lock_guard<std::mutex> lock(mu);
    return records;
  }
  std::mutex mu;
  Records records;
  std::atomic<size_t> count{0};
};

std::shared_ptr<AMDevice> DeviceWith(qxp::testing::ServiceSpec syslog) {
  DeviceSpec spec;
  spec.services["com.apple.syslog_relay"] = std::move(syslog);
  return AMDevice::deviceFrom(DeviceSim::Attach(spec));
}

// Runs the main loop until the peer has written everything, read and closed, and the relay
// has taken what is left.
Records Relay(const std::vector<std::string>& chunks) {
  auto record = std::make_shared<PeerRecord>();
  auto device = DeviceWith(qxp::testing::SyslogRelayPeer(chunks, true, record));
  LogListener listener;
  auto relay = device->newAMSyslogRelay(&listener, "logRecord:");
  EXPECT_NE(relay, nullptr);
  auto loop = qxp::RunLoop::Main();
  while (!record->waitFinished(std::chrono::milliseconds(0))) loop->RunPending();
  while (loop->RunPending() > 0) {
  }
  relay.reset();
  DeviceSim::Reset();
  return listener.taken();
}

struct SyslogCase {
  const char* name;
  std::vector<std::string> chunks;  // one read each (longer ones over several)
  Records records;
};

// Test names show the case's name, not the bytes of the case.
void PrintTo(const SyslogCase& c, std::ostream* out) { *out << c.name; }

std::string Z(const char* text) { return std::string(text) + '\0'; }

class SyslogRecords : public ::testing::TestWithParam<SyslogCase> {};

TEST_P(SyslogRecords, AreDeliveredWholeOnceInOrder) {
  EXPECT_EQ(Relay(GetParam().chunks), GetParam().records);
}

const std::string kFull(AMSyslogRelay::kReadSize, 'x');

INSTANTIATE_TEST_SUITE_P(
    Chunks, SyslogRecords,
    ::testing::Values(
        SyslogCase{"LineFeedsThenTwoRecordsAndATail",
                   {"\n\n" + Z("abc") + Z("def") + "gh"},
                   {"abc", "def", "gh"}},
        SyslogCase{"TailCarriedIntoTheNextRead",
                   {"\n\n" + Z("abc") + Z("def") + "gh", Z("ij")},
                   {"abc", "def", "ghij"}},
        SyslogCase{"LineFeedsInsideARecordStay",
                   {Z("Mar 3 kernel[0]: one\n two\n"), Z("\nthree")},
                   {"Mar 3 kernel[0]: one\n two\n", "three"}},
        SyslogCase{"EmptyRecordsMakeNoCall",
                   {std::string(3, '\0') + Z("a") + std::string(1, '\0')},
                   {"a"}},
        SyslogCase{"OnlyLineFeedsAtAReadsEnd", {Z("a") + "\n\n", "\n" + Z("b")}, {"a", "b"}},
        SyslogCase{"TerminatorAloneInTheNextRead",
                   {"abc", std::string(1, '\0'), "\n" + Z("d")},
                   {"abc", "d"}},
        SyslogCase{"ReadThatFillsTheBufferKeepsItsLastByte", {kFull, Z("!")}, {kFull + "!"}},
        SyslogCase{"FullReadEndingInTheTerminator",
                   {kFull.substr(1) + '\0', Z("next")},
                   {kFull.substr(1), "next"}},
        SyslogCase{
            "RecordLongerThanOneRead", {std::string(40000, 'y') + '\0'}, {std::string(40000, 'y')}},
        SyslogCase{"BytesThatAreNoUtf8", {Z("\xff\xfe") + Z("ok")}, {"<nil>", "ok"}}),
    [](const ::testing::TestParamInfo<SyslogCase>& info) { return info.param.name; });

TEST(SyslogRelay, RecordsSplitAtEveryPositionComeOutTheSame) {
  const std::string log = "\n" + Z("first record") + "\n\n" + Z("second\nline") + Z("3");
  const Records expected{"first record", "second\nline", "3"};
  for (size_t cut = 1; cut < log.size(); ++cut)
    EXPECT_EQ(Relay({log.substr(0, cut), log.substr(cut)}), expected) << "cut at " << cut;
  std::vector<std::string> bytes;
  for (char c : log) bytes.emplace_back(1, c);
  EXPECT_EQ(Relay(bytes), expected);  // one byte per read
}

TEST(SyslogRelay, RecordWithoutAnEndIsDeliveredInBoundedPieces) {
  const std::string endless(AMSyslogRelay::kMaxRecord + 3 * AMSyslogRelay::kReadSize, 'z');
  Records records = Relay({endless + '\0'});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_GE(records[0].size(), AMSyslogRelay::kMaxRecord);
  EXPECT_LT(records[0].size(), AMSyslogRelay::kMaxRecord + AMSyslogRelay::kReadSize);
  EXPECT_EQ(records[0] + records[1], endless);
}

TEST(SyslogRelay, LongRecordOfMultiByteTextIsCutBetweenCharacters) {
  // Three-byte characters: the bound (and almost any read's end) falls inside one.
  std::string text;
  while (text.size() < 3 * AMSyslogRelay::kMaxRecord + AMSyslogRelay::kReadSize)
    text += "\xE2\x82\xAC";  // the euro sign
  Records records = Relay({text + '\0'});
  ASSERT_GE(records.size(), 3u);
  std::string joined;
  for (const std::string& record : records) {
    EXPECT_NE(record, "<nil>");
    EXPECT_LT(record.size(), AMSyslogRelay::kMaxRecord + AMSyslogRelay::kReadSize);
    joined += record;
  }
  EXPECT_EQ(joined.size(), text.size());
  EXPECT_TRUE(joined == text);
}

TEST(SyslogRelay, NothingArrivesBeforeTheMainLoopRuns) {
  auto device = DeviceWith(qxp::testing::SyslogRelayPeer({Z("early")}));
  LogListener listener;
  auto relay = device->newAMSyslogRelay(&listener, "logRecord:");
  ASSERT_NE(relay, nullptr);
  EXPECT_TRUE(listener.taken().empty());
  while (listener.count.load() == 0) qxp::RunLoop::Main()->RunPending();
  EXPECT_EQ(listener.taken(), (Records{"early"}));
  relay.reset();
  DeviceSim::Reset();
}

TEST(SyslogRelay, ListenerThatDoesNotAnswerTheOperationIsNotCalled) {
  auto record = std::make_shared<PeerRecord>();
  auto device = DeviceWith(qxp::testing::SyslogRelayPeer({Z("a")}, true, record));
  LogListener listener;
  auto relay = device->newAMSyslogRelay(&listener, "otherRecord:");
  while (!record->waitFinished(std::chrono::milliseconds(0))) qxp::RunLoop::Main()->RunPending();
  while (qxp::RunLoop::Main()->RunPending() > 0) {
  }
  EXPECT_TRUE(listener.taken().empty());
  relay.reset();
  DeviceSim::Reset();
}

TEST(SyslogRelay, MissingServiceGivesNoRelay) {
  auto device = AMDevice::deviceFrom(DeviceSim::Attach(DeviceSpec{}));
  LogListener listener;
  EXPECT_EQ(device->newAMSyslogRelay(&listener, "logRecord:"), nullptr);
  DeviceSim::Reset();
}

TEST(SyslogRelay, EndedOnAnotherThreadWhileTheMainLoopDelivers) {
  std::vector<std::string> chunks(400, Z("tick"));
  auto device = DeviceWith(qxp::testing::SyslogRelayPeer(chunks));
  LogListener listener;
  auto relay = device->newAMSyslogRelay(&listener, "logRecord:");
  ASSERT_NE(relay, nullptr);
  int32_t socket = relay->socket();
  auto loop = qxp::RunLoop::Main();
  std::thread ender([&] {
    while (listener.count.load() < 3) std::this_thread::yield();
    relay.reset();  // waits for a delivery under way, then no more come
    size_t seen = listener.count.load();
    loop->Perform([&listener, seen] { EXPECT_EQ(listener.count.load(), seen); });
    loop->Stop();
  });
  EXPECT_TRUE(loop->RunFor(std::chrono::seconds(30)));
  ender.join();
  while (loop->RunPending() > 0) {
  }
  EXPECT_EQ(DeviceSim::SocketCloses(socket), 1);
  DeviceSim::Reset();
}

}  // namespace
