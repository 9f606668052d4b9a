// The USB client flags read from the function controller, whose clients
// are the registry's list under a fresh device root.
#include "shell/usbclients.h"

#include <ce/registry.h>
#include <ce/deviceio.h>
#include <ce/usbfn.h>

#include <string>
#include <vector>

#include "shellfixture.h"

namespace {

// Fills the registry's list of USB function drivers and checks the flag bits the shell makes of
// it, then how the controller device enumerates the same list. Offer() writes the list, after
// which a test asks for the flags or opens the controller itself, where the set-up call must come
// before the first record is fetched. The controller's presence is a switch for the whole process,
// so the destructor turns it on again for the next test.
class UsbClients : public shelltest::ShellRoot {
 protected:
  ~UsbClients() override { ce::usbfn::set_present(true); }
  static void Offer(const std::vector<std::u16string>& names) {
    for (const auto& n : names) {
      HKEY k = nullptr;
      const std::u16string path = u"Drivers\\USB\\FunctionDrivers\\" + n;
      ASSERT_EQ(
          RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr),
          ERROR_SUCCESS);
      const std::u16string d = u"the " + n;
      // The size of a text value is in bytes and includes the ending zero, hence (size + 1) * 2.
      RegSetValueExW(k, u"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(d.c_str()),
                     static_cast<DWORD>((d.size() + 1) * 2));
      RegCloseKey(k);
    }
  }
};

TEST_F(UsbClients, FlagsNameTheClientsExactly) {
  const struct {
    const char* legend;
    std::vector<std::u16string> clients;
    uint32_t flags;
  } cases[] = {
      {"none listed", {}, 0},
      {"serial only", {u"Serial_Class"}, 1},
      {"both", {u"Mass_Storage_Class", u"Serial_Class"}, 3},
      {"storage and others", {u"Mass_Storage_Class", u"RNDIS"}, 2},
      {"other case, longer or shorter names", {u"serial_class", u"Serial_Class2", u"Serial"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Takes away the clients of the case before, whose flags would otherwise be added to this
    // one's.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers\\USB");
    Offer(c.clients);
    EXPECT_EQ(UsbFnGetAvailableClients(), c.flags);
  }
}

TEST_F(UsbClients, NoControllerGivesNone) {
  // A client is listed, so the 0 below can come only from the absent controller.
  Offer({u"Serial_Class"});
  ce::usbfn::set_present(false);
  EXPECT_EQ(UsbFnGetAvailableClients(), 0u);
}

TEST_F(UsbClients, ControllerRecordsAndTheSearch) {
  Offer({std::u16string(200, u'N')});
  DEVMGR_DEVICE_INFORMATION info{};
  EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, ce::usbfn::kClassGuid, &info), INVALID_HANDLE_VALUE)
      << "the size field unset";
  // The caller has to fill in the structure's size before the search accepts it.
  info.dwSize = sizeof info;
  const uint8_t other[16] = {1};
  EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, other, &info), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  HANDLE search = FindFirstDevice(DeviceSearchByGuid, ce::usbfn::kClassGuid, &info);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextDevice(search, &info));
  CloseHandle(search);
  // The bus name found by the search is the name that opens the controller.
  HANDLE c = CreateFileW(info.szBusName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(c, INVALID_HANDLE_VALUE);
  // A record is 756 bytes: 128 characters for the name with its ending zero, then 250 for the
  // description.
  WCHAR record[378];
  DWORD got = 0;
  EXPECT_FALSE(DeviceIoControl(c, ce::usbfn::kEnumerateNext, nullptr, 0, record, sizeof record,
                               &got, nullptr))
      << "before the set-up";
  ASSERT_TRUE(
      DeviceIoControl(c, ce::usbfn::kEnumerateSetup, nullptr, 0, nullptr, 0, nullptr, nullptr));
  // Too small a buffer fails without using up the record, so the next call still gets it.
  EXPECT_FALSE(
      DeviceIoControl(c, ce::usbfn::kEnumerateNext, nullptr, 0, record, 100, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(DeviceIoControl(c, ce::usbfn::kEnumerateNext, nullptr, 0, record, sizeof record, &got,
                              nullptr));
  EXPECT_EQ(got, 756u);
  // A long name is cut to its 127 characters and ended; the description follows.
  EXPECT_EQ(std::u16string(record), std::u16string(127, u'N'));
  EXPECT_EQ(std::u16string(record + 128), u"the " + std::u16string(200, u'N'));
  EXPECT_FALSE(DeviceIoControl(c, ce::usbfn::kEnumerateNext, nullptr, 0, record, sizeof record,
                               &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  CloseHandle(c);
}

}  // namespace
