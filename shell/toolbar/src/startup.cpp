// The driver's start-up and the device state it keeps for others: the
// battery level (power notifications and a poll), the memory card's
// identifier published as "SDCardID", the free-storage guarantee, and the
// device side of the PC's request to unload the shell ("Mode", "Progress").
#include <ce/bytes.h>
#include <ce/debug.h>
#include <ce/memdivision.h>
#include <ce/module.h>
#include <ce/msgqueue.h>
#include <ce/process.h>
#include <ce/sysinfo.h>

#include <cstdio>

#include "toolbar_internal.h"

namespace quickbar {
namespace {

constexpr DWORD kIoctlCardId = 0x00042EE0;
constexpr uint64_t kStartupFree = 262144, kUnloadFree = 20971520;

constexpr const char16_t* kLinkLibraries[][2] = {
    {u"\\HDD\\App\\LinkwireCE.dll", u"\\Windows\\LinkwireCE.dll"},
    {u"\\HDD\\App\\FarhandCE.dll", u"\\Windows\\FarhandCE.dll"},
    {u"\\HDD\\App\\LodeaccessCE.dll", u"\\Windows\\LodeaccessCE.dll"},
    {u"\\HDD\\App\\Stowvol.dll", u"\\Windows\\Stowvol.dll"},
    {u"\\HDD\\App\\PoolkeepCE.dll", u"\\Windows\\PoolkeepCE.dll"},
};
constexpr const char16_t* kFonts[] = {u"BT_Bold.ttf",   u"BT_BoldItalic.ttf", u"BT_Cn.ttf",
                                      u"BT_CnBold.ttf", u"BT_Italic.ttf",     u"BT_Roman.ttf"};

uint8_t LevelOf(BYTE ac, BYTE flag, BYTE percent, bool percentUsable) {
  if (ac == 1) return 100;
  if (percentUsable) return percent;
  switch (flag) {
    case 1:
    case 8: return 100;
    case 2: return 50;
    case 4: return 15;
    default: return percent;  // the percent unchanged
  }
}

void Hex(std::u16string& out, const uint8_t* p, int n) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  for (int i = 0; i < n; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
}

std::u16string Format(const char* fmt, int32_t a, int32_t b = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

}  // namespace

void DebugText(const char16_t* text) { NKDbgPrintfW(u"%s", text); }

bool WriteValue(const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY software = nullptr, key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, 0, nullptr, &software,
                      &disposition) != ERROR_SUCCESS)
    return false;
  LONG rc = RegCreateKeyExW(software, u"Tolvanex\\Quickbar", 0, nullptr, 0, 0, nullptr, &key,
                            &disposition);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
  RegCloseKey(software);
  return rc == ERROR_SUCCESS;
}

bool ReadDword(HKEY key, const char16_t* name, DWORD& value) {
  if (!key) return false;
  DWORD type = 0, v = 0, size = sizeof v;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) !=
          ERROR_SUCCESS ||
      size != sizeof v)
    return false;
  value = v;
  return true;
}

bool EnsureFreeStorage(uint64_t bytes) {
  ULARGE_INTEGER caller{}, total{}, free{};
  if (!GetDiskFreeSpaceExW(u"\\", &caller, &total, &free)) return false;
  if (free.QuadPart >= bytes) return true;
  DWORD store = 0, ram = 0, page = 0;
  if (!GetSystemMemoryDivision(&store, &ram, &page) || page == 0) return false;
  const uint64_t shortfall = bytes - free.QuadPart;
  const DWORD wanted = static_cast<DWORD>(store + shortfall / page + 1);
  return SetSystemMemoryDivision(wanted) == SYSMEM_CHANGED;
}

bool CopyWithRoom(LPCWSTR source, LPCWSTR target) {
  DeleteFileW(target);
  HANDLE h = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(h, nullptr);
  CloseHandle(h);
  if (size == 0xFFFFFFFFu || !EnsureFreeStorage(size)) return false;
  return CopyFileW(source, target, FALSE) != 0;
}

void Toolbar::StartUp(HWND w) {
  battery = 255;
  paintEnabled = true;
  SetTimer(w, kTimerClock, 1000, nullptr);
  SetTimer(w, kTimerBattery, 15000, nullptr);
  areas = 7;

  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, 10, 256, TRUE};
  powerQueue = CreateMsgQueue(u"PowerQueue", &options);
  if (powerQueue)
    powerNotifications = RequestPowerNotifications(
        powerQueue, PBT_TRANSITION | PBT_RESUME | PBT_POWERSTATUSCHANGE | PBT_POWERINFOCHANGE);

  for (const auto& lib : kLinkLibraries) CopyWithRoom(lib[0], lib[1]);
  linkServer = LoadLibraryW(u"\\Windows\\FarhandCE.dll");

  UpdateCardId();

  if (linkServer) {
    using ConnectFn = BOOL (*)(const char*, DWORD*);
    auto connect = reinterpret_cast<ConnectFn>(GetProcAddress(linkServer, "Connect"));
    if (!connect) {
      DebugText(
          Format("GetProcAddress('Connect') failed Error:%d", int32_t(GetLastError())).c_str());
    } else {
      DWORD status = 0;
      const BOOL ok = connect("WCEUSBSH", &status);
      if (ok && status == 0)
        DebugText(u"PCCOMM connected\r\n");
      else
        DebugText(Format("PCCOMM connect failed Status: %d Error:%d", int32_t(status),
                         int32_t(GetLastError()))
                      .c_str());
    }
  }
  StartLinkThread();
  AddFonts();
  EnsureFreeStorage(kStartupFree);
  BatteryFromNotification();
  BatteryFromPoll();
}

void Toolbar::AddFonts() {
  for (const char16_t* name : kFonts) {
    const std::u16string shellFile = std::u16string(u"\\HDD\\App\\Hubdeck\\Fonts\\") + name;
    const std::u16string systemFile = std::u16string(u"\\Windows\\") + name;
    CopyWithRoom(shellFile.c_str(), systemFile.c_str());
    if (AddFontResourceW(systemFile.c_str()) == 0) AddFontResourceW(shellFile.c_str());
  }
}

void Toolbar::RemoveFonts() {
  for (const char16_t* name : kFonts) {
    const std::u16string relative = std::u16string(u"Fonts\\") + name;
    if (!RemoveFontResourceW(relative.c_str()))
      RemoveFontResourceW((std::u16string(u"HDD\\App\\Hubdeck\\Fonts\\") + name).c_str());
  }
}

void Toolbar::BatteryFromNotification() {
  if (!powerQueue) return;
  uint8_t buf[256];
  DWORD read = 0, flags = 0;
  if (!ReadMsgQueue(powerQueue, buf, sizeof buf, &read, 0, &flags)) return;
  if (read < 12) return;
  const DWORD message = ce::get_le32(buf), length = ce::get_le32(buf + 8);
  if (message != PBT_POWERINFOCHANGE || length < sizeof(POWER_BROADCAST_POWER_INFO) ||
      read < 12 + sizeof(POWER_BROADCAST_POWER_INFO))
    return;
  const uint8_t* info = buf + 12;
  const BYTE ac = info[20], flag = info[21], percent = info[22];
  const uint8_t level = LevelOf(ac, flag, percent, percent != 0 && percent != 255);
  if (battery.exchange(level) != level) Repaint(&geo.battery);
}

void Toolbar::BatteryFromPoll() {
  SYSTEM_POWER_STATUS_EX2 s{};
  if (!GetSystemPowerStatusEx2(&s, sizeof s, TRUE)) return;
  const bool usable =
      s.BatteryLifePercent <= 100 && s.BatteryFlag != 255 && s.BatteryLifePercent != 0;
  const uint8_t level = LevelOf(s.ACLineStatus, s.BatteryFlag, s.BatteryLifePercent, usable);
  if (battery.exchange(level) != level) Repaint(&geo.battery);
}

void Toolbar::StoreCardId(const std::u16string& id) {
  WriteValue(u"SDCardID", REG_SZ, id.c_str(), DWORD((id.size() + 1) * sizeof(char16_t)));
}

void Toolbar::UpdateCardId() {
  std::u16string id;
  HANDLE h =
      CreateFileW(u"DSK2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    // The identifier's first part reads a byte past the 16-byte answer: a
    // zeroed 17-byte buffer makes it "00" instead of stack garbage.
    uint8_t answer[17] = {};
    DWORD returned = 0;
    if (DeviceIoControl(h, kIoctlCardId, nullptr, 0, answer, 16, &returned, nullptr)) {
      id = u"000000";
      Hex(id, answer + 12, 5);
      Hex(id, answer + 4, 5);
      Hex(id, answer + 1, 2);
      Hex(id, answer + 0, 1);
    }
    CloseHandle(h);
  }
  StoreCardId(id);
}

void Toolbar::LinkUpHooks() {
  std::lock_guard lk(unloadLock);
  if (!key) {
    DWORD disposition = 0;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegistryKey, 0, nullptr, 0, 0, nullptr, &key,
                    &disposition);
  }
  if (key) {
    const DWORD state = unload.state, zero = 0;
    RegSetValueExW(key, u"Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&state), 4);
    RegSetValueExW(key, u"Progress", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
  }
  unload.shellWindow = FindWindowW(u"Shell", u"Hubdeck");
  unload.shellPid = 0;
  if (unload.shellWindow) GetWindowThreadProcessId(unload.shellWindow, &unload.shellPid);
}

void Toolbar::LinkDownHook() {
  std::lock_guard lk(unloadLock);
  if (unload.state == 0 && unload.shellPid) PostMessageW(unload.shellWindow, kMsgLinkDown, 0, 1);
  unload.shellWindow = nullptr;
  unload.shellPid = 0;
  unload.state = 0;
  unload.progress = 0;
}

// Any linked PC may ask for the unload: the upgrade wizard's protocol has
// no authentication of its own ("Mode" is written over the link).
void Toolbar::UnloadPoll() {
  std::lock_guard lk(unloadLock);
  DWORD v = 0;
  if (ReadDword(key, u"Progress", v)) unload.progress = v >= 100 ? 0 : v;
  auto unloaded = [&] {
    unload.shellWindow = nullptr;
    unload.shellPid = 0;
    EnsureFreeStorage(kUnloadFree);
    const DWORD three = 3;
    if (key) RegSetValueExW(key, u"Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4);
    unload.state = 3;
  };
  switch (unload.state) {
    case 0:
      if (ReadDword(key, u"Mode", v)) unload.state = v;
      break;
    case 1:
      if (unload.shellWindow) {
        PostMessageW(unload.shellWindow, WM_CLOSE, 0, 0);
        unload.state = 2;
      } else {
        unloaded();
      }
      break;
    case 2: {
      DWORD code = 0;
      HANDLE p = unload.shellPid ? OpenProcess(0, FALSE, unload.shellPid) : nullptr;
      const bool running = p && GetExitCodeProcess(p, &code) && code == STILL_ACTIVE;
      if (p) CloseHandle(p);
      if (!running) unloaded();
      break;
    }
    default: break;
  }
}

}  // namespace quickbar
