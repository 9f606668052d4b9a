// The compass, alarm clock, sunrise and sunset, and colour chooser screens
// as a user meets them: the program's own layouts on the GUI engine,
// scripted taps and keys, the kit's journal and the frame buffer read back,
// over the engine's alarms component.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "appscreens/alarmclock.h"
#include "appscreens/bearing.h"
#include "appscreens/compass.h"
#include "brenlo/appsingletons.h"
#include "brenlo/programlayouts.h"
#include "brenlo/screenstage.h"
#include "brenlo/testmanager.h"
#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "ce/sensordevices.h"
#include "ce/uiscript.h"
#include "cetest/deviceroot.h"
#include "kx/mapview/palette.h"
#include "navcommon/usersettings.h"
#include "navscreens/datafieldpanel.h"
#include "ovnmanager.h"
#include "peg/pegcontrols.h"
#include "sensorfixture.h"
#include "sensors/sensormanager.h"
#include "settings/fieldpick.h"
#include "settings/navfields.h"
#include "standins/routemanager.h"
#include "ui/icontext.h"
#include "ui/widgetbuilders.h"

namespace {

using screentest::Host;

TEST(Bearing, TheTablesTellingRowsAndWrappedBearings) {
  struct Row {
    int degrees;
    int32_t sine, cosine;
  };
  for (const Row& r : {Row{0, 0, 65536},
                       {1, 1144, 65526},
                       {30, 32779, 56748},
                       {45, 46355, 46326},
                       {90, 65535, -41},
                       {180, -82, -65535},
                       {270, -65535, 124},
                       {359, -978, 65528}}) {
    EXPECT_EQ(BearingSine(r.degrees), r.sine) << r.degrees;
    EXPECT_EQ(BearingCosine(r.degrees), r.cosine) << r.degrees;
  }
  EXPECT_EQ(BearingIndex(-30), 330);
  EXPECT_EQ(BearingIndex(-390), 330);
  EXPECT_EQ(BearingIndex(725), 5);
  // 100 pixels up from (120, 133) at 0, right at 90, and -30 as 330.
  EXPECT_EQ(PolarPoint({120, 133}, 100, 0).y, 33);
  EXPECT_EQ(PolarPoint({120, 133}, 100, 90).x, 219);
  EXPECT_EQ(PolarPoint({120, 133}, 100, -30).x, PolarPoint({120, 133}, 100, 330).x);
  EXPECT_EQ(PolarPoint({120, 133}, 100, -30).y, PolarPoint({120, 133}, 100, 330).y);
}

TEST(Compass, BearingsLoseTheDeclinationAndSkyMarksWrap) {
  EXPECT_EQ(CCompassControl::Corrected(350, 12), 338);
  EXPECT_EQ(CCompassControl::Corrected(5, 12), 353);
  EXPECT_EQ(CCompassControl::Corrected(359.6, 0), 0);
  const int32_t fx = 120 * 65536 + 32768, fy = 133 * 65536 + 32768;
  const PegPoint a = CCompassControl::SkyMarkPoint(fx, fy, 100, -210, 16, 16);
  const PegPoint b = CCompassControl::SkyMarkPoint(fx, fy, 100, 150, 16, 16);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  // 150 degrees counter-clockwise from the right: left of and above the centre.
  EXPECT_LT(a.x, 120 - 8);
  EXPECT_LT(a.y, 133 - 8);
}

// A keyed RGB565 square of `fill` with some pixels set apart.
struct Square {
  std::vector<uint16_t> pixels;
  PegBitmap bitmap{};
  Square(int size, uint16_t fill, uint16_t key) : pixels(static_cast<size_t>(size) * size, fill) {
    bitmap = PegBitmap{kPegBitmapColourKey,
                       16,
                       static_cast<WORD>(size),
                       static_cast<WORD>(size),
                       0,
                       key,
                       reinterpret_cast<const BYTE*>(pixels.data())};
  }
  void Set(int x, int y, uint16_t v) { pixels[static_cast<size_t>(y) * bitmap.width + x] = v; }
};

uint32_t PixelAt(const PegBitmap* b, int x, int y) {
  return reinterpret_cast<const uint32_t*>(b->data)[static_cast<size_t>(y) * b->width + x];
}

TEST(Compass, TurnedPointersBlendTheirEdgesAndKeepTheirPivot) {
  constexpr uint16_t kBlue = 0x001F, kRed = 0xF800, kKey = 0xF81F;
  // Blue with a keyed hole: edges and the hole's rim blend into
  // transparency, never into the key's colour.
  Square square(12, kBlue, kKey);
  for (int y = 5; y < 7; ++y)
    for (int x = 5; x < 7; ++x) square.Set(x, y, kKey);
  PegPoint pivot{6, 6};
  const PegBitmap* turned = RotateBitmap(&square.bitmap, 45, &pivot);
  ASSERT_NE(turned, &square.bitmap);
  EXPECT_EQ(turned->bpp, 32);
  EXPECT_EQ(turned->flags & kPegBitmapAlpha, kPegBitmapAlpha);
  int opaque = 0, blended = 0;
  for (int y = 0; y < turned->height; ++y)
    for (int x = 0; x < turned->width; ++x) {
      const uint32_t p = PixelAt(turned, x, y);
      const uint32_t alpha = p >> 24;
      if (alpha == 0) continue;
      EXPECT_EQ(p & 0xFFFFFF, 0x0000FFu) << x << "," << y;
      if (alpha == 0xFF)
        ++opaque;
      else
        ++blended;
    }
  EXPECT_GT(opaque, 60);
  EXPECT_GT(blended, 20);
  // The hole came round the pivot: the pixels touching it are clear.
  EXPECT_LT(PixelAt(turned, pivot.x, pivot.y) >> 24, 0x80u);
  FreeRotatedBitmap(turned, &square.bitmap);

  // A red corner at the pivot (the corner point of four red pixels) lies
  // at the returned pivot after a quarter turn.
  Square marked(10, kBlue, kKey);
  for (int y = 8; y < 10; ++y)
    for (int x = 0; x < 2; ++x) marked.Set(x, y, kRed);
  pivot = {1, 9};
  turned = RotateBitmap(&marked.bitmap, 90, &pivot);
  ASSERT_GE(pivot.x, 1);
  ASSERT_GE(pivot.y, 1);
  ASSERT_LT(pivot.x, turned->width);
  ASSERT_LT(pivot.y, turned->height);
  int red = 0;
  for (int y = pivot.y - 1; y <= pivot.y; ++y)
    for (int x = pivot.x - 1; x <= pivot.x; ++x) {
      const uint32_t p = PixelAt(turned, x, y);
      if (((p >> 16) & 0xFF) > (p & 0xFF)) ++red;
    }
  EXPECT_GE(red, 3);
  FreeRotatedBitmap(turned, &marked.bitmap);
  // No turn: the source itself, the pivot kept.
  pivot = {3, 4};
  EXPECT_EQ(RotateBitmap(&marked.bitmap, 360, &pivot), &marked.bitmap);
  EXPECT_EQ(pivot.x, 3);
  EXPECT_EQ(pivot.y, 4);
}

TEST(ColourChooser, SwatchPlacesAndTheNearestPaletteColour) {
  EXPECT_EQ(CColourChooserControl::SwatchRect(0).left, 8);
  EXPECT_EQ(CColourChooserControl::SwatchRect(0).top, 33);
  EXPECT_EQ(CColourChooserControl::SwatchRect(5).left, 8 + 38 * 5);
  EXPECT_EQ(CColourChooserControl::SwatchRect(7).left, 46);
  EXPECT_EQ(CColourChooserControl::SwatchRect(7).top, 71);
  EXPECT_EQ(CColourChooserControl::SwatchRect(7).right, 80);
  kxMapPaletteReset(nullptr, nullptr);
  for (int32_t index : kSwatchPalette) {
    const PegColour c = SwatchColour(index);
    const int32_t found = FindNearestPaletteColour(static_cast<uint8_t>(((c >> 11) & 0x1F) * 8),
                                                   static_cast<uint8_t>(((c >> 5) & 0x3F) * 4),
                                                   static_cast<uint8_t>((c & 0x1F) * 8));
    // The first index of that colour in swatch order.
    int32_t first = -1;
    for (int32_t j : kSwatchPalette)
      if (first < 0 && SwatchColour(j) == c) first = j;
    EXPECT_EQ(found, first) << index;
  }
}

TEST(AlarmClock, TwelveHourFieldsKeepMidnightAndNoonApart) {
  EXPECT_EQ(CAlarmClockControl::TwelveHour(0), 12);
  EXPECT_EQ(CAlarmClockControl::TwelveHour(12), 12);
  EXPECT_EQ(CAlarmClockControl::TwelveHour(23), 11);
  EXPECT_EQ(CAlarmClockControl::StoredHour(12, false), 0);
  EXPECT_EQ(CAlarmClockControl::StoredHour(12, true), 12);
  EXPECT_EQ(CAlarmClockControl::StoredHour(11, true), 23);
  EXPECT_EQ(CAlarmClockControl::StoredHour(3, false), 3);
  EXPECT_EQ(CSunAlarmControl::OffsetFor(3, 0), -3600);
  EXPECT_EQ(CSunAlarmControl::OffsetFor(0, 1), 900);
  EXPECT_EQ(CSunAlarmControl::OffsetFor(7, 1), 3600);
}

using brenlotest::TestManager;

// The receiver: fixes and detailed fixes the alarms component, the glue
// and the compass take.
class FixSource : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == LDP_PVT_DATA_ID) return &m_PVT;
    if (id == LDP_DETAILED_PVT_DATA_ID) return &m_Detailed;
    if (id == GUIDANCE_OFFROAD_DATA_ID) return &m_Target;
    return nullptr;
  }
  void Fix(double lon, double lat, float course, float speed, uint8_t hour = 12,
           uint8_t minute = 0) {
    ovnPVTData_t p;
    p.m_Position.m_dLongitude = lon;
    p.m_Position.m_dLatitude = lat;
    p.m_Position.m_nFixState = 1;
    p.m_fCourse = course;
    p.m_fSpeed = speed;
    p.m_Time.m_nYear = 2009;
    p.m_Time.m_nMonth = 6;
    p.m_Time.m_nDay = 21;
    p.m_Time.m_nHour = hour;
    p.m_Time.m_nMinute = minute;
    m_PVT.Store(p);
    ovnDetailedPVTData_t d;
    d.m_PVT = p;
    m_Detailed.Store(d);
    Publish(LDP_PVT_DATA_ID);
    Publish(LDP_DETAILED_PVT_DATA_ID);
  }
  // The guidance's off-road target: its bearing and name.
  void Target(int32_t bearing, const char* name) {
    ovnOffRoadTarget_t t;
    t.m_Data.m_nBearingToTarget = bearing;
    t.m_pszTargetName = new char[std::strlen(name) + 1];
    std::strcpy(t.m_pszTargetName, name);
    m_Target.Store(t);
    Publish(GUIDANCE_OFFROAD_DATA_ID);
  }

 private:
  ovnCData<ovnPVTData_t> m_PVT{LDP_PVT_DATA_ID};
  ovnCData<ovnDetailedPVTData_t> m_Detailed{LDP_DETAILED_PVT_DATA_ID};
  ovnCData<ovnOffRoadTarget_t> m_Target{GUIDANCE_OFFROAD_DATA_ID};
};

using brenlotest::ProgramLayouts;

ProfileRecord& Profile() { return *CProfileSettings::Instance()->Active(); }

class AppScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    screentest::StartLog();
    RegisterWidgetBuilders();
    JoinAppScreens();
    kxMapPaletteReset(nullptr, nullptr);
    CUnitSettings::Instance()->SetDefaults();
    Profile().SetTimeFormat(1);
    Profile().bytes[alarmsettings::kSunrise] = 1;
    Profile().bytes[alarmsettings::kSunset] = 1;
    m_fixes = new FixSource();
    m_alarms = new ovnCAlarmComponent();
    m_targets = new FixSource();
    m_table[0] = {OVN_OWNER_LDP, m_fixes};
    m_table[1] = {OVN_OWNER_ALARMS, m_alarms};
    m_table[2] = {OVN_OWNER_GUIDANCE, m_targets};
    m_table[3] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
  }
  void TearDown() override {
    m_clock.reset();
    CBrenloAlarms::Destroy();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    ovnErrorLogForgetForTests();
  }
  template <typename T>
  T* Find(Host& host, WORD screen, WORD id) {
    (void)host;
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (s->Id() == screen) return dynamic_cast<T*>(s->Find(id, true));
    return nullptr;
  }
  int SunsetAlarms() {
    ovnRegisteredAlarms_t list;
    static_cast<ovnCData<ovnRegisteredAlarms_t>*>(m_alarms->GetDataPtr(ALARM_REGISTERED_DATA_ID))
        ->Load(list);
    int n = 0;
    for (const auto& [id, alarm] : list.m_Alarms) {
      auto* a = dynamic_cast<const ovnCRiseSetAlarm*>(alarm);
      if (a == nullptr || a->m_nVariant != 1) continue;
      ++n;
      m_lastMode = a->GetMode();
      m_lastOffset = a->m_nOffset;
    }
    return n;
  }

  std::optional<ce::VirtualClockScope> m_clock{std::in_place, 5000};
  cetest::TempDeviceRoot m_root{"appscreens"};
  TestManager m_manager;
  ovnComponentEntry_t m_table[4] = {};
  FixSource* m_fixes = nullptr;
  FixSource* m_targets = nullptr;  // the guidance's off-road target
  ovnCAlarmComponent* m_alarms = nullptr;
  int32_t m_lastMode = 0, m_lastOffset = 0;
};

constexpr int kTop = screentest::kTop;

TEST_F(AppScreens, AlarmClockStepsTheHourAndSetStoresIt) {
  CAppScreenFlowMap map(1);
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&map, &ProgramLayouts());
  host.Post(screentest::kOpen, 76, 0);
  ASSERT_EQ(host.Stack().front(), 76);
  auto* hour = Find<PegPrompt>(host, 76, 2);
  if (!hour) {
    std::function<void(PegThing*, int)> dump = [&](PegThing* t, int d) {
      std::fprintf(stderr, "%*s%d %s\n", d * 2, "", t->Id(), typeid(*t).name());
      for (PegThing* c = t->First(); c; c = c->Next()) dump(c, d + 1);
    };
    dump(PegKit::Current()->Presentation().First(), 0);
  }
  ASSERT_NE(hour, nullptr);
  EXPECT_EQ(std::u16string(hour->DataGet()), u"00");
  EXPECT_EQ(Find<PegThing>(host, 76, 4), nullptr);  // no am/pm in the 24-hour format
  // The hour field gets the highlight; its lower half steps down, its
  // upper half up: 00 -> 23 -> 00.
  Host::Script("tap 105 " + std::to_string(105 + kTop) + "; idle");
  ASSERT_NE(Find<PegThing>(host, 76, 6), nullptr);
  Host::Script("tap 105 " + std::to_string(120 + kTop) + "; idle");
  EXPECT_EQ(std::u16string(hour->DataGet()), u"23");
  Host::Script("snap alarmclock_23");
  Host::Script("tap 105 " + std::to_string(85 + kTop) + "; idle");
  EXPECT_EQ(std::u16string(hour->DataGet()), u"00");
  // A tap outside the highlight takes it away.
  Host::Script("tap 20 " + std::to_string(250 + kTop) + "; idle");
  EXPECT_EQ(Find<PegThing>(host, 76, 6), nullptr);
  // "Set" stores hour 0 in the shared record.
  Host::Script("tap 125 " + std::to_string(197 + kTop) + "; idle");
  CAlarmClockRecord* record = GetAlarmClockRecord(GetScreenController()->GetObjectMap());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->status, 0);
  EXPECT_EQ(record->time.m_nHour, 0);
  EXPECT_EQ(record->time.m_nMinute, 0);
}

TEST_F(AppScreens, AlarmClockInTwelveHourFormatStoresElevenPmAsTwentyThree) {
  Profile().SetTimeFormat(0);
  CAppScreenFlowMap map(1);
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&map, &ProgramLayouts());
  host.Post(screentest::kOpen, 76, 0);
  auto* hour = Find<PegPrompt>(host, 76, 2);
  auto* ampm = Find<PegPrompt>(host, 76, 4);
  ASSERT_NE(hour, nullptr);
  ASSERT_NE(ampm, nullptr);
  // Stored hour 0 shows as 12 "am"; one step down passes midnight to 11 "pm".
  EXPECT_EQ(std::u16string(hour->DataGet()), u"12");
  EXPECT_EQ(std::u16string(ampm->DataGet()), u"am");
  Host::Script("tap 105 " + std::to_string(105 + kTop) + "; idle");
  Host::Script("tap 105 " + std::to_string(120 + kTop) + "; idle");
  EXPECT_EQ(std::u16string(hour->DataGet()), u"11");
  EXPECT_EQ(std::u16string(ampm->DataGet()), u"pm");
  Host::Script("snap alarmclock_11pm");
  Host::Script("tap 125 " + std::to_string(197 + kTop) + "; idle");
  CAlarmClockRecord* record = GetAlarmClockRecord(GetScreenController()->GetObjectMap());
  EXPECT_EQ(record->time.m_nHour, 23);
  // The alarm clock armed with that time, as the alarm settings arm it,
  // rings when a fix brings 23:00.
  // The alarm thread's and the glue's timed waits run on the host clock
  // from here: nothing moves the virtual one while the fixes go in.
  m_clock.reset();
  const int32_t id = CBrenloAlarms::Instance()->AddTimeAlarm(record->time, 1, 1);
  ASSERT_NE(id, 0);
  auto* triggered =
      static_cast<ovnCData<ovnTriggeredAlarms_t>*>(m_alarms->GetDataPtr(ALARM_TRIGGERED_DATA_ID));
  bool rang = false;
  // Bounded by time, not by rounds: on a loaded machine the alarm thread
  // may take many rounds to come to the fixes.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!rang && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_fixes->Fix(7.0, 46.0, 0, 0, 22, 59);
    m_fixes->Fix(7.0, 46.0, 0, 0, 23, 0);
    ovnAlarmEntry_t entry;
    CBrenloAlarms::Instance()->FindAlarm(u"~", entry);  // the thread has taken the fixes
    ovnTriggeredAlarms_t fired;
    triggered->Load(fired);
    rang = fired.Find(static_cast<uint32_t>(id)) != nullptr;
  }
  EXPECT_TRUE(rang);
}

TEST_F(AppScreens, SunsetOneHourBeforeArmsOneAlarmEvenWhenSetTwice) {
  m_fixes->Fix(7.0, 46.0, 0, 0);
  ovnAlarmEntry_t entry;
  CBrenloAlarms::Instance()->FindAlarm(u"~", entry);  // the glue has seen the fix
  CAppScreenFlowMap map(1);
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&map, &ProgramLayouts());
  host.Post(screentest::kOpen, 113, 0);
  ASSERT_EQ(host.Stack().front(), 113);
  auto* offsets = Find<PegComboBox>(host, 113, 1);
  auto* side = Find<PegComboBox>(host, 113, 2);
  ASSERT_NE(offsets, nullptr);
  ASSERT_NE(side, nullptr);
  offsets->SetSelected(3);  // "1 hr"
  side->SetSelected(0);     // "Befor"
  Host::Script("snap sunset_screen");
  for (int i = 0; i < 2; ++i) {
    Host::Script("tap 120 " + std::to_string(120 + kTop) + "; idle");
    EXPECT_EQ(SunsetAlarms(), 1) << "after set " << i + 1;
    EXPECT_EQ(m_lastMode, 1);
    EXPECT_EQ(m_lastOffset, 3600);
  }
  // With the profile's sunset alarm off the old one goes and none comes.
  Profile().bytes[alarmsettings::kSunset] = 0;
  Host::Script("tap 120 " + std::to_string(120 + kTop) + "; idle");
  EXPECT_EQ(SunsetAlarms(), 0);
}

TEST_F(AppScreens, ColourChooserOpensOnTheRecordedSwatchAndRecordsTheChosenOne) {
  CAppScreenFlowMap map(1);
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&map, &ProgramLayouts());
  host.Post(screentest::kOpen, 23, 0);
  ASSERT_TRUE(GetScreenController()->EnsureObjectMap());
  GetColourChoice(GetScreenController()->GetObjectMap())->position = 7;
  host.Post(screentest::kOpen, 114, 0);
  ASSERT_EQ(host.Stack().front(), 114);
  auto* chooser = Find<CColourChooserControl>(host, 114, 0);
  for (PegThing* s = PegKit::Current()->Presentation().First()->First(); s && !chooser;
       s = s->Next())
    chooser = dynamic_cast<CColourChooserControl*>(s);
  ASSERT_NE(chooser, nullptr);
  ASSERT_NE(chooser->CurrentSwatch(), nullptr);
  EXPECT_EQ(chooser->CurrentSwatch()->Id(), 10);  // second row, second swatch
  EXPECT_EQ(chooser->CurrentSwatch()->Rect().left, 46);
  // Each swatch shows its palette colour inside its frame.
  const PegRect r = CColourChooserControl::SwatchRect(2);
  Host::Script("expect-pixel " + std::to_string(r.left + 17) + " " +
               std::to_string(r.top + 17 + kTop) + " 0x" + [] {
                 char b[8];
                 std::snprintf(b, sizeof b, "%04X", SwatchColour(kSwatchPalette[2]));
                 return std::string(b);
               }());
  Host::Script("snap colour_chooser");
  // Choosing the swatch with id 5 records position 2, not the one it opened
  // on, and closes the chooser.
  const PegRect s = CColourChooserControl::SwatchRect(2);
  Host::Script("tap " + std::to_string(s.left + 17) + " " + std::to_string(s.top + 17 + kTop) +
               "; idle");
  EXPECT_EQ(GetColourChoice(GetScreenController()->GetObjectMap())->position, 2);
  EXPECT_NE(host.Stack().front(), 114);
}

TEST_F(AppScreens, CompassRoseTurnsWithTheCourseAndShowsTheSunAboveTheHorizon) {
  CUnitSettings::Instance()->trueNorth = 1;
  CAppScreenFlowMap map(1);
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&map, &ProgramLayouts());
  host.Post(screentest::kOpen, 6, 0);
  ASSERT_EQ(host.Stack().front(), 6);
  m_fixes->Fix(7.0, 46.0, 0, 5);
  auto* compass = Find<CCompassControl>(host, 6, 3108);
  ASSERT_NE(compass, nullptr);
  EXPECT_EQ(compass->Centre().x, 120);
  EXPECT_EQ(compass->Centre().y, 133);
  const std::string ticks =
      "wait 200; idle; wait 200; idle; wait 200; idle; wait 200; idle; wait 200; idle; wait 200; "
      "idle";
  Host::Script(ticks);
  EXPECT_TRUE(compass->Moving());
  EXPECT_EQ(compass->Heading(), 0);
  // At noon in June the sun is up (south), the moon marked only when up.
  EXPECT_NE(compass->SunAzimuth(), kBelowHorizon);
  EXPECT_GT(compass->SunAzimuth(), 90);
  EXPECT_LT(compass->SunAzimuth(), 270);
  // The two fields are the shared data fields, kinds 1 (speed) and 13
  // (heading) by default, following each fix.
  auto* speed = Find<CIconText>(host, 6, 1);
  auto* heading = Find<CIconText>(host, 6, 2);
  ASSERT_NE(speed, nullptr);
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(compass->Panel(), nullptr);
  EXPECT_EQ(compass->Panel()->FieldType(speed), kFieldSpeed);
  EXPECT_EQ(compass->Panel()->FieldType(heading), kFieldHeading);
  auto text = [](const CIconText* t) {
    return t->DataGet() ? std::u16string(t->DataGet()) : std::u16string();
  };
  EXPECT_EQ(text(speed), u"11.2") << "5 m/s in mph, the default units";
  EXPECT_EQ(speed->SecondTextId(), 541u);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"11.2"));
  Host::Script("snap compass_heading_0");
  m_fixes->Fix(7.0, 46.0, 90, 5);
  const uint32_t before = compass->Drawings();
  Host::Script(ticks);
  EXPECT_GE(compass->Drawings(), before + 1);
  EXPECT_EQ(compass->Heading(), 90);
  EXPECT_NE(text(heading).find(u"90"), std::u16string::npos);
  Host::Script("snap compass_heading_90");
  // The rose turned: the two snapshots differ over it (its cardinal marks;
  // the ticks and the 30-degree marks look alike a quarter turn on).
  std::vector<uint16_t> north, east;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ce::read_png_565(ce::snapshot_dir() + "/compass_heading_0.png", &north, &w, &h));
  ASSERT_TRUE(ce::read_png_565(ce::snapshot_dir() + "/compass_heading_90.png", &east, &w, &h));
  size_t differ = 0;
  for (int y = 33 + kTop; y <= 233 + kTop; ++y)
    for (int x = 20; x <= 220; ++x) differ += north[y * w + x] != east[y * w + x];
  EXPECT_GT(differ, 100u);
  // Drawings are held to one per 500 ms and none is lost: after a quiet
  // second the last one has been made.
  EXPECT_FALSE(compass->DrawPending());
  // At midnight both marks may set: the sun is below the horizon.
  Host::Script("key 0x1B; idle");
}

// The key sequence opens the service menu (screen 55) on every visit, with
// the keys pressed at once after the compass opens (before its first tick,
// which alone took the focus from the screen: a quick second visit lost
// them), and after a stray key that breaks the run.
TEST_F(AppScreens, CompassSequenceOpensTheServiceMenuOnEveryVisit) {
  CAppScreenFlowMap map(1);
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&map, &ProgramLayouts());
  auto press = [](std::vector<SHORT> keys) {
    screentest::RunOnUi([keys] {
      for (SHORT k : keys) {
        PegKit::Current()->Queue().Post(PegMessage(kPegMsgKeyDown, nullptr, k));
        PegKit::Current()->Queue().Post(PegMessage(kPegMsgKeyUp, nullptr, k));
      }
    });
    Host::Script("idle");
  };
  const std::vector<SHORT> sequence = {kPegKeyUp,   kPegKeyDown, kPegKeyUp,
                                       kPegKeyDown, kPegKeyLeft, kPegKeyRight};
  for (int visit = 0; visit < 3; ++visit) {
    SCOPED_TRACE(visit);
    host.Post(screentest::kOpen, 6, 0);
    ASSERT_EQ(host.Stack().front(), 6);
    std::vector<SHORT> keys = sequence;
    if (visit == 2) keys.insert(keys.begin(), kPegKeyUp);  // Up, Up, Down, ...
    press(keys);
    ASSERT_EQ(host.Stack().front(), 55) << "the service menu";
    Host::Script("key 0x1B; idle");
    ASSERT_EQ(host.Stack().front(), 6);
    Host::Script("key 0x1B; idle");
    ASSERT_TRUE(host.Stack().empty() || host.Stack().front() != 6);
  }
}

// A tap on a data field opens the data-field chooser (screen 80) for it;
// the kind picked there replaces the field's when the compass is back, and
// a chooser left without a pick changes nothing.
TEST_F(AppScreens, CompassFieldsTakeTheKindPickedInTheChooser) {
  JoinNavFieldScreens();
  CAppScreenFlowMap map(1);
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&map, &ProgramLayouts());
  host.Post(screentest::kOpen, 6, 0);
  ASSERT_EQ(host.Stack().front(), 6);
  auto* compass = Find<CCompassControl>(host, 6, 3108);
  auto* first = Find<CIconText>(host, 6, 1);
  ASSERT_TRUE(compass && first);
  auto pick = [&](uint16_t item) {
    auto* chooser = Find<PegThing>(host, 80, 3175);
    ASSERT_NE(chooser, nullptr);
    screentest::RunOnUi([chooser, item] {
      PegKit::Current()->Queue().Post(PegMessage(PegSignalType(item, kPegSigClicked), chooser, 0));
    });
    Host::Script("idle");
  };

  Host::Script("tap 60 " + std::to_string(276 + kTop) + "; idle");
  ASSERT_EQ(host.Stack().front(), 80) << "the chooser";
  EXPECT_EQ(compass->FieldBeingChosen(), 1);
  EXPECT_EQ(FieldPickSlotOf("Compass")->type, kFieldSpeed) << "the chooser starts at the field's";
  pick(11);  // time of day
  ASSERT_EQ(host.Stack().front(), 6);
  EXPECT_EQ(compass->FieldKind(1), kFieldTime);
  EXPECT_EQ(compass->Panel()->FieldType(first), kFieldTime);
  EXPECT_EQ(compass->FieldBeingChosen(), 0);
  EXPECT_EQ(compass->FieldKind(2), kFieldHeading);

  // Field 2, the chooser closed with ESC: both kinds stay.
  Host::Script("tap 180 " + std::to_string(276 + kTop) + "; idle");
  ASSERT_EQ(host.Stack().front(), 80);
  Host::Script("key 0x1B; idle");
  ASSERT_EQ(host.Stack().front(), 6);
  EXPECT_EQ(compass->FieldBeingChosen(), 0);
  EXPECT_EQ(compass->FieldKind(1), kFieldTime);
  EXPECT_EQ(compass->FieldKind(2), kFieldHeading);

  Host::Script("key 0x1B; idle");
  ASSERT_TRUE(host.Stack().empty() || host.Stack().front() != 6);
}

// With a route running the compass points at the guidance target and names
// it; without one it shows neither (the route is looked at as the screen is
// made).
TEST_F(AppScreens, CompassPointsAtTheRouteTargetAndNamesIt) {
  CUnitSettings::Instance()->trueNorth = 1;
  CAppScreenFlowMap map(1);
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&map, &ProgramLayouts());
  // The bearing pointer's fill: image 253's pixel in its middle.
  const PegBitmap* needle = PegGetBitmap(253);
  ASSERT_NE(needle, nullptr);
  const uint16_t pointer = reinterpret_cast<const uint16_t*>(
      needle->data)[needle->height / 2 * needle->width + needle->width / 2];
  for (const bool route : {true, false}) {
    SCOPED_TRACE(route ? "a route" : "no route");
    CRoute r;
    r.AppendPosition(700000, 4600000);
    r.AppendPosition(701000, 4601000);
    if (route) {
      ASSERT_EQ(CRouteManager::Instance()->StartRoute(&r, false), 0);
    } else {
      CRouteManager::Instance()->CancelRoute();
    }
    host.Post(screentest::kOpen, 6, 0);
    ASSERT_EQ(host.Stack().front(), 6);
    m_fixes->Fix(7.0, 46.0, 0, 5);
    m_targets->Target(90, "Caf\xE9 Lake");
    auto* compass = Find<CCompassControl>(host, 6, 3108);
    ASSERT_NE(compass, nullptr);
    Host::Script(
        "wait 200; idle; wait 200; idle; wait 200; idle; wait 600; idle; snap compass_route");
    EXPECT_EQ(compass->RouteActive(), route);
    EXPECT_EQ(compass->Bearing(), 90);
    auto* name = Find<PegPrompt>(host, 6, 4);
    EXPECT_EQ(name != nullptr, route);
    if (name != nullptr) {
      EXPECT_EQ(std::u16string(name->DataGet()), u"Caf\u00E9 Lake");
    }
    std::vector<uint16_t> frame;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ce::read_png_565(ce::snapshot_dir() + "/compass_route.png", &frame, &w, &h));
    size_t green = 0;
    for (int y = 33 + kTop; y <= 233 + kTop; ++y)
      for (int x = 20; x <= 220; ++x) green += frame[y * w + x] == pointer;
    if (route) {
      EXPECT_GT(green, 200u);
    } else {
      EXPECT_EQ(green, 0u);
    }
    Host::Script("key 0x1B; idle");
  }
  CRouteManager::Instance()->CancelRoute();
}

// Pixels of the rose's square that differ between two snapshots.
size_t RoseDifference(const std::string& a, const std::string& b) {
  std::vector<uint16_t> first, second;
  int32_t w = 0, h = 0;
  if (!ce::read_png_565(ce::snapshot_dir() + "/" + a + ".png", &first, &w, &h)) return 0;
  if (!ce::read_png_565(ce::snapshot_dir() + "/" + b + ".png", &second, &w, &h)) return 0;
  size_t differ = 0;
  for (int y = 33 + kTop; y <= 233 + kTop; ++y)
    for (int x = 20; x <= 220; ++x) differ += first[y * w + x] != second[y * w + x];
  return differ;
}

int AngleApart(int a, int b) {
  const int d = ((a - b) % 360 + 360) % 360;
  return d > 180 ? 360 - d : d;
}

// Variant 3 with the profile's compass option: the rose follows how the
// simulated unit is held, magnetic as measured (far north-west, where the
// declination is large), not the course; with the option off, or on a
// variant without sensors, the course again.
TEST_F(AppScreens, CompassRoseFollowsTheTurnedUnitWithTheElectronicCompassOn) {
  struct SensorsBack {
    ~SensorsBack() {
      {
        sensortest::Ticker ticker;
        SensorsClose();
      }
      ce::sensors::reset();
      SetProductVariant(0);
      Profile().bytes[100] = 0;
    }
  } back;
  ce::sensors::reset();
  ResetHeadingSmoothing();
  SetProductVariant(3);
  Profile().bytes[100] = 1;
  CUnitSettings::Instance()->trueNorth = 0;
  std::filesystem::create_directories(m_root.path() / "HDD");
  std::ofstream(m_root.path() / "HDD" / "SensorFactCalib.bin", std::ios::binary)
      << std::string(864, '\0');
  ce::sensors::set_heading(200);
  ASSERT_EQ(SensorManager(), nullptr);
  CAppScreenFlowMap map(3);
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  // The newly opened compass measures its offsets on the clock; the ticker
  // outlives the host should the case stop early, so the UI can close.
  std::optional<sensortest::Ticker> ticker;
  Host host(&map, &ProgramLayouts());
  ticker.emplace();
  ASSERT_TRUE(host.PostAndAwait(screentest::kOpen, 6, 0));
  ticker.reset();
  ASSERT_EQ(host.Stack().front(), 6);
  CSensorManager* m = SensorManager();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(ReaderThreadRunning());
  EXPECT_NE(CompassOffsetTick(), 0u);
  // Calibrated to the simulator's chips; the reader parked so that each
  // refresh reads the unit as it is held now.
  sensortest::SensorFixture::CalibrateFromChips(m);
  {
    sensortest::Ticker ticker;  // the settle delay
    SensorsSuspend();
  }
  auto* compass = Find<CCompassControl>(host, 6, 3108);
  ASSERT_NE(compass, nullptr);
  m_fixes->Fix(-150.0, 60.0, 0, 5);
  ovnPVTData_t pvt;
  CompassPvtData().Load(pvt);
  ASSERT_GT(std::abs(CCompassControl::Declination(pvt)), 10.0);
  const std::string ticks =
      "wait 200; idle; wait 200; idle; wait 200; idle; wait 200; idle; wait 200; idle; wait 200; "
      "idle";
  Host::Script(ticks);
  EXPECT_LE(AngleApart(compass->Heading(), 200), 2) << compass->Heading();
  Host::Script("snap compass_unit_200");
  ce::sensors::set_heading(290);
  Host::Script(ticks);
  EXPECT_LE(AngleApart(compass->Heading(), 290), 2) << compass->Heading();
  Host::Script("snap compass_unit_290");
  EXPECT_GT(RoseDifference("compass_unit_200", "compass_unit_290"), 100u);
  // A compass that gives no reading keeps its last heading, not the course.
  ce::sensors::fail_request(ce::sensors::kCompassRead, true);
  const int16_t last = compass->Heading();
  Host::Script(ticks);
  EXPECT_EQ(compass->Heading(), last);
  ce::sensors::fail_request(ce::sensors::kCompassRead, false);

  CUnitSettings::Instance()->trueNorth = 1;
  m_fixes->Fix(-150.0, 60.0, 45, 5);
  Profile().bytes[100] = 0;
  Host::Script(ticks);
  EXPECT_EQ(compass->Heading(), 45);
  Profile().bytes[100] = 1;
  SetProductVariant(1);
  m_fixes->Fix(-150.0, 60.0, 135, 5);
  Host::Script(ticks);
  EXPECT_EQ(compass->Heading(), 135);
  Host::Script("key 0x1B; idle");
}

}  // namespace
