/*
 * Checks how positions become two lines of display text, from single numbers laid out by a short
 * width spec up to whole latitude/longitude, UTM, MGRS, national and user grid lines. The fixture
 * registers the English texts, marks both line buffers before each formatting call and converts
 * degrees to radians, so the tests can compare the return code, the text and the untouched
 * characters. Later tests check which datum a grid format demands, first at the edges of each
 * index range and then by sweeping the formats over a set of places and datums.
 */
#include "coords/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ce/utf.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

std::string num(double v, const char* layout) {
  char b[32];
  ovnFormatNumber(v, layout, b);
  return b;
}

// A layout gives the integer width, a dot and the decimals: "2.5" makes 2 + 1 + 5 = 8 characters.
// Rounding comes before the width test, so 99.999996 becomes 100.00000, no longer fits, and shows
// a star in place of its leading characters. A leading 0 pads with zeros, the minus sign counting
// toward the width, as in "-07". Halves round away from zero, and -0.3 rounded to 0 loses its
// sign.
TEST(ovnFormatNumber, SpecsTable) {
  struct {
    double v;
    const char* layout;
    const char* want;
  } cases[] = {
      {0, "2.5", " 0.00000"},
      {5.25, "2.5", " 5.25000"},
      {-5.25, "2.5", "-5.25000"},
      {-0.5, "2.5", "-0.50000"},
      {-0.3, "2", " 0"},
      {-0.5, "2", "-1"},
      {7, "02", "07"},
      {-7, "03", "-07"},
      {123, "2", "*3"},
      {12345678, "07", "*345678"},
      {99.999996, "2.5", "*0.00000"},
      {9.999996, "2.5", "10.00000"},
      {5, "+2", " +5"},
      {12, "+2", "+12"},
      {0, "1", "0"},
      {1234.567, "6.2", "  1234.57"},
      {-12, "2", "12"},
      {0.05, "2.1", " 0.1"},
      {305, "3", "305"},
  };
  for (auto& c : cases) EXPECT_EQ(num(c.v, c.layout), c.want) << c.v << " " << c.layout;
}

// Reads up to the first NUL, so the '#' fill behind a line never shows up in a compared string.
std::string utf8(const WCHAR* w) { return ce::to_utf8(std::u16string(w)); }

class FormatTest : public testing::Test {
 protected:
  void SetUp() override { ovnRegisterEnglishCoordTexts(); }
  // Takes latitude first, as the tables are written, while ovnFormatPosition takes longitude
  // first; both are turned into radians here.
  int fmt(double latDeg, double lonDeg, int32_t format, int16_t datum, uint8_t frac = 0,
          uint8_t band = 0) {
    // The fill with a NUL in front tells a refused call from one that wrote an empty line: after a
    // refusal, element 0 is still NUL and element 1 still '#'.
    std::fill(std::begin(l1), std::end(l1), u'#');
    std::fill(std::begin(l2), std::end(l2), u'#');
    l1[0] = l2[0] = 0;
    return ovnFormatPosition(&f, lonDeg * kDeg, latDeg * kDeg, 0.0, format, int(datum), l1, l2,
                             int(frac), int(band));
  }
  // googletest builds a new fixture for each test, so a user grid set in one test does not reach
  // the next.
  ovnCoordFormatter f{kTextEast,  kTextWest,   kTextNorth,  kTextSouth,  kTextUtm,
                      kTextPoint, kTextDegree, kTextMinute, kTextSecond, kTextGrad};
  WCHAR l1[kCoordLineChars + 8];
  WCHAR l2[kCoordLineChars + 8];
};

// Latitude and longitude lines of the six styles.
TEST_F(FormatTest, LatLonLinesTable) {
  // Formats 1 to 3 differ only in the decimals of the minutes, and frac sets those of the seconds
  // in format 4. The 12.9999999 row checks the carry: it lies 0.00036 seconds short of 13 degrees,
  // so the seconds round to 60 and must run through the minutes into the degrees. In format 5, 45
  // degrees is 45 / 0.9 = 50 grads.
  struct {
    double lat, lon;
    int32_t format;
    uint8_t frac;
    const char* line1;
    const char* line2;
  } cases[] = {
      {0, 0, 0, 0, "  0.00000\u00b0 N", "  0.00000\u00b0 E"},
      {-33.8675, 151.2070, 0, 0, " 33.86750\u00b0 S", "151.20700\u00b0 E"},
      {47.25, -122.5, 1, 0, " 47\u00b015.00' N", "122\u00b030.00' W"},
      {47.25, -122.5, 2, 0, " 47\u00b015.000' N", "122\u00b030.000' W"},
      {47.25, -122.5, 3, 0, " 47\u00b015.0000' N", "122\u00b030.0000' W"},
      {12.9999999, 8.5, 4, 0, " 13\u00b000'00\" N", "  8\u00b030'00\" E"},
      {12.5, 8.5, 4, 1, " 12\u00b030' 0.00\" N", "  8\u00b030' 0.00\" E"},
      {45, 90, 5, 0, " 50.00000Gr N", "100.00001Gr E"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon << " format " << c.format);
    ASSERT_EQ(fmt(c.lat, c.lon, c.format, 0, c.frac), 0);
    EXPECT_EQ(utf8(l1), c.line1);
    EXPECT_EQ(utf8(l2), c.line2);
  }
}

TEST_F(FormatTest, UtmLinesWithAndWithoutBand) {
  ASSERT_EQ(fmt(60, 5, 6, 0), 0);
  std::string a = utf8(l1), b = utf8(l2);
  // Longitude 5 would be zone 31 by the plain six-degree rule; the exception for south-west Norway
  // makes it 32. The N is the hemisphere, since the band letter at 60 degrees would be V.
  EXPECT_EQ(a.substr(0, 4), "32N ");
  EXPECT_EQ(a.back(), 'E');
  EXPECT_EQ(b.substr(0, 4), "    ");
  EXPECT_EQ(b.back(), 'N');
  // Equal lengths keep the two numbers aligned under each other, which is why the second line
  // starts with blanks or "UTM" padded to the width of the zone text.
  EXPECT_EQ(a.size(), b.size());
  ASSERT_EQ(fmt(-33.9, 18.4, 6, 0, 0, 1), 0);
  a = utf8(l1);
  b = utf8(l2);
  EXPECT_EQ(a.substr(0, 5), "34 H ");
  EXPECT_EQ(b.substr(0, 5), "UTM  ");
  EXPECT_EQ(a.size(), b.size());
}

TEST_F(FormatTest, MgrsGridAndSchemes) {
  ASSERT_EQ(fmt(60, 5, 66, 0), 0);
  EXPECT_EQ(utf8(l1).substr(0, 3), "32V");
  // Five digits, a separator and five digits make 11; at 10 km it is 1 + 1 + 1 = 3.
  EXPECT_EQ(utf8(l2).size(), 11u);
  ASSERT_EQ(fmt(60, 5, 70, 0), 0);  // 10 km: one digit each
  EXPECT_EQ(utf8(l2).size(), 3u);
  // Scheme 0 (formats 71..75) letters NAD27 the older way, scheme 1 not.
  ASSERT_EQ(fmt(40.5, -105.3, 71, 1), 0);
  std::string older = utf8(l1);
  ASSERT_EQ(fmt(40.5, -105.3, 66, 1), 0);
  EXPECT_NE(utf8(l1), older);
}

TEST_F(FormatTest, NationalGridLines) {
  ASSERT_EQ(fmt(51.5, -0.12, 7, 32), 0);
  EXPECT_EQ(utf8(l1), "TQ");
  EXPECT_EQ(utf8(l2).size(), 11u);
  ASSERT_EQ(fmt(51.5, -0.12, 9, 32), 0);
  // Three digits on each side of the separator, so within a 100 km square the step is 100 m,
  // against five digits and 1 m in format 7.
  EXPECT_EQ(utf8(l2).size(), 7u);
  ASSERT_EQ(fmt(46.95, 7.44, 13, 69), 0);
  EXPECT_EQ(utf8(l1).substr(0, 3), "E: ");
  EXPECT_EQ(utf8(l1).size(), 3u + 9u);
  ASSERT_EQ(fmt(50.1, 8.7, 30, 30), 0);  // German zone "3", 0.01 m
  // The leading 3 is the zone number: 8.7 degrees lies nearest the 9 degree meridian, and 9 / 3 =
  // 3.
  EXPECT_EQ(utf8(l1).substr(0, 4), "E: 3");
  ASSERT_EQ(fmt(46.9, 2.9, 53, 27), 0);  // French zone II, 1 m
  EXPECT_EQ(utf8(l2).substr(0, 4), "N: 2");
  ASSERT_EQ(fmt(25, 75, 95, 0), 0);  // Indian zone "2A"
  EXPECT_EQ(utf8(l1).substr(0, 4), "2A  ");
  EXPECT_EQ(utf8(l2).substr(0, 4), "    ");
  ASSERT_EQ(fmt(52.37, 4.9, 113, 0), 0);
  EXPECT_EQ(utf8(l1).substr(0, 3), "E: ");
  ASSERT_EQ(fmt(60.2, 24.9, 23, 46), 0);
  // Zone 3 has its meridian at 27 degrees and a false easting of 3500000; 24.9 degrees lies
  // roughly 116 km west of it, giving about 3384000.
  EXPECT_EQ(utf8(l1).substr(0, 4), "E: 3");
}

TEST_F(FormatTest, ResultCodesWriteNothing) {
  // 103 means a format index outside 0 to 124, 110 a datum the grid does not accept, and -1 a
  // position outside the grid's window or a user grid that is not set.
  struct {
    const char* legend;
    double lat, lon;
    int32_t format;
    int16_t datum;
    int rc;
  } cases[] = {
      {"format 125", 50, 0, 125, 0, 103},
      {"format -1", 50, 0, -1, 0, 103},
      {"British on WGS 84", 51.5, -0.12, 8, 0, 110},
      {"British in Spain", 40.4, -3.7, 7, 32, -1},
      {"user grid unset", 10, 10, 114, 0, -1},
      {"user grid unset, last", 10, 10, 124, 0, -1},
      {"Swiss on German datum", 47, 8, 13, 30, 110},
      {"UTM above 84.5", 85, 0, 6, 0, -1},
      {"French in Spain", 39.9, 2.3, 47, 27, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(fmt(c.lat, c.lon, c.format, c.datum), c.rc);
    EXPECT_EQ(l1[0], 0);
    EXPECT_EQ(l1[1], u'#');
    EXPECT_EQ(l2[1], u'#');
  }
}

TEST_F(FormatTest, UserGridWidthShowsStar) {
  f.m_userGridSet = 1;
  ovnUserGrid_t& g = f.m_userGrid;
  g.type = 0;
  g.k0 = 1;
  g.unit = 1;
  g.falseEasting = 12345678 - 0.0;
  // The point lies on this central meridian, so its projected easting is 0 and the number shown is
  // the false easting alone.
  g.p[1] = 10 * kDeg;
  ASSERT_EQ(fmt(0, 10, 114, 0), 0);
  EXPECT_EQ(utf8(l1), "E: *345678");  // 12345678 does not fit "07"
  f.m_userGridSet = 0;
}

// Found while building: lines were copied whole into the caller's arrays.
// They are cut at the array's size, a NUL behind.
TEST_F(FormatTest, NeverWritesPastTheCallersLines) {
  // Two elements more than the size of 4 passed below, so a write past the limit lands on a '#'
  // and is seen.
  WCHAR a[6], b[6];
  std::fill(std::begin(a), std::end(a), u'#');
  std::fill(std::begin(b), std::end(b), u'#');
  ASSERT_EQ(ovnFormatPositionInto(&f, 151.2 * kDeg, -33.8 * kDeg, 0, 0, 0, a, 4, b, 4, 0, 0), 0);
  // The size counts the NUL: three characters of the latitude line plus the terminator fill the
  // four elements.
  EXPECT_EQ(utf8(a), " 33");
  EXPECT_EQ(a[4], u'#');
  EXPECT_EQ(b[4], u'#');
}

TEST(ovnTextBuffer, GrowAppendRunAndCopy) {
  ovnTextBuffer t;
  t.AssignNarrow("UTM");
  t.AppendChar(u' ');
  t.AppendWide(u"\u00b0");
  ovnTextBuffer u;
  u.AssignRun(u'x', 3);
  t.Append(u);
  EXPECT_EQ(std::u16string(t.Data(), t.Length()), u"UTM \u00b0xxx");
  WCHAR out[4];
  // Here the count leaves out the NUL, unlike the line size of ovnFormatPositionInto, so out needs
  // one element more than the 3 asked for.
  t.CopyOut(out, 3);
  EXPECT_EQ(std::u16string(out), u"UTM");
  t.AssignNarrow(nullptr);
  EXPECT_EQ(t.Length(), 0u);
  t.AssignRun(u'y', 9000000);  // capped at 8388607 characters (16 MB)
  EXPECT_EQ(t.Length(), 8388607u);
}

}  // namespace

namespace {

// The datum each national grid must be shown on, by format index range
// (first, last, datum); every other index takes any datum.
constexpr struct {
  // Both ends are inclusive, and the ranges follow one another without a gap from 7 to 65. The
  // table is kept apart from ovnGridDatumCheck so that the sweep below has its own statement of
  // the rule; a change to the grid indexes must be made in both.
  int32_t first, last;
  int16_t datum;
} kGridDatums[] = {{7, 9, 32},   {10, 12, 43}, {13, 16, 69}, {17, 19, 62},
                   {20, 22, 68}, {23, 25, 46}, {26, 45, 30}, {46, 65, 27}};

int16_t NeededDatum(int32_t format) {
  for (const auto& g : kGridDatums)
    if (format >= g.first && format <= g.last) return g.datum;
  // No datum index is negative, so -1 can stand for "any datum": 12 gives 43, while 66 gives -1.
  return -1;
}

// Each grid's range tried at its first and last index and just outside,
// on its own datum and on another; the position is one the grid covers.
TEST_F(FormatTest, GridDatumRuleAtEachRangesEdges) {
  // Pairing an edge index with the neighbouring grid's datum exposes a range that is off by one: 9
  // on datum 32 passes, 10 on datum 32 must give 110.
  const struct {
    int32_t format;
    int16_t datum;
    int want;
  } cases[] = {
      {6, 32, 0},    {7, 32, 0},    {7, 43, 110},  {9, 32, 0},    {9, 0, 110},   {10, 32, 110},
      {10, 43, 0},   {12, 43, 0},   {12, 69, 110}, {13, 43, 110}, {13, 69, 0},   {16, 69, 0},
      {16, 62, 110}, {17, 69, 110}, {17, 62, 0},   {19, 62, 0},   {19, 68, 110}, {20, 62, 110},
      {20, 68, 0},   {22, 68, 0},   {22, 46, 110}, {23, 68, 110}, {23, 46, 0},   {25, 46, 0},
      {25, 30, 110}, {26, 46, 110}, {26, 30, 0},   {45, 30, 0},   {45, 27, 110}, {46, 30, 110},
      {46, 27, 0},   {65, 27, 0},   {65, 30, 110}, {66, 30, 0},   {66, 27, 0},   {113, 27, 0},
      {124, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ovnGridDatumCheck(c.format, c.datum), c.want)
        << "format " << c.format << " datum " << c.datum;
    // The datum is tested before the position or the user grid.
    if (c.want == 110) {
      EXPECT_EQ(fmt(51.5, -0.12, c.format, c.datum), 110) << "format " << c.format;
      EXPECT_EQ(l1[0], 0);
    }
  }
  EXPECT_EQ(fmt(51.5, -0.12, 125, 0), 103);
  EXPECT_EQ(fmt(51.5, -0.12, -1, 0), 103);
}

// Every format index on a spread of positions and datums: the result code
// follows the datum rule and the window, and a written pair of lines is
// never empty and fits the line arrays.
TEST_F(FormatTest, EveryFormatOnPositionsAndDatums) {
  const double places[][2] = {{51.5, -0.12}, {59.33, 18.06}, {46.95, 7.44},  {60.2, 24.9},
                              {48.85, 2.35}, {28.6, 77.2},   {-33.9, 151.2}, {52.37, 4.9},
                              {50.1, 8.7},   {53.3, -6.26}};
  const int16_t datums[] = {0, 1, 27, 30, 32, 43, 46, 62, 68, 69};
  int ok = 0, refused = 0, wrong = 0;
  for (int32_t format = 0; format <= 124; ++format)
    for (int16_t datum : datums)
      for (const auto& pl : places) {
        SCOPED_TRACE(testing::Message() << "format " << format << " datum " << datum << " at "
                                        << pl[0] << "," << pl[1]);
        int rc = fmt(pl[0], pl[1], format, datum);
        const int16_t need = NeededDatum(format);
        // A wrong datum takes precedence over the other refusals, so it has to be the first
        // branch.
        if (need >= 0 && need != datum) {
          EXPECT_EQ(rc, 110);
        } else if (format >= 114) {
          // The fixture's user grid is never set in this test, so formats 114 to 124 are refused
          // at every place.
          EXPECT_EQ(rc, -1);
        } else {
          EXPECT_TRUE(rc == 0 || rc == -1) << rc;
        }
        if (rc == 0) {
          ++ok;
          EXPECT_GT(std::char_traits<char16_t>::length(l1), 0u);
          // Strictly less, because the terminating NUL needs an element too.
          EXPECT_LT(std::char_traits<char16_t>::length(l1), kCoordLineChars);
          EXPECT_LT(std::char_traits<char16_t>::length(l2), kCoordLineChars);
        } else {
          EXPECT_EQ(l1[0], 0);
          EXPECT_EQ(l1[1], u'#');
          rc == 110 ? ++wrong : ++refused;
        }
      }
  // Each national grid formats at least its own country on its own datum.
  EXPECT_GT(ok, 1500);
  // The floors guard against a sweep that passes because one outcome hardly occurs. The 11 user
  // grid formats alone give 11 * 10 * 10 = 1100 refusals, and the 59 datum-bound formats, each
  // with 9 unsuitable datums at 10 places, give 5310 wrong-datum results.
  EXPECT_GT(refused, 100);
  EXPECT_GT(wrong, 500);
}

}  // namespace
