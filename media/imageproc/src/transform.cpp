// ImgTransform: validates one request, derives which of resize, rotate,
// mirror, crop and convert it asks for, and hands it to the one kernel
// that does all of them in a pass. Validation establishes every condition
// the kernels rely on, so their results are not examined.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "imgkernels.h"

void* (*ImgHeapAlloc)(size_t) = std::malloc;
void (*ImgHeapFree)(void*) = std::free;

namespace {

enum : uint32_t { kResize = 1, kRotate = 2, kMirror = 4, kCrop = 8, kConvert = 16 };

// Sets `count` bytes (or pixels) of each row in [row0, row1) from column
// col0, each range clipped to the rows and the pitch of the plane, so a
// band that would start above or left of the image writes nothing there.
void Fill(uint8_t* base, int32_t pitch, int32_t rows, int32_t row0, int32_t row1, int32_t col0,
          int32_t col1, int32_t bpp, uint8_t value) {
  if (row0 < 0) row0 = 0;
  if (row1 > rows) row1 = rows;
  if (col0 < 0) col0 = 0;
  if (col1 > pitch) col1 = pitch;
  if (col1 <= col0) return;
  for (int32_t r = row0; r < row1; ++r)
    std::memset(base + (static_cast<ptrdiff_t>(r) * pitch + col0) * bpp, value,
                static_cast<size_t>(col1 - col0) * bpp);
}

// The destination band from the source's unpaired last row, black.
void PaintOddBand(const ImgPlanes* d, int32_t format, int32_t angle) {
  const int32_t w = d->width, h = d->height, p = d->pitch;
  const int32_t cp = ImgChromaPitch(p), ch = (h + 1) / 2;
  if (format == IMG_FMT_RGB565) {
    if (angle == 0) Fill(d->pixels, p, h, h - 2, h, 0, p, 2, 0);
    if (angle == 90) Fill(d->pixels, p, h, 0, h, 0, 2, 2, 0);
    if (angle == 270) Fill(d->pixels, p, h, 0, h, w - 2, p, 2, 0);
    return;
  }
  if (angle == 0) {
    Fill(d->y, p, h, h - 2, h, 0, p, 1, 16);
    for (uint8_t* c : {d->u, d->v}) Fill(c, cp, ch, h / 2 - 1, h / 2, 0, p / 2, 1, 128);
  } else if (angle == 90) {
    Fill(d->y, p, h, 0, h, 0, 2, 1, 16);
    for (uint8_t* c : {d->u, d->v}) Fill(c, cp, ch, 0, h / 2, 0, 1, 1, 128);
  } else if (angle == 270) {
    Fill(d->y, p, h, 0, h, w - 2, p, 1, 16);
    for (uint8_t* c : {d->u, d->v}) Fill(c, cp, ch, 0, h / 2, w / 2 - 1, p / 2, 1, 128);
  }
}

// The source window of a crop with conversion and nothing else.
ImgPlanes CropWindow(const ImgPlanes* src, const ImgRect* rc, const ImgPlanes* dst) {
  return ImgWindow(src, rc->left, rc->top, dst->width, dst->height);
}

int32_t Dispatch(const ImgTransformRequest* req, const ImgTransformSource* source, uint32_t flags,
                 int32_t w, int32_t h) {
  ImgPlanes* dst = req->dst;
  const ImgPlanes* src = source->image;
  const int32_t crop_flag = (flags & kCrop) ? 1 : 0;
  switch (flags) {
    case 0: {
      auto* whole = static_cast<ImgRect*>(ImgHeapAlloc(sizeof(ImgRect)));
      if (!whole) return IMG_ERR_MEMORY;
      *whole = {0, 0, w, h};
      ImgYuv420CopyWindow(dst, src, whole, IMG_FMT_YUV420);
      ImgHeapFree(whole);
      return IMG_OK;
    }
    case kCrop: ImgYuv420CopyWindow(dst, src, req->crop, IMG_FMT_YUV420); return IMG_OK;
    case kMirror: ImgYuv420Mirror(dst, src, req->mirror, IMG_FMT_YUV420); return IMG_OK;
    case kMirror | kCrop: ImgYuv420MirrorCrop(req, source); return IMG_OK;
    case kRotate: ImgYuv420Rotate(dst, src, req->angle, IMG_FMT_YUV420); return IMG_OK;
    case kRotate | kCrop: ImgYuv420RotateCrop(dst, src, req->crop, req->angle); return IMG_OK;
    case kRotate | kMirror: ImgYuv420RotateMirror(req, source); return IMG_OK;
    case kRotate | kMirror | kCrop: ImgYuv420RotateMirrorCrop(req, source); return IMG_OK;
    case kConvert:
    case kConvert | kCrop: {
      const ImgPlanes win = flags & kCrop ? CropWindow(src, req->crop, dst) : *src;
      if (req->format == IMG_FMT_RGB565)
        ImgYuv420ToRgb565(dst, &win);
      else
        ImgYuv420ToYuv422(dst, &win);
      return IMG_OK;
    }
    case kRotate | kConvert:
      ImgYuvRotateConvert(dst, src, req->angle, IMG_FMT_YUV420, req->format);
      return IMG_OK;
    case kRotate | kCrop | kConvert: ImgYuvRotateCropConvert(req, source); return IMG_OK;
    case kResize:
    case kResize | kCrop: ImgYuv420Resize(req, source, crop_flag); return IMG_OK;
    case kResize | kMirror: ImgYuv420ResizeMirror(req, source); return IMG_OK;
    case kResize | kMirror | kCrop: ImgYuv420ResizeMirrorCrop(req, source); return IMG_OK;
    case kResize | kRotate: ImgYuv420ResizeRotate(req, source); return IMG_OK;
    case kResize | kRotate | kCrop: ImgYuv420ResizeRotateCrop(req, source); return IMG_OK;
    case kResize | kRotate | kMirror: ImgYuv420ResizeRotateMirror(req, source); return IMG_OK;
    case kResize | kRotate | kMirror | kCrop:
      ImgYuv420ResizeRotateMirrorCrop(req, source);
      return IMG_OK;
    case kResize | kConvert:
    case kResize | kCrop | kConvert:
      ImgYuvResizeConvert(dst, src, req->crop, req->width, req->height, crop_flag, req->format);
      return IMG_OK;
    default:  // resize and rotate, with or without a crop, converted
      if (req->format == IMG_FMT_RGB565)
        ImgRgb565ResizeRotate(dst, src, req->crop, req->width, req->height, req->angle, crop_flag);
      else
        ImgYuv422ResizeRotate(dst, src, req->crop, req->width, req->height, req->angle, crop_flag);
      return IMG_OK;
  }
}

}  // namespace

int32_t ImgTransform(const ImgTransformRequest* req, const ImgTransformSource* source) {
  if (!req || !source) return IMG_ERR_ARGUMENT;
  if (source->format != IMG_FMT_YUV420) return IMG_ERR_UNSUPPORTED;
  if (req->format < IMG_FMT_RGB565 || req->format > IMG_FMT_YUV422) return IMG_ERR_UNSUPPORTED;
  if (!source->image || !req->dst) return IMG_ERR_ARGUMENT;

  const ImgPlanes* src = source->image;
  uint32_t flags = req->format != IMG_FMT_YUV420 ? uint32_t{kConvert} : 0u;
  int32_t w = src->width, h = src->height;
  if (req->width > 0 && req->height > 0 && (req->width != w || req->height != h))
    flags |= kResize, w = req->width, h = req->height;
  switch (req->angle) {
    case 0: break;
    case 90:
    case 270: flags |= kRotate, std::swap(w, h); break;
    case 180: flags |= kRotate; break;
    default: return IMG_ERR_UNSUPPORTED;
  }
  if (req->mirror < IMG_MIRROR_NONE || req->mirror > IMG_MIRROR_BOTH) return IMG_ERR_UNSUPPORTED;
  if (req->mirror != IMG_MIRROR_NONE) flags |= kMirror;
  const ImgRect* rc = req->crop;
  if (rc && rc->left >= 0 && rc->top >= 0 && rc->right >= 0 && rc->bottom >= 0) {
    if (!(rc->left < w && rc->right <= w && rc->top < h && rc->bottom <= h &&
          rc->left < rc->right && rc->top < rc->bottom))
      return IMG_ERR_ARGUMENT;
    if (rc->right - rc->left < w || rc->bottom - rc->top < h)
      flags |= kCrop, w = rc->right - rc->left, h = rc->bottom - rc->top;
  }
  if (w != req->dst->width || h != req->dst->height) return IMG_ERR_ARGUMENT;
  if ((flags & kMirror) && (flags & kConvert)) return IMG_ERR_UNSUPPORTED;

  const int32_t rc_op = Dispatch(req, source, flags, w, h);
  if (rc_op != IMG_OK) return rc_op;
  if ((src->height & 1) && req->angle != 180) {
    if (req->format == IMG_FMT_YUV422) return IMG_ERR_UNSUPPORTED;
    PaintOddBand(req->dst, req->format, req->angle);
  }
  return IMG_OK;
}
