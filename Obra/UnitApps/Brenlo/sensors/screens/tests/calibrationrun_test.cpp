// Screen 16 as a user meets it: opened through the screen controller over
// the simulated unit on a turntable that follows the arrow, with a new
// hard-iron offset and gains the stored calibration does not know.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "ce/files.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/sensordevices.h"
#include "cetest/deviceroot.h"
#include "navcommon/messagebox.h"
#include "navcommon/usersettings.h"
#include "sensorfixture.h"
#include "sensorlayouts.h"
#include "sensors/barometerscreen.h"
#include "sensors/calibrationrun.h"
#include "sensors/sensormanager.h"

namespace {

using screentest::Host;
// Runs the compass calibration screen from opening to closing on a virtual clock, while a
// simulated turntable turns the unit. SetUp stores a calibration that fits the default chips and
// then changes the magnetometer, so the new values can only come from a completed run. It also
// keeps copies of both calibration files, which show afterwards whether a run touched them. The
// turntable's angle comes from the screen's own tick count through a raw pointer, so the tests
// clear that hook before they let the screen close.
constexpr int kTop = screentest::kTop;

std::string Bytes(const std::filesystem::path& p) { return sensortest::FileBytes(p); }
CCompassCalibrationScreen* FindRun() { return sensortest::FindScreen<CCompassCalibrationScreen>(); }

// Counts only in the 240 by 297 area that starts at row kTop, so pixels of the same colour above
// it don't add to the result.
int CountPixels(uint16_t colour) {
  auto& fb = ce::screen_host().frame_buffer();
  int n = 0;
  for (int y = 0; y < 297; ++y)
    for (int x = 0; x < 240; ++x) n += fb.pixel(x, kTop + y) == colour;
  return n;
}

int32_t ProfileValue(int at) { return CProfileSettings::Instance()->Active()->Get32(at); }

struct CalibrationRun : ::testing::Test {
  void SetUp() override {
    screentest::StartLog();
    ce::sensors::reset();
    ResetHeadingSmoothing();
    RegisterSensorScreens();
    SetProductVariant(3);
    ProfileRecord* p = CProfileSettings::Instance()->Active();
    p->bytes[100] = 1;
    // The run sets these to 100 and 0; starting from other values makes it visible whether they
    // are restored.
    p->Set32(profilefield::kBacklightLevel, 25);
    p->Set32(profilefield::kBacklightTimer, 30000);
    std::filesystem::create_directories(m_root.path() / "HDD");
    // The stored calibration fits the default chips; the unit's
    // magnetometer then gets another offset and other gains.
    ASSERT_TRUE(SensorsOpen(false));
    sensortest::SensorFixture::StoreChipCalibration(SensorManager());
    // A fatal failure inside the helper returns only from the helper, so SetUp has to check for it
    // and stop by itself.
    if (HasFatalFailure()) return;
    sensortest::SensorFixture::MoveMagnetometer();
    m_user = Bytes(Hdd() / "SensorUserCalib.bin");
    m_factory = Bytes(Hdd() / "SensorFactCalib.bin");
  }
  void TearDown() override {
    // A test that ends at a failed ASSERT never reaches its own clearing, so the hook is dropped
    // here as well.
    ce::sensors::set_turntable(nullptr);
    {
      sensortest::Ticker ticker;
      SensorsClose();
    }
    SetProductVariant(0);
    ovnErrorLogForgetForTests();
  }
  std::filesystem::path Hdd() const { return m_root.path() / "HDD"; }
  // The turntable turns the unit with the arrow: 1.5 degrees a tick.
  static void Turntable(CCompassCalibrationScreen* run) {
    // At 1.5 degrees a tick, 240 ticks make one full turn.
    ce::sensors::set_turntable([run] { return run->Ticks() * 1.5; });
  }
  std::unique_ptr<Host> Open() {
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    auto host = std::make_unique<Host>(&m_map, &m_layouts.layouts);
    host->Post(screentest::kOpen, 16, 0);
    return host;
  }
  static bool Drive(Host& host, int ms, const std::u16string& text = u"") {
    return sensortest::Drive(host, ms, text);
  }
  static void Tap(WORD id) { sensortest::TapBoxNow(id); }
  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"calibrun"};
  // The host is given pointers to the map and the layouts. As members of the fixture they outlive
  // the host, which is local to a test.
  CAppScreenFlowMap m_map{3};
  sensortest::SensorLayouts m_layouts;
  std::string m_user, m_factory;
};

TEST_F(CalibrationRun, TurningAfterTheArrowFindsTheNewOffsetsAndGains) {
  // This folder stands for the memory card. With it the run leaves its log there; the cancel test
  // omits it and expects no log.
  std::filesystem::create_directories(m_root.path() / "SDMMC");
  auto host = Open();
  ASSERT_EQ(host->Stack().front(), 16);
  CCompassCalibrationScreen* run = FindRun();
  ASSERT_NE(run, nullptr);
  Turntable(run);
  EXPECT_EQ(ProfileValue(profilefield::kBacklightLevel), 100);
  EXPECT_EQ(ProfileValue(profilefield::kBacklightTimer), 0);
  // Half the first turn: even sectors only.
  Drive(*host, 12500);
  // A reference and not a copy, so the look at sector 18 further down sees what the run has stored
  // by then.
  const CRawSampleArray& bins = SensorManager()->Compass()->m_bins;
  int filled = 0;
  for (int32_t k = 0; k < bins.Count(); ++k)
    if (bins[k].x != kNoReading) {
      ++filled;
      EXPECT_EQ(k % 2, 0) << "sector " << k << " in the first turn";
    }
  EXPECT_GE(filled, 3);
  EXPECT_GT(CountPixels(0xB800), 500) << "the filled wedges";
  EXPECT_GT(CountPixels(0xFFE0), 50) << "the arrow and the wedges' outline";
  Host::Script("snap sensors_calibrationrun16");

  ASSERT_TRUE(Drive(*host, 240000, u"Press OK. Place unit face down"));
  EXPECT_NE(bins[18].x, kNoReading);
  ce::sensors::Unit u = ce::sensors::unit();
  // The unit is turned over before the box is answered, so that the run finds it face down as soon
  // as it goes on.
  u.faceDown = true;
  ce::sensors::set_unit(u);
  Tap(kBoxNo);
  ASSERT_TRUE(Drive(*host, 60000, u"Calibration successful"));
  ce::sensors::set_turntable(nullptr);  // the run is about to go
  Tap(kBoxNo);
  Drive(*host, 500);
  EXPECT_NE(host->Stack().front(), 16) << "closed";
  EXPECT_EQ(ProfileValue(profilefield::kBacklightLevel), 25) << "restored";
  EXPECT_EQ(ProfileValue(profilefield::kBacklightTimer), 30000);

  CSensorManager* m = SensorManager();
  // Read back from the file, so the checks below cover what was saved and not what the run left in
  // memory.
  ASSERT_TRUE(m->ReadCalibration("SensorUserCalib.bin"));
  const CVectorSensorModel* c = m->Compass();
  EXPECT_NEAR(c->m_zeroOffset[0], 310, 5);
  EXPECT_NEAR(c->m_zeroOffset[1], -260, 5);
  EXPECT_NEAR(c->m_range[0], 450 * 1.0, 450 * 0.02);
  // The gain of 1.2 scales the range to 540, and 2 percent allows 10.8 either way.
  EXPECT_NEAR(c->m_range[1], 450 * 1.2, 450 * 1.2 * 0.02);
  EXPECT_EQ(Bytes(Hdd() / "SensorFactCalib.bin"), m_factory);
  const std::string log = Bytes(m_root.path() / "SDMMC" / "SensCalibLog.log");
  EXPECT_NE(log.find("c: "), std::string::npos);
  EXPECT_NE(log.find("NLSQ rc="), std::string::npos);
  EXPECT_NE(log.find("Upside down position"), std::string::npos);
  EXPECT_NE(log.find("Compass disp = "), std::string::npos);

  // A later turn reads the headings the unit faces.
  u.faceDown = false;
  for (double heading : {10.0, 100.0, 200.0, 290.0}) {
    u.heading = heading;
    ce::sensors::set_unit(u);
    // Without the reset, the smoothing would mix the previous heading into this one.
    ResetHeadingSmoothing();
    double h = -1;
    ASSERT_TRUE(SensorCompassHeading(&h));
    // The remainder folds the difference into -180 to 180, so a difference of 359.5 degrees counts
    // as half a degree.
    EXPECT_NEAR(std::remainder(h - heading, 360.0), 0, 2) << heading;
  }
}

TEST_F(CalibrationRun, CancelAsksAndYesLeavesTheFilesAndNoLogWithoutACard) {
  auto host = Open();
  CCompassCalibrationScreen* run = FindRun();
  ASSERT_NE(run, nullptr);
  Turntable(run);
  Drive(*host, 5000);
  screentest::RunOnUi(
      [run] { run->Message(PegMessage(CCompassCalibrationScreen::kCancelSignal, nullptr, 0)); });
  Host::Script("idle");
  EXPECT_TRUE(Host::Has(host->Drawn(), u"Cancel Calibration?"));
  sensortest::AnswerBox(kBoxNo);
  EXPECT_EQ(host->Stack().front(), 16) << "No keeps the run";
  // Cleared while the screen still exists, because the Yes below closes it.
  ce::sensors::set_turntable(nullptr);
  screentest::RunOnUi(
      [run] { run->Message(PegMessage(CCompassCalibrationScreen::kCancelSignal, nullptr, 0)); });
  Host::Script("idle");
  sensortest::AnswerBox(kBoxYes);
  Host::Script("idle");
  EXPECT_NE(host->Stack().front(), 16);
  // Equal to the copy from SetUp, so the cancelled run has written nothing to the user's
  // calibration.
  EXPECT_EQ(Bytes(Hdd() / "SensorUserCalib.bin"), m_user);
  EXPECT_EQ(Bytes(Hdd() / "SensorFactCalib.bin"), m_factory);
  EXPECT_FALSE(std::filesystem::exists(m_root.path() / "SDMMC" / "SensCalibLog.log"));
  EXPECT_EQ(ProfileValue(profilefield::kBacklightLevel), 25);
}

TEST_F(CalibrationRun, TurningBackAndForthFailsAndTheStoredCalibrationComesBack) {
  // The unit swings 30 degrees either way instead of going round: the
  // sectors stop filling and the run gives up.
  auto host = Open();
  CCompassCalibrationScreen* run = FindRun();
  ASSERT_NE(run, nullptr);
  // One swing takes 120 ticks: 30 degrees one way at tick 30, back through zero at 60, and 30 the
  // other way at 90.
  ce::sensors::set_turntable([run] { return 30 * std::sin(run->Ticks() * M_PI / 60); });
  ASSERT_TRUE(Drive(*host, 240000, u"Calibration failure"));
  EXPECT_LE(SensorManager()->Compass()->CountFilledBins(), 16) << "too few sectors";
  ce::sensors::set_turntable(nullptr);
  Tap(kBoxNo);
  Drive(*host, 500);
  EXPECT_NE(host->Stack().front(), 16);
  EXPECT_EQ(Bytes(Hdd() / "SensorUserCalib.bin"), m_user);
  // The altered magnetometer has an offset near 310 on this axis, so 120 can only be the stored
  // value and not a partial result.
  EXPECT_EQ(SensorManager()->Compass()->m_zeroOffset[0], 120)
      << "the stored calibration (the default chip's offset) reloaded";
  EXPECT_EQ(ProfileValue(profilefield::kBacklightLevel), 25);
}

}  // namespace
