// bench-links: sonapix_host media_host_testsupport platform_display
// The media application's main menu brought up by the navigation
// application's 1124 (the suite shown, the menu's drawing buffers made
// again, every control drawn and painted) against a plain repaint of the
// same window (every control drawn into its buffer again, then painted),
// in the same run: medians of alternating rounds; held to 2x. The paint
// alone (the buffers only copied to the screen) is reported beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "benchstats.h"
#include "ce/files.h"
#include "ce/process.h"
#include "ce/utf.h"
#include "media/imgcodec.h"
#include "mediatest/fakemedialib.h"
#include "sonapix/mainmenu.h"
#include "sonapix/mediaapp.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 21;

int32_t PlayerInit(void*, const void*) { return 0; }
int32_t PlayerFree(void*) { return 0; }
int32_t Player(SysCompMgr*, void** out) {
  static SysEntry table[4] = {reinterpret_cast<SysEntry>(&PlayerInit),
                              reinterpret_cast<SysEntry>(&PlayerFree)};
  static struct { const SysEntry* entries; } player{table};
  *out = &player;
  return 0;
}
int32_t Classes(SysCompMgr* m) {
  int32_t st =
      SysCompMgrRegister(m, kClassMediaLibrary, 0, 0, 0, &mediatest::FakeMediaLibrary::Create);
  if (st == 0) st = SysCompMgrRegister(m, kClassPlayer, 0, 0, 0, &Player);
  if (st == 0) st = ImgRegisterDecoders(m);
  return st;
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// The device root with the program's folder holding the language library
// and res.dat of the build.
fs::path MakeDevice() {
  const fs::path root = fs::temp_directory_path() / ("sonapix_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);
  ce::set_device_root(root.string());
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string p(path, n);
  fs::path folder = root;
  std::u16string dir = p.substr(0, p.rfind(u'\\'));
  for (size_t start = 0; start < dir.size();) {
    size_t end = dir.find(u'\\', start);
    if (end == std::u16string::npos) end = dir.size();
    if (end > start) folder /= ce::to_utf8(dir.substr(start, end - start));
    start = end + 1;
  }
  fs::create_directories(folder);
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
  // Built with the whole tree; without them the benchmark says so.
  std::error_code missing;
  if (!fs::copy_file(bin / "SonapixReskit.dll", folder / "reskit.dll", missing) ||
      !fs::copy_file(bin / "Sonapix.res.dat", folder / "res.dat", missing)) {
    fs::remove_all(root);
    return {};
  }
  fs::create_directories(root / "SDMMC");
  fs::create_directories(root / "HDD" / "USER");
  return root;
}

void BM_MainMenuOn1124AgainstAPlainRepaint(benchmark::State& state) {
  const fs::path root = MakeDevice();
  if (root.empty()) {
    state.SkipWithError("needs SonapixReskit.dll and Sonapix.res.dat (the whole tree built)");
    return;
  }
  Host().registerClasses = &Classes;
  MediaApp* app = MediaApp::Get();
  if (!app->Initialize(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)))) {
    state.SkipWithError("the media application did not start");
    return;
  }
  HWND w = app->Window()->GetHandle();
  Pump();
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> shown, repaint, paint;
    for (int r = 0; r < kRounds; ++r) {
      SendMessageW(w, 1133, 0, 0);
      Pump();
      shown.push_back(Seconds([&] {
        SendMessageW(w, 1124, 0, 0);
        Pump();
      }));
      repaint.push_back(Seconds([&] {
        InvalidateRect(w, nullptr, TRUE);
        for (int32_t b = 0; b < kBtnCount; ++b) app->Window()->Button(b)->Redraw();
        app->Window()->RedrawLabels();
        Pump();
      }));
      paint.push_back(Seconds([&] {
        InvalidateRect(w, nullptr, TRUE);
        for (int32_t b = 0; b < kBtnCount; ++b)
          InvalidateRect(app->Window()->Button(b)->GetHandle(), nullptr, TRUE);
        Pump();
      }));
    }
    ratio = Median(shown) / Median(repaint);
    state.counters["show_us"] = Median(shown) * 1e6;
    state.counters["repaint_us"] = Median(repaint) * 1e6;
    state.counters["paint_us"] = Median(paint) * 1e6;
  }
  state.counters["show_vs_repaint"] = ratio;
  state.counters["limit"] = 2.0;
  app->Shutdown();
  MediaApp::Destroy();
  fs::remove_all(root);
}
BENCHMARK(BM_MainMenuOn1124AgainstAPlainRepaint)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
