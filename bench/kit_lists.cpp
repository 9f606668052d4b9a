// bench-links: media_uikit
// A window kit check list of 1,000 rows (checkable, text cache on)
// flick-scrolled for 100 ticks, each tick a repaint of the visible rows,
// against the same visible rows drawn straight through GDI (a fill and
// DrawTextW per row, a mark for checked ones) at the same offsets, in the
// same run: medians of alternating rounds; held to 1.3x.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchstats.h"
#include "media/translist.h"

namespace {

// Drags a check list and then draws the same rows with plain GDI calls into the same pixels,
// timing each side. Rows gives both sides identical texts and check states, and Target owns the
// surface they share. In each round the list must run first, because it records its offset after
// every tick and the GDI pass replays those offsets. Pen down, pen up and the key that stops the
// flick stay outside the timed parts.
constexpr int32_t kW = 240, kH = 300, kRows = 1000, kTicks = 100, kRounds = 15;

class Rows : public TransListSource {
 public:
  int32_t GetCount() override { return kRows; }
  int32_t GetText(int32_t i, WCHAR* buffer, int32_t length) override {
    const std::u16string t = Text(i);
    // length counts the terminating zero and must be at least 1: with length 8, row 5 gives "Song
    // nu" and the zero.
    const size_t n = std::min(t.size(), size_t(length - 1));
    std::copy_n(t.data(), n, buffer);
    buffer[n] = 0;
    return 1;
  }
  int32_t IsEnabled(int32_t) override { return 1; }
  int32_t IsChecked(int32_t i) override { return i % 3 == 0; }
  static std::u16string Text(int32_t i) {
    std::u16string t = u"Song number ";
    for (char c : std::to_string(i)) t += char16_t(c);
    return t;
  }
};

struct Target {
  HDC dc = CreateCompatibleDC(nullptr);
  // Declared before section, whose initializer stores the pixel address here; in the other order
  // this null would overwrite it.
  void* pixels = nullptr;
  HBITMAP section = UiCreateDibSection(dc, kW, kH, 6, DIB_RGB_COLORS, nullptr, &pixels);
  Target() { SelectObject(dc, section); }
  ~Target() {
    // The section is still selected into dc, and GDI can't delete a selected bitmap, so the DC
    // goes first.
    DeleteDC(dc);
    DeleteObject(section);
  }
};

void BM_CheckListFlickAgainstPlainGdi(benchmark::State& state) {
  Rows rows;
  Target t;
  UiBitmap check(0, 10, 10, 16), mask(0, 10, 10, 16);
  for (int i = 0; i < 100; ++i) {
    reinterpret_cast<uint16_t*>(check.pixels)[i] = 0x07E0;
    reinterpret_cast<uint16_t*>(mask.pixels)[i] = 31;
  }
  TransCheckList list(nullptr, 0, 0, kW, kH, &rows, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, &check, &mask, static_cast<uint16_t*>(t.pixels), t.dc, kW, kH);
  list.Create();
  list.CreateFont(12, 0, u"Humnst777 Cn BT", 0, 0, DT_VCENTER);
  list.SetCheckable(1);
  list.SetTextCache(1);
  HFONT font = UiCreateFont(t.dc, u"Humnst777 Cn BT", 0, 12, 0);
  HBRUSH white = CreateSolidBrush(0xFFFFFF), green = CreateSolidBrush(0x00FF00);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> kit, gdi;
    for (int r = 0; r < kRounds; ++r) {
      std::vector<int32_t> offsets;
      list.OnScrollPos(0);
      list.HandlePenDown(100, 290);
      kit.push_back(Seconds([&] {
        for (int i = 0; i < kTicks; ++i) {
          // Pen y runs from 283 on the first tick to -410 on the last, so the drag continues far
          // above the list's top edge.
          list.HandlePenMove(100, 290 - 7 * (i + 1));
          list.OnTimer();  // one drag tick: scroll and repaint
          offsets.push_back(list.GetOffset());
        }
        benchmark::ClobberMemory();
      }));
      list.HandlePenUp(100, 290 - 7 * kTicks);
      list.OnKeyDown(0);  // ends the inertia the flick started
      gdi.push_back(Seconds([&] {
        HGDIOBJ old = SelectObject(t.dc, font);
        SetBkMode(t.dc, TRANSPARENT);
        for (int32_t offset : offsets) {
          // Starts at the row cut by the top edge: offset 37 gives row 2 at top -7, then 21 rows
          // are drawn, the last at 293.
          for (int32_t i = offset / 15, top = i * 15 - offset; top < kH && i < kRows;
               ++i, top += 15) {
            RECT row{30, top, kW, top + 15};
            FillRect(t.dc, &row, white);
            if (rows.IsChecked(i)) {
              RECT mark{10, top + 2, 20, top + 12};
              FillRect(t.dc, &mark, green);
            }
            const std::u16string text = Rows::Text(i);
            RECT inner{35, top, kW - 5, top + 15};
            DrawTextW(t.dc, text.c_str(), int(text.size()), &inner,
                      DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
          }
        }
        // Takes the font out of the DC, so that it can be deleted after the last round.
        SelectObject(t.dc, old);
        benchmark::ClobberMemory();
      }));
    }
    ratio = Median(kit) / Median(gdi);
    state.counters["kit_tick_us"] = Median(kit) / kTicks * 1e6;
    state.counters["gdi_tick_us"] = Median(gdi) / kTicks * 1e6;
  }
  state.counters["kit_vs_gdi"] = ratio;
  state.counters["limit"] = 1.3;
  DeleteObject(font);
  DeleteObject(white);
  DeleteObject(green);
}
BENCHMARK(BM_CheckListFlickAgainstPlainGdi)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
