// The unit settings and activity profiles as read from the saved settings.
#include "navcommon/usersettings.h"

#include <atomic>

#include "navcommon/savedsetting.h"

#include <cstring>

#include "ce/kernel.h"
#include "ce/module.h"
#include "deckapp/deckapp.h"

// Holds the unit settings and the five activity profiles in memory and exchanges them with the
// saved settings. The unit settings are read once, when their singleton is first asked for. The
// profile singleton reads nothing by itself: Load fetches the current index and marks the records
// as not loaded, and GetProfile then reads each record on first use or fills it with defaults.
// Selecting a profile can also pass its record to an applier registered from outside.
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
  // The four fields are taken together or not at all: a failed read resets the whole object rather
  // than mixing stored and default values.
  if (!ReadSavedRecord(&fields, SS_UNIT_SETTINGS_ID, 0)) {
    SetDefaults();
    return;
  }
  unitsType = fields[0];
  trueNorth = fields[1];
  coordinateFormat = fields[2];
  datum = fields[3];
}

namespace {

CProfileSettings::Applier g_applier = nullptr;

// Field values of the three built-in profiles: Hiking, Marine, Geocaching.
struct Defaults {
  // The rows below are positional, so their order must follow these members: the Marine row starts
  // with brightness 50, backlightTimer 0 and reserveTimeout 600000.
  int32_t brightness, backlightTimer, reserveTimeout, option1, timeFormat;
  uint8_t daylight;
  int32_t mapDetail, geocacheIcons;
  uint8_t trailLines, flag86;
  int32_t beeperVolume, alarmVolume;
};
constexpr Defaults kDefaults[3] = {
    {25, 15000, 300000, 0, 0, 1, 1, 0, 1, 1, 2, 2},
    {50, 0, 600000, 1, 1, 0, 2, 2, 0, 0, 3, 3},
    {50, 30000, 300000, 2, 0, 1, 2, 0, 1, 1, 0, 2},
};

}  // namespace

CProfileSettings* CProfileSettings::Instance() {
  static CProfileSettings* settings = new CProfileSettings;
  return settings;
}

ovnDataID_t CProfileSettings::ProfileId(int index) {
  // The ids skip from 0x0D011069 to 0x0D01106C, so they cannot be computed from the index.
  static const ovnDataID_t kIds[kProfiles] = {0x0D011067u, 0x0D011068u, 0x0D011069u, 0x0D01106Cu,
                                              0x0D01106Du};
  return index >= 0 && index < kProfiles ? kIds[index] : 0;
}

int32_t CProfileSettings::NameIdOf(int index) {
  static const int32_t kNames[3] = {669, 724, 652};
  return index >= 0 && index < 3 ? kNames[index] : 0;
}

uint16_t CProfileSettings::BackgroundOf(int index) {
  // Indexes 0, 1 and 2 give 435, 436 and 437; other values share 438.
  return static_cast<uint16_t>(index >= 0 && index < 3 ? 435 + index : 438);
}

void CProfileSettings::Load() {
  int32_t current = 0;
  // An unreadable or out-of-range index becomes profile 0, which keeps m_current usable as an
  // array index.
  m_current =
      ReadSavedRecord(&current, SS_CURRENT_PROFILE_ID, 0) && current >= 0 && current < kProfiles
          ? current
          : 0;
  // The index last written outranks the stored one until a read returns it. After 2 was saved, a
  // Load that still reads 1 keeps 2; the first Load that reads 2 clears the marker.
  if (m_written != kNone) {
    if (m_current == m_written)
      m_written = kNone;
    else
      m_current = m_written;
  }
  m_stored = m_current;
  // Only the flags are cleared. The records stay in place, and the next GetProfile overwrites
  // them.
  for (bool& loaded : m_loaded) loaded = false;
}

bool CProfileSettings::LoadProfileRecord(ProfileRecord* record, ovnDataID_t id,
                                         uint16_t attribute) {
  if (record == nullptr) return false;
  ovnDataBlob* value = ovnCopyCurrentData(id);
  if (value == nullptr) return false;
  // A short value is refused whole: nothing of it is copied.
  const bool fits = value->m_pValue != nullptr && value->m_nLength >= sizeof record->bytes;
  const uint16_t stored = value->m_nAttribute;
  // Attribute 0 in the call takes any stored version; otherwise the stored one must be equal or be
  // 0.
  const bool taken = fits && (attribute == 0 || stored == attribute || stored == 0);
  if (taken) {
    std::memcpy(record->bytes, value->m_pValue, sizeof record->bytes);
    // A record stored with attribute 0 gets the same places flag that GetProfile gives a fresh
    // one.
    if (attribute != 0 && stored == 0) record->bytes[profilefield::kPlacesShown] = 1;
  }
  delete value;
  return taken;
}

void CProfileSettings::SetDefaults(int index, ProfileRecord* record) {
  using namespace profilefield;
  if (record == nullptr) return;
  record->Set32(kTimeZone, DeviceTimeZone());
  // Profiles 3 and 4 have no row in the table, so they get the time zone and nothing else.
  if (index < 0 || index > 2) return;
  const Defaults& d = kDefaults[index];
  record->Set32(kBacklightLevel, d.brightness);
  record->Set32(kBacklightTimer, d.backlightTimer);
  record->Set32(kPowerOffTimer, 0);
  record->Set32(kReserveTimeout, d.reserveTimeout);
  record->Set32(kShellOption1, d.option1);
  record->Set32(kShellOption2, 0);
  record->Set32(kTimeFormat, d.timeFormat);
  record->bytes[kDaylightSaving] = d.daylight;
  record->Set16(kLanguage, 0);
  record->Set32(kMapDetail, d.mapDetail);
  record->bytes[kWaypointNames] = 1;
  record->Set32(kGeocacheIcons, d.geocacheIcons);
  record->bytes[kMapFlag84] = 1;
  record->bytes[kTrailLines] = d.trailLines;
  record->bytes[kMapFlag86] = d.flag86;
  record->Set32(kOrientation, 0);
  record->bytes[kDestinationLine] = 1;
  record->bytes[kCompass] = 1;
  record->bytes[kBarometer] = 1;
  record->bytes[kGpsFixAlerts] = 1;
  record->Set32(kBeeperVolume, d.beeperVolume);
  record->Set32(kAlarmTone, 0);
  record->Set32(kAlarmVolume, d.alarmVolume);
  // A fresh profile has no alarm clock armed (and no "GpsTime" alarm to
  // remove: it was never current with one).
  record->bytes[kAlarmClockSet] = 0;
  for (int at : {kAnchorDistance, kOffCourseDistance, kRouteEndDistance, kAlarmDistance142,
                 kWaypointProximity, kGeocacheProximity})
    record->Set16(at, 0);
  record->bytes[kArrivalAlert] = 0;
  record->Set32(kBeeperMode, 1);
  // This also calls the shell, so filling in defaults has an effect beyond the record.
  SetLowBatteryAlert(record, true);
}

ProfileRecord* CProfileSettings::GetProfile(int index) {
  if (index < 0 || index >= kProfiles) return nullptr;
  ProfileRecord* record = &m_profiles[index];
  if (m_loaded[index]) return record;
  if (!LoadProfileRecord(record, ProfileId(index), kRecordAttribute)) {
    *record = ProfileRecord();
    // SetDefaults leaves this flag alone, so it is set here for all five profiles.
    record->bytes[profilefield::kPlacesShown] = 1;
    SetDefaults(index, record);
  }
  // The built-in names come back after a rename was stored.
  record->Set32(profilefield::kNameId, NameIdOf(index));
  m_loaded[index] = true;
  return record;
}

void CProfileSettings::ReleaseProfile(int index) {
  // The storage is not freed: a pointer obtained earlier stays valid and shows the new content
  // after the next GetProfile.
  if (index >= 0 && index < kProfiles) m_loaded[index] = false;
}

bool CProfileSettings::IsActive(const ProfileRecord* record) const {
  // Compares addresses, not contents, so a copy of the active record is not active.
  return record != nullptr && record == &m_profiles[m_current] && m_loaded[m_current];
}

int CProfileSettings::IndexOfProfile(const ProfileRecord* record) const {
  for (int i = 0; i < kProfiles; ++i)
    if (record != nullptr && record == &m_profiles[i]) return i;
  return kNone;
}

void CProfileSettings::SetCurrentIndex(int index) {
  // Unlike SelectProfile, this neither loads the record nor runs the applier.
  if (index >= 0 && index < kProfiles) m_current = index;
}

bool CProfileSettings::SelectProfile(int index, bool apply) {
  // Loading comes first, so a bad index leaves the current profile unchanged.
  ProfileRecord* record = GetProfile(index);
  if (record == nullptr) return false;
  m_current = index;
  if (apply) Apply(record, index);
  return true;
}

bool CProfileSettings::SelectProfileByRecord(const ProfileRecord* record, bool apply) {
  const int index = IndexOfProfile(record);
  // A record released since it was obtained is refused, although its address still matches.
  return index != kNone && m_loaded[index] && SelectProfile(index, apply);
}

bool CProfileSettings::SaveCurrentIndex() {
  m_stored = m_current;
  const bool stored = StoreIntSetting(m_stored, SS_CURRENT_PROFILE_ID, 1, 0);
  // Set only after a successful store, since Load lets this index override what it reads.
  if (stored) m_written = m_stored;
  return stored;
}

void CProfileSettings::SetApplier(Applier applier) { g_applier = applier; }

bool CProfileSettings::Apply(ProfileRecord* record, int index) {
  return g_applier != nullptr && record != nullptr && g_applier(record, index);
}

bool StoreProfileRecord(const ProfileRecord& record, ovnDataID_t id, uint8_t flag,
                        uint16_t attribute) {
  return StoreSavedSettingBytes(id, record.bytes, sizeof record.bytes, flag, attribute);
}

bool StoreIntSetting(int32_t value, ovnDataID_t id, uint8_t flag, uint16_t attribute) {
  uint8_t b[4];
  ce::put_le32(b, static_cast<uint32_t>(value));
  return StoreSavedSettingBytes(id, b, sizeof b, flag, attribute);
}

void SetLowBatteryAlert(ProfileRecord* record, bool on) {
  if (record == nullptr) return;
  record->bytes[profilefield::kLowBatteryAlert] = on ? 1 : 0;
  BrenloShell::SHAlarms alarms{};
  ce::put_le32(alarms.bytes, GetCurrentProcessId());
  // The word at 72 is inverted: 0 when the alert is on, 1 when it is off.
  ce::put_le32(alarms.bytes + 72, on ? 0 : 1);
  ce::put_le32(alarms.bytes + 76,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr))));
  BrenloShell::ovnSHAlarms(alarms);
}

int32_t DeviceTimeZone() {
  BrenloShell::CTimeZone* zone = BrenloShell::CTimeZoneFactory::GetObjectW();
  if (zone == nullptr) return 0;
  uint8_t record[BrenloShell::CTimeZone::kRecordSize];
  const bool filled = zone->Fill(record, sizeof record);
  BrenloShell::CTimeZoneFactory::ReleaseObject(zone);
  // The result is the last four bytes of the record, or 0 when it could not be filled.
  return filled ? static_cast<int32_t>(ce::get_le32(record + sizeof record - 4)) : 0;
}

namespace {
// Atomic, so that setting and reading it from different threads is not a data race.
std::atomic<bool> g_customPosition{false};
}

bool IsCustomPositionOn() { return g_customPosition; }
void SetCustomPositionOn(bool on) { g_customPosition = on; }
