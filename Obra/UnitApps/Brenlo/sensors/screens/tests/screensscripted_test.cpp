// Screen 18 as a user meets it: opened through the screen controller from
// layout tables, the calibration menu's gate stays open with a loaded
// calibration and closes at once without one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "ce/sensordevices.h"
#include "cetest/deviceroot.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "sensorfixture.h"
#include "sensorlayouts.h"
#include "sensors/barometerscreen.h"
#include "sensors/sensormanager.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

using screentest::Host;

struct ScriptedSensorScreens : ::testing::Test {
  void SetUp() override {
    screentest::StartLog();
    ce::sensors::reset();
    RegisterSensorScreens();
    SetProductVariant(3);
    ProfileRecord* p = CProfileSettings::Instance()->Active();
    p->bytes[100] = 1;
    p->bytes[101] = 1;
    CUnitSettings::Instance()->unitsType = kUnitsMetric;
    ResetBarometerUnits();
  }
  void TearDown() override {
    {
      sensortest::Ticker ticker;
      SensorsClose();
    }
    PositionCache().Store(ovnPositionData_t{});
    SetProductVariant(0);
    ovnErrorLogForgetForTests();
  }
  std::unique_ptr<Host> Start() {
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    return std::make_unique<Host>(&m_map, &m_layouts.layouts);
  }
  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"sensorscripted"};
  CAppScreenFlowMap m_map{3};
  sensortest::SensorLayouts m_layouts;
};

TEST_F(ScriptedSensorScreens, CalibrationMenuStaysOpenWithACalibration) {
  std::filesystem::create_directories(m_root.path() / "HDD");
  std::ofstream(m_root.path() / "HDD" / "SensorFactCalib.bin", std::ios::binary)
      << std::string(864, '\0');
  ASSERT_TRUE(SensorsOpen(true));
  auto host = Start();
  host->Post(screentest::kOpen, 18, 0);
  Host::Script("idle");
  EXPECT_EQ(host->Stack().front(), 18);
  EXPECT_TRUE(Host::Has(host->Drawn(), u"Calibration menu"));
}

TEST_F(ScriptedSensorScreens, BarometerScreenShowsTheFixAndThePressureWhileCurrent) {
  std::filesystem::create_directories(m_root.path() / "HDD");
  std::ofstream(m_root.path() / "HDD" / "SensorFactCalib.bin", std::ios::binary)
      << std::string(864, '\0');
  ce::sensors::Unit u = ce::sensors::unit();
  u.pressure = 101325;
  ce::sensors::set_unit(u);
  ovnPositionData_t fix;
  fix.m_dAltitude = 100;
  fix.m_nFixState = OVN_FIX_STATE_VALID;
  PositionCache().Store(fix);
  auto host = Start();
  host->Post(screentest::kOpen, 10, 0);
  ASSERT_EQ(host->Stack().front(), 10);
  ASSERT_NE(SensorManager(), nullptr);
  host->Drawn();
  Host::Script("tap 120 " + std::to_string(screentest::kTop + 280) + "; wait 2500; idle");
  // The pressure comes from the reader thread, which on a loaded machine
  // may reach its timed waits only after the clock moved past them: later
  // refreshes (once a second) bring it, as they would on the device. The
  // script does not wait for that thread, so each step leaves it host time
  // to get back to its wait.
  auto drawn = host->Drawn();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Host::Has(drawn, u"759") && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Host::Script("wait 1000; idle");
    for (auto& t : host->Drawn()) drawn.push_back(t);
  }
  Host::Script("snap sensors_barometer10");
  EXPECT_TRUE(Host::Has(drawn, u"100")) << "the value text, its trailing blank not drawn";
  EXPECT_TRUE(Host::Has(drawn, u"Meters"));
  EXPECT_TRUE(Host::Has(drawn, u"759"));
  EXPECT_TRUE(Host::Has(drawn, u"mm Hg"));
}

TEST_F(ScriptedSensorScreens, CalibrationMenuClosesAtOnceWithoutCalibration) {
  auto host = Start();
  host->Post(screentest::kOpen, 18, 0);
  Host::Script("idle");
  EXPECT_EQ(host->Stack().front(), 23) << "the gate closed itself";
}

TEST_F(ScriptedSensorScreens, CalibrationMenuRowsOpenTheStartAndTrueNorthScreens) {
  std::filesystem::create_directories(m_root.path() / "HDD");
  std::ofstream(m_root.path() / "HDD" / "SensorFactCalib.bin", std::ios::binary)
      << std::string(864, '\0');
  ASSERT_TRUE(SensorsOpen(true));
  // The program's menu over stand-ins for the screens it opens.
  brenlotest::Layouts layouts;
  layouts.Screen(23, brenlotest::Layouts::Full(), {});
  layouts.Screen(14, brenlotest::Layouts::Full(), {{900, "Start screen 14", 10, 10, 229, 30}});
  layouts.Screen(15, brenlotest::Layouts::Full(), {{900, "North screen 15", 10, 10, 229, 30}});
  AddCalibrationMenuScreen(&layouts.tables);
  RegisterWidgetBuilders();
  struct Row {
    int y;
    int opens;
  } rows[] = {{130, 14}, {180, 15}};
  for (const Row& r : rows) {
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    Host host(&m_map, &layouts);
    host.Post(screentest::kOpen, 18, 0);
    ASSERT_EQ(host.Stack().front(), 18);
    const auto drawn = host.Drawn();
    for (const char16_t* t : {u"Calibrate", u"User Calibration", u"Set true north direction"})
      EXPECT_TRUE(Host::Has(drawn, t)) << ce::to_utf8(t);
    if (r.opens == 14) Host::Script("snap sensors_calibration_menu18");
    Host::Script("tap 120 " + std::to_string(screentest::kTop + r.y) + "; idle");
    EXPECT_EQ(host.Stack().front(), r.opens);
  }
}

}  // namespace
