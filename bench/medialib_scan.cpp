// bench-links: media_library media_imageengine extlib_playlists extlib_places avformat avutil
// A folder of 10,000 files (tagged MP3s, M4As and Exif JPEGs from the tag
// test builders) scanned into a new media library, against a plain
// std::filesystem walk that reads each file's tags with libavformat
// (avformat_open_input) and writes one row per file in one transaction.
// Medians of alternating rounds in the same run, held to 2x.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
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
constexpr int kRounds = 3;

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
// asked for at once (entry 41), so the run measures the scan's own steps
// rather than the 30 ms the host's timer leaves between them.
bool RunScan(void* lib) {
  bool done = false;
  typedef int32_t (*SetCallbackFn)(void*, MediaLibEventCallback, void*);
  MediaLibEventCallback onEvent = [](int32_t, const MediaLibEvent* e, void* user) {
    if (e && e->reason == 4 && e->phase == kMediaLibPhaseEnd) *static_cast<bool*>(user) = true;
  };
  if (SysCompEntry<SetCallbackFn>(lib, 5)(lib, onEvent, &done) != 0) return false;
  typedef int32_t (*NotifyFn)(void*, const MediaPathChange*);
  const MediaPathChange rescan{1, u"\\hdd\\bench", nullptr};
  if (SysCompEntry<NotifyFn>(lib, 12)(lib, &rescan) != 0) return false;
  typedef int32_t (*TickFn)(void*, uint32_t);
  for (int ticks = 0; !done && ticks < 1000000; ++ticks) {
    SysCompEntry<TickFn>(lib, 41)(lib, 1);
    MSG m;
    if (GetMessageW(&m, nullptr, 0, 0) <= 0) return false;
    DispatchMessageW(&m);
  }
  return done;
}

// A new library over the tree; answers false when a step fails.
bool ScanIntoNewLibrary(const fs::path& root) {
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
    MediaDbVersionCheck();
    void* lib = nullptr;
    ok = SysCompMgrCreateInstance(manager, kClassMediaLibrary, &lib) == 0 &&
         SysCompInit(lib, &kConfig) == 0;
    if (ok && pass == 1) ok = RunScan(lib);
    if (lib) SysCompUninit(lib);
    if (ok && pass == 0) {
      // Queue the folder between the two starts (the library holds its
      // database while it runs).
      sqlite3* db = nullptr;
      ok = sqlite3_open((root / "HDD" / "USER" / "Sonapix.db").c_str(), &db) == SQLITE_OK &&
           sqlite3_exec(db,
                        "INSERT INTO ORVIK_FOLDER(StorageId,Status,FolderName,InsertDate) "
                        "VALUES(0,1,'\\hdd\\bench','2026-01-01 00:00:00')",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
      sqlite3_close(db);
    }
  }
  SysCompMgrDestroy(manager);
  return ok;
}

// The reference: walk, libavformat per file, one row per file in one transaction.
int WalkWithLibavformat(const fs::path& root) {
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
  for (const auto& entry : fs::directory_iterator(root / "HDD" / "Bench")) {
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

void BM_ScanAgainstFilesystemWalkWithLibavformat(benchmark::State& state) {
  const fs::path root =
      fs::temp_directory_path() / ("bench_medialib_scan_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "HDD" / "Bench");
  for (int i = 0; i < kFiles; ++i) {
    const Bytes b = FileOf(i);
    std::ofstream(root / "HDD" / "Bench" / ("f" + std::to_string(i) + ExtensionOf(i)),
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  ce::set_device_root(root.string());
  av_log_set_level(AV_LOG_QUIET);
  bool whole = true;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, reference;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] { whole = ScanIntoNewLibrary(root) && whole; }));
      reference.push_back(Seconds([&] { whole = WalkWithLibavformat(root) == kFiles && whole; }));
    }
    ratio = Median(ours) / Median(reference);
    state.counters["scan_ms"] = Median(ours) * 1e3;
    state.counters["reference_ms"] = Median(reference) * 1e3;
  }
  state.counters["scan_vs_reference"] = ratio;
  state.counters["limit"] = 2.0;
  state.counters["whole"] = whole ? 1 : 0;
  fs::remove_all(root);
}
BENCHMARK(BM_ScanAgainstFilesystemWalkWithLibavformat)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
