// The Maps screen as a user meets it: the main window runs the GUI engine
// on its own thread with the application's image pack, the screen lists
// map images written under "\HDD\maps" and on the card, and scripted keys
// and taps switch maps, open the options pop-up and save; the rows' marks,
// the texts drawn, the engine's list and the saved selection are checked,
// and PNG snapshots are written.
#include "mapscreens/mapsscreen.h"
#include "appcontrols/brenloalarms.h"
#include "mapscreens/mapdetailsscreen.h"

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
#include "brenlo/screenstage.h"
#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "mapfixture.h"
#include "mapscreens/cardevents.h"
#include "mapscreens/mapimagemanager.h"
#include "mapscreens/mapselection.h"
#include "navcommon/navtexts.h"
#include "navcommon/position.h"
#include "navcommon/savedsetting.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "ui/guiengine.h"

namespace {

using Paths = std::vector<std::string>;
constexpr UINT kOpenMaps = WM_APP + 1;
constexpr UINT kReturn = WM_APP + 2;  // the screen becomes current again
constexpr UINT kOpenDetails = WM_APP + 3;
constexpr UINT kAskFix = WM_APP + 4;
int32_t g_fixAnswer = -1;
constexpr int kTop = 23;

CMapsScreen* g_screen = nullptr;
CMapDetailsScreen* g_details = nullptr;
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
      case kOpenDetails: {
        g_host = new Host();
        sm->Kit()->Presentation().Add(g_host);
        g_details = new CMapDetailsScreen(kMapDetailsClass, {0, 0, 239, 296}, nullptr, nullptr);
        g_host->Add(g_details);
        g_details->Initialize();
        return 0;
      }
      case kAskFix: g_fixAnswer = RequireFixOrAskDate(); return 0;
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
    RegisterMapDetailsTexts();
    RegisterNavCommonTexts();
    UseMapFolder(u"\\HDD\\maps\\world.mgi", &m_saved);
    m_engine.Start(false);
    Maps().Reset();
    Maps().Init();
    Maps().SetEngineLoader([this](const Paths& paths) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_loads.push_back(paths);
    });
    g_results.clear();
    screentest::PlaceAppPack();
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
      g_details = nullptr;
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
    // Alarm glue a case made goes before its engine.
    CBrenloAlarms::Destroy();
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
    return screentest::Host::Has(texts, t);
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

namespace {

// A map whose file cannot be used (status 3), as a detail map.
class UnusableMap : public CMapPresentation {
 public:
  std::u16string GetDisplayName() const override { return u"Gone"; }
  int32_t GetStatus() const override { return 3; }
  int32_t GetType() const override { return kMapTypeDetail; }
};

// Screen rows: the list's client top and the heights of headings and rows.
constexpr int kListTop = kTop + 36;
int RowY(int headingsAbove, int rowsAbove) {
  return kListTop + 21 * headingsAbove + 26 * rowsAbove + 10;
}
// The options pop-up, centred: items 10, 11 (and 12) below its 20-pixel
// header, a 10-pixel bottom.
int ItemY(int item, int items = 2) {
  const int height = 20 + 30 * items + 10;
  return kTop + (297 - height) / 2 + 20 + 30 * (item - 10) + 15;
}
std::string Tap(int x, int y) {
  return "tap " + std::to_string(x) + " " + std::to_string(y) + "; idle; ";
}

TEST_F(MapsScreen, TheOptionsMenuOffersWhatTheSelectedMapAllows) {
  WriteMaps();
  Open();
  Drawn();
  Keys({VK_MENU});  // on Europe, not enabled
  Script("snap mapscreens_maps_menu");
  auto texts = Drawn();
  EXPECT_TRUE(Has(texts, u"Map Details"));
  EXPECT_TRUE(Has(texts, u"Enable Map"));
  EXPECT_FALSE(Has(texts, u"Disable Detail Maps"));  // no other map is enabled
  Script(Tap(120, ItemY(11)));  // item 11 switches Europe on and closes the menu
  EXPECT_EQ(Rows()[1], "Europe:2*");
  EXPECT_EQ(g_screen->Find(kMapItemDetails), nullptr);

  Keys({VK_DOWN, VK_DOWN, VK_RETURN, VK_MENU});  // Town on, then the menu on it
  texts = Drawn();
  EXPECT_TRUE(Has(texts, u"Disable Map"));
  EXPECT_TRUE(Has(texts, u"Disable Detail Maps"));
  Script("snap mapscreens_maps_options");
  Keys({VK_UP});  // from the first item round to the last
  Script("key 13; idle");
  EXPECT_EQ(Rows()[1], "Europe:2");  // background maps stay
  EXPECT_EQ(Rows()[4], "Town:0*");
  EXPECT_EQ(g_screen->Find(kMapItemDisableDetail), nullptr);

  // "Map Details" hands the map over and asks for the details screen.
  Keys({VK_MENU});
  Script(Tap(120, ItemY(10)));
  EXPECT_EQ(g_results, std::vector<SHORT>{kMapsResultDetails});
  const MapPresentationPtr handed = AnyCastMapPresentation(SelectionSlot::Instance().Copy());
  ASSERT_NE(handed, nullptr);
  EXPECT_EQ(handed->GetDisplayName(), u"Town");
  SelectionSlot::Instance().Clear();
}

TEST_F(MapsScreen, AnUnusableMapKeepsItsMarkAndCannotBeSwitched) {
  Detail("\\HDD\\maps\\town.imi", "Town");
  Maps().Enable(std::make_shared<UnusableMap>());
  Open();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"[DETAIL MAPS]", "Gone:3*", "Town:0"}));
  Keys({VK_RETURN});
  EXPECT_EQ(Rows()[1], "Gone:3*");
  Drawn();
  Keys({VK_MENU});
  EXPECT_TRUE(Has(Drawn(), u"Disable Map"));  // the entry is selected: it is enabled
  Script(Tap(120, ItemY(11)));                // disabled: no signal
  EXPECT_EQ(Rows()[1], "Gone:3*");
  Keys({VK_ESCAPE});
}

TEST_F(MapsScreen, TapsSwitchTheSelectedRowOnlyAndHeadingsDoNothing) {
  WriteMaps();
  Open();
  Script(Tap(120, RowY(0, 0)));  // the heading: nothing switched
  EXPECT_EQ(Rows()[1].substr(0, 8), "Europe:0");
  Script(Tap(120, RowY(1, 1)));  // World: only selected
  EXPECT_EQ(Rows()[2], "World:0*");
  Script(Tap(120, RowY(1, 1)));  // the selected row: switched
  EXPECT_EQ(Rows()[2], "World:2*");
}

TEST_F(MapsScreen, SaveAppliesTheChoiceReloadsAndKeepsIt) {
  WriteMaps();
  Open();
  Keys({VK_DOWN, VK_RETURN, VK_DOWN, VK_RETURN});  // World and Town
  Script(Tap(170, kTop + 276));
  const auto loads = Loads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0], (Paths{"\\HDD\\maps\\world.mgi", "\\HDD\\maps\\town.imi"}));
  EXPECT_EQ(Maps().GetEnabled().Count(), 2u);
  // The choice is in the saved settings (the store reaches them on the
  // component's thread).
  ASSERT_TRUE(navtest::WaitFor([] {
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    const bool ok = ReadSavedSettingBytes(SS_MAP_SELECTION_ID, &bytes, &n, 0);
    delete[] bytes;
    return ok;
  }));
}

TEST_F(MapsScreen, WithoutMapsTheScreenSaysSoAndSaveChangesNothing) {
  Open();
  EXPECT_EQ(g_screen->List(), nullptr);
  ASSERT_NE(g_screen->NoMapsText(), nullptr);
  EXPECT_TRUE(Has(Drawn(), u"No Maps Available"));
  EXPECT_EQ(m_kit->Presentation().CurrentThing(), g_screen->Find(kMapsSave));
  Script("snap mapscreens_maps_none");
  Script(Tap(170, kTop + 276));
  EXPECT_TRUE(Loads().empty());
}

TEST_F(MapsScreen, TheListFollowsTheCardOutAndIn) {
  Detail("\\HDD\\maps\\town.imi", "Town");
  Raster("\\SDMMC\\sat.rmp", "Acme", "Sat");
  Open();
  EXPECT_EQ(Rows().size(), 4u);
  const auto card = m_root.path() / "SDMMC";
  const auto away = m_root.path() / "card-out";
  std::filesystem::rename(card, away);
  PostMessageW(m_window, CardRemovedMessage(), 0, 0);
  Script("idle");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"[DETAIL MAPS]", "Town:0*"}));
  std::filesystem::rename(away, card);
  PostMessageW(m_window, CardInsertedMessage(), 0, 0);
  Script("idle");
  EXPECT_EQ(Rows().size(), 4u);

  // With the internal maps gone too, the card's removal leaves no map.
  std::filesystem::remove(m_root.path() / "HDD" / "maps" / "town.imi");
  std::filesystem::rename(card, away);
  PostMessageW(m_window, CardRemovedMessage(), 0, 0);
  Script("idle");
  EXPECT_EQ(g_screen->List(), nullptr);
  EXPECT_NE(g_screen->NoMapsText(), nullptr);
  std::filesystem::rename(away, card);
  PostMessageW(m_window, CardInsertedMessage(), 0, 0);
  Script("idle");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"[Acme]", "Sat:0*"}));
}

TEST_F(MapsScreen, ADeletedMapLeavesTheListAndEscapeThenReloads) {
  Detail("\\HDD\\maps\\town.imi", "Town");
  Raster("\\SDMMC\\sat.rmp", "Acme", "Sat");
  Open();
  Keys({VK_ESCAPE});
  EXPECT_TRUE(Loads().empty());  // nothing deleted: no reload
  // The details screen deleted Town (the only detail map) and hands it back.
  const MapPresentationPtr town = g_screen->Groups().GroupAt(0).entries.PresentationAt(0);
  ASSERT_NE(town, nullptr);
  SelectionSlot::Instance().Set(MakeMapPresentationAny(town));
  g_mapDeleted = true;
  PostMessageW(m_window, kReturn, 0, 0);
  Script("idle");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"[Acme]", "Sat:0*"}));
  EXPECT_FALSE(SelectionSlot::Instance().Copy().has_value());
  Keys({VK_ESCAPE});
  EXPECT_EQ(Loads().size(), 1u);
}

}  // namespace

namespace {

TEST(MapDetails, BothScreensJoinTheControlFactory) { EXPECT_TRUE(JoinMapScreenClasses()); }

TEST(MapDetails, TheFileValueSaysWhereTheFileLies) {
  RegisterMapDetailsTexts();
  struct Case {
    const char16_t* path;
    const char16_t* shown;
  } cases[] = {{u"\\HDD\\maps\\a.mgi", u"(Internal) a.mgi"},
               {u"\\SDMMC\\b.imi", u"(SD Card) b.imi"},
               {u"\\hdd\\c.imi", u"() c.imi"},  // the prefix is matched in its case
               {u"plain.img", u"() plain.img"}};
  for (const Case& c : cases)
    EXPECT_EQ(CMapDetailsScreen::FormatLocation(c.path), c.shown) << ce::to_utf8(c.path);
}

// Three tiles of one image map: the arrows step round, and deleting the
// last one shows the one before; the question's No changes nothing.
TEST_F(MapsScreen, DetailsStepThroughTheImagesAndDeleteTheShownOne) {
  // The first tile has a logo: a red 8 x 8 PNG.
  static const uint8_t kLogo[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
      0x52, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02, 0x00, 0x00, 0x00, 0x4B,
      0x6D, 0x29, 0xDC, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
      0xCF, 0xC0, 0x80, 0x15, 0x61, 0x17, 0x1D, 0xB4, 0x12, 0x00, 0x28, 0xFF, 0x3F, 0xC1, 0x6E,
      0xEC, 0xDF, 0x61, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  Write("\\SDMMC\\a1.rmp",
        {maptest::Description("MAP_COUNT=1\nPRODUCT=Sat\nPROVIDER=Acme\nIMG_NAME=Lakeside\n"
                              "BRAND_LOGO_LOCATION=brand.png\n"),
         {"brand.png", kxtest::Bytes(std::begin(kLogo), std::end(kLogo))}});
  for (const char* p : {"\\SDMMC\\a2.rmp", "\\SDMMC\\a3.rmp"}) Raster(p, "Acme", "Sat");
  const MapPresentationList all = Maps().ScanAvailable();
  ASSERT_EQ(all.Count(), 1u);
  ASSERT_EQ(all.PresentationAt(0)->GetImageCount(), 3);
  SelectionSlot::Instance().Set(MakeMapPresentationAny(all.PresentationAt(0)));
  PostMessageW(m_window, kOpenDetails, 0, 0);
  Script("idle");
  ASSERT_NE(g_details, nullptr);
  EXPECT_FALSE(SelectionSlot::Instance().Copy().has_value());  // taken
  const auto first = Drawn();
  EXPECT_TRUE(Has(first, u"(SD Card) a1.rmp"));
  EXPECT_TRUE(Has(first, u"Acme"));
  EXPECT_TRUE(Has(first, u"Lakeside"));                                                 // the title
  EXPECT_EQ(ce::screen_host().frame_buffer().pixel(8, kTop + 48), PegRgb(0xFF, 0, 0));  // the logo
  Script("snap mapscreens_details");
  const std::string next = Tap(220, kTop + 24), previous = Tap(22, kTop + 24);
  Script(next);
  EXPECT_EQ(g_details->Index(), 1u);
  Script(next + next);
  EXPECT_EQ(g_details->Index(), 0u);  // round from the last
  Script(previous);
  EXPECT_EQ(g_details->Index(), 2u);
  const std::string remove = Tap(60, kTop + 276);
  Script(remove + "key 0x1B; idle");  // No
  EXPECT_EQ(g_details->Presentation()->GetImageCount(), 3);
  Drawn();
  Script(remove);
  const std::u16string name = g_details->Presentation()->GetImage(2)->GetImageName();
  EXPECT_TRUE(Has(Drawn(), u"Delete " + name + u" map?"));
  Script(Tap(160, kTop + 220));  // Yes
  EXPECT_EQ(g_details->Presentation()->GetImageCount(), 2);
  EXPECT_EQ(g_details->Index(), 1u);
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC\\a3.rmp"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(Loads().empty());  // not enabled: no reload
  EXPECT_TRUE(g_results.empty());
}

// The only image of an enabled map, read-only: the engine lets go of every
// map first (once), the file goes, the emptied map goes back through the
// slot and the screen ends with result 4.
TEST_F(MapsScreen, DeletingTheLastImageOfAnEnabledMapEndsTheDetails) {
  Detail("\\HDD\\maps\\town.imi", "Town");
  Write("\\HDD\\maps\\empty.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=Empty\r\n")}});
  ASSERT_TRUE(SetFileAttributesW(u"\\HDD\\maps\\town.imi", FILE_ATTRIBUTE_READONLY));
  const MapPresentationPtr town = Maps().ScanAvailable().PresentationAt(0);
  ASSERT_NE(town, nullptr);
  Maps().Enable(town);
  g_mapDeleted = false;
  SelectionSlot::Instance().Set(MakeMapPresentationAny(town));
  PostMessageW(m_window, kOpenDetails, 0, 0);
  Script("idle");
  ASSERT_NE(g_details, nullptr);
  EXPECT_EQ(g_details->Find(kDetailsNext), nullptr);  // one image: no arrows
  EXPECT_EQ(g_details->Find(kDetailsPrevious), nullptr);
  EXPECT_TRUE(Has(Drawn(), u"(Internal) town.imi"));
  Script(Tap(60, kTop + 276) + Tap(160, kTop + 220));
  EXPECT_EQ(GetFileAttributesW(u"\\HDD\\maps\\town.imi"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Loads(), (std::vector<Paths>{{"\\HDD\\maps\\empty.mgi"}}));
  EXPECT_TRUE(g_mapDeleted);
  EXPECT_FALSE(Maps().IsEnabled(town));
  EXPECT_EQ(AnyCastMapPresentation(SelectionSlot::Instance().Copy()), town);
  EXPECT_EQ(g_results, std::vector<SHORT>{kDetailsResultEmpty});
  SelectionSlot::Instance().Clear();
  g_mapDeleted = false;
}

}  // namespace

namespace {

// Found when the screen was built: a presentation without an image in the
// slot (its files went meanwhile) read image 0 of nothing; the screen now
// hands it back and ends with result 4 at once.
TEST_F(MapsScreen, DetailsOfAMapWithoutImagesEndAtOnce) {
  const auto empty = std::make_shared<CMapPresentation>();
  SelectionSlot::Instance().Set(MakeMapPresentationAny(empty));
  PostMessageW(m_window, kOpenDetails, 0, 0);
  Script("idle");
  EXPECT_EQ(g_results, std::vector<SHORT>{kDetailsResultEmpty});
  EXPECT_EQ(AnyCastMapPresentation(SelectionSlot::Instance().Copy()), empty);
  SelectionSlot::Instance().Clear();
}

}  // namespace

namespace {

// Without a fix the user is told to pick today's date (and the caller asks
// for it); with one nothing is shown.
TEST_F(MapsScreen, WithoutAFixTheUserIsAskedForTheDate) {
  Open();  // a screen under the notice
  PositionCache().Store(ovnPositionData_t{});
  Drawn();
  PostMessageW(m_window, kAskFix, 0, 0);
  Script("idle");
  EXPECT_TRUE(Has(Drawn(), u"No GPS Fix Available."));
  Script(Tap(126, kTop + 220));  // its one button
  EXPECT_EQ(g_fixAnswer, 1);
  ovnPositionData_t fixed;
  fixed.m_nFixState = OVN_FIX_STATE_VALID;
  PositionCache().Store(fixed);
  ovnPositionData_t seen;
  ASSERT_EQ(GetCachedPosition(&seen), 0);
  ASSERT_EQ(seen.m_nFixState, OVN_FIX_STATE_VALID);
  g_fixAnswer = -1;
  Drawn();
  PostMessageW(m_window, kAskFix, 0, 0);
  Script("idle");
  EXPECT_EQ(g_fixAnswer, 0);
  EXPECT_FALSE(Has(Drawn(), u"No GPS Fix"));
  PositionCache().Store(ovnPositionData_t{});
}

}  // namespace

namespace {

// Up from the first map goes over the heading to the Save button; coming
// back into the list from a button selects its last row.
TEST_F(MapsScreen, FocusLeavesUpwardsToSaveAndComesBackAtTheLastRow) {
  WriteMaps();
  Open();
  Keys({VK_UP});
  EXPECT_EQ(m_kit->Presentation().CurrentThing(), g_screen->Find(kMapsSave));
  Keys({VK_UP});
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows.back(), "Free:0*");
}

}  // namespace
