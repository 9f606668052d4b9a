// Journeys over the media application's screens on the booted device
// (journey/README.md), with the demo card as the device has it: a photo
// shown, its information read and shown on Trekmoor's map at its waypoint,
// the places it is attached to listed, the rename keyboard's drawn keys,
// the card's video played and seeked, and a clip the camera records (AMR-NB
// sound) played. Snapshots go to <build>/snapshots/mediascreens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/boot.h"

namespace {

namespace fs = std::filesystem;
using journey::Journal;
using journey::kMedia;
using journey::Text;

class MediaScreensJourney : public journey::Fixture {
 protected:
  // Each journey on a device of its own: one leaves a waypoint with a
  // photo attached, and the media application keeps its screens open
  // behind Trekmoor.
  bool FreshEachJourney() const override { return true; }
  // The demo card as scripts/run.sh boots the device with it.
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    const std::string b = bin ? fs::absolute(bin).string() : "";
    // What wave out plays goes to WAV files of this suite's own.
    o.env = {{"TREK_WAVE_OUT",
              (fs::path(b).parent_path() / "journeys" / "MediaScreens" / "sound").string()}};
    o.prepare = [b](const std::string& root, std::string* error) {
      return trekdemo::InstallDemoCard(root, b, error);
    };
    return o;
  }
  void SetUp() override {
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
    journey::Fixture::SetUp();
    // What the journey before played is not this one's.
    std::error_code ec;
    if (d) fs::remove_all(fs::path(d->Out()) / "sound", ec);
  }
  // Every picture a screen of the journey looked up is in the media pack
  // (the journal lists each id the program looked up since it started).
  void TearDown() override {
    if (d && !IsSkipped()) {
      Media();
      std::istringstream in(d->RawJournal("Sonapix.exe"));
      std::vector<std::string> missing;
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("image ") && line.ends_with(" missing")) missing.push_back(line);
      EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    }
    journey::Fixture::TearDown();
  }
  std::string SnapFolder() const override { return "mediascreens"; }
  // The list's rows top to bottom.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (const Text& t : Media().texts)
      if (t.control.rfind("ThumbnailView", 0) == 0) out.push_back(t.text);
    return out;
  }
  // Main menu, Photos & Videos: the list of the card's photos and videos,
  // once the first scan has found and dated them all (the list keeps its
  // order over two looks two seconds apart).
  bool OpenPhotoList() {
    if (!d->OpenMedia() || !d->TapText("Photos & Videos", "SimpleBmpButton", "Sonapix.exe"))
      return false;
    std::vector<std::string> last;
    return d->WaitFor(
        [&] {
          const std::vector<std::string> now = Rows();
          const bool settled = now.size() == 4 && now == last;
          last = now;
          return settled;
        },
        30000);
  }
  // The photo view's menu (the Menu key), open over the photo.
  bool OpenPhotoMenu() {
    const uint32_t under = d->Foreground();
    if (!d->Press(journey::kMenu)) return false;
    const bool open = d->WaitFor([&] { return d->Foreground() != under; }, 3000);
    d->WaitIdle();
    return open;
  }
  // Opens the list's row `row` (a first tap makes it current, the next
  // opens it) and pages the photo view to it should the list have moved
  // under the pen (the scan still dating the card's files).
  bool OpenRow(const std::string& row) {
    const Journal list = Media();
    const Text* t = list.Find(row);
    if (!t) return false;
    const int32_t x = (t->left + t->right) / 2, y = (t->top + t->bottom) / 2;
    const uint32_t listWindow = d->Foreground();
    d->Tap(x, y);
    d->Wait(500);
    if (d->Foreground() == listWindow) d->Tap(x, y);
    if (!d->WaitFor([&] { return d->Foreground() != listWindow && Media().Has("/", true); }, 5000))
      return false;
    for (uint32_t key : {journey::kRight, journey::kLeft})
      for (int i = 0; i < 4 && !Media().Has(row); ++i) {
        d->Press(key);
        d->Wait(700);
      }
    return Media().Has(row);
  }
};

// Pixels of the screen area holding ink of `is`.
int32_t Count(const std::vector<uint16_t>& area, bool (*is)(uint16_t)) {
  int32_t n = 0;
  for (uint16_t p : area) n += is(p) ? 1 : 0;
  return n;
}
bool Dark(uint16_t p) { return (p >> 11) < 8 && ((p >> 5) & 63) < 16 && (p & 31) < 10; }
bool White(uint16_t p) { return (p >> 11) >= 28 && ((p >> 5) & 63) >= 56 && (p & 31) >= 28; }
bool Orange(uint16_t p) {
  return (p >> 11) >= 24 && ((p >> 5) & 63) >= 24 && ((p >> 5) & 63) <= 40 && (p & 31) <= 8;
}
// The distinct colours of an area, at 3 bits a channel.
size_t Colours(const std::vector<uint16_t>& area) {
  std::set<uint16_t> seen;
  for (uint16_t p : area) seen.insert(uint16_t(p & 0xE71C));
  return seen.size();
}

// A journal's texts, in the order the program drew them.
std::vector<std::string> Words(const Journal& j) {
  std::vector<std::string> out;
  for (const Text& t : j.texts) out.push_back(t.text);
  return out;
}

// How many pixels of an area have its commonest colour.
size_t Most(const std::vector<uint16_t>& area) {
  std::map<uint16_t, size_t> n;
  size_t most = 0;
  for (uint16_t p : area) most = std::max(most, ++n[p]);
  return most;
}

// What a WAV file wave out wrote holds: 16-bit samples after its 44-byte
// header, its channels and rate.
struct Sound {
  std::vector<int16_t> samples;
  int32_t channels = 0, rate = 0;
};
Sound Heard(const fs::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  Sound s;
  if (b.size() < 44) return s;
  s.channels = ce::get_le16(&b[22]);
  s.rate = int32_t(ce::get_le32(&b[24]));
  for (size_t at = 44; at + 1 < b.size(); at += 2)
    s.samples.push_back(int16_t(ce::get_le16(&b[at])));
  return s;
}

// A photo of the card opened from the list shows its name and date over
// it with the arrows to the photos beside it; the Menu key's Information
// shows where it was taken, its size and type, over the photo shaded so
// that the photo view's own caption does not stand under the screen's
// title, with the back button's icon; Escape returns to the photo.
TEST_F(MediaScreensJourney, APhotoIsShownAndItsInformationTellsWhereItWasTaken) {
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  ASSERT_TRUE(OpenRow("Ridge")) << Media().Dump();
  ASSERT_TRUE(Shows("6/2/2024", 5000, kMedia)) << Media().Dump();
  d->WaitIdle();
  Snap("photo_view");
  const Journal view = Media();
  const Text* caption = view.Find("Ridge");
  ASSERT_NE(caption, nullptr) << view.Dump();
  EXPECT_EQ(caption->control, "Photo Viewer#0");
  // The photo between its arrows: one at each side with its glyph in white
  // on its face (a photo in the middle of the list has both).
  for (int32_t left : {5, 212}) {
    const std::vector<uint16_t> arrow = d->Area(left, 130, left + 22, 190);
    EXPECT_GT(Count(arrow, White), 20) << "no arrow at x " << left;
  }
  // The Menu key's first item.
  ASSERT_TRUE(d->Press(journey::kMenu));
  d->WaitIdle();
  Snap("photo_menu");
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Photo information", 5000, kMedia)) << Media().Dump();
  d->WaitIdle();
  Snap("photo_info");
  const Journal info = Media();
  // 46.9985 N 7.9950 E, in whole seconds.
  for (const char* want :
       {"N", "046\u00B059'54\"", "E", "007\u00B059'42\"", "640 X 480", "JPG", "6/2/2024 16:45"})
    EXPECT_TRUE(info.Has(want)) << want << "\n" << info.Dump();
  // The rows under the title: the photo's caption shaded away (its white
  // letters stood below the title bar) and no white of the photo left.
  EXPECT_EQ(Count(d->Area(0, 46, 239, 66), White), 0);
  // The back button carries its icon.
  EXPECT_GT(Count(d->Area(125, 285, 220, 318), White), 15);
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return !Media().Has("Photo information"); }, 3000));
  EXPECT_TRUE(Media().Has("Ridge")) << Media().Dump();
  BackToTrekmoor();
}

// Right held on a photo: the image view's thumbnail strip opens and
// scrolls past the next photo to the last one ("Harbour", the list being
// newest first), stops there, and after the release fades out on it: two
// photos on, where a press goes one.
TEST_F(MediaScreensJourney, HoldingRightScrollsTheThumbnailStripToTheLastPhoto) {
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  ASSERT_TRUE(OpenRow("Ridge")) << Media().Dump();
  ASSERT_TRUE(Shows("6/2/2024", 5000, kMedia)) << Media().Dump();
  // The photo's fade-in over first: the view takes no browse key meanwhile.
  d->Wait(1000);
  d->WaitIdle();
  ASSERT_TRUE(d->Hold(journey::kRight, 4000));
  ASSERT_TRUE(d->WaitFor([&] { return Media().Has("Harbour"); }, 10000)) << Media().Dump();
  EXPECT_FALSE(Media().Has("Old Mill")) << Media().Dump();
  d->WaitIdle();
  Snap("photo_after_strip");
  BackToTrekmoor();
}

// The card's video (MPEG-4 at 320 x 240 with a tone) opened from the list
// shows its play button; Enter plays it: its picture on the screen, the
// elapsed time going on and its sound through wave out (the WAV file the
// device wrote holds the tone); paused, a tap on the seek bar moves it there.
TEST_F(MediaScreensJourney, TheCardsVideoPlaysWithPictureAndSound) {
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  ASSERT_TRUE(OpenRow("Harbour Walk")) << Media().Dump();
  d->WaitIdle();
  Snap("video_item");
  // The play button's face with its white glyph, not a plain square.
  {
    const std::vector<uint16_t> button = d->Area(94, 240, 145, 292);
    EXPECT_LT(Most(button), button.size() * 8 / 10);
    EXPECT_GT(Colours(button), 3u);
  }
  ASSERT_TRUE(d->Press(journey::kEnter));
  // The test pattern's colour bars in the picture.
  ASSERT_TRUE(d->WaitFor([&] { return Colours(d->Area(0, 40, 239, 220, 2)) > 12; }, 8000));
  d->Wait(2000);
  d->WaitIdle();
  Snap("video_playing");
  // Paused at once (Enter on the focused pause button): the clip plays on
  // the host's time while the sound is read.
  ASSERT_TRUE(d->Press(journey::kEnter));
  d->WaitIdle();
  // Sound: the clip's tone of 523 Hz, which crosses zero about 1046 times
  // a second, in the WAV file of the longest sound wave out wrote.
  Sound heard;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(d->Out()) / "sound", ec)) {
    Sound s = Heard(e.path());
    if (s.samples.size() > heard.samples.size()) heard = std::move(s);
  }
  ASSERT_GT(heard.channels, 0);
  const size_t second = size_t(heard.rate) * size_t(heard.channels);
  ASSERT_GT(heard.samples.size(), second) << "wave out wrote no second of sound";
  int32_t loud = 0, crossings = 0;
  for (size_t i = heard.channels; i < second; i += heard.channels) {
    loud = std::max(loud, std::abs(int32_t(heard.samples[i])));
    crossings += (heard.samples[i - heard.channels] < 0) != (heard.samples[i] < 0) ? 1 : 0;
  }
  EXPECT_GT(loud, 2000);
  EXPECT_NEAR(crossings, 1046, 60);
  // Paused, a tap on the seek bar moves the played part of it to the pen:
  // near its start when the clip had played past its middle (it plays on
  // the host's time until the pause), else near its end.
  auto played = [&] { return Count(d->Area(0, 228, 239, 240), Orange); };
  const int32_t before = played();
  ASSERT_GT(before, 0);
  const bool back = before > 106 * 6;
  ASSERT_TRUE(d->Tap(back ? 30 : 200, 234));
  d->Wait(500);
  d->WaitIdle();
  Snap("video_seeked");
  if (back) {
    EXPECT_LT(played(), before / 2);
  } else {
    EXPECT_GT(played(), before * 3 / 2);
  }
  BackToTrekmoor();
}

// A photo attached to a waypoint made here (from the waypoint's media tab,
// Add Media, the pick list) and the waypoint saved, then the device carried
// 2 km on: the photo's information screen in the media application has its
// map button on, and the button hands the screen to Trekmoor's map centred
// on the waypoint, not on the fix, its hint at the top; Escape there hands
// it back to the information screen.
TEST_F(MediaScreensJourney, ShowOnMapHandsThePhotoToTrekmoorsMap) {
  // The library's first scan done, so that the pick list holds the card.
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  BackToTrekmoor();
  ASSERT_TRUE(d->BackToMap());
  d->StandAt(46.9990, 8.0060);
  d->Wait(2000);
  d->Hold(journey::kMenu, 2500);
  for (const char* step : {"Create", "Waypoint", "Current Location"}) {
    ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has(step); }, 3000)) << d->Texts().Dump();
    ASSERT_TRUE(d->TapText(step));
  }
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("WP0", true); }, 3000));
  const std::string waypoint = d->Texts().Find("WP0", true)->text;
  // The media tab, Add Media: the media application's add-media menu.
  ASSERT_TRUE(d->Tap(117, 30));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("Add Media"); }, 3000));
  ASSERT_TRUE(d->TapText("Add Media"));
  ASSERT_TRUE(d->WaitFor([&] { return d->MediaInFront(); }, 5000));
  ASSERT_TRUE(d->WaitFor([&] { return Media().Has("Photos and videos"); }, 3000));
  ASSERT_TRUE(d->TapText("Photos and videos", "SimpleBmpButton", "Sonapix.exe"));
  // The pick list over the menu, on its bar the photo list's title: the one
  // language library the media application hands its libraries gives both
  // lists of the card's photos and videos the one title.
  ASSERT_TRUE(d->WaitFor(
      [&] {
        const Journal m = Media();
        const Text* title = m.Find("Photos & Videos");
        return title && title->top >= 23 && title->bottom <= 45 && !m.Has("Photos and videos");
      },
      5000))
      << Media().Dump();
  d->Wait(1000);
  // The grid newest first: the video, then "Ridge"; its item menu's first
  // choice attaches it and hands the screen back to the waypoint.
  ASSERT_TRUE(d->Press(journey::kRight));
  d->Wait(500);
  ASSERT_TRUE(d->Press(journey::kEnter));
  d->Wait(1000);
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000)) << Media().Dump();
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("ridge"); }, 3000)) << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kLeft));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("Save"); }, 3000));
  ASSERT_TRUE(d->TapText("Save"));
  ASSERT_TRUE(d->WaitFor([&] { return d->OnMap(); }, 3000)) << d->Texts().Dump();
  d->StandAt(47.0100, 8.0300);
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("47.01000\u00B0 N"); }, 5000))
      << d->Texts().Dump();
  // The photo's information: the map button on.
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  ASSERT_TRUE(OpenRow("Ridge")) << Media().Dump();
  d->Wait(1000);
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kMenu));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Photo information", 5000, kMedia)) << Media().Dump();
  d->WaitIdle();
  Snap("photo_info_attached");
  const uint32_t info = d->Foreground();
  // The map button: its face, not the grey of a button that is off.
  const std::vector<uint16_t> button = d->Area(6, 70, 38, 101);
  EXPECT_GT(Count(button, [](uint16_t p) { return (p & 31) > 2 * (p >> 11) + 4; }), 200);
  ASSERT_TRUE(d->Tap(22, 85));
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("Press ESC to exit"); }, 3000))
      << d->Texts().Dump();
  Snap("show_on_map");
  const Journal map = d->Texts();
  ASSERT_FALSE(map.screens.empty());
  EXPECT_EQ(map.screens.front().rfind("CMapControl", 0), 0u) << map.Dump();
  // The pen on the map's middle shows the cursor there, labelled with the
  // waypoint under it. (The media application waits for the map's end in
  // its request, so the device never idles here and every step takes its
  // full settling time: few steps.) The map takes the pen half a second
  // after it shows.
  d->Wait(600);
  ASSERT_TRUE(d->Tap(120, 171));
  const auto labelled = [&] {
    const Journal j = d->Texts();
    const Text* t = j.Find(waypoint);
    return t && t->control.starts_with("CMapWidget") &&
           std::abs((t->left + t->right) / 2 - 120) <= 2 && t->bottom < 171 && t->bottom > 130;
  };
  EXPECT_TRUE(d->WaitFor(labelled, 2000)) << waypoint << "\n" << d->Texts().Dump();
  Snap("show_on_map_cursor");
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() == info; }, 5000));
  EXPECT_TRUE(Media().Has("Photo information"));
  // The photo menu's Show on map: Trekmoor's "Attached places" lists the
  // waypoint under the photo's file name.
  ASSERT_TRUE(d->Press(journey::kEscape));
  // The photo in front again (not the main menu, which the media
  // application showed with its other windows as the map ended).
  ASSERT_TRUE(d->WaitFor([&] { return Media().Has("Ridge"); }, 3000)) << Media().Dump();
  d->WaitIdle();
  ASSERT_TRUE(OpenPhotoMenu()) << Media().Dump();
  ASSERT_TRUE(d->Press(journey::kDown));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Attached places")) << d->Texts().Dump();
  d->WaitIdle();
  const Journal places = d->Texts();
  EXPECT_TRUE(places.Has("ridge.jpg")) << places.Dump();
  EXPECT_TRUE(places.Has(waypoint)) << places.Dump();
  BackToTrekmoor();
}

// The photo menu's Show on map of a photo attached to nothing (its second
// item, the link's request to show the places the file is attached to):
// Trekmoor opens its "Attached places" over its map with the photo's file
// name and no row, and brings no window forward; the media application
// keeps the photo in front.
TEST_F(MediaScreensJourney, ShowOnMapOfAPhotoAttachedToNothingListsNoPlace) {
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  ASSERT_TRUE(OpenRow("Ridge")) << Media().Dump();
  d->WaitIdle();
  const uint32_t photo = d->Foreground();
  ASSERT_TRUE(OpenPhotoMenu());
  ASSERT_TRUE(d->Press(journey::kDown));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Attached places")) << d->Texts().Dump();
  d->WaitIdle();
  const Journal places = d->Texts();
  EXPECT_EQ(Words(places), (std::vector<std::string>{"ridge.jpg", "Attached places"}))
      << places.Dump();
  EXPECT_EQ(d->Foreground(), photo);
  EXPECT_TRUE(Media().Has("Ridge")) << Media().Dump();
}

// The rename keyboard (the information screen's name button): the caret
// keys, backspace, space, shift and enter show their pictures, each a face
// with its dark glyph, not a plain fill.
TEST_F(MediaScreensJourney, TheRenameKeyboardsDrawnKeysCarryTheirPictures) {
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  ASSERT_TRUE(OpenRow("Ridge")) << Media().Dump();
  d->WaitIdle();
  ASSERT_TRUE(OpenPhotoMenu());
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Photo information", 5000, kMedia)) << Media().Dump();
  d->WaitIdle();
  ASSERT_TRUE(d->TapText("Ridge", "", "Sonapix.exe"));
  ASSERT_TRUE(Shows("Rename", 5000, kMedia)) << Media().Dump();
  d->WaitIdle();
  Snap("rename_keyboard");
  // The keyboard stands at y 130; its drawn keys (left, top, width, height).
  struct Key {
    const char* name;
    int32_t x, y, w, h;
  };
  for (const Key& k : {Key{"caret left", 2, 224, 32, 26}, Key{"caret right", 206, 224, 32, 26},
                       Key{"page toggle", 2, 252, 32, 26}, Key{"backspace", 36, 252, 32, 26},
                       Key{"space", 70, 252, 100, 27}, Key{"shift", 172, 252, 32, 26},
                       Key{"enter", 206, 252, 32, 26}}) {
    const std::vector<uint16_t> face = d->Area(k.x + 3, k.y + 3, k.x + k.w - 3, k.y + k.h - 3);
    EXPECT_LT(Most(face), face.size() * 7 / 10) << k.name << " is a plain fill";
    EXPECT_GT(Count(face, Dark), 12) << k.name << " has no glyph";
  }
  // The cancel key leaves the name as it was.
  ASSERT_TRUE(d->Tap(86, 300));
  EXPECT_TRUE(Shows("Photo information", 5000, kMedia)) << Media().Dump();
}

// A clip recorded with the media application's camera (the main menu's
// Video: Enter starts and stops, the review's Keep keeps it) is MPEG-4 with
// AMR-NB sound, ten 20 ms frames a sample; played from the list of photos
// and videos, its picture shows and the whole of its sound reaches wave
// out: the microphone's 440 Hz tone at its level, to the clip's end.
TEST_F(MediaScreensJourney, ACameraClipWithAmrSoundPlaysWithPictureAndSound) {
  ASSERT_TRUE(d->OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  ASSERT_TRUE(d->TapText("Video", "SimpleBmpButton", "Sonapix.exe"));
  ASSERT_TRUE(d->WaitFor([&] { return d->WindowClass(d->Foreground()) == "LUMIVEX_CAMERA"; }, 8000))
      << d->WindowClass(d->Foreground());
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));  // record
  d->Wait(3000);
  ASSERT_TRUE(d->Press(journey::kEnter));  // stop
  d->Wait(1000);
  d->WaitIdle();
  Snap("clip_review");
  ASSERT_TRUE(d->Press(journey::kDown));  // Keep
  ASSERT_TRUE(d->Press(journey::kEnter));
  d->Wait(1500);
  d->WaitIdle();
  const std::string clip = d->HostPath("\\SDMMC\\My Video\\Video_00001.mp4");
  ASSERT_TRUE(fs::exists(clip)) << d->Log();
  // The host's notice over the camera, then the camera, closed.
  for (int i = 0; i < 4 && !Media().Has("Photos & Videos"); ++i) {
    ASSERT_TRUE(d->Press(journey::kEscape));
    d->Wait(1000);
    d->WaitIdle();
  }
  // What the file holds, as ffprobe reads it.
  std::string streams;
  if (FILE* p = ::popen(("ffprobe -v error -show_entries stream=codec_name,sample_rate -of "
                         "compact=p=0:nk=1 '" +
                         clip + "'")
                            .c_str(),
                        "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, p)) streams += line;
    ::pclose(p);
  }
  EXPECT_NE(streams.find("mpeg4"), std::string::npos) << streams;
  EXPECT_NE(streams.find("amr_nb|8000"), std::string::npos) << streams;
  // The clip in the list beside the card's four, played.
  ASSERT_TRUE(d->TapText("Photos & Videos", "SimpleBmpButton", "Sonapix.exe"));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        const std::vector<std::string> rows = Rows();
        return rows.size() == 5 && std::count(rows.begin(), rows.end(), "Video_00001") == 1;
      },
      30000))
      << Media().Dump();
  ASSERT_TRUE(OpenRow("Video_00001")) << Media().Dump();
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));
  // The camera's colour pattern in the picture.
  ASSERT_TRUE(d->WaitFor([&] { return Colours(d->Area(0, 40, 239, 220, 2)) > 12; }, 8000));
  Snap("clip_playing");
  // Sound: the WAV file of the clip's 8000 Hz, once it holds nearly all of
  // its 3.2 s (the view stops at the picture's end, before the last part
  // of a buffer).
  Sound heard;
  ASSERT_TRUE(d->WaitFor(
      [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(d->Out()) / "sound", ec)) {
          Sound s = Heard(e.path());
          if (s.rate == 8000 && s.samples.size() > heard.samples.size()) heard = std::move(s);
        }
        return heard.channels > 0 &&
               heard.samples.size() >= size_t(heard.rate) * size_t(heard.channels) * 29 / 10;
      },
      10000))
      << "wave out wrote " << heard.samples.size() << " samples at " << heard.rate
      << " Hz (the clip lasts 3.2 s)";
  // Its second second: the tone's 440 Hz crosses zero about 880 times a
  // second; the microphone's tone peaks near 8000.
  const size_t second = size_t(heard.rate) * size_t(heard.channels);
  int32_t loud = 0, crossings = 0;
  for (size_t i = second + heard.channels; i < 2 * second; i += heard.channels) {
    loud = std::max(loud, std::abs(int32_t(heard.samples[i])));
    crossings += (heard.samples[i - heard.channels] < 0) != (heard.samples[i] < 0) ? 1 : 0;
  }
  EXPECT_GT(loud, 4000);
  EXPECT_LT(loud, 12000);
  EXPECT_NEAR(crossings, 880, 60);
  BackToTrekmoor();
}
}  // namespace
