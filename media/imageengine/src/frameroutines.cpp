// Image frame routines: sizes, planes, copies, fitting, thumbnail blits,
// blends and alpha compositing. Blends work a row at a time with integer
// arithmetic; division truncates towards zero as the rules say.
#include "media/frameroutines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ce/bytes.h"
#include "media/imgconvert.h"
#include "media/pixfmt.h"

namespace {

// Lays out image frames in memory and moves pixels between them: whole copies, conversions, fitted
// thumbnails, pattern blends and alpha compositing. Format codes are first classified as packed or
// planar, which settles strides, plane positions and block size. A frame's planes share one block
// that starts at plane 0, so freeing that plane frees them all. Scaling and format changes are
// left to ImgBlitPicture and ImgScaleRect, for which the frame is wrapped in a view; blends work
// on the pixels directly. A negative height marks rows stored bottom-up, and a view made by
// picture_of drops that sign, so callers restore the order themselves.
int32_t rgb_bits(uint32_t code) {
  switch (code) {
    case 0x15000454:
    case 0x15001454: return 16;
    case 0x16000777:
    case 0x16001777:
    case 0x16000555:
    case 0x16001555: return 24;
    case 0x17000777:
    case 0x17001777:
    case 0x37000777:
    case 0x37001777: return 32;
    case 0x44000000: return 8;
    default: return 0;
  }
}

// Planar codes: chroma rows per luma row halved (1) or not (0), chroma
// columns halved likewise, and the size factor in halves.
struct Planar {
  bool halfHeight, halfWidth;
  int32_t halves;  // size = halves × W16 × H16 / 2
};

// Halves of 6, 4 and 3 stand for 3, 2 and 1.5 bytes a pixel: a 16 × 16 area takes 768, 512 or 384
// bytes. *p is left alone when the code is not planar.
bool planar_of(uint32_t code, Planar* p) {
  switch (code) {
    case 0x50000800:
    case 0x50001800: *p = {false, false, 6}; return true;
    case 0x50000801:
    case 0x50001801: *p = {true, false, 4}; return true;
    case 0x50000810:
    case 0x50001810: *p = {false, true, 4}; return true;
    case 0x50000811:
    case 0x50001811:
    case 0x64000000:
    case 0x64001000: *p = {true, true, 3}; return true;
    default: return false;
  }
}

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 15 bytes and take 16. The product
// is 64-bit so that a wide row does not overflow before the division.
int32_t row_stride(int32_t width, int32_t bits) {
  return static_cast<int32_t>((static_cast<int64_t>(width) * bits + 31) / 32 * 4);
}

int32_t round16(int32_t v) { return (v + 15) / 16 * 16; }
// Equals half of round16 for positive sizes: 100 gives 56, where round16 gives 112. Chroma planes
// therefore match the rounded luma plane exactly.
int32_t half8(int32_t v) { return (v + 15) / 2 / 8 * 8; }

// The same 4-byte padding as row_stride, for whole bytes per pixel: 5 pixels of 2 bytes take 12.
int32_t packed_stride(int32_t width, int32_t bytesPerPixel) {
  return (width * bytesPerPixel + 3) & ~3;
}

// Describes plane 0 only, with the height made positive.
ImgPicture picture_of(const ImageFrame* f) {
  return ImgPicture{f->format, f->width, std::abs(f->height), f->planes[0], f->strides[0]};
}

// Passes the height on with its sign; FrameConvert uses this view only when neither height is
// negative.
ImgPlaneView plane_view_of(const ImageFrame* f) {
  return ImgPlaneView{PixFmtCodeToId(f->format),
                      {f->planes[0], f->planes[1], f->planes[2]},
                      {f->strides[0], f->strides[1], f->strides[2]},
                      0,
                      0,
                      f->width,
                      f->height};
}

}  // namespace

// 0 stands for every case without a size: empty dimensions, an unknown code, or more bytes than an
// int32_t can count.
int32_t FrameByteSize(uint32_t code, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // The 8-bit code is left out here and is not planar either, so it ends in 0, although
  // FrameAllocPlanes accepts it.
  if (const int32_t bits = rgb_bits(code); bits && bits != 8) {
    const int64_t size = static_cast<int64_t>(row_stride(width, bits)) * height;
    return size > INT32_MAX ? 0 : static_cast<int32_t>(size);
  }
  Planar p{};
  if (!planar_of(code, &p)) return 0;
  // Planar sizes count both sides rounded up to 16: 100 × 50 at 3 halves is 112 × 64 × 3 / 2 =
  // 10752.
  const int64_t area = static_cast<int64_t>(round16(width)) * round16(height);
  const int64_t size = area * p.halves / 2;
  return size > INT32_MAX ? 0 : static_cast<int32_t>(size);
}

// Answers for these two pairs of codes only; others give 0, even some that rgb_bits knows.
int32_t FormatBitsPerPixel(uint32_t code) {
  if (code == 0x15000454 || code == 0x15001454) return 16;
  if (code == 0x16000777 || code == 0x16001777) return 24;
  return 0;
}

// Needs a positive height, so callers with a bottom-up picture pass its absolute value. On failure
// no block is left allocated and planes[0] is not changed.
int32_t FrameAllocPlanes(ImageFrame* f) {
  if (!f || f->width <= 0 || f->height <= 0) return kSysCompFail;
  const int32_t w16 = round16(f->width), h16 = round16(f->height);
  const int32_t wh = half8(f->width), hh = half8(f->height);
  int32_t strides[3] = {0, 0, 0};
  int32_t chromaRows = 0;
  int64_t size = 0;
  bool planar = false, interleaved = false;
  Planar p{};
  if (const int32_t bits = rgb_bits(f->format)) {
    strides[0] = row_stride(f->width, bits);
    size = static_cast<int64_t>(strides[0]) * f->height;
  } else if (planar_of(f->format, &p)) {
    // For 100 × 50 with both chroma sides halved the strides are 112, 56 and 56. Luma takes 112 ×
    // 64 = 7168 bytes and each chroma plane 56 × 32 = 1792, together the 10752 computed from the
    // halves.
    planar = true;
    strides[0] = w16;
    strides[1] = strides[2] = p.halfWidth ? wh : w16;
    chromaRows = p.halfHeight ? hh : h16;
    size = static_cast<int64_t>(w16) * h16 * p.halves / 2;
  } else if (f->format == 0x70000002) {
    // Here both chroma channels share one plane of h16 / 2 rows, their bytes alternating, which is
    // why they have the full luma stride.
    planar = interleaved = true;
    strides[0] = strides[1] = strides[2] = w16;
    chromaRows = h16;
    size = static_cast<int64_t>(w16) * h16 * 3 / 2;
  } else {
    return kSysCompFail;
  }
  // A first stride of 0 means the caller has no layout of its own; all three strides are then
  // filled in.
  if (f->strides[0] == 0) {
    std::copy(strides, strides + 3, f->strides);
  } else {
    // A stride the caller set stays: the block must hold its rows too.
    int64_t need = static_cast<int64_t>(f->strides[0]) * (planar ? h16 : f->height);
    if (interleaved)
      need += static_cast<int64_t>(f->strides[0]) * (h16 / 2);
    else if (planar)
      need += static_cast<int64_t>(chromaRows) * (int64_t{f->strides[1]} + f->strides[2]);
    if (f->strides[0] < 0 || f->strides[1] < 0 || f->strides[2] < 0) return kSysCompFail;
    // The larger of the two sizes, so a narrow stride from the caller never shrinks the block
    // below the standard one.
    size = std::max(size, need);
  }
  if (size <= 0 || size > INT32_MAX) return kSysCompFail;
  auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
  if (!block) return kSysNoMemory;
  f->planes[0] = block;
  // Plane 2 holds the first byte of each chroma pair and plane 1 the second, so both pointers step
  // through the same rows.
  if (interleaved) {
    f->planes[2] = block + static_cast<size_t>(h16) * f->strides[0];
    f->planes[1] = f->planes[2] + 1;
  } else if (planar) {
    // With strides from the caller a chroma stride may be 0; that plane's pointer is then left as
    // it was.
    if (f->strides[1]) f->planes[1] = block + static_cast<size_t>(h16) * f->strides[0];
    if (f->strides[2] && f->planes[1])
      f->planes[2] = f->planes[1] + static_cast<size_t>(chromaRows) * f->strides[1];
  }
  return kSysOk;
}

// Only plane 0 is freed because the others point into its block. The whole frame is zeroed, format
// and size included, so it must be described anew before the next allocation. The ImageFrame
// object itself stays, which suits frames on the stack.
int32_t FrameFreePlanes(ImageFrame* f) {
  if (!f) return kSysBadArg;
  std::free(f->planes[0]);
  std::memset(f, 0, sizeof *f);
  return kSysOk;
}

// For frames made with new, such as those from FrameCopyFrom; it also deletes the object.
void FrameDestroy(ImageFrame* f) {
  if (!f) return;
  FrameFreePlanes(f);
  delete f;
}

void FrameCopyFrom(const ImageFrame* src, ImageFrame** dst, int32_t flip) {
  if (!src || !dst) return;
  // The old target goes first, so *dst must be null or a frame made with new, and must not be the
  // source. If anything fails afterwards, *dst stays null.
  FrameDestroy(*dst);
  *dst = nullptr;
  auto* f = new (std::nothrow) ImageFrame{};
  if (!f) return;
  f->format = src->format;
  f->width = src->width;
  f->height = std::abs(src->height);
  if (FrameAllocPlanes(f) != kSysOk) {
    delete f;
    return;
  }
  const int32_t rows = f->height;
  // The strides may differ, so only the part of a row that both frames have is copied.
  const size_t rowBytes = static_cast<size_t>(std::min(src->strides[0], f->strides[0]));
  // With equal strides and the same row order, padding included, one copy does for all rows.
  if (src->height > 0 && !flip && src->strides[0] == f->strides[0]) {
    std::memcpy(f->planes[0], src->planes[0], static_cast<size_t>(rows) * src->strides[0]);
  } else {
    // Bottom-up or flipped: the source's first stored row becomes the
    // copy's last row. A top-down source of another stride keeps its order.
    const bool reverse = src->height < 0 || flip;
    // Bottom-up and flip do not cancel out: either one or both together reverse the rows once.
    // With 3 rows, source row 0 goes to row 2.
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(f->planes[0] + static_cast<size_t>(reverse ? rows - 1 - y : y) * f->strides[0],
                  src->planes[0] + static_cast<size_t>(y) * src->strides[0], rowBytes);
  }
  *dst = f;
}

// Takes one of three routes: planar pictures are scaled plane by plane, a top-down target is
// blitted into directly, and a bottom-up target goes through a temporary frame.
int32_t FrameConvert(ImageFrame* dst, const ImageFrame* src, int32_t rotation) {
  if (!src || !dst) return kSysBadArg;
  if ((src->planes[1] || dst->planes[1]) && src->height >= 0 && dst->height >= 0) {
    // Planar pictures (the slideshow's 4:2:0) go plane by plane through a
    // scaled rectangle; the single-plane blit below cannot reach chroma.
    if (rotation & 7) return kSysCompFail;
    const ImgPlaneView to = plane_view_of(dst), from = plane_view_of(src);
    const ImgRect whole{0, 0, dst->width, dst->height};
    const ImgRect all{0, 0, src->width, src->height};
    return ImgScaleRect(&to, &whole, &from, &all, &whole, 0);
  }
  const ImgPicture from = picture_of(src);
  if (dst->height >= 0) {
    const ImgPicture to = picture_of(dst);
    return ImgBlitPicture(&to, &from, rotation);
  }
  // The blit writes rows top-down, so a bottom-up target gets its picture from this frame row by
  // row in reverse. With a height of -3, temporary row 0 ends up in target row 2.
  ImageFrame temp{};
  temp.format = dst->format;
  temp.width = dst->width;
  temp.height = -dst->height;
  if (FrameAllocPlanes(&temp) != kSysOk) return kSysNoMemory;
  const ImgPicture to = picture_of(&temp);
  const int32_t st = ImgBlitPicture(&to, &from, rotation);
  if (st == kSysOk) {
    const size_t rowBytes = static_cast<size_t>(std::min(temp.strides[0], dst->strides[0]));
    for (int32_t y = 0; y < temp.height; ++y)
      std::memcpy(dst->planes[0] + static_cast<size_t>(temp.height - 1 - y) * dst->strides[0],
                  temp.planes[0] + static_cast<size_t>(y) * temp.strides[0], rowBytes);
  }
  // Reached after a failed blit as well, so the temporary block is freed on both paths.
  FrameFreePlanes(&temp);
  return st;
}

// The rectangle selects a part of the source, which lands at the target's top left corner without
// scaling.
int32_t FrameCopyToRect(SysCompMgr*, const ImageFrame* src, ImageFrame* dst, const ImgRect* rect) {
  if (!src || !dst || !rect || !src->planes[0] || !dst->planes[0]) return kSysBadArg;
  const ImgRect whole{0, 0, src->width, std::abs(src->height)};
  ImgRect r{};
  // A rectangle beside the picture is nothing to copy, not an error.
  if (!RectIntersect(&r, rect, &whole)) return kSysOk;
  // Both views get the same size, so the blit only converts. A part 100 wide going into a target
  // 64 wide is cut to 64.
  const int32_t w = std::min(r.right - r.left, dst->width);
  const int32_t h = std::min(r.bottom - r.top, std::abs(dst->height));
  if (w <= 0 || h <= 0) return kSysOk;
  const int32_t sb = ImgCodeBytesPerPixel(src->format);
  if (sb == 0) return kSysCompFail;
  ImgPicture from{src->format, w, h,
                  src->planes[0] + static_cast<size_t>(r.top) * src->strides[0] +
                      static_cast<size_t>(r.left) * sb,
                  src->strides[0]};
  ImgPicture to{dst->format, w, h, dst->planes[0], dst->strides[0]};
  return ImgBlitPicture(&to, &from, 0);
}

// Edges are inclusive, so a width is right - left + 1. The rectangle comes in as the picture's
// size and leaves as its place in the box; scale is in thousandths. If either is empty, nothing is
// changed.
void FitRect(const ImgIncRect* box, ImgIncRect* rect, int32_t* scale) {
  if (!box || !rect) return;
  const int64_t bw = box->right - box->left + 1, bh = box->bottom - box->top + 1;
  const int64_t w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
  if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0) return;
  // A picture that fits is centred but never enlarged.
  if (w <= bw && h <= bh) {
    rect->left = static_cast<int32_t>(box->left + (bw - w) / 2);
    rect->right = static_cast<int32_t>(rect->left + w - 1);
    rect->top = static_cast<int32_t>(box->top + (bh - h) / 2);
    rect->bottom = static_cast<int32_t>(rect->top + h - 1);
    if (scale) *scale = 1000;
    return;
  }
  // The smaller factor decides. A 200 × 100 picture in a 100 × 100 box gives sx 500 and sy 1000:
  // the full width is used, the height becomes 50, and the rows run from 25 to 74.
  const int64_t sx = bw * 1000 / w, sy = bh * 1000 / h;
  if (sy >= sx) {
    rect->left = box->left;
    rect->right = box->right;
    // Very flat pictures keep at least one row. For 1000 × 1 in a 100 × 100 box the scaled height
    // is 0, so one row is kept, and the correction below moves it from 50 to 49.
    const int64_t scaled = h * sx / 1000, hh = std::max<int64_t>(1, scaled);
    rect->top = static_cast<int32_t>(box->top + (bh - scaled) / 2);
    if (hh == 1) rect->top = std::max(box->top, rect->top - 1);
    rect->bottom = static_cast<int32_t>(rect->top + hh - 1);
    if (scale) *scale = static_cast<int32_t>(sx);
  } else {
    rect->top = box->top;
    rect->bottom = box->bottom;
    // The same for very narrow pictures, which keep at least one column.
    const int64_t scaled = w * sy / 1000, ww = std::max<int64_t>(1, scaled);
    rect->left = static_cast<int32_t>(box->left + (bw - scaled) / 2);
    if (ww == 1) rect->left = std::max(box->left, rect->left - 1);
    rect->right = static_cast<int32_t>(rect->left + ww - 1);
    if (scale) *scale = static_cast<int32_t>(sy);
  }
}

namespace {

// The thumbnail's size as turned, fitted into the cell.
bool fit_thumb(const ImageFrame* thumb, const ImgIncRect* cell, int32_t rotation, ImgIncRect* out) {
  if (!thumb || !cell || !thumb->planes[0] || thumb->width <= 0 || thumb->height == 0) return false;
  int32_t w = thumb->width, h = std::abs(thumb->height);
  // Rotations 3 and 5 exchange width and height, so the fit must be made with the sides already
  // swapped.
  if (rotation == 3 || rotation == 5) std::swap(w, h);
  *out = ImgIncRect{0, 0, w - 1, h - 1};
  FitRect(cell, out, nullptr);
  return true;
}

}  // namespace

// Scales the whole fitted thumbnail into a buffer of its own and copies only the part inside the
// target, so a cell may hang over the edges.
int32_t ThumbBlitFitted(uint8_t* target, int32_t tw, int32_t th, const ImageFrame* thumb,
                        const ImgIncRect* cell, uint32_t targetCode, int32_t rotation) {
  ImgIncRect fit{};
  if (!target || tw <= 0 || th <= 0 || !fit_thumb(thumb, cell, rotation, &fit)) return kSysBadArg;
  // Entirely outside is a success with nothing drawn, found before any scaling is done.
  if (fit.right < 0 || fit.bottom < 0 || fit.left >= tw || fit.top >= th) return kSysOk;
  const int32_t bpp = ImgCodeBytesPerPixel(targetCode);
  if (bpp == 0) return kSysCompFail;
  const int32_t fw = fit.right - fit.left + 1, fh = fit.bottom - fit.top + 1;
  const int32_t stride = packed_stride(fw, bpp);
  std::vector<uint8_t> scaled(static_cast<size_t>(stride) * fh);
  const ImgPicture to{targetCode, fw, fh, scaled.data(), stride};
  const ImgPicture from = picture_of(thumb);
  if (int32_t st = ImgBlitPicture(&to, &from, rotation)) return st;
  // The target has no stride parameter: its rows must be padded to 4 bytes.
  const int32_t targetStride = packed_stride(tw, bpp);
  // The ends are exclusive from here on. With the fit from -10 to 89 and a target 64 wide, columns
  // 0 to 63 are filled from scaled column 10 onwards.
  const int32_t x0 = std::max(0, fit.left), x1 = std::min(tw, fit.right + 1);
  const int32_t y0 = std::max(0, fit.top), y1 = std::min(th, fit.bottom + 1);
  for (int32_t y = y0; y < y1; ++y)
    std::memcpy(target + static_cast<size_t>(y) * targetStride + static_cast<size_t>(x0) * bpp,
                &scaled[static_cast<size_t>(y - fit.top) * stride +
                        static_cast<size_t>(x0 - fit.left) * bpp],
                static_cast<size_t>(x1 - x0) * bpp);
  return kSysOk;
}

// Returns only the fitted picture, without the cell's border. The caller frees the buffer with
// std::free and must reckon with rows padded to 4 bytes. The sizes are written only on success.
uint8_t* ThumbScaleToBuffer(int32_t* outWidth, int32_t* outHeight, const ImageFrame* thumb,
                            const ImgIncRect* cell, uint32_t code, int32_t rotation) {
  ImgIncRect fit{};
  if (!outWidth || !outHeight || !fit_thumb(thumb, cell, rotation, &fit)) return nullptr;
  const int32_t bpp = ImgCodeBytesPerPixel(code);
  if (bpp == 0) return nullptr;
  const int32_t fw = fit.right - fit.left + 1, fh = fit.bottom - fit.top + 1;
  const int32_t stride = packed_stride(fw, bpp);
  auto* buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride) * fh, 1));
  if (!buffer) return nullptr;
  const ImgPicture to{code, fw, fh, buffer, stride};
  const ImgPicture from = picture_of(thumb);
  if (ImgBlitPicture(&to, &from, rotation) != kSysOk) {
    std::free(buffer);
    return nullptr;
  }
  *outWidth = fw;
  *outHeight = fh;
  return buffer;
}

// ---- blends -----------------------------------------------------------------------

namespace {

// Components in a range up to 255, in the order the pixel stores them; which one is red depends on
// the format, not on the index.
struct Channels {
  int32_t c[3];
};

// Fields are shifted up without filling the low bits, so a full 5-bit field reads as 248 and a
// full 6-bit one as 252. pack16 drops the same bits, so an unchanged pixel survives the round trip
// exactly.
Channels unpack16(const uint8_t* p) {
  const uint32_t w = ce::get_le16(p);
  return {{static_cast<int32_t>((w >> 11) << 3), static_cast<int32_t>(((w >> 5) & 63) << 2),
           static_cast<int32_t>((w & 31) << 3)}};
}

// Writes the low byte first whatever the machine's own byte order, matching get_le16.
void pack16(uint8_t* p, const Channels& v) {
  const uint32_t w = static_cast<uint32_t>(v.c[0] >> 3) << 11 |
                     static_cast<uint32_t>(v.c[1] >> 2) << 5 | static_cast<uint32_t>(v.c[2] >> 3);
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
}

Channels unpack(const uint8_t* p, int32_t bpp) {
  if (bpp == 2) return unpack16(p);
  return {{p[0], p[1], p[2]}};
}

void pack(uint8_t* p, const Channels& v, int32_t bpp) {
  if (bpp == 2) return pack16(p, v);
  for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(v.c[i]);
}

// The mask works inverted: 255 keeps the target, 0 gives nearly all of the pattern. For target 100
// and pattern 200, mask 0 gives 199 and mask 128 gives 149.
int32_t pattern_step(int32_t t, int32_t g, int32_t m) { return t + (g - t) * (255 - m) / 256; }

// A negative factor means no fading. Pattern and mask must have the same size, format and 4-byte
// row padding, since one offset serves both. Pixels that fall outside the target are skipped, so x
// and y may be negative.
void blend(uint8_t* target, int32_t tw, int32_t th, const uint8_t* pattern, const uint8_t* mask,
           int32_t pw, int32_t ph, int32_t x, int32_t y, int32_t bpp, int32_t factor) {
  if (!target || !pattern || !mask) return;
  const int32_t ts = packed_stride(tw, bpp), ps = packed_stride(pw, bpp);
  for (int32_t row = 0; row < ph; ++row) {
    const int32_t ty = y + row;
    if (ty < 0 || ty >= th) continue;
    for (int32_t col = 0; col < pw; ++col) {
      const int32_t tx = x + col;
      if (tx < 0 || tx >= tw) continue;
      uint8_t* t = target + static_cast<size_t>(ty) * ts + static_cast<size_t>(tx) * bpp;
      const size_t at = static_cast<size_t>(row) * ps + static_cast<size_t>(col) * bpp;
      const Channels tv = unpack(t, bpp), g = unpack(pattern + at, bpp), m = unpack(mask + at, bpp);
      Channels out{};
      for (int i = 0; i < 3; ++i) {
        const int32_t full = pattern_step(tv.c[i], g.c[i], m.c[i]);
        // Fading goes part of the way from the target to the blended value: from 100 to 199 with
        // factor 128 adds 99 × 128 / 256 = 49 and gives 149.
        out.c[i] = factor < 0 ? full : tv.c[i] + (full - tv.c[i]) * factor / 256;
      }
      pack(t, out, bpp);
    }
  }
}

}  // namespace

void PatternBlend24(uint8_t* target, int32_t tw, int32_t th, const uint8_t* pattern,
                    const uint8_t* mask, int32_t pw, int32_t ph, int32_t x, int32_t y) {
  blend(target, tw, th, pattern, mask, pw, ph, x, y, 3, -1);
}

void PatternBlend16(uint8_t* target, int32_t tw, int32_t th, const uint8_t* pattern,
                    const uint8_t* mask, int32_t pw, int32_t ph, int32_t x, int32_t y) {
  blend(target, tw, th, pattern, mask, pw, ph, x, y, 2, -1);
}

void PatternBlendFaded(uint8_t* target, int32_t tw, int32_t th, const uint8_t* pattern,
                       const uint8_t* mask, int32_t pw, int32_t ph, int32_t x, int32_t y,
                       int32_t factor, uint32_t code) {
  const int32_t bpp = ImgCodeBytesPerPixel(code);
  if (bpp != 2 && bpp != 3) return;
  // The clamp also keeps a negative factor from reaching blend, where it would switch fading off.
  // Factor 0 leaves the target as it is.
  blend(target, tw, th, pattern, mask, pw, ph, x, y, bpp, std::clamp(factor, 0, 255));
}

// Copies a part of the source onto the target at the given strength. The factor is not clamped
// here, so callers keep it between 0 and 256; 256 copies exactly, while 255 takes 100 towards 200
// only as far as 199.
void FadedCopy(uint8_t* target, int32_t tw, int32_t th, const uint8_t* source, int32_t sw,
               int32_t sh, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t width,
               int32_t height, int32_t factor, uint32_t code) {
  const int32_t bpp = ImgCodeBytesPerPixel(code);
  if (!target || !source || (bpp != 2 && bpp != 3)) return;
  // A negative width or height asks for the source's full size.
  if (width < 0) width = sw;
  if (height < 0) height = sh;
  const int32_t ts = packed_stride(tw, bpp), ss = packed_stride(sw, bpp);
  for (int32_t row = 0; row < height; ++row) {
    const int32_t ty = y + row, syy = sy + row;
    // Source and target are both checked, so a part reaching over either edge is cut there.
    if (ty < 0 || ty >= th || syy < 0 || syy >= sh) continue;
    for (int32_t col = 0; col < width; ++col) {
      const int32_t tx = x + col, sxx = sx + col;
      if (tx < 0 || tx >= tw || sxx < 0 || sxx >= sw) continue;
      uint8_t* t = target + static_cast<size_t>(ty) * ts + static_cast<size_t>(tx) * bpp;
      const uint8_t* s = source + static_cast<size_t>(syy) * ss + static_cast<size_t>(sxx) * bpp;
      if (bpp == 3) {
        for (int i = 0; i < 3; ++i)
          t[i] = static_cast<uint8_t>(t[i] + factor * (s[i] - t[i]) / 256);
        continue;
      }
      // On the 5-6-5 fields themselves.
      const int32_t tw16 = ce::get_le16(t), sw16 = ce::get_le16(s);
      const int32_t shifts[3] = {11, 5, 0}, masks[3] = {31, 63, 31};
      int32_t out = 0;
      for (int i = 0; i < 3; ++i) {
        // Each field is blended in its own small range, so slight differences can vanish: from 10
        // to 11 with factor 128 the step is 128 / 256 = 0.
        const int32_t tc = tw16 >> shifts[i] & masks[i], sc = sw16 >> shifts[i] & masks[i];
        out |= (tc + factor * (sc - tc) / 256) << shifts[i];
      }
      t[0] = static_cast<uint8_t>(out);
      t[1] = static_cast<uint8_t>(out >> 8);
    }
  }
}

// Copies 4 bytes a pixel without looking at dst->format, so the caller must pass a 32-bit target.
int32_t ScaleTo32(const ImageFrame* src, const ImgRect* srcRect, ImageFrame* dst,
                  const ImgRect* dstRect, const ImgRect* clip, int32_t rotation) {
  if (!src || !srcRect || !dst || !dstRect || !src->planes[0] || !dst->planes[0]) return kSysBadArg;
  if (RectIsEmpty(srcRect) || RectIsEmpty(dstRect)) return kSysBadArg;
  if (src->format != 0x37000777 && src->format != 0x37001777) return kSysCompFail;
  const ImgRect srcWhole{0, 0, src->width, std::abs(src->height)};
  const ImgRect dstWhole{0, 0, dst->width, std::abs(dst->height)};
  ImgRect s{}, d{};
  if (!RectIntersect(&s, srcRect, &srcWhole) || !RectIntersect(&d, dstRect, &dstWhole))
    return kSysOk;
  const int32_t dw = RectWidth(dstRect), dh = RectHeight(dstRect);
  // Sized for the whole target rectangle, even the part off the frame, so that clipping does not
  // alter the scale.
  std::vector<uint8_t> scaled(static_cast<size_t>(dw) * dh * 4);
  const ImgPicture from{src->format, RectWidth(&s), RectHeight(&s),
                        src->planes[0] + static_cast<size_t>(s.top) * src->strides[0] + s.left * 4,
                        src->strides[0]};
  // Keeps the low 24 bits of the code and changes only its family: 0x37001777 becomes 0x17001777.
  const ImgPicture to{(src->format & 0xFFFFFF) | 0x17000000u, dw, dh, scaled.data(), dw * 4};
  if (int32_t st = ImgBlitPicture(&to, &from, rotation)) return st;
  ImgRect out = d;
  if (clip && !RectIntersect(&out, &d, clip)) return kSysOk;
  // Offsets into the buffer count from the unclipped rectangle: if it starts at column -20, target
  // column 0 comes from buffer column 20.
  for (int32_t y = out.top; y < out.bottom; ++y)
    std::memcpy(
        dst->planes[0] + static_cast<size_t>(y) * dst->strides[0] + out.left * 4,
        &scaled[(static_cast<size_t>(y - dstRect->top) * dw + (out.left - dstRect->left)) * 4],
        static_cast<size_t>(RectWidth(&out)) * 4);
  return kSysOk;
}

// The low byte of alphaSense says how to read alpha: 255 makes it opacity, any other value
// transparency. Row y of the source is laid over row y of the target as both are stored, without
// scaling.
int32_t AlphaComposite(const ImageFrame* src, ImageFrame* dst, const ImgRect* rect,
                       int32_t alphaSense) {
  if (!src || !dst || !src->planes[0] || !dst->planes[0]) return kSysBadArg;
  if (src->format != 0x37000777 && src->format != 0x37001777) return kSysCompFail;
  const uint32_t family = dst->format >> 24;
  const int32_t bpp = family == 0x15 ? 2 : family == 0x16 ? 3 : 0;
  // Of the 16-bit and 24-bit families only the 5-6-5 and 8-8-8 layouts are handled.
  if (bpp == 0 || (bpp == 2 && (dst->format & 0xFFF) != 0x454) ||
      (bpp == 3 && (dst->format & 0xFFF) != 0x777))
    return kSysCompFail;
  const ImgRect whole{0, 0, std::min(src->width, dst->width),
                      std::min(std::abs(src->height), std::abs(dst->height))};
  ImgRect r = whole;
  if (rect && !RectIntersect(&r, rect, &whole)) return kSysOk;
  const bool alphaFirst = src->format == 0x37000777;
  // In the alpha codes the 0x1000 bit places the alpha byte; their colour
  // bytes come blue first from every producer (the PNG decoder's native
  // 32-bit rows, expanded palettes of blue, green, red, alpha entries), as
  // in 0x16000777. Exchanging by the bit alone showed red as blue.
  const bool swap = (dst->format & 0x1000) != 0;
  const bool opacity = (alphaSense & 0xFF) == 0xFF;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = src->planes[0] + static_cast<size_t>(y) * src->strides[0];
    uint8_t* d = dst->planes[0] + static_cast<size_t>(y) * dst->strides[0];
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint8_t* px = s + 4 * x;
      const int32_t a = alphaFirst ? px[0] : px[3];
      const uint8_t* colour = alphaFirst ? px + 1 : px;
      Channels sc{{colour[0], colour[1], colour[2]}};
      if (swap) std::swap(sc.c[0], sc.c[2]);
      uint8_t* out = d + static_cast<size_t>(x) * bpp;
      Channels dc = bpp == 2 ? Channels{{0, 0, 0}} : unpack(out, 3);
      if (bpp == 2) {
        // The 16-bit word holds the 24-bit layout's first byte in its low field.
        const Channels u = unpack16(out);
        // Mirrored so that both target depths use the same component order; the write below
        // mirrors it back.
        dc = Channels{{u.c[2], u.c[1], u.c[0]}};
      }
      // The alpha values at which the source replaces the target and at which the target stays.
      // They need their own branches because the shift by 8 divides by 256, so an alpha of 255
      // would stop just short of a full copy.
      const int32_t copy = opacity ? 255 : 0, keep = opacity ? 0 : 255;
      Channels v = dc;
      if (a == copy) {
        v = sc;
      } else if (a != keep) {
        // Target 100 and source 200 with opacity 128 give 100 + (12800 >> 8) = 150. The shift
        // rounds negative differences down, where a division would round towards zero, so the two
        // are not interchangeable.
        for (int i = 0; i < 3; ++i)
          v.c[i] = opacity ? dc.c[i] + (((sc.c[i] - dc.c[i]) * a) >> 8)
                           : sc.c[i] + (((dc.c[i] - sc.c[i]) * a) >> 8);
      }
      if (bpp == 2)
        pack16(out, Channels{{v.c[2], v.c[1], v.c[0]}});
      else
        pack(out, v, 3);
    }
  }
  return kSysOk;
}

// Chooses the alphaSense for AlphaComposite from the first pixel alone. An alpha of 0 there is
// taken as transparency, which makes that pixel opaque; anything else, a PNG or GIF source, or a
// missing picture gives 255.
int32_t AlphaSenseFor(const ImageFrame* src, int32_t fromPngOrGif) {
  if (fromPngOrGif || !src || !src->planes[0]) return 255;
  // The alpha byte is at the same place AlphaComposite reads it: first for 0x37000777, otherwise
  // last.
  const uint8_t a = src->format == 0x37000777 ? src->planes[0][0] : src->planes[0][3];
  return a != 0 ? 255 : 0;
}
