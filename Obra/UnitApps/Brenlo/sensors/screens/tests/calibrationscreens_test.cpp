// Screens 14 and 15 as a user meets them: opened through the screen
// controller over the simulated unit; the start screen's live dot and its
// Reset to the factory calibration, the true north screen's OK, each
// message box answered by a tap.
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
#include "peg/pegmessage.h"
#include "peg/pegwidgets.h"
#include "sensorfixture.h"
#include "sensorlayouts.h"
#include "sensors/barometerscreen.h"
#include "sensors/calibrationscreens.h"
#include "sensors/sensormanager.h"

namespace {

using screentest::Host;
// Works the calibration start screen and the true north screen through a Host, answers their
// message boxes and checks pixels, calibration files and the values held in the models. SetUp
// writes a user file and a factory file whose compass offsets differ by 40, so a test can tell
// which of them is in force. Button messages are sent to the screen on the UI thread: 0x8054 asks
// for the reset, 0x8034 is the true north OK. What the manager holds and what the files hold are
// checked separately, since a failed operation has to leave both as they were.
constexpr int kTop = screentest::kTop;

using sensortest::FindScreen;
std::string Bytes(const std::filesystem::path& p) { return sensortest::FileBytes(p); }

// The y coordinate counts from the top of the screen's own area, kTop rows down in the frame
// buffer, and so matches DialCentre.
uint16_t Pixel(int x, int y) { return ce::screen_host().frame_buffer().pixel(x, kTop + y); }

struct CalibrationScreens : ::testing::Test {
  void SetUp() override {
    screentest::StartLog();
    ce::sensors::reset();
    ResetHeadingSmoothing();
    RegisterSensorScreens();
    SetProductVariant(3);
    CProfileSettings::Instance()->Active()->bytes[100] = 1;
    std::filesystem::create_directories(Hdd());
    // The factory calibration undoes the simulated chips; the user's own
    // differs from it.
    ASSERT_TRUE(SensorsOpen(false));
    CSensorManager* m = SensorManager();
    sensortest::SensorFixture::CalibrateFromChips(m);
    m->Compass()->m_zeroOffset[0] += 40;
    ASSERT_TRUE(m->WriteCalibration("SensorUserCalib.bin"));
    // Calibrated from the chips again to drop the added 40 before the factory file is written. The
    // models therefore start each test with the factory values.
    sensortest::SensorFixture::CalibrateFromChips(m);
    ASSERT_TRUE(m->WriteCalibration("SensorFactCalib.bin"));
    ce::sensors::set_heading(90);
  }
  void TearDown() override {
    // The switch for failing writes is global, so it is turned off here even if a test stopped
    // halfway.
    ce::fail_file_writes_from(0);
    {
      sensortest::Ticker ticker;
      SensorsClose();
    }
    SetProductVariant(0);
    ovnErrorLogForgetForTests();
  }
  std::filesystem::path Hdd() const { return m_root.path() / "HDD"; }
  std::unique_ptr<Host> Start() {
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    return std::make_unique<Host>(&m_map, &m_layouts.layouts);
  }
  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"calibscreens"};
  CAppScreenFlowMap m_map{3};
  sensortest::SensorLayouts m_layouts;
};

TEST_F(CalibrationScreens, StartScreenDotFollowsTheFieldAndResetAsksFirst) {
  auto host = Start();
  host->Post(screentest::kOpen, 14, 0);
  ASSERT_EQ(host->Stack().front(), 14);
  Host::Script("wait 3000; idle");
  auto* screen = FindScreen<CCompassCalibrationStartScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(SensorManager()->Model(kSensorPressure)->m_enabled);
  // Facing east, the field points to the unit's left: (h1, h2) = (1, 0).
  const PegPoint c = screen->DialCentre();
  EXPECT_EQ(c.x, 121);
  EXPECT_EQ(c.y, 22 + 148 + 1);
  // With h1 = 1 the dot lies 62 pixels left of the centre. The check on the right catches a dot
  // drawn with the sign reversed.
  EXPECT_EQ(Pixel(c.x - 62, c.y), 0xC618);
  EXPECT_NE(Pixel(c.x + 62, c.y), 0xC618);
  Host::Script("snap sensors_calibration14");

  const std::string user = Bytes(Hdd() / "SensorUserCalib.bin");
  const std::string factory = Bytes(Hdd() / "SensorFactCalib.bin");
  // If the two files were equal to begin with, the comparison after the reset would prove nothing.
  ASSERT_NE(user.substr(0, 864), factory.substr(0, 864));
  // No: nothing changes.
  screentest::RunOnUi([screen] { screen->Message(PegMessage(0x8054, nullptr, 0)); });
  EXPECT_TRUE(Host::Has(host->Drawn(), u"Reset Factory Settings?"));
  sensortest::AnswerBox(kBoxNo);
  EXPECT_EQ(Bytes(Hdd() / "SensorUserCalib.bin"), user);
  // Yes: the factory calibration becomes the user's.
  screentest::RunOnUi([screen] { screen->Message(PegMessage(0x8054, nullptr, 0)); });
  sensortest::AnswerBox(kBoxYes);
  const std::string reset = Bytes(Hdd() / "SensorUserCalib.bin");
  ASSERT_GE(reset.size(), 864u);
  EXPECT_EQ(reset.substr(0, 864), factory.substr(0, 864));
  // Destroying the host closes the screen, which is what switches the pressure sensor on again.
  host.reset();
  EXPECT_TRUE(SensorManager()->Model(kSensorPressure)->m_enabled) << "on again once closed";
}

TEST_F(CalibrationScreens, ResetWithAShortFactoryFileKeepsTheUserFile) {
  std::string factory = Bytes(Hdd() / "SensorFactCalib.bin");
  // Cut to 500 bytes, the file exists but ends too early, so the reset fails while reading and not
  // while opening it.
  std::ofstream(Hdd() / "SensorFactCalib.bin", std::ios::binary) << factory.substr(0, 500);
  const std::string user = Bytes(Hdd() / "SensorUserCalib.bin");
  auto host = Start();
  host->Post(screentest::kOpen, 14, 0);
  auto* screen = FindScreen<CCompassCalibrationStartScreen>();
  ASSERT_NE(screen, nullptr);
  // The texts returned are dropped on purpose, so that the check after the tap looks at what is
  // drawn from here on.
  host->Drawn();
  screentest::RunOnUi([screen] { screen->Message(PegMessage(0x8054, nullptr, 0)); });
  sensortest::AnswerBox(kBoxYes);
  EXPECT_TRUE(Host::Has(host->Drawn(), u"Calibration failure"));
  sensortest::AnswerBox(kBoxNo);
  EXPECT_EQ(Bytes(Hdd() / "SensorUserCalib.bin"), user);
  // The models hold the user's calibration again, not half the factory's.
  EXPECT_EQ(SensorManager()->Compass()->m_zeroOffset[0],
            ce::sensors::chip(ce::sensors::kMagnetometer).offset[0] + 40);
}

TEST_F(CalibrationScreens, TrueNorthOkTurnsTheFacedDirectionToNorth) {
  // The factory calibration matches the chips exactly. With the user's extra 40 the needle would
  // not point straight left at a heading of 90.
  ASSERT_TRUE(SensorManager()->ReadCalibration("SensorFactCalib.bin"));
  auto host = Start();
  host->Post(screentest::kOpen, 15, 0);
  ASSERT_EQ(host->Stack().front(), 15);
  Host::Script("wait 2000; idle");
  auto* screen = FindScreen<CTrueNorthScreen>();
  ASSERT_NE(screen, nullptr);
  // The needle's tip at (cx - 84 h1, cy - 84 h2), filled green.
  const PegPoint c = screen->DialCentre();
  // The tip is 84 pixels out, so a sample at 80 lies just inside it.
  EXPECT_EQ(Pixel(c.x - 80, c.y), 0x07E0);
  EXPECT_EQ(Pixel(c.x, c.y), 0) << "the hub";
  Host::Script("snap sensors_truenorth15");
  host->Drawn();
  screentest::RunOnUi([screen] { screen->Message(PegMessage(0x8034, nullptr, 0)); });
  EXPECT_TRUE(Host::Has(host->Drawn(), u"Calibration successful"));
  sensortest::AnswerBox(kBoxNo);
  Host::Script("idle");
  EXPECT_NE(host->Stack().front(), 15) << "closed";
  CSensorManager* m = SensorManager();
  // Loaded from the file again, so the rotation checked is the one that was written.
  ASSERT_TRUE(m->ReadCalibration("SensorUserCalib.bin"));
  const CMatrix& r = m->Compass()->m_rotation;
  // The rows are (h2, h1) and (-h1, h2). Facing east, h1 is 1 and h2 is 0, which gives (0, 1) and
  // (-1, 0); the vertical axis stays as it was.
  EXPECT_NEAR(r(0, 0), 0, 0.03);  // h2
  EXPECT_NEAR(r(0, 1), 1, 0.03);  // h1
  EXPECT_NEAR(r(1, 0), -1, 0.03);
  EXPECT_NEAR(r(1, 1), 0, 0.03);
  EXPECT_EQ(r(2, 2), 1);
}

TEST_F(CalibrationScreens, TrueNorthWithAFailedWriteReportsFailure) {
  ASSERT_TRUE(SensorManager()->ReadCalibration("SensorUserCalib.bin"));
  const std::string user = Bytes(Hdd() / "SensorUserCalib.bin");
  auto host = Start();
  host->Post(screentest::kOpen, 15, 0);
  Host::Script("wait 1000; idle");
  auto* screen = FindScreen<CTrueNorthScreen>();
  ASSERT_NE(screen, nullptr);
  host->Drawn();
  // Writes fail only while the OK is handled: 1 makes them fail from the first one on, and 0 ends
  // it before the box is answered.
  ce::fail_file_writes_from(1);
  screentest::RunOnUi([screen] { screen->Message(PegMessage(0x8034, nullptr, 0)); });
  ce::fail_file_writes_from(0);
  // Fetched once and kept, because both checks have to look at the same texts.
  auto drawn = host->Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"Calibration failure"));
  EXPECT_FALSE(Host::Has(drawn, u"Calibration successful"));
  sensortest::AnswerBox(kBoxNo);
  EXPECT_EQ(Bytes(Hdd() / "SensorUserCalib.bin"), user);
  // A turn to the faced direction would have put about 0 here, so 1 shows that the unsaved
  // rotation is gone.
  EXPECT_EQ(SensorManager()->Compass()->m_rotation(0, 0), 1) << "the stored rotation reloaded";
}

}  // namespace

// A prompt of one line cannot hold an instruction: each screen shows its
// whole instruction wrapped inside the screen, above the dial.
TEST_F(CalibrationScreens, InstructionsAreWrappedWholeAboveTheDial) {
  struct Case {
    uint16_t screen, child;
    const char16_t* text;
  };
  const Case cases[] = {
      {14, 4, u"Place unit on a horizontal surface away from metal objects and press Start"},
      {15, 2, u"Place unit on a horizontal surface and rotate it until arrow will point to North"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.screen);
    // Each case gets its own host, destroyed at the end of the pass, so the first screen is gone
    // before the second one opens.
    auto host = Start();
    host->Post(screentest::kOpen, k.screen, 0);
    ASSERT_EQ(host->Stack().front(), k.screen);
    Host::Script("wait 1000; idle");
    PegTextBox* box = nullptr;
    int nTop = 0;  // the top of the dial's N mark
    // The widgets belong to the UI thread, so the search for them runs there; the results are used
    // only after the call is done.
    screentest::RunOnUi([&] {
      PegThing* screen = nullptr;
      if (auto* s = FindScreen<CCompassCalibrationStartScreen>(); s && k.screen == 14)
        screen = s, nTop = s->DialCentre().y - 76;
      if (auto* s = FindScreen<CTrueNorthScreen>(); s && k.screen == 15)
        screen = s, nTop = s->DialCentre().y - 76;
      if (screen) box = dynamic_cast<PegTextBox*>(screen->Find(k.child, true));
    });
    ASSERT_NE(box, nullptr);
    std::u16string joined;
    // Joining with single spaces gives the whole instruction back only if the text was wrapped
    // between words and nothing was lost.
    for (const std::u16string& line : box->Lines()) joined += (joined.empty() ? u"" : u" ") + line;
    EXPECT_EQ(joined, k.text);
    // At least two lines prove that the text was wrapped; the next check proves that the box has
    // room for all of them.
    EXPECT_GE(box->Lines().size(), 2u);
    EXPECT_LE(static_cast<int>(box->Lines().size()), box->VisibleLines()) << "every line shown";
    EXPECT_LE(box->Rect().right, 240);
    // The bottom is worked out from the lines in use, not from the box, which may reach further
    // down: 3 lines of 16 in a box at 30 end at 79.
    const int textBottom =
        box->Rect().top + 1 + static_cast<int>(box->Lines().size()) * box->LineHeight();
    EXPECT_LT(textBottom, nTop) << "above the dial's N";
    const auto drawn = host->Drawn();
    // Wrapped text is drawn line by line, so each line is looked up by itself and not the whole
    // instruction.
    for (const std::u16string& line : box->Lines())
      EXPECT_TRUE(Host::Has(drawn, line)) << std::string(line.begin(), line.end());
  }
}
