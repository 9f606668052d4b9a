// The point-of-interest alarm under the program's own map start-up: the
// demo device, the default component table, the application manager with
// the map image steps (the engine starts on the empty map, then takes the
// town on the card behind it), the receiver on a pty. The alarm's search
// must find the town's places whatever comes before them, and follow the
// maps when they change.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "alarms/ovnalarmcomponent.h"
#include "alarms/ovnpoialarm.h"
#include "brenlo/brenlomanager.h"
#include "ce/serial.h"
#include "cetest/deviceroot.h"
#include "mapfixture.h"
#include "mapscreens/mapimagemanager.h"
#include "mapscreens/mapstartup.h"
#include "ovndataids.h"
#include "ovndefaulttable.h"
#include "ovnerrorlog.h"
#include "ovnsavedsettings.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"

namespace {

using namespace trekdemo;
using Paths = std::vector<std::string>;

struct Inbox {
  std::mutex lock;
  std::condition_variable changed;
  uint32_t pvts = 0, alarms = 0;
  std::vector<std::u16string> texts;
};
Inbox* g_inbox = nullptr;

void OnPublished(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  Inbox* in = g_inbox;
  if (in == nullptr || data == nullptr) return;
  std::lock_guard<std::mutex> g(in->lock);
  if (id == LDP_PVT_DATA_ID) {
    ++in->pvts;
  } else if (id == ALARM_TRIGGERED_DATA_ID) {
    ovnTriggeredAlarms_t triggered;
    static_cast<ovnCData<ovnTriggeredAlarms_t>*>(data)->Load(triggered);
    // The delivery at subscription carries no alarm.
    if (triggered.m_Alarms.empty()) return;
    for (const auto& [key, alarm] : triggered.m_Alarms) in->texts.push_back(alarm->GetText());
    ++in->alarms;
  }
  in->changed.notify_all();
}

class Listener final : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &OnPublished; }
};

class PoiAlarmAtStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(WriteDemoDevice(m_root.path().string(), &error)) << error;
    ovnErrorLogForgetForTests();
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    ASSERT_EQ(0, openpty(&m_master, &m_slave, name, &raw, nullptr));
    ce::serial_map_port(kReceiverPort, name);
    g_inbox = &m_inbox;
    // As the program starts: its component table and its map start-up.
    ASSERT_EQ(0, ovnFillDefaultComponentTable(m_table, new ovnCSavedSettings()));
    g_pComponentTable = m_table;
    CMapImageManager::Instance().Reset();
    InstallMapImageStartup(m_app);
    m_app.Init(kBrenloIniPath);
    m_started = true;
  }
  void TearDown() override {
    m_listener.UnsubscribeFromAll();
    if (m_started) m_app.Terminate();
    m_app.SetMapImageStartup({});
    CMapImageManager::Instance().SetEngineLoader(nullptr);
    CMapImageManager::Instance().Reset();
    g_pComponentTable = nullptr;
    g_inbox = nullptr;
    ce::serial_map_port(kReceiverPort, "");
    if (m_master >= 0) ::close(m_master);
    if (m_slave >= 0) ::close(m_slave);
    ovnErrorLogForgetForTests();
  }
  void Follow(ovnDataID_t id) {
    ovnBCComponent* publisher = ovnCManager::GetComponent(id);
    ASSERT_NE(nullptr, publisher) << std::hex << id;
    ASSERT_EQ(0, m_listener.SubscribeTo(publisher, id, 200)) << std::hex << id;
  }
  // One epoch at `at`, then a wait for the provider's fix.
  bool Send(GeoPoint at) {
    DriveFix fix;
    fix.second = m_second++;
    fix.at = at;
    uint32_t pvts;
    {
      std::lock_guard<std::mutex> g(m_inbox.lock);
      pvts = m_inbox.pvts;
    }
    const std::string epoch = NmeaEpoch(fix);
    if (::write(m_master, epoch.data(), epoch.size()) != static_cast<ssize_t>(epoch.size()))
      return false;
    std::unique_lock<std::mutex> g(m_inbox.lock);
    return m_inbox.changed.wait_for(g, std::chrono::seconds(5),
                                    [&] { return m_inbox.pvts != pvts; });
  }
  // Up to `count` fixes at `at`, each followed by a bounded wait, until the
  // alarm publishes: 1 when it did, 0 when it did not, -1 when a fix did
  // not arrive. The alarm searches at most once per its 2 s period.
  int AlarmAt(GeoPoint at, int count) {
    const uint32_t before = Alarms();
    for (int i = 0; i < count; ++i) {
      if (!Send(at)) return -1;
      std::unique_lock<std::mutex> g(m_inbox.lock);
      if (m_inbox.changed.wait_for(g, std::chrono::milliseconds(250),
                                   [&] { return m_inbox.alarms > before; }))
        return 1;
    }
    return 0;
  }
  bool FiresAt(GeoPoint at) { return AlarmAt(at, 40) == 1; }
  // Longer than the alarm's period.
  bool SilentAt(GeoPoint at) { return AlarmAt(at, 12) == 0; }
  uint32_t Alarms() {
    std::lock_guard<std::mutex> g(m_inbox.lock);
    return m_inbox.alarms;
  }

  cetest::TempDeviceRoot m_root{"poialarmstartup"};
  int m_master = -1, m_slave = -1;
  ovnComponentEntry_t m_table[OVN_DEFAULT_TABLE_SIZE] = {};
  BrenloManager m_app;
  bool m_started = false;
  Listener m_listener;
  Inbox m_inbox;
  uint32_t m_second = 0;
};

TEST_F(PoiAlarmAtStartup, FiresNearATownPoiWhateverMapsComeFirstAndAfterAMapChange) {
  const Town& town = DemoTown();
  const Paths mounted = maptest::MountedMaps();
  ASSERT_GE(mounted.size(), 2u);
  EXPECT_EQ(mounted.front(), kEmptyMap) << "the empty map is loaded first";
  GeoPoint poi;
  bool found = false;
  for (const Poi& p : town.pois)
    if (!found && p.category == town.categories[0]) poi = p.at, found = true;
  ASSERT_TRUE(found);
  const GeoPoint away{poi.lon + 0.05, poi.lat};  // some 4 km east: outside both zones

  Follow(LDP_PVT_DATA_ID);
  Follow(ALARM_TRIGGERED_DATA_ID);
  {
    ovnCPoiAlarm alarm;
    auto* search = new ovnCPoiSearch();
    search->SetCategory(0);
    search->SetZones(1, 1, 360, 360);
    alarm.SetSearch(search);
    ovnAlarmAction_t action;
    action.m_nAction = ALARM_ACTION_ADD;
    action.m_nEnable = 1;
    action.SetAlarm(&alarm);
    ovnCData<ovnAlarmAction_t> data(ALARM_DATA_ID);
    data.Store(action);
    ASSERT_EQ(0, ovnCManager::DoAction(ALARM_DATA_ID, &data));
  }
  ASSERT_TRUE(Send(away));
  ASSERT_TRUE(FiresAt(poi)) << "the alarm fired with the empty map first";
  {
    std::lock_guard<std::mutex> g(m_inbox.lock);
    ASSERT_FALSE(m_inbox.texts.empty());
    EXPECT_EQ(
        u"Near to POI " + std::u16string(town.categories[0].begin(), town.categories[0].end()),
        m_inbox.texts.front());
  }

  // The maps change under the running alarm, which searches the maps
  // loaded now: without the town nothing is near; with the empty map, the
  // raster without places, then the town, the town's places are.
  ASSERT_TRUE(SilentAt(away));
  ASSERT_EQ(0, m_app.ChangeSarvikDB(Paths{kEmptyMap}));
  ASSERT_TRUE(Send(away));
  EXPECT_TRUE(SilentAt(poi)) << "no town loaded: no place near";
  ASSERT_EQ(0, m_app.ChangeSarvikDB(Paths{kEmptyMap, kRasterMap, kMapImage}));
  EXPECT_EQ(maptest::MountedMaps(), (Paths{kEmptyMap, kRasterMap, kMapImage}));
  ASSERT_TRUE(Send(away));
  EXPECT_TRUE(FiresAt(poi)) << "the alarm fired on the changed maps";
}

}  // namespace
