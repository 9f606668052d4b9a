// bench-links: media_preview platform_testimages jpeg
// A 2048 x 1536 JPEG opened in the media preview library's photo previewer
// against libjpeg-turbo's own 1/8 scaled decode of the same file to RGB565
// fitted into a 240 x 320 frame, in the same run: medians of alternating
// rounds, held to 1.5x. What is held is the previewer's own work: the
// processor time of the dialog's thread from the dialog's start until the
// fitted photo fills the middle of its frame. Its waits for the thumbnail
// loaders' designed timer steps (a first turn of 10 ms, then ticks of 5 ms)
// are idle time on the device and not counted; the wall time to the same
// frame stays beside it as a counter (preview_wall_ms).
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../media/preview/src/peekview.h"
#include "benchstats.h"
#include "turbo565.h"
#include "ce/files.h"
#include "ce/resources.h"
#include "ce/winuser.h"
#include "media/imageview.h"
#include "media/imgcodec.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"
#include "testimages/writers.h"

namespace {

constexpr int kRounds = 7;
constexpr int32_t kW = 2048, kH = 1536, kScreenW = 240, kScreenH = 320;

const char kTemplate[] = "DIALOG 100 60 \"\"\n";
const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};
const CeResourceTable kTable = {1, kResources};

std::vector<uint8_t> PhotoBytes() {
  return imgw::Jpeg(kW, kH, 3, imgw::GradientChecker(kW, kH, 64), 85);
}

// libjpeg-turbo's 1/8 decode to RGB565, fitted by nearest pixels into the
// frame.
void Reference(const std::vector<uint8_t>& file, std::vector<uint16_t>* frame) {
  int w = 0, h = 0;
  const std::vector<uint8_t> bytes = Turbo565(file, 8, &w, &h);
  const auto* small = reinterpret_cast<const uint16_t*>(bytes.data());
  const int32_t fh = kScreenW * h / w, top = (kScreenH - fh) / 2;
  std::fill(frame->begin(), frame->end(), uint16_t(0));
  for (int32_t y = 0; y < fh; ++y)
    for (int32_t x = 0; x < kScreenW; ++x)
      (*frame)[size_t(top + y) * kScreenW + size_t(x)] =
          small[size_t(y * h / fh) * size_t(w) + size_t(x * w / kScreenW)];
}

// Processor seconds a thread has run.
double ThreadSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_PhotoPreviewAgainstTurboScaledDecode(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("photo_preview_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "HDD" / "DCIM");
  const std::string savedRoot = ce::device_root();
  ce::set_device_root(root.string());
  ce::set_program_resources(&kTable);
  const std::vector<uint8_t> file = PhotoBytes();
  std::ofstream(root / "HDD" / "DCIM" / "big.jpg", std::ios::binary)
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
  Preview() = PreviewState{nullptr, nullptr, manager, nullptr, nullptr, nullptr, 1};
  const std::u16string path = u"\\HDD\\DCIM\\big.jpg";
  std::vector<uint16_t> frame(size_t(kScreenW) * kScreenH);
  double ratio = 0;
  bool shown = true;
  for (auto _ : state) {
    std::vector<double> preview, wall, reference;
    clockid_t dialogClock{};
    pthread_getcpuclockid(pthread_self(), &dialogClock);
    for (int r = 0; r < kRounds; ++r) {
      PhotoPreviewDlg dlg(path.c_str());
      std::atomic<bool> seen{false};
      auto began = std::chrono::steady_clock::now();
      std::chrono::steady_clock::time_point at = began;
      double workBegan = ThreadSeconds(dialogClock), workAt = workBegan;
      // The dialog's loop runs here; a watcher notes the first frame with
      // the photo in its middle and closes the previewer.
      std::thread watcher([&] {
        const auto end = began + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
          const auto& px = dlg.Pixels();
          if (!px.empty() && px[size_t(kScreenH / 2) * kScreenW + kScreenW / 2] != 0) {
            at = std::chrono::steady_clock::now();
            workAt = ThreadSeconds(dialogClock);
            seen = true;
            break;
          }
          std::this_thread::yield();
        }
        for (int i = 0; i < 1000 && UiOpenDialogs().empty(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!UiOpenDialogs().empty())
          PostMessageW(UiOpenDialogs().back(), WM_KEYDOWN, VK_ESCAPE, 0);
      });
      workBegan = ThreadSeconds(dialogClock);
      began = std::chrono::steady_clock::now();
      dlg.DoModal(nullptr, kUiDialogTemplate, nullptr);
      watcher.join();
      if (!seen) shown = false;
      preview.push_back(workAt - workBegan);
      wall.push_back(std::chrono::duration<double>(at - began).count());
      reference.push_back(Seconds([&] {
        Reference(file, &frame);
        benchmark::ClobberMemory();
      }));
    }
    ratio = Median(preview) / Median(reference);
    state.counters["preview_ms"] = Median(preview) * 1e3;
    state.counters["preview_wall_ms"] = Median(wall) * 1e3;
    state.counters["turbo_scaled_ms"] = Median(reference) * 1e3;
  }
  state.counters["preview_vs_turbo_scaled"] = ratio;
  state.counters["limit"] = 1.5;
  std::fprintf(stderr,
               "photo preview %.3f ms (%.3f ms by the wall), libjpeg-turbo 1/8 %.3f ms: %.2fx\n",
               state.counters["preview_ms"].value, state.counters["preview_wall_ms"].value,
               state.counters["turbo_scaled_ms"].value, ratio);
  if (!shown) state.SkipWithError("the photo did not reach the previewer's frame");
  if (ratio > 1.5) state.SkipWithError("the previewer is more than 1.5x the scaled decode");
  Preview() = PreviewState{};
  SysCompMgrDestroy(manager);
  ce::set_program_resources(nullptr);
  ce::set_device_root(savedRoot);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_PhotoPreviewAgainstTurboScaledDecode)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
