#include "shell/usbclients.h"

#include <ce/deviceio.h>
#include <ce/files.h>
#include <ce/usbfn.h>

#include <string>

uint32_t UsbFnGetAvailableClients() {
  DEVMGR_DEVICE_INFORMATION info{};
  info.dwSize = sizeof info;
  HANDLE search = FindFirstDevice(DeviceSearchByGuid, ce::usbfn::kClassGuid, &info);
  if (search == INVALID_HANDLE_VALUE) return 0;
  info.szBusName[259] = 0;
  HANDLE controller = CreateFileW(info.szBusName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  CloseHandle(search);
  if (controller == INVALID_HANDLE_VALUE) return 0;
  uint32_t flags = 0;
  if (DeviceIoControl(controller, ce::usbfn::kEnumerateSetup, nullptr, 0, nullptr, 0, nullptr,
                      nullptr)) {
    WCHAR record[ce::usbfn::kClientRecordSize / sizeof(WCHAR)];
    DWORD got = 0;
    while (DeviceIoControl(controller, ce::usbfn::kEnumerateNext, nullptr, 0, record, sizeof record,
                           &got, nullptr)) {
      record[127] = 0;  // the name's 128 characters, whatever the driver left
      const std::u16string name(record);
      if (name == u"Serial_Class") flags |= kUsbClientSerial;
      if (name == u"Mass_Storage_Class") flags |= kUsbClientMassStorage;
    }
  }
  CloseHandle(controller);
  return flags;
}
