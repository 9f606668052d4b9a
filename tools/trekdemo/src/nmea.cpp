// NMEA sentences of the demo drive and the capture reader; see nmea.h.
#include "trekdemo/nmea.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace trekdemo {
namespace {

// Writes whole degrees padded to degreeDigits, then minutes with four decimals. The sign is
// dropped, so the caller adds the hemisphere letter: -8.25 with 3 digits gives degrees 8, minutes
// 15 and the text "00815.0000".
std::string Angle(double value, int32_t degreeDigits) {
  const double a = std::fabs(value);
  int32_t degrees = static_cast<int32_t>(a);
  double minutes = (a - degrees) * 60.0;
  // The carry goes to the degrees: 46.9999999 leaves 59.999994 minutes, which becomes "4700.0000".
  if (minutes >= 59.99995) {  // would print as 60.0000
    minutes = 0;
    ++degrees;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%07.4f", degreeDigits, degrees, minutes);
  return text;
}

// XOR of the bytes between '$' and '*', with neither of them included. NmeaSentence writes it and
// ReadCapture recomputes it.
uint8_t Checksum(const std::string& body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  return sum;
}

int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The sentence's time field (GGA and RMC), empty for others.
std::string TimeOf(const std::string& line) {
  // Also keeps substr below from throwing on a short line. Offset 3 skips '$' and the two-letter
  // talker, so GPGGA and GNGGA both count.
  if (line.size() < 7) return {};
  const std::string kind = line.substr(3, 3);
  if (kind != "GGA" && kind != "RMC") return {};
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return {};
  const size_t end = line.find(',', comma + 1);
  return line.substr(comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1);
}

}  // namespace

std::string NmeaSentence(const std::string& body) {
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", Checksum(body));
  return "$" + body + tail;
}

std::string NmeaEpoch(const DriveFix& fix) {
  // Counted from midnight of the drive's first day: past 86400 the day goes up by one and the hour
  // below wraps to 00.
  const uint32_t s = kDriveHour * 3600u + fix.second;
  const uint32_t day = kDriveDay + s / 86400u;
  char time[16], date[16];
  std::snprintf(time, sizeof time, "%02u%02u%02u.00", (s / 3600u) % 24u, (s / 60u) % 60u, s % 60u);
  std::snprintf(date, sizeof date, "%02u%02d%02d", day, kDriveMonth, kDriveYear % 100);
  const std::string lat = Angle(fix.at.lat, 2) + (fix.at.lat >= 0 ? ",N" : ",S");
  const std::string lon = Angle(fix.at.lon, 3) + (fix.at.lon >= 0 ? ",E" : ",W");
  char knots[16], course[16];
  // Metres per second to knots: 10 m/s is 36000 / 1852, printed as 19.44.
  std::snprintf(knots, sizeof knots, "%.2f", fix.speed * 3600.0 / 1852.0);
  std::snprintf(course, sizeof course, "%.1f", fix.course);
  std::string out;
  auto add = [&](const std::string& body) { out += NmeaSentence(body) + "\r\n"; };
  add("GPGGA," + std::string(time) + "," + lat + "," + lon + ",1,08,0.9,432.0,M,48.0,M,,");
  add("GPGSA,A,3,02,05,09,12,15,18,21,25,,,,,1.6,0.9,1.3");
  // Satellite number, elevation, azimuth and signal strength. The eight numbers are those of the
  // GSA sentence above, and GGA and GSV both give the count as 08, so a change here touches all
  // three.
  static const int32_t kSats[8][4] = {{2, 62, 45, 44},   {5, 40, 120, 41}, {9, 25, 200, 38},
                                      {12, 71, 300, 46}, {15, 33, 80, 40}, {18, 15, 250, 35},
                                      {21, 48, 160, 43}, {25, 20, 30, 37}};
  for (int32_t m = 0; m < 2; ++m) {
    char body[96];
    // A GSV sentence holds four satellites, so eight need two. n is the length so far, where the
    // next group is appended.
    int32_t n = std::snprintf(body, sizeof body, "GPGSV,2,%d,08", m + 1);
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t* v = kSats[m * 4 + k];
      n += std::snprintf(body + n, sizeof body - static_cast<size_t>(n), ",%02d,%02d,%03d,%02d",
                         v[0], v[1], v[2], v[3]);
    }
    add(body);
  }
  // RMC last: with the GGA of the same time it ends the receiver's epoch.
  add("GPRMC," + std::string(time) + ",A," + lat + "," + lon + "," + knots + "," + course + "," +
      date + ",,,A");
  return out;
}

bool ReadCapture(const std::string& path, Capture* capture, std::string* error) {
  *capture = Capture();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the capture " + path;
    return false;
  }
  std::string line, epochTime, current;
  uint32_t bad = 0;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Text ahead of '$' is cut off. A line without one is skipped and not counted as damaged.
    const size_t start = line.find('$');
    if (start == std::string::npos) continue;
    line.erase(0, start);
    const size_t star = line.rfind('*');
    // The tests run in this order so that the digits are read only once star + 3 equals the
    // length, meaning exactly two characters follow '*'.
    if (line.size() < 7 || star == std::string::npos || star + 3 != line.size() ||
        HexDigit(line[star + 1]) < 0 || HexDigit(line[star + 2]) < 0 ||
        Checksum(line.substr(1, star - 1)) !=
            HexDigit(line[star + 1]) * 16 + HexDigit(line[star + 2])) {
      ++bad;
      continue;
    }
    const std::string t = TimeOf(line);
    // A new time closes the epoch; sentences without one join the current epoch. GGA 120000, GSA,
    // RMC 120000, GGA 120001 makes two epochs, split before the last GGA.
    if (!t.empty() && t != epochTime) {
      if (!current.empty()) capture->epochs.push_back(current);
      current.clear();
      epochTime = t;
    }
    current += line + "\r\n";
    ++capture->sentences;
  }
  // No later time closes the last epoch, so it is added here.
  if (!current.empty()) capture->epochs.push_back(current);
  // Good sentences alone are not enough: without a GGA or RMC time there is no fix to replay.
  if (capture->sentences == 0 || epochTime.empty()) {
    std::ostringstream m;
    m << "the capture " << path << " holds no NMEA fix sentence with a good checksum";
    if (bad != 0) m << " (" << bad << " damaged lines)";
    *error = m.str();
    return false;
  }
  return true;
}

}  // namespace trekdemo
