// Engine manager; see ovnmanager.h.
#include "ovnmanager.h"

#include <cstring>
#include <new>

#include "ovndefaultsettingsmgr.h"
#include "ovnerrorlog.h"

// Drives start-up and shut-down and routes requests to the component that owns a data ID.
// Initialize goes through its steps in order and stops at the first failure, leaving what was made
// for a retry or for Terminate. The lookups walk the component table, which ends at key 0. The ini
// file, the defaults manager and the running flag are shared by the whole process.
#define POST(message) ovnErrorLogPost("ovnmanager", __LINE__, (message))

namespace {
uint8_t g_bInitialized = 0;
ovnCIniFile* g_pIni = nullptr;
ovnCDefaultSettingsMgr* g_pDefaults = nullptr;
}  // namespace

int32_t ovnCManager::Initialize(ovnCManager* manager, const WCHAR* iniPath) {
  // A second call on a running engine ignores both arguments.
  if (g_bInitialized != 0) return 0;
  if (manager == nullptr) return -1;
  // A defaults manager left by a failed start is used again.
  if (g_pDefaults == nullptr) {
    g_pDefaults = new (std::nothrow) ovnCDefaultSettingsMgr();
    if (g_pDefaults == nullptr) return -1;
    ovnSetDefaultSettingsMgr(g_pDefaults);
  }
  // Without a path, the ini file, the error log and the settings path are skipped, and the
  // platform starts with whatever GetIniValue returns.
  if (iniPath != nullptr) {
    // The 302 for an unreadable ini file becomes -1 here.
    if (InitialIniFileHandle(iniPath) != 0) {
      POST("Failed to Initialize ini file.");
      return -1;
    }
    if (g_pDefaults->Init(g_pIni) != 0) {
      POST("Failed to Initialize Default Save settings Manager");
      return -1;
    }
    // Needs the ini file just loaded, and comes before the component's Init in
    // InitializeComponents.
    if (manager->OnSetSavedSettingsPath(0) != 0) {
      POST("Failed to Set path to saved setting component.");
      return -1;
    }
  }
  if (manager->InitPlatform(iniPath) != 0) {
    POST("Failed to Inital Platform.");
    return -1;
  }
  // Set before the components' Init, so that they can already use accessors that test
  // IsInitialized.
  g_bInitialized = 1;
  if (InitializeComponents(manager, iniPath) != 0) {
    POST("Failed to Set path to InitializeComponents.");
    // Not a running engine: a retry must start it again.
    g_bInitialized = 0;
    return -1;
  }
  const int32_t rc = manager->Configuration();
  if (rc != 0) {
    POST("Failed to Configuration.");
    g_bInitialized = 0;
    return rc;
  }
  return 0;
}

int32_t ovnCManager::InitialIniFileHandle(const WCHAR* iniPath) {
  if (iniPath == nullptr) return -1;
  delete g_pIni;
  g_pIni = new (std::nothrow) ovnCIniFile(iniPath);
  // After a failed load the object stays in g_pIni until the next call or Terminate deletes it.
  if (g_pIni == nullptr || g_pIni->Load() != 0) return OVN_MANAGER_RC_INI;
  const char* folder = g_pIni->GetValue("SYSTEM_CONFIG", "ERROR_LOG");
  const size_t n = std::strlen(folder);
  char* buffer = new (std::nothrow) char[n + 3];
  if (buffer == nullptr) {
    POST("ErrorLogFilePath is NULL in ovnCManager::InitialIniFileHandle.");
    return -1;  // the error log would not start: a failure, not a success
  }
  std::memcpy(buffer, folder, n + 1);
  // "\LOG" has n = 4: the backslash goes to index 4 and the zero to index 5, within the 7 bytes. A
  // folder that ends in a backslash and an empty text stay unchanged.
  if (n > 0 && buffer[n - 1] != '\\') {
    buffer[n] = '\\';
    buffer[n + 1] = 0;
  }
  const int32_t rc = ovnErrorLogInit(buffer, OVN_ERROR_LOG_LIMIT);
  delete[] buffer;
  return rc != 0 ? -1 : 0;
}

int32_t ovnCManager::InitializeComponents(ovnCManager* manager, const WCHAR* /*iniPath*/) {
  if (g_pComponentTable == nullptr) return 0;
  int32_t result = 0;
  for (ovnComponentEntry_t* e = g_pComponentTable; e->m_nKey != 0 && e->m_pComponent != nullptr;
       ++e) {
    // A failed Init does not stop the loop: the remaining components are still started, and the
    // result is -1 at the end.
    if (e->m_pComponent->Init() == 0) continue;
    if (e->m_nKey == OVN_SAVED_SETTINGS_KEY) {
      POST("Saved Settings Failed to Init, deleting settings files");
      // The settings file is deleted and Init tried once more, so a file it cannot read costs the
      // saved settings but not the start.
      if (manager != nullptr) manager->OnSetSavedSettingsPath(1);
      if (e->m_pComponent->Init() == 0) continue;
    }
    result = -1;
  }
  return result;
}

int32_t ovnCManager::Terminate(ovnCManager* manager) {
  ovnBCComponent* savedSettings = nullptr;
  if (g_pComponentTable != nullptr) {
    for (ovnComponentEntry_t* e = g_pComponentTable; e->m_nKey != 0; ++e) {
      if (e->m_pComponent == nullptr) continue;
      if (e->m_nKey == OVN_SAVED_SETTINGS_KEY) {
        savedSettings = e->m_pComponent;
      } else {
        delete e->m_pComponent;
      }
      // Lookups and a second Terminate then find null. A new start needs the table filled again.
      e->m_pComponent = nullptr;
    }
  }
  delete savedSettings;
  // The platform stops while the ini file still exists; the defaults manager is detached before it
  // is deleted.
  const int32_t rc = manager != nullptr ? manager->TerminatePlatform() : 0;
  ovnSetDefaultSettingsMgr(nullptr);
  delete g_pDefaults;
  g_pDefaults = nullptr;
  delete g_pIni;
  g_pIni = nullptr;
  g_bInitialized = 0;
  return rc;
}

ovnBCComponent* ovnCManager::GetComponent(ovnDataID_t id) {
  if (g_pComponentTable == nullptr) return nullptr;
  for (ovnComponentEntry_t* e = g_pComponentTable; e->m_nKey != 0; ++e) {
    if (e->m_nKey == id) return e->m_pComponent;
  }
  // 0x0D000012 without an entry of its own goes to 0x0D000000, the saved settings. The separate
  // second pass lets an exact key win even when it stands later in the table. An ID with a zero
  // top byte has no owner.
  const uint32_t owner = id & 0xFF000000u;
  for (ovnComponentEntry_t* e = g_pComponentTable; e->m_nKey != 0; ++e) {
    if (e->m_nKey == owner) return e->m_pComponent;
  }
  return nullptr;
}

int32_t ovnCManager::DoAction(ovnDataID_t id, ovnCData<>* data) {
  if (data == nullptr) return -1;
  // A differing id overrides the data's own ID for routing. If nobody owns it, the data goes to
  // the owner of its own ID after a message.
  if (id != data->GetDataID()) {
    if (ovnBCComponent* owner = GetComponent(id)) {
      owner->DoAction(data);
      return 0;
    }
    POST("DataIDs do not match");
  }
  return SetData(data);
}

int32_t ovnCManager::SetData(ovnCData<>* data) {
  if (data == nullptr) return -1;
  ovnBCComponent* owner = GetComponent(data->GetDataID());
  if (owner == nullptr) return -1;
  // The component's result is dropped: 0 means delivered, not successful. GetData does pass the
  // result on.
  owner->DoAction(data);
  return 0;
}

int32_t ovnCManager::GetData(ovnCData<>* data) {
  if (data == nullptr) return -1;
  ovnBCComponent* owner = GetComponent(data->GetDataID());
  if (owner == nullptr) return -1;
  return owner->GetData(data);
}

int32_t ovnCManager::DataReady(ovnDataID_t id) {
  ovnBCComponent* owner = GetComponent(id);
  return owner != nullptr ? owner->DataReady(id) : -1;
}

int32_t ovnCManager::SuspendAll() {
  if (g_pComponentTable == nullptr) return 0;
  int32_t result = 0;
  for (ovnComponentEntry_t* e = g_pComponentTable; e->m_nKey != 0 && e->m_pComponent != nullptr;
       ++e) {
    // Only -1 is a failure here, while ResumeAll counts any non-zero result. Both go on to the
    // remaining components after a failure.
    if (e->m_pComponent->SuspendComponent() == -1) {
      POST("Component Suspend Failure");
      result = -1;
    }
  }
  return result;
}

int32_t ovnCManager::ResumeAll() {
  if (g_pComponentTable == nullptr) return 0;
  int32_t result = 0;
  for (ovnComponentEntry_t* e = g_pComponentTable; e->m_nKey != 0 && e->m_pComponent != nullptr;
       ++e) {
    if (e->m_pComponent->ResumeComponent() != 0) result = -1;
  }
  return result;
}

const char* ovnCManager::GetIniValue(const char* section, const char* key) {
  if (g_pIni == nullptr || section == nullptr || key == nullptr) return "";
  return g_pIni->GetValue(section, key);
}

ovnCIniFile* ovnCManager::GetIniFile() { return g_pIni; }

bool ovnCManager::IsInitialized() { return g_bInitialized != 0; }
