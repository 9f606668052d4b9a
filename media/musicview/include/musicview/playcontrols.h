// What the play view and the music preview make alike: the 16-bit
// off-screen buffer their windowless controls draw into, the title bar
// and the player's bottom row (elapsed and total times, the two speaker icons hidden until
// the volume changes, the kit seek bar and the previous, play/pause and
// next buttons).
#pragma once

#include <cstdint>
#include <functional>

#include "media/uibitmap.h"
#include "photoview/seekbar.h"
#include "photoview/transbutton.h"

struct MvPlayControls {
  TransLabel* elapsed = nullptr;
  TransLabel* total = nullptr;
  TransLabel* speakerLeft = nullptr;
  TransLabel* speakerRight = nullptr;
  TransSeekBar* bar = nullptr;
  TransButton* previous = nullptr;
  TransButton* playPause = nullptr;
  TransButton* next = nullptr;
};

// The page's title over its bar picture: 15-point bold, left, five from
// the bar's left edge. Without the picture the label is `width` wide and
// 22 high.
TransLabel* MvMakeTitleBar(HWND window, uint16_t* pixels, HDC dc, int32_t width, int32_t height,
                           UiBitmap* bar, const WCHAR* text);

// The controls made in the order above (the caller owns and deletes
// them); `picture` looks a kit picture up by its id, the bar reports to
// `listener`.
MvPlayControls MvMakePlayControls(HWND window, uint16_t* pixels, HDC dc, int32_t width,
                                  int32_t height, const std::function<UiBitmap*(int32_t)>& picture,
                                  ISeekBarListener* listener);

// The play/pause button shows the pause sign while `pause`, else the
// play sign.
void MvShowPauseLook(TransButton* playPause, bool pause,
                     const std::function<UiBitmap*(int32_t)>& picture);

// The buffer of a window: a memory DC with a 16-bit section of the given
// size selected, text drawn without a background.
struct MvDrawBuffer {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint16_t* pixels = nullptr;
};
// Nothing is made when the buffer is there already; on a failure all of
// it is given up again and false returned.
bool MvMakeDrawBuffer(MvDrawBuffer* buffer, int32_t width, int32_t height);
// Safe on a buffer never made or made in part; every field cleared.
void MvFreeDrawBuffer(MvDrawBuffer* buffer);
