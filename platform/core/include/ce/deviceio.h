// Control requests to stream devices, and drivers of whole families of
// stream devices beside the general device hooks of ce/files.h.
#pragma once

#include "ce/files.h"

// A control request to a stream device; fails with ERROR_INVALID_HANDLE on
// any other handle. Only synchronous requests (the overlapped record is
// ignored).
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED overlapped);

namespace ce {

// Answers DeviceIoControl; handled is set false when the handle is not the
// driver's.
typedef BOOL (*DeviceControlHook)(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out,
                                  DWORD outSize, DWORD* returned, bool& handled);

// A driver of one family of stream devices, chosen by the letters of the
// name before its index ("SHL" for "SHL0:"); such names go to it instead of
// the open hook. Its hooks are asked before the general ones.
void add_device_driver(const char16_t* prefix, DeviceOpenHook open, const DeviceIoHooks& io,
                       DeviceControlHook control);

}  // namespace ce

// Registers the stream driver service of the family `prefix` ("SHL") kept
// in the library `dll` (found by the module loader, ce/module.h): the
// library is loaded and stays loaded, and the service's handle, closed with
// CloseHandle, comes back when a driver of that family is then known. A
// library exporting PREFIX_Init (and PREFIX_Open, _Close, _Read, _Write,
// _IOControl) is started once with PREFIX_Init(context) and its devices'
// calls run those entry points on the calling thread; a library without
// them registers its devices itself when it loads.
// Null when the library is not there (its loader's error) or brings no
// such driver (ERROR_FILE_NOT_FOUND, the library unloaded again). The index
// and context are accepted.
HANDLE RegisterService(LPCWSTR prefix, DWORD index, LPCWSTR dll, DWORD context);
