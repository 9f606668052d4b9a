// The device manager's search and the USB function controller "UFN1:".
// The controller is found by its device class (kUsbFnClassGuid, the 16
// bytes of E2BDC372-598F-4619-BC50-54B3F7848D35 as a little-endian record)
// and opened by the bus name the search gives. Its clients are the subkeys
// of HKEY_LOCAL_MACHINE\Drivers\USB\FunctionDrivers (the key's name is the
// client's, its "Description" value the description). Control codes:
//   0x00220004  starts an enumeration of the clients (no buffers)
//   0x00220008  the next client: a 756-byte record, the name in 128 wide
//               characters then the description in 250, each cut and
//               ended with a zero; fails with ERROR_NO_MORE_ITEMS after
//               the last, ERROR_INSUFFICIENT_BUFFER for a short output
// Other codes fail with ERROR_INVALID_PARAMETER.
#pragma once

#include <cstdint>

#include "ce/kernel.h"
#include "ce/types.h"

enum DeviceSearchType {
  DeviceSearchByLegacyName = 0,
  DeviceSearchByDeviceName = 1,
  DeviceSearchByBusName = 2,
  DeviceSearchByGuid = 3,
  DeviceSearchByParent = 4,
};

// What a search gives of a device; its size field is set by the caller.
struct DEVMGR_DEVICE_INFORMATION {
  DWORD dwSize;
  uint32_t hDevice;
  uint32_t hParentDevice;
  WCHAR szLegacyName[6];
  WCHAR szDeviceKey[260];
  WCHAR szDeviceName[260];
  WCHAR szBusName[260];
};
static_assert(sizeof(DEVMGR_DEVICE_INFORMATION) == 1584);

// Searches the loaded devices; only the class search (DeviceSearchByGuid,
// the parameter pointing at 16 bytes) and the legacy name search (a wide
// name such as u"UFN1:") find anything. A search handle, closed with
// CloseHandle, or INVALID_HANDLE_VALUE with ERROR_NO_MORE_ITEMS when
// nothing matched, ERROR_INVALID_PARAMETER for a null parameter or record
// or a record whose size field is not 1584.
HANDLE FindFirstDevice(DeviceSearchType type, const void* parameter,
                       DEVMGR_DEVICE_INFORMATION* info);
BOOL FindNextDevice(HANDLE search, DEVMGR_DEVICE_INFORMATION* info);

namespace ce::usbfn {

constexpr uint8_t kClassGuid[16] = {0x72, 0xC3, 0xBD, 0xE2, 0x8F, 0x59, 0x19, 0x46,
                                    0xBC, 0x50, 0x54, 0xB3, 0xF7, 0x84, 0x8D, 0x35};
constexpr DWORD kEnumerateSetup = 0x00220004u;
constexpr DWORD kEnumerateNext = 0x00220008u;
constexpr DWORD kClientRecordSize = 756;

// A device without the controller: no search finds it (tests).
void set_present(bool present);

}  // namespace ce::usbfn
