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

namespace {

// The map's fields of the first three profiles' factory values (hiking,
// marine, geocaching): detail (72), waypoint names (76), geocache icons
// (80), the flags at 84-86 (85: trail lines), the destination line (92).
// The others are all zero there.
void SetMapDefaults(int index, ProfileRecord* r) {
  struct Map {
    int32_t detail, geocaches;
    uint8_t names, flag84, trails, flag86, line;
  };
  static constexpr Map kMap[3] = {
      {1, 0, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 0, 0, 1}, {2, 0, 1, 1, 1, 1, 1}};
  if (index < 0 || index > 2) return;
  const Map& m = kMap[index];
  ce::put_le32(r->bytes + 72, static_cast<uint32_t>(m.detail));
  r->bytes[76] = m.names;
  ce::put_le32(r->bytes + 80, static_cast<uint32_t>(m.geocaches));
  r->bytes[84] = m.flag84;
  r->bytes[85] = m.trails;
  r->bytes[86] = m.flag86;
  r->bytes[92] = m.line;
}

}  // namespace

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
    SetMapDefaults(i, &m_profiles[i]);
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
