// The USB layer under the Android listener: notification semantics on the simulated bus,
// and the sysfs reader on a folder tree laid out like /sys/bus/usb/devices.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "device_sim_test.h"
#include "qxp/dispatch.h"
#include "qxp/usb.h"
#include "qxp_testing/usb_sim.h"
#include "uevent.h"

// USB registrations, and the contexts they carry, last for the process, and the sysfs reader
// is chosen before the first USB call: each test runs in a process of its own (also when
// the whole program runs in one).

namespace {

using qxp::testing::SimUsbBus;
using qxp::testing::SimUsbDevice;

struct HandlerLog {
  int calls = 0;
  std::vector<std::string> labels;  // queue label seen by each call
  std::vector<qxp::UsbObject> services;
  bool keep = false;  // keep the services instead of releasing them
};

void Collect(void* context, qxp::UsbIterator* it) {
  auto* log = static_cast<HandlerLog*>(context);
  ++log->calls;
  qxp::SerialQueue* q = qxp::SerialQueue::Current();
  log->labels.push_back(q ? q->Label() : "");
  while (qxp::UsbObject s = qxp::UsbIteratorNext(it)) {
    log->services.push_back(s);
    if (!log->keep) qxp::UsbRelease(s);
  }
}

std::string NameOf(qxp::UsbObject s) {
  char name[qxp::kUsbNameSize];
  return qxp::UsbGetName(s, name) == qxp::kUsbSuccess ? name : "<unknown>";
}

qxp::UsbNotifyPort* MakePort(qxp::SerialQueue* queue) {
  uint32_t master = 0;
  EXPECT_EQ(qxp::UsbGetMasterPort(&master), qxp::kUsbSuccess);
  EXPECT_NE(master, 0u);
  qxp::UsbNotifyPort* port = qxp::UsbNotifyPortCreate(master);
  qxp::UsbNotifyPortSetQueue(port, queue);
  return port;
}

// Registers log for every USB device notification of type on port and arms it, keeping the
// services it collects.
void SubscribeKeeping(qxp::UsbNotifyPort* port, qxp::UsbNotificationType type, HandlerLog* log) {
  log->keep = true;
  qxp::UsbIterator* it = nullptr;
  ASSERT_EQ(qxp::UsbAddMatchingNotification(port, type, qxp::UsbServiceMatching("IOUSBDevice"),
                                            Collect, log, &it),
            qxp::kUsbSuccess);
  Collect(log, it);
}

TEST(UsbLayer, IteratorsStartRightAndNotificationsArmOnlyWhenDrained) {
  auto body = [&] {
    SimUsbBus bus;
    bus.Attach({"Early phone", "E1", std::nullopt, std::nullopt, 0x18d1, 0x4ee7});
    static qxp::SerialQueue queue("usbTestQueue");
    qxp::UsbNotifyPort* port = MakePort(&queue);
    qxp::UsbMatching* matching = qxp::UsbServiceMatching("IOUSBDevice");
    qxp::UsbMatchingRetain(matching);

    HandlerLog added, removed;
    qxp::UsbIterator* addIt = nullptr;
    qxp::UsbIterator* removeIt = nullptr;
    ASSERT_EQ(qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::FirstMatch, matching,
                                              Collect, &added, &addIt),
              qxp::kUsbSuccess);
    ASSERT_EQ(qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::Terminate, matching,
                                              Collect, &removed, &removeIt),
              qxp::kUsbSuccess);

    // Not drained yet: an arrival accumulates in the iterator but calls no handler.
    bus.Attach({"Second phone", "S2", std::nullopt, std::nullopt, 0x18d1, 0x4ee2});
    bus.Drain();
    EXPECT_EQ(added.calls, 0);

    // The first pass yields what was attached, in order, and arms the notification.
    Collect(&added, addIt);
    Collect(&removed, removeIt);
    ASSERT_EQ(added.services.size(), 2u);
    EXPECT_TRUE(removed.services.empty());

    qxp::UsbObject third = bus.Attach({"Third", "T3", std::nullopt, std::nullopt, 1, 2});
    bus.Detach(third);
    bus.Drain();
    EXPECT_EQ(added.calls, 2);
    EXPECT_EQ(removed.calls, 2);
    EXPECT_EQ(added.labels.back(), "usbTestQueue");
    EXPECT_EQ(removed.labels.back(), "usbTestQueue");
    ASSERT_EQ(removed.services.size(), 1u);
    EXPECT_EQ(bus.QueueLabels(), std::vector<std::string>{"usbTestQueue"});
  };
  QX_IN_FRESH_PROCESS(body());
}

// A handler that runs off the port's queue (the first pass on the registering thread) still
// has its event in hand until it asks for the next one: the port's newer events wait for it,
// so a re-arrival is not handled on the queue while the departure before it is.
TEST(UsbLayer, AnEventInHandHoldsBackThePortsNewerEvents) {
  auto body = [&] {
    SimUsbBus bus;
    const SimUsbDevice phone{"Phone", "A", std::nullopt, std::nullopt, 0x18d1, 0x4ee7};
    const qxp::UsbObject first = bus.Attach(phone);
    static qxp::SerialQueue queue("usbTestQueue");
    qxp::UsbNotifyPort* port = MakePort(&queue);
    qxp::UsbMatching* matching = qxp::UsbServiceMatching("IOUSBDevice");
    qxp::UsbMatchingRetain(matching);
    HandlerLog added, removed;
    qxp::UsbIterator* removeIt = nullptr;
    qxp::UsbIterator* addIt = nullptr;
    ASSERT_EQ(qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::Terminate, matching,
                                              Collect, &removed, &removeIt),
              qxp::kUsbSuccess);
    ASSERT_EQ(qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::FirstMatch, matching,
                                              Collect, &added, &addIt),
              qxp::kUsbSuccess);

    // The first pass over the arrivals: the phone is pulled and plugged in again meanwhile.
    qxp::UsbObject s = qxp::UsbIteratorNext(addIt);
    EXPECT_EQ(s, first);
    qxp::UsbRelease(s);
    bus.Detach(first);
    const qxp::UsbObject again = bus.Attach(phone);
    EXPECT_EQ(qxp::UsbIteratorNext(addIt), 0u);  // the re-arrival waits behind the departure

    // The first pass over the departures takes it and is still handling it.
    qxp::UsbObject gone = qxp::UsbIteratorNext(removeIt);
    EXPECT_EQ(gone, first);
    bus.Drain();
    EXPECT_EQ(added.calls, 0) << "the re-arrival was handled while its departure was in hand";
    qxp::UsbRelease(gone);

    EXPECT_EQ(qxp::UsbIteratorNext(removeIt), 0u);  // done with it: the re-arrival is due
    bus.Drain();
    EXPECT_EQ(added.calls, 1);
    EXPECT_EQ(added.services, std::vector<qxp::UsbObject>{again});
    EXPECT_EQ(added.labels, std::vector<std::string>{"usbTestQueue"});
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST(UsbLayer, RemovedDeviceStaysReadableUntilReleased) {
  auto body = [&] {
    SimUsbBus bus;
    static qxp::SerialQueue queue("usbTestQueue");
    qxp::UsbNotifyPort* port = MakePort(&queue);
    HandlerLog removed;
    ASSERT_NO_FATAL_FAILURE(SubscribeKeeping(port, qxp::UsbNotificationType::Terminate, &removed));

    qxp::UsbObject id = bus.Attach({"Phone", "SER", "Prod", "Vend", 0x8087, 0xffff});
    bus.Detach(id);
    bus.Drain();
    ASSERT_EQ(removed.services.size(), 1u);
    qxp::UsbObject s = removed.services[0];
    EXPECT_EQ(NameOf(s), "Phone");
    EXPECT_EQ(qxp::UsbGetText(s, qxp::kUsbKeySerialNumber), "SER");
    EXPECT_EQ(qxp::UsbGetText(s, qxp::kUsbKeyProductName), "Prod");
    EXPECT_EQ(qxp::UsbGetText(s, qxp::kUsbKeyVendorName), "Vend");
    // Numbers read as signed 16-bit values, as on the original platform.
    EXPECT_EQ(qxp::UsbGetNumber(s, qxp::kUsbKeyVendorId), int16_t(-32633));
    EXPECT_EQ(qxp::UsbGetNumber(s, qxp::kUsbKeyProductId), int16_t(-1));
    qxp::UsbRelease(s);
    EXPECT_EQ(NameOf(s), "<unknown>");
    EXPECT_EQ(qxp::UsbGetText(s, qxp::kUsbKeySerialNumber), std::nullopt);
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST(UsbLayer, LongNamesAreCutWithoutSplittingACharacter) {
  auto body = [&] {
    SimUsbBus bus;
    const std::string a126(126, 'a');
    const struct {
      std::string given, kept;
    } cases[] = {
        {a126 + "b", a126 + "b"},   // 127 bytes: kept whole
        {a126 + "bc", a126 + "b"},  // cut at 127
        {a126 + "\xc3\xa9", a126},  // a 2-byte character across the limit
        {a126.substr(0, 125) + "\xe2\x82\xac!", a126.substr(0, 125)},  // a 3-byte one
    };
    for (const auto& c : cases) {
      qxp::UsbObject id = bus.Attach({c.given, "S", {}, {}, 1, 2});
      EXPECT_EQ(NameOf(id), c.kept) << c.given.size();
    }
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST(UsbLayer, RegistrationConsumesOneReferenceOfTheDescription) {
  auto body = [&] {
    SimUsbBus bus;
    static qxp::SerialQueue queue("usbTestQueue");
    qxp::UsbNotifyPort* port = MakePort(&queue);
    HandlerLog log;
    qxp::UsbMatching* matching = qxp::UsbServiceMatching("IOUSBDevice");
    qxp::UsbIterator* first = nullptr;
    qxp::UsbIterator* second = nullptr;
    EXPECT_EQ(qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::FirstMatch, matching,
                                              Collect, &log, &first),
              qxp::kUsbSuccess);
    // Without a second reference the description is dead: nothing is registered.
    EXPECT_EQ(qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::Terminate, matching,
                                              Collect, &log, &second),
              qxp::kUsbErrorBadArgument);
    EXPECT_EQ(second, nullptr);
    // Other classes match nothing.
    qxp::UsbIterator* other = nullptr;
    bus.Attach({"Phone", "S", std::nullopt, std::nullopt, 1, 2});
    ASSERT_EQ(qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::FirstMatch,
                                              qxp::UsbServiceMatching("IOHIDDevice"), Collect, &log,
                                              &other),
              qxp::kUsbSuccess);
    EXPECT_EQ(qxp::UsbIteratorNext(other), 0u);
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST(UsbLayer, SimulatedMasterPortCanFail) {
  auto body = [&] {
    SimUsbBus bus;
    bus.FailMasterPort(true);
    uint32_t port = 7;
    EXPECT_NE(qxp::UsbGetMasterPort(&port), qxp::kUsbSuccess);
    EXPECT_EQ(port, 0u);
    EXPECT_EQ(qxp::UsbNotifyPortCreate(0), nullptr);
    bus.FailMasterPort(false);
    EXPECT_EQ(qxp::UsbGetMasterPort(&port), qxp::kUsbSuccess);
  };
  QX_IN_FRESH_PROCESS(body());
}

// A folder tree laid out like /sys/bus/usb/devices.
class SysfsTree {
 public:
  SysfsTree() {
    char tmpl[] = "/tmp/qx-sysfs-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  ~SysfsTree() { std::filesystem::remove_all(root_); }
  void Entry(const std::string& entry, const std::map<std::string, std::string>& files) {
    std::filesystem::create_directories(root_ + "/" + entry);
    for (const auto& [name, text] : files) std::ofstream(root_ + "/" + entry + "/" + name) << text;
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

struct SeenDevice {
  std::string name;
  std::optional<std::string> serial, product, vendor;
  std::optional<int16_t> vid, pid;
};

TEST(UsbSysfs, ListsTheDevicesOfTheTreeWithIdsAndSerials) {
  auto body = [&] {
    SysfsTree tree;
    tree.Entry("1-1", {{"idVendor", "18d1\n"},
                       {"idProduct", "4ee7\n"},
                       {"serial", "0A1B2C\n"},
                       {"product", "Pixel 7\n"},
                       {"manufacturer", "Google\n"}});
    tree.Entry("1-1:1.0", {{"bInterfaceClass", "ff\n"}});  // an interface, not a device
    tree.Entry("usb1", {{"idVendor", "1d6b\n"},
                        {"idProduct", "0002\n"},
                        {"product", "xHCI Host Controller\n"}});  // a root hub
    tree.Entry("1-2", {{"idVendor", "046d\n"},
                       {"idProduct", "c077\n"},
                       {"product", "USB Optical Mouse\n"},
                       {"manufacturer", "Logitech\n"}});
    tree.Entry("2-1.4", {{"idVendor", "8087\n"}, {"idProduct", "0a2b\n"}, {"serial", "HB\n"}});
    tree.Entry("2-2", {{"idVendor", "zz12\n"},
                       {"idProduct", "12345\n"},
                       {"serial", "X\n"},
                       {"product", "Bad \xff ids\n"}});
    qxp::testing::UseSysfsUsb(tree.Root());

    static qxp::SerialQueue queue("sysfsTestQueue");
    qxp::UsbNotifyPort* port = MakePort(&queue);
    HandlerLog log;
    ASSERT_NO_FATAL_FAILURE(SubscribeKeeping(port, qxp::UsbNotificationType::FirstMatch, &log));

    std::vector<SeenDevice> seen;
    for (qxp::UsbObject s : log.services) {
      seen.push_back({NameOf(s), qxp::UsbGetText(s, qxp::kUsbKeySerialNumber),
                      qxp::UsbGetText(s, qxp::kUsbKeyProductName),
                      qxp::UsbGetText(s, qxp::kUsbKeyVendorName),
                      qxp::UsbGetNumber(s, qxp::kUsbKeyVendorId),
                      qxp::UsbGetNumber(s, qxp::kUsbKeyProductId)});
      qxp::UsbRelease(s);
    }
    ASSERT_EQ(seen.size(), 4u);  // sorted by entry: 1-1, 1-2, 2-1.4, 2-2
    EXPECT_EQ(seen[0].name, "Pixel 7");
    EXPECT_EQ(seen[0].serial, "0A1B2C");
    EXPECT_EQ(seen[0].product, "Pixel 7");
    EXPECT_EQ(seen[0].vendor, "Google");
    EXPECT_EQ(seen[0].vid, int16_t(0x18d1));
    EXPECT_EQ(seen[0].pid, int16_t(0x4ee7));

    EXPECT_EQ(seen[1].name, "USB Optical Mouse");
    EXPECT_EQ(seen[1].serial, std::nullopt);
    EXPECT_EQ(seen[1].vid, int16_t(0x046d));

    EXPECT_EQ(seen[2].name, "2-1.4");  // no product string: the entry's name
    EXPECT_EQ(seen[2].serial, "HB");
    EXPECT_EQ(seen[2].vid, int16_t(-32633));  // 0x8087
    EXPECT_EQ(seen[2].pid, int16_t(0x0a2b));

    EXPECT_EQ(seen[3].name, "2-2");  // the product string is not UTF-8
    EXPECT_EQ(seen[3].product, std::nullopt);
    EXPECT_EQ(seen[3].vid, std::nullopt);  // not hexadecimal
    EXPECT_EQ(seen[3].pid, std::nullopt);  // too long
    EXPECT_EQ(seen[3].serial, "X");
  };
  QX_IN_FRESH_PROCESS(body());
}

using qxtest::Uevent;

TEST(UsbSysfs, FollowsKernelAddAndRemoveEvents) {
  auto body = [&] {
    SysfsTree tree;
    tree.Entry("1-1", {{"idVendor", "18d1\n"},
                       {"idProduct", "4ee7\n"},
                       {"serial", "OLD\n"},
                       {"product", "Old phone\n"}});
    qxp::testing::UseSysfsUsb(tree.Root());
    static qxp::SerialQueue queue("sysfsTestQueue");
    qxp::UsbNotifyPort* port = MakePort(&queue);
    qxp::UsbMatching* matching = qxp::UsbServiceMatching("IOUSBDevice");
    qxp::UsbMatchingRetain(matching);
    static HandlerLog added, removed;
    removed.keep = true;
    qxp::UsbIterator* addIt = nullptr;
    qxp::UsbIterator* removeIt = nullptr;
    ASSERT_EQ(qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::FirstMatch, matching,
                                              Collect, &added, &addIt),
              qxp::kUsbSuccess);
    ASSERT_EQ(qxp::UsbAddMatchingNotification(port, qxp::UsbNotificationType::Terminate, matching,
                                              Collect, &removed, &removeIt),
              qxp::kUsbSuccess);
    Collect(&added, addIt);
    Collect(&removed, removeIt);
    ASSERT_EQ(added.services.size(), 1u);

    const std::string hub = "/devices/pci0000:00/0000:00:14.0/usb1";
    tree.Entry("1-2", {{"idVendor", "0bb4\n"},
                       {"idProduct", "0c02\n"},
                       {"serial", "NEW\n"},
                       {"product", "New phone\n"}});
    qxp::testing::InjectSysfsUevent(Uevent("add", hub + "/1-2", "usb_device"));
    qxp::testing::InjectSysfsUevent(Uevent("add", hub + "/1-2", "usb_device"));  // repeated
    qxp::testing::InjectSysfsUevent(Uevent("add", hub + "/1-2/1-2:1.0", "usb_interface"));
    qxp::testing::InjectSysfsUevent(Uevent("bind", hub + "/1-2", "usb_device"));
    qxp::testing::DrainUsbQueues();  // and what its handlers queue in turn
    ASSERT_EQ(added.services.size(), 2u);
    EXPECT_EQ(added.labels.back(), "sysfsTestQueue");

    qxp::testing::InjectSysfsUevent(Uevent("remove", hub + "/1-1", "usb_device"));
    qxp::testing::InjectSysfsUevent(Uevent("remove", hub + "/9-9", "usb_device"));  // unknown
    qxp::testing::DrainUsbQueues();
    ASSERT_EQ(removed.services.size(), 1u);
    qxp::UsbObject gone = removed.services[0];
    EXPECT_EQ(NameOf(gone), "Old phone");
    EXPECT_EQ(qxp::UsbGetText(gone, qxp::kUsbKeySerialNumber), "OLD");
    qxp::UsbRelease(gone);
    // Garbage is ignored.
    qxp::testing::InjectSysfsUevent(std::string("remove@\0\0\0=", 11));
    qxp::testing::InjectSysfsUevent("");
  };
  QX_IN_FRESH_PROCESS(body());
}

TEST(UsbSysfs, MissingTreeGivesNoMasterPort) {
  auto body = [&] {
    qxp::testing::UseSysfsUsb("/nonexistent/sys/bus/usb/devices");
    uint32_t port = 1;
    EXPECT_EQ(qxp::UsbGetMasterPort(&port), qxp::kUsbErrorNotAvailable);
    EXPECT_EQ(port, 0u);
  };
  QX_IN_FRESH_PROCESS(body());
}

}  // namespace

TEST(UsbSysfs, AfterDroppedEventsTheBusIsReadAgainAndTheDifferenceReported) {
  auto body = [&] {
    SysfsTree tree;
    const std::map<std::string, std::string> phoneA = {{"idVendor", "18d1\n"},
                                                       {"idProduct", "4ee7\n"},
                                                       {"serial", "A\n"},
                                                       {"product", "Phone A\n"}};
    const std::map<std::string, std::string> phoneB = {{"idVendor", "0bb4\n"},
                                                       {"idProduct", "0c02\n"},
                                                       {"serial", "B\n"},
                                                       {"product", "Phone B\n"}};
    tree.Entry("1-1", phoneA);
    tree.Entry("1-3", phoneA);
    qxp::testing::UseSysfsUsb(tree.Root());
    static qxp::SerialQueue queue("sysfsTestQueue");
    qxp::UsbNotifyPort* port = MakePort(&queue);
    static HandlerLog added, removed;
    SubscribeKeeping(port, qxp::UsbNotificationType::FirstMatch, &added);
    SubscribeKeeping(port, qxp::UsbNotificationType::Terminate, &removed);
    ASSERT_EQ(added.services.size(), 2u);
    added.services.clear();

    // Lost: the removal at 1-1 and a new phone's arrival there; the removal at 1-3; an
    // arrival at 1-2.
    std::filesystem::remove_all(tree.Root() + "/1-1");
    std::filesystem::remove_all(tree.Root() + "/1-3");
    tree.Entry("1-1", phoneB);
    tree.Entry("1-2", phoneA);
    qxp::testing::InjectSysfsOverflow();
    qxp::testing::DrainUsbQueues();
    auto describe = [](const std::vector<qxp::UsbObject>& services) {
      std::vector<std::string> out;
      for (qxp::UsbObject s : services)
        out.push_back(qxp::UsbGetText(s, qxp::kUsbKeySerialNumber).value_or("?") + "@" + NameOf(s));
      return out;
    };
    std::vector<std::string> gone = describe(removed.services), came = describe(added.services);
    EXPECT_EQ(gone, (std::vector<std::string>{"A@Phone A", "A@Phone A"}));
    EXPECT_EQ(came, (std::vector<std::string>{"B@Phone B", "A@Phone A"}));

    // Read again with nothing changed: nothing is reported.
    removed.services.clear();
    added.services.clear();
    qxp::testing::InjectSysfsOverflow();
    qxp::testing::DrainUsbQueues();
    EXPECT_TRUE(removed.services.empty());
    EXPECT_TRUE(added.services.empty());

    // A lost removal, then the arrival of another phone at the same port: the old one leaves.
    const std::string hub = "/devices/pci0000:00/0000:00:14.0/usb1";
    std::filesystem::remove_all(tree.Root() + "/1-2");
    tree.Entry("1-2", phoneB);
    qxp::testing::InjectSysfsUevent(Uevent("add", hub + "/1-2", "usb_device"));
    qxp::testing::DrainUsbQueues();
    ASSERT_EQ(removed.services.size(), 1u);
    EXPECT_EQ(qxp::UsbGetText(removed.services[0], qxp::kUsbKeySerialNumber), "A");
    ASSERT_EQ(added.services.size(), 1u);
    EXPECT_EQ(qxp::UsbGetText(added.services[0], qxp::kUsbKeySerialNumber), "B");
  };
  QX_IN_FRESH_PROCESS(body());
}
