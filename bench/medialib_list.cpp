// bench-links: media_library sqlite3
// A 10,000-item music list sorted by name through the media library's
// entries (open the result, read every item's display name, close it)
// against a raw SQLite SELECT ... ORDER BY of the same names on the same
// database file, held to 2x. Medians of alternating rounds in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "benchstats.h"
#include "support/medialibbench.h"
#include "media/medialibrary.h"
#include "media/mediaquery.h"

namespace {

constexpr int kItems = 10000;
constexpr int kRounds = 5;
constexpr int kRecordBytes = 524;

typedef int32_t (*OpenFn)(void*, void**, const MediaQuerySpec*);
typedef int32_t (*CloseFn)(void*, void*);
typedef int32_t (*CountFn)(void*, void*, int32_t*);
typedef int32_t (*ItemFn)(void*, void*, int32_t, void*);

const MediaLibConfig kConfig = {100000,         MEDIA_DB_PATH, u"\\sdmmc", u"*.jpg;*.png",
                                u"*.mp3;*.wma", u"*.mp4",      u"*.aa"};

class Library {
 public:
  Library() : media_("bench_medialib", kConfig, &Fill), lib_(media_.Library()) {}
  ~Library() { sqlite3_close(raw_); }
  std::string File() const { return media_.File(); }

  // Opens the name-sorted list and reads every display name.
  size_t ThroughEntries() {
    MediaQuerySpec q{};
    q.queryType = kQueryMedia;
    q.typeMask = 2;
    q.sortCode = 1;
    void* h = nullptr;
    SysCompEntry<OpenFn>(lib_, 13)(lib_, &h, &q);
    int32_t n = 0;
    SysCompEntry<CountFn>(lib_, 16)(lib_, h, &n);
    uint8_t record[kRecordBytes];
    size_t chars = 0;
    for (int32_t i = 0; i < n; ++i) {
      SysCompEntry<ItemFn>(lib_, 17)(lib_, h, i, record);
      const std::u16string path(reinterpret_cast<const char16_t*>(record + 4));
      chars += path.size() - path.rfind(u'\\');
    }
    SysCompEntry<CloseFn>(lib_, 14)(lib_, h);
    return n == kItems ? chars : 0;
  }

  // The same rows and order from SQLite alone.
  // (its connection stays open between rounds, as the library's does).
  size_t Raw() {
    if (!raw_) sqlite3_open_v2(File().c_str(), &raw_, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare16_v2(raw_,
                         u"SELECT Id,Name,S1 FROM ORVIK_MEDIA_BASE WHERE Status < 3 AND Type = 2 "
                         u"ORDER BY S1 COLLATE NOCASE",
                         -1, &st, nullptr);
    size_t chars = 0;
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::u16string path(static_cast<const char16_t*>(sqlite3_column_text16(st, 1)));
      chars += path.size() - path.rfind(u'\\');
      ++rows;
    }
    sqlite3_finalize(st);
    return rows == kItems ? chars : 0;
  }

 private:
  static void Fill(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "BEGIN; INSERT INTO ORVIK_FOLDER(StorageId,Status,FolderName,InsertDate) "
                 "VALUES(0,1,'\\hdd\\music','2026-01-01 00:00:00')",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ORVIK_MEDIA_BASE(FolderId,StorageId,Type,Status,Name,S1) "
                       "VALUES(1,0,2,0,?,?)",
                       -1, &st, nullptr);
    for (int i = 0; i < kItems; ++i) {
      char title[32], name[64];
      // Scrambled so that the sort has work to do.
      std::snprintf(title, sizeof title, "Song %05d", (i * 7919) % kItems);
      std::snprintf(name, sizeof name, "\\hdd\\music\\%s.mp3", title);
      sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, title, -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  benchsupport::MediaLibrary media_;
  void* lib_;
  sqlite3* raw_ = nullptr;
};

void BM_MediaListByNameAgainstRawSelect(benchmark::State& state) {
  Library library;
  double ratio = 0;
  size_t a = 0, b = 0;
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] { a = library.ThroughEntries(); }));
      theirs.push_back(Seconds([&] { b = library.Raw(); }));
    }
    ratio = Median(ours) / Median(theirs);
    state.counters["entries_ms"] = Median(ours) * 1e3;
    state.counters["select_ms"] = Median(theirs) * 1e3;
  }
  if (a == 0 || a != b) state.SkipWithError("the lists differ from the raw select");
  state.counters["list_vs_select"] = ratio;
  state.counters["limit"] = 2.0;
}
BENCHMARK(BM_MediaListByNameAgainstRawSelect)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
