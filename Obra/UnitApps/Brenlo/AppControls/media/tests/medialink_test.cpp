// The media application's requests as the navigation window receives them:
// a recording "Sonapix" window on the test thread sends hand-made copy-data
// records to the main window procedure running on its own thread, over a
// user store; the replies, notices, window states, slot and store effects
// are read back.
#include "media/medialink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "brenlo/errorlogreader.h"
#include "brenlo/mainwindow.h"
#include "brenlo/screenstage.h"
#include "ce/bytes.h"
#include "ce/deviceio.h"
#include "ce/kernel.h"
#include "deckapp/deckapp.h"
#include "items/itemholder.h"
#include "items/itemvalues.h"
#include "items/toolbarclient.h"
#include "itemstorefixture.h"
#include "media/mediafilehub.h"
#include "navcommon/mediawindow.h"
#include "navcommon/position.h"
#include "navscreens/activityprofile.h"
#include "peg/pegstring.h"
#include "userdata/udsgeocache.h"
#include "userdata/udsmedia.h"

namespace {

// What the media window received, in order.
struct Received {
  // The code and bytes are filled for copy-data messages only. The sender is taken from the
  // WPARAM, where WM_COPYDATA carries the sending window.
  UINT message = 0;
  uint32_t code = 0;
  std::vector<uint8_t> bytes;
  LPARAM lParam = 0;
  HWND sender = nullptr;
};
// Guards g_received; MediaProc and Taken both hold it while they touch the list.
std::mutex g_lock;
std::vector<Received> g_received;

LRESULT MediaProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COPYDATA || (m >= 1124 && m <= 1133) || m == 1624) {
    Received r;
    r.message = m;
    r.lParam = lp;
    r.sender = reinterpret_cast<HWND>(wp);
    if (m == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      r.code = static_cast<uint32_t>(cds->dwData);
      const auto* b = static_cast<const uint8_t*>(cds->lpData);
      // Copied at once, because the sender's block is valid only while the message is being
      // handled.
      r.bytes.assign(b, b + cds->cbData);
    }
    std::lock_guard lk(g_lock);
    g_received.push_back(std::move(r));
    // Recorded messages count as handled; the others take the default path.
    return 1;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// A request's bytes: the path's units, then `tail` zero units.
std::vector<uint8_t> PathBytes(const std::u16string& path, size_t size) {
  // The size is that of the whole record in bytes. A path that does not fit is cut without a NUL:
  // 20 bytes hold 10 units. The bound 2 * i + 1 keeps an odd size from taking half a unit past the
  // end.
  std::vector<uint8_t> b(size, 0);
  for (size_t i = 0; i < path.size() && 2 * i + 1 < size; ++i)
    ce::put_le16(b.data() + 2 * i, path[i]);
  return b;
}

// Records every file the hub hands on.
struct Listener : CMediaFileListener {
  bool OnMediaFile(CMediaFileHub& hub) override {
    files.push_back(hub.FilePath());
    // The hub reads false as a sign to stop telling the listeners that follow.
    return answer;
  }
  std::vector<std::u16string> files;
  bool answer = true;
};

// Refuses every delete of a record of the table.
struct RefuseDeletesSink : ovnCUDSNotificationSink {
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    // The refusal is given before the delete happens, so the record stays in the store.
    if (args->GetCode() == ovnNotifyBeforeDelete && args->GetRecord() != nullptr &&
        args->GetRecord()->GetObjectType() == table)
      return UDS_E_CANCELLED;
    return 0;
  }
  // 0 stands for no table; the fixture then does not register the sink at all.
  int32_t table = 0;
};

double DoubleAt(const std::vector<uint8_t>& b, size_t at) {
  // Assembled from little-endian bytes and copied over, so the offset needs no alignment.
  const uint64_t bits = ce::get_le64(b.data() + at);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Runs the two sides on two threads: the media window belongs to the test thread, the navigation
// window to m_ui with its own message loop. Requests are sent synchronously, so their effects can
// be read as soon as Request or Notice returns.
class MediaLink : public ItemStoreTest {
 protected:
  void SetUp() override {
    ItemStoreTest::SetUp();
    screentest::StartLog();
    // Window classes last for the whole process, and registering a name twice fails, so only the
    // first test does it.
    static bool once = [] {
      WNDCLASSW media{}, nav{};
      media.lpfnWndProc = MediaProc;
      media.lpszClassName = u"SonapixTest";
      nav.lpfnWndProc = MainWindowProc;
      nav.lpszClassName = u"BrenloLinkTest";
      return RegisterClassW(&media) && RegisterClassW(&nav);
    }();
    ASSERT_TRUE(once);
    {
      std::lock_guard lk(g_lock);
      g_received.clear();
    }
    // The edited slot is shared by the process; it is cleared before and after each test so that
    // none sees another's item.
    GetEditedItemSlot().Reset();
    m_media = CreateWindowExW(0, u"SonapixTest", u"Sonapix", 0, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    // Carries the window handle from the UI thread to this one. The wait on it further down makes
    // sure that no request is sent before the window exists.
    std::promise<HWND> made;
    m_ui = std::thread([&made] {
      // Windows gives a window's messages to the thread that created it, so creation and message
      // loop must share this thread.
      HWND w = CreateWindowExW(0, u"BrenloLinkTest", u"Brenlo", WS_VISIBLE, 0, 23, 240, 297,
                               nullptr, nullptr, nullptr, nullptr);
      made.set_value(w);
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
      // Destroyed here because a window can be destroyed only by the thread that made it.
      DestroyWindow(w);
    });
    m_nav = made.get_future().get();
  }
  void TearDown() override {
    PostMessageW(m_nav, WM_QUIT, 0, 0);
    // GetMessageW returns 0 for WM_QUIT, which ends the loop; the thread then has to be joined
    // before its std::thread object is used again or destroyed.
    PostThreadMessageW(GetWindowThreadProcessId(m_nav, nullptr), WM_QUIT, 0, 0);
    m_ui.join();
    DestroyWindow(m_media);
    GetEditedItemSlot().Reset();
    ItemStoreTest::TearDown();
  }
  // A copy-data request from the media window (or `sender`), answered
  // before this returns.
  void Request(uint32_t code, const std::vector<uint8_t>& bytes, HWND sender = nullptr) {
    COPYDATASTRUCT cds{code, static_cast<DWORD>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
    // SendMessageW waits for the window procedure on the other thread. While it waits, this thread
    // still receives what that procedure sends to the media window, so replies reach MediaProc
    // before the call returns.
    SendMessageW(m_nav, WM_COPYDATA, reinterpret_cast<WPARAM>(sender ? sender : m_media),
                 reinterpret_cast<LPARAM>(&cds));
  }
  void Notice(UINT message) { SendMessageW(m_nav, message, 0, 0); }
  // Contexts handed out from now on refuse deletes of the table's records.
  UdsContextPtr* GetUDSContext() override {
    // The table is looked at again on release, so it must not change while a context is out: the
    // sink would be registered and not revoked, or the reverse.
    UdsContextPtr* c = ItemStoreTest::GetUDSContext();
    if (c && m_refuse->table != 0) c->RegisterNotificationSink(m_refuse.get());
    return c;
  }
  int32_t ReleaseUDSContext(UdsContextPtr* c) override {
    if (m_refuse->table != 0) c->RevokeNotificationSink(m_refuse.get());
    return ItemStoreTest::ReleaseUDSContext(c);
  }
  ovnCUDSObjectPtr<RefuseDeletesSink> m_refuse{new RefuseDeletesSink()};
  static std::vector<Received> Taken() {
    std::lock_guard lk(g_lock);
    std::vector<Received> r;
    // The swap empties the shared list, so each call yields only what arrived since the last one.
    r.swap(g_received);
    return r;
  }
  // Stores the waypoint in a transaction of its own, committed before the return, so that the
  // request handler's context can see it. The position is longitude, then latitude, in units of
  // 1/100000 degree.
  WaypointRecord NewWaypoint(const char16_t* name, UdsMapPosition at) {
    WaypointRecord wp;
    ctx_.BeginTransOrThrow();
    StoreNewWaypoint(WaypointDetails(), ctx_, name, at, u"Flag", wp);
    ctx_.CommitOrThrow();
    return wp;
  }
  // The one text serves as both the cache's id and its name.
  GeocacheRecord NewGeocache(const char16_t* id, UdsMapPosition at) {
    GeocacheDetails d;
    d.cacheId = id;
    d.name = id;
    d.position = at;
    GeocacheRecord out;
    ctx_.BeginTransOrThrow();
    StoreNewGeocache(d, ctx_, out);
    ctx_.CommitOrThrow();
    return out;
  }

  HWND m_media = nullptr;
  HWND m_nav = nullptr;
  std::thread m_ui;
};

constexpr const char16_t* kShared = u"\\SDMMC Card\\Photos\\shared.jpg";

TEST_F(MediaLink, CountAndItemInfoAreAnsweredOnlyForAWholePathFromTheMediaWindow) {
  WaypointRecord wp =
      NewWaypoint(u"A waypoint whose name runs past thirty-nine characters", {200000, 4500000});
  GeocacheRecord cache = NewGeocache(u"GC77", {300000, 4600000});
  // The same path hangs on two items, so the count below is 2.
  WriteWaypointMedia(wp, {kShared});
  WriteGeocacheMedia(cache, {kShared});
  HWND other = CreateWindowExW(0, u"SonapixTest", u"Other", 0, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  // 520 bytes hold 260 units, so this path fills the record and leaves no room for a NUL.
  const std::u16string longest(260, u'x');
  struct Case {
    const char* what;
    uint32_t code;
    std::vector<uint8_t> bytes;
    HWND sender;
    int32_t count;  // the reply of 210; -1: no reply
  } cases[] = {
      {"attached twice", 210, PathBytes(kShared, 520), nullptr, 2},
      {"the path alone with its NUL", 210, PathBytes(kShared, 2 * 30 + 2), nullptr, 2},
      {"attached nowhere", 210, PathBytes(u"\\none.jpg", 520), nullptr, 0},
      {"no NUL within 520 bytes", 210, PathBytes(longest, 520), nullptr, -1},
      {"cut before its NUL", 210, PathBytes(kShared, 20), nullptr, -1},
      {"an odd short record", 210, std::vector<uint8_t>{0x41}, nullptr, -1},
      {"from another window", 210, PathBytes(kShared, 520), other, -1},
      {"from the navigation window", 210, PathBytes(kShared, 520), m_nav, -1},
      {"the media side's own code", 208, PathBytes(kShared, 520), nullptr, -1},
      {"outside the codes", 212, PathBytes(kShared, 520), nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Request(c.code, c.bytes, c.sender);
    const std::vector<Received> got = Taken();
    // A refused request must stay without any reply, not get a reply of zero; the path attached
    // nowhere shows the difference.
    if (c.count < 0) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, UINT(WM_COPYDATA));
    EXPECT_EQ(got[0].code, 210u);
    EXPECT_EQ(got[0].sender, m_nav);
    ASSERT_EQ(got[0].bytes.size(), 4u);
    EXPECT_EQ(static_cast<int32_t>(ce::get_le32(got[0].bytes.data())), c.count);
  }
  // A request from a foreign window is not only ignored but also leaves a line in the log.
  bool noted = false;
  for (const std::string& m : brenlotest::LoggedMessages())
    noted = noted || m.find("another window than the media application") != std::string::npos;
  EXPECT_TRUE(noted);

  // 203: the waypoint's position and its name cut to 39 characters.
  Request(203, PathBytes(kShared, 520));
  std::vector<Received> got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 203u);
  // 24 bytes come before the name, and the remaining 680 are the name's field.
  ASSERT_EQ(got[0].bytes.size(), 704u);
  // The first record of the file is the waypoint's.
  EXPECT_NEAR(DoubleAt(got[0].bytes, 0), 45.0, 1e-9);
  // Latitude comes first in the reply, the reverse of the stored order: 4500000 is 45.0 and 200000
  // is 2.0.
  EXPECT_NEAR(DoubleAt(got[0].bytes, 8), 2.0, 1e-9);
  std::u16string name;
  for (size_t i = 24; i < 704 && (got[0].bytes[i] | got[0].bytes[i + 1]); i += 2)
    name += static_cast<char16_t>(ce::get_le16(got[0].bytes.data() + i));
  EXPECT_EQ(name, u"A waypoint whose name runs past thirty-");
  // The 39 characters end at byte 24 + 78 = 102, and from there on the record must be zero.
  for (size_t i = 24 + 2 * 39; i < 704; ++i) ASSERT_EQ(got[0].bytes[i], 0) << i;
  Request(203, PathBytes(u"\\none.jpg", 520));
  EXPECT_TRUE(Taken().empty());

  // 204 deletes every attachment of the path; nothing is answered.
  Request(204, PathBytes(kShared, 2 * 30 + 2));
  EXPECT_TRUE(Taken().empty());
  // Both the waypoint's and the geocache's attachment are gone after the single request.
  EXPECT_EQ(CountMediaUses(ctx_, kShared), 0);
  DestroyWindow(other);
}

TEST_F(MediaLink, ANewPhotoBecomesAWaypointHereWithTheFileAttached) {
  ovnPositionData_t fix{};
  fix.m_dLongitude = 8.54321;
  fix.m_dLatitude = 47.12345;
  fix.m_dAltitude = 432.7;
  fix.m_nFixState = OVN_FIX_STATE_VALID;
  // The handler takes the new waypoint's position from this process-wide cache; the last line of
  // the test empties it again for the tests that follow.
  PositionCache().Store(fix);
  // Hidden first, so that finding the window visible later proves that the request brought it up.
  ShowWindow(m_nav, SW_HIDE);
  for (int round = 0; round < 2; ++round) {
    // A second request for the same file starts another new waypoint.
    Request(201, PathBytes(kShared, 520));
    const EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
    EXPECT_EQ(slot.editMode, 5);
    const CItemEditData& d = slot.holder.GetData();
    EXPECT_TRUE(d.isNew);
    EXPECT_EQ(d.symbol, 8);
    // The name is the same in both rounds.
    EXPECT_EQ(d.name, u"WP0001");
    EXPECT_EQ(d.longitude, DegreesToE5(8.54321));
    EXPECT_EQ(d.latitude, DegreesToE5(47.12345));
    // The slot's altitude has passed through a float. 432.7f widened to double is not equal to
    // 432.7, so the expected value is rounded the same way.
    EXPECT_EQ(d.elevation, static_cast<double>(432.7f));
    ASSERT_TRUE(d.attachments);
    EXPECT_EQ(d.attachments->files, std::vector<std::u16string>{kShared});
    EXPECT_EQ(CMediaFileHub::Instance().FilePath(), kShared);
    EXPECT_TRUE(IsWindowVisible(m_nav));
    ShowWindow(m_nav, SW_HIDE);
  }
  EXPECT_TRUE(Taken().empty());

  // 1325: the position for the photos the media side queued.
  Notice(1325);
  std::vector<Received> got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 200u);
  ASSERT_EQ(got[0].bytes.size(), 48u);
  // The notice's reply carries the fix in full double precision, without the rounding seen in the
  // slot: latitude, longitude, altitude, then 24 zero bytes.
  EXPECT_DOUBLE_EQ(DoubleAt(got[0].bytes, 0), 47.12345);
  EXPECT_DOUBLE_EQ(DoubleAt(got[0].bytes, 8), 8.54321);
  EXPECT_DOUBLE_EQ(DoubleAt(got[0].bytes, 16), 432.7);
  for (size_t i = 24; i < 48; ++i) EXPECT_EQ(got[0].bytes[i], 0);
  PositionCache().Store(ovnPositionData_t{});
}

TEST_F(MediaLink, HandedFilesReachTheListenersAndTheNoticesShowOrHideTheWindow) {
  Listener first, second;
  CMediaFileHub::Instance().AddListener(&first);
  // Were the listener added twice, each path would appear twice in its list below.
  CMediaFileHub::Instance().AddListener(&first);  // once only
  CMediaFileHub::Instance().AddListener(&second);
  Request(205, PathBytes(u"\\a.jpg", 520));
  first.answer = false;  // the rest are not told
  Request(207, PathBytes(u"\\b.wav", 520));
  first.answer = true;
  Request(206, PathBytes(u"\\c.3gp", 520));
  EXPECT_EQ(first.files, (std::vector<std::u16string>{u"\\a.jpg", u"\\b.wav", u"\\c.3gp"}));
  // The second list lacks the file sent while the first listener answered false, and has the next
  // one again.
  EXPECT_EQ(second.files, (std::vector<std::u16string>{u"\\a.jpg", u"\\c.3gp"}));
  std::vector<Received> got = Taken();
  ASSERT_EQ(got.size(), 1u);  // 206 only tells the media side
  EXPECT_EQ(got[0].message, 1125u);

  // 209 for a file on no item: no map, the window hidden, 1126.
  Request(209, PathBytes(u"\\none.jpg", 520));
  EXPECT_FALSE(IsWindowVisible(m_nav));
  got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 1126u);
  struct Case {
    UINT message;
    bool shown;
  } notices[] = {{1124, true}, {1224, true}, {1432, true}};
  for (const Case& c : notices) {
    // Hidden before each notice, so a visible window can only be that notice's doing; 1432 leaves
    // it hidden.
    ShowWindow(m_nav, SW_HIDE);
    Notice(c.message);
    EXPECT_EQ(IsWindowVisible(m_nav) != FALSE, c.message != 1432) << c.message;
  }
  // A profile's language goes over as its index + 1.
  ProfileRecord profile;
  // Language 3 in the profile's bytes must arrive as 3 + 1 = 4.
  ce::put_le16(profile.bytes + 70, 3);
  ActivityProfile(&profile).ApplyLanguage();
  // The language is process-wide and is put back to 0 here.
  PegSetLanguage(0);
  got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 1624u);
  EXPECT_EQ(got[0].lParam, 4);
}

// The bytes the toolbar's "SHL0:" is sent to show or hide its window.
std::mutex g_toolbarLock;
std::vector<std::pair<DWORD, std::vector<uint8_t>>> g_toolbar;
void InstallToolbarDriver() {
  // The driver is registered once for the process, however often this is called.
  static const bool done = [] {
    ce::DeviceIoHooks io{};
    io.close = [](HANDLE) {};
    ce::add_device_driver(
        u"SHL",
        [](LPCWSTR, DWORD, DWORD, DWORD, DWORD) -> HANDLE {
          return CreateEventW(nullptr, TRUE, FALSE, nullptr);
        },
        io,
        [](HANDLE, DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*,
           bool& handled) -> BOOL {
          handled = true;
          const auto* b = static_cast<const uint8_t*>(in);
          std::lock_guard lk(g_toolbarLock);
          // The input is copied, as it belongs to the caller. A call without input gives an empty
          // list, since the length then counts as 0.
          g_toolbar.push_back({code, std::vector<uint8_t>(b, b + (in ? inSize : 0))});
          return TRUE;
        });
    return true;
  }();
  (void)done;
}

TEST_F(MediaLink, TheToolbarAndShellOptionNoticesReachTheDriverAndTheShell) {
  InstallToolbarDriver();
  // The client can open the device only after the driver has been installed.
  ASSERT_TRUE(CToolbarClient::Instance().Open());
  {
    std::lock_guard lk(g_toolbarLock);
    // Whatever opening the client sent is dropped, so the two notices alone are counted.
    g_toolbar.clear();
  }
  // 1129 hides the toolbar's window, 1134 shows it again.
  Notice(1129);
  Notice(1134);
  {
    std::lock_guard lk(g_toolbarLock);
    ASSERT_EQ(g_toolbar.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(g_toolbar[i].first, toolbar_codes::kShowWindow);
      // The single byte is 2 for hiding and 1 for showing.
      EXPECT_EQ(g_toolbar[i].second, std::vector<uint8_t>{uint8_t(i == 0 ? 2 : 1)});
    }
  }
  // 1135 clears the shell options the current profile set, 1136 sets its
  // two option values again.
  CProfileSettings* settings = CProfileSettings::Instance();
  ProfileRecord* current = settings->GetProfile(settings->CurrentIndex());
  ASSERT_NE(current, nullptr);
  // The two values are written straight into the current profile's record, low byte first; 1136
  // has to find them there, while 1135 must send zeros in their place.
  ce::put_le32(current->bytes + 40, 15000);
  ce::put_le32(current->bytes + 44, 300000);
  BrenloShell::ResetNoShellState(0);
  Notice(1135);
  Notice(1136);
  const std::vector<BrenloShell::DeckappCall> calls = BrenloShell::RecordedDeckappCalls();
  ASSERT_EQ(calls.size(), 2u);
  for (const BrenloShell::DeckappCall& c : calls) {
    EXPECT_EQ(c.kind, BrenloShell::DeckappCall::kOptions);
    EXPECT_EQ(c.options.fields[15], 3u) << "only the two option values";
  }
  // The calls come in the order of the notices: the first clears both fields, the second carries
  // the profile's 15000 and 300000.
  EXPECT_EQ(calls[0].options.fields[2], 0u);
  EXPECT_EQ(calls[0].options.fields[4], 0u);
  EXPECT_EQ(calls[1].options.fields[2], 15000u);
  EXPECT_EQ(calls[1].options.fields[4], 300000u);
}

TEST_F(MediaLink, AFailedRequestShowsItsTextAndIsNotThrownOutOfTheWindowProcedure) {
  WaypointRecord wp = NewWaypoint(u"WP1", {200000, 4500000});
  WriteWaypointMedia(wp, {kShared});
  // Set after the attachment has been written; contexts handed out from now on carry the refusing
  // sink.
  m_refuse->table = 1025;
  Request(204, PathBytes(kShared, 520));
  EXPECT_TRUE(Taken().empty());
  // The refused delete leaves the attachment in place, so the path is still counted once.
  EXPECT_EQ(CountMediaUses(ctx_, kShared), 1);
  bool shown = false;
  for (const std::string& m : brenlotest::LoggedMessages())
    shown = shown || m.find("Failed to delete multimedia") != std::string::npos;
  EXPECT_TRUE(shown);
  // The window lives on and answers the next request.
  m_refuse->table = 0;
  Request(210, PathBytes(kShared, 520));
  const std::vector<Received> got = Taken();
  ASSERT_EQ(got.size(), 1u);
  // The reply shows that the window's thread outlived the failure and that the store can still be
  // read.
  EXPECT_EQ(ce::get_le32(got[0].bytes.data()), 1u);
}

}  // namespace
