#include "photoview/pvkit.h"

#include <cstdlib>

#include "media/blitter.h"
#include "media/sys.h"
#include "media/uibitmap.h"

namespace {

WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c + 32) : c; }

bool StartsWithNoCase(const WCHAR* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix)
    if (!*s || Lower(*s) != WCHAR(*prefix)) return false;
  return true;
}

bool EqualNoCase(const WCHAR* s, const char* ascii) {
  for (; *s && *ascii; ++s, ++ascii)
    if (Lower(*s) != WCHAR(*ascii)) return false;
  return !*s && !*ascii;
}

}  // namespace

int32_t IsStreamUrl(const WCHAR* path) {
  if (!path || SysWcsLen(path) <= 7) return 0;
  return StartsWithNoCase(path, "rtsp://") || StartsWithNoCase(path, "http://") ||
                 StartsWithNoCase(path, "file://")
             ? 1
             : 0;
}

int32_t MediaImageKind(const WCHAR* path) {
  if (!path || IsStreamUrl(path)) return 0;
  const WCHAR* dot = SysWcsRChr(path, u'.');
  if (!dot || SysWcsLen(dot) >= 10) return 0;
  if (EqualNoCase(dot, ".gif")) return 1;
  for (const char* e : {".bmp", ".jpg", ".jpeg", ".png", ".wbmp"})
    if (EqualNoCase(dot, e)) return 2;
  return 0;
}

int32_t PvFitRect(const RECT* frame, RECT* content) {
  if (!frame || !content) return 2;
  const int64_t fw = frame->right - frame->left, fh = frame->bottom - frame->top;
  const int64_t cw = content->right - content->left, ch = content->bottom - content->top;
  if (fw <= 0 || fh <= 0 || cw <= 0 || ch <= 0) return 2;
  int64_t w = cw, h = ch;
  if (cw > fw || ch > fh) {
    const int64_t rw = fw * 100000 / cw, rh = fh * 100000 / ch;
    if (rh < rw) {
      h = fh;  // the height limits: it is the frame's exactly
      w = cw * rh / 100000;
    } else {
      w = fw;
      h = ch * rw / 100000;
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
  }
  content->left = LONG(frame->left + (fw - w) / 2);
  content->top = LONG(frame->top + (fh - h) / 2);
  content->right = LONG(content->left + w);
  content->bottom = LONG(content->top + h);
  return 0;
}

ImageBuffer* PvNewImage(uint32_t format, int32_t width, int32_t height) {
  const int32_t bits = ImageFormatBitsPerPixel(format);
  if (bits == 0 || width <= 0 || height <= 0) return nullptr;
  auto* image = static_cast<ImageBuffer*>(std::calloc(1, sizeof(ImageBuffer)));
  if (!image) return nullptr;
  const int32_t stride = (width * (bits / 8) + 3) & ~3;
  image->planes[0] = static_cast<uint8_t*>(std::calloc(size_t(stride), size_t(height)));
  if (!image->planes[0]) {
    std::free(image);
    return nullptr;
  }
  image->format = format, image->width = width, image->height = height;
  image->strides[0] = stride;
  return image;
}

void PvFreeImage(ImageBuffer* image) {
  if (!image) return;
  std::free(image->planes[0]);
  std::free(image);
}

int32_t UiScaleBitmapToFit(const ImageBuffer* source, ImageBuffer** destination, const RECT* target,
                           RECT* result, uint32_t format, const int32_t* size, int32_t flags) {
  if (result) *result = RECT{};
  if (destination) *destination = nullptr;
  if (!source || !destination || !target || !result || !source->planes[0]) return 2;
  int32_t w = size ? size[0] : source->width, h = size ? size[1] : source->height;
  const int32_t tw = target->right - target->left, th = target->bottom - target->top;
  bool turn;
  if (flags & 1)
    turn = (tw > th && h > w) || (th > tw && w > h);
  else
    turn = (flags & 4) || (flags & 2);
  if (turn) std::swap(w, h);
  RECT fitted{0, 0, w, h};
  if (PvFitRect(target, &fitted) != 0) return 2;
  *result = fitted;
  const int32_t dw = (fitted.right - fitted.left) & ~1, dh = (fitted.bottom - fitted.top) & ~1;
  ImageBuffer* out = PvNewImage(format, dw, dh);
  if (!out) return 4;
  int32_t rotation = 0;
  if (turn) rotation = (flags & 2) ? 5 : (flags & 4) ? 3 : (flags & 8) ? 6 : 0;
  BlitParams params{};
  params.sampling = 2;
  params.level = 1;
  params.orientation = rotation;
  const BlitImageDesc dd{format, dw, dh, nullptr};
  const BlitImageDesc sd{source->format, size ? size[0] : source->width,
                         size ? size[1] : source->height, nullptr};
  Blitter* blitter = nullptr;
  int32_t rc = BlitterCreate(&dd, &sd, &params, &blitter);
  if (rc == 0) {
    uint8_t* dp[3] = {out->planes[0], nullptr, nullptr};
    uint8_t* sp[3] = {source->planes[0], source->planes[1], source->planes[2]};
    const int32_t dPitch[3] = {out->strides[0], 0, 0};
    const int32_t sPitch[3] = {source->strides[0], source->strides[1], source->strides[2]};
    rc = BlitterRun(blitter, dp, nullptr, dPitch, sp, sPitch);
    BlitterDestroy(blitter);
  }
  if (rc != 0) {
    PvFreeImage(out);
    *result = RECT{};
    return 3;
  }
  *destination = out;
  return 0;
}

// ---- polygons ---------------------------------------------------------------------------

#include <vector>

void UiDrawPolygon(HDC dc, const int32_t* points, int32_t count, COLORREF pen, COLORREF brush,
                   int32_t penWidth) {
  if (!dc || !points || count <= 0) return;
  std::vector<POINT> corners(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) corners[size_t(i)] = POINT{points[2 * i], points[2 * i + 1]};
  HPEN outline = CreatePen(PS_SOLID, penWidth, pen);
  HBRUSH fill = CreateSolidBrush(brush);
  HGDIOBJ oldPen = SelectObject(dc, outline);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  Polygon(dc, corners.data(), count);
  if (oldPen) SelectObject(dc, oldPen);
  if (oldBrush) SelectObject(dc, oldBrush);
  DeleteObject(outline);
  DeleteObject(fill);
}
