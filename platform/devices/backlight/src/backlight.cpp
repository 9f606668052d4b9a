// "BAK1:" as a stream device: one level, the device table's under the
// broker (every program and the control tool see it), else this process's.
#include "ce/backlight.h"

#include <ce/devicewide.h>
#include <ce/deviceio.h>
#include <ce/error.h>
#include <ce/kernel.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// Device calls and the functions for tests and tools meet on one brightness level. Installing
// registers the hooks; Open then hands out an event as the device handle and remembers it, and
// later calls are answered just for remembered handles. Level access goes through with_level,
// which picks the shared table or this process's own field and holds the matching lock. The open
// handles and the present flag belong to this process in both cases.
struct Driver {
  std::mutex m;
  uint32_t level = 100;
  bool present = true;
  std::set<HANDLE> open;
};

// Created on first use and never freed, so it can be used during static initialization and until
// the process ends.
Driver& drv() {
  static auto* d = new Driver;
  return *d;
}

// Reads or writes the level under the lock that guards it.
template <class F>
void with_level(F f) {
  // `f` runs with a lock held and must not call with_level again; the mutex is not recursive.
  if (ce::dev::Table* t = ce::dev::table()) {
    ce::dev::Lock lk(t);
    f(t->backlight_level);
    return;
  }
  std::lock_guard<std::mutex> g(drv().m);
  f(drv().level);
}

bool Ours(HANDLE h) {
  std::lock_guard<std::mutex> g(drv().m);
  return drv().open.count(h) != 0;
}

HANDLE Open(LPCWSTR name, DWORD, DWORD, DWORD, DWORD) {
  std::u16string n(name);
  // Uppercases ASCII letters, so "bak1:" opens as well.
  for (auto& c : n) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  auto& d = drv();
  {
    std::lock_guard<std::mutex> g(d.m);
    if (n != u"BAK1:" || !d.present) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) return INVALID_HANDLE_VALUE;
  std::lock_guard<std::mutex> g(d.m);
  d.open.insert(h);
  return h;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
             DWORD* returned, bool& handled) {
  // A foreign handle is reported as not handled, with no error set.
  handled = Ours(h);
  if (!handled) return FALSE;
  // Cleared first, so a failed call reports 0 bytes.
  if (returned) *returned = 0;
  uint32_t value = 0;
  if (code == ce::backlight::kSetLevel) {
    if (!in || inSize < 4) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(&value, in, 4);
    // Stored as given, without a check against 0-255.
    with_level([&](uint32_t& level) { level = value; });
  } else if (code == ce::backlight::kGetLevel) {
    if (!out || outSize < 4) return Fail(ERROR_INSUFFICIENT_BUFFER);
    with_level([&](uint32_t& level) { value = level; });
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (out && outSize >= 4) {
    std::memcpy(out, &value, 4);
    if (returned) *returned = 4;
  }
  return TRUE;
}

BOOL NoBytes(HANDLE h, bool& handled) {
  handled = Ours(h);
  return Fail(ERROR_INVALID_FUNCTION);
}

const bool g_installed = [] {
  ce::DeviceIoHooks io{};
  io.read = [](HANDLE h, void*, DWORD, DWORD*, bool& handled) { return NoBytes(h, handled); };
  io.write = [](HANDLE h, const void*, DWORD, DWORD*, bool& handled) {
    return NoBytes(h, handled);
  };
  // Forgetting the handle keeps a later one with the same value from being taken for this device.
  io.close = [](HANDLE h) {
    std::lock_guard<std::mutex> g(drv().m);
    drv().open.erase(h);
  };
  ce::add_device_driver(u"BAK", Open, io, Control);
  return true;
}();

}  // namespace

uint32_t ce::backlight::level() {
  (void)g_installed;
  uint32_t value = 0;
  with_level([&](uint32_t& level) { value = level; });
  return value;
}

void ce::backlight::set_level(uint32_t level) {
  (void)g_installed;
  with_level([&](uint32_t& l) { l = level; });
}

void ce::backlight::set_present(bool present) {
  (void)g_installed;
  // Affects later opens; handles already open keep working.
  std::lock_guard<std::mutex> g(drv().m);
  drv().present = present;
}
