// The play list windows scripted on the headless screen over the real
// media library: a list made, an album added through the group list, rows
// carried by the pen and by the keys, a song removed, the list played.
// After each step the library's table 10 (its lists and their members,
// read by the sqlite3 client) and the rows on the screen agree.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "media/medialibrary.h"
#include "media/uidialogs.h"
#include "mlstate.h"
#include "mltable.h"
#include "musicview/addsongs.h"
#include "musicview/musicmenu.h"
#include "musicview/playlists.h"
#include "musicview/playlistviews.h"
#include "musicview/playview.h"
#include "musicview/songlist.h"
#include "musicview/songops.h"
#include "support/musicfixture.h"

namespace {

// SetUp hands this to SysCompInit by address. The second audio pattern, *.wav, is the one the four
// song files written by SetUp match.
const MediaLibConfig kPlaylistLibConfig = {100000,
                                           MEDIA_DB_PATH,
                                           u"\\sdmmc",
                                           u"*.jpg;*.jpeg;*.bmp;*.gif;*.png",
                                           u"*.mp3;*.wav;*.wma;*.ogg;*.aac",
                                           u"*.mp4;*.avi;*.wmv;*.3gp;*.asf;*.3g2",
                                           u"*.aa"};

// The rows of a windowless list's source, each followed by ';'.
std::string PlRows(TransListSource* source) {
  // A null source gives "", the same text as a source with no rows. Every row ends in ';', so
  // three lists read "a;b;c;" here, while Sql puts ';' only between its lines; expected strings
  // for the screen and for the table therefore differ by that last character.
  std::string out;
  for (int32_t i = 0; source && i < source->GetCount(); ++i) {
    // Cleared for each row, so a row whose text is not written shows as a bare ";" and not as the
    // text of the row before it.
    WCHAR t[64] = {};
    source->GetText(i, t, 64);
    out += ce::to_utf8(t) + ";";
  }
  return out;
}

// Fixture that puts a real media library component in place of the one MusicTest prepared. The
// windows under test run on the test's thread inside DoModal, while a script on a second thread
// drives them and collects what it sees; the checks follow once the script is joined.
class PlaylistLib : public musictest::MusicTest {
 protected:
  // The base class goes first because the steps below use its root_ and then replace its binding_
  // and client_. The component has to be initialised before rows are inserted, and the rows are in
  // place before a client or a window can read them.
  void SetUp() override {
    MusicTest::SetUp();
    // The database file is read from this folder by Sql, and SQLite does not create missing
    // directories, so the folder has to exist before the component is started.
    std::filesystem::create_directories(root_->path() / "HDD" / "USER");
    ASSERT_EQ(SysCompMgrCreate(nullptr, &libManager_), kSysOk);
    ASSERT_EQ(
        SysCompMgrRegister(libManager_, kClassMediaLibrary, 0, 0, 0, MediaLibComponent::Create),
        kSysOk);
    MediaDbVersionCheck();
    ASSERT_EQ(SysCompMgrCreateInstance(libManager_, kClassMediaLibrary, &real_), kSysOk);
    ASSERT_EQ(SysCompInit(real_, &kPlaylistLibConfig), kSysOk);
    // Album Blue holds three songs by track, Red one.
    const char16_t* rows[] = {
        u"INSERT INTO ORVIK_FOLDER (Id,StorageId,Status,FolderName,InsertDate) VALUES "
        u"(1,0,1,'\\SDMMC\\My Music','2026-01-01 00:00:00')",
        u"INSERT INTO ORVIK_MEDIA_RESEARCH(Id,Type,Level,Description) VALUES(1,3,0,'Blue')",
        u"INSERT INTO ORVIK_MEDIA_RESEARCH(Id,Type,Level,Description) VALUES(2,3,0,'Red')",
        u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,A4,A14,A24) "
        u"VALUES(11,1,0,2,0,'\\SDMMC\\My Music\\a.wav','Anthem',1,1,0)",
        u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,A4,A14,A24) "
        u"VALUES(12,1,0,2,0,'\\SDMMC\\My Music\\b.wav','Ballad',1,2,0)",
        u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,A4,A14,A24) "
        u"VALUES(13,1,0,2,0,'\\SDMMC\\My Music\\c.wav','Chorus',1,3,0)",
        u"INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1,A4,A14,A24) "
        u"VALUES(14,1,0,2,0,'\\SDMMC\\My Music\\d.wav','Dirge',2,1,0)",
    };
    // The songs are inserted straight into the component's own state, without a client. The tests
    // rely on these ids: 11, 12 and 13 carry A4 = 1 (Blue) with A14 = 1, 2, 3, and 14 carries A4 =
    // 2 (Red). So MakeList(u"Road", {14}) makes a list that holds Dirge.
    CMediaLibTable table(static_cast<MediaLibState*>(real_));
    for (const char16_t* row : rows) ASSERT_EQ(table.Exec(row), kSqlOk);
    // The sqlite3 client in Sql is a separate connection and sees only committed rows.
    table.Commit();
    // The names repeat the Name column of the rows above, since several tests really play these
    // songs and the player is given the path from the row.
    for (const char* f : {"a.wav", "b.wav", "c.wav", "d.wav"})
      musictest::WriteBytes(root_->path() / "SDMMC" / "My Music" / f, musictest::Wav(4000));
    // The binding and the windows reach this library only.
    binding_->Release();
    // The old binding is let go before client_ is replaced, because replacing client_ destroys the
    // client the base class made. The new binding is then built over the new client by raw
    // pointer.
    binding_.reset();
    client_ = std::make_unique<CMediaLibClient>(real_);
    binding_ = std::make_unique<PlayerBinding>(client_.get());
    // MvState holds plain pointers to objects this fixture owns, so TearDown has to clear it
    // before they are destroyed.
    MvState().client = client_.get();
    MvState().binding = binding_.get();
  }
  // Takes things down in the reverse of their dependence: script, binding, shared state, client,
  // component, manager, and the base class last. gtest runs this even when an ASSERT ended SetUp
  // halfway, which is why the binding, the component and the manager are tested for null.
  void TearDown() override {
    // A test that stopped at an ASSERT may leave the script thread running on this fixture's
    // members, and destroying a joinable std::thread ends the whole program.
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
  // The exit status is 0 only when the shell found the client and it ran. Tests that compare the
  // table's contents skip themselves otherwise; those that look at the windows or the player alone
  // run without it.
  static bool HaveSqlite() { return std::system("sqlite3 -version >/dev/null 2>&1") == 0; }
  // The sqlite3 client's answer, lines joined by ';'; "" when it fails.
  std::string Sql(const std::string& query) {
    // This is the file the component itself writes, opened from outside while the library is still
    // running, so an answer shows what has reached the database and not what a window holds in
    // memory.
    const std::string db = (root_->path() / "HDD" / "USER" / "Sonapix.db").string();
    // The query stands in double quotes for the shell. It may hold single quotes, as SQL text
    // needs, but no double quotes, dollar signs or backquotes. Since stderr is joined to the
    // output, a message from the client becomes part of the answer and makes the comparison fail
    // with its text visible.
    const std::string command = "sqlite3 -readonly '" + db + "' \"" + query + "\" 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      // fgets takes at most 255 characters at a time, so a longer row would arrive in pieces and
      // be joined with ';' as if it were several rows.
      char line[256];
      while (fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The separator goes in front of each line but the first: two lists give "Road;Trip" with
        // nothing after Trip.
        out += (out.empty() ? "" : ";") + s;
      }
      pclose(p);
    }
    return out;
  }
  // The songs of a list of table 10 in their order, as the file holds them.
  std::string Members(const std::string& name) {
    // The name is pasted into a quoted SQL literal, so callers pass names without a single quote;
    // the test with such a name reads it back through Lists instead. Sorting by MediaOrder is what
    // makes a moved row visible: with Chorus carried to the top the answer is
    // "Chorus;Anthem;Ballad".
    return Sql(
        "SELECT b.S1 FROM ORVIK_MEDIA_RELATION r JOIN ORVIK_MEDIA_BASE b ON b.Id = r.MediaId "
        "JOIN ORVIK_MEDIA_RESEARCH g ON g.Id = r.ResearchId WHERE g.Type = 10 AND g.Description "
        "= '" +
        name + "' ORDER BY r.MediaOrder");
  }
  std::string Lists() {
    // Sorted by Id and not by name, so a renamed list keeps its place: "Road;Trip" becomes
    // "Coast;Trip".
    return Sql("SELECT Description FROM ORVIK_MEDIA_RESEARCH WHERE Type = 10 ORDER BY Id");
  }
  std::string Integrity() { return Sql("PRAGMA integrity_check"); }
  static HWND TopDialog() {
    // The last window of the open list is taken as the one on top; with none open the result is
    // null.
    const std::vector<HWND> open = UiOpenDialogs();
    return open.empty() ? nullptr : open.back();
  }
  // The default argument is evaluated at the call, so the error text names the line of the script
  // step that failed. The failure is kept in scriptError_ and not asserted here, and the test
  // compares that text after joining the script.
  bool AwaitDialogs(size_t n, int line = __builtin_LINE()) {
    // The count must match exactly, so the same call serves for a window that opens and for one
    // that closes. It cannot tell two stages with the same count apart, for example an options
    // menu replaced by the view it opened.
    const bool ok = kittest::WaitFor([n] { return UiOpenDialogs().size() == n; });
    Run("idle");
    if (!ok)
      scriptError_ += "line " + std::to_string(line) +
                      ": dialogs open: " + std::to_string(UiOpenDialogs().size()) + "\n";
    return ok;
  }
  void CloseAll() {
    // Scripts leave through here when a step fails: without it DoModal on the test's thread would
    // go on waiting and the join after it would not be reached. The message is posted, so the
    // script thread is not held up by a window that is busy.
    for (HWND w : UiOpenDialogs()) PostMessageW(w, kUiMsgCloseDialogs, 0, 0);
  }
  // The window on top is listed with the navigation link; what is not is
  // kept for the test to report.
  void ExpectListed(const char* what) {
    if (!peer_.Listed(TopDialog())) unlisted_ += std::string(what) + ";";
  }
  std::string unlisted_;
  // Starting playback lets the player go and waits 300 ms on the device
  // clock: the clock is moved on in steps until the play view is there
  // (a settling script would wait for the sleeping window thread).
  bool AdvanceUntilDialogs(size_t n) {
    // At most 400 steps of 20 ms, that is 8 s of device time, with at least 2 s of host time for
    // the window thread to follow. The 300 ms wait is over after 15 steps. Running out of steps is
    // not an error yet; the AwaitDialogs at the end decides and records it.
    for (int i = 0; i < 400 && UiOpenDialogs().size() != n; ++i) {
      ce::virtual_clock_advance(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return AwaitDialogs(n);
  }
  // A list of table 10 made through the lists' query object, with songs.
  int32_t MakeList(const WCHAR* name, std::initializer_list<int32_t> songs) {
    // The source is declared before the list that points to it, so it is destroyed after it. The
    // id returned is positive on success and -1 on any failure, which callers check with
    // ASSERT_GT(..., 0).
    PlaylistQuerySource source(0, 7);
    PvMediaQueryList lists(client_.get(), &source);
    int32_t id = -1;
    if (!lists.Open() || !MvCreatePlaylist(client_.get(), &lists, name, &id)) return -1;
    // AddToPlaylist is called on a list of all songs and takes media ids, not row numbers. Songs
    // go in one at a time in the order given, so {11, 12, 13} gives Anthem, Ballad, Chorus. A
    // refusal in between returns -1 but leaves the list and the songs added so far.
    std::unique_ptr<CMediaQuerySource> all(MvSongsQuery(0, 1));
    PvMediaQueryList library(client_.get(), all.get());
    if (!library.Open()) return -1;
    for (int32_t song : songs)
      if (!library.AddToPlaylist(id, song, 1, 0)) return -1;
    return id;
  }
  // Waits (host clock, bounded) for a window of type T on top, then for
  // quiet. A menu that opened it stays on the stack below it until its
  // choice is carried out, so the count of open dialogs cannot tell.
  template <class T>
  T* AwaitTop(int line = __builtin_LINE()) {
    T* top = nullptr;
    // The lambda stores what it finds in top on each try, so after a timeout top is null and the
    // caller can test the pointer alone. The object belongs to the open window and is of use only
    // while that window lives.
    const bool ok = kittest::WaitFor([&] { return (top = ObjectOf<T>(TopDialog())) != nullptr; });
    Run("idle");
    if (!ok) scriptError_ += "line " + std::to_string(line) + ": not on top\n";
    return top;
  }
  // The answer of the kit's question box once it is on top: its right button.
  bool AnswerYes(int line = __builtin_LINE()) {
    // The caller's line is passed on, so a question that does not come up is reported where the
    // test asked for the answer and not here.
    auto* question = AwaitTop<SimpleMessageBase>(line);
    if (!question || !question->RightButton()) return false;
    // The window gets the message a press of the button would bring, with the button's control as
    // its parameter, so no screen position of the box is needed.
    SendMessageW(TopDialog(), kUiMsgButtonClicked, 0,
                 reinterpret_cast<LPARAM>(question->RightButton()));
    return true;
  }

  // Both stay null until SetUp has created them, and TearDown uses that to know how far SetUp
  // came.
  SysCompMgr* libManager_ = nullptr;
  void* real_ = nullptr;
};

// One pass through all the list windows from the music menu. Each change is read three ways at
// once, from the table, from the rows the open view holds, and by the integrity check, so a view
// that shows a change the library did not store, or the reverse, is caught at its own step.
TEST_F(PlaylistLib, RoadIsMadeFilledReorderedTrimmedAndPlayedInItsNewOrder) {
  if (!HaveSqlite()) GTEST_SKIP() << "needs sqlite3";
  // Set only on the script's last line, so each early return leaves it false and the check prints
  // what scriptError_ collected.
  std::atomic<bool> done{false};
  struct Step {
    std::string table, rows, integrity;
  };
  std::string lists, listRows, made, chosenAfterMade;
  Step added, dragged, keyed, removed;
  std::u16string playing;
  std::string nowPlaying;
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("tap 100 235");  // playlists
    if (!AwaitDialogs(2)) return CloseAll();
    auto* lv = ObjectOf<PlaylistListView>(TopDialog());
    if (!lv) return CloseAll();
    listRows = PlRows(lv);
    Snap("playlists");
    ExpectListed("playlists");
    // Rows of these lists are 30 pixels apart: other steps tap 126 for the second row, 156 for the
    // third and 186 for the fourth. "New playlist" is the third row here; once Road exists it
    // takes this place and the entry moves down to 186.
    Run("tap 100 156");  // "new playlist"
    if (!AwaitDialogs(3)) return CloseAll();
    auto* name = ObjectOf<PlaylistNameDialog>(TopDialog());
    if (!name) return CloseAll();
    Snap("playlist-name");
    ExpectListed("name");
    // The text is set directly in the edit control and IDOK is sent as WM_COMMAND, the way a
    // dialog's OK button reports itself, so neither typing nor a button position is part of the
    // test.
    SetWindowTextW(name->EditLine()->GetHandle(), u"Road");
    SendMessageW(TopDialog(), WM_COMMAND, IDOK, 0);
    if (!AwaitDialogs(2)) return CloseAll();
    lists = Lists();
    made = PlRows(lv);
    // Rows count from 0, so the "2" expected below is Road in "Now playing (0);Favourites;Road;New
    // playlist;".
    chosenAfterMade = std::to_string(lv->List()->List()->GetSelection());
    Run("tap 100 156");  // Road
    if (!AwaitDialogs(3)) return CloseAll();
    auto* songs = ObjectOf<PlaylistSongsView>(TopDialog());
    if (!songs) return CloseAll();
    ExpectListed("songs");
    // Options, the third item: add songs; then albums.
    Run("key 97");
    if (!AwaitDialogs(4)) return CloseAll();
    // The numbers are Windows virtual key codes: 40 down, 38 up, 39 right, 13 Enter, 27 Escape.
    Run("key 40; key 40; key 13");
    // The count is 4 before and after, since the add-songs menu takes the place of the options
    // menu. The tap below and the count of 5 after it show that the right window came up.
    if (!AwaitDialogs(4)) return CloseAll();
    Snap("add-songs-menu");
    ExpectListed("add-songs menu");
    Run("tap 100 121");
    if (!AwaitDialogs(5)) return CloseAll();
    Snap("add-albums");
    ExpectListed("album group list");
    // Right moves from the row to its button and Enter presses it, where Enter alone would open
    // the row. Adding the album brings in its three songs by track.
    Run("key 39; key 13; idle");  // the add button of Blue
    // The songs view lies under the menu and the album list at this moment. Its rows are read
    // there on purpose: they must follow the library while the view is covered, not only when it
    // comes back on top.
    added = {Members("Road"), PlRows(songs), Integrity()};
    Run("key 27");
    if (!AwaitDialogs(4)) return CloseAll();
    Run("key 27");
    if (!AwaitDialogs(3)) return CloseAll();
    Snap("road");
    // Chorus carried by the pen to the top: a long press on the current
    // row, then the drag.
    Run("key 40; key 40; idle");
    // The pen goes down on the third row at 156, rests for 260 ms so that it counts as a long
    // press, and is then led up in steps to 90, within the first row. The expected order is
    // therefore Chorus, Anthem, Ballad.
    Run("pen down 100 156; wait 260; pen move 100 140; wait 40; pen move 100 110; wait 40;"
        "pen move 100 90; wait 40; idle");
    Snap("road-dragging");
    Run("pen up 100 90; idle");
    dragged = {Members("Road"), PlRows(songs), Integrity()};
    // The edit view: Ballad carried up one row by the keys, then removed.
    Run("key 97");
    if (!AwaitDialogs(4)) {
      // When the options menu does not open after the drag, the titles of the open windows and the
      // state of focus and capture are recorded. A capture still held would mean that some window
      // has not let go of the pen.
      for (HWND w : UiOpenDialogs()) {
        WCHAR t[64] = {};
        GetWindowTextW(w, t, 64);
        scriptError_ += "open: " + ce::to_utf8(t) + "\n";
      }
      scriptError_ += "focus " + std::to_string(GetFocus() == TopDialog()) + " capture " +
                      std::to_string(GetCapture() != nullptr) + "\n";
      return CloseAll();
    }
    Run("key 40; key 13");
    if (!AwaitDialogs(4)) return CloseAll();
    // The edit view replaces the options menu, so the count stays at 4 and only the type of the
    // window on top tells whether it opened.
    auto* edit = ObjectOf<PlaylistEditView>(TopDialog());
    if (!edit) return CloseAll();
    ExpectListed("edit");
    Run("key 40; key 40; key 40; key 40; idle");  // rename, the list, its second and third rows
    // The current row is Ballad, the third of Chorus, Anthem, Ballad. Enter picks it up, up
    // carries it one place, and the Enter after the snapshot drops it, which gives Chorus, Ballad,
    // Anthem.
    Run("key 13; key 38; idle");
    Snap("road-edit-moving");
    Run("key 13; idle");
    keyed = {Members("Road"), PlRows(edit), Integrity()};
    // The row just dropped is still the current one, so right and Enter press the button of
    // Ballad. Nothing is removed until the question that this opens is answered.
    Run("key 39; key 13");
    if (!AwaitDialogs(5)) return CloseAll();
    if (!AnswerYes()) return CloseAll();
    if (!AwaitDialogs(4)) return CloseAll();
    removed = {Members("Road"), PlRows(edit), Integrity()};
    Snap("road-edit");
    Run("key 27");
    if (!AwaitDialogs(3)) return CloseAll();
    // Played from its first song.
    Run("key 38; key 38; key 38; idle; key 13");
    // The play view appears only after a wait on the device clock, so a plain AwaitDialogs would
    // not get there.
    if (!AdvanceUntilDialogs(4)) return CloseAll();
    auto* view = ObjectOf<MusicPlayView>(FindWindowW(nullptr, kMvPlayViewTitle));
    if (!view) return CloseAll();
    playing = view->TitleText();
    ExpectListed("play view");
    // The ids are copied while the play view is open. Chorus has id 13 and Anthem 11, and Ballad,
    // id 12, was removed, hence "13;11;".
    if (CMediaQueryList* np = binding_->GetQueryList1())
      for (int32_t i = 0; i < np->GetCount(); ++i)
        nowPlaying += std::to_string(np->GetItemId(i)) + ";";
    Snap("road-playing");
    CloseAll();
    done = kittest::WaitFor([] { return UiOpenDialogs().empty(); });
  });
  MusicMenuView menu(resources_, manager_, client_.get());
  // The script was started first because DoModal does not return until the windows are closed. The
  // script's opening AwaitDialogs(1) makes it wait for this window.
  EXPECT_EQ(menu.DoModal(resources_, kUiDialogTemplate, nullptr), kUiDialogClosedFromHere);
  // Joining comes before the checks: the strings the script fills are plain locals without a lock,
  // and the join makes its writes visible here.
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(listRows, "Now playing (0);Favourites;New playlist;");
  EXPECT_EQ(lists, "Road");
  EXPECT_EQ(made, "Now playing (0);Favourites;Road;New playlist;");
  EXPECT_EQ(chosenAfterMade, "2") << "the new list is the current entry";
  EXPECT_EQ(added.table, "Anthem;Ballad;Chorus");
  EXPECT_EQ(added.rows, "Anthem;Ballad;Chorus;");
  EXPECT_EQ(dragged.table, "Chorus;Anthem;Ballad");
  EXPECT_EQ(dragged.rows, "Chorus;Anthem;Ballad;");
  EXPECT_EQ(keyed.table, "Chorus;Ballad;Anthem");
  EXPECT_EQ(keyed.rows, "Chorus;Ballad;Anthem;");
  EXPECT_EQ(removed.table, "Chorus;Anthem");
  EXPECT_EQ(removed.rows, "Chorus;Anthem;");
  for (const Step* s : {&added, &dragged, &keyed, &removed}) EXPECT_EQ(s->integrity, "ok");
  EXPECT_EQ(ce::to_utf8(playing), "Chorus");
  EXPECT_EQ(nowPlaying, "13;11;") << "the player's list is the play list in its order";
  EXPECT_EQ(unlisted_, "") << "windows the navigation link did not list";
}

TEST_F(PlaylistLib, TheNameRulesRefuseBlanksReservedAndTakenNamesCaseSensitively) {
  ASSERT_GT(MakeList(u"Road", {}), 0);
  PlaylistQuerySource source(0, 7);
  PvMediaQueryList lists(client_.get(), &source);
  ASSERT_TRUE(lists.Open());
  struct Row {
    const char* legend;
    const char16_t* text;
    UINT refusal;
    const char16_t* name;
  };
  // A refusal of 0 means the name is accepted, and the name column is then the text handed back.
  // Blanks are cut at both ends before comparing, so "  Road  " counts as taken, while those
  // inside "Trip to the sea" stay. Letter case counts here, so "road" passes; the library itself
  // refuses it later, as the dialog test shows.
  const Row rows[] = {
      {"nothing", u"", 249, nullptr},
      {"blanks only", u"    ", 249, nullptr},
      {"the now-playing list's name", u"Now playing", 194, nullptr},
      {"the second list's name in blanks", u"  Favourites ", 194, nullptr},
      {"an existing name", u"Road", 175, nullptr},
      {"an existing name in blanks", u"  Road  ", 175, nullptr},
      {"a case-only difference", u"road", 0, u"road"},
      {"a reserved name in other letters", u"now playing", 0, u"now playing"},
      {"blanks cut", u"  Trip to the sea  ", 0, u"Trip to the sea"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Filled again for each row, so a refused name that was still written to the result would show
    // up as something other than "kept".
    std::u16string name = u"kept";
    EXPECT_EQ(MvCheckPlaylistName(r.text, resources_, &lists, &name), r.refusal);
    EXPECT_EQ(name, r.name ? r.name : u"kept");
  }
  EXPECT_EQ(MvCheckPlaylistName(u"Trip", resources_, nullptr, nullptr), 174u) << "no lists";
}

// The new-name dialog with its message box answered here.
class PlNameForTest : public PlaylistNameDialog {
 public:
  using PlaylistNameDialog::PlaylistNameDialog;
  // Keeps the number of the text instead of opening a message box. No further window appears, so
  // the script can send one OK after another without answering anything.
  void Tell(UINT text) override { told.push_back(text); }
  std::vector<UINT> told;
};

TEST_F(PlaylistLib, TheNewNameDialogTellsEachRefusalAndMakesTheListUnderItsExactName) {
  if (!HaveSqlite()) GTEST_SKIP() << "needs sqlite3";
  ASSERT_GT(MakeList(u"Road", {}), 0);
  // A name SQL would take as code: it reaches the library only as a value.
  const char16_t* tricky = u"Rock'n'Road\"); DROP TABLE ORVIK_MEDIA_RELATION; --";
  std::string between;
  {
    PlNameForTest dialog(resources_, nullptr, client_.get());
    Script([&] {
      if (!AwaitDialogs(1)) return CloseAll();
      HWND edit = dialog.EditLine()->GetHandle();
      // SendMessageW returns after the window has handled the OK, so each refusal is recorded
      // before the next text is set. Blanks give 249, a built-in name 194 and the existing name
      // 175; "road" passes the name check and is then refused by the library, which gives 174.
      for (const char16_t* text : {u"   ", u"Favourites", u"Road", u"road"}) {
        SetWindowTextW(edit, text);
        SendMessageW(TopDialog(), WM_COMMAND, IDOK, 0);
      }
      // Read after the four refusals and before the good name, to show that none of them left a
      // list behind.
      between = Lists();
      SetWindowTextW(edit, tricky);
      SendMessageW(TopDialog(), WM_COMMAND, IDOK, 0);
    });
    // 1 is the result for a list that was made; leaving the same dialog with back gives 163
    // further down.
    EXPECT_EQ(dialog.DoModal(resources_, kUiDialogTemplate, nullptr), 1);
    script_.join();
    EXPECT_EQ(scriptError_, "");
    // The library keeps names apart without regard to case: its refusal is
    // told, never taken for a new list.
    EXPECT_EQ(dialog.told, (std::vector<UINT>{249, 194, 175, 174}));
    EXPECT_EQ(between, "Road");
    EXPECT_EQ(dialog.Name(), tricky);
    EXPECT_GT(dialog.CreatedId(), 0);
    // Road was made empty, so the count is 0. Had the name been run as SQL, the table would be
    // gone and the answer would be the client's error text.
    EXPECT_EQ(Sql("SELECT count(*) FROM ORVIK_MEDIA_RELATION"), "0") << "the table is still there";
    EXPECT_EQ(Lists(), "Road;" + ce::to_utf8(tricky));
  }
  EXPECT_EQ(Integrity(), "ok");

  PlNameForTest back(resources_, nullptr, client_.get());
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("key 27");
  });
  EXPECT_EQ(back.DoModal(resources_, kUiDialogTemplate, nullptr), 163);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  EXPECT_TRUE(back.told.empty());
}

TEST_F(PlaylistLib, TheChooserEndsAsCancelWithoutAChoiceAndAddsNothing) {
  if (!HaveSqlite()) GTEST_SKIP() << "needs sqlite3";
  std::string rows;
  {
    // Without the now-playing list and with no list of the user's.
    PlaylistChooserDialog chooser(resources_, client_.get(), 0);
    Script([&] {
      if (!AwaitDialogs(1)) return CloseAll();
      rows = PlRows(&chooser);
      Snap("chooser");
      ExpectListed("chooser");
      SendMessageW(TopDialog(), WM_COMMAND, IDOK, 0);  // nothing chosen
    });
    // OK without a chosen row ends with 2, the same result as back, and the id stays kMvNoList. A
    // caller thus has one case to handle for both.
    EXPECT_EQ(chooser.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
    script_.join();
    EXPECT_EQ(chooser.ResultId(), kMvNoList);
    EXPECT_EQ(rows, "Favourites;New playlist...;");
    EXPECT_EQ(unlisted_, "");
  }
  const int32_t road = MakeList(u"Road", {12});
  ASSERT_GT(road, 0);
  // Taken before the cancelled chooser and the refused adds, and compared again after them.
  const std::string before = Members("Road");
  {
    PlaylistChooserDialog chooser(resources_, client_.get(), 1);
    size_t openAfterNameBack = 0;
    Script([&] {
      if (!AwaitDialogs(1)) return CloseAll();
      rows = PlRows(&chooser);
      // "New playlist..." is the fourth row here, after the now-playing list, Favourites and Road.
      Run("tap 100 186");  // new playlist...
      if (!AwaitDialogs(2)) return CloseAll();
      Run("key 27");  // the name dialog left: the chooser stays
      AwaitDialogs(1);
      openAfterNameBack = UiOpenDialogs().size();
      Run("key 27");
    });
    EXPECT_EQ(chooser.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
    script_.join();
    EXPECT_EQ(scriptError_, "");
    EXPECT_EQ(rows, "Now playing;Favourites;Road;New playlist...;");
    EXPECT_EQ(openAfterNameBack, 1u);
    // What a caller does with the cancel: nothing is added.
    std::unique_ptr<CMediaQuerySource> all(MvSongsQuery(0, 1));
    PvMediaQueryList library(client_.get(), all.get());
    ASSERT_TRUE(library.Open());
    // The braces hold row numbers of the library list, not media ids, and the result is the number
    // of songs added: 0 for the cancelled choice, as for the unknown id below.
    EXPECT_EQ(MvAddToPlaylist(&library, {0, 1}, chooser.ResultId()), 0);
    // A list that went meanwhile refuses the songs: nothing written either.
    EXPECT_EQ(MvAddToPlaylist(&library, {0, 1}, road + 100), 0);
  }
  EXPECT_EQ(Lists(), "Road");
  EXPECT_EQ(Members("Road"), before);
  EXPECT_EQ(Integrity(), "ok");
  {
    PlaylistChooserDialog chooser(resources_, client_.get(), 1);
    Script([&] {
      if (!AwaitDialogs(1)) return CloseAll();
      Run("tap 100 156");  // Road
    });
    EXPECT_EQ(chooser.DoModal(resources_, kUiDialogTemplate, nullptr), 1);
    script_.join();
    EXPECT_EQ(chooser.ResultId(), road);
    EXPECT_EQ(ce::to_utf8(chooser.ResultName()), "Road");
  }
}

// The songs view with a way to read its list again while a row is held.
constexpr UINT kPlMsgRerun = 0x7FF0;
class PlSongsForTest : public PlaylistSongsView {
 public:
  using PlaylistSongsView::PlaylistSongsView;
  // Sent by the script so that the list is read again on the window's own thread, in the middle of
  // a drag, and not from the script's thread.
  int32_t DispatchMessageMap(UINT message, WPARAM w, LPARAM l, LRESULT* result) override {
    if (message == kPlMsgRerun) {
      // Setting the source it already has makes the list take its rows anew without any change to
      // the data.
      Songs()->SetSource(Songs()->GetSource());
      *result = 1;
      // 1 marks the message as handled; the others go on to the real view, so it behaves as usual
      // apart from this one.
      return 1;
    }
    return PlaylistSongsView::DispatchMessageMap(message, w, l, result);
  }
};

TEST_F(PlaylistLib, ARowDroppedOutsideTheListOrOverRowsReadAgainStaysWhereItWas) {
  if (!HaveSqlite()) GTEST_SKIP() << "needs sqlite3";
  ASSERT_GT(MakeList(u"Road", {11, 12, 13}), 0);
  PlaylistQuerySource source(0, 7);
  PvMediaQueryList lists(client_.get(), &source);
  ASSERT_TRUE(lists.Open());
  // This form of the view takes the list of lists and a row in it. Row 0 is Road, the only list of
  // the user's here.
  PlSongsForTest view(resources_, manager_, &lists, 0);
  // The flags start at the values that fail the checks, so a script that ends early cannot pass by
  // leaving them untouched.
  std::string outside, rerun, rowsAfter;
  bool draggedOutside = false, draggedRerun = false, stillDragging = true;
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("key 40; key 40; idle");
    // Released beside the list, left of its rows.
    Run("pen down 100 156; wait 260; pen move 60 140; wait 40; pen move 15 130; wait 40; idle");
    // Read while the pen is still down. Without proof that a drag was under way, an unchanged
    // order would say nothing about where the row was dropped.
    draggedOutside = view.List()->Dragging();
    Run("pen up 15 130; idle");
    outside = Members("Road");
    // The rows read again while Chorus is carried: the drag is called off.
    Run("pen down 100 156; wait 260; pen move 100 120; wait 40; pen move 100 90; wait 40; idle");
    draggedRerun = view.List()->Dragging();
    SendMessageW(TopDialog(), kPlMsgRerun, 0, 0);
    stillDragging = view.List()->Dragging();
    // The pen comes up over the first row after the drag was called off. This release must not be
    // taken for a drop.
    Run("pen up 100 90; idle");
    rerun = Members("Road");
    rowsAfter = PlRows(&view);
    Run("key 27");
  });
  EXPECT_EQ(view.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  EXPECT_TRUE(draggedOutside);
  EXPECT_EQ(outside, "Anthem;Ballad;Chorus");
  EXPECT_TRUE(draggedRerun);
  EXPECT_FALSE(stillDragging);
  EXPECT_EQ(rerun, "Anthem;Ballad;Chorus");
  EXPECT_EQ(rowsAfter, "Anthem;Ballad;Chorus;");
  EXPECT_EQ(Integrity(), "ok");
}

TEST_F(PlaylistLib, ClearingTheListThatPlaysStopsThePlayerFirst) {
  CMediaQueryList* nowPlaying = binding_->GetQueryList1();
  ASSERT_NE(nowPlaying, nullptr);
  {
    // The list of all songs lives only inside this block. The now-playing list keeps its four
    // entries after it is gone, as the count below checks.
    std::unique_ptr<CMediaQuerySource> all(MvSongsQuery(0, 1));
    PvMediaQueryList library(client_.get(), all.get());
    ASSERT_TRUE(library.Open());
    MvFillNowPlaying(nowPlaying, &library, 0);
  }
  ASSERT_EQ(nowPlaying->GetCount(), 4);
  {
    // Played from the now-playing list itself, then home: the music goes
    // on with no window open.
    PlaylistSongsView view(resources_, manager_, kMvNowPlayingList, nowPlaying, u"", 1);
    Script([&] {
      if (!AwaitDialogs(1)) return CloseAll();
      // One down makes the second row current before Enter plays it, so the id checked later is
      // that of row 1 and differs from a player that merely starts at the top.
      Run("key 40; idle; key 13");
      if (!AdvanceUntilDialogs(2)) return CloseAll();
      Run("key 97");
      if (!AwaitDialogs(3)) return CloseAll();
      Run("key 40; key 40; key 40; idle; key 13");  // home
      // Choosing home closes all windows by itself; the script only waits for that, and DoModal
      // then returns kUiDialogClosedFromHere.
      kittest::WaitFor([] { return UiOpenDialogs().empty(); });
    });
    EXPECT_EQ(view.DoModal(resources_, kUiDialogTemplate, nullptr), kUiDialogClosedFromHere);
    script_.join();
  }
  ASSERT_EQ(scriptError_, "");
  EXPECT_EQ(binding_->GetCurPlayID(), nowPlaying->GetItemId(1)) << "the second row plays";
  // The state is 3 once the list has been cleared. It must be something else here, or the final
  // check would prove nothing.
  ASSERT_NE(binding_->GetPlayState(), 3);
  int32_t stateAtQuestion = -1;
  {
    PlaylistSongsView view(resources_, manager_, kMvNowPlayingList, nowPlaying, u"", 1);
    Script([&] {
      if (!AwaitDialogs(1)) return CloseAll();
      Run("key 97");
      if (!AwaitDialogs(2)) return CloseAll();
      Run("key 40; key 40; key 40; key 13");  // clear
      // The options menu stays open below the question, so the script waits for the type of the
      // top window and not for a count.
      if (!AwaitTop<SimpleMessageBase>()) return CloseAll();
      // Taken with the question still open, to separate a player stopped by the menu choice from
      // one stopped by the answer.
      stateAtQuestion = binding_->GetPlayState();
      if (!AnswerYes()) return CloseAll();
      AwaitDialogs(1);
      Run("key 27");
    });
    EXPECT_EQ(view.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
    script_.join();
  }
  EXPECT_EQ(scriptError_, "");
  EXPECT_NE(stateAtQuestion, 3) << "nothing stopped before the answer";
  EXPECT_EQ(binding_->GetPlayState(), 3);
  EXPECT_EQ(binding_->GetCurPlayID(), -1);
  EXPECT_EQ(nowPlaying->GetCount(), 0);
}

// A row source that keeps what the lists asked of it.
class PlRowsSource : public MvRowSource {
 public:
  explicit PlRowsSource(int32_t n) : n_(n) {}
  int32_t GetCount() override { return n_; }
  int32_t GetText(int32_t i, WCHAR* b, int32_t) override {
    // Row 0 reads "A", row 1 "B" and so on. The length argument is ignored, so the buffer needs
    // room for two characters.
    b[0] = WCHAR(u'A' + i), b[1] = 0;
    return 1;
  }
  int32_t IsEnabled(int32_t) override { return 1; }
  // Actions and moves are written into one string, so a test sees their order and their number as
  // well as their arguments.
  void RowAction(int32_t row) override { calls += "action " + std::to_string(row) + ";"; }
  void MoveRow(int32_t from, int32_t to) override {
    calls += "move " + std::to_string(from) + " " + std::to_string(to) + ";";
  }
  int32_t n_;
  std::string calls;
};

TEST(PlaylistRowButtons, KeysCarryARowAndTheButtonActsOnTheCurrentOne) {
  struct Case {
    const char* legend;
    int32_t rows;
    std::vector<UINT> keys;
    const char* calls;
    bool armed;
  };
  // Moves are reported once, at the drop: Enter, down, down, Enter gives "move 0 2;" and no single
  // steps. A row dropped where it was picked up still reports "move 0 0;". With two rows, three
  // downs stop at row 1. Left during a move ends it without a report, and right with no rows does
  // not arm the button.
  const Case cases[] = {
      {"down twice while carried, then dropped",
       4,
       {VK_RETURN, VK_DOWN, VK_DOWN, VK_RETURN},
       "move 0 2;",
       false},
      {"up on the first row moves nothing", 3, {VK_RETURN, VK_UP, VK_RETURN}, "move 0 0;", false},
      {"down on the last row stops there",
       2,
       {VK_RETURN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
       "move 0 1;",
       false},
      {"left while carried calls the move off", 3, {VK_RETURN, VK_DOWN, VK_LEFT}, "", false},
      {"armed: Enter is the row's action", 3, {VK_DOWN, VK_RIGHT, VK_RETURN}, "action 1;", true},
      {"an empty list is never armed", 0, {VK_RIGHT, VK_RETURN}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    PlRowsSource source(c.rows);
    // The list gets no parent window and no images; keys are handed to OnKeyDown directly, so
    // neither a screen nor a message loop is involved.
    RowButtonList list(nullptr, 0, 0, 200, 150, &source, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, 240, 320, nullptr, nullptr, nullptr,
                       nullptr);
    // The source keeps the list's address as a listener, so the list is removed again before it is
    // destroyed at the end of the round.
    source.AddListener(&list);
    for (UINT key : c.keys) list.OnKeyDown(key);
    EXPECT_EQ(source.calls, c.calls);
    EXPECT_EQ(list.Armed(), c.armed);
    EXPECT_FALSE(list.Moving());
    source.RemoveListener(&list);
  }
}

// A bar at the list's right edge, as the kit's factory places it.
class PlEdgeBar : public TransScrollBarHook {
 public:
  // The bar is reduced to a control with the given rectangle, since its position is all the test
  // looks at; the drawing and range calls do nothing.
  PlEdgeBar(int32_t left, int32_t top, int32_t width, int32_t height)
      : control_(nullptr, left, top, width, height, nullptr, nullptr, 0, 0) {}
  void SetRange(int32_t, int32_t) override {}
  void SetPos(int32_t) override {}
  void SetDrawTarget(uint16_t*, HDC, int32_t, int32_t) override {}
  void Paint() override {}
  TransControl* Control() override { return &control_; }

 private:
  TransControl control_;
};
class PlBarRows : public RowButtonList {
 public:
  using RowButtonList::RowButtonList;
  // Returns the plain edge bar at the rectangle the list asked for, so GetLeft in the test is the
  // list's own choice of place.
  TransScrollBarHook* MakeScrollBar(int32_t left, int32_t top, int32_t width, int32_t height,
                                    int32_t, int32_t) override {
    return new PlEdgeBar(left, top, width, height);
  }
};

// The current row's button stands inside the list, left of its scroll bar
// when the rows need one (the pen would otherwise land on the bar), and
// at the list's edge when they all fit.
TEST(PlaylistRowButtons, TheRowsButtonStandsLeftOfTheScrollBar) {
  // Five rows fit into the height of 150 and need no bar; thirty do not. The two rounds cover both
  // places the button can stand.
  for (int32_t rows : {5, 30}) {
    SCOPED_TRACE(rows);
    PlRowsSource source(rows);
    PlBarRows list(nullptr, 0, 0, 200, 150, &source, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, 240, 320, nullptr, nullptr, nullptr, nullptr);
    source.AddListener(&list);
    const RECT button = list.ButtonRect();
    ASSERT_GT(button.right, button.left);
    // A list without a scroll bar gives null here, which is the expected result for five rows.
    const TransControl* bar = list.ScrollBar() ? list.ScrollBar()->Control() : nullptr;
    if (rows == 5) {
      EXPECT_EQ(bar, nullptr);
      EXPECT_EQ(button.right, 200);
    } else {
      ASSERT_NE(bar, nullptr);
      // The button's right edge is exactly the bar's left edge: no overlap and no gap. With five
      // rows it is 200, the width of the list.
      EXPECT_EQ(button.right, bar->GetLeft());
      EXPECT_GE(button.left, 0);
    }
    source.RemoveListener(&list);
  }
}

// The add-songs menu over the library fake, its message box answered here.
class PlAddMenuForTest : public AddSongsMenuView {
 public:
  using AddSongsMenuView::AddSongsMenuView;
  void Tell(UINT text) override { told.push_back(text); }
  std::vector<UINT> told;
};

// Adds nothing to MusicTest, so these tests run on the library fake lib_, whose calls can be
// counted and made to fail.
class PlaylistAddAll : public musictest::MusicTest {};

TEST_F(PlaylistAddAll, AddingEverySongStopsAtARefusalAndSaysSo) {
  for (const char* f : {"x.wav", "y.wav", "z.wav"})
    AddSong(f, {u"", ce::from_utf8(f), u"Ann", u"First", u"Rock", u"2021", 1},
            musictest::Wav(2000));
  struct Case {
    const char* legend;
    int32_t passing;
    size_t calls;
    std::vector<UINT> told;
  };
  // The passing column goes into addsBeforeFailure: -1 lets every add through, 2 lets two pass and
  // refuses the third. The fake's record holds only the adds that passed, so two calls are
  // expected in that case. One message is told however many songs were left.
  const Case cases[] = {
      {"every add passes", -1, 3, {}},
      {"the third add is refused", 2, 2, {kMvTextAddFailed}},
      {"the first add is refused", 0, 0, {kMvTextAddFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The fake is shared by the three rounds, so its record is emptied before each one.
    lib_.playlistCalls.clear();
    lib_.addsBeforeFailure = c.passing;
    std::unique_ptr<CMediaQuerySource> source(MvSongsQuery(0, 1));
    PvMediaQueryList target(client_.get(), source.get());
    ASSERT_TRUE(target.Open());
    PlAddMenuForTest menu(resources_, manager_, client_.get(), 7, &target);
    Script([&] {
      // AwaitDialogs belongs to PlaylistLib, so the wait for the menu is written out here.
      const bool open = kittest::WaitFor([] { return UiOpenDialogs().size() == 1; });
      Run("idle");
      if (!open) return;
      Snap("add-songs-menu-fake");
      Run("tap 100 235; idle");  // add all
    });
    // The script sends no closing key. The menu has to end by itself with 2 once the adding is
    // over, whether it was refused or not.
    EXPECT_EQ(menu.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
    script_.join();
    EXPECT_EQ(lib_.playlistCalls.size(), c.calls);
    EXPECT_EQ(menu.told, c.told);
  }
}

TEST_F(PlaylistLib, ThePlayViewPicksTheNextSongFromTheNowPlayingList) {
  CMediaQueryList* nowPlaying = binding_->GetQueryList1();
  ASSERT_NE(nowPlaying, nullptr);
  {
    std::unique_ptr<CMediaQuerySource> all(MvSongsQuery(0, 1));
    PvMediaQueryList library(client_.get(), all.get());
    ASSERT_TRUE(library.Open());
    MvFillNowPlaying(nowPlaying, &library, 0);
  }
  int32_t beforePick = -1, afterPick = -1;
  std::string pickRows;
  PlaylistSongsView view(resources_, manager_, kMvNowPlayingList, nowPlaying, u"", 1);
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("key 13");  // the first song
    if (!AdvanceUntilDialogs(2)) return CloseAll();
    beforePick = binding_->GetCurPlayID();
    // On the play view the down key opens the list to pick from, as a third window above it.
    Run("key 40");  // the pick list over the play view
    if (!AwaitDialogs(3)) return CloseAll();
    if (auto* pick = ObjectOf<PlaylistSongsView>(TopDialog())) pickRows = PlRows(pick);
    Snap("pick-now-playing");
    // Two downs lead from the first row to row 2, Chorus. The wait of 500 is longer than the 300
    // ms that starting a song takes.
    Run("key 40; key 40; key 13; idle; wait 500; idle");  // the third song
    afterPick = binding_->GetCurPlayID();
    Run("key 27");
    // Back closes only the pick list, which had stayed open after the choice; the songs view and
    // the play view remain.
    AwaitDialogs(2);
    CloseAll();
  });
  EXPECT_EQ(view.DoModal(resources_, kUiDialogTemplate, nullptr), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  EXPECT_EQ(pickRows, "Anthem;Ballad;Chorus;Dirge;");
  EXPECT_EQ(beforePick, nowPlaying->GetItemId(0));
  EXPECT_EQ(afterPick, nowPlaying->GetItemId(2)) << "the pick list only reports; the player moves";
}

// The play view's own add: the chooser (without the now-playing row)
// gives the list, the song playing is added and the panel confirms it for
// a second; a chooser left with back or with nothing chosen adds nothing
// and shows nothing. Every window is listed with the navigation link, and
// the options' last entry hands over to the navigation program.
TEST_F(PlaylistLib, ThePlayViewAddsItsSongToTheChosenListAndConfirmsIt) {
  if (!HaveSqlite()) GTEST_SKIP() << "needs sqlite3";
  ASSERT_GT(MakeList(u"Road", {14}), 0);
  CMediaQueryList* nowPlaying = binding_->GetQueryList1();
  ASSERT_NE(nowPlaying, nullptr);
  {
    std::unique_ptr<CMediaQuerySource> all(MvSongsQuery(0, 1));
    PvMediaQueryList library(client_.get(), all.get());
    ASSERT_TRUE(library.Open());
    MvFillNowPlaying(nowPlaying, &library, 0);
  }
  std::u16string notice, afterSecond, afterBack, afterNothing;
  std::string chooserRows, afterAdd, afterCancels;
  HWND playView = nullptr;
  PlaylistSongsView view(resources_, manager_, kMvNowPlayingList, nowPlaying, u"", 1);
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("key 13");  // Anthem
    if (!AdvanceUntilDialogs(2)) return CloseAll();
    auto* play = ObjectOf<MusicPlayView>(TopDialog());
    if (!play) return CloseAll();
    playView = TopDialog();
    ExpectListed("play view");
    Run("key 97");
    if (!AwaitDialogs(3)) return CloseAll();
    Snap("play-view-options");
    Run("key 13");  // add to playlist
    // The options menu stays on the stack until its choice is carried out, so the chooser is
    // awaited by its type.
    auto* chooser = AwaitTop<PlaylistChooserDialog>();
    if (!chooser) return CloseAll();
    ExpectListed("chooser");
    chooserRows = PlRows(chooser);
    // This chooser has no now-playing row, so Road is its second row, at 126; where that row is
    // present, other tests tap it at 156.
    Run("tap 100 126");  // Road
    if (!AwaitDialogs(2)) return CloseAll();
    // Read at once, because the panel disappears after a second of device time. The wait of 1100
    // below goes just past that.
    notice = play->NoticeText();
    // Road already held Dirge, so an added song is expected at the end: "Dirge;Anthem".
    afterAdd = Members("Road");
    Snap("play-view-added");
    Run("wait 1100; idle");
    afterSecond = play->NoticeText();
    // Back in the chooser, then OK with nothing chosen.
    Run("key 97");
    if (!AwaitDialogs(3)) return CloseAll();
    Run("key 13");
    if (!AwaitTop<PlaylistChooserDialog>()) return CloseAll();
    Run("key 27");
    if (!AwaitDialogs(2)) return CloseAll();
    afterBack = play->NoticeText();
    Run("key 97");
    if (!AwaitDialogs(3)) return CloseAll();
    Run("key 13");
    if (!AwaitTop<PlaylistChooserDialog>()) return CloseAll();
    // The second way out of the chooser: OK with no row chosen. Both ways have to leave the notice
    // empty and the members as they were.
    SendMessageW(TopDialog(), WM_COMMAND, IDOK, 0);
    if (!AwaitDialogs(2)) return CloseAll();
    afterNothing = play->NoticeText();
    afterCancels = Members("Road");
    // The last entry: to the navigation program.
    Run("key 97");
    if (!AwaitDialogs(3)) return CloseAll();
    // Five downs reach the last entry. Choosing it leaves the play view open, so two windows
    // remain.
    Run("key 40; key 40; key 40; key 40; key 40; idle; key 13");
    AwaitDialogs(2);
    CloseAll();
  });
  EXPECT_EQ(view.DoModal(resources_, kUiDialogTemplate, nullptr), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  EXPECT_EQ(unlisted_, "");
  EXPECT_EQ(chooserRows, "Favourites;Road;New playlist...;");
  EXPECT_EQ(ce::to_utf8(notice), "Added to\n'Road'");
  EXPECT_EQ(afterAdd, "Dirge;Anthem");
  EXPECT_EQ(afterSecond, u"") << "the panel goes after a second";
  EXPECT_EQ(afterBack, u"");
  EXPECT_EQ(afterNothing, u"");
  EXPECT_EQ(afterCancels, "Dirge;Anthem");
  EXPECT_EQ(Integrity(), "ok");
  // Exactly one request is expected from the whole script. It must name the play view's window,
  // whose handle was kept when the view opened.
  const std::vector<navpeer::Sent> sent = peer_.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 1225);
  EXPECT_EQ(sent[0].id, -1);
  EXPECT_EQ(sent[0].window, playView);
  // The player control library was bound with the link's player side: it
  // names the file that starts.
  const std::vector<std::string> told = peer_.PlayerNotes();
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0], "213 \\SDMMC\\My Music\\a.wav");
}

// The playlist windows take a language change as it comes: the list of
// lists, the name dialog, a list's songs, the add-songs menu, its album
// list and the edit view each show the new words and then the old ones.
TEST_F(PlaylistLib, ALanguageChangeRewordsEveryPlaylistWindow) {
  ASSERT_GT(MakeList(u"Road", {11, 12}), 0);
  // The order of the screens matters, since each reach string starts from the screen before it.
  // From the album list, two backs lead to the songs view, and the options' second item then opens
  // the edit view. The count there is 4 because the menu is gone by then.
  struct Screen {
    const char* name;
    const char* reach;  // from the screen before
    size_t open;
    Reworded seen;
  };
  Screen screens[] = {
      {"playlists", "tap 100 235", 2, {}},
      {"new name", "tap 100 186", 3, {}},
      {"songs", "key 27; idle; tap 100 156", 3, {}},
      {"add-songs menu", "key 97; idle; key 40; key 40; key 13", 4, {}},
      {"albums", "tap 100 121", 5, {}},
      {"edit", "key 27; idle; key 27; idle; key 97; idle; key 40; key 13", 4, {}},
  };
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    for (Screen& s : screens) {
      Run(s.reach);
      if (!AwaitDialogs(s.open)) {
        scriptError_ += std::string("not reached: ") + s.name + "\n";
        return CloseAll();
      }
      // Run on each screen in turn with the earlier windows still open below it. The two flags
      // tell whether the words changed and whether they came back, and each screen is checked
      // under its own name afterwards.
      s.seen = Reword();
    }
    Snap("playlist-edit-reworded");
    CloseAll();
    kittest::WaitFor([] { return UiOpenDialogs().empty(); });
  });
  MusicMenuView menu(resources_, manager_, client_.get());
  menu.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(s.seen.changed);
    EXPECT_TRUE(s.seen.restored);
  }
}

TEST_F(PlaylistLib, TheSongListAddsTheChosenSongToTheChosenList) {
  if (!HaveSqlite()) GTEST_SKIP() << "needs sqlite3";
  ASSERT_GT(MakeList(u"Road", {14}), 0);
  std::unique_ptr<CMediaQuerySource> all(MvSongsQuery(0, 1));
  PvMediaQueryList library(client_.get(), all.get());
  ASSERT_TRUE(library.Open());
  SongListView songs(resources_, manager_, &library, nullptr);
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("key 97");  // on the first song, Anthem
    if (!AwaitDialogs(2)) return CloseAll();
    // The chooser reached from here does have the now-playing row, which puts Road third, at 156.
    Run("key 40; key 40; key 40; key 13");  // add to playlist, the last item
    if (!AwaitTop<PlaylistChooserDialog>()) return CloseAll();
    Run("tap 100 156");  // Road
    AwaitDialogs(1);
    Run("key 27");
  });
  // The result is not checked; the table after the script shows whether the song arrived. Anthem,
  // the current row when the options opened, follows Dirge.
  songs.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  EXPECT_EQ(Members("Road"), "Dirge;Anthem");
  EXPECT_EQ(Integrity(), "ok");
}

TEST_F(PlaylistLib, ARenamedListShowsItsNewNameAndADeletedOneLeavesTheListAtOnce) {
  if (!HaveSqlite()) GTEST_SKIP() << "needs sqlite3";
  ASSERT_GT(MakeList(u"Road", {11, 12}), 0);
  ASSERT_GT(MakeList(u"Trip", {}), 0);
  std::string refusedTable, renamedTable, subtitle, rowsAfterDelete, tableAfterDelete;
  std::u16string told;
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("tap 100 235");
    if (!AwaitDialogs(2)) return CloseAll();
    // This pointer and the one to the songs view are kept while other windows lie on top, and both
    // are read again after the rename and the delete, to see that covered windows follow the
    // change.
    auto* lv = ObjectOf<PlaylistListView>(TopDialog());
    if (!lv) return CloseAll();
    Run("tap 100 156");  // Road
    if (!AwaitDialogs(3)) return CloseAll();
    auto* songs = ObjectOf<PlaylistSongsView>(TopDialog());
    if (!songs) return CloseAll();
    Run("key 97");
    if (!AwaitDialogs(4)) return CloseAll();
    Run("key 40; key 13");  // edit
    if (!AwaitDialogs(4)) return CloseAll();
    auto* edit = ObjectOf<PlaylistEditView>(TopDialog());
    if (!edit) return CloseAll();
    Run("key 40; idle");  // the rename button
    // Posted and not sent: handling the key opens a modal dialog, and a sent message would return
    // only after that dialog had closed, so the script could not go on to drive it. The OK
    // messages below are posted for the same reason, as a refusal opens a message box.
    PostMessageW(TopDialog(), WM_KEYDOWN, VK_RETURN, 0);
    if (!AwaitDialogs(5)) return CloseAll();
    auto* rename = ObjectOf<PlaylistRenameDialog>(TopDialog());
    if (!rename) return CloseAll();
    HWND line = rename->EditLine()->GetHandle();
    SetWindowTextW(line, u"Trip");
    PostMessageW(TopDialog(), WM_COMMAND, IDOK, 0);
    // A taken name is told in the message box; the dialog stays.
    if (!kittest::WaitFor([] { return UiOpenDialogs().size() == 6; }) || !AwaitDialogs(6))
      return CloseAll();
    auto* box = ObjectOf<SimpleMessageBase>(TopDialog());
    if (!box || !box->SingleButton()) return CloseAll();
    // Read with the message box still open: the refused name has changed nothing.
    refusedTable = Lists();
    SendMessageW(TopDialog(), kUiMsgButtonClicked, 0,
                 reinterpret_cast<LPARAM>(box->SingleButton()));
    if (!AwaitDialogs(5)) return CloseAll();
    // The blanks around the name are cut on renaming as they are on creating, so the table must
    // hold "Coast".
    SetWindowTextW(line, u"  Coast ");
    PostMessageW(TopDialog(), WM_COMMAND, IDOK, 0);
    if (!AwaitDialogs(4)) return CloseAll();
    renamedTable = Lists();
    Snap("renamed");
    Run("key 27");
    if (!AwaitDialogs(3)) return CloseAll();
    // The songs view was open under the edit view during the rename and must now carry the new
    // name without being opened again.
    subtitle = ce::to_utf8(songs->Name());
    Run("key 97");
    if (!AwaitDialogs(4)) return CloseAll();
    Run("key 40; key 40; key 40; key 40; key 13");  // delete playlist
    if (!AnswerYes()) return CloseAll();
    // The songs view has lost its list and closes along with the options menu, which leaves the
    // music menu and the list of lists.
    if (!AwaitDialogs(2)) return CloseAll();
    rowsAfterDelete = PlRows(lv);
    tableAfterDelete = Lists();
    CloseAll();
  });
  MusicMenuView menu(resources_, manager_, client_.get());
  EXPECT_EQ(menu.DoModal(resources_, kUiDialogTemplate, nullptr), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  EXPECT_EQ(refusedTable, "Road;Trip");
  EXPECT_EQ(renamedTable, "Coast;Trip");
  EXPECT_EQ(subtitle, "Coast");
  EXPECT_EQ(rowsAfterDelete, "Now playing (0);Favourites;Trip;New playlist;");
  EXPECT_EQ(tableAfterDelete, "Trip");
  EXPECT_EQ(Sql("SELECT count(*) FROM ORVIK_MEDIA_RELATION"), "0") << "its members went with it";
  EXPECT_EQ(Integrity(), "ok");
}

// The songs view in pick mode reporting to itself, counting the picks.
class PlPickCounter : public PlaylistSongsView {
 public:
  using PlaylistSongsView::PlaylistSongsView;
  int32_t DispatchMessageMap(UINT message, WPARAM w, LPARAM l, LRESULT* result) override {
    // The row number arrives in the last message parameter. The message is kept and not passed on,
    // so picks are counted and nothing is played.
    if (message == kMvMsgPickSong) {
      picked.push_back(int32_t(l));
      *result = 0;
      return 1;
    }
    return PlaylistSongsView::DispatchMessageMap(message, w, l, result);
  }
  std::vector<int32_t> picked;
};

TEST_F(PlaylistLib, ATapChoosesItsRowAfter300MsAndASecondTapAtOnce) {
  ASSERT_GT(MakeList(u"Road", {11, 12, 13}), 0);
  PlaylistQuerySource source(0, 7);
  PvMediaQueryList lists(client_.get(), &source);
  ASSERT_TRUE(lists.Open());
  std::unique_ptr<CMediaQuerySource> query(MvSongsQuery(0, 1));
  PvMediaQueryList songs(client_.get(), query.get());
  ASSERT_TRUE(songs.Open());
  PlPickCounter view(resources_, manager_, 5, &songs, u"Road", 0);
  std::vector<int32_t> afterTap, afterWait, afterDouble;
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    // WM_NULL has no effect, but the send returns only after the window's thread has taken it. The
    // window is therefore up and handling messages before the view is told to report to it.
    SendMessageW(TopDialog(), WM_NULL, 0, 0);
    view.SetPickTarget(TopDialog());
    Run("tap 100 126; idle");  // Ballad
    // Taken directly after the tap, within the 300 ms in which a second tap could still come, so
    // nothing may be picked yet.
    afterTap = view.picked;
    Run("wait 320; idle");
    afterWait = view.picked;
    // The second tap comes 100 ms after the first, so row 2 is chosen without the wait and the
    // result goes from {1} to {1, 2}.
    Run("tap 100 156; wait 100; tap 100 156; idle");  // Chorus, twice within 300 ms
    afterDouble = view.picked;
    // The wait of 400 lets a timer left over from the first of the two taps run out. If it still
    // fired, row 2 would appear a second time in the final check.
    Run("wait 400; idle; key 27");
  });
  EXPECT_EQ(view.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  EXPECT_TRUE(afterTap.empty()) << "a single tap waits for a second";
  EXPECT_EQ(afterWait, (std::vector<int32_t>{1}));
  EXPECT_EQ(afterDouble, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(view.picked, (std::vector<int32_t>{1, 2})) << "the double tap chose once";
}

TEST_F(PlaylistAddAll, GenreArtistAlbumOpenInTurnAndTheAlbumsSongIsAddedToTheSecondList) {
  const int32_t jig = AddSong("jig.wav", {u"", u"Jig", u"Ann", u"Reels", u"Folk", u"2021", 1},
                              musictest::Wav(2000));
  AddSong("rock.wav", {u"", u"Riff", u"Bob", u"Loud", u"Rock", u"2021", 1}, musictest::Wav(2000));
  std::unique_ptr<CMediaQuerySource> source(MvSongsQuery(0, 1));
  PvMediaQueryList target(client_.get(), source.get());
  ASSERT_TRUE(target.Open());
  PlAddMenuForTest menu(resources_, manager_, client_.get(), kMvSecondList, &target);
  std::vector<std::string> captions, rows;
  Script([&] {
    const auto await = [&](size_t n) {
      const bool ok = kittest::WaitFor([n] { return UiOpenDialogs().size() == n; });
      Run("idle");
      if (!ok) scriptError_ += "dialogs open: " + std::to_string(UiOpenDialogs().size()) + "\n";
      return ok;
    };
    const auto bail = [] {
      for (HWND w : UiOpenDialogs()) PostMessageW(w, kUiMsgCloseDialogs, 0, 0);
    };
    if (!await(1)) return bail();
    Run("tap 100 159");  // genres
    // The level equals the number of open windows: the menu is 1, genres 2, artists 3, albums 4
    // and the album's songs 5. Each Enter takes the first row, so the path is Folk, Ann, Reels,
    // Jig, and Riff, which is filed under Rock, must not show up after the genres.
    for (size_t level = 2; level <= 5; ++level) {
      if (!await(level)) return bail();
      auto* list = ObjectOf<AddListBase>(UiOpenDialogs().back());
      if (!list) return bail();
      captions.push_back(ce::to_utf8(list->Caption()));
      rows.push_back(PlRows(list));
      if (level < 5) Run("key 13");  // the first row opens the next level
    }
    Snap("add-album-songs");
    Run("key 39; key 13; idle");  // the add button of the album's song
    // Goes back one window at a time and checks the count after each, from 5 down to 1. The last
    // back below leaves the menu itself.
    for (size_t level = 5; level >= 2; --level) {
      Run("key 27");
      if (!await(level - 1)) return bail();
    }
    Run("key 27");
  });
  EXPECT_EQ(menu.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  EXPECT_EQ(captions, (std::vector<std::string>{"", "Folk", "Ann", "Reels"}));
  EXPECT_EQ(rows, (std::vector<std::string>{"Folk;Rock;", "Ann;", "Reels;", "Jig;"}));
  // Adding to the second built-in list sets a property on the song itself, so the fake's record of
  // play list calls stays empty.
  EXPECT_EQ(lib_.Flag(jig, kMediaPropSecondList), 1u);
  EXPECT_TRUE(lib_.playlistCalls.empty()) << "the built-in list is a flag, not table 10";
}

TEST_F(PlaylistLib, TheSecondBuiltInListShowsTheSongsFlaggedForIt) {
  {
    std::unique_ptr<CMediaQuerySource> all(MvSongsQuery(0, 1));
    PvMediaQueryList library(client_.get(), all.get());
    ASSERT_TRUE(library.Open());
    // Rows 1 and 3 of the list of all songs, which are ids 12 and 14; the result is the number of
    // songs added.
    ASSERT_EQ(MvAddToPlaylist(&library, {1, 3}, kMvSecondList), 2);  // Ballad, Dirge
  }
  std::string listRows, songRows;
  Script([&] {
    if (!AwaitDialogs(1)) return CloseAll();
    Run("tap 100 235");
    if (!AwaitDialogs(2)) return CloseAll();
    // The views' rows are read while each window is open, since closing the dialogs ends the life
    // of the lists they show.
    if (auto* lv = ObjectOf<PlaylistListView>(TopDialog())) listRows = PlRows(lv);
    Run("tap 100 126");  // the second list
    if (!AwaitDialogs(3)) return CloseAll();
    if (auto* songs = ObjectOf<PlaylistSongsView>(TopDialog())) songRows = PlRows(songs);
    CloseAll();
  });
  MusicMenuView menu(resources_, manager_, client_.get());
  EXPECT_EQ(menu.DoModal(resources_, kUiDialogTemplate, nullptr), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_EQ(scriptError_, "");
  EXPECT_EQ(listRows, "Now playing (0);Favourites;New playlist;");
  EXPECT_EQ(songRows, "Ballad;Dirge;");
}

}  // namespace
