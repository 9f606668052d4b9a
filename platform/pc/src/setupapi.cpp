#include "ce/setupapi.h"

#include <ce/files.h>
#include <ce/serial.h>
#include <ce/utf.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Cable {
  GUID klass;
  std::u16string path;  // with the reference string
  std::u16string port;  // the serial port name it maps to
  std::string host;
};

struct Table {
  std::mutex m;
  std::vector<Cable> cables;
  unsigned next = 1;
};

Table& table() {
  static Table* t = new Table;
  return *t;
}

struct Set {
  std::vector<std::u16string> paths;
};

std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const WCHAR*, HWND, DWORD) {
  if (!classGuid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* set = new Set;
  std::lock_guard<std::mutex> g(table().m);
  for (const Cable& c : table().cables)
    if (c.klass == *classGuid) set->paths.push_back(c.path);
  return set;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, void*, const GUID* classGuid, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA data) {
  auto* s = static_cast<Set*>(set);
  if (!s || set == INVALID_HANDLE_VALUE || !data || !classGuid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= s->paths.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->InterfaceClassGuid = *classGuid;
  data->Flags = 1;
  data->Reserved = index;
  return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                                      DWORD* required, void*) {
  auto* s = static_cast<Set*>(set);
  if (!s || set == INVALID_HANDLE_VALUE || !data || data->Reserved >= s->paths.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string& p = s->paths[data->Reserved];
  const DWORD need = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                        (p.size() + 1) * sizeof(WCHAR));
  if (required) *required = need;
  if (!detail || size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, p.c_str(), (p.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  if (!set || set == INVALID_HANDLE_VALUE) return FALSE;
  delete static_cast<Set*>(set);
  return TRUE;
}

namespace ce {

std::u16string usb_plug(const GUID& klass, WORD vendor, WORD product, const std::string& hostPath,
                        const std::u16string& reference) {
  std::lock_guard<std::mutex> g(table().m);
  const unsigned n = table().next++;
  char text[160];
  std::snprintf(
      text, sizeof text,
      "\\\\?\\usb#vid_%04x&pid_%04x#%u#{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", vendor,
      product, n, static_cast<unsigned>(klass.Data1), klass.Data2, klass.Data3, klass.Data4[0],
      klass.Data4[1], klass.Data4[2], klass.Data4[3], klass.Data4[4], klass.Data4[5],
      klass.Data4[6], klass.Data4[7]);
  Cable c;
  c.klass = klass;
  c.path = ce::from_utf8(text) + u"\\" + reference;
  // Stream device names are three letters and one digit: the lowest free.
  for (char16_t d = u'1'; d <= u'9' && c.port.empty(); ++d) {
    const std::u16string name = std::u16string(u"USB") + d + u":";
    bool used = false;
    for (const Cable& other : table().cables) used = used || other.port == name;
    if (!used) c.port = name;
  }
  if (c.port.empty()) return {};
  c.host = hostPath;
  ce::serial_map_port(c.port, hostPath);
  table().cables.push_back(c);
  return c.path;
}

void usb_unplug(const std::string& hostPath) {
  std::lock_guard<std::mutex> g(table().m);
  auto& v = table().cables;
  for (auto it = v.begin(); it != v.end();) {
    if (it->host == hostPath) {
      ce::serial_map_port(it->port, "");
      it = v.erase(it);
    } else {
      ++it;
    }
  }
}

HANDLE open_device_interface(const std::u16string& path) {
  std::u16string port;
  {
    const std::u16string want = Lower(path);
    std::lock_guard<std::mutex> g(table().m);
    for (const Cable& c : table().cables) {
      const std::u16string full = Lower(c.path);
      const std::u16string bare = full.substr(0, full.rfind(u'\\'));
      if (want == full || want == bare) port = c.port;
    }
  }
  if (port.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(port.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

}  // namespace ce
