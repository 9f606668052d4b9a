// The matching engine over the in-memory map database: the node pool and
// its links, the turn detector, the figures of merit, and whole drives
// along a synthetic network.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mm/ovnmmengine.h"
#include "ovntest/fakemapdb.h"

namespace {

using ovntest::FakeMapDb;
using ovntest::SegmentDesc;

// Local metres east/north of a point at 1 degree north, in 1e-5 degree.
constexpr int32_t kLon0 = 1000000, kLat0 = 100000;
constexpr double kUnitsPerMetre = 0.89832;
kxPosition_t P(double east, double north) {
  return kxPosition_t(kLon0 + static_cast<int32_t>(std::lround(east * kUnitsPerMetre / 0.99985)),
                      kLat0 + static_cast<int32_t>(std::lround(north * kUnitsPerMetre)));
}

SegmentDesc Named(const char* name) {
  SegmentDesc d;
  d.names = {name};
  return d;
}

void Fill(FakeMapDb& db, const kxSegID_t& id, ovnMMSegRecord_t& r) {
  EXPECT_EQ(0, ovnGetSegmentInfoMapUnits(id, &r.m_Info, db.Session()));
  EXPECT_EQ(0, ovnRetrieveSegShapePointsMapUnits(id, &r.m_Shape, db.Session()));
  r.m_nDirection = 1;
}

TEST(SegmentTree, PoolTakesExactlyItsSizeAndDeletionMakesChildrenRoots) {
  FakeMapDb db;
  const kxSegID_t road = db.AddSegment({P(0, 0), P(100, 0)});
  ovnMMSegRecord_t rec;
  Fill(db, road, rec);
  ovnMMSegNetTree_t tree;
  ASSERT_EQ(0, tree.Allocate(50));
  std::vector<MMSegmentTreeElement_t*> nodes;
  for (int i = 0; i < 50; ++i) {
    MMSegmentTreeElement_t* n = tree.CreateNode(i == 0 ? nullptr : nodes[0], rec, db.Session());
    ASSERT_NE(n, nullptr) << i;
    nodes.push_back(n);
  }
  EXPECT_EQ(tree.m_nNodeCount, 50);
  EXPECT_EQ(tree.CreateNode(nullptr, rec, db.Session()), nullptr);
  EXPECT_NEAR(nodes[1]->m_nLength, 100, 2);
  EXPECT_EQ(nodes[1]->m_nStartHeading, 90);

  // A second root, then the first root goes: its 49 children follow it.
  tree.DeleteNode(nodes[49]);
  MMSegmentTreeElement_t* other = tree.CreateNode(nullptr, rec, db.Session());
  ASSERT_NE(other, nullptr);
  tree.DeleteNode(nodes[0]);
  EXPECT_EQ(tree.m_nNodeCount, 49);
  std::vector<MMSegmentTreeElement_t*> roots;
  for (auto* r = tree.m_pRoot; r != nullptr; r = r->m_pSibling) {
    EXPECT_EQ(r->m_pParent, nullptr);
    roots.push_back(r);
  }
  ASSERT_EQ(roots.size(), 49u);
  EXPECT_EQ(roots[0], other);
  EXPECT_EQ(roots[1], nodes[1]);
  EXPECT_EQ(roots[48], nodes[48]);

  // Emptying without the full flag keeps the locked node as the only root.
  nodes[5]->m_nStatus = MM_NODE_LOCKED;
  tree.Empty(false);
  EXPECT_EQ(tree.m_pRoot, nodes[5]);
  EXPECT_EQ(nodes[5]->m_pSibling, nullptr);
  EXPECT_EQ(nodes[5]->m_nStatus, MM_NODE_ACTIVE);
  EXPECT_EQ(tree.m_nNodeCount, 1);
  tree.Empty(true);
  EXPECT_EQ(tree.m_pRoot, nullptr);
  EXPECT_EQ(tree.m_nNodeCount, 0);
}

TEST(SegmentTree, TraversalVisitsParentsBeforeChildrenInSiblingOrder) {
  FakeMapDb db;
  ovnMMSegRecord_t rec;
  Fill(db, db.AddSegment({P(0, 0), P(10, 0)}), rec);
  ovnMMSegNetTree_t tree;
  ASSERT_EQ(0, tree.Allocate(10));
  auto* r = tree.CreateNode(nullptr, rec, db.Session());
  auto* c1 = tree.CreateNode(r, rec, db.Session());
  auto* c2 = tree.CreateNode(r, rec, db.Session());
  auto* g = tree.CreateNode(c1, rec, db.Session());
  auto* r2 = tree.CreateNode(nullptr, rec, db.Session());
  std::vector<MMSegmentTreeElement_t*> seen;
  tree.Traverse([&](MMSegmentTreeElement_t* n) { seen.push_back(n); });
  EXPECT_EQ(seen, (std::vector<MMSegmentTreeElement_t*>{r, c1, g, c2, r2}));
}

TEST(TurnState, StartsOnlyPastTheThresholdsAndFalseTurnsReset) {
  ovnMMParams_t p;
  ovnCMapMatching::InitDefaultParams(p);
  ovnMMLastFix_t last;
  last.m_nHeading = 90;
  struct Case {
    int16_t change, advanced;
    int32_t state;
  } cases[] = {{7, 3, MM_TURN_NONE}, {8, 2, MM_TURN_NONE}, {8, 3, MM_TURN_STARTED}};
  for (const Case& c : cases) {
    ovnMMTurn_t turn;
    ovnMMPosition_t pos;
    pos.m_nHeadingChange = c.change;
    pos.m_nAdvanced = c.advanced;
    ovnMMUpdateTurnState(turn, OVN_MM_STATE_ON_ROAD, p, pos, last, nullptr);
    EXPECT_EQ(turn.m_nState, c.state) << c.change << "/" << c.advanced;
  }

  // STARTED, then three calm fixes over more than 8 m: cleared.
  ovnMMTurn_t turn;
  ovnMMPosition_t pos;
  pos.m_nHeading = 98;
  pos.m_nHeadingChange = 8;
  pos.m_nAdvanced = 5;
  ovnMMUpdateTurnState(turn, OVN_MM_STATE_ON_ROAD, p, pos, last, nullptr);
  ASSERT_EQ(turn.m_nState, MM_TURN_STARTED);
  EXPECT_EQ(turn.m_nStartHeading, 90);
  pos.m_nHeadingChange = 2;
  pos.m_nAdvancedTwo = 10;
  ovnMMUpdateTurnState(turn, OVN_MM_STATE_ON_ROAD, p, pos, last, nullptr);
  ovnMMUpdateTurnState(turn, OVN_MM_STATE_ON_ROAD, p, pos, last, nullptr);
  EXPECT_EQ(turn.m_nState, MM_TURN_STARTED);
  ovnMMUpdateTurnState(turn, OVN_MM_STATE_ON_ROAD, p, pos, last, nullptr);
  EXPECT_EQ(turn.m_nState, MM_TURN_NONE);

  // GPS lost drops the state but keeps the rest of the record.
  pos.m_nHeading = 140;
  pos.m_nHeadingChange = 30;
  for (int i = 0; i < 3; ++i)
    ovnMMUpdateTurnState(turn, OVN_MM_STATE_ON_ROAD, p, pos, last, nullptr);
  ASSERT_EQ(turn.m_nState, MM_TURN_IN_PROGRESS);
  ovnMMUpdateTurnState(turn, OVN_MM_STATE_GPS_LOST, p, pos, last, nullptr);
  EXPECT_EQ(turn.m_nState, MM_TURN_NONE);
  EXPECT_EQ(turn.m_nHeadingChange, 50);
}

TEST(FiguresOfMerit, TableIsTheNormalAreaAndFiguresFollowIt) {
  for (int h = 0; h < 300; ++h) {
    const double area = 0.5 * std::erf(h / 100.0 / std::sqrt(2.0));
    EXPECT_EQ(kMMNormalArea[h], static_cast<int32_t>(std::llround(area * 10000.0) / 10)) << h;
  }
  EXPECT_EQ(ovnMMFigureOfMerit(MM_FOM_DISTANCE, 0, 15, 0, false), 100);
  // Heading error 50 with tolerance 15: 111 - 50, even mid-turn.
  EXPECT_EQ(ovnMMFigureOfMerit(MM_FOM_HEADING, 50, 15, MM_TURN_IN_PROGRESS, false), 61);
  // A distance error of 3 x tolerance: 6 x (360 / error); nothing from 361 m.
  EXPECT_EQ(ovnMMFigureOfMerit(MM_FOM_DISTANCE, 45, 15, 0, false), 6 * (360 / 45));
  EXPECT_EQ(ovnMMFigureOfMerit(MM_FOM_DISTANCE, 361, 15, 0, false), 0);
  // Inside the table: 100 - N(r)/10 with r = 100 e / t.
  EXPECT_EQ(ovnMMFigureOfMerit(MM_FOM_DISTANCE, 15, 15, 0, false), 100 - 341 / 10);
  EXPECT_EQ(ovnMMFigureOfMerit(7, 1, 15, 0, false), 0);
}

// The heading allowance: tolerance 15, doubled mid-turn, 75 when relaxed,
// below the 3 x tolerance cut where the divisor counts. Expected figures
// are 100 - N(r) / 10 with N(r) = 0.5 erf(r / 100 / sqrt 2) in tenths of a
// per mille: r = 133 -> N 408 -> 60; r = 66 -> N 245 -> 76; r = 26 -> N 102
// -> 90; r = 293 -> N 498 -> 51; r = 146 -> N 427 -> 58.
TEST(FiguresOfMerit, HeadingAllowanceWidensMidTurnAndWhenRelaxed) {
  const struct {
    uint32_t error;
    int32_t turn;
    bool relaxed;
    uint16_t want;
  } cases[] = {
      {20, MM_TURN_NONE, false, 60},        {20, MM_TURN_STARTED, false, 60},
      {20, MM_TURN_IN_PROGRESS, false, 76}, {20, MM_TURN_NONE, true, 90},
      {20, MM_TURN_IN_PROGRESS, true, 90},  {44, MM_TURN_NONE, false, 51},
      {44, MM_TURN_IN_PROGRESS, false, 58}, {45, MM_TURN_IN_PROGRESS, false, 66},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ovnMMFigureOfMerit(MM_FOM_HEADING, c.error, 15, c.turn, c.relaxed), c.want)
        << "error " << c.error << " turn " << c.turn << " relaxed " << c.relaxed;
  // The distance figure never takes the turn's allowance.
  EXPECT_EQ(ovnMMFigureOfMerit(MM_FOM_DISTANCE, 20, 15, MM_TURN_IN_PROGRESS, false), 60);
}

// A drive: fixes every second along a polyline, with a little noise.
struct Leg {
  kxPosition_t from, to;  // metres east/north as x/y
  kxSegID_t seg;
};

class Drive : public ::testing::Test {
 protected:
  ovnMMInput_t Fix(double east, double north, double course, double speed) {
    ovnMMInput_t in;
    in.m_nSatsUsed = 8;
    in.m_nFixQuality = 0;
    in.m_fTimeOfWeek = static_cast<float>(m_time);
    m_time += 1.0;
    in.m_nWeek = 1500;
    const kxPosition_t p = P(east, north);
    in.m_fLatitude = static_cast<float>(p.y / 100000.0);
    in.m_fLongitude = static_cast<float>(p.x / 100000.0);
    in.m_fCourse = static_cast<float>(course);
    in.m_fSpeed = static_cast<float>(speed);
    in.m_fHDOP = 1.0f;
    return in;
  }
  ovnMMResult_t Step(ovnCMapMatching* mm, const ovnMMInput_t& in) {
    mm->ProcessPosition(in);
    ovnMMResult_t r;
    mm->GetResult(&r);
    return r;
  }
  double m_time = 1000.0;
  FakeMapDb m_db;
};

TEST_F(Drive, FixesAlongAPathMatchTheDrivenSegmentsAndARoundaboutExitResetsOnce) {
  // Main St east, left into Oak Ave, a roundabout piece, Elm St north-east;
  // side roads at each node.
  struct Piece {
    double e0, n0, e1, n1;
    const char* name;
    bool roundabout;
  };
  const Piece driven[] = {{0, 0, 400, 0, "Main St", false},
                          {400, 0, 400, 300, "Oak Ave", false},
                          {400, 300, 450, 350, "", true},
                          {450, 350, 450, 700, "Elm St", false}};
  std::vector<kxSegID_t> segs;
  for (const Piece& p : driven) {
    SegmentDesc d = Named(p.name);
    if (*p.name == 0) d.names.clear();
    d.roundabout = p.roundabout;
    segs.push_back(m_db.AddSegment({P(p.e0, p.n0), P(p.e1, p.n1)}, d));
  }
  m_db.AddSegment({P(400, 0), P(800, 0)}, Named("Pine Rd"));
  m_db.AddSegment({P(400, 0), P(400, -300)}, Named("Oak Ave"));
  m_db.AddSegment({P(450, 350), P(750, 350)}, Named("Ash Rd"));

  ovnCMapMatching* mm = ovnCMapMatching::Create(m_db.Handle(), nullptr);
  ASSERT_NE(mm, nullptr);
  mm->SetMode(OVN_MM_MODE_VEHICLE);
  ovnCMapMatchingImpl* impl = mm->GetImpl();

  const double speed = 10.0;
  int fix = 0;
  int checked = 0;
  int resetsBeforeExit = -1;
  bool sawRoundabout = false;
  for (size_t leg = 0; leg < 4; ++leg) {
    const Piece& p = driven[leg];
    const double len = std::hypot(p.e1 - p.e0, p.n1 - p.n0);
    double course = std::atan2(p.e1 - p.e0, p.n1 - p.n0) * 180.0 / M_PI;
    if (course < 0) course += 360.0;
    for (double s = (leg == 0 ? 5.0 : std::fmod(fix * speed, 1.0)); s < len; s += speed) {
      const double noise = ((fix * 7) % 5 - 2) * 0.8;  // -1.6 .. 1.6 m across the road
      const double e = p.e0 + (p.e1 - p.e0) * s / len + noise * (p.n1 - p.n0) / len;
      const double n = p.n0 + (p.n1 - p.n0) * s / len - noise * (p.e1 - p.e0) / len;
      const ovnMMResult_t r = Step(mm, Fix(e, n, course + ((fix % 3) - 1), speed));
      ++fix;
      if (p.roundabout && r.m_nStatus == OVN_MM_STATUS_ON_ROAD) {
        sawRoundabout = true;
        resetsBeforeExit = impl->m_nPartialResets;
      }
      // Well inside a segment, once the engine has settled, it is the one driven.
      if (fix > 6 && s > 25 && len - s > 25) {
        ++checked;
        EXPECT_EQ(r.m_nStatus, OVN_MM_STATUS_ON_ROAD) << "fix " << fix;
        EXPECT_EQ(r.m_Matched.m_Segment.m_nFeature, segs[leg].m_nFeature) << "fix " << fix;
      }
    }
  }
  EXPECT_GT(checked, 60);
  EXPECT_TRUE(sawRoundabout);
  EXPECT_EQ(impl->m_nPartialResets, resetsBeforeExit + 1);
  mm->Destroy();
}

TEST_F(Drive, ThreeMissesResetTheTree) {
  m_db.AddSegment({P(0, 0), P(1000, 0)}, Named("Long Rd"));
  ovnCMapMatching* mm = ovnCMapMatching::Create(m_db.Handle(), nullptr);
  ASSERT_NE(mm, nullptr);
  ovnCMapMatchingImpl* impl = mm->GetImpl();
  // Parallel to the road, 30 m off: found as a candidate, never good enough.
  for (int i = 0; i < 3; ++i) {
    const ovnMMResult_t r = Step(mm, Fix(100 + 10 * i, 30, 90, 10));
    EXPECT_EQ(r.m_nStatus, OVN_MM_STATUS_OFF_ROAD) << i;
    if (i < 2) {
      EXPECT_EQ(impl->m_nPartialResets, 0) << i;
      EXPECT_GT(impl->m_Tree.m_nNodeCount, 0) << i;
    }
  }
  EXPECT_EQ(impl->m_nPartialResets, 1);
  EXPECT_EQ(impl->m_Tree.m_nNodeCount, 0);
  mm->Destroy();
}

TEST_F(Drive, FirstProcessMatchesNothingAndPointToPointIsStraightFromTheInput) {
  m_db.AddSegment({P(0, 0), P(1000, 0)}, Named("Long Rd"));
  ovnCMapMatching* mm = ovnCMapMatching::Create(m_db.Handle(), nullptr);
  ASSERT_NE(mm, nullptr);
  ovnMMResult_t peek;
  mm->ProcessPosition(Fix(100, 0, 90, 10));
  mm->PeekResult(&peek);
  EXPECT_EQ(peek.m_nStatus, 0);  // nothing matched yet

  mm->SetMode(OVN_MM_MODE_POINT_TO_POINT);
  const ovnMMInput_t in = Fix(200, 5, 91.7, 12.6);
  const ovnMMResult_t r = Step(mm, in);
  EXPECT_EQ(r.m_nStatus, OVN_MM_STATUS_OFF_ROAD);
  EXPECT_EQ(r.m_Matched.m_Segment.m_nFeature, 0u);
  EXPECT_EQ(r.m_nLongitude, static_cast<int32_t>(in.m_fLongitude * 100000.0f));
  EXPECT_EQ(r.m_nLatitude, static_cast<int32_t>(in.m_fLatitude * 100000.0f));
  EXPECT_EQ(r.m_nOutLatitude, r.m_nLatitude);
  EXPECT_EQ(r.m_nHeading, 91);
  EXPECT_EQ(r.m_nSpeed, 12);
  EXPECT_EQ(r.m_nGPSWeek, 1500);
  mm->Destroy();

  // Without a database the engine still answers, raw.
  ovnCMapMatching* bare = ovnCMapMatching::Create(nullptr, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(Step(bare, in).m_nStatus, OVN_MM_STATUS_OFF_ROAD);
  bare->Destroy();
}

TEST_F(Drive, LostFixKeepsTheSegmentAndSpeedJumpsAreSkipped) {
  const kxSegID_t road = m_db.AddSegment({P(0, 0), P(2000, 0)}, Named("Long Rd"));
  ovnCMapMatching* mm = ovnCMapMatching::Create(m_db.Handle(), nullptr);
  ASSERT_NE(mm, nullptr);
  mm->SetMode(OVN_MM_MODE_VEHICLE);
  ovnMMResult_t r;
  for (int i = 0; i < 8; ++i) r = Step(mm, Fix(100 + 10 * i, 0, 90, 10));
  ASSERT_EQ(r.m_nStatus, OVN_MM_STATUS_ON_ROAD);
  ovnMMInput_t lost = Fix(180, 0, 90, 10);
  lost.m_nFixQuality = 5;
  r = Step(mm, lost);
  EXPECT_EQ(mm->GetImpl()->m_nMMState, OVN_MM_STATE_GPS_LOST);
  EXPECT_EQ(r.m_Matched.m_Segment.m_nFeature, road.m_nFeature);
  EXPECT_EQ(r.m_nFOM, 0);

  // Back on the road; then a jump of 80 m/s in one second is not matched.
  for (int i = 0; i < 3; ++i) r = Step(mm, Fix(190 + 10 * i, 0, 90, 10));
  const float tow = r.m_fGPSTimeOfWeek;
  r = Step(mm, Fix(220, 0, 90, 90));
  EXPECT_EQ(r.m_fGPSTimeOfWeek, tow + 1.0f);  // signal fields refreshed
  EXPECT_EQ(r.m_nSpeed, 10);                  // the rest kept
  mm->Destroy();
}

TEST_F(Drive, SegmentsOfLengthZeroNeverDivide) {
  ovnCMapMatching* mm = ovnCMapMatching::Create(m_db.Handle(), nullptr);
  ASSERT_NE(mm, nullptr);
  ovnCMapMatchingImpl* impl = mm->GetImpl();
  // Seven shape points on one spot: a winding candidate of length 0.
  ovnMMSegRecord_t rec;
  rec.m_Shape.m_pPoints = new kxPosition_t[7];
  rec.m_Shape.m_nCount = 7;
  for (int i = 0; i < 7; ++i) rec.m_Shape.m_pPoints[i] = P(10, 10);
  MMSegmentTreeElement_t* node = impl->m_Tree.CreateNode(nullptr, rec, m_db.Session());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_nLength, 0);
  impl->SetAttributesAndWinding(node, rec);
  EXPECT_EQ(node->m_nWindingScore, 0);
  EXPECT_NE(node->m_nAttributes & MM_ATTR_WINDING, 0);
  // Passed by 5 m: beyond its end, and nothing of its score is left.
  node->m_nOffset = 5;
  impl->m_Tree.m_pCandidates[0] = {node, 5000, 90, 90};
  impl->m_Tree.m_nCandidateCount = 1;
  impl->Refine();
  EXPECT_EQ(node->m_bBeyondEnd, 1);
  EXPECT_EQ(impl->m_Tree.m_pCandidates[0].m_nScore, 0);
  // As the matched node its spot stays in range.
  impl->FillResult(node);
  EXPECT_EQ(impl->m_Result.m_Engine.m_nRelPosition, 0);
  EXPECT_EQ(impl->m_Result.m_Matched.m_nDistAhead, 0u);
  mm->Destroy();
}

}  // namespace
