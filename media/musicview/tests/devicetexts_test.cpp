// The music views over the device's language library, which every view
// library of the media application reads by the same ids: each screen
// shows its own words there, not those another library's screen takes
// from the same id.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "musicview/addsongs.h"
#include "musicview/mvlists.h"
#include "musicview/playlistviews.h"
#include "support/devicetexts.h"
#include "support/musicfixture.h"

namespace {

class MusicDeviceTexts : public musictest::MusicTest {
 protected:
  void SetUp() override {
    device_ = kittest::LoadDeviceTexts();
    MusicTest::SetUp();
    if (HasFatalFailure()) return;
    if (!device_) GTEST_SKIP() << "the build has no media application's language library";
    FreeLibrary(resources_);
    resources_ = device_;
    // The question box's own pictures, so that it has its size.
    std::map<int32_t, std::vector<uint8_t>> pictures = musictest::Pictures();
    pictures[1350] = kittest::SolidBmp(220, 160, {230, 230, 230});
    for (int32_t id : {1310, 1311}) pictures[id] = kittest::SolidBmp(30, 30, {40, 40, 200});
    for (int32_t id : {1167, 1170, 1168, 1169, 1171, 1174, 1172, 1173})
      pictures[id] = kittest::SolidBmp(70, 30, {uint8_t(id % 200), 120, 60});
    WritePack(pictures);
    for (const char* f : {"x.wav", "y.wav"})
      AddSong(f, {u"", ce::from_utf8(f), u"Ann", u"First", u"Rock", u"2021", 1},
              musictest::Wav(2000));
    source_.reset(MvSongsQuery(0, 1));
    songs_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
    ASSERT_TRUE(songs_->Open());
  }
  void TearDown() override {
    songs_.reset();
    source_.reset();
    MusicTest::TearDown();
  }
  static void CloseAll() {
    const std::vector<HWND> open = UiOpenDialogs();
    if (!open.empty()) PostMessageW(open.front(), kUiMsgCloseDialogs, 0, 0);
  }
  // Waits for `n` dialogs and quiet; false when they did not come.
  bool Await(size_t n) {
    const bool ok = kittest::WaitFor([n] { return UiOpenDialogs().size() == n; });
    Run("idle");
    return ok;
  }
  // Which of `wanted` the screen does not show.
  static std::string Missing(std::initializer_list<const char16_t*> wanted) {
    std::string out;
    for (const char16_t* text : wanted)
      if (!kittest::ShownTexts::Shows(text)) out += ce::to_utf8(text) + ";";
    return out;
  }

  HMODULE device_ = nullptr;
  std::unique_ptr<CMediaQuerySource> source_;
  std::unique_ptr<PvMediaQueryList> songs_;
};

// The add-songs menu's five buttons; the audiobook player makes its time
// labels from two of these ids, which must not change the buttons' words.
TEST_F(MusicDeviceTexts, TheAddSongsMenuShowsItsButtons) {
  kittest::ShownTexts shown;
  std::string missing = "not run", lines;
  AddSongsMenuView menu(resources_, manager_, client_.get(), 7, songs_.get());
  Script([&] {
    if (Await(1)) {
      missing = Missing({u"Artists", u"Albums", u"Genres", u"Songs", u"Add all"});
      lines = kittest::ShownTexts::Lines();
    }
    CloseAll();
  });
  menu.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(missing, "") << lines;
}

// Delete playlist in a playlist's options asks about the playlist: its
// question's id is the one the photo list's title once took.
TEST_F(MusicDeviceTexts, DeletingAPlaylistAsksAboutThePlaylist) {
  kittest::ShownTexts shown;
  std::string missing = "not run", lines;
  bool photos = true;
  PlaylistSongsView view(resources_, manager_, 7, songs_.get(), u"Road", 1);
  Script([&] {
    if (Await(1)) {
      Run("key 97");  // the options menu
      if (Await(2)) {
        Run("key 40; key 40; key 40; key 40; key 13");  // delete playlist
        // The menu closes and the question opens over the list.
        kittest::WaitFor([] { return kittest::ShownTexts::Shows(u"Delete playlist"); }, 3000);
        Run("idle");
        missing = Missing({u"Delete playlist", u"Delete this playlist?"});
        photos = kittest::ShownTexts::Shows(u"Photos & Videos");
        lines = kittest::ShownTexts::Lines();
      }
    }
    CloseAll();
  });
  view.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(missing, "") << lines;
  EXPECT_FALSE(photos) << lines;
}

}  // namespace
