// The application container: the container request and its reply over the real service
// socket (a scripted house-arrest peer on the simulator's end), then AFC on the same socket.
#include <gtest/gtest.h>

#include <thread>

#include "AFCDirectoryAccess.h"
#include "AMDevice.h"
#include "device_sim_test.h"
#include "qxp_testing/console_capture.h"
#include "qxp_testing/device_sim.h"
#include "qxp_testing/house_arrest_peer.h"

using qxp::testing::ConsoleCapture;
using qxp::testing::DeviceSim;
using qxp::testing::DeviceSpec;
using qxp::testing::HouseArrestPeer;
using Names = std::vector<std::string>;

namespace {

constexpr const char* kService = "com.apple.mobile.house_arrest";

class HouseArrest : public qxtest::SimTest {
 protected:
  void SetUp() override {
    qxtest::SimTest::SetUp();
    container = std::make_shared<qxp::testing::AfcTree>();
    container->addFile("/Documents/notes.txt", "hello");
    DeviceSpec spec;
    spec.services[kService] = peer.service(container);
    handle = DeviceSim::Attach(spec);
    device = AMDevice::deviceFrom(handle);
    ASSERT_NE(device, nullptr);
  }
  // The sockets of the house-arrest services started so far.
  static std::vector<int32_t> Sockets() {
    std::vector<int32_t> sockets;
    for (const auto& c : DeviceSim::Journal())
      if (c.function == "AFCConnectionOpen") sockets.push_back(std::stoi(c.argument));
    return sockets;
  }

  HouseArrestPeer peer{{"com.example.app"}};
  std::shared_ptr<qxp::testing::AfcTree> container;
  qxp::AMDeviceRef handle = nullptr;
  std::shared_ptr<AMDevice> device;
};

PlistDictionary Request(const PlistValue& value) {
  const auto* d = boost::any_cast<PlistDictionary>(&value);
  return d ? *d : PlistDictionary{};
}

}  // namespace

TEST_F(HouseArrest, ContainerOpensThroughTheRequestAndReply) {
  auto app = device->newAFCApplicationDirectory("com.example.app");
  ASSERT_NE(app, nullptr);
  auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 1u);
  PlistDictionary request = Request(requests[0]);
  ASSERT_EQ(request.size(), 2u);
  EXPECT_EQ(boost::any_cast<std::string>(request["Command"]), "VendContainer");
  EXPECT_EQ(boost::any_cast<std::string>(request["Identifier"]), "com.example.app");
  EXPECT_EQ(app->directoryContents(std::string("/Documents")), Names{"notes.txt"});
  EXPECT_EQ(app->lasterror(), std::nullopt);
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
  int32_t socket = app->socket();
  app.reset();
  EXPECT_EQ(DeviceSim::SocketCloses(socket), 1);
}

TEST_F(HouseArrest, ErrorReplyGivesNull) {
  ConsoleCapture console;
  EXPECT_EQ(device->newAFCApplicationDirectory("com.example.other"), nullptr);
  Names lines = console.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "House Arrest failed, ApplicationLookupFailed");
  EXPECT_FALSE(DeviceSim::IsConnected(handle));
  // No AFC connection was tried.
  EXPECT_TRUE(Sockets().empty());

  peer.replyWith({{"Error", 13LL}, {"Status", std::string("Complete")}});
  console.Clear();
  EXPECT_EQ(device->newAFCApplicationDirectory("com.example.app"), nullptr);
  EXPECT_EQ(console.Lines().at(0), "House Arrest failed, 13");
}

TEST_F(HouseArrest, NoReplyGivesNullWithTheReadError) {
  peer.closeWithoutReply();
  ConsoleCapture console;
  EXPECT_EQ(device->newAFCApplicationDirectory("com.example.app"), nullptr);
  EXPECT_EQ(console.Lines().at(0), "Can't receive reply size");
}

TEST_F(HouseArrest, SendFailureGivesNullWithTheSendError) {
  DeviceSim::FailCall("MDSocketSend", 1, 1);
  ConsoleCapture console;
  EXPECT_EQ(device->newAFCApplicationDirectory("com.example.app"), nullptr);
  EXPECT_EQ(console.Lines().at(0), "Can't send message size");
}

TEST_F(HouseArrest, NilIdentifierSendsTheCommandAlone) {
  ASSERT_TRUE(device->deviceConnect());
  ASSERT_TRUE(device->startSession());
  AFCApplicationDirectory app;
  EXPECT_FALSE(app.initWithAMDevice(*device, std::nullopt));
  device->stopSession();
  device->deviceDisconnect();
  auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 1u);
  PlistDictionary request = Request(requests[0]);
  EXPECT_EQ(request.size(), 1u);
  EXPECT_EQ(boost::any_cast<std::string>(request["Command"]), "VendContainer");
}

TEST_F(HouseArrest, TwoThreadsOpenTheirOwnContainers) {
  // Two devices served by one peer object: its log is shared by the two peer threads.
  DeviceSpec spec;
  spec.services[kService] = peer.service(container);
  auto other = AMDevice::deviceFrom(DeviceSim::Attach(spec));
  std::unique_ptr<AFCApplicationDirectory> first, second;
  std::thread t([&] { first = other->newAFCApplicationDirectory("com.example.app"); });
  second = device->newAFCApplicationDirectory("com.example.app");
  t.join();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(peer.requests().size(), 2u);
  EXPECT_NE(first->socket(), second->socket());
}
