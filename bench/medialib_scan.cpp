// bench-links: media_library media_imageengine extlib_playlists extlib_places avformat avutil
// Folders scanned into a new media library, against a plain std::filesystem
// walk that reads each file's tags with libavformat (avformat_open_input)
// and writes one row per file in one transaction; the ratio of the medians
// of alternating rounds in the same run (each side first in turn, so a
// loaded disk's slow syncs hit both alike; the library's time without its
// waits for the scheduler's timer), held to 2x, the bests shown beside:
// - 10,000 files (tagged MP3s, M4As and Exif JPEGs from the tag test
//   builders);
// - cards written by the tools users have (MP3s encoded by lame and tagged
//   by mutagen, camera-like photos with Exif, a thumbnail and a GPS
//   position written by exiftool) of 200, 2,000 and 10,000 files: photos
//   alone, songs alone and both, and 1,000 photos alone. A card of 200
//   and photos alone are held to 1.5x, songs alone and both to 1.3x (the
//   fixed start of a new library weighs most on the small cards, a
//   photo's Exif, date range and places on the photos).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../media/library/tags/tests/tagbuilders.h"
#include "benchstats.h"
#include "ce/files.h"
#include "ce/winuser.h"
#include "media/component.h"
#include "media/exifmeta.h"
#include "media/medialib.h"
#include "media/medialibrary.h"
#include "media/placelayer.h"
#include "media/playlistfile.h"
#include "media/tagreader.h"

namespace {

namespace fs = std::filesystem;
using namespace tagtest;

constexpr int kFiles = 10000;
constexpr int kRounds = 5;

Bytes FileOf(int i) {
  const std::string n = std::to_string(i);
  switch (i % 3) {
    case 0:
      return Concat({Id3v2(3, 0,
                           Concat({TextFrame(3, "TIT2", "Song " + n),
                                   TextFrame(3, "TPE1", "Artist " + std::to_string(i % 50)),
                                   TextFrame(3, "TALB", "Album " + std::to_string(i % 200)),
                                   TextFrame(3, "TRCK", std::to_string(i % 12 + 1))})),
                     MpegFrames(12)});
    case 1:
      return Concat(
          {Box("ftyp", Str("M4A \0\0\0\0", 8)),
           Box("moov", Concat({Mvhd(44100, 441000, 2), Track(44100, AudioEntry(44100, 128000)),
                               Ilst(Concat({Item("\xA9nam", 1, Str("Tune " + n)),
                                            Item("\xA9"
                                                 "ART",
                                                 1, Str("Artist " + std::to_string(i % 50)))}))})),
           Box("mdat", Bytes(64, 0))});
    default:
      return Jpeg(Tiff(true, {{271, 2, 4, Ascii("Cam")}},
                       {{36867, 2, 20, Ascii("2010:05:06 07:08:09")},
                        {40962, 3, 1, Short(true, 640)},
                        {40963, 3, 1, Short(true, 480)}}));
  }
}

const char* ExtensionOf(int i) { return i % 3 == 0 ? ".mp3" : i % 3 == 1 ? ".m4a" : ".jpg"; }

const MediaLibConfig kConfig = {100000,          u"\\HDD\\USER\\Sonapix.db", u"\\sdmmc",
                                u"*.jpg;*.jpeg", u"*.mp3;*.m4a;*.aac;*.wav", u"*.mp4",
                                u"*.aa"};

// The host's side of a scan: a rescan event (entry 12), then the
// scheduler's ticks until the scan reports its end. Each next tick is
// asked for at once (entry 41), and the time spent waiting for the timer's
// message is told in *idle (a loaded machine takes up to a few ms to
// deliver one), so the run measures the scan's own steps rather than the
// 30 ms the host's timer leaves between them.
bool RunScan(void* lib, const WCHAR* folder, double* idle) {
  *idle = 0;
  bool done = false;
  typedef int32_t (*SetCallbackFn)(void*, MediaLibEventCallback, void*);
  MediaLibEventCallback onEvent = [](int32_t, const MediaLibEvent* e, void* user) {
    if (e && e->reason == 4 && e->phase == kMediaLibPhaseEnd) *static_cast<bool*>(user) = true;
  };
  if (SysCompEntry<SetCallbackFn>(lib, 5)(lib, onEvent, &done) != 0) return false;
  typedef int32_t (*NotifyFn)(void*, const MediaPathChange*);
  const MediaPathChange rescan{1, folder, nullptr};
  if (SysCompEntry<NotifyFn>(lib, 12)(lib, &rescan) != 0) return false;
  typedef int32_t (*TickFn)(void*, uint32_t);
  for (int ticks = 0; !done && ticks < 1000000; ++ticks) {
    SysCompEntry<TickFn>(lib, 41)(lib, 1);
    MSG m;
    BOOL got = FALSE;
    *idle += Seconds([&] { got = GetMessageW(&m, nullptr, 0, 0); });
    if (got <= 0) return false;
    DispatchMessageW(&m);
  }
  return done;
}

// A new library over the tree with `folder` ("\\hdd\\name", queued as the
// library stores it) scanned; answers false when a step fails. `seconds`
// gets the library's own time: the bench's queueing of the folder between
// the two starts, a write of its own, is left out.
bool ScanIntoNewLibrary(const fs::path& root, const std::u16string& folder, double* seconds,
                        double* startSeconds = nullptr) {
  *seconds = 0;
  fs::remove_all(root / "HDD" / "USER");
  fs::create_directories(root / "HDD" / "USER");
  SysCompMgr* manager = nullptr;
  if (SysCompMgrCreate(nullptr, &manager) != 0) return false;
  SysCompMgrRegister(manager, kClassMediaLibrary, 0, 0, 0, MediaLibComponent::Create);
  SysCompMgrRegister(manager, kClassTagReader, 0, 0, 0, &TagReaderComponent::Create);
  SysCompMgrRegister(manager, kClassPlaylistFile, 0, 0, 0, &PlaylistFileComponent::Create);
  SysCompMgrRegister(manager, kClassPlaceLayer, 0, 0, 0, &PlaceLayerComponent::Create);
  ExifRegisterComponent(manager);
  bool ok = true;
  for (int pass = 0; pass < 2 && ok; ++pass) {
    double idle = 0;
    *seconds += Seconds([&] {
      MediaDbVersionCheck();
      void* lib = nullptr;
      ok = SysCompMgrCreateInstance(manager, kClassMediaLibrary, &lib) == 0 &&
           SysCompInit(lib, &kConfig) == 0;
      if (ok && pass == 1) ok = RunScan(lib, folder.c_str(), &idle);
      if (lib) SysCompUninit(lib);
    });
    *seconds -= idle;
    if (pass == 0 && startSeconds) *startSeconds = *seconds;
    if (ok && pass == 0) {
      // Queue the folder between the two starts (the library holds its
      // database while it runs).
      sqlite3* db = nullptr;
      sqlite3_stmt* queue = nullptr;
      ok = sqlite3_open((root / "HDD" / "USER" / "Sonapix.db").c_str(), &db) == SQLITE_OK &&
           sqlite3_prepare16_v2(db,
                                u"INSERT INTO ORVIK_FOLDER(StorageId,Status,FolderName,InsertDate) "
                                u"VALUES(0,1,?,'2026-01-01 00:00:00')",
                                -1, &queue, nullptr) == SQLITE_OK &&
           sqlite3_bind_text16(queue, 1, folder.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_step(queue) == SQLITE_DONE;
      sqlite3_finalize(queue);
      sqlite3_close(db);
    }
  }
  SysCompMgrDestroy(manager);
  return ok;
}

// The reference: walk, libavformat per file, one row per file in one transaction.
int WalkWithLibavformat(const fs::path& root, const fs::path& folder) {
  const fs::path dbPath = root / "reference.db";
  fs::remove(dbPath);
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) return -1;
  sqlite3_exec(
      db, "CREATE TABLE media(Id INTEGER PRIMARY KEY, Name TEXT UNIQUE, Size INTEGER, Title TEXT)",
      nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO media(Name,Size,Title) VALUES(?,?,?)", -1, &insert, nullptr);
  int rows = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    std::string title;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) == 0) {
      if (const AVDictionaryEntry* t = av_dict_get(ctx->metadata, "title", nullptr, 0))
        title = t->value;
      avformat_close_input(&ctx);
    }
    sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(entry.file_size()));
    sqlite3_bind_text(insert, 3, title.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) == SQLITE_DONE) ++rows;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rows;
}

// A number the library's database answers after a scan (0 when it fails).
int64_t CountInLibrary(const fs::path& root, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  int64_t n = 0;
  if (sqlite3_open_v2((root / "HDD" / "USER" / "Sonapix.db").c_str(), &db, SQLITE_OPEN_READONLY,
                      nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    n = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return n;
}

// Alternating rounds of the scan of `folder` (stored as `stored`) and the
// reference walk over it; the counters of both beside the 2x goal.
void ScanRounds(benchmark::State& state, const fs::path& root, const fs::path& folder,
                const std::u16string& stored, int files, double limit = 2.0) {
  ce::set_device_root(root.string());
  av_log_set_level(AV_LOG_QUIET);
  bool whole = true;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, reference, starts;
    auto walk = [&] {
      reference.push_back(
          Seconds([&] { whole = WalkWithLibavformat(root, folder) == files && whole; }));
    };
    for (int r = 0; r < kRounds; ++r) {
      if (r % 2) walk();
      double scan = 0, start = 0;
      whole = ScanIntoNewLibrary(root, stored, &scan, &start) && whole;
      ours.push_back(scan);
      starts.push_back(start);
      if (r % 2 == 0) walk();
    }
    ratio = Median(ours) / Median(reference);
    state.counters["scan_ms"] = Best(ours) * 1e3;
    state.counters["new_library_ms"] = Best(starts) * 1e3;  // the start that makes it
    state.counters["reference_ms"] = Best(reference) * 1e3;
    state.counters["scan_median_ms"] = Median(ours) * 1e3;
    state.counters["reference_median_ms"] = Median(reference) * 1e3;
    state.counters["scan_ms_per_file"] = Best(ours) * 1e3 / files;
    state.counters["reference_ms_per_file"] = Best(reference) * 1e3 / files;
  }
  whole = CountInLibrary(root, "SELECT count(*) FROM ORVIK_MEDIA_BASE") == files && whole;
  state.counters["scan_vs_reference"] = ratio;
  state.counters["limit"] = limit;
  state.counters["whole"] = whole ? 1 : 0;
}

void BM_ScanAgainstFilesystemWalkWithLibavformat(benchmark::State& state) {
  const fs::path root =
      fs::temp_directory_path() / ("bench_medialib_scan_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "HDD" / "Bench");
  for (int i = 0; i < kFiles; ++i) {
    const Bytes b = FileOf(i);
    char name[32];
    std::snprintf(name, sizeof name, "f%d%s", i, ExtensionOf(i));
    std::ofstream(root / "HDD" / "Bench" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  ScanRounds(state, root, root / "HDD" / "Bench", u"\\hdd\\bench", kFiles);
  fs::remove_all(root);
}
BENCHMARK(BM_ScanAgainstFilesystemWalkWithLibavformat)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- a card written by the tools users have ----------------------------------

bool Run(const std::string& command) {
  // Every tool's output goes to standard error: standard output may be JSON.
  return std::system((command + " >&2").c_str()) == 0;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Three seconds of a 440 Hz tone, 44.1 kHz stereo 16-bit, for lame.
bool WriteTone(const fs::path& path) {
  constexpr uint32_t kRate = 44100, kFrames = kRate * 3;
  Bytes b;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  u32(36 + kFrames * 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(kFrames * 4);
  for (uint32_t i = 0; i < kFrames; ++i) {
    // A triangle wave: no floating point needed for a tone lame can encode.
    const int32_t phase = static_cast<int32_t>((i * 440 * 4 / kRate) % 4);
    const int32_t within = static_cast<int32_t>((i * 440 * 4) % kRate);
    const int32_t ramp = within * 16000 / static_cast<int32_t>(kRate);
    const int32_t v = phase == 0   ? ramp
                      : phase == 1 ? 16000 - ramp
                      : phase == 2 ? -ramp
                                   : ramp - 16000;
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v));
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

// The pool's folder: "Track NNNNN.mp3" songs (lame, then ID3v2.4 tags by
// mutagen: title, artist, album, track, genre, year) and "IMG_NNNN.JPG"
// photos (1600 x 1200 4:2:0 by ffmpeg without JFIF, then a camera's Exif by
// exiftool: make, model, exposure, sizes, a 160 x 120 thumbnail, dates over
// a year and GPS positions over an area of a few cells of every layer).
// An empty text, or what failed.
std::string WriteCard(const fs::path& work, const fs::path& card, int songs, int photos) {
  fs::create_directories(work);
  fs::create_directories(card);
  if (!WriteTone(work / "tone.wav")) return "the tone";
  if (!Run("lame --quiet -b 128 " + Quoted(work / "tone.wav") + " " + Quoted(work / "tone.mp3")))
    return "lame";
  for (int i = 1; i <= songs; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Track %05d.mp3", i);
    fs::copy_file(work / "tone.mp3", card / name, fs::copy_options::overwrite_existing);
  }
  {
    std::ofstream py(work / "tag.py");
    py << "import sys\n"
          "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TCON, TDRC\n"
          "for i in range(1, "
       << songs + 1
       << "):\n"
          "    t = ID3()\n"
          "    t.add(TIT2(encoding=3, text='Song %d' % i))\n"
          "    t.add(TPE1(encoding=3, text='Artist %d' % (i % 50)))\n"
          "    t.add(TALB(encoding=3, text='Album %d' % (i % 100)))\n"
          "    t.add(TRCK(encoding=3, text='%d/12' % (i % 12 + 1)))\n"
          "    t.add(TCON(encoding=3, text=['Rock', 'Jazz', 'Folk'][i % 3]))\n"
          "    t.add(TDRC(encoding=3, text=str(1990 + i % 30)))\n"
          "    t.save(sys.argv[1] + '/Track %05d.mp3' % i)\n";
  }
  // Debian's mutagen is the system Python's.
  if (!Run("/usr/bin/python3 " + Quoted(work / "tag.py") + " " + Quoted(card))) return "mutagen";
  const fs::path photo = work / "photo.jpg", thumb = work / "thumb.jpg";
  if (!Run("ffmpeg -v error -y -f lavfi -i testsrc=size=1600x1200 -frames:v 1 -pix_fmt yuvj420p "
           "-q:v 4 " +
           Quoted(photo)) ||
      !Run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120 -frames:v 1 -pix_fmt yuvj420p " +
           Quoted(thumb)))
    return "ffmpeg";
  if (!Run("exiftool -q -overwrite_original -JFIF:all= -Make=Kestrel '-Model=K10 Zoom' "
           "-Orientation#=1 -XResolution=72 -YResolution=72 -ResolutionUnit=inches "
           "'-Software=Firmware 1.02' -ExposureTime=1/250 -FNumber=5.6 -ISO=100 "
           "-FocalLength=6.3 -ExifImageWidth=1600 -ExifImageHeight=1200 -ColorSpace=sRGB "
           "'-ThumbnailImage<=" +
           thumb.string() + "' " + Quoted(photo)))
    return "exiftool";
  std::ofstream args(work / "photos.args");
  for (int i = 1; i <= photos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
    fs::copy_file(photo, card / name, fs::copy_options::overwrite_existing);
    char date[32], lat[24], lon[24];
    std::snprintf(date, sizeof date, "2024:%02d:%02d %02d:%02d:%02d", i % 12 + 1, i % 28 + 1,
                  8 + i % 10, i % 60, (i * 7) % 60);
    // Tenths of a thousandth of a degree apart: a few photos share each
    // finest cell, and the coarser cells hold many.
    std::snprintf(lat, sizeof lat, "%d.%04d", 46 + i % 2, (i * 37) % 10000);
    std::snprintf(lon, sizeof lon, "%d.%04d", 7 + i % 3, (i * 53) % 10000);
    args << "-DateTimeOriginal=" << date << "\n-CreateDate=" << date << "\n-GPSLatitude=" << lat
         << "\n-GPSLatitudeRef=N\n-GPSLongitude=" << lon
         << "\n-GPSLongitudeRef=E\n-GPSAltitude=" << 400 + i % 300
         << "\n-GPSAltitudeRef=0\n-overwrite_original\n-q\n"
         << (card / name).string() << "\n-execute\n";
  }
  args.close();
  if (!Run("exiftool -@ " + Quoted(work / "photos.args"))) return "exiftool";
  return {};
}

// The pool the cards link their files from, written again when a card
// takes more than it holds: an empty text, or what failed.
std::string Pool(const fs::path& root, int songs, int photos) {
  static int poolSongs = 0, poolPhotos = 0;
  if (songs <= poolSongs && photos <= poolPhotos) return {};
  poolSongs = std::max(songs, poolSongs);
  poolPhotos = std::max(photos, poolPhotos);
  fs::remove_all(root / "pool");
  const std::string failed = WriteCard(root / "tools", root / "pool", poolSongs, poolPhotos);
  fs::remove_all(root / "tools");
  if (!failed.empty()) poolSongs = poolPhotos = 0;
  return failed;
}

fs::path PoolRoot() {
  return fs::temp_directory_path() / ("bench_medialib_card_" + std::to_string(::getpid()));
}

// Removes the pool when the run ends.
struct PoolCleanup {
  ~PoolCleanup() {
    std::error_code e;
    fs::remove_all(PoolRoot(), e);
  }
} g_poolCleanup;

// A card of the pool's first `songs` songs and `photos` photos, linked.
bool LinkCard(const fs::path& pool, const fs::path& card, int songs, int photos) {
  fs::remove_all(card);
  fs::create_directories(card);
  std::error_code e;
  for (int i = 1; i <= songs && !e; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Track %05d.mp3", i);
    fs::create_hard_link(pool / name, card / name, e);
  }
  for (int i = 1; i <= photos && !e; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
    fs::create_hard_link(pool / name, card / name, e);
  }
  return !e;
}

// Args: songs, photos. The mixed card of 2,000 is the one the reference
// holds to its goal.
void BM_ToolWrittenCardAgainstFilesystemWalkWithLibavformat(benchmark::State& state) {
  const int songs = static_cast<int>(state.range(0)), photos = static_cast<int>(state.range(1));
  const fs::path root = PoolRoot();
  const std::string failed = Pool(root, songs, photos);
  const fs::path card = root / "HDD" / "Card";
  if (!failed.empty() || !LinkCard(root / "pool", card, songs, photos)) {
    state.SkipWithError(
        ("the card was not written: " + (failed.empty() ? "link" : failed) + " failed").c_str());
    return;
  }
  const int files = songs + photos;
  const double limit = files <= 200 || songs == 0 ? 1.5 : 1.3;
  ScanRounds(state, root, card, u"\\hdd\\card", files, limit);
  state.counters["positioned_photos"] = static_cast<double>(
      CountInLibrary(root, "SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Type = 1 AND A21 > 0"));
  fs::remove_all(card);
}
BENCHMARK(BM_ToolWrittenCardAgainstFilesystemWalkWithLibavformat)
    ->ArgNames({"songs", "photos"})
    ->Args({0, 200})
    ->Args({200, 0})
    ->Args({100, 100})
    ->Args({0, 1000})
    ->Args({0, 2000})
    ->Args({2000, 0})
    ->Args({1000, 1000})
    ->Args({0, 10000})
    ->Args({10000, 0})
    ->Args({5000, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
