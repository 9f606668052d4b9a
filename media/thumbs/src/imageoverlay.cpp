// Overlay blending and the rectangle blit of the display cache.
#include "media/imageoverlay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/blitter.h"
#include "media/blitterholder.h"

namespace {

constexpr uint32_t kGreyMask = 0x64000000;
constexpr int32_t kResultList[] = {2, 4, 3};
constexpr int32_t kResultCount = 3;

int32_t AbsHeight(int32_t h) { return h < 0 ? -h : h; }

struct Plane {
  uint8_t* base;
  int32_t stride;
};

// Channel blend: d + ((o - d) * w >> 21), the shift arithmetic.
inline int32_t Mix(int32_t d, int32_t o, int32_t w) {
  return d + static_cast<int32_t>((static_cast<int64_t>(o - d) * w) >> 21);
}

uint16_t Mix565(uint16_t d, uint16_t o, int32_t w) {
  int32_t r = Mix((d >> 8) & 0xF8, (o >> 8) & 0xF8, w);
  int32_t g = Mix((d >> 3) & 0xFC, (o >> 3) & 0xFC, w);
  int32_t b = Mix((d & 0x1F) << 3, (o & 0x1F) << 3, w);
  return static_cast<uint16_t>(((r << 8) & 0xF800) | ((g << 3) & 0x7E0) | (b >> 3));
}

}  // namespace

int32_t ImageFormatGeometry(uint32_t code, ImageGeometry* out) {
  if (!out) return 2;
  *out = ImageGeometry{1, 8, 1, 1};
  uint32_t family = code >> 28;
  if (family == 1) {
    uint32_t depth = (code >> 24) & 0xF;
    if (depth < 4 || depth > 7) return 3;
    out->bitsPerSample = static_cast<int32_t>(depth - 3) * 8;
    return 0;
  }
  if (family == 6) return 0;
  if (code == 0x70000002) {
    *out = ImageGeometry{3, 8, 2, 2};
    return 0;
  }
  if (family != 5) return 3;
  uint32_t c = code & ~0x3000u;
  switch (c) {
    case 0x50000000:
    case 0x50000200:
    case 0x50000400:
    case 0x50000600: out->bitsPerSample = 24; return 0;
    case 0x50000800:
    case 0x50000A00: *out = ImageGeometry{3, 8, 1, 1}; return 0;
    case 0x50000801:
    case 0x50000A01: *out = ImageGeometry{3, 8, 1, 2}; return 0;
    case 0x50000810:
    case 0x50000A10: *out = ImageGeometry{3, 8, 2, 1}; return 0;
    case 0x50000811:
    case 0x50000A11: *out = ImageGeometry{3, 8, 2, 2}; return 0;
    default: break;
  }
  if ((c & 0xFFFFF0FF) == 0x50000010 && ((c >> 8) & 0xF) <= 7) {
    out->bitsPerSample = 16;
    return 0;
  }
  return 3;
}

bool RectFitsImage(const int32_t rect[4], int32_t width, int32_t height) {
  if (!rect) return false;
  return rect[2] > rect[0] && rect[0] >= 0 && rect[3] > rect[1] && rect[1] >= 0 &&
         rect[2] <= width && rect[3] <= height;
}

int32_t MapResultCode(int32_t code, const int32_t* allowed, int32_t count) {
  if (code == 0) return 0;
  if (!allowed || count <= 0) return code;
  for (int32_t i = 0; i < count; ++i) {
    if (allowed[i] == code) return code;
  }
  return allowed[0];
}

int32_t ImageBlendOverlay(ImageBuffer* destination, const ImageBuffer* overlay,
                          const int32_t* position, const ImageBuffer* mask,
                          const int32_t* maskPosition, int32_t strength) {
  if (!destination || !overlay) return 2;
  if (mask && mask->format != kGreyMask) return 3;
  if (destination->width <= 0 || destination->height == 0 || overlay->width <= 0 ||
      overlay->height == 0)
    return 3;
  if (mask && (mask->width <= 0 || mask->height == 0)) return 3;
  int32_t bytes = 0;
  switch (destination->format) {
    case 0x15000454:
    case 0x15001454: bytes = 2; break;
    case 0x16000777:
    case 0x16001777: bytes = 3; break;
    default: return 3;
  }
  // The overlay is read in the destination's layout: any other layout
  // would be misread, and a narrower one read past its rows.
  if (overlay->format != destination->format) return 3;
  if (!destination->planes[0] || !overlay->planes[0] || (mask && !mask->planes[0])) return 2;

  strength = std::clamp(strength, 0, 100);
  int32_t ox = position ? position[0] : 0, oy = position ? position[1] : 0;
  int32_t mx = maskPosition ? maskPosition[0] : 0, my = maskPosition ? maskPosition[1] : 0;
  int32_t dh = AbsHeight(destination->height), oh = AbsHeight(overlay->height);

  // Every picture bounds the rectangle from its own position, so no
  // overlay or mask pixel outside its picture is read.
  int32_t left = std::max(0, ox), top = std::max(0, oy);
  int32_t right = std::min(destination->width, ox + overlay->width);
  int32_t bottom = std::min(dh, oy + oh);
  if (mask) {
    left = std::max(left, mx);
    top = std::max(top, my);
    right = std::min(right, mx + mask->width);
    bottom = std::min(bottom, my + AbsHeight(mask->height));
  }
  if (left >= right || top >= bottom || strength == 0) return 0;

  bool flipOverlay = (destination->height < 0) != (overlay->height < 0);
  bool flipMask = mask && ((destination->height < 0) != (mask->height < 0));
  for (int32_t y = top; y < bottom; ++y) {
    int32_t oyRow = (flipOverlay ? top + bottom - 1 - y : y) - oy;
    uint8_t* d = destination->planes[0] + static_cast<intptr_t>(y) * destination->strides[0];
    const uint8_t* o = overlay->planes[0] + static_cast<intptr_t>(oyRow) * overlay->strides[0];
    const uint8_t* m = nullptr;
    if (mask) {
      int32_t myRow = (flipMask ? top + bottom - 1 - y : y) - my;
      m = mask->planes[0] + static_cast<intptr_t>(myRow) * mask->strides[0];
    }
    for (int32_t x = left; x < right; ++x) {
      int32_t w = m ? strength * 81 * (255 - m[x - mx]) : strength * 81 * 256;
      uint8_t* dp = d + static_cast<intptr_t>(x) * bytes;
      const uint8_t* op = o + static_cast<intptr_t>(x - ox) * bytes;
      if (bytes == 2) {
        uint16_t dv, ov;
        std::memcpy(&dv, dp, 2);
        std::memcpy(&ov, op, 2);
        dv = Mix565(dv, ov, w);
        std::memcpy(dp, &dv, 2);
      } else {
        for (int32_t c = 0; c < 3; ++c) dp[c] = static_cast<uint8_t>(Mix(dp[c], op[c], w));
      }
    }
  }
  return 0;
}

namespace {

// The first sample of the rectangle in each plane the format uses.
void RectStarts(const ImageBuffer* image, const ImageGeometry& g, const int32_t rect[4],
                uint8_t* starts[3], int32_t pitches[3]) {
  for (int i = 0; i < 3; ++i) {
    starts[i] = nullptr;
    pitches[i] = image->strides[i];
  }
  int32_t bytes = g.planes == 1 ? g.bitsPerSample / 8 : 1;
  if (image->planes[0])
    starts[0] = image->planes[0] + static_cast<intptr_t>(rect[1]) * image->strides[0] +
                static_cast<intptr_t>(rect[0]) * bytes;
  if (g.planes == 3) {
    for (int i = 1; i < 3; ++i) {
      if (!image->planes[i]) continue;
      starts[i] = image->planes[i] +
                  static_cast<intptr_t>(rect[1] / g.vDivision) * image->strides[i] +
                  static_cast<intptr_t>(rect[0] / g.hDivision);
    }
  }
}

int32_t OrientationWord(int32_t angle, uint32_t mirror) {
  int32_t o = 0;
  if (mirror & 1) o += 2;
  if (mirror & 2) o += 4;
  switch (angle) {
    case 90: o ^= 3; break;
    case 180: o ^= 6; break;
    case 270: o ^= 5; break;
    default: break;
  }
  return o;
}

}  // namespace

int32_t ImageBlitRect(SysCompMgr* manager, const ImageBuffer* source, ImageBuffer* destination,
                      const int32_t* srcRect, const int32_t* dstRect, int32_t angle,
                      uint32_t mirror) {
  if (!source || !destination) return 2;
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return 2;
  if (source->width <= 0 || source->height == 0 || destination->width <= 0 ||
      destination->height == 0)
    return 3;
  ImageGeometry sg, dg;
  if (ImageFormatGeometry(source->format, &sg) != 0 ||
      ImageFormatGeometry(destination->format, &dg) != 0)
    return 3;
  if ((source->height < 0) != (destination->height < 0)) return 2;
  int32_t sh = AbsHeight(source->height), dh = AbsHeight(destination->height);
  int32_t sr[4] = {0, 0, source->width, sh};
  int32_t dr[4] = {0, 0, destination->width, dh};
  if (srcRect) {
    if (!RectFitsImage(srcRect, source->width, sh)) return 2;
    std::memcpy(sr, srcRect, sizeof sr);
  }
  if (dstRect) {
    if (!RectFitsImage(dstRect, destination->width, dh)) return 2;
    std::memcpy(dr, dstRect, sizeof dr);
  }

  BlitImageDesc sd{source->format, sr[2] - sr[0], sr[3] - sr[1], nullptr};
  BlitImageDesc dd{destination->format, dr[2] - dr[0], dr[3] - dr[1], nullptr};
  BlitParams params{};
  params.sampling = 2;
  params.level = 256;
  params.tuning = 0;
  params.orientation = OrientationWord(angle, mirror);

  BlitterHolder* holder = nullptr;
  int32_t rc = BlitterHolderCreate(manager, &holder);
  if (rc == 0) {
    Blitter** slot = nullptr;
    rc = BlitterHolderGet(holder, &slot);
    if (rc == 0) rc = BlitterCreate(&dd, &sd, &params, slot);
    if (rc == 0) {
      uint8_t* dstStarts[3];
      uint8_t* srcStarts[3];
      int32_t dstPitches[3], srcPitches[3];
      RectStarts(destination, dg, dr, dstStarts, dstPitches);
      RectStarts(source, sg, sr, srcStarts, srcPitches);
      rc = BlitterRun(*slot, dstStarts, nullptr, dstPitches, srcStarts, srcPitches);
    }
  }
  BlitterHolderDestroy(holder);
  return MapResultCode(rc, kResultList, kResultCount);
}
