// The Maps screen as a user meets it: the main window runs the GUI engine
// on its own thread with the application's image pack, the screen lists
// map images written under "\HDD\maps" and on the card, and scripted keys
// and taps switch maps, open the options pop-up and save; the rows' marks,
// the texts drawn, the engine's list and the saved selection are checked,
// and PNG snapshots are written.
#include "mapscreens/mapsscreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../navcommon/tests/navengine.h"
#include "brenlo/brenloexception.h"
#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "mapfixture.h"
#include "mapscreens/cardevents.h"
#include "mapscreens/mapimagemanager.h"
#include "mapscreens/mapselection.h"
#include "navcommon/savedsetting.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "ui/guiengine.h"

namespace {

using Paths = std::vector<std::string>;
constexpr UINT kOpenMaps = WM_APP + 1;
constexpr UINT kReturn = WM_APP + 2;  // the screen becomes current again
constexpr int kTop = 23;

bool PlaceAppPack(std::string* why) {
  const char* system = std::getenv("TREK_SYSTEM_DIR");
  std::ifstream in(std::string(system ? system : ".") + "/images.bin", std::ios::binary);
  if (!in) {
    *why = "images.bin was not written by the build";
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  CreateDirectoryW(u"\\hdd", nullptr);
  CreateDirectoryW(u"\\hdd\\app", nullptr);
  std::string host;
  if (!ce::resolve_device_path("\\hdd\\app\\images.bin", host)) return false;
  std::ofstream out(host, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

CMapsScreen* g_screen = nullptr;
std::vector<SHORT> g_results;  // navigation results the screen reported

// The screen's parent: keeps the results the screen reports.
class Host : public PegWindow {
 public:
  Host() : PegWindow({0, 0, 239, 296}, kPegFrameNone) {}
  int Message(const PegMessage& m) override {
    if (m.type == 0x4005) g_results.push_back(m.param);
    return PegWindow::Message(m);
  }
};
Host* g_host = nullptr;

LRESULT MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
  if (sm && sm->Kit()) {
    if (DispatchCardMessage(m)) return 0;
    const auto data = static_cast<uint32_t>(lp);
    switch (m) {
      case WM_LBUTTONDOWN: sm->HandleInput(kUiLeftDown, 0, data); return 0;
      case WM_LBUTTONUP: sm->HandleInput(kUiLeftUp, 0, data); return 0;
      case WM_KEYDOWN:
      case WM_KEYUP: {
        // The main window's key table: escape 3, enter 2, the arrows, the
        // menu key 0x1E.
        const uint32_t key = wp == VK_ESCAPE   ? 3
                             : wp == VK_RETURN ? 2
                             : wp == VK_DOWN   ? 21
                             : wp == VK_UP     ? 19
                             : wp == VK_MENU   ? 0x1E
                                               : 99;
        sm->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, key, 1);
        return 0;
      }
      case kOpenMaps: {
        PegPresentationManager& pm = sm->Kit()->Presentation();
        g_host = new Host();
        pm.Add(g_host);
        g_screen = new CMapsScreen(kMapsScreenClass, {0, 0, 239, 296}, nullptr, nullptr);
        g_host->Add(g_screen);
        if (!g_screen->Initialize()) {
          delete g_host->Remove(g_screen);
          g_screen = nullptr;
          return 0;
        }
        if (g_screen->List() && g_screen->List()->Count() > 1)
          pm.SetCurrentThing(g_screen->List()->Item(1));
        return 0;
      }
      case kReturn: {
        PegMessage back(kPegMsgCurrent, g_screen);
        g_screen->Message(back);
        return 0;
      }
      case WM_CLOSE: sm->HandleInput(kUiClose, 0, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(w, m, wp, lp);
}

class MapsScreen : public maptest::MapFiles {
 protected:
  void SetUp() override {
    RegisterMapsScreenTexts();
    AppPaths& p = *AppPaths::Instance();
    m_saved = p;
    p.mapData = "\\HDD\\maps\\";
    p.baseMapName = u"\\HDD\\maps\\world.mgi";
    p.emptyMapName = u"\\HDD\\maps\\empty.mgi";
    std::filesystem::create_directories(m_root.path() / "SDMMC");
    std::filesystem::create_directories(m_root.path() / "HDD" / "maps");
    m_engine.Start(false);
    Maps().Reset();
    Maps().Init();
    Maps().SetEngineLoader([this](const Paths& paths) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_loads.push_back(paths);
    });
    g_results.clear();
    std::string why;
    ASSERT_TRUE(PlaceAppPack(&why)) << why;
    std::promise<HWND> ready;
    m_ui = std::thread([this, &ready] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = MainProc;
      wc.lpszClassName = u"MapsMain";
      RegisterClassW(&wc);
      HWND w = CreateWindowExW(0, u"MapsMain", u"", 0, 0, kTop, 240, 297, nullptr, nullptr, nullptr,
                               nullptr);
      CGuiEngine* e = CGuiEngine::Instance();
      e->Init(w, 1, 0, 240, 297, 3, 300000);
      e->AddResources(&m_app);
      e->LoadImagePack(u"images.bin", u"");
      e->SetUp(false);
      m_kit = e->GetScreenManager()->Kit();
      ready.set_value(w);
      e->SetUp(true);
      g_screen = nullptr;
      g_host = nullptr;
      e->Shutdown();
      CGuiEngine::Destroy();
      DestroyWindow(w);
    });
    m_window = ready.get_future().get();
  }
  void TearDown() override {
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_ui.join();
    PegResetResources();
    Maps().SetEngineLoader(nullptr);
    Maps().Reset();
    m_engine.Stop();
    *AppPaths::Instance() = m_saved;
  }
  static CMapImageManager& Maps() { return CMapImageManager::Instance(); }
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(ce::run_ui_script(text, &error)) << error;
  }
  void Open() {
    PostMessageW(m_window, kOpenMaps, 0, 0);
    Script("idle");
    ASSERT_NE(g_screen, nullptr);
  }
  // Keys by their virtual-key codes, each followed by an idle.
  void Keys(const std::vector<int>& vks) {
    std::string s;
    for (int vk : vks) s += "key " + std::to_string(vk) + "; idle; ";
    Script(s);
  }
  // The list as "text:state" per map row, "[text]" per heading; the
  // selected row starred. Read while the UI thread waits for input.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    MapListBox* list = g_screen ? g_screen->List() : nullptr;
    if (list == nullptr) return out;
    for (int i = 0; i < list->Count(); ++i) {
      auto* prompt = dynamic_cast<PegPrompt*>(list->Item(i));
      std::string text = ce::to_utf8(reinterpret_cast<const char16_t*>(prompt->DataGet()));
      if (auto* row = dynamic_cast<MapListRow*>(prompt))
        text += ":" + std::to_string(row->RowState());
      else
        text = "[" + text + "]";
      if (i == list->Selected()) text += "*";
      out.push_back(text);
    }
    return out;
  }
  std::vector<std::u16string> Drawn() {
    std::vector<std::u16string> out;
    for (const PegTextRecord& r : m_kit->Screen().TextJournal()) out.push_back(r.text);
    m_kit->Screen().ClearJournal();
    return out;
  }
  static bool Has(const std::vector<std::u16string>& texts, const std::u16string& t) {
    for (const auto& x : texts)
      if (x.find(t) != std::u16string::npos) return true;
    return false;
  }
  std::vector<Paths> Loads() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loads;
  }
  // A little of every kind: two base maps, a detail map, a marine map, an
  // image map of a provider and one without.
  void WriteMaps() {
    Write("\\HDD\\maps\\world.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=World\r\n")}});
    Write("\\HDD\\maps\\europe.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=Europe\r\n")}});
    Detail("\\HDD\\maps\\town.imi", "Town");
    Write("\\HDD\\maps\\lake.imi",
          {{"lay_info.ini", maptest::Text("MAP_NAME=Lake\r\nMAP_TYPE=NAV_MARINE\r\n")}});
    Raster("\\SDMMC\\sat.rmp", "Acme", "Sat");
    Raster("\\SDMMC\\free.rmp", "", "Free");
  }

  // The host clock: the settings component's shut-down sleeps on it.
  navtest::Engine m_engine;
  AppPaths m_saved;
  PegResourceRecord m_app;
  std::thread m_ui;
  HWND m_window = nullptr;
  PegKit* m_kit = nullptr;
  std::mutex m_lock;
  std::vector<Paths> m_loads;
};

TEST_F(MapsScreen, ListsTheMapsUnderTheirHeadings) {
  WriteMaps();
  Open();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"[BACKGROUND MAPS]", "Europe:0*", "World:0",
                                              "[DETAIL MAPS]", "Town:0", "[MARINE MAPS]", "Lake:0",
                                              "[Acme]", "Sat:0", "[IMAGE MAPS]", "Free:0"}));
  EXPECT_TRUE(Has(Drawn(), u"Maps"));
  Script("snap mapscreens_maps_list");
}

// Enter switches the selected map; the groups' rules switch others off: one
// background map, one detail or marine map and no image map beside it, one
// provider's image map, while the maps without a provider go with anything.
TEST_F(MapsScreen, EnterSwitchesMapsUnderTheExclusionRules) {
  WriteMaps();
  Open();
  const int kEnter = VK_RETURN, kDown = VK_DOWN;
  Keys({kEnter, kDown, kEnter});  // Europe, then World
  EXPECT_EQ(Rows()[1], "Europe:0");
  EXPECT_EQ(Rows()[2], "World:2*");
  Keys({kDown, kEnter});  // past the heading to Town
  EXPECT_EQ(Rows()[4], "Town:2*");
  Keys({kDown, kEnter});  // Lake: Town goes off
  EXPECT_EQ(Rows()[4], "Town:0");
  EXPECT_EQ(Rows()[6], "Lake:2*");
  Keys({kDown, kEnter, kDown, kEnter});  // Sat: Lake goes off; Free joins Sat
  EXPECT_EQ(Rows(), (std::vector<std::string>{"[BACKGROUND MAPS]", "Europe:0", "World:2",
                                              "[DETAIL MAPS]", "Town:0", "[MARINE MAPS]", "Lake:0",
                                              "[Acme]", "Sat:2", "[IMAGE MAPS]", "Free:2*"}));
  Script("snap mapscreens_maps_choice");
  Keys({VK_UP, VK_UP, kEnter});  // back over the headings to Lake: every image map goes off
  EXPECT_EQ(Rows()[6], "Lake:2*");
  EXPECT_EQ(Rows()[8], "Sat:0");
  EXPECT_EQ(Rows()[10], "Free:0");
  Keys({kEnter});  // and Lake off again: a group may end with none
  EXPECT_EQ(Rows()[6], "Lake:0*");
  // Nothing applied without Save.
  EXPECT_TRUE(Loads().empty());
  EXPECT_EQ(Maps().GetEnabled().Count(), 0u);
}

}  // namespace
