// Stand-in ports: each open makes an unnamed event whose handle stands for
// the open port, so CloseHandle works as for any kernel object.
#include "ce/serial.h"

#include <map>
#include <mutex>

#include "ce/error.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/wstr.h"

namespace {

struct Ports {
  std::mutex lock;
  std::map<std::u16string, ce::SerialStandInPort> byName;
  std::map<HANDLE, std::u16string> byHandle;  // stale entries are overwritten on reuse
};

Ports& ports() {
  static Ports* p = new Ports;
  return *p;
}

std::u16string Key(const WCHAR* name) {
  std::u16string k(name);
  for (auto& c : k) c = ce_towupper(c);
  return k;
}

HANDLE OpenPort(LPCWSTR name, DWORD, DWORD, DWORD, DWORD) {
  const std::u16string key = Key(name);
  {
    std::lock_guard<std::mutex> g(ports().lock);
    if (!ports().byName.count(key)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) return INVALID_HANDLE_VALUE;
  std::lock_guard<std::mutex> g(ports().lock);
  ports().byHandle[h] = key;
  ++ports().byName[key].opens;
  return h;
}

// Under the lock: the port of an open handle, or null.
ce::SerialStandInPort* Find(HANDLE h) {
  auto it = ports().byHandle.find(h);
  if (it == ports().byHandle.end()) return nullptr;
  auto p = ports().byName.find(it->second);
  return p == ports().byName.end() ? nullptr : &p->second;
}

}  // namespace

BOOL GetCommState(HANDLE port, LPDCB dcb) {
  std::lock_guard<std::mutex> g(ports().lock);
  ce::SerialStandInPort* p = Find(port);
  if (!p || !dcb) {
    SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (p->failGetState) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  *dcb = p->dcb;
  return TRUE;
}

BOOL SetCommState(HANDLE port, const DCB* dcb) {
  std::lock_guard<std::mutex> g(ports().lock);
  ce::SerialStandInPort* p = Find(port);
  if (!p || !dcb || dcb->BaudRate == 0) {
    SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  p->dcb = *dcb;
  return TRUE;
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
  std::lock_guard<std::mutex> g(ports().lock);
  ce::SerialStandInPort* p = Find(port);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ++p->purges;
  p->lastPurge = flags;
  return TRUE;
}

namespace ce {

void serial_standin_add_port(const std::u16string& name) {
  SerialStandInPort port{};
  port.dcb.DCBlength = sizeof(DCB);
  port.dcb.BaudRate = 4800;
  port.dcb.fBinary = 1;
  port.dcb.ByteSize = 8;
  {
    std::lock_guard<std::mutex> g(ports().lock);
    ports().byName[Key(name.c_str())] = port;
  }
  set_device_open_hook(OpenPort);
}

void serial_standin_remove_all() {
  std::lock_guard<std::mutex> g(ports().lock);
  ports().byName.clear();
  ports().byHandle.clear();
}

bool serial_standin_get(const std::u16string& name, SerialStandInPort& out) {
  std::lock_guard<std::mutex> g(ports().lock);
  auto it = ports().byName.find(Key(name.c_str()));
  if (it == ports().byName.end()) return false;
  out = it->second;
  return true;
}

bool serial_standin_set(const std::u16string& name, const SerialStandInPort& in) {
  std::lock_guard<std::mutex> g(ports().lock);
  auto it = ports().byName.find(Key(name.c_str()));
  if (it == ports().byName.end()) return false;
  it->second = in;
  return true;
}

}  // namespace ce
