// The route manager with the engine's guidance component: a started route
// reaches guidance as its line of points and guidance starts, a cancel
// stops it; backtracks along synthetic tracks of 1, 2, 51 and 12000
// points; the trip status; the stored routes' queries.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "brenlo/testmanager.h"
#include "guidance/ovnguidancecomponent.h"
#include "itemstorefixture.h"
#include "navinfo/ovnactivetrackref.h"
#include "ovndataids.h"
#include "ovnerrorlog.h"
#include "routes/activetrack.h"
#include "appcontrols/controlfactory.h"
#include "items/itemstore.h"
#include "navscreens/tripscreens.h"
#include "routes/routedisplay.h"
#include "routes/routemanager.h"

namespace {

// What the guidance thread did after each target or stop.
struct Steps {
  // Guards states: the step hook appends to it under this lock while a test waits in WaitFor.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> states;
  ovnCLine* line = nullptr;
  // The count n is the total since SetUp cleared the list, not the steps still to come: a test
  // that waited for 1 waits for 2 next. A count already reached returns at once, and after 20
  // seconds without it the result is false.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return states.size() >= n; });
  }
};
Steps& S() {
  static Steps s;
  return s;
}

// Hands out the shared active track as the nav-info component does.
class TrackSource : public ovnBCComponent {
 public:
  ~TrackSource() override { m_ref->Release(); }
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == ACTIVE_TRACK_DATA_ID ? m_ref : nullptr;
  }
  // n points going north in 10 m steps, a turn of 90 degrees every 40.
  void Walk(int n) {
    // The line is sized for at least two points even when one is walked. The longest walk, 12000,
    // fits the 16-bit size.
    auto* line = new ovnCTrackLine(static_cast<uint16_t>(std::max(n, 2)), nullptr);
    double lat = 47.0, lon = 8.0;
    for (int i = 0; i < n; ++i) {
      // Legs of 40 points alternate: points 0 to 39 go north, 40 to 79 east, 80 to 119 north
      // again. The step comes before the point is added, so point 0 already lies 10 m north of
      // 47.0. The divisors are metres per degree, the smaller one for longitude near 47 degrees
      // north.
      if ((i / 40) % 2 == 0)
        lat += 10.0 / 111195.0;
      else
        lon += 10.0 / 75850.0;
      line->AddPoint(
          {static_cast<float>(lat), static_cast<float>(lon), 500.0f, static_cast<uint32_t>(i)},
          true);
    }
    // A walk puts a new line in place, so a pointer got from GetTrackLine before it must be
    // fetched again.
    m_ref->SetTrackLine(line);
  }
  ovnCActiveTrackRef* m_ref = new ovnCActiveTrackRef();
};

class Routes : public ItemStoreTest {
 protected:
  void SetUp() override {
    ItemStoreTest::SetUp();
    ovnErrorLogForgetForTests();
    // The steps live in a static shared by the tests, so they are emptied before the hook is set;
    // otherwise WaitFor(1) could be met by an earlier test's step.
    S().states.clear();
    ovnCGuidanceThread::SetStepHook([](uint32_t event, ovnCGuidanceManager* m) {
      // Other events are left out so that one started route or one stop adds one state, which is
      // what the tests count on.
      if (m == nullptr || (event != GUID_WAYPOINT && event != GUID_TRIPSTATUS_STOP)) return;
      {
        // The inner block releases the lock before the notify, so a woken test can take it
        // straight away.
        std::lock_guard<std::mutex> g(S().m);
        S().states.push_back(m->IsGuidanceActive() ? "guiding" : "stopped");
      }
      S().cv.notify_all();
    });
    // The zero entry ends the table. The table has to be in place before Initialize, and being a
    // member it lives until TearDown has cleared the global pointer.
    m_table[0] = {OVN_OWNER_NAVINFO, m_track};
    m_table[1] = {OVN_OWNER_GUIDANCE, m_guidance};
    m_table[2] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
  }
  void TearDown() override {
    // The route manager and the track holder go first, while the components are still up; the
    // table and the hook are cleared after Terminate.
    CRouteManager::Destroy();
    ActiveTrackHolder().Reset();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    ovnCGuidanceThread::SetStepHook(nullptr);
    ItemStoreTest::TearDown();
  }
  const CRoute* Active() { return CRouteManager::Instance()->ActiveRoute(); }

  brenlotest::TestManager m_manager;
  TrackSource* m_track = new TrackSource();
  ovnCGuidanceComponent* m_guidance = new ovnCGuidanceComponent(0);
  ovnComponentEntry_t m_table[3] = {};
};

TEST_F(Routes, StartHandsTheLineToGuidanceAndCancelStopsIt) {
  CRouteManager& routes = *CRouteManager::Instance();
  EXPECT_EQ(routes.StartRoute(nullptr, false), -1);
  CRoute route;
  route.Reset(u"Walk");
  CRoutePoint cafe;
  cafe.kind = kRoutePointWaypoint;
  cafe.name = u"Cafe";
  // Route coordinates are whole hundred-thousandths of a degree: 800500 is 8.005 and 4700500 is
  // 47.005. In the braces of AddPosition the longitude comes first.
  cafe.longitude = 800500;
  cafe.latitude = 4700500;
  route.Append(cafe);
  route.AddPosition({801000, 4701000});
  // With true the manager's copy gets the current position put in front, so the two points here
  // become three; the caller's route is left apart from the copy.
  ASSERT_EQ(routes.StartRoute(&route, true), 0);
  ASSERT_TRUE(S().WaitFor(1));
  EXPECT_EQ(S().states[0], "guiding");
  // The manager's copy starts at the current position.
  ASSERT_EQ(Active()->GetPointCount(), 3u);
  EXPECT_EQ(Active()->points[0].kind, kRoutePointCurrent);
  EXPECT_NE(Active(), &route);

  PositionArray positions;
  routes.GetActiveRoutePositions(&positions);
  EXPECT_EQ(positions.size(), 4u);  // the current position, then the three points
  std::shared_ptr<CRoute> held = routes.GetActiveRoute();
  EXPECT_EQ(routes.CancelRoute(), 0);
  ASSERT_TRUE(S().WaitFor(2));
  EXPECT_EQ(S().states[1], "stopped");
  EXPECT_FALSE(routes.HasActiveRoute());
  EXPECT_EQ(held->GetPointCount(), 3u);  // the map's reference outlives the cancel
  // Cancelling with nothing active still tells guidance.
  EXPECT_EQ(routes.CancelRoute(), 0);
  ASSERT_TRUE(S().WaitFor(3));
}

// Stands for guidance: keeps the target it is handed, counts the stops.
class GuidanceSpy : public ovnBCComponent {
 public:
  // Stops are told by their data id and targets by their payload type; anything else is ignored.
  // No guidance thread runs behind the spy, so the test reads target and stops without waiting.
  void DoAction(ovnCData<>* data) override {
    if (data->GetDataID() == GUIDANCE_TRIP_STOP_ID) ++stops;
    if (auto* typed = dynamic_cast<ovnCData<ovnGuidanceTarget_t>*>(data)) typed->Load(target);
  }
  ovnGuidanceTarget_t target;
  int stops = 0;
};

TEST(RouteHandOff, ThePointsGoAsALineOfNamedPointsInDegrees) {
  brenlotest::TestManager manager;
  auto* spy = new GuidanceSpy();
  ovnComponentEntry_t table[2] = {{OVN_OWNER_GUIDANCE, spy}, {0, nullptr}};
  g_pComponentTable = table;
  ASSERT_EQ(ovnCManager::Initialize(&manager, nullptr), 0);
  CRoute route;
  route.Reset(u"Walk");
  CRoutePoint cafe;
  cafe.kind = kRoutePointWaypoint;
  cafe.name = u"Caf\u00e9 \u0142";  // the second letter is not in code page 1252
  cafe.longitude = 800500;
  cafe.latitude = 4700500;
  route.Append(cafe);
  route.AddPosition({-801000, -4701000});
  // The route hands itself over here without the route manager, which therefore has no active
  // route when CancelRoute is called below and still sends one stop.
  ASSERT_EQ(route.StartGuidance(), 0);
  ASSERT_NE(spy->target.m_pLine, nullptr);
  ASSERT_EQ(spy->target.m_pLine->GetCount(), 2);
  const ovnCLinePoint* first = spy->target.m_pLine->GetPointObject(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetType(), 0);
  // Names go out as code page 1252: the accented e becomes the single byte E9, and the letter the
  // page lacks becomes a question mark.
  EXPECT_STREQ(first->GetName(), "Caf\xe9 ?");
  EXPECT_FLOAT_EQ(first->GetLatitude(), 47.005f);
  EXPECT_FLOAT_EQ(first->GetLongitude(), 8.005f);
  // The number in a default name is not the point's index: this is point 1 and is called 01, and
  // so is point 0 of the backtrack in the next test.
  EXPECT_STREQ(spy->target.m_pLine->GetPointObject(1)->GetName(), "Route Point 01");
  EXPECT_FLOAT_EQ(spy->target.m_pLine->GetPointObject(1)->GetLatitude(), -47.01f);
  EXPECT_EQ(CRouteManager::Instance()->CancelRoute(), 0);
  EXPECT_EQ(spy->stops, 1);
  CRouteManager::Destroy();
  ovnCManager::Terminate(&manager);
  g_pComponentTable = nullptr;
}

TEST_F(Routes, BacktracksFromTracksOfOneTwoFiftyOneAndTwelveThousandPoints) {
  CRouteManager& routes = *CRouteManager::Instance();
  m_track->Walk(1);
  EXPECT_EQ(routes.StartBacktrackFromTrack(), -1);
  EXPECT_FALSE(routes.HasActiveRoute());

  m_track->Walk(2);
  ASSERT_EQ(routes.StartBacktrackFromTrack(), 0);
  EXPECT_TRUE(routes.IsBacktrackActive());
  ovnCTrackLine* line = m_track->m_ref->GetTrackLine();
  // Mirrors the conversion the route's units need for an exact comparison: it starts from the
  // float stored in the line, multiplies as double and cuts off the fraction. Starting from the
  // double used in Walk could differ by a unit.
  auto unit = [](float degrees) { return static_cast<int32_t>(degrees * 100000.0); };
  ASSERT_EQ(Active()->GetPointCount(), 2u);
  // The track is reversed, so its newest point comes first.
  EXPECT_EQ(Active()->points[0].latitude, unit(line->GetPoint(1)->m_fLatitude));
  EXPECT_EQ(Active()->points[1].latitude, unit(line->GetPoint(0)->m_fLatitude));
  EXPECT_EQ(Active()->points[0].name, u"Route Point 01");
  // One at a time, also after a trip status cleared the route.
  ovnCData<ovnTripStatusData_t> status(ACTIVE_TRIPSTATUS);
  ovnTripStatusData_t stopped;
  stopped.m_nStatus = 2;
  status.Store(stopped);
  CRouteManager::OnTripStatus(nullptr, nullptr, ACTIVE_TRIPSTATUS, &status);
  EXPECT_FALSE(routes.HasActiveRoute());
  EXPECT_TRUE(routes.IsBacktrackActive());
  EXPECT_EQ(routes.StartBacktrackFromTrack(), -1);
  // The trip status dropped the route but left the backtrack marked as active; this cancel clears
  // the mark, without which the next start would be refused too.
  routes.CancelRoute();

  // Past 50 points the filter keeps the turns; point 0 is never offered.
  m_track->Walk(51);
  line = m_track->m_ref->GetTrackLine();
  ASSERT_EQ(routes.StartBacktrackFromTrack(), 0);
  const size_t kept = Active()->GetPointCount();
  // The 51 points hold one turn, at point 40, so a few points are enough to keep the shape.
  EXPECT_GE(kept, 2u);
  EXPECT_LT(kept, 51u);
  EXPECT_EQ(Active()->points.back().latitude, unit(line->GetPoint(1)->m_fLatitude));
  routes.CancelRoute();

  m_track->Walk(12000);
  ASSERT_EQ(routes.StartBacktrackFromTrack(), 0);
  // 12000 points make 300 legs and so 299 turns, well over the 100 asked for below, while the
  // limit caps the route from above.
  EXPECT_LE(Active()->GetPointCount(), CRouteManager::kBacktrackMostPoints + 1);
  EXPECT_GT(Active()->GetPointCount(), 100u);  // a turn every 40 points
  line = m_track->m_ref->GetTrackLine();
  // The filter need not keep the very last track point, so the front may be off by 2000 units,
  // which is 0.02 degrees.
  EXPECT_NEAR(Active()->points.front().latitude, unit(line->GetPoint(11999)->m_fLatitude), 2000);
  routes.CancelRoute();

  // Along given positions, named.
  const kxPosition_t back[] = {{3, 4}, {1, 2}};
  // The cancel above rules out a running backtrack, so the refusal is due to the count of 0. It
  // leaves no mark behind, as the next start succeeds.
  EXPECT_EQ(routes.StartBacktrack(back, 0, u"None"), -1);
  ASSERT_EQ(routes.StartBacktrack(back, 2, u"Trail back"), 0);
  EXPECT_EQ(Active()->name, u"Trail back");
  EXPECT_TRUE(routes.IsBacktrackActive());
}

TEST_F(Routes, StoredRoutesListedByPrefixAndNamesTaken) {
  for (const char16_t* name : {u"Abbey", u"ABC", u"A", u"Cab"}) {
    CRoute r;
    r.Reset(name);
    r.AddPosition({1, 1});
    r.AddPosition({2, 2});
    r.Save();
  }
  CRouteManager& routes = *CRouteManager::Instance();
  std::vector<std::shared_ptr<CRoute>> found;
  // The prefix matches in either case. "A" is shorter than the prefix and "Cab" has it in the
  // wrong place, so both stay out.
  routes.LoadRoutes(&found, u"ab");
  std::vector<std::u16string> names;
  for (const auto& r : found) names.push_back(r->name);
  // The names are sorted, not found itself, so found[0] below may be either route. ABC sorts first
  // because capital B comes before small b.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"ABC", u"Abbey"}));
  // Listing leaves the points unread; a stored route from this query has its name but not yet its
  // points.
  EXPECT_EQ(found[0]->pointsLoaded, 0);
  EXPECT_EQ(routes.CountRoutes(), 4u);
  EXPECT_TRUE(routes.AnyRouteExists());
  EXPECT_TRUE(routes.RouteNameExists(u"Cab"));
  EXPECT_FALSE(routes.RouteNameExists(u"Dab"));
  // Its own stored name does not count against a stored route.
  EXPECT_FALSE(routes.IsRouteNameTaken(*found[0]));
  CRoute fresh;
  fresh.Reset(u"Cab");
  EXPECT_TRUE(routes.IsRouteNameTaken(fresh));
}

TEST_F(Routes, RoutesUsingAnItemAreFound) {
  WaypointRecord wp;
  // The waypoint is committed before the route is saved, so it already exists when the route
  // refers to it.
  ctx_.BeginTransOrThrow();
  StoreNewWaypoint(WaypointDetails(), ctx_, u"Gate", {10, 20}, u"Flag", wp);
  ctx_.CommitOrThrow();
  CRoute r;
  r.Reset(u"Through the gate");
  r.AddPosition({1, 1});
  CRoutePoint gate;
  gate.kind = kRoutePointWaypoint;
  // The point carries just its kind and this name, no position or id, so the name is what ties it
  // to the stored waypoint.
  gate.name = u"Gate";
  r.Append(gate);
  r.Save();
  std::u16string name;
  EXPECT_EQ(CRouteManager::Instance()->FindRouteWithWaypoint(wp.GetOID(), &name), r.objectId);
  EXPECT_EQ(name, u"Through the gate");
  EXPECT_EQ(CRouteManager::Instance()->FindRouteWithWaypoint(wp.GetOID() + 999, &name), 0);
}

}  // namespace

namespace {

// Owns the off-road target guidance publishes: the index it heads for.
class TargetSource : public ovnBCComponent {
 public:
  // Hands out the member itself, so a later HeadFor shows at the next query without any notice
  // being sent.
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == GUIDANCE_OFFROAD_DATA_ID ? &m_target : nullptr;
  }
  void HeadFor(int32_t index) {
    ovnOffRoadTarget_t t;
    t.m_nTargetIndex = index;
    m_target.Store(t);
  }

 private:
  ovnCData<ovnOffRoadTarget_t> m_target{GUIDANCE_OFFROAD_DATA_ID};
};

TEST(RouteTarget, TheRoutesNameTheItemsNameOrThePositionsCoordinates) {
  brenlotest::TestManager manager;
  auto* source = new TargetSource();
  ovnComponentEntry_t table[2] = {{OVN_OWNER_GUIDANCE, source}, {0, nullptr}};
  g_pComponentTable = table;
  ASSERT_EQ(ovnCManager::Initialize(&manager, nullptr), 0);
  EXPECT_EQ(GetRouteTargetString(), u"");  // no route: nothing

  CRoute goTo;
  goTo.Reset(u"Go To");
  goTo.Append(CRoutePoint(kRoutePointCurrent, u"", 800000, 4700000));
  goTo.Append(CRoutePoint(kRoutePointWaypoint, u"Old mill", 800100, 4700100));
  // With false the points are taken as they stand; this route already begins with its own current
  // position.
  CRouteManager::Instance()->StartRoute(&goTo, false);
  source->HeadFor(2);  // two points: still point 1
  EXPECT_EQ(GetRouteTargetString(), u"Old mill");

  CRoute toPosition;
  toPosition.Reset(u"Go To");
  toPosition.Append(CRoutePoint(kRoutePointCurrent, u"", 800000, 4700000));
  toPosition.AddPosition({812345, 4712345});
  CRouteManager::Instance()->StartRoute(&toPosition, false);
  // The target is a bare position, so its default name is passed over for coordinates. Their
  // digits are not checked, just that there is a space and that the text is not that name.
  const std::u16string coordinates = GetRouteTargetString();
  EXPECT_NE(coordinates.find(u' '), std::u16string::npos) << ce::to_utf8(coordinates);
  EXPECT_NE(coordinates, u"Route Point 01");

  CRoute longer(PositionArray{{1, 1}, {2, 2}, {3, 3}});
  longer.SetName(u"Ridge walk");
  CRouteManager::Instance()->StartRoute(&longer, false);
  // Index 9 lies past the three points; a route of more than two points answers with its own name.
  source->HeadFor(9);
  EXPECT_EQ(GetRouteTargetString(), u"Ridge walk");
  CRouteManager::Destroy();
  ovnCManager::Terminate(&manager);
  g_pComponentTable = nullptr;
}

}  // namespace

namespace {

// A map whose terrain rises 10 m per 0.001 degree of latitude east of 8 E.
class TerrainMap : public CMapControlBase {
 public:
  TerrainMap() : CMapControlBase(kMapControlClass, PegRect{0, 0, 10, 10}, 0, nullptr, nullptr) {}
  bool GetMapElevationAt(double longitude, double latitude, double* metres) const override {
    // Exactly 8.0 still has a height, so 800000 gets one and 790000, which is 7.9, does not. On
    // false the output is left untouched.
    if (longitude < 8.0) return false;
    *metres = (latitude - 47.0) * 10000.0;
    return true;
  }
};

TEST(RouteProfile, TheMapsHeightUnderEachPointAndNoneBelowTwoPoints) {
  ActiveTrackProfile& profile = TrackProfile();
  // A track profile left behind: its times do not survive.
  profile.count = 3;
  // The arrays come from new[] because the profile owns them and the build below frees them.
  profile.points = new ActiveTrackProfile::Point[3]();
  profile.times = new int32_t[3]();
  TerrainMap map;
  // The map is a local reached through a global pointer, so the pointer must be cleared before the
  // test ends.
  SetCurrentMapControl(&map);
  CRoute route;
  route.Append(CRoutePoint(5, u"a", 800000, 4700100));
  route.Append(CRoutePoint(5, u"b", 790000, 4700200));  // west: no height there
  route.Append(CRoutePoint(5, u"c", 800000, 4700300));
  BuildRouteProfile(route);
  ASSERT_EQ(profile.count, 3);
  EXPECT_EQ(profile.times, nullptr);
  // Latitude 4700100 is 47.001, and 0.001 times 10000 gives 10 m; point c at 47.003 gives 30 m.
  EXPECT_NEAR(profile.points[0].elevation, 10.0f, 0.5f);
  EXPECT_EQ(profile.points[1].elevation, 0.0f);
  EXPECT_NEAR(profile.points[2].elevation, 30.0f, 0.5f);
  EXPECT_EQ(profile.points[2].index, 2.0f);

  CRoute single;
  single.Append(CRoutePoint(5, u"a", 800000, 4700100));
  // The old profile is freed before the throw, so a refused route leaves an empty profile, not the
  // previous three points.
  EXPECT_THROW(BuildRouteProfile(single), CBrenloException);
  EXPECT_EQ(profile.count, 0);
  EXPECT_EQ(profile.points, nullptr);
  SetCurrentMapControl(nullptr);
}

}  // namespace
