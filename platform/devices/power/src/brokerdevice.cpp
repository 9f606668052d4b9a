/*
 * Turns a plain request function into a stream device that programs open by name. install files
 * the function under its name and registers the hooks; Open then creates an event to serve as the
 * handle and ties the function to it. Control finds the function by handle and calls it with the
 * lock released, and the close hook drops the entry.
 */
#include "brokerdevice.h"

#include <map>
#include <mutex>
#include <string>

#include "ce/error.h"
#include "ce/kernel.h"

namespace ce::power_devices {
namespace {

struct Devices {
  std::mutex m;
  std::map<std::u16string, Request> named;
  std::map<HANDLE, Request> opened;
};

Devices& devices() {
  static auto* d = new Devices;
  return *d;
}

Request find(HANDLE h) {
  std::lock_guard lk(devices().m);
  auto it = devices().opened.find(h);
  return it == devices().opened.end() ? nullptr : it->second;
}

HANDLE Open(LPCWSTR name, DWORD, DWORD, DWORD, DWORD) {
  Request request;
  {
    std::lock_guard lk(devices().m);
    auto it = devices().named.find(name);
    request = it == devices().named.end() ? nullptr : it->second;
  }
  if (!request) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) return INVALID_HANDLE_VALUE;
  std::lock_guard lk(devices().m);
  devices().opened[h] = request;
  return h;
}

BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
             DWORD* returned, bool& handled) {
  const Request request = find(h);
  handled = request != nullptr;
  if (!handled) return FALSE;
  // Cleared first, so a request that fails without setting it reports no bytes.
  if (returned) *returned = 0;
  return request(code, in, inSize, out, outSize, returned);
}

BOOL NoBytes(HANDLE h, bool& handled) {
  handled = find(h) != nullptr;
  return Fail(ERROR_INVALID_FUNCTION);
}

}  // namespace

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

void install(const char16_t* prefix, const char16_t* name, Request request) {
  {
    std::lock_guard lk(devices().m);
    // A second install under the same name changes nothing: the first function stays and the hooks
    // are not added again.
    if (!devices().named.emplace(name, request).second) return;
  }
  DeviceIoHooks io{};
  io.read = [](HANDLE h, void*, DWORD, DWORD*, bool& handled) { return NoBytes(h, handled); };
  io.write = [](HANDLE h, const void*, DWORD, DWORD*, bool& handled) {
    return NoBytes(h, handled);
  };
  io.close = [](HANDLE h) {
    std::lock_guard lk(devices().m);
    devices().opened.erase(h);
  };
  add_device_driver(prefix, Open, io, Control);
}

}  // namespace ce::power_devices
