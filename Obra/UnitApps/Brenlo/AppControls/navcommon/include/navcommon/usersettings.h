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

// One 180-byte activity profile record, kept as stored (little-endian).
struct ProfileRecord {
  uint8_t bytes[180] = {};

  int32_t TimeFormat() const { return I32(60); }   // 0 12-hour, 1 or 2 24-hour
  uint16_t DateFormat() const { return U16(70); }  // 0 month first, 1-10 day first
  void SetTimeFormat(int32_t v) { Put(60, static_cast<uint32_t>(v), 4); }
  void SetDateFormat(uint16_t v) { Put(70, v, 2); }
  // Sound fields, in bytes the other pages leave unused: key click level
  // (1 low, 2 medium, 3 full), key click off (1) and fix sound level
  // (1 a third, 2 two thirds, 3 full).
  int32_t KeySoundLevel() const { return I32(112); }
  uint8_t KeySoundOff() const { return bytes[116]; }
  int32_t FixSoundLevel() const { return I32(120); }
  void SetKeySoundLevel(int32_t v) { Put(112, static_cast<uint32_t>(v), 4); }
  void SetKeySoundOff(uint8_t v) { bytes[116] = v; }
  void SetFixSoundLevel(int32_t v) { Put(120, static_cast<uint32_t>(v), 4); }

 private:
  int32_t I32(int at) const { return static_cast<int32_t>(ce::get_le32(bytes + at)); }
  uint16_t U16(int at) const { return ce::get_le16(bytes + at); }
  void Put(int at, uint32_t v, int n) {
    if (n == 4)
      ce::put_le32(bytes + at, v);
    else
      ce::put_le16(bytes + at, static_cast<uint16_t>(v));
  }
};
static_assert(sizeof(ProfileRecord) == 180);

class CProfileSettings {
 public:
  static constexpr int kProfiles = 5;
  static CProfileSettings* Instance();
  static ovnDataID_t ProfileId(int index);

  // Reads the current index and the five records; a record never stored
  // gets its factory values (12-hour clock except the second profile,
  // month-first dates, the map's fields of the first three profiles).
  void Load();
  // Null for an index outside 0-4.
  ProfileRecord* GetProfile(int index);
  bool IsActive(const ProfileRecord* record) const;
  int CurrentIndex() const { return m_current; }
  void SetCurrentIndex(int index);
  ProfileRecord* Active() { return GetProfile(m_current); }

 private:
  CProfileSettings() { Load(); }
  ProfileRecord m_profiles[kProfiles];
  int m_current = 0;
};

// The custom-position mode, switched by the custom position settings page;
// in memory only.
bool IsCustomPositionOn();
void SetCustomPositionOn(bool on);
