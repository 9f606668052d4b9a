// The time zone list and its three sources.
#include "shell/timezonelist.h"

#include <ce/bytes.h>
#include <ce/codepage.h>
#include <ce/files.h>
#include <ce/locale.h>
#include <ce/module.h>
#include <ce/registry.h>

#include <cstdio>
#include <cstring>

#include "shell/shelldatafile.h"
#include "shell/shellpaths.h"
#include "shell/shelltexts.h"

namespace {

constexpr char16_t kDataTail[] = u"/Hubdeck/ovnSHTzList.dat";
constexpr char16_t kTextTail[] = u"/Hubdeck/ovnSHTzList.txt";
constexpr char16_t kZonesKey[] = u"Time Zones";
// Three 4-byte biases and two 16-byte dates: 12 + 32 = 44.
constexpr uint32_t kTziRegistrySize = 44;
constexpr uint32_t kSettingLanguage = 17;
constexpr uint32_t kSettingZone = 45;

void ReadSystemTime(const uint8_t* p, SYSTEMTIME& t) {
  // The pointers stand in the order of the stored words, which puts the day of the week before the
  // day. The eight words take 16 bytes.
  WORD* f[] = {&t.wYear, &t.wMonth,  &t.wDayOfWeek, &t.wDay,
               &t.wHour, &t.wMinute, &t.wSecond,    &t.wMilliseconds};
  for (int i = 0; i < 8; ++i) *f[i] = ce::get_le16(p + 2 * i);
}

void WriteSystemTime(const SYSTEMTIME& t, uint8_t* p) {
  const WORD f[] = {t.wYear, t.wMonth,  t.wDayOfWeek, t.wDay,
                    t.wHour, t.wMinute, t.wSecond,    t.wMilliseconds};
  for (int i = 0; i < 8; ++i) ce::put_le16(p + 2 * i, f[i]);
}

// The registry's 44-byte "TZI": three biases, then the standard and the
// daylight dates.
void ReadRegistryTzi(const uint8_t* p, TIME_ZONE_INFORMATION& tz) {
  // Biases are signed minutes to add to local time to get UTC. One hour ahead of UTC is -60,
  // stored as FFFFFFC4.
  tz.Bias = static_cast<LONG>(ce::get_le32(p));
  tz.StandardBias = static_cast<LONG>(ce::get_le32(p + 4));
  tz.DaylightBias = static_cast<LONG>(ce::get_le32(p + 8));
  ReadSystemTime(p + 12, tz.StandardDate);
  ReadSystemTime(p + 28, tz.DaylightDate);
}

// Reads a value whole and hands it over; false when it cannot be read.
bool QueryValue(HKEY key, const char16_t* name, std::vector<uint8_t>& data, DWORD& type) {
  // The first query asks only for the size and the second fetches the data. An empty value
  // succeeds with empty data.
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.assign(size, 0);
  if (size == 0) return true;
  return RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
}

// A text value cut to `maxUnits` characters.
bool QueryText(HKEY key, const char16_t* name, size_t maxUnits, std::u16string& out) {
  // Stops at the first zero unit, so the value needs no terminator. If the read fails, the
  // caller's text is left unchanged.
  std::vector<uint8_t> data;
  DWORD type = 0;
  if (!QueryValue(key, name, data, type)) return false;
  out.clear();
  for (size_t i = 0; i + 1 < data.size() && out.size() < maxUnits; i += 2) {
    const char16_t c = ce::get_le16(data.data() + i);
    if (c == 0) break;
    out.push_back(c);
  }
  return true;
}

// "TZI" and "Std" of one zone's key into the entry; what cannot be read
// stays as it was.
void ReadZoneKey(HKEY zone, TimeZoneEntry& e) {
  std::vector<uint8_t> tzi;
  DWORD type = 0;
  // A shorter value is ignored, since ReadRegistryTzi reads all 44 bytes without checking.
  if (QueryValue(zone, u"TZI", tzi, type) && tzi.size() >= kTziRegistrySize)
    ReadRegistryTzi(tzi.data(), e.zone);
  std::u16string standard;
  // The limit of 31 leaves the last of the name's 32 units zero, so it stays terminated.
  if (QueryText(zone, u"Std", 31, standard)) {
    std::memset(e.zone.StandardName, 0, sizeof e.zone.StandardName);
    std::memcpy(e.zone.StandardName, standard.data(), standard.size() * 2);
  }
}

// Ends at a zero or at the field's full width, so a field filled to its end needs no terminator.
std::u16string ReadUtf16Field(const uint8_t* p, size_t units) {
  std::u16string s;
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = ce::get_le16(p + 2 * i);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

}  // namespace

// Reads the full 172-byte form, which has the two names and another field order than the
// registry's 44 bytes. The offsets add up as 4 + 64 = 68, + 16 = 84, + 4 = 88, + 64 = 152, + 16 =
// 168, + 4 = 172. The caller must provide all of them.
void ReadTzi(const uint8_t* p, TIME_ZONE_INFORMATION& tz) {
  tz.Bias = static_cast<LONG>(ce::get_le32(p));
  for (int i = 0; i < 32; ++i) tz.StandardName[i] = ce::get_le16(p + 4 + 2 * i);
  ReadSystemTime(p + 68, tz.StandardDate);
  tz.StandardBias = static_cast<LONG>(ce::get_le32(p + 84));
  for (int i = 0; i < 32; ++i) tz.DaylightName[i] = ce::get_le16(p + 88 + 2 * i);
  ReadSystemTime(p + 152, tz.DaylightDate);
  tz.DaylightBias = static_cast<LONG>(ce::get_le32(p + 168));
}

// The inverse of ReadTzi at the same offsets, so a change to one must be made in both. It writes
// 172 bytes.
void WriteTzi(const TIME_ZONE_INFORMATION& tz, uint8_t* p) {
  ce::put_le32(p, static_cast<uint32_t>(tz.Bias));
  for (int i = 0; i < 32; ++i) ce::put_le16(p + 4 + 2 * i, tz.StandardName[i]);
  WriteSystemTime(tz.StandardDate, p + 68);
  ce::put_le32(p + 84, static_cast<uint32_t>(tz.StandardBias));
  for (int i = 0; i < 32; ++i) ce::put_le16(p + 88 + 2 * i, tz.DaylightName[i]);
  WriteSystemTime(tz.DaylightDate, p + 152);
  ce::put_le32(p + 168, static_cast<uint32_t>(tz.DaylightBias));
}

TimeZoneList::TimeZoneList(ShellDataFile& store, ShellTextLoader& texts)
    : store_(store), texts_(texts) {}

std::u16string TimeZoneList::ZoneName(int32_t nameId, bool& found) const {
  found = false;
  HMODULE library = texts_.Library();
  if (!library) return u"N/A";
  WCHAR text[256] = {};
  // The resource number is 0x8000 plus the name's id, so id 5 is resource 0x8005.
  if (LoadStringW(library, 0x8000u + static_cast<UINT>(nameId), text, 256) <= 0) return u"N/A";
  found = true;
  std::u16string name(text);
  // "(GMT+01:00) Paris": the part after ")" and the blank that follows it;
  // a text without ")" is kept whole.
  const size_t close = name.find(u')');
  if (close == std::u16string::npos) return name;
  // In the example ")" is at 10, so the name starts at 12. A text that ends with ")" gives an
  // empty name.
  return close + 2 <= name.size() ? name.substr(close + 2) : std::u16string();
}

void TimeZoneList::Build() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  BuildLocked();
}

// Expects lock_ to be held. The list is built once and rebuilt only after the stored language
// changes.
void TimeZoneList::BuildLocked() {
  uint32_t language = 0;
  store_.Get(kSettingLanguage, language);
  if (built_ && builtLanguage_ != language) {
    entries_.clear();
    built_ = false;
  }
  if (built_) return;
  // The text file is tried only if the data file cannot be opened, and the registry only if
  // neither can. A file that opens counts as built even when it gives no entries.
  if (BuildFromData() || BuildFromText()) {
    built_ = true;
  } else {
    BuildFromRegistry();
    // An empty result is not taken as built, so the next call tries again.
    built_ = !entries_.empty();
  }
  // Names follow the language with every source.
  builtLanguage_ = language;
}

bool TimeZoneList::BuildFromData() {
  FILE* f = _wfopen(ShellFilePath(kDataTail).c_str(), u"rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  // Rounds down, so an incomplete record at the end is ignored.
  const size_t count = bytes.size() / kTzRecordSize;
  // All entries must exist before the loop, because the tenth record writes its zone into the
  // eleventh entry.
  entries_.assign(count, TimeZoneEntry{});
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = bytes.data() + i * kTzRecordSize;
    TimeZoneEntry& e = entries_[i];
    e.nameId = static_cast<int32_t>(ce::get_le32(r));
    bool found = false;
    e.name = ZoneName(e.nameId, found);
    // The short name has 12 units from byte 8, which ends at 32, where the zone begins.
    e.shortName = ReadUtf16Field(r + 8, 12);
    // The 10th and 11th records carry each other's zone; a list too short
    // to hold both keeps its zones where they are.
    size_t j = i;
    if (count > 10 && (i == 9 || i == 10)) j = i == 9 ? 10 : 9;
    ReadTzi(r + 32, entries_[j].zone);
  }
  return true;
}

// Takes the names from the file first, then the zone data from the registry. The line "12 3 CET
// Paris, Madrid" gives name id 12, registry index 3, short name "CET" and the fallback name
// "Paris, Madrid".
bool TimeZoneList::BuildFromText() {
  FILE* f = _wfopen(ShellFilePath(kTextTail).c_str(), u"r");
  if (!f) return false;
  entries_.clear();
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    // Fields read within the line: three end at a blank or tab, the fourth
    // runs to a tab or the line's end.
    const char* p = line;
    std::string fields[4];
    int got = 0;
    for (; got < 3; ++got) {
      while (*p == ' ' || *p == '\t') ++p;
      const char* start = p;
      while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
      if (p == start) break;
      fields[got].assign(start, p);
    }
    // A line with fewer than three fields is skipped, as is one without a fourth below.
    if (got < 3) continue;
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    if (p == start) continue;
    fields[3].assign(start, p);
    TimeZoneEntry e;
    e.nameId = static_cast<int32_t>(std::strtol(fields[0].c_str(), nullptr, 10));
    e.registryIndex = static_cast<int32_t>(std::strtol(fields[1].c_str(), nullptr, 10));
    e.shortName = ce::from_ansi(fields[2].c_str());
    bool found = false;
    e.name = ZoneName(e.nameId, found);
    if (!found) e.name = ce::from_ansi(fields[3].c_str());
    entries_.push_back(std::move(e));
  }
  std::fclose(f);
  HKEY zones = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZonesKey, 0, KEY_ALL_ACCESS, &zones) == ERROR_SUCCESS) {
    for (auto& e : entries_) {
      WCHAR name[256];
      // Set anew for each entry, since RegEnumKeyExW replaces it with the length of the name it
      // found.
      DWORD length = 256;
      // The index is the key's position in the enumeration. An entry whose key cannot be found or
      // opened stays in the list without registry data.
      if (e.registryIndex < 0 ||
          RegEnumKeyExW(zones, static_cast<DWORD>(e.registryIndex), name, &length, nullptr, nullptr,
                        nullptr, nullptr) != ERROR_SUCCESS)
        continue;
      HKEY zone = nullptr;
      if (RegOpenKeyExW(zones, name, 0, KEY_ALL_ACCESS, &zone) != ERROR_SUCCESS) continue;
      ReadZoneKey(zone, e);
      RegCloseKey(zone);
    }
    RegCloseKey(zones);
  }
  return true;
}

void TimeZoneList::BuildFromRegistry() {
  entries_.clear();
  HKEY zones = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZonesKey, 0, KEY_ALL_ACCESS, &zones) != ERROR_SUCCESS)
    return;
  DWORD count = 0;
  RegQueryInfoKeyW(zones, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  for (DWORD i = 0; i < count; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(zones, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    TimeZoneEntry e;
    e.registryIndex = static_cast<int32_t>(i);
    HKEY zone = nullptr;
    // The entry is added even if its key does not open, so its place in the list still equals its
    // registry index.
    if (RegOpenKeyExW(zones, name, 0, KEY_ALL_ACCESS, &zone) == ERROR_SUCCESS) {
      ReadZoneKey(zone, e);
      // The display text is kept whole, including any "(GMT...)" part that ZoneName would remove.
      QueryText(zone, u"Display", 127, e.name);
      RegCloseKey(zone);
    }
    entries_.push_back(std::move(e));
  }
  RegCloseKey(zones);
}

// Builds the list if it is empty, then makes the entry the system's zone. A negative index cast to
// unsigned becomes very large and is refused.
bool TimeZoneList::Apply(uint32_t index) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (entries_.empty()) BuildLocked();
  if (index >= entries_.size()) return false;
  SYSTEMTIME utc;
  // Read before the zone changes, to be set again afterwards.
  GetSystemTime(&utc);
  if (!SetTimeZoneInformation(&entries_[index].zone)) return false;
  // The instant stays; the local clock moves to the new zone.
  SetSystemTime(&utc);
  current_ = static_cast<int32_t>(index);
  // Reached only when the system accepted the zone, so a refused one is not stored.
  store_.Set(kSettingZone, static_cast<int32_t>(index));
  return true;
}

// Records the choice in the registry and then switches the clock. As in Apply, UTC is read first
// and restored last; the switch is made even if the key does not open.
void TimeZoneList::SetDaylight(uint32_t flag) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  const DWORD on = flag ? 1 : 0;
  HKEY clock = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MICROSOFT\\CLOCK", 0, KEY_ALL_ACCESS, &clock) ==
      ERROR_SUCCESS) {
    RegSetValueExW(clock, u"AutoDST", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
    RegCloseKey(clock);
  }
  SetDaylightTime(on);
  SetSystemTime(&utc);
}

// The stored index is returned without a check against the list, so GetEntry may still refuse it.
int32_t TimeZoneList::GetStoredIndex() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (entries_.empty()) BuildLocked();
  int32_t index = 1;
  store_.Get(kSettingZone, index);
  current_ = index;
  return index;
}

// Does not build the list, so before a build it refuses every index. The entry is copied out under
// the lock and stays valid after a rebuild.
bool TimeZoneList::GetEntry(uint32_t index, TimeZoneEntry& out) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (index >= entries_.size()) return false;
  out = entries_[index];
  return true;
}

bool TimeZoneList::Previous(int32_t& index, TimeZoneEntry& out) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (entries_.empty()) return false;
  const auto count = static_cast<int32_t>(entries_.size());
  // Wraps from the start to the end, and an index beyond the list also lands on the last entry.
  // With 5 entries, 3 gives 2, while 0 and 7 give 4.
  index = (index - 1 < 0 || index - 1 >= count) ? count - 1 : index - 1;
  out = entries_[static_cast<size_t>(index)];
  return true;
}

bool TimeZoneList::Next(int32_t& index, TimeZoneEntry& out) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (entries_.empty()) return false;
  const auto count = static_cast<int32_t>(entries_.size());
  // Wraps from the end to the start: with 5 entries, 3 gives 4 and 4 gives 0. Out-of-range values
  // give 0 too.
  index = (index + 1 >= count || index + 1 < 0) ? 0 : index + 1;
  out = entries_[static_cast<size_t>(index)];
  return true;
}

uint32_t TimeZoneList::Count() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return static_cast<uint32_t>(entries_.size());
}

int32_t TimeZoneList::CurrentIndex() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return current_;
}

BOOL TimeZoneList::GetSystemZone(TIME_ZONE_INFORMATION& tz) {
  // 0xFFFFFFFF is the platform's failure value; other results tell which part of the year applies.
  return GetTimeZoneInformation(&tz) != 0xFFFFFFFFu;
}

// Sets only the system's zone; unlike Apply, it neither restores UTC nor stores an index.
BOOL TimeZoneList::SetSystemZone(const TIME_ZONE_INFORMATION& tz) {
  return SetTimeZoneInformation(&tz);
}
