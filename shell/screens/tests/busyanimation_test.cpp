// The busy animation over the main window on the virtual clock: frames
// centred, one per 100 ms tick, frame 16 followed by frame 1, black frame
// pixels showing the background saved at the first tick, colours in the
// display's layout, and the stop event ending the thread, also a stop set
// before the thread started.
#include "shell/busyanimation.h"

#include <gtest/gtest.h>

#include <ce/bytes.h>
#include <ce/clock.h>
#include <ce/framebuffer.h>
#include <ce/wingdi.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "cetest/deviceroot.h"
#include "shell/shellimagepack.h"
#include "screenfixture.h"

namespace {

constexpr int kSize = 8;

uint16_t Rgb565(int r, int g, int b) {
  return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
uint16_t Of(COLORREF c) { return Rgb565(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The thread draws after the clock has woken it: the pixel is awaited (at
// most 5 s of host time).
bool Becomes(HDC dc, int x, int y, COLORREF want) {
  for (int i = 0; i < 500; ++i) {
    if (Of(GetPixel(dc, x, y)) == Of(want)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(BusyAnimation, FramePixelsTakeTheDisplaysLayoutAndBlackIsTransparent) {
  EXPECT_EQ(BusyFramePixel(0xF800, 0), 0x00F80000u);  // red stays red
  EXPECT_EQ(BusyFramePixel(0x07E0, 0), 0x0000FC00u);
  EXPECT_EQ(BusyFramePixel(0x001F, 0), 0x000000F8u);
  EXPECT_EQ(BusyFramePixel(0, 0x00123456u), 0x00123456u);
}

TEST(BusyAnimation, DrawsTheFramesInTurnInTheMiddleUntilItsEventIsSet) {
  ce::VirtualClockScope clock(5000);
  HWND window = screentest::MainWindow();
  ShowWindow(window, SW_SHOW);
  HDC dc = GetDC(window);
  RECT all{0, 0, 240, 320};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &all, blue);
  DeleteObject(blue);
  // Frame k (1-16) is a solid grey of 8k, its top-left pixel black.
  ShellImagePackWriter w;
  for (int k = 1; k <= 16; ++k) {
    std::vector<uint8_t> pixels(2 * kSize * kSize);
    for (int i = 0; i < kSize * kSize; ++i)
      ce::put_le16(pixels.data() + 2 * i, i ? Rgb565(8 * k, 8 * k, 8 * k) : 0);
    char name[48];
    std::snprintf(name, sizeof name, "ani_ProgressIndicator_Frame%02d.bmp", k);
    w.Add(name, 16, kSize, kSize, pixels);
  }
  const auto bytes = w.Bytes();
  ShellImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  ShellImagePack::UseInstance(&pack);
  HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, kBusyAnimationStopEvent);
  const uint32_t before = ce::timed_waiters();
  HANDLE thread = CreateThread(nullptr, 0, BusyAnimationThread, window, 0, nullptr);
  ASSERT_TRUE(ce::await_timed_waiters(before + 1));
  const int cx = (240 - kSize) / 2, cy = (320 - kSize) / 2;
  auto tick = [&] {
    ce::virtual_clock_advance(100);
    ASSERT_TRUE(ce::await_timed_waiters(before + 1));
  };
  EXPECT_EQ(Of(GetPixel(dc, cx + 1, cy + 1)), Of(RGB(0, 0, 255)));  // nothing before the first tick
  for (int k = 1; k <= 17; ++k) {
    SCOPED_TRACE(k);
    tick();
    const int grey = 8 * (k == 17 ? 1 : k);
    EXPECT_TRUE(Becomes(dc, cx + 1, cy + 1, RGB(grey, grey, grey)));
    EXPECT_EQ(Of(GetPixel(dc, cx, cy)), Of(RGB(0, 0, 255)));  // the saved background
    EXPECT_EQ(Of(GetPixel(dc, cx - 1, cy)), Of(RGB(0, 0, 255)));
  }
  SetEvent(stop);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(stop);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  ShellImagePack::UseInstance(nullptr);
}

// The restart can finish before the animation thread has opened its
// event: the shell's event keeps the stop, and one stop ends one thread.
TEST(BusyAnimation, AStopSetBeforeTheThreadStartedEndsItAndOnlyIt) {
  ShellBusyAnimation busy;
  busy.Stop();
  HANDLE first = busy.Start(nullptr);
  ASSERT_NE(first, nullptr);
  const DWORD ended = WaitForSingleObject(first, 5000);
  CloseHandle(first);
  ASSERT_EQ(ended, WAIT_OBJECT_0);
  ce::VirtualClockScope clock(5000);
  const uint32_t before = ce::timed_waiters();
  HANDLE second = busy.Start(nullptr);
  ASSERT_NE(second, nullptr);
  // Still waiting for its own stop after a tick.
  ASSERT_TRUE(ce::await_timed_waiters(before + 1));
  ce::virtual_clock_advance(100);
  ASSERT_TRUE(ce::await_timed_waiters(before + 1));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  busy.Stop();
  EXPECT_EQ(WaitForSingleObject(second, 5000), WAIT_OBJECT_0);
  CloseHandle(second);
}

}  // namespace
