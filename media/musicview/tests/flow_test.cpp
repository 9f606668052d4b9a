// The music views scripted on the headless screen over the library fake
// and the player control library with the Playcore double: the menu, all
// songs, the play view and its transport, the group drill-down, home and
// back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "media/playsettings.h"
#include "media/uidialogs.h"
#include "musicview/grouplists.h"
#include "musicview/musicmenu.h"
#include "musicview/playview.h"
#include "musicview/songinfo.h"
#include "musicview/songlist.h"
#include "support/musicfixture.h"

namespace {

using musictest::Song;

class MusicFlow : public musictest::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    // Alpha carries a whole cover; Beta's cover frame states more bytes
    // than its file holds: the file ends half way into the picture.
    const std::vector<uint8_t> jpeg = musictest::Cover(500, 500, 0);
    alpha_ = AddSong("alpha.wav", {u"", u"Alpha", u"Ann", u"First", u"Rock", u"2021-01-01", 1},
                     musictest::Wav(6000, musictest::Id3WithCover(jpeg)));
    std::vector<uint8_t> broken = musictest::Id3WithCover(jpeg, uint32_t(jpeg.size() * 3));
    broken.resize(broken.size() - jpeg.size() / 2);
    beta_ = AddSong("beta.wav", {u"", u"Beta", u"Ann", u"Unknown", u"Jazz", u"2022", 2},
                    musictest::Wav(6000, broken));
    gamma_ = AddSong("gamma.wav", {u"", u"Gamma", u"Bob", u"Second", u"Rock", u"2023", 3},
                     musictest::Wav(6000));
  }
  // The newest open dialog.
  static HWND Top() {
    const std::vector<HWND> open = UiOpenDialogs();
    return open.empty() ? nullptr : open.back();
  }
  static size_t Open() { return UiOpenDialogs().size(); }
  // A tap on a song: the list lets the player go and waits 300 ms before
  // the play view opens.
  void Tap(const std::string& at) {
    const size_t before = Open();
    Run("tap " + at);
    // The script's own wait settles the windows first, which a sleeping
    // window thread never lets happen: the clock is moved on directly, in
    // steps until the play view is there (the thread waiting for input
    // counts as a timed waiter too, so one step could come before the
    // sleep and leave it unended).
    for (int i = 0; i < 400 && Open() == before; ++i) {
      ce::virtual_clock_advance(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Waits (host clock, bounded) for n dialogs to be open, then for quiet.
  bool AwaitOpen(size_t n) {
    const bool ok = kittest::WaitFor([n] { return Open() == n; });
    Run("idle");
    if (!ok) scriptError_ += "dialogs open: " + std::to_string(Open()) + "\n";
    return ok;
  }
  // Ends whatever is open so a failed script cannot hang the test.
  void Bail() {
    for (HWND w : UiOpenDialogs()) PostMessageW(w, kUiMsgCloseDialogs, 0, 0);
  }
  // The window on top is listed with the navigation link; one that is not
  // is kept for the test to report.
  void ExpectListed(const char* what) {
    if (!peer_.Listed(Top())) unlisted_ += std::string(what) + ";";
  }
  std::string unlisted_;
  INT_PTR RunMenu() {
    MusicMenuView menu(resources_, manager_, client_.get());
    return menu.DoModal(resources_, kUiDialogTemplate, nullptr);
  }
  int32_t alpha_ = -1, beta_ = -1, gamma_ = -1;
};

TEST_F(MusicFlow, AllSongsPlaysTheTappedSongFollowsProgressAndBackStops) {
  std::atomic<bool> done{false};
  std::u16string title, artist, album, counter, listTitle, nextTitle, nextAlbum;
  int32_t barAt2s = -1, volume = -1;
  bool cover = false, nextCover = true;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    Snap("menu");
    ExpectListed("menu");
    Run("tap 100 83");  // all songs
    if (!AwaitOpen(2)) return Bail();
    listTitle = ce::from_utf8(std::string(64, 0));
    WCHAR text[64] = {};
    GetWindowTextW(Top(), text, 64);
    listTitle = text;
    Snap("all-songs");
    ExpectListed("all songs");
    Tap("100 96");  // the first row: Alpha
    if (!AwaitOpen(3)) return Bail();
    auto* view = ObjectOf<MusicPlayView>(Find(kMvPlayViewTitle));
    if (!view) {
      for (HWND w : UiOpenDialogs()) {
        WCHAR top[64] = {};
        GetWindowTextW(w, top, 64);
        scriptError_ += "open: " + ce::to_utf8(top) + (IsWindowVisible(w) ? " shown" : "") + "\n";
      }
      return Bail();
    }
    title = view->TitleText(), artist = view->ArtistText(), album = view->AlbumText();
    counter = view->CounterText();
    cover = view->HasCover();
    Snap("play-view");
    ExpectListed("play view");
    Run("wait 2000; idle");
    barAt2s = view->BarValue();
    // A tap on next: Beta, whose broken cover gives the default picture.
    Run("tap 198 291; idle; wait 450; idle");
    nextTitle = view->TitleText(), nextAlbum = view->AlbumText();
    nextCover = view->HasCover();
    Snap("play-view-next");
    // Volume down, one press at a time, down to silence.
    for (int i = 0; i < 12; ++i) Run("key down 113; key up 113; wait 450; idle");
    volume = binding_->GetVolume();
    Run("key 8; idle");  // back: the view ends and the music stops
    if (!AwaitOpen(2)) return Bail();
    Run("key 8; idle");
    if (!AwaitOpen(1)) return Bail();
    Run("key 8");
    done = true;
  });
  EXPECT_EQ(RunMenu(), 1);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(unlisted_, "");
  EXPECT_EQ(listTitle, kMvBeforePlayTitle);
  EXPECT_EQ(ce::to_utf8(title), "Alpha");
  EXPECT_EQ(ce::to_utf8(artist), "Ann");
  EXPECT_EQ(ce::to_utf8(album), "First");
  EXPECT_EQ(ce::to_utf8(counter), "1/3");
  EXPECT_TRUE(cover);
  EXPECT_EQ(ce::to_utf8(nextTitle), "Beta");
  EXPECT_EQ(ce::to_utf8(nextAlbum), "(not known)");
  EXPECT_FALSE(nextCover);
  EXPECT_GE(barAt2s, 1500);
  EXPECT_LE(barAt2s, 2600);
  EXPECT_EQ(volume, 0);
  EXPECT_EQ(binding_->GetPlayState(), 3) << "back released the player";
  // The now-playing list is this list in its order.
  ASSERT_NE(binding_->list1, nullptr);
  EXPECT_EQ(binding_->list1->GetCount(), 3);
  EXPECT_EQ(binding_->list1->GetItemId(0), alpha_);
  EXPECT_EQ(binding_->list1->GetItemId(2), gamma_);
}

TEST_F(MusicFlow, HomeFromThePlayViewClosesEveryWindowWith4096AndKeepsPlaying) {
  std::atomic<bool> done{false};
  std::u16string infoName;
  bool infoCover = true;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 83");
    if (!AwaitOpen(2)) return Bail();
    Tap("100 156");  // Gamma, the third row
    if (!AwaitOpen(3)) return Bail();
    // The options menu: add to a list, information, shuffle, home, to
    // the navigation program. Information first.
    Run("key 97");  // the options key
    if (!AwaitOpen(4)) return Bail();
    Run("key 40; key 13");
    // The information opens over the options menu, which stays on the
    // stack below it until it closes: the top tells, the count does not.
    if (!kittest::WaitFor([] { return ObjectOf<SongInfoView>(Top()) != nullptr; })) return Bail();
    Run("idle");
    ExpectListed("song information");
    if (auto* info = ObjectOf<SongInfoView>(Top())) {
      infoName = info->Texts().name;
      infoCover = info->ShowsCover();
    }
    Snap("play-song-info");
    Run("key 8");
    if (!AwaitOpen(3)) return Bail();
    Run("key 97");
    if (!AwaitOpen(4)) return Bail();
    Snap("play-options");
    Run("key 40; key 40; key 40; idle; key 13");  // no windows are left to settle
    done = kittest::WaitFor([] { return Open() == 0; });
    if (!done) Bail();
  });
  EXPECT_EQ(RunMenu(), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(unlisted_, "");
  EXPECT_EQ(ce::to_utf8(infoName), "Gamma");
  EXPECT_FALSE(infoCover) << "Gamma has no cover";
  EXPECT_EQ(binding_->GetCurPlayID(), gamma_);
  EXPECT_NE(binding_->GetPlayState(), 3) << "home leaves the music playing";
}

TEST_F(MusicFlow, GenreArtistAlbumLeadToTheAlbumsSongs) {
  std::atomic<bool> done{false};
  std::u16string artistSubtitle, albumSubtitle, songSubtitle, artistRows, albumRows;
  int32_t songs = -1;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 197");  // genres: Jazz, Rock
    if (!AwaitOpen(2)) return Bail();
    Snap("genres");
    ExpectListed("genres");
    Run("tap 120 126");  // Rock
    if (!AwaitOpen(3)) return Bail();
    auto rows = [](GroupListView* v) {
      std::u16string out;
      auto* source = v && v->List() ? v->List()->List()->Source() : nullptr;
      for (int32_t i = 0; source && i < source->GetCount(); ++i) {
        WCHAR t[64] = {};
        source->GetText(i, t, 64);
        out += std::u16string(t) + u";";
      }
      return out;
    };
    auto* artists = ObjectOf<GroupListView>(Top());
    if (!artists) return Bail();
    ExpectListed("artists");
    artistSubtitle = artists->SubtitleLabel()->Text();
    artistRows = rows(artists);
    Run("tap 120 96");  // Ann
    if (!AwaitOpen(4)) return Bail();
    auto* albums = ObjectOf<GroupListView>(Top());
    if (!albums) return Bail();
    ExpectListed("albums");
    albumSubtitle = albums->SubtitleLabel()->Text();
    albumRows = rows(albums);
    Run("tap 120 96");  // First
    if (!AwaitOpen(5)) return Bail();
    auto* list = ObjectOf<SongListView>(Top());
    if (!list) return Bail();
    ExpectListed("album songs");
    songSubtitle = list->SubtitleLabel()->Text();
    songs = list->List()->List()->GetCount();
    Snap("album-songs");
    PostMessageW(UiOpenDialogs().front(), kUiMsgCloseDialogs, 0, 0);
    done = kittest::WaitFor([] { return Open() == 0; });
  });
  EXPECT_EQ(RunMenu(), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(unlisted_, "");
  EXPECT_EQ(ce::to_utf8(artistSubtitle), "Rock");
  EXPECT_EQ(ce::to_utf8(artistRows), "Ann;Bob;");
  EXPECT_EQ(ce::to_utf8(albumSubtitle), "Ann");
  EXPECT_EQ(ce::to_utf8(albumRows), "First;");
  EXPECT_EQ(ce::to_utf8(songSubtitle), "First");
  EXPECT_EQ(songs, 1);
}

TEST_F(MusicFlow, AnUnknownAlbumIsShownAndPassedOnInTheUsersWords) {
  std::atomic<bool> done{false};
  std::u16string rowsText, songSubtitle;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 159");  // albums: First, Second, Unknown
    if (!AwaitOpen(2)) return Bail();
    auto* albums = ObjectOf<GroupListView>(Top());
    if (!albums) return Bail();
    auto* source = albums->List()->List()->Source();
    for (int32_t i = 0; i < source->GetCount(); ++i) {
      WCHAR t[64] = {};
      source->GetText(i, t, 64);
      rowsText += std::u16string(t) + u";";
    }
    Run("tap 120 156");  // the third row
    if (!AwaitOpen(3)) return Bail();
    auto* list = ObjectOf<SongListView>(Top());
    if (list) songSubtitle = list->SubtitleLabel()->Text();
    PostMessageW(UiOpenDialogs().front(), kUiMsgCloseDialogs, 0, 0);
    done = kittest::WaitFor([] { return Open() == 0; });
  });
  EXPECT_EQ(RunMenu(), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(ce::to_utf8(rowsText), "First;Second;(not known);");
  EXPECT_EQ(ce::to_utf8(songSubtitle), "(not known)");
}

// The play view closed by the host hands the navigation link's current
// view back to the list it was opened from.
TEST_F(MusicFlow, TheHostTakingTheAudioClosesOnlyThePlayView) {
  std::atomic<bool> done{false};
  size_t openAfter = 0;
  HWND list = nullptr, current = nullptr;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 83");
    if (!AwaitOpen(2)) return Bail();
    list = Top();
    Tap("100 96");
    if (!AwaitOpen(3)) return Bail();
    PostMessageW(Find(kMvPlayViewTitle), kMvMsgCloseView, 0, 0);
    AwaitOpen(2);
    openAfter = Open();
    current = peer_.Current();
    Bail();
    done = kittest::WaitFor([] { return Open() == 0; });
  });
  EXPECT_EQ(RunMenu(), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(openAfter, 2u);
  EXPECT_NE(binding_->GetPlayState(), 3) << "the music goes on";
  EXPECT_NE(list, nullptr);
  EXPECT_EQ(current, list);
}

TEST_F(MusicFlow, MarkedSongsAreDeletedWithTheirFilesAfterTheQuestion) {
  std::atomic<bool> done{false};
  int32_t marked = -1, left = -1;
  bool checkModeAfter = true;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 83");
    if (!AwaitOpen(2)) return Bail();
    auto* list = ObjectOf<SongListView>(Top());
    if (!list) return Bail();
    Run("key 97");  // options: mark songs
    if (!AwaitOpen(3)) return Bail();
    Run("key 13");
    if (!AwaitOpen(2)) return Bail();
    Run("tap 100 96; idle; tap 100 156; idle");  // Alpha and Gamma
    marked = lib_.Has(alpha_) ? list->List()->List()->Source()->IsChecked(0) +
                                    list->List()->List()->Source()->IsChecked(2)
                              : -1;
    Run("key 97");  // options in check mode: delete marked
    if (!AwaitOpen(3)) return Bail();
    Snap("check-mode-options");
    Run("key 13");
    // The question opens over the options menu, which stays on the stack
    // until the deletion is over: the count says nothing, the top does.
    SimpleMessageBase* question = nullptr;
    const bool asked = kittest::WaitFor([&] {
      question = ObjectOf<SimpleMessageBase>(Top());
      return question != nullptr;
    });
    if (!asked) {
      scriptError_ += "no question on top\n";
      return Bail();
    }
    Run("idle");  // its buttons are made as it opens
    // The kit's question: its right button answers yes.
    if (!question->RightButton()) return Bail();
    SendMessageW(Top(), kUiMsgButtonClicked, 0, reinterpret_cast<LPARAM>(question->RightButton()));
    if (!AwaitOpen(2)) return Bail();  // the question and the menu closed
    left = list->List()->List()->GetCount();
    checkModeAfter = list->CheckMode();
    Snap("after-delete");
    Bail();
    done = kittest::WaitFor([] { return Open() == 0; });
  });
  EXPECT_EQ(RunMenu(), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(marked, 2);
  EXPECT_EQ(left, 1);
  EXPECT_FALSE(checkModeAfter);
  EXPECT_FALSE(lib_.Has(alpha_));
  EXPECT_TRUE(lib_.Has(beta_));
  EXPECT_FALSE(lib_.Has(gamma_));
  EXPECT_FALSE(std::filesystem::exists(root_->path() / "SDMMC" / "My Music" / "alpha.wav"));
  EXPECT_TRUE(std::filesystem::exists(root_->path() / "SDMMC" / "My Music" / "beta.wav"));
  EXPECT_EQ(binding_->GetPlayState(), 3) << "a tap in check mode marks and plays nothing";
}

TEST_F(MusicFlow, TheLibraryButtonsWaitForTheCardAndTheNextLibraryEvent) {
  UiSetCardInserted(0);
  std::atomic<bool> done{false};
  bool hiddenAtStart = false, hiddenAfterCard = false, shownAfterEvent = false;
  bool playlistsShown = false;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    auto* menu = ObjectOf<MusicMenuView>(Top());
    if (!menu) return Bail();
    const auto shown = [&](int32_t b) {
      return IsWindowVisible(menu->ButtonAt(b)->GetHandle()) != 0;
    };
    hiddenAtStart = !shown(MusicMenuView::kAllSongs) && !shown(MusicMenuView::kGenres);
    playlistsShown = shown(MusicMenuView::kPlaylists);
    PostMessageW(Top(), kUiMsgCardInserted, 0, 0);
    Run("idle");
    hiddenAfterCard = !shown(MusicMenuView::kAllSongs);
    const MediaLibEvent end{0, 0, 1, kMediaLibPhaseEnd};
    SendMessageW(Top(), WM_NULL, 0, 0);
    client_->OnLibraryEvent(0, &end);
    Run("idle");
    shownAfterEvent = shown(MusicMenuView::kAllSongs) && shown(MusicMenuView::kArtists);
    Run("key 8");
    done = true;
  });
  EXPECT_EQ(RunMenu(), 1);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_TRUE(hiddenAtStart);
  EXPECT_TRUE(playlistsShown);
  EXPECT_TRUE(hiddenAfterCard);
  EXPECT_TRUE(shownAfterEvent);
}

TEST_F(MusicFlow, ShuffleFromTheOptionsMenuIsKeptInTheSettings) {
  std::atomic<bool> done{false};
  int32_t order = -1;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 83");
    if (!AwaitOpen(2)) return Bail();
    Tap("100 96");
    if (!AwaitOpen(3)) return Bail();
    Run("key 97");
    if (!AwaitOpen(4)) return Bail();
    Run("key 40; key 40; idle; key 13");  // shuffle on
    if (!AwaitOpen(3)) return Bail();
    order = binding_->GetOrderType();
    Snap("play-view-shuffled");
    Run("key 8");
    if (!AwaitOpen(2)) return Bail();
    Bail();
    done = kittest::WaitFor([] { return Open() == 0; });
  });
  EXPECT_EQ(RunMenu(), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(order, 1);
  PlaySettingsView settings;
  ASSERT_EQ(ReadPlaySettings(&settings), 1);
  EXPECT_EQ(settings.setting.orderType, 1);
}

TEST_F(MusicFlow, HoldingNextWindsOnAndDraggingTheBarSeeks) {
  std::atomic<bool> done{false};
  int32_t wound = -1, dragged = -1;
  bool playingAfterWind = false;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 83");
    if (!AwaitOpen(2)) return Bail();
    Tap("100 96");
    if (!AwaitOpen(3)) return Bail();
    auto* view = ObjectOf<MusicPlayView>(Find(kMvPlayViewTitle));
    if (!view) return Bail();
    // Next held for a second: half a second to start, then 50 ms ticks of
    // a twentieth of the 6 s song at most.
    Run("pen down 198 291; wait 1000; idle; pen up 198 291; idle");
    wound = view->Transport()->Position();
    playingAfterWind = binding_->GetPlayState() == 1;
    // The bar from its start to its middle.
    Run("drag 15 235 120 235 6; idle");
    dragged = view->Transport()->Position();
    Run("key 8");
    if (!AwaitOpen(2)) return Bail();
    Bail();
    done = kittest::WaitFor([] { return Open() == 0; });
  });
  EXPECT_EQ(RunMenu(), kUiDialogClosedFromHere);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  // About ten ticks of 300 ms on top of the second that played.
  EXPECT_GE(wound, 2500);
  EXPECT_LE(wound, 6000);
  EXPECT_TRUE(playingAfterWind);
  EXPECT_GE(dragged, 2500);
  EXPECT_LE(dragged, 3500);
}

TEST_F(MusicFlow, AFinishedListClosesTheListsDownToTheMenu) {
  std::atomic<bool> done{false};
  std::u16string menuTitle;
  size_t openAfter = 0;
  Script([&] {
    if (!AwaitOpen(1)) return Bail();
    Run("tap 100 83");
    if (!AwaitOpen(2)) return Bail();
    Tap("100 96");
    if (!AwaitOpen(3)) return Bail();
    // Every song leaves the now-playing list (while the windows wait): at
    // the end of this song the player has nothing left.
    CMediaQueryList* nowPlaying = binding_->list1;
    const uint32_t zero = 0;
    for (int32_t i = nowPlaying->GetCount() - 1; i >= 0; --i)
      nowPlaying->SetItemValue(i, 0, kMediaPropNowPlaying, &zero, 4);
    nowPlaying->SetSource(nowPlaying->GetSource());
    Run("wait 7000; idle");
    openAfter = Open();
    WCHAR text[64] = {};
    if (openAfter) GetWindowTextW(UiOpenDialogs().front(), text, 64);
    menuTitle = text;
    Run("key 8");
    done = true;
  });
  EXPECT_EQ(RunMenu(), 1);
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  EXPECT_EQ(openAfter, 1u) << "the play view and the song list ended";
  EXPECT_EQ(menuTitle, kMvBeforePlayTitle);
}

// The language change reaches every open window of the library: each page
// on the way down takes the new words in its title bar and the old ones
// back.
TEST_F(MusicFlow, ALanguageChangeRewordsEveryOpenMusicWindow) {
  struct Screen {
    const char* name;
    std::function<bool()> reach;  // from the screen before
    Reworded seen;
  };
  Screen screens[] = {
      {"menu", [&] { return AwaitOpen(1); }, {}},
      {"all songs", [&] { return Run("tap 100 83"), AwaitOpen(2); }, {}},
      {"play view", [&] { return Tap("100 96"), AwaitOpen(3); }, {}},
      {"song information",
       [&] {
         Run("key 97");
         return AwaitOpen(4) && (Run("key 40; key 13"), AwaitOpen(4));
       },
       {}},
      {"genres",
       [&] {
         for (size_t n : {3, 2, 1})
           if (Run("key 8"), !AwaitOpen(n)) return false;
         return Run("tap 100 197"), AwaitOpen(2);
       },
       {}},
      {"artists", [&] { return Run("tap 120 126"), AwaitOpen(3); }, {}},
  };
  std::atomic<bool> done{false};
  Script([&] {
    for (Screen& s : screens) {
      if (!s.reach()) {
        scriptError_ += std::string("not reached: ") + s.name + "\n";
        return Bail();
      }
      s.seen = Reword();
    }
    Snap("artists-reworded");
    Bail();
    done = kittest::WaitFor([] { return Open() == 0; });
  });
  RunMenu();
  script_.join();
  EXPECT_TRUE(done) << scriptError_;
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(s.seen.changed);
    EXPECT_TRUE(s.seen.restored);
  }
}

}  // namespace

// The song list's timer after a play view brings it to the front again,
// but not over the navigation program while that shows its own windows.
TEST_F(MusicFlow, TheListComesToTheFrontAgainOnlyWhileTheMediaWindowsShow) {
  struct Case {
    int32_t mediaShown;
    bool listInFront;
  };
  const Case cases[] = {{1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mediaShown);
    std::atomic<bool> done{false};
    HWND menu = nullptr, list = nullptr, front = nullptr;
    Script([&] {
      if (!AwaitOpen(1)) return Bail();
      menu = Top();
      Run("tap 100 83");
      if (!AwaitOpen(2)) return Bail();
      list = Top();
      peer_.SetMediaShown(c.mediaShown);
      SetForegroundWindow(menu);
      PostMessageW(list, WM_TIMER, 1000, 0);
      Run("idle");
      front = GetForegroundWindow();
      peer_.SetMediaShown(1);
      Bail();
      done = kittest::WaitFor([] { return Open() == 0; });
    });
    RunMenu();
    script_.join();
    EXPECT_TRUE(done) << scriptError_;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(front == list, c.listInFront);
    EXPECT_EQ(front == menu, !c.listInFront);
  }
}
