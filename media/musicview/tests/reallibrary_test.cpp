// The music views over the real media library component instead of the
// fake: the song and album lists send the host's word query records, and
// an album's songs are narrowed by the album list's result.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "media/medialibrary.h"
#include "media/uidialogs.h"
#include "mlstate.h"
#include "mltable.h"
#include "musicview/grouplists.h"
#include "musicview/mvlists.h"
#include "musicview/musicmenu.h"
#include "musicview/songlist.h"
#include "support/musicfixture.h"

namespace {

// Runs the music menu and its lists against a library component whose database the fixture fills
// with a few SQL rows. In the two window tests the menu is modal on the test's thread, while a
// script thread taps, waits for the expected number of open dialogs, copies list rows into locals
// and closes everything. Those locals are compared only after the script thread is joined. The
// last test opens no window and drives a query list and its row source directly.
const MediaLibConfig kRealLibConfig = {100000,
                                       MEDIA_DB_PATH,
                                       u"\\sdmmc",
                                       u"*.jpg;*.jpeg;*.bmp;*.gif;*.png",
                                       u"*.mp3;*.wav;*.wma;*.ogg;*.aac",
                                       u"*.mp4;*.avi;*.wmv;*.3gp;*.asf;*.3g2",
                                       u"*.aa"};

// The rows of a list's check list, each followed by ';'.
std::u16string RealLibRows(SimpleCheckList* list) {
  // A null list, inner list or source gives an empty string, so a view that was not built shows up
  // as a failed comparison rather than a crash.
  std::u16string out;
  auto* source = list && list->List() ? list->List()->Source() : nullptr;
  for (int32_t i = 0; source && i < source->GetCount(); ++i) {
    WCHAR t[64] = {};
    source->GetText(i, t, 64);
    out += std::u16string(t) + u";";
  }
  return out;
}

class MusicRealLibrary : public musictest::MusicTest {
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
    ASSERT_EQ(SysCompInit(real_, &kRealLibConfig), kSysOk);
    // One visible folder, two albums, three songs, a voice recording and
    // a photo that no music list shows.
    const char16_t* rows[] = {
        u"INSERT INTO ORVIK_FOLDER (Id,StorageId,Status,FolderName,InsertDate) VALUES "
        u"(1,0,1,'\\SDMMC\\My Music','2026-01-01 00:00:00')",
        u"INSERT INTO ORVIK_MEDIA_RESEARCH(Id,Type,Level,Description) VALUES(1,3,0,'Blue')",
        u"INSERT INTO ORVIK_MEDIA_RESEARCH(Id,Type,Level,Description) VALUES(2,3,0,'Red')",
        u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,A4,A14,A24) "
        u"VALUES(11,1,0,2,0,'\\SDMMC\\My Music\\b.wav','Ballad',1,2,0)",
        u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,A4,A14,A24) "
        u"VALUES(12,1,0,2,0,'\\SDMMC\\My Music\\a.wav','Anthem',1,1,0)",
        u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,A4,A14,A24) "
        u"VALUES(13,1,0,2,0,'\\SDMMC\\My Music\\c.wav','Chorus',2,1,0)",
        u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,A4,A14,A24) "
        u"VALUES(14,1,0,2,0,'\\SDMMC\\My Music\\m.wav','Memo',2,2,1)",
        u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,A4,A14,A24) "
        u"VALUES(15,1,0,1,0,'\\SDMMC\\My Music\\p.jpg','Photo',0,0,0)",
    };
    // The cast works from a void pointer and adjusts nothing, so the component pointer has to be
    // the MediaLibState itself.
    CMediaLibTable table(static_cast<MediaLibState*>(real_));
    // A failed row ends SetUp at once; gtest then skips the test body but still runs TearDown,
    // which is why the pointers there are tested before use.
    for (const char16_t* row : rows) ASSERT_EQ(table.Exec(row), kSqlOk);
    table.Commit();
    // The views reach the library only through the client.
    client_ = std::make_unique<CMediaLibClient>(real_);
    MvState().client = client_.get();
  }
  // The order matters: the script thread uses fixture members, so it is joined first; the global
  // state holds a raw client pointer, so it is cleared before the client goes; the client was
  // built on the component, which is shut down after it and before its manager.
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
  static HWND TopDialog() {
    const std::vector<HWND> open = UiOpenDialogs();
    return open.empty() ? nullptr : open.back();
  }
  // Waits for exactly n dialogs, not at least n. A miss is noted in scriptError_, which the tests
  // print when their done flag stayed false.
  bool AwaitDialogs(size_t n) {
    const bool ok = kittest::WaitFor([n] { return UiOpenDialogs().size() == n; });
    Run("idle");
    if (!ok) scriptError_ += "dialogs open: " + std::to_string(UiOpenDialogs().size()) + "\n";
    return ok;
  }
  // The scripts' way out when a step fails: without it the modal menu would keep running and the
  // test would never reach its join.
  void CloseAll() {
    for (HWND w : UiOpenDialogs()) PostMessageW(w, kUiMsgCloseDialogs, 0, 0);
  }
  INT_PTR RunMusicMenu() {
    MusicMenuView menu(resources_, manager_, client_.get());
    return menu.DoModal(resources_, kUiDialogTemplate, nullptr);
  }

  SysCompMgr* libManager_ = nullptr;
  void* real_ = nullptr;
};

TEST_F(MusicRealLibrary, AllSongsListsTheLibrarysSongsWithoutRecordings) {
  std::atomic<bool> done{false};
  std::u16string rows;
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("tap 100 83");  // all songs
    if (!AwaitDialogs(2)) return CloseAll();
    if (auto* list = ObjectOf<SongListView>(TopDialog())) rows = RealLibRows(list->List());
    // Only the bottom dialog, the menu, gets the message, yet the next wait wants the song list
    // gone too.
    PostMessageW(UiOpenDialogs().front(), kUiMsgCloseDialogs, 0, 0);
    done = kittest::WaitFor([] { return UiOpenDialogs().empty(); });
  });
  EXPECT_EQ(RunMusicMenu(), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  // Inserted as Ballad, Anthem, Chorus, they come back by title. Memo is left out with A24 = 1,
  // Photo with Type 1.
  EXPECT_EQ(ce::to_utf8(rows), "Anthem;Ballad;Chorus;");
}

TEST_F(MusicRealLibrary, AnAlbumsSongsAreNarrowedByTheAlbumList) {
  std::atomic<bool> done{false};
  std::u16string albums, blue, red;
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("tap 100 159");  // albums
    if (!AwaitDialogs(2)) return CloseAll();
    auto* list = ObjectOf<GroupListView>(TopDialog());
    if (!list) return CloseAll();
    albums = RealLibRows(list->List());
    // Each pass starts and ends with two dialogs open: the tap adds the song list as the third,
    // and Escape must take it away before the next album is tapped.
    for (auto [at, rows] : {std::pair{"tap 120 96", &blue}, std::pair{"tap 120 126", &red}}) {
      Run(at);
      if (!AwaitDialogs(3)) return CloseAll();
      if (auto* songs = ObjectOf<SongListView>(TopDialog())) *rows = RealLibRows(songs->List());
      PostMessageW(TopDialog(), WM_KEYDOWN, VK_ESCAPE, 0);
      if (!AwaitDialogs(2)) return CloseAll();
    }
    PostMessageW(UiOpenDialogs().front(), kUiMsgCloseDialogs, 0, 0);
    done = kittest::WaitFor([] { return UiOpenDialogs().empty(); });
  });
  EXPECT_EQ(RunMusicMenu(), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(ce::to_utf8(albums), "Blue;Red;");
  // Both songs have A4 = 1, the Id of Blue; A14 is 1 for Anthem and 2 for Ballad.
  EXPECT_EQ(ce::to_utf8(blue), "Anthem;Ballad;");  // by track
  // Memo also has A4 = 2, but its A24 = 1 keeps it out here as well.
  EXPECT_EQ(ce::to_utf8(red), "Chorus;");
}

// Song titles kept by row follow a title written through the list and the
// rows of a rerun, over the real library.
TEST_F(MusicRealLibrary, SongRowsShowTitlesChangedAfterTheyWereRead) {
  // The list is given a raw pointer to the query, so the query is declared first and destroyed
  // last.
  std::unique_ptr<CMediaQuerySource> query(MvSongsQuery(0, 1));
  PvMediaQueryList list(client_.get(), query.get());
  ASSERT_TRUE(list.Open());
  MvListSource rows(&list, 0, u"");
  auto texts = [&] {
    std::u16string out;
    for (int32_t i = 0; i < rows.GetCount(); ++i) {
      WCHAR t[64] = {};
      rows.GetText(i, t, 64);
      out += std::u16string(t) + u";";
    }
    return ce::to_utf8(out);
  };
  ASSERT_EQ(texts(), "Anthem;Ballad;Chorus;");
  const std::u16string zulu = u"Zulu";
  // The size is in bytes and counts the terminator: (4 + 1) * 2 = 10 for "Zulu".
  const int32_t bytes = int32_t((zulu.size() + 1) * 2);
  ASSERT_TRUE(list.SetItemValue(0, 0, kMvPropTitle, zulu.c_str(), bytes));
  // The write changes the text in place; the row keeps its position until the query runs again.
  EXPECT_EQ(texts(), "Zulu;Ballad;Chorus;");
  ASSERT_TRUE(list.Open());
  // The rerun sorts by the stored title, so the renamed song moves from first to last.
  EXPECT_EQ(texts(), "Ballad;Chorus;Zulu;");
  // A row the library cannot give shows empty and is asked again.
  WCHAR t[64] = {1};
  // Three songs fill rows 0 to 2, so row 3 is one past the end. The buffer starts with a nonzero
  // first character, so the zero checked next must have been written by GetText.
  EXPECT_EQ(rows.GetText(3, t, 64), 0);
  EXPECT_EQ(t[0], 0);
}

}  // namespace
