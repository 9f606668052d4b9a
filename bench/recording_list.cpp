// bench-links: media_musicview sqlite3
// The recording list's opening in the distance order over 1,000 voice
// recordings: the list's own query (the media library asked for the
// recordings in order 5 with the window's position provider) and the
// seven rows the window shows, against a raw SQLite SELECT of the same
// rows with the same ORDER BY on the same database file. Medians of
// alternating rounds in the same run; held to 3x.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "benchstats.h"
#include "support/medialibbench.h"
#include "media/component.h"
#include "media/medialibclient.h"
#include "media/medialibrary.h"
#include "musicview/mvlists.h"
#include "musicview/recordings.h"

namespace {

constexpr int kRecordings = 1000;
constexpr int kRounds = 7;
constexpr int kShownRows = 7;
constexpr int32_t kPlaceLon = 28800, kPlaceLat = 169200;  // 8 E, 47 N

const MediaLibConfig kConfig = {100000,         MEDIA_DB_PATH, u"\\sdmmc", u"*.jpg;*.png",
                                u"*.aac;*.wav", u"*.mp4",      u"*.aa"};

typedef void (*PlaceFn)(int32_t*, int32_t*, int32_t);
typedef int32_t (*SetPlaceFn)(void*, PlaceFn, int32_t);
void Place(int32_t* longitude, int32_t* latitude, int32_t) {
  *longitude = kPlaceLon;
  *latitude = kPlaceLat;
}

class Recordings {
 public:
  Recordings() : media_("bench_recording_list", kConfig, &Fill), lib_(media_.Library()) {
    SysCompEntry<SetPlaceFn>(lib_, 6)(lib_, &Place, 0);
    client_ = new CMediaLibClient(lib_);
  }
  ~Recordings() {
    delete client_;
    sqlite3_close(raw_);
    if (lib_) SysCompEntry<SetPlaceFn>(lib_, 6)(lib_, nullptr, 0);
  }
  std::string File() const { return media_.File(); }

  // The list's query in the distance order and the rows it shows: the
  // characters of their titles, 0 when the list is not whole.
  size_t ThroughTheList() {
    CMediaFileQuerySource query(0, 1, 0xFF11, kMvSortDistance);
    PvMediaQueryList list(client_, &query);
    if (!list.Open() || list.GetCount() != kRecordings) return 0;
    MvListSource rows(&list, 0, u"");
    size_t chars = 0;
    for (int32_t i = 0; i < kShownRows; ++i) {
      WCHAR text[260] = {};
      chars += size_t(rows.GetText(i, text, 260));
    }
    return chars;
  }

  // The same rows and ORDER BY from SQLite alone (its connection stays
  // open between rounds, as the library's does).
  int Raw() {
    if (!raw_) sqlite3_open_v2(File().c_str(), &raw_, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare16_v2(raw_,
                         u"SELECT Id,StorageId,Name,A15,S1,S2,A7,A8 FROM ORVIK_MEDIA_BASE WHERE "
                         u"Status < 3 AND Type = 2 AND A24 = 1 ORDER BY A7,A8",
                         -1, &st, nullptr);
    int rows = 0;
    size_t chars = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const void* name = sqlite3_column_text16(st, 4);
      chars += name ? std::u16string(static_cast<const char16_t*>(name)).size() : 0;
      ++rows;
    }
    sqlite3_finalize(st);
    return chars > 0 ? rows : 0;
  }

 private:
  static void Fill(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "BEGIN; INSERT INTO ORVIK_FOLDER(StorageId,Status,FolderName,InsertDate) "
                 "VALUES(0,1,'\\SDMMC\\My Music\\Recordings','2026-01-01 00:00:00')",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ORVIK_MEDIA_BASE(FolderId,StorageId,Type,Status,Name,S1,T2,A7,"
                       "A8,A24) VALUES(1,0,2,0,?,?,?,?,?,1)",
                       -1, &st, nullptr);
    for (int i = 0; i < kRecordings; ++i) {
      char title[32], name[96], date[32];
      std::snprintf(title, sizeof title, "Rec_%04d", i + 1);
      std::snprintf(name, sizeof name, "\\SDMMC\\My Music\\Recordings\\%s.aac", title);
      std::snprintf(date, sizeof date, "2026-01-%02d 10:%02d:00", 1 + i % 28, i % 60);
      // Scattered round the place so that the order has work to do; every
      // tenth without a place.
      const int32_t lon = i % 10 == 9 ? 651600 : kPlaceLon + ((i * 7919) % 2001 - 1000) * 36;
      const int32_t lat = i % 10 == 9 ? 327600 : kPlaceLat + ((i * 104729) % 2001 - 1000) * 18;
      sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, title, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, date, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 4, lon);
      sqlite3_bind_int(st, 5, lat);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  benchsupport::MediaLibrary media_;
  void* lib_;
  CMediaLibClient* client_ = nullptr;
  sqlite3* raw_ = nullptr;
};

void BM_RecordingListByDistanceAgainstRawSelect(benchmark::State& state) {
  Recordings recordings;
  double ratio = 0;
  size_t shown = 0;
  int rows = 0;
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] { shown = recordings.ThroughTheList(); }));
      theirs.push_back(Seconds([&] { rows = recordings.Raw(); }));
    }
    ratio = Median(ours) / Median(theirs);
    state.counters["list_ms"] = Median(ours) * 1e3;
    state.counters["select_ms"] = Median(theirs) * 1e3;
  }
  if (shown == 0 || rows != kRecordings) state.SkipWithError("the list is not the select's rows");
  state.counters["list_vs_select"] = ratio;
  state.counters["limit"] = 3.0;
  if (ratio > 3.0) {
    std::fprintf(stderr, "recording list %.2f ms, select %.2f ms: %.2fx\n",
                 state.counters["list_ms"].value, state.counters["select_ms"].value, ratio);
    state.SkipWithError("the recording list's opening is more than 3x the select");
  }
}
BENCHMARK(BM_RecordingListByDistanceAgainstRawSelect)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
