// A kit screen bound to a window wider and taller than itself: drawn
// centred in the window's client area on the device screen, checked by
// pixels and kept as a PNG snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegwindowbind.h"

namespace {

// Both tests repeat this triple in rgb_to_565 for the pixels they expect outside the kit's
// drawing, so a change here has to be made there too.
constexpr COLORREF kHostColour = RGB(64, 64, 64);

LRESULT HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    // BeginPaint validates the update region. Without it WM_PAINT would be generated again and
    // again, and the loop in Pump would not end.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HBRUSH b = CreateSolidBrush(kHostColour);
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// Handles what is waiting and returns instead of blocking. WM_PAINT is delivered here as well, so
// the host's colour reaches the screen during this call.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Takes device coordinates, not client ones, so callers add the window's top of 23 to y.
uint16_t Px(int x, int y) { return ce::screen_host().frame_buffer().pixel(x, y); }

TEST(PegWindowBinding, ScreenIsCentredInTheClientAreaOfAWiderWindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = u"KitHost";
  ASSERT_NE(RegisterClassW(&wc), 0);
  // The application's main window: below a 23-pixel bar, 240 x 297.
  HWND host =
      CreateWindowExW(0, u"KitHost", u"", 0, 0, 23, 240, 297, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  ShowWindow(host, SW_SHOW);
  // The host must be painted before the kit draws: the rows outside the screen expect its colour,
  // and a later WM_PAINT would fill over the kit's pixels.
  Pump();
  RECT client{};
  ASSERT_TRUE(GetClientRect(host, &client));
  // The expected x origin rests on this width: (240 - 200) / 2 = 20.
  ASSERT_EQ(client.right - client.left, 240);

  PegKit kit(200, 151);
  PegWindowBinding binding(host);
  kit.Screen().Bind(&binding);
  const PegPoint origin = binding.Origin(200, 151);
  EXPECT_EQ(origin.x, 20);
  EXPECT_EQ(origin.y, 73);  // (297 - 151) / 2

  // Kit rectangles include their right and bottom edges, so 0..199 by 0..150 covers the 200 x 151
  // canvas.
  auto* screen = new PegWindow({0, 0, 199, 150}, kPegFrameThin);
  screen->SetColour(kPegColourNormal, kPegLightBlue);
  screen->Add(
      new PegPrompt({10, 60, 189, 89}, u"Bound and centred", 1, kPegFrameRaised, kPegFontBold14));
  kit.Presentation().Add(screen);
  kit.Presentation().DrawPending();

  // Gives left 20 and top 96. The outside probes below therefore sit one pixel past each edge, at
  // x 19 and 220 and y 95 and 247.
  const int left = 0 + origin.x, top = 23 + origin.y;  // the screen's corner on the device
  const uint16_t host565 = ce::rgb_to_565(64, 64, 64);
  struct {
    const char* legend;
    int x, y;
    uint16_t expected;
  } const rows[] = {
      {"screen's top-left corner (thin frame)", left, top, kit.Screen().GetPixel(0, 0)},
      {"screen's bottom-right corner", left + 199, top + 150, kit.Screen().GetPixel(199, 150)},
      {"inside the screen", left + 5, top + 5, PegGetColour(kPegLightBlue)},
      {"left of the screen", left - 1, top + 5, host565},
      {"right of the screen", left + 200, top + 5, host565},
      {"above the screen", left + 5, top - 1, host565},
      {"below the screen", left + 5, top + 151, host565},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.legend);
    EXPECT_EQ(Px(row.x, row.y), row.expected);
  }
  // Every pixel of the screen arrived where the origin puts it.
  int wrong = 0;
  // Mismatches are counted so that a shifted picture gives one failure rather than up to 30200.
  for (int y = 0; y < 151; ++y)
    for (int x = 0; x < 200; ++x) wrong += Px(left + x, top + y) != kit.Screen().GetPixel(x, y);
  EXPECT_EQ(wrong, 0);
  ASSERT_EQ(kit.Screen().TextJournal().size(), 1u);
  EXPECT_EQ(kit.Screen().TextJournal()[0].text, u"Bound and centred");

  const auto fb = ce::screen_host().frame_buffer().copy();
  EXPECT_TRUE(ce::write_png_565(ce::snapshot_dir() + "/guikit_bound_screen.png", fb.data(),
                                ce::kScreenWidth, ce::kScreenHeight));
  // The binding is declared after the kit and so destroyed before it; unbinding keeps the kit from
  // holding a dangling pointer.
  kit.Screen().Bind(nullptr);
  DestroyWindow(host);
  Pump();
}

// A damaged part away from the canvas' corner goes over alone and in
// place, whether the canvas rows end on four bytes (sent as they lie) or
// not (copied into padded rows).
TEST(PegWindowBinding, OnlyTheDamagedPartArrivesInPlace) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HostProc;
  // The first test leaves its class registered, so reusing that name would make RegisterClassW
  // fail.
  wc.lpszClassName = u"KitHostPart";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND host = CreateWindowExW(0, u"KitHostPart", u"", 0, 0, 23, 240, 297, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(host, nullptr);
  ShowWindow(host, SW_SHOW);
  Pump();
  const uint16_t host565 = ce::rgb_to_565(64, 64, 64);
  // At two bytes a pixel the rows take 400 bytes, a multiple of four, and 402, which is not.
  for (const int width : {200, 201}) {
    SCOPED_TRACE(width);
    const int height = 151;
    std::vector<WORD> canvas(static_cast<size_t>(width) * height);
    // Every pixel gets its own value: 300 exceeds both widths, and the largest, 150 * 300 + 200 =
    // 45200, fits a WORD. A part taken from the wrong place therefore shows.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        canvas[static_cast<size_t>(y) * width + x] = WORD(y * 300 + x);
    PegWindowBinding binding(host);
    const PegPoint origin = binding.Origin(width, height);
    // Repaints the host over the previous width's part, which would otherwise count as wrong
    // pixels in the second pass.
    InvalidateRect(host, nullptr, TRUE);
    Pump();
    const PegRect damage{13, 40, 77, 99};
    binding.Blit(canvas.data(), width, width, height, damage);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool inside =
            x >= damage.left && x <= damage.right && y >= damage.top && y <= damage.bottom;
        const uint16_t expected = inside ? canvas[static_cast<size_t>(y) * width + x] : host565;
        wrong += Px(origin.x + x, 23 + origin.y + y) != expected;
      }
    EXPECT_EQ(wrong, 0);
  }
  DestroyWindow(host);
  Pump();
}

}  // namespace
