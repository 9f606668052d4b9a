// The calibration screens reached over the program's own layout tables and
// screen flow: each screen's layout starts with its screen control, and a
// tap on the start screen's START opens the calibration run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/appsingletons.h"
#include "brenlo/programlayouts.h"
#include "brenlo/screenstage.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/screenhost.h"
#include "ce/sensordevices.h"
#include "cetest/deviceroot.h"
#include "sensorfixture.h"
#include "sensorlayouts.h"
#include "sensors/barometerscreen.h"
#include "sensors/calibrationrun.h"
#include "sensors/calibrationscreens.h"
#include "sensors/sensormanager.h"
#include "ui/widgetbuilders.h"

namespace {

using screentest::Host;

TEST(ProgramLayouts, EachCalibrationScreenIsLaidOutOnceWithItsControlFirst) {
  const LayoutTables& t = brenlotest::ProgramLayouts().tables;
  const struct {
    int16_t screen;
    uint16_t classId;
  } cases[] = {{13, 3114}, {14, 3115}, {15, 3116}, {16, 3117}, {17, 3118}};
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
  const PegRect r = button->Rect();
  // The run waits for its samples on the clock: the tap does not wait for
  // the windows to settle, the clock moves on while they are busy.
  // Above the label: a tap on the button's label does not reach the button.
  const int x = (r.left + r.right) / 2, y = screentest::kTop + r.top + 2;
  ce::input_pen(ce::Pen::kDown, x, y);
  ce::input_pen(ce::Pen::kUp, x, y);
  for (int i = 0; i < 400 && !ce::wait_ui_idle(5); ++i) ce::virtual_clock_advance(25);
  ASSERT_TRUE(ce::wait_ui_idle(10000));
  ASSERT_EQ(host->Stack().front(), 16);
  EXPECT_NE(sensortest::FindScreen<CCompassCalibrationScreen>(), nullptr);
  EXPECT_TRUE(Host::Has(host->Drawn(), u"Cancel"));
  Host::Script("snap sensors_program16");
}

}  // namespace
