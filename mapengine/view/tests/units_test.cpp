// Measurement units: conversion by system, best unit, value texts, splits.
#include "kx/view/units.h"

#include <gtest/gtest.h>

#include <string>

#include "kx/enginelock.h"

namespace {

// The unit system is a global setting that would carry over into the next test, so TearDown puts
// back 0, metric, while the lock table still exists.
struct Units : testing::Test {
  void SetUp() override { kxEngineLockTableInitStandalone(); }
  void TearDown() override {
    kxSetUnitSystem(0);
    kxEngineLockTableFreeStandalone();
  }
};

const kxUnit_t kM{kxUnitKindLength, kxUnitM};
const kxUnit_t kKm{kxUnitKindLength, kxUnitKm};
const kxUnit_t kMi{kxUnitKindLength, kxUnitMi};

TEST_F(Units, ConversionIntoTheSystemAndBestUnit) {
  // System 0 is metric, 1 statute, 2 nautical and 3 nautical with feet. The expected values follow
  // from the exact definitions: 1500 / 0.3048 = 4921.26 ft, short of the 5280 ft in a mile, and 10
  // / 1.852 = 5.3967 nautical miles.
  struct Row {
    const char* legend;
    int32_t system;
    double value;
    kxUnit_t unit;
    double best;
    int32_t bestCode;
  } rows[] = {
      {"statute: 1500 m stays in feet, being under a mile", 1, 1500, kM, 4921.259842519685,
       kxUnitFt},
      {"nautical: 10 km in nautical miles", 2, 10, kKm, 5.396654074473827, kxUnitNm},
      {"metric: 2 mi in km", 0, 2, kMi, 3.218688, kxUnitKm},
      {"metric: 0.004 m reads as mm", 0, 0.004, kM, 4.0, kxUnitMm},
      {"metric: 0.5 m reads as cm", 0, 0.5, kM, 50.0, kxUnitCm},
      {"nautical with feet: 20 m in feet", 3, 20, kM, 65.61679790026247, kxUnitFt},
      {"statute: 3 km in miles", 1, 3, kKm, 1.864113576712002, kxUnitMi},
      {"speed: km/h to knots", 2, 100, {kxUnitKindSpeed, kxUnitKmh}, 53.96654074473827, kxUnitKnot},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxSetUnitSystem(r.system);
    // Two steps: the value first moves into the current system, then kxBestUnit picks the size of
    // unit that reads well within it.
    kxUnitValue_t s = kxToSystemUnit(r.value, r.unit);
    kxUnitValue_t b = kxBestUnit(s.value, s.unit);
    EXPECT_NEAR(b.value, r.best, 1e-9);
    EXPECT_EQ(b.unit.code, r.bestCode);
  }
}

TEST_F(Units, InvalidUnitsBecomeNoUnit) {
  // Units are given as kind, then code. The pair {5, 18} stands for no unit.
  struct Row {
    const char* legend;
    kxUnit_t in;
    kxUnit_t out;
  } rows[] = {
      {"length code above 7", {0, 9}, {5, 18}},
      {"speed code outside 8..10", {1, 3}, {5, 18}},
      {"kind above 4", {7, 2}, {5, 18}},
      {"time passes unchanged", {3, 13}, {3, 13}},
      {"kind 2 passes unchanged", {2, 11}, {2, 11}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxUnitValue_t v = kxToSystemUnit(7.5, r.in);
    // An invalid unit does not cost the number: 7.5 comes back unconverted.
    EXPECT_EQ(v.value, 7.5);
    EXPECT_TRUE(v.unit == r.out);
  }
}

TEST_F(Units, AnglesAndTimesReadBest) {
  // Full turns are taken off: 725 - 2 * 360 = 5.
  kxUnitValue_t a = kxBestUnit(725, {kxUnitKindAngle, kxUnitDeg});
  EXPECT_DOUBLE_EQ(a.value, 5);
  EXPECT_EQ(a.unit.code, kxUnitDeg);
  kxUnitValue_t t = kxBestUnit(5400, {kxUnitKindTime, kxUnitSec});
  EXPECT_DOUBLE_EQ(t.value, 1.5);
  EXPECT_EQ(t.unit.code, kxUnitHr);
  // A millionth of a metre reads as exactly 0 and stays in km instead of moving down to mm.
  kxUnitValue_t z = kxBestUnit(1e-9, kKm);
  EXPECT_EQ(z.value, 0);
  EXPECT_EQ(z.unit.code, kxUnitKm);
}

TEST_F(Units, ValueTexts) {
  char buf[40];
  // Two decimals are a maximum: trailing zeros and the point are dropped.
  kxFormatValue(3.0, kM, buf, sizeof buf, 2);
  EXPECT_EQ(std::string(buf), "3 m");
  kxSetUnitSystem(1);
  kxFormatValue(1500, kM, buf, sizeof buf, 1);
  EXPECT_EQ(std::string(buf), "4921.3 ft");
  kxSetUnitSystem(0);
  kxFormatValue(1234.5, kM, buf, sizeof buf, 2);
  EXPECT_EQ(std::string(buf), "1.23 km");
  // Three bytes hold "3 " and the terminating zero.
  kxFormatValue(3.0, kM, buf, 3, 0);
  EXPECT_EQ(std::string(buf), "3 ") << "truncated to size - 1";
  // The unit is both input and output: it goes in as miles and comes back as the unit of the
  // result, 2 * 1.609344 km.
  kxUnit_t u = kMi;
  char name[3];
  EXPECT_DOUBLE_EQ(kxConvertValue(2, u, name, sizeof name), 3.218688);
  EXPECT_EQ(u.code, kxUnitKm);
  EXPECT_EQ(std::string(name), "km");
}

TEST_F(Units, AngleSplits) {
  // Traced for 12.515625: 0.515625 * 60 = 30.9375 gives 30 minutes, and 0.9375 * 60 = 56.25 gives
  // 56 seconds.
  struct Row {
    const char* legend;
    double in, d, m, s;
  } rows[] = {
      {"half a degree", 12.5, 12, 30, 0},
      {"56.25 seconds lose their fraction", 12.515625, 12, 30, 56},
      {"sign not kept when the degrees are 0", -0.5, 0, 30, 0},
      {"negative degrees keep the sign", -3.25, -3, 15, 0},
      {"zero", 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Starting from -1 shows up an output left unwritten where a row expects 0.
    double d = -1, m = -1, s = -1;
    kxSplitAngle(r.in, d, m, s);
    EXPECT_EQ(d, r.d);
    EXPECT_EQ(m, r.m);
    EXPECT_EQ(s, r.s);
  }
  // The parts are kept between calls: kxSplitValue stores them and kxGetPart reads them by index,
  // here 1 hour and 30 minutes.
  kxSplitValue(1.5, {kxUnitKindTime, kxUnitHr});
  kxUnit_t u{};
  EXPECT_EQ(kxGetPart(0, u), 1);
  EXPECT_EQ(u.code, kxUnitHr);
  EXPECT_EQ(kxGetPart(1, u), 30);
  EXPECT_EQ(u.code, kxUnitMin);
  // A marker value, so the next call can show that it leaves the unit alone.
  u = {9, 9};
  EXPECT_EQ(kxGetPart(4, u), 0);
  EXPECT_EQ(u.kind, 9) << "unit left unchanged outside 0..3";
  EXPECT_EQ(kxGetPart(3, u), 0);
  EXPECT_TRUE(u == kM) << "cleared parts start in metres";
}

}  // namespace
