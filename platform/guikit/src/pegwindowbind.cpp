// Kit screen bound to a window: damage copied with SetDIBitsToDevice.
#include "peg/pegwindowbind.h"

#include <cstring>
#include <vector>

#include "ce/wingdi.h"

PegPoint PegWindowBinding::Origin(int screenWidth, int screenHeight) const {
  RECT client{};
  if (!GetClientRect(m_window, &client)) return {0, 0};
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  return {static_cast<SHORT>((cw - screenWidth) / 2), static_cast<SHORT>((ch - screenHeight) / 2)};
}

void PegWindowBinding::Blit(const WORD* pixels, int stride, int width, int height,
                            const PegRect& damage) {
  const PegRect part =
      damage & PegRect{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
  if (part.IsEmpty() || !pixels) return;
  // The damaged rows go over as one top-down 5-6-5 image whose rows are
  // padded to four bytes, as device-independent bitmaps are.
  const int w = part.Width(), h = part.Height();
  // A canvas whose rows already end on four bytes goes over as it lies,
  // the damaged part picked by the source offsets; any other is copied
  // into padded rows first.
  const bool direct = (stride & 1) == 0 && stride >= width;
  const int rowWords = (w + 1) & ~1;
  std::vector<WORD> rows;
  if (!direct) {
    rows.resize(static_cast<size_t>(rowWords) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(&rows[static_cast<size_t>(y) * rowWords],
                  pixels + static_cast<size_t>(part.top + y) * stride + part.left,
                  static_cast<size_t>(w) * 2);
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = direct ? stride : w;
  info.bmiHeader.biHeight = direct ? -height : -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 16;
  info.bmiHeader.biCompression = BI_BITFIELDS;
  const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(info.bmiColors, masks, sizeof(masks));
  const PegPoint origin = Origin(width, height);
  HDC dc = GetDC(m_window);
  if (!dc) return;
  if (direct)
    SetDIBitsToDevice(dc, origin.x + part.left, origin.y + part.top, static_cast<DWORD>(w),
                      static_cast<DWORD>(h), part.left, part.top, 0, static_cast<UINT>(height),
                      pixels, &info, DIB_RGB_COLORS);
  else
    SetDIBitsToDevice(dc, origin.x + part.left, origin.y + part.top, static_cast<DWORD>(w),
                      static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h), rows.data(), &info,
                      DIB_RGB_COLORS);
  ReleaseDC(m_window, dc);
}
