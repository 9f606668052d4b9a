#include "remote/devicemgr.h"

#include <ce/codepage.h>
#include <ce/kernel.h>
#include <ce/setupapi.h>
#include <link/usbendpoint.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <string>
#include <vector>

// Text wrapper.

ovnCStrWrap::ovnCStrWrap() { std::memset(m_szText, 0, sizeof m_szText); }
ovnCStrWrap::ovnCStrWrap(const ovnCStrWrap& other) { std::memcpy(m_szText, other.m_szText, 256); }
ovnCStrWrap::ovnCStrWrap(const char* text) : ovnCStrWrap() { *this = text; }
ovnCStrWrap::ovnCStrWrap(const WCHAR* text) : ovnCStrWrap() {
  if (text)
    WideCharToMultiByte(CP_ACP, 0, text, -1, m_szText, sizeof m_szText - 1, nullptr, nullptr);
  m_szText[255] = 0;
}
size_t ovnCStrWrap::length() const { return std::strlen(m_szText); }
ovnCStrWrap& ovnCStrWrap::operator=(const char* text) {
  std::memset(m_szText, 0, sizeof m_szText);
  if (text) std::snprintf(m_szText, sizeof m_szText, "%s", text);
  return *this;
}
ovnCStrWrap& ovnCStrWrap::operator=(const ovnCStrWrap& other) {
  std::memcpy(m_szText, other.m_szText, 256);
  return *this;
}
ovnCStrWrap::operator const char*() const { return m_szText[0] ? m_szText : nullptr; }

void ovnCRlxDevice::Upcount() { ++m_lRefs; }
void ovnCRlxDevice::Downcount() {
  if (--m_lRefs == 0) delete this;
}

namespace {

bool SameNoCase(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

class ovnCRlxDeviceImpl : public ovnCRlxDevice {
 public:
  ovnCRlxDeviceImpl(const char* path, const GUID& klass) : m_Class(klass) {
    // Tokens at '#', '\', '/', '_' and '&' ('&' no longer splits after the
    // product identifier): 3 vendor, 5 product, 6 instance, 7 class, 8
    // reference.
    std::vector<std::string> tokens;
    std::string token;
    for (const char* p = path ? path : ""; *p; ++p) {
      const bool amp = *p == '&' && tokens.size() < 6;
      if (*p == '#' || *p == '\\' || *p == '/' || *p == '_' || amp) {
        if (!token.empty() || *p != '\\') tokens.push_back(token);
        token.clear();
      } else {
        token += *p;
      }
    }
    tokens.push_back(token);
    // "\\?\" opens with two empty tokens before "?".
    while (!tokens.empty() && tokens.front().empty()) tokens.erase(tokens.begin());
    auto take = [&](size_t i, char* out, size_t cap) {
      if (i < tokens.size() && tokens[i].size() < cap)
        std::snprintf(out, cap, "%s", tokens[i].c_str());
    };
    take(3, m_szVendor, sizeof m_szVendor);
    take(5, m_szProduct, sizeof m_szProduct);
    take(6, m_szInstance, sizeof m_szInstance);
    take(7, m_szClass, sizeof m_szClass);
    take(8, m_szReference, sizeof m_szReference);
  }
  ~ovnCRlxDeviceImpl() override {
    if (m_pApi) m_pApi->Downcount();
  }
  const char* GetVendorId() const override { return m_szVendor[0] ? m_szVendor : nullptr; }
  const char* GetProductId() const override { return m_szProduct[0] ? m_szProduct : nullptr; }
  const char* GetInstance() const override { return m_szInstance[0] ? m_szInstance : nullptr; }
  const char* GetInterfaceClass() const override { return m_szClass[0] ? m_szClass : nullptr; }
  const char* GetReference() const override { return m_szReference[0] ? m_szReference : nullptr; }
  bool AllParts() const {
    return m_szVendor[0] && m_szProduct[0] && m_szInstance[0] && m_szClass[0] && m_szReference[0];
  }
  ovnCStrWrap GetLongPath() const override {
    if (!AllParts()) return {};
    char t[320];
    const int n = std::snprintf(t, sizeof t, "\\\\?\\usb#vid_%s&pid_%s#%s#%s\\%s", m_szVendor,
                                m_szProduct, m_szInstance, m_szClass, m_szReference);
    return n > 0 && n < 256 ? ovnCStrWrap(t) : ovnCStrWrap();  // never a cut path
  }
  ovnCStrWrap GetShortPath() const override {
    if (!AllParts()) return {};
    char t[320];
    const int n = std::snprintf(t, sizeof t, "\\\\?\\usb#vid_%s&pid_%s#%s#%s", m_szVendor,
                                m_szProduct, m_szInstance, m_szClass);
    return n > 0 && n < 256 ? ovnCStrWrap(t) : ovnCStrWrap();
  }
  DWORD GetHandle() const override { return m_dwHandle; }
  bool IsOpen() const override { return m_pApi != nullptr; }
  ovnCRemoteAPI* Open(int mode) override {
    if (m_pApi) return m_pApi;
    const ovnCStrWrap path = mode == 1 ? GetShortPath() : mode == 0 ? GetLongPath() : ovnCStrWrap();
    if (!static_cast<const char*>(path)) return nullptr;
    char connection[300];
    std::snprintf(connection, sizeof connection, "%s/%s", mode == 1 ? "USBKSD" : "KSDQUE",
                  static_cast<const char*>(path));
    ovnCRemoteAPI* api = ovnCRemoteAPIFx::Create();
    if (!api) return nullptr;
    api->Upcount();
    LONG status = 0;
    const DWORD handle = api->OpenConnection(connection, &status);
    if (!handle) {
      SetLastError(static_cast<DWORD>(status));
      api->Downcount();
      return nullptr;
    }
    m_dwHandle = handle;
    m_pApi = api;
    return m_pApi;
  }
  void Close() override {
    if (!m_pApi) return;
    m_pApi->CloseConnection();
    m_pApi->Downcount();
    m_pApi = nullptr;
    m_dwHandle = 0;
  }
  // List order: class bytes, then instance without regard to case.
  int Compare(const ovnCRlxDeviceImpl& o) const {
    uint8_t a[16], b[16];
    ce::guid_to_bytes(m_Class, a);
    ce::guid_to_bytes(o.m_Class, b);
    if (int c = std::memcmp(a, b, 16)) return c;
    return strcasecmp(m_szInstance, o.m_szInstance);
  }

 private:
  ovnCRemoteAPI* m_pApi = nullptr;
  DWORD m_dwHandle = 0;
  GUID m_Class;
  char m_szVendor[12] = {};
  char m_szProduct[12] = {};
  char m_szInstance[64] = {};
  char m_szClass[128] = {};
  char m_szReference[64] = {};
};

class ovnCRlxDeviceMgrImpl : public ovnCRlxDeviceMgr {
 public:
  ovnCRlxDeviceMgrImpl() : m_hChange(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~ovnCRlxDeviceMgrImpl() override {
    Stop();
    CloseHandle(m_hChange);
  }

  bool Start(HMODULE, const GUID* klass) override {
    if (m_bStarted || !klass) return m_bStarted;
    m_Class = *klass;
    m_hWindow = ce::create_message_window();
    if (!m_hWindow) return false;
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = *klass;
    m_hNotify = RegisterDeviceNotificationW(m_hWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!m_hNotify) {
      ce::destroy_message_window(m_hWindow);
      m_hWindow = nullptr;
      return false;
    }
    Enumerate();
    m_bStarted = true;
    return true;
  }
  void Stop() override {
    {
      std::lock_guard<std::mutex> g(m_DeviceLock);
      for (auto* d : m_Devices) d->Downcount();
      m_Devices.clear();
      m_Position = 0;
    }
    if (m_hNotify) UnregisterDeviceNotification(m_hNotify);
    m_hNotify = nullptr;
    if (m_hWindow) ce::destroy_message_window(m_hWindow);
    m_hWindow = nullptr;
    m_bStarted = false;
  }
  bool IsStarted() override { return m_bStarted; }
  bool WaitForChange(DWORD ms) override {
    return WaitForSingleObject(m_hChange, ms) == WAIT_OBJECT_0;
  }
  bool HasDevices() override {
    std::lock_guard<std::mutex> g(m_DeviceLock);
    return !m_Devices.empty();
  }
  bool FirstDevice(ovnCRlxDevice*& device) override {
    std::lock_guard<std::mutex> g(m_DeviceLock);
    m_Position = 0;
    if (m_Devices.empty()) return false;
    device = Give(m_Devices[0]);
    return true;
  }
  bool NextDevice(ovnCRlxDevice*& device) override {
    std::lock_guard<std::mutex> g(m_DeviceLock);
    if (m_Position >= m_Devices.size()) return false;
    if (++m_Position >= m_Devices.size()) return false;
    device = Give(m_Devices[m_Position]);
    return true;
  }
  bool FindDevice(const WCHAR* path, ovnCRlxDevice*& device) override {
    const ovnCStrWrap narrow(path);
    return FindDevice(static_cast<const char*>(narrow), device);
  }
  bool FindDevice(const char* path, ovnCRlxDevice*& device) override {
    if (!path) return false;
    std::lock_guard<std::mutex> g(m_DeviceLock);
    for (size_t i = 0; i < m_Devices.size(); ++i) {
      const ovnCStrWrap longPath = m_Devices[i]->GetLongPath();
      const ovnCStrWrap shortPath = m_Devices[i]->GetShortPath();
      if (SameNoCase(longPath, path) || SameNoCase(shortPath, path)) {
        m_Position = i;
        device = Give(m_Devices[i]);
        return true;
      }
    }
    return false;
  }
  bool AddListener(ovnCRlxDeviceListener* listener) override {
    std::lock_guard<std::mutex> g(m_ListenerLock);
    listener->Upcount();
    m_Listeners.push_back(listener);
    return true;
  }
  void RemoveListener(ovnCRlxDeviceListener* listener) override {
    std::lock_guard<std::mutex> g(m_ListenerLock);
    for (auto it = m_Listeners.begin(); it != m_Listeners.end();) {
      if (*it == listener) {
        listener->Downcount();
        it = m_Listeners.erase(it);
      } else {
        ++it;
      }
    }
  }
  LRESULT WindowProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_DEVICECHANGE || !lParam) return 0;
    const auto* b = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
    if (b->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return 0;
    const ovnCStrWrap path(b->dbcc_name);
    if (wParam == DBT_DEVICEARRIVAL) Arrived(path, &b->dbcc_classguid);
    if (wParam == DBT_DEVICEREMOVECOMPLETE) Removed(path, &b->dbcc_classguid);
    return 1;
  }
  HWND GetWindow() override { return m_hWindow; }
  int PumpMessages(DWORD ms) override {
    int handled = 0;
    ce::PostedMessage m{};
    DWORD wait = ms;
    while (m_hWindow && ce::take_posted_message(m_hWindow, &m, wait)) {
      // Count only interface arrivals and removals; other notices (such as
      // the plain "devices changed" one) pass through unhandled.
      if (WindowProc(m.window, m.message, m.wParam, m.lParam) != 0) ++handled;
      wait = 0;  // then whatever else is queued
    }
    return handled;
  }

 private:
  static ovnCRlxDevice* Give(ovnCRlxDeviceImpl* d) {
    d->Upcount();
    return d;
  }
  // Under the device lock. An equal entry keeps its place.
  void Insert(ovnCRlxDeviceImpl* d) {
    size_t i = 0;
    for (; i < m_Devices.size(); ++i) {
      const int c = d->Compare(*m_Devices[i]);
      if (c == 0) {
        delete d;
        return;
      }
      if (c < 0) break;
    }
    d->Upcount();
    m_Devices.insert(m_Devices.begin() + static_cast<std::ptrdiff_t>(i), d);
  }
  void Enumerate() {
    std::lock_guard<std::mutex> g(m_DeviceLock);
    for (auto* d : m_Devices) d->Downcount();
    m_Devices.clear();
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_CLASS_KSD, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_CLASS_KSD, i, &data); ++i) {
      DWORD need = 0;
      SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &need, nullptr);
      std::vector<unsigned char> raw(need + sizeof(WCHAR));
      auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(raw.data());
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      if (!need || !SetupDiGetDeviceInterfaceDetailW(set, &data, detail, need, nullptr, nullptr))
        continue;
      if (std::char_traits<char16_t>::length(detail->DevicePath) > 256) continue;
      const ovnCStrWrap path(detail->DevicePath);
      Insert(new ovnCRlxDeviceImpl(path, m_Class));
    }
    SetupDiDestroyDeviceInfoList(set);
  }
  void Arrived(const char* path, const GUID* klass) {
    {
      std::lock_guard<std::mutex> g(m_DeviceLock);
      auto* d = new ovnCRlxDeviceImpl(path, *klass);
      const ovnCStrWrap longPath = d->GetLongPath();
      Insert(d);
      {
        std::lock_guard<std::mutex> l(m_ListenerLock);
        for (auto* listener : m_Listeners) listener->DeviceArrived(longPath, klass);
      }
      m_Position = 0;
    }
    SetEvent(m_hChange);
  }
  void Removed(const char* path, const GUID* klass) {
    {
      std::lock_guard<std::mutex> l(m_ListenerLock);
      for (auto* listener : m_Listeners) listener->DeviceRemoved(path, klass);
    }
    std::lock_guard<std::mutex> g(m_DeviceLock);
    for (auto it = m_Devices.begin(); it != m_Devices.end(); ++it) {
      if (SameNoCase((*it)->GetLongPath(), path)) {
        (*it)->Downcount();
        m_Devices.erase(it);
        break;
      }
    }
    m_Position = 0;
  }

  std::mutex m_ListenerLock;
  std::vector<ovnCRlxDeviceListener*> m_Listeners;
  HANDLE m_hChange;
  bool m_bStarted = false;
  std::mutex m_DeviceLock;
  std::vector<ovnCRlxDeviceImpl*> m_Devices;
  size_t m_Position = 0;
  HWND m_hWindow = nullptr;
  HDEVNOTIFY m_hNotify = nullptr;
  GUID m_Class{};
};

}  // namespace

ovnCRlxDeviceMgr* ovnCRlxDeviceMgrFx::GetInstance() {
  static ovnCRlxDeviceMgrImpl* instance = new ovnCRlxDeviceMgrImpl;
  return instance;
}
