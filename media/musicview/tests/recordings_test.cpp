// The voice recordings' windows over the real media library: the
// recording list in its three orders (distance after the navigation
// program's position answer), deleting one, the marked or all, the play
// view with the place a recording was made, and the rename of a file
// with its record; the position answers and texts on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <functional>
#include <mutex>
#include <thread>

#include "addmedia/importly.h"
#include "media/medialibrary.h"
#include "media/uidialogs.h"
#include "mlstate.h"
#include "mltable.h"
#include "musicview/recordinginfo.h"
#include "musicview/recordings.h"
#include "musicview/tuneshelf.h"
#include "photoview/filenamedlg.h"
#include "support/musicfixture.h"

namespace {

// A copy-data record of a code and size whose first two doubles are
// latitude and longitude.
struct PlaceRecord {
  std::vector<uint8_t> bytes;
  COPYDATASTRUCT cd{};
  PlaceRecord(ULONG_PTR code, size_t size, double latitude, double longitude) : bytes(size, 0) {
    if (size >= 16) {
      std::memcpy(bytes.data(), &latitude, 8);
      std::memcpy(bytes.data() + 8, &longitude, 8);
    }
    cd = COPYDATASTRUCT{code, DWORD(size), bytes.data()};
  }
};

TEST(RecordingPlace, AnswersAreReadOnlyAtTheContractsSizeAndOnTheGlobe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    ULONG_PTR code, wanted;
    size_t size;
    double lat, lon;
    bool read;
    int32_t latUnits, lonUnits;
  } cases[] = {
      {200, 200, 48, 47.5, 8.25, true, 171000, 29700},
      {203, 203, 704, -33.5, -70.75, true, -120600, -254700},
      {200, 200, 47, 47.5, 8.25, false, 0, 0},   // short
      {200, 200, 56, 47.5, 8.25, false, 0, 0},   // long
      {203, 203, 48, 47.5, 8.25, false, 0, 0},   // 203 is the item record
      {203, 200, 704, 47.5, 8.25, false, 0, 0},  // another code
      {200, 200, 48, nan, 8.25, false, 0, 0},
      {200, 200, 48, 47.5, inf, false, 0, 0},
      {200, 200, 48, 90.0001, 8.0, false, 0, 0},
      {200, 200, 48, 1e300, 1e300, false, 0, 0},
      {200, 200, 48, 90.0, -180.0, true, 324000, -648000},
  };
  for (const Case& c : cases) {
    PlaceRecord r(c.code, c.size, c.lat, c.lon);
    int32_t lat = 0, lon = 0;
    EXPECT_EQ(MvReadPlace(&r.cd, c.wanted, &lat, &lon), c.read)
        << c.code << "/" << c.size << " " << c.lat << "," << c.lon;
    EXPECT_EQ(lat, c.latUnits);
    EXPECT_EQ(lon, c.lonUnits);
  }
  EXPECT_FALSE(MvReadPlace(nullptr, 200, nullptr, nullptr));
  COPYDATASTRUCT empty{200, 48, nullptr};
  EXPECT_FALSE(MvReadPlace(&empty, 200, nullptr, nullptr));
}

TEST(RecordingPlace, PositionTextsKeepToTheirBounds) {
  const std::string deg = "\xC2\xB0";
  struct Case {
    bool latitude;
    int32_t value;
    std::string text;
  } cases[] = {
      {true, 324000, "N 090" + deg + "00'00\""},   {true, 324001, ""},
      {true, -324000, "S 090" + deg + "00'00\""},  {true, -324001, ""},
      {true, 0, "N 000" + deg + "00'00\""},        {true, -1, "S 000" + deg + "00'01\""},
      {true, 171959, "N 047" + deg + "45'59\""},   {true, kMvNoLatitude, ""},
      {false, -648000, "W 180" + deg + "00'00\""}, {false, 648001, ""},
      {false, 29700, "E 008" + deg + "15'00\""},   {false, kMvNoLongitude, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ce::to_utf8(c.latitude ? MvLatitudeText(c.value) : MvLongitudeText(c.value)), c.text)
        << c.value;
}

TEST(RecordingNames, AUserNameBecomesAPathOnlyWhenValid) {
  struct Case {
    std::u16string name;
    bool valid;
  } cases[] = {
      {u"Walk by the lake", true},
      {u"Rec_0002", true},
      {u"a.b", true},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"up\\..\\out", false},
      {u"a/b", false},
      {u"name.", false},
      {u"name ", false},
      {u"what?", false},
      {u"c:x", false},
      {u"tab\there", false},
      {std::u16string(260, u'x'), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MvValidFileName(c.name, 27), c.valid) << ce::to_utf8(c.name);
  // The limit counts the folder: a name that fits alone may not fit there.
  EXPECT_TRUE(MvValidFileName(std::u16string(200, u'x'), 27));
  EXPECT_FALSE(MvValidFileName(std::u16string(200, u'x'), 60));
}

const MediaLibConfig kRecLibConfig = {100000,
                                      MEDIA_DB_PATH,
                                      u"\\sdmmc",
                                      u"*.jpg;*.jpeg;*.bmp;*.gif;*.png",
                                      u"*.mp3;*.wav;*.wma;*.ogg;*.aac",
                                      u"*.mp4;*.avi;*.wmv;*.3gp;*.asf;*.3g2",
                                      u"*.aa"};

// The navigation program's end: notes every request; answers 1325 with a
// position record (200) and 203 with an item record when told to.
class ScriptedNavigation : public TuneshelfNavLink {
 public:
  int32_t AddWindow(HWND) override { return 1; }
  int32_t RemoveWindow(HWND) override { return 1; }
  int32_t Request(HWND window, int32_t code, int32_t id, const WCHAR*) override {
    std::unique_ptr<PlaceRecord> answer;
    {
      std::lock_guard<std::mutex> g(m_);
      requests_.push_back({code, id});
      if (code == 1325 && position_) answer = std::make_unique<PlaceRecord>(*position_);
      if (code == 203 && item_) answer = std::make_unique<PlaceRecord>(*item_);
    }
    if (answer) {
      answer->cd.lpData = answer->bytes.data();
      SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&answer->cd));
    }
    return 1;
  }
  int32_t LanguageIndex() override { return 1; }
  int32_t MediaShown() override { return 1; }
  void SetCurrentWindow(HWND) override {}
  PlayerNavLink* PlayerLink() override { return nullptr; }
  void AnswerPosition(double lat, double lon, size_t size = 48) {
    std::lock_guard<std::mutex> g(m_);
    position_ = std::make_unique<PlaceRecord>(200, size, lat, lon);
  }
  void AnswerItem(double lat, double lon) {
    std::lock_guard<std::mutex> g(m_);
    item_ = std::make_unique<PlaceRecord>(203, 704, lat, lon);
  }
  std::vector<std::pair<int32_t, int32_t>> Requests() {
    std::lock_guard<std::mutex> g(m_);
    return requests_;
  }
  // The id of the last request of a code, -2 when there is none.
  int32_t LastId(int32_t code) {
    std::lock_guard<std::mutex> g(m_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
      if (it->first == code) return it->second;
    return -2;
  }

 private:
  std::mutex m_;
  std::vector<std::pair<int32_t, int32_t>> requests_;
  std::unique_ptr<PlaceRecord> position_, item_;
};

class RecordingLib : public musictest::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    std::filesystem::create_directories(root_->path() / "HDD" / "USER");
    ASSERT_EQ(SysCompMgrCreate(nullptr, &libManager_), kSysOk);
    ASSERT_EQ(
        SysCompMgrRegister(libManager_, kClassMediaLibrary, 0, 0, 0, MediaLibComponent::Create),
        kSysOk);
    MediaDbVersionCheck();
    ASSERT_EQ(SysCompMgrCreateInstance(libManager_, kClassMediaLibrary, &real_), kSysOk);
    ASSERT_EQ(SysCompInit(real_, &kRecLibConfig), kSysOk);
    // Three placed recordings, one without a place, a song the list
    // never shows. Positions in 1/3600 degree (A7 longitude, A8 latitude).
    struct Rec {
      int32_t id;
      const char* file;
      const char* title;
      const char* date;
      int32_t lon, lat;
    } recs[] = {
        {21, "Rec_0001", "Rec_0001", "2026-01-03 10:00:00", 28800, 171000},
        {22, "Rec_0002", "Rec_0002", "2026-01-01 10:00:00", 29160, 169200},
        {23, "Memo", "Memo", "2026-01-02 10:00:00", 28800, 144000},
        {24, "Alpha", "Alpha", "2025-12-31 10:00:00", kMvNoLongitude, kMvNoLatitude},
    };
    CMediaLibTable table(static_cast<MediaLibState*>(real_));
    ASSERT_EQ(table.Exec(u"INSERT INTO ORVIK_FOLDER (Id,StorageId,Status,FolderName,InsertDate) "
                         u"VALUES (1,0,1,'\\SDMMC\\My Music\\Recordings','2026-01-01 00:00:00')"),
              kSqlOk);
    for (const Rec& r : recs) {
      const std::string path = std::string("\\SDMMC\\My Music\\Recordings\\") + r.file + ".wav";
      musictest::WriteBytes(
          root_->path() / "SDMMC" / "My Music" / "Recordings" / (std::string(r.file) + ".wav"),
          musictest::Wav(3000));
      const std::string sql =
          "INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,T2,A7,A8,A9,"
          "A24) VALUES(" +
          std::to_string(r.id) + ",1,0,2,0,'" + path + "','" + r.title + "','" + r.date + "'," +
          std::to_string(r.lon) + "," + std::to_string(r.lat) + ",412,1)";
      ASSERT_EQ(table.Exec(ce::from_utf8(sql).c_str()), kSqlOk) << sql;
    }
    ASSERT_EQ(table.Exec(u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,"
                         u"A24) VALUES(30,1,0,2,0,'\\SDMMC\\My Music\\song.wav','Song',0)"),
              kSqlOk);
    table.Commit();
    if (binding_) binding_->Release();
    binding_.reset();
    client_ = std::make_unique<CMediaLibClient>(real_);
    binding_ = std::make_unique<PlayerBinding>(client_.get());
    MvState().client = client_.get();
    MvState().binding = binding_.get();
    MvState().navLink = &nav_;
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    if (binding_) binding_->Release();
    binding_.reset();
    MvState() = MvLibraryState{};
    client_.reset();
    kittest::Pump();
    if (real_) SysCompUninit(real_);
    if (libManager_) SysCompMgrDestroy(libManager_);
    MusicTest::TearDown();
  }
  static HWND Top() {
    const std::vector<HWND> open = UiOpenDialogs();
    return open.empty() ? nullptr : open.back();
  }
  bool AwaitOpen(size_t n) {
    const bool ok = kittest::WaitFor([n] { return UiOpenDialogs().size() == n; });
    Run("idle");
    if (!ok) scriptError_ += "dialogs open: " + std::to_string(UiOpenDialogs().size()) + "\n";
    return ok;
  }
  void Bail() {
    for (HWND w : UiOpenDialogs()) PostMessageW(w, kUiMsgCloseDialogs, 0, 0);
  }
  // Enter on a recording: the list lets the player go and sleeps 300 ms
  // before the play view opens. A sleeping window thread never settles,
  // so the key goes from a thread of its own while the clock moves on in
  // steps until `opened` holds.
  void ChooseAndWait(const std::function<bool()>& opened) {
    std::thread key([this] { Run("key 13"); });
    for (int i = 0; i < 400 && !opened(); ++i) {
      ce::virtual_clock_advance(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    key.join();
  }
  // The list's rows as "title;".
  static std::string Rows(RecordingListView* view) {
    std::string out;
    auto* source = view && view->List() ? view->List()->List()->Source() : nullptr;
    for (int32_t i = 0; source && i < source->GetCount(); ++i) {
      WCHAR t[64] = {};
      source->GetText(i, t, 64);
      out += ce::to_utf8(t) + ";";
    }
    return out;
  }
  // Presses the kit question's yes (its right button) once the question is
  // on top (host clock, bounded). The options menu that asks it stays on
  // the stack below it until the deletion is over, so the count of open
  // dialogs cannot tell.
  bool AnswerYes() {
    SimpleMessageBase* question = nullptr;
    kittest::WaitFor([&] { return (question = ObjectOf<SimpleMessageBase>(Top())) != nullptr; });
    Run("idle");  // its buttons are made as it opens
    if (!question || !question->RightButton()) return false;
    SendMessageW(Top(), kUiMsgButtonClicked, 0, reinterpret_cast<LPARAM>(question->RightButton()));
    return true;
  }
  std::filesystem::path RecordingFile(const std::string& name) {
    return root_->path() / "SDMMC" / "My Music" / "Recordings" / name;
  }
  int32_t RecordCount() {
    CMediaFileQuerySource query(0, 1, 0xFF11, kMvSortDate);
    PvMediaQueryList list(client_.get(), &query);
    return list.Open() ? list.GetCount() : -1;
  }

  ScriptedNavigation nav_;
  SysCompMgr* libManager_ = nullptr;
  void* real_ = nullptr;
};

TEST_F(RecordingLib, TheListSortsByDateByNameAndByDistanceOnlyAfterThePositionAnswer) {
  std::atomic<bool> done{false};
  std::string byDate, byName, beforeAnswer, byDistance, ignoredAnswer;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    auto* view = ObjectOf<RecordingListView>(Top());
    if (!view) return Bail();
    byDate = Rows(view);
    Snap("recordings-by-date");
    // Up from the top row to the order box, open it, up to "by name", pick.
    Run("key 38; idle; key 13; idle; key 38; idle; key 13; idle");
    byName = Rows(view);
    // A short answer leaves the order as it is.
    nav_.AnswerPosition(47.0, 8.0, 40);
    Run("key 38; idle; key 13; idle; key 38; idle; key 13; idle");
    ignoredAnswer = Rows(view);
    nav_.AnswerPosition(47.0, 8.0);
    Run("key 13; idle; key 13; idle");
    byDistance = Rows(view);
    Snap("recordings-by-distance");
    Bail();
    done = kittest::WaitFor([] { return UiOpenDialogs().empty(); });
  });
  bool provided = false;
  {
    RecordingListView list(resources_, manager_, client_.get(), 0);
    provided = static_cast<MediaLibState*>(real_)->location != nullptr;
    list.DoModal(resources_, kUiDialogTemplate, nullptr);
    script_.join();
  }
  // The library never calls the provider of a list that is gone.
  EXPECT_TRUE(provided);
  EXPECT_EQ(static_cast<MediaLibState*>(real_)->location, nullptr);
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(byDate, "Rec_0001;Memo;Rec_0002;Alpha;");
  EXPECT_EQ(byName, "Alpha;Memo;Rec_0001;Rec_0002;");
  EXPECT_EQ(ignoredAnswer, byName);
  EXPECT_EQ(byDistance, "Rec_0002;Rec_0001;Memo;Alpha;");
  EXPECT_EQ(nav_.LastId(1325), -1);
}

// The order box's dropped rows cover the info bar and the top rows while
// it is open; once it closes, by a pick, by the back key or by the pen,
// the bar and the rows are as they were (or show the new order).
TEST_F(RecordingLib, TheOrderBoxLeavesNothingOfItsRowsBehind) {
  struct Way {
    const char* name;
    const char* script;
  };
  const Way ways[] = {
      {"picked by keys", "key 38; idle; key 13; idle; key 38; idle; key 13; idle"},
      {"closed by back", "key 38; idle; key 13; idle; key 8; idle"},
      {"picked by the pen", "tap 100 70; idle; tap 100 100; idle"},
  };
  const auto bar = [] {
    std::vector<uint16_t> rows;
    for (int32_t y = 100; y < 124; ++y)
      for (int32_t x = 0; x < 240; ++x) rows.push_back(kittest::ScreenPixel(x, y));
    return rows;
  };
  std::vector<std::string> stale;
  std::atomic<bool> done{false};
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    const std::vector<uint16_t> before = bar();
    for (const Way& w : ways) {
      Run(w.script);
      auto* view = ObjectOf<RecordingListView>(Top());
      if (bar() != before) {
        stale.push_back(std::string(w.name) + (view && view->SortBox()->IsOpen() ? " (open)" : "") +
                        " order " + std::to_string(view ? view->SortOrder() : -1));
        Snap(std::string("order-box-left-") + w.name);
      }
    }
    Bail();
    done = kittest::WaitFor([] { return UiOpenDialogs().empty(); });
  });
  {
    RecordingListView list(resources_, manager_, client_.get(), 0);
    list.DoModal(resources_, kUiDialogTemplate, nullptr);
    script_.join();
  }
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_TRUE(stale.empty()) << stale.front();
}

TEST_F(RecordingLib, TheRecordingToSelectIsAnIndexThenARecordIdAndNamesTheWindow) {
  // By date: Rec_0001 (21), Memo (23), Rec_0002 (22), Alpha (24); the
  // list keeps its first row current where neither fits.
  struct Case {
    int32_t initial;
    int32_t current;
    bool titled;
  } cases[] = {{0, 0, false}, {-1, 0, false}, {23, 1, true}, {2, 2, true}, {99, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial);
    std::atomic<bool> done{false};
    int32_t current = -2;
    std::u16string title;
    Script([&] {
      if (!AwaitOpen(1)) return Bail();
      auto* view = ObjectOf<RecordingListView>(Top());
      if (!view) return Bail();
      current = view->List()->List()->GetSelection();
      WCHAR text[64] = {};
      GetWindowTextW(Top(), text, 64);
      title = text;
      const HWND window = Top();
      Run("key 8");
      done = kittest::WaitFor([window] { return !IsWindow(window); });
    });
    RecordingListView list(resources_, manager_, client_.get(), c.initial);
    EXPECT_EQ(list.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
    script_.join();
    EXPECT_TRUE(done) << scriptError_;
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(title == kMvBeforePlayTitle, c.titled);
  }
}

TEST_F(RecordingLib, FnRecordingAfterAPositionAnswerSortsByDistanceAndPlaysTheNearest) {
  nav_.AnswerPosition(47.0, 8.0);
  // Loaded once for the program: the binding's lists made inside it are
  // deleted by the fixture after the call.
  static HMODULE module = LoadLibraryW(TUNESHELF_MODULE);
  ASSERT_NE(module, nullptr);
  auto entry =
      reinterpret_cast<TuneshelfRecordingFn>(GetProcAddress(module, TUNESHELF_RECORDING_EXPORT));
  ASSERT_NE(entry, nullptr);
  CMPtrArray stacks{nullptr};
  std::atomic<bool> played{false}, closed{false};
  Script([&] {
    MvDialogStack* stack = nullptr;
    kittest::WaitFor([&] {
      if (stacks.Count() == 1) stack = static_cast<MvDialogStack*>(stacks.GetAt(0));
      return stack && stack->count() == 1;
    });
    if (!stack) return;
    const auto open = [&](int32_t n) {
      const bool ok = kittest::WaitFor([&] { return stack->count() == n; });
      Run("idle");
      return ok;
    };
    const auto bail = [&] { PostMessageW(stack->at(0), kUiMsgCloseDialogs, 0, 0); };
    Run("idle; key 38; idle; key 13; idle; key 38; idle; key 38; idle; key 13; idle");
    // The list in its new order: play its first row.
    ChooseAndWait([&] { return stack->count() == 2; });
    if (!open(2)) return bail();
    played = nav_.LastId(203) == 22;
    Snap("recording-play-nearest");
    bail();
    closed = kittest::WaitFor([&] { return stacks.Count() == 0; });
  });
  const int32_t result =
      entry(resources_, nullptr, client_.get(), manager_, 0, &nav_, binding_.get(), &stacks);
  script_.join();
  EXPECT_EQ(result, 4096);
  EXPECT_TRUE(played) << "203 for " << nav_.LastId(203);
  EXPECT_TRUE(closed);
  EXPECT_EQ(nav_.LastId(1325), -1);
}

TEST_F(RecordingLib, ThePlayViewShowsWhereItWasMadeAndAsksTheNavigationSideToShowIt) {
  std::atomic<bool> done{false};
  std::string ownLat, ownLon, altitude, itemLat, itemLon, elapsed, counter;
  int32_t infoId = -2, showId = -2, barAfterPlay = -1, paused = -1, handOver = -2;
  size_t openAfterDown = 0;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    ChooseAndWait([] { return UiOpenDialogs().size() == 2; });  // the first by date: Rec_0001
    if (!AwaitOpen(2)) return Bail();
    auto* play = ObjectOf<RecordingPlayView>(Top());
    if (!play) return Bail();
    ownLat = ce::to_utf8(play->LatitudeText());
    ownLon = ce::to_utf8(play->LongitudeText());
    altitude = ce::to_utf8(play->AltitudeText());
    infoId = nav_.LastId(203);
    Snap("recording-play");
    // The navigation side's item record replaces the place.
    nav_.AnswerItem(-12.5, 100.0);
    PlaceRecord item(203, 704, -12.5, 100.0);
    SendMessageW(play->GetHandle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&item.cd));
    itemLat = ce::to_utf8(play->LatitudeText());
    itemLon = ce::to_utf8(play->LongitudeText());
    // The transport of the music view: the bar and the time follow the
    // player, play/pause pauses; the down key opens nothing here.
    Run("wait 1500; idle");
    barAfterPlay = play->BarValue();
    elapsed = ce::to_utf8(play->ElapsedText());
    counter = ce::to_utf8(play->CounterText());
    Run("key 40; idle");
    openAfterDown = UiOpenDialogs().size();
    Run("key 13; idle; wait 100; idle");
    paused = binding_->GetPlayState();
    Snap("recording-play-paused");
    Run("key 97");  // options: information, show on map, home, navigation
    if (!AwaitOpen(3)) return Bail();
    Run("key 40; key 40; key 40; idle; key 13");
    if (!AwaitOpen(2)) return Bail();
    handOver = nav_.LastId(1225);
    Run("key 97");
    if (!AwaitOpen(3)) return Bail();
    Run("key 40; idle; key 13");
    if (!AwaitOpen(2)) return Bail();
    showId = nav_.LastId(202);
    Bail();
    done = kittest::WaitFor([] { return UiOpenDialogs().empty(); });
  });
  RecordingListView list(resources_, manager_, client_.get(), 0);
  list.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(ownLat,
            "N 047\xC2\xB0"
            "30'00\"");
  EXPECT_EQ(ownLon,
            "E 008\xC2\xB0"
            "00'00\"");
  EXPECT_EQ(altitude, "412.00 m");
  EXPECT_EQ(infoId, 21);
  EXPECT_EQ(itemLat,
            "S 012\xC2\xB0"
            "30'00\"");
  EXPECT_EQ(itemLon,
            "E 100\xC2\xB0"
            "00'00\"");
  EXPECT_EQ(showId, 21);
  EXPECT_GE(barAfterPlay, 1000) << "the bar follows the player";
  EXPECT_EQ(elapsed, "00:01");
  EXPECT_EQ(counter, "1/4");
  EXPECT_EQ(openAfterDown, 2u);
  EXPECT_NE(paused, 1) << "play/pause pauses";
  EXPECT_EQ(handOver, -1);
}

// The player's closing notices, given on the play view's own thread.
RecordingPlayView* RecPlayViewOf(HWND w) {
  return dynamic_cast<RecordingPlayView*>(
      reinterpret_cast<UiWindow*>(GetWindowLongPtrW(w, GWL_USERDATA)));
}
void RecPlayEndsListOnTimer(HWND w, UINT, UINT_PTR id, DWORD) {
  KillTimer(w, id);
  if (auto* play = RecPlayViewOf(w)) play->OnListFinished();
}
void RecPlayAbortsOnTimer(HWND w, UINT, UINT_PTR id, DWORD) {
  KillTimer(w, id);
  if (auto* play = RecPlayViewOf(w)) play->OnAborted();
}

// At the list's end and when the player gives up, the play view closes,
// the link's current view is the recording list again and the play view
// is no longer listed with the link; the list stays open in the kit's
// window stack and closes as usual afterwards.
TEST_F(RecordingLib, ThePlayViewHandsTheCurrentViewBackWhenItCloses) {
  struct Case {
    const char* name;
    TIMERPROC notice;
  };
  const Case cases[] = {{"list end", RecPlayEndsListOnTimer}, {"abort", RecPlayAbortsOnTimer}};
  constexpr size_t kCases = std::size(cases);
  struct Seen {
    HWND list = nullptr, current = nullptr, play = nullptr;
    std::vector<HWND> openAfter;
    int32_t setsBefore = -1, setsAfter = -1;
    bool playListed = false, playListedAfter = true, listListedAfter = false;
    size_t listedAtEnd = 99;
  };
  Seen seen[kCases];
  bool done[kCases] = {};
  // A list and a link of their own for each notice.
  for (size_t i = 0; i < kCases; ++i) {
    // The notices come from the test, not the player: the last case's
    // recording still plays, and the list would ask before playing again.
    binding_->Unload();
    navpeer::MusicPeer peer;
    MvState().navLink = &peer;
    Script([&, i] {
      if (!AwaitOpen(1)) return Bail();
      seen[i].list = Top();
      ChooseAndWait([] { return UiOpenDialogs().size() == 2; });
      if (!AwaitOpen(2)) return Bail();
      seen[i].play = Top();
      seen[i].playListed = peer.Listed(seen[i].play);
      seen[i].setsBefore = peer.CurrentSets();
      SetTimer(seen[i].play, 0x7A11, 1, cases[i].notice);
      Run("wait 20; idle");
      const HWND play = seen[i].play;
      const auto gone = [play] { return !IsWindow(play); };
      if (!kittest::WaitFor(gone)) return Bail();
      Run("idle");
      seen[i].openAfter = UiOpenDialogs();
      seen[i].current = peer.Current();
      seen[i].setsAfter = peer.CurrentSets();
      seen[i].playListedAfter = peer.Listed(play);
      seen[i].listListedAfter = peer.Listed(seen[i].list);
      Bail();
      const HWND list = seen[i].list;
      done[i] = kittest::WaitFor([list] { return !IsWindow(list); }, 3000);
      // A list the kit lost from its stack is past the close-all's reach.
      if (!done[i]) PostMessageW(list, WM_COMMAND, IDCANCEL, 0);
    });
    {
      RecordingListView list(resources_, manager_, client_.get(), 0);
      list.DoModal(resources_, kUiDialogTemplate, nullptr);
      script_.join();
    }
    seen[i].listedAtEnd = peer.ListedCount();
    MvState().navLink = &nav_;
  }
  for (size_t i = 0; i < kCases; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(done[i]) << scriptError_;
    ASSERT_NE(seen[i].list, nullptr);
    EXPECT_NE(seen[i].play, seen[i].list);
    EXPECT_EQ(seen[i].openAfter, std::vector<HWND>{seen[i].list})
        << "the play view closed, the list stayed in the window stack";
    EXPECT_EQ(seen[i].current, seen[i].list);
    EXPECT_EQ(seen[i].setsAfter, seen[i].setsBefore + 1);
    EXPECT_TRUE(seen[i].playListed);
    EXPECT_FALSE(seen[i].playListedAfter) << "the closed play view left the link";
    EXPECT_TRUE(seen[i].listListedAfter);
    EXPECT_EQ(seen[i].listedAtEnd, 0u);
  }
}

// The counter of a recording list breaks over lines as its numbers grow.
TEST(RecordingCounter, BreaksOverLinesAsTheNumbersGrow) {
  struct Case {
    int32_t index, count;
    const char* text;
  };
  const Case cases[] = {
      {0, 4, "1/4"},
      {-1, 4, "-/4"},
      {0, 0, "-/-"},
      {8, 150, "9/150"},
      {9, 150, "10/\n150"},
      {98, 1000, "99/\n1000"},
      {99, 1000, "100\n/\n1000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ce::to_utf8(MvRecordingCounterText(c.index, c.count, u"/")), c.text)
        << c.index << " of " << c.count;
}

TEST_F(RecordingLib, DeletingOneTheMarkedOrAllTakesFilesAndRecords) {
  std::filesystem::remove(RecordingFile("Memo.wav"));  // a record without its file
  std::atomic<bool> done{false};
  std::string afterOne, afterMarked, afterAll;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    auto* view = ObjectOf<RecordingListView>(Top());
    if (!view) return Bail();
    // Delete the current one (Rec_0001), after the question.
    Run("key 97");
    if (!AwaitOpen(2)) return Bail();
    Run("key 40; idle; key 13");
    if (!AnswerYes()) return Bail();
    if (!AwaitOpen(1)) return Bail();
    afterOne = Rows(view);
    // Mark Rec_0002 (second row now) and delete the marked.
    Run("key 97");
    if (!AwaitOpen(2)) return Bail();
    Run("key 13");
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 169; idle");  // the second row's check box
    Run("key 97");
    if (!AwaitOpen(2)) return Bail();
    Run("key 13");
    if (!AnswerYes()) return Bail();
    if (!AwaitOpen(1)) return Bail();
    afterMarked = Rows(view);
    // All: Memo has no file and keeps its record.
    Run("key 97");
    if (!AwaitOpen(2)) return Bail();
    Run("key 40; idle; key 40; idle; key 13");
    if (!AnswerYes()) return (void)(scriptError_ += "no question for all\n"), Bail();
    if (!AwaitOpen(1)) return Bail();
    afterAll = Rows(view);
    Bail();
    done = kittest::WaitFor([] { return UiOpenDialogs().empty(); });
  });
  RecordingListView list(resources_, manager_, client_.get(), 0);
  list.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(afterOne, "Memo;Rec_0002;Alpha;");
  EXPECT_EQ(afterMarked, "Memo;Alpha;");
  EXPECT_EQ(afterAll, "Memo;");
  EXPECT_FALSE(std::filesystem::exists(RecordingFile("Rec_0001.wav")));
  EXPECT_FALSE(std::filesystem::exists(RecordingFile("Rec_0002.wav")));
  EXPECT_FALSE(std::filesystem::exists(RecordingFile("Alpha.wav")));
  EXPECT_EQ(RecordCount(), 1);
}

TEST_F(RecordingLib, ANoToTheMarkedDeletionKeepsTheMarksAndTheFiles) {
  std::atomic<bool> done{false};
  bool marking = false;
  int32_t marked = -1;
  std::string rows;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    auto* view = ObjectOf<RecordingListView>(Top());
    if (!view) return Bail();
    Run("key 97");
    if (!AwaitOpen(2)) return Bail();
    Run("key 13");  // start marking
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 169; idle");  // the second row's check box
    Run("key 97");
    if (!AwaitOpen(2)) return Bail();
    Run("key 13");  // delete the marked
    SimpleMessageBase* question = nullptr;
    kittest::WaitFor([&] { return (question = ObjectOf<SimpleMessageBase>(Top())) != nullptr; });
    Run("idle");
    if (!question || !question->LeftButton()) return Bail();
    SendMessageW(Top(), kUiMsgButtonClicked, 0, reinterpret_cast<LPARAM>(question->LeftButton()));
    if (!AwaitOpen(1)) return Bail();
    marking = view->Marking();
    auto* source = view->List()->List()->Source();
    marked = 0;
    for (int32_t i = 0; i < source->GetCount(); ++i) marked += source->IsChecked(i) ? 1 : 0;
    rows = Rows(view);
    Bail();
    done = kittest::WaitFor([] { return UiOpenDialogs().empty(); });
  });
  RecordingListView list(resources_, manager_, client_.get(), 0);
  list.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_TRUE(marking);
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(rows, "Rec_0001;Memo;Rec_0002;Alpha;");
  EXPECT_EQ(RecordCount(), 4);
}

TEST_F(RecordingLib, ARenameMovesTheFileAndItsRecord) {
  CMediaFileQuerySource query(0, 1, 0xFF11, kMvSortName);
  PvMediaQueryList list(client_.get(), &query);
  ASSERT_TRUE(list.Open());
  const auto pathOf = [&](int32_t id) {
    WCHAR p[261] = {};
    return list.GetItemText(id, 1, p, 261) ? ce::to_utf8(p) : std::string("?");
  };
  EXPECT_EQ(MvRenameRecording(&list, 21, u"Lake walk"), 0u);
  EXPECT_FALSE(std::filesystem::exists(RecordingFile("Rec_0001.wav")));
  EXPECT_TRUE(std::filesystem::exists(RecordingFile("Lake walk.wav")));
  EXPECT_EQ(pathOf(21), "\\SDMMC\\My Music\\Recordings\\Lake walk.wav");
  EXPECT_EQ(ce::to_utf8(MvValueText(&list, 21, 0xDC44)), "Lake walk");

  // Refused names and an existing file leave file and record as they are.
  for (const char16_t* bad : {u"..", u"..\\..\\out", u"x.", u"Memo"}) {
    EXPECT_EQ(MvRenameRecording(&list, 22, bad), 329u) << ce::to_utf8(bad);
    EXPECT_TRUE(std::filesystem::exists(RecordingFile("Rec_0002.wav")));
    EXPECT_EQ(pathOf(22), "\\SDMMC\\My Music\\Recordings\\Rec_0002.wav");
  }
  EXPECT_TRUE(std::filesystem::exists(RecordingFile("Memo.wav")));
  std::filesystem::remove(RecordingFile("Alpha.wav"));
  EXPECT_EQ(MvRenameRecording(&list, 24, u"Beta"), 328u);
  EXPECT_EQ(pathOf(24), "\\SDMMC\\My Music\\Recordings\\Alpha.wav");
}

// Whether the screen shows dark (text) pixels in a rectangle of screen
// coordinates; the table's rows lie on a light picture.
bool RecInkIn(const RECT& r) {
  const auto pixels = ce::screen_host().frame_buffer().copy();
  const LONG w = ce::screen_width(), h = ce::screen_height();
  for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, h); ++y)
    for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, w); ++x) {
      const uint16_t p = pixels[size_t(y * w + x)];
      if ((p >> 11) < 12 && ((p >> 5) & 63) < 24 && (p & 31) < 12) return true;
    }
  return false;
}

// The pairs the table shows in its rows, read from the panel window and
// the screen: "name=value" when the name's text lies in the name column
// and the value's in the value column (an empty value leaves its column
// clear), else the columns that are wrong.
std::vector<std::string> RecShownRows(PropertyPanel* panel) {
  std::vector<std::string> out;
  RECT at{};
  GetWindowRect(panel->GetHandle(), &at);
  for (int32_t r = 0; r < panel->RowCount() && panel->FirstRow() + r < panel->Count(); ++r) {
    const int32_t pair = panel->FirstRow() + r;
    const RECT& row = panel->Row(r);
    const RECT name{at.left + row.left, at.top + row.top, at.left + row.left + panel->NameWidth(),
                    at.top + row.bottom};
    const RECT value{name.right + 10, name.top, at.left + row.right, name.bottom};
    std::string seen = ce::to_utf8(panel->Name(pair)) + "=" + ce::to_utf8(panel->Value(pair));
    if (!RecInkIn(name)) seen += " (no name text)";
    if (RecInkIn(value) != !panel->Value(pair).empty()) seen += " (value column wrong)";
    out.push_back(seen);
  }
  return out;
}

TEST_F(RecordingLib, TheInformationShowsThePlaceTheNavigationSideAnswersAndTheDetails) {
  CMediaFileQuerySource query(0, 1, 0xFF11, kMvSortDate);
  PvMediaQueryList list(client_.get(), &query);
  ASSERT_TRUE(list.Open());
  struct Seen {
    std::string title, lat, latWord, lon, lonWord, answeredLat, answeredLon, ignoredLat;
    std::vector<std::string> rows;
    std::string focus;  // the focused button at the start and after left, left, right
    // The table: a child window of the view at its place, holding the
    // keys; the rows it shows at the top and after scrolling to the end.
    std::string panelClass, panelPlace;
    bool panelChild = false, panelKeys = false, panelBar = false;
    std::vector<std::string> shownTop, shownEnd;
    int32_t firstAtEnd = -1, firstBack = -1;
    std::string focusAfterScroll;
    bool reworded = false, rebuiltPanel = false;
  };
  const auto show = [&](int32_t id, uint32_t ms, uint32_t bytes, Seen* seen) {
    uint8_t info[40] = {};
    std::memcpy(info + 24, &ms, 4);
    std::memcpy(info + 28, &bytes, 4);
    std::atomic<bool> done{false};
    Script([&] {
      if (!AwaitOpen(1)) return Bail();
      auto* view = ObjectOf<RecordingInfoView>(Top());
      if (!view) return Bail();
      seen->title = ce::to_utf8(view->TitleText());
      seen->lat = ce::to_utf8(view->LatitudeValue());
      seen->latWord = ce::to_utf8(view->LatitudeHemisphere());
      seen->lon = ce::to_utf8(view->LongitudeValue());
      seen->lonWord = ce::to_utf8(view->LongitudeHemisphere());
      for (const auto& r : view->Rows()) seen->rows.push_back(ce::to_utf8(r));
      Snap("recording-info-" + std::to_string(id));
      if (PropertyPanel* panel = view->Panel()) {
        WCHAR kind[64] = {};
        panel->GetClassName(kind);
        seen->panelClass = ce::to_utf8(kind);
        seen->panelChild = ::GetParent(panel->GetHandle()) == Top();
        seen->panelKeys = GetFocus() == panel->GetHandle();
        seen->panelBar = panel->ScrollBar() != nullptr;
        RECT at{}, page{};
        GetWindowRect(panel->GetHandle(), &at);
        GetWindowRect(Top(), &page);
        seen->panelPlace =
            std::to_string(at.left - page.left) + "," + std::to_string(at.top - page.top) + " " +
            std::to_string(at.right - at.left) + "x" + std::to_string(at.bottom - at.top);
        seen->shownTop = RecShownRows(panel);
        // Down scrolls the rows while there are more; it moves no focus.
        for (int i = 0; i < 8; ++i) Run("key 40; idle");
        seen->firstAtEnd = panel->FirstRow();
        seen->shownEnd = RecShownRows(panel);
        seen->focusAfterScroll = std::to_string(view->FocusIndex());
        for (int i = 0; i < 8; ++i) Run("key 38; idle");
        seen->firstBack = panel->FirstRow();
      }
      PlaceRecord shortOne(203, 48, 10.0, 10.0);
      SendMessageW(Top(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&shortOne.cd));
      seen->ignoredLat = ce::to_utf8(view->LatitudeValue());
      PlaceRecord item(203, 704, -0.5, 180.0);
      SendMessageW(Top(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&item.cd));
      seen->answeredLat = ce::to_utf8(view->LatitudeHemisphere() + u" " + view->LatitudeValue());
      seen->answeredLon = ce::to_utf8(view->LongitudeHemisphere() + u" " + view->LongitudeValue());
      seen->focus = std::to_string(view->FocusIndex());
      for (const char* key : {"key 37; idle", "key 37; idle", "key 39; idle"}) {
        Run(key);
        seen->focus += std::to_string(view->FocusIndex());
      }
      // A new language builds the table again: a new window with the
      // new words, the old one gone, the keys with the new one.
      const HWND oldPanel = view->Panel() ? view->Panel()->GetHandle() : nullptr;
      const Reworded reworded = Reword();
      seen->reworded = reworded.changed && reworded.restored;
      if (PropertyPanel* panel = view->Panel())
        seen->rebuiltPanel = !IsWindow(oldPanel) && IsWindow(panel->GetHandle()) &&
                             panel->Count() == 6 && GetFocus() == panel->GetHandle() &&
                             ce::to_utf8(panel->Name(0)) == "Duration";
      const HWND window = Top();
      // The back key, or the pen on the back button.
      Run(id == 24 ? "tap 173 302" : "key 8");
      // The object leaves the kit's list only when the test deletes it.
      done = kittest::WaitFor([window] { return !IsWindow(window); });
    });
    RecordingInfoView view(&list, id, resources_, info);
    EXPECT_EQ(view.DoModal(resources_, kUiDialogTemplate, nullptr), 1);
    script_.join();
    EXPECT_TRUE(done) << scriptError_;
  };
  Seen placed, unplaced;
  show(21, 3599999, 1048575, &placed);
  show(24, 3600000, 1048576, &unplaced);
  const std::string deg = "\xC2\xB0";
  EXPECT_EQ(placed.title, "Rec_0001");
  EXPECT_EQ(placed.latWord + " " + placed.lat, "North 047" + deg + "30'00\"");
  EXPECT_EQ(placed.lonWord + " " + placed.lon, "East 008" + deg + "00'00\"");
  EXPECT_EQ(placed.ignoredLat, placed.lat);
  EXPECT_EQ(placed.answeredLat, "South 000" + deg + "30'00\"");
  EXPECT_EQ(placed.answeredLon, "East 180" + deg + "00'00\"");
  EXPECT_EQ(placed.rows,
            (std::vector<std::string>{"Duration: 59:59", "Track: 0", "Genre: ", "Size: 1023KB",
                                      "Format: WAV", "Channels: Stereo"}));
  EXPECT_EQ(placed.focus, "1001") << "back first; the title button, the first, stays at the edge";
  // The table is the windowed panel, with the pairs in their rows and
  // columns on the screen; the keys scroll it and pass left and right on.
  EXPECT_EQ(placed.panelClass, "Property Panel");
  EXPECT_TRUE(placed.panelChild);
  EXPECT_TRUE(placed.panelKeys) << "the table holds the key focus";
  EXPECT_EQ(placed.panelPlace, "5,178 235x70");
  ASSERT_TRUE(placed.panelBar) << "six pairs do not fit the table's height";
  ASSERT_FALSE(placed.shownTop.empty());
  ASSERT_LT(placed.shownTop.size(), 6u);
  const std::vector<std::string> pairs = {
      "Duration=59:59", "Track=0", "Genre=", "Size=1023KB", "Format=WAV", "Channels=Stereo"};
  EXPECT_EQ(placed.shownTop, std::vector<std::string>(
                                 pairs.begin(), pairs.begin() + ptrdiff_t(placed.shownTop.size())));
  EXPECT_EQ(placed.firstAtEnd, int32_t(6 - placed.shownEnd.size()))
      << "the last pair stops in the last row";
  EXPECT_EQ(placed.shownEnd,
            std::vector<std::string>(pairs.end() - ptrdiff_t(placed.shownEnd.size()), pairs.end()));
  EXPECT_EQ(placed.focusAfterScroll, "1");
  EXPECT_EQ(placed.firstBack, 0);
  EXPECT_EQ(unplaced.shownTop.at(0), "Duration=01:00:00");
  EXPECT_TRUE(placed.reworded);
  EXPECT_TRUE(placed.rebuiltPanel);
  // Without a stored place both values stay empty until the answer.
  EXPECT_EQ(unplaced.lat, "");
  EXPECT_EQ(unplaced.lon, "");
  EXPECT_EQ(unplaced.latWord, "South");
  EXPECT_EQ(unplaced.lonWord, "West");
  EXPECT_EQ(unplaced.rows.at(0), "Duration: 01:00:00");
  EXPECT_EQ(unplaced.rows.at(3), "Size: 1.0M");
  EXPECT_EQ(nav_.LastId(203), 24);
}

// The title button renames through the name dialog: the file, its record
// and the button follow, and the table holds the keys again afterwards.
TEST_F(RecordingLib, TheTitleButtonRenamesAndTheTableTakesTheKeysAgain) {
  CMediaFileQuerySource query(0, 1, 0xFF11, kMvSortDate);
  PvMediaQueryList list(client_.get(), &query);
  ASSERT_TRUE(list.Open());
  std::atomic<bool> done{false}, asked{false}, keysBack{false};
  std::string title, focus;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    auto* view = ObjectOf<RecordingInfoView>(Top());
    if (!view || !view->Panel()) return Bail();
    Run("key 37; idle; key 13");
    if (!AwaitOpen(2)) return Bail();
    auto* dialog = ObjectOf<FileNameDlg>(Top());
    asked = dialog && dialog->EditLine();
    if (!asked) return Bail();
    SetWindowTextW(dialog->EditLine()->GetHandle(), u"Harbour");
    SendMessageW(Top(), WM_COMMAND, IDOK, 0);
    if (!AwaitOpen(1)) return Bail();
    title = ce::to_utf8(view->TitleText());
    keysBack = GetFocus() == view->Panel()->GetHandle();
    Run("key 39; idle");  // from the title button to back, through the table
    focus = std::to_string(view->FocusIndex());
    const HWND window = Top();
    Run("key 8");
    done = kittest::WaitFor([window] { return !IsWindow(window); });
  });
  RecordingInfoView view(&list, 22, resources_, nullptr);
  EXPECT_EQ(view.DoModal(resources_, kUiDialogTemplate, nullptr), 1);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_TRUE(asked);
  EXPECT_EQ(title, "Harbour");
  EXPECT_TRUE(keysBack);
  EXPECT_EQ(focus, "1");
  EXPECT_FALSE(std::filesystem::exists(RecordingFile("Rec_0002.wav")));
  EXPECT_TRUE(std::filesystem::exists(RecordingFile("Harbour.wav")));
}

}  // namespace
