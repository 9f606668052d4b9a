#include "ce/setupapi.h"

#include <ce/files.h>
#include <ce/serial.h>
#include <ce/utf.h>
#include <ce/winmsg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ce/pnpstore.h"
#include "setupapi_internal.h"

namespace {

struct Cable {
  GUID klass;
  std::u16string path;  // with the reference string
  std::u16string port;  // the serial port name it maps to
  std::string host;
  std::u16string hardware;  // "USB\VID_XXXX&PID_YYYY"
  std::u16string instance;  // the node's own part of the instance id
};

// One window's registration and the notices posted to it (kept until the
// registration ends, so a notice read late is still valid).
struct Registration {
  HWND window;
  GUID klass;
  std::vector<std::unique_ptr<std::vector<unsigned char>>> notices;
};

struct Table {
  std::mutex m;
  std::vector<Cable> cables;
  std::vector<std::unique_ptr<Registration>> registrations;
  unsigned next = 1;
};

Table& table() {
  static Table* t = new Table;
  return *t;
}

// Posts the change to every window registered for the class. Under the
// table's lock.
void Notify(const GUID& klass, const std::u16string& path, UINT event) {
  for (auto& r : table().registrations) {
    if (!(r->klass == klass)) continue;
    const size_t size =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(WCHAR);
    auto notice = std::make_unique<std::vector<unsigned char>>(size, 0);
    auto* b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(notice->data());
    b->dbcc_size = static_cast<DWORD>(size);
    b->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    b->dbcc_classguid = klass;
    std::memcpy(b->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    PostMessageW(r->window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(b));
    r->notices.push_back(std::move(notice));
  }
}

using pcsetup::Set;

// Every window registered for any class hears that the device tree changed.
// Under the table's lock.
void NotifyTreeChanged() {
  std::vector<HWND> told;
  for (auto& r : table().registrations) {
    bool seen = false;
    for (HWND w : told) seen = seen || w == r->window;
    if (seen) continue;
    told.push_back(r->window);
    PostMessageW(r->window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  }
}

std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const WCHAR* enumerator, HWND, DWORD flags) {
  if (!classGuid && (flags & DIGCF_ALLCLASSES) && enumerator) {
    // Devices of every class by hardware identifier.
    auto set = std::make_unique<Set>();
    set->devicesSet = true;
    if (ce::pnp_store_on()) {
      if (!pcsetup::StoreDevices(enumerator, set->devices)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      return set.release();
    }
    const std::u16string want = Lower(enumerator);
    std::lock_guard<std::mutex> g(table().m);
    for (const Cable& c : table().cables)
      if (Lower(c.hardware) == want) set->devices.push_back({c.hardware, c.instance, {}, -1});
    return set.release();
  }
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

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
  auto* s = static_cast<Set*>(set);
  if (!s || set == INVALID_HANDLE_VALUE || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= (s->devicesSet ? s->devices.size() : s->paths.size())) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->DevInst = s->devicesSet
                      ? pcsetup::NodeOf(s->devices[index].hardware, s->devices[index].instance)
                      : index + 1;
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

HDEVNOTIFY RegisterDeviceNotificationW(HWND recipient, const void* filter, DWORD) {
  const auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  if (!recipient || !f || f->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto r = std::make_unique<Registration>();
  r->window = recipient;
  r->klass = f->dbcc_classguid;
  std::lock_guard<std::mutex> g(table().m);
  table().registrations.push_back(std::move(r));
  return table().registrations.back().get();
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  std::lock_guard<std::mutex> g(table().m);
  auto& v = table().registrations;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->get() == handle) {
      v.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

namespace ce {

std::u16string usb_plug(const GUID& klass, WORD vendor, WORD product, const std::string& hostPath,
                        const std::u16string& reference, const std::u16string& instance) {
  std::lock_guard<std::mutex> g(table().m);
  const unsigned n = table().next++;
  std::string field = std::to_string(n);
  if (!instance.empty()) {
    // One field of the path: its separators would move the others.
    field = ce::to_utf8(instance);
    if (field.size() > 64 || field.find_first_of("#\\/") != std::string::npos) return {};
  }
  char text[200];
  std::snprintf(
      text, sizeof text,
      "\\\\?\\usb#vid_%04x&pid_%04x#%s#{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", vendor,
      product, field.c_str(), static_cast<unsigned>(klass.Data1), klass.Data2, klass.Data3,
      klass.Data4[0], klass.Data4[1], klass.Data4[2], klass.Data4[3], klass.Data4[4],
      klass.Data4[5], klass.Data4[6], klass.Data4[7]);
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
  std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", vendor, product);
  c.hardware = ce::from_utf8(text);
  c.instance = ce::from_utf8(field);
  ce::serial_map_port(c.port, hostPath);
  if (ce::pnp_store_on()) ce::pnp_add_device(c.hardware, c.instance);
  table().cables.push_back(c);
  NotifyTreeChanged();
  Notify(klass, c.path, DBT_DEVICEARRIVAL);
  return c.path;
}

void usb_unplug(const std::string& hostPath) {
  std::lock_guard<std::mutex> g(table().m);
  auto& v = table().cables;
  for (auto it = v.begin(); it != v.end();) {
    if (it->host == hostPath) {
      ce::serial_map_port(it->port, "");
      if (ce::pnp_store_on()) ce::pnp_set_present(it->hardware, it->instance, false);
      const GUID klass = it->klass;
      const std::u16string path = it->path;
      it = v.erase(it);
      NotifyTreeChanged();
      Notify(klass, path, DBT_DEVICEREMOVECOMPLETE);
    } else {
      ++it;
    }
  }
}

std::string usb_interface_host(const std::u16string& path) {
  const std::u16string want = Lower(path);
  std::lock_guard<std::mutex> g(table().m);
  for (const Cable& c : table().cables) {
    const std::u16string full = Lower(c.path);
    const std::u16string bare = full.substr(0, full.rfind(u'\\'));
    if (want == full || want == bare) return c.host;
  }
  return {};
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
