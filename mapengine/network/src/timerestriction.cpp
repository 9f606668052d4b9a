/*
 * Turns a fixed-position restriction code into one English sentence. Position 0 picks the sentence
 * form, position 1 puts NOT in front, positions 19 to 26 hold the two clock times, and what lies
 * between depends on the form. Reads of the code go through a length-checked view, so a short code
 * gives zeros instead of a read past its end. The sentence is built in a local buffer and assigned
 * at the end, and the output is emptied first, so a form that is not handled leaves it empty.
 */
#include "kx/network/timerestriction.h"

#include <cstdio>
#include <cstring>

#include "kx/kxstring.h"

namespace {

// The order matches positions 3 to 9 of a form '1' code: a 'Y' at position 3 means Sunday, one at
// position 9 Saturday.
const char* const kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// A view that does not own its text. The text needs no terminator, since length alone bounds the
// reads.
struct Code {
  const char* text;
  int32_t length;
  // Only the upper bound is checked, so positions must not be negative. The '\0' returned past the
  // end equals neither 'Y' nor a form letter.
  char At(int32_t i) const { return i < length ? text[i] : '\0'; }
  // Digits are not checked (a stray character gives its own value), but a
  // position past the code's end counts as 0.
  unsigned Number(int32_t from, int32_t to) const {
    // Both ends are included. "07" gives 0, then 0 * 10 + 7 = 7; a code that ends after a first
    // digit 1 gives 1, then 1 * 10 + 0 = 10.
    unsigned v = 0;
    for (int32_t i = from; i <= to; ++i)
      v = v * 10 + (i < length ? static_cast<unsigned>(text[i] - '0') : 0u);
    return v;
  }
};

}  // namespace

void kxFormatTimeRestriction(const char* code, int32_t length, kxCString* out) {
  if (!out) return;
  out->AssignText("", 0);
  if (!code || length <= 0) return;
  const Code c{code, length};
  const char* p = c.At(1) == 'Y' ? "NOT" : "";
  // The times sit at the same positions in every form, so they are read once before the switch.
  const unsigned h1 = c.Number(19, 20), m1 = c.Number(21, 22);
  const unsigned h2 = c.Number(23, 24), m2 = c.Number(25, 26);
  char buffer[320];
  int n = -1;
  switch (c.At(0)) {
    case '1': {
      // All seven names with a space after each take 57 characters, which with the terminator fits
      // the 80 bytes; longer names would need a larger array.
      char days[80] = "";
      for (int32_t i = 0; i < 7; ++i) {
        if (c.At(3 + i) != 'Y') continue;
        std::strcat(days, kWeekdays[i]);
        std::strcat(days, " ");
      }
      n = std::snprintf(buffer, sizeof buffer, "%s Restricted on %s since %02u:%02u to %02u:%02u",
                        p, days, h1, m1, h2, m2);
      break;
    }
    case 'A':
      // The date fields are printed without padding: 20240115 at positions 3 to 10 becomes
      // 2024.1.15.
      n = std::snprintf(buffer, sizeof buffer,
                        "%s Restricted since %02u:%02u %u.%u.%u to %02u:%02u %u.%u.%u", p, h1, m1,
                        c.Number(3, 6), c.Number(7, 8), c.Number(9, 10), h2, m2, c.Number(11, 14),
                        c.Number(15, 16), c.Number(17, 18));
      break;
    case 'B':
      n = std::snprintf(buffer, sizeof buffer,
                        "%s Restricted since %02u:%02u %u to %02u:%02u %u day of each year", p, h1,
                        m1, c.Number(3, 6), h2, m2, c.Number(11, 14));
      break;
    case 'C':
      n = std::snprintf(buffer, sizeof buffer,
                        "%s Restricted since %02u:%02u %u to %02u:%02u %u day of each month", p, h1,
                        m1, c.Number(3, 6), h2, m2, c.Number(11, 14));
      break;
    case 'D':
      n = std::snprintf(buffer, sizeof buffer,
                        "%s Restricted since %02u:%02u %u of %u week within month to %02u:%02u %u "
                        "of %u week within month",
                        p, h1, m1, c.Number(3, 6), c.Number(7, 10), h2, m2, c.Number(11, 14),
                        c.Number(15, 18));
      break;
    case 'E':
      n = std::snprintf(buffer, sizeof buffer,
                        "%s Restricted since %02u:%02u %u of %u week within year to %02u:%02u %u "
                        "of %u week within year",
                        p, h1, m1, c.Number(3, 6), c.Number(7, 10), h2, m2, c.Number(11, 14),
                        c.Number(15, 18));
      break;
    case 'F':
      n = std::snprintf(buffer, sizeof buffer,
                        "%s Restricted since %02u:%02u %u week within month to %02u:%02u %u week "
                        "within month",
                        p, h1, m1, c.Number(3, 6), h2, m2, c.Number(11, 14));
      break;
    case 'G':
      n = std::snprintf(buffer, sizeof buffer,
                        "%s Restricted since %02u:%02u %u week within year to %02u:%02u %u week "
                        "within year",
                        p, h1, m1, c.Number(3, 6), h2, m2, c.Number(11, 14));
      break;
    case 'H':
      n = std::snprintf(buffer, sizeof buffer,
                        "%s Restricted on %02u:%02u-%02u:%02u %u month in year", p, h1, m1, h2, m2,
                        c.Number(3, 6));
      break;
    case 'I':
      n = std::snprintf(buffer, sizeof buffer,
                        "%s Restricted on %02u:%02u-%02u:%02u %u.%u each year ", p, h1, m1, h2, m2,
                        c.Number(3, 6), c.Number(7, 10));
      break;
    default: return;
  }
  if (n < 0) return;
  // snprintf returns the length the whole text would have had, so a cut text must be clamped to
  // the 319 characters that are really in the buffer.
  if (n >= static_cast<int>(sizeof buffer)) n = static_cast<int>(sizeof buffer) - 1;
  out->AssignText(buffer, n);
}

// A null code is passed on with length 0, so the other overload still empties the output.
void kxFormatTimeRestriction(const char* code, kxCString* out) {
  kxFormatTimeRestriction(code, code ? static_cast<int32_t>(std::strlen(code)) : 0, out);
}
