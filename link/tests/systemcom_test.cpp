// Serial ports listed by kind from a serial device map the test writes
// into a registry under its own device root.
#include <ce/files.h>
#include <ce/registry.h>
#include <gtest/gtest.h>
#include <link/systemcom.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class SerialPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs at the same time, and the cases of one run, out
    // of each other's folders.
    root_ = fs::path(::testing::TempDir()) /
            ("com_" + std::to_string(GetCurrentProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left, so each case starts
    // without a device map.
    fs::remove_all(root_);
    fs::create_directories(root_);
    savedRoot_ = ce::device_root();
    ce::set_device_root(root_.string());
    // The reload must come after the new root is set, so that the registry is read from the empty
    // folder.
    ASSERT_EQ(ce::registry_reload(), (LONG)ERROR_SUCCESS);
  }
  // The root goes back first: a later case's device paths would make this
  // folder again.
  void TearDown() override {
    ce::set_device_root(savedRoot_);
    fs::remove_all(root_);
  }
  // Can be called again and again: RegCreateKeyExW opens the key when it already exists, and each
  // name adds a value of its own.
  void Map(const std::u16string& name, const std::u16string& port) {
    HKEY k = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0,
                              0, nullptr, &k, &disp),
              (LONG)ERROR_SUCCESS);
    // The size is given in bytes and includes the terminating zero: "COM7" takes (4 + 1) * 2 = 10.
    ASSERT_EQ(
        RegSetValueExW(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                       static_cast<DWORD>((port.size() + 1) * 2)),
        (LONG)ERROR_SUCCESS);
    RegCloseKey(k);
  }
  fs::path root_;
  std::string savedRoot_;
};

}  // namespace

TEST_F(SerialPorts, WithoutTheMapOnlyTheSerialKindListsDefaults) {
  // With false the list stays unfilled until Fill is called, which lets the test see its result;
  // with true the constructor fills it.
  ovnCSystemComArray serial(kComSerial, false);
  // Fill reports the missing map with false and still lists COM1 to COM4. The other two kinds
  // return true with an empty list.
  EXPECT_FALSE(serial.Fill());
  ASSERT_EQ(serial.GetCount(), 4);
  EXPECT_STREQ(serial[0].GetName(), "COM1");
  EXPECT_STREQ(serial[3].GetName(), "COM4");
  ovnCSystemComArray usb(kComUsbSerial, false), bt(kComBluetooth, false);
  EXPECT_TRUE(usb.Fill());
  EXPECT_TRUE(bt.Fill());
  EXPECT_EQ(usb.GetCount(), 0);
  EXPECT_EQ(bt.GetCount(), 0);
}

TEST_F(SerialPorts, EachKindListsItsOwnPorts) {
  Map(u"\\Device\\BtPort0", u"COM7");
  Map(u"\\Device\\Serial0", u"COM1");
  Map(u"\\Device\\Serial1", u"COM2");
  Map(u"\\Device\\USBSER000", u"COM12");
  Map(u"\\Device\\Serial2", u"LPT1");  // no COM number: left out
  ovnCSystemComArray bt(kComBluetooth, true);
  ASSERT_EQ(bt.GetCount(), 1);
  // The entry's name joins the prefix of its kind to the number of the COM port, so COM7 becomes
  // BT7 and, below, COM12 becomes USBSER12.
  EXPECT_STREQ(bt[0].GetName(), "BT7");
  EXPECT_EQ(bt[0].GetNumber(), 7);
  ovnCSystemComArray serial(kComSerial, false);
  EXPECT_TRUE(serial.Fill());
  ASSERT_EQ(serial.GetCount(), 2);
  EXPECT_EQ(serial.IndexOf("COM2"), 1);
  // 255 stands for "not found". BT7 below gives it too, since that port is in the map but belongs
  // to another kind.
  EXPECT_EQ(serial.IndexOf("COM9"), 255);
  // Looks up by port number and returns the index: port 1 is entry 0.
  EXPECT_EQ(serial.IndexOfPort(1), 0);
  EXPECT_EQ(serial.IndexOf("BT7"), 255);
  ovnCSystemComArray usb(kComUsbSerial, true);
  ASSERT_EQ(usb.GetCount(), 1);
  EXPECT_STREQ(usb[0].GetName(), "USBSER12");
}

TEST_F(SerialPorts, ATenthPortIsNotListed) {
  // Makes ten values with different names and ports: i = 1 gives SerialB with COM11, i = 9 gives
  // SerialJ with COM91, and i = 10 gives SerialK with COM01. All have a number, so only the limit
  // of nine can leave one out.
  for (int i = 1; i <= 10; ++i)
    Map(u"\\Device\\Serial" + std::u16string(1, static_cast<char16_t>(u'A' + i)),
        u"COM" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"1");
  ovnCSystemComArray serial(kComSerial, true);
  EXPECT_EQ(serial.GetCount(), 9);
}

TEST(ovnCSystemCom, EntriesFromNumbers) {
  EXPECT_STREQ(ovnCSystemCom(kComUsbSerial, 3).GetName(), "USBSER3");
  EXPECT_FALSE(ovnCSystemCom(kComSerial, 256).IsSet());  // low byte 0
  // A name without digits after COM gives the number 0.
  EXPECT_EQ(ovnCSystemCom(kComSerial, "COMx").GetNumber(), 0);
}
