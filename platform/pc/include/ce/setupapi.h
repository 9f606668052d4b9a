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

// ---- Device installation over the Plug and Play store (ce/pnpstore.h) ----

#define SPDRP_HARDWAREID 0x00000001u
#define SPDRP_SERVICE 0x00000004u
#define SPDIT_CLASSDRIVER 0x00000001u
#define SPDIT_COMPATDRIVER 0x00000002u
#define DIF_INSTALLDEVICE 0x00000002u
#define LINE_LEN 256
#define MAX_INF_STRING_LENGTH 4096
#ifndef ERROR_NO_DRIVER_SELECTED
#define ERROR_NO_DRIVER_SELECTED 0xE0000203u
#endif
#ifndef ERROR_NO_COMPAT_DRIVERS
#define ERROR_NO_COMPAT_DRIVERS 0xE0000228u
#endif
#ifndef ERROR_NO_SUCH_DEVINST
#define ERROR_NO_SUCH_DEVINST 0xE000020Bu
#endif
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13u
#endif

typedef struct _SP_DRVINFO_DATA_W {
  DWORD cbSize;
  DWORD DriverType;
  ULONG_PTR Reserved;
  WCHAR Description[LINE_LEN];
  WCHAR MfgName[LINE_LEN];
  WCHAR ProviderName[LINE_LEN];
  FILETIME DriverDate;
  uint64_t DriverVersion;  // from DriverVer: a.b.c.d as four 16-bit words
} SP_DRVINFO_DATA_W, *PSP_DRVINFO_DATA_W;

// SPDRP_SERVICE (REG_SZ) or SPDRP_HARDWAREID (REG_MULTI_SZ) of the device;
// ERROR_INVALID_DATA when the device has no such property,
// ERROR_INSUFFICIENT_BUFFER (and *required) when it does not fit.
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                       DWORD* dataType, BYTE* buffer, DWORD bufferBytes,
                                       DWORD* required);
// "USB\VID_1234&PID_5678\<instance>"; the capacity is in characters.
BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO set, PSP_DEVINFO_DATA device, WCHAR* buffer,
                                 DWORD bufferChars, DWORD* requiredChars);
// The compatible drivers of the device: every model line of the INFs
// installed in "C:\Windows\INF" that names its hardware identifier.
BOOL SetupDiBuildDriverInfoList(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD driverType);
// Selects the newest of the built list; ERROR_NO_COMPAT_DRIVERS when empty.
BOOL SetupDiSelectBestCompatDrv(HDEVINFO set, PSP_DEVINFO_DATA device);
// ERROR_NO_DRIVER_SELECTED when none is.
BOOL SetupDiGetSelectedDriverW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver);
// DIF_INSTALLDEVICE installs the selected driver: its service's binary is
// copied to "C:\Windows\System32\drivers", the service entered and the
// device's node given the service (driver loaded).
BOOL SetupDiCallClassInstaller(DWORD function, HDEVINFO set, PSP_DEVINFO_DATA device);

// ---- INF files ----

typedef void* HINF;
#define INF_STYLE_OLDNT 0x00000001u
#define INF_STYLE_WIN4 0x00000002u
#ifndef ERROR_LINE_NOT_FOUND
#define ERROR_LINE_NOT_FOUND 0xE0000102u
#endif
#ifndef ERROR_SECTION_NOT_FOUND
#define ERROR_SECTION_NOT_FOUND 0xE0000101u
#endif

typedef struct _INFCONTEXT {
  void* Inf;
  void* CurrentInf;
  UINT Section;
  UINT Line;
} INFCONTEXT, *PINFCONTEXT;

// Reads the whole file (UTF-8/ANSI or UTF-16 LE with its mark): sections,
// "key = a, b" lines, quoted fields, ';' comments, '\' continued lines and
// %name% from [Strings]. INVALID_HANDLE_VALUE on failure.
HINF SetupOpenInfFileW(LPCWSTR file, LPCWSTR infClass, DWORD style, UINT* errorLine);
void SetupCloseInfFile(HINF inf);
// The section as decorated for this platform (".NTamd64", ".NT", or bare),
// whichever the INF has.
BOOL SetupDiGetActualSectionToInstallW(HINF inf, LPCWSTR section, WCHAR* buffer, DWORD chars,
                                       DWORD* requiredChars, WCHAR** extension);
// The section's first line (with that key, when one is given).
BOOL SetupFindFirstLineW(HINF inf, LPCWSTR section, LPCWSTR key, PINFCONTEXT context);
BOOL SetupFindNextLine(PINFCONTEXT in, PINFCONTEXT out);
// Field 0 is the line's key (its first value when it has none).
// ERROR_INSUFFICIENT_BUFFER (and *requiredChars) when it does not fit;
// ERROR_INVALID_PARAMETER past the last field.
BOOL SetupGetStringFieldW(PINFCONTEXT context, DWORD field, WCHAR* buffer, DWORD chars,
                          DWORD* requiredChars);
// The source subdirectory of a file of [SourceDisksFiles] (the disk's path
// of [SourceDisksNames] joined with the file's own), "" when none; the
// file is the context's field 0 when `file` is null.
BOOL SetupGetSourceFileLocationW(HINF inf, PINFCONTEXT context, LPCWSTR file, UINT* sourceId,
                                 WCHAR* buffer, DWORD chars, DWORD* requiredChars);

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
