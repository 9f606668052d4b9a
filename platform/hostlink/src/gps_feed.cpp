// Looped captures of the GPS feed; see gps_feed.h.
#include "gps_feed.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ce::hostlink {
namespace {

// One sentence taken apart by split, so that single fields can be replaced, and put together again
// by join.
struct Fields {
  std::vector<std::string> f;  // f[0] the address ("GPRMC"), no '$'
  std::string end;             // what followed the checksum ("\r\n")
  bool checked = false;        // the line had a checksum
};

std::optional<Fields> split(const std::string& line) {
  // Anything else gives nothing, and nmea_shifted then hands the line back as it was.
  if (line.size() < 7 || line[0] != '$') return std::nullopt;
  Fields out;
  size_t stop = line.find('*');
  if (stop != std::string::npos) {
    out.checked = true;
    // Skips '*' and two digits; the min keeps substr in range when the line breaks off within the
    // checksum.
    out.end = line.substr(std::min(line.size(), stop + 3));
  } else {
    stop = line.find_first_of("\r\n");
    if (stop == std::string::npos) stop = line.size();
    out.end = line.substr(stop);
  }
  const std::string body = line.substr(1, stop - 1);
  size_t at = 0;
  for (;;) {
    const size_t comma = body.find(',', at);
    // Empty fields are kept, so "A,,B" gives three and field numbers stay right.
    out.f.push_back(body.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

std::string join(const Fields& s) {
  std::string body;
  for (size_t i = 0; i < s.f.size(); ++i) body += (i ? "," : "") + s.f[i];
  if (!s.checked) return "$" + body + s.end;
  unsigned sum = 0;
  // The checksum is the XOR of the characters between '$' and '*'. It is made anew because changed
  // fields change it; split dropped the old value.
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum & 0xFF);
  return "$" + body + tail + s.end;
}

bool digits(const std::string& s, size_t from, size_t n) {
  if (s.size() < from + n) return false;
  for (size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int two(const std::string& s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// Seconds of the day of "hhmmss[.ss]", or -1.
int64_t time_of(const std::string& t) {
  if (!digits(t, 0, 6)) return -1;
  const int h = two(t, 0), m = two(t, 2), s = two(t, 4);
  // Second 60 is let through for leap seconds: "235960" gives 86400, which a shift carries into
  // the next day.
  if (h > 23 || m > 59 || s > 60) return -1;
  return h * 3600 + m * 60 + s;
}

// Needs a t that time_of accepted, so six characters are there to replace; a fraction stays.
// "120000.50" with 3725 gives "010205.50".
std::string with_time(const std::string& t, int64_t secondOfDay) {
  char head[32];
  std::snprintf(head, sizeof head, "%02d%02d%02d", static_cast<int>(secondOfDay / 3600),
                static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
  return head + t.substr(6);
}

// Days since 1970-01-01 of a civil date, and back.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day at the end of the year, so January and
  // February belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // For 1970-01-01 y is 1969, era 4, yoe 369 and doy 306: 584388 + 134685 + 92 - 3 + 306 - 719468
  // = 0.
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

void civil_from_days(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365; the last term keeps the final day of a
  // 400-year era in year 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March as 0, so 10 and 11 are January and February, for which the next line adds
  // the year back.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

// The RMC's "ddmmyy" as days since 1970 (two-digit years 80-99 the 1900s),
// or nothing.
std::optional<int64_t> rmc_days(const std::string& d) {
  if (d.size() != 6 || !digits(d, 0, 6)) return std::nullopt;
  const int dd = two(d, 0), mm = two(d, 2), yy = two(d, 4);
  if (dd < 1 || dd > 31 || mm < 1 || mm > 12) return std::nullopt;
  // "010180" is in 1980, "311279" in 2079.
  return days_from_civil(yy >= 80 ? 1900 + yy : 2000 + yy, mm, dd);
}

// ZDA's day, month and year as days since 1970, or nothing.
std::optional<int64_t> zda_days(const Fields& s) {
  if (s.f.size() < 5 || !digits(s.f[2], 0, 2) || !digits(s.f[3], 0, 2) || !digits(s.f[4], 0, 4) ||
      s.f[4].size() != 4)
    return std::nullopt;
  const int dd = two(s.f[2], 0), mm = two(s.f[3], 0);
  if (dd < 1 || dd > 31 || mm < 1 || mm > 12) return std::nullopt;
  return days_from_civil(std::atoi(s.f[4].c_str()), mm, dd);
}

// Drops the two-letter talker, so "GPRMC" and "GNRMC" are both "RMC"; a shorter address gives "",
// which has no time field.
std::string kind(const Fields& s) { return s.f[0].size() >= 5 ? s.f[0].substr(2, 3) : ""; }

// The field of the sentence's UTC time, 0 for none.
size_t time_field(const std::string& k) {
  if (k == "GGA" || k == "RMC" || k == "ZDA") return 1;
  if (k == "GLL") return 5;
  return 0;
}

}  // namespace

int64_t nmea_capture_span(const std::vector<std::string>& lines) {
  // The times' steps forward, across midnight too; the first step is the
  // receiver's interval, which a pass also takes to its next pass.
  int64_t prev = -1, total = 0, step = 0;
  for (const std::string& line : lines) {
    const std::optional<Fields> s = split(line);
    if (!s) continue;
    const size_t tf = time_field(kind(*s));
    if (tf == 0 || s->f.size() <= tf) continue;
    const int64_t t = time_of(s->f[tf]);
    if (t < 0) continue;
    // Sentences of one fix share their time and add nothing.
    if (prev >= 0 && t != prev) {
      // From 235959 to 000000 is -86399, which becomes 1. A step back of 10 s becomes 86390, over
      // half a day, and is left out of the total.
      const int64_t delta = (t - prev + 86400) % 86400;
      if (delta < 43200) {
        total += delta;
        if (step == 0) step = delta;
      }
    }
    prev = t;
  }
  if (prev < 0) return 0;
  // Times 235958, 235959 and 000000 give 2 + 1 = 3, so a next pass shifted by 3 starts at 000001
  // and repeats no time. A capture with a single time counts as 1 second.
  return total + (step > 0 ? step : 1);
}

std::string nmea_shifted(const std::string& line, int64_t seconds) {
  std::optional<Fields> s = split(line);
  if (!s || seconds == 0) return line;
  const std::string k = kind(*s);
  const size_t tf = time_field(k);
  if (tf == 0 || s->f.size() <= tf) return line;
  const int64_t t = time_of(s->f[tf]);
  if (t < 0) return line;
  const int64_t moved = t + seconds;
  // Rounds down, as plain division would round towards zero: moved = -1 gives carry -1 and second
  // 86399 of the day before.
  const int64_t carry = moved >= 0 ? moved / 86400 : (moved - 86399) / 86400;
  s->f[tf] = with_time(s->f[tf], moved - carry * 86400);
  int64_t y = 0, m = 0, d = 0;
  if (k == "RMC" && s->f.size() > 9) {
    // A date that can't be read stays as it is while the time still moves.
    if (const std::optional<int64_t> days = rmc_days(s->f[9])) {
      // Going through day numbers carries over months and years: "010100" with carry -1 becomes
      // "311299".
      civil_from_days(*days + carry, y, m, d);
      char date[32];
      std::snprintf(date, sizeof date, "%02d%02d%02d", static_cast<int>(d), static_cast<int>(m),
                    static_cast<int>(y % 100));
      s->f[9] = date;
    }
  } else if (k == "ZDA") {
    if (const std::optional<int64_t> days = zda_days(*s)) {
      civil_from_days(*days + carry, y, m, d);
      char part[32];
      std::snprintf(part, sizeof part, "%02d", static_cast<int>(d));
      s->f[2] = part;
      std::snprintf(part, sizeof part, "%02d", static_cast<int>(m));
      s->f[3] = part;
      std::snprintf(part, sizeof part, "%04d", static_cast<int>(y));
      s->f[4] = part;
    }
  }
  return join(*s);
}

}  // namespace ce::hostlink
