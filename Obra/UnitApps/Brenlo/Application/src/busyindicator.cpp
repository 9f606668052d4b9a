#include "brenlo/busyindicator.h"

#include <atomic>
#include <cstring>

#include "ce/clock.h"
#include "ce/kernel.h"
#include "ce/time.h"

namespace {

std::atomic<DWORD> g_lastTick{0};
HANDLE g_stop = nullptr;
HANDLE g_thread = nullptr;
HWND g_window = nullptr;
std::atomic<uint32_t> g_checks{0};

// The screen holds 5-6-5 pixels: a frame read back equals the one drawn
// once both are cut to what the screen keeps.
uint32_t Quantised(uint32_t p) { return p & 0xF8FCF8u; }

DWORD IndicatorThread(void*) {
  constexpr DWORD kPeriod = 180, kDelay = 2000;
  BusyPainter painter;
  bool ready = false;
  for (;;) {
    if (WaitForSingleObject(g_stop, kPeriod) == WAIT_OBJECT_0) break;
    const DWORD now = GetTickCount(), last = LastMessageTick();
    // The frames are made at the first stall, not at every start: most
    // runs never show them.
    if (!ready && now - last > kDelay) {
      const std::vector<uint8_t>& data = BusySpinnerData();
      painter.Init(g_window, kPeriod, kDelay, data.data(), data.size());
      ready = true;
    }
    if (ready) painter.Check(now, last, GetForegroundWindow() == g_window);
    ++g_checks;
  }
  painter.Destroy();
  return 0;
}

}  // namespace

void NoteMessageTick(DWORD tick) { g_lastTick.exchange(tick); }
DWORD LastMessageTick() { return g_lastTick.load(); }

bool BusyPainter::Init(HWND window, DWORD period, DWORD delay, const uint8_t* data, size_t length) {
  Destroy();
  m_window = window;
  m_period = period;
  m_delay = delay;
  m_animation.Open(data, length);
  BusyFrameHeader header{};
  m_animation.Header(&header);
  m_w = header.Width();
  m_h = header.Height();
  m_left = (240 - m_w) / 2;
  m_top = (297 - m_h) / 2;
  if (m_animation.Failed() || window == nullptr) return false;
  m_screen = GetDC(window);
  m_memory = CreateCompatibleDC(m_screen);
  std::memset(&m_info, 0, sizeof m_info);
  m_info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  m_info.bmiHeader.biWidth = m_w;
  m_info.bmiHeader.biHeight = -m_h;
  m_info.bmiHeader.biPlanes = 1;
  m_info.bmiHeader.biBitCount = 32;
  m_info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  m_background = CreateDIBSection(m_memory, &m_info, DIB_RGB_COLORS, &bits, nullptr, 0);
  m_saved = static_cast<uint32_t*>(bits);
  if (m_background) m_previous = SelectObject(m_memory, m_background);
  m_output.assign(static_cast<size_t>(m_w) * m_h, 0);
  return m_background != nullptr;
}

bool BusyPainter::Check(DWORD now, DWORD last, bool inFront) {
  if (inFront && now - last > m_delay) {
    if (!m_showing) {
      SaveBackground();
      m_showing = true;
    }
    DrawFrame();
  } else if (m_showing) {
    Restore();
    m_showing = false;
  }
  return m_showing;
}

void BusyPainter::SaveBackground() {
  if (m_memory == nullptr) return;
  BitBlt(m_memory, 0, 0, m_w, m_h, m_screen, m_left, m_top, SRCCOPY);
  m_animation.Restart();
}

uint32_t BusyPainter::Blend(uint32_t f, uint32_t b) {
  const uint32_t a = f >> 24, d = 256 - a;
  const uint32_t red = ((((b >> 16) & 0xFF) * d + (f & 0x1F) * 8 * a) << 8) & 0xFF0000;
  const uint32_t green = ((((f >> 3) & 0xFC) * a + ((b >> 8) & 0xFF) * d)) & 0xFF00;
  const uint32_t blue = ((((f >> 8) & 0xF8) * a + (b & 0xFF) * d) >> 8) & 0xFF;
  return red | green | blue;
}

void BusyPainter::DrawFrame() {
  const uint32_t* frame = m_animation.NextFrame();
  if (frame == nullptr || m_saved == nullptr) return;
  const size_t n = m_output.size();
  for (size_t i = 0; i < n; ++i) m_output[i] = Blend(frame[i], m_saved[i]);
  SetDIBitsToDevice(m_screen, m_left, m_top, static_cast<DWORD>(m_w), static_cast<DWORD>(m_h), 0, 0,
                    0, static_cast<UINT>(m_h), m_output.data(), &m_info, DIB_RGB_COLORS);
}

void BusyPainter::Restore() {
  if (m_memory == nullptr) return;
  void* bits = nullptr;
  HBITMAP now = CreateDIBSection(m_memory, &m_info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (now == nullptr) return;
  SelectObject(m_memory, now);
  BitBlt(m_memory, 0, 0, m_w, m_h, m_screen, m_left, m_top, SRCCOPY);
  SelectObject(m_memory, m_background);
  const auto* shown = static_cast<const uint32_t*>(bits);
  bool same = true;
  for (size_t i = 0; same && i < m_output.size(); ++i)
    same = Quantised(shown[i]) == Quantised(m_output[i]);
  if (same) BitBlt(m_screen, m_left, m_top, m_w, m_h, m_memory, 0, 0, SRCCOPY);
  DeleteObject(now);
}

void BusyPainter::Destroy() {
  if (m_memory != nullptr) {
    if (m_previous != nullptr) SelectObject(m_memory, m_previous);
    if (m_background != nullptr) DeleteObject(m_background);
    DeleteDC(m_memory);
  }
  if (m_screen != nullptr) ReleaseDC(m_window, m_screen);
  m_memory = m_screen = nullptr;
  m_background = nullptr;
  m_previous = nullptr;
  m_saved = nullptr;
  m_output.clear();
  m_animation.Close();
  m_showing = false;
}

uint32_t BusyIndicatorChecks() { return g_checks.load(); }

bool StartBusyIndicator(HWND window) {
  if (g_thread != nullptr) return true;
  g_window = window;
  g_stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_thread = CreateThread(nullptr, 65536, IndicatorThread, nullptr, 0, nullptr);
  return g_thread != nullptr;
}

void StopBusyIndicator() {
  if (g_thread == nullptr) return;
  SetEvent(g_stop);
  WaitForSingleObject(g_thread, 1000);
  CloseHandle(g_thread);
  CloseHandle(g_stop);
  g_thread = g_stop = nullptr;
}
