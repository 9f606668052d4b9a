// bench-links: media_musicview media_library sqlite3
// A row of a 1,000-song play list carried from the end to the top as the
// play list window does it (the library's move, the list read again, the
// seven visible rows drawn into the 16-bit buffer) against the raw SQLite
// update of the same 1,000 positions in one transaction on a copy of the
// same database, held to 3x. Medians of alternating rounds in one run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "benchstats.h"
#include "support/medialibbench.h"
#include "media/medialibrary.h"
#include "media/uibitmap.h"
#include "musicview/mvlists.h"
#include "musicview/mvtexts.h"
#include "musicview/playlists.h"
#include "musicview/rowlists.h"

namespace {

constexpr int kSongs = 1000, kRounds = 9, kW = 211, kH = 210;

const MediaLibConfig kReorderConfig = {100000,         MEDIA_DB_PATH, u"\\sdmmc", u"*.jpg;*.png",
                                       u"*.mp3;*.wma", u"*.mp4",      u"*.aa"};

// The songs of the list as the play list window shows them.
class BenchSongRows : public MvRowSource {
 public:
  explicit BenchSongRows(CMediaQueryList* songs) : songs_(songs) {}
  int32_t GetCount() override { return songs_->GetCount(); }
  int32_t GetText(int32_t i, WCHAR* buffer, int32_t length) override {
    const int32_t id = songs_->GetItemId(i);
    if (id == -1) return 0;
    MvCopy(buffer, length, MvValueText(songs_, id, kMvPropTitle));
    return 1;
  }
  int32_t IsEnabled(int32_t) override { return 1; }

 private:
  CMediaQueryList* songs_;
};

void Fill(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "BEGIN; INSERT INTO ORVIK_FOLDER(Id,StorageId,Status,FolderName,InsertDate) "
               "VALUES(1,0,1,'\\SDMMC\\My Music','2026-01-01 00:00:00');"
               "INSERT INTO ORVIK_MEDIA_RESEARCH(Id,Type,Level,Description) VALUES(1,10,0,'Road')",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* song = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO ORVIK_MEDIA_BASE(Id,FolderId,StorageId,Type,Status,Name,S1) "
                     "VALUES(?,1,0,2,0,?,?)",
                     -1, &song, nullptr);
  sqlite3_stmt* member = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO ORVIK_MEDIA_RELATION(MediaId,ResearchId,MediaOrder) "
                     "VALUES(?,1,?)",
                     -1, &member, nullptr);
  for (int i = 0; i < kSongs; ++i) {
    const std::string title = "Song number " + std::to_string(i);
    const std::string path = "\\SDMMC\\My Music\\" + title + ".mp3";
    sqlite3_bind_int(song, 1, i + 1);
    sqlite3_bind_text(song, 2, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(song, 3, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(song);
    sqlite3_reset(song);
    sqlite3_bind_int(member, 1, i + 1);
    sqlite3_bind_int(member, 2, i);
    sqlite3_step(member);
    sqlite3_reset(member);
  }
  sqlite3_finalize(song);
  sqlite3_finalize(member);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_PlaylistMoveToTopAgainstSqlite(benchmark::State& state) {
  std::string copy;
  benchsupport::MediaLibrary media("bench_playlist", kReorderConfig, [&](const std::string& file) {
    Fill(file);
    copy = std::filesystem::path(file).parent_path().string() + "/raw.db";
    std::filesystem::copy_file(file, copy);
  });
  void* lib = media.Library();
  double ratio = 0;
  int32_t rows = 0;
  std::u16string top;
  {
    CMediaLibClient client(lib);
    PlaylistQuerySource listsQuery(0, 7);
    PvMediaQueryList lists(&client, &listsQuery);
    lists.Open();
    lists.SetCurrent(0, 0);
    std::unique_ptr<CMediaQuerySource> songsQuery(MvSongsQuery(lists.Result(), 7));
    PvMediaQueryList songs(&client, songsQuery.get());
    songs.Open();
    rows = songs.GetCount();
    BenchSongRows source(&songs);
    HDC dc = CreateCompatibleDC(nullptr);
    void* pixels = nullptr;
    HBITMAP section = UiCreateDibSection(dc, 240, 320, 6, DIB_RGB_COLORS, nullptr, &pixels);
    HGDIOBJ old = SelectObject(dc, section);
    UiBitmap row(0, kW, 30, 16);
    ReorderList list(nullptr, 29, 81, kW, kH, &source, nullptr, nullptr, &row, nullptr, nullptr,
                     nullptr, static_cast<uint16_t*>(pixels), dc, 240, 320);
    list.Create();
    list.CreateFont(15, 0, u"Humnst777 Cn BT", 1, 0, DT_VCENTER);
    sqlite3* raw = nullptr;
    sqlite3_open(copy.c_str(), &raw);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(raw,
                       "UPDATE ORVIK_MEDIA_RELATION SET MediaOrder = ? WHERE MediaId = ? AND "
                       "ResearchId = 1",
                       -1, &update, nullptr);
    std::vector<int32_t> order(kSongs);
    for (int i = 0; i < kSongs; ++i) order[size_t(i)] = i + 1;
    for (auto _ : state) {
      std::vector<double> window, reference;
      for (int r = 0; r < kRounds; ++r) {
        window.push_back(Seconds([&] {
          // What the window's move does: one move, the list read back.
          if (songs.MoveRow(kSongs - 1, 0) == 0) songs.Open();
          list.Paint();
          benchmark::ClobberMemory();
        }));
        reference.push_back(Seconds([&] {
          order.insert(order.begin(), order.back());
          order.pop_back();
          sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
          for (int i = 0; i < kSongs; ++i) {
            sqlite3_bind_int(update, 1, i);
            sqlite3_bind_int(update, 2, order[size_t(i)]);
            sqlite3_step(update);
            sqlite3_reset(update);
          }
          sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
          benchmark::ClobberMemory();
        }));
      }
      ratio = Median(window) / Median(reference);
      state.counters["window_ms"] = Median(window) * 1e3;
      state.counters["sqlite_ms"] = Median(reference) * 1e3;
    }
    WCHAR first[64] = {};
    source.GetText(0, first, 64);
    top = first;
    sqlite3_finalize(update);
    sqlite3_close(raw);
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
  }
  state.counters["window_vs_sqlite"] = ratio;
  state.counters["limit"] = 3.0;
  state.counters["rows"] = rows;
  // Nine rounds of a move to the top: the song nine from the end leads.
  state.counters["order_kept"] = top == u"Song number 991" ? 1 : 0;
}
BENCHMARK(BM_PlaylistMoveToTopAgainstSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
