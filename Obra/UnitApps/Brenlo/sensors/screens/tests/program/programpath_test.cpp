// The calibration screens reached over the program's own layout tables and
// screen flow: each screen's layout starts with its screen control, and a
// tap on the start screen's START opens the calibration run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "peg/pegwidgets.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/appsingletons.h"
#include "brenlo/programlayouts.h"
#include "brenlo/screenstage.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/screenhost.h"
#include "ce/sensordevices.h"
#include "navcommon/messagebox.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "cetest/deviceroot.h"
#include "sensorfixture.h"
#include "sensorlayouts.h"
#include "sensors/barometerscreen.h"
#include "sensors/calibrationrun.h"
#include "sensors/calibrationscreens.h"
#include "sensors/factorycalibration.h"
#include "sensors/sensormanager.h"
#include "ui/widgetbuilders.h"

namespace {

using screentest::Host;

TEST(ProgramLayouts, EachCalibrationScreenIsLaidOutOnceWithItsControlFirst) {
  const LayoutTables& t = brenlotest::ProgramLayouts().tables;
  const struct {
    int16_t screen;
    uint16_t classId;
  } cases[] = {{10, 3111}, {13, 3114}, {14, 3115}, {15, 3116}, {16, 3117}, {17, 3118}};
  for (const auto& c : cases) {
    int found = 0;
    for (const LayoutScreenEntry& s : t.screens) {
      if (s.id != c.screen) continue;
      ++found;
      ASSERT_NE(s.descriptor->controls, nullptr) << "screen " << c.screen;
      const LayoutRecord* first = s.descriptor->controls->record;
      ASSERT_EQ(first->tag, 2u) << "screen " << c.screen;
      EXPECT_EQ(ce::get_le32(first->body + 8), (uint32_t{c.classId} << 16) | c.classId)
          << "screen " << c.screen;
    }
    EXPECT_EQ(found, 1) << "screen " << c.screen;
  }
}

struct ProgramPath : ::testing::Test {
  void SetUp() override {
    screentest::StartLog();
    ce::sensors::reset();
    RegisterWidgetBuilders();
    RegisterSensorScreens();
    SetProductVariant(3);
    std::filesystem::create_directories(m_root.path() / "HDD");
    ASSERT_TRUE(SensorsOpen(false));
    sensortest::SensorFixture::StoreChipCalibration(SensorManager());
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    {
      sensortest::Ticker ticker;
      SensorsClose();
    }
    SetProductVariant(0);
    ovnErrorLogForgetForTests();
  }
  // A scripted tap in the middle of a control (on a button, its label).
  static void TapMiddle(const PegThing* c) {
    const PegRect r = c->Rect();
    Host::Script("tap " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string(screentest::kTop + (r.top + r.bottom) / 2));
  }
  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"sensorpath"};
  CAppScreenFlowMap m_map{3};
};

TEST_F(ProgramPath, StartOnTheStartScreenOpensTheCalibrationRun) {
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  auto host = std::make_unique<Host>(&m_map, &brenlotest::ProgramLayouts());
  host->Post(screentest::kOpen, 14, 0);
  Host::Script("idle; wait 200; idle");
  ASSERT_EQ(host->Stack().front(), 14);
  const std::vector<std::u16string> drawn = host->Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"START"));
  EXPECT_TRUE(Host::Has(drawn, u"Reset"));
  Host::Script("snap sensors_program14");
  auto* start = sensortest::FindScreen<CCompassCalibrationStartScreen>();
  ASSERT_NE(start, nullptr);
  PegThing* button = start->Find(2, true);
  ASSERT_NE(button, nullptr) << "no START button";
  // On the label, the middle of the button. The run waits for its samples
  // on the clock: the tap does not wait for the windows to settle, the
  // clock moves on while they are busy.
  TapMiddle(button);
  for (int i = 0; i < 400 && !ce::wait_ui_idle(5); ++i) ce::virtual_clock_advance(25);
  ASSERT_TRUE(ce::wait_ui_idle(10000));
  ASSERT_EQ(host->Stack().front(), 16);
  EXPECT_NE(sensortest::FindScreen<CCompassCalibrationScreen>(), nullptr);
  EXPECT_TRUE(Host::Has(host->Drawn(), u"Cancel"));
  Host::Script("snap sensors_program16");
}

// Screen 13 over the program's layout: five positions of 16 steady samples,
// each begun by a tap on Start's label; a unit that turns meanwhile has its
// samples refused; the progress bar grows with the samples; the factory
// file gets the vertical axis from the face-up and face-down means.
TEST_F(ProgramPath, FactoryCalibrationOverFivePositionsWritesTheFactoryFile) {
  const std::string before = sensortest::FileBytes(m_root.path() / "HDD" / "SensorFactCalib.bin");
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  auto host = std::make_unique<Host>(&m_map, &brenlotest::ProgramLayouts());
  host->Post(screentest::kOpen, 13, 0);
  Host::Script("idle; wait 200; idle");
  ASSERT_EQ(host->Stack().front(), 13);
  auto* run = sensortest::FindScreen<CFactoryCalibrationScreen>();
  ASSERT_NE(run, nullptr);
  // The instruction box shows each line of the position's text.
  const std::vector<std::u16string> drawn = host->Drawn();
  for (const char16_t* line : {u"Starting position:", u"Face UP", u"to the North"})
    EXPECT_TRUE(Host::Has(drawn, line)) << std::string(line, line + 5);
  // The hint is laid out two lines high; all of its lines are shown.
  auto* hint = dynamic_cast<PegTextBox*>(run->Find(5, true));
  ASSERT_NE(hint, nullptr);
  EXPECT_GE(hint->Lines().size(), 3u);
  EXPECT_GE(hint->VisibleLines(), static_cast<int>(hint->Lines().size()));
  EXPECT_TRUE(Host::Has(drawn, hint->Lines().back()));
  EXPECT_FALSE(ReaderThreadExists()) << "the run reads the devices itself";
  PegThing* start = run->Find(3, true);
  ASSERT_NE(start, nullptr);
  // The last line of the next position's instruction, then the outcome.
  const std::u16string next[] = {u"to the West", u"to the South", u"to the East", u"Tilt face down",
                                 u"Calibration successful"};
  ce::sensors::Unit u = ce::sensors::unit();
  for (int position = 0; position < 5; ++position) {
    SCOPED_TRACE(position);
    u.heading = position < 4 ? 90.0 * position : 0;
    u.faceDown = position == 4;
    ce::sensors::set_unit(u);
    TapMiddle(start);
    if (position == 0) {
      // The first samples, then the unit turns 40 degrees a second: each
      // sample is refused, and the bar keeps its length.
      for (int i = 0; i < 200 && run->Samples() < 4; ++i) sensortest::Drive(*host, 100);
      ASSERT_GE(run->Samples(), 4);
      const uint64_t from = ce::clock_now_ms();
      ce::sensors::set_turntable([from] { return (ce::clock_now_ms() - from) * 0.04; });
      const int taken = run->Samples();
      sensortest::Drive(*host, 5000);
      EXPECT_EQ(run->Samples(), taken) << "samples of a turning unit";
      ce::sensors::set_turntable(nullptr);
      ce::sensors::set_unit(u);
      ASSERT_TRUE(ce::wait_ui_idle(10000));
      Host::Script("snap sensors_factory13");
      // Kit rows 27-32, from the left edge: samples x width / 16.
      auto& fb = ce::screen_host().frame_buffer();
      const int width = taken * 240 / 16;
      EXPECT_EQ(fb.pixel(width / 2, screentest::kTop + 29), 0xB800);
      EXPECT_EQ(fb.pixel(width, screentest::kTop + 29), 0xF800) << "the bar's outline";
      EXPECT_NE(fb.pixel(width + 3, screentest::kTop + 29), 0xB800);
    }
    ASSERT_TRUE(sensortest::Drive(*host, 60000, next[position]));
  }
  sensortest::TapBoxNow(kBoxNo);
  Host::Script("idle");
  EXPECT_EQ(run->Position(), 0);
  EXPECT_FALSE(run->IsRunning());

  const std::string written = sensortest::FileBytes(m_root.path() / "HDD" / "SensorFactCalib.bin");
  EXPECT_NE(written, before);
  CSensorManager* m = SensorManager();
  ASSERT_TRUE(m->ReadCalibration("SensorFactCalib.bin"));
  // Face up the magnetometer's z reads offset - gain x V, face down
  // offset + gain x V.
  const ce::sensors::Chip chip = ce::sensors::chip(ce::sensors::kMagnetometer);
  const double v = ce::sensors::unit().fieldVertical;
  EXPECT_NEAR(m->Compass()->m_range[2], v * chip.gain[2], 1);
  EXPECT_NEAR(m->Compass()->m_zeroOffset[2], chip.offset[2], 1);
  Host::Script("key 0x1B; idle");
}

// Cancel during a run asks first; No keeps the run, Yes closes the screen
// with the factory file untouched and the stored calibration back.
TEST_F(ProgramPath, FactoryCalibrationCancelAsksAndYesKeepsTheFactoryFile) {
  const std::string before = sensortest::FileBytes(m_root.path() / "HDD" / "SensorFactCalib.bin");
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  auto host = std::make_unique<Host>(&m_map, &brenlotest::ProgramLayouts());
  host->Post(screentest::kOpen, 13, 0);
  Host::Script("idle; wait 200; idle");
  auto* run = sensortest::FindScreen<CFactoryCalibrationScreen>();
  ASSERT_NE(run, nullptr);
  PegThing* cancel = run->Find(2, true);
  ASSERT_NE(cancel, nullptr);
  TapMiddle(run->Find(3, true));
  for (int i = 0; i < 200 && run->Samples() < 2; ++i) sensortest::Drive(*host, 100);
  ASSERT_GE(run->Samples(), 2);
  TapMiddle(cancel);
  ASSERT_TRUE(sensortest::Drive(*host, 5000, u"Cancel Calibration?"));
  sensortest::TapBoxNow(kBoxNo);
  Host::Script("idle");
  EXPECT_EQ(host->Stack().front(), 13) << "No keeps the run";
  EXPECT_TRUE(run->IsRunning());
  TapMiddle(cancel);
  ASSERT_TRUE(sensortest::Drive(*host, 5000, u"Cancel Calibration?"));
  sensortest::TapBoxNow(kBoxYes);
  Host::Script("idle");
  EXPECT_NE(host->Stack().front(), 13);
  EXPECT_EQ(sensortest::FileBytes(m_root.path() / "HDD" / "SensorFactCalib.bin"), before);
  // The run's Start cleared the models' calibration; the stored one is back.
  EXPECT_EQ(SensorManager()->Compass()->m_zeroOffset[0],
            ce::sensors::chip(ce::sensors::kMagnetometer).offset[0]);
}

// Screen 10 had no layout of the program's and opened empty: over the
// program's layout it shows its title, captions and frames, and while it is
// current the altitude of the last fix and the pressure the unit measures,
// which follow the unit.
TEST_F(ProgramPath, AltimeterBarometerScreenShowsTheLiveAltitudeAndPressure) {
  ProfileRecord* profile = CProfileSettings::Instance()->Active();
  ASSERT_NE(profile, nullptr);
  profile->bytes[100] = profile->bytes[101] = 1;
  CUnitSettings::Instance()->unitsType = kUnitsMetric;
  ResetBarometerUnits();
  ovnPositionData_t fix;
  fix.m_dLatitude = 46.0;
  fix.m_dLongitude = 7.0;
  fix.m_dAltitude = 1234.6;
  fix.m_nFixState = OVN_FIX_STATE_VALID;
  PositionCache().Store(fix);
  ce::sensors::Unit u = ce::sensors::unit();
  u.pressure = 87000;  // 652.5 mm Hg
  ce::sensors::set_unit(u);

  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  auto host = std::make_unique<Host>(&m_map, &brenlotest::ProgramLayouts());
  host->Post(screentest::kOpen, 10, 0);
  Host::Script("idle; wait 200; idle");
  ASSERT_EQ(host->Stack().front(), 10);
  auto* screen = sensortest::FindScreen<CBarometerScreen>();
  ASSERT_NE(screen, nullptr);
  // Opened, it is current: the refresh runs every 20 ticks.
  EXPECT_NE(screen->Status() & kPegStatCurrent, 0u) << "not current when opened";
  for (int i = 0; i < 20; ++i) sensortest::Drive(*host, 100);
  std::vector<std::u16string> drawn = host->Drawn();
  for (const char16_t* t :
       {u"Altimeter/Barometer", u"ALTIMETER", u"BAROMETER", u"1234 ", u"Meters", u"652 ", u"mm Hg"})
    EXPECT_TRUE(Host::Has(drawn, t)) << std::string(t, t + std::char_traits<char16_t>::length(t));
  Host::Script("idle; snap sensors_program10");

  // The pressure a sensor script gives: rising from 87000 to 95000 Pa in
  // four seconds, then holding (712 mm Hg).
  const std::filesystem::path script = m_root.path() / "pressure.csv";
  std::ofstream(script) << "0,0,0,0,87000,200\n4000,0,0,0,95000,200\n600000,0,0,0,95000,200\n";
  ASSERT_TRUE(ce::sensors::load_script(script.string()));
  fix.m_dAltitude = 540.2;
  PositionCache().Store(fix);
  for (int i = 0; i < 60; ++i) sensortest::Drive(*host, 100);
  drawn = host->Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"712 "));
  EXPECT_TRUE(Host::Has(drawn, u"540 "));
  ce::sensors::stop_script();
  Host::Script("key 0x1B; idle");
  PositionCache().Store(ovnPositionData_t{});
}

}  // namespace
