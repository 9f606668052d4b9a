// The Plug and Play store in the PC's hive, the device installation calls
// over it, the node status, the update-driver call and the service manager.
#include <ce/files.h>
#include <ce/registry.h>
#include <ce/utf.h>
#include <ce/wstr.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ce/cfgmgr.h"
#include "ce/newdev.h"
#include "ce/pnpstore.h"
#include "ce/winsvc.h"
#include "setupapi_internal.h"

namespace {

using pcsetup::Device;
using pcsetup::Driver;
using pcsetup::Set;

constexpr const char16_t* kInfFolder = u"C:\\Windows\\INF";
constexpr const char16_t* kDriversFolder = u"C:\\Windows\\System32\\drivers";

// A name that is one registry key component.
bool OneComponent(const std::u16string& s) {
  return !s.empty() && s.size() <= CE_REG_MAX_KEY_NAME && s.find(u'\\') == std::u16string::npos;
}

// "USB\VID_1234&PID_5678": components without empty ones.
bool GoodHardwareId(const std::u16string& s) {
  if (s.empty() || s.size() >= 200 || s.front() == u'\\' || s.back() == u'\\') return false;
  return s.find(u"\\\\") == std::u16string::npos;
}

std::u16string NodeKey(const std::u16string& hardware, const std::u16string& instance) {
  return std::u16string(ce::kPnpEnumKey) + u"\\" + hardware + u"\\" + instance;
}

// Another process may have rewritten the hive since this one read it.
void Fresh() { ce::registry_reload(); }

std::u16string Text(HKEY key, const char16_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size < 2)
    return {};
  std::u16string s(size / 2, u'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(s.data()), &size) !=
      ERROR_SUCCESS)
    return {};
  s.resize(ce_wcsnlen(s.c_str(), size / 2));
  return s;
}

bool SetText(HKEY key, const char16_t* name, const std::u16string& v, DWORD type = REG_SZ) {
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(v.c_str()),
                        static_cast<DWORD>((v.size() + 1) * 2)) == ERROR_SUCCESS;
}

bool SetDword(HKEY key, const char16_t* name, DWORD v) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) ==
         ERROR_SUCCESS;
}

template <typename T>
bool Number(HKEY key, const char16_t* name, T& out) {
  DWORD type = 0, size = sizeof(T);
  T v{};
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) !=
          ERROR_SUCCESS ||
      size != sizeof(T))
    return false;
  out = v;
  return true;
}

// An open key that closes itself.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
  bool Open(const std::u16string& path) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS;
  }
  bool Create(const std::u16string& path) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &h, nullptr) == ERROR_SUCCESS;
  }
};

// The service's image path, "" when it is not entered.
std::u16string ServiceImage(const std::u16string& service) {
  if (!OneComponent(service)) return {};
  Key k;
  if (!k.Open(std::u16string(ce::kPnpServicesKey) + u"\\" + service)) return {};
  return Text(k.h, u"ImagePath");
}

std::mutex g_nodesLock;
std::vector<std::pair<std::u16string, std::u16string>> g_nodes;

bool NodeById(DWORD id, std::u16string& hardware, std::u16string& instance) {
  std::lock_guard lk(g_nodesLock);
  if (id == 0 || id > g_nodes.size()) return false;
  hardware = g_nodes[id - 1].first;
  instance = g_nodes[id - 1].second;
  return true;
}

Device* DeviceOf(HDEVINFO set, PSP_DEVINFO_DATA data) {
  auto* s = static_cast<Set*>(set);
  if (!s || set == INVALID_HANDLE_VALUE || !s->devicesSet || !data ||
      data->Reserved >= s->devices.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &s->devices[data->Reserved];
}

// "mm/dd/yyyy,a.b.c.d" of [Version] DriverVer: four 16-bit words.
uint64_t DriverVer(HINF inf) {
  INFCONTEXT c;
  if (!SetupFindFirstLineW(inf, u"Version", u"DriverVer", &c)) return 0;
  WCHAR text[64];
  if (!SetupGetStringFieldW(&c, 2, text, 64, nullptr)) return 0;
  uint64_t v = 0;
  int words = 0;
  uint32_t word = 0;
  for (const WCHAR* p = text;; ++p) {
    if (*p >= u'0' && *p <= u'9') {
      word = word * 10 + static_cast<uint32_t>(*p - u'0');
      if (word > 0xFFFF) return 0;
    } else if (*p == u'.' || *p == 0) {
      v = (v << 16) | word;
      word = 0;
      ++words;
      if (*p == 0 || words == 4) break;
    } else {
      return 0;
    }
  }
  return v << (16 * (4 - words));
}

std::u16string FieldOf(INFCONTEXT* c, DWORD field) {
  DWORD need = 0;
  if (!SetupGetStringFieldW(c, field, nullptr, 0, &need) || need == 0 ||
      need > MAX_INF_STRING_LENGTH)
    return {};
  std::u16string s(need, u'\0');
  if (!SetupGetStringFieldW(c, field, s.data(), need, nullptr)) return {};
  s.resize(need - 1);
  return s;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// The models of an INF that name the hardware identifier.
void ModelsFor(const std::u16string& infPath, const std::u16string& hardware,
               std::vector<Driver>& out) {
  HINF inf = SetupOpenInfFileW(infPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return;
  const uint64_t version = DriverVer(inf);
  INFCONTEXT m;
  for (bool ok = SetupFindFirstLineW(inf, u"Manufacturer", nullptr, &m); ok;
       ok = SetupFindNextLine(&m, &m)) {
    const std::u16string maker = FieldOf(&m, 0);
    const std::u16string base = FieldOf(&m, 1);
    if (base.empty()) continue;
    std::u16string models = base;
    for (DWORD f = 2;; ++f) {
      DWORD need = 0;
      if (!SetupGetStringFieldW(&m, f, nullptr, 0, &need)) break;
      const std::u16string d = FieldOf(&m, f);
      if (SameText(d, u"NTamd64") || SameText(d, u"NT")) {
        models = base + u"." + d;
        if (SameText(d, u"NTamd64")) break;
      }
    }
    INFCONTEXT l;
    for (bool more = SetupFindFirstLineW(inf, models.c_str(), nullptr, &l); more;
         more = SetupFindNextLine(&l, &l)) {
      for (DWORD f = 2;; ++f) {
        DWORD need = 0;
        if (!SetupGetStringFieldW(&l, f, nullptr, 0, &need)) break;
        if (!SameText(FieldOf(&l, f), hardware)) continue;
        out.push_back({infPath, FieldOf(&l, 1), FieldOf(&l, 0), maker, version});
        break;
      }
    }
  }
  SetupCloseInfFile(inf);
}

std::vector<std::u16string> InstalledInfs() {
  std::vector<std::u16string> out;
  std::string host;
  if (!ce::resolve_device_path(kInfFolder, host)) return out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(host, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.size() > 4 &&
        _wcsicmp(ce::from_utf8(name.substr(name.size() - 4)).c_str(), u".inf") == 0)
      out.push_back(std::u16string(kInfFolder) + u"\\" + ce::from_utf8(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::u16string FolderOf(const std::u16string& path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

bool MakeFolders(const std::u16string& folder) {
  std::string host;
  if (!ce::resolve_device_path(folder.c_str(), host)) return false;
  std::error_code ec;
  std::filesystem::create_directories(host, ec);
  return !ec;
}

// Installs the driver of an INF's install section on one node: the
// service's binary copied, the service entered, the node given it.
bool Install(const Driver& d, const Device& dev, const char16_t* how) {
  HINF inf = SetupOpenInfFileW(d.inf.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return false;
  WCHAR actual[LINE_LEN];
  std::u16string service, binary;
  if (SetupDiGetActualSectionToInstallW(inf, d.section.c_str(), actual, LINE_LEN, nullptr,
                                        nullptr)) {
    const std::u16string services = std::u16string(actual) + u".Services";
    INFCONTEXT c;
    if (SetupFindFirstLineW(inf, services.c_str(), u"AddService", &c)) {
      service = FieldOf(&c, 1);
      const std::u16string serviceSection = FieldOf(&c, 3);
      INFCONTEXT b;
      if (SetupFindFirstLineW(inf, serviceSection.c_str(), u"ServiceBinary", &b))
        binary = FieldOf(&b, 1);
    }
  }
  const std::u16string file = binary.substr(binary.find_last_of(u"\\/") + 1);
  if (!OneComponent(service) || file.empty() || file == u"." || file == u"..") {
    SetupCloseInfFile(inf);
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  WCHAR sub[MAX_PATH];
  std::u16string source = FolderOf(d.inf);
  if (SetupGetSourceFileLocationW(inf, nullptr, file.c_str(), nullptr, sub, MAX_PATH, nullptr) &&
      sub[0])
    source += std::u16string(sub) + u"\\";
  source += file;
  SetupCloseInfFile(inf);
  const std::u16string target = std::u16string(kDriversFolder) + u"\\" + file;
  if (!MakeFolders(kDriversFolder) || !CopyFileW(source.c_str(), target.c_str(), FALSE))
    return false;
  Key s, n;
  if (!s.Create(std::u16string(ce::kPnpServicesKey) + u"\\" + service) ||
      !SetText(s.h, u"ImagePath", u"System32\\drivers\\" + file, REG_EXPAND_SZ) ||
      !SetDword(s.h, u"Type", SERVICE_KERNEL_DRIVER) ||
      !SetDword(s.h, u"Start", SERVICE_DEMAND_START) ||
      !n.Create(NodeKey(dev.hardware, dev.instance)) || !SetText(n.h, u"Service", service) ||
      !SetText(n.h, u"InfPath", d.inf) || !SetText(n.h, u"DriverDesc", d.description) ||
      RegSetValueExW(n.h, u"DriverVersion", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&d.version),
                     8) != ERROR_SUCCESS ||
      !SetText(n.h, u"LastInstall", how)) {
    SetLastError(ERROR_CANTWRITE);
    return false;
  }
  return true;
}

std::string ReadHost(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The INF among the installed ones, as "oem<n>.inf" unless one has its bytes.
bool KeepInf(const std::u16string& infPath) {
  std::string from;
  if (!ce::resolve_device_path(infPath.c_str(), from) || !MakeFolders(kInfFolder)) return false;
  const std::string bytes = ReadHost(from);
  for (const std::u16string& have : InstalledInfs()) {
    std::string host;
    if (ce::resolve_device_path(have.c_str(), host) && ReadHost(host) == bytes) return true;
  }
  for (int n = 0; n < 10000; ++n) {
    const std::u16string name =
        std::u16string(kInfFolder) + u"\\oem" + ce::from_utf8(std::to_string(n)) + u".inf";
    std::string host;
    if (!ce::resolve_device_path(name.c_str(), host)) return false;
    std::error_code ec;
    if (std::filesystem::exists(host, ec)) continue;
    return CopyFileW(infPath.c_str(), name.c_str(), TRUE) != FALSE;
  }
  return false;
}

// A manager or a service handle.
struct ScHandle {
  bool manager = false;
  std::u16string name, image;
};

}  // namespace

namespace pcsetup {

bool StoreDevices(const std::u16string& hardware, std::vector<Device>& out) {
  if (!GoodHardwareId(hardware)) return false;
  Fresh();
  Key k;
  if (!k.Open(std::u16string(ce::kPnpEnumKey) + u"\\" + hardware)) return true;
  const std::u16string canonical = hardware;
  for (DWORD i = 0;; ++i) {
    WCHAR name[CE_REG_MAX_KEY_NAME + 1];
    DWORD chars = CE_REG_MAX_KEY_NAME + 1;
    if (RegEnumKeyExW(k.h, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    Key node;
    DWORD present = 0;
    if (!node.Open(NodeKey(hardware, name)) || !Number(node.h, u"Present", present) || !present)
      continue;
    std::u16string id = Text(node.h, u"HardwareID");
    out.push_back({id.empty() ? canonical : id, name, {}, -1});
  }
  return true;
}

DWORD NodeOf(const std::u16string& hardware, const std::u16string& instance) {
  std::lock_guard lk(g_nodesLock);
  for (size_t i = 0; i < g_nodes.size(); ++i)
    if (SameText(g_nodes[i].first, hardware) && SameText(g_nodes[i].second, instance))
      return static_cast<DWORD>(i + 1);
  g_nodes.emplace_back(hardware, instance);
  return static_cast<DWORD>(g_nodes.size());
}

}  // namespace pcsetup

namespace ce {

bool pnp_add_device(const std::u16string& hardware, const std::u16string& instance) {
  if (!GoodHardwareId(hardware) || !OneComponent(instance)) return false;
  Fresh();
  Key n;
  return n.Create(NodeKey(hardware, instance)) && SetText(n.h, u"HardwareID", hardware) &&
         SetDword(n.h, u"Present", 1);
}

void pnp_set_present(const std::u16string& hardware, const std::u16string& instance, bool present) {
  if (!GoodHardwareId(hardware) || !OneComponent(instance)) return;
  Fresh();
  Key n;
  if (n.Open(NodeKey(hardware, instance))) SetDword(n.h, u"Present", present ? 1 : 0);
}

bool pnp_set_driver(const std::u16string& hardware, const std::u16string& instance,
                    const std::u16string& service, const std::u16string& imagePath) {
  if (!GoodHardwareId(hardware) || !OneComponent(instance) || !OneComponent(service)) return false;
  Fresh();
  Key s, n;
  return s.Create(std::u16string(kPnpServicesKey) + u"\\" + service) &&
         SetText(s.h, u"ImagePath", imagePath, REG_EXPAND_SZ) &&
         SetDword(s.h, u"Type", SERVICE_KERNEL_DRIVER) && n.Open(NodeKey(hardware, instance)) &&
         SetText(n.h, u"Service", service);
}

std::u16string pnp_node_text(const std::u16string& hardware, const std::u16string& instance,
                             const std::u16string& value) {
  if (!GoodHardwareId(hardware) || !OneComponent(instance)) return {};
  Fresh();
  Key n;
  return n.Open(NodeKey(hardware, instance)) ? Text(n.h, value.c_str()) : std::u16string();
}

}  // namespace ce

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property,
                                       DWORD* dataType, BYTE* buffer, DWORD bufferBytes,
                                       DWORD* required) {
  Device* d = DeviceOf(set, data);
  if (!d) return FALSE;
  std::u16string value;
  DWORD type = REG_SZ;
  if (property == SPDRP_SERVICE) {
    if (ce::pnp_store_on()) {
      Key n;
      if (n.Open(NodeKey(d->hardware, d->instance))) value = Text(n.h, u"Service");
    }
  } else if (property == SPDRP_HARDWAREID) {
    value = d->hardware + std::u16string(1, u'\0');
    type = REG_MULTI_SZ;
  }
  if (value.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const DWORD need = static_cast<DWORD>((value.size() + 1) * 2);
  if (required) *required = need;
  if (dataType) *dataType = type;
  if (!buffer || bufferBytes < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, value.c_str(), need);
  return TRUE;
}

BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO set, PSP_DEVINFO_DATA data, WCHAR* buffer, DWORD chars,
                                 DWORD* required) {
  Device* d = DeviceOf(set, data);
  if (!d) return FALSE;
  const std::u16string id = d->hardware + u"\\" + d->instance;
  const DWORD need = static_cast<DWORD>(id.size() + 1);
  if (required) *required = need;
  if (!buffer || chars < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, id.c_str(), need * 2);
  return TRUE;
}

BOOL SetupDiBuildDriverInfoList(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD type) {
  Device* d = DeviceOf(set, data);
  if (!d) return FALSE;
  if (type != SPDIT_COMPATDRIVER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  d->drivers.clear();
  d->selected = -1;
  for (const std::u16string& inf : InstalledInfs()) ModelsFor(inf, d->hardware, d->drivers);
  return TRUE;
}

BOOL SetupDiSelectBestCompatDrv(HDEVINFO set, PSP_DEVINFO_DATA data) {
  Device* d = DeviceOf(set, data);
  if (!d) return FALSE;
  if (d->drivers.empty()) {
    SetLastError(ERROR_NO_COMPAT_DRIVERS);
    return FALSE;
  }
  int best = 0;
  for (size_t i = 1; i < d->drivers.size(); ++i)
    if (d->drivers[i].version > d->drivers[static_cast<size_t>(best)].version)
      best = static_cast<int>(i);
  d->selected = best;
  return TRUE;
}

BOOL SetupDiGetSelectedDriverW(HDEVINFO set, PSP_DEVINFO_DATA data, PSP_DRVINFO_DATA_W out) {
  Device* d = DeviceOf(set, data);
  if (!d) return FALSE;
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (d->selected < 0) {
    SetLastError(ERROR_NO_DRIVER_SELECTED);
    return FALSE;
  }
  const Driver& drv = d->drivers[static_cast<size_t>(d->selected)];
  std::memset(out, 0, sizeof *out);
  out->cbSize = sizeof *out;
  out->DriverType = SPDIT_COMPATDRIVER;
  auto put = [](WCHAR* to, const std::u16string& s) {
    const size_t n = std::min<size_t>(s.size(), LINE_LEN - 1);
    std::memcpy(to, s.data(), n * 2);
    to[n] = 0;
  };
  put(out->Description, drv.description);
  put(out->MfgName, drv.maker);
  put(out->ProviderName, drv.maker);
  out->DriverVersion = drv.version;
  return TRUE;
}

BOOL SetupDiCallClassInstaller(DWORD function, HDEVINFO set, PSP_DEVINFO_DATA data) {
  Device* d = DeviceOf(set, data);
  if (!d) return FALSE;
  if (function != DIF_INSTALLDEVICE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (d->selected < 0) {
    SetLastError(ERROR_NO_DRIVER_SELECTED);
    return FALSE;
  }
  return Install(d->drivers[static_cast<size_t>(d->selected)], *d, u"install-device");
}

CONFIGRET CM_Get_DevNode_Status(DWORD* status, DWORD* problem, DEVINST node, DWORD) {
  if (!status || !problem) return CR_INVALID_POINTER;
  std::u16string hardware, instance;
  if (!NodeById(node, hardware, instance)) return CR_INVALID_DEVNODE;
  Key n;
  DWORD present = 0;
  if (!n.Open(NodeKey(hardware, instance)) || !Number(n.h, u"Present", present) || !present)
    return CR_NO_SUCH_DEVNODE;
  if (!ServiceImage(Text(n.h, u"Service")).empty()) {
    *status = DN_DRIVER_LOADED | DN_STARTED;
    *problem = 0;
  } else {
    *status = DN_HAS_PROBLEM;
    *problem = CM_PROB_FAILED_INSTALL;
  }
  return CR_SUCCESS;
}

BOOL UpdateDriverForPlugAndPlayDevicesW(HWND, LPCWSTR hardwareId, LPCWSTR infPath, DWORD flags,
                                        BOOL* reboot) {
  if (reboot) *reboot = FALSE;
  if (!hardwareId || !infPath || !GoodHardwareId(hardwareId)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host;
  std::error_code ec;
  if (!ce::resolve_device_path(infPath, host) || !std::filesystem::is_regular_file(host, ec)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<Driver> models;
  ModelsFor(infPath, hardwareId, models);
  if (models.empty()) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
  }
  std::vector<Device> devices;
  if (!pcsetup::StoreDevices(hardwareId, devices) || devices.empty()) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  if (!KeepInf(infPath)) return FALSE;
  for (const Device& dev : devices) {
    Key n;
    uint64_t have = 0;
    if (!(flags & INSTALLFLAG_FORCE) && n.Open(NodeKey(dev.hardware, dev.instance)) &&
        Number(n.h, u"DriverVersion", have) && have >= models.front().version &&
        !ServiceImage(Text(n.h, u"Service")).empty())
      continue;
    if (!Install(models.front(), dev, u"update-driver")) return FALSE;
  }
  return TRUE;
}

SC_HANDLE OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD) {
  if (machine && *machine) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (database && _wcsicmp(database, SERVICES_ACTIVE_DATABASEW) != 0) {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  Fresh();
  return new ScHandle{true, {}, {}};
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD) {
  if (!manager || !static_cast<ScHandle*>(manager)->manager || !name) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!OneComponent(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  const std::u16string image = ServiceImage(name);
  if (image.empty()) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return new ScHandle{false, name, image};
}

BOOL QueryServiceConfigW(SC_HANDLE handle, LPQUERY_SERVICE_CONFIGW config, DWORD bytes,
                         DWORD* needed) {
  auto* s = static_cast<ScHandle*>(handle);
  if (!s || s->manager || !needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The record, the image path, one shared empty text.
  const DWORD need = static_cast<DWORD>(sizeof(QUERY_SERVICE_CONFIGW) + (s->image.size() + 2) * 2);
  *needed = need;
  if (!config || bytes < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* text = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(config) + sizeof *config);
  std::memcpy(text, s->image.c_str(), (s->image.size() + 1) * 2);
  WCHAR* empty = text + s->image.size() + 1;
  *empty = 0;
  config->dwServiceType = SERVICE_KERNEL_DRIVER;
  config->dwStartType = SERVICE_DEMAND_START;
  config->dwErrorControl = SERVICE_ERROR_NORMAL;
  config->lpBinaryPathName = text;
  config->lpLoadOrderGroup = empty;
  config->dwTagId = 0;
  config->lpDependencies = empty;
  config->lpServiceStartName = empty;
  config->lpDisplayName = empty;
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<ScHandle*>(handle);
  return TRUE;
}
