// The shell's application support library as the navigation application
// calls it. While a shell runs, each call is a request to it through the
// application's slot (deckapp/slots.h). Without one, the volume is the
// speaker's system volume, and the version record is kept for whoever
// asks next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ce/types.h"

namespace BrenloShell {

constexpr int32_t kVolumeSet = 0;
constexpr int32_t kVolumeGet = 2;

// Mode 2 reads the volume into `value`, mode 0 sets it from `value`; 0 on
// success, -1 for another mode, a null value or no speaker.
// With a shell the level is the shell's volume percentage.
int32_t ovnSHVolume(DWORD processId, int32_t mode, DWORD* value);
// The same on the speaker, asking no shell.
int32_t ovnSHVolumeAlone(int32_t mode, DWORD* value);

// The backlight brightness in percent: mode 2 reads it into `value`, mode 0
// stores `value` (0-100). The level is kept here for the asking program
// (the shell's own brightness page does not send it back); 0 on success,
// -1 for another mode or a null value. Starts at 100. Mode 1 asks the
// running shell to show its volume and brightness screen (`value` unused):
// 0 once the screen closed, -1 without a shell.
constexpr int32_t kBrightnessScreen = 1;
int32_t ovnSHBrightness(DWORD processId, int32_t mode, DWORD* value);

// The version record an application reports: 200 bytes, its first 32-bit
// word the reporting process id.
struct SHVersion {
  uint8_t bytes[200];
};
static_assert(sizeof(SHVersion) == 200);
int32_t ovnSHVersion(const SHVersion& version);
// The record last reported (tests, the shell's about page).
bool LastReportedVersion(SHVersion& out);

// Asks the shell to show one of its screens on the application's behalf:
// 0 memory, 1 USB mode, 2 about, 3 calibration, 4 memory menu, 5 keypad
// test, 6 diagnostics. 0 on success, -1 for another code. Each call is
// kept (tests).
int32_t ovnSHShowScreen(DWORD processId, int32_t screen);
struct ShowScreenCall {
  DWORD processId;
  int32_t screen;
};
std::vector<ShowScreenCall> RecordedShowScreenCalls();
void ForgetShowScreenCalls();

// The shell options an application hands over: seventeen 32-bit fields;
// the sixteenth (kOptionsMask) says which of the others the call carries.
// Field numbers below are 1-based as the callers count them.
struct SHOptions {
  uint32_t fields[17] = {};
};
static_assert(sizeof(SHOptions) == 68);
constexpr int kOptionsMask = 15;  // index of the sixteenth field
// Mask bits and the fields (1-based) they carry.
enum : uint32_t {
  kOptWord1 = 0x001,       // field 3
  kOptWord2 = 0x002,       // field 5
  kOptWord3 = 0x004,       // field 8
  kOptWord4 = 0x008,       // field 9
  kOptWord5 = 0x010,       // field 10
  kOptFlag = 0x020,        // field 11
  kOptLanguage = 0x040,    // field 12
  kOptTimeZone = 0x080,    // field 13
  kOptFields67 = 0x100,    // fields 6 and 7
  kOptBrightness = 0x800,  // field 4
  kOptNmeaMode = 0x1000,   // asks: field 17 comes back with the NMEA output mode
};
// The shell's NMEA output mode that kOptNmeaMode answers (0 off; 1 and 2
// send the application's sentences out through the toolbar driver).
void SetShellNmeaOutputMode(uint32_t mode);
// Without a shell the library keeps the options itself: each masked field
// takes its value, except a brightness of 0, which leaves the backlight as
// ovnSHBrightness set it. 0 on success.
int32_t ovnSHOptions(SHOptions& options);
// The backlight level (0-100) for mode 0; 0 on success, -1 for another mode
// or a level outside 0-100.
int32_t ovnSHBrightness(DWORD processId, int32_t mode, int32_t level);

// The shell's current time zone, read through a time zone object.
class CTimeZone {
 public:
  static constexpr size_t kRecordSize = 1044;
  virtual ~CTimeZone() = default;
  // Fills the 1044-byte zone record; its last 32-bit word is the zone's
  // identifier. False when `size` is short.
  virtual bool Fill(uint8_t* record, size_t size) = 0;
  // The shell's zones one after the other, from the first: each record
  // holds two UTF-16 texts of 260 units (the zone's places, then its
  // offset from GMT) and the zone's identifier in its last 32-bit word.
  // False after the last zone or when `size` is short.
  virtual bool Next(uint8_t* record, size_t size) {
    (void)record;
    (void)size;
    return false;
  }
};
// Offsets in a zone record.
constexpr size_t kZoneText1 = 0;
constexpr size_t kZoneText2 = 520;
constexpr size_t kZoneTextUnits = 260;
constexpr size_t kZoneId = 1040;
class CTimeZoneFactory {
 public:
  // A new object (release it with ReleaseObject); null when none can be made.
  static CTimeZone* GetObjectW();
  static void ReleaseObject(CTimeZone* zone);
};

// The alarm settings an application hands over: 80 bytes, the first
// 32-bit word the process id, bytes 72-75 the low battery alert (0 on,
// 1 off), bytes 76-79 the module instance. 0 on success.
struct SHAlarms {
  uint8_t bytes[80];
};
static_assert(sizeof(SHAlarms) == 80);
int32_t ovnSHAlarms(const SHAlarms& alarms);
// The records handed to ovnSHAlarms in order, cleared by
// ResetNoShellState (tests and the shell's pages read them).
std::vector<SHAlarms> RecordedAlarmsCalls();

// Without a shell the zones are the 33 of the shell's English locale
// library ("DecklangEng.dll", string resources 32768-32800), each with its
// resource number as identifier; none when the library cannot be loaded.
constexpr uint32_t kFirstZoneId = 32768;
constexpr uint32_t kZoneCount = 33;

// What the library holds without a shell, and the calls it was handed in
// order (tests and the shell's pages read them).
struct NoShellState {
  SHOptions options;
  int32_t brightness = 100;
  uint32_t timeZone = 0;
};
struct DeckappCall {
  enum Kind { kOptions, kBrightness } kind;
  SHOptions options;  // kOptions
  DWORD processId;    // kBrightness
  int32_t mode;
  int32_t level;
};
NoShellState ReadNoShellState();
std::vector<DeckappCall> RecordedDeckappCalls();
// Back to the start: no calls, options zero, brightness 100, the zone given.
void ResetNoShellState(uint32_t timeZone = 0);

}  // namespace BrenloShell
