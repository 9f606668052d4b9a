// Screen 17 as a user meets it: Start records the still unit into
// "\HDD\SensorStatistic.txt", the cells show value, mean and noise, Stop
// writes the three result tables; a restart asks through the system box.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "ce/sensordevices.h"
#include "ce/winuser.h"
#include "navcommon/messagebox.h"
#include "cetest/deviceroot.h"
#include "peg/pegmessage.h"
#include "sensorfixture.h"
#include "sensorlayouts.h"
#include "sensors/barometerscreen.h"
#include "sensors/sensormanager.h"
#include "sensors/statisticsscreen.h"

namespace {

using screentest::Host;

CSensorStatisticsScreen* Screen() {
  for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
    for (PegThing* c = s->First(); c; c = c->Next())
      if (auto* t = dynamic_cast<CSensorStatisticsScreen*>(c)) return t;
  return nullptr;
}

struct StatisticsScreen : ::testing::Test {
  void SetUp() override {
    screentest::StartLog();
    ce::sensors::reset();
    RegisterSensorScreens();
    std::filesystem::create_directories(m_root.path() / "HDD");
  }
  void TearDown() override {
    ce::set_message_box_answer(0);
    {
      sensortest::Ticker ticker;
      SensorsClose();
    }
    ovnErrorLogForgetForTests();
  }
  std::string Read(const std::string& name) const {
    std::ifstream f(m_root.path() / "HDD" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  void Signal(uint16_t type) {
    CSensorStatisticsScreen* s = Screen();
    ASSERT_NE(s, nullptr);
    screentest::RunOnUi([s, type] { s->Message(PegMessage(type, nullptr, 0)); });
  }
  // Periods until the log holds at least `lines` lines.
  void RecordLines(size_t lines) {
    for (int i = 0; i < 40; ++i) {
      Host::Script("wait 1000; idle");
      const std::string log = Read("SensorStatistic.txt");
      if (static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) >= lines) return;
    }
    FAIL() << "the log did not grow";
  }
  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"statscreen"};
  CAppScreenFlowMap m_map{3};
  sensortest::SensorLayouts m_layouts;
};

TEST_F(StatisticsScreen, StartStopRecordsAndEvaluatesRestartAsks) {
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&m_map, &m_layouts.layouts);
  host.Post(screentest::kOpen, 17, 0);
  ASSERT_EQ(host.Stack().front(), 17);
  // The offset measurement and the reader's handshake wait on the clock,
  // which must go on while the UI thread waits in them.
  sensortest::Ticker ticker;
  ASSERT_NE(SensorManager(), nullptr) << "the screen opens the sensors";
  EXPECT_TRUE(SensorManager()->Model(kSensorPressure)->m_enabled);

  host.Drawn();
  Signal(CSensorStatisticsScreen::kStartSignal);
  RecordLines(4);
  std::string log = Read("SensorStatistic.txt");
  EXPECT_EQ(log.rfind("  time,s   Temp  Pres    Ex    Ey    Ez    Gx    Gy    Gz\r\n", 0), 0u);
  const size_t second = log.find("\r\n") + 2;
  EXPECT_EQ(log.substr(second, 9), "   0.000 ");
  // The cells once a data line was shown.
  host.Drawn();
  std::vector<std::u16string> drawn;
  for (int i = 0; i < 30 && !Host::Has(drawn, u" ms"); ++i) {
    Host::Script("wait 500; idle");
    drawn = host.Drawn();
  }
  EXPECT_TRUE(Host::Has(drawn, u" ms"));
  EXPECT_FALSE(Host::Has(drawn, u"-64000")) << "the cells were filled";

  // A restart answered No keeps the recording.
  ce::set_message_box_answer(IDNO);
  Signal(CSensorStatisticsScreen::kStartSignal);
  EXPECT_TRUE(Screen()->Recording());
  RecordLines(6);
  // Yes truncates the file; its first data line is at 0.000 again.
  ce::set_message_box_answer(IDYES);
  Signal(CSensorStatisticsScreen::kStartSignal);
  EXPECT_FALSE(Screen()->Recording());
  for (int i = 0; i < 30 && !Screen()->Recording(); ++i) Host::Script("wait 500; idle");
  ASSERT_TRUE(Screen()->Recording()) << "a new file at the next period";
  RecordLines(3);
  log = Read("SensorStatistic.txt");
  EXPECT_EQ(log.substr(log.find("\r\n") + 2, 9), "   0.000 ");

  host.Drawn();
  Signal(CSensorStatisticsScreen::kStopSignal);
  EXPECT_FALSE(Screen()->Recording());
  EXPECT_FALSE(Host::Has(host.Drawn(), u"Cann't write"));
  const std::string summary = Read("SensorStatistic_std_dev.txt");
  EXPECT_EQ(summary.rfind("              Mean value", 0), 0u);
  EXPECT_NE(summary.find("Accel   Norm  "), std::string::npos);
  EXPECT_NE(Read("SensorStatistic_com_noise.txt").find("0.000"), std::string::npos);
  EXPECT_NE(Read("SensorStatistic_acc_noise.txt").find("0.000"), std::string::npos);
  Host::Script("snap sensors_statistics17");
}

// Closing while recording asks first; Yes keeps the log on disk without
// evaluating it, and the barometer's sensors go off with the screen.
TEST_F(StatisticsScreen, CloseWhileRecordingAsks) {
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&m_map, &m_layouts.layouts);
  host.Post(screentest::kOpen, 17, 0);
  sensortest::Ticker ticker;
  Signal(CSensorStatisticsScreen::kStartSignal);
  RecordLines(2);
  auto close = [] {
    CSensorStatisticsScreen* s = Screen();
    ASSERT_NE(s, nullptr);
    screentest::RunOnUi([s] { s->Message(PegMessage(33, s, 3)); });
  };
  host.Drawn();
  close();
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Cancel Statistics?"));
  sensortest::AnswerBox(kBoxNo);
  ASSERT_NE(Screen(), nullptr);
  EXPECT_TRUE(Screen()->Recording());
  close();
  sensortest::AnswerBox(kBoxYes);
  Host::Script("idle");
  EXPECT_EQ(Screen(), nullptr) << "closed";
  EXPECT_FALSE(Read("SensorStatistic.txt").empty());
  EXPECT_FALSE(std::filesystem::exists(m_root.path() / "HDD" / "SensorStatistic_std_dev.txt"));
  EXPECT_FALSE(SensorManager()->Model(kSensorPressure)->m_enabled);
}

}  // namespace
