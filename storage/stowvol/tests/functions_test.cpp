// Storage functions and the layout string: the grammar's edge cases, the
// table trigonometry and the aggregates each function keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stow_functions.h"

using namespace stowvol;

namespace {

// Checks the layout parser, the table trigonometry and the storage functions directly, with no
// database or file behind them. Recorder turns what the parser reports into text such as
// "bbox(2,3)", so a test row can list its expected calls as strings; it writes an ordinal as one
// digit, which suits 0 to 9. The function tests call Init and then Update or Assign on a plain
// array of values and look at the array after the calls.
struct Recorder : IParseCallback {
  std::vector<std::u16string> found;
  bool FunctionFound(const std::u16string& name, const WORD* ordinals, int count) override {
    std::u16string s = name + u"(";
    for (int i = 0; i < count; ++i) {
      if (i) s += u",";
      s += static_cast<char16_t>(u'0' + ordinals[i]);
    }
    found.push_back(s + u")");
    return true;
  }
};

// The ordinal goes into the high half: R8(2, 7.25) has the identifier 0x00020005.
CEPROPVAL R8(int ordinal, double v) {
  CEPROPVAL p{};
  p.propid = static_cast<CEPROPID>(ordinal) << 16 | CEVT_R8;
  p.val.dblVal = v;
  return p;
}

}  // namespace

TEST(StowLayout, GrammarEdgeCases) {
  struct Row {
    const char* legend;
    std::u16string text;
    std::vector<std::u16string> want;
  } rows[] = {
      {"track point layout", u"bbox(2,3);distance(2,3)", {u"bbox(2,3)", u"distance(2,3)"}},
      {"blanks around every token, capitals, trailing ;",
       u" \t BBox \r\n( 2 ,\t3 ) ;\n DISTANCE( 2 , 3 ) ; ",
       {u"BBox(2,3)", u"DISTANCE(2,3)"}},
      {"no ; between two functions keeps the first", u"bbox(2,3) distance(2,3)", {u"bbox(2,3)"}},
      {"ordinal 5 stops at that ordinal", u"bbox(2,5);distance(2,3)", {}},
      {"ordinal 5 after a good function", u"bbox(2,3);distance(2,5)", {u"bbox(2,3)"}},
      {"five digits stop", u"bbox(00002,3)", {}},
      {"four digits with leading zeros", u"bbox(0002,3)", {u"bbox(2,3)"}},
      {"more than four ordinals", u"f(1,2,3,4,1)", {}},
      {"no ordinals", u"f()", {u"f()"}},
      {"digits in a name", u"bbox2(1,2)", {}},
      {"empty", u"", {}},
      {"blanks only", u"  \t", {}},
      {"double ;", u"bbox(2,3);;distance(2,3)", {u"bbox(2,3)"}},
      {"missing )", u"bbox(2,3", {}},
      {"ordinal 0 passes the grammar", u"x(0)", {u"x(0)"}},
  };
  // The rows show that an error stops the parser without taking back functions already reported,
  // and that the function holding the error is not reported at all.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Recorder rec;
    ParseLayout(r.text, &rec);
    EXPECT_EQ(r.want, rec.found);
  }
}

// Angles go to a whole degree: the true sine of 30.4 degrees is about 0.506, yet 0.5 is expected.
// The rows for -30 and 390 cover angles outside one turn, which must land on 330 and 30.
TEST(StowTrig, TableFollowsWholeDegreesAndQuadrants) {
  const double deg = 3.14159265358979323846 / 180;
  struct Row {
    double degrees, sin, cos;
  } rows[] = {{0, 0, 1},
              {30, 0.5, 0.8660254038},
              {90, 1, 0},
              {120, 0.8660254038, -0.5},
              {210, -0.5, -0.8660254038},
              {270, -1, 0},
              {300, -0.8660254038, 0.5},
              {-30, -0.5, 0.8660254038},
              {390, 0.5, 0.8660254038},
              {30.4, 0.5, 0.8660254038}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.degrees);
    EXPECT_NEAR(TableSin(r.degrees * deg), r.sin, 1e-10);
    EXPECT_NEAR(TableCos(r.degrees * deg), r.cos, 1e-10);
  }
}

TEST(StowTrig, DistanceUsesFlatFormulaForShortStepsAndSphereForJumps) {
  // 0.001 degree of latitude: about 111.1 m on this radius.
  EXPECT_NEAR(SegmentDistance(45, 7, 45.001, 7), 111.1, 0.05);
  // A jump of more than 10 degrees takes the spherical formula: a quarter
  // of a meridian is a quarter of the circumference.
  const double quarter = SegmentDistance(0, 0, 90, 0);
  // acos(0) is half of pi, so the product is a quarter of the circumference.
  EXPECT_NEAR(quarter, kEarthRadius * std::acos(0.0), 1.0);
  // At 111.1 m per 0.001 degree, 10.5 degrees along the equator come to about 1.167 million
  // metres.
  EXPECT_GT(SegmentDistance(0, 0, 0, 10.5), 1.1e6);
}

TEST(StowFunctions, CountCountsNewRecordsOnly) {
  ovnCStgCount count;
  // Starts at 9 so that the 0 expected after Init proves that Init wrote it.
  BYTE control = 9;
  CEPROPVAL r[2];
  count.Init(&control, 0x42, r);
  EXPECT_EQ(control, 0);
  EXPECT_EQ(r[0].propid, 0x00010003u);
  EXPECT_EQ(r[0].val.ulVal, 0x42u);
  EXPECT_EQ(r[1].propid, 0x00020003u);
  count.Update(11, true, nullptr, 0, nullptr, 0, &control, r);
  // The same record again, not new: the count goes 1, 1, 2 over the three calls.
  count.Update(11, false, nullptr, 0, nullptr, 0, &control, r);
  count.Update(12, true, nullptr, 0, nullptr, 0, &control, r);
  EXPECT_EQ(r[1].val.ulVal, 2u);
  // Assign reports success but must leave the count at 2.
  EXPECT_TRUE(count.Assign(nullptr, r, 1, 1));
  EXPECT_EQ(r[1].val.ulVal, 2u);
}

TEST(StowFunctions, TimeMarkAcceptsOnlyOneFiletime) {
  ovnCStgTimeMark mark;
  BYTE control = 9;
  CEPROPVAL r[2];
  mark.Init(&control, 1, r);
  EXPECT_EQ(control, 0);
  EXPECT_EQ(r[1].propid, 0x00020040u);
  CEPROPVAL v{};
  v.propid = CEVT_FILETIME;
  v.val.filetime = {0x11223344, 0x55667788};
  // Only one value stands behind the pointer, so a count of 2 has to be refused.
  EXPECT_FALSE(mark.Assign(&v, r, 2, 1));
  CEPROPVAL wrong = R8(1, 1.0);
  EXPECT_FALSE(mark.Assign(&wrong, r, 1, 1));
  ASSERT_TRUE(mark.Assign(&v, r, 1, 1));
  // The value passed in has ordinal 0; the slot must keep its own identifier and take over only
  // the time.
  EXPECT_EQ(r[1].propid, 0x00020040u);
  EXPECT_EQ(r[1].val.filetime.dwHighDateTime, 0x55667788u);
}

TEST(StowFunctions, BoundingBoxKeepsMinimaThenMaxima) {
  ovnCStgBBOX box;
  BYTE control = 0;
  CEPROPVAL r[5];
  box.Init(&control, 7, r);
  // Control is 1 while no point has been seen and turns 0 with the first one, which sets both
  // minima and maxima.
  EXPECT_EQ(control, 1);
  const WORD ords[2] = {1, 2};
  CEPROPVAL first[2] = {R8(1, 45.5), R8(2, 7.25)};
  ASSERT_TRUE(box.Update(11, true, ords, 2, first, 2, &control, r));
  EXPECT_EQ(control, 0);
  // One point: min = max = the point.
  EXPECT_EQ(r[1].val.dblVal, 45.5);
  EXPECT_EQ(r[3].val.dblVal, 45.5);
  EXPECT_EQ(r[2].val.dblVal, 7.25);
  EXPECT_EQ(r[4].val.dblVal, 7.25);
  CEPROPVAL i4{};
  i4.propid = 2u << 16 | CEVT_I4;
  i4.val.lVal = -3;
  // The second point mixes types. The integer -3 becomes the new minimum of the second coordinate,
  // stored as a double in slot 2, while its maximum stays 7.25.
  CEPROPVAL second[2] = {R8(1, 46.0), i4};
  ASSERT_TRUE(box.Update(12, true, ords, 2, second, 2, &control, r));
  EXPECT_EQ(r[1].val.dblVal, 45.5);
  EXPECT_EQ(r[2].val.dblVal, -3.0);
  EXPECT_EQ(r[2].propid, 0x00030005u);
  EXPECT_EQ(r[3].val.dblVal, 46.0);
  EXPECT_EQ(r[4].val.dblVal, 7.25);
  // A box needs two coordinates, so a single ordinal is refused.
  const WORD one[1] = {1};
  EXPECT_FALSE(box.Update(13, true, one, 1, second, 2, &control, r));
}

TEST(StowFunctions, LengthSumsStepsFromTheFirstPoint) {
  ovnCStgLength length;
  BYTE control = 0;
  CEPROPVAL r[4];
  length.Init(&control, 7, r);
  EXPECT_EQ(control, 1);
  const WORD ords[2] = {1, 2};
  const double pts[][2] = {{45, 7}, {45.001, 7}, {45.002, 7.001}};
  double want = 0;
  for (size_t i = 0; i < 3; ++i) {
    CEPROPVAL p[2] = {R8(1, pts[i][0]), R8(2, pts[i][1])};
    ASSERT_TRUE(length.Update(11, true, ords, 2, p, 2, &control, r));
    if (i)
      want +=
          static_cast<float>(SegmentDistance(pts[i - 1][0], pts[i - 1][1], pts[i][0], pts[i][1]));
    EXPECT_EQ(r[1].val.dblVal, want) << i;
  }
  // The last two slots hold the latest point, from which the next step would be measured.
  EXPECT_EQ(r[2].val.dblVal, 45.002);
  EXPECT_EQ(r[3].val.dblVal, 7.001);
}
