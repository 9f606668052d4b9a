// The guidance manager: construction from the configuration, the mode
// table, dispatch by mode with its messages, the settings it passes on,
// road-name sounds, and a short on-road and point-to-point run.
#include "guidancemanager/ovnguidancemanager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/files.h"
#include "ovnerrorlog.h"
#include "ovntest/fakemapdb.h"

namespace {

// A device root in a temporary folder with a running error log.
class LoggedRoot {
 public:
  // Gives each instance its own folder from the process number and a counter, so tests running
  // side by side do not share a log. The device root has to be set before the log is started,
  // because the log path is resolved below it. Forgetting the old log first keeps entries of an
  // earlier test out.
  LoggedRoot() {
    static std::atomic<int> serial{0};
    m_root = std::filesystem::temp_directory_path() /
             ("gm_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(m_root / "LOG");
    ce::set_device_root(m_root.string());
    ovnErrorLogForgetForTests();
    ovnErrorLogInit("\\LOG\\", 1000);
  }
  // The log is let go before its folder is removed. The error_code form keeps a failed removal
  // from throwing out of the destructor.
  ~LoggedRoot() {
    ovnErrorLogForgetForTests();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  // Reads all entries in one call and cuts the text out of each fixed-size record, where it starts
  // at byte 52 and takes up to 74 characters. An empty log and a failed read both give an empty
  // list.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    const int32_t n = ovnErrorLogQuery();
    if (n <= 0) return out;
    std::vector<char> b(static_cast<size_t>(n) * OVN_ERRORLOG_ENTRY_SIZE);
    if (ovnErrorLogRead(0, n, b.data()) != 0) return out;
    for (int32_t i = 0; i < n; ++i) {
      const char* m = b.data() + static_cast<size_t>(i) * OVN_ERRORLOG_ENTRY_SIZE + 52;
      // The length is bounded because a text that fills the field need not end in a zero byte.
      out.emplace_back(m, strnlen(m, 74));
    }
    return out;
  }
  // The expected text is cut to the same 74 characters as the stored one; otherwise a longer
  // message could never match.
  bool Logged(const std::string& message) const {
    const auto m = Messages();
    return std::find(m.begin(), m.end(), message.substr(0, 74)) != m.end();
  }
  size_t Count() const { return Messages().size(); }

 private:
  std::filesystem::path m_root;
};

// A line of two points near the equator.
ovnCLine TwoPoints() {
  // The first coordinate is the latitude, so the line runs north from 1.0 to 1.01 degrees. The
  // distance check in the position test is measured to its far end.
  ovnCLine line;
  ovnCLinePoint a(1.0f, 1.0f, nullptr), b(1.01f, 1.0f, nullptr);
  line.AddPoint(&a);
  line.AddPoint(&b);
  return line;
}

// Two road segments eastwards with a start and an arrival maneuver.
struct SmallRoute {
  // The segments join end to end: x runs from 100000 to 100900 and on to 101800, which is where
  // the arrival maneuver is placed. The arrival's route index 1 is the second segment.
  SmallRoute() {
    for (int i = 0; i < 2; ++i) {
      segs.push_back(db.AddSegment({{100000 + i * 900, 100000}, {100000 + (i + 1) * 900, 100000}}));
      ovnRouteElement_t e;
      e.segId = segs.back();
      e.position = kxPosition_t(100000 + i * 900, 100000);
      // Asking the database for the length keeps the route in agreement with the map data behind
      // it.
      kxDbGetSegmentLength(db.Session(), &e.segId, &e.length);
      e.roadClass = 3;
      route.AddRouteElement(e);
    }
    // Runs after the loop because the remaining distances depend on the complete list of elements.
    route.ComputeRemaining();
    ovnCManListElement start, end;
    start.SetManeuverType(1);
    start.SetPosition(100000, 100000);
    end.SetManeuverType(21);
    end.SetRouteIndex(1);
    end.SetDistance(2000);
    end.SetPosition(101800, 100000);
    maneuvers.AddManeuver(start);
    maneuvers.AddManeuver(end);
  }
  // Makes an on-road fix on the first segment with the given metres still ahead, taking the
  // segment as 1000 m and 900 units long. With 600 ahead, 400 lie behind and the longitude is
  // 100000 + 400 * 9 / 10 = 100360. Values above 1000 would wrap in the unsigned subtraction.
  ovnMMResult_t Fix(uint32_t ahead) {
    ovnMMResult_t r;
    r.m_Matched.m_Segment = segs[0];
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
  ovntest::FakeMapDb db;
  std::vector<kxSegID_t> segs;
  ovnCRouteList route;
  ovnCManeuverList maneuvers;
};

// Member order matters: the log must run before the manager is built so that its messages are
// caught, and the database must exist before its handle is taken. Destruction goes the other way,
// so the manager goes first.
class Manager : public ::testing::Test {
 protected:
  // The mask is a global, so the two bits cleared for a test are set again in TearDown, whatever
  // their value was before.
  void SetUp() override { ovnDebugZoneMask &= ~0x00000C00u; }
  void TearDown() override { ovnDebugZoneMask |= 0x00000C00u; }
  LoggedRoot m_log;
  SmallRoute m_road;
  // The null configuration makes these tests run on the default settings.
  ovnCGuidanceManager m_manager{m_road.db.Handle(), nullptr};
};

}  // namespace

TEST_F(Manager, ANewManagerGuidesNothing) {
  EXPECT_FALSE(m_manager.IsGuidanceActive());
  EXPECT_EQ(m_manager.GetGuidanceMode(), ovnGuidanceNone);
  uint32_t state = 0;
  EXPECT_EQ(m_manager.GetPublishState(&state), -1);
  EXPECT_TRUE(m_log.Logged("Wrong Guidance Mode in GetPublishState."));
  int32_t events = 0;
  EXPECT_EQ(m_manager.GetGuidanceEvents(&events), -1);  // the on-road guidance is asked
  EXPECT_TRUE(m_log.Logged("Guidance Mode OFF in GetGuidanceEvents."));
  // Logged can only prove that a message is there. Comparing the counts before and after proves
  // that none was added.
  const size_t before = m_log.Count();
  EXPECT_EQ(m_manager.StopRouteGuidance(), -1);
  EXPECT_EQ(m_log.Count(), before);  // no message
}

// Walks one manager through the mode changes in sequence, so each step relies on the mode left by
// the one before.
TEST_F(Manager, ModeTable) {
  const ovnCLine line = TwoPoints();
  ASSERT_EQ(m_manager.StartRouteGuidance(&line), 0);
  EXPECT_EQ(m_manager.GetGuidanceMode(), ovnGuidanceOffRoad);
  // Lists while point to point: the mode stays.
  m_manager.StartRouteGuidance(&m_road.route, &m_road.maneuvers);
  EXPECT_EQ(m_manager.GetGuidanceMode(), ovnGuidanceOffRoad);
  // A second line without a stop: both guide.
  m_manager.StartRouteGuidance(&line);
  EXPECT_EQ(m_manager.GetGuidanceMode(), ovnGuidanceOnAndOffRoad);
  EXPECT_EQ(m_manager.SetRouteComplete(), -1);
  EXPECT_TRUE(m_log.Logged("Invalid Guidance Mode in SetRouteComplete."));
  // Lists from both: both switched off, then on road alone.
  ASSERT_TRUE(m_manager.OnRoad()->Get()->IsOn());
  EXPECT_EQ(m_manager.StartRouteGuidance(&m_road.route, &m_road.maneuvers), 0);
  EXPECT_EQ(m_manager.GetGuidanceMode(), ovnGuidanceOnRoad);
  // Starting from 9 shows that the 0 expected below was really written by the engine and is not
  // just the initial value.
  uint32_t ptpState = 9;
  m_manager.PointToPoint()->GetPublishState(&ptpState);
  EXPECT_EQ(ptpState, 0u);                         // point to point was switched off
  EXPECT_TRUE(m_manager.OnRoad()->Get()->IsOn());  // and on-road started again
  EXPECT_EQ(m_manager.StopRouteGuidance(), 0);
  EXPECT_EQ(m_manager.GetGuidanceMode(), ovnGuidanceNone);

  // Null arguments leave the mode.
  EXPECT_EQ(m_manager.StartRouteGuidance(nullptr), -1);
  EXPECT_TRUE(m_log.Logged("Line is NULL in StartRouteGuidance."));
  // The maneuver list is valid here, so this shows that one missing list is enough for a refusal.
  EXPECT_EQ(m_manager.StartRouteGuidance(nullptr, &m_road.maneuvers), -1);
  EXPECT_TRUE(m_log.Logged("RouteList or Maneuver List is NULL in StartRouteGuidance."));
  EXPECT_EQ(m_manager.GetGuidanceMode(), ovnGuidanceNone);
}

// Runs on-road guidance first and point to point second, and in each mode offers the other kind of
// position to see it refused.
TEST_F(Manager, PositionsGoWhereTheModeAllows) {
  ASSERT_EQ(m_manager.StartRouteGuidance(&m_road.route, &m_road.maneuvers), 0);
  ovnDetailedPVTData_t pvt;
  EXPECT_EQ(m_manager.SetNewPosition(&pvt), -1);
  EXPECT_TRUE(m_log.Logged("Guidance Mode is not ovnGuidanceOffRoad in SetNewPosition."));
  const ovnMMResult_t fix = m_road.Fix(600);
  ASSERT_EQ(m_manager.SetNewPosition(&fix), 0);
  uint32_t state = 0;
  ASSERT_EQ(m_manager.GetPublishState(&state), 0);
  EXPECT_EQ(state, static_cast<uint32_t>(OVN_ONROAD_STATE_PROMPT));  // 1.8 km to arrival
  ovnOnRoadGuidanceData_t data;
  ASSERT_EQ(m_manager.GetOnRoadGuidanceData(&data), 0);
  EXPECT_EQ(data.m_nSecondManeuver, 1);
  EXPECT_EQ(m_manager.GetPTPGuidanceData(&state, OVN_PTP_DIST_TO_DEST), -1);
  EXPECT_TRUE(m_log.Logged("Invalid Guidance Mode in GetPTPGuidanceData."));
  int32_t last = 0;
  EXPECT_EQ(m_manager.GetLastOnRouteIndex(&last), -1);
  ovnRerouteParamData_t reroute;
  EXPECT_EQ(m_manager.GetRerouteParameters(&reroute), 0);
  ovnRouteTrafficData_t traffic;
  EXPECT_EQ(m_manager.SetTrafficOnRoute(&traffic), 0);
  EXPECT_EQ(m_manager.SetRouteComplete(), 0);
  EXPECT_EQ(m_manager.StopRouteGuidance(), 0);
  // The same call succeeded before the stop, so it is the mode that causes the refusal, not the
  // argument.
  EXPECT_EQ(m_manager.GetRerouteParameters(&reroute), -1);  // refused silently

  const ovnCLine line = TwoPoints();
  ASSERT_EQ(m_manager.StartRouteGuidance(&line), 0);
  EXPECT_EQ(m_manager.SetNewPosition(&fix), -1);
  EXPECT_TRUE(m_log.Logged("Guidance Mode is not ovnGuidanceOnRoad in SetNewPosition."));
  pvt.m_PVT.m_Position.m_dLatitude = 0.999;
  pvt.m_PVT.m_Position.m_dLongitude = 1.0;
  pvt.m_PVT.m_Position.m_nFixState = OVN_FIX_STATE_VALID;
  pvt.m_PVT.m_fSpeed = 2.0f;
  ASSERT_EQ(m_manager.SetNewPosition(&pvt), 0);
  ASSERT_EQ(m_manager.GetPublishState(&state), 0);
  uint32_t toDest = 0;
  ASSERT_EQ(m_manager.GetPTPGuidanceData(&toDest, OVN_PTP_DIST_TO_DEST), 0);
  // From latitude 0.999 to the line's end at 1.01 is 0.011 degree; at about 111.1 km per degree
  // that is roughly 1222 m. The 15 m margin leaves room for the earth model and the float
  // coordinates of the line.
  EXPECT_NEAR(toDest, 1222, 15);  // 0.011 degree of latitude
}

TEST_F(Manager, RoadNameSounds) {
  EXPECT_EQ(m_manager.AddRoadNameSound(7, 100), 0);
  // The repeated number is answered with 0 as well, yet 100 is still the one found below.
  EXPECT_EQ(m_manager.AddRoadNameSound(7, 200), 0);
  EXPECT_EQ(m_manager.AddRoadNameSound(8, 0xFFFF), 0);
  EXPECT_EQ(m_manager.GetRoadNameSound(7), 100);
  // 0xFFFF has to come back as 65535; sign extension would turn it into -1, the answer for an
  // unknown maneuver.
  EXPECT_EQ(m_manager.GetRoadNameSound(8), 0xFFFF);  // zero-extended
  EXPECT_EQ(m_manager.GetRoadNameSound(9), -1);
  // No guidance was started, so this call itself returns -1, but it still empties the sound map.
  m_manager.StopRouteGuidance();
  EXPECT_EQ(m_manager.GetRoadNameSound(7), -1);
}

TEST_F(Manager, SettingsReachTheGuidance) {
  // Each row holds the three name options and the flag they must give. Road or ramp alone leaves
  // the flag at 1, both together give 0, and a nonzero tts gives 0 by itself.
  const struct {
    int32_t tts, road, ramp;
    uint8_t voiced;
  } names[] = {{0, 1, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 0}};
  for (const auto& n : names) {
    EXPECT_EQ(m_manager.SetNameOptions(n.tts, n.road, n.ramp), 0);
    EXPECT_EQ(m_manager.GetNameVoicingOn(), n.voiced) << n.tts << n.road << n.ramp;
    // Checks the engine's copy as well as the manager's, since the flag has to be passed on after
    // it is worked out.
    EXPECT_EQ(m_manager.OnRoad()->Get()->Settings().nameFlag, n.voiced);
  }
  EXPECT_EQ(m_manager.SetMandatoryGuidance(0), 0);
  EXPECT_EQ(m_manager.OnRoad()->Get()->Settings().notMandatory, 1);
  const size_t before = m_log.Count();
  // The value 2 is kept in the configuration but refused for the engine, which still holds the 1
  // that came from the earlier call with 0.
  EXPECT_EQ(m_manager.SetMandatoryGuidance(2), -1);
  EXPECT_EQ(m_log.Count(), before);
  EXPECT_EQ(m_manager.GetConfig()->mandatory, 2);
  EXPECT_EQ(m_manager.OnRoad()->Get()->Settings().notMandatory, 1);  // not told

  EXPECT_EQ(m_manager.SetRegion(1), 0);
  EXPECT_EQ(m_manager.SetDistanceUnit(1), 0);
  EXPECT_EQ(m_manager.SetUtcOffset(2), 0);
  EXPECT_EQ(m_manager.OnRoad()->Get()->Settings().region, 1);
  EXPECT_EQ(m_manager.OnRoad()->Get()->Settings().unit, 1);
  EXPECT_EQ(m_manager.OnRoad()->Get()->Settings().utcOffset, 2);
  // Either setter hands over both distances, so the 150 set here has to survive the approach call
  // that follows.
  EXPECT_EQ(m_manager.SetOffRoadDistThreshold(150), 0);
  EXPECT_EQ(m_manager.SetApproachDistThreshold(40), 0);
  EXPECT_EQ(m_manager.GetThresholds()->m_nOffCourseDistance, 150u);
  EXPECT_EQ(m_manager.GetThresholds()->m_nApproachDistance, 40u);

  // Sound settings: metric, language 3, voice 4.
  EXPECT_EQ(m_manager.SetLanguage(3), 0);
  EXPECT_EQ(m_manager.SetSoundFileID(4), 0);
  EXPECT_EQ(m_manager.SetAlertTone(1), 0);
  EXPECT_EQ(m_manager.SetSoundPriority(3), 0);
  EXPECT_EQ(m_manager.SetUnitOptions(0), 0);
  ovnSoundGuidanceInput_t input;
  input.m_nType = 1;
  input.m_nDistance = 1500;
  input.m_nCount = 1;
  input.m_Items[0].m_nKind = 7;
  input.m_Items[0].m_nDetail = 1;
  // The sound engine takes its input through a holder, and the phrase can be fetched only after
  // the maneuver has been set.
  ovnSoundInputHolder_t holder(input);
  ASSERT_EQ(m_manager.SetNextSoundManeuver(&holder), 0);
  ovnCSoundPhrase phrase;
  ASSERT_EQ(m_manager.GetGuidancePhrase(&phrase), 0);
  ASSERT_EQ(phrase.GetCount(), 6);
  EXPECT_EQ(phrase.GetSoundID(0).m_nSound, 16659u);
  EXPECT_EQ(phrase.GetSoundID(5).m_nSound, 16459u);
  // Voice 4 is the number given to SetSoundFileID above, which shows that the setting reaches the
  // finished phrase.
  EXPECT_EQ(phrase.GetSoundID(5).m_nVoice, 4u);
  // The effect is read from an on-road threshold, because the manager itself does not store the
  // setting.
  EXPECT_EQ(m_manager.SetGuidanceMode(1), 0);
  EXPECT_EQ(m_manager.OnRoad()->Get()->GetThreshold(1), 30);

  EXPECT_EQ(m_manager.SetDBHandle(nullptr), -1);
  EXPECT_TRUE(m_log.Logged("DB handle is Invalid."));
  EXPECT_EQ(m_manager.SetDBHandle(m_road.db.Handle()), 0);
}

// Sets fields on both sides of the copying limit, then checks the manager's configuration and the
// records built from it.
TEST(ManagerConstruction, TakesTheFirstFourteenSettings) {
  ovntest::FakeMapDb db;
  ovnGuidanceConfig_t config;
  config.offRoadThreshold = 90;
  config.approachThreshold = 25;
  config.utcOffset = 1;
  config.language = 2;
  config.unit = 1;
  config.region = 1;
  config.mandatory = 0;
  config.ttsState = 0;
  config.speakRampName = 0;
  // This field, reserved21 and the item array lie beyond the copied ones. They get values unlike
  // the defaults, so copying them by mistake would be noticed: 500 must show up as 0 and 77 as 13.
  config.reserved15 = 500;
  config.reserved21 = 77;
  config.firstItems = new ovnPromptWindow_t[1]{{10, 0}};
  config.firstCount = 1;
  ovnCGuidanceManager manager(db.Handle(), &config);
  const ovnGuidanceConfig_t* copy = manager.GetConfig();
  EXPECT_EQ(copy->offRoadThreshold, 90);
  EXPECT_EQ(copy->language, 2);
  EXPECT_EQ(copy->mandatory, 0);
  EXPECT_EQ(copy->reserved15, 0);
  EXPECT_EQ(copy->reserved21, 13);
  EXPECT_EQ(copy->firstItems, nullptr);
  // tts and the ramp option are both 0, so the flag is 1 whatever the road option is.
  EXPECT_EQ(manager.GetNameVoicingOn(), 1);
  // The threshold record handed to point to point: (off road, 0, approach, 0).
  EXPECT_EQ(manager.GetThresholds()->m_nOffCourseDistance, 90u);
  // No setting feeds this field or the minimum speed; they stay at the zero they were initialised
  // with.
  EXPECT_EQ(manager.GetThresholds()->m_nUnused, 0u);
  EXPECT_EQ(manager.GetThresholds()->m_nApproachDistance, 25u);
  EXPECT_EQ(manager.GetThresholds()->m_nMinimumSpeed, 0u);
  // The on-road settings as built at creation.
  const ovnOnRoadSettings_t& onRoad = manager.OnRoad()->Get()->Settings();
  // The configuration asks for 1, but the engine begins at -8 and changes only when SetUtcOffset
  // is called.
  EXPECT_EQ(onRoad.utcOffset, -8);
  EXPECT_EQ(onRoad.region, 1);
  EXPECT_EQ(onRoad.unit, 1);
  EXPECT_EQ(onRoad.nameFlag, 1);
  EXPECT_EQ(onRoad.notMandatory, 1);
  EXPECT_EQ(onRoad.firstCount, 0);
  // This would be 500 if reserved15 had been copied, since Init fills the override from that
  // field.
  EXPECT_EQ(onRoad.announceOverride, 0);

  // A null configuration shows the record's own defaults. The zero voicing flag and the zero
  // notMandatory flag are derived from them.
  ovnCGuidanceManager defaults(db.Handle(), nullptr);
  EXPECT_EQ(defaults.GetConfig()->utcOffset, -8);
  EXPECT_EQ(defaults.GetConfig()->soundPriority, 2);
  EXPECT_EQ(defaults.GetNameVoicingOn(), 0);
  EXPECT_EQ(defaults.OnRoad()->Get()->Settings().notMandatory, 0);
}

// Covers the holders without a manager: calls before Create, then creation and destruction, then
// an on-road engine made without a handle.
TEST(GuidanceHolders, EmptyHoldersAnswerMinusOne) {
  ovnCOnRoadGuidanceHolder onRoad;
  ovnCPtpGuidanceHolder ptp;
  uint32_t state = 0;
  int32_t events = 0;
  EXPECT_TRUE(onRoad.IsNull());
  EXPECT_EQ(onRoad.GetPublishState(&state), -1);
  EXPECT_EQ(onRoad.GetGuidanceEvents(&events), -1);
  EXPECT_EQ(onRoad.SetStartPost(0, 0, 1, ovnLocus_t()), -1);
  EXPECT_EQ(ptp.GetPublishState(&state), -1);
  EXPECT_EQ(ptp.SetGuidanceModeOff(), -1);
  ASSERT_EQ(ptp.Create(), 0);
  EXPECT_FALSE(ptp.IsNull());
  ptp.Destroy();
  EXPECT_TRUE(ptp.IsNull());
  // Made without a database handle: no session, and a message.
  LoggedRoot log;
  // Create answers 0 because the object was allocated; the lack of a database shows only in
  // HasSession and in the log.
  ASSERT_EQ(onRoad.Create(nullptr, nullptr), 0);
  EXPECT_FALSE(onRoad.Get()->HasSession());
  EXPECT_TRUE(log.Logged("DB Handle is null. SegmentQuery object not created."));
}
