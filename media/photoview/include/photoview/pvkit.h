// The view library's own kit functions: image kinds of paths (kept away
// from the player plug-in), stream URLs, a scaled and optionally turned
// copy of a picture that fits a rectangle, and filled polygons.
#pragma once

#include <cstdint>

#include "ce/wingdi.h"
#include "media/imageframe.h"

using ImageBuffer = ImageFrame;

// 1 for paths longer than 7 characters starting (any case) with "rtsp://",
// "http://" or "file://".
int32_t IsStreamUrl(const WCHAR* path);
// 1 ".gif", 2 ".bmp" ".jpg" ".jpeg" ".png" ".wbmp" (any case); 0 for URLs,
// no extension, an extension of 10 characters or more, anything else.
int32_t MediaImageKind(const WCHAR* path);

// The content rectangle fitted into the frame, aspect kept, centred: a
// larger content is scaled so that its limiting side is the frame's
// exactly (ratio in 1/100000); a smaller one is only centred. 2 for null
// or empty rectangles.
int32_t PvFitRect(const RECT* frame, RECT* content);

// Flags of UiScaleBitmapToFit: 1 turn when the orientations differ, 2, 4
// and 8 turn with rotation codes 5, 3 and 6.
constexpr int32_t kFitAutoTurn = 1;
// A copy of the source in `format` whose width and height (each even) fit
// the target; `result` the fitted rectangle in target coordinates. `size`
// (two int32) overrides the source's size. 0 with *destination the caller's
// (free with PvFreeImage); 2 bad arguments; 3 no blit; 4 no memory.
int32_t UiScaleBitmapToFit(const ImageBuffer* source, ImageBuffer** destination, const RECT* target,
                           RECT* result, uint32_t format, const int32_t* size, int32_t flags);
// One-plane buffers of 16- or 24-bit formats; null for others or no memory.
ImageBuffer* PvNewImage(uint32_t format, int32_t width, int32_t height);
void PvFreeImage(ImageBuffer* image);

// A closed polygon filled with the brush colour and outlined with the pen
// colour (penWidth pixels square); nothing for a null context or points,
// or a count of 0 or less. Points are (x, y) pairs. The platform has no
// pens yet: rows are filled with FillRect, the outline set pixel by pixel.
void UiDrawPolygon(HDC dc, const int32_t* points, int32_t count, COLORREF pen, COLORREF brush,
                   int32_t penWidth);
