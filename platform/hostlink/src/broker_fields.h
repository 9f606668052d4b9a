// Numeric fields of the broker's requests. Each field is read whole (no
// sign where none belongs, nothing after the number) and checked against
// the range its use needs, so no request can overflow the broker's
// arithmetic or a cast: a bad field throws BadField, whose text the error
// answer carries ("err", 87, text).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "window_table.h"

namespace ce::hostlink {

struct BadField : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// An unsigned number (decimal, 0x hex or 0 octal) of at most `max`.
uint64_t number(const std::string& s, uint64_t max = UINT64_MAX);
// A 32-bit field (handles, message numbers, codes).
inline uint32_t word(const std::string& s) { return static_cast<uint32_t>(number(s, UINT32_MAX)); }
// A signed number in [min, max].
int64_t signed_number(const std::string& s, int64_t min, int64_t max);
// A screen coordinate or extent: a 32-bit signed number.
inline int32_t coordinate(const std::string& s) {
  return static_cast<int32_t>(signed_number(s, INT32_MIN, INT32_MAX));
}
// Edges of a window box stay within +-kBoxLimit, so every width, height
// and offset between two edges is a 32-bit number too.
constexpr int64_t kBoxLimit = 0x3FFFFFFF;
// The box at (x, y) of cx by cy; the size must not be negative and every
// edge must stay within kBoxLimit.
Box checked_box(int64_t x, int64_t y, int64_t cx, int64_t cy, const char* what);
// A finite number above zero for which 1e6 / value (the feed's step in
// microseconds) stays at most 1e12 (about 11 days).
double feed_speed(const std::string& s);

}  // namespace ce::hostlink
