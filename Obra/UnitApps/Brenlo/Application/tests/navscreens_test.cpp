// The navigation screens in the program's own frame, as a user meets
// them: the main window procedure with the long-press watcher, the GUI
// engine on a UI thread, the application's layouts, flow map and control
// factory, the engine's saved settings and a location data provider that
// records its requests. Scripted keys and taps on the virtual clock; the
// kit's state, the texts drawn and snapshots are checked.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "appcontrols/brenloalarms.h"
#include "../../AppControls/navcommon/tests/navengine.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/applayouts.h"
#include "brenlo/appflowmap.h"
#include "brenlo/appsingletons.h"
#include "brenlo/mainwindow.h"
#include "brenlo/programscreens.h"
#include "brenlo/screencontroller.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "coords/sunmoon.h"
#include "kxtest/mapfiles.h"
#include "mapscreens/mapdetailsscreen.h"
#include "mapscreens/mapimage.h"
#include "mapscreens/mapcontrol.h"
#include "mapscreens/mapimagemanager.h"
#include "mapscreens/mapmodal.h"
#include "mapscreens/mappresentation.h"
#include "mapscreens/mapsetup.h"
#include "media/viewmenu.h"
#include "navcommon/dateselection.h"
#include "navcommon/displayformat.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "navcommon/selection.h"
#include "navscreens/daytimes.h"
#include "navscreens/infopagehost.h"
#include "navscreens/keyhold.h"
#include "navscreens/localinfo.h"
#include "navscreens/navmenus.h"
#include "navscreens/navscreentexts.h"
#include "navscreens/servicemenus.h"
#include "ovnerrorlog.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "settings/settingsmenu.h"
#include "standins/routemanager.h"
#include "ui/calendar.h"
#include "ui/guiengine.h"
#include "ui/layoutreader.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTop = 23;  // the main window's top on the screen
constexpr UINT kRunJob = WM_APP + 40;
constexpr UINT kOpen = WM_APP + 41;

std::function<void()>& Job() {
  static std::function<void()> job;
  return job;
}

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kRunJob) {
    std::function<void()> job = std::move(Job());
    if (job) job();
    return 0;
  }
  if (m == kOpen) {
    GetScreenController()->OpenScreen(static_cast<int>(wp), 0, nullptr);
    return 0;
  }
  return MainWindowProc(w, m, wp, lp);
}

void Script(const std::string& text) {
  std::string error;
  ASSERT_TRUE(ce::run_ui_script(text, &error)) << error;
}

// The application's image pack in the device's application folder.
void PlaceAppPack() {
  const char* system = std::getenv("TREK_SYSTEM_DIR");
  std::ifstream in(std::string(system ? system : ".") + "/images.bin", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::string host;
  ASSERT_TRUE(ce::resolve_device_path("\\hdd\\app\\images.bin", host));
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    ovnErrorLogForgetForTests();
    CreateDirectoryW(u"\\HDD", nullptr);
    CreateDirectoryW(u"\\HDD\\USER", nullptr);
    ovnErrorLogInit("\\HDD\\USER\\", 0);
    PlaceAppPack();
    m_engine.Start(true);
    CRouteManager::Instance()->CancelRoute();
    // The program's own classes and texts, as the program joins them.
    static bool joined = [] {
      JoinProgramScreens();
      return true;
    }();
    (void)joined;
  }
  // The UI starts once the test has set up what the screens read.
  void StartUi() {
    FillProgramLayouts(&m_tables);
    if (m_extraScreens) m_extraScreens(&m_tables);
    const ScreenDescriptor* root = nullptr;
    for (const LayoutScreenEntry& s : m_tables.screens)
      if (s.id == 23) root = s.descriptor;
    m_reader = std::make_unique<LayoutReader>(&m_tables, root);
    std::promise<HWND> ready;
    m_ui = std::thread([this, &ready] {
      RegisterMainWindowClass(nullptr, u"BrenloNav", Proc);
      HWND w = CreateMainWindow(nullptr, u"BrenloNav");
      CKeyHoldHandler::Instance().Init(w, 2000, 1002);
      CGuiEngine* e = CGuiEngine::Instance();
      e->Init(w, 1, 0, 240, 297, 3, 300000);
      e->AddResources(&m_resources);
      e->LoadImagePack(u"images.bin", u"");
      e->SetBackgroundBitmap(435);
      e->SetLayoutReader(m_reader.get());
      e->SetScreenFlowMap(&m_flow);
      e->SetControllerMaker(MakeScreenController);
      e->SetRootMaker(MakeAppRootWindow);
      e->AddFactory(&WidgetFactory::Instance());
      e->AddFactory(ControlFactory::Instance());
      e->SetUp(false);
      SetTimer(w, 1, 100, nullptr);
      m_kit = e->GetScreenManager()->Kit();
      ready.set_value(w);
      e->SetUp(true);
      KillTimer(w, 1);
      CKeyHoldHandler::Instance().StopTimer();
      e->Shutdown();
      CGuiEngine::Destroy();
      DestroyWindow(w);
    });
    m_window = ready.get_future().get();
    Script("idle");
  }
  void TearDown() override {
    if (m_ui.joinable()) {
      PostMessageW(m_window, WM_CLOSE, 0, 0);
      m_ui.join();
    }
    PegResetResources();
    // The engine's threads end on the host clock.
    ce::virtual_clock_disable();
    CRouteManager::Instance()->CancelRoute();
    // Alarm glue a case made goes before its engine.
    CBrenloAlarms::Destroy();
    m_engine.Stop();
  }
  void OnUi(std::function<void()> job) {
    Job() = std::move(job);
    PostMessageW(m_window, kRunJob, 0, 0);
    Script("idle");
  }
  void Open(int screen) {
    PostMessageW(m_window, kOpen, static_cast<WPARAM>(screen), 0);
    Script("idle; wait 200; idle");
  }
  std::vector<int> Stack() {
    std::vector<int> out;
    for (PegThing* s = m_kit->Presentation().First(); s; s = s->Next()) out.push_back(s->Id());
    return out;
  }
  int Focused() {
    PegThing* c = m_kit->Presentation().CurrentThing();
    return c ? c->Id() : -1;
  }
  PegThing* Child(WORD id) { return m_kit->Presentation().First()->Find(id, true); }
  std::u16string TextOf(WORD id) {
    auto* p = dynamic_cast<PegPrompt*>(Child(id));
    return p && p->DataGet() ? std::u16string(p->DataGet()) : std::u16string();
  }
  std::vector<std::u16string> Drawn() {
    std::vector<std::u16string> out;
    for (const PegTextRecord& r : m_kit->Screen().TextJournal()) out.push_back(r.text);
    m_kit->Screen().ClearJournal();
    return out;
  }
  static std::u16string Joined(const std::vector<std::u16string>& texts) {
    std::u16string out;
    for (const auto& t : texts) out += t;
    return out;
  }
  static bool Has(const std::vector<std::u16string>& texts, const std::u16string& t) {
    for (const auto& x : texts)
      if (x.find(t) != std::u16string::npos) return true;
    return false;
  }
  void Snap(const std::string& name) {
    const std::string dir = ce::system_dir() + "/../snapshots/navscreens";
    fs::create_directories(dir);
    auto pixels = ce::screen_host().frame_buffer().copy();
    ASSERT_TRUE(ce::write_png_565(dir + "/" + name + ".png", pixels.data(), ce::screen_width(),
                                  ce::screen_height()));
  }
  static void SetPosition(double lon, double lat) {
    ovnPositionData_t p;
    p.m_dLongitude = lon;
    p.m_dLatitude = lat;
    p.m_nFixState = 3;
    PositionCache().Store(p);
  }

  std::function<void(LayoutTables*)> m_extraScreens;
  cetest::TempDeviceRoot m_root{"appnavscreens"};
  ce::VirtualClockScope m_clock{1000};
  navtest::Engine m_engine;
  LayoutTables m_tables;
  std::unique_ptr<LayoutReader> m_reader;
  CAppScreenFlowMap m_flow{0};
  PegResourceRecord m_resources;
  std::thread m_ui;
  HWND m_window = nullptr;
  PegKit* m_kit = nullptr;
};

// ---- Suspend

// The shell's suspend notice while the pick map runs over a menu (here
// with no map to show): the pick ends without a choice, and the screens go
// back to the map.
TEST_F(Screens, ASuspendWithThePickMapOpenClosesBackToTheMap) {
  StartUi();
  SetPosition(-122.3, 47.6);
  Script("hold 0x12 2500; idle; wait 200; idle");
  ASSERT_EQ(Stack(), (std::vector<int>{1, 23}));
  int32_t picked = -1;
  OnUi([&picked] {
    int32_t out[2] = {0, 0};
    picked = PickPositionOnMap(out, nullptr, 0, nullptr, nullptr);
  });
  ASSERT_EQ(Stack().front(), kModalMapControlClass) << "the pick map runs";
  EXPECT_EQ(LiveMapControls(), 2);
  PostMessageW(m_window, 0xFBB, 0, 10);
  Script("idle; wait 200; idle");
  EXPECT_EQ(picked, kMapModalNone);
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
  EXPECT_EQ(LiveMapControls(), 1);
  // With the map alone the notice closes nothing.
  Script("hold 0x12 2500; idle; wait 200; idle");
  ASSERT_EQ(Stack(), (std::vector<int>{1, 23}));
  PostMessageW(m_window, 0xFBB, 0, 10);
  Script("idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 23}));
}

// ---- Long-press keys and man overboard

TEST_F(Screens, AShortEnterReachesTheScreenAtReleaseAndAHeldOneMarksManOverboard) {
  StartUi();
  SetPosition(-122.3, 47.6);
  Script("hold 0x12 2500; idle; wait 200; idle");
  ASSERT_EQ(Stack(), (std::vector<int>{1, 23}));
  // Held for a second: the screens have seen nothing yet.
  Script("key down 0x0D; wait 1000; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 23}));
  EXPECT_TRUE(CKeyHoldHandler::Instance().Armed());
  Script("key up 0x0D; idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{2, 23}));
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute());
  // Held past the hold period, with repeats; the unit moves meanwhile:
  // the point is where the key went down.
  Script("key down 0x0D; wait 500; key down 0x0D; idle");
  SetPosition(-122.1, 47.8);
  Script("wait 1700; key down 0x0D; key down 0x28; key up 0x28; key up 0x0D; idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
  const CRoute* route = CRouteManager::Instance()->ActiveRoute();
  ASSERT_NE(route, nullptr);
  ASSERT_EQ(route->Points().size(), 2u);
  for (const CRoutePoint& p : route->Points()) {
    EXPECT_EQ(p.kind, kRoutePointPosition);
    EXPECT_EQ(p.name, u"Man Over Board!");
    EXPECT_EQ(p.longitude, RoundToMapUnit(-122.3));
    EXPECT_EQ(p.latitude, RoundToMapUnit(47.6));
  }
  EXPECT_FALSE(CKeyHoldHandler::Instance().ActionFired());
}

TEST_F(Screens, TheHeldEntersCharacterArrivingAfterAnArrowTypedMeanwhileIsNotAnEnter) {
  // Held from the main menu until man overboard closed it. Then the window
  // procedure gets the messages in the order the queue may hand them over:
  // the character the held Enter's repeat made comes last. With the map
  // screen holding the keys again, an Enter made of it would open the
  // screen of the Enter key.
  StartUi();
  SetPosition(-122.3, 47.6);
  Script("hold 0x12 2500; idle; wait 200; idle");
  ASSERT_EQ(Stack(), (std::vector<int>{1, 23}));
  auto send = [this](UINT m, WPARAM wp) { Proc(m_window, m, wp, 1); };
  OnUi([&] {
    send(WM_KEYDOWN, VK_RETURN);
    send(WM_TIMER, 1002);  // the hold period ran out
  });
  Script("idle; wait 200; idle");
  ASSERT_EQ(Stack(), (std::vector<int>{23}));
  OnUi([&] {
    send(WM_KEYDOWN, VK_RETURN);
    send(WM_KEYDOWN, VK_DOWN);
    send(WM_KEYUP, VK_DOWN);
    send(WM_KEYUP, VK_RETURN);
    send(WM_CHAR, 13);
  });
  Script("idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
  const CRoute* route = CRouteManager::Instance()->ActiveRoute();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->Points().at(0).name, u"Man Over Board!");
}

TEST_F(Screens, HeldKeysCloseToTheMapOpenTheMenusAndTheShellAsksForTheSame) {
  StartUi();
  Script("hold 0x71 2500; idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{2, 23}));
  // Other keys pressed while Escape is held are dropped.
  Script("key down 0x1B; wait 500; key 0x26; wait 1700; key up 0x1B; idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
  Script("hold 0x70 2500; idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 23}));
  Script("hold 0x1B 2100; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
  // The shell: the menu, the go-to and man overboard at the position of
  // the request (not at the last Enter's).
  PostMessageW(m_window, kShellShortcutMessage, 30, kShellShortcutKind);
  Script("idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 23}));
  PostMessageW(m_window, kShellShortcutMessage, 31, kShellShortcutKind);
  Script("idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{2, 23}));
  SetPosition(10.5, 53.25);
  PostMessageW(m_window, kShellShortcutMessage, 2, kShellShortcutKind);
  Script("idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
  const CRoute* route = CRouteManager::Instance()->ActiveRoute();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->Points().at(0).longitude, RoundToMapUnit(10.5));
  EXPECT_EQ(route->Points().at(1).latitude, RoundToMapUnit(53.25));
  // Another kind of notice is not a shortcut.
  PostMessageW(m_window, kShellShortcutMessage, 30, 12);
  Script("idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
}

// ---- What the program registers for its screens

TEST_F(Screens, SettingsOpensWithItsFirstItemFocusedSoTheArrowsMoveIt) {
  StartUi();
  Open(35);
  ASSERT_EQ(Stack().front(), 35);
  EXPECT_EQ(Focused(), CSettingsMenu::kNavigation);

  Script("key 0x28; idle");
  EXPECT_EQ(Focused(), CSettingsMenu::kVolumeBrightness);
  Script("key 0x26; idle; key 0x26; idle");
  EXPECT_EQ(Focused(), CSettingsMenu::kDiagnostics);
}

TEST_F(Screens, TheMapsScaleAndMapDetailsTextsAreTheProgramsOwn) {
  struct Case {
    int32_t level, slot;
    const char16_t* text;
  };
  for (const Case& c : {Case{1, 0, u"30 m"}, Case{6, 3, u"0.21 nm"}, Case{6, 2, u"400 m"},
                        Case{6, 4, u"1/4 mi"}, Case{24, 1, u"2000 mi"}, Case{24, 3, u"1700 nm"}}) {
    const WCHAR* text = PegLookupString(ScaleTextId(c.level, c.slot));
    ASSERT_NE(text, nullptr) << c.level << "/" << c.slot;
    EXPECT_EQ(std::u16string(text), c.text);
  }
  for (int32_t level = 1; level <= kMapZoomLevels; ++level)
    for (int32_t slot = 0; slot < kMapScaleSystems; ++slot)
      EXPECT_NE(PegLookupString(ScaleTextId(level, slot)), nullptr) << level << "/" << slot;
  for (WORD id : {765, 600, 572, 962, 630, 552}) EXPECT_NE(PegLookupString(id), nullptr) << id;
  EXPECT_EQ(CMapDetailsScreen::FormatLocation(u"\\SDMMC Card\\b.imi"), u"(SD Card) b.imi");
  EXPECT_EQ(CMapDetailsScreen::FormatLocation(u"\\HDD\\Maps\\a.imi"), u"(Internal) a.imi");
}

TEST_F(Screens, EveryTextTheScreensOfTheFlowsLookUpIsRegistered) {
  // The tables' builders ask whether their texts are there yet; from the
  // first screen on, every look-up counts.
  m_extraScreens = [](LayoutTables*) { PegForgetMissedStrings(); };
  StartUi();
  for (int screen : {1, 2, 3, 4, 25, 35, 55, 110}) {
    SCOPED_TRACE(screen);
    Open(screen);
    EXPECT_EQ(Stack().front(), screen);
    Script("hold 0x1B 2100; idle; wait 200; idle");
  }
  EXPECT_EQ(PegMissedStringIds(), std::vector<WORD>{});
}

// Product variant 1 shows the waypoint and geocache notebooks without their
// Media pages; the other variants keep every page. The tables' own bytes
// change, so the test puts them back.
TEST(ProgramLayouts, VariantOneLeavesTheItemNotebooksWithoutTheirMediaPages) {
  LayoutTables tables;
  FillProgramLayouts(&tables);
  std::vector<std::vector<uint8_t>> saved;
  for (const LayoutWritable& w : tables.writable) saved.emplace_back(w.bytes, w.bytes + w.size);
  const auto tabs = [&](int16_t screen) {
    std::vector<std::string> out;
    const LayoutNode* notebook = FindScreenNotebook(tables, screen);
    if (notebook == nullptr) return out;
    const uint8_t* body = notebook->record->body;
    for (int page = 0; page < body[16]; ++page)
      out.emplace_back(reinterpret_cast<const char*>(body + 20 + 40 * page));
    return out;
  };
  using Tabs = std::vector<std::string>;
  struct Row {
    int32_t variant;
    Tabs waypoint, geocache;
  } rows[] = {
      {0, {"Info", "Media", "Options"}, {"Info", "Details", "Media", "Options"}},
      {4, {"Info", "Media", "Options"}, {"Info", "Details", "Media", "Options"}},
      {1, {"Info", "Options"}, {"Info", "Details", "Options"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.variant);
    ApplyProductVariantLayouts(tables, r.variant);
    EXPECT_EQ(tabs(106), r.waypoint);
    EXPECT_EQ(tabs(108), r.geocache);
  }
  for (size_t i = 0; i < saved.size(); ++i)
    std::copy(saved[i].begin(), saved[i].end(), tables.writable[i].bytes);
}

// The program's layout records, walked once.
struct ProgramRecords {
  std::set<uint32_t> tags;
  std::set<uint16_t> classes;  // of the application's factory records
  ProgramRecords() {
    static LayoutTables tables;
    FillProgramLayouts(&tables);
    auto walk = [this](const LayoutNode* n) {
      for (; n != nullptr; n = n->next) {
        if (n->record == nullptr) continue;
        tags.insert(n->record->tag);
        if (n->record->tag == kLayoutTagFactory) classes.insert(ce::get_le16(n->record->body + 8));
      }
    };
    for (const LayoutNode* list : tables.lists) walk(list);
    for (const ScreenDescriptor* d : tables.descriptors)
      for (; d != nullptr; d = d->next) walk(d->controls);
  }
  static const ProgramRecords& Get() {
    static const ProgramRecords records;
    return records;
  }
};

TEST(ProgramLayouts, EveryControlClassOfTheLayoutsIsMadeByTheProgram) {
  JoinProgramScreens();
  const ProgramRecords& r = ProgramRecords::Get();
  EXPECT_GT(r.classes.size(), 50u);
  std::set<uint16_t> missing;
  for (uint16_t c : r.classes)
    if (!ControlFactory::IsJoinedClass(c)) missing.insert(c);
  EXPECT_EQ(missing, std::set<uint16_t>{});
}

TEST(ProgramLayouts, EveryWidgetBuilderIsUsedByTheProgramsLayoutsOrListedWithItsReason) {
  JoinProgramScreens();
  const ProgramRecords& r = ProgramRecords::Get();
  // Builders no layout of the program uses, and why.
  const char* kitOnly = "a widget of the UI layer's kit that no screen of the program lays out";
  const char* shells = "laid out by the shell's screens (shell/screens/layouts), not the program's";
  const std::map<uint32_t, const char*> apart = {
      {0, kitOnly},  // frame animation
      {3, "the loader's end of a record list: it builds nothing"},
      {4, shells},    // multi-line text
      {11, kitOnly},  // framed text box
      {14, kitOnly},  // check box
      {16, "the loader's ignored record: it builds nothing"},
      {25, kitOnly},  // progress bar
      {26, kitOnly},  // image text button
      {27, kitOnly},  // scroll bar
      {29, shells},   // sliding panel
      {32, kitOnly},  // status bar
      {37, kitOnly},  // data table
      {39, shells},   // caption bar with close key
      {40, kitOnly},  // title band with children
      {41, kitOnly},  // time chart
  };
  // A listed builder that a layout comes to use leaves the list.
  for (const auto& [tag, why] : apart) EXPECT_FALSE(r.tags.count(tag)) << tag << ": " << why;
  std::set<uint32_t> unused;
  for (const LayoutTagInfo& t : LayoutLoader::TagTable())
    if (t.builder != nullptr && !r.tags.count(t.tag) && !apart.count(t.tag)) unused.insert(t.tag);
  EXPECT_EQ(unused, std::set<uint32_t>{});
}

// ---- Main and Go To menus

TEST_F(Screens, MenusWrapTheirFocusAndGoToClosesWhenLeftWithoutAChoice) {
  StartUi();
  Script("hold 0x12 2500; idle; wait 200; idle");
  EXPECT_EQ(Focused(), 1);
  Script("key 0x26; idle");
  EXPECT_EQ(Focused(), 5);
  Script("key 0x28; idle");
  EXPECT_EQ(Focused(), 1);
  // Touched: open past its 30 ticks.
  Script("wait 4000; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 23}));
  Script("key 0x0D; idle; wait 200; idle");
  ASSERT_EQ(Stack(), (std::vector<int>{2, 23}));
  EXPECT_EQ(Focused(), 3);
  Script("key 0x25; idle");
  EXPECT_EQ(Focused(), 9);
  Script("key 0x27; idle");
  EXPECT_EQ(Focused(), 3);
  Script("key 0x26; idle");
  EXPECT_EQ(Focused(), 7);
  Snap("goto_menu");
  // Escape: the main menu.
  Script("key 0x1B; idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 23}));
  Snap("main_menu");
  Script("key 0x0D; idle; wait 200; idle");
  // The focus leaves the pop-up (to the map): it closes without opening
  // the main menu.
  OnUi([this] { m_kit->Presentation().SetCurrentThing(m_kit->Presentation().First()->Next()); });
  Script("wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
  // Trips: "Feature is not implemented".
  Script("hold 0x71 2500; idle; wait 200; idle; tap 166 263; idle; wait 200; idle");
  EXPECT_EQ(Stack().front(), 71);
  EXPECT_TRUE(Has(Drawn(), u"Feature is not implemented"));
}

TEST_F(Screens, TheThreeButtonMenusLeadToFeatureIsNotImplemented) {
  StartUi();
  for (int screen : {81, 82}) {
    SCOPED_TRACE(screen);
    Open(screen);
    ASSERT_EQ(Stack().front(), screen);
    Script("tap 40 " + std::to_string(kTop + 94) + "; idle; wait 200; idle");
    EXPECT_EQ(Stack().front(), 71);
    Script("hold 0x1B 2100; idle");
  }
}

// ---- Local Info

class LocalInfoScreens : public Screens {
 protected:
  static void Write(const std::string& path, const std::vector<kxtest::ImageMember>& members) {
    std::string host;
    ASSERT_TRUE(ce::resolve_device_path(path.c_str(), host));
    fs::create_directories(fs::path(host).parent_path());
    kxtest::Bytes bytes = kxtest::BuildMapImage(members);
    kxtest::SetLE32(bytes, 4, static_cast<uint32_t>(members.size()));
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // A marine map loaded through the map image manager.
  void LoadMarineMap() {
    AppPaths& p = *AppPaths::Instance();
    p.mapData = "\\HDD\\maps\\";
    p.baseMapName = u"\\HDD\\maps\\base.mgi";
    p.emptyMapName = u"\\HDD\\maps\\empty.mgi";
    const auto text = [](const std::string& t) { return kxtest::Bytes(t.begin(), t.end()); };
    const std::string base = "MAP_COUNT=1\nMAP_TYPE=KXDB_BASE_MAP\n";
    Write("\\HDD\\maps\\base.mgi", {{"cvg_map.vsf", text(base)}});
    Write("\\HDD\\maps\\empty.mgi", {{"lay_info.ini", text("MAP_NAME=Empty\r\n")}});
    Write("\\HDD\\maps\\coast.mgi", {{"cvg_map.vsf", text(base)},
                                     {"lay_info.ini", text("MAP_NAME=Inland Marine Lakes\r\n")}});
    CMapImageManager& m = CMapImageManager::Instance();
    m.Reset();
    m.Init();
    // The user enabled the marine map beside the base map.
    m.LoadSelection();
    auto image = std::make_shared<CMapImage>();
    ASSERT_TRUE(image->Load(u"\\HDD\\maps\\coast.mgi"));
    ASSERT_EQ(image->GetType(), kMapTypeMarine);
    auto presentation = std::make_shared<CMapPresentation>();
    presentation->AddImage(image);
    m.Enable(presentation);
    m.SetEngineLoader([](const std::vector<std::string>&) {});
    ASSERT_EQ(m.LoadIntoEngine(kLoadAllMaps), 0);
    ASSERT_TRUE(m.MarineMapsLoaded());
  }
  void TearDown() override {
    Screens::TearDown();
    CMapImageManager::Instance().SetEngineLoader(nullptr);
    CMapImageManager::Instance().Reset();
  }
};

TEST_F(LocalInfoScreens, WithoutAMarineMapTidesIsGreyedAndSkipped) {
  CMapImageManager::Instance().Reset();
  StartUi();
  Open(28);
  ASSERT_EQ(Stack().front(), 28);
  EXPECT_EQ(Focused(), 11);
  PegThing* tides = Child(9);
  ASSERT_NE(tides, nullptr);
  EXPECT_FALSE(tides->Style() & kPegStyleEnabled);
  EXPECT_EQ(tides->First()->GetColour(kPegColourText), 8);
  Script("key 0x26; idle");
  EXPECT_EQ(Focused(), 13);
  Script("key 0x28; idle");
  EXPECT_EQ(Focused(), 11);
  Snap("local_info");
  // Its tap does nothing.
  Script("tap 120 " + std::to_string(kTop + 105) + "; idle; wait 200; idle");
  EXPECT_EQ(Stack().front(), 28);
  // Fish and Hunt opens; back on the map the menu is gone.
  Script("key 0x0D; idle; wait 200; idle");
  EXPECT_EQ(Stack().front(), 30);
  Script("hold 0x1B 2100; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
}

TEST_F(LocalInfoScreens, WithAMarineMapTidesLeadsOnAndTheFocusWrapsThroughIt) {
  LoadMarineMap();
  StartUi();
  Open(28);
  EXPECT_EQ(Focused(), 9);
  EXPECT_TRUE(Child(9)->Style() & kPegStyleEnabled);
  Script("key 0x26; idle");
  EXPECT_EQ(Focused(), 13);
  Script("key 0x28; idle");
  EXPECT_EQ(Focused(), 9);
  // Tides and Currents is another piece's screen: the flow asks for 45.
  Script("key 0x0D; idle; wait 200; idle");
  std::ifstream log(m_root.path() / "HDD" / "USER" / "kxErrorlog1.dat");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_TRUE(text.find("screen 45 (from 28)") != std::string::npos || Stack().front() == 45)
      << text;
  // The focus leaving the menu (to the map) closes it.
  Script("hold 0x1B 2100; idle");
  Open(28);
  OnUi([this] { m_kit->Presentation().SetCurrentThing(m_kit->Presentation().First()->Next()); });
  Script("wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
}

TEST(MenuLayout, RowsFollowOneAnotherAndOnlyItemsAreListed) {
  LayoutTables tables;
  MenuStyle style;
  MenuStyle::SetDefaults(&style);
  MenuLayout l(&tables, 27, 56, 186, 185, &style);
  l.AddTitle("a name longer than the thirty bytes of the field", 2, 1, 695, 0x1C1);
  l.AddItem("", 9, 8, 921, 0x1A1);
  l.AddItem("", 11, 10, 632, 0x1A1);
  l.AddItem("", 13, 12, 912, 0x1A1);
  l.AddSeparator(3);
  EXPECT_EQ(l.CurrentY(), 241);
  EXPECT_EQ(l.ItemIds(), (std::vector<uint32_t>{9, 11, 13}));
  struct Row {
    int top, bottom, id;
    uint32_t captionLeft;
  };
  const Row rows[] = {
      {56, 80, 2, 27}, {80, 130, 9, 37}, {130, 180, 11, 37}, {180, 230, 13, 37}, {230, 280, 3, 0}};
  const LayoutNode* n = l.Records();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->record->tag, 18u);
    const uint8_t* b = n->record->body;
    EXPECT_EQ(ce::get_le16(b + 2), row.top);
    EXPECT_EQ(ce::get_le16(b + 6), row.bottom);
    EXPECT_EQ(ce::get_le16(b + 8), row.id);
    const uint32_t list = ce::get_le32(b + 24);
    if (row.captionLeft == 0) {
      EXPECT_EQ(list, 0u);
    } else {
      const uint8_t* c = tables.lists.at(list - 1)->record->body;
      EXPECT_EQ(ce::get_le16(c), row.captionLeft);
      // The name is cut to the field, its end mark kept.
      EXPECT_LE(std::strlen(reinterpret_cast<const char*>(c + 8)), 29u);
    }
    n = n->next;
  }
  EXPECT_EQ(n, nullptr);
}

// ---- Fish and Hunt, Sun and Moon, date entry

class DayScreens : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 31;
    t.wHour = 10;
    SetLocalTime(&t);
  }
  void Place() {
    OnUi([] {
      CSelectedLocation* place = GetSelectedLocation(*GetScreenController()->GetObjectMap());
      place->SetName(u"Harbour");
      place->SetLatitude(47.6);
      place->SetLongitude(-122.3);
    });
  }
  static ovnGPSTime_t Day(int y, int m, int d) {
    ovnGPSTime_t t;
    t.m_nYear = static_cast<uint16_t>(y);
    t.m_nMonth = static_cast<uint8_t>(m);
    t.m_nDay = static_cast<uint8_t>(d);
    t.m_nHour = 10;
    return t;
  }
  static std::u16string Range(const ovnGPSTime_t& day, double from, double to) {
    ovnGPSTime_t a = day, b = day;
    DayFractionToTime(from, &a);
    DayFractionToTime(to, &b);
    WCHAR text[64] = {};
    FormatTimeOfDay(a, text, true, &b);
    return text;
  }
  static std::u16string Single(const ovnGPSTime_t& day, double at) {
    ovnGPSTime_t a = day;
    DayFractionToTime(at, &a);
    WCHAR text[64] = {};
    FormatTimeOfDay(a, text, false, nullptr);
    return text;
  }
  // The screens add the active profile's daylight saving (the factory
  // Hiking profile has it on).
  static int32_t Dst() {
    ProfileRecord* p = CProfileSettings::Instance()->Active();
    return p && p->bytes[profilefield::kDaylightSaving] != 0 ? 3600 : 0;
  }
  void ExpectFishHunt(int y, int m, int d) {
    double p[8];
    CalcHuntFishPeriods(-122.3 * 0.017453292519943295, 47.6 * 0.017453292519943295, Day(y, m, d),
                        Dst(), p);
    const WORD ids[4] = {6, 7, 9, 10};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(TextOf(ids[i]), Range(Day(y, m, d), p[2 * i], p[2 * i + 1]));
  }
  // Taps day `d` of the calendar on the date entry.
  void PickDay(int d) {
    PegRect r{};
    OnUi([&] {
      auto* c = dynamic_cast<CCalendar*>(Child(CDateEntryPage::kCalendarId));
      if (c && c->Cell(c->FirstWeekday() + d - 1)) r = c->Cell(c->FirstWeekday() + d - 1)->Rect();
    });
    ASSERT_GT(r.right, 0);
    Script("tap " + std::to_string((r.left + r.right) / 2) + " " +
           std::to_string(kTop + (r.top + r.bottom) / 2) + "; idle; wait 200; idle");
  }
};

TEST_F(DayScreens, FishAndHuntShowsTheLibrarysPeriodsStepsIntoTheNewYearAndTakesAPickedDate) {
  StartUi();
  Place();
  Open(30);
  ASSERT_EQ(Stack().front(), 30);
  EXPECT_EQ(TextOf(3), u"Harbour");
  EXPECT_EQ(TextOf(11), u"THURSDAY");
  ExpectFishHunt(2026, 12, 31);
  Snap("fish_hunt");
  // The right arrow: 1 January, a Friday.
  Script("tap 220 " + std::to_string(kTop + 80) + "; idle");
  EXPECT_EQ(TextOf(11), u"FRIDAY");
  ExpectFishHunt(2027, 1, 1);
  FILETIME jan1{};
  SYSTEMTIME st{};
  st.wYear = 2027;
  st.wMonth = 1;
  st.wDay = 1;
  SystemTimeToFileTime(&st, &jan1);
  EXPECT_EQ(TextOf(12), FormatDate(jan1, true));
  // The date button opens the date entry; 21 December there.
  Script("tap 120 " + std::to_string(kTop + 97) + "; idle; wait 200; idle");
  ASSERT_EQ(Stack().front(), 30);
  OnUi([] {});
  ASSERT_NE(Child(CDateEntryPage::kCalendarId), nullptr);
  Snap("date_entry");
  PickDay(21);
  EXPECT_EQ(Child(CDateEntryPage::kCalendarId), nullptr);
  int32_t offset = 99;
  OnUi([&] {
    if (auto* c = dynamic_cast<CFishHuntControl*>(Child(CFishHuntControl::kClassId)))
      offset = c->DayOffset();
  });
  EXPECT_EQ(offset, -10);
  EXPECT_EQ(TextOf(11), u"MONDAY");
  ExpectFishHunt(2026, 12, 21);
  // The date selection was reset for the next opener.
  OnUi([] {
    CDateSelection* d = GetDateSelection(*GetScreenController()->GetObjectMap());
    EXPECT_FALSE(d->Picked());
    EXPECT_EQ(d->day, 0);
  });
  // Back: the map.
  Script("tap 170 " + std::to_string(kTop + 276) + "; idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
}

TEST_F(DayScreens, SunAndMoonShowsTheLibrarysRiseAndSetTimesForThePlaceAndDay) {
  StartUi();
  Place();
  Open(31);
  ASSERT_EQ(Stack().front(), 31);
  double t[4];
  CalcRiseSetTimes(-122.3 * 0.017453292519943295, 47.6 * 0.017453292519943295, Day(2026, 12, 31),
                   Dst(), t);
  EXPECT_EQ(TextOf(7), Single(Day(2026, 12, 31), t[0]));
  EXPECT_EQ(TextOf(8), Single(Day(2026, 12, 31), t[1]));
  EXPECT_EQ(TextOf(9), Single(Day(2026, 12, 31), t[2]));
  EXPECT_EQ(TextOf(10), Single(Day(2026, 12, 31), t[3]));
  // A winter sunrise in Seattle is near 07:58 local; the times are the
  // longitude's zone (UTC-8), an hour on with daylight saving.
  EXPECT_NEAR(t[0] * 24, 7.97 + Dst() / 3600.0, 0.1);
  Snap("sun_moon");
  Script("tap 220 " + std::to_string(kTop + 80) + "; idle");
  EXPECT_EQ(TextOf(11), u"FRIDAY");
  CalcRiseSetTimes(-122.3 * 0.017453292519943295, 47.6 * 0.017453292519943295, Day(2027, 1, 1),
                   Dst(), t);
  EXPECT_EQ(TextOf(7), Single(Day(2027, 1, 1), t[0]));
  Script("tap 20 " + std::to_string(kTop + 80) + "; idle; tap 20 " + std::to_string(kTop + 80) +
         "; idle");
  EXPECT_EQ(TextOf(11), u"WEDNESDAY");
}

TEST_F(DayScreens, TheDateEntryWritesTheSelectionAndReusesIt) {
  StartUi();
  Open(102);
  ASSERT_EQ(Stack().front(), 102);
  CDateSelection* first = nullptr;
  OnUi([&] {
    first = GetDateSelection(*GetScreenController()->GetObjectMap());
    if (auto* c = dynamic_cast<CCalendar*>(Child(CDateEntryPage::kCalendarId))) {
      c->SetSelectedDate(1, 3, 2009);
      c->SetDate(1, 3, 2009);
    }
  });
  PickDay(5);
  OnUi([&] {
    CDateSelection* d = GetDateSelection(*GetScreenController()->GetObjectMap());
    EXPECT_EQ(d, first);
    EXPECT_EQ(d->Text(), u"3/5/2009");
    EXPECT_EQ(d->GetChangedFlag(), 1);
  });
  EXPECT_NE(Stack().front(), 102);
}

// ---- Notebook host

// A first page that counts its commits.
int g_commits = 0;
class CommitPage : public CBaseControlInfoPage {
 public:
  CommitPage(uint16_t id, const PegRect& r) : CBaseControlInfoPage(id, r, 0, nullptr, nullptr) {}
  void PageOperation() override { ++g_commits; }
};

TEST_F(Screens, TheNotebookHostCommitsItsFirstPageOnEscapeOnly) {
  // Screen 34: the host (3145) over a notebook of one page whose control
  // is the probe, on a class id of the route screens.
  std::deque<std::vector<uint8_t>> bodies;
  std::deque<LayoutRecord> records;
  std::deque<LayoutNode> nodes;
  LayoutFrame frame{0, 0, 239, 296, 0, {}, 0, 0, 1};
  ScreenDescriptor screen{};
  m_extraScreens = [&](LayoutTables* t) {
    auto body = [&](size_t n, uint32_t tag) -> std::vector<uint8_t>& {
      std::vector<uint8_t>& b = bodies.emplace_back(n, 0);
      ce::put_le16(&b[4], 239);
      ce::put_le16(&b[6], 296);
      records.push_back(LayoutRecord{tag, b.data()});
      return b;
    };
    auto list = [&](const LayoutRecord* r) {
      t->lists.push_back(&nodes.emplace_back(LayoutNode{r, nullptr}));
      return static_cast<uint32_t>(t->lists.size());
    };
    std::vector<uint8_t>& page = body(24, 2);
    ce::put_le32(&page[8], (7u << 16) | 3110);
    const uint32_t pageList = list(&records.back());
    std::vector<uint8_t>& book = body(424, 36);
    ce::put_le16(&book[8], 1);
    book[16] = 1;
    std::memcpy(&book[20], "Page", 4);
    ce::put_le32(&book[20 + 36], pageList);
    const uint32_t bookList = list(&records.back());
    std::vector<uint8_t>& host = body(24, 2);
    ce::put_le32(&host[8], (3145u << 16) | 3145);
    ce::put_le32(&host[16], bookList);
    const LayoutNode* top = &nodes.emplace_back(LayoutNode{&records.back(), nullptr});
    t->lists.push_back(top);
    screen = ScreenDescriptor{34, top, nullptr, &frame};
    t->descriptors.push_back(&screen);
    // In place of the program's own screen 34 (the trail pages).
    std::erase_if(t->screens, [](const LayoutScreenEntry& e) { return e.id == 34; });
    t->screens.push_back({34, &screen});
  };
  ControlFactory::JoinClass(3110, [](const ControlArgs& a) -> MadeControl {
    return {new CommitPage(a.id, a.rect), &InitializeBaseControl};
  });
  g_commits = 0;
  StartUi();
  Open(34);
  ASSERT_EQ(Stack().front(), 34);
  // The user works on the page; other keys commit nothing.
  OnUi([this] { m_kit->Presentation().SetCurrentThing(Child(7)); });
  Script("key 0x28; idle; key 0x26; idle");
  EXPECT_EQ(g_commits, 0);
  Script("key 0x1B; idle; wait 200; idle");
  EXPECT_EQ(g_commits, 1);
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
}

// ---- Service screens

TEST_F(Screens, TheHiddenMenuAsksBeforeRecordingAndWithoutSensorsTwoButtonsAreOff) {
  StartUi();
  Open(55);
  ASSERT_EQ(Stack().front(), 55);
  EXPECT_FALSE(Child(4)->Style() & kPegStyleEnabled);
  EXPECT_FALSE(Child(5)->Style() & kPegStyleEnabled);
  EXPECT_TRUE(Has(Drawn(), u"Set GPS Position"));
  EXPECT_EQ(Focused(), 2);
  Script("key 0x26; idle");
  EXPECT_EQ(Focused(), 7);
  Script("key 0x28; idle");
  EXPECT_EQ(Focused(), 2);
  Snap("hidden_menu");
  auto starts = [this] {
    int n = 0;
    for (ovnDataID_t id : m_engine.Provider()->Actions()) n += id == LDP_RECORD_START_ID;
    return n;
  };
  // No: nothing sent.
  Script("tap 120 " + std::to_string(kTop + 40) + "; idle; wait 200; idle");
  Snap("record_question");
  {
    // The question takes the box's title, over the box's own line.
    const std::vector<std::u16string> drawn = Drawn();
    EXPECT_TRUE(Has(drawn, u"Record on SD card?"));
    EXPECT_TRUE(Has(drawn, u"Are you sure?"));
    EXPECT_FALSE(Has(drawn, u"Delete Trail?"));
  }
  Script("tap 80 " + std::to_string(kTop + 221) + "; idle; wait 200; idle");
  EXPECT_EQ(starts(), 0);
  // Yes: the record request with the card path, mode 1; then stop.
  Script("tap 120 " + std::to_string(kTop + 40) + "; idle; wait 200; idle");
  Script("tap 160 " + std::to_string(kTop + 221) + "; idle; wait 200; idle");
  ASSERT_TRUE(navtest::WaitFor([&] { return starts() == 1; }));
  const ovnLdpRequest_t r = m_engine.Provider()->Requests().back();
  EXPECT_EQ(std::u16string(r.m_szPath), u"\\SDMMC\\LDPOutput_RC-SD.bin");
  EXPECT_EQ(r.m_nMode, 1);
  Script("tap 120 " + std::to_string(kTop + 85) + "; idle; wait 200; idle");
  ASSERT_TRUE(navtest::WaitFor(
      [&] { return m_engine.Provider()->Actions().back() == LDP_RECORD_STOP_ID; }));
}

TEST_F(Screens, HoldingEscapeOverTheRecordQuestionClosesBoxAndMenuToTheMap) {
  // The hold closes the box's screen and the menu that asked, both while
  // the box's own loop still runs.
  StartUi();
  Open(55);
  ASSERT_EQ(Stack(), (std::vector<int>{55, 23}));
  Script("tap 120 " + std::to_string(kTop + 40) + "; idle; wait 200; idle");
  ASSERT_EQ(Stack(), (std::vector<int>{58, 55, 23}));
  Script("hold 0x1B 2100; idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{23}));
  for (ovnDataID_t id : m_engine.Provider()->Actions()) EXPECT_NE(id, LDP_RECORD_START_ID);
  // The map takes keys again.
  Script("hold 0x70 2500; idle; wait 200; idle");
  EXPECT_EQ(Stack(), (std::vector<int>{1, 23}));
}

TEST_F(Screens, WithoutTheAutotestProgramTheDebuggerMenuSaysItCannotStartIt) {
  StartUi();
  Open(110);
  ASSERT_EQ(Stack().front(), 110);
  Drawn();
  Script("tap 30 " + std::to_string(kTop + 60) + "; idle");
  Snap("autotest_missing");
  const std::u16string shown = Joined(Drawn());
  EXPECT_NE(shown.find(u"Can't start"), std::u16string::npos)
      << std::string(shown.begin(), shown.end());
  EXPECT_NE(shown.find(u"\"\\hdd\\app\\AutoTest\\autotest.exe\""), std::u16string::npos);
  Script("key 0x1B; idle; wait 200; idle");
  EXPECT_EQ(Stack().front(), 110);
}

}  // namespace
