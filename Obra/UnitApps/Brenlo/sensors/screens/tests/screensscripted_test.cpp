// Screen 18 as a user meets it: opened through the screen controller from
// layout tables, the calibration menu's gate stays open with a loaded
// calibration and closes at once without one.
#include <gtest/gtest.h>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "ce/sensordevices.h"
#include "cetest/deviceroot.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "sensorfixture.h"
#include "sensors/barometerscreen.h"
#include "sensors/sensormanager.h"

namespace {

using screentest::Host;

// Screen 23 (the main page), screen 10 with the barometer control and its
// four value texts, screen 18 with the gate and one caption.
struct SensorLayouts {
  SensorLayouts() {
    layouts.Screen(23, brenlotest::Layouts::Full(), {{900, "Main page 23", 10, 10, 229, 30}});
    Add(10, CBarometerScreen::kClassId,
        {{2004, "", 6, 96, 170, 135},
         {2005, "", 180, 108, 234, 135},
         {2008, "", 6, 209, 170, 248},
         {2009, "", 180, 221, 234, 248}});
    Add(18, CSensorGateScreen::kClassId, {{901, "Calibration menu", 10, 40, 229, 60}});
  }
  // A screen whose one control of `classId` holds the texts as children.
  void Add(int16_t screen, uint16_t classId, std::vector<brenlotest::Layouts::Text> texts) {
    LayoutTables& t = layouts.tables;
    auto bodyLength = [&](uint32_t tag) {
      for (const LayoutTagEntry& e : t.tags)
        if (e.tag == tag) return static_cast<size_t>(e.bodyLength);
      return size_t{4};
    };
    std::vector<LayoutNode>& children = lists.emplace_back(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      std::vector<uint8_t>& b = bodies.emplace_back(bodyLength(kLayoutTagIconText), 0);
      ce::put_le16(&b[0], static_cast<uint16_t>(texts[i].l));
      ce::put_le16(&b[2], static_cast<uint16_t>(texts[i].t));
      ce::put_le16(&b[4], static_cast<uint16_t>(texts[i].r));
      ce::put_le16(&b[6], static_cast<uint16_t>(texts[i].b));
      ce::put_le16(&b[8], texts[i].id);
      std::strncpy(reinterpret_cast<char*>(&b[68]), texts[i].text, 31);
      ce::put_le32(&b[100], 0x20 | 0x200);
      LayoutRecord* r = &records.emplace_back(LayoutRecord{kLayoutTagIconText, b.data()});
      children[i] = {r, i + 1 < texts.size() ? &children[i + 1] : nullptr};
    }
    t.lists.push_back(children.data());
    const uint32_t handle = static_cast<uint32_t>(t.lists.size());
    std::vector<uint8_t>& c = bodies.emplace_back(bodyLength(2), 0);
    ce::put_le16(&c[4], 239);
    ce::put_le16(&c[6], 296);
    ce::put_le32(&c[8], (uint32_t{classId} << 16) | classId);
    ce::put_le32(&c[16], handle);
    LayoutRecord* control = &records.emplace_back(LayoutRecord{2, c.data()});
    std::vector<LayoutNode>& top = lists.emplace_back(1);
    top[0] = {control, nullptr};
    t.lists.push_back(top.data());
    frames.push_back(brenlotest::Layouts::Full());
    const ScreenDescriptor* d =
        &descriptors.emplace_back(ScreenDescriptor{screen, top.data(), nullptr, &frames.back()});
    t.descriptors.push_back(d);
    t.screens.push_back({screen, d});
  }
  brenlotest::Layouts layouts;
  std::deque<std::vector<uint8_t>> bodies;
  std::deque<LayoutRecord> records;
  std::deque<std::vector<LayoutNode>> lists;
  std::deque<LayoutFrame> frames;
  std::deque<ScreenDescriptor> descriptors;
};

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
  SensorLayouts m_layouts;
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
  // refreshes (once a second) bring it, as they would on the device.
  auto drawn = host->Drawn();
  for (int i = 0; i < 10 && !Host::Has(drawn, u"759"); ++i) {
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

}  // namespace
