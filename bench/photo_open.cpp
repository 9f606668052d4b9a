// bench-links: media_photoview_screens platform_testimages jpeg
// A 640 x 480 photo opened from a list into the photo view's picture
// control: the image viewer component decodes, fits and draws it into the
// control's frame. The view's own work is timed, from the control's
// creation until the picture is on the frame, and its end; the loaders'
// timer waits between are idle time and not counted. Against libjpeg's
// own decode of the same file to RGB565 plus one fill of a 240 x 320
// frame buffer, in the same run: medians of alternating rounds, held to
// 1.5x.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "benchstats.h"
#include "ce/utf.h"
#include "ce/winuser.h"
#include "ce/files.h"
#include "media/imageview.h"
#include "media/imgcodec.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"
#include "photoview/photoviewer.h"
#include "photoview/viewerengine.h"
#include "testimages/writers.h"
#include "turbo565.h"

namespace {

constexpr int kRounds = 9;
constexpr int32_t kW = 640, kH = 480, kScreenW = 240, kScreenH = 320;

struct OnePhoto : CThumbListModel {
  std::u16string path;
  int32_t GetCount() override { return 1; }
  int32_t GetItemType(int32_t) override { return kThumbItemImage; }
  static int32_t Path(void* self, int32_t, WCHAR* buffer, int32_t) {
    const auto& p = static_cast<OnePhoto*>(self)->path;
    std::copy(p.begin(), p.end(), buffer);
    buffer[p.size()] = 0;
    return 0;
  }
};

std::vector<uint8_t> PhotoBytes() {
  return imgw::Jpeg(kW, kH, 3, imgw::GradientChecker(kW, kH, 16), 85);
}

// Dispatches what is queued; true when there was anything.
bool Pump() {
  MSG m;
  bool any = false;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&m);
    any = true;
  }
  return any;
}

// libjpeg's own decode to RGB565, then the frame buffer filled once.
void Reference(const std::vector<uint8_t>& file, std::vector<uint16_t>* out,
               std::vector<uint16_t>* screen) {
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb565 = Turbo565(file, 1, &w, &h, false);
  out->resize(size_t(w) * size_t(h));
  std::memcpy(out->data(), rgb565.data(), out->size() * 2);
  std::fill(screen->begin(), screen->end(), uint16_t(0));
}

void BM_PhotoOpenAgainstLibjpegAndFill(benchmark::State& state) {
  // A device root of its own in a fresh temporary folder.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("photo_open_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "HDD" / "DCIM");
  const std::string savedRoot = ce::device_root();
  ce::set_device_root(root.string());
  const std::vector<uint8_t> file = PhotoBytes();
  std::ofstream(root / "HDD" / "DCIM" / "photo.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterDecoders(manager);
  ImgRegisterEncoders(manager);
  // The viewer browses through the thumbnail engine's loaders, as the
  // media host registers them.
  TGRegister(manager);
  ThumbEngineRegister(manager);
  ImageViewerRegister(manager);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"BenchPhotoOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"BenchPhotoOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, kScreenW,
                               kScreenH, nullptr, nullptr, nullptr, nullptr);
  OnePhoto model;
  model.path = u"\\HDD\\DCIM\\photo.jpg";
  std::vector<uint16_t> decoded, screen(size_t(kScreenW) * kScreenH);
  double ratio = 0;
  bool shown = true;
  for (auto _ : state) {
    std::vector<double> view, reference;
    for (int r = 0; r < kRounds; ++r) {
      // The view's own work: its creation and the messages it handles until
      // the middle of the frame shows the photo. The waits for the loaders'
      // timer steps, idle time on the device, are not counted.
      double work = 0;
      {
        auto engine = ComponentViewerEngine::Create(manager);
        std::unique_ptr<PhotoViewer> viewer;
        work += Seconds([&] {
          viewer = std::make_unique<PhotoViewer>(engine.get(), &model, &OnePhoto::Path, &model, 0,
                                                 nullptr, 0);
          viewer->Create(owner, nullptr, 0, 0, kScreenW, kScreenH);
        });
        const auto* px = reinterpret_cast<const uint16_t*>(viewer->Frame()->planes[0]);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!px || px[(kScreenH / 2) * kScreenW + kScreenW / 2] == 0) {
          if (std::chrono::steady_clock::now() > end) {
            shown = false;
            break;
          }
          const auto began = std::chrono::steady_clock::now();
          if (Pump())
            work += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
          else
            std::this_thread::yield();
        }
        benchmark::ClobberMemory();
        work += Seconds([&] { viewer.reset(); });
      }
      view.push_back(work);
      reference.push_back(Seconds([&] {
        Reference(file, &decoded, &screen);
        benchmark::ClobberMemory();
      }));
    }
    ratio = Median(view) / Median(reference);
    state.counters["view_ms"] = Median(view) * 1e3;
    state.counters["libjpeg_and_fill_ms"] = Median(reference) * 1e3;
  }
  state.counters["view_vs_libjpeg_and_fill"] = ratio;
  std::fprintf(stderr, "photo view %.3f ms, libjpeg and fill %.3f ms: %.2fx\n",
               state.counters["view_ms"].value, state.counters["libjpeg_and_fill_ms"].value, ratio);
  state.counters["limit"] = 1.5;
  if (!shown) state.SkipWithError("the photo did not reach the frame");
  if (ratio > 1.5) state.SkipWithError("opening the photo is more than 1.5x libjpeg and a fill");
  DestroyWindow(owner);
  UnregisterClassW(u"BenchPhotoOwner", nullptr);
  SysCompMgrDestroy(manager);
  ce::set_device_root(savedRoot);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_PhotoOpenAgainstLibjpegAndFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
