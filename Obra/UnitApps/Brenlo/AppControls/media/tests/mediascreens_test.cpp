// The Add Media screen as a user meets it: the control on the GUI engine
// over a user store, the edited waypoint's attachments listed with their
// name, date, time and kind icon; files handed over by the media window
// (a recording window on the test thread) through the main window's hook;
// taps on the button and a row; snapshots under the build's folder.
#include "media/mediascreens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <fstream>
#include <future>
#include <thread>
#include <mutex>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "brenlo/applayouts.h"
#include "editors/createfrom.h"
#include "editors/geocacheeditor.h"
#include "editors/waypointeditor.h"
#include "navcommon/mediawindow.h"
#include "navcommon/navscreenhook.h"
#include "navcommon/position.h"
#include "navscreens/infopagehost.h"
#include "navscreens/localinfo.h"
#include "navscreens/navscreentexts.h"
#include "media/viewmenu.h"
#include "navcommon/selection.h"
#include "brenlo/screencontroller.h"
#include "brenlo/appflowmap.h"
#include "brenlo/screenstage.h"
#include "ce/bytes.h"
#include "ce/files.h"
#include "items/itemholder.h"
#include "itemstorefixture.h"
#include "media/medialink.h"
#include "ui/listcontrol.h"
#include "ui/notebook.h"
#include "ui/scrolllist.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"
#include "userdata/udsgeocache.h"
#include "userdata/udsmedia.h"
#include "userdata/udsscreenhook.h"
#include "testimages/writers.h"

namespace {

using screentest::Host;
using screentest::kTop;

// Screen id under which MediaLayouts and the last test place a bare media control. The tests of
// the program's real screens open 106, 108, 4, 8 or 9 through AppLayouts instead.
constexpr int16_t kScreen = 120;

// Built once by the lambda on first use and then shared by the tests that ask for it. The object
// is never deleted, so it can't go away before a Host that still points at it.
screentest::Layouts& MediaLayouts() {
  static auto* l = [] {
    auto* x = new screentest::Layouts;
    x->Screen(23, screentest::Layouts::Full(), {});
    x->Screen(kScreen, screentest::Layouts::Full(), {},
              {{CMediaControl::kWaypointClass, CMediaControl::kWaypointClass, 0, 0, 240, 297}});
    return x;
  }();
  return *l;
}

// The program's own layouts (the waypoint item screen 106 among them).
screentest::Layouts& AppLayouts() {
  static auto* l = [] {
    auto* x = new screentest::Layouts;
    x->Screen(23, screentest::Layouts::Full(), {});
    // The tables are emptied after the Screen call and before the fill, so the program's entries
    // start from a clean set; swapping the two steps would drop the program's screens.
    x->tables = LayoutTables{};
    FillAppLayouts(&x->tables);
    AddLocalInfoScreen(&x->tables);
    x->tables.tags = LayoutLoader::BodyLengths();
    return x;
  }();
  return *l;
}

// One message as the media window got it. Only WM_COPYDATA fills code and text; for the plain
// messages code stays 0 and text empty, so a test tells those apart by message.
struct Got {
  UINT message;
  uint32_t code;
  // The payload as raw 16-bit units, not cut at a NUL: a path keeps its terminator, and a
  // position's doubles come through whole for DoubleAt to read back.
  std::u16string text;
};
// Guards g_got, which MediaProc fills on the media window's thread while the test reads and clears
// it from its own.
std::mutex g_lock;
std::vector<Got> g_got;

LRESULT MediaProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Only the messages the tests look for are recorded. The rest, window creation included, must
  // reach DefWindowProcW or the window could not be made.
  if (m == WM_COPYDATA || m == 1124 || m == 1125 || m == 1127 || m == 1133) {
    Got g{m, 0, {}};
    if (m == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      g.code = static_cast<uint32_t>(cds->dwData);
      const auto* b = static_cast<const uint8_t*>(cds->lpData);
      // Stops when no full unit is left, so an odd last byte is dropped: 5 bytes give two units,
      // 48 bytes give 24. The bytes are copied here because lpData is valid only while WM_COPYDATA
      // is being handled.
      for (DWORD i = 0; i + 1 < cds->cbData; i += 2)
        g.text += static_cast<char16_t>(ce::get_le16(b + i));
    }
    std::lock_guard lk(g_lock);
    g_got.push_back(g);
    return 1;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// The host's window with the main window's media hook in front.
LRESULT HookedProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The hook's result is not used: each message goes on to RunJobProc as well, so the Host's own
  // jobs still run while this procedure is installed.
  HandleMediaAppMessage(m, wp, lp);
  return screentest::RunJobProc(w, m, wp, lp);
}

// Answers the questions, keeps the messages and hands what goes to the
// media application on as the application's hook does.
struct RecordingHook : UdsScreenHook {
  // Answers at once with the preset value, so no question box stops a script.
  bool AskYesNo(const std::u16string&) override { return yes; }
  void ShowMessage(const UdsScreenMessage& m) override { shown.push_back(m); }
  // Records the code first and then really sends the data, so a test can check both that the hook
  // was called and what arrived at the media window.
  void SendToMediaApp(uint32_t code, const uint8_t* data, size_t size) override {
    sent.push_back(code);
    SendMediaAppData(data, code, static_cast<uint32_t>(size));
  }
  bool yes = true;
  std::vector<UdsScreenMessage> shown;
  std::vector<uint32_t> sent;
};

// Lists the set's paths in the order it yields them. Next() comes before the first GetCurrent(),
// and an empty set gives an empty list.
std::vector<std::u16string> Paths(MediaRecordSet set) {
  std::vector<std::u16string> out;
  while (set.Next()) out.push_back(set.GetCurrent().GetField3().Get().c_str());
  return out;
}

// Gives each test a live media window on its own thread, a recording screen hook and an empty
// edited waypoint. A test then builds the flow map, adds the factories and makes its Host, in that
// order, before it touches the edited item or finds the screen window. To receive handed files it
// must also put HookedProc on that window.
class AddMedia : public ItemStoreTest {
 protected:
  void SetUp() override {
    ItemStoreTest::SetUp();
    screentest::StartLog();
    RegisterWidgetBuilders();
    JoinMediaScreens();
    // A window class can be registered only once in a process, and a second try fails. The static
    // keeps the first result for the later tests, which would otherwise stop at the assertion
    // below.
    static bool once = [] {
      WNDCLASSW c{};
      c.lpfnWndProc = MediaProc;
      c.lpszClassName = u"SonapixScreens";
      return RegisterClassW(&c) != 0;
    }();
    ASSERT_TRUE(once);
    // The media window waits for its messages on its own thread, as the
    // scripts' idle wait asks of every window's thread.
    std::promise<HWND> made;
    // The window is created inside the thread because Windows delivers a window's messages to the
    // thread that made it. The promise hands the handle back, and SetUp waits for it before going
    // on.
    m_thread = std::thread([&made] {
      made.set_value(CreateWindowExW(0, u"SonapixScreens", u"Sonapix", 0, 0, 0, 10, 10, nullptr,
                                     nullptr, nullptr, nullptr));
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    m_media = made.get_future().get();
    {
      // Messages may be left from the test before, as not each one takes its last ones.
      std::lock_guard lk(g_lock);
      g_got.clear();
    }
    // The hook in place before is kept, so TearDown can put it back before m_hook is destroyed
    // with the fixture.
    m_old = UdsSetScreenHook(&m_hook);
    GetEditedItemSlot().Reset();
    // The result is ignored, since the folder may be there already from an earlier test.
    CreateDirectoryW(u"\\HDD\\Media", nullptr);
  }
  void TearDown() override {
    UdsSetScreenHook(m_old);
    // WM_QUIT makes GetMessageW return 0, which ends the thread's loop. The join has to follow,
    // because destroying a std::thread that is still joinable ends the program.
    PostThreadMessageW(GetWindowThreadProcessId(m_media, nullptr), WM_QUIT, 0, 0);
    m_thread.join();
    GetEditedItemSlot().Reset();
    ItemStoreTest::TearDown();
  }
  static void AddFactories() {
    // Both factories are registered before the Host is built, so they are known to the engine by
    // the time a screen's controls are created.
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  static void WriteFile(const char16_t* path, std::vector<uint8_t> bytes) {
    std::string host;
    // Turns the device path into one the host's streams can open. An assertion that fails here
    // leaves only this helper; the test itself runs on without the file.
    ASSERT_TRUE(ce::resolve_device_path(path, host));
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // The waypoint being made, with files attached at 2007-03-09 13:05.
  static std::shared_ptr<AttachmentList> EditWaypoint(const std::vector<std::u16string>& files) {
    // Fetch the slot only once the Host exists: it belongs to the running controller, so a
    // waypoint filled in earlier would not be the one the screen shows.
    EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
    slot.holder.GetData().name = u"Lookout";
    auto list = std::make_shared<AttachmentList>();
    SYSTEMTIME t{};
    t.wYear = 2007;
    t.wMonth = 3;
    t.wDay = 9;
    t.wHour = 13;
    t.wMinute = 5;
    FILETIME when{};
    SystemTimeToFileTime(&t, &when);
    for (const std::u16string& f : files) {
      // Files and times run side by side, entry i of one belonging to entry i of the other, so
      // they are always added in pairs.
      list->files.push_back(f);
      list->times.push_back(when);
    }
    // The slot and the caller share this one list, which lets a test watch what the screen adds
    // without asking the slot again.
    slot.holder.GetData().attachments = list;
    // The same mode the slot has after a photo handed over with code 201 starts a new waypoint.
    slot.editMode = 5;
    return list;
  }
  // Searches each top-level window in turn and returns the first waypoint media control, or null
  // when no open screen has one. The geocache form has another class id and is not found here.
  static CMediaControl* Control() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* c = dynamic_cast<CMediaControl*>(s->Find(CMediaControl::kWaypointClass, true)))
        return c;
    return nullptr;
  }
  void Hand(uint32_t code, const std::u16string& path) {
    // 520 bytes hold 260 UTF-16 units. The zero fill supplies the terminator, so a path has to be
    // shorter than 260 units.
    std::vector<uint8_t> b(520, 0);
    for (size_t i = 0; i < path.size(); ++i) ce::put_le16(b.data() + 2 * i, path[i]);
    COPYDATASTRUCT cds{code, 520, b.data()};
    // WM_COPYDATA has to be sent, not posted, since the data lives only in this call; wParam names
    // the media window as the sender. The idle that follows lets the work the hook queued finish
    // before the caller checks the screen.
    SendMessageW(FindWindowW(u"BrenloScreens", nullptr), WM_COPYDATA,
                 reinterpret_cast<WPARAM>(m_media), reinterpret_cast<LPARAM>(&cds));
    Host::Script("idle");
  }
  // "Lookout" at 2 E 45 N and the geocache "Old Mill" (GC77) at 3 E 46 N.
  void StoreLookoutAndMill(WaypointRecord* wp, GeocacheRecord* cache) {
    ctx_.BeginTransOrThrow();
    // Positions are hundred-thousandths of a degree, longitude first: 200000 is 2 E and 4500000 is
    // 45 N.
    StoreNewWaypoint(WaypointDetails(), ctx_, u"Lookout", {200000, 4500000}, u"Flag", *wp);
    GeocacheDetails d;
    d.cacheId = u"GC77";
    d.name = u"Old Mill";
    d.position = {300000, 4600000};
    StoreNewGeocache(d, ctx_, *cache);
    ctx_.CommitOrThrow();
  }
  static std::vector<Got> Taken() {
    // Waits for messages still on their way, and does so before taking the lock, because MediaProc
    // needs that same lock to record them.
    Host::Script("idle");
    std::lock_guard lk(g_lock);
    std::vector<Got> r;
    // The swap empties the shared list, so each call returns just what came in since the one
    // before. Tests also call this with the result dropped, to start a count afresh.
    r.swap(g_got);
    return r;
  }
  static std::string Tap(int x, int y) {
    // The y given is relative to the area below the top bar, as Rect() values are used here, and
    // kTop turns it into a screen position. The idle lets the tap's effects settle.
    return "tap " + std::to_string(x) + " " + std::to_string(kTop + y) + "; idle";
  }
  // A tap on tab `i` of the item screen's notebook.
  static std::string TapTab(int i) {
    PegThing* top = PegKit::Current()->Presentation().First();
    // The waypoint screen's page host is tried first, then the plain one, which the geocache
    // screen uses.
    auto* host =
        top ? dynamic_cast<CInfoPageHost*>(top->Find(CInfoPageHost::kWaypointClassId, true))
            : nullptr;
    if (!host && top) host = dynamic_cast<CInfoPageHost*>(top->Find(CInfoPageHost::kClassId, true));
    // With no notebook open the script just idles, and the caller's next check of the page fails
    // rather than a null pointer being followed.
    if (!host) return "idle";
    const CNotebook* book = host->Notebook();
    const PegRect& r = book->Rect();
    // Aims at the middle of the tab: with tabs 60 wide and the book at left 0, tab 1 is tapped at
    // x = 60 + 30 = 90.
    return Tap(r.left + book->TabWidth() * i + book->TabWidth() / 2, r.top + book->TabHeight() / 2);
  }

  ce::VirtualClockScope m_clock{5000};
  HWND m_media = nullptr;
  std::thread m_thread;
  RecordingHook m_hook;
  UdsScreenHook* m_old = nullptr;
};

TEST(AddMediaFile, ACameraNameIsTakenOnceWhateverItsLetterCase) {
  AttachmentList list;
  EXPECT_TRUE(AddMediaFile(list, u"\\SD\\DCIM\\IMG_0001.JPG"));
  // Refused as a duplicate although only the letter case differs. The list keeps the spelling that
  // came first, as the comparison below shows.
  EXPECT_FALSE(AddMediaFile(list, u"\\sd\\dcim\\img_0001.jpg"));
  // Refused for its extension, which is no media kind; the mixed-case .Wav after it is accepted.
  EXPECT_FALSE(AddMediaFile(list, u"\\SD\\notes.TXT"));
  EXPECT_TRUE(AddMediaFile(list, u"\\SD\\REC.Wav"));
  EXPECT_EQ((std::vector<std::u16string>{u"\\SD\\DCIM\\IMG_0001.JPG", u"\\SD\\REC.Wav"}),
            list.files);
  EXPECT_EQ(0, MediaKindOf(u"IMG_0002.JPG"));
  EXPECT_EQ(2, MediaKindOf(u"CLIP.3GP"));
}

TEST(MediaRowText, NameUpToItsFirstDotUnlessBareThenDateAndTwelveHourTime) {
  SYSTEMTIME t{};
  t.wYear = 2007;
  t.wMonth = 11;
  t.wDay = 2;
  // Midnight is the edge of the twelve-hour clock: 00:07 has to read 12:07, not 00:07. No AM or PM
  // mark is shown.
  t.wHour = 0;
  t.wMinute = 7;
  FILETIME when{};
  SystemTimeToFileTime(&t, &when);
  struct Case {
    const char16_t* path;
    const char16_t* want;
  } cases[] = {
      {u"\\SD\\Photos\\IMG_0001.jpg", u"IMG_0001|11/02/2007 12:07"},
      {u"\\SD\\a.b.jpg", u"a|11/02/2007 12:07"},
      {u"noslash.wav", u"noslash.wav|11/02/2007 12:07"},
      {u"a.b.wav", u"a.b.wav|11/02/2007 12:07"},
      {u"\\SD\\nodot", u"nodot|11/02/2007 12:07"},
  };
  // After a backslash the name ends at its first dot, so "\SD\a.b.jpg" gives "a". A path with no
  // backslash is shown whole, extension included.
  for (const Case& c : cases) EXPECT_EQ(MediaRowText(c.path, when), c.want);
}

// Finds the waypoint editor on whichever open window holds it, or null. It is looked up afresh at
// each use, so no pointer to a closed screen is kept.
CWaypointEditor* Editor() {
  for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
    if (auto* e = dynamic_cast<CWaypointEditor*>(s->Find(CWaypointEditor::kClassId, true)))
      return e;
  return nullptr;
}

// `at` counts bytes while the string counts 16-bit units, so at = 8 reads units 4 to 7. The string
// must reach that far, which the tests check by its size of 24 first.
double DoubleAt(const std::u16string& units, size_t at) {
  uint8_t b[8];
  for (size_t i = 0; i < 4; ++i) ce::put_le16(b + 2 * i, units[at / 2 + i]);
  const uint64_t bits = ce::get_le64(b);
  double d;
  // Copying the bits gives the double back without reading one type through a pointer to another.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

TEST_F(AddMedia, ANewPhotoOpensTheWaypointScreensAndSaveSendsItsPosition) {
  RegisterNavScreenTexts();
  JoinWaypointItemScreen();
  ovnPositionData_t fix{};
  fix.m_dLongitude = 8.54321;
  fix.m_dLatitude = 47.12345;
  fix.m_dAltitude = 432.7;
  fix.m_nFixState = OVN_FIX_STATE_VALID;
  // The fix has to be stored before the photo is handed over, since the new waypoint takes its
  // position from it.
  PositionCache().Store(fix);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  // Done after the Host is built, because the window it makes is the one being hooked. Without
  // this the handed file would never reach HandleMediaAppMessage.
  SetWindowLongPtrW(FindWindowW(u"BrenloScreens", nullptr), GWL_WNDPROC,
                    reinterpret_cast<LONG_PTR>(&HookedProc));
  Hand(201, u"\\HDD\\Media\\IMG_0007.jpg");
  ASSERT_EQ(host.Stack().front(), 106);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"WP0001"));
  EXPECT_EQ(GetEditedItemSlot().editMode, 5);
  Host::Script("snap media_new_photo_waypoint");
  // Opening the waypoint sends nothing back; the position goes out only on Save, further down.
  EXPECT_TRUE(Taken().empty());
  // The item screen's Media page lists the photo; a second file handed
  // over while it shows joins the waypoint's files.
  Host::Script(TapTab(1));
  CMediaControl* page = Control();
  ASSERT_NE(page, nullptr);
  // The page works on the item's own list, not on a copy, which is how a file added while it shows
  // gets saved with the waypoint.
  EXPECT_EQ(page->Attachments(), GetEditedItemSlot().holder.GetData().attachments);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"IMG_0007"));
  Hand(205, u"\\HDD\\Media\\IMG_0008.jpg");
  EXPECT_EQ(page->List()->InnerList()->Count(), 2);
  Host::Script("snap media_item_screen_page");
  // Drops what has come so far, so that the count after Save covers Save alone.
  Taken();
  Host::Script(TapTab(0));
  PegThing* save = Editor()->Find(CWaypointEditor::kSave, true);
  ASSERT_NE(save, nullptr);
  const PegRect r = save->Rect();
  Host::Script(Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  // Down to the map, which hears the menu key (not a marked waypoint).
  EXPECT_EQ(host.Stack(), (std::vector<int>{1, 23}));
  const std::vector<Got> got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 208u);
  ASSERT_EQ(got[0].text.size(), 24u);
  // The 24 units are 48 bytes. Latitude fills bytes 0 to 7 and longitude bytes 8 to 15, the
  // reverse of the order in which stored positions are written here.
  EXPECT_DOUBLE_EQ(DoubleAt(got[0].text, 0), 47.12345);
  EXPECT_DOUBLE_EQ(DoubleAt(got[0].text, 8), 8.54321);
  // The waypoint went to the store with the photo.
  WaypointRecord stored = FindWaypointByName(ctx_, u"WP0001");
  ASSERT_FALSE(stored.IsNull());
  EXPECT_EQ(CountMediaUses(ctx_, u"\\HDD\\Media\\IMG_0007.jpg"), 1);
  EXPECT_EQ(CountMediaUses(ctx_, u"\\HDD\\Media\\IMG_0008.jpg"), 1);
  // Puts an empty fix back so that later tests don't start from this place; the Attach to test
  // relies on distances being measured from (0, 0).
  PositionCache().Store(ovnPositionData_t{});
}

TEST_F(AddMedia, TheCloseDownNoticesShowTheWindowAndLeaveTheMap) {
  RegisterNavScreenTexts();
  JoinWaypointItemScreen();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  HWND nav = FindWindowW(u"BrenloScreens", nullptr);
  SetWindowLongPtrW(nav, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&HookedProc));
  // The program's main window is found by its title.
  SetWindowTextW(nav, u"Brenlo");
  for (UINT notice : {1225u, 1226u}) {
    SCOPED_TRACE(notice);
    // The first round leaves its unsaved waypoint behind, and the second has to begin with a new
    // one.
    GetEditedItemSlot().Reset();
    Hand(201, u"\\HDD\\Media\\IMG_0009.jpg");
    ASSERT_EQ(host.Stack().front(), 106);
    // Hidden first, so that the visibility check below can pass only if the notice itself brought
    // the window back.
    ShowWindow(nav, SW_HIDE);
    PostMessageW(nav, notice, 0, 0);
    Host::Script("idle");
    EXPECT_TRUE(IsWindowVisible(nav));
    EXPECT_EQ(host.Stack(), (std::vector<int>{23}));
  }
  Taken();
}

TEST_F(AddMedia, TheGeocacheScreenHasItsMediaPageBeforeTheOptions) {
  RegisterNavScreenTexts();
  JoinGeocacheItemScreen();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  // The slot is filled on the screen's own thread, and before screen 108 opens, since its pages
  // read the item as they are made.
  screentest::RunOnUi([] {
    EditedItemState<CGeocacheItemHolder>& slot = GetEditedGeocacheSlot();
    slot.Reset();
    slot.holder.New();
    slot.holder.GetData().name = u"Old Mill";
    slot.editMode = 1;
  });
  host.Post(screentest::kOpen, 108, 0);
  // Tabs count from 0, so this is the third page; the fourth, index 3, is the options page checked
  // at the end.
  Host::Script(TapTab(2));
  PegThing* top = PegKit::Current()->Presentation().First();
  auto* page = dynamic_cast<CMediaControl*>(top->Find(CMediaControl::kGeocacheClass, true));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Attachments(), GetEditedGeocacheSlot().holder.GetData().attachments);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Add Media"));
  CNotebook* book =
      dynamic_cast<CInfoPageHost*>(top->Find(CInfoPageHost::kClassId, true))->Notebook();
  ASSERT_EQ(book->TabCount(), 4);
  EXPECT_EQ(book->GetPage(3)->Id(), 3238);
  // TearDown clears only the waypoint's slot, so the geocache is cleared here while the controller
  // is still running.
  screentest::RunOnUi([] { GetEditedGeocacheSlot().Reset(); });
}

TEST_F(AddMedia, RowsShowEachFileWithItsKindAndHandedFilesAreAttachedOnce) {
  WriteFile(u"\\HDD\\Media\\voice.wav", {1, 2, 3, 4});
  WriteFile(u"\\HDD\\Media\\clip.3gp", {1, 2, 3, 4});
  WriteFile(u"\\HDD\\Media\\odd.jpg", {0, 0, 5, 7});  // taken for WBMP by the image reader
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &MediaLayouts());
  // The slot lives in the running controller's registry.
  std::shared_ptr<AttachmentList> list =
      EditWaypoint({u"\\HDD\\Media\\voice.wav", u"\\HDD\\Media\\clip.3gp",
                    u"\\HDD\\Media\\gone.jpg", u"\\HDD\\Media\\odd.jpg"});
  SetWindowLongPtrW(FindWindowW(u"BrenloScreens", nullptr), GWL_WNDPROC,
                    reinterpret_cast<LONG_PTR>(&HookedProc));
  host.Post(screentest::kOpen, kScreen, 0);
  CMediaControl* c = Control();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Attachments(), list);  // shared with the item's data
  const std::vector<std::u16string> drawn = host.Drawn();
  for (const char16_t* t : {u"Add Media", u"voice", u"clip", u"gone", u"odd", u"03/09/2007 01:05"})
    EXPECT_TRUE(Host::Has(drawn, t)) << ce::to_utf8(t);
  // Each row's icon: audio, video, a missing file, a file without a
  // thumbnail (when the image pack has them).
  EXPECT_EQ(CMediaControl::KindIcon(u"\\HDD\\Media\\voice.wav"), PegGetBitmap(848) ? 848 : 0);
  EXPECT_EQ(CMediaControl::KindIcon(u"\\HDD\\Media\\clip.3gp"), PegGetBitmap(869) ? 869 : 0);
  // A missing file gets 284 whatever its extension; by its name alone this one would have the
  // video icon, 869.
  EXPECT_EQ(CMediaControl::KindIcon(u"\\HDD\\Media\\gone.3gp"), PegGetBitmap(284) ? 284 : 0);
  EXPECT_EQ(CMediaControl::KindIcon(u"\\HDD\\Media\\odd.jpg"), PegGetBitmap(284) ? 284 : 0);
  ASSERT_NE(c->List(), nullptr);
  EXPECT_EQ(c->List()->InnerList()->Count(), 4);
  Host::Script("snap media_add_media");

  // A new file from the media application joins the list; one it holds
  // already is refused with the kind's message and the item's name.
  Hand(205, u"\\HDD\\Media\\new.jpg");
  // Four files plus the new one. It goes to the end of the list, and `modified` is set.
  EXPECT_EQ(list->files.size(), 5u);
  EXPECT_EQ(list->files.back(), u"\\HDD\\Media\\new.jpg");
  EXPECT_TRUE(list->modified);
  EXPECT_EQ(Control()->List()->InnerList()->Count(), 5);
  Hand(207, u"\\HDD\\Media\\voice.wav");
  EXPECT_EQ(list->files.size(), 5u);
  ASSERT_EQ(m_hook.shown.size(), 1u);
  EXPECT_EQ(m_hook.shown[0].id, 450);
  // The message carries the file name without its folder but with its extension, unlike the row,
  // which shows just "voice".
  EXPECT_EQ(m_hook.shown[0].args, (std::vector<std::u16string>{u"voice.wav", u"Lookout"}));
  EXPECT_EQ(CNavScreenHook::MessageText(m_hook.shown[0]),
            u"Audio file voice.wav is already attached to Lookout. Please select a different "
            u"Audio file.");
  Hand(205, u"\\HDD\\Media\\notes.txt");  // no media kind
  EXPECT_EQ(list->files.size(), 5u);
  Taken();

  // The button asks the media application for its views; a row opens
  // that file's preview there.
  Host::Script(Tap(120, 26));
  std::vector<Got> got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 1125u);
  // The list starts at y = 62 and a row is 50 high, so 62 + 50 + 25 is the middle of the second
  // row, clip.3gp.
  Host::Script(Tap(120, 62 + 50 + 25));
  got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 202u);
  // The path is sent with exactly one terminator, not padded to the 520 bytes that incoming paths
  // use.
  EXPECT_EQ(got[0].text, std::u16string(u"\\HDD\\Media\\clip.3gp") + u'\0');
  Host::Script("snap media_add_media_after");
}

// One picture of each format a thumbnail is made of, each a single
// colour, beside a truncated JPEG and an empty file.
TEST_F(AddMedia, PhotosShowTheirThumbnailsAndBrokenFilesTheirKind) {
  // Makes the packed bytes the JPEG and PNG writers take, three to a pixel in red, green, blue
  // order: a 40 by 1 strip is 120 bytes.
  auto solid = [](int w, int h, imgw::Rgb8 c) {
    std::vector<imgw::Rgb8> px(static_cast<size_t>(w) * h, c);
    std::vector<uint8_t> rgb;
    for (const imgw::Rgb8& p : px) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    return rgb;
  };
  WriteFile(u"\\HDD\\Media\\red.jpg", imgw::Jpeg(640, 480, 3, solid(640, 480, {255, 0, 0})));
  imgw::PngImage png;
  png.w = 40, png.h = 30, png.colourType = PNG_COLOR_TYPE_RGB;
  // One 40-pixel strip repeated for each of the 30 rows.
  png.rows.assign(30, solid(40, 1, {0, 0, 255}));
  WriteFile(u"\\HDD\\Media\\blue.png", imgw::Png(png));
  // The 200 zeros are the 20 by 10 pixels as palette indexes, and index 0 is green.
  WriteFile(u"\\HDD\\Media\\green.gif", imgw::Gif(20, 10, 1, {{0, 255, 0}, {0, 0, 0}}, 0, 0, 20, 10,
                                                  std::vector<uint8_t>(200, 0)));
  WriteFile(u"\\HDD\\Media\\white.bmp",
            imgw::Bmp(16, 8, 24, false, {}, {}, std::vector<imgw::Rgb8>(128, {255, 255, 255})));
  std::vector<uint8_t> cut = imgw::Jpeg(64, 64, 3, solid(64, 64, {9, 9, 9}));
  // Keeps the first third, so the file still begins like a JPEG but its data ends early.
  cut.resize(cut.size() / 3);
  WriteFile(u"\\HDD\\Media\\cut.jpg", cut);
  WriteFile(u"\\HDD\\Media\\empty.jpg", {});
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &MediaLayouts());
  EditWaypoint({u"\\HDD\\Media\\red.jpg", u"\\HDD\\Media\\blue.png", u"\\HDD\\Media\\green.gif",
                u"\\HDD\\Media\\white.bmp", u"\\HDD\\Media\\cut.jpg", u"\\HDD\\Media\\empty.jpg"});
  host.Post(screentest::kOpen, kScreen, 0);
  CMediaControl* c = Control();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->List()->InnerList()->Count(), 6);
  // Four thumbnails; the truncated and the empty file keep their kind.
  EXPECT_EQ(c->ThumbnailCount(), 4u);
  EXPECT_EQ(CMediaControl::KindIcon(u"\\HDD\\Media\\cut.jpg"), PegGetBitmap(284) ? 284 : 0);
  Host::Script("snap media_add_media_thumbnails");
  // The PNG's and the GIF's rows show their pictures' colours.
  Host::Script("expect-pixel 45 162 #0000FF");
  Host::Script("expect-pixel 45 212 #00FF00");
  // A refill keeps the thumbnails made before (the rows only borrow them).
  screentest::RunOnUi([c] { c->FillList(); });
  EXPECT_EQ(c->ThumbnailCount(), 8u);
  EXPECT_EQ(c->List()->InnerList()->Count(), 6);
}

// The program's own screens: a photo handed over by the media application
// opens a new waypoint, whose Media page shows the photo's thumbnail.
TEST_F(AddMedia, AHandedPhotoShowsItsThumbnailOnTheWaypointsMediaPage) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 640 * 480; ++i) rgb.insert(rgb.end(), {0, 0, 255});
  WriteFile(u"\\HDD\\Media\\IMG_0042.jpg", imgw::Jpeg(640, 480, 3, rgb));
  RegisterNavScreenTexts();
  JoinWaypointItemScreen();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  SetWindowLongPtrW(FindWindowW(u"BrenloScreens", nullptr), GWL_WNDPROC,
                    reinterpret_cast<LONG_PTR>(&HookedProc));
  // No file list is set up here: the handed photo alone creates the waypoint and becomes its first
  // attachment.
  Hand(201, u"\\HDD\\Media\\IMG_0042.jpg");
  ASSERT_EQ(host.Stack().front(), 106);
  Host::Script(TapTab(1));
  CMediaControl* page = Control();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->ThumbnailCount(), 1u);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"IMG_0042"));
  Host::Script("snap media_item_screen_thumbnail");
  Host::Script("expect-pixel 45 130 #0000FF");
  Taken();
  // Clears the item while the Host is alive and on its thread, since the slot belongs to the
  // running controller.
  screentest::RunOnUi([] { GetEditedItemSlot().Reset(); });
}

TEST_F(AddMedia, AnItemWithNoFilesShowsAnEmptyList) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &MediaLayouts());
  // The item has a list with nothing in it, not a null one; the screen must still open, with its
  // title and no rows.
  EditWaypoint({});
  host.Post(screentest::kOpen, kScreen, 0);
  ASSERT_NE(Control(), nullptr);
  EXPECT_EQ(Control()->List()->InnerList()->Count(), 0);
  EXPECT_EQ(Control()->Title(), u"Add Media");
}

// The arrow keys as the device's keypad gives them.
LRESULT ArrowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The arrow codes run from VK_LEFT 0x25 through up and right to VK_DOWN 0x28, so one range test
  // takes all four; the last case of the choice below is therefore VK_RIGHT.
  if ((m == WM_KEYDOWN || m == WM_KEYUP) && wp >= VK_LEFT && wp <= VK_DOWN) {
    const uint32_t key = wp == VK_UP ? 19 : wp == VK_DOWN ? 21 : wp == VK_LEFT ? 22 : 20;
    CGuiEngine::Instance()->GetScreenManager()->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp,
                                                            key, 1);
    // Returning here keeps the arrow from reaching the next procedure, which could move the focus
    // a second time.
    return 0;
  }
  return HookedProc(w, m, wp, lp);
}

CViewMenu* ViewMenu() {
  for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
    if (auto* v = dynamic_cast<CViewMenu*>(s->Find(CViewMenu::kClassId, true))) return v;
  return nullptr;
}
// Id of the control that has the focus, or -1 when none has, so a lost focus shows up as a plain
// mismatch.
int Focused() {
  PegThing* c = PegKit::Current()->Presentation().CurrentThing();
  return c ? c->Id() : -1;
}

TEST_F(AddMedia, TheViewMenuWrapsTheFocusAndHandsOverToTheMediaApplication) {
  RegisterNavScreenTexts();
  JoinLocalInfoMenu();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  HWND window = FindWindowW(u"BrenloScreens", nullptr);
  SetWindowTextW(window, u"Brenlo");
  SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ArrowProc));
  host.Post(screentest::kOpen, 4, 0);
  ASSERT_NE(ViewMenu(), nullptr);
  const std::vector<std::u16string> drawn = host.Drawn();
  for (const char16_t* t :
       {u"View", u"Local Info", u"Tracks", u"Media", u"Profiles", u"Maps", u"Settings"})
    EXPECT_TRUE(Host::Has(drawn, t)) << ce::to_utf8(t);
  Host::Script("snap media_view_menu");

  // Moves past an edge follow the links: the columns and rows wrap.
  struct Move {
    // The control that starts with the focus, the virtual key pressed (0x25 left, 0x26 up, 0x27
    // right, 0x28 down) and the control that should end up with it.
    WORD from;
    const char* key;
    WORD to;
  } moves[] = {
      {CViewMenu::kLocalInfo, "0x26", CViewMenu::kSettings},
      {CViewMenu::kSettings, "0x28", CViewMenu::kLocalInfo},
      {CViewMenu::kTracks, "0x25", CViewMenu::kMaps},
      {CViewMenu::kMaps, "0x27", CViewMenu::kTracks},
      {CViewMenu::kProfiles, "0x26", CViewMenu::kMedia},
      {CViewMenu::kMedia, "0x28", CViewMenu::kProfiles},
  };
  for (const Move& mv : moves) {
    screentest::RunOnUi([&mv] {
      // The focus is set directly for each case, so a wrong move in one doesn't carry over into
      // the next.
      PegKit::Current()->Presentation().SetCurrentThing(ViewMenu()->Find(mv.from, true));
    });
    // RunOnUi put its own procedure in front.
    SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ArrowProc));
    Host::Script(std::string("key ") + mv.key + "; idle");
    EXPECT_EQ(Focused(), mv.to) << mv.from << " " << mv.key;
  }

  // Media with the media application running: the window goes, 1124 is
  // posted there, the menu stays.
  PegThing* media = ViewMenu()->Find(CViewMenu::kMedia, true);
  ASSERT_NE(media, nullptr);
  const PegRect mr = media->Rect();
  Host::Script(Tap((mr.left + mr.right) / 2, (mr.top + mr.bottom) / 2));
  EXPECT_FALSE(IsWindowVisible(window));
  std::vector<Got> got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 1124u);
  EXPECT_EQ(host.Stack().front(), 4);
  // Media hid the window; it is shown again before the tap on Local Info.
  ShowWindow(window, SW_SHOW);

  // Local Info: the current position becomes the selected location and
  // the Local Info menu opens over the View menu.
  PegThing* local = ViewMenu()->Find(CViewMenu::kLocalInfo, true);
  const PegRect lr = local->Rect();
  Host::Script(Tap((lr.left + lr.right) / 2, (lr.top + lr.bottom) / 2));
  EXPECT_EQ(host.Stack().front(), 28);
  CSelectedLocation* place = GetSelectedLocation(*GetScreenController()->GetObjectMap());
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->GetKind(), kLocationCurrent);
}

TEST_F(AddMedia, AttachedPlacesListsTheFilesItemsAndTwoRequestsOpenItOnce) {
  WaypointRecord wp;
  GeocacheRecord cache;
  StoreLookoutAndMill(&wp, &cache);
  WriteWaypointMedia(wp, {u"\\HDD\\Media\\view.jpg"});
  WriteGeocacheMedia(cache, {u"\\HDD\\Media\\view.jpg"});
  // The name caches are loaded once the records are committed, as they are filled from the store
  // and would not know items added afterwards.
  CWaypointNameCache::Instance().Load();
  CGeocacheNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  // Two requests before the first is handled leave one navigation event.
  screentest::RunOnUi([] {
    // The message is built by hand because Hand idles after each send, which would let the first
    // request finish before the second came. Here both are sent within one job.
    std::vector<uint8_t> b(520, 0);
    const std::u16string path = u"\\HDD\\Media\\view.jpg";
    for (size_t i = 0; i < path.size(); ++i) ce::put_le16(b.data() + 2 * i, path[i]);
    COPYDATASTRUCT cds{202, 520, b.data()};
    HWND media = FindWindowW(nullptr, u"Sonapix");
    HWND self = FindWindowW(u"BrenloScreens", nullptr);
    SetWindowLongPtrW(self, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&HookedProc));
    SendMessageW(self, WM_COPYDATA, reinterpret_cast<WPARAM>(media),
                 reinterpret_cast<LPARAM>(&cds));
    SendMessageW(self, WM_COPYDATA, reinterpret_cast<WPARAM>(media),
                 reinterpret_cast<LPARAM>(&cds));
  });
  const std::vector<int> stack = host.Stack();
  ASSERT_EQ(stack.front(), 8);
  // The stack may hold other screens beneath, so what matters is that 8 is in it once; a second
  // copy would need closing twice.
  EXPECT_EQ(std::count(stack.begin(), stack.end(), 8), 1);
  CAttachedPlacesScreen* places = nullptr;
  for (PegThing* s = PegKit::Current()->Presentation().First(); s && !places; s = s->Next())
    places = dynamic_cast<CAttachedPlacesScreen*>(s->Find(CAttachedPlacesScreen::kClassId, true));
  ASSERT_NE(places, nullptr);
  EXPECT_EQ(places->Rows(), (std::vector<std::u16string>{u"Lookout", u"Old Mill"}));
  const std::vector<std::u16string> drawn = host.Drawn();
  for (const char16_t* t : {u"view.jpg", u"Attached places", u"Lookout", u"Old Mill"})
    EXPECT_TRUE(Host::Has(drawn, t)) << ce::to_utf8(t);
  Host::Script("snap media_attached_places");
  Taken();
  // Closing it tells the media application.
  Host::Script("key 0x1B; idle");
  const std::vector<Got> got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 1127u);
  EXPECT_EQ(host.Stack().front(), 23) << host.Stack().size() << " " << host.Stack()[0];
}

TEST_F(AddMedia, AttachToStoresTheFileOnTheChosenItemSendsItsPositionAndHandsBack) {
  WaypointRecord wp;
  GeocacheRecord cache;
  StoreLookoutAndMill(&wp, &cache);
  CWaypointNameCache::Instance().Load();
  CGeocacheNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  HWND window = FindWindowW(u"BrenloScreens", nullptr);
  SetWindowTextW(window, u"Brenlo");
  SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&HookedProc));
  // Hidden beforehand, so that the visibility check after the request proves it was the request
  // that showed it.
  ShowWindow(window, SW_HIDE);
  // 211: the file, then the list over the navigation window shown again.
  Hand(211, u"\\HDD\\Media\\view.jpg");
  ASSERT_EQ(host.Stack().front(), 9);
  EXPECT_TRUE(IsWindowVisible(window));
  std::vector<Got> got = Taken();
  ASSERT_EQ(got.size(), 1u);  // the media side hides its views
  EXPECT_EQ(got[0].message, 1133u);
  const std::vector<std::u16string> drawn = host.Drawn();
  for (const char16_t* t : {u"Attach to", u"Lookout", u"Old Mill"})
    EXPECT_TRUE(Host::Has(drawn, t)) << ce::to_utf8(t);
  Host::Script("snap media_attach_to");

  // The nearest first: Lookout (2 E, 45 N) before Old Mill from here (0, 0).
  m_hook.yes = true;
  // Falls on the first row, which is Lookout.
  Host::Script(Tap(120, 85));
  EXPECT_EQ(CountMediaUses(ctx_, u"\\HDD\\Media\\view.jpg"), 1);
  EXPECT_EQ(Paths(wp.GetMedia()), std::vector<std::u16string>{u"\\HDD\\Media\\view.jpg"});
  // The hook was used once, for the position. The 1124 that follows reaches the media window
  // without passing through SendToMediaApp.
  ASSERT_EQ(m_hook.sent.size(), 1u);
  EXPECT_EQ(m_hook.sent[0], 208u);
  EXPECT_FALSE(IsWindowVisible(window));
  // Only the media window gets the item's position, then control.
  got = Taken();
  // The order counts: the position arrives before the message that gives the media side control.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, 208u);
  ASSERT_EQ(got[0].text.size(), 24u);
  EXPECT_NEAR(DoubleAt(got[0].text, 0), 45.0, 1e-9);
  EXPECT_NEAR(DoubleAt(got[0].text, 8), 2.0, 1e-9);
  EXPECT_EQ(got[1].message, 1124u);
  EXPECT_EQ(host.Stack().front(), 23);
}

TEST_F(AddMedia, AGeocacheWhoseRecordIsGoneShowsTheErrorAndTheScreenIsNotMade) {
  // Local to this test because the control here is the geocache form. It is declared before the
  // Host, so it is destroyed after it.
  screentest::Layouts layouts;
  layouts.Screen(23, screentest::Layouts::Full(), {});
  layouts.Screen(kScreen, screentest::Layouts::Full(), {},
                 {{CMediaControl::kGeocacheClass, CMediaControl::kGeocacheClass, 0, 0, 240, 297}});
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &layouts);
  // Not new, but no stored record to load the list from.
  GetEditedGeocacheSlot().holder.GetData().isNew = false;
  host.Post(screentest::kOpen, kScreen, 0);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Internal error: UDS object was not found"));
  Host::Script("snap media_add_media_error; key 0x1B; idle");
  bool made = false;
  // Looked for after Escape has closed the error box, across the open windows, so a control left
  // on any of them would be found.
  for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
    made = made || s->Find(CMediaControl::kGeocacheClass, true) != nullptr;
  EXPECT_FALSE(made);
  // The fixture doesn't clear this slot, and the false isNew would otherwise stay in it.
  GetEditedGeocacheSlot().Reset();
}

}  // namespace
