// bench-links: media_photoview_widgets
// The photo grid flung over 1,000 photos whose thumbnails the model has
// ready, timed per frame (fling step: scroll, cache window, full redraw of
// the visible cells), against a full frame-buffer fill plus native blits
// of the same visible thumbnails at the same offsets, in the same run:
// medians of alternating rounds; held to 3x.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchstats.h"
#include "ce/winuser.h"
#include "photoview/thumbnailview.h"

namespace {

// Each round resets the view, flings it and calls its timer handler directly until the motion
// ends, so waiting for a real timer is not part of the time. The scroll offset after every step is
// recorded, and the reference then paints one frame per recorded offset, which is why the grid
// side has to run first in a round. Both sides take their pictures from the same Photos object.
constexpr int32_t kW = 240, kH = 320, kItems = 1000, kRounds = 9, kSpeed = 400;
constexpr int32_t kTw = 95, kTh = 62;

// Thumbnails of 95 x 62 pixels, one shared picture per colour.
class Photos : public CThumbListModel {
 public:
  Photos() {
    // Red rises with x, green with y, and blue tells the pictures apart: c * 4 is at most 28, so
    // it stays within the five blue bits.
    for (int c = 0; c < 8; ++c) {
      ImageFrame* f = PvNewImage(0x15000454, kTw, kTh);
      for (int y = 0; y < kTh; ++y)
        for (int x = 0; x < kTw; ++x)
          reinterpret_cast<uint16_t*>(f->planes[0] + y * f->strides[0])[x] =
              uint16_t((x * 31 / kTw) << 11 | (y * 63 / kTh) << 5 | c * 4);
      frames.push_back(f);
    }
  }
  ~Photos() override {
    for (ImageFrame* f : frames) PvFreeImage(f);
  }
  int32_t GetCount() override { return kItems; }
  // Items take the pictures in turn, so index 10 gets frames[2]. The model keeps ownership and
  // frees the pictures in its destructor; a caller must not free them.
  ImageFrame* GetThumbnail(int32_t index, int32_t*) override {
    return frames[size_t(index) % frames.size()];
  }
  std::vector<ImageFrame*> frames;
};

class FlungView : public ThumbnailView {
 public:
  using ThumbnailView::ThumbnailView;
  void Fling(int32_t speed) {
    m_speed = -speed;
    StartFling();
  }
  uint16_t* Buffer() const { return m_pixels; }
};

LRESULT OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

void BM_ThumbGridFlingAgainstFillAndBlits(benchmark::State& state) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &OwnerProc;
  wc.lpszClassName = u"BenchGridOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"BenchGridOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH,
                               nullptr, nullptr, nullptr, nullptr);
  // Declared before the view that is given its address, so the pictures are destroyed after it.
  Photos photos;
  FlungView view(&photos, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, 0);
  view.Create(owner, nullptr, 0, 0, kW, kH);
  std::vector<uint16_t> frame(size_t(kW) * kH);
  double ratio = 0;
  int32_t frames = 0;
  for (auto _ : state) {
    std::vector<double> grid, reference;
    for (int r = 0; r < kRounds; ++r) {
      std::vector<int32_t> offsets;
      view.OnListReset(nullptr, kItems);
      view.Fling(kSpeed);
      grid.push_back(Seconds([&] {
        while (view.FlingDirection() != 0) {
          view.OnTimer(kThumbTimerFling);
          offsets.push_back(view.ScrollOffset());
        }
        benchmark::ClobberMemory();
      }));
      frames = int32_t(offsets.size());
      reference.push_back(Seconds([&] {
        for (int32_t offset : offsets) {
          std::fill(frame.begin(), frame.end(), uint16_t(0xFFFF));
          // Two items share a row of 77 pixels. For offset 100 the first visible row is 1, so i
          // starts at 2 and top at 77 - 100 = -23.
          const int32_t firstRow = offset / 77;
          for (int32_t i = firstRow * 2, top = firstRow * 77 - offset; top < kH && i < kItems;
               ++i) {
            const ImageFrame* t = photos.frames[size_t(i) % photos.frames.size()];
            // The columns start at x = 10 and 125, and 125 + 95 = 220 stays inside the 240 pixels,
            // so only the vertical direction needs clipping.
            const int32_t x = 5 + (i % 2) * 115 + 5, y = top + 2;
            for (int32_t row = 0; row < kTh; ++row) {
              const int32_t dy = y + row;
              // With top at -23, y is -21 and picture rows 0 to 20 are skipped; the same test cuts
              // the lowest row at the bottom edge.
              if (dy < 0 || dy >= kH) continue;
              std::memcpy(&frame[size_t(dy) * kW + size_t(x)], t->planes[0] + row * t->strides[0],
                          size_t(kTw) * 2);
            }
            // Moves down only after the right-hand item, which relies on i having started even.
            if (i % 2 == 1) top += 77;
          }
        }
        benchmark::ClobberMemory();
      }));
    }
    ratio = Median(grid) / Median(reference);
    // The last round's step count divides both medians; max() avoids a division by zero when no
    // step ran.
    state.counters["grid_frame_us"] = Median(grid) / std::max(frames, 1) * 1e6;
    state.counters["reference_frame_us"] = Median(reference) / std::max(frames, 1) * 1e6;
  }
  state.counters["frames"] = frames;
  state.counters["grid_vs_fill_and_blits"] = ratio;
  state.counters["limit"] = 3.0;
  if (ratio > 3.0) state.SkipWithError("the grid is more than 3x the fill and blits");
  DestroyWindow(owner);
  UnregisterClassW(u"BenchGridOwner", nullptr);
}
BENCHMARK(BM_ThumbGridFlingAgainstFillAndBlits)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
