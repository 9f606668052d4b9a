// bench-links: media_addmedia platform_testimages
// The first screen of the add-media photo pick grid over a catalogue of
// 1,000 photos whose thumbnails are cached in their ".tn" files: the query
// opened, the photo list model and the grid made, until every visible cell
// holds its thumbnail; against the thumbnail engine component alone (its
// own driver) loading the same visible thumbnails from their files.
// Medians of alternating rounds in the same run; held to 1.5x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "addmedia/pickgrid.h"
#include "addmedia/picksource.h"
#include "benchstats.h"
#include "ce/files.h"
#include "media/imgcodec.h"
#include "media/medialibrary.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"
#include "photoview/photolistmodel.h"
#include "testimages/writers.h"

namespace {

constexpr int kRounds = 7;
constexpr int kPhotos = 1000;
constexpr int kVisible = 9;  // three rows of three in the grid's 204 pixels
// Photos above the engine's floor for storing thumbnails (640 x 480).
constexpr int kW = 800, kH = 600;
// Thumbnails cached beyond the visible cells: the grid's cache window.
constexpr int kCached = 18;
namespace fs = std::filesystem;
typedef int32_t (*AddFileFn)(void*, const WCHAR*, int32_t, int32_t*);

const MediaLibConfig kConfig = {
    100000, u"\\HDD\\USER\\Sonapix.db", u"\\sdmmc", u"*.jpg", u"*.mp3", u"*.mp4", u"*.aa"};

LRESULT OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

int ThumbnailFiles(const fs::path& root) {
  int files = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) files += e.path().extension() == ".tn";
  return files;
}

// The pick list's start as far as the grid goes: cells shown, or -1.
int FirstScreen(SysCompMgr* manager, CMediaLibClient* client, HWND owner) {
  ThumbEngineClient thumbs(manager);
  if (!thumbs.Setup(kPickThumbFormat, kPickThumbWidth, kPickThumbHeight)) return -1;
  PickQuerySource source(kKindPhotosAndVideos, kSortByDate, false);
  PvMediaQueryList list(client, &source);
  if (!list.Open()) return -1;
  int shown = 0;
  {
    PhotoListModel model(&thumbs, &list);
    PickThumbnailView grid(&model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, 0xF);
    if (!grid.Create(owner, nullptr, 0, 93, 240, 204)) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      shown = 0;
      for (int i = 0; i < kVisible; ++i) shown += grid.CacheSlot(i - grid.CacheFirst()) != nullptr;
      if (shown == kVisible) break;
      std::this_thread::yield();
    }
  }
  return shown;
}

struct Visible {
  std::vector<std::u16string> paths;
  static int32_t Count(int32_t* n, void* user) {
    *n = int32_t(static_cast<Visible*>(user)->paths.size());
    return 0;
  }
  static int32_t PathAt(int32_t i, WCHAR* out, void* user) {
    const std::u16string& p = static_cast<Visible*>(user)->paths.at(size_t(i));
    std::copy(p.begin(), p.end(), out);
    out[p.size()] = 0;
    return 0;
  }
};

typedef int32_t (*EngInitFn)(void*, const ThumbEngineConfig*);
typedef int32_t (*EngGetThumbFn)(void*, int32_t, ImageFrame**, int32_t*, int32_t*);
typedef int32_t (*EngRangeFn)(void*, int32_t, int32_t);
constexpr int32_t kEngGetThumb = 11, kEngSetRange = 13;

// The thumbnail engine component alone, on its own driver, over the same
// visible items: made, given their range, asked until each thumbnail is
// there (read from its file).
int EngineAlone(SysCompMgr* manager, Visible& visible) {
  void* engine = nullptr;
  if (SysCompMgrCreateInstance(manager, kClassThumbEngine, &engine) != 0 || !engine) return -1;
  const ThumbEngineConfig config{kPickThumbFormat, kPickThumbWidth, kPickThumbHeight,
                                 &Visible::Count,  nullptr,         &Visible::PathAt,
                                 &visible};
  int shown = 0;
  if (SysCompEntry<EngInitFn>(engine, 0)(engine, &config) == 0) {
    SysCompEntry<EngRangeFn>(engine, kEngSetRange)(engine, 0, kVisible - 1);
    int32_t size[2] = {kPickThumbWidth, kPickThumbHeight};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool got[kVisible] = {};
    while (shown < kVisible && std::chrono::steady_clock::now() < end) {
      Pump();
      for (int i = 0; i < kVisible; ++i) {
        if (got[i]) continue;
        ImageFrame* f = nullptr;
        if (SysCompEntry<EngGetThumbFn>(engine, kEngGetThumb)(engine, i, &f, size, size + 1) == 0 &&
            f)
          got[i] = true, ++shown;
      }
      std::this_thread::yield();
    }
  }
  SysCompUninit(engine);
  return shown;
}

void BM_PickGridFirstScreenAgainstTheEngineAlone(benchmark::State& state) {
  const fs::path root =
      fs::temp_directory_path() / ("bench_pick_list_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "HDD" / "USER");
  fs::create_directories(root / "SDMMC" / "DCIM");
  ce::set_device_root(root.string());
  std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
  // Eight pictures shared by the thousand files, so writing them is quick.
  std::vector<std::vector<uint8_t>> pictures;
  for (int n = 0; n < 8; ++n) {
    for (size_t i = 0; i < rgb.size(); ++i)
      rgb[i] = uint8_t((i / 3 % kW) * (n + 1) + (i / 3 / kW) * 2 + i % 3 * 40);
    pictures.push_back(imgw::Jpeg(kW, kH, 3, rgb, 80));
  }
  for (int n = 0; n < kPhotos; ++n) {
    const auto& jpeg = pictures[size_t(n) % pictures.size()];
    char name[32];
    std::snprintf(name, sizeof name, "P%04d.jpg", n);
    FILE* f = std::fopen((root / "SDMMC" / "DCIM" / name).c_str(), "wb");
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
  }
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  SysCompMgrRegister(manager, kClassMediaLibrary, 0, 0, 0, MediaLibComponent::Create);
  ImgRegisterDecoders(manager);
  ImgRegisterEncoders(manager);
  TGRegister(manager);
  ThumbEngineRegister(manager);
  MediaDbVersionCheck();
  void* lib = nullptr;
  SysCompMgrCreateInstance(manager, kClassMediaLibrary, &lib);
  SysCompInit(lib, &kConfig);
  auto add = SysCompEntry<AddFileFn>(lib, 27);
  int32_t id = 0;
  add(lib, u"\\SDMMC\\DCIM", 0, &id);
  for (int n = 0; n < kPhotos; ++n) {
    WCHAR path[64];
    SysSwprintf(path, 64, u"\\SDMMC\\DCIM\\P%04d.jpg", n);
    add(lib, path, 1, &id);
  }
  {
    CMediaLibClient client(lib);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = u"BenchPickOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, u"BenchPickOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                                 nullptr, nullptr, nullptr, nullptr);
    Visible visible;
    {
      PickQuerySource source(kKindPhotosAndVideos, kSortByDate, false);
      PvMediaQueryList list(&client, &source);
      list.Open();
      for (int i = 0; i < kCached; ++i) {
        WCHAR path[260] = {};
        list.GetItemText(i, 0, path, 260);
        visible.paths.emplace_back(path);
      }
    }
    // The visible thumbnails made once and written to their files, as an
    // earlier showing of the list leaves them.
    {
      CTESettings settings;
      const uint32_t target[3] = {kPickThumbFormat, kPickThumbWidth, kPickThumbHeight};
      settings.SetTarget(target);
      settings.Apply(nullptr);
      CTECacheMan cache(manager, &settings);
      cache.Init(&Visible::Count, &Visible::PathAt, &visible);
      cache.SetRange(0, kCached - 1);
      for (int i = 0; i < 100000 && cache.Step() == 0; ++i) {
      }
    }
    if (ThumbnailFiles(root / "SDMMC") < kCached)
      state.SkipWithError("the visible thumbnails were not stored");
    double ratio = 0;
    int ours = 0, alone = 0;
    for (auto _ : state) {
      std::vector<double> a, b;
      for (int r = 0; r < kRounds; ++r) {
        a.push_back(Seconds([&] { ours = FirstScreen(manager, &client, owner); }));
        b.push_back(Seconds([&] { alone = EngineAlone(manager, visible); }));
      }
      ratio = Median(a) / Median(b);
      state.counters["pick_grid_ms"] = Median(a) * 1e3;
      state.counters["engine_alone_ms"] = Median(b) * 1e3;
    }
    state.counters["grid_cells"] = ours;
    state.counters["engine_cells"] = alone;
    if (ours != kVisible || alone != kVisible) state.SkipWithError("a thumbnail was not shown");
    state.counters["grid_vs_engine"] = ratio;
    state.counters["limit"] = 1.5;
    if (ratio > 1.5) {
      std::fprintf(stderr, "pick grid %.2f ms, engine alone %.2f ms: %.2fx\n",
                   state.counters["pick_grid_ms"].value, state.counters["engine_alone_ms"].value,
                   ratio);
      state.SkipWithError("the pick grid's first screen is more than 1.5x");
    }
    DestroyWindow(owner);
    UnregisterClassW(u"BenchPickOwner", nullptr);
  }
  SysCompUninit(lib);
  SysCompMgrDestroy(manager);
  fs::remove_all(root);
}
BENCHMARK(BM_PickGridFirstScreenAgainstTheEngineAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
