// POSIX TZ footers into zone records, and the three files made from them.
#include "tzlist/tzlist.h"

#include <ce/bytes.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tzlist {

namespace {

// Widens char by char, which is right for ASCII only; the zone file names and the GMT prefix are
// ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// An abbreviation: letters, or anything between '<' and '>'.
bool Abbrev(const std::string& s, size_t& at, std::string& out) {
  // On success "at" stands just behind the name. The bracketed form lets a name hold digits and
  // signs: "<-03>3" gives "-03" and leaves "at" on the final 3, where the offset begins.
  out.clear();
  if (at < s.size() && s[at] == '<') {
    const size_t close = s.find('>', at);
    if (close == std::string::npos) return false;
    out = s.substr(at + 1, close - at - 1);
    at = close + 1;
    return !out.empty();
  }
  while (at < s.size() && std::isalpha(static_cast<unsigned char>(s[at]))) out += s[at++];
  // A bare name needs three letters or more, as POSIX demands. After a failure "at" may already
  // have moved, so the caller has to give up rather than try another reading.
  return out.size() >= 3;
}

// [+-]hh[:mm[:ss]] in seconds.
bool Offset(const std::string& s, size_t& at, int32_t& seconds) {
  int32_t sign = 1;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) sign = s[at++] == '-' ? -1 : 1;
  int32_t parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) {
      // Hours are required, minutes and seconds are not: a missing later part stays 0.
      if (i == 0) return false;
      break;
    }
    int32_t v = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])))
      v = v * 10 + (s[at++] - '0');
    parts[i] = v;
    if (at < s.size() && s[at] == ':' && i < 2) {
      ++at;
      continue;
    }
    break;
  }
  // The sign covers the whole value, not just the hours: "-5:30" gives -19800, not -16200.
  seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
  return true;
}

// "Mm.w.d[/time]" into the SYSTEMTIME form of a yearly rule.
bool Rule(const std::string& s, size_t& at, SYSTEMTIME& t) {
  if (at >= s.size() || s[at] != 'M') return false;
  int m = 0, w = 0, d = 0, n = 0;
  // %n stores how many characters were read and doesn't count toward the result, so a full match
  // returns 3. The count moves "at" to a following "/time" or comma.
  if (std::sscanf(s.c_str() + at, "M%d.%d.%d%n", &m, &w, &d, &n) != 3) return false;
  at += static_cast<size_t>(n);
  // POSIX takes 02:00:00 when the rule names no time.
  int32_t seconds = 2 * 3600;
  if (at < s.size() && s[at] == '/') {
    ++at;
    if (!Offset(s, at, seconds)) return false;
  }
  // Rules past midnight or before it keep their hour of the day.
  seconds = ((seconds % 86400) + 86400) % 86400;
  // A zero wYear marks a rule that recurs each year. In that form wDay is the week of the month, 1
  // to 5 with 5 for the last, and wDayOfWeek counts from Sunday as 0. POSIX numbers both the same
  // way, so w and d go in unchanged.
  t = SYSTEMTIME{};
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(w);
  t.wDayOfWeek = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(seconds / 3600);
  t.wMinute = static_cast<WORD>(seconds / 60 % 60);
  return true;
}

void PutName(WCHAR (&field)[32], const std::string& name) {
  // The whole field is cleared because DataFile writes all 32 units, used or not. Copying stops at
  // 31 characters, so the last unit stays the terminator.
  std::memset(field, 0, sizeof field);
  for (size_t i = 0; i < name.size() && i < 31; ++i) field[i] = static_cast<unsigned char>(name[i]);
}

void PutSystemTime(const SYSTEMTIME& t, uint8_t* p) {
  // The order is that of SYSTEMTIME in memory, with the day of the week before the day. Writing
  // the fields one by one gives 16 little-endian bytes on any host.
  const WORD f[] = {t.wYear, t.wMonth,  t.wDayOfWeek, t.wDay,
                    t.wHour, t.wMinute, t.wSecond,    t.wMilliseconds};
  for (int k = 0; k < 8; ++k) ce::put_le16(p + 2 * k, f[k]);
}

std::string Hex(const uint8_t* p, size_t n) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    // The comma goes before each byte but the first, giving "01,ff". Four chars hold the comma,
    // two digits and the terminator.
    std::snprintf(b, sizeof b, i ? ",%02x" : "%02x", p[i]);
    out += b;
  }
  return out;
}

}  // namespace

// The order is part of the output: BuildZones keeps it, TextFile writes the position, and DataFile
// exchanges the rules at positions 9 and 10. Inserting or moving an entry changes all three.
const std::vector<Zone>& DeviceZones() {
  static const std::vector<Zone> zones = {
      {0, "Etc/GMT+12"},          {1, "Pacific/Pago_Pago"},
      {2, "Pacific/Honolulu"},    {3, "America/Anchorage"},
      {4, "America/Los_Angeles"}, {5, "America/Denver"},
      {6, "America/Chicago"},     {7, "America/New_York"},
      {8, "America/Halifax"},     {9, "America/Argentina/Buenos_Aires"},
      {10, "America/St_Johns"},   {11, "Atlantic/South_Georgia"},
      {12, "Atlantic/Azores"},    {13, "Europe/London"},
      {14, "Europe/Paris"},       {15, "Europe/Helsinki"},
      {16, "Europe/Moscow"},      {17, "Asia/Tehran"},
      {18, "Asia/Dubai"},         {19, "Asia/Kabul"},
      {20, "Asia/Karachi"},       {21, "Asia/Kolkata"},
      {22, "Asia/Kathmandu"},     {23, "Asia/Dhaka"},
      {24, "Asia/Yangon"},        {25, "Asia/Bangkok"},
      {26, "Asia/Shanghai"},      {27, "Asia/Tokyo"},
      {28, "Australia/Adelaide"}, {29, "Australia/Melbourne"},
      {30, "Pacific/Noumea"},     {31, "Pacific/Auckland"},
      {32, "Pacific/Tongatapu"},
  };
  return zones;
}

// "PST8PDT,M3.2.0,M11.1.0" gives Bias 480, DaylightBias -60, DaylightDate month 3, week 2, Sunday,
// 02:00, and StandardDate month 11, week 1, Sunday, 02:00.
bool ParsePosixTz(const std::string& rule, TIME_ZONE_INFORMATION& tz) {
  tz = TIME_ZONE_INFORMATION{};
  size_t at = 0;
  std::string stdName, dstName;
  int32_t stdOffset = 0;
  if (!Abbrev(rule, at, stdName) || !Offset(rule, at, stdOffset)) return false;
  // POSIX counts offsets positive to the west, and so does Bias (UTC = local time + Bias), so the
  // sign stays. "<+0530>-5:30" gives -330.
  tz.Bias = stdOffset / 60;
  PutName(tz.StandardName, stdName);
  if (at == rule.size()) return true;
  if (!Abbrev(rule, at, dstName)) return false;
  // Without an offset of its own, daylight time is one hour ahead of standard time, which is 3600
  // less in this westward count.
  int32_t dstOffset = stdOffset - 3600;
  if (at < rule.size() && rule[at] != ',' && !Offset(rule, at, dstOffset)) return false;
  PutName(tz.DaylightName, dstName);
  if (at >= rule.size() || rule[at] != ',') return true;
  ++at;
  SYSTEMTIME start{}, end{};
  // Leaving here keeps both dates at zero. A wMonth of 0 tells users of the record that there is
  // no daylight saving.
  if (!Rule(rule, at, start) || at >= rule.size() || rule[at] != ',') return true;
  ++at;
  if (!Rule(rule, at, end)) return true;
  // Set only after both rules were read, so a record never holds one date without the other. POSIX
  // names the start of daylight time first; its end is the moment standard time begins.
  tz.DaylightDate = start;
  tz.StandardDate = end;
  tz.DaylightBias = (dstOffset - stdOffset) / 60;
  return true;
}

bool ReadFooter(const std::string& path, std::string& footer) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream all;
  all << in.rdbuf();
  const std::string bytes = all.str();
  // The fifth byte is the version as an ASCII digit. Version 1 has a zero byte there and no
  // footer.
  if (bytes.size() < 6 || bytes.compare(0, 4, "TZif") != 0 || bytes[4] < '2') return false;
  if (bytes.back() != '\n') return false;
  // The footer stands between the last two newlines, so the search starts before the final one. In
  // a 20-byte file with newlines at 14 and 19, the footer is the 4 bytes from 15 to 18.
  const size_t open = bytes.rfind('\n', bytes.size() - 2);
  if (open == std::string::npos) return false;
  footer = bytes.substr(open + 1, bytes.size() - open - 2);
  return !footer.empty();
}

bool BuildZones(const std::string& zoneinfoFolder, std::vector<Built>& out, std::string& error) {
  out.clear();
  for (const Zone& z : DeviceZones()) {
    std::string footer;
    Built b;
    if (!ReadFooter(zoneinfoFolder + "/" + z.tzName, footer) || !ParsePosixTz(footer, b.tz)) {
      error = std::string("no usable zone rules in ") + z.tzName;
      // After a failure "out" still holds the zones built before this one, so callers must go by
      // the result.
      return false;
    }
    b.nameId = z.nameId;
    b.tzName = z.tzName;
    // Eleven units at most, so that the name's place in a DataFile record, bytes 8 to 31, keeps a
    // zero unit at its end.
    for (int i = 0; i < 11 && b.tz.StandardName[i]; ++i)
      b.shortName.push_back(b.tz.StandardName[i]);
    // The display text counts east as positive, the opposite of Bias. For a Bias of 210 east is
    // -210, and the text begins "(GMT-03:30) ". The sign is printed apart from the absolute value,
    // as an offset under one hour has 0 for its hours and would lose it.
    const int32_t east = -b.tz.Bias;
    char gmt[32];
    if (east == 0)
      std::snprintf(gmt, sizeof gmt, "(GMT) ");
    else
      std::snprintf(gmt, sizeof gmt, "(GMT%c%02d:%02d) ", east < 0 ? '-' : '+',
                    (east < 0 ? -east : east) / 60, (east < 0 ? -east : east) % 60);
    b.display = Wide(gmt + b.tzName);
    char key[16];
    // Two digits keep the text order equal to the list order; without the padding "Zone 10" would
    // sort before "Zone 2".
    std::snprintf(key, sizeof key, "Zone %02d", z.nameId);
    b.registryKey = key;
    out.push_back(std::move(b));
  }
  return true;
}

std::vector<uint8_t> DataFile(const std::vector<Built>& zones) {
  // A record is a 32-byte head followed by the 172 bytes of a TIME_ZONE_INFORMATION. Bytes not
  // written below stay zero, which also ends the short name.
  std::vector<uint8_t> out(zones.size() * 204, 0);
  for (size_t i = 0; i < zones.size(); ++i) {
    uint8_t* r = out.data() + i * 204;
    ce::put_le32(r, static_cast<uint32_t>(zones[i].nameId));
    for (size_t c = 0; c < zones[i].shortName.size() && c < 11; ++c)
      ce::put_le16(r + 8 + 2 * c, zones[i].shortName[c]);
    size_t from = i;
    // Only the rules are exchanged; the id and short name written above stay with record i. The
    // size test makes sure that entry 10 exists.
    if (zones.size() > 10 && (i == 9 || i == 10)) from = i == 9 ? 10 : 9;
    const TIME_ZONE_INFORMATION& tz = zones[from].tz;
    uint8_t* z = r + 32;
    ce::put_le32(z, static_cast<uint32_t>(tz.Bias));
    for (int c = 0; c < 32; ++c) ce::put_le16(z + 4 + 2 * c, tz.StandardName[c]);
    // The fields aren't written in the order of their offsets. In the record StandardDate (68) is
    // followed by StandardBias (84), DaylightName (88), DaylightDate (152) and DaylightBias (168).
    PutSystemTime(tz.StandardDate, z + 68);
    PutSystemTime(tz.DaylightDate, z + 152);
    ce::put_le32(z + 84, static_cast<uint32_t>(tz.StandardBias));
    for (int c = 0; c < 32; ++c) ce::put_le16(z + 88 + 2 * c, tz.DaylightName[c]);
    ce::put_le32(z + 168, static_cast<uint32_t>(tz.DaylightBias));
  }
  return out;
}

std::string TextFile(const std::vector<Built>& zones) {
  std::string out;
  for (size_t i = 0; i < zones.size(); ++i) {
    const Built& z = zones[i];
    // Here each line keeps its own zone, with no exchange of entries 9 and 10. Narrowing the names
    // loses nothing, since each unit was made from a single byte.
    out += std::to_string(z.nameId) + " " + std::to_string(i) + " " +
           std::string(z.shortName.begin(), z.shortName.end()) + "\t" +
           std::string(z.display.begin(), z.display.end()) + "\r\n";
  }
  return out;
}

std::string RegistrySeed(const std::vector<Built>& zones) {
  std::string out = "TrekRegistry 1\n; time zones of the device, made from tzdata\n";
  for (const Built& z : zones) {
    // The 44 bytes of a TZI value are three 32-bit biases and two 16-byte dates, without the
    // names. The writes below cover all of them, so the array needs no clearing.
    uint8_t tzi[44];
    ce::put_le32(tzi, static_cast<uint32_t>(z.tz.Bias));
    ce::put_le32(tzi + 4, static_cast<uint32_t>(z.tz.StandardBias));
    ce::put_le32(tzi + 8, static_cast<uint32_t>(z.tz.DaylightBias));
    PutSystemTime(z.tz.StandardDate, tzi + 12);
    PutSystemTime(z.tz.DaylightDate, tzi + 28);
    out += "[HKEY_LOCAL_MACHINE\\Time Zones\\" + z.registryKey + "]\n";
    out += "\"TZI\"=hex:" + Hex(tzi, sizeof tzi) + "\n";
    out += "\"Std\"=\"" + std::string(z.shortName.begin(), z.shortName.end()) + "\"\n";
    out += "\"Display\"=\"" + std::string(z.display.begin(), z.display.end()) + "\"\n";
  }
  out += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\CLOCK]\n\"AutoDST\"=dword:00000001\n[End]\n";
  return out;
}

}  // namespace tzlist
