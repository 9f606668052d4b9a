// On-road guidance through the component on map matching: a route list and
// a maneuver list of one identifier, delivered in either order, start
// on-road guidance once; the map-matching cycle publishes the on-road data
// and the publish state; the trip's stop ends guidance; the store-and-
// publish guards.
#include <gtest/gtest.h>

#include "guidance_fixture.h"
#include "ovntest/fakemapdb.h"

namespace {

using namespace gtest_guidance;

using RouteData = ovnTSharedData<ovnCRouteList>;
using ManeuverData = ovnTSharedData<ovnCManeuverList>;

// Publisher of the active trip's IDs: the two lists and the trip status.
class TripSource : public ovnBCComponent {
 public:
  ~TripSource() override {
    if (m_pRoute) m_pRoute->Release();
    if (m_pManeuvers) m_pManeuvers->Release();
  }
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == ACTIVE_ROUTELIST) return m_pRoute;
    if (id == ACTIVE_MANEUVERLIST) return m_pManeuvers;
    if (id == ACTIVE_TRIPSTATUS) return &m_Status;
    return nullptr;
  }
  // Each list is a new object carrying the identifier.
  void PublishRoute(ovnCRouteList* list, uint32_t identifier) {
    auto* data = new RouteData(ACTIVE_ROUTELIST);
    data->AddRef();
    data->SetList(list);
    data->m_nHeader1 = identifier;
    SetDataPtr(ACTIVE_ROUTELIST, data);
    if (m_pRoute) m_pRoute->Release();
    m_pRoute = data;
    Publish(ACTIVE_ROUTELIST);
  }
  void PublishManeuvers(ovnCManeuverList* list, uint32_t identifier) {
    auto* data = new ManeuverData(ACTIVE_MANEUVERLIST);
    data->AddRef();
    data->SetList(list);
    data->m_nHeader1 = identifier;
    SetDataPtr(ACTIVE_MANEUVERLIST, data);
    if (m_pManeuvers) m_pManeuvers->Release();
    m_pManeuvers = data;
    Publish(ACTIVE_MANEUVERLIST);
  }
  void PublishStatus(int32_t status, uint8_t explicated = 0) {
    ovnTripStatusData_t record;
    record.m_nStatus = status;
    record.m_nExplicated = explicated;
    m_Status.Store(record);
    Publish(ACTIVE_TRIPSTATUS);
  }

 private:
  RouteData* m_pRoute = nullptr;
  ManeuverData* m_pManeuvers = nullptr;
  ovnCData<ovnTripStatusData_t> m_Status{ACTIVE_TRIPSTATUS};
};

// Holds no result until the first is published, so a subscription brings
// none.
class MatchSource : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t) override { return nullptr; }
  void Publish(const ovnMMResult_t& result) {
    m_Result.Store(result);
    SetDataPtr(LDP_MAPMATCHING_DATA_ID, &m_Result);
    ovnBCComponent::Publish(LDP_MAPMATCHING_DATA_ID);
  }

 private:
  ovnCData<ovnMMResult_t> m_Result{LDP_MAPMATCHING_DATA_ID};
};

class GuidanceOnRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ovnErrorLogForgetForTests();
    ovnDebugZoneMask &= ~0x00000C00u;
    S().Note([] {
      S().positions = S().modes = S().destinations = 0;
      S().calls.clear();
      S().published.clear();
    });
    for (int i = 0; i < 2; ++i)
      m_segs.push_back(
          m_db.AddSegment({{100000 + i * 900, 100000}, {100000 + (i + 1) * 900, 100000}}));
    ovnCGuidanceThread::SetFallbackDBHandle(m_db.Handle());
    // Settings steps (the subscriptions' first deliveries) are left out.
    ovnCGuidanceThread::SetStepHook([](uint32_t event, ovnCGuidanceManager* m) {
      if (event >= GUID_LANGUAGE && event <= GUID_APPROACH_THRESHOLD) return;
      const int32_t mode = m != nullptr ? m->GetGuidanceMode() : -1;
      S().Note([event, mode] {
        S().calls.push_back(std::string(ovnGuidanceEventName(event)) + " " + std::to_string(mode));
      });
    });
    // Mandatory guidance, names not spoken.
    for (ovnDataID_t id :
         {SS_MANDATORY_ID, SS_TTS_STATE_ID, SS_SPEAK_ROADNAME_ID, SS_SPEAK_RAMPNAME_ID})
      m_settings->Set(id, 1);
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, m_settings};
    m_table[1] = {OVN_OWNER_LDP, m_matches};
    m_table[2] = {OVN_OWNER_GUIDANCE, m_guidance};
    m_table[3] = {OVN_OWNER_ACTIVE_TRIP, m_trip};
    m_table[4] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    for (ovnDataID_t id : {GUIDANCE_ONROAD_DATA_ID, GUIDANCE_PUBLISH_STATE_ID})
      ASSERT_EQ(m_listener.SubscribeTo(m_guidance, id, 100), 0);
    S().Note([] { S().published.clear(); });
  }
  void TearDown() override {
    m_listener.UnsubscribeFromAll();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    ovnCGuidanceThread::SetStepHook(nullptr);
    ovnCGuidanceThread::SetFallbackDBHandle(nullptr);
    ovnDebugZoneMask |= 0x00000C00u;
  }

  ovnCRouteList* Route() {
    auto* route = new ovnCRouteList;
    for (int i = 0; i < 2; ++i) {
      ovnRouteElement_t e;
      e.segId = m_segs[static_cast<size_t>(i)];
      e.position = kxPosition_t(100000 + i * 900, 100000);
      kxDbGetSegmentLength(m_db.Session(), &e.segId, &e.length);
      e.roadClass = 3;
      route->AddRouteElement(e);
    }
    route->ComputeRemaining();
    return route;
  }
  static ovnCManeuverList* Maneuvers() {
    auto* list = new ovnCManeuverList;
    ovnCManListElement start, end;
    start.SetManeuverType(1);
    start.SetPosition(100000, 100000);
    end.SetManeuverType(21);
    end.SetRouteIndex(1);
    end.SetDistance(2000);
    end.SetPosition(101800, 100000);
    list->AddManeuver(start);
    list->AddManeuver(end);
    return list;
  }
  ovnMMResult_t Match(uint32_t ahead) const {
    ovnMMResult_t r;
    r.m_Matched.m_Segment = m_segs[0];
    r.m_Matched.m_nDistAhead = ahead;
    r.m_Matched.m_nDistBehind = 1000 - ahead;
    r.m_nLongitude = 100000 + static_cast<int32_t>((1000 - ahead) * 9 / 10);
    r.m_nLatitude = 100000;
    r.m_nStatus = OVN_MM_STATUS_ON_ROAD;
    r.m_nSpeed = 10;
    r.m_nMotion = 10;
    r.m_nHeading = 90;
    return r;
  }
  // Steps seen so far, as "event mode".
  std::vector<std::string> Steps() {
    std::lock_guard<std::mutex> guard(S().m);
    return S().calls;
  }
  bool WaitSteps(size_t n) {
    return S().WaitFor([n] { return S().calls.size() >= n; });
  }
  template <typename T>
  bool LastPublished(ovnDataID_t id, T& out) {
    std::lock_guard<std::mutex> guard(S().m);
    for (auto it = S().published.rbegin(); it != S().published.rend(); ++it) {
      if (it->first != id) continue;
      std::vector<uint8_t> form = it->second;
      ovnCSerialStream s(0);
      s.Attach(form.data(), static_cast<int32_t>(form.size()), 0);
      const int32_t rc = out.Deserialize(s);
      uint16_t tag = 0;
      s.Detach(tag);
      return rc == 0;
    }
    return false;
  }

  ovntest::FakeMapDb m_db;
  std::vector<kxSegID_t> m_segs;
  cetest::TempDeviceRoot m_root{"guidonroad"};
  TestManager m_manager;
  SettingsSource* m_settings = new SettingsSource();
  MatchSource* m_matches = new MatchSource();
  ovnCGuidanceComponent* m_guidance = new ovnCGuidanceComponent(1);
  TripSource* m_trip = new TripSource();
  ovnComponentEntry_t m_table[5] = {};
  Listener m_listener;
};

TEST_F(GuidanceOnRoad, ListsOfOneIdentifierStartGuidanceOnceAndMatchesAreGuided) {
  // On map matching no manager exists before a route arrives.
  EXPECT_EQ(nullptr, m_guidance->GetThread()->GetManager());
  m_trip->PublishManeuvers(Maneuvers(), 7);
  ASSERT_TRUE(WaitSteps(1));
  EXPECT_EQ("GUID_MANEUVER -1", Steps()[0]);  // waits for its route list
  m_trip->PublishRoute(Route(), 7);
  ASSERT_TRUE(WaitSteps(2));
  EXPECT_EQ("GUID_ROUTE 1", Steps()[1]);  // on road

  // The same route list again is no news; another identifier is, but
  // does not start guidance without its maneuver list.
  m_trip->PublishRoute(Route(), 7);
  m_trip->PublishRoute(Route(), 8);
  ASSERT_TRUE(WaitSteps(3));
  EXPECT_EQ("GUID_ROUTE 1", Steps()[2]);

  m_matches->Publish(Match(600));
  ASSERT_TRUE(S().WaitFor([] {
    for (const auto& p : S().published)
      if (p.first == GUIDANCE_PUBLISH_STATE_ID) return true;
    return false;
  }));
  ASSERT_TRUE(WaitSteps(4));
  EXPECT_EQ("GUID_MM 1", Steps()[3]);
  ovnGuidanceValue_t state;
  ASSERT_TRUE(LastPublished(GUIDANCE_PUBLISH_STATE_ID, state));
  EXPECT_TRUE(state.m_Value == OVN_ONROAD_STATE_GUIDING || state.m_Value == OVN_ONROAD_STATE_PROMPT)
      << state.m_Value;
  ovnOnRoadGuidanceData_t data;
  EXPECT_TRUE(LastPublished(GUIDANCE_ONROAD_DATA_ID, data));  // at the start at least

  // The trip stops: guidance ends; later matches do nothing.
  m_trip->PublishStatus(OVN_TRIP_STOPPED);
  ASSERT_TRUE(WaitSteps(5));
  EXPECT_EQ("GUID_TRIPSTATUS_STOP 0", Steps()[4]);
  EXPECT_EQ(5u, Steps().size());
}

TEST_F(GuidanceOnRoad, TripStatusEventsAndTheListsOfTheOtherOrder) {
  m_trip->PublishRoute(Route(), 3);
  m_trip->PublishManeuvers(Maneuvers(), 3);
  ASSERT_TRUE(WaitSteps(2));
  EXPECT_EQ("GUID_MANEUVER 1", Steps()[1]);
  // Completed: the thread forgets its lists but the manager guides on.
  m_trip->PublishStatus(OVN_TRIP_COMPLETED);
  ASSERT_TRUE(WaitSteps(3));
  EXPECT_EQ("GUID_TRIPSTATUS_COMPLETED 1", Steps()[2]);
  // Stopped with the explicated flag: the stop, then the explication,
  // which finds the manager off and completes nothing.
  m_trip->PublishStatus(OVN_TRIP_STOPPED, 1);
  ASSERT_TRUE(WaitSteps(5));
  EXPECT_EQ("GUID_TRIPSTATUS_STOP 0", Steps()[3]);
  EXPECT_EQ("GUID_TRIPSTATUS_EXPLICATED 0", Steps()[4]);
  // A status without an event of its own raises nothing.
  m_trip->PublishStatus(OVN_TRIP_ENDED);
  ovnCData<ovnGuidanceByte_t> repeat(GUIDANCE_REPEAT_ID);
  ASSERT_EQ(0, ovnCManager::DoAction(GUIDANCE_REPEAT_ID, &repeat));
  ASSERT_TRUE(WaitSteps(6));
  EXPECT_EQ("GUID_REPEAT 0", Steps()[5]);
}

// Store-and-publish guards, with no thread running.
TEST(GuidancePublish, OnRoadDataBeyondItsThirdPairAndRepeatedReroutesAreHeldBack) {
  ovnCGuidanceComponent component(0);
  Listener listener;
  S().Note([] { S().published.clear(); });
  ASSERT_EQ(0, listener.SubscribeTo(&component, GUIDANCE_ONROAD_DATA_ID, 1));
  ASSERT_EQ(0, listener.SubscribeTo(&component, GUIDANCE_REROUTE_PARAM_DATA_ID, 1));
  S().Note([] { S().published.clear(); });
  ovnOnRoadGuidanceData_t data;
  data.m_Second = {};
  data.m_Second.m_nDistance = 500;
  data.m_Second.m_nTime = 50;
  data.m_Third.m_nDistance = 400;
  data.m_Third.m_nTime = 40;
  component.PublishOnRoadData(data);  // beyond in both: held back
  data.m_Third.m_nTime = 60;
  component.PublishOnRoadData(data);  // not in time: published
  ovnRerouteParamData_t reroute;
  reroute.m_nElementIndex = 4;
  component.PublishRerouteParams(reroute);
  component.PublishRerouteParams(reroute);  // the same element: once
  reroute.m_nElementIndex = 5;
  component.PublishRerouteParams(reroute);
  std::lock_guard<std::mutex> guard(S().m);
  std::vector<ovnDataID_t> ids;
  for (const auto& p : S().published) ids.push_back(p.first);
  EXPECT_EQ((std::vector<ovnDataID_t>{GUIDANCE_ONROAD_DATA_ID, GUIDANCE_REROUTE_PARAM_DATA_ID,
                                      GUIDANCE_REROUTE_PARAM_DATA_ID}),
            ids);
  listener.UnsubscribeFromAll();
}

}  // namespace
