// The GPS status and trip screens as a user meets them: the program's own
// layouts on the GUI engine, scripted taps and keys, the kit's journal and
// the frame buffer read back, over engine components that publish fixes,
// satellites, targets and trip records, and the real saved settings.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/applayouts.h"
#include "brenlo/screenstage.h"
#include "brenlo/testmanager.h"
#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "cetest/deviceroot.h"
#include "navcommon/position.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navengine.h"
#include "navinfo/ovnactivetrackref.h"
#include "navscreens/datafieldpanel.h"
#include "settings/fieldpick.h"
#include "navscreens/mapdatafieldpanel.h"
#include "navscreens/satelliterecords.h"
#include "navscreens/satellitescreens.h"
#include "navscreens/speedometeroptions.h"
#include "navscreens/tripscreens.h"
#include "ovnmanager.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "standins/routemanager.h"
#include "ui/icontext.h"
#include "ui/listcontrol.h"
#include "ui/scrolllist.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

using screentest::Host;
constexpr int kTop = screentest::kTop;

// The receiver: fixes, detailed fixes and the two satellite records.
class Receiver : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    switch (id) {
      case LDP_PVT_DATA_ID: return &pvt;
      case LDP_DETAILED_PVT_DATA_ID: return &detailed;
      case LDP_SATELLITE_DATA_ID: return &list;
      case LDP_SATELLITE_STATUS_DATA_ID: return &status;
      default: return nullptr;
    }
  }
  void Fix(double lat, double lon, float course, float speed, bool valid = true) {
    ovnPVTData_t p;
    p.m_Position.m_dLatitude = lat;
    p.m_Position.m_dLongitude = lon;
    p.m_Position.m_dAltitude = 500.0;
    p.m_Position.m_nFixState = valid ? OVN_FIX_STATE_VALID : OVN_FIX_STATE_NONE;
    p.m_fCourse = course;
    p.m_fSpeed = speed;
    pvt.Store(p);
    ovnDetailedPVTData_t d;
    d.m_PVT = p;
    d.m_fEPE = 12.0f;
    d.m_fDop[OVN_DOP_VDOP] = 1.5f;
    detailed.Store(d);
    // The position keeper's cache, which the clock fields follow.
    ovnPositionData_t cached = p.m_Position;
    PositionCache().Store(cached);
    Publish(LDP_PVT_DATA_ID);
    Publish(LDP_DETAILED_PVT_DATA_ID);
  }
  void Satellites(const ovnSatelliteList_t& l, bool fix) {
    list.Store(l);
    ovnSatelliteStatusData_t s;
    s.m_Sats = l;
    s.m_PVT.m_PVT.m_Position.m_nFixState = fix ? OVN_FIX_STATE_VALID : OVN_FIX_STATE_NONE;
    s.m_PVT.m_fDop[OVN_DOP_VDOP] = fix ? 1.2f : 0.0f;
    status.Store(s);
    Publish(LDP_SATELLITE_DATA_ID);
    Publish(LDP_SATELLITE_STATUS_DATA_ID);
  }

  ovnCData<ovnPVTData_t> pvt{LDP_PVT_DATA_ID};
  ovnCData<ovnDetailedPVTData_t> detailed{LDP_DETAILED_PVT_DATA_ID};
  ovnCData<ovnSatelliteList_t> list{LDP_SATELLITE_DATA_ID};
  ovnCData<ovnSatelliteStatusData_t> status{LDP_SATELLITE_STATUS_DATA_ID};
};

// Guidance toward a target: the off-road record, distance and velocity
// made good.
class Guidance : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    switch (id) {
      case GUIDANCE_OFFROAD_DATA_ID: return &target;
      case GUIDANCE_PTP_LEG_PROGRESS_ID: return &dmg;
      case GUIDANCE_PTP_SPEED_MADE_GOOD_ID: return &vmg;
      default: return nullptr;
    }
  }
  void Target(int32_t bearing, uint32_t next, uint32_t end, uint32_t timeToEnd, const char* name) {
    ovnOffRoadTarget_t t;
    t.m_Data.m_nBearingToTarget = bearing;
    t.m_Data.m_nDistToTarget = next;
    t.m_Data.m_nDistToDest = end;
    t.m_Data.m_nTimeToDest = timeToEnd;
    t.m_Data.m_nTimeToTarget = timeToEnd;
    t.m_Data.m_nCrossTrack = 25;
    t.m_pszTargetName = new char[std::strlen(name) + 1];
    std::strcpy(t.m_pszTargetName, name);
    target.Store(t);
    dmg.Store(ovnGuidanceDMG_t(1500));
    vmg.Store(ovnGuidanceVMG_t(2.0f));
    Publish(GUIDANCE_OFFROAD_DATA_ID);
    Publish(GUIDANCE_PTP_LEG_PROGRESS_ID);
    Publish(GUIDANCE_PTP_SPEED_MADE_GOOD_ID);
  }
  ovnCData<ovnOffRoadTarget_t> target{GUIDANCE_OFFROAD_DATA_ID};
  ovnCData<ovnGuidanceDMG_t> dmg{GUIDANCE_PTP_LEG_PROGRESS_ID};
  ovnCData<ovnGuidanceVMG_t> vmg{GUIDANCE_PTP_SPEED_MADE_GOOD_ID};
};

// The trip computer: publishes its record and applies the reset masks it
// is sent as the nav-info component does (1 times, 2 distance, 4 maximum
// speed, 8 average speed).
class TripComputer : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == ACTIVE_TRACK_DATA_ID) return track;
    return id == NAVINFO_TRIP_COMPUTER_DATA_ID ? &trip : nullptr;
  }
  void DoAction(ovnCData<>* data) override {
    auto* reset = dynamic_cast<ovnCData<ovnTripResetData_t>*>(data);
    if (data->GetDataID() != NAVINFO_TC_RESET_ID || reset == nullptr) return;
    ovnTripResetData_t r;
    reset->Load(r);
    {
      std::lock_guard<std::mutex> g(lock);
      masks.push_back(r.m_nMask);
    }
    ovnTripData_t t;
    trip.Load(t);
    if (r.m_nMask & 1) t.SetElapsedTime(0);
    if (r.m_nMask & 2) t.SetDistance(0);
    if (r.m_nMask & 4) t.SetMaxSpeed(0);
    if (r.m_nMask & 8) t.SetAverageSpeed(0);
    trip.Store(t);
    Publish(NAVINFO_TRIP_COMPUTER_DATA_ID);
  }
  void Trip(float distance, float maxSpeed, float average = 1.0f) {
    ovnTripData_t t;
    t.SetDistance(distance);
    t.SetMaxSpeed(maxSpeed);
    t.SetAverageSpeed(average);
    trip.Store(t);
    Publish(NAVINFO_TRIP_COMPUTER_DATA_ID);
  }
  std::vector<uint32_t> Masks() {
    std::lock_guard<std::mutex> g(lock);
    return masks;
  }
  ovnCData<ovnTripData_t> trip{NAVINFO_TRIP_COMPUTER_DATA_ID};
  ovnCActiveTrackRef* track = nullptr;  // the active track, when a test gives one

 private:
  std::mutex lock;
  std::vector<uint32_t> masks;
};

// The data-field chooser (screen 80) until the settings screens bring it:
// it reads its caller's slot through the caller's link, picks the type the
// test asks for, erases the link; ESC closes it.
int32_t g_pickType = 7;
int32_t g_startedFrom = -1;
class ChooserDouble : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3238;
  ChooserDouble(uint16_t id, const PegRect& r, ovnCNamedObjectMap* map)
      : CBaseControl(id, r, 0, map, nullptr) {}
  bool Initialize() override {
    ovnCNamedObjectMap* map = ObjectMap();
    for (const char* caller : {"Satellite", "MapControl"})
      if (map && map->Find(0, caller)) {
        FieldPickSlot* slot = FieldPickSlotOf(caller);
        g_startedFrom = slot->type;
        slot->type = g_pickType;
        slot->ready = true;
        map->Erase(0, caller);
      }
    return true;
  }
};
MadeControl MakeChooser(const ControlArgs& a) {
  return {new ChooserDouble(a.id, a.rect, a.map), &InitializeBaseControl};
}

screentest::Layouts& AppLayouts() {
  static auto* l = [] {
    auto* x = new screentest::Layouts;
    x->Screen(23, screentest::Layouts::Full(), {});
    x->tables = LayoutTables{};
    FillAppLayouts(&x->tables);
    // The double stands in for the program's chooser screen.
    std::erase_if(x->tables.screens, [](const LayoutScreenEntry& e) { return e.id == 80; });
    x->Screen(80, screentest::Layouts::Full(), {}, {{ChooserDouble::kClassId, 80, 0, 0, 239, 296}});
    return x;
  }();
  return *l;
}

ProfileRecord& Profile() { return *CProfileSettings::Instance()->Active(); }

class GpsScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    screentest::StartLog();
    RegisterWidgetBuilders();
    JoinSatelliteScreens();
    JoinTripScreens();
    ControlFactory::JoinClass(ChooserDouble::kClassId, &MakeChooser);
    CUnitSettings::Instance()->SetDefaults();
    CUnitSettings::Instance()->trueNorth = 1;
    Profile().SetTimeFormat(1);
    CRouteManager::Instance()->CancelRoute();
    PositionCache().Store(ovnPositionData_t{});
    m_settings = new navtest::JournalledSettings(u"\\HDD\\USER\\gps.dat");
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, m_settings};
    m_table[1] = {OVN_OWNER_LDP, &m_receiver};
    m_table[2] = {OVN_OWNER_GUIDANCE, &m_guidance};
    m_table[3] = {OVN_OWNER_NAVINFO, &m_trip};
    m_table[4] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    AddFactories();
  }
  // The engine a host brings up (again after a host went) builds with these.
  static void AddFactories() {
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  void TearDown() override {
    CRouteManager::Instance()->CancelRoute();
    CBrenloAlarms::Destroy();  // the route's alarm glue subscribed to the receiver
    // The components' threads wait on the real clock as they stop.
    m_clock.reset();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    ovnErrorLogForgetForTests();
  }
  template <typename T>
  static T* Find(WORD screen, WORD id) {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (s->Id() == screen) return dynamic_cast<T*>(s->Find(id, true));
    return nullptr;
  }
  static std::u16string TextOf(const PegPrompt* p) {
    return p && p->DataGet() ? std::u16string(p->DataGet()) : std::u16string();
  }
  // Waits (bounded) until the saved settings hold the pair.
  static bool SavedPair(ovnDataID_t id, ovnInt32Pair* out) {
    return navtest::WaitFor([&] { return ReadSavedSettingPair(out, id, 0); });
  }
  // Deliveries post to the kit's queue from this thread; the UI thread reads
  // it at its next tick.
  static void Settle() { Host::Script("wait 100; idle; wait 100; idle"); }
  static void StartRoute() {
    CRoute route;
    route.Append(CRoutePoint{});
    route.Append(CRoutePoint{});
    ASSERT_EQ(CRouteManager::Instance()->StartRoute(&route, false), 0);
  }

  std::optional<ce::VirtualClockScope> m_clock{std::in_place, 5000};
  cetest::TempDeviceRoot m_root{"gpsscreens"};
  brenlotest::TestManager m_manager;
  navtest::JournalledSettings* m_settings = nullptr;
  // The manager deletes its components when it terminates.
  Receiver& m_receiver = *new Receiver;
  Guidance& m_guidance = *new Guidance;
  TripComputer& m_trip = *new TripComputer;
  ovnComponentEntry_t m_table[5] = {};
};

ovnSatelliteList_t SampleSky() {
  // Reported out of order; 34 is an augmentation satellite used in the fix.
  struct S {
    uint8_t prn;
    int16_t az;
    int8_t el;
    uint16_t snr;
    uint8_t used;
  } sats[] = {{21, 270, 45, 40, 1},
              {7, 5, 90, 30, 1},
              {34, 180, 30, 36, 1},
              {12, 90, 10, 20, 0},
              {3, 359, 0, 0, 0}};
  ovnSatelliteList_t l;
  l.m_nInView = 5;
  l.m_nCount = 3;
  for (int i = 0; i < 5; ++i) {
    l.m_Sats[i] = {sats[i].prn, sats[i].az, sats[i].el, sats[i].snr, sats[i].used};
    l.m_InViewPRN[i] = sats[i].prn;
  }
  l.m_UsedPRN[0] = 21, l.m_UsedPRN[1] = 7, l.m_UsedPRN[2] = 34;
  return l;
}

}  // namespace

TEST(SatelliteRecords, TheCopyKeepsEntriesPastTheNewCount) {
  ovnSatelliteList_t big = SampleSky(), small;
  small.m_nInView = 1;
  small.m_Sats[0] = {9, 10, 20, 30, 0};
  ovnSatelliteList_t to = big;
  CopySatelliteList(to, small);
  EXPECT_EQ(to.m_nInView, 1);
  EXPECT_EQ(to.m_Sats[0].m_nPRN, 9);
  EXPECT_EQ(to.m_Sats[1].m_nPRN, big.m_Sats[1].m_nPRN) << "left behind, past the count";
  // A count past the arrays copies the arrays and no further.
  small.m_nInView = 200;
  CopySatelliteList(to, small);
  EXPECT_EQ(to.m_nInView, 200);
}

TEST(SatellitesList, RowsPrintUnsignedWithTheirMarks) {
  struct Row {
    ovnSatellite_t sat;
    const char16_t* text;
  } rows[] = {
      {{7, 5, 45, 33, 1}, u"07      33        45         005      *"},
      {{34, 200, 30, 40, 1}, u"34      40        30         200      W"},
      {{12, 359, 0, 0, 0}, u"12       0         0         359      "},
      // A bad record's negative values print as the unsigned bytes they are.
      {{5, -1, -1, 20, 0}, u"05      20       255         65535      "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.sat.m_nPRN));
    EXPECT_EQ(CSatellitesListControl::RowText(r.sat), r.text);
  }
}

TEST(DataFieldPanel, RelativeBearingTakesTheShorterSide) {
  struct Row {
    int course, bearing;
    const char16_t *value, *caption;
  } rows[] = {{350, 10, u"20\u00B0", u"R"}, {10, 350, u"20\u00B0", u"L"},
              {5, 200, u"165\u00B0", u"L"}, {90, 90, u"00\u00B0", u"L"},
              {0, 179, u"179\u00B0", u"R"}, {270, 30, u"120\u00B0", u"R"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.course) + " to " + std::to_string(r.bearing));
    std::u16string value, caption;
    CDataFieldPanel::RelativeBearing(r.course, r.bearing, &value, &caption);
    EXPECT_EQ(value, r.value);
    EXPECT_EQ(caption, r.caption);
  }
}

TEST(TripScreens, CompassPointsAtTheirSectorEdges) {
  struct Row {
    float b;
    WORD text, arrow;
  } rows[] = {{337.5f, 748, 35}, {292.5f, 774, 42}, {22.4f, 748, 35},  {22.5f, 752, 36},
              {67.5f, 589, 37},  {180.0f, 855, 39}, {359.9f, 748, 35}, {247.5f, 971, 41}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.b);
    EXPECT_EQ(CompassPointOf(r.b).text, r.text);
    EXPECT_EQ(CompassPointOf(r.b).arrow, r.arrow);
  }
}

// An odometer of float only stops growing near 16,000 km (1.6e7 m: a step
// of 1 m is lost); the double keeps every metre. Found when the Parts were
// built.
TEST(TripScreens, OdometerKeepsCountingPastSixteenThousandKilometres) {
  COdometer o;
  o.Add(0.0f);
  for (int i = 0; i < 17000; ++i) {
    // Trips of 1000 km, reset each time (the distance falls back).
    o.Add(1.0e6f);
    o.Add(0.0f);
  }
  const double before = o.Total();
  o.Add(1.0f);
  EXPECT_EQ(o.Total(), before + 1.0);
  // A trip reset adds the new distance in full; the same distance twice adds nothing.
  COdometer r;
  r.Add(5000.0f);
  r.Add(20.0f);
  EXPECT_DOUBLE_EQ(r.Total(), 5020.0);
  r.Add(20.0f);
  EXPECT_DOUBLE_EQ(r.Total(), 5020.0);
}

TEST_F(GpsScreens, SatellitesListRowsFollowTheReceiverInNumberOrder) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 44, 0);
  ASSERT_EQ(host.Stack().front(), 44);
  auto* screen = Find<CSatellitesListControl>(44, 3155);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->Subscribed());
  EXPECT_TRUE(Host::Has(host.Drawn(), u"No.     SNR     ELEV     AZ      Pos"));
  m_receiver.Satellites(SampleSky(), true);
  Settle();
  CScrollList* rows = screen->List()->InnerList();
  ASSERT_EQ(rows->Count(), 5);
  const char16_t* expected[5] = {
      u"03       0         0         359      ", u"07      30        90         005      *",
      u"12      20        10         090      ", u"21      40        45         270      *",
      u"34      36        30         180      W"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(TextOf(dynamic_cast<PegPrompt*>(rows->GetItem(i))), expected[i]) << i;
  Host::Script("wait 100; idle; snap satellites_list");
  const std::vector<std::u16string> drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"07      30        90         005      *"));
  // Rows alternate their two background colours, the text colour is 0.
  EXPECT_EQ(rows->GetItem(0)->GetColour(kPegColourNormal), 177);
  EXPECT_EQ(rows->GetItem(1)->GetColour(kPegColourNormal), 178);
  EXPECT_EQ(rows->GetItem(1)->GetColour(kPegColourSelected), 58);
  EXPECT_EQ(rows->GetItem(1)->GetColour(kPegColourText), 0);

  // The selected row stays selected when the list keeps that many rows,
  // and is not when it shrank below it.
  screentest::RunOnUi([&] { rows->SelectIndex(4); });
  m_receiver.Satellites(SampleSky(), true);
  Settle();
  EXPECT_EQ(rows->GetSelectedIndex(), 4);
  // One satellite's signal moved: its row changes, the others stay.
  ovnSatelliteList_t stronger = SampleSky();
  stronger.m_Sats[1].m_nSignal = 44;  // 07
  m_receiver.Satellites(stronger, true);
  Settle();
  EXPECT_EQ(TextOf(dynamic_cast<PegPrompt*>(rows->GetItem(1))),
            u"07      44        90         005      *");
  for (int i : {0, 2, 3, 4})
    EXPECT_EQ(TextOf(dynamic_cast<PegPrompt*>(rows->GetItem(i))), expected[i]) << i;
  ovnSatelliteList_t two = SampleSky();
  two.m_nInView = 2;
  m_receiver.Satellites(two, true);
  Settle();
  ASSERT_EQ(rows->Count(), 2);
  EXPECT_NE(rows->GetSelectedIndex(), 4);

  // Not current: no deliveries; current again: subscribed, refilled.
  screentest::RunOnUi([&] { screen->Message(PegMessage(kPegMsgNotCurrent, screen)); });
  EXPECT_FALSE(screen->Subscribed());
  ovnSatelliteList_t none;
  m_receiver.Satellites(none, false);
  Settle();
  EXPECT_EQ(rows->Count(), 2);
  screentest::RunOnUi([&] { screen->Message(PegMessage(kPegMsgCurrent, screen)); });
  Settle();
  EXPECT_TRUE(screen->Subscribed());
  EXPECT_EQ(rows->Count(), 0) << "no satellites in view: an empty list under its header";
  Host::Script("key 0x1B; idle");
  EXPECT_NE(host.Stack().front(), 44);
}

TEST_F(GpsScreens, SkyViewPlotsTheSatellitesAndItsBoxesPersistThroughTheChooser) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 43, 0);
  ASSERT_EQ(host.Stack().front(), 43);
  auto* sky = Find<CSkyViewControl>(43, 3154);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->FieldTypeA(), 1) << "no saved setting: the defaults";
  EXPECT_EQ(sky->FieldTypeB(), 3);
  Host::Script("wait 100; idle; snap skyview_empty");
  m_receiver.Fix(46.0, 7.0, 90.0f, 3.0f);
  m_receiver.Satellites(SampleSky(), true);
  Host::Script("wait 100; idle; wait 1000; idle; snap skyview_fix");
  EXPECT_EQ(sky->FixState(), 2) << "a fix with a vertical DOP";
  const CSkyViewControl::PlotSlot* s = sky->Slots();
  EXPECT_EQ(s[0].prn, 21);
  EXPECT_EQ(s[2].prn, 34);
  EXPECT_EQ(s[5].prn, 0) << "the list ends after the last filled slot";
  EXPECT_EQ(sky->ColourState(s[2]), 3) << "augmentation satellite with a fix";
  EXPECT_EQ(sky->ColourState(s[3]), 1) << "weak, not used";
  // Elevation 90 is the centre of the plot.
  const PegRect plot = sky->PlotRect();
  const PegPoint zenith = sky->DotCentre(s[1]);
  EXPECT_NEAR(zenith.x, (plot.left + plot.right) / 2, 1);
  EXPECT_NEAR(zenith.y, (plot.top + plot.bottom) / 2, 1);
  // The dot of 21 (west, 45 degrees up) and its bar are on the screen now,
  // not before.
  std::vector<uint16_t> before, after;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ce::read_png_565(ce::snapshot_dir() + "/skyview_empty.png", &before, &w, &h));
  ASSERT_TRUE(ce::read_png_565(ce::snapshot_dir() + "/skyview_fix.png", &after, &w, &h));
  const PegPoint west = sky->DotCentre(s[0]);
  EXPECT_LT(west.x, zenith.x - 20);
  EXPECT_NE(before[(west.y + kTop) * w + west.x], after[(west.y + kTop) * w + west.x]);
  const PegRect bars = sky->BarsArea();
  EXPECT_NE(before[(bars.bottom - 2 + kTop) * w + 3], after[(bars.bottom - 2 + kTop) * w + 3]);
  // The boxes show live fields: speed in mph (the default units).
  auto* box1 = Find<CIconText>(43, 1);
  ASSERT_NE(box1, nullptr);
  EXPECT_EQ(TextOf(box1), u"6.7");
  EXPECT_EQ(box1->SecondTextId(), 541u);

  // A tap on box 1 opens the chooser from type 1; it picks 7.
  g_pickType = 7;
  Host::Script("tap 60 " + std::to_string(276 + kTop) + "; idle; idle");
  ASSERT_EQ(host.Stack().front(), 80);
  EXPECT_EQ(g_startedFrom, 1);
  Host::Script("key 0x1B; idle; idle");
  ASSERT_EQ(host.Stack().front(), 43);
  EXPECT_EQ(sky->FieldTypeA(), 7);
  screentest::RunOnUi([&] { sky->Panel()->Update(); });
  EXPECT_EQ(box1->SecondTextId(), 927u) << "TIME TO END";

  // Child 3 activated: the boxes take the focus; ESC gives it back and
  // stays; a second ESC closes and stores the boxes.
  screentest::RunOnUi([&] { sky->Message(PegMessage(PegSignalType(3, kPegSigClicked), sky)); });
  EXPECT_NE(box1->Style() & kPegStyleHighlight, 0u);
  Host::Script("key 0x1B; idle");
  ASSERT_EQ(host.Stack().front(), 43);
  EXPECT_EQ(box1->Style() & kPegStyleHighlight, 0u);
  Host::Script("key 0x1B; idle");
  EXPECT_NE(host.Stack().front(), 43);
  ovnInt32Pair saved{};
  ASSERT_TRUE(SavedPair(SS_SKYVIEW_FIELDS_ID, &saved));
  EXPECT_EQ(saved.first, 7);
  EXPECT_EQ(saved.second, 3);
  // Opened again, the boxes come back as stored.
  host.Post(screentest::kOpen, 43, 0);
  sky = Find<CSkyViewControl>(43, 3154);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->FieldTypeA(), 7);
}

// The panel's once-a-second redraw: the sky view redraws what changed
// since its last drawing, and the frame is the one a whole drawing makes.
TEST_F(GpsScreens, SkyViewRedrawsWhatChangedEachSecond) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 43, 0);
  auto* sky = Find<CSkyViewControl>(43, 3154);
  ASSERT_NE(sky, nullptr);
  m_receiver.Fix(46.0, 7.0, 90.0f, 3.0f);
  m_receiver.Satellites(SampleSky(), true);
  Host::Script("wait 100; idle; wait 1000; idle");
  auto second = [&](const ovnSatelliteList_t& l) {
    m_receiver.Satellites(l, true);
    Host::Script("wait 100; idle");  // the delivery: the slots refreshed
    screentest::RunOnUi([&] { sky->Message(PegMessage(kPegMsgPaint, sky)); });
    return sky->LastDrawingPart();
  };
  auto frame = [](const std::string& name) {
    Host::Script("snap " + name);
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ce::read_png_565(ce::snapshot_dir() + "/" + name + ".png", &px, &w, &h));
    return px;
  };
  ovnSatelliteList_t l = SampleSky();
  EXPECT_EQ(second(l), 2) << "the same sky: the boxes only";
  const std::vector<uint16_t> before = frame("skyview_before_bars");
  l.m_Sats[3].m_nSignal = 25;  // stronger, still weak: its bar only
  EXPECT_EQ(second(l), 1);
  const std::vector<uint16_t> bars = frame("skyview_bars_redrawn");
  EXPECT_NE(before, bars);
  screentest::RunOnUi([&] { sky->Invalidate(); });
  Host::Script("idle");
  EXPECT_EQ(sky->LastDrawingPart(), 0) << "the kit's own redraw is whole";
  EXPECT_EQ(bars, frame("skyview_whole")) << "the bars redrawn alone as a whole drawing shows them";
  l.m_Sats[3].m_nSignal = 35;  // strong now: the dot changes colour
  EXPECT_EQ(second(l), 0);
  l.m_Sats[0].m_nAzimuth = 200;
  EXPECT_EQ(second(l), 0) << "a satellite moved";
  l.m_nInView = 4;
  l.m_Sats[4] = ovnSatellite_t{};
  EXPECT_EQ(second(l), 0) << "one satellite fewer";
  EXPECT_EQ(second(l), 2);
  Host::Script("key 0x1B; idle");
}

// A receiver that reports azimuth 0 for every satellite is plotted as
// nothing.
TEST_F(GpsScreens, SkyViewDropsASkyWithoutAzimuths) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 43, 0);
  auto* sky = Find<CSkyViewControl>(43, 3154);
  ASSERT_NE(sky, nullptr);
  ovnSatelliteList_t l = SampleSky();
  for (int i = 0; i < 5; ++i) l.m_Sats[i].m_nAzimuth = 0;
  m_receiver.Satellites(l, false);
  Settle();
  EXPECT_EQ(sky->FixState(), 0);
  for (int i = 0; i < OVN_MAX_SATELLITES; ++i) EXPECT_EQ(sky->Slots()[i].elevation, 0) << i;
  Host::Script("key 0x1B; idle");
}

// A receiver that loses every satellite leaves an empty plot, not the
// last sky it saw.
TEST_F(GpsScreens, SkyViewEmptiesWhenNoSatelliteIsLeft) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 43, 0);
  auto* sky = Find<CSkyViewControl>(43, 3154);
  ASSERT_NE(sky, nullptr);
  m_receiver.Satellites(SampleSky(), false);
  Settle();
  ASSERT_NE(sky->Slots()[0].prn, 0);
  m_receiver.Satellites(ovnSatelliteList_t{}, false);
  Settle();
  EXPECT_EQ(sky->Slots()[0].prn, 0) << "no satellite in view: nothing plotted";
  Host::Script("key 0x1B; idle");
}

// The field types on the sky view's two boxes over the publishers: a
// table of units, time formats, north references and routes.
TEST_F(GpsScreens, DataFieldsFormatEachTypeInTheUsersUnits) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 43, 0);
  auto* sky = Find<CSkyViewControl>(43, 3154);
  auto* box = Find<CIconText>(43, 1);
  ASSERT_TRUE(sky && box);
  CDataFieldPanel* panel = sky->Panel();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const int twelve = now.wHour % 12 == 0 ? 12 : now.wHour % 12;
  WCHAR clock12[16], clock24[16];
  ce_swprintf(clock12, 16, u"%02d:%02d", twelve, now.wMinute);
  ce_swprintf(clock24, 16, u"%02d:%02d:", now.wHour, now.wMinute);
  struct Row {
    const char* legend;
    int32_t type, units, trueNorth, timeFormat;
    bool fix, route;
    float course, speed;
    int32_t bearing;
    uint32_t timeToEnd;
    std::u16string value;
    WORD label, icon;
    std::u16string caption;
  } rows[] = {
      {"speed metric", 1, 0, 1, 1, true, false, 0, 10, 0, 0, u"36.0", 541, 322, u""},
      {"speed statute", 1, 1, 1, 1, true, false, 0, 10, 0, 0, u"22.4", 541, 415, u""},
      {"speed without a fix", 1, 0, 1, 1, false, false, 0, 10, 0, 0, u"-------", 541, 0, u""},
      {"heading rounds to 00", 13, 0, 1, 1, true, false, 359.6f, 1, 0, 0, u"00\u00B0", 661, 0, u""},
      {"destination to the right", 2, 0, 1, 1, true, true, 350, 1, 10, 0, u"20\u00B0", 563, 0,
       u"R"},
      {"destination without a route", 2, 0, 1, 1, true, false, 350, 1, 10, 0, u"---", 563, 0, u""},
      {"bearing true north", 3, 0, 1, 1, true, true, 0, 1, 123, 0, u"123\u00B0", 464, 0, u""},
      {"time to end", 7, 0, 1, 1, true, true, 0, 1, 0, 3725, u"01:02:05", 927, 0, u""},
      {"time to end unknown", 7, 0, 1, 1, true, true, 0, 1, 0, 0xFFFFFFFFu, u"-------", 927, 0,
       u""},
      {"time 12-hour", 9, 0, 1, 0, true, false, 0, 1, 0, 0, clock12, 924,
       static_cast<WORD>(now.wHour < 12 ? 33 : 427), u""},
      {"max speed metric", 12, 0, 1, 1, true, false, 0, 1, 0, 0, u"18.0", 732, 322, u""},
      {"accuracy in feet", 18, 1, 1, 1, true, false, 0, 1, 0, 0, u"39", 422, 260, u""},
      {"distance to next, km", 4, 0, 1, 1, true, true, 0, 1, 0, 0, u"2.5", 578, 320, u""},
      {"vmg needs only a route", 24, 0, 1, 1, false, true, 0, 1, 0, 0, u"7.2", 968, 322, u""},
      {"first coordinate", 19, 0, 1, 1, true, false, 0, 1, 0, 0, u"", 691, 0, u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    CUnitSettings::Instance()->unitsType = r.units;
    CUnitSettings::Instance()->trueNorth = r.trueNorth;
    Profile().SetTimeFormat(r.timeFormat);
    if (r.route)
      StartRoute();
    else
      CRouteManager::Instance()->CancelRoute();
    m_receiver.Fix(46.0, 7.0, r.course, r.speed, r.fix);
    m_guidance.Target(r.bearing, 2500, 9000, r.timeToEnd, "Summit");
    m_trip.Trip(100.0f, 5.0f);
    screentest::RunOnUi([&] {
      panel->ChangeField(panel->FieldType(box), box, r.type);
      panel->Update();
    });
    if (r.type == 19) {
      EXPECT_NE(TextOf(box).find(u"N"), std::u16string::npos) << "the latitude";
    } else {
      EXPECT_EQ(TextOf(box), r.value);
    }
    EXPECT_EQ(box->SecondTextId(), r.label);
    EXPECT_EQ(box->Bitmap(3), r.icon);
    EXPECT_EQ(box->Caption(), r.caption);
  }
  // The 24-hour clock carries seconds.
  Profile().SetTimeFormat(1);
  screentest::RunOnUi([&] {
    panel->ChangeField(panel->FieldType(box), box, 9);
    panel->Update();
  });
  EXPECT_EQ(TextOf(box).substr(0, 6), clock24);
  // Magnetic headings and bearings end in the degree sign too: the kit's
  // built-in fonts draw U+00AE as the registered sign.
  CUnitSettings::Instance()->trueNorth = 0;
  StartRoute();
  m_receiver.Fix(46.0, 7.0, 100.0f, 1.0f);
  m_guidance.Target(123, 2500, 9000, 600, "Summit");
  for (int32_t type : {3, 13}) {
    SCOPED_TRACE(type);
    screentest::RunOnUi([&] {
      panel->ChangeField(panel->FieldType(box), box, type);
      panel->Update();
    });
    ASSERT_FALSE(TextOf(box).empty());
    EXPECT_EQ(TextOf(box).back(), u'\u00B0') << "magnetic north";
    EXPECT_EQ(TextOf(box).find(u'\u00AE'), std::u16string::npos);
  }
  // At 64 N 22 W the 2009 model puts magnetic north 16.38 degrees west
  // (16.68 in 2008), so a course of 100 reads 116 and not 117.
  m_receiver.Fix(64.0, -22.0, 100.0f, 1.0f);
  screentest::RunOnUi([&] { panel->Update(); });
  EXPECT_EQ(TextOf(box).substr(0, 3), u"116");
  // A field of type 0 is refused but uses up a sequence number.
  screentest::RunOnUi([&] { EXPECT_FALSE(panel->AddField(0, box)); });
  Host::Script("key 0x1B; idle");
}

// Value fonts by width: a short speed takes the largest font, a long text
// that the box cannot hold in it a smaller one.
TEST_F(GpsScreens, DataFieldValueFontsFollowTheTextWidth) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 43, 0);
  auto* sky = Find<CSkyViewControl>(43, 3154);
  auto* box = Find<CIconText>(43, 1);
  ASSERT_TRUE(sky && box);
  screentest::RunOnUi([&] {
    CDataFieldPanel* p = sky->Panel();
    EXPECT_EQ(p->ChooseValueFont(box, u"6.7", true, 1), 47);
    EXPECT_EQ(p->ChooseValueFont(box, u"1234567890123", true, 1), 45);
    EXPECT_EQ(p->ChooseValueFont(box, u"12345678901234567890", true, 1), 43);
  });
  Host::Script("key 0x1B; idle");
}

// Deliveries that come while Update runs are not lost: the bits are taken
// at its start, so the last fix always reaches the field. Found when the
// Parts were built (the mask used to be cleared at the end of Update).
TEST_F(GpsScreens, DataFieldsLoseNoDeliveryThatComesDuringAnUpdate) {
  CUnitSettings::Instance()->unitsType = 0;
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 43, 0);
  auto* sky = Find<CSkyViewControl>(43, 3154);
  auto* box = Find<CIconText>(43, 1);
  ASSERT_TRUE(sky && box);
  CDataFieldPanel* panel = sky->Panel();
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> done{false};
    std::thread publisher([&] {
      for (int i = 1; i <= 50; ++i) m_receiver.Fix(46.0, 7.0, 0, static_cast<float>(i));
      done = true;
    });
    // Updates run while the publisher delivers.
    screentest::RunOnUi([&] {
      while (!done) panel->Update();
    });
    publisher.join();
    screentest::RunOnUi([&] { panel->Update(); });
    ASSERT_EQ(TextOf(box), u"180.0") << "round " << round;
    m_receiver.Fix(46.0, 7.0, 0, 0.0f);
    screentest::RunOnUi([&] { panel->Update(); });
  }
  Host::Script("key 0x1B; idle");
}

TEST_F(GpsScreens, CurrentLocationShowsDashesWithoutAFixAndTheTargetWithARoute) {
  CAppScreenFlowMap map(1);
  {
    Host host(&map, &AppLayouts());
    host.Post(screentest::kOpen, 40, 0);
    ASSERT_EQ(host.Stack().front(), 40);
    ASSERT_NE(Find<CCurrentLocationControl>(40, 3153), nullptr);
    Settle();
    EXPECT_EQ(TextOf(Find<CIconText>(40, 358)), u"--/--/--");
    EXPECT_EQ(TextOf(Find<CIconText>(40, 359)), u"--:--:--");
    EXPECT_EQ(Find<PegThing>(40, 351), nullptr) << "no route: no target line";
    m_receiver.Fix(46.0, 7.0, 0, 0, false);
    Settle();
    EXPECT_EQ(TextOf(Find<CIconText>(40, 356)), u"----------");
    EXPECT_EQ(TextOf(Find<CIconText>(40, 362)), u"----------");
    Host::Script("snap location_nofix; key 0x1B; idle");
  }
  StartRoute();
  AddFactories();
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 40, 0);
  ASSERT_NE(Find<PegThing>(40, 351), nullptr);
  ASSERT_NE(Find<PegThing>(40, 353), nullptr);
  m_receiver.Fix(46.0, 7.0, 0, 0);
  m_guidance.Target(100, 2500, 9000, 600, "Summit");
  Host::Script("wait 1000; idle");  // the clock's timer
  Settle();
  EXPECT_EQ(TextOf(Find<PegPrompt>(40, 351)), u"Summit");
  EXPECT_EQ(TextOf(Find<CIconText>(40, 354)), u"E");
  EXPECT_EQ(Find<CIconText>(40, 364)->Bitmap(3), 37);
  EXPECT_EQ(TextOf(Find<CIconText>(40, 362)), u"100\u00B0");
  // A magnetic bearing ends in the degree sign as well.
  CUnitSettings::Instance()->trueNorth = 0;
  Settle();
  const std::u16string magnetic = TextOf(Find<CIconText>(40, 362));
  ASSERT_FALSE(magnetic.empty());
  EXPECT_EQ(magnetic.back(), u'\u00B0') << "magnetic north";
  CUnitSettings::Instance()->trueNorth = 1;
  Settle();
  EXPECT_EQ(TextOf(Find<CIconText>(40, 355)), u" 1.6") << "2500 m in miles";
  EXPECT_NE(TextOf(Find<CIconText>(40, 356)), u"----------");
  EXPECT_NE(TextOf(Find<CIconText>(40, 358)), u"--/--/--") << "a fix: the date";
  Host::Script("wait 1000; idle; snap location_route");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Summit"));
  Host::Script("key 0x1B; idle");
}

// The odometer keeps counting across a trip reset sent from the options
// and across a restart of the screens (the saved setting).
TEST_F(GpsScreens, SpeedometerOptionsResetTheTripAndTheOdometerLivesOn) {
  CUnitSettings::Instance()->unitsType = 0;  // metric: kilometres
  CAppScreenFlowMap map(1);
  {
    Host host(&map, &AppLayouts());
    host.Post(screentest::kOpen, 41, 0);
    ASSERT_EQ(host.Stack().front(), 41);
    auto* speedo = Find<CSpeedometerControl>(41, 3151);
    ASSERT_NE(speedo, nullptr);
    EXPECT_EQ(Find<PegThing>(41, 1), nullptr) << "no route: no destination line";
    m_receiver.Fix(46.0, 7.0, 0, 10.0f, false);
    m_trip.Trip(5000.0f, 20.0f);
    Settle();
    EXPECT_EQ(TextOf(Find<CIconText>(41, 3)), u"--------");
    EXPECT_EQ(TextOf(Find<CIconText>(41, 4)), u"72.0");
    m_trip.Trip(6000.0f, 20.0f);
    Settle();
    EXPECT_DOUBLE_EQ(speedo->Odometer().Total(), 6000.0);
    EXPECT_EQ(TextOf(Find<CIconText>(41, 5)), u"6.0");
    m_receiver.Fix(46.0, 7.0, 0, 10.0f);
    Settle();
    EXPECT_EQ(TextOf(Find<CIconText>(41, 3)), u"36.0");
    // The menu key opens the options menu, centred on the screen, its
    // first reset taking the keys; "Reset Trip Odometer" sends mask 0xB.
    host.Drawn();
    Host::Script("key 0x71; idle");
    ASSERT_NE(speedo->Options(), nullptr);
    auto* menu = dynamic_cast<CSpeedometerOptionsMenu*>(speedo->Options());
    ASSERT_NE(menu, nullptr) << "the options menu, not a pop-up of its own";
    Host::Script("snap speedometer_options");
    EXPECT_TRUE(Host::Has(host.Drawn(), u"Speedometer Options"));
    const PegRect screen = speedo->Rect(), box = menu->Rect();
    EXPECT_LE(std::abs((box.left - screen.left) - (screen.right - box.right)), 1);
    EXPECT_LE(std::abs((box.top - screen.top) - (screen.bottom - box.bottom)), 1);
    PegThing* focused = nullptr;
    screentest::RunOnUi([&] { focused = PegKit::Current()->Presentation().CurrentThing(); });
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Id(), CSpeedometerOptionsMenu::kResetOdometer);
    const PegRect trip = Find<PegThing>(41, CSpeedometerControl::kResetTrip)->Rect();
    Host::Script("tap " + std::to_string(trip.left + 20) + " " +
                 std::to_string(trip.top + 10 + kTop) + "; idle");
    Settle();
    EXPECT_EQ(speedo->Options(), nullptr);
    ASSERT_EQ(m_trip.Masks(), std::vector<uint32_t>{0xBu});
    EXPECT_DOUBLE_EQ(speedo->Odometer().Total(), 6000.0) << "the reset trip adds nothing";
    m_trip.Trip(20.0f, 20.0f);
    Settle();
    EXPECT_DOUBLE_EQ(speedo->Odometer().Total(), 6020.0);
    EXPECT_EQ(TextOf(Find<CIconText>(41, 6)), u"0.0") << "20 m of the new trip";
    // "Reset Speed" sends mask 4 only.
    Host::Script("key 0x71; idle");
    const PegRect speed = Find<PegThing>(41, CSpeedometerControl::kResetSpeed)->Rect();
    Host::Script("tap " + std::to_string(speed.left + 20) + " " +
                 std::to_string(speed.top + 10 + kTop) + "; idle");
    Settle();
    EXPECT_EQ(m_trip.Masks(), (std::vector<uint32_t>{0xBu, 0x4u}));
    EXPECT_EQ(TextOf(Find<CIconText>(41, 4)), u"0.0");
    // Back closes the menu with no reset and leaves the screen open.
    Host::Script("key 0x71; idle");
    ASSERT_NE(speedo->Options(), nullptr);
    Host::Script("key 0x1B; idle");
    EXPECT_EQ(speedo->Options(), nullptr);
    EXPECT_EQ(m_trip.Masks().size(), 2u);
    ASSERT_EQ(host.Stack().front(), 41);
    Host::Script("key 0x1B; idle");
  }
  uint32_t saved[2] = {0, 0};
  ASSERT_TRUE(navtest::WaitFor([&] { return ReadSavedSetting8(saved, SS_ODOMETER_ID, 0); }));
  float total = 0;
  std::memcpy(&total, &saved[0], 4);
  EXPECT_FLOAT_EQ(total, 6020.0f);
  // A restart: the screens come back with the stored odometer, which
  // Current Location keeps counting.
  AddFactories();
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 40, 0);
  auto* location = Find<CCurrentLocationControl>(40, 3153);
  ASSERT_NE(location, nullptr);
  Settle();
  EXPECT_DOUBLE_EQ(location->Odometer().Total(), 6020.0);
  m_trip.Trip(520.0f, 20.0f);
  Settle();
  EXPECT_DOUBLE_EQ(location->Odometer().Total(), 6520.0);
  EXPECT_EQ(TextOf(Find<CIconText>(40, 360)), u"6.5");
  Host::Script("key 0x1B; idle");
}

// The map's data-field panel over the map screen (23): its cells, a tap
// that opens the chooser (the double) for that cell's type, the pick shown
// and stored, and the scale text of the map's zoom.
TEST_F(GpsScreens, MapPanelCellsOpenTheChooserAndTheScaleFollowsTheZoom) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  ASSERT_EQ(host.Stack().front(), 23);
  static std::u16string scale;
  scale = u"200 ft";
  CMapDataFieldPanel* panel = nullptr;
  screentest::RunOnUi([&] {
    // The focus stays off the panel, whose messages would apply the
    // stand-in chooser's pick (made as it opens) at once.
    MapPanelRedrawFlag() = false;
    PegThing* screen = PegKit::Current()->Presentation().First();
    panel = static_cast<CMapDataFieldPanel*>(MakeMapDataFieldPanel(
        {0, 0, 239, 297}, GetScreenController()->GetObjectMap(), [] { return scale; }));
    screen->Add(panel);
  });
  ASSERT_NE(panel, nullptr);
  // The panel over the bottom 96 pixels, (0, 201)-(239, 297): H = 119,
  // M = 240.
  const PegRect r302 = panel->Cell(3)->Rect();
  EXPECT_EQ(r302.left, 0);
  EXPECT_EQ(r302.top, 258);
  EXPECT_EQ(r302.right, 119);
  EXPECT_EQ(panel->Cell(1)->Rect().top, 219);
  EXPECT_EQ(panel->Cell(1)->Rect().bottom, 257);
  EXPECT_EQ(panel->Cell(2)->Rect().left, 120);
  EXPECT_EQ(panel->FieldType(1), 1) << "no saved setting: 1, 13, 19, 20";
  EXPECT_EQ(panel->FieldType(4), 20);
  m_receiver.Fix(46.0, 7.0, 90.0f, 3.0f);
  Host::Script("wait 1000; idle; wait 100; idle; snap mappanel");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"200 ft"));
  EXPECT_EQ(TextOf(panel->Cell(1)), u"6.7");

  // Cell 302 tapped: the chooser opens from its type (19) and picks 7.
  g_pickType = 7;
  Host::Script("tap " + std::to_string(r302.left + 30) + " " +
               std::to_string(r302.top + 15 + kTop) + "; idle; idle");
  ASSERT_EQ(host.Stack().front(), 80);
  EXPECT_EQ(g_startedFrom, 19);
  EXPECT_EQ(panel->CurrentCell(), 3);
  Host::Script("key 0x1B; idle; wait 1000; idle");
  ASSERT_EQ(host.Stack().front(), 23);
  EXPECT_EQ(panel->FieldType(3), 7);
  EXPECT_EQ(panel->CurrentCell(), 0);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(navtest::WaitFor([&] {
    int32_t v[4];
    return ReadSavedSettingExact(SS_MAP_DATA_FIELDS_ID, v, sizeof v, 0) && v[2] == 7 && v[0] == 1 &&
           v[1] == 13 && v[3] == 20;
  }));
  screentest::RunOnUi([&] { panel->DataFields()->Update(); });
  EXPECT_EQ(panel->Cell(3)->SecondTextId(), 927u);
  // The zoom changed: the scale bar says so at the next drawing.
  scale = u"0.5 mi";
  screentest::RunOnUi([&] { panel->Invalidate(); });
  Host::Script("wait 100; idle");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"0.5 mi"));
  // Made again (a restart), the panel reads the stored types.
  screentest::RunOnUi([&] {
    PegThing* screen = PegKit::Current()->Presentation().First();
    delete screen->Remove(panel, false);
    panel = static_cast<CMapDataFieldPanel*>(
        MakeMapDataFieldPanel({0, 0, 239, 297}, nullptr, [] { return scale; }));
    screen->Add(panel);
  });
  EXPECT_EQ(panel->FieldType(3), 7);
}

// The panel keeps the kit's focus on its marker cell while the redraw flag
// is set, and a tapped cell clears the flag so the chooser keeps its own.
TEST_F(GpsScreens, MapPanelHoldsTheFocusOnItsMarkerUntilACellIsTapped) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  ASSERT_EQ(host.Stack().front(), 23);
  CMapDataFieldPanel* panel = nullptr;
  screentest::RunOnUi([&] {
    MapPanelRedrawFlag() = true;
    PegThing* screen = PegKit::Current()->Presentation().First();
    panel = static_cast<CMapDataFieldPanel*>(MakeMapDataFieldPanel(
        {0, 0, 239, 297}, GetScreenController()->GetObjectMap(), [] { return u"200 ft"; }));
    screen->Add(panel);
  });
  ASSERT_NE(panel, nullptr);
  Host::Script("wait 100; idle");
  PegThing* current = nullptr;
  screentest::RunOnUi([&] { current = PegKit::Current()->Presentation().CurrentThing(); });
  EXPECT_EQ(current, panel->Marker());
  EXPECT_EQ(panel->Marker()->Id(), 303);
  // Off the screen's right edge, two pixels high.
  EXPECT_EQ(panel->Marker()->Rect().left, 240);
  EXPECT_EQ(panel->Marker()->Rect().bottom, 1);

  const PegRect r301 = panel->Cell(2)->Rect();
  g_pickType = 7;
  Host::Script("tap " + std::to_string(r301.left + 30) + " " +
               std::to_string(r301.top + 15 + kTop) + "; idle; idle");
  ASSERT_EQ(host.Stack().front(), 80);
  bool flag = true;
  screentest::RunOnUi([&] { flag = MapPanelRedrawFlag(); });
  EXPECT_FALSE(flag);
  Host::Script("key 0x1B; idle; wait 1000; idle");
  ASSERT_EQ(host.Stack().front(), 23);
  EXPECT_EQ(panel->FieldType(2), 7);
  screentest::RunOnUi([&] { MapPanelRedrawFlag() = true; });
}

// How many messages of that type for that thing wait in the kit's queue
// (UI thread; the queue keeps its order).
size_t Waiting(PegThing* target, WORD type) {
  PegMessageQueue& q = PegKit::Current()->Queue();
  std::vector<PegMessage> all;
  PegMessage m;
  while (q.TryTake(&m)) all.push_back(m);
  size_t n = 0;
  for (const PegMessage& w : all) {
    n += w.target == target && w.type == type;
    q.Post(w);
  }
  return n;
}

// The fixes that come while the UI thread is busy (the start's first
// seconds) wait as one notice, and the notices and ticks before a paint
// share it: the panel is painted once, with the newest fix, and a fix after
// that paint asks for the next (the queue also has room for input then).
TEST_F(GpsScreens, MapPanelPaintsABurstOfFixesOnceAndTheNextFixAgain) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  ASSERT_EQ(host.Stack().front(), 23);
  CMapDataFieldPanel* panel = nullptr;
  screentest::RunOnUi([&] {
    PegThing* screen = PegKit::Current()->Presentation().First();
    panel = static_cast<CMapDataFieldPanel*>(MakeMapDataFieldPanel(
        {0, 0, 239, 297}, GetScreenController()->GetObjectMap(), [] { return u"200 ft"; }));
    screen->Add(panel);
  });
  ASSERT_NE(panel, nullptr);
  Host::Script("wait 100; idle");
  CDataFieldPanel* fields = panel->DataFields();
  size_t notices = 0, paints = 0;
  screentest::RunOnUi([&] {
    std::thread receiver([&] {
      for (int i = 1; i < 60; ++i) m_receiver.Fix(46.0, 7.0, 90.0f, 10.0f + static_cast<float>(i));
      m_receiver.Fix(46.0, 7.0, 90.0f, 3.0f);
    });
    receiver.join();
    notices = Waiting(fields, 0x4002);
    // Three notices handled before the screen is painted.
    for (int i = 0; i < 3; ++i) fields->Message(PegMessage(0x4002, fields));
    paints = Waiting(panel, kPegMsgPaint);
  });
  EXPECT_EQ(notices, 1u);
  EXPECT_EQ(paints, 1u);
  Host::Script("idle");
  EXPECT_EQ(TextOf(panel->Cell(1)), u"6.7");
  m_receiver.Fix(46.0, 7.0, 90.0f, 6.0f);
  Host::Script("wait 100; idle");
  EXPECT_EQ(TextOf(panel->Cell(1)), u"13.4");
}

TEST_F(GpsScreens, ActiveTrackProfileTakesElevationsIndexesAndLocalTimes) {
  auto* ref = new ovnCActiveTrackRef();
  auto* track = new ovnCActiveTrack(ovnTrackSettings_t{}, 16, "\\HDD\\PROFILE.TRK");
  ref->SetTrack(track);
  m_trip.track = ref;
  track->AddPoint({46.0f, 7.0f, 500.0f, 1000}, true);
  EXPECT_FALSE(BuildActiveTrackProfile()) << "one point is no profile";
  EXPECT_EQ(TrackProfile().count, 0);
  track->AddPoint({46.001f, 7.0f, 510.0f, 1010}, true);
  track->AddPoint({46.002f, 7.0f, 520.0f, 1020}, true);
  ASSERT_TRUE(BuildActiveTrackProfile());
  const ActiveTrackProfile& p = TrackProfile();
  ASSERT_EQ(p.count, 3);
  const int32_t offset = LocalUtcOffsetSeconds();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p.points[i].index, static_cast<float>(i));
    EXPECT_EQ(p.points[i].elevation, 500.0f + 10.0f * i);
    EXPECT_EQ(p.times[i], offset + 1000 + 10 * i);
  }
  FreeActiveTrackProfile();
  EXPECT_EQ(TrackProfile().count, 0);
  m_trip.track = nullptr;
  ref->Release();
  // Without a track there is nothing to build.
  EXPECT_FALSE(BuildActiveTrackProfile());
}
