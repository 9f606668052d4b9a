// Device-interface enumeration of the PC over plugged cables. A test (or
// the PC's broker) plugs a cable: its interface of the given class appears
// with a path of the form "\\?\usb#vid_XXXX&pid_YYYY#<n>#{class}\<ref>",
// and opening that path (ce::open_device_interface) opens the cable's PC
// end as a serial port. Only the calls the link makes are here.
#pragma once

#include <ce/winmsg.h>
#include <windows.h>

#include <string>

#include "ce/guid.h"

typedef void* HDEVINFO;
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_DEVICEINTERFACE 0x00000010u

typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_W {
  DWORD cbSize;
  WCHAR DevicePath[1];
} SP_DEVICE_INTERFACE_DETAIL_DATA_W, *PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

// The set of present interfaces of the class; INVALID_HANDLE_VALUE on failure.
// With no class, DIGCF_ALLCLASSES and an enumerator text, the present devices
// whose hardware identifier ("USB\VID_1234&PID_5678", any case) it is,
// walked by SetupDiEnumDeviceInfo.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const WCHAR* enumerator, HWND parent,
                              DWORD flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, void* deviceInfo, const GUID* classGuid, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA data);
// With no buffer (or one too small) fails with ERROR_INSUFFICIENT_BUFFER
// and the size needed.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                                      DWORD* required, void* deviceInfo);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
// ERROR_NO_MORE_ITEMS past the last device.
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data);

// Device-interface notifications: a registered window is posted
// WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and a
// DEV_BROADCAST_DEVICEINTERFACE_W that stays valid until the registration
// ends.
#define WM_DEVICECHANGE 0x0219u
// Posted (with lParam 0) to every registered window on each plug and unplug,
// before the interface notice.
#define DBT_DEVNODES_CHANGED 0x0007u
#define DBT_DEVICEARRIVAL 0x8000u
#define DBT_DEVICEREMOVECOMPLETE 0x8004u
#define DBT_DEVTYP_DEVICEINTERFACE 5u
#define DEVICE_NOTIFY_WINDOW_HANDLE 0u
typedef void* HDEVNOTIFY;

typedef struct _DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_W;

// The filter names the class whose interfaces are reported.
HDEVNOTIFY RegisterDeviceNotificationW(HWND recipient, const void* filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

namespace ce {

// Plugs a cable whose PC end is the Unix socket at hostPath; returns the
// interface path (with its reference string "\<ref>"), empty when nine
// cables are plugged already. The path's third '#' field is the instance
// text when one is given (a device's model and serial), else a number.
std::u16string usb_plug(const GUID& interfaceClass, WORD vendor, WORD product,
                        const std::string& hostPath, const std::u16string& reference = u"KSD",
                        const std::u16string& instance = {});
// The socket of the plugged cable with that interface path (with or
// without its reference string), for a device reached by whole messages
// (ce/usbmessages.h); empty when no cable has the path.
std::string usb_interface_host(const std::u16string& path);
// Unplugs every cable of that socket.
void usb_unplug(const std::string& hostPath);
// Opens an interface path (with or without its reference string) of a
// plugged cable as a serial port handle; INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND for a path no cable has.
HANDLE open_device_interface(const std::u16string& path);

}  // namespace ce
