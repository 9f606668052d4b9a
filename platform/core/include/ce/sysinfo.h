// System information of the device: store and memory figures, power, the
// version record, screen metrics, special folders, the temporary folder and
// the device password. A stand-in with the device's record layouts (no
// pointers in them); the figures of a host have no device meaning, so the
// fixed ones below describe a unit on external power with a 480 x 272
// screen of 16 bits per pixel. The password comes from the setting
// DEVICE_PASSWORD (unset or empty: no password is active).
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
int GetSystemMetrics(int index);
// Characters written without the terminator; 0 on failure.
DWORD GetTempPathW(DWORD capacity, LPWSTR buffer);
// The device path of a shell folder into a buffer of MAX_PATH characters.
BOOL SHGetSpecialFolderPath(HWND window, LPWSTR path, int folder, BOOL create);
BOOL GetPasswordActive();
BOOL CheckPassword(LPWSTR password);
