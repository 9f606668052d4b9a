/*
 * Runs the distance formatter over a table of inputs and compares both outputs with literal
 * strings, with many rows next to a distance where the format switches, such as 500 and 501 m or
 * 10999 and 11000 m, so that a moved limit shows.
 */
#include "guidance/distancetext.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatGuidanceDistance, RulesTable) {
  struct {
    uint32_t metres;
    int metric, style, shortMetric;
    const char* text;
    const char* unit;
  } cases[] = {
      {250, 1, 0, 1, "200 m", "m"},
      {19, 1, 0, 1, "0 m", "m"},
      {45, 1, 0, 1, "40 m", "m"},
      {247, 1, 2, 1, "250 m", "m"},
      {5, 1, 2, 1, "5 m", "m"},
      {450, 1, 0, 0, "0.4 km", "km"},
      {40, 1, 0, 0, "0.0 km", "km"},
      {501, 1, 0, 0, "0.5 km", "km"},
      {10999, 1, 0, 1, "10.9 km", "km"},
      {11000, 1, 0, 1, "11 km", "km"},
      {10999, 1, 0, 0, "10.9 km", "km"},
      {1000, 1, 0, 1, "1.0 km", "km"},
      {500, 1, 2, 0, "500 m", "m"},
      {5, 1, 2, 0, "5 m", "m"},
      {1529, 0, 0, 0, "1.0 mi", "mi"},
      {16010, 0, 0, 0, "10 mi", "mi"},
      {100, 0, 0, 0, "0.1 mi", "mi"},
      {79, 0, 0, 0, "0.0 mi", "mi"},
      {100, 0, 2, 0, "328 ft", "ft"},
      {250, 1, 1, 1, "200", "m"},
      {4294967295u, 1, 0, 1, "4294967 km", "km"},
      {4294967295u, 0, 0, 0, "2669339 mi", "mi"},
  };
  // EXPECT_STREQ does not end the test on a mismatch, so one run reports each wrong row, and the
  // printed metres tell which it was.
  for (auto& c : cases) {
    char text[kGuidanceTextChars], unit[kGuidanceUnitChars];
    FormatGuidanceDistance(text, unit, c.metres, c.metric, c.style, c.shortMetric);
    EXPECT_STREQ(text, c.text) << c.metres << " metric " << c.metric << " style " << c.style;
    EXPECT_STREQ(unit, c.unit) << c.metres;
  }
}

}  // namespace
