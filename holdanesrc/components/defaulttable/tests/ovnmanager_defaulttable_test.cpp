// The engine with the application's full default component table: the real
// saved-settings component first, then the serial-port location data
// provider on a pty, nav info, guidance, alarms and NMEA output, started from
// a WinCE.ini under a temporary device root with the object-store manager as
// the platform's store.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ce/codepage.h"
#include "ce/files.h"
#include "guidance/ovnguidancecomponent.h"
#include "ldpcom/ovnldpcom.h"
#include "ce/serial.h"
#include "ovndefaulttable.h"
#include "ovndataids.h"
#include "ovnmanager.h"
#include "ovnosabstraction.h"
#include "ovnsavedsettings.h"
#include "ovnstandincomponents.h"
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include "ovntripdatarecord.h"
#include "ovnudsmanager.h"
#include "ovntest/sstestfile.h"
#include "uds/test/userlayout.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_journal;

void Note(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_journal.push_back(line);
}

void Observe(uint32_t key, const char* event) {
  char text[32];
  std::snprintf(text, sizeof(text), "%s:%02x", event, key >> 24);
  Note(text);
}

std::vector<std::string> Matching(const std::string& prefix) {
  std::lock_guard<std::mutex> guard(g_mutex);
  std::vector<std::string> out;
  for (const std::string& line : g_journal) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    ovnSleep(2);
  }
  return condition();
}

// The saved-settings component as the table builds it, reporting its
// lifecycle into the same journal as the stand-ins.
class JournalledSavedSettings : public ovnCSavedSettings {
 public:
  int32_t Init() override {
    Observe(OVN_OWNER_SAVED_SETTINGS, "init");
    return ovnCSavedSettings::Init();
  }
  void OnSuspend() override {
    Observe(OVN_OWNER_SAVED_SETTINGS, "suspend");
    ovnCSavedSettings::OnSuspend();
  }
  ~JournalledSavedSettings() override { Observe(OVN_OWNER_SAVED_SETTINGS, "delete"); }
};

// The platform steps reduced to what the table needs: the settings path and
// the object-store manager opened from the same ini file.
class Manager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override {
    Note("platform:init");
    return m_Uds.Open(GetIniFile());
  }
  int32_t OnSetSavedSettingsPath(int32_t operation) override {
    WCHAR path[260] = {};
    ce_mbstowcs(path, GetIniValue("SAVEDSETTINGS", "File"), 259);
    if (operation == 1) return DeleteFileW(path) ? 0 : -1;
    auto* ss = static_cast<ovnCSavedSettings*>(GetComponent(OVN_SAVED_SETTINGS_KEY));
    return ss != nullptr ? ss->SetPath(path) : -1;
  }
  int32_t TerminatePlatform() override {
    Note("platform:terminate");
    return m_Uds.Close();
  }
  int32_t Configuration() override { return 0; }
  ovnCUdsManager m_Uds;
};

class DefaultTable : public ::testing::Test {
 protected:
  DefaultTable() {
    g_journal.clear();
    ovnSetStandInObserver(&Observe);
    std::ofstream(root.Host("HDD/WinCE.ini")) << "[SYSTEM_CONFIG]\nERROR_LOG=\\HDD\\USER\n["
                                                 "SAVEDSETTINGS]\nFile=\\HDD\\USER\\Settings.dat\n"
                                              << "[UDS]\nDBCatalog=\\HDD\\USER\nDBName=Places."
                                                 "db\nDBSchema=Places.lay\nDBPoolSize=64\n";
    lw::WriteUserLayout(root.Host("HDD/USER"), "Places.lay");
    // The provider reads the application's ini file: its receiver is a pty.
    std::filesystem::create_directories(root.Host("HDD/App/Trekmoor"));
    std::ofstream(root.Host("HDD/App/Trekmoor/WinCE.ini")) << "[LDP]\nCOM=COM6:\n";
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) == 0) ce::serial_map_port(u"COM6:", name);
  }
  ~DefaultTable() override {
    ovnCManager::Terminate(&manager);
    ce::serial_map_port(u"COM6:", "");
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    g_pComponentTable = nullptr;
    ovnSetStandInObserver(nullptr);
  }
  template <typename T>
  T* At(int index) {
    return static_cast<T*>(table[index].m_pComponent);
  }
  std::vector<uint8_t> FileValue(uint32_t id) {
    ovnCSavedSettingsUtility u(u"\\HDD\\USER\\Settings.dat", true);
    u.Load();
    ovnDataBlob* v = nullptr;
    u.GetValue(id, &v);
    return v != nullptr && v->m_pValue != nullptr
               ? std::vector<uint8_t>(v->m_pValue, v->m_pValue + v->m_nLength)
               : std::vector<uint8_t>{};
  }
  void Store(uint32_t id, uint8_t byte) {
    CSavedSettingData data(id, 1);
    data.SetValue(&byte, 1);
    ASSERT_EQ(0, ovnCManager::DoAction(id, &data));
  }

  sstest::DeviceRoot root;
  Manager manager;
  ovnComponentEntry_t table[OVN_DEFAULT_TABLE_SIZE] = {};
  int master = -1, slave = -1;
};

TEST_F(DefaultTable, EngineStartsRoutesSuspendsResumesAndStopsInTableOrder) {
  auto* ss = new JournalledSavedSettings();
  ASSERT_EQ(0, ovnFillDefaultComponentTable(table, ss));
  g_pComponentTable = table;
  ASSERT_EQ(0, ovnCManager::Initialize(&manager, u"\\HDD\\WinCE.ini"));
  // Every component is the real one (no stand-in reports).
  EXPECT_EQ((std::vector<std::string>{"init:0d"}), Matching("init:"));
  auto* ldp = dynamic_cast<ovnCLdpCom*>(table[1].m_pComponent);
  ASSERT_NE(nullptr, ldp);
  EXPECT_EQ(std::u16string(u"COM6:"), std::u16string(ldp->GetComConfig().m_wszPort));
  // The platform opened the store named in the ini file.
  ASSERT_NE(nullptr, manager.m_Uds.GetMaster());
  EXPECT_TRUE(manager.m_Uds.GetMaster()->IsOpened());

  struct Route {
    const char* legend;
    ovnDataID_t id;
    int index;  // -1: no receiver
  } routes[] = {
      {"location data", 0x02000003, 1},         {"nav info action", 0x04001001, 2},
      {"guidance action", 0x03000053, 3},       {"alarm data", 0x07000001, 4},
      {"NMEA sentence", 0x14000002, 5},         {"route data", 0x05000001, -1},
      {"server configuration", 0x0C000001, -1}, {"route and trip data", 0x0E000007, -1},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(r.index < 0 ? nullptr : table[r.index].m_pComponent, ovnCManager::GetComponent(r.id));
    ovnCData<ovnTripData_t> request(r.id);
    EXPECT_EQ(r.index < 0 ? -1 : 0, ovnCManager::DoAction(r.id, &request));
    auto* standIn =
        r.index >= 0 ? dynamic_cast<ovnCStandInComponent*>(table[r.index].m_pComponent) : nullptr;
    if (standIn != nullptr) {
      EXPECT_EQ(std::vector<ovnDataID_t>{r.id}, standIn->GetActions());
    }
  }
  EXPECT_EQ(ss, ovnCManager::GetComponent(SS_LANGUAGE_ID));
  // A waypoint action carrying another ID still reaches guidance, which
  // goes by the object's own ID.
  ovnCData<ovnTripData_t> waypoint(ACTIVE_WAYPOINT);
  EXPECT_EQ(0, ovnCManager::DoAction(GUIDANCE_WAYPOINT_ID, &waypoint));
  EXPECT_NE(nullptr, dynamic_cast<ovnCGuidanceComponent*>(table[3].m_pComponent));
  // Published IDs are authorised through the engine as well.
  EXPECT_EQ(0, ovnCManager::DataReady(NMEA_GGA_DATA_ID));
  EXPECT_EQ(-1, ovnCManager::DataReady(ROUTE_LIST_DATA_ID));
  Store(0x0D000201, 7);
  ASSERT_TRUE(WaitFor([&] { return FileValue(0x0D000201) == std::vector<uint8_t>{7}; }));

  ASSERT_EQ(0, ovnCManager::SuspendAll());
  EXPECT_EQ((std::vector<std::string>{"suspend:0d"}), Matching("suspend:"));
  ASSERT_EQ(0, ovnCManager::ResumeAll());
  // The saved-settings thread serves requests again after the resume.
  Store(0x0D000201, 8);
  ASSERT_TRUE(WaitFor([&] { return FileValue(0x0D000201) == std::vector<uint8_t>{8}; }));

  ASSERT_EQ(0, ovnCManager::Terminate(&manager));
  EXPECT_EQ((std::vector<std::string>{"delete:0d"}), Matching("delete:"));
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ("platform:terminate", g_journal.back());
  }
  for (const ovnComponentEntry_t& e : table) EXPECT_EQ(nullptr, e.m_pComponent);
  EXPECT_EQ(nullptr, manager.m_Uds.GetMaster());
}

}  // namespace
