// The altimeter/barometer screen and the calibration menu's gate over the
// simulated barometer: the texts per unit setting, the barometer on only
// while the screen is current, and the gate closing without calibration.
#include "sensors/barometerscreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "brenlo/appsingletons.h"
#include "ce/clock.h"
#include "ce/sensordevices.h"
#include "cetest/deviceroot.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "peg/pegkit.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "sensorfixture.h"
#include "sensors/sensormanager.h"

namespace {

// Checks the altitude and pressure texts, first from BarometerRefresh alone and then on a screen
// over simulated sensors, and after that the gates that depend on profile bytes and the product
// variant. BarometerRefresh remembers the pressure unit between calls, so the order of the cases
// matters and ResetBarometerUnits has to come before them. The screen tests send the messages for
// becoming current, refreshing and leaving by hand. Settings, variant and position are shared by
// the whole process, so the fixture sets them up and puts back those that would disturb another
// test.
TEST(BarometerRefresh, TextsPerUnitSetting) {
  // Altitudes are cut toward zero, not rounded: 100 m is 328.08 ft and reads 328, and -12.7 reads
  // -12. The third row expects mm Hg only because the metric row ran just before it.
  struct Case {
    const char* legend;
    bool valid;
    double altitude;
    int32_t units;
    bool havePressure;
    double pressure;
    const char16_t *altitudeText, *altitudeUnit, *pressureText, *pressureUnit;
  } cases[] = {
      {"feet", true, 100, kUnitsStatuteFeet, true, 101325, u"328 ", u"Ft", u"29.9 ", u"inHg"},
      {"metric", true, 100, kUnitsMetric, true, 101325, u"100 ", u"Meters", u"759 ", u"mm Hg"},
      // No fix: the pressure keeps the unit chosen last, whatever the setting.
      {"no fix keeps mm", false, 100, kUnitsStatuteFeet, true, 101325, u"- - - - -", u"", u"759 ",
       u"mm Hg"},
      {"no pressure", true, -12.7, kUnitsMetric, false, 0, u"-12 ", u"Meters", u"- - - - -", u""},
      {"pressure out of range", true, 0, kUnitsMetric, true, 200000, u"0 ", u"Meters", u"- - - - -",
       u""},
  };
  ResetBarometerUnits();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const BarometerTexts t =
        BarometerRefresh(c.valid, c.altitude, c.units, c.havePressure, c.pressure);
    EXPECT_EQ(t.altitude, c.altitudeText);
    EXPECT_EQ(t.altitudeUnit, c.altitudeUnit);
    EXPECT_EQ(t.pressure, c.pressureText);
    EXPECT_EQ(t.pressureUnit, c.pressureUnit);
  }
  ResetBarometerUnits();
  EXPECT_EQ(BarometerRefresh(false, 0, kUnitsMetric, true, 101325).pressureUnit, u"inHg")
      << "inHg until a first valid position";
}

struct SensorScreens : ::testing::Test {
  void SetUp() override {
    PegResetResources();
    ce::sensors::reset();
    // Variant 3 with both option bytes set opens every gate, so a test can close one by changing a
    // single value.
    SetProductVariant(3);
    ProfileRecord* p = CProfileSettings::Instance()->Active();
    p->bytes[100] = 1;
    p->bytes[101] = 1;
    CUnitSettings::Instance()->unitsType = kUnitsMetric;
    ResetBarometerUnits();
    // A factory calibration, so that the sensors open.
    std::filesystem::create_directories(root.path() / "HDD");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a test opens the sensors.
    std::ofstream(root.path() / "HDD" / "SensorFactCalib.bin", std::ios::binary)
        << std::string(864, '\0');
  }
  void TearDown() override {
    {
      sensortest::Ticker ticker;
      SensorsClose();
    }
    // The cache outlives the fixture. An empty record removes the stored fix, on which the "no
    // fix" expectation of another test depends.
    PositionCache().Store(ovnPositionData_t{});
    SetProductVariant(0);
  }
  static ovnPositionData_t Fix(double altitude) {
    ovnPositionData_t f;
    f.m_dLatitude = 52;
    f.m_dLongitude = 5;
    f.m_dAltitude = altitude;
    f.m_nFixState = OVN_FIX_STATE_VALID;
    return f;
  }
  static std::u16string TextOf(PegThing* screen, WORD id) {
    auto* p = dynamic_cast<PegPrompt*>(screen->Find(id, true));
    return p && p->DataGet() ? std::u16string(p->DataGet()) : u"<none>";
  }
  ce::VirtualClockScope clock{1000};
  // Members are built before SetUp and destroyed after TearDown, so the folder exists both when
  // the calibration is written and when the sensors close.
  cetest::TempDeviceRoot root{"sensorscreens"};
  PegKit kit{240, 297};
};

TEST_F(SensorScreens, BarometerShowsAltitudeAndPressureWhileCurrent) {
  auto* screen =
      new CBarometerScreen(CBarometerScreen::kClassId, {0, 0, 239, 296}, nullptr, nullptr);
  EXPECT_FALSE(screen->Initialize()) << "no layout";
  // Without a layout the screen has no children, so the test supplies the prompts that the refresh
  // looks up by id: altitude and its unit, then pressure and its unit.
  for (WORD id : {2004, 2005, 2008, 2009}) screen->Add(new PegPrompt({6, 96, 237, 135}, u"", id));
  kit.Presentation().Add(screen);
  ASSERT_NE(SensorManager(), nullptr) << "the screen resumes the sensors";
  EXPECT_TRUE(ReaderThreadExists());

  ce::sensors::Unit u = ce::sensors::unit();
  u.pressure = 101325;
  ce::sensors::set_unit(u);
  PositionCache().Store(Fix(100));
  screen->Message(PegMessage(15));
  EXPECT_TRUE(screen->TimerRunning());
  EXPECT_TRUE(SensorManager()->Model(kSensorPressure)->m_enabled);
  {
    sensortest::Ticker ticker;
    SensorsSuspend();  // the refresh then reads on this thread
  }
  screen->Message(PegMessage(32, screen, CBarometerScreen::kTimer));
  EXPECT_EQ(TextOf(screen, 2004), u"100 ");
  EXPECT_EQ(TextOf(screen, 2005), u"Meters");
  EXPECT_EQ(TextOf(screen, 2008), u"759 ");
  EXPECT_EQ(TextOf(screen, 2009), u"mm Hg");

  // The fix is still valid, so the next refresh takes over the new setting for both values. 99000
  // Pa is 29.23 inHg and reads 29.2.
  CUnitSettings::Instance()->unitsType = kUnitsStatuteFeet;
  u.pressure = 99000;
  ce::sensors::set_unit(u);
  screen->Message(PegMessage(32, screen, CBarometerScreen::kTimer));
  EXPECT_EQ(TextOf(screen, 2004), u"328 ");
  EXPECT_EQ(TextOf(screen, 2008), u"29.2 ");
  EXPECT_EQ(TextOf(screen, 2009), u"inHg");

  // Not current: the barometer goes off and the refresh stops.
  screen->Message(PegMessage(16));
  EXPECT_FALSE(screen->TimerRunning());
  EXPECT_FALSE(SensorManager()->Model(kSensorPressure)->m_enabled);
  EXPECT_FALSE(SensorManager()->Model(kSensorTemperature)->m_enabled);
  // Taken out of the presentation before the delete, so that the kit, which lives longer, keeps no
  // pointer to it.
  kit.Presentation().Remove(screen);
  delete screen;
}

TEST_F(SensorScreens, BarometerOptionOffShowsNoPressure) {
  // Cleared before the screen is built and added, since that is when it would resume the sensors.
  CProfileSettings::Instance()->Active()->bytes[101] = 0;
  auto* screen =
      new CBarometerScreen(CBarometerScreen::kClassId, {0, 0, 239, 296}, nullptr, nullptr);
  for (WORD id : {2004, 2005, 2008, 2009}) screen->Add(new PegPrompt({6, 96, 237, 135}, u"", id));
  kit.Presentation().Add(screen);
  EXPECT_EQ(SensorManager(), nullptr) << "the sensors stay off";
  screen->Message(PegMessage(32, screen, CBarometerScreen::kTimer));
  EXPECT_EQ(TextOf(screen, 2008), u"- - - - -");
  EXPECT_EQ(TextOf(screen, 2004), u"- - - - -") << "no fix";
  kit.Presentation().Remove(screen);
  delete screen;
}

TEST_F(SensorScreens, CalibrationMenuGateNeedsLoadedCalibrationAndTheOption) {
  CSensorGateScreen without(CSensorGateScreen::kClassId, {0, 0, 239, 296}, 0, nullptr, nullptr);
  EXPECT_FALSE(without.Initialize()) << "no layout";
  EXPECT_FALSE(SensorGateAllows()) << "no sensors open";
  ASSERT_TRUE(SensorsOpen(false));
  EXPECT_FALSE(SensorGateAllows()) << "opened without a calibration";
  // The sensors must be closed in between, because whether a calibration is loaded is decided when
  // they are opened.
  ASSERT_TRUE(SensorsClose());
  ASSERT_TRUE(SensorsOpen(true));
  EXPECT_TRUE(SensorGateAllows());
  CProfileSettings::Instance()->Active()->bytes[100] = 0;
  EXPECT_FALSE(SensorGateAllows()) << "compass option off";
  // Set again, so that the variant alone closes the gate in the next check.
  CProfileSettings::Instance()->Active()->bytes[100] = 1;
  SetProductVariant(2);
  EXPECT_FALSE(SensorGateAllows()) << "a variant without the compass";
}

TEST(SensorOptions, OnlyVariantsWithTheSensors) {
  ProfileRecord r;
  r.bytes[100] = 1;
  r.bytes[101] = 1;
  // Both bytes are set, so the variant alone decides here; the range includes neighbours on both
  // sides of 3 and 5.
  for (int v = 0; v <= 6; ++v) {
    SetProductVariant(v);
    EXPECT_EQ(ProfileCompassOption(&r), v == 3 || v == 5) << v;
    EXPECT_EQ(ProfileBarometerOption(&r), v == 3 || v == 5) << v;
  }
  SetProductVariant(3);
  r.bytes[100] = 0;
  EXPECT_FALSE(ProfileCompassOption(&r));
  // A null profile counts as the option being off.
  EXPECT_FALSE(ProfileCompassOption(nullptr));
  SetProductVariant(0);
}

}  // namespace
