// The unit settings and activity profiles as read from the saved settings.
#include "navcommon/usersettings.h"

#include <atomic>

#include "navcommon/savedsetting.h"

CUnitSettings* CUnitSettings::Instance() {
  static CUnitSettings* settings = [] {
    auto* s = new CUnitSettings;
    s->Load();
    return s;
  }();
  return settings;
}

void CUnitSettings::SetDefaults() { *this = CUnitSettings(); }

void CUnitSettings::Load() {
  int32_t fields[4];
  if (!ReadSavedRecord(&fields, SS_UNIT_SETTINGS_ID, 0)) {
    SetDefaults();
    return;
  }
  unitsType = fields[0];
  trueNorth = fields[1];
  coordinateFormat = fields[2];
  datum = fields[3];
}

CProfileSettings* CProfileSettings::Instance() {
  static CProfileSettings* settings = new CProfileSettings;
  return settings;
}

ovnDataID_t CProfileSettings::ProfileId(int index) {
  static const ovnDataID_t kIds[kProfiles] = {0x0D011067u, 0x0D011068u, 0x0D011069u, 0x0D01106Cu,
                                              0x0D01106Du};
  return index >= 0 && index < kProfiles ? kIds[index] : 0;
}

void CProfileSettings::Load() {
  int32_t current = 0;
  m_current =
      ReadSavedRecord(&current, SS_CURRENT_PROFILE_ID, 0) && current >= 0 && current < kProfiles
          ? current
          : 0;
  for (int i = 0; i < kProfiles; ++i) {
    if (ReadSavedRecord(&m_profiles[i], ProfileId(i), 0)) continue;
    m_profiles[i] = ProfileRecord();
    m_profiles[i].SetTimeFormat(i == 1 ? 1 : 0);
  }
}

ProfileRecord* CProfileSettings::GetProfile(int index) {
  return index >= 0 && index < kProfiles ? &m_profiles[index] : nullptr;
}

bool CProfileSettings::IsActive(const ProfileRecord* record) const {
  return record == &m_profiles[m_current];
}

void CProfileSettings::SetCurrentIndex(int index) {
  if (index >= 0 && index < kProfiles) m_current = index;
}

namespace {
std::atomic<bool> g_customPosition{false};
}

bool IsCustomPositionOn() { return g_customPosition; }
void SetCustomPositionOn(bool on) { g_customPosition = on; }
