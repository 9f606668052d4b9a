// The GIF frame compositor: owns a GIF decoder made by class id, keeps a
// 24-bit canvas of the picture fitted into the caller's box (white at
// first), pastes each frame onto it with its transparency after applying
// the previous frame's disposal (2 fills its rectangle with white, 3 puts
// back the canvas saved before it), and copies the canvas out as 24-bit
// or RGB565 rows. Shrinking happens while decoding: rows and columns not
// shown are dropped, so the canvas never exceeds the fitted size.
//
// Calling order: GifCompCreate, GifCompPrepare (may be repeated),
// GifCompRenderNext once per frame (1 after the last), GifCompDestroy.
// The caller keeps the stream open until destroying the compositor.
// Statuses: 0; 1 no further frame; 2 bad argument or no decoder; 3 an
// unsupported format or palette size; 4 out of memory; or the decoder's.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/sysfile.h"

struct GifFrameCompositor;

// A box or a fitted rectangle: its corner and size.
struct ImgBox {
  int32_t left, top, width, height;
};

// The per-mille factor that fits the picture into the box without
// enlarging it; `fitted` (may be null) gets the centred rectangle.
int32_t ImgFitPerMille(const ImgBox* box, int32_t pictureWidth, int32_t pictureHeight,
                       ImgBox* fitted);

// Makes the compositor with its decoder open at frame 0.
int32_t GifCompCreate(SysCompMgr* manager, SysFile* stream, GifFrameCompositor** out);
// Rewinds to frame 0 with a fresh decoder.
int32_t GifCompReset(GifFrameCompositor* comp);
// `format` is a layout code of ids 1, 2 (24-bit) or 5, 6 (16-bit); a box of
// width or height 0 is the picture's own size; the fitted size is written
// back. Rows of the canvas are stored last row first when bottomUp is set.
int32_t GifCompPrepare(GifFrameCompositor* comp, uint32_t format, int32_t bottomUp, int32_t* width,
                       int32_t* height);
// Composes the next frame and copies the fitted canvas into `dst`.
int32_t GifCompRenderNext(GifFrameCompositor* comp, uint8_t* dst, int32_t dstStride);
int32_t GifCompFrameCount(GifFrameCompositor* comp, int32_t* count);
int32_t GifCompDestroy(GifFrameCompositor* comp);  // null ignored; 0
