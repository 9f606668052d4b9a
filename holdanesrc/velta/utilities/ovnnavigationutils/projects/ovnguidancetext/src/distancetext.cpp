// Distance text of the sound guidance.
#include "guidance/distancetext.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

void FormatGuidanceDistance(char* text, char* unit, uint32_t metres, int metric, int style,
                            int shortMetric) {
  // Widened to 64 bits because d * 10 would overflow 32 bits for large distances. t is the tenths
  // digit, cut rather than rounded: 10999 gives k = 10 and t = 109 - 100 = 9.
  const uint64_t d = metres;
  const uint64_t k = d / 1000;
  const uint64_t t = d * 10 / 1000 - k * 10;
  char num[kGuidanceTextChars] = {};
  const char* u;
  if (metric) {
    if (k > 10) {
      std::snprintf(num, sizeof num, "%" PRIu64, k);
      u = "km";
    } else if (shortMetric && k >= 1) {
      std::snprintf(num, sizeof num, "%" PRIu64 ".%" PRIu64, k, t);
      u = "km";
    } else if (shortMetric) {
      u = "m";
      // Nearest ten: 247 becomes 252 / 10 * 10 = 250. Up to 5 m passes unchanged, since rounding
      // would turn 4 into 0.
      if (style == 2)
        std::snprintf(num, sizeof num, "%" PRIu64, d > 5 ? (d + 5) / 10 * 10 : d);
      else if (d <= 19)
        std::strcpy(num, "0");
      else if (d <= 99)
        std::snprintf(num, sizeof num, "%" PRIu64, d / 10 * 10);
      else
        std::snprintf(num, sizeof num, "%" PRIu64, d / 100 * 100);
    } else if (d > 500) {
      std::snprintf(num, sizeof num, "%" PRIu64 ".%" PRIu64, k, t);
      u = "km";
    } else if (style == 2) {
      std::snprintf(num, sizeof num, "%" PRIu64, d >= 6 ? (d + 5) / 10 * 10 : d);
      u = "m";
    } else if (d >= 60) {
      std::snprintf(num, sizeof num, "0.%" PRIu64, d / 100);
      u = "km";
    } else {
      std::strcpy(num, "0.0");
      u = "km";
    }
  } else {
    u = "mi";
    if (d >= 16010) {
      // The added 80 is about half a tenth of a mile, so 16010 m gives 16090 / 1609 = 10; the rest
      // of a mile is cut.
      std::snprintf(num, sizeof num, "%" PRIu64, (d + 80) / 1609);
    } else if (d >= 160) {
      // Rounds to tenths: 1529 gives 16090 / 16090 = 1 whole and 16090 / 1609 - 10 = 0 tenths.
      uint64_t whole = (d + 80) * 10 / 16090;
      uint64_t tenth = (d + 80) * 10 / 1609 - whole * 10;
      std::snprintf(num, sizeof num, "%" PRIu64 ".%" PRIu64, whole, tenth);
    } else if (style == 2) {
      std::snprintf(num, sizeof num, "%" PRIu64, d * 328 / 100);
      u = "ft";
    } else if (d >= 80) {
      std::strcpy(num, "0.1");
    } else {
      std::strcpy(num, "0.0");
    }
  }
  // Either output may be null. Style 1 drops the unit from text only; unit is still filled.
  if (unit) std::snprintf(unit, kGuidanceUnitChars, "%s", u);
  if (text) {
    std::string out = num;
    if (style != 1) out += std::string(" ") + u;
    out.resize(std::min<size_t>(out.size(), kGuidanceTextChars - 1));
    std::memcpy(text, out.c_str(), out.size() + 1);
  }
}
