// "PWR1:" as a stream device whose every control request is one broker call.
#include "ce/powerdriver.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ce/devicewide.h"
#include "ce/deviceio.h"
#include "ce/error.h"
#include "ce/kernel.h"

namespace {

std::mutex g_lock;
std::set<HANDLE>& opened() {
  static auto* s = new std::set<HANDLE>;
  return *s;
}

bool ours(HANDLE h) {
  std::lock_guard lk(g_lock);
  return opened().count(h) != 0;
}

HANDLE Open(LPCWSTR name, DWORD, DWORD, DWORD, DWORD) {
  if (std::u16string(name) != u"PWR1:") {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) return INVALID_HANDLE_VALUE;
  std::lock_guard lk(g_lock);
  opened().insert(h);
  return h;
}

BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD* returned,
             bool& handled) {
  handled = ours(h);
  if (!handled) return FALSE;
  if (returned) *returned = 0;
  uint32_t value = 0;
  if (code == 0x42FD4u || code == 0x42FE0u) {
    if (!in || inSize < 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::memcpy(&value, in, inSize < 4 ? inSize : 4);
  } else if (code != 0x42FE4u) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> a;
  if (!ce::dev::call({"pwr1", std::to_string(code), std::to_string(value)}, a) || a[0] != "ok") {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return TRUE;
}

BOOL NoBytes(HANDLE h, bool& handled) {
  handled = ours(h);
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

}  // namespace

void ce::install_power_driver() {
  static const bool installed = [] {
    ce::DeviceIoHooks io{};
    io.read = [](HANDLE h, void*, DWORD, DWORD*, bool& handled) { return NoBytes(h, handled); };
    io.write = [](HANDLE h, const void*, DWORD, DWORD*, bool& handled) {
      return NoBytes(h, handled);
    };
    io.close = [](HANDLE h) {
      std::lock_guard lk(g_lock);
      opened().erase(h);
    };
    ce::add_device_driver(u"PWR", Open, io, Control);
    return true;
  }();
  (void)installed;
}
