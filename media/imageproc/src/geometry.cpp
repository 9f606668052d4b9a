// Same-scale copies of planar 4:2:0 images in the eight orientations, from
// the whole source or a window of it. Each operation runs one plane
// primitive on luma and, at chroma size, on Cb and Cr; the chroma size is
// the luma size rounded up, so odd sizes leave nothing unwritten.
#include <cstddef>

#include "imgkernels.h"

namespace {

// Row and column may be negative, which lets the kernels walk backwards from a last byte or last
// row: Off(-2, 640, -5) is -1285. The row is widened before the multiplication, so a large plane
// does not overflow 32 bits.
inline ptrdiff_t Off(int32_t row, int32_t pitch, int32_t col) {
  return static_cast<ptrdiff_t>(row) * pitch + col;
}

// One plane as bytes: w and h count samples, pitch is the distance between rows in bytes. It
// borrows the image's memory. In Whole the destination's w and h hold the source's size, so only
// its p and pitch mean anything there.
struct Plane {
  uint8_t* p;
  int32_t w, h, pitch;
};

// Plane i (0 luma, 1 Cb, 2 Cr) of an image, sized by `size`'s width and
// height (the kernels size every plane from the source).
Plane PlaneOf(const ImgPlanes* img, int32_t i, const ImgPlanes* size) {
  // A 5 x 3 image with pitch 8 gives a 5 x 3 luma plane and two 3 x 2 chroma planes with pitch 4.
  if (i == 0) return {img->y, size->width, size->height, img->pitch};
  return {i == 1 ? img->u : img->v, (size->width + 1) / 2, (size->height + 1) / 2,
          ImgChromaPitch(img->pitch)};
}

// src_last is the last byte of the first source row, and each row is read leftwards from it.
// Source and destination must not overlap: in place, the right half would read bytes that the left
// half has already replaced.
void PlaneMirrorLR(uint8_t* dst, const uint8_t* src_last, int32_t width, int32_t rows, int32_t dp,
                   int32_t sp) {
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t x = 0; x < width; ++x) dst[Off(r, dp, x)] = src_last[Off(r, sp, -x)];
}

// src_last_row is the first byte of the bottom source row; rows are read upwards while the bytes
// within a row keep their order.
void PlaneFlipTB(uint8_t* dst, const uint8_t* src_last_row, int32_t dp, int32_t sp, int32_t rows,
                 int32_t width) {
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t x = 0; x < width; ++x) dst[Off(r, dp, x)] = src_last_row[Off(-r, sp, x)];
}

// Each source byte to the destination, which moves by byte_step; after a
// row the destination moves by row_step and the source by its pitch.
void PlaneStepCopy(uint8_t* dst, const uint8_t* src, int32_t rows, int32_t bytes,
                   ptrdiff_t row_step, ptrdiff_t byte_step, int32_t sp) {
  // The position is kept as an offset and not as a moving pointer, because after the last row it
  // lies outside the plane, where it is never used for an access.
  ptrdiff_t d = 0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t j = 0; j < bytes; ++j, d += byte_step) dst[d] = src[Off(r, sp, j)];
    d += row_step;
  }
}

// Source row i fills destination column i downwards: (x, y) <- (y, x).
void PlaneTranspose(const Plane& d, const Plane& s, int32_t w, int32_t h) {
  // After h bytes the offset has moved down by pitch * h; the row step takes that back and adds
  // one column. With pitch 4 and h 3 the offsets are 0, 4, 8, then 12 + (1 - 12) = 1, the top of
  // column 1.
  PlaneStepCopy(d.p, s.p, w, h, 1 - static_cast<ptrdiff_t>(d.pitch) * h, d.pitch, s.pitch);
}
// Source row i fills destination column w - 1 - i upwards.
void PlaneAntiTranspose(const Plane& d, const Plane& s, int32_t w, int32_t h) {
  // An empty plane has no last byte, so the start address below would fall before the buffer.
  if (w <= 0 || h <= 0) return;
  PlaneStepCopy(d.p + Off(h - 1, d.pitch, w - 1), s.p, w, h,
                static_cast<ptrdiff_t>(d.pitch) * h - 1, -static_cast<ptrdiff_t>(d.pitch), s.pitch);
}

enum class Kernel { kMirrorLR, kMirrorTB, kRot180, kRot90, kRot270 };

// Runs one kernel over the three planes. All loop bounds come from the source, so the destination
// must already have the resulting size, with width and height swapped for the quarter turns;
// nothing here compares them.
int32_t Whole(ImgPlanes* dst, const ImgPlanes* src, Kernel k) {
  for (int32_t i = 0; i < 3; ++i) {
    const Plane s = PlaneOf(src, i, src);
    const Plane d = PlaneOf(dst, i, src);
    // The start addresses below point at a last row or column, which an empty plane lacks.
    if (s.w <= 0 || s.h <= 0) continue;
    switch (k) {
      case Kernel::kMirrorLR: PlaneMirrorLR(d.p, s.p + s.w - 1, s.w, s.h, d.pitch, s.pitch); break;
      case Kernel::kMirrorTB:
        PlaneFlipTB(d.p, s.p + Off(s.h - 1, s.pitch, 0), d.pitch, s.pitch, s.h, s.w);
        break;
      case Kernel::kRot180:
        ImgPlaneRotate180(d.p, s.p + Off(s.h - 1, s.pitch, s.w - 1), d.pitch, s.pitch, s.h, s.w);
        break;
      case Kernel::kRot90: ImgPlaneRotate90(d.p, s.p, d.pitch, s.pitch, s.w, s.h); break;
      case Kernel::kRot270: ImgPlaneRotate270(d.p, s.p, d.pitch, s.pitch, s.w, s.h); break;
    }
  }
  return 0;
}

// The kernels take their size from the source record, so handing them a record cut down to the
// window is enough to restrict them to it. The window is w x h in source orientation, before any
// turn.
int32_t WindowRun(ImgPlanes* dst, const ImgPlanes* src, int32_t col, int32_t row, int32_t w,
                  int32_t h, Kernel k) {
  ImgPlanes win = ImgWindow(src, col, row, w, h);
  return Whole(dst, &win, k);
}

// Transposing kernels on a window of w rows and h columns at (col, row).
void Transposed(ImgPlanes* dst, const ImgPlanes* src, int32_t col, int32_t row, bool anti) {
  // Height and width are swapped on purpose: a destination 4 wide and 6 high reads a window 6 wide
  // and 4 high.
  const ImgPlanes win = ImgWindow(src, col, row, dst->height, dst->width);
  for (int32_t i = 0; i < 3; ++i) {
    const Plane s = PlaneOf(&win, i, &win);
    // Sized from the destination, unlike in Whole, because the transposing primitives count in
    // destination columns and rows.
    const Plane d = PlaneOf(dst, i, dst);
    anti ? PlaneAntiTranspose(d, s, d.w, d.h) : PlaneTranspose(d, s, d.w, d.h);
  }
}

// A w x h window at (col, row) lies in the source; a start before the
// first column or row counts as leaving it too.
bool Inside(int32_t col, int32_t row, int32_t w, int32_t h, const ImgPlanes* src) {
  return col >= 0 && row >= 0 && col + w <= src->width && row + h <= src->height;
}

// True only for a real turn combined with a real mirror; angle 0 or mode 0 is refused, since the
// combined kernels have no case for it.
bool ModeRow(int32_t angle, int32_t mode) {
  return (angle == 90 || angle == 180 || angle == 270) && mode >= 1 && mode <= 3;
}

}  // namespace

// The result is a view into the source's memory: nothing is copied, and it is valid only as long
// as those planes are.
ImgPlanes ImgWindow(const ImgPlanes* src, int32_t column, int32_t row, int32_t width,
                    int32_t height) {
  const int32_t cp = ImgChromaPitch(src->pitch);
  // Chroma starts at the halved position, rounded down: column 5, row 3 begins at chroma column 2,
  // row 1. With the size rounded up by PlaneOf, a window inside the luma plane also stays inside
  // the chroma planes.
  const ptrdiff_t c = Off(row / 2, cp, column / 2);
  return ImgPlanes::Planar(src->y + Off(row, src->pitch, column), src->u + c, src->v + c, width,
                           height, src->pitch);
}

void ImgPlaneCopyRect(uint8_t* dst, const uint8_t* src, int32_t width, int32_t rows,
                      int32_t dst_pitch, int32_t src_pitch) {
  // ImgCopyPlane takes the source first, for the pointers and for the pitches. Two swapped pitches
  // would still compile, so keep the order in mind when editing.
  ImgCopyPlane(src, dst, width, rows, src_pitch, dst_pitch);
}

// Reversed rows from the bottom up; src is the source's last byte.
void ImgPlaneRotate180(uint8_t* dst, const uint8_t* src, int32_t dst_pitch, int32_t src_pitch,
                       int32_t rows, int32_t width) {
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t x = 0; x < width; ++x) dst[Off(r, dst_pitch, x)] = src[Off(-r, src_pitch, -x)];
}

// Source row i becomes destination column rows - 1 - i, top to bottom.
void ImgPlaneRotate90(uint8_t* dst, const uint8_t* src, int32_t dst_pitch, int32_t src_pitch,
                      int32_t src_width, int32_t src_rows) {
  for (int32_t i = 0; i < src_rows; ++i)
    for (int32_t c = 0; c < src_width; ++c)
      dst[Off(c, dst_pitch, src_rows - 1 - i)] = src[Off(i, src_pitch, c)];
}

// Source row i becomes destination column i, bottom to top.
void ImgPlaneRotate270(uint8_t* dst, const uint8_t* src, int32_t dst_pitch, int32_t src_pitch,
                       int32_t src_width, int32_t src_rows) {
  for (int32_t i = 0; i < src_rows; ++i)
    for (int32_t c = 0; c < src_width; ++c)
      dst[Off(src_width - 1 - c, dst_pitch, i)] = src[Off(i, src_pitch, c)];
}

int32_t ImgYuv420MirrorLR(ImgPlanes* dst, const ImgPlanes* src) {
  return Whole(dst, src, Kernel::kMirrorLR);
}
int32_t ImgYuv420MirrorTB(ImgPlanes* dst, const ImgPlanes* src) {
  return Whole(dst, src, Kernel::kMirrorTB);
}
int32_t ImgYuv420Rotate180(ImgPlanes* dst, const ImgPlanes* src) {
  return Whole(dst, src, Kernel::kRot180);
}
// Writes src->height columns and src->width rows without looking at the destination's size;
// ImgYuv420Rotate is the entry that compares the sizes first.
int32_t ImgYuv420Rotate90(ImgPlanes* dst, const ImgPlanes* src) {
  return Whole(dst, src, Kernel::kRot90);
}
int32_t ImgYuv420Rotate270(ImgPlanes* dst, const ImgPlanes* src) {
  return Whole(dst, src, Kernel::kRot270);
}

int32_t ImgYuv420CropCopy(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect) {
  const int32_t w = dst->width, h = dst->height;
  // The rectangle must lie in the source and have exactly the destination's size; otherwise 1 is
  // returned before anything is written.
  if (!Inside(rect->left, rect->top, w, h, src) || rect->right - rect->left != w ||
      rect->bottom - rect->top != h)
    return 1;
  const ImgPlanes win = ImgWindow(src, rect->left, rect->top, w, h);
  for (int32_t i = 0; i < 3; ++i) {
    const Plane s = PlaneOf(&win, i, &win);
    const Plane d = PlaneOf(dst, i, &win);
    ImgPlaneCopyRect(d.p, s.p, s.w, s.h, d.pitch, s.pitch);
  }
  return 0;
}

int32_t ImgYuv420CopyWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect,
                            int32_t layout) {
  if (layout != IMG_FMT_YUV420) return 7;
  return ImgYuv420CropCopy(dst, src, rect);
}

// Returns 6 for a wrong layout or mode, a code of its own beside the 8 that the request-based
// kernels return.
int32_t ImgYuv420Mirror(ImgPlanes* dst, const ImgPlanes* src, int32_t mode, int32_t layout) {
  if (layout != IMG_FMT_YUV420 || mode < 1 || mode > 3) return 6;
  if (mode == IMG_MIRROR_LR) return ImgYuv420MirrorLR(dst, src);
  if (mode == IMG_MIRROR_TB) return ImgYuv420MirrorTB(dst, src);
  // Mirroring both ways sends (x, y) to (w - 1 - x, h - 1 - y), which is a half turn.
  return ImgYuv420Rotate180(dst, src);
}

int32_t ImgYuv420Rotate(ImgPlanes* dst, const ImgPlanes* src, int32_t angle, int32_t layout) {
  if (layout != IMG_FMT_YUV420 || (angle != 90 && angle != 180 && angle != 270)) return 5;
  // Quarter turns exchange width and height: a 640 x 480 source needs a 480 x 640 destination.
  const bool swap = angle != 180;
  if (dst->width != (swap ? src->height : src->width) ||
      dst->height != (swap ? src->width : src->height))
    return 1;
  if (angle == 90) return ImgYuv420Rotate90(dst, src);
  if (angle == 270) return ImgYuv420Rotate270(dst, src);
  return ImgYuv420Rotate180(dst, src);
}

// The rectangle is given in the rotated image, so it is mapped back to a source window and only
// that window is turned. Any angle other than 90 or 270 takes the half-turn path.
int32_t ImgYuv420RotateCrop(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect,
                            int32_t angle) {
  const int32_t w = dst->width, h = dst->height;
  // After a clockwise turn, pixel (X, Y) comes from source column Y, row height - 1 - X. For an 8
  // x 6 source and the rectangle 1, 2, 5, 8 the window starts at column 2, row 6 - 5 = 1 and is 6
  // wide and 4 high.
  if (angle == 90)
    return WindowRun(dst, src, rect->top, src->height - rect->right, h, w, Kernel::kRot90);
  // Here pixel (X, Y) comes from source column width - 1 - Y, row X, so the rectangle's bottom
  // edge fixes the first column.
  if (angle == 270)
    return WindowRun(dst, src, src->width - rect->bottom, rect->left, h, w, Kernel::kRot270);
  return WindowRun(dst, src, src->width - rect->right, src->height - rect->bottom, w, h,
                   Kernel::kRot180);
}

// The rectangle is in mirrored coordinates, so its right edge fixes the first source column. With
// a source 100 wide, columns 10 to 29 of the result come from source columns 70 to 89, read from
// 89 down.
int32_t ImgYuv420MirrorLRWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect) {
  const int32_t c = src->width - rect->right, r = rect->top;
  if (!Inside(c, r, dst->width, dst->height, src)) return 1;
  return WindowRun(dst, src, c, r, dst->width, dst->height, Kernel::kMirrorLR);
}

int32_t ImgYuv420MirrorTBWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect) {
  const int32_t c = rect->left, r = src->height - rect->bottom;
  if (!Inside(c, r, dst->width, dst->height, src)) return 1;
  return WindowRun(dst, src, c, r, dst->width, dst->height, Kernel::kMirrorTB);
}

int32_t ImgYuv420Rotate180Window(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect) {
  const int32_t c = src->width - rect->right, r = src->height - rect->bottom;
  if (!Inside(c, r, dst->width, dst->height, src)) return 1;
  return WindowRun(dst, src, c, r, dst->width, dst->height, Kernel::kRot180);
}

// A transpose exchanges the axes, so the rectangle's top becomes the source column and its left
// the source row; the bounds check swaps the destination's sizes for the same reason.
int32_t ImgYuv420TransposeWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect) {
  const int32_t c = rect->top, r = rect->left;
  if (!Inside(c, r, dst->height, dst->width, src)) return 1;
  Transposed(dst, src, c, r, false);
  return 0;
}

// Both axes are exchanged and reversed: pixel (X, Y) comes from source column width - 1 - Y, row
// height - 1 - X, which makes the bottom and right edges the window's start.
int32_t ImgYuv420AntiTransposeWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect) {
  const int32_t c = src->width - rect->bottom, r = src->height - rect->right;
  if (!Inside(c, r, dst->height, dst->width, src)) return 1;
  Transposed(dst, src, c, r, true);
  return 0;
}

// A turn followed by a mirror always equals one of the eight orientations, so each pair runs as a
// single pass with no intermediate image.
int32_t ImgYuv420RotateMirror(const ImgTransformRequest* req, const ImgTransformSource* source) {
  if (source->format != IMG_FMT_YUV420 || !ModeRow(req->angle, req->mirror)) return 8;
  ImgPlanes* dst = req->dst;
  const ImgPlanes* src = source->image;
  const ImgRect whole{0, 0, dst->width, dst->height};
  // Mirror modes stay below 4, so each pair has its own code; 90 degrees with a left-right mirror
  // gives 361.
  const int32_t code = req->angle * 4 + req->mirror;
  switch (code) {
    case 90 * 4 + IMG_MIRROR_LR: return ImgYuv420TransposeWindow(dst, src, &whole);
    case 90 * 4 + IMG_MIRROR_TB: return ImgYuv420AntiTransposeWindow(dst, src, &whole);
    case 90 * 4 + IMG_MIRROR_BOTH: return ImgYuv420Rotate270(dst, src);
    case 180 * 4 + IMG_MIRROR_LR: return ImgYuv420MirrorTB(dst, src);
    case 180 * 4 + IMG_MIRROR_TB: return ImgYuv420MirrorLR(dst, src);
    // A half turn and a mirror both ways cancel out, leaving a plain copy.
    case 180 * 4 + IMG_MIRROR_BOTH: return ImgYuv420CropCopy(dst, src, &whole);
    case 270 * 4 + IMG_MIRROR_LR: return ImgYuv420AntiTransposeWindow(dst, src, &whole);
    case 270 * 4 + IMG_MIRROR_TB: return ImgYuv420TransposeWindow(dst, src, &whole);
    // ModeRow has already refused other values, so only 270 degrees mirrored both ways arrives
    // here: 270 + 180 is a turn by 90.
    default: return ImgYuv420Rotate90(dst, src);
  }
}

int32_t ImgYuv420MirrorCrop(const ImgTransformRequest* req, const ImgTransformSource* source) {
  if (source->format != IMG_FMT_YUV420 || req->mirror < 1 || req->mirror > 3) return 8;
  if (req->mirror == IMG_MIRROR_LR)
    return ImgYuv420MirrorLRWindow(req->dst, source->image, req->crop);
  if (req->mirror == IMG_MIRROR_TB)
    return ImgYuv420MirrorTBWindow(req->dst, source->image, req->crop);
  return ImgYuv420Rotate180Window(req->dst, source->image, req->crop);
}

// The same reduction as in ImgYuv420RotateMirror, with the crop rectangle in the coordinates of
// the final, mirrored image. Keep the two tables in step: a pair must map to the same orientation
// in both.
int32_t ImgYuv420RotateMirrorCrop(const ImgTransformRequest* req,
                                  const ImgTransformSource* source) {
  if (source->format != IMG_FMT_YUV420 || !ModeRow(req->angle, req->mirror)) return 8;
  ImgPlanes* dst = req->dst;
  const ImgPlanes* src = source->image;
  const ImgRect* r = req->crop;
  switch (req->angle * 4 + req->mirror) {
    case 90 * 4 + IMG_MIRROR_LR: return ImgYuv420TransposeWindow(dst, src, r);
    case 90 * 4 + IMG_MIRROR_TB: return ImgYuv420AntiTransposeWindow(dst, src, r);
    case 90 * 4 + IMG_MIRROR_BOTH: return ImgYuv420RotateCrop(dst, src, r, 270);
    case 180 * 4 + IMG_MIRROR_LR: return ImgYuv420MirrorTBWindow(dst, src, r);
    case 180 * 4 + IMG_MIRROR_TB: return ImgYuv420MirrorLRWindow(dst, src, r);
    case 180 * 4 + IMG_MIRROR_BOTH: return ImgYuv420CropCopy(dst, src, r);
    case 270 * 4 + IMG_MIRROR_LR: return ImgYuv420AntiTransposeWindow(dst, src, r);
    case 270 * 4 + IMG_MIRROR_TB: return ImgYuv420TransposeWindow(dst, src, r);
    default: return ImgYuv420RotateCrop(dst, src, r, 90);
  }
}
