#include "coords/datum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "oracle.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

TEST(ovnDatum, TableRowsAndBounds) {
  ovnDatum_t d;
  ASSERT_TRUE(ovnGetDatum(0, &d));
  EXPECT_EQ(std::memcmp(d.name, "WGS84\0\0\0", 8), 0);
  EXPECT_DOUBLE_EQ(d.semiMajor, 6378137);
  EXPECT_DOUBLE_EQ(1 / d.flattening, 298.257223563);
  EXPECT_EQ(d.letterMask, 7);
  ASSERT_TRUE(ovnGetDatum(62, &d));
  EXPECT_EQ(std::memcmp(d.name, "RT90 ", 5), 0);
  EXPECT_EQ(d.dX, -419.3836f);
  EXPECT_DOUBLE_EQ(d.rZ, -7.862238);
  EXPECT_EQ(d.letterMask, 4);
  ASSERT_TRUE(ovnGetDatum(1, &d));
  EXPECT_EQ(d.letterMask, 6);
  ovnDatum_t untouched;
  std::memset(&untouched, 0x5a, sizeof untouched);
  ovnDatum_t copy = untouched;
  EXPECT_FALSE(ovnGetDatum(-1, &copy));
  EXPECT_FALSE(ovnGetDatum(79, &copy));
  EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);
}

TEST(ovnDatum, UserDatumIsWritableCopy) {
  ovnDatum_t d;
  ASSERT_TRUE(ovnGetDatum(kDatumUser, &d));
  EXPECT_EQ(std::memcmp(d.name, "USER ", 5), 0);
  ovnDatum_t nad;
  ovnGetDatum(kDatumNad27, &nad);
  ovnSetUserDatum(&nad);
  ASSERT_TRUE(ovnGetDatum(kDatumUser, &d));
  EXPECT_EQ(std::memcmp(d.name, "USER\0", 5), 0);
  EXPECT_EQ(d.dX, 8.0f);
  ovnDatum_t wgs;
  ovnGetDatum(kDatumWgs84, &wgs);  // put the table's user row back
  ovnDatum_t user = wgs;
  std::memcpy(user.name, "USER ", 5);
  ovnSetUserDatum(&user);
}

TEST(ovnDatum, WgsIndexLeavesRecordBitForBit) {
  ovnGeoPos_t p{0.123456789, -0.987654321, 12.5};
  ovnGeoPos_t q = p;
  ovnDatumTransform(1, 0, &q);
  EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
  ovnDatumTransform(-1, 0, &q);
  EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
  // An index outside the table reads nothing past it and moves nothing.
  for (int16_t bad : {int16_t{-1}, int16_t{79}, int16_t{1000}}) {
    ovnDatumTransform(1, bad, &q);
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0) << bad;
  }
}

TEST(ovnDatum, RoundTripsReturnTheStart) {
  for (int16_t idx : {int16_t{1}, int16_t{30}, int16_t{62}, int16_t{68}, int16_t{74}}) {
    ovnGeoPos_t p{-100.5 * kDeg, 40.25 * kDeg, 0};
    ovnGeoPos_t q = p;
    ovnDatumTransform(1, idx, &q);
    if (idx != 74 && idx != 68) {
      EXPECT_GT(std::fabs(q.latitude - p.latitude), 1e-8) << idx;
    }
    ovnDatumTransform(-1, idx, &q);
    EXPECT_NEAR(q.latitude, p.latitude, 1e-10) << idx;  // well below a millimetre
    EXPECT_NEAR(q.longitude, p.longitude, 1e-10) << idx;
    EXPECT_NEAR(q.height, 0, 1.0) << idx;  // single-precision height steps
  }
}

TEST(ovnDatum, PolarAxisGivesPoleAndMinusN) {
  ovnGeocentric_t c{0, 0, 6356752.3142};
  ovnGeoPos_t g;
  ovnGeocentricToWgs84(&c, &g);
  EXPECT_DOUBLE_EQ(g.latitude, M_PI / 2);
  EXPECT_EQ(g.longitude, 0);
  double n = 6378137 / std::sqrt(1 - 0.00669437999013);
  EXPECT_NEAR(g.height, -n, 1.0);
  c.z = -c.z;
  ovnGeocentricToWgs84(&c, &g);
  EXPECT_DOUBLE_EQ(g.latitude, -M_PI / 2);
}

TEST(ovnDatum, GeocentricRoundTripOnEllipsoid) {
  ovnDatum_t d;
  ovnGetDatum(43, &d);
  ovnGeoPos_t p{-8 * kDeg, 53.5 * kDeg, 0}, q;
  ovnGeocentric_t c;
  ovnGeodeticToGeocentric(&p, &d, &c);
  ovnGeocentricToGeodetic(&c, &d, &q);
  EXPECT_NEAR(q.latitude, p.latitude, 1e-11);
  EXPECT_NEAR(q.longitude, p.longitude, 1e-12);
  EXPECT_NEAR(q.height, 0, 0.5);
}

// Every datum against cs2cs (PROJ) over a spread of points, with +towgs84
// built from the row as -dX,-dY,-dZ,rX,rY,rZ,-s in the position-vector
// convention (our matrix turns WGS 84 into the datum; its transpose is
// PROJ's position-vector rotation the other way). Every datum from WGS 84;
// back to WGS 84 for the seven-parameter rows and a few shift rows (the
// round trip covers the rest). Tolerance: 1 cm for shift-only rows; 5 cm
// for the seven-parameter rows, where the full rotation and the rotated
// shift differ from PROJ's small-angle form by up to a few centimetres.
TEST(ovnDatumOracle, EveryDatumAgainstCs2cs) {
  if (!oracle::Have("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  std::vector<std::pair<double, double>> pts;
  for (double lat = -75; lat <= 80; lat += 31) {
    for (double lon = -170; lon <= 175; lon += 69) pts.push_back({lon, lat});
  }
  std::vector<std::string> in;
  for (auto& p : pts) {
    char b[64];
    std::snprintf(b, sizeof b, "%.10f %.10f 0", p.first, p.second);
    in.push_back(b);
  }
  struct Job {
    int16_t idx;
    int dir;
    double tolM;
  };
  std::vector<Job> jobs;
  std::vector<std::string> cmds;
  const std::string wgsCrs = "+proj=longlat +ellps=WGS84 +towgs84=0,0,0 +no_defs";
  for (int16_t idx = 1; idx < kDatumCount; ++idx) {
    ovnDatum_t d;
    ovnGetDatum(idx, &d);
    char ell[128], tw[256];
    std::snprintf(ell, sizeof ell, "+a=%.6f +rf=%.12g", d.semiMajor, 1 / d.flattening);
    std::snprintf(tw, sizeof tw, "+towgs84=%.9g,%.9g,%.9g,%.12g,%.12g,%.12g,%.14g", -double(d.dX),
                  -double(d.dY), -double(d.dZ), d.rX, d.rY, d.rZ, -d.scale);
    std::string datumCrs = std::string("+proj=longlat ") + ell + " " + tw + " +no_defs";
    bool seven = d.rX != 0 || d.rY != 0 || d.rZ != 0 || d.scale != 0;
    double tolM = seven ? 0.05 : 0.01;
    for (int dir : {1, -1}) {
      if (dir == -1 && !seven && idx % 10 != 1) continue;
      jobs.push_back({idx, dir, tolM});
      cmds.push_back("cs2cs -f %.12f " + (dir == 1 ? wgsCrs : datumCrs) + " +to " +
                     (dir == 1 ? datumCrs : wgsCrs) + " 2>/dev/null");
    }
  }
  auto outs = oracle::RunMany(cmds, in);
  for (size_t j = 0; j < jobs.size(); ++j) {
    SCOPED_TRACE(testing::Message() << "datum " << jobs[j].idx << " direction " << jobs[j].dir);
    const auto& out = outs[j];
    ASSERT_EQ(out.size(), pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      auto v = oracle::Numbers(out[i]);
      ASSERT_GE(v.size(), 2u) << out[i];
      ovnGeoPos_t p{pts[i].first * kDeg, pts[i].second * kDeg, 0};
      ovnDatumTransform(jobs[j].dir, jobs[j].idx, &p);
      double dLat = (p.latitude / kDeg - v[1]) * 111000;
      double dLon = (p.longitude / kDeg - v[0]) * 111000 * std::cos(p.latitude);
      EXPECT_LT(std::hypot(dLat, dLon), jobs[j].tolM)
          << "point " << pts[i].first << "," << pts[i].second;
    }
  }
}

// Every datum there and back again.
TEST(ovnDatum, EveryDatumRoundTrips) {
  for (int16_t idx = 0; idx < kDatumCount; ++idx)
    for (double lat : {-60.0, 0.0, 45.0, 89.0}) {
      ovnGeoPos_t p{30 * kDeg, lat * kDeg, 0}, q = p;
      ovnDatumTransform(1, idx, &q);
      ovnDatumTransform(-1, idx, &q);
      EXPECT_NEAR(q.latitude, p.latitude, 1e-9) << idx << " " << lat;
      EXPECT_NEAR(q.longitude, p.longitude, 1e-9) << idx << " " << lat;
    }
}

}  // namespace
