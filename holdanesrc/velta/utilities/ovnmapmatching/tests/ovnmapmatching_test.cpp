#include <gtest/gtest.h>

#include "mm/ovnmapmatching.h"

TEST(MapMatchingSeam, UnmatchedResultsCarryTheFix) {
  ovnMMResult_t result;
  result.m_nMotion = 12;
  result.m_fAltitude = 5.0f;
  result.m_Matched.m_Segment.m_nFeature = 99;
  ASSERT_EQ(ovnCMapMatching::FillUnmatchedResult({5150000, -12500, 271}, result), 0);
  EXPECT_EQ(result.m_nStatus, OVN_MM_STATUS_OFF_ROAD);
  EXPECT_EQ(result.m_nLatitude, 5150000);
  EXPECT_EQ(result.m_nLongitude, -12500);
  EXPECT_EQ(result.m_nOutLatitude, 5150000);
  EXPECT_EQ(result.m_nOutLongitude, -12500);
  EXPECT_EQ(result.m_nOutHeading, 271);
  EXPECT_EQ(result.m_nHeading, 271);
  EXPECT_EQ(result.m_nFOM, OVN_MM_FOM_NONE);
  EXPECT_EQ(result.m_nMotion, 0);
  EXPECT_EQ(result.m_fAltitude, 0.0f);
  EXPECT_EQ(result.m_Matched.m_Segment.m_nFeature, 0u);
}

TEST(MapMatchingSeam, DefaultParamsAndProfiles) {
  ovnMMParams_t p;
  ovnCMapMatching::InitDefaultParams(p);
  EXPECT_EQ(p.m_nTreePoolSize, 50);
  EXPECT_EQ(p.m_nWeightsC[4], 22);
  EXPECT_EQ(p.m_nMinSegmentFom, 2000);
  EXPECT_FLOAT_EQ(p.m_fLeadFactor, 1.3f);
  EXPECT_FLOAT_EQ(p.m_fRouteFastRoad, 1.2f);
  struct Row {
    int mode;
    const char* name;
    int16_t dist, radius, fom;
    uint8_t dev;
  } rows[] = {{0, "MM_Off", 0, 0, 0, 0},
              {1, "MM_Vehicle", 50, 75, 120, 15},
              {2, "MM_Pedestrian", 12, 25, 5000, 45},
              {3, "MM_Bicycle", 30, 30, 2000, 15},
              {4, "MM_Moped", 40, 30, 2000, 15},
              {5, "MM_PointToPoint", 500, 30, 1000, 25}};
  for (const Row& r : rows) {
    EXPECT_STREQ(ovnCMapMatching::GetProfileName(r.mode), r.name);
    const ovnMMProfile_t& prof = p.m_Profiles[r.mode];
    EXPECT_EQ(prof.DistBetweenSegSearch, r.dist) << r.name;
    EXPECT_EQ(prof.SegSearchDist, r.radius) << r.name;
    EXPECT_EQ(prof.MinSegmentFom, r.fom) << r.name;
    EXPECT_EQ(prof.HeadingDeviation, r.dev) << r.name;
  }
  EXPECT_EQ(ovnCMapMatching::GetProfileName(6), nullptr);
  EXPECT_EQ(ovnCMapMatching::GetProfileName(-1), nullptr);
}
