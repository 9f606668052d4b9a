// The device search and the USB function controller "UFN1:" over the
// registry's list of function clients.
#include "ce/usbfn.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ce/deviceio.h"
#include "ce/error.h"
#include "ce/registry.h"

namespace {

constexpr const char16_t* kName = u"UFN1:";
constexpr const char16_t* kClientsKey = u"Drivers\\USB\\FunctionDrivers";
constexpr size_t kNameChars = 128, kDescriptionChars = 250;

using Client = std::pair<std::u16string, std::u16string>;

struct Controller {
  std::mutex m;
  bool present = true;
  // Open controller handles, each with its enumeration (null before set-up).
  std::map<HANDLE, std::pair<std::vector<Client>, size_t>> opened;
};

Controller& ctl() {
  static auto* c = new Controller;
  return *c;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

void Copy(WCHAR* to, const std::u16string& text, size_t chars) {
  const size_t n = std::min(text.size(), chars - 1);
  std::memcpy(to, text.data(), n * sizeof(WCHAR));
  to[n] = 0;
}

void Describe(DEVMGR_DEVICE_INFORMATION* info) {
  std::memset(reinterpret_cast<uint8_t*>(info) + sizeof info->dwSize, 0,
              sizeof *info - sizeof info->dwSize);
  info->hDevice = 1;
  Copy(info->szLegacyName, kName, 6);
  Copy(info->szDeviceKey, u"Drivers\\BuiltIn\\UsbFn", 260);
  Copy(info->szDeviceName, u"$device\\UFN1", 260);
  Copy(info->szBusName, kName, 260);
}

std::vector<Client> ReadClients() {
  std::vector<Client> clients;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClientsKey, 0, 0, &key) != ERROR_SUCCESS) return clients;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD chars = 256;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    Client c{std::u16string(name, chars), u""};
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, 0, &sub) == ERROR_SUCCESS) {
      WCHAR text[kDescriptionChars] = {};
      DWORD bytes = sizeof text - sizeof(WCHAR), type = 0;
      if (RegQueryValueExW(sub, u"Description", nullptr, &type, reinterpret_cast<BYTE*>(text),
                           &bytes) == ERROR_SUCCESS &&
          type == REG_SZ)
        c.second.assign(text, std::char_traits<char16_t>::length(text));
      RegCloseKey(sub);
    }
    clients.push_back(std::move(c));
  }
  RegCloseKey(key);
  return clients;
}

HANDLE Open(LPCWSTR name, DWORD, DWORD, DWORD, DWORD) {
  Controller& c = ctl();
  {
    std::lock_guard lk(c.m);
    if (std::u16string(name) != kName || !c.present) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) return INVALID_HANDLE_VALUE;
  std::lock_guard lk(c.m);
  c.opened[h];
  return h;
}

BOOL Control(HANDLE h, DWORD code, const void*, DWORD, void* out, DWORD outSize, DWORD* returned,
             bool& handled) {
  Controller& c = ctl();
  {
    std::lock_guard lk(c.m);
    handled = c.opened.count(h) != 0;
  }
  if (!handled) return FALSE;
  if (returned) *returned = 0;
  if (code == ce::usbfn::kEnumerateSetup) {
    std::vector<Client> clients = ReadClients();
    std::lock_guard lk(c.m);
    c.opened[h] = {std::move(clients), 0};
    return TRUE;
  }
  if (code != ce::usbfn::kEnumerateNext) return Fail(ERROR_INVALID_PARAMETER);
  if (!out || outSize < ce::usbfn::kClientRecordSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::lock_guard lk(c.m);
  auto& [clients, next] = c.opened[h];
  if (next >= clients.size()) return Fail(ERROR_NO_MORE_ITEMS);
  auto* record = static_cast<WCHAR*>(out);
  std::memset(record, 0, ce::usbfn::kClientRecordSize);
  Copy(record, clients[next].first, kNameChars);
  Copy(record + kNameChars, clients[next].second, kDescriptionChars);
  ++next;
  if (returned) *returned = ce::usbfn::kClientRecordSize;
  return TRUE;
}

BOOL NoBytes(HANDLE h, bool& handled) {
  std::lock_guard lk(ctl().m);
  handled = ctl().opened.count(h) != 0;
  return Fail(ERROR_INVALID_FUNCTION);
}

const bool g_installed = [] {
  ce::DeviceIoHooks io{};
  io.read = [](HANDLE h, void*, DWORD, DWORD*, bool& handled) { return NoBytes(h, handled); };
  io.write = [](HANDLE h, const void*, DWORD, DWORD*, bool& handled) {
    return NoBytes(h, handled);
  };
  io.close = [](HANDLE h) {
    std::lock_guard lk(ctl().m);
    ctl().opened.erase(h);
  };
  ce::add_device_driver(u"UFN", Open, io, Control);
  return true;
}();

bool Matches(DeviceSearchType type, const void* parameter) {
  if (type == DeviceSearchByGuid)
    return std::memcmp(parameter, ce::usbfn::kClassGuid, sizeof ce::usbfn::kClassGuid) == 0;
  if (type == DeviceSearchByLegacyName)
    return std::u16string(static_cast<const char16_t*>(parameter)) == kName;
  return false;
}

}  // namespace

HANDLE FindFirstDevice(DeviceSearchType type, const void* parameter,
                       DEVMGR_DEVICE_INFORMATION* info) {
  (void)g_installed;
  if (!parameter || !info || info->dwSize != sizeof *info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  {
    std::lock_guard lk(ctl().m);
    if (!ctl().present || !Matches(type, parameter)) {
      SetLastError(ERROR_NO_MORE_ITEMS);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) return INVALID_HANDLE_VALUE;
  Describe(info);
  return h;
}

BOOL FindNextDevice(HANDLE search, DEVMGR_DEVICE_INFORMATION* info) {
  if (!search || search == INVALID_HANDLE_VALUE || !info) return Fail(ERROR_INVALID_PARAMETER);
  // One controller: a search finds it first or not at all.
  return Fail(ERROR_NO_MORE_ITEMS);
}

void ce::usbfn::set_present(bool present) {
  (void)g_installed;
  std::lock_guard lk(ctl().m);
  ctl().present = present;
}
