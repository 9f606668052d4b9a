// Point-to-point guidance over generated fix streams: target advance,
// approach, arrival, off course, the publish states and event words, the
// navigation values, and distances and bearings against GeodSolve.
#include "ptpguidance/ovnpointtopointguidance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "coords/intgeom.h"

namespace {

constexpr double kMetresPerUnit = 1.1112;  // 1e-5 degree of latitude

struct Pt {
  int32_t lon;  // 1e-5 degree
  int32_t lat;
};

// A point `north` and `east` metres from `p` on the guidance's flat earth.
Pt Offset(Pt p, double north, double east) {
  const double c = std::cos(p.lat / 1e5 * M_PI / 180.0);
  return {p.lon + static_cast<int32_t>(std::lround(east / kMetresPerUnit / c)),
          p.lat + static_cast<int32_t>(std::lround(north / kMetresPerUnit))};
}

// Degrees that truncate back to exactly the position's units.
double Deg(int32_t units) { return (units + (units >= 0 ? 0.25 : -0.25)) / 1e5; }

ovnCLine MakeLine(const std::vector<Pt>& points, const std::vector<const char*>& names = {}) {
  ovnCLine line;
  for (size_t i = 0; i < points.size(); ++i) {
    ovnCLinePoint p(static_cast<float>(Deg(points[i].lat)), static_cast<float>(Deg(points[i].lon)),
                    i < names.size() ? names[i] : nullptr);
    line.AddPoint(&p);
  }
  return line;
}

ovnDetailedPVTData_t Fix(double lat, double lon, float speed) {
  ovnDetailedPVTData_t pvt;
  pvt.m_PVT.m_Position.m_dLatitude = lat;
  pvt.m_PVT.m_Position.m_dLongitude = lon;
  pvt.m_PVT.m_Position.m_nFixState = OVN_FIX_STATE_VALID;
  pvt.m_PVT.m_fSpeed = speed;
  return pvt;
}
ovnDetailedPVTData_t Fix(Pt p, float speed) { return Fix(Deg(p.lat), Deg(p.lon), speed); }

class Guide {
 public:
  explicit Guide(uint32_t approach = 20, uint32_t offCourse = 100) {
    ovnThresholdParams_t t;
    t.m_nOffCourseDistance = offCourse;
    t.m_nApproachDistance = approach;
    EXPECT_EQ(g.SetThresholdParams(&t), 0);
  }
  int32_t Start(const ovnCLine& line) { return g.SetGuidanceModeOn(&line); }
  // One fix: the publish state and the event word it brings.
  std::pair<uint32_t, uint32_t> Step(const ovnDetailedPVTData_t& fix) {
    EXPECT_EQ(g.SetPVT(&fix), 0);
    uint32_t state = 99, events = 99;
    EXPECT_EQ(g.GetPublishState(&state), 0);
    EXPECT_EQ(g.GetGuidanceEvent(&events), 0);
    return {state, events};
  }
  std::pair<uint32_t, uint32_t> Step(Pt p, float speed = 1.0f) { return Step(Fix(p, speed)); }
  uint32_t U32(int32_t id) {
    uint8_t b[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(g.GetNavData(b, id), 0) << id;
    return ce::get_le32(b);
  }
  int32_t I32(int32_t id) { return static_cast<int32_t>(U32(id)); }

  ovnCPointToPointGuidance g;
};

using State = std::pair<uint32_t, uint32_t>;
const State kUpdate{OVN_PTP_STATE_UPDATE, OVN_GUID_EVENT_UPDATE};
const State kApproach{OVN_PTP_STATE_EVENT_UPDATE, OVN_GUID_EVENT_APPROACH};
const State kReached{OVN_PTP_STATE_EVENT_UPDATE, OVN_GUID_EVENT_TARGET_REACHED};
const State kDestination{OVN_PTP_STATE_EVENT_UPDATE, OVN_GUID_EVENT_DEST_REACHED};

const Pt kBase{800000, 4700000};  // 8 E, 47 N

kxPosition_t K(Pt p) { return kxPosition_t(p.lon, p.lat); }

}  // namespace

TEST(PointToPoint, ModeChangesAndReadersWhileOffOrWithoutAFix) {
  ovnCPointToPointGuidance g;
  uint32_t out = 7;
  uint8_t buf[4];
  EXPECT_EQ(g.GetPublishState(&out), -1);
  EXPECT_EQ(out, 0u);
  out = 7;
  EXPECT_EQ(g.GetGuidanceEvent(&out), -1);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(g.GetNavData(buf, 2), -1);
  EXPECT_EQ(g.SetGuidanceModeOff(), -1);
  EXPECT_EQ(g.SetThresholdParams(nullptr), -1);
  const ovnDetailedPVTData_t fix = Fix(kBase, 1.0f);
  EXPECT_EQ(g.SetPVT(&fix), -1);

  ovnCLine empty;
  EXPECT_EQ(g.SetGuidanceModeOn(&empty), -1);
  EXPECT_EQ(g.SetGuidanceModeOn(nullptr), -1);
  const ovnCLine line = MakeLine({kBase, Offset(kBase, 1000, 0)});
  ASSERT_EQ(g.SetGuidanceModeOn(&line), 0);
  EXPECT_EQ(g.SetGuidanceModeOn(&line), -1);
  EXPECT_EQ(g.SetPVT(nullptr), -1);
  // No valid fix yet: every reader fails, and keeps failing.
  EXPECT_EQ(g.GetNavData(buf, 2), -1);
  EXPECT_EQ(g.GetPublishState(&out), -1);
  ovnDetailedPVTData_t lost = fix;
  lost.m_PVT.m_Position.m_nFixState = 0;
  EXPECT_EQ(g.SetPVT(&lost), 0);
  EXPECT_EQ(g.GetNavData(buf, 2), -1);
  EXPECT_EQ(g.SetPVT(&fix), 0);
  EXPECT_EQ(g.GetNavData(buf, 2), 0);
  EXPECT_EQ(g.SetGuidanceModeOff(), 0);
  EXPECT_EQ(g.GetNavData(buf, 2), -1);
}

TEST(PointToPoint, PositionRangeTakesLatitudeUpTo180AndRefusesLongitude181) {
  Guide guide;
  ASSERT_EQ(guide.Start(MakeLine({kBase, Offset(kBase, 1000, 0)})), 0);
  struct Case {
    double lat, lon;
    int32_t rc;
  } cases[] = {{95.0, 8.0, 0},   {47.0, 181.0, -1}, {-180.0, 180.0, 0},
               {180.5, 8.0, -1}, {47.0, -180.0, 0}, {NAN, 8.0, -1}};
  for (const Case& c : cases) {
    const ovnDetailedPVTData_t fix = Fix(c.lat, c.lon, 1.0f);
    EXPECT_EQ(guide.g.SetPVT(&fix), c.rc) << c.lat << " " << c.lon;
  }
}

TEST(PointToPoint, TwoPointLineGuidesToTheWaypoint) {
  const Pt start = kBase, waypoint = Offset(kBase, 3000, 4000);
  Guide guide;
  ASSERT_EQ(guide.Start(MakeLine({start, waypoint}, {"Start", "Hut"})), 0);

  // Speed 0: the times keep the values of the start (0).
  EXPECT_EQ(guide.Step(start, 0.0f), kUpdate);
  EXPECT_EQ(guide.U32(OVN_PTP_TARGET_INDEX), 1u);
  const uint32_t dist = guide.U32(OVN_PTP_DIST_TO_TARGET);
  EXPECT_EQ(dist, static_cast<uint32_t>(ovnPositionDistance(K(start), K(waypoint))));
  EXPECT_NEAR(dist, 5000, 60);
  EXPECT_EQ(guide.U32(OVN_PTP_DIST_TO_DEST), dist);
  EXPECT_EQ(guide.I32(OVN_PTP_BEARING_TO_DEST), guide.I32(OVN_PTP_BEARING_TO_TARGET));
  EXPECT_NEAR(guide.I32(OVN_PTP_BEARING_TO_TARGET), 53, 1);
  EXPECT_EQ(guide.U32(OVN_PTP_TIME_TO_TARGET), 0u);
  EXPECT_EQ(guide.U32(OVN_PTP_TIME_TO_DEST), 0u);
  EXPECT_EQ(guide.I32(OVN_PTP_LEG_PROGRESS), 0);
  EXPECT_LE(guide.U32(OVN_PTP_CROSS_TRACK), 1u);

  // Half way at 2 m/s, 300 m to the side of the leg.
  const Pt mid = Offset(kBase, 1500 + 240, 2000 - 180);
  EXPECT_EQ(guide.Step(Fix(mid, 2.0f)),
            State(OVN_PTP_STATE_UPDATE, OVN_GUID_EVENT_OFF_COURSE | OVN_GUID_EVENT_UPDATE));
  const uint32_t d = guide.U32(OVN_PTP_DIST_TO_TARGET);
  EXPECT_EQ(guide.U32(OVN_PTP_TIME_TO_TARGET), static_cast<uint32_t>(d / 2.0f));
  EXPECT_NEAR(guide.U32(OVN_PTP_CROSS_TRACK), 300, 10);
  EXPECT_NEAR(guide.I32(OVN_PTP_LEG_PROGRESS), 2500, 30);
  float smg = 0;
  const uint32_t bits = guide.U32(OVN_PTP_SPEED_MADE_GOOD);
  std::memcpy(&smg, &bits, 4);
  EXPECT_GT(smg, 1.8f);
  EXPECT_LE(smg, 2.0f);

  ovnOffRoadGuidanceData_t all;
  ASSERT_EQ(guide.g.GetNavData(&all, OVN_PTP_GUIDANCE_DATA), 0);
  EXPECT_EQ(all.m_nDistToTarget, d);
  EXPECT_EQ(all.m_nCrossTrack, guide.U32(OVN_PTP_CROSS_TRACK));
  EXPECT_EQ(all.m_nTimeToDest, guide.U32(OVN_PTP_TIME_TO_DEST));
  EXPECT_EQ(all.m_nBearingToDest, guide.I32(OVN_PTP_BEARING_TO_DEST));
}

TEST(PointToPoint, IgnoredFixKeepsThePreviousResults) {
  const Pt wp = Offset(kBase, 2000, 0);
  Guide guide;
  ASSERT_EQ(guide.Start(MakeLine({kBase, wp})), 0);
  guide.Step(kBase, 1.0f);
  const uint32_t before = guide.U32(OVN_PTP_DIST_TO_TARGET);
  // Same latitude, new longitude, not above the minimum speed (0).
  const ovnDetailedPVTData_t same = Fix(Deg(kBase.lat), Deg(kBase.lon + 5000), 0.0f);
  ASSERT_EQ(guide.g.SetPVT(&same), 0);
  EXPECT_EQ(guide.U32(OVN_PTP_DIST_TO_TARGET), before);
  // The same fix with some speed is taken.
  const ovnDetailedPVTData_t moving = Fix(Deg(kBase.lat), Deg(kBase.lon + 5000), 0.5f);
  ASSERT_EQ(guide.g.SetPVT(&moving), 0);
  EXPECT_GT(guide.U32(OVN_PTP_DIST_TO_TARGET), before + 1000);
}

TEST(PointToPoint, DestinationArrivalIsReportedOnce) {
  const Pt wp = Offset(kBase, 500, 0);
  Guide guide;
  ASSERT_EQ(guide.Start(MakeLine({kBase, wp})), 0);
  const struct {
    double north;  // metres from the waypoint, negative before it
    State expected;
  } walk[] = {{-500, kUpdate},   {-100, kUpdate}, {-15, kApproach}, {-1, kApproach},
              {0, kDestination}, {1, kUpdate},    {2, kUpdate},     {-1, kUpdate}};
  for (const auto& w : walk) {
    EXPECT_EQ(guide.Step(Offset(wp, w.north, 0)), w.expected) << w.north;
    EXPECT_EQ(guide.U32(OVN_PTP_TARGET_INDEX), 1u);
  }
  // A new run reports it again.
  ASSERT_EQ(guide.g.SetGuidanceModeOff(), 0);
  ASSERT_EQ(guide.Start(MakeLine({kBase, wp})), 0);
  EXPECT_EQ(guide.Step(Offset(wp, -50, 0)), kUpdate);
  EXPECT_EQ(guide.Step(Offset(wp, -1, 0)), kApproach);
  EXPECT_EQ(guide.Step(wp), kDestination);
}

TEST(PointToPoint, IntermediatePointsAdvanceOnApproachOrArrival) {
  const Pt a = kBase, b = Offset(kBase, 1000, 0), c = Offset(b, 0, 1000);
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> before;  // fixes relative to b
    std::pair<double, double> at;
    State expected;
    float speed;  // of the fixes before
    uint32_t approach;
    float atSpeed;
  } cases[] = {
      {"approach", {{-300, 0}}, {-10, 0}, kApproach, 1.0f, 20, 1.0f},
      // 15 m short of the point outside a 10 m radius, then 18 m beyond it
      // at 9.5 m/s: inside the fast radius and moving away again.
      {"arrival", {{-300, 0}, {-15, 0}}, {18, 0}, kReached, 1.0f, 10, 9.5f},
      {"first fix inside the radius counts as arrived", {}, {-10, 0}, kReached, 1.0f, 20, 1.0f},
      {"fast: radius 35 m whatever the threshold", {{-300, 0}}, {-30, 0}, kApproach, 9.0f, 5, 9.0f},
      {"slow: 30 m is outside a 20 m radius", {{-300, 0}}, {-30, 0}, kUpdate, 8.9f, 20, 8.9f},
      {"off course near the point", {{-800, 0}}, {-150, 120}, {5, 0x204}, 1.0f, 500, 1.0f},
  };
  for (const Case& tc : cases) {
    Guide guide(tc.approach, 100);
    ASSERT_EQ(guide.Start(MakeLine({a, b, c})), 0);
    for (auto [n, e] : tc.before) guide.Step(Fix(Offset(b, n, e), tc.speed));
    EXPECT_EQ(guide.Step(Fix(Offset(b, tc.at.first, tc.at.second), tc.atSpeed)), tc.expected)
        << tc.what;
    const bool moves = tc.expected.first == OVN_PTP_STATE_EVENT_UPDATE;
    // The next update targets the following point.
    guide.Step(Fix(Offset(b, tc.at.first + 0.0, tc.at.second + 2.0), tc.atSpeed));
    EXPECT_EQ(guide.U32(OVN_PTP_TARGET_INDEX), moves ? 2u : 1u) << tc.what;
  }
}

TEST(PointToPoint, PassingTheCornerReportsTheTarget) {
  // A fix beyond the corner's bisector, inside the radius, never nearer than
  // 20 m before: reported as passed.
  const Pt a = kBase, b = Offset(kBase, 1000, 0), c = Offset(b, 0, 1000);
  Guide guide(60);
  ASSERT_EQ(guide.Start(MakeLine({a, b, c})), 0);
  guide.Step(Offset(b, -300, 0));
  EXPECT_EQ(guide.Step(Offset(b, 40, 40)), kReached);
  // Still beyond, but on the incoming side: approach only in a new run.
  Guide other(60);
  ASSERT_EQ(other.Start(MakeLine({a, b, c})), 0);
  other.Step(Offset(b, -300, 0));
  EXPECT_EQ(other.Step(Offset(b, -40, 10)), kApproach);
}

TEST(PointToPoint, ZeroCoordinateNeverAdvancesButStillReports) {
  // A line along the equator: every fix has latitude exactly 0.
  const Pt a{800000, 0}, b{801000, 0}, c{802000, 0};
  Guide guide(20);
  ASSERT_EQ(guide.Start(MakeLine({a, b, c})), 0);
  EXPECT_EQ(guide.Step(Fix(0.0, Deg(800500), 1.0f)), kUpdate);
  EXPECT_EQ(guide.Step(Fix(0.0, Deg(800995), 1.0f)), kApproach);
  EXPECT_EQ(guide.Step(Fix(0.0, Deg(800998), 1.0f)), kApproach);
  EXPECT_EQ(guide.U32(OVN_PTP_TARGET_INDEX), 1u);
  // Moving away from b: arrival is seen on every fix, yet the target stays.
  EXPECT_EQ(guide.Step(Fix(0.0, Deg(801004), 1.0f)), kReached);
  EXPECT_EQ(guide.Step(Fix(0.0, Deg(801008), 1.0f)), kReached);
  EXPECT_EQ(guide.U32(OVN_PTP_TARGET_INDEX), 1u);
}

TEST(PointToPoint, NavDataIdsNamesAndEventWordPersistence) {
  const Pt a = kBase, b = Offset(kBase, 1000, 0), c = Offset(b, 0, 1000);
  Guide guide;
  ASSERT_EQ(guide.Start(MakeLine({a, b, c}, {"A", "Bridge", nullptr})), 0);
  guide.Step(Offset(b, -500, 0));

  uint8_t buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(guide.g.GetNavData(buf, OVN_PTP_TARGET_NAME), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "Bridge");
  EXPECT_EQ(buf[6], 0xEE);  // no terminator
  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(guide.g.GetNavData(buf, OVN_PTP_TARGET_NAME_LENGTH), 0);
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], 0xEE);
  for (int32_t bad : {7, 12, 15, -1}) EXPECT_EQ(guide.g.GetNavData(buf, bad), -1) << bad;

  // The event word stays until the next GetPublishState.
  uint32_t ev = 0;
  ASSERT_EQ(guide.g.GetGuidanceEvent(&ev), 0);
  EXPECT_EQ(ev, OVN_GUID_EVENT_UPDATE);
  const ovnDetailedPVTData_t near = Fix(Offset(b, -10, 0), 1.0f);
  ASSERT_EQ(guide.g.SetPVT(&near), 0);
  uint8_t dist[4];
  ASSERT_EQ(guide.g.GetNavData(dist, OVN_PTP_DIST_TO_TARGET), 0);
  ASSERT_EQ(guide.g.GetGuidanceEvent(&ev), 0);
  EXPECT_EQ(ev, OVN_GUID_EVENT_UPDATE);
  uint32_t state = 0;
  ASSERT_EQ(guide.g.GetPublishState(&state), 0);
  ASSERT_EQ(guide.g.GetGuidanceEvent(&ev), 0);
  EXPECT_EQ(ev, OVN_GUID_EVENT_APPROACH);

  // The last point has no name: length 0, nothing written.
  guide.Step(Offset(b, 0, 500));
  EXPECT_EQ(guide.U32(OVN_PTP_TARGET_INDEX), 2u);
  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(guide.g.GetNavData(buf, OVN_PTP_TARGET_NAME), 0);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(guide.U32(OVN_PTP_TARGET_NAME_LENGTH) & 0xFFFF, 0u);
}

TEST(PointToPoint, OnePointLineTargetsItself) {
  const Pt wp = Offset(kBase, 800, 600);
  Guide guide(20, 1000);
  ASSERT_EQ(guide.Start(MakeLine({wp}, {"Only"})), 0);
  EXPECT_EQ(guide.Step(kBase, 1.0f), kUpdate);
  EXPECT_EQ(guide.U32(OVN_PTP_TARGET_INDEX), 0u);
  EXPECT_NEAR(guide.U32(OVN_PTP_DIST_TO_DEST), 1000, 15);
  EXPECT_EQ(guide.U32(OVN_PTP_DIST_TO_DEST), guide.U32(OVN_PTP_DIST_TO_TARGET));
  // The leg is the point itself; the bearing between identical points is
  // 180, so the cross-track is measured from the meridian through it.
  EXPECT_NEAR(guide.U32(OVN_PTP_CROSS_TRACK), 600, 10);
  EXPECT_EQ(guide.U32(OVN_PTP_TARGET_NAME_LENGTH) & 0xFFFF, 4u);
  // No previous distance is kept on a one-point line: the first fix inside
  // the radius is the arrival.
  EXPECT_EQ(guide.Step(Offset(wp, -10, 0)), kDestination);
  EXPECT_EQ(guide.Step(wp), kUpdate);
}

TEST(PointToPoint, FivePointRouteWithJitterVisitsEveryPointInOrder) {
  // A zig-zag route with corners; fixes every 10 m along it at 1.5 m/s with a
  // few metres of jitter across the leg.
  std::vector<Pt> pts = {kBase};
  const double legs[4][2] = {{600, 0}, {300, 500}, {-200, 400}, {500, 100}};
  for (const auto& l : legs) pts.push_back(Offset(pts.back(), l[0], l[1]));
  Guide guide(20, 25);
  ASSERT_EQ(guide.Start(MakeLine(pts, {"P0", "P1", "P2", "P3", "P4"})), 0);

  std::vector<uint32_t> targetsSeen;
  int destinationReports = 0, offCourse = 0;
  int64_t lastRemaining = INT32_MAX;
  for (size_t leg = 0; leg + 1 < pts.size(); ++leg) {
    const double n = legs[leg][0], e = legs[leg][1];
    const double len = std::hypot(n, e);
    const int steps = static_cast<int>(len / 10);
    for (int s = 1; s <= steps; ++s) {
      const double f = static_cast<double>(s) / steps;
      const double jitter = ((s * 7) % 5 - 2) * 1.5;  // -3..3 m across
      const Pt p = Offset(pts[leg], n * f - e / len * jitter, e * f + n / len * jitter);
      const State st = guide.Step(Fix(p, 1.5f));
      if (st.second & OVN_GUID_EVENT_DEST_REACHED) ++destinationReports;
      if (st.second & OVN_GUID_EVENT_OFF_COURSE) ++offCourse;
      const uint32_t target = guide.U32(OVN_PTP_TARGET_INDEX);
      if (targetsSeen.empty() || targetsSeen.back() != target) targetsSeen.push_back(target);
      const int32_t toDest = guide.I32(OVN_PTP_DIST_TO_DEST);
      EXPECT_LE(toDest, lastRemaining + 12) << leg << " " << s;
      lastRemaining = toDest;
      EXPECT_LE(guide.U32(OVN_PTP_CROSS_TRACK), 20u) << leg << " " << s;
    }
  }
  // Standing on the last point: the arrival needs a fix within 2 m before.
  for (int i = 0; i < 2; ++i) {
    if (guide.Step(Fix(pts.back(), 1.5f)).second & OVN_GUID_EVENT_DEST_REACHED)
      ++destinationReports;
  }
  EXPECT_EQ(targetsSeen, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(destinationReports, 1);
  EXPECT_EQ(offCourse, 0);
  EXPECT_LE(guide.U32(OVN_PTP_DIST_TO_DEST), 3u);
}

TEST(PointToPoint, StaleMovingAwayDoesNotReachTheNextRun) {
  // Walking away from the last point inside a wide approach radius raises
  // the moving-away state; it must not be answered in the following run.
  const Pt wp = Offset(kBase, 3000, 0);
  Guide guide(5000);
  ASSERT_EQ(guide.Start(MakeLine({kBase, wp})), 0);
  for (int i = 0; i < 60; ++i) guide.Step(Offset(wp, -100 - 5.0 * i, 0));
  ASSERT_EQ(guide.g.SetGuidanceModeOff(), 0);

  const ovnThresholdParams_t narrow{100, 0, 20, 0};
  ASSERT_EQ(guide.g.SetThresholdParams(&narrow), 0);
  const Pt b = Offset(kBase, 1000, 0), c = Offset(b, 1000, 0);
  ASSERT_EQ(guide.Start(MakeLine({kBase, b, c})), 0);
  EXPECT_EQ(guide.Step(Offset(kBase, 10, 0)), kUpdate);
}

namespace {

// GeodSolve -i: azimuth at the first point and distance, on WGS84.
bool Geod(Pt from, Pt to, double* azimuth, double* metres) {
  char cmd[160];
  std::snprintf(cmd, sizeof cmd, "echo '%.5f %.5f %.5f %.5f' | GeodSolve -i -p 3", from.lat / 1e5,
                from.lon / 1e5, to.lat / 1e5, to.lon / 1e5);
  FILE* f = popen(cmd, "r");
  if (f == nullptr) return false;
  double azi2 = 0;
  const int got = std::fscanf(f, "%lf %lf %lf", azimuth, &azi2, metres);
  return pclose(f) == 0 && got == 3;
}

bool HaveGeodSolve() { return std::system("GeodSolve --version >/dev/null 2>&1") == 0; }

}  // namespace

TEST(PointToPoint, DistancesAndBearingsAgreeWithGeodSolve) {
  if (!HaveGeodSolve()) GTEST_SKIP() << "GeodSolve (geographiclib-tools) not installed";
  struct Case {
    Pt from;
    double north, east;
  } cases[] = {
      {{800000, 4700000}, 3000, 4000},   {{800000, 4700000}, -2500, 100},
      {{-12500, 5150000}, 200, -9000},   {{15100000, -3390000}, -4000, -4000},
      {{-7400000, 4070000}, 50, 20},     {{3000000, 200000}, 7000, -1000},
      {{1000000, 6900000}, -1000, 3000},
  };
  for (const Case& c : cases) {
    const Pt to = Offset(c.from, c.north, c.east);
    Guide guide;
    ASSERT_EQ(guide.Start(MakeLine({to})), 0);
    guide.Step(c.from);
    double azimuth = 0, metres = 0;
    ASSERT_TRUE(Geod(c.from, to, &azimuth, &metres));
    // A flat earth with whole-degree cosines and 111120 m per degree: within
    // about 2 % over these distances.
    EXPECT_NEAR(guide.U32(OVN_PTP_DIST_TO_TARGET), metres, 0.02 * metres + 3)
        << c.north << " " << c.east;
    double diff = std::fmod(guide.I32(OVN_PTP_BEARING_TO_TARGET) - azimuth + 540.0, 360.0) - 180.0;
    EXPECT_LE(std::fabs(diff), 2.0) << c.north << " " << c.east;
  }
}
