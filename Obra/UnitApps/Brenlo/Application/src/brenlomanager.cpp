// The application manager: the engine manager's start and stop with what
// only the navigation application knows. The store recovery keeps the
// user's data: a store that does not open is renamed aside, never deleted,
// so it can still be looked at or restored.
#include "brenlo/brenlomanager.h"

#include <stdexcept>
#include <string>

#include "brenlo/brenloexception.h"
#include "ce/codepage.h"
#include "ce/files.h"
#include "ovnerrorlog.h"
#include "routes/routemanager.h"
#include "userdata/udscontext.h"
#include "userdata/udsexception.h"
#include "userdata/userlayoutfile.h"

#define POST(message) ovnErrorLogPost("brenlomanager", __LINE__, (message))

namespace {

std::u16string Wide(const char* text) {
  std::u16string out(std::char_traits<char>::length(text) + 1, u'\0');
  out.resize(ce_mbstowcs(out.data(), text, out.size()));
  return out;
}

std::string Narrow(const std::u16string& text) {
  std::string out(text.size() * 3 + 1, '\0');
  out.resize(ce_wcstombs(out.data(), text.c_str(), out.size()));
  return out;
}

bool Exists(const std::u16string& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

BrenloManager& BrenloManager::Instance() {
  static BrenloManager manager;
  return manager;
}

const UdsLimits& BrenloManager::Init(const WCHAR* iniPath) {
  UdsLimits& limits = *UdsLimits::Instance();
  if (IsInitialized()) return limits;

  SetUdsOpenHandler(this);
  const int32_t started = ovnCManager::Initialize(this, iniPath);
  SetUdsOpenHandler(nullptr);
  if (started == -1) throw std::runtime_error("Failed to initialize");
  if (m_mapStartup.afterStart) m_mapStartup.afterStart();

  if (CRouteManager::Instance()->Setup() != 0) {
    POST("Failed to initialize Route Manager");
    throw std::runtime_error("Failed to initialize Route Manager");
  }
  ReadProductVariant();
  limits.WP_GC = IniDecimal(GetIniValue("UDS_LIMITATIONS", "WP_GC"));
  limits.Trails = IniDecimal(GetIniValue("UDS_LIMITATIONS", "Trails"));
  limits.Routes = IniDecimal(GetIniValue("UDS_LIMITATIONS", "Routes"));
  limits.RoutePoints = IniDecimal(GetIniValue("UDS_LIMITATIONS", "RoutePoints"));
  return limits;
}

int32_t BrenloManager::Terminate() {
  if (IsInitialized()) {
    // The shut-down must reach the components and the platform even when
    // the store cannot be written: the failure is logged and we go on.
    try {
      FlushObjectStore();
    } catch (const ovnCUDSException& e) {
      POST((std::string("Failed to flush the object store: ") + e.what()).c_str());
    }
    if (UdsContextPtr* context = GetUDSContext()) ReleaseUDSContext(context);
  }
  return ovnCManager::Terminate(this);
}

int32_t BrenloManager::InitSarvik() {
  AppPaths::Instance()->Load();
  // Without a map database the engine still starts: the screens show the
  // empty map.
  if (m_mapStartup.atInitSarvik)
    m_mapStartup.atInitSarvik();
  else if (ovnCHoldaneManager::InitSarvik() != 0)
    POST("Failed to load map images");
  return 0;
}

int32_t BrenloManager::ChangeSarvikDB(const std::vector<std::string>& list) {
  std::vector<const char*> paths;
  for (const std::string& p : list) paths.push_back(p.c_str());
  // The components' threads hold handles of the running maps, which end
  // with them: they are parked while the maps change and fetch new handles
  // when they go on. Before the components started there is nobody to park.
  struct Parked {
    bool running = ovnCManager::IsInitialized();
    Parked() {
      if (running && ovnCManager::SuspendAll() != 0) POST("ChangeSarvikDB:Failed to Suspend");
    }
    ~Parked() {
      if (running && ovnCManager::ResumeAll() != 0) POST("ChangeSarvikDB:Failed to Resume");
    }
  } parked;
  const int32_t started = StartMapDatabase(paths.data(), static_cast<uint32_t>(paths.size()), true);
  if (started == OVN_MANAGER_RC_INI)
    throw std::runtime_error("Failed to create DB Manager instance");
  if (started != 0) {
    POST("ChangeSarvikDB:Failed to InitSarvik");
    throw CBrenloException("Failed to load map images");
  }
  return 0;
}

int32_t BrenloManager::LoadMapImageList(std::vector<std::string>& list) {
  ovnMapImageList_t images;
  GetMapImageFiles(images);
  list.clear();
  for (uint32_t i = 0; i < images.GetCount(); ++i) list.emplace_back(images.GetEntry(i));
  return static_cast<int32_t>(list.size());
}

void BrenloManager::ReadProductVariant() {
  SetProductVariant(ProductVariantOf(GetIniValue("VERSION", "ProductName")));
}

std::u16string BrenloManager::BackupNameFor(const std::u16string& path) {
  std::u16string name = path + u".bak";
  for (int32_t n = 1; Exists(name) && n < 1000; ++n)
    name = path + u".bak" + Wide(std::to_string(n).c_str());
  return name;
}

int32_t BrenloManager::OnOpenFailure(int32_t reason, int32_t status) {
  if (reason != 1) return 0;
  const char* catalog = GetIniValue("UDS", "DBCatalog");
  if (catalog[0] == 0) return 0;
  // A device without a user store: the application's layout goes where
  // [UDS] names it, and the open makes the store.
  bool written = false;
  if (!WriteMissingUserLayout(Wide(catalog), Wide(GetIniValue("UDS", "DBSchema")), &written)) {
    POST("The user store's layout could not be written");
    return 0;
  }
  if (written) {
    POST("User store layout written; the store starts empty");
    return 2;
  }
  std::u16string path = Wide(catalog);
  EnsureTrailingBackslash(path);
  path += Wide(GetIniValue("UDS", "DBName"));
  if (!Exists(path)) return 0;
  const std::u16string backup = BackupNameFor(path);
  if (!MoveFileW(path.c_str(), backup.c_str())) {
    POST(("Object store " + Narrow(path) + " did not open and could not be set aside").c_str());
    return 0;
  }
  POST(("Object store did not open (status " + std::to_string(status) + "); kept as " +
        Narrow(backup))
           .c_str());
  return 2;
}

void FlushObjectStore() {
  UdsContextPtr* context = ovnCHoldaneManager::GetUDSContext();
  if (context == nullptr) return;
  const int32_t status = context->Flush();
  ovnCHoldaneManager::ReleaseUDSContext(context);
  UdsThrowIfFailed(status);
}
