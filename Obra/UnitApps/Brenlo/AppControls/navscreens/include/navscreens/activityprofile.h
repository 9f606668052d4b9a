// Applying an activity profile to the device: the shell's backlight,
// options, time zone and language (through Deckapp), the named alarms of
// the GPS fix events, the GPS time and the anchor (through the alarm
// glue), the GUI engine's background image and the string tables'
// language. Works on a 180-byte profile record of the profile settings;
// "active" is the record of the current profile. UI thread.
//
// Record fields used (byte offsets):
//   0 name (16 wide chars)   32 name string id     36 backlight level
//   40 backlight timer       44 power-off timer     52, 56 shell options 1, 2
//   60 time format           64 time zone           68 daylight saving (byte)
//   70 language 1-10 (16)    100, 101 compass, barometer (bytes)
//   104 GPS fix alarms (byte) 132 GPS time alarm set (byte)
//   134 anchor alarm (16)    152 GPS time alarm time (kept as bytes)
#pragma once

#include <cstdint>
#include <string>

#include "navcommon/usersettings.h"
#include "ovndataids.h"

struct ovnGPSTime_t;

// Option words 1-5: backlight timer, power-off timer, shell options 1, 2,
// time format.
class ActivityProfile {
 public:
  explicit ActivityProfile(ProfileRecord* record, uint16_t backgroundImage = 0)
      : m_record(record), m_background(backgroundImage) {}

  bool IsActive() const;
  // Active only: the backlight at the profile's level, then the full
  // options (words 1-5, the daylight flag, the language code, the zone).
  void ApplyShellOptions();
  void SetBrightness(int32_t level, bool apply);
  void SetOptionWord(int word, int32_t value);  // words 1, 2, 3 and 5
  void SetDaylightByte(uint8_t value);
  void SetTimeZone(int32_t zone, bool apply);  // `apply` is not used
  void TakeShellTimeZone();
  bool ApplyOptionWords();
  bool ResetShellOptionWords();
  void SetGpsTimeAlarm(const ovnGPSTime_t& time);
  void ClearGpsTimeAlarm();
  // The alarm clock time kept in the record.
  ovnGPSTime_t GpsTimeAlarm() const;
  void SetFixAlarms(bool on, bool apply);
  // The sunrise (event 0) or sunset (1) alarm switched on with its offset
  // in minutes (negative before the event), or off; the current profile's
  // alarm goes to the glue at once, in place of one set before.
  void SetSunAlarm(int event, bool on, int16_t minutes);
  void ApplyAlarms();
  void SetBackgroundImage(uint16_t image);
  void PublishBackgroundImage();
  bool ApplyLanguage();
  bool Apply();
  bool ApplyAll();
  // The compass (0) or barometer (1) switch on the variants that have
  // them (3 and 5); 0 on the others.
  uint8_t GetModelSwitch(int which) const;
  std::u16string GetName() const;

  int32_t Brightness() const;
  int32_t TimeZone() const;
  int16_t Language() const;
  ProfileRecord* Record() const { return m_record; }

 private:
  bool SendOptionWords(uint32_t word1, uint32_t word2);
  int32_t I32(int at) const;
  void Put32(int at, int32_t v);

  ProfileRecord* m_record;
  uint16_t m_background;
};

// The shell's language code of a profile language 1-10; 0 for any other.
uint32_t ShellLanguageCode(int index);
// The zone identifier of the shell's current time zone; 0 without one.
int32_t GetShellTimeZone();
// The alarms the profile names with the glue.
void RegisterGpsTimeAlarm(const ovnGPSTime_t& time);
void RemoveGpsTimeAlarm();
void RegisterFixEventAlarms(bool on);
// The sunrise (0) or sunset (1) alarm under the name the sun alarm screens
// give it, so either place replaces what the other set. Before the first
// fix it is armed when the fix comes.
void RegisterSunAlarm(int event, int16_t minutes);
void RemoveSunAlarm(int event);
void RegisterAnchorAlarm();
void RemoveAnchorAlarm();
// Distance unit system 1 for statute units, 2 for nautical, else 0.
void ApplyUnitsToDistanceRegistry(const CUnitSettings& units);
// The background image of profile 0-4 (435-438).
uint16_t ProfileBackgroundImage(int index);
// Re-applies the profile that 0x0D011071 names (the map control's first
// show); false when the profiles cannot be read.
bool LoadCurrentProfile();
