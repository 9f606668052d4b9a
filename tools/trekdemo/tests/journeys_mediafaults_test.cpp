// Journeys over faults a person met in the media application's screens on
// the booted device (journey/README.md), with the demo card as
// scripts/run.sh boots the device: the photo list's options menu closed by
// Escape, the names as the card gives them, the song list's scroll bar
// dragged, a song added to a play list by the pen. Snapshots go to
// <build>/snapshots/mediafaults/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/boot.h"

namespace {

namespace fs = std::filesystem;
using journey::Journal;
using journey::kMedia;
using journey::Text;

// Nine copies of a card song with their tags cut away ("Track 01" to
// "Track 09", listed by their file names): twelve songs, more than a
// screen of rows.
bool AddUntaggedSongs(const fs::path& music, std::string* error) {
  std::ifstream in(music / "Switchback.mp3", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  size_t from = 0, to = bytes.size();
  if (bytes.size() > 10 && bytes.compare(0, 3, "ID3") == 0)
    from = 10 + (size_t(bytes[6] & 0x7F) << 21 | size_t(bytes[7] & 0x7F) << 14 |
                 size_t(bytes[8] & 0x7F) << 7 | size_t(bytes[9] & 0x7F));
  if (to >= 128 && bytes.compare(to - 128, 3, "TAG") == 0) to -= 128;
  if (from >= to) {
    *error = "no song to copy in " + music.string();
    return false;
  }
  for (int i = 1; i <= 9; ++i) {
    std::ofstream out(music / ("Track 0" + std::to_string(i) + ".mp3"), std::ios::binary);
    out.write(bytes.data() + from, std::streamsize(to - from));
    if (!out) {
      *error = "cannot write a song to " + music.string();
      return false;
    }
  }
  return true;
}

// Pixels of an area holding ink of `is`.
int32_t Count(const std::vector<uint16_t>& area, bool (*is)(uint16_t)) {
  int32_t n = 0;
  for (uint16_t p : area) n += is(p) ? 1 : 0;
  return n;
}
bool White(uint16_t p) { return (p >> 11) >= 28 && ((p >> 5) & 63) >= 56 && (p & 31) >= 28; }
bool Dark(uint16_t p) { return (p >> 11) < 12 && ((p >> 5) & 63) < 24 && (p & 31) < 14; }
// The distinct colours of an area, at 3 bits a channel.
size_t Colours(const std::vector<uint16_t>& area) {
  std::set<uint16_t> seen;
  for (uint16_t p : area) seen.insert(uint16_t(p & 0xE71C));
  return seen.size();
}

class MediaFaultsJourney : public journey::Fixture {
 protected:
  // The media application keeps its screens open behind Trekmoor and a
  // play list made stays: each journey on a device of its own.
  bool FreshEachJourney() const override { return true; }
  // The demo card, with a copy of one of its photos under the name the
  // camera gives its first photo.
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    const std::string b = bin ? fs::absolute(bin).string() : "";
    o.prepare = [b](const std::string& root, std::string* error) {
      if (!trekdemo::InstallDemoCard(root, b, error)) return false;
      const fs::path pictures = fs::path(root) / "SDMMC" / "My Pictures";
      std::error_code ec;
      fs::copy_file(pictures / "Ridge.jpg", pictures / "Image_00001.jpg", ec);
      if (ec) *error = "cannot copy the photo: " + ec.message();
      return !ec && AddUntaggedSongs(fs::path(root) / "SDMMC" / "My Music", error);
    };
    return o;
  }
  void SetUp() override {
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
    journey::Fixture::SetUp();
  }
  std::string SnapFolder() const override { return "mediafaults"; }
  // The rows of the list on top drawn by `control`, top to bottom.
  std::vector<std::string> ListRows(const std::string& control) {
    const Journal j = Media();
    std::vector<const Text*> rows;
    for (const Text& t : j.texts)
      if (t.control.starts_with(control + "#")) rows.push_back(&t);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Text* a, const Text* b) { return a->top < b->top; });
    std::vector<std::string> out;
    for (const Text* t : rows) out.push_back(t->text);
    return out;
  }
  // Music (the main menu's button at the bottom), then its lists.
  bool OpenMusicLists() {
    if (!d->OpenMedia() ||
        !d->WaitFor([&] { return d->WindowProgram(d->Foreground()).ends_with("Sonapix.exe"); },
                    5000))
      return false;
    d->WaitIdle();
    if (!d->Tap(120, 282) || !Shows("Choose from the card", 3000, kMedia)) return false;
    if (!TapIn("SimpleBmpButton", "Music", kMedia)) return false;
    return Shows("All songs", 3000, kMedia);
  }
  // The photo list's rows top to bottom.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (const Text& t : Media().texts)
      if (t.control.rfind("ThumbnailView", 0) == 0) out.push_back(t.text);
    return out;
  }
  // Main menu, Photos & Videos, once the first scan has listed the card's
  // four photos and videos (the same rows over two looks).
  bool OpenPhotoList() {
    if (!d->OpenMedia() || !d->TapText("Photos & Videos", "SimpleBmpButton", "Sonapix.exe"))
      return false;
    std::vector<std::string> last;
    return d->WaitFor(
        [&] {
          const std::vector<std::string> now = Rows();
          const bool settled = now.size() == 5 && now == last;
          last = now;
          return settled;
        },
        30000);
  }
};

// The photo list's options menu, opened with the menu key held as on the
// device, closes with Escape and leaves the list in front, which Escape
// then closes too.
TEST_F(MediaFaultsJourney, ThePhotoListsOptionsMenuClosesWithEscape) {
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  const uint32_t list = d->Foreground();
  d->Hold(journey::kMenu, 1200);
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != list; }, 3000)) << Media().Dump();
  d->WaitIdle();
  Snap("photo_list_menu");
  const uint32_t menu = d->Foreground();
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->Foreground() == list; }, 3000))
      << "the menu stayed: " << d->WindowClass(d->Foreground()) << "\n"
      << Media().Dump();
  EXPECT_NE(d->Foreground(), menu);
  EXPECT_EQ(Rows().size(), 5u) << Media().Dump();
}

// The photo list names the card's photos and videos as the card does,
// letters in their case and the camera's underscore drawn whole inside
// its row.
TEST_F(MediaFaultsJourney, ThePhotoListNamesTheFilesAsTheCardDoes) {
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  d->WaitIdle();
  Snap("photo_list_names");
  std::vector<std::string> rows = Rows();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"Harbour", "Harbour Walk", "Image_00001", "Old Mill",
                                            "Ridge"}))
      << Media().Dump();
  const Journal j = Media();
  bool seen = false;
  for (size_t i = 0; i < j.texts.size() && i < j.drawn.size(); ++i) {
    if (j.texts[i].text != "Image_00001") continue;
    seen = true;
    // What shows of the line is the whole line: the underscore below the
    // letters is not clipped away.
    const Text& shown = j.texts[i];
    const Text& whole = j.drawn[i].whole;
    EXPECT_EQ(std::vector<int32_t>({shown.left, shown.top, shown.right, shown.bottom}),
              std::vector<int32_t>({whole.left, whole.top, whole.right, whole.bottom}))
        << "the name is cut by its row";
  }
  EXPECT_TRUE(seen) << j.Dump();
}

// All songs lists the card's twelve songs with a scroll bar beside the
// rows; the bar's thumb dragged down with the pen scrolls the list to its
// last songs.
TEST_F(MediaFaultsJourney, TheSongListsScrollBarIsDraggedToTheLastSongs) {
  ASSERT_TRUE(OpenMusicLists()) << Media().Dump();
  ASSERT_TRUE(TapIn("SimpleBmpButton", "All songs", kMedia));
  ASSERT_TRUE(d->WaitFor([&] { return !ListRows("SimpleCheckList").empty(); }, 5000))
      << Media().Dump();
  d->WaitIdle();
  Snap("songs_top");
  const std::vector<std::string> top = ListRows("SimpleCheckList");
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(top.front(), "Harbour Lights");
  EXPECT_NE(top.back(), "Track 09") << "all twelve fit: no bar wanted";
  // The bar at the list's right edge: its track and thumb stand out from
  // the rows' ground down most of the list's height.
  const std::vector<uint16_t> bar = d->Area(229, 84, 239, 300);
  const std::vector<uint16_t> ground = d->Area(200, 84, 210, 300);
  EXPECT_NE(bar, ground) << "no scroll bar beside the rows";
  size_t barRows = 0;
  for (int32_t y = 84; y < 300; ++y) {
    const std::vector<uint16_t> row = d->Area(229, y, 239, y + 1);
    const std::vector<uint16_t> beside = d->Area(200, y, 210, y + 1);
    barRows += row != beside ? 1 : 0;
  }
  EXPECT_GT(barRows, 150u) << "the bar is " << barRows << " rows high";
  // The thumb dragged down the track with the pen: the list ends on its
  // last song.
  ASSERT_TRUE(d->Drag(234, 150, 234, 310));
  d->WaitIdle();
  Snap("songs_dragged");
  const std::vector<std::string> dragged = ListRows("SimpleCheckList");
  ASSERT_FALSE(dragged.empty()) << Media().Dump();
  EXPECT_EQ(dragged.back(), "Track 09") << Media().Dump();
  EXPECT_NE(dragged.front(), "Harbour Lights") << Media().Dump();
  // At the list's very end: the last song shows whole above its bottom.
  const Journal j = Media();
  for (size_t i = 0; i < j.texts.size() && i < j.drawn.size(); ++i) {
    if (j.texts[i].text != "Track 09") continue;
    EXPECT_EQ(j.texts[i].bottom, j.drawn[i].whole.bottom) << "the last song is cut:\n" << j.Dump();
  }
}

// A play list made ("road"), its menu's Add songs, Songs: a song's row
// tapped, then the add button the row shows tapped with the pen, adds the
// song; back at the play list it lists it.
TEST_F(MediaFaultsJourney, ASongIsAddedToAPlaylistWithThePen) {
  ASSERT_TRUE(OpenMusicLists()) << Media().Dump();
  ASSERT_TRUE(TapIn("SimpleBmpButton", "Playlists", kMedia));
  ASSERT_TRUE(Shows("New playlist", 3000, kMedia)) << Media().Dump();
  ASSERT_TRUE(TapText("New playlist", kMedia));
  ASSERT_TRUE(Shows("a", 3000, kMedia)) << Media().Dump();
  for (const char* key : {"r", "o", "a", "d"}) ASSERT_TRUE(TapText(key, kMedia));
  ASSERT_TRUE(d->Tap(154, 300));  // the keyboard's OK
  ASSERT_TRUE(Shows("road", 3000, kMedia)) << Media().Dump();
  ASSERT_TRUE(TapText("road", kMedia));
  ASSERT_TRUE(Shows("Songs", 3000, kMedia)) << Media().Dump();
  const uint32_t songs = d->Foreground();
  ASSERT_TRUE(d->Press(journey::kMenu));
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != songs; }, 3000));
  d->WaitIdle();
  ASSERT_TRUE(d->Tap(80, 144));  // Add songs
  ASSERT_TRUE(Shows("Add to road", 3000, kMedia)) << Media().Dump();
  ASSERT_TRUE(TapIn("SimpleBmpButton", "Songs", kMedia));
  ASSERT_TRUE(Shows("Switchback", 3000, kMedia)) << Media().Dump();
  d->WaitIdle();
  ASSERT_TRUE(TapText("Switchback", kMedia));
  d->Wait(400);
  d->WaitIdle();
  Snap("add_songs_row");
  // The add button on the chosen row's right, left of the scroll bar: a
  // face that is neither the row's ground nor the bar.
  const Journal shown = Media();
  const Text* row = shown.Find("Switchback");
  ASSERT_NE(row, nullptr);
  const int32_t y = (row->top + row->bottom) / 2;
  const std::vector<uint16_t> button = d->Area(206, y - 8, 226, y + 8);
  EXPECT_NE(button, d->Area(150, y - 8, 170, y + 8)) << "no add button on the row";
  ASSERT_TRUE(d->Tap(216, y));
  d->WaitIdle();
  Snap("add_songs_added");
  // Back to the play list: it holds the song.
  ASSERT_TRUE(d->Press(journey::kEscape));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        for (const Text& t : Media().texts)
          if (t.text == "Switchback" && t.top >= 80) return true;
        return false;
      },
      5000))
      << Media().Dump();
  Snap("playlist_with_song");
  const Journal list = Media();
  EXPECT_FALSE(list.Has("Add to road")) << list.Dump();
  std::vector<std::string> rows;
  for (const Text& t : list.texts)
    if (t.control.starts_with("#32770#") && t.top >= 80) rows.push_back(t.text);
  EXPECT_EQ(rows, std::vector<std::string>{"Switchback"}) << list.Dump();
}

// A song played from All songs: its play view, then the menu's second
// entry, the song's information.
TEST_F(MediaFaultsJourney, ASongsInformationStandsOnItsOwnPage) {
  ASSERT_TRUE(OpenMusicLists()) << Media().Dump();
  ASSERT_TRUE(TapIn("SimpleBmpButton", "All songs", kMedia));
  ASSERT_TRUE(Shows("Harbour Lights", 3000, kMedia)) << Media().Dump();
  const uint32_t songs = d->Foreground();
  ASSERT_TRUE(TapText("Harbour Lights", kMedia));
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != songs; }, 5000)) << Media().Dump();
  d->Wait(1500);
  d->WaitIdle();
  Snap("play_view");
  // The white title, artist and album on a dark ground, the cover of a
  // song without a picture a picture, not a plain square.
  const std::vector<uint16_t> words = d->Area(20, 172, 220, 222);
  EXPECT_GT(Count(words, White), 150) << "no white words";
  EXPECT_GT(Count(words, Dark), int32_t(words.size() / 2)) << "the words' ground is not dark";
  EXPECT_GT(Colours(d->Area(75, 60, 170, 160)), 6u) << "the cover is a plain square";
  const uint32_t play = d->Foreground();
  ASSERT_TRUE(d->Press(journey::kMenu));
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != play; }, 3000));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kDown));
  ASSERT_TRUE(d->Press(journey::kEnter));
  d->Wait(1000);
  d->WaitIdle();
  Snap("song_info");
  // Its own page: the cover, and the property rows in their box.
  EXPECT_GT(Colours(d->Area(8, 64, 70, 128)), 6u) << "no cover";
  const Journal info = Media();
  for (const char* want :
       {"Song information", "Harbour Lights", "Duration", "Genre", "Folk", "MP3"}) {
    EXPECT_TRUE(info.Has(want)) << want << "\n" << info.Dump();
  }
}

}  // namespace
