// Event routing of the device manager: what is listed, forwarded, flagged, destroyed and
// printed for each sequence of listener reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "BaseDevice.h"
#include "DeviceManager.h"

namespace {

// A record that notes its destruction by name.
struct Journal {
  // Destructors take this lock because in the concurrent test records are destroyed on both
  // listener threads. The tests read the list without it, once no thread is left that could write.
  std::mutex mutex;
  std::vector<std::string> destroyed;
};

class CountedRecord : public CBaseDevice {
 public:
  CountedRecord(Journal* journal, std::string id, void* handle, DeviceModeEnum mode)
      : CBaseDevice(handle, mode), journal_(journal), id_(std::move(id)) {}
  // The body runs before the members are destroyed, so id_ and journal_ are still valid here. The
  // journal itself has to outlive the records, which is why each test declares it first.
  ~CountedRecord() override {
    std::lock_guard<std::mutex> lock(journal_->mutex);
    journal_->destroyed.push_back(id_);
  }
  const std::string& id() const { return id_; }

 private:
  Journal* journal_;
  std::string id_;
};

// The flag is copied at call time because the record changes later. A record that connects and
// then disconnects is forwarded with true and then false, while reading it at the end would give
// false for both entries.
struct Forwarded {
  int event;
  IBaseDevice* record;
  bool connected;  // the record's flag when it was forwarded
  void* user;
};

class RecordingCallback : public CDeviceConnectCallBack {
 public:
  // Reads the flag through the pointer, so it relies on being given a live record. The lock is for
  // the concurrent test, where two threads reach the manager at once.
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back({event, record, record->GetisDeviceConnected(), user});
    return -1;  // ignored by the manager
  }
  std::mutex mutex;
  std::vector<Forwarded> calls;
};

// Empty text gives an empty vector, which is what a case with no expected output compares against.
// A final newline adds no empty entry, and trailing spaces are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int kHandle1, kHandle2;  // stand-ins for device objects: only their addresses matter

// The fields after id count only when the id first appears in a case. A later {1, "a"} sends the
// same pointer again, and its defaulted mode and handle are ignored.
struct Report {
  int event;
  std::string id;  // a new record of that name, or a record made by an earlier report
  DeviceModeEnum mode = iOSDeviceEnum;
  void* handle = nullptr;
  std::string serial = {};
  std::string name = {};
};

// Each record a case creates has to appear in either destroyed or connectedAfter; one missing from
// both fails the test. The forwarded and out lists are compared in order.
struct Case {
  const char* title;
  std::vector<Report> reports;
  std::vector<std::string> listed;
  std::vector<std::pair<int, std::string>> forwarded;
  std::map<std::string, bool> connectedAfter;  // flags of records that survive
  std::vector<std::string> destroyed;
  std::vector<std::string> out;
};

// Lines are compared exactly, so the space at the end matters; the Android line ends with its word
// instead.
const std::string kConnectIos = "CDeviceManager::DeviceManagerConnectCallback DeviceConnectedEnum ";
const std::string kConnectAndroid =
    "CDeviceManager::DeviceManagerConnectCallback DeviceConnectedEnum Android";

// The body is the name, a comma, the serial, a space and the state. Name "P" with serial "S1"
// gives "[P,S1 Connected...] ", and an iOS record with neither gives "[, Connected...] ". The
// space after the bracket is part of the expected line.
std::string Trace(const std::string& body) {
  return "CDeviceManager::AppleDevCallback: [" + body + "] ";
}

// A rejected duplicate still prints the connect line, but has no trace line and is not forwarded.
// With two listed records of serial S1, one disconnect unlists and unflags both a and b, yet only
// b is forwarded and traced; a is left to the application without a callback.
TEST(ManagerRouting, TableOfReportSequences) {
  const Case cases[] = {
      {"duplicate handle",
       {{1, "a", iOSDeviceEnum, &kHandle1}, {1, "b", iOSDeviceEnum, &kHandle1}},
       {"a"},
       {{1, "a"}},
       {{"a", true}},
       {"b"},
       {kConnectIos, Trace(", Connected..."), kConnectIos}},
      {"the listed record reported again",
       {{1, "a", iOSDeviceEnum, &kHandle1}, {1, "a"}},
       {"a"},
       {{1, "a"}},
       {{"a", true}},
       {},
       {kConnectIos, Trace(", Connected..."), kConnectIos}},
      {"android disconnect by serial",
       {{1, "a", AndroidDeviceEnum, nullptr, "S1", "Pixel %s%n"},
        {0, "t", AndroidDeviceEnum, nullptr, "S1"}},
       {},
       {{1, "a"}, {0, "a"}},
       {{"a", false}},
       {"t"},
       {kConnectAndroid, Trace("Pixel %s%n,S1 Connected..."),
        Trace("Pixel %s%n,S1 DisConnect...")}},
      {"disconnect matching nothing",
       {{1, "a", AndroidDeviceEnum, nullptr, "S1", "P"},
        {0, "t", AndroidDeviceEnum, nullptr, "S2"}},
       {"a"},
       {{1, "a"}},
       {{"a", true}},
       {"t"},
       {kConnectAndroid, Trace("P,S1 Connected...")}},
      {"two listed records with one serial",
       {{1, "a", AndroidDeviceEnum, nullptr, "S1", "A"},
        {1, "b", AndroidDeviceEnum, nullptr, "S1", "B"},
        {1, "c", AndroidDeviceEnum, nullptr, "S9", "C"},
        {0, "t", AndroidDeviceEnum, nullptr, "S1"}},
       {"c"},
       {{1, "a"}, {1, "b"}, {1, "c"}, {0, "b"}},
       {{"a", false}, {"b", false}, {"c", true}},
       {"t"},
       {kConnectAndroid, Trace("A,S1 Connected..."), kConnectAndroid, Trace("B,S1 Connected..."),
        kConnectAndroid, Trace("C,S9 Connected..."), Trace("B,S1 DisConnect...")}},
      {"android disconnect with an empty serial leaves an ios record alone",
       {{1, "i", iOSDeviceEnum, &kHandle1},
        {1, "a", AndroidDeviceEnum, nullptr, "", "A"},
        {0, "t", AndroidDeviceEnum, nullptr, ""}},
       {"i"},
       {{1, "i"}, {1, "a"}, {0, "a"}},
       {{"i", true}, {"a", false}},
       {"t"},
       {kConnectIos, Trace(", Connected..."), kConnectAndroid, Trace("A, Connected..."),
        Trace("A, DisConnect...")}},
      {"ios disconnect with another handle and the same serial",
       {{1, "a", iOSDeviceEnum, &kHandle1, "S1"}, {0, "t", iOSDeviceEnum, &kHandle2, "S1"}},
       {"a"},
       {{1, "a"}},
       {{"a", true}},
       {"t"},
       {kConnectIos, Trace(",S1 Connected...")}},
      {"ios disconnect by handle",
       {{1, "a", iOSDeviceEnum, &kHandle1},
        {1, "b", iOSDeviceEnum, &kHandle2},
        {0, "t", iOSDeviceEnum, &kHandle1}},
       {"b"},
       {{1, "a"}, {1, "b"}, {0, "a"}},
       {{"a", false}, {"b", true}},
       {"t"},
       {kConnectIos, Trace(", Connected..."), kConnectIos, Trace(", Connected..."),
        Trace(", DisConnect...")}},
      {"disconnect reported with the listed record itself",
       {{1, "a", AndroidDeviceEnum, nullptr, "S1", "A"}, {0, "a"}},
       {},
       {{1, "a"}, {0, "a"}},
       {{"a", false}},
       {},
       {kConnectAndroid, Trace("A,S1 Connected..."), Trace("A,S1 DisConnect...")}},
      {"unknown event",
       {{7, "x", AndroidDeviceEnum, nullptr, "S1"}},
       {},
       {},
       {{"x", true}},
       {},
       {}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Journal journal;
    RecordingCallback app;
    CDeviceManager manager;
    manager.mpDeviceCallBack = &app;
    std::map<std::string, CountedRecord*> records;
    int user = 0;

    // A failing expectation inside the loop prints to stdout too, so its message lands in the
    // captured text and the comparison of out then fails as well.
    testing::internal::CaptureStdout();
    for (const Report& r : c.reports) {
      // A reference into the map: a new id gets a null slot that the assignment below fills, and a
      // known id yields its earlier record. The slot keeps its pointer after the manager destroys
      // the record, so a case must not report a destroyed id again.
      CountedRecord*& record = records[r.id];
      if (record == nullptr) {
        record = new CountedRecord(&journal, r.id, r.handle, r.mode);
        // Filled in before the report, since the manager matches and traces by these values.
        // Serial and UUID get the same text, so the iOS case with another handle shows that
        // neither of them makes a match.
        record->SetDeviceSerial(r.serial);
        record->SetDeviceUUID(r.serial);
        record->SetDeviceName(r.name);
      }
      // Zero is expected for an unknown event and for a disconnect that matches nothing, too.
      EXPECT_EQ(manager.DeviceManagerConnectCallback(r.event, record, &user), 0);
    }
    const std::vector<std::string> out = Lines(testing::internal::GetCapturedStdout());

    // Compares addresses without dereferencing, so stale pointers in the map do no harm. In the
    // table a destroyed record always comes from the last report, so no later record can take over
    // its address. A pointer the test did not create becomes "?" and fails the comparison.
    auto idOf = [&](IBaseDevice* p) {
      for (auto& [id, rec] : records)
        if (rec == p) return id;
      return std::string("?");
    };
    std::vector<std::string> listed;
    for (IBaseDevice* p : manager.mDeviceList) listed.push_back(idOf(p));
    EXPECT_EQ(listed, c.listed);

    std::vector<std::pair<int, std::string>> forwarded;
    for (const Forwarded& f : app.calls) {
      forwarded.push_back({f.event, idOf(f.record)});
      // Holds only if the manager updates the flag before it calls the application.
      EXPECT_EQ(f.connected, f.event == DeviceConnectedEnum);
      EXPECT_EQ(f.user, &user);
    }
    EXPECT_EQ(forwarded, c.forwarded);
    EXPECT_EQ(journal.destroyed, c.destroyed);
    EXPECT_EQ(out, c.out);

    // What the manager did not destroy belongs to the application (here, the test).
    for (auto& [id, rec] : records) {
      // These pointers are stale; reading the flag or deleting them below would touch freed
      // memory.
      if (std::count(c.destroyed.begin(), c.destroyed.end(), id) != 0) continue;
      auto expected = c.connectedAfter.find(id);
      // Has to be an ASSERT, because the next line dereferences the iterator.
      ASSERT_NE(expected, c.connectedAfter.end()) << id;
      EXPECT_EQ(rec->GetisDeviceConnected(), expected->second) << id;
      delete rec;
    }
  }
}

TEST(ManagerRouting, NullRecordAndMissingCallback) {
  CDeviceManager manager;
  EXPECT_EQ(manager.DeviceManagerConnectCallback(DeviceConnectedEnum, nullptr, nullptr), -1);

  // Without an application callback a connect still lists the record; nothing is traced.
  Journal journal;
  auto* record = new CountedRecord(&journal, "a", nullptr, AndroidDeviceEnum);
  testing::internal::CaptureStdout();
  EXPECT_EQ(manager.DeviceManagerConnectCallback(DeviceConnectedEnum, record, nullptr), 0);
  // With a callback set, the same connect would add a trace line after this one.
  EXPECT_EQ(Lines(testing::internal::GetCapturedStdout()),
            std::vector<std::string>{kConnectAndroid});
  ASSERT_EQ(manager.mDeviceList, std::vector<IBaseDevice*>{record});
  delete record;
}

TEST(ManagerRouting, WrapperPassesEventsToItsOwnerAndReturnsZero) {
  Journal journal;
  RecordingCallback app;
  CDeviceManager manager;
  manager.mpDeviceCallBack = &app;
  CDeviceManagerConnectCallBack wrapper(&manager);
  CDeviceManagerConnectCallBack orphan(nullptr);
  EXPECT_EQ(orphan.mpDeviceManager, nullptr);

  int user = 0;
  auto* record = new CountedRecord(&journal, "a", &kHandle1, iOSDeviceEnum);
  testing::internal::CaptureStdout();
  EXPECT_EQ(wrapper.AppleDevCallback(DeviceConnectedEnum, record, &user), 0);
  EXPECT_EQ(wrapper.AppleDevCallback(DeviceConnectedEnum, nullptr, &user), 0);  // manager: -1
  EXPECT_EQ(orphan.AppleDevCallback(DeviceConnectedEnum, record, &user), 0);
  testing::internal::GetCapturedStdout();
  // One call from three reports: neither the null record nor the wrapper without an owner reached
  // the application. ASSERT protects the indexing below.
  ASSERT_EQ(app.calls.size(), 1u);
  EXPECT_EQ(app.calls[0].record, record);
  EXPECT_EQ(app.calls[0].user, &user);
  delete record;
}

TEST(ManagerRouting, FindDeviceLooksUpIosRecordsByHandle) {
  Journal journal;
  CDeviceManager manager;
  CountedRecord probe(&journal, "p", &kHandle1, iOSDeviceEnum);
  EXPECT_EQ(manager.FindDevice(&probe), nullptr);  // empty list
  CountedRecord listed(&journal, "a", &kHandle1, iOSDeviceEnum);
  CountedRecord android(&journal, "b", nullptr, AndroidDeviceEnum);
  ASSERT_EQ(manager.AddDevice(&android), DeviceOKEnum);
  ASSERT_EQ(manager.AddDevice(&listed), DeviceOKEnum);
  // AddDevice reports the duplicate but leaves the record alive, so a stack object can be passed
  // here and used again on the next line.
  ASSERT_EQ(manager.AddDevice(&probe), DeviceDuplicateEnum);
  EXPECT_EQ(manager.FindDevice(&probe), &listed);
  EXPECT_EQ(manager.FindDevice(nullptr), nullptr);
  // Carries the handle of the listed iOS record, so its mode alone makes the lookup fail.
  CountedRecord androidProbe(&journal, "q", &kHandle1, AndroidDeviceEnum);
  EXPECT_EQ(manager.FindDevice(&androidProbe), nullptr);  // only iOS records are looked up
  CountedRecord other(&journal, "o", &kHandle2, iOSDeviceEnum);
  EXPECT_EQ(manager.FindDevice(&other), nullptr);
  EXPECT_EQ(manager.GetAppleMobileDevice(), nullptr);
}

// Two listeners report at once (the run loop's thread and the Android queue): no record is
// lost, none is freed twice (AddressSanitizer watches), each arrival and departure is
// forwarded once.
TEST(ManagerRouting, ConcurrentListenersLoseNoRecord) {
  constexpr int kPerThread = 300;
  Journal journal;
  RecordingCallback app;
  CDeviceManager manager;
  manager.mpDeviceCallBack = &app;
  // Supplies one distinct address per iOS device; the ints are not read. The vector must not be
  // resized, as that could move the addresses used as handles.
  std::vector<int> handles(kPerThread);

  auto android = [&] {
    for (int i = 0; i < kPerThread; ++i) {
      // Unique per iteration, so a disconnect matches just the record connected in the same round.
      const std::string serial = "A" + std::to_string(i);
      auto* r =
          new CountedRecord(&journal, "android" + std::to_string(i), nullptr, AndroidDeviceEnum);
      r->SetDeviceSerial(serial);
      manager.DeviceManagerConnectCallback(DeviceConnectedEnum, r, nullptr);
      auto* t = new CountedRecord(&journal, "tmp-android" + std::to_string(i), nullptr,
                                  AndroidDeviceEnum);
      t->SetDeviceSerial(serial);
      manager.DeviceManagerConnectCallback(DeviceDisconnectedEnum, t, nullptr);
    }
  };
  auto ios = [&] {
    for (int i = 0; i < kPerThread; ++i) {
      auto* r = new CountedRecord(&journal, "ios" + std::to_string(i), &handles[i], iOSDeviceEnum);
      manager.DeviceManagerConnectCallback(DeviceConnectedEnum, r, nullptr);
      // Must be reported while r is still listed. After the disconnect below its handle would be
      // unknown, and it would be listed as a new device instead of destroyed.
      auto* dup =
          new CountedRecord(&journal, "dup-ios" + std::to_string(i), &handles[i], iOSDeviceEnum);
      manager.DeviceManagerConnectCallback(DeviceConnectedEnum, dup, nullptr);
      auto* t =
          new CountedRecord(&journal, "tmp-ios" + std::to_string(i), &handles[i], iOSDeviceEnum);
      manager.DeviceManagerConnectCallback(DeviceDisconnectedEnum, t, nullptr);
    }
  };
  // The two threads interleave their lines in no fixed order, so the text is captured to keep it
  // off the console and then dropped.
  testing::internal::CaptureStdout();
  std::thread first(android), second(ios);
  first.join();
  second.join();
  testing::internal::GetCapturedStdout();

  EXPECT_TRUE(manager.mDeviceList.empty());
  // The manager destroyed exactly the temporaries and the duplicates, each once.
  std::multiset<std::string> destroyed(journal.destroyed.begin(), journal.destroyed.end());
  // 900 in all: 300 Android temporaries, 300 iOS duplicates and 300 iOS temporaries. A multiset
  // keeps repeats, so a name noted twice shows up in the count below.
  EXPECT_EQ(destroyed.size(), 3u * kPerThread);
  for (const std::string& id : destroyed) {
    // rfind with position 0 tests for a prefix; a listed record such as "ios5" would fail it.
    EXPECT_TRUE(id.rfind("tmp-", 0) == 0 || id.rfind("dup-", 0) == 0) << id;
    EXPECT_EQ(destroyed.count(id), 1u) << id;
  }
  // Every listed record came back once, flagged, with its disconnect; the test owns it now.
  std::map<IBaseDevice*, int> connects, disconnects;
  // The conditional yields a reference to one of the maps, and a missing key starts at 0.
  // Addresses work as keys because the listed records stay alive until the loop below deletes
  // them.
  for (const Forwarded& f : app.calls)
    (f.event == DeviceConnectedEnum ? connects : disconnects)[f.record]++;
  EXPECT_EQ(connects.size(), 2u * kPerThread);
  EXPECT_EQ(disconnects.size(), 2u * kPerThread);
  for (auto& [record, n] : connects) {
    EXPECT_EQ(n, 1);
    // A record without a disconnect gets a new entry of 0 here and fails the check.
    EXPECT_EQ(disconnects[record], 1);
    EXPECT_FALSE(record->GetisDeviceConnected());
    delete record;
  }
}

}  // namespace
