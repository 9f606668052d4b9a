// The shell's time zone list: entries with localised names, built on first
// use from "/Hubdeck/ovnSHTzList.dat", else from "/Hubdeck/ovnSHTzList.txt"
// with the registry's "Time Zones" database, else from the registry alone;
// applying a zone keeps the UTC instant and moves the local clock. Every
// operation holds the list's lock, so a rebuild on one thread never frees
// an entry another thread reads; entries are handed out as copies.
//
// ovnSHTzList.dat: 204-byte records, no header (count = size / 204):
//   offset 0   size 4    name id (string resource 0x8000 + id of the
//                        locale library), signed
//   offset 4   size 4    unused
//   offset 8   size 24   short name, UTF-16, zero-terminated in the field
//   offset 32  size 172  TIME_ZONE_INFORMATION, little-endian
// The zones of records 9 and 10 belong to entries 10 and 9.
//
// ovnSHTzList.txt: one zone a line: name id, registry index, short name
// (ending at a space or tab) and a fallback display name (to the next tab
// or line end). Lines with fewer than four fields are skipped.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <ce/time.h>

class ShellDataFile;
class ShellTextLoader;

constexpr uint32_t kTzRecordSize = 204;
constexpr uint32_t kTziSize = 172;

struct TimeZoneEntry {
  std::u16string name;       // "N/A" when the locale library has no text
  std::u16string shortName;  // empty when none
  int32_t nameId = 0;
  int32_t registryIndex = 0;
  TIME_ZONE_INFORMATION zone{};
};

// TIME_ZONE_INFORMATION in its 172-byte Windows layout.
void ReadTzi(const uint8_t* p, TIME_ZONE_INFORMATION& tz);
void WriteTzi(const TIME_ZONE_INFORMATION& tz, uint8_t* p);

class TimeZoneList {
 public:
  TimeZoneList(ShellDataFile& store, ShellTextLoader& texts);

  void Build();
  // True when the system took the zone; the index is then stored as
  // setting 45 (not saved).
  bool Apply(uint32_t index);
  // Automatic daylight saving on (flag not 0) or off: registry "AutoDST"
  // and the system's daylight flag; the UTC instant stays.
  void SetDaylight(uint32_t flag);
  // Setting 45 (1 when absent), after building the list when it has none.
  int32_t GetStoredIndex();
  // A copy of the entry; false past the end.
  bool GetEntry(uint32_t index, TimeZoneEntry& out);
  // Steps with wrap-around; false for an empty list.
  bool Previous(int32_t& index, TimeZoneEntry& out);
  bool Next(int32_t& index, TimeZoneEntry& out);
  uint32_t Count();
  int32_t CurrentIndex();
  static BOOL GetSystemZone(TIME_ZONE_INFORMATION& tz);
  static BOOL SetSystemZone(const TIME_ZONE_INFORMATION& tz);

 private:
  void BuildLocked();
  bool BuildFromData();
  bool BuildFromText();
  void BuildFromRegistry();
  std::u16string ZoneName(int32_t nameId, bool& found) const;

  std::recursive_mutex lock_;
  ShellDataFile& store_;
  ShellTextLoader& texts_;
  std::vector<TimeZoneEntry> entries_;
  bool built_ = false;
  int32_t current_ = -1;
  uint32_t builtLanguage_ = 0;
};
