// Stream driver services of the device manager: a library registered for a
// family of devices ("SHL") exports its entry points under the family's
// letters (SHL_Init, SHL_Open, SHL_Close, SHL_Read, SHL_Write,
// SHL_IOControl, SHL_Deinit). The device is initialised once; each open
// gets its own handle and open context, and every call runs on the caller's
// thread, so last errors and blocking reads stay the caller's.
#include <map>
#include <mutex>
#include <string>

#include "ce/deviceio.h"
#include "ce/error.h"
#include "ce/kernel.h"
#include "ce/module.h"
#include "internal.h"

namespace ce::detail {
namespace {

using InitFn = DWORD (*)(DWORD);
using OpenFn = DWORD (*)(DWORD, DWORD, DWORD);
using CloseFn = BOOL (*)(DWORD);
using ReadFn = DWORD (*)(DWORD, void*, DWORD);
using WriteFn = DWORD (*)(DWORD, const void*, DWORD);
using ControlFn = BOOL (*)(DWORD, DWORD, const BYTE*, DWORD, BYTE*, DWORD, DWORD*);

struct Service {
  DWORD device = 0;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  ReadFn read = nullptr;
  WriteFn write = nullptr;
  ControlFn control = nullptr;
};

struct Opened {
  const Service* service;
  DWORD context;
};

struct Table {
  std::mutex m;
  std::map<std::u16string, Service> services;  // by upper-case family
  std::map<HANDLE, Opened> opened;
};

Table& table() {
  static auto* t = new Table;
  return *t;
}

std::u16string Family(const WCHAR* name) {
  std::u16string f;
  for (const WCHAR* p = name; *p && !(*p >= u'0' && *p <= u'9') && *p != u':'; ++p)
    f += (*p >= u'a' && *p <= u'z') ? static_cast<char16_t>(*p - 32) : *p;
  return f;
}

bool Find(HANDLE h, Opened& out) {
  std::lock_guard lk(table().m);
  auto it = table().opened.find(h);
  if (it == table().opened.end()) return false;
  out = it->second;
  return true;
}

HANDLE Open(LPCWSTR name, DWORD access, DWORD share, DWORD, DWORD) {
  const Service* s;
  {
    std::lock_guard lk(table().m);
    auto it = table().services.find(Family(name));
    if (it == table().services.end()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    s = &it->second;
  }
  const DWORD context = s->open ? s->open(s->device, access, share) : 0;
  if (!context) {
    if (!GetLastError()) SetLastError(ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) return INVALID_HANDLE_VALUE;
  std::lock_guard lk(table().m);
  table().opened[h] = {s, context};
  return h;
}

BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
             DWORD* returned, bool& handled) {
  Opened o;
  handled = Find(h, o);
  if (!handled) return FALSE;
  if (!o.service->control) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  return o.service->control(o.context, code, static_cast<const BYTE*>(in), inSize,
                            static_cast<BYTE*>(out), outSize, returned);
}

BOOL Read(HANDLE h, void* buffer, DWORD length, DWORD* done, bool& handled) {
  Opened o;
  handled = Find(h, o);
  if (!handled) return FALSE;
  if (!o.service->read) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  const DWORD n = o.service->read(o.context, buffer, length);
  if (n == 0xFFFFFFFFu) return FALSE;
  if (done) *done = n;
  return TRUE;
}

BOOL Write(HANDLE h, const void* buffer, DWORD length, DWORD* done, bool& handled) {
  Opened o;
  handled = Find(h, o);
  if (!handled) return FALSE;
  if (!o.service->write) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  const DWORD n = o.service->write(o.context, buffer, length);
  if (n == 0xFFFFFFFFu) return FALSE;
  if (done) *done = n;
  return TRUE;
}

void Close(HANDLE h) {
  Opened o;
  {
    std::lock_guard lk(table().m);
    auto it = table().opened.find(h);
    if (it == table().opened.end()) return;
    o = it->second;
    table().opened.erase(it);
  }
  if (o.service->close) o.service->close(o.context);
}

void InstallHooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeviceIoHooks io{};
    io.read = Read;
    io.write = Write;
    io.close = Close;
    add_fixed_device_hooks(io, Control);
  });
}

template <class F>
F Entry(HMODULE library, const std::u16string& family, const char* suffix) {
  std::string name(family.begin(), family.end());
  name += suffix;
  return reinterpret_cast<F>(GetProcAddress(library, name.c_str()));
}

}  // namespace

bool local_stream_open(const WCHAR* name, DWORD access, DWORD share, HANDLE& out);

bool register_stream_service(const WCHAR* prefix, HANDLE library, DWORD context) {
  const std::u16string family = Family(prefix);
  auto init = Entry<InitFn>(library, family, "_Init");
  if (!init) return false;
  Service s;
  s.open = Entry<OpenFn>(library, family, "_Open");
  s.close = Entry<CloseFn>(library, family, "_Close");
  s.read = Entry<ReadFn>(library, family, "_Read");
  s.write = Entry<WriteFn>(library, family, "_Write");
  s.control = Entry<ControlFn>(library, family, "_IOControl");
  {
    std::lock_guard lk(table().m);
    if (table().services.count(family)) return true;  // one device per family
  }
  s.device = init(context);
  if (!s.device) return false;
  {
    std::lock_guard lk(table().m);
    table().services[family] = s;
  }
  InstallHooks();
  return true;
}

bool local_stream_open(const WCHAR* name, DWORD access, DWORD share, HANDLE& out) {
  {
    std::lock_guard lk(table().m);
    if (!table().services.count(Family(name))) return false;
  }
  out = Open(name, access, share, 0, 0);
  return true;
}

}  // namespace ce::detail
