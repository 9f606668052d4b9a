// New-device installation: the driver of an INF for the present devices
// of a hardware identifier.
#pragma once

#include <ce/winmsg.h>
#include <windows.h>

#define INSTALLFLAG_FORCE 0x00000001u
#define INSTALLFLAG_READONLY 0x00000002u
#define INSTALLFLAG_NONINTERACTIVE 0x00000004u

// Installs the INF's driver for that identifier on every present device
// that has it, copies the INF to "C:\\Windows\\INF" as "oem<n>.inf" and
// records the update on each device's node ("LastInstall" "update-driver").
// Without INSTALLFLAG_FORCE a device whose installed driver is as new is
// left alone. FALSE with ERROR_NO_SUCH_DEVINST when no device has the
// identifier, ERROR_FILE_NOT_FOUND for a missing INF, ERROR_SECTION_NOT_FOUND
// when the INF has no model for it. *rebootRequired, when given, is FALSE.
BOOL UpdateDriverForPlugAndPlayDevicesW(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath,
                                        DWORD flags, BOOL* rebootRequired);
