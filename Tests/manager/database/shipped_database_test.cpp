// The device-information database that the build generates from the Android udev rules and
// usb.ids: the copy beside this program, opened the way the library opens it, and the
// generator's choices on small inputs.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "BaseDevice.h"
#include "DeviceInforData.h"
#include "qxp/task.h"
#include "scratch_folder.h"

namespace {

using qxtest::ReadFile;

// The first vendor/product pair that the rules name, lower case; "" when there is none.
std::pair<std::string, std::string> FirstRulePair(const std::string& rules) {
  static const std::regex pair(
      R"re(^[^#\n]*ATTR\{idVendor\}=="([0-9a-f]{4})", ATTR\{idProduct\}=="([0-9a-f]{4})")re",
      std::regex::multiline);
  std::smatch m;
  if (!std::regex_search(rules, m, pair)) return {};
  return {m[1].str(), m[2].str()};
}

// usb.ids' name of a vendor; "" when it does not list it.
std::string VendorName(const std::string& ids, const std::string& vid) {
  const std::regex line("^" + vid + "  ([^\n]*)$", std::regex::multiline);
  std::smatch m;
  return std::regex_search(ids, m, line) ? m[1].str() : std::string();
}

TEST(ShippedDatabase, AnswersFromTheRulesAndUsbIds) {
  const std::string rules = ReadFile(QX_ANDROID_RULES);
  const std::string ids = ReadFile(QX_USB_IDS);
  if (rules.empty() || ids.empty()) GTEST_SKIP() << "the data packages are not installed";

  // The library's own instance: the database beside this test program.
  CDeviceInforData* db = CDeviceInforData::GetInstance();
  const auto [vid, pid] = FirstRulePair(rules);
  ASSERT_FALSE(vid.empty());
  EXPECT_TRUE(db->CheckDeviceIsAndroidDevice(vid, pid)) << vid << ":" << pid;
  EXPECT_TRUE(db->CheckDeviceIsAndroidDevice(vid, ""));

  // A vendor-only rule (Google's) brings the products usb.ids lists for the vendor.
  EXPECT_TRUE(db->CheckDeviceIsAndroidDevice("18d1", "4ee7"));
  CBaseDevice pixel(nullptr, AndroidDeviceEnum);
  db->SelectAndroidDeviceManuAndModle("18d1", "4ee7", &pixel);
  EXPECT_EQ(pixel.GetDevicePhoneModel(), "Nexus/Pixel Device (charging + debug)");

  // A root hub of usb.ids is no Android phone; its vendor still has its name.
  ASSERT_FALSE(VendorName(ids, "1d6b").empty());
  EXPECT_FALSE(db->CheckDeviceIsAndroidDevice("1d6b", "0002"));
  EXPECT_EQ(db->GetManufactor("1d6b"), VendorName(ids, "1d6b"));
  EXPECT_EQ(db->GetManufactor("18d1"), VendorName(ids, "18d1"));
}

class Generator : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    qxtest::WriteFile(dir_ / name, text);
    return dir_ / name;
  }
  qxp::TaskResult Run(const std::string& rules, const std::string& ids) {
    return qxp::RunTask(QX_PYTHON, {"python3", QX_SOURCE_DIR "/scripts/make-device-db.py",
                                    "--rules", rules, "--usb-ids", ids, "--output", Db()});
  }
  std::string Db() const { return dir_ / "DeviceData.infor"; }

  qxtest::ScratchFolder dir_;
};

TEST_F(Generator, VendorRulesPairRulesAndNames) {
  const std::string rules = Write(
      "rules",
      "SUBSYSTEM!=\"usb\", GOTO=\"end\"\n"
      "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"AAAA\", ENV{adb_user}=\"yes\"\n"
      "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"bbbb\", ATTR{idProduct}==\"0001\", ENV{x}=\"y\"\n"
      "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"bbbb\", ATTR{idProduct}==\"0009\", ENV{x}=\"y\"\n"
      "#SUBSYSTEM==\"usb\", ATTR{idVendor}==\"cccc\", ENV{adb_user}=\"yes\"\n"
      "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"dd\", ENV{adb_user}=\"yes\"\n");
  const std::string ids = Write("usb.ids",
                                "# comment\n"
                                "aaaa  Alpha Phones\n"
                                "\t0100  Alpha One\n"
                                "\t\t00  an interface, not a product\n"
                                "\t0200  Alpha Two\n"
                                "bbbb  Beta Devices\n"
                                "\t0001  Beta Phone\n"
                                "\t0002  Beta Keyboard\n"
                                "cccc  Gamma\n"
                                "\t0001  Gamma Phone\n"
                                "C 00  (Defined at Interface level)\n"
                                "\t01  not a product of cccc\n");
  const qxp::TaskResult run = Run(rules, ids);
  ASSERT_TRUE(run.started);
  ASSERT_EQ(run.status, 0) << run.err;

  CDeviceInforData db(Db());
  struct {
    const char* vid;
    const char* pid;
    bool android;
  } cases[] = {
      {"aaaa", "0100", true},                            // vendor-only rule: every listed product
      {"aaaa", "0200", true},  {"aaaa", "0300", false},  // ... but no product usb.ids does not list
      {"bbbb", "0001", true},                            // pair rules
      {"bbbb", "0009", true},  // a pair usb.ids does not name is still a phone
      {"bbbb", "0002", false}, {"cccc", "0001", false},  // commented-out rule
      {"cccc", "0000", false},                           // "C 00" ends the vendor list
  };
  for (const auto& c : cases)
    EXPECT_EQ(db.CheckDeviceIsAndroidDevice(c.vid, c.pid), c.android) << c.vid << ":" << c.pid;

  CBaseDevice one(nullptr, AndroidDeviceEnum), unnamed(nullptr, AndroidDeviceEnum);
  db.SelectAndroidDeviceManuAndModle("aaaa", "0100", &one);
  EXPECT_EQ(one.GetDevicePhoneModel(), "Alpha One");
  unnamed.SetPhoneModel("preset");
  db.SelectAndroidDeviceManuAndModle("bbbb", "0009", &unnamed);
  EXPECT_EQ(unnamed.GetDevicePhoneModel(), "preset");  // no name: nothing set
  EXPECT_EQ(db.GetManufactor("bbbb"), "Beta Devices");
  EXPECT_EQ(db.GetManufactor("cccc"), "Gamma");  // every vendor, Android or not
  EXPECT_EQ(db.GetManufactor("00"), "");
}

TEST_F(Generator, MissingInputsGiveEmptyTablesAndSaySo) {
  const qxp::TaskResult run = Run(dir_ / "no-rules", dir_ / "no-ids");
  ASSERT_TRUE(run.started);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("missing"), std::string::npos) << run.err;
  CDeviceInforData db(Db());
  EXPECT_FALSE(db.CheckDeviceIsAndroidDevice("18d1", ""));
  EXPECT_EQ(db.GetManufactor("18d1"), "");
  // The tables exist: an application can tell an empty list from a broken file.
  EXPECT_NE(ReadFile(Db()).find("t_devicebaseinfo"), std::string::npos);
}

}  // namespace
