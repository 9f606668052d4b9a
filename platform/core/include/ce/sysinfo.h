// System information of the device: store and memory figures, power, the
// version record, screen metrics, special folders, the temporary folder and
// the device password. A stand-in with the device's record layouts (no
// pointers in them); the figures of a host have no device meaning, so the
// fixed ones below describe a unit on external power with a screen of 16
// bits per pixel, 240 x 320 unless the setting TREK_SCREEN ("320x240") says
// otherwise. The device password is kept as the device keeps it: a salted
// digest in "\Windows\Password.dat" of the device root, never its text.
#pragma once

#include "ce/types.h"
#ifndef CE_HWND_DEFINED
#define CE_HWND_DEFINED
typedef struct HWND__* HWND;
#endif

typedef struct STORE_INFORMATION {
  DWORD dwStoreSize;
  DWORD dwFreeSize;
} STORE_INFORMATION, *LPSTORE_INFORMATION;
static_assert(sizeof(STORE_INFORMATION) == 8);

typedef struct _SYSTEM_POWER_STATUS_EX {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
} SYSTEM_POWER_STATUS_EX, *PSYSTEM_POWER_STATUS_EX;
static_assert(sizeof(SYSTEM_POWER_STATUS_EX) == 24);

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *LPOSVERSIONINFOW;
static_assert(sizeof(OSVERSIONINFOW) == 276);
#define VER_PLATFORM_WIN32_CE 3u

// The device's 32-bit record (sizes are 32-bit there).
typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;
static_assert(sizeof(MEMORYSTATUS) == 32);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14

#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_STARTUP 0x0007
#define CSIDL_WINDOWS 0x0024
#define CSIDL_PROGRAM_FILES 0x0026

BOOL GetStoreInformation(LPSTORE_INFORMATION info);
BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL update);
BOOL GetVersionExW(LPOSVERSIONINFOW info);
void GlobalMemoryStatus(LPMEMORYSTATUS status);
namespace ce {
// Test seam: the free physical memory GlobalMemoryStatus reports from now
// on (the load follows); 0 measures the host again.
void set_available_physical_memory(DWORD bytes);
}  // namespace ce
int GetSystemMetrics(int index);
// Characters written without the terminator; 0 on failure.
DWORD GetTempPathW(DWORD capacity, LPWSTR buffer);
// The device path of a shell folder into a buffer of MAX_PATH characters.
BOOL SHGetSpecialFolderPath(HWND window, LPWSTR path, int folder, BOOL create);
// Whether a device password is set.
BOOL GetPasswordActive();
// Whether `password` is the device password (FALSE when none is set).
BOOL CheckPassword(LPWSTR password);
// Replaces the device password; `oldPassword` must be the current one when
// one is set (else FALSE, ERROR_ACCESS_DENIED). An empty or null
// `newPassword` removes it.
BOOL SetPassword(LPWSTR oldPassword, LPWSTR newPassword);

// ---- power ---------------------------------------------------------------
// The battery and power source are the device's power model, held by the
// broker (platform/hostlink; `cectl battery N`, `cectl ac on|off`). Without
// a broker the unit is on external power with no battery.

typedef struct _SYSTEM_POWER_STATUS_EX2 {
  BYTE ACLineStatus;  // 0 off line, 1 on line, 255 unknown
  BYTE BatteryFlag;   // 1 high, 2 low, 4 critical, 8 charging, 128 none
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
  DWORD BatteryVoltage;
  DWORD BatteryCurrent;
  DWORD BatteryAverageCurrent;
  DWORD BatteryAverageInterval;
  DWORD BatterymAHourConsumed;
  DWORD BatteryTemperature;
  DWORD BackupBatteryVoltage;
  BYTE BatteryChemistry;
} SYSTEM_POWER_STATUS_EX2, *PSYSTEM_POWER_STATUS_EX2;
static_assert(sizeof(SYSTEM_POWER_STATUS_EX2) == 56);

// Bytes written (56), 0 when the buffer is too small.
DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL update);

// Power notification records written to a message queue: the type, flags,
// the payload's length, then the payload (for PBT_POWERINFOCHANGE the
// 28-byte POWER_BROADCAST_POWER_INFO).
#define PBT_TRANSITION 0x00000001u
#define PBT_RESUME 0x00000002u
#define PBT_POWERSTATUSCHANGE 0x00000004u
#define PBT_POWERINFOCHANGE 0x00000008u
#define POWER_NOTIFY_ALL 0xFFFFFFFFu

typedef struct _POWER_BROADCAST {
  DWORD Message;
  DWORD Flags;
  DWORD Length;
  WCHAR SystemPowerState[1];
} POWER_BROADCAST, *PPOWER_BROADCAST;

typedef struct _POWER_BROADCAST_POWER_INFO {
  DWORD dwNumLevels;
  DWORD dwBatteryLifeTime;
  DWORD dwBatteryFullLifeTime;
  DWORD dwBackupBatteryLifeTime;
  DWORD dwBackupBatteryFullLifeTime;
  BYTE bACLineStatus;
  BYTE bBatteryFlag;
  BYTE bBatteryLifePercent;
  BYTE bBackupBatteryFlag;
  BYTE bBackupBatteryLifePercent;
} POWER_BROADCAST_POWER_INFO, *PPOWER_BROADCAST_POWER_INFO;
static_assert(sizeof(POWER_BROADCAST_POWER_INFO) == 28);

// Asks for the notifications of the kinds in `flags` (PBT_* bits) on a
// named message queue (a handle of CreateMsgQueue). Null with 87 for a
// queue without a name.
HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags);
DWORD StopPowerNotifications(HANDLE notifications);

#define POWER_STATE_ON 0x00010000u
#define POWER_STATE_OFF 0x00020000u
#define POWER_STATE_SUSPEND 0x00200000u
#define POWER_STATE_RESET 0x00800000u
#define POWER_FORCE 0x00001000u

// POWER_STATE_SUSPEND blocks the caller (only) until the device resumes
// (`cectl resume`), then queues PBT_RESUME records; POWER_STATE_RESET
// reboots. Returns ERROR_SUCCESS (0) or an error code.
DWORD SetSystemPowerState(LPCWSTR state, DWORD stateFlags, DWORD options);

#define IOCTL_HAL_REBOOT 0x0101003Cu
#define IOCTL_HAL_SERIAL_NUMBER 0x010136C4u
#define IOCTL_HAL_PLATFORM_VERSION 0x01013874u
#define IOCTL_HAL_KEY_LOCK 0x01013A1Cu
// IOCTL_HAL_REBOOT restarts the device's session (programs restarted from
// the boot list; the device root and registry kept); a program the broker
// started does not come back (it waits for the end the broker gives it); a
// program alone, or one that joined the broker, gets TRUE. IOCTL_HAL_SERIAL_NUMBER answers the
// serial number (the setting TREK_DEVICE_SERIAL, else "000123456789") and
// IOCTL_HAL_PLATFORM_VERSION the platform version "5.00", each as UTF-16
// with its zero; a short output fails with 122. IOCTL_HAL_KEY_LOCK takes a
// 4-byte value (0 locks the keys, else unlocks; echoed in a 4-byte output)
// for the device (`cectl keylock`), without the broker it fails with 50; a
// missing value fails with 87. Other codes fail with 50.
BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned);

// The kernel library requests of the kernel core module (`hLib` 1). Code
// 19 is the watchdog interface, its request in `outSize`: 2 starts the
// watchdog whose handle is the first of six 32-bit input words (the sixth
// the flags), counted by the device (`cectl watchdog`: starts, the last
// handle and flags). A null watchdog fails with 6, a short input with 87,
// other modules, codes and requests with 50.
#define KLIB_KERNEL_CORE 1u
#define IOCTL_KLIB_WATCHDOG 19u
#define WDOG_REQUEST_START 2u
BOOL KernelLibIoControl(HANDLE hLib, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                        LPDWORD returned);

// Told before the device powers off (FSNOTIFY_POWER_OFF) and after it is on
// again (FSNOTIFY_POWER_ON): power-off writes what the file systems hold
// for the device's storage through to the host's disk; each notice is
// counted by the device (`cectl fs_power`: count and last notice).
#define FSNOTIFY_POWER_ON 1u
#define FSNOTIFY_POWER_OFF 2u
void FileSystemPowerFunction(DWORD flags);
