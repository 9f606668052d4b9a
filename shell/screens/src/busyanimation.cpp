/*
 * Plays a 16-frame progress picture in the middle of the display from a worker thread until a
 * named event is signalled. The thread and the controlling object each open the event by the same
 * name, so Stop reaches the thread without a shared pointer. The thread copies the screen area
 * under the picture once, then builds each frame over that copy and draws it in one call.
 */
#include "shell/busyanimation.h"

#include <ce/bytes.h>
#include <ce/sysinfo.h>
#include <ce/wingdi.h>

#include <cstdio>
#include <vector>

#include "shell/shellimagepack.h"

namespace {

constexpr int kFrames = 16;
constexpr DWORD kPeriodMs = 100;

}  // namespace

// Widens a 5-6-5 pixel to 32 bits by shifting, the low bits left zero: 0xFFFF becomes 0xF8FCF8.
// The value 0 is the transparent colour, so a frame cannot draw pure black.
uint32_t BusyFramePixel(uint16_t p, uint32_t background) {
  if (p == 0) return background;
  const uint32_t r = (p >> 11) << 3, g = ((p & 0x7E0) >> 5) << 2, b = (p & 0x1F) << 3;
  return (r << 16) | (g << 8) | b;
}

DWORD BusyAnimationThread(LPVOID param) {
  HWND window = static_cast<HWND>(param);
  HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, kBusyAnimationStopEvent);
  if (!stop) return 0;
  const PegBitmap* frames[kFrames] = {};
  ShellImagePack* pack = ShellImagePack::Instance();
  for (int i = 0; i < kFrames; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "ani_ProgressIndicator_Frame%02d.bmp", i + 1);
    frames[i] = pack ? pack->Find(name) : nullptr;
  }
  // Frames are 16-bit images of the first frame's size; without them there
  // is nothing to draw, but the thread still ends on its event.
  const PegBitmap* first = frames[0];
  const bool usable = first && first->bpp == 16 && first->width > 0 && first->height > 0;
  const int width = usable ? first->width : 0, height = usable ? first->height : 0;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> converted(static_cast<size_t>(width) * height);
  HDC screen = usable ? GetDC(window) : nullptr;
  HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
  void* bits = nullptr;
  HBITMAP saved =
      memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  HGDIOBJ old = saved ? SelectObject(memory, saved) : nullptr;
  int index = 0;
  bool firstTick = true;
  // The wait is also the frame clock: a timeout means draw the next frame, so a round takes at
  // least 1.6 seconds. Any other result, a failed wait included, ends the loop.
  while (WaitForSingleObject(stop, kPeriodMs) == WAIT_TIMEOUT) {
    if (!saved || !bits) continue;
    if (firstTick) {
      // Taken once, before the first frame is drawn; a later copy would hold the picture itself
      // and show through the transparent pixels.
      BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY);
      firstTick = false;
      index = 0;
    }
    if (index == kFrames) index = 0;
    const PegBitmap* f = frames[index];
    const uint32_t* background = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) {
      // A missing or differently sized frame counts as fully transparent, so its data is not read
      // and the plain background shows for that tick.
      const bool inFrame = f && f->bpp == 16 && f->width == width && f->height == height;
      const uint16_t p = inFrame ? ce::get_le16(f->data + 2 * i) : 0;
      converted[i] = BusyFramePixel(p, background[i]);
    }
    SetDIBitsToDevice(screen, x, y, width, height, 0, 0, 0, height, converted.data(), &info,
                      DIB_RGB_COLORS);
    ++index;
  }
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  if (old) SelectObject(memory, old);
  if (saved) DeleteObject(saved);
  if (memory) DeleteDC(memory);
  if (screen) ReleaseDC(window, screen);
  CloseHandle(stop);
  return 0;
}

ShellBusyAnimation::ShellBusyAnimation()
    : stop_(CreateEventW(nullptr, FALSE, FALSE, kBusyAnimationStopEvent)) {}

ShellBusyAnimation::~ShellBusyAnimation() {
  if (stop_) CloseHandle(stop_);
}

// The caller gets the thread's handle, and closing it is the caller's task.
HANDLE ShellBusyAnimation::Start(HWND window) {
  return CreateThread(nullptr, 0, BusyAnimationThread, window, 0, nullptr);
}

void ShellBusyAnimation::Stop() {
  if (stop_) SetEvent(stop_);
}
