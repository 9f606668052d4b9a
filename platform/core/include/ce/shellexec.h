// ShellExecuteEx of the Windows CE subset: starts a program file named by
// its device path ("\hdd\app\AutoTest\autotest.exe") with a parameter line
// and a working folder. No shell ever sees the line: the parameters are
// split into arguments as CreateProcessW splits them. Under the broker the
// program starts through the device-path CreateProcessW; alone, the file
// is looked up under the device root and run as a child process. Only
// program files are run (no verb other than empty or "open", no document
// associations): anything else fails with a last error and no process.
#pragma once

#include "ce/process.h"
#include "ce/types.h"

typedef struct HWND__* HWND;

// The device's record, 15 fields of 4 bytes: cbSize is 60 there. This
// build's pointers are wider, so sizeof differs; callers set cbSize to
// kShellExecuteInfoSize (sizeof is taken as well).
typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HANDLE hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

constexpr DWORD kShellExecuteInfoSize = 60;
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define ERROR_NO_ASSOCIATION 1155u

// TRUE when the program started (hProcess filled with
// SEE_MASK_NOCLOSEPROCESS, else closed). FALSE with 87 for a bad record or
// a path with a ".." step, 2 for a missing or non-executable file, 1155
// for another verb; hInstApp then holds a value of 32 or less.
BOOL ShellExecuteEx(LPSHELLEXECUTEINFOW info);
