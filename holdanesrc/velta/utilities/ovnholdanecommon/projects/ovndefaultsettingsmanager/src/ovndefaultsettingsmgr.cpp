// Default settings manager; see ovndefaultsettingsmgr.h.
#include "ovndefaultsettingsmgr.h"

#include <atomic>
#include <cstring>

#include "ce/codepage.h"
#include "ovnerrorlog.h"

// Looks up a default setting by number and hands back a pointer to a blob, its source chosen by
// which files were opened at start-up. Init resolves two ini keys through OpenFile and marks the
// manager ready; GetDefault then asks the opened files and otherwise serialises a built-in value
// into m_BuiltIn. Other code reaches the manager through one atomic pointer, and
// ovnGetDefaultSetting refuses to answer until Init has succeeded.
#define POST(message) ovnErrorLogPost("ovndefaultsettingsmanager", __LINE__, (message))

namespace {
std::atomic<ovnCDefaultSettingsMgr*> g_manager{nullptr};

struct BuiltInInt {
  uint32_t id;
  int32_t value;
};
// Each number must appear once: the lookup does not stop at a match, so a duplicate would append a
// second four bytes to the answer.
const BuiltInInt kIntegers[] = {
    {0x0D000007u, -8},  {0x0D000100u, 0},  {0x0D000200u, 0}, {0x0D000300u, 0}, {0x0D000400u, 0},
    {0x0D000500u, 100}, {0x0D000600u, 20}, {0x0D000700u, 0}, {0x0D000800u, 1}, {0x0D000900u, 2},
    {0x0D001000u, 0},   {0x0D001600u, 0},  {0x0D002000u, 2},
};
}  // namespace

int32_t ovnSavedPositionData_t::Serialize(ovnCSerialStream& stream) const {
  // Latitude goes out first although longitude is declared first; 3 x 8 + 2 + 3 x 4 gives the 38
  // bytes.
  stream << m_dLatitude << m_dLongitude << m_dThird << m_nWord;
  for (uint32_t w : m_nWords) stream << w;
  return 0;
}

int32_t ovnSavedPositionData_t::Deserialize(ovnCSerialStream& stream) {
  // Reads into a copy so that a short stream leaves the object unchanged.
  ovnSavedPositionData_t fresh;
  stream >> fresh.m_dLatitude >> fresh.m_dLongitude >> fresh.m_dThird >> fresh.m_nWord;
  for (uint32_t& w : fresh.m_nWords) stream >> w;
  if (stream.IsFailed()) return -1;
  *this = fresh;
  return 0;
}

int32_t ovnSetting5001Data_t::Serialize(ovnCSerialStream& stream) const {
  for (int i = 0; i < 7; ++i) stream << m_nFields[i];
  // Index 7 is skipped, so the form is 7 x 4 + 4 + 1 = 33 bytes.
  stream << m_nFields[8] << m_nByte;
  return 0;
}

int32_t ovnSetting5001Data_t::Deserialize(ovnCSerialStream& stream) {
  // Starts from the current values because index 7 is not in the stream and must survive the
  // assignment below.
  ovnSetting5001Data_t fresh = *this;
  for (int i = 0; i < 7; ++i) stream >> fresh.m_nFields[i];
  stream >> fresh.m_nFields[8] >> fresh.m_nByte;
  if (stream.IsFailed()) return -1;
  *this = fresh;
  return 0;
}

ovnCDefaultSettingsMgr::~ovnCDefaultSettingsMgr() {
  delete m_pDefaults;
  delete m_pCustom;
  // The exchange clears the global pointer only if it still names this manager; it needs a
  // modifiable local, since a mismatch overwrites it.
  ovnCDefaultSettingsMgr* self = this;
  g_manager.compare_exchange_strong(self, nullptr);
}

int32_t ovnCDefaultSettingsMgr::OpenFile(const ovnCIniFile* ini, const char* key,
                                         ovnCSavedSettingsUtility** file) {
  const char* text = ini->GetValue("SAVEDSETTINGS", key);
  WCHAR path[OVN_DEFAULTS_MAX_PATH + 1] = {};
  const size_t n = ce_mbstowcs(path, text != nullptr ? text : "", OVN_DEFAULTS_MAX_PATH);
  if (n == static_cast<size_t>(-1)) return -1;
  // A full buffer counts as too long, so the longest accepted path is 259 characters.
  if (n >= OVN_DEFAULTS_MAX_PATH) {
    POST("DefaultSettingsMgr: Path is too long");
    return -1;
  }
  path[n] = 0;
  // An unset key is not an error: *file keeps its value, null on a first Init, which GetDefault
  // takes as not configured.
  if (n == 0) {
    POST("DefaultSettingsMgr: Path to default settings file is not specified");
    return 0;
  }
  delete *file;
  *file = new ovnCSavedSettingsUtility(path, true);
  return (*file)->Load();
}

int32_t ovnCDefaultSettingsMgr::Init(const ovnCIniFile* ini) {
  if (ini == nullptr) return -1;
  // Only -1 stops start-up here; another load code from the defaults file is let through, unlike
  // one from the custom file.
  if (OpenFile(ini, "DefaultFile", &m_pDefaults) == -1) {
    POST("DefaultSettingsMgr: Default settings file init failed");
    return -1;
  }
  const int32_t rc = OpenFile(ini, "CustomDefFile", &m_pCustom);
  if (rc == -1) {
    POST("DefaultSettingsMgr: Custom Default settings file init failed");
    return -1;
  }
  if (rc == 0) m_bInitialised = 1;
  return rc;
}

int32_t ovnCDefaultSettingsMgr::GetDefault(uint32_t id, ovnDataBlob** value) {
  if (value == nullptr) return -1;
  ovnDataBlob* found = nullptr;
  if (m_pCustom != nullptr && m_pCustom->GetValue(id, &found) == 0 && found != nullptr) {
    *value = found;
    return 0;
  }
  if (m_pDefaults != nullptr) {
    if (m_pDefaults->GetValue(id, &found) == 0 && found != nullptr) {
      *value = found;
      return 0;
    }
    // A configured defaults file ends the search even on a miss. With just a custom file, a miss
    // there goes on to the built-in values.
    return -1;
  }
  ovnCSerialStream stream(64);
  bool known = false;
  for (const BuiltInInt& entry : kIntegers) {
    if (entry.id == id) {
      stream << entry.value;
      known = true;
    }
  }
  if (id == 0x0D00004Au) {
    ovnSavedPositionData_t position;
    position.m_dLatitude = 36.12993;
    position.m_dLongitude = -115.16396;
    position.Serialize(stream);
    known = true;
  } else if (id == 0x0D005001u) {
    ovnSetting5001Data_t setting;
    const uint32_t fields[9] = {125, 0, 0, 31745, 10000, 10000, 300000, 300000, 3};
    std::memcpy(setting.m_nFields, fields, sizeof(fields));
    setting.Serialize(stream);
    known = true;
  } else if (id == 0x0D002001u || id == 0x0D004001u) {
    known = true;  // an empty value: never stored
  }
  if (!known) return -1;
  // Built-in answers are remade on each call; the one handed out last is kept
  // here, so the caller copies it before asking again.
  m_BuiltIn = ovnDataBlob();
  m_BuiltIn.m_ID = id;
  m_BuiltIn.m_nAttribute = stream.GetTag();
  m_BuiltIn.SetValue(stream.GetBuffer(), static_cast<uint32_t>(stream.GetLength()));
  *value = &m_BuiltIn;
  return 0;
}

void ovnSetDefaultSettingsMgr(ovnCDefaultSettingsMgr* manager) { g_manager.store(manager); }

ovnCDefaultSettingsMgr* ovnGetDefaultSettingsMgr() { return g_manager.load(); }

int32_t ovnGetDefaultSetting(uint32_t id, ovnDataBlob** value) {
  // One load serves both the check and the call, so a concurrent change of the pointer cannot
  // split them between two managers.
  ovnCDefaultSettingsMgr* manager = g_manager.load();
  if (manager == nullptr || !manager->IsInitialised()) return -1;
  return manager->GetDefault(id, value);
}
