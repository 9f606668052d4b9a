// Journeys over the booted device (journey/README.md) with a card the
// media application Sonapix has never seen: tagged songs, an .m3u and a
// .pls playlist, photos carrying GPS positions and a video, put in before
// the device is switched on. After the first scan the music lists show the
// songs' tags, the playlists list their songs and a photo's information
// shows where it was taken; and the media application's component manager
// lists its built-in classes. Snapshots go to <build>/snapshots/medialibrary/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "journey.h"
#include "journeyfixture.h"
#include "testimages/writers.h"

namespace {

namespace fs = std::filesystem;
using journey::Journal;
using journey::kMedia;
using journey::Quote;
using journey::SqlRows;
using journey::Text;

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The card's songs, with file names that are not their titles: what the
// lists show can only come from the tags.
struct Song {
  const char* file;  // under the card
  const char* title;
  const char* artist;
  const char* album;
  const char* genre;
  int track;
  int hz;
};
const Song kSongs[] = {
    {"My Music/track01.mp3", "Ridge Walk", "The Fell Runners", "High Paths", "Folk", 1, 440},
    {"My Music/track02.mp3", "Cairn at Dusk", "The Fell Runners", "High Paths", "Folk", 2, 523},
    {"My Music/Brass/song3.mp3", "River Crossing", "Lowland Brass", "Valley Songs", "Jazz", 1, 330},
};

// Two playlists, each naming its songs in its own ways: by an absolute
// device path and by a bare name beside the playlist (.m3u); by a name one
// folder up and a bare name (.pls).
const char* const kM3u = "My Music/Evening.m3u";
const char* const kM3uText =
    "#EXTM3U\r\n#EXTINF:2,Lowland Brass - River Crossing\r\n\\SDMMC\\My Music\\Brass\\song3.mp3\r\n"
    "#EXTINF:2,The Fell Runners - Cairn at Dusk\r\ntrack02.mp3\r\n";
const std::vector<std::string> kEvening = {"River Crossing", "Cairn at Dusk"};
const char* const kPls = "My Music/Brass/Morning.pls";
const char* const kPlsText =
    "[playlist]\r\nFile1=..\\track01.mp3\r\nTitle1=Ridge Walk\r\nLength1=2\r\n"
    "File2=song3.mp3\r\nTitle2=River Crossing\r\nLength2=2\r\nNumberOfEntries=2\r\nVersion=2\r\n";
const std::vector<std::string> kMorning = {"Ridge Walk", "River Crossing"};

// Photos where they were taken (degrees; west and south negative).
struct Photo {
  const char* file;
  double lat, lon;
};
const Photo kPhotos[] = {
    {"My Pictures/lake.jpg", 39.3621, -75.8344},
    {"My Pictures/summit.jpg", 46.5480, 7.9800},
};

// The video: two seconds of a plain colour no screen of the media
// application draws.
const char* const kVideo = "My Video/clip.mp4";
constexpr uint32_t kVideoRgb = 0xC020C0;

// The card's files, made once a process with sox, lame, exiftool and
// ffmpeg; empty with `why` set when one fails.
std::string MakeCard(std::string* why) {
  static std::string made, error;
  static bool tried = false;
  if (tried) {
    *why = error;
    return made;
  }
  tried = true;
  const fs::path dir =
      fs::temp_directory_path() / ("trek_medialibrary_card." + std::to_string(::getpid()));
  // Made once a process, gone with it.
  static struct Gone {
    fs::path dir;
    ~Gone() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } gone;
  gone.dir = dir;
  std::error_code ec;
  fs::remove_all(dir, ec);
  auto fail = [&](const std::string& what) {
    error = what;
    *why = error;
    return std::string();
  };
  for (const Song& s : kSongs) {
    const fs::path out = dir / s.file;
    fs::create_directories(out.parent_path(), ec);
    const std::string command =
        "sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 2 sine " + std::to_string(s.hz) +
        " 2>/dev/null | lame --quiet -b 96 --add-id3v2 --tt " + Quote(s.title) + " --ta " +
        Quote(s.artist) + " --tl " + Quote(s.album) + " --tg " + Quote(s.genre) + " --tn " +
        std::to_string(s.track) + " - " + Quote(out.string());
    if (!Shell(command)) return fail("sox and lame made no " + out.string());
  }
  std::ofstream(dir / kM3u, std::ios::binary) << kM3uText;
  std::ofstream(dir / kPls, std::ios::binary) << kPlsText;
  for (const Photo& p : kPhotos) {
    const fs::path out = dir / p.file;
    fs::create_directories(out.parent_path(), ec);
    std::vector<uint8_t> rgb(64 * 48 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 / 3);
    const std::vector<uint8_t> jpeg = imgw::Jpeg(64, 48, 3, rgb);
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    char tags[256];
    std::snprintf(tags, sizeof tags,
                  "-GPSLatitude=%.6f -GPSLatitudeRef=%c -GPSLongitude=%.6f -GPSLongitudeRef=%c "
                  "'-DateTimeOriginal=2021:06:12 10:30:00'",
                  std::abs(p.lat), p.lat < 0 ? 'S' : 'N', std::abs(p.lon), p.lon < 0 ? 'W' : 'E');
    if (!Shell("exiftool -q -overwrite_original " + std::string(tags) + " " + Quote(out.string())))
      return fail("exiftool did not tag " + out.string());
  }
  {
    const fs::path out = dir / kVideo;
    fs::create_directories(out.parent_path(), ec);
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%06X", kVideoRgb);
    if (!Shell("ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colour) +
               ":s=320x240:r=15:d=2 -c:v mpeg4 -q:v 2 -pix_fmt yuv420p " + Quote(out.string())))
      return fail("ffmpeg made no " + out.string());
  }
  made = dir.string();
  return made;
}

// The device's card holds this journey's files alone: the demo card's
// media go, so the first scan finds what the journeys look for and nothing
// else.
bool FillCard(const std::string& root, std::string* error) {
  const std::string card = MakeCard(error);
  if (card.empty()) return false;
  const fs::path to = fs::path(root) / "SDMMC";
  const std::set<std::string> media = {".mp3", ".wav", ".wma", ".ogg", ".aac", ".aa",  ".mp4",
                                       ".avi", ".wmv", ".3gp", ".asf", ".3g2", ".jpg", ".jpeg",
                                       ".bmp", ".gif", ".png", ".m3u", ".pls"};
  std::error_code ec;
  std::vector<fs::path> gone;
  for (auto it = fs::recursive_directory_iterator(to, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (it->is_regular_file(ec) && media.count(ext)) gone.push_back(it->path());
  }
  for (const fs::path& p : gone) fs::remove(p, ec);
  ec.clear();
  fs::copy(card, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) *error = "the card's files did not go onto the device: " + ec.message();
  return !ec;
}

// The rows a list page shows under its title and caption: the texts of its
// list control or of the page itself, top to bottom.
std::vector<std::string> Rows(const Journal& j) {
  std::vector<const Text*> found;
  for (const Text& t : j.texts)
    if (t.top >= 75 && t.bottom < 300 &&
        (t.control.rfind("SimpleList", 0) == 0 || t.control.rfind("SimpleCheckList", 0) == 0 ||
         (!j.screens.empty() && t.control == j.screens.front())))
      found.push_back(&t);
  std::stable_sort(found.begin(), found.end(), [](const Text* a, const Text* b) {
    return a->top != b->top ? a->top < b->top : a->left < b->left;
  });
  std::vector<std::string> out;
  for (const Text* t : found) out.push_back(t->text);
  return out;
}

class MediaLibraryJourney : public journey::Fixture {
 protected:
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    o.prepare = &FillCard;
    return o;
  }
  void SetUp() override {
    for (const char* tool : {"sox", "lame", "exiftool", "ffmpeg", "sqlite3"})
      if (!Shell(std::string("command -v ") + tool)) GTEST_SKIP() << "needs " << tool;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
    journey::Fixture::SetUp();
    if (HasFatalFailure()) return;
    FindMedia();
    db_ = d->HostPath("\\HDD\\USER\\Sonapix.db");
  }
  std::string SnapFolder() const override { return "medialibrary"; }
  // The first scan done: every song stored with its title, the two
  // playlists with their songs and both photos with their positions.
  // False when the device time runs out first.
  bool Scanned() {
    return d->WaitFor(
        [&] {
          return SqlRows(db_,
                         "SELECT COUNT(*) FROM ORVIK_MEDIA_BASE WHERE Type = 2 AND S1 IN "
                         "('Ridge Walk','Cairn at Dusk','River Crossing')") ==
                     std::vector<std::string>{"3"} &&
                 SqlRows(db_,
                         "SELECT COUNT(*) FROM ORVIK_MEDIA_RELATION m JOIN "
                         "ORVIK_MEDIA_RESEARCH r ON r.Id = m.ResearchId WHERE r.Type = 10") ==
                     std::vector<std::string>{"4"} &&
                 SqlRows(db_, "SELECT COUNT(*) FROM ORVIK_MEDIA_BASE WHERE Type = 1 AND A8 <> 0") ==
                     std::vector<std::string>{"2"};
        },
        30000);
  }
  std::string Catalogue() {
    return ::testing::PrintToString(
        SqlRows(db_,
                "SELECT Name || '|' || Type || '|' || Status || '|' || S1 || '|' || A7 || "
                "'|' || A8 FROM ORVIK_MEDIA_BASE"));
  }
  // Main menu, Music, Music: the music view's menu of lists.
  bool OpenMusicLists() {
    if (!OpenMedia() || !TapIn("SimpleBmpButton", "Music", kMedia)) return false;
    if (!Shows("Choose from the card", 5000, kMedia)) return false;
    if (!TapIn("SimpleBmpButton", "Music", kMedia)) return false;
    return Shows("All songs", 8000, kMedia);
  }
  // Main menu, Photos & Videos: the photo list, `row` in it.
  bool OpenPhotoList(const std::string& row) {
    return OpenMedia() && TapIn("SimpleBmpButton", "Photos & Videos", kMedia) &&
           d->WaitFor([&] { return Media().Has(row, true); }, 8000);
  }
  // The list page's subtitle: `text` under the title bar, white on its
  // dark bar (on the page's light ground without the bar's picture).
  void ExpectSubtitle(const std::string& text) {
    const Journal j = Media();
    const bool under = std::any_of(j.texts.begin(), j.texts.end(), [&](const Text& t) {
      return t.text == text && t.top >= 55 && t.bottom <= 83;
    });
    EXPECT_TRUE(under) << "no \"" << text << "\" under the title bar:\n" << j.Dump();
    int32_t dark = 0, all = 0;
    for (uint16_t px : d->Area(31, 58, 209, 80)) {
      const int r = (px >> 11) << 3, g = ((px >> 5) & 63) << 2, b = (px & 31) << 3;
      dark += r * 3 + g * 6 + b < 1000, ++all;
    }
    EXPECT_GT(dark * 2, all) << "the subtitle \"" << text << "\" stands on no bar";
  }
  std::string db_;
};

// The first scan stores each song's tags: its title, album, artist and
// genre groupings and its track, read by the sqlite3 client; the music
// view's artist, album and genre lists then show them by the tags' names.
TEST_F(MediaLibraryJourney, TheMusicListsShowTheSongsTags) {
  ASSERT_TRUE(Scanned()) << Catalogue() << "\n" << d->Log();
  std::vector<std::string> want;
  for (const Song& s : kSongs)
    want.push_back(std::string(s.title) + "|" + s.artist + "|" + s.album + "|" + s.genre + "|" +
                   std::to_string(s.track));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(SqlRows(db_,
                    "SELECT b.S1 || '|' || ar.Description || '|' || al.Description || '|' || "
                    "g.Description || '|' || b.A14 FROM ORVIK_MEDIA_BASE b "
                    "JOIN ORVIK_MEDIA_RESEARCH al ON al.Id = b.A4 "
                    "JOIN ORVIK_MEDIA_RESEARCH ar ON ar.Id = b.A5 "
                    "JOIN ORVIK_MEDIA_RESEARCH g ON g.Id = b.A6 WHERE b.Type = 2 ORDER BY b.S1"),
            want);
  ASSERT_TRUE(OpenMusicLists()) << Media().Dump();
  d->WaitIdle();
  Snap("music_lists");
  struct Case {
    const char* button;
    std::vector<std::string> rows;  // as the list shows them, in its order
    const char* subtitle;
  };
  const std::vector<Case> cases = {
      {"All songs", {"Cairn at Dusk", "Ridge Walk", "River Crossing"}, "All songs"},
      {"Artists", {"Lowland Brass", "The Fell Runners"}, "Artists"},
      {"Albums", {"High Paths", "Valley Songs"}, "Albums"},
      {"Genres", {"Folk", "Jazz"}, "Genres"},
  };
  for (const Case& c : cases) {
    const uint32_t menu = d->Foreground();
    ASSERT_TRUE(TapIn("SimpleBmpButton", c.button, kMedia)) << c.button;
    ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != menu; }, 5000)) << c.button;
    std::vector<std::string> rows;
    const bool listed = d->WaitFor(
        [&] {
          rows = Rows(Media());
          return rows == c.rows;
        },
        5000);
    Snap(std::string("list_") + c.button);
    EXPECT_TRUE(listed) << c.button << ": " << ::testing::PrintToString(rows) << "\n"
                        << Media().Dump();
    ExpectSubtitle(c.subtitle);
    if (std::string(c.button) == "Albums") {
      // An album's songs, under the album's name.
      const uint32_t albums = d->Foreground();
      ASSERT_TRUE(TapIn("SimpleList", "High Paths", kMedia));
      d->Wait(400);
      if (d->Foreground() == albums) {
        ASSERT_TRUE(TapIn("SimpleList", "High Paths", kMedia));
      }
      ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != albums; }, 5000)) << Media().Dump();
      const bool songs = d->WaitFor(
          [&] {
            rows = Rows(Media());
            std::sort(rows.begin(), rows.end());
            return rows == std::vector<std::string>{"Cairn at Dusk", "Ridge Walk"};
          },
          5000);
      Snap("list_album_songs");
      EXPECT_TRUE(songs) << ::testing::PrintToString(rows) << "\n" << Media().Dump();
      ExpectSubtitle("High Paths");
      ASSERT_TRUE(d->Press(journey::kEscape));
      ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() == albums; }, 5000));
    }
    ASSERT_TRUE(d->Press(journey::kEscape));
    ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() == menu; }, 5000)) << c.button;
  }
  BackToTrekmoor();
}

// The .m3u and the .pls on the card are the music view's playlists, named
// after their files, each listing the songs its entries name (by an
// absolute path, beside the playlist and one folder up) by their titles.
TEST_F(MediaLibraryJourney, TheCardsPlaylistsAreListedWithTheirSongs) {
  ASSERT_TRUE(Scanned()) << ::testing::PrintToString(
      SqlRows(db_,
              "SELECT Id || '|' || Description || '|' || PlayListFilePath FROM "
              "ORVIK_MEDIA_RESEARCH WHERE Type = 10"));
  ASSERT_TRUE(OpenMusicLists()) << Media().Dump();
  const uint32_t menu = d->Foreground();
  ASSERT_TRUE(TapIn("SimpleBmpButton", "Playlists", kMedia));
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != menu; }, 5000));
  ASSERT_TRUE(Shows("Evening", 5000, kMedia) && Shows("Morning", 5000, kMedia)) << Media().Dump();
  d->WaitIdle();
  Snap("playlists");
  const uint32_t lists = d->Foreground();
  for (const auto& [name, songs] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"Evening", kEvening}, {"Morning", kMorning}}) {
    ASSERT_TRUE(TapIn("Simple", name, kMedia)) << name;
    // A first tap may only select the row; the next opens it.
    if (!d->WaitFor([&] { return d->Foreground() != lists; }, 1000)) {
      ASSERT_TRUE(TapIn("Simple", name, kMedia));
    }
    ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != lists; }, 5000)) << Media().Dump();
    // Its songs by title (the import keeps no order of its own).
    std::vector<std::string> rows, want = songs;
    std::sort(want.begin(), want.end());
    const bool listed = d->WaitFor(
        [&] {
          rows = Rows(Media());
          std::sort(rows.begin(), rows.end());
          return rows == want;
        },
        5000);
    Snap("playlist_" + name);
    EXPECT_TRUE(listed) << name << ": " << ::testing::PrintToString(rows) << "\n" << Media().Dump();
    ASSERT_TRUE(d->Press(journey::kEscape));
    ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() == lists; }, 5000)) << name;
  }
  BackToTrekmoor();
}

// Where each photo was taken, from its Exif GPS position: the catalogue
// holds it in arc-seconds and files it into the place layer's five cells
// (each the south-west corner of the cell of that layer's size holding
// it), and the photo's information screen shows it.
TEST_F(MediaLibraryJourney, APhotosInformationShowsWhereItWasTaken) {
  ASSERT_TRUE(Scanned()) << Catalogue();
  constexpr int32_t kCell[5] = {36000, 3600, 360, 36, 8};
  auto floorTo = [](int32_t v, int32_t size) {
    return (v / size - (v % size != 0 && v < 0 ? 1 : 0)) * size;
  };
  for (const Photo& p : kPhotos) {
    const std::string name = fs::path(p.file).filename().string();
    const std::vector<std::string> at = SqlRows(
        db_, "SELECT A8 || ' ' || A7 FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%" + name + "'");
    ASSERT_EQ(at.size(), 1u) << name << ": " << Catalogue();
    int32_t lat = 0, lon = 0;
    std::istringstream(at[0]) >> lat >> lon;
    EXPECT_NEAR(lat, p.lat * 3600, 1.0) << name;
    EXPECT_NEAR(lon, p.lon * 3600, 1.0) << name;
    std::vector<std::string> want;
    for (int32_t layer = 0; layer < 5; ++layer)
      want.push_back(std::to_string(layer) + "|" + std::to_string(floorTo(lon, kCell[layer])) +
                     "|" + std::to_string(floorTo(lat, kCell[layer])));
    EXPECT_EQ(SqlRows(db_,
                      "SELECT r.Layer || '|' || r.Longitude || '|' || r.Latitude FROM "
                      "ORVIK_PHOTO_GEO_RESEARCH r JOIN ORVIK_PHOTO_GEO_RELATION g ON "
                      "g.ResearchId = r.Id JOIN ORVIK_MEDIA_BASE b ON b.Id = g.MediaId "
                      "WHERE b.Name LIKE '%" +
                          name + "' ORDER BY r.Layer"),
              want)
        << name;
  }
  ASSERT_TRUE(OpenPhotoList("lake")) << Media().Dump();
  d->WaitIdle();
  Snap("photo_list");
  const Journal list = Media();
  const Text* row = list.Find("lake", true);
  ASSERT_NE(row, nullptr) << list.Dump();
  const int32_t x = (row->left + row->right) / 2, y = (row->top + row->bottom) / 2;
  const uint32_t listWindow = d->Foreground();
  // A first tap selects the row, the next opens it.
  ASSERT_TRUE(d->Tap(x, y));
  d->Wait(500);
  if (d->Foreground() == listWindow) {
    ASSERT_TRUE(d->Tap(x, y));
  }
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != listWindow; }, 5000)) << Media().Dump();
  d->WaitIdle();
  Snap("photo_view");
  // The Menu key's first item: the information screen.
  ASSERT_TRUE(d->Press(journey::kMenu));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Position", 5000, kMedia)) << Media().Dump();
  d->WaitIdle();
  Snap("photo_info");
  // 39.3621 N 75.8344 W: 39 degrees 21'43", 75 degrees 50'03".
  const Journal info = Media();
  EXPECT_TRUE(info.Has("039\u00B021'43\"", true)) << info.Dump();
  EXPECT_TRUE(info.Has("075\u00B050'03\"", true)) << info.Dump();
  BackToTrekmoor();
}

// The video on the card gets its thumbnail from the video thumbnail
// generator: the Photos & Videos list shows, in the video's row, a picture
// of the video's own colour.
TEST_F(MediaLibraryJourney, TheVideoListShowsTheVideosThumbnail) {
  ASSERT_TRUE(Scanned()) << Catalogue();
  ASSERT_TRUE(OpenPhotoList("clip")) << Media().Dump();
  auto near = [](uint16_t a, uint32_t rgb) {
    const int r = (a >> 11) << 3, g = ((a >> 5) & 63) << 2, b = (a & 31) << 3;
    return std::abs(r - int((rgb >> 16) & 255)) < 24 && std::abs(g - int((rgb >> 8) & 255)) < 24 &&
           std::abs(b - int(rgb & 255)) < 24;
  };
  int32_t shown = 0;
  std::string where;
  const bool thumbnail = d->WaitFor(
      [&] {
        const Journal j = Media();
        const Text* row = j.Find("clip", true);
        if (!row) return false;
        // The row's band across the screen, where its picture stands.
        const std::vector<uint16_t> band = d->Area(0, row->top - 20, 240, row->bottom + 20);
        shown = 0;
        for (uint16_t px : band) shown += near(px, kVideoRgb);
        where = std::to_string(row->top) + ".." + std::to_string(row->bottom);
        return shown >= 100;
      },
      10000);
  Snap("video_list");
  EXPECT_TRUE(thumbnail) << shown << " pixels of the video's colour in the row at " << where << "\n"
                         << Media().Dump();
  BackToTrekmoor();
}

// The media application's component manager, enumerated in the running
// program (its journal lists what the enumeration gives): every built-in
// class with its types and priority, in ascending class id order before
// any plug-in's, registered at start-up in the application's order (the
// manager's own plug-in registry first, the playlist reader and the place
// layer after the table).
class MediaClassesJourney : public journey::Fixture {};
TEST_F(MediaClassesJourney, TheComponentManagerListsTheBuiltInClasses) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
  struct Class {
    uint32_t id, main, sub, priority;
  };
  // In the order the application registers them.
  const std::vector<Class> table = {
      {0x81000010, 0x120, 0x110, 3},   {0x94140040, 0, 0, 0},
      {0x94140075, 0, 0, 0},           {0x94140201, 0x7000000, 255, 3},
      {0x94140270, 0x7000000, 254, 3}, {0x90840321, 0, 0, 0},
      {0x90840320, 0, 0, 0},           {0x81001001, 0x1000000, 1, 3},
      {0x81001102, 0x1000000, 2, 3},   {0x81001004, 0x1000000, 4, 3},
      {0x81002102, 0x2000000, 2, 3},   {0x81001003, 0x1000000, 3, 3},
      {0x91040100, 0, 0, 3},           {0x90840323, 0, 0, 0},
      {0x90840322, 0, 0, 0},           {0x94140071, 0, 0, 0},
      {0x94140172, 0, 0, 0},           {0x94140077, 0, 0, 0}};
  struct Listed {
    uint32_t id = 0, main = 0, sub = 0, priority = 0;
    int64_t registration = -1;  // -1: a plug-in's
  };
  std::vector<Listed> listed;
  ASSERT_TRUE(d->WaitFor(
      [&] {
        d->Texts("Sonapix.exe");
        listed.clear();
        std::istringstream in(d->RawJournal("Sonapix.exe"));
        for (std::string line; std::getline(in, line);) {
          if (!line.starts_with("class ")) continue;
          std::istringstream w(line.substr(6));
          std::string id, registration;
          Listed l;
          w >> id >> l.main >> l.sub >> l.priority >> registration;
          l.id = uint32_t(std::stoul(id, nullptr, 16));
          if (registration != "-") l.registration = std::stoll(registration);
          listed.push_back(l);
        }
        return !listed.empty();
      },
      5000))
      << "the media application named no classes:\n"
      << d->RawJournal("Sonapix.exe");
  ASSERT_GE(listed.size(), table.size());
  // The built-in classes first, in ascending (unsigned) class id order.
  std::vector<Class> sorted = table;
  std::sort(sorted.begin(), sorted.end(),
            [](const Class& a, const Class& b) { return a.id < b.id; });
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(listed[i].id, sorted[i].id) << "entry " << i;
    EXPECT_EQ(listed[i].main, sorted[i].main) << std::hex << sorted[i].id;
    EXPECT_EQ(listed[i].sub, sorted[i].sub) << std::hex << sorted[i].id;
    EXPECT_EQ(listed[i].priority, sorted[i].priority) << std::hex << sorted[i].id;
    EXPECT_GE(listed[i].registration, 0) << std::hex << sorted[i].id << " is no built-in class";
  }
  // Registered in the table's order.
  std::map<uint32_t, int64_t> registration;
  for (const Listed& l : listed) registration[l.id] = l.registration;
  for (size_t i = 1; i < table.size(); ++i)
    EXPECT_LT(registration[table[i - 1].id], registration[table[i].id])
        << std::hex << table[i - 1].id << " before " << table[i].id;
  // After them only plug-ins' classes, none of them a built-in one.
  std::set<uint32_t> seen;
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_TRUE(seen.insert(listed[i].id).second) << std::hex << listed[i].id << " twice";
    if (i >= table.size()) {
      EXPECT_EQ(listed[i].registration, -1) << std::hex << listed[i].id;
    }
  }
}

}  // namespace
