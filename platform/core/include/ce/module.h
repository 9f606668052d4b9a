// Libraries loaded by name, as the device's loader does. A module is one of
// our own shared-library builds, found under its device name ("Gps.dll") in
// the folder that stands for the device's system folder:
//   ce::set_system_dir() (then the device root's "\Windows" when asked),
//   else env TREK_SYSTEM_DIR, else the program's own folder, the device
//   root's "\Windows", then "../bin" beside the program (where the build
//   puts libraries).
// A library that is not found is named on the debug port.
// A name with a folder ("\Windows\FarhandCE.dll") is a device path under the
// device root. For base name "X.dll" the files tried are "X.dll", "X.so" and
// "libX.so", matched without regard to case. "coredll.dll" and "kernel32"
// stand for the platform layer itself (the running program's symbols).
//
// String resources: a module carries its string table as the exported
// symbol ce_string_table (see CE_STRING_TABLE below), which LoadStringW
// reads; the running program may carry one too (module handle null).
#pragma once

#include <string>

#include "ce/error.h"
#include "ce/kernel.h"
#include "ce/types.h"

typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
// void (*)() rather than INT_PTR (*)(): g++ lets it be cast to any function
// pointer type without -Wcast-function-type, which -Werror would reject.
typedef void (*FARPROC)();

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126u
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127u
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814u
#endif

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u

// Each successful load counts one reference; FreeLibrary drops one and the
// library is unloaded with the last. Fails with ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(LPCWSTR name);
// The flags are accepted; a data-file load still runs the library's start-up.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// An export by name. A name below 0x10000 is an ordinal n, looked up as the
// export "ce_ordinal_<n>". Fails with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);

namespace ce {
// Adds an export of "coredll.dll" defined by a platform library above this
// one (the window layer's, for instance); called while that library loads.
void add_platform_export(const char* name, FARPROC address);
}  // namespace ce
// A loaded module by name (no reference counted); null name: the program.
HMODULE GetModuleHandleW(LPCWSTR name);

// Copies string `id` of the module (null: the program) into buffer, at most
// bufferMax - 1 units plus a NUL, and returns the units copied. bufferMax 0
// stores a read-only pointer to the (NUL-terminated) text in *(LPCWSTR*)buffer
// and returns its length. 0 with ERROR_RESOURCE_NAME_NOT_FOUND when missing.
int32_t LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int32_t bufferMax);

// ---- string tables carried by our modules -----------------------------------

struct CeStringResource {
  UINT id;
  const WCHAR* text;  // NUL-terminated
};

struct CeStringTable {
  UINT count;
  const CeStringResource* entries;  // any order
};

// In one source file of a module: CE_STRING_TABLE(myEntries);
#define CE_STRING_TABLE(entries)                                                            \
  extern "C" __attribute__((visibility("default"))) const CeStringTable ce_string_table = { \
      static_cast<UINT>(sizeof(entries) / sizeof((entries)[0])), (entries)}

namespace ce {

// Loads a library by a path relative to the system folder ("sub\X.dll"),
// components matched without regard to case. Empty, ".", ".." and drive
// components are refused, and so is a folder that is a symbolic link, so
// nothing outside the system folder is loaded. ERROR_MOD_NOT_FOUND on failure.
HMODULE load_system_library(LPCWSTR relativePath);

// The folders searched for bare module names, in order.
std::string system_dir();
// "" restores the default. `thenDeviceWindows`: bare names not in the
// folder are looked for in the device root's "\Windows" (the device host,
// whose drivers' libraries load what the device's system folder holds).
void set_system_dir(const std::string& hostFolder, bool thenDeviceWindows = false);

}  // namespace ce
