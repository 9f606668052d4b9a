/*
 * Turns request text into checked numbers, throwing BadField on refusal. The integer readers
 * screen the start with plain, convert, then reject leftovers and values out of range; checked_box
 * takes numbers already parsed and narrows them to 32 bits only after its edge checks.
 */
#include "broker_fields.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ce::hostlink {
namespace {

[[noreturn]] void bad(const std::string& what, const std::string& s) {
  throw BadField(what + " \"" + s.substr(0, 32) + (s.size() > 32 ? "..." : "") + "\"");
}

// Digits only after an optional sign, and at least one.
bool plain(const std::string& s, bool sign) {
  size_t i = 0;
  if (sign && i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  if (i >= s.size()) return false;
  // strtoull would skip leading spaces and wrap "-1" to a huge value, so the first character is
  // tested here; callers check the rest through end.
  return std::isdigit(static_cast<unsigned char>(s[i])) != 0;
}

}  // namespace

uint64_t number(const std::string& s, uint64_t max) {
  if (!plain(s, false)) bad("not a number:", s);
  errno = 0;
  char* end = nullptr;
  // Base 0 reads "010" as 8, while "08" stops at the 8 and is refused below.
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (*end != '\0') bad("not a number:", s);
  if (errno == ERANGE || v > max) bad("number out of range:", s);
  return v;
}

int64_t signed_number(const std::string& s, int64_t min, int64_t max) {
  if (!plain(s, true)) bad("not a number:", s);
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 0);
  if (*end != '\0') bad("not a number:", s);
  if (errno == ERANGE || v < min || v > max) bad("number out of range:", s);
  return v;
}

Box checked_box(int64_t x, int64_t y, int64_t cx, int64_t cy, const char* what) {
  if (cx < 0 || cy < 0) throw BadField(std::string(what) + ": negative size");
  // With x at 0x3FFFFFFF, cx = 1 is refused, since the far edges count too.
  for (int64_t edge : {x, y, x + cx, y + cy})
    if (edge < -kBoxLimit || edge > kBoxLimit)
      throw BadField(std::string(what) + ": edge " + std::to_string(edge) + " out of range");
  return {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + cx),
          static_cast<int32_t>(y + cy)};
}

double feed_speed(const std::string& s) {
  errno = 0;
  char* end = nullptr;
  const double v = s.empty() ? NAN : std::strtod(s.c_str(), &end);
  // For empty text end is still null, so that test must come first.
  const bool whole =
      !s.empty() && *end == '\0' && !std::isspace(static_cast<unsigned char>(s.front()));
  if (!whole || !std::isfinite(v) || !(v > 0) || !(1e6 / v <= 1e12))
    bad("the speed must be a finite number of at least 0.000001:", s);
  return v;
}

}  // namespace ce::hostlink
