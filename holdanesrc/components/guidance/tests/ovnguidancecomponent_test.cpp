// The guidance component in an engine with a test component table: a
// target line sent with DoAction and then fixes reach a subscriber as the
// off-road target, the leg progress and the speed made good; pause and
// resume; a stop and a new target in one go; a lost fix; the actions'
// guards.
#include <gtest/gtest.h>

#include <set>

#include "ce/debug.h"

#include "guidance_fixture.h"

namespace {

using namespace gtest_guidance;

const Pt kBase{700000, 4600000};

class GuidanceEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ovnErrorLogForgetForTests();
    S().Note([] {
      S().positions = S().modes = S().destinations = 0;
      S().calls.clear();
      S().published.clear();
      S().sounds.clear();
    });
    InstallProbe();
  }
  void TearDown() override {
    m_listener.UnsubscribeFromAll();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    RemoveProbe();
  }
  void Start() {
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, m_settings};
    m_table[1] = {OVN_OWNER_LDP, m_fixes};
    m_table[2] = {OVN_OWNER_GUIDANCE, m_guidance};
    m_table[3] = {OVN_OWNER_SOUND, m_sound};
    m_table[4] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    for (ovnDataID_t id :
         {GUIDANCE_OFFROAD_DATA_ID, GUIDANCE_PTP_LEG_PROGRESS_ID, GUIDANCE_PTP_SPEED_MADE_GOOD_ID})
      ASSERT_EQ(m_listener.SubscribeTo(m_guidance, id, 100), 0);
    S().Note([] { S().published.clear(); });  // the subscriptions' first deliveries
  }
  static void Target(ovnCLine* line) {
    ovnCData<ovnGuidanceTarget_t> data(GUIDANCE_WAYPOINT_ID);
    ovnGuidanceTarget_t target;
    target.m_pLine = line;
    data.Store(target);
    ASSERT_EQ(ovnCManager::DoAction(GUIDANCE_WAYPOINT_ID, &data), 0);
    EXPECT_EQ(ACTIVE_WAYPOINT, data.GetDataID());
  }
  // A target, taken by the thread before the fixes that follow (a fix's
  // event would otherwise come first).
  void Guide(ovnCLine* line) {
    Target(line);
    Sync();
  }
  template <typename T>
  static int32_t Action(ovnDataID_t id, T value) {
    ovnCData<ovnTSerialValue<T>> data(id);
    data.Store(ovnTSerialValue<T>(value));
    return ovnCManager::DoAction(id, &data);
  }
  // Waits until the thread has worked through everything sent before: a
  // mode action comes after every lower event.
  void Sync() {
    int before = 0;
    S().Note([&] { before = S().modes; });
    ASSERT_EQ(0, Action<int32_t>(GUIDANCE_MODE_ID, 0));
    ASSERT_TRUE(S().WaitFor([before] { return S().modes > before; }));
  }
  size_t Published() {
    std::lock_guard<std::mutex> guard(S().m);
    return S().published.size();
  }
  // The latest off-road target delivered.
  ovnOffRoadTarget_t LastTarget() {
    std::lock_guard<std::mutex> guard(S().m);
    ovnOffRoadTarget_t t;
    for (auto it = S().published.rbegin(); it != S().published.rend(); ++it) {
      if (it->first != GUIDANCE_OFFROAD_DATA_ID) continue;
      std::vector<uint8_t> form = it->second;
      ovnCSerialStream s(0);
      s.Attach(form.data(), static_cast<int32_t>(form.size()), 0);
      EXPECT_EQ(0, t.Deserialize(s));
      uint16_t tag = 0;
      s.Detach(tag);
      break;
    }
    return t;
  }

  cetest::TempDeviceRoot m_root{"guidance"};
  TestManager m_manager;
  SettingsSource* m_settings = new SettingsSource();
  FixSource* m_fixes = new FixSource();
  ovnCGuidanceComponent* m_guidance = new ovnCGuidanceComponent(0);
  SoundOwner* m_sound = new SoundOwner();
  ovnComponentEntry_t m_table[5] = {};
  Listener m_listener;
};

TEST_F(GuidanceEngine, ALineAndFixesReachTheSubscriberPauseHoldsThemBack) {
  Start();
  m_fixes->Fix(kBase, 1.4f);  // before any target: nothing is fed
  Sync();
  EXPECT_EQ(0u, Published());

  Guide(MakeLine({kBase, Offset(kBase, 300, 0), Offset(kBase, 600, 0)}));
  m_fixes->Fix(Offset(kBase, 10, 0), 1.4f);
  ASSERT_TRUE(S().WaitFor([] { return S().published.size() >= 3; }));
  {
    std::lock_guard<std::mutex> guard(S().m);
    std::set<ovnDataID_t> ids;
    for (const auto& p : S().published) ids.insert(p.first);
    EXPECT_EQ((std::set<ovnDataID_t>{GUIDANCE_OFFROAD_DATA_ID, GUIDANCE_PTP_LEG_PROGRESS_ID,
                                     GUIDANCE_PTP_SPEED_MADE_GOOD_ID}),
              ids);
    EXPECT_EQ(std::vector<std::string>{"guiding"}, S().calls);
  }
  const ovnOffRoadTarget_t first = LastTarget();
  EXPECT_EQ(1, first.m_nTargetIndex);
  EXPECT_NEAR(590.0, first.m_Data.m_nDistToDest, 10.0);

  ASSERT_EQ(0, Action<uint8_t>(GUIDANCE_PAUSE_ID, 1));
  Sync();
  const size_t before = Published();
  m_fixes->Fix(Offset(kBase, 20, 0), 1.4f);
  Sync();
  EXPECT_EQ(before, Published());  // stored, not delivered
  ovnCData<ovnOffRoadTarget_t> stored(GUIDANCE_OFFROAD_DATA_ID);
  ASSERT_EQ(0, stored.SetData(m_guidance->GetDataPtr(GUIDANCE_OFFROAD_DATA_ID)));
  ovnOffRoadTarget_t held;
  stored.Load(held);
  EXPECT_NEAR(580.0, held.m_Data.m_nDistToDest, 10.0);

  ASSERT_EQ(0, Action<uint8_t>(GUIDANCE_RESUME_ID, 1));
  m_fixes->Fix(Offset(kBase, 30, 0), 1.4f);
  Sync();
  EXPECT_EQ(before + 3, Published());
}

// Found in the design: a stop and a new target sent together were taken
// by event number (the target first, then the stop), which ended in no
// guidance. They are applied in the order sent.
TEST_F(GuidanceEngine, AStopAndANewTargetApplyInTheOrderSent) {
  Start();
  Guide(MakeLine({kBase, Offset(kBase, 300, 0)}));
  ovnCData<ovnGuidanceValue_t> stop(GUIDANCE_TRIP_STOP_ID);
  ASSERT_EQ(0, ovnCManager::DoAction(GUIDANCE_TRIP_STOP_ID, &stop));
  Target(MakeLine({kBase, Offset(kBase, 0, 500)}));
  Sync();
  m_fixes->Fix(Offset(kBase, 0, 10), 1.4f);
  Sync();
  {
    std::lock_guard<std::mutex> guard(S().m);
    EXPECT_EQ((std::vector<std::string>{"guiding", "stopped", "guiding"}), S().calls);
  }
  const ovnOffRoadTarget_t t = LastTarget();
  EXPECT_NEAR(90, t.m_Data.m_nBearingToTarget, 2);  // east, the new line
  EXPECT_NEAR(490.0, t.m_Data.m_nDistToDest, 10.0);

  // A new target while guiding stops the old line before starting the new:
  // a line on top of a running one would guide both.
  Target(MakeLine({kBase, Offset(kBase, -400, 0)}));
  Sync();
  EXPECT_EQ(ovnGuidanceOffRoad, m_guidance->GetThread()->GetManager()->GetGuidanceMode());
  m_fixes->Fix(Offset(kBase, -10, 0), 1.4f);
  Sync();
  EXPECT_NEAR(180, LastTarget().m_Data.m_nBearingToTarget, 2);  // south, the newest line
  std::lock_guard<std::mutex> guard(S().m);
  EXPECT_EQ((std::vector<std::string>{"guiding", "stopped", "guiding", "guiding"}), S().calls);
}

TEST_F(GuidanceEngine, ALostFixIsNotFedButTheTargetIsStillPublished) {
  Start();
  Guide(MakeLine({kBase, Offset(kBase, 300, 0)}));
  m_fixes->Fix(Offset(kBase, 10, 0), 1.4f);
  Sync();
  const size_t before = Published();
  m_fixes->Fix(Offset(kBase, 100, 0), 1.4f, OVN_FIX_MODE_NONE);
  Sync();
  EXPECT_EQ(before + 3, Published());
  EXPECT_NEAR(290.0, LastTarget().m_Data.m_nDistToDest, 10.0);  // the last good fix's
}

TEST_F(GuidanceEngine, PauseAndResumeOnlyWhenTheyChangeSomething) {
  Start();
  EXPECT_EQ(0, m_guidance->IsPaused());
  ASSERT_EQ(0, Action<uint8_t>(GUIDANCE_RESUME_ID, 1));  // not paused: ignored
  ASSERT_EQ(0, Action<uint8_t>(GUIDANCE_PAUSE_ID, 1));
  ASSERT_EQ(0, Action<uint8_t>(GUIDANCE_PAUSE_ID, 1));
  EXPECT_EQ(1, m_guidance->IsPaused());
  ASSERT_EQ(0, Action<int32_t>(GUIDANCE_EVENTS_ID, 5));  // not an action: ignored
  ovnCGuidanceThread* thread = m_guidance->GetThread();
  EXPECT_TRUE(Eventually([thread] { return thread->SoundPaused() == 1; }));
  ASSERT_EQ(0, Action<uint8_t>(GUIDANCE_RESUME_ID, 1));
  EXPECT_EQ(0, m_guidance->IsPaused());
  EXPECT_TRUE(Eventually([thread] { return thread->SoundPaused() == 0; }));
}

TEST_F(GuidanceEngine, SettingsReachTheThreadAndTheNameSwitches) {
  Start();
  ovnCGuidanceThread* thread = m_guidance->GetThread();
  // Thresholds the saved settings hold no value for guide with the
  // settings' own defaults: off course at 100 m, approached within 20 m.
  const ovnThresholdParams_t* start = thread->GetManager()->GetThresholds();
  ASSERT_NE(nullptr, start);
  EXPECT_EQ(100u, start->m_nOffCourseDistance);
  EXPECT_EQ(20u, start->m_nApproachDistance);
  m_settings->Set(SS_APPROACH_THRESHOLD_ID, 0);
  Sync();
  EXPECT_EQ(20, thread->Settings().approachThreshold);
  EXPECT_EQ(20u, thread->GetManager()->GetThresholds()->m_nApproachDistance);
  m_settings->Set(SS_SPEAK_ROADNAME_ID, 0);
  Sync();
  EXPECT_EQ(1, thread->NamesVoiced());
  m_settings->Set(SS_OFFROAD_THRESHOLD_ID, 250);
  m_settings->Set(SS_SPEAK_ROADNAME_ID, 1);  // off, even with text-to-speech on
  Sync();
  EXPECT_EQ(0, thread->NamesVoiced());
  EXPECT_EQ(250, thread->Settings().offRoadThreshold);
  // Without an owner of the sound IDs nothing else changes: a stop sends
  // no flush while names are not voiced.
  Target(MakeLine({kBase, Offset(kBase, 300, 0)}));
  ovnCData<ovnGuidanceValue_t> stop(GUIDANCE_TRIP_STOP_ID);
  ASSERT_EQ(0, ovnCManager::DoAction(GUIDANCE_TRIP_STOP_ID, &stop));
  Sync();
  std::lock_guard<std::mutex> guard(S().m);
  EXPECT_TRUE(S().sounds.empty());
}

}  // namespace

namespace {

TEST_F(GuidanceEngine, ThreadTraceNamesEachEventWhileSwitchedOn) {
  Start();
  Sync();  // the subscriptions' first deliveries are behind us
  ce::DebugCapture capture;
  ovnCGuidanceThread::SetTrace(true);
  Sync();
  ovnCGuidanceThread::SetTrace(false);
  Sync();
  std::vector<std::string> events, waits;
  std::string line;
  for (char16_t c : capture.text()) {
    if (c != u'\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (line.rfind("GC: +", 0) == 0) events.push_back(line);
    if (line == "GC: -WFE") waits.push_back(line);
    line.clear();
  }
  // The mode action alone; the waits around it depend on when the switch
  // flipped.
  EXPECT_EQ(std::vector<std::string>{"GC: +GUID_MODE"}, events);
  EXPECT_LE(waits.size(), 2u);
}

}  // namespace
