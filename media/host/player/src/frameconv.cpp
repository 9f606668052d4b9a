/*
 * Brings one frame to a wanted size, crop, rotation and format. SetInput notes the caller's frame,
 * SetOutput checks the request and allocates two buffers, and Run converts. MakePlan is the shared
 * rule book: SetOutput uses it to refuse bad requests before anything changes, and Run uses it
 * again for the result's size. 4:2:0 input is handed to ImgTransform straight from the caller's
 * frame, while RGB input goes through separate steps that read `copy` and write `work`. The input
 * frame must therefore stay valid until the result has been used, and Init must come before any
 * other call.
 */
#include "media/frameconv.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "imageproc/imgplanes.h"
#include "imageproc/imgtransform.h"

namespace {

// With both sides capped at 8192, the largest buffer is 4 * 8192 * 8192 = 268,435,456 bytes, so
// the int32_t size arithmetic below can't overflow.
constexpr int32_t kMaxSide = 8192;

// Rows are rounded up to whole 32-bit words: width 5 is 120 bits, (120 + 31) / 32 = 4 with the
// remainder dropped, so 16 bytes, of which 15 are pixels and 1 is padding.
int32_t Rgb24Stride(int32_t width) { return ((width * 24 + 31) / 32) * 4; }
bool Is16(int32_t format) { return format == kFrameRgb565 || format == kFrameRgb565Be; }

// 16-byte aligned block of at least `bytes`; the allocation goes to *block.
uint8_t* AlignedAlloc(uint8_t** block, int32_t bytes) {
  *block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes) + 15));
  // On failure *block is null too, so a later free of it does no harm.
  if (!*block) return nullptr;
  // Adding 15 and clearing the low four bits moves up to the next multiple of 16, at most 15 bytes
  // on, which the extra allocation covers. Only *block may be given to free, not the returned
  // address.
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(*block) + 15) & ~uintptr_t{15});
}

// Only left == -1 means no crop; another negative left counts as a crop and is then refused by
// Crop.
bool HasCrop(const FrameConverter* c) { return c->crop.left != -1; }
int32_t Angle(const FrameFormat& f) { return f.rotation == -1 ? 0 : f.rotation; }

// Width, height and format of the result, and whether any step runs; 1 for
// a format pair without conversion, 2 for a crop outside the frame.
struct Plan {
  int32_t width, height, format;
  bool identity;
};

// Replaces the plan's size with the rectangle's. Right and bottom are exclusive, so they may equal
// the width and height: in a 320-wide frame, left 120 and right 320 give 200 columns. An empty or
// reversed rectangle gets 2 and leaves the plan as it was.
int32_t Crop(const FrameRect& r, int32_t width, int32_t height, Plan* plan) {
  if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.left >= r.right ||
      r.top >= r.bottom)
    return 2;
  plan->width = r.right - r.left;
  plan->height = r.bottom - r.top;
  return 0;
}

// Works out the result without touching pixels. For RGB input its order and conditions must match
// ConvertSteps (resize, crop, format), otherwise the size checked here would differ from the bytes
// produced.
int32_t MakePlan(const FrameConverter* c, Plan* plan) {
  const FrameFormat& in = c->in;
  const FrameFormat& out = c->out;
  plan->format = out.format;
  if (in.format == kFrameYuv420) {
    int32_t angle = Angle(out);
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return kFrameConvUnsupported;
    plan->identity = out.width == in.width && out.height == in.height && angle == 0 &&
                     !HasCrop(c) && out.format == in.format;
    // Nothing to do, so the result will be the input frame itself and its size stands.
    if (plan->identity) {
      plan->width = in.width, plan->height = in.height;
      return 0;
    }
    // The requested size is the one before rotation: 320 x 240 turned by 90 gives a 240 x 320
    // result, and the crop is checked against that turned size.
    bool swap = angle == 90 || angle == 270;
    plan->width = swap ? out.height : out.width;
    plan->height = swap ? out.width : out.height;
    if (HasCrop(c) && Crop(c->crop, plan->width, plan->height, plan) != 0) return 2;
    if (out.format != kFrameYuv420 && !Is16(out.format) && out.format != kFrameRgb24)
      return kFrameConvUnsupported;
    // 4:2:0 output (also the step before 24-bit) needs whole chroma pairs.
    if (!Is16(out.format) && (plan->width % 2 || plan->height % 2)) return 2;
    return 0;
  }
  if (in.format != kFrameRgb24 && !Is16(in.format)) return kFrameConvUnsupported;
  plan->width = in.width, plan->height = in.height;
  bool steps = false;
  if (out.width != in.width || out.height != in.height) {
    plan->width = out.width, plan->height = out.height;
    steps = true;
  }
  // The crop comes after the resize, so its coordinates are in the resized frame.
  if (HasCrop(c) && in.format == kFrameRgb24) {
    if (Crop(c->crop, plan->width, plan->height, plan) != 0) return 2;
    steps = true;
  }
  if (out.format != in.format) {
    bool known = (in.format == kFrameRgb24 && (out.format == kFrameYuv420 || Is16(out.format))) ||
                 (in.format == kFrameRgb565Be && out.format == kFrameRgb24);
    if (!known) return kFrameConvUnsupported;
    // Tested on the size after resize and crop, because that is what Rgb24ToYuv420 walks in 2 x 2
    // blocks.
    if (out.format == kFrameYuv420 && (plan->width % 2 || plan->height % 2)) return 2;
    steps = true;
  } else {
    plan->format = in.format;
  }
  plan->identity = !steps;
  return 0;
}

// ---- RGB steps: each reads `src` (the copy buffer) and writes `dst` ---------

void Resize(const uint8_t* src, uint8_t* dst, FrameFormat* f, int32_t width, int32_t height) {
  int32_t bpp = Is16(f->format) ? 2 : 3;
  int32_t srcStride = bpp == 2 ? f->width * 2 : Rgb24Stride(f->width);
  int32_t dstStride = bpp == 2 ? width * 2 : Rgb24Stride(width);
  // Source pixels per output pixel. Going from 4 rows to 3 gives 1.333, so the rows read are 0, 1
  // and 2; fractions are cut off, not rounded.
  double xf = static_cast<double>(f->width) / width;
  double yf = static_cast<double>(f->height) / height;
  double rowSum = 0;
  for (int32_t j = 0; j < height; ++j, rowSum += yf) {
    int32_t sy = static_cast<int32_t>(rowSum);
    // Guards against the repeated addition drifting up to the source height, which would read past
    // the last row.
    if (sy >= f->height) sy = f->height - 1;
    const uint8_t* s = src + static_cast<size_t>(sy) * srcStride;
    uint8_t* d = dst + static_cast<size_t>(j) * dstStride;
    for (int32_t i = 0; i < width; ++i) {
      int32_t sx = static_cast<int32_t>(i * xf);
      if (sx >= f->width) sx = f->width - 1;
      std::memcpy(d + i * bpp, s + sx * bpp, bpp);
    }
    std::memset(d + width * bpp, 0, dstStride - width * bpp);
  }
  // The record is updated so that the next step works out its strides from the new size.
  f->width = width, f->height = height, f->size = FrameBytes(width, height, f->format);
}

// The rectangle counts rows in stored order. The caller must have checked it against the current
// size, as MakePlan does, since nothing is checked here.
void CropRgb24(const uint8_t* src, uint8_t* dst, FrameFormat* f, const FrameRect& r) {
  int32_t srcStride = Rgb24Stride(f->width);
  int32_t width = r.right - r.left;
  int32_t dstStride = Rgb24Stride(width);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* d = dst + static_cast<size_t>(y - r.top) * dstStride;
    std::memcpy(d, src + static_cast<size_t>(y) * srcStride + r.left * 3, width * 3);
    std::memset(d + width * 3, 0, dstStride - width * 3);
  }
  f->width = width, f->height = r.bottom - r.top,
  f->size = FrameBytes(width, f->height, kFrameRgb24);
}

// Both sides must be even, as each pass fills four Y samples and one U and V pair; MakePlan
// refuses odd sizes.
void Rgb24ToYuv420(const uint8_t* src, uint8_t* dst, const FrameFormat& f) {
  int32_t w = f.width, h = f.height, stride = Rgb24Stride(w);
  uint8_t* yp = dst;
  uint8_t* up = dst + w * h;
  uint8_t* vp = up + w * h / 4;
  for (int32_t y = 0; y < h; y += 2) {
    // Bottom-up source: its last row is the picture's top.
    const uint8_t* rows[2] = {src + static_cast<size_t>(h - 1 - y) * stride,
                              src + static_cast<size_t>(h - 2 - y) * stride};
    for (int32_t x = 0; x < w; x += 2) {
      int32_t sr = 0, sg = 0, sb = 0;
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) {
          const uint8_t* p = rows[dy] + (x + dx) * 3;
          int32_t b = p[0], g = p[1], r = p[2];
          // Integer weights scaled by 256. White gives 220 * 255 = 56100, shifted to 219, plus 16
          // = 235; black gives 16.
          yp[(y + dy) * w + x + dx] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b) >> 8) + 16);
          sr += r, sg += g, sb += b;
        }
      // The sums cover four pixels, so the shift by 10 divides by 4 for the average and by 256 for
      // the weights. Four pure blue pixels give 112 * 1020 >> 10 = 111, plus 128 = 239; greys give
      // 128.
      up[(y / 2) * (w / 2) + x / 2] =
          static_cast<uint8_t>(((112 * sb - 38 * sr - 74 * sg) >> 10) + 128);
      vp[(y / 2) * (w / 2) + x / 2] =
          static_cast<uint8_t>(((112 * sr - 94 * sg - 18 * sb) >> 10) + 128);
    }
  }
}

void Rgb24ToRgb565(const uint8_t* src, uint8_t* dst, const FrameFormat& f, bool bigEndian) {
  int32_t w = f.width, h = f.height, stride = Rgb24Stride(w);
  for (int32_t y = 0; y < h; ++y) {
    // Reads from the last stored row up, turning the bottom-up source into a top-down result.
    const uint8_t* s = src + static_cast<size_t>(h - 1 - y) * stride;
    uint8_t* d = dst + static_cast<size_t>(y) * w * 2;
    for (int32_t x = 0; x < w; ++x) {
      uint8_t b = s[x * 3], g = s[x * 3 + 1], r = s[x * 3 + 2];
      // Keeps the top 5, 6 and 5 bits. Red 64, green 128, blue 255 give 0x4000 | 0x0400 | 0x001F =
      // 0x441F, stored as 1F 44, or 44 1F when big-endian.
      uint16_t pixel = static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
      d[x * 2] = static_cast<uint8_t>(bigEndian ? pixel >> 8 : pixel);
      d[x * 2 + 1] = static_cast<uint8_t>(bigEndian ? pixel : pixel >> 8);
    }
  }
}

// The one pair read little-endian, as the instance delivers it.
void Rgb565ToRgb24(const uint8_t* src, uint8_t* dst, const FrameFormat& f) {
  int32_t w = f.width, h = f.height, stride = Rgb24Stride(w);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * w * 2;
    uint8_t* d = dst + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x) {
      uint16_t word = ce::get_le16(s + x * 2);
      // The cast drops all but the five blue bits. The low bits of each channel stay 0, so 0xFFFF
      // becomes 248, 252, 248 rather than full white.
      d[x * 3] = static_cast<uint8_t>(word << 3);
      d[x * 3 + 1] = static_cast<uint8_t>((word >> 3) & 0xFC);
      d[x * 3 + 2] = static_cast<uint8_t>((word >> 8) & 0xF8);
    }
    std::memset(d + w * 3, 0, stride - w * 3);
  }
}

// Runs the needed steps in turn, with `f` following the frame's current size and format. A 640 x
// 480 24-bit frame wanted as 320 x 240 RGB565 is resized into `work`, moved back to `copy`, then
// converted into `work`.
int32_t ConvertSteps(FrameConverter* c, bool* produced) {
  FrameFormat f = c->in;
  int32_t steps = 0;
  auto next = [&] {
    // The first step reads the input that SetOutput put in `copy`; each later one first needs the
    // previous result moved there. This overwrites the input copy, so call SetOutput again before
    // running the same frame another time.
    if (steps++) std::memcpy(c->copy, c->work, c->workSize);
  };
  if (c->out.width != f.width || c->out.height != f.height) {
    next();
    Resize(c->copy, c->work, &f, c->out.width, c->out.height);
  }
  if (HasCrop(c) && f.format == kFrameRgb24) {
    next();
    CropRgb24(c->copy, c->work, &f, c->crop);
  }
  if (c->out.format != f.format) {
    next();
    if (f.format == kFrameRgb24 && c->out.format == kFrameYuv420)
      Rgb24ToYuv420(c->copy, c->work, f);
    else if (f.format == kFrameRgb24 && Is16(c->out.format))
      Rgb24ToRgb565(c->copy, c->work, f, c->out.format == kFrameRgb565Be);
    else if (f.format == kFrameRgb565Be && c->out.format == kFrameRgb24)
      Rgb565ToRgb24(c->copy, c->work, f);
    else
      return kFrameConvUnsupported;
  }
  *produced = steps > 0;
  return 0;
}

// Scale, rotation, crop and colour happen in one ImgTransform call. `produced` stays false for an
// identity plan, which makes Run return the input.
int32_t ConvertYuv(FrameConverter* c, const Plan& plan, bool* produced) {
  *produced = false;
  if (plan.identity) return 0;
  const FrameFormat& in = c->in;
  int32_t pitch = c->yStride == -1 ? in.width : c->yStride;
  uint8_t* y = const_cast<uint8_t*>(c->input);
  uint8_t* u = y + static_cast<size_t>(in.width) * in.height;
  uint8_t* v = u + static_cast<size_t>(in.width) * in.height / 4;
  ImgPlanes source = ImgPlanes::Planar(y, u, v, in.width, in.height, pitch);
  ImgTransformSource src{&source, IMG_FMT_YUV420};
  ImgRect crop{c->crop.left, c->crop.top, c->crop.right, c->crop.bottom};
  ImgTransformRequest request{nullptr,       c->out.width,    c->out.height,
                              Angle(c->out), IMG_MIRROR_NONE, HasCrop(c) ? &crop : nullptr,
                              IMG_FMT_YUV420};
  int32_t w = plan.width, h = plan.height;
  int32_t status;
  if (Is16(c->out.format)) {
    ImgPlanes dst = ImgPlanes::Packed(c->work, w, h, w);
    request.dst = &dst, request.format = IMG_FMT_RGB565;
    status = ImgTransform(&request, &src);
    // ImgTransform is asked for plain RGB565 in both 16-bit cases, so the big-endian form is made
    // afterwards by swapping each pixel's two bytes in place.
    if (status == 0 && c->out.format == kFrameRgb565Be)
      for (int32_t i = 0; i < w * h; ++i) std::swap(c->work[i * 2], c->work[i * 2 + 1]);
  } else if (c->out.format == kFrameYuv420) {
    uint8_t* wy = c->work;
    ImgPlanes dst = ImgPlanes::Planar(wy, wy + w * h, wy + w * h + w * h / 4, w, h, w);
    request.dst = &dst;
    status = ImgTransform(&request, &src);
  } else {
    // 24-bit output takes two stages: a 4:2:0 picture at the final size, then packed BGR. The
    // 4:2:0 stage is why MakePlan wants even sides here too.
    std::vector<uint8_t> planes(static_cast<size_t>(w) * h * 3 / 2);
    std::vector<uint8_t> packed(static_cast<size_t>(w) * h * 3);
    ImgPlanes dst = ImgPlanes::Planar(planes.data(), planes.data() + w * h,
                                      planes.data() + w * h + w * h / 4, w, h, w);
    request.dst = &dst;
    status = ImgTransform(&request, &src);
    if (status == 0) {
      ImgPlanes bgr = ImgPlanes::Packed(packed.data(), w, h, w);
      ImgLayoutConvert(&bgr, &dst, IMG_CONV_YUV420_TO_BGR24);
      // 24-bit frames stand bottom-up with padded rows.
      int32_t stride = Rgb24Stride(w);
      for (int32_t row = 0; row < h; ++row) {
        uint8_t* d = c->work + static_cast<size_t>(h - 1 - row) * stride;
        std::memcpy(d, packed.data() + static_cast<size_t>(row) * w * 3, w * 3);
        std::memset(d + w * 3, 0, stride - w * 3);
      }
    }
  }
  *produced = status == 0;
  return status;
}

}  // namespace

int32_t FrameBytes(int32_t width, int32_t height, int32_t format) {
  if (width <= 0 || height <= 0) return 0;
  switch (format) {
    case kFrameYuv420: return width * height * 3 / 2;
    case kFrameRgb24: return height * Rgb24Stride(width);
    // These further two-byte codes have a size but no conversion: MakePlan answers
    // kFrameConvUnsupported for them.
    case 2:
    case kFrameRgb565:
    case kFrameRgb565Be:
    case 2048:
    case 4096: return width * height * 2;
    default: return 0;
  }
}

// Overwrites the block pointers without freeing them, so a converter that already holds buffers
// must go through FrameConverterFree first.
void FrameConverterInit(FrameConverter* c) {
  std::memset(c, 0, sizeof(*c));
  c->crop = {-1, -1, -1, -1};
  c->in = {-1, -1, -1, -1, -1};
  c->out = {-1, -1, -1, -1, -1};
  c->yStride = -1;
}

int32_t FrameConverterSetInput(FrameConverter* c, const uint8_t* frame, const FrameFormat* record) {
  if (!c || !frame || !record) return 2;
  c->crop = {-1, -1, -1, -1};
  // Drops the previous request but keeps the buffers. With format -1 MakePlan finds no conversion,
  // so a run before the next SetOutput is refused.
  c->out = {-1, -1, -1, -1, -1};
  c->yStride = -1;
  c->input = frame;
  c->in = *record;
  return 0;
}

int32_t FrameConverterSetOutput(FrameConverter* c, uint8_t* destination, const FrameFormat* record,
                                const FrameRect* crop) {
  if (!c || !record || !c->input) return 2;
  const FrameFormat& in = c->in;
  if (in.width <= 0 || in.height <= 0 || in.width > kMaxSide || in.height > kMaxSide ||
      record->width <= 0 || record->height <= 0 || record->width > kMaxSide ||
      record->height > kMaxSide)
    return 2;
  // The input must hold its whole frame: the steps read all of it.
  int32_t inputBytes = FrameBytes(in.width, in.height, in.format);
  if (in.format == kFrameYuv420 && (in.width % 2 || in.height % 2)) return 2;
  if (inputBytes == 0 || in.size < inputBytes) return 2;
  // The request is tried on a copy, so a refusal with 2 leaves the converter's earlier output and
  // crop as they were.
  FrameConverter probe = *c;
  probe.out = *record;
  probe.crop = crop ? *crop : FrameRect{-1, -1, -1, -1};
  if (crop && crop->left == -1) probe.crop = {-1, -1, -1, -1};
  Plan plan{};
  int32_t status = MakePlan(&probe, &plan);
  // An unsupported format pair is not refused here: its size check is skipped, the call can still
  // answer 0, and Run then reports the 1.
  if (status == 2) return 2;
  if (status == 0 && destination) {
    int32_t bytes = plan.identity ? inputBytes : FrameBytes(plan.width, plan.height, plan.format);
    if (record->size < bytes) return 2;
  }
  c->out = probe.out;
  c->crop = probe.crop;
  c->inputSize = inputBytes;
  int64_t pixels =
      std::max<int64_t>(int64_t{in.width} * in.height, int64_t{record->width} * record->height);
  // Four bytes per pixel of the larger frame hold any step's result, padding included: a 24-bit
  // row one pixel wide takes exactly 4 bytes.
  int32_t workSize = static_cast<int32_t>(4 * pixels);
  // Buffers only grow; a big enough one is reused for the next frame.
  if (!c->work || c->workSize < workSize) {
    std::free(c->workBlock);
    c->work = AlignedAlloc(&c->workBlock, workSize);
    if (!c->work) return kFrameConvNoMemory;
    c->workSize = workSize;
  }
  // `copy` has to take the whole input and also the whole of `work`, which ConvertSteps moves back
  // between steps.
  int32_t copySize = std::max(workSize, inputBytes);
  if (!c->copy || c->copySize < copySize) {
    std::free(c->copyBlock);
    c->copy = AlignedAlloc(&c->copyBlock, copySize);
    if (!c->copy) return kFrameConvNoMemory;
    c->copySize = copySize;
  }
  std::memcpy(c->copy, c->input, inputBytes);
  c->destination = destination;
  return 0;
}

int32_t FrameConverterRun(FrameConverter* c, const uint8_t** result) {
  if (!c || !c->work || !c->input || !result) return kFrameConvNotReady;
  Plan plan{};
  // Planned again from the stored request, which gives the result's size and reports unsupported
  // pairs.
  int32_t status = MakePlan(c, &plan);
  if (status != 0) return status;
  bool produced = false;
  status =
      c->in.format == kFrameYuv420 ? ConvertYuv(c, plan, &produced) : ConvertSteps(c, &produced);
  if (status != 0) return status;
  // Without a destination the result points into `work` or at the caller's input. A result in
  // `work` lasts until the next run, a reallocation in SetOutput or FrameConverterFree.
  const uint8_t* out = produced ? c->work : c->input;
  if (c->destination) {
    int32_t bytes = produced ? FrameBytes(plan.width, plan.height, plan.format) : c->inputSize;
    std::memcpy(c->destination, out, std::min(bytes, c->out.size));
    out = c->destination;
  }
  *result = out;
  return 0;
}

// Frees only the two allocations; the input and destination belong to the caller. Clearing the
// pointers makes a second call harmless and a later Run answer kFrameConvNotReady.
void FrameConverterFree(FrameConverter* c) {
  if (!c) return;
  std::free(c->workBlock);
  std::free(c->copyBlock);
  c->workBlock = c->copyBlock = c->work = c->copy = nullptr;
  c->workSize = c->copySize = 0;
}
