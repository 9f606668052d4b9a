// Corner filter, path thinning and local time.
#include "navscreens/pathtools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"

namespace {

// Thins a recorded path to its corners and converts UTC times to local time and display text.
// ThinPath feeds positions one by one to a CPositionFilter, which measures with Metres and
// Bearing, and retries with a coarser angle until the corners fit the caller's array. The time
// helpers work in 100 ns units, with UtcToLocalSystemTime adding the offset that
// GetLocalTimeOffset works out from the two system clocks.
constexpr double kPi = 3.14159265358979323846;
// A position unit is 1e-5 degree, so y = 4500000 is 45 degrees.
constexpr double kUnit = 1e-5 * kPi / 180.0;  // radians per position unit

// Metres between two positions on a sphere of the earth's mean radius.
double Metres(const kxPosition_t& a, const kxPosition_t& b) {
  const double la1 = a.y * kUnit, la2 = b.y * kUnit;
  const double dla = la2 - la1, dlo = (b.x - a.x) * kUnit;
  const double h = std::sin(dla / 2) * std::sin(dla / 2) +
                   std::cos(la1) * std::cos(la2) * std::sin(dlo / 2) * std::sin(dlo / 2);
  // Rounding can push the root just above 1, where asin would return NaN.
  return 2 * 6371008.8 * std::asin(std::min(1.0, std::sqrt(h)));
}

// Degrees clockwise from north, from -180 to 180: due east along the equator gives 90.
double Bearing(const kxPosition_t& a, const kxPosition_t& b) {
  const double la1 = a.y * kUnit, la2 = b.y * kUnit, dlo = (b.x - a.x) * kUnit;
  const double y = std::sin(dlo) * std::cos(la2);
  const double x = std::cos(la1) * std::sin(la2) - std::sin(la1) * std::cos(la2) * std::cos(dlo);
  return std::atan2(y, x) * 180.0 / kPi;
}

}  // namespace

void CPositionFilter::Configure(int angleDegrees, int distanceMetres) {
  m_angle = angleDegrees;
  m_distance = distanceMetres;
  m_kept = 0;
}

// A corner is known only once the path has moved on from it, so a true result overwrites position
// with the earlier reference point.
bool CPositionFilter::Accept(kxPosition_t& position, int extraMetres) {
  if (m_kept == 0) {
    m_reported = m_reference = position;
    m_kept = 1;
    return true;
  }
  if (Metres(m_reference, position) < m_distance + extraMetres) return false;
  // The second kept position only sets the first leg's direction; there is no turn to measure yet.
  if (m_kept == 1) {
    m_reference = position;
    m_kept = 2;
    return false;
  }
  double turn = std::fabs(Bearing(m_reference, position) - Bearing(m_reported, m_reference));
  // Bearings of 170 and -170 differ by 340, which is a turn of 20.
  if (turn > 180.0) turn = 360.0 - turn;
  const kxPosition_t corner = m_reference;
  m_reference = position;
  ++m_kept;
  if (turn < m_angle) return false;
  m_reported = corner;
  position = corner;
  return true;
}

// The array needs room for limit entries, although at most limit - 1 are reported when limit is
// above 2.
int ThinPath(const kxPosition_t* positions, int count, kxPosition_t* out, int limit) {
  if (limit < 2 || !out) return 0;
  if (count < 2 || !positions) {
    // Nothing to filter: the one position there is (none: the origin).
    out[0] = count == 1 && positions ? positions[0] : kxPosition_t(0, 0);
    return 1;
  }
  // Room for the last position only: nothing is filtered.
  if (limit == 2) {
    out[0] = positions[count - 1];
    return 1;
  }
  CPositionFilter filter;
  int angle = 15;
  for (;;) {
    // Configure also resets the filter, so each pass starts afresh.
    filter.Configure(angle, 20);
    kxPosition_t v(0, 0);
    int written = 0;
    bool again = false;
    for (int i = 1; i < count; ++i) {
      v = positions[i];
      if (!filter.Accept(v, 0)) continue;
      out[written++] = v;
      if (written == limit - 1 && i < count - 1) {
        again = true;
        break;
      }
    }
    // The angle grows from 15 in steps of 5 and stops at 180, so the loop ends after 34 passes at
    // most.
    if (again && angle < 180) {
      angle = std::min(angle + 5, 180);
      continue;
    }
    // Still too many corners at 180 degrees: the last slot takes the end.
    if (again) {
      out[limit - 2] = positions[count - 1];
      return limit - 1;
    }
    out[written] = v;
    return std::min(written + 1, limit - 1);
  }
}

int64_t GetLocalTimeOffset() {
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  FILETIME a, b;
  SystemTimeToFileTime(&local, &a);
  SystemTimeToFileTime(&utc, &b);
  auto value = [](const FILETIME& f) {
    return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  // The two readings are apart by the time between the calls (a clock tick
  // can fall between them); zones are whole minutes apart from UTC.
  constexpr int64_t kMinute = 600000000;  // in 100 ns units
  const int64_t d = value(a) - value(b);
  // Half a minute is added away from zero because the division truncates: -59.9 minutes becomes
  // -60.4 and then -60.
  return (d >= 0 ? d + kMinute / 2 : d - kMinute / 2) / kMinute * kMinute;
}

void UtcToLocalSystemTime(SYSTEMTIME* out, const FILETIME& utc) {
  if (!out) return;
  // A negative offset wraps as unsigned, and the sum modulo 2^64 still subtracts it.
  const uint64_t t = ((static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime) +
                     static_cast<uint64_t>(GetLocalTimeOffset());
  FILETIME local{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
  FileTimeToSystemTime(&local, out);
}

std::u16string FormatDateTime(const SYSTEMTIME& when, int32_t timeFormat) {
  FILETIME ft{};
  SystemTimeToFileTime(&when, &ft);
  std::u16string text = FormatDate(ft, false);
  char buf[30];
  const int hour = when.wHour, minute = when.wMinute;
  if (timeFormat == 0) {
    // Hour 0 shows as 12 and hour 13 as 01; a format other than 0, 1 or 2 leaves the date alone.
    const int h12 = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    std::snprintf(buf, sizeof buf, " %02d:%02d ", h12, minute);
    text += std::u16string(buf, buf + std::char_traits<char>::length(buf));
    text += NavText(hour < 12 ? 443 : 810);
  } else if (timeFormat == 1 || timeFormat == 2) {
    std::snprintf(buf, sizeof buf, " %02d:%02d", hour, minute);
    text += std::u16string(buf, buf + std::char_traits<char>::length(buf));
  }
  return text;
}
