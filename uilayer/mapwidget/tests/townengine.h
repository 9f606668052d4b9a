// What the map widget's tests and benchmark share: the demo device written
// to a temporary folder, the engine started from its WinCE.ini as the
// device program starts it (the receiver's port on a pty), and the loaded
// town as the widget's map database (the town's bounds stand for the
// second image's).
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ce/files.h"
#include "ce/serial.h"
#include "kx/catalog/catalog.h"
#include "kx/maps/dbengine.h"
#include "kx/maps/mapset.h"
#include "kx/mapview/mapset_view_engine.h"
#include "ovndefaulttable.h"
#include "ovnholdanemanager.h"
#include "ovnsavedsettings.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/town.h"
#include "ui/mapwidget.h"

namespace mwtest {

class TownDatabase final : public IMapWidgetDatabase, public kxIMapImages {
 public:
  explicit TownDatabase(kxCMapSet* set) : m_set(set), m_source(set) {}
  kxIMapViewSource* Source() override { return &m_source; }
  kxIMapImages* Images() override { return this; }
  bool SecondImageBounds(double* x1, double* y1, double* x2, double* y2) override {
    const trekdemo::Town& t = trekdemo::DemoTown();
    *x1 = t.west, *x2 = t.east, *y1 = -t.north, *y2 = -t.south;
    return true;
  }
  int32_t LayerCount() override {
    kxCMapCatalog* c = m_set->IsLoaded() ? m_set->Catalog() : nullptr;
    return c != nullptr ? c->LayerCount() : 0;
  }

 private:
  kxCMapSet* m_set;
  kxCMapSetViewSource m_source;
};

class TownEngine {
 public:
  TownEngine() = default;
  TownEngine(const TownEngine&) = delete;
  TownEngine& operator=(const TownEngine&) = delete;
  ~TownEngine() { Stop(); }

  // False with a message when the town could not be loaded. `prepare`
  // may change the written device before the engine starts.
  bool Start(const std::string& name, std::string* error,
             const std::function<bool(std::string*)>& prepare = {},
             const trekdemo::DemoDeviceOptions& device = {}) {
    m_dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    // The demo device becomes the device root; the one before comes back at
    // the stop, or a later fixture that puts the root back would make this
    // folder again after it went.
    m_savedRoot = ce::device_root();
    if (!trekdemo::WriteDemoDevice((m_dir / "device").string(), error, device)) return false;
    if (prepare && !prepare(error)) return false;
    termios raw{};
    cfmakeraw(&raw);
    char port[128] = {};
    if (openpty(&m_master, &m_slave, port, &raw, nullptr) != 0) {
      *error = "no pty";
      return false;
    }
    ce::serial_map_port(trekdemo::kReceiverPort, port);
    if (ovnFillDefaultComponentTable(m_table, new ovnCSavedSettings()) != 0) {
      *error = "no component table";
      return false;
    }
    g_pComponentTable = m_table;
    WCHAR ini[128] = {};
    for (size_t i = 0; trekdemo::kIniPath[i] != 0; ++i)
      ini[i] = static_cast<WCHAR>(trekdemo::kIniPath[i]);
    m_started = true;
    if (ovnCManager::Initialize(&m_manager, ini) != 0) {
      *error = "the engine did not start";
      return false;
    }
    kxCDbEngine* db = kxCDbEngine::Instance();
    if (db == nullptr || db->MapSet() == nullptr || !db->MapSet()->IsLoaded()) {
      *error = "the engine did not load the demo town";
      return false;
    }
    m_database = std::make_unique<TownDatabase>(db->MapSet());
    return true;
  }
  void Stop() {
    m_database.reset();
    if (m_started) ovnCManager::Terminate(&m_manager);
    m_started = false;
    g_pComponentTable = nullptr;
    ce::serial_map_port(trekdemo::kReceiverPort, "");
    if (m_master >= 0) ::close(m_master);
    if (m_slave >= 0) ::close(m_slave);
    m_master = m_slave = -1;
    if (!m_savedRoot.empty()) ce::set_device_root(m_savedRoot);
    m_savedRoot.clear();
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }
  TownDatabase* Database() const { return m_database.get(); }
  // The receiver's end of the port: NMEA written here reaches the engine.
  int ReceiverMaster() const { return m_master; }

 private:
  std::filesystem::path m_dir;
  std::string m_savedRoot;
  int m_master = -1, m_slave = -1;
  ovnComponentEntry_t m_table[OVN_DEFAULT_TABLE_SIZE] = {};
  ovnCHoldaneManager m_manager;
  bool m_started = false;
  std::unique_ptr<TownDatabase> m_database;
};

}  // namespace mwtest
