// bench-links: media_musicview platform_testimages sqlite3 jpeg
// The music views' two heavy steps, each against a plain reference in the
// same run (medians of alternating rounds):
// - the song list of 1,000 songs scrolled to the end a page at a time
//   (every visible row drawn, its title fetched through the media list)
//   against a raw SQLite query of the same 1,000 titles in title order,
//   held to 3x;
// - the play view's cover of a song tagged with a 500 x 500 JPEG (the tag
//   read, the picture checked, decoded and fitted into 100 x 100) against
//   libjpeg-turbo decoding that JPEG, held to 1.5x.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "benchstats.h"
#include "ce/files.h"
#include "ce/process.h"
#include "ce/utf.h"
#include "media/imgcodec.h"
#include "media/tagreader.h"
#include "media/translist.h"
#include "musicview/mvkit.h"
#include "musicview/mvlists.h"
#include "testimages/writers.h"
#include "../media/musicview/tests/support/musicfiles.h"
#include "../media/musicview/tests/support/musiclib.h"

namespace {

constexpr int32_t kSongs = 1000, kRounds = 9, kW = 234, kH = 234;

std::u16string Title(int32_t i) {
  std::u16string t = u"Song title number ";
  for (char c : std::to_string((i * 7919) % kSongs)) t += char16_t(c);
  return t;
}

void BM_SongListScrolledToTheEndAgainstSqlite(benchmark::State& state) {
  musictest::MusicLibrary lib;
  for (int32_t i = 0; i < kSongs; ++i) {
    musictest::Song s;
    s.path = u"\\SDMMC\\My Music\\" + Title(i) + u".mp3";
    s.title = Title(i);
    lib.Add(s);
  }
  CMediaLibClient client(lib.Component());
  std::unique_ptr<CMediaQuerySource> source(MvSongsQuery(0, 1));
  PvMediaQueryList list(&client, source.get());
  list.Open();
  MvListSource rows(&list, 0, u"");
  HDC dc = CreateCompatibleDC(nullptr);
  void* pixels = nullptr;
  HBITMAP section = UiCreateDibSection(dc, kW, kH, 6, DIB_RGB_COLORS, nullptr, &pixels);
  HGDIOBJ old = SelectObject(dc, section);
  TransList view(nullptr, 0, 0, kW, kH, &rows, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 static_cast<uint16_t*>(pixels), dc, kW, kH);
  view.Create();
  view.CreateFont(15, 0, u"Humnst777 Cn BT", 1, 0, DT_VCENTER);
  const int32_t step = kH / view.GetItemHeight() * view.GetItemHeight();

  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE songs(title TEXT)", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO songs VALUES(?)", -1, &insert, nullptr);
  for (int32_t i = 0; i < kSongs; ++i) {
    const std::string t = ce::to_utf8(Title(i));
    sqlite3_bind_text(insert, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);

  // A scroll step paints the page itself, as the device shows it: painting
  // again would draw every page twice. Checked once, outside the timing: the
  // page a step leaves is the page a fresh paint gives.
  auto* px = static_cast<uint16_t*>(pixels);
  const std::vector<uint16_t> blank(px, px + kW * kH);
  view.OnScrollPos(step);
  const std::vector<uint16_t> scrolled(px, px + kW * kH);
  view.Paint();
  const bool one_paint = scrolled != blank && std::equal(scrolled.begin(), scrolled.end(), px);
  // Page by page to the end; the last step lands on the last page.
  auto scroll_to_end = [&] {
    for (int32_t offset = 0;; offset += step) {
      offset = std::min(offset, view.GetMaxOffset());
      view.OnScrollPos(offset);
      if (offset == view.GetMaxOffset()) break;
    }
  };
  double ratio = 0;
  size_t fetched = 0;
  for (auto _ : state) {
    std::vector<double> kit, raw;
    for (int r = 0; r < kRounds; ++r) {
      kit.push_back(Seconds([&] {
        scroll_to_end();
        benchmark::ClobberMemory();
      }));
      raw.push_back(Seconds([&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT title FROM songs ORDER BY title", -1, &st, nullptr);
        fetched = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
          fetched += size_t(sqlite3_column_bytes16(st, 0)) + (sqlite3_column_text16(st, 0) ? 1 : 0);
        sqlite3_finalize(st);
        benchmark::ClobberMemory();
      }));
    }
    ratio = Median(kit) / Median(raw);
    // The first round reads every title from the library; later rounds
    // find them kept by the list (until it changes).
    state.counters["first_list_ms"] = kit[0] * 1e3;
    state.counters["list_ms"] = Median(kit) * 1e3;
    state.counters["sqlite_ms"] = Median(raw) * 1e3;
  }
  state.counters["list_vs_sqlite"] = ratio;
  state.counters["limit"] = 3.0;
  state.counters["rows"] = double(list.GetCount());
  state.counters["one_paint_per_step"] = one_paint ? 1 : 0;
  sqlite3_close(db);
  SelectObject(dc, old);
  DeleteObject(section);
  DeleteDC(dc);
}
BENCHMARK(BM_SongListScrolledToTheEndAgainstSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

// libjpeg-turbo's whole decode of the picture into RGB rows.
void DecodeJpeg(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr e{};
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), bytes.size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  out.resize(size_t(d.output_width) * d.output_height * d.output_components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &out[size_t(d.output_scanline) * d.output_width * d.output_components];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

void BM_CoverAgainstLibjpeg(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("music_lists_" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "SDMMC");
  ce::set_device_root(root.string());
  std::vector<uint8_t> rgb(500 * 500 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 37) ^ (i / 1500));
  const std::vector<uint8_t> jpeg = imgw::Jpeg(500, 500, 3, rgb, 90);
  std::vector<uint8_t> file = musictest::Id3WithCover(jpeg);
  file.resize(file.size() + 4096, 0);
  std::ofstream(root / "SDMMC" / "song.mp3", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterDecoders(manager);
  SysCompMgrRegister(manager, kClassTagReader, 0, 0, 0, &TagReaderComponent::Create);
  void* reader = nullptr;
  SysCompMgrCreateInstance(manager, kClassTagReader, &reader);
  double ratio = 0;
  bool shown = false;
  for (auto _ : state) {
    std::vector<double> cover, reference;
    for (int r = 0; r < kRounds; ++r) {
      cover.push_back(Seconds([&] {
        UiBitmap* b = MvReadCover(manager, reader, u"\\SDMMC\\song.mp3", 100, 100);
        shown = b != nullptr;
        delete b;
      }));
      std::vector<uint8_t> out;
      reference.push_back(Seconds([&] {
        DecodeJpeg(jpeg, out);
        benchmark::ClobberMemory();
      }));
    }
    ratio = Median(cover) / Median(reference);
    state.counters["cover_ms"] = Median(cover) * 1e3;
    state.counters["libjpeg_ms"] = Median(reference) * 1e3;
  }
  state.counters["cover_vs_libjpeg"] = ratio;
  state.counters["limit"] = 1.5;
  state.counters["shown"] = shown ? 1 : 0;
  SysCompUninit(reader);
  SysCompMgrDestroy(manager);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_CoverAgainstLibjpeg)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
