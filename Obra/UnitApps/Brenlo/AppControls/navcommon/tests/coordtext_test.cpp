// Coordinate texts in every family: format indexes, entry masks, texts
// prepared for entry and parsed back, and UTM, MGRS and OSGB texts against
// GeoConvert and cs2cs.
#include "navcommon/coordtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "coords/datum.h"
#include "navcommon/navtexts.h"
#include "navcommon/usersettings.h"

namespace {

// Checks coordinate texts in both directions: positions are formatted, compared with masks or
// expected strings, and parsed back. The code under test takes its format and datum from the
// shared unit settings, so a test calls Use before it formats or parses. TearDown puts the
// defaults back, which keeps one test's format from leaking into the next. The last test compares
// results with external command-line tools and is skipped when either one is not installed.
class CoordText : public ::testing::Test {
 protected:
  void SetUp() override { RegisterNavCommonTexts(); }
  void TearDown() override { CUnitSettings::Instance()->SetDefaults(); }
  static void Use(int32_t code, int32_t datum) {
    CUnitSettings::Instance()->coordinateFormat = code;
    CUnitSettings::Instance()->datum = datum;
  }
};

// Replaces each non-ASCII unit with one '?', so character positions are kept: a degree sign at
// index 2 still takes up index 2.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// The shell command's output, or empty when it failed.
std::string Shell(const std::string& command) {
  // The deleter closes the pipe on each way out, including an exception from the string append.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return "";
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p.get())) out += buffer;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The shell's command -v prints something for a tool it finds and nothing for one it does not, so
// non-empty output means present.
bool Have(const char* tool) { return !Shell(std::string("command -v ") + tool).empty(); }

// Flat-earth distance, good enough for short gaps. A degree of latitude counts as 111320 m, and a
// degree of longitude shrinks with the cosine of the latitude: at 60 degrees it counts as 55660 m.
double MetresApart(double lat1, double lon1, double lat2, double lon2) {
  // Degrees to radians, pi / 180.
  const double k = 0.017453292519943295;
  const double dy = (lat2 - lat1) * 111320.0;
  const double dx = (lon2 - lon1) * 111320.0 * std::cos(lat1 * k);
  return std::hypot(dx, dy);
}

TEST_F(CoordText, FormatIndexesAndMasks) {
  // A code is the system times 128 plus the sub-selection: 645 is 5 * 128 + 5. Codes without a
  // table entry, such as 3 and 1700, give index 0, the same as code 0.
  const int32_t pairs[][2] = {{0, 0},      {1, 2},      {2, 4},      {3, 0},      {128, 6},
                              {258, 9},    {386, 12},   {514, 16},   {645, 22},   {770, 25},
                              {896, 27},   {899, 31},   {910, 45},   {1024, 48},  {1035, 65},
                              {1152, 66},  {1156, 70},  {1280, 71},  {1294, 85},  {1408, 86},
                              {1434, 112}, {1536, 113}, {1664, 114}, {1674, 124}, {1700, 0}};
  for (const auto& p : pairs) EXPECT_EQ(GetCoordinateFormatIndex(p[0]), p[1]) << p[0];

  // In a mask, n holds a digit, s a separator or sign, t the hemisphere or zone letter, and a a
  // grid letter. Code 1's first mask, nnsnnsnnnst, fits 05°30.000'N place by place: two digits,
  // the degree sign, two digits, the point, three digits, the minute sign and the letter.
  struct Mask {
    int32_t code;
    const char16_t *first, *second;
  } masks[] = {
      {0, u"nnsnnnnnsst", u"nnnsnnnnnsst"},
      {1, u"nnsnnsnnnst", u"nnnsnnsnnnst"},
      {2, u"nnsnnsnnsst", u"nnnsnnsnnsst"},
      {128, u"nntsnnnnnn", u"nnnnnnn"},
      {256, u"aa", u"nnnnnsnnnnn"},
      {385, u"aa", u"nnnnsnnnn"},
      {258, u"aa", u"nnnsnnn"},
      {512, u"nnnnnn", u"nnnnnn"},
      {1034, u"nnnnn", u"nnnnn"},
      {1035, u"nnnn", u"nnnn"},
      {1536, u"nnnnnn", u"nnnnnn"},
      {643, u"nnnnnnn", u"nnnnnnn"},
      {769, u"nnnnnn", u"nnnnnn"},
      {1423, u"nnnnnnn", u"nnnnnnn"},
      {1426, u"nnnnnnn", u"nnnnnnn"},
      {1434, u"nnnnn", u"nnnnn"},
      {1670, u"nnnnnnn", u"nnnnnnn"},
      {905, u"nnnnnn", u"nnnnnnn"},
      {910, u"nnnn", u"nnnnn"},
      {1152, u"nnaaa", u"nnnnnsnnnnn"},
      {1288, u"nnaaa", u"nnsnn"},
      {1294, u"nnaaa", u"nsn"},
      {3, u"", u""},
      {1700, u"", u""},
  };
  // The last two codes have no table entry and must give empty masks, although their format index
  // is 0 like that of plain degrees.
  for (const Mask& m : masks) {
    SCOPED_TRACE(m.code);
    EXPECT_EQ(GetCoordinateInputMask(true, m.code), m.first);
    EXPECT_EQ(GetCoordinateInputMask(false, m.code), m.second);
  }
}

// Each family formatted for entry fits its masks' lengths and parses back
// to the same place within the format's precision.
TEST_F(CoordText, EveryFamilyFormatsAndParsesBack) {
  // The tolerance grows with the size of the last digit: 1.5 m for a 1 m grid, 150 m for a 100 m
  // one. Whole seconds allow 31 m because one second of latitude is 111320 / 3600, about 30.9 m.
  struct Case {
    const char* legend;
    int32_t code, datum;
    double lat, lon;
    double toleranceM;  // the format's last digit, and the datum shift's rounding
  } cases[] = {
      {"degrees", 0, 0, 36.12993, -115.16396, 1.5},
      {"degrees and minutes", 1, 0, 36.12993, -115.16396, 2.0},
      {"degrees, minutes, seconds", 2, 0, -33.8675, 151.207, 31.0},
      {"degrees and minutes on NAD27", 1, kDatumNad27, 36.12993, -115.16396, 2.0},
      {"one-digit latitude", 0, 0, 5.5, 8.25, 1.5},
      {"UTM", 128, 0, 46.948, 7.4474, 1.5},
      {"UTM south", 128, 0, -33.8675, 151.207, 1.5},
      {"OSGB 1 m", 256, kDatumGreatBritain, 51.5, -0.12, 1.5},
      {"OSGB 100 m", 258, kDatumGreatBritain, 51.5, -0.12, 150.0},
      {"Irish 10 m", 385, kDatumIreland, 53.35, -6.26, 15.0},
      {"Swiss", 512, kDatumSwiss, 46.948, 7.4474, 2.0},
      {"Swedish RT90", 640, kDatumRt90, 59.33, 18.06, 2.0},
      {"SWEREF 99", 643, kDatumSweref99, 59.33, 18.06, 2.0},
      {"Finnish", 768, kDatumFinland, 60.17, 24.94, 2.0},
      {"German zone 3", 902, kDatumGermany, 50.11, 8.68, 2.0},
      {"French zone 2", 1027, kDatumFrance, 48.85, 2.35, 2.0},
      {"USNG 1 m", 1152, 0, 38.8895, -77.0353, 1.5},
      {"MGRS 10 m", 1281, 0, 46.948, 7.4474, 15.0},
      {"MGRS 1 km", 1283, 0, 46.948, 7.4474, 1500.0},
      {"Indian zone 0", 1408, 0, 33.0, 70.0, 2.0},
      {"Nederlands", 1536, 0, 52.37, 4.89, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Format and datum are set as a pair because a grid refuses a datum it does not take, and the
    // formatting would then fail.
    Use(c.code, c.datum);
    WCHAR a[kCoordTextChars], b[kCoordTextChars];
    ASSERT_TRUE(FormatPositionForEntry(c.lat, c.lon, a, b));
    SCOPED_TRACE(Narrow(a) + " / " + Narrow(b));
    const std::u16string m1 = GetCoordinateInputMask(true, c.code);
    const std::u16string m2 = GetCoordinateInputMask(false, c.code);
    // Degrees, minutes and seconds carry their decimals beyond the mask.
    if (!m1.empty() && c.code != 2) {
      // The length is counted up to the terminator, since the buffers are larger than their texts.
      EXPECT_EQ(std::char_traits<char16_t>::length(a), m1.size());
      EXPECT_EQ(std::char_traits<char16_t>::length(b), m2.size());
    }
    const PositionTriple p = ParsePositionEntry(a, b);
    // An altitude of -10000 marks a refused entry. Checking it separately tells a refusal, which
    // returns 0, 0, from a position that was merely parsed wrongly.
    EXPECT_NE(p.altitude, -10000.0);
    EXPECT_LT(MetresApart(c.lat, c.lon, p.latitude, p.longitude), c.toleranceM);
  }
}

// The unit settings' defaults and a stored system past the table, which
// the coordinate settings read as Lat/Long.
TEST_F(CoordText, DefaultsAndASystemPastTheTableReadAsLatLongDegrees) {
  // A new object, not the shared one, so the values checked are the class's initial ones and not
  // something an earlier test set.
  CUnitSettings fresh;
  EXPECT_EQ(fresh.unitsType, kUnitsStatuteFeet);
  EXPECT_EQ(fresh.trueNorth, 0);
  EXPECT_EQ(fresh.coordinateFormat, 0);
  EXPECT_EQ(fresh.datum, 0);
  WCHAR a[kCoordTextChars], b[kCoordTextChars], c[kCoordTextChars], d[kCoordTextChars];
  // System 14 with sub-selection 1: Lat/Long in degrees and minutes.
  Use(1, 0);
  ASSERT_TRUE(FormatPositionForEntry(36.12993, -115.16396, a, b));
  // The code is 1793. Its system falls back to Lat/Long while the sub-selection 1 is kept, so the
  // texts must equal those of code 1, not those of code 0.
  Use(14 * 128 + 1, 0);
  ASSERT_TRUE(FormatPositionForEntry(36.12993, -115.16396, c, d));
  EXPECT_EQ(std::u16string(a), std::u16string(c));
  EXPECT_EQ(std::u16string(b), std::u16string(d));
  EXPECT_EQ(GetCoordinateInputMask(true, 14 * 128), GetCoordinateInputMask(true, 0));
  // 0x10000 + 128 is 65664; without its upper half it is 128, which has index 6.
  EXPECT_EQ(GetCoordinateFormatIndex(0x10000 + 128), 6) << "the low 16 bits are the code";
}

TEST_F(CoordText, EntryTextsAndRefusals) {
  Use(1, 0);
  WCHAR a[kCoordTextChars], b[kCoordTextChars];
  ASSERT_TRUE(FormatPositionForEntry(5.5, -8.25, a, b));
  // Padded to two and three digits; the hemisphere letter stays last, in
  // the mask's place right after the minute sign.
  EXPECT_EQ(std::u16string(a), u"05\u00b030.000'N");
  // 8.25 degrees is 8 degrees and 0.25 * 60 = 15 minutes; the minus sign turns into the W.
  EXPECT_EQ(std::u16string(b), u"008\u00b015.000'W");
  // Degrees keep the library's blank: their mask has a place for it.
  Use(0, 0);
  ASSERT_TRUE(FormatPositionForEntry(5.5, -8.25, a, b));
  // The eleven characters match code 0's first mask, nnsnnnnnsst: the last s is the blank before
  // the letter.
  EXPECT_EQ(std::u16string(a), u"05.50000\u00b0 N");
  Use(1, 0);

  // "36°07.796'N": the letter after index 4 sets the sign.
  PositionTriple p = ParsePositionEntry(u"36\u00b007.796'N", u"115\u00b009.838'W");
  EXPECT_NEAR(p.latitude, 36 + 7.796 / 60, 1e-12);
  EXPECT_NEAR(p.longitude, -(115 + 9.838 / 60), 1e-12);
  EXPECT_EQ(p.altitude, 0.0);  // no map height yet
  // One missing text is not a refusal: the latitude is still parsed. Only with both texts null
  // does the table below expect the refusal values.
  p = ParsePositionEntry(u"36\u00b007.796'S", nullptr);
  EXPECT_NEAR(p.latitude, -(36 + 7.796 / 60), 1e-12);

  // A grid the datum does not take: both fields "Invalid".
  Use(256, 0);
  // Both buffers still hold the previous texts here, so the comparison also shows that a failed
  // call overwrites them.
  EXPECT_FALSE(FormatPositionForEntry(51.5, -0.12, a, b));
  EXPECT_EQ(std::u16string(a), u"Invalid");
  EXPECT_EQ(std::u16string(b), u"Invalid");

  struct Bad {
    const char* legend;
    int32_t code;
    const char16_t *first, *second;
  } bad[] = {
      {"user grid", 1664, u"1234567", u"1234567"},
      {"OSGB letters that name no square", 256, u"ZZ", u"12345 67890"},
      {"both texts null", 0, nullptr, nullptr},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.legend);
    // The OSGB case gets its own datum, so that a mismatched datum cannot be the reason for the
    // refusal.
    Use(c.code, c.code == 256 ? kDatumGreatBritain : 0);
    p = ParsePositionEntry(c.first, c.second);
    EXPECT_EQ(p.longitude, 0.0);
    EXPECT_EQ(p.latitude, 0.0);
    // The altitude is what identifies a refusal, because 0, 0 is also a real place.
    EXPECT_EQ(p.altitude, -10000.0);
  }
  // A code missing from the table formats as library index 0.
  Use(3, 0);
  WCHAR c3[kCoordTextChars], c0[kCoordTextChars];
  // The return value is asserted first, so the texts compared below come from calls that reported
  // 0.
  ASSERT_EQ(FormatPosition(36.5, -115.25, c3, nullptr), 0);
  Use(0, 0);
  ASSERT_EQ(FormatPosition(36.5, -115.25, c0, nullptr), 0);
  EXPECT_EQ(std::u16string(c3), std::u16string(c0));
}

// Whatever the keyboard hands over, in every family: a position or the
// refusal, never a read outside the texts or the grids' tables.
TEST_F(CoordText, MalformedEntriesInEveryFamily) {
  // The list covers empty and one-character texts, letters where digits belong, leading and
  // trailing blanks, 25 digits in a row and signs without digits. Each is tried in both fields: 13
  // * 13 = 169 pairs for each of the 24 codes, 4056 parses in all.
  const char16_t* texts[] = {u"",
                             u"Z",
                             u"ZZ9",
                             u"99ZZZ",
                             u"00AAA",
                             u"9",
                             u"ab cd",
                             u"..........",
                             u"12345 ",
                             u" 12345",
                             u"77S 1",
                             u"1234567890123456789012345",
                             u"\u00b0'\"NSEW"};
  const int32_t codes[] = {0,   1,   2,    128,  256,  258,  384,  386,  512,  640,  645,  768,
                           896, 910, 1024, 1035, 1152, 1156, 1280, 1294, 1408, 1434, 1536, 1664};
  for (int32_t code : codes) {
    Use(code, 0);
    for (const char16_t* a : texts)
      for (const char16_t* b : texts) {
        const PositionTriple p = ParsePositionEntry(a, b);
        // An accepted entry is not checked further, as there is no right answer for it. A refused
        // one must not leave a half-parsed latitude or longitude behind.
        if (p.altitude == -10000.0) {
          EXPECT_EQ(p.latitude, 0.0);
          EXPECT_EQ(p.longitude, 0.0);
        }
      }
  }
}

// The entry texts against the public tools at a few points.
TEST_F(CoordText, UtmMgrsAndOsgbAgreeWithTheTools) {
  if (!Have("GeoConvert")) GTEST_SKIP() << "GeoConvert (geographiclib-tools) not installed";
  if (!Have("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  // All three points lie in UTM zone 30, north of the equator and inside the British grid, so one
  // list serves the three comparisons.
  const double points[][2] = {{51.5, -0.12}, {55.95, -3.19}, {50.37, -4.14}};
  for (const auto& pt : points) {
    SCOPED_TRACE(testing::Message() << pt[0] << "," << pt[1]);
    char in[64];
    std::snprintf(in, sizeof in, "%.6f %.6f", pt[0], pt[1]);
    WCHAR a[kCoordTextChars], b[kCoordTextChars];

    // UTM: "30n 699890 5709362" -> "30N 699890" and "5709362".
    Use(128, 0);
    ASSERT_TRUE(FormatPositionForEntry(pt[0], pt[1], a, b));
    char zone[8];
    long long e = 0, n = 0;
    const std::string utm = Shell(std::string("echo '") + in + "' | GeoConvert -u -p 0");
    ASSERT_EQ(std::sscanf(utm.c_str(), "%3s %lld %lld", zone, &e, &n), 3) << utm;
    char want[48];
    // Takes the two zone digits from the tool and adds a fixed capital N, which fits because the
    // points are all northern.
    std::snprintf(want, sizeof want, "%.2sN %lld", zone, e);
    // Our digits are truncated, GeoConvert's rounded: within a metre.
    const std::string got = Narrow(a);
    EXPECT_EQ(got.substr(0, 4), std::string(want).substr(0, 4));
    // The easting starts at index 4, after the zone, the letter and the blank.
    EXPECT_NEAR(std::stod(got.substr(4)), double(e), 1.0);
    EXPECT_NEAR(std::stod(Narrow(b)), double(n), 1.0);

    // MGRS, 1 m: "30UXC9988909362" -> "30UXC" and "99889 09362".
    Use(1280, 0);
    ASSERT_TRUE(FormatPositionForEntry(pt[0], pt[1], a, b));
    const std::string mgrs = Shell(std::string("echo '") + in + "' | GeoConvert -m -p 0");
    // Two zone digits, the band letter, two square letters and twice five digits make 15
    // characters.
    ASSERT_EQ(mgrs.size(), 15u) << mgrs;
    EXPECT_EQ(Narrow(a), mgrs.substr(0, 5));
    const std::string digits = Narrow(b);
    ASSERT_EQ(digits.size(), 11u);
    // The tool runs its ten digits together, while our text has a blank between the halves; its
    // second half therefore starts at 6 rather than at 5.
    EXPECT_NEAR(std::stod(digits.substr(0, 5)), std::stod(mgrs.substr(5, 5)), 1.0);
    EXPECT_NEAR(std::stod(digits.substr(6)), std::stod(mgrs.substr(10, 5)), 1.0);

    // OSGB, 1 m, on the datum's own seven parameters.
    Use(256, kDatumGreatBritain);
    ASSERT_TRUE(FormatPositionForEntry(pt[0], pt[1], a, b));
    ovnDatum_t d;
    // The ellipsoid and shift values come from the library's own datum, so the tool works with the
    // same parameters and a difference points to the projection or the formatting.
    ASSERT_TRUE(ovnGetDatum(kDatumGreatBritain, &d));
    char cmd[512];
    // The tool reads longitude first, hence pt[1] before pt[0]. The doubled percent sign survives
    // snprintf as the tool's own number format. The three shifts and the scale change sign for
    // +towgs84, while the rotations are passed as they are.
    std::snprintf(cmd, sizeof cmd,
                  "echo '%.6f %.6f' | cs2cs -f %%.2f +proj=longlat +datum=WGS84 +to +proj=tmerc "
                  "+lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=%.6f "
                  "+rf=%.12g +towgs84=%.9g,%.9g,%.9g,%.12g,%.12g,%.12g,%.14g +units=m +no_defs",
                  pt[1], pt[0], d.semiMajor, 1 / d.flattening, -double(d.dX), -double(d.dY),
                  -double(d.dZ), d.rX, d.rY, d.rZ, -d.scale);
    double ge = 0, gn = 0;
    const std::string osgb = Shell(cmd);
    ASSERT_EQ(std::sscanf(osgb.c_str(), "%lf %lf", &ge, &gn), 2) << osgb;
    // Letters: the 100 km square of the full grid values.
    const char* kLetters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
    // The letters count 100 km squares from a corner 1000 km west and 500 km south of the grid's
    // origin. An easting of 530000 and a northing of 180000 give ex 15 and ny 6, so the letter
    // indexes are 3 * 5 + 3 = 18 and 3 * 5 + 0 = 15: TQ. The alphabet used has no I.
    const int ex = int(ge / 100000) + 10, ny = int(gn / 100000) + 5;
    const char first = kLetters[(4 - ny / 5) * 5 + ex / 5];
    const char second = kLetters[(4 - ny % 5) * 5 + ex % 5];
    EXPECT_EQ(Narrow(a), (std::string{first, second}));
    const std::string grid = Narrow(b);
    ASSERT_EQ(grid.size(), 11u);
    // The remainder drops the 100 km part that the letters already carry: 530000 leaves 30000.
    EXPECT_NEAR(std::stod(grid.substr(0, 5)), std::fmod(ge, 100000), 1.5);
    EXPECT_NEAR(std::stod(grid.substr(6)), std::fmod(gn, 100000), 1.5);
  }
}

}  // namespace
