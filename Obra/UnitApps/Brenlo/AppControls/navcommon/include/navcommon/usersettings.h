// The least of the user's settings that the screens' shared helpers read:
// the unit settings (0x0D011066) and the activity profiles (0x0D011067 ...
// with the current index under 0x0D011071). Each singleton loads on first
// use; Load reads again after the settings change. UI thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "ce/bytes.h"
#include "ovndataids.h"

#define SS_UNIT_SETTINGS_ID 0x0D011066u
#define SS_CURRENT_PROFILE_ID 0x0D011071u

// Units types.
enum : int32_t {
  kUnitsMetric = 0,
  kUnitsStatuteFeet = 1,
  kUnitsStatuteYards = 2,
  kUnitsNautical = 3,
  kUnitsNauticalFeet = 4,
};

class CUnitSettings {
 public:
  static CUnitSettings* Instance();
  // Reads the four 32-bit fields (version 0); the defaults when absent.
  void Load();
  // Back to the defaults without reading (tests, and a fresh device).
  void SetDefaults();

  int32_t unitsType = kUnitsStatuteFeet;
  int32_t trueNorth = 0;         // 0 magnetic north, else true north
  int32_t coordinateFormat = 0;  // family x 128 + variant (Lat/Long degrees)
  int32_t datum = 0;             // 0-78 (16-bit use)
};

// Byte offsets of the activity profile record's fields (180 bytes,
// little-endian, padding zero).
namespace profilefield {
constexpr int kName = 0;                 // 16 UTF-16 units, zero-terminated
constexpr int kNameId = 32;              // 32, string id of the built-in name; 0 uses kName
constexpr int kBacklightLevel = 36;      // 32, 0 25 50 100
constexpr int kBacklightTimer = 40;      // 32, ms
constexpr int kPowerOffTimer = 44;       // 32, ms
constexpr int kReserveTimeout = 48;      // 32, ms, carried
constexpr int kShellOption1 = 52;        // 32
constexpr int kShellOption2 = 56;        // 32
constexpr int kTimeFormat = 60;          // 32, 0 12-hour, 1 24-hour
constexpr int kTimeZone = 64;            // 32, the shell's zone identifier
constexpr int kDaylightSaving = 68;      // 8
constexpr int kLanguage = 70;            // 16, 0-10
constexpr int kMapDetail = 72;           // 32, 0 low 1 medium 2 high
constexpr int kWaypointNames = 76;       // 8
constexpr int kGeocacheIcons = 80;       // 32, 0 not found 1 all 2 off
constexpr int kMapFlag84 = 84;           // 8
constexpr int kTrailLines = 85;          // 8
constexpr int kMapFlag86 = 86;           // 8
constexpr int kOrientation = 88;         // 32, 0 north 1 course
constexpr int kDestinationLine = 92;     // 8
constexpr int kCompass = 100;            // 8
constexpr int kBarometer = 101;          // 8
constexpr int kGpsFixAlerts = 104;       // 8
constexpr int kSunriseAlarm = 106;       // 8 + 8
constexpr int kSunriseOffset = 108;      // 16, minutes
constexpr int kSunsetAlarm = 110;        // 8 + 8
constexpr int kSunsetOffset = 112;       // 16, minutes
constexpr int kBeeperVolume = 116;       // 32, 0 off 1 low 2 medium 3 high
constexpr int kBeeperMode = 120;         // 32, 0 keys 1 alarms 2 keys and alarms
constexpr int kAlarmTone = 124;          // 32, 0 beep 1 ring
constexpr int kAlarmVolume = 128;        // 32, 0 off 1 low 2 medium 3 high
constexpr int kAlarmClockSet = 132;      // 8
constexpr int kAnchorDistance = 134;     // 16, metres
constexpr int kOffCourseDistance = 136;  // 16, metres
constexpr int kArrivalAlert = 138;       // 8
constexpr int kRouteEndDistance = 140;   // 16, metres
constexpr int kAlarmDistance142 = 142;   // 16, carried
constexpr int kWaypointProximity = 144;  // 16, metres
constexpr int kGeocacheProximity = 146;  // 16, metres
constexpr int kAlarmDistance148 = 148;   // 16
constexpr int kLowBatteryAlert = 150;    // 8
constexpr int kAlarmTime = 152;          // 24, the alarm clock's GPS time
constexpr int kPlacesShown = 176;        // 8
}  // namespace profilefield

// One 180-byte activity profile record, kept as stored (little-endian).
struct ProfileRecord {
  uint8_t bytes[180] = {};

  int32_t Get32(int at) const { return static_cast<int32_t>(ce::get_le32(bytes + at)); }
  int16_t Get16(int at) const { return static_cast<int16_t>(ce::get_le16(bytes + at)); }
  void Set32(int at, int32_t v) { ce::put_le32(bytes + at, static_cast<uint32_t>(v)); }
  void Set16(int at, int32_t v) { ce::put_le16(bytes + at, static_cast<uint16_t>(v)); }

  int32_t TimeFormat() const { return Get32(profilefield::kTimeFormat); }
  uint16_t DateFormat() const { return ce::get_le16(bytes + profilefield::kLanguage); }
  void SetTimeFormat(int32_t v) { Set32(profilefield::kTimeFormat, v); }
  void SetDateFormat(uint16_t v) { Set16(profilefield::kLanguage, v); }
  // The sound cues read the beeper and alarm fields: the key click's level
  // is the beeper volume (1 low, 2 medium, 3 high), it is off while the
  // beeper sounds for alarms only (mode 1), and the fix sounds play at the
  // alarm volume (1 a third, 2 two thirds, 3 full).
  int32_t KeySoundLevel() const { return Get32(profilefield::kBeeperVolume); }
  uint8_t KeySoundOff() const { return Get32(profilefield::kBeeperMode) == 1 ? 1 : 0; }
  int32_t FixSoundLevel() const { return Get32(profilefield::kAlarmVolume); }
  void SetKeySoundLevel(int32_t v) { Set32(profilefield::kBeeperVolume, v); }
  void SetKeySoundOff(uint8_t v) { Set32(profilefield::kBeeperMode, v == 1 ? 1 : 2); }
  void SetFixSoundLevel(int32_t v) { Set32(profilefield::kAlarmVolume, v); }
};
static_assert(sizeof(ProfileRecord) == 180);

// The five activity profiles (0 Hiking, 1 Marine, 2 Geocaching, 3 and 4
// unnamed) and the index of the current one. Each record is read from the
// saved settings on its first request (attribute word 1; a record stored
// with attribute 0 is taken with its places shown); a record never stored,
// stored short or with another attribute gets the factory values. Records
// live in fixed slots, so a pointer to one stays valid; releasing a slot
// drops its unsaved edits and the next request reads it again.
class CProfileSettings {
 public:
  static constexpr int kProfiles = 5;
  static constexpr int kNone = 5;
  static constexpr uint16_t kRecordAttribute = 1;
  static CProfileSettings* Instance();
  static ovnDataID_t ProfileId(int index);
  // 669 "Hiking", 724 "Marine", 652 "Geocaching"; 0 for the others.
  static int32_t NameIdOf(int index);
  static uint16_t BackgroundOf(int index);  // 435-438

  // Reads the current index (0 when absent or outside 0-4) and forgets the
  // cached records, which are read again on their next request.
  void Load();
  // Null for an index outside 0-4.
  ProfileRecord* GetProfile(int index);
  void ReleaseProfile(int index);
  bool IsActive(const ProfileRecord* record) const;
  bool IsCurrentProfile(const ProfileRecord* record) const { return IsActive(record); }
  // The slot of the record; kNone for null or a record of no slot.
  int IndexOfProfile(const ProfileRecord* record) const;
  int CurrentIndex() const { return m_current; }
  int StoredIndex() const { return m_stored; }
  void SetCurrentIndex(int index);
  ProfileRecord* Active() { return GetProfile(m_current); }
  // Makes profile 0-4 current and, with `apply`, pushes it to the device
  // through the installed applier; false for any other index.
  bool SelectProfile(int index, bool apply);
  bool SelectProfileByRecord(const ProfileRecord* record, bool apply);
  // Stores the current index under 0x0D011071 (write mode 1).
  bool SaveCurrentIndex();
  // Forgets an index written but not yet read back, as a new start of the
  // program does (the profiles outlive an engine's stop only in one process).
  void ForgetWrittenIndex() { m_written = kNone; }

  // The factory values of profile `index` (the device's time zone for all,
  // the table values for 0-2, which also tell the shell the low battery
  // alert is on).
  static void SetDefaults(int index, ProfileRecord* record);
  // The stored value of `id` into `record`: false when absent, shorter
  // than 180 bytes or of another attribute than `attribute` (0 takes any);
  // an attribute-0 value is taken with its places shown.
  static bool LoadProfileRecord(ProfileRecord* record, ovnDataID_t id, uint16_t attribute);

  // What applying a profile does (the profile pages install it); none
  // leaves selection without effect on the device.
  using Applier = bool (*)(ProfileRecord* record, int index);
  static void SetApplier(Applier applier);
  static bool Apply(ProfileRecord* record, int index);

 private:
  CProfileSettings() { Load(); }
  ProfileRecord m_profiles[kProfiles];
  bool m_loaded[kProfiles] = {};
  int m_current = 0;
  int m_stored = 0;
  // The index last given to the store until a read sees it there: the
  // store lands later, and a read before then keeps it.
  int m_written = kNone;
};

// Stores a profile record (180 bytes) or a 32-bit value under `id` with the
// write mode and attribute word given; true when the owner took it.
bool StoreProfileRecord(const ProfileRecord& record, ovnDataID_t id, uint8_t flag,
                        uint16_t attribute);
bool StoreIntSetting(int32_t value, ovnDataID_t id, uint8_t flag, uint16_t attribute);
// Writes the low battery alert and tells the shell at once, current
// profile or not.
void SetLowBatteryAlert(ProfileRecord* record, bool on);
// The shell's current time zone identifier; 0 without one.
int32_t DeviceTimeZone();

// The custom-position mode, switched by the custom position settings page;
// in memory only.
bool IsCustomPositionOn();
void SetCustomPositionOn(bool on);
