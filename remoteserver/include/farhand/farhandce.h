// FarhandCE, the device-side link server: answers the PC's remote API on
// the device. A host program (the toolbar driver on a unit) loads the
// library and calls Connect with the USB serial function's connection
// string ("WCEUSBSH"); Disconnect closes every handle the PC left open and
// flushes and unmounts the volume it mounted.
#pragma once

#include <windows.h>

#define FARHAND_API extern "C" __attribute__((visibility("default")))

// The link handle (0 on failure); *status gets the open status (0 = open).
FARHAND_API DWORD Connect(const char* connection, LONG* status);
FARHAND_API void Disconnect();
// 0: the device's local-time conversions never apply daylight saving.
FARHAND_API int g_bUseDST;

typedef DWORD (*FarhandConnectFn)(const char*, LONG*);
typedef void (*FarhandDisconnectFn)();
