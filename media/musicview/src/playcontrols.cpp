/*
 * Builds the drawn parts of a player page: title bar, time labels, speaker icons, seek bar and
 * three buttons, plus the memory bitmap for such drawing. The controls take a pixel pointer and a
 * DC, so a draw buffer has to exist before they are made. Controls come from new and are not freed
 * here, while the buffer has its own free function.
 */
#include "musicview/playcontrols.h"

#include <array>

#include "media/uicontrols.h"

namespace {
using ButtonLook = std::array<UiBitmap*, 8>;

// A kit button's pictures from the first of its set: pressed, normal,
// disabled (as normal) and selected (as pressed), each with its mask.
ButtonLook Look(int32_t first, const std::function<UiBitmap*(int32_t)>& picture) {
  // Each slot asks for its picture: a kit lookup counts a reference a call.
  return {picture(first + 3), picture(first + 4), picture(first),     picture(first + 5),
          picture(first),     picture(first + 5), picture(first + 3), picture(first + 4)};
}
}  // namespace

// A missing bar picture is allowed: the title then takes the full page width and a height of 22.
TransLabel* MvMakeTitleBar(HWND window, uint16_t* pixels, HDC dc, int32_t width, int32_t height,
                           UiBitmap* bar, const WCHAR* text) {
  TransLabel* title = new TransLabel(window, 0, 23, bar ? bar->width : width,
                                     bar ? bar->height : 22, pixels, dc, width, height);
  title->SetIcon(bar, nullptr, 0);
  title->CreateFont(15, 0xFFFFFF, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT | DT_SINGLELINE);
  title->SetMargins(0, 5, 0, 0);
  title->SetText(text);
  return title;
}

MvPlayControls MvMakePlayControls(HWND window, uint16_t* pixels, HDC dc, int32_t width,
                                  int32_t height, const std::function<UiBitmap*(int32_t)>& picture,
                                  ISeekBarListener* listener) {
  auto label = [&](int32_t x, int32_t y, int32_t cw, int32_t ch) {
    return new TransLabel(window, x, y, cw, ch, pixels, dc, width, height);
  };
  // Only the first picture number and x differ between the three buttons. At 48 wide, x = 18, 96
  // and 174 leave 30 between neighbours.
  auto button = [&](int32_t first, int32_t x) {
    const ButtonLook l = Look(first, picture);
    return new TransButton(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], window, x, 267, 48, 49,
                           pixels, dc, width, height);
  };
  constexpr UINT kLine = DT_VCENTER | DT_SINGLELINE;
  MvPlayControls c;
  c.elapsed = label(14, 238, 50, 20);
  c.elapsed->CreateFont(12, 0xFFFFFF, kUiFontFace, 1, 0, kLine | DT_LEFT);
  c.total = label(174, 238, 50, 20);
  c.total->CreateFont(12, 0xFFFFFF, kUiFontFace, 1, 0, kLine | DT_RIGHT);
  // Both speaker icons start hidden, as the left one overlaps the elapsed time and the right one
  // the total.
  c.speakerLeft = label(10, 238, 20, 20);
  c.speakerLeft->SetIcon(picture(1326), picture(1327), 0);
  c.speakerLeft->SetVisible(0);
  c.speakerRight = label(210, 238, 20, 20);
  c.speakerRight->SetIcon(picture(1328), picture(1329), 0);
  c.speakerRight->SetVisible(0);
  c.bar = new TransSeekBar(window, 14, 232, 212, 6, pixels, dc, width, height, picture(1357),
                           picture(1358), picture(1314), picture(1317), picture(1288),
                           picture(1289), picture(1315), picture(1316));
  c.bar->SetStyle(1);
  c.bar->SetListener(listener);
  c.previous = button(1193, 18);
  c.playPause = button(1161, 96);
  c.next = button(1082, 174);
  return c;
}

bool MvMakeDrawBuffer(MvDrawBuffer* buffer, int32_t width, int32_t height) {
  // The pixels are set only on success, so they mark a finished buffer; a second call keeps it,
  // whatever size is asked for.
  if (buffer->pixels) return true;
  buffer->dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  if (buffer->dc)
    buffer->bitmap =
        UiCreateDibSection(buffer->dc, width, height, 5, DIB_RGB_COLORS, nullptr, &bits);
  if (!buffer->bitmap || !bits) {
    MvFreeDrawBuffer(buffer);
    return false;
  }
  buffer->pixels = static_cast<uint16_t*>(bits);
  buffer->old = SelectObject(buffer->dc, buffer->bitmap);
  SetBkMode(buffer->dc, TRANSPARENT);
  return true;
}

// A bitmap can't be deleted while a DC holds it, so the old one is selected back first. The final
// reset clears the fields, so a second call finds nothing to free and the buffer can be made anew.
void MvFreeDrawBuffer(MvDrawBuffer* buffer) {
  if (buffer->dc) {
    if (buffer->bitmap) SelectObject(buffer->dc, buffer->old), DeleteObject(buffer->bitmap);
    DeleteDC(buffer->dc);
  }
  *buffer = MvDrawBuffer{};
}

// Swaps all eight pictures in one call. 1161 is also the set MvMakePlayControls starts with, so
// new controls match pause = false.
void MvShowPauseLook(TransButton* playPause, bool pause,
                     const std::function<UiBitmap*(int32_t)>& picture) {
  const ButtonLook l = Look(pause ? 1155 : 1161, picture);
  playPause->SetImages(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]);
}
