// The decode and encode sessions over the codec contract.
//
// Lifecycle of a decode session:
//   Opened     [ImgDecOpen]  decoder kept, native format, size and the
//                            global palette copy known
//   Configured [SetProp 3]   converter present or not
//   Decoding   [DecodeFrame] one-row intermediate buffer; reading a frame
//                            record (4869) frees it for the new frame size
//   Closed     [ImgDecClose]
#include "media/imgsession.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "media/blitter.h"
#include "media/blitterholder.h"
#include "media/imgconvert.h"
#include "media/imgtype.h"
#include "media/pixfmt.h"

namespace {

constexpr int32_t kPaletteBytes = 1024;
constexpr int32_t kMaxCandidates = 5;
constexpr int32_t kBandRows = 32;
constexpr int32_t kPlanarOrganisation = 4;
constexpr int32_t kKeptBufferBytes = 32768;  // larger planar buffers go after each call

// The part of a `w` x `h` write of `bits`-bit pixels that a caller's buffer
// of `bytes` bytes, rows `stride` apart, holds: the columns a row (and the
// buffer) has room for, and the rows whose last byte is still inside.
void fit_buffer(int64_t bits, int32_t stride, size_t bytes, int32_t* w, int32_t* h) {
  if (bits <= 0 || stride <= 0) {
    *w = *h = 0;
    return;
  }
  const uint64_t have = bytes;
  const uint64_t room = std::min<uint64_t>(static_cast<uint64_t>(stride), have);
  const int64_t cols = std::min<int64_t>(*w, static_cast<int64_t>(room * 8 / bits));
  const uint64_t rowBytes = static_cast<uint64_t>((bits * cols + 7) / 8);
  const uint64_t rows = cols > 0 && have >= rowBytes ? (have - rowBytes) / stride + 1 : 0;
  *w = static_cast<int32_t>(cols);
  *h = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(std::max(*h, 0)), rows));
}

}  // namespace

struct ImgDecSession {
  SysCompMgr* manager;
  SysPool pool;
  void* codec;
  uint32_t classId;
  int32_t mode;  // 1 decode, 0 encode
  uint32_t requested, native;
  ImgRowConverter* converter;
  ImgAllocator* allocator;
  uint8_t* buffer;  // intermediate rows
  int32_t bufferSize;
  int32_t stride;
  int32_t width, height;            // image
  int32_t frameWidth, frameHeight;  // current frame or output
  int32_t frameSized;               // a frame record set the frame size
  uint8_t* globalPalette;
  uint8_t* localPalette;
  uint8_t alpha;
  uint8_t transparentIndex;
  int32_t transparency;
  int32_t paletteGiven, row0Count, multiPass, buffersReady;
  int32_t fileType;
  uint32_t callerCode, encoderCode;  // encode sessions, by 8194
  // JPEG region mode
  int32_t regionMode;
  int32_t region[4];
  int32_t outW, outH;
  int32_t resampling;
  int32_t rowCursor;  // next row of a converted JPEG picture
  // Planar decoders: the buffer's three planes and strides.
  int32_t planar;
  uint8_t* planes[3];
  int32_t strides[3];
  // A scaled decode's planes, kept when small (kKeptBufferBytes) with the
  // granted rectangle and reduction they were decoded for: the next call
  // granted the same rectangle reuses them while the decoder is as that
  // call left it (keptValid: nothing has steered it since).
  uint8_t* keptBlock;
  int32_t keptCapacity;
  uint8_t* keptPlane[3];
  int32_t keptStride[3];
  int32_t keptGranted[4], keptDecoded[4], keptShift;
  int32_t keptValid;
  // The granted rectangle is one MCU row (its first row alone is granted
  // all of it) for the columns keptColumns: every request of those columns
  // inside its rows is granted it, without asking the decoder.
  int32_t keptOneRow;
  int32_t keptColumns[2];
  // At 1:1 each pixel converts alone: the kept planes' whole band in the
  // requested format (keptRgbFormat; 0 when not converted), whose rows
  // the calls granted that band copy.
  uint8_t* keptRgb;
  int32_t keptRgbCapacity, keptRgbStride;
  uint32_t keptRgbFormat;
};

namespace {

uint32_t sub_type_of(int32_t type) {
  switch (type) {
    case kImgTypeBmp: return kImgSubBmp;
    case kImgTypeJpeg: return kImgSubJpeg;
    case kImgTypeGif: return kImgSubGif;
    case kImgTypePng: return kImgSubPng;
    case kImgTypeWbmp: return kImgSubWbmp;
    default: return 0;
  }
}

int32_t make_session(SysCompMgr* manager, int32_t mode, ImgDecSession** out) {
  SysPool pool = SysCompMgrPool(manager);
  auto* s = static_cast<ImgDecSession*>(SysMemAlloc(pool, sizeof(ImgDecSession)));
  if (!s) return kSysNoMemory;
  std::memset(s, 0, sizeof *s);
  s->manager = manager;
  s->pool = pool;
  s->mode = mode;
  s->alpha = 255;
  if (ImgAllocCreate(pool, &s->allocator) != kSysOk) {
    SysMemFree(pool, s);
    return kSysNoMemory;
  }
  int32_t shared = 0;
  if (SysCompMgrGetProp(manager, kPropCodecOptions, &shared, 4) == kSysOk && shared)
    ImgAllocSetShared(s->allocator);
  *out = s;
  return kSysOk;
}

void drop_buffer(ImgDecSession* s) {
  ImgFree(s->allocator, s->buffer);
  s->buffer = nullptr;
  s->bufferSize = 0;
  s->buffersReady = 0;
  for (auto& p : s->planes) p = nullptr;
}

// A zeroed buffer of at least `bytes`, reused when large enough.
int32_t reserve_buffer(ImgDecSession* s, int64_t bytes) {
  if (bytes <= 0 || bytes > INT32_MAX) return kSysCompFail;
  if (bytes > s->bufferSize) {
    drop_buffer(s);
    s->buffer = static_cast<uint8_t*>(ImgAlloc(s->allocator, static_cast<int32_t>(bytes)));
    if (!s->buffer) return kSysNoMemory;
    s->bufferSize = static_cast<int32_t>(bytes);
  }
  std::memset(s->buffer, 0, static_cast<size_t>(s->bufferSize));
  return kSysOk;
}

// Fills a palette copy from 4097, making it first when absent.
int32_t fetch_palette(ImgDecSession* s, uint8_t*& copy, int32_t bytes) {
  if (!copy) {
    copy = static_cast<uint8_t*>(ImgAlloc(s->allocator, kPaletteBytes));
    if (!copy) return kSysNoMemory;
  }
  std::memset(copy, 0, kPaletteBytes);
  return ImgCodecGetProp(s->codec, kImgPropPalette, copy, std::min(bytes, kPaletteBytes));
}

// Formats the band scaler writes.
bool scaler_serves(uint32_t id) {
  if (id == 2 || id == 15 || id == 19 || id == 20 || id == 21 || id == 29) return true;
  ImgRowConverter* c = nullptr;
  if (ImgConvCreate(2, id, &c) != kSysOk) return false;
  ImgConvDestroy(c);
  return true;
}

void release_codec(ImgDecSession* s) {
  if (s->codec) SysCompUninit(s->codec);
  s->codec = nullptr;
}

}  // namespace

int32_t ImgDecClose(ImgDecSession* s) {
  if (!s) return kSysBadArg;
  release_codec(s);
  ImgConvDestroy(s->converter);
  drop_buffer(s);
  ImgFree(s->allocator, s->keptBlock);
  ImgFree(s->allocator, s->keptRgb);
  ImgFree(s->allocator, s->globalPalette);
  ImgFree(s->allocator, s->localPalette);
  ImgAllocDestroy(s->allocator);
  SysMemFree(s->pool, s);
  return kSysOk;
}

int32_t ImgDecOpen(SysCompMgr* manager, SysFile* stream, uint32_t classId, ImgDecSession** out) {
  if (!manager || !stream || !out) return kSysBadArg;
  *out = nullptr;
  ImgDecSession* s = nullptr;
  if (int32_t st = make_session(manager, 1, &s)) return st;
  auto fail = [&](int32_t st) {
    ImgDecClose(s);
    return st;
  };
  int32_t type = 0;
  const int32_t detected = ImgDetectType(stream, &type, nullptr, nullptr, nullptr);
  s->fileType = detected == kSysOk ? type : 0;
  uint32_t candidates[kMaxCandidates] = {};
  int32_t n = 0;
  if (classId) {
    candidates[n++] = classId;
  } else {
    const uint32_t sub = sub_type_of(s->fileType);
    if (!sub) return fail(kSysCompFail);
    const int32_t st = ImgCodecFind(manager, kTypeImageDecoder | sub, candidates, kMaxCandidates);
    if (st != kSysOk) return fail(st);
    while (n < kMaxCandidates && candidates[n]) ++n;
    if (n == 0) return fail(kSysCompFail);
  }
  int32_t last = kSysCompFail;
  for (int32_t i = 0; i < n && !s->codec; ++i) {
    void* codec = nullptr;
    const int32_t made = SysCompMgrCreateInstance(manager, candidates[i], &codec);
    if (made != kSysOk) return fail(made);
    if (!codec) return fail(kSysCompFail);
    // Each decoder reads from the start of the stream.
    SysFileSeek(stream, 0, 0);
    last = SysCompInit(codec, stream);
    if (last == kSysOk)
      s->codec = codec;
    else
      SysCompUninit(codec);
  }
  if (!s->codec) return fail(last);
  SysCompGetClassId(s->codec, &s->classId);
  int32_t passes = 0;
  if (ImgCodecGetProp(s->codec, kImgPropPasses, &passes, 4) == kSysOk) s->multiPass = 1;
  int32_t native = 0;
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropNativeFormat, &native, 4)) return fail(st);
  s->native = s->requested = static_cast<uint32_t>(native);
  int32_t size[2] = {};
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropSize, size, 8)) return fail(st);
  s->width = size[0], s->height = size[1];
  int32_t paletteSize = 0;
  if (ImgCodecGetProp(s->codec, kImgPropPaletteSize, &paletteSize, 4) == kSysOk &&
      paletteSize > 0) {
    // The copy holds 256 entries whatever the decoder claims.
    const int32_t st = fetch_palette(s, s->globalPalette, paletteSize);
    if (st == kSysNoMemory) return fail(st);
  }
  *out = s;
  return kSysOk;
}

int32_t ImgDecGetProp(ImgDecSession* s, uint32_t id, void* buffer, int32_t size) {
  if (!s || !buffer || size < 4) return kSysBadArg;
  if (id == kImgPropOutFormat) {
    std::memcpy(buffer, &s->requested, 4);
    return kSysOk;
  }
  if (id == kImgPropPalette && s->mode == 1 && (s->localPalette || s->globalPalette)) {
    if (size < kPaletteBytes) return kSysBadArg;
    std::memcpy(buffer, s->localPalette ? s->localPalette : s->globalPalette, kPaletteBytes);
    return kSysOk;
  }
  if (!s->codec) return kSysNotAvailable;
  const int32_t st = ImgCodecGetProp(s->codec, id, buffer, size);
  if (st != kSysOk) return st;
  if (id == kImgPropScreen && size >= static_cast<int32_t>(sizeof(ImgScreenRecord))) {
    ImgScreenRecord screen;
    std::memcpy(&screen, buffer, sizeof screen);
    if (screen.globalTable) fetch_palette(s, s->globalPalette, kPaletteBytes);
  } else if (id == kImgPropFrame && size >= static_cast<int32_t>(sizeof(ImgFrameRecord))) {
    ImgFrameRecord frame;
    std::memcpy(&frame, buffer, sizeof frame);
    s->frameWidth = frame.width;
    s->frameHeight = frame.height;
    s->frameSized = 1;
    drop_buffer(s);
    s->transparency = frame.transparency;
    if (frame.transparency) s->transparentIndex = frame.transparentIndex;
    if (frame.localTable) {
      fetch_palette(s, s->localPalette, kPaletteBytes);
    } else {
      ImgFree(s->allocator, s->localPalette);
      s->localPalette = nullptr;
    }
    // A new frame may bring its own table: hand the palette over again.
    s->paletteGiven = 0;
  }
  return st;
}

int32_t ImgDecSetProp(ImgDecSession* s, uint32_t id, const void* value, int32_t size) {
  if (!s || !value) return kSysBadArg;
  s->keptValid = 0;  // (the decoder may be steered: kept planes are not trusted)
  if (id == kImgPropAlpha) {
    if (size != 1) return kSysBadArg;
    s->alpha = *static_cast<const uint8_t*>(value);
    if (s->converter) ImgConvSetAlphaSense(s->converter, s->alpha);
    return kSysOk;
  }
  if (id == kImgPropOutFormat) {
    if (s->mode == 0) return kSysCompFail;
    if (size < 4) return kSysBadArg;
    uint32_t want;
    std::memcpy(&want, value, 4);
    if (s->classId == kClassJpegDecoder) {
      // The JPEG decoder's planes are scaled and converted in bands; the
      // row converter is not used.
      if (want != s->native && !scaler_serves(want)) return kSysCompFail;
      s->requested = want;
      return kSysOk;
    }
    if (want == s->requested) return kSysOk;
    s->requested = want;
    if (s->codec && ImgCodecSetProp(s->codec, kImgPropNativeFormat, &want, 4) == kSysOk)
      s->native = want;
    ImgConvDestroy(s->converter);
    s->converter = nullptr;
    s->paletteGiven = 0;
    const bool jpegGrey = s->native == 29 && s->classId == kClassJpegDecoder;
    if (s->requested == s->native && !jpegGrey) return kSysOk;
    if (ImgConvCreate(s->native, s->requested, &s->converter) != kSysOk) {
      // The format stays recorded; rows then come in the native format.
      s->converter = nullptr;
      return kSysCompFail;
    }
    if (s->fileType == kImgTypeBmp) {
      ImgConvSetAlphaBlend(s->converter, 0);
    } else {
      ImgConvSetAlphaBlend(s->converter, 1);
      ImgConvSetAlphaSense(s->converter, s->alpha);
    }
    return kSysOk;
  }
  if (id == kImgPropResampling) {
    if (size >= 4) std::memcpy(&s->resampling, value, 4);
    return kSysOk;
  }
  if (id == kImgPropSessionRegion && s->classId == kClassJpegDecoder) {
    s->regionMode = 1;
    if (size != 16) return kSysBadArg;
    std::memcpy(s->region, value, 16);
    const bool odd =
        (s->region[0] & 1) && (s->region[1] & 1) && (s->region[2] & 1) && (s->region[3] & 1);
    return odd ? kSysBadArg : kSysOk;
  }
  if (id == kImgPropRegion && s->classId == kClassJpegDecoder) s->regionMode = 0;
  if (id == kImgPropOutputSize && s->regionMode) {
    if (size != 8) return kSysBadArg;
    std::memcpy(&s->outW, value, 4);
    std::memcpy(&s->outH, static_cast<const uint8_t*>(value) + 4, 4);
    return kSysOk;
  }
  if (id == kImgPropEncoderFormat && s->mode == 0) {
    if (size < 4) return kSysBadArg;
    uint32_t caller;
    std::memcpy(&caller, value, 4);
    s->encoderCode = PixFmtIdToCode(s->native);
    s->callerCode = PixFmtIdToCode(caller);
    if (!s->codec) return kSysNotAvailable;
    return ImgCodecSetProp(s->codec, kImgPropEncoderFormat, &s->native, 4);
  }
  if (!s->codec) return kSysNotAvailable;
  return ImgCodecSetProp(s->codec, id, value, size);
}

namespace {

// A planar decoder's buffer: the region's three planes, one after another,
// of the sizes and strides the decoder gives.
int32_t set_up_planes(ImgDecSession* s) {
  int32_t region[4] = {};
  int32_t sizes[3] = {}, strides[3] = {};
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropRegion, region, 16)) return st;
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropPlaneSizes, sizes, 12)) return st;
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropPlaneStrides, strides, 12)) return st;
  s->frameWidth = region[2] - region[0];
  s->frameHeight = region[3] - region[1];
  int64_t total = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (sizes[i] < 0 || strides[i] < 0) return kSysCompFail;
    total += sizes[i];
  }
  if (s->frameWidth <= 0 || s->frameHeight <= 0) return kSysCompFail;
  if (int32_t st = reserve_buffer(s, total)) return st;
  int64_t at = 0;
  for (int32_t i = 0; i < 3; ++i) {
    s->planes[i] = sizes[i] > 0 ? s->buffer + at : nullptr;
    s->strides[i] = strides[i];
    at += sizes[i];
  }
  s->planar = 1;
  s->buffersReady = 1;
  return kSysOk;
}

// The one-row buffer for the current frame.
int32_t set_up_buffers(ImgDecSession* s) {
  int32_t organisation = 0;
  const int32_t st = ImgCodecGetProp(s->codec, kImgPropOrganisation, &organisation, 4);
  if (st == kSysOk && organisation == kPlanarOrganisation) return set_up_planes(s);
  s->planar = 0;
  if (!s->frameSized) {
    int32_t out[2] = {s->width, s->height};
    if (ImgCodecGetProp(s->codec, kImgPropOutputSize, out, 8) == kSysOk)
      s->frameWidth = out[0], s->frameHeight = out[1];
    else
      s->frameWidth = s->width, s->frameHeight = s->height;
  }
  const int64_t bits = PixFmtBitsPerPixel(s->native);
  const int64_t stride = (bits * s->frameWidth + 31) / 32 * 4;
  if (stride <= 0 || stride > INT32_MAX) return kSysCompFail;
  if (int32_t made = reserve_buffer(s, stride)) return made;
  s->stride = static_cast<int32_t>(stride);
  s->planes[0] = s->buffer;
  s->strides[0] = s->stride;
  s->buffersReady = 1;
  // A decoder that cannot say how it delivers is taken as a row decoder
  // from the next call on.
  return st;
}

// One call of a planar decoder fills the frame; it is converted at once.
int32_t decode_planar(ImgDecSession* s, uint8_t** planes, const int32_t* strides, int32_t* firstRow,
                      int32_t* count) {
  int32_t row = 0;
  int32_t st = ImgCodecDecode(s->codec, s->planes, s->strides, &row, count);
  if (st == kSysOk) {
    if (firstRow) *firstRow = row;
    const int32_t rect[4] = {0, 0, s->frameWidth, s->frameHeight};
    if (ImgConvPlanes(s->converter, planes, strides, s->planes, s->strides, rect) != kSysOk)
      st = kSysCompFail;
  }
  if (s->bufferSize > kKeptBufferBytes) drop_buffer(s);
  s->buffersReady = 0;
  return st;
}

void hand_palette(ImgDecSession* s) {
  const uint8_t* source = s->localPalette ? s->localPalette : s->globalPalette;
  if (!source) return;
  uint8_t palette[kPaletteBytes];
  std::memcpy(palette, source, sizeof palette);
  if (s->transparency) std::memset(palette + 4 * s->transparentIndex, 255, 3);
  ImgConvSetPalette(s->converter, palette);
}

}  // namespace

// ---- JPEG region mode and scaled decoding -----------------------------------------

namespace {

constexpr int32_t kBandBudget = 0x40000;

// Output rows per band: 16 while twice the source bytes of 16 rows fit the
// budget, else halved until the band's source rows (with the filter's
// margin rows and the 4 rows it keeps buffered) fit half of it.
int32_t band_rows(int64_t perRow, double vertical, bool filtered) {
  if (2.0 * static_cast<double>(perRow) * 16 * vertical <= kBandBudget) return 16;
  const double extra = filtered ? 2 + 4 : 0;
  int32_t band = 8;
  while (band > 1 && static_cast<double>(perRow) * (band * vertical + extra) > kBandBudget / 2)
    band /= 2;
  return band;
}

struct Planes {
  uint8_t* block = nullptr;
  uint8_t* plane[3] = {};
  int32_t stride[3] = {};
};

// Decoder planes for the decoded region as it stands (sizes 5380, row
// lengths 5381), in one block from the session's allocator.
int32_t alloc_planes(ImgDecSession* s, Planes* p) {
  int32_t sizes[3] = {}, strides[3] = {};
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropPlaneSizes, sizes, 12)) return st;
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropPlaneStrides, strides, 12)) return st;
  const int64_t total = int64_t{sizes[0]} + sizes[1] + sizes[2];
  if (total <= 0 || total > kImgMaxWorkBytes) return kSysNoMemory;
  ImgFree(s->allocator, p->block);
  p->block = static_cast<uint8_t*>(ImgAlloc(s->allocator, static_cast<int32_t>(total)));
  if (!p->block) return kSysNoMemory;
  std::memset(p->block, 0xFF, static_cast<size_t>(total));
  p->plane[0] = p->block;
  p->plane[1] = sizes[1] ? p->block + sizes[0] : nullptr;
  p->plane[2] = sizes[2] ? p->block + sizes[0] + sizes[1] : nullptr;
  std::memcpy(p->stride, strides, 12);
  return kSysOk;
}

// The decoder back at scale 1 with a small region, as every region
// decode leaves it.
void reset_decoder(ImgDecSession* s) {
  const int32_t small[4] = {0, 0, 16, 16}, size[2] = {16, 16};
  ImgCodecSetProp(s->codec, kImgPropRegion, small, 16);
  ImgCodecSetProp(s->codec, kImgPropOutputSize, size, 8);
}

int32_t ceil_shift(int32_t v, int32_t shift) { return (v + (1 << shift) - 1) >> shift; }

// The decoder's region (image pixels) and its reduced output size.
int32_t set_decoder_rect(ImgDecSession* s, const ImgRect& r, int32_t shift) {
  const int32_t region[4] = {r.left, r.top, r.right, r.bottom};
  if (int32_t st = ImgCodecSetProp(s->codec, kImgPropRegion, region, 16)) return st;
  const int32_t size[2] = {std::max(1, ceil_shift(r.right, shift) - (r.left >> shift)),
                           std::max(1, ceil_shift(r.bottom, shift) - (r.top >> shift))};
  return ImgCodecSetProp(s->codec, kImgPropOutputSize, size, 8);
}

int32_t decode_planes(ImgDecSession* s, Planes* p, ImgRect* decoded) {
  int32_t region[4] = {};
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropRegion, region, 16)) return st;
  *decoded = {region[0], region[1], region[2], region[3]};
  if (int32_t st = alloc_planes(s, p)) return st;
  int32_t first = 0, rows = std::max(1, region[3] - region[1]);
  return ImgCodecDecode(s->codec, p->plane, p->stride, &first, &rows);
}

// The band path's source rows: the decoded rows of the last band, in
// reduced pixels, kept so that the next band decodes only the rows it
// does not share with it (the filter's margin).
struct HeldRows {
  Planes p;
  ImgRect rect{};  // reduced pixels; empty when nothing is held
};

// Makes `held` cover the reduced rows [top, bottom) of the columns asked by
// `imageRect` (image pixels, its rows those same rows at `shift`): rows
// already held are moved to the front of a new block and only the rest
// are decoded behind them.
int32_t decode_band_rows(ImgDecSession* s, HeldRows* held, ImgRect imageRect, int32_t shift,
                         int32_t top, int32_t bottom) {
  int32_t vs = 1;
  PixFmtGeometry(s->native, nullptr, &vs, nullptr, nullptr);
  const ImgRect& h = held->rect;
  const bool sharing = !RectIsEmpty(&h) && h.top <= top && top < h.bottom;
  if (sharing && bottom <= h.bottom) return kSysOk;
  ImgRect ask = imageRect;
  if (sharing) ask.top = h.bottom << shift;
  if (int32_t st = set_decoder_rect(s, ask, shift)) return st;
  int32_t region[4] = {}, sizes[3] = {}, strides[3] = {};
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropRegion, region, 16)) return st;
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropPlaneSizes, sizes, 12)) return st;
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropPlaneStrides, strides, 12)) return st;
  const ImgRect granted{region[0], region[1], region[2], region[3]};
  // Rows from keepTop (aligned to the chroma rows) up to the granted top
  // come from the held block, when it has them in the same layout.
  const int32_t keepTop = sharing ? h.top + (top - h.top) / vs * vs : granted.top;
  int32_t kept = 0;
  if (sharing && granted.left == h.left && granted.right == h.right && granted.top > keepTop &&
      granted.top <= h.bottom && std::memcmp(strides, held->p.stride, 12) == 0)
    kept = granted.top - keepTop;
  else if (sharing && granted.top > keepTop) {
    // Another layout: the whole band afresh.
    ImgFree(s->allocator, held->p.block);
    *held = HeldRows{};
    return decode_band_rows(s, held, imageRect, shift, top, bottom);
  }
  int64_t total = 0, keptBytes[3] = {}, offsets[3] = {};
  for (int32_t i = 0; i < 3; ++i) {
    keptBytes[i] = sizes[i] ? int64_t{kept / (i ? vs : 1)} * strides[i] : 0;
    offsets[i] = total;
    total += keptBytes[i] + sizes[i];
  }
  if (total <= 0 || total > kImgMaxWorkBytes) return kSysNoMemory;
  auto* block = static_cast<uint8_t*>(ImgAlloc(s->allocator, static_cast<int32_t>(total)));
  if (!block) return kSysNoMemory;
  std::memset(block, 0xFF, static_cast<size_t>(total));
  Planes next;
  next.block = block;
  uint8_t* into[3] = {};
  for (int32_t i = 0; i < 3; ++i) {
    if (!sizes[i]) continue;
    next.plane[i] = block + offsets[i];
    next.stride[i] = strides[i];
    if (kept) {
      const int32_t from = (keepTop - h.top) / (i ? vs : 1);
      std::memcpy(next.plane[i], held->p.plane[i] + int64_t{from} * strides[i],
                  static_cast<size_t>(keptBytes[i]));
    }
    into[i] = next.plane[i] + keptBytes[i];
  }
  ImgFree(s->allocator, held->p.block);
  held->p = next;
  held->rect = {granted.left, kept ? keepTop : granted.top, granted.right, granted.bottom};
  int32_t first = 0, rows = std::max(1, granted.bottom - granted.top);
  return ImgCodecDecode(s->codec, into, next.stride, &first, &rows);
}

ImgPlaneView view_of(uint32_t id, uint8_t* const* planes, const int32_t* strides, int32_t x,
                     int32_t y, int32_t w, int32_t h) {
  ImgPlaneView v{};
  v.id = id;
  int32_t count = 1;
  PixFmtGeometry(id, nullptr, nullptr, nullptr, &count);
  for (int32_t i = 0; i < std::min(count, 3); ++i) {
    v.plane[i] = planes[i];
    v.stride[i] = strides[i];
  }
  v.originX = x, v.originY = y, v.width = w, v.height = h;
  return v;
}

// Bytes of native source per pixel, in quarters.
int32_t quarter_bytes(uint32_t id) {
  switch (id) {
    case 15: return 6;
    case 19:
    case 20: return 8;
    case 21:
    case 2: return 12;
    default: return 4;
  }
}

// The largest reduction that leaves at least the pixels the output needs.
int32_t choose_shift(int32_t imageW, int32_t imageH, int32_t regionW, int32_t regionH,
                     int32_t sourceW, int32_t sourceH, int32_t* reducedW, int32_t* reducedH) {
  *reducedW = sourceW, *reducedH = sourceH;
  if (imageW < 16 || imageH < 16 || sourceW <= 0) return 0;
  const double r = static_cast<double>(regionW) / sourceW;
  for (int32_t shift = 3; shift >= 1; --shift)
    if (r == 1.0 / (1 << shift)) {
      *reducedW = regionW, *reducedH = regionH;
      return shift;
    }
  int32_t shift = 0;
  if (r < 0.125)
    shift = 3;
  else if (r < 0.25)
    shift = 2;
  else if (r < 0.5)
    shift = 1;
  *reducedW = ceil_shift(sourceW, shift), *reducedH = ceil_shift(sourceH, shift);
  return shift;
}

// Copies the rows of the decoded planes (whose top-left is the region's)
// into the caller's planes.
void copy_region(uint32_t id, const Planes& p, uint8_t** planes, const int32_t* strides, int32_t w,
                 int32_t h) {
  int32_t hs = 1, vs = 1, count = 1;
  PixFmtGeometry(id, &hs, &vs, nullptr, &count);
  const int32_t bpp = id == 2 ? 3 : 1;
  for (int32_t i = 0; i < std::min(count, 3); ++i) {
    const int32_t pw = i ? (w + hs - 1) / hs : w * bpp, ph = i ? (h + vs - 1) / vs : h;
    for (int32_t y = 0; y < ph; ++y)
      std::memcpy(planes[i] + static_cast<ptrdiff_t>(y) * strides[i],
                  p.plane[i] + static_cast<ptrdiff_t>(y) * p.stride[i], static_cast<size_t>(pw));
  }
}

int32_t region_decode(ImgDecSession* s, uint8_t** planes, const int32_t* strides,
                      const int32_t* region, int32_t outW, int32_t outH, int32_t* rowsOut) {
  const int32_t W = s->width, H = s->height;
  if (outW <= 0 || outH <= 0 || W <= 0 || H <= 0) return kSysBadArg;
  const ImgRect out{std::max(region[0], 0), std::max(region[1], 0), std::min(region[2], outW),
                    std::min(region[3], outH)};
  if (out.right <= out.left || out.bottom <= out.top) return kSysBadArg;
  for (int32_t i = 0; i < 1; ++i)
    if (!planes[i]) return kSysBadArg;
  // 1. The region in image pixels (16.16 ratios).
  const uint64_t rx = (uint64_t(W) << 16) / uint64_t(outW),
                 ry = (uint64_t(H) << 16) / uint64_t(outH);
  ImgRect src{static_cast<int32_t>((rx * out.left) >> 16),
              static_cast<int32_t>((ry * out.top) >> 16),
              static_cast<int32_t>((rx * out.right + 0x8000) >> 16),
              static_cast<int32_t>((ry * out.bottom + 0x8000) >> 16)};
  src.right = std::clamp(src.right, src.left + 1, W);
  src.bottom = std::clamp(src.bottom, src.top + 1, H);
  src.left = std::min(src.left, src.right - 1);
  src.top = std::min(src.top, src.bottom - 1);
  // 2. The caller's progress callback.
  ImgProgress kept{};
  ImgCodecGetProp(s->codec, kImgPropProgress, &kept, sizeof kept);
  // 3. The decoder's reduction.
  int32_t reducedW, reducedH;
  const int32_t shift = choose_shift(W, H, RectWidth(&out), RectHeight(&out), RectWidth(&src),
                                     RectHeight(&src), &reducedW, &reducedH);
  const int32_t imageRW = std::max(1, W >> shift), imageRH = std::max(1, H >> shift);
  int32_t hs = 1, vs = 1;
  PixFmtGeometry(s->requested, &hs, &vs, nullptr, nullptr);
  Planes p;
  int32_t st = kSysOk;
  bool done = false;
  reset_decoder(s);
  // 6. Direct path: the decoder's own reduction gives the output as it is.
  const auto aligned = [&](int32_t v, int32_t unit, int32_t edge) {
    return v % unit == 0 || v == edge;
  };
  if (s->requested == s->native && aligned(src.left, 8 * hs, -1) && aligned(src.top, 8 * vs, -1) &&
      aligned(src.right, 8 * hs, W) && aligned(src.bottom, 8 * vs, H) &&
      reducedW == RectWidth(&out) && reducedH == RectHeight(&out)) {
    ImgRect decoded;
    st = set_decoder_rect(s, src, shift);
    if (st == kSysOk) {
      if (decode_planes(s, &p, &decoded) == kSysOk) {
        copy_region(s->native, p, planes, strides, RectWidth(&out), RectHeight(&out));
        done = true;
      }
      reset_decoder(s);
    }
  }
  // 7-10. Band path: the decoder's reduced rows scaled the rest of the way.
  bool progressOff = false;
  if (st == kSysOk && !done) {
    const ImgRect to{0, 0, outW, outH}, from{0, 0, imageRW, imageRH};
    // Nothing to filter at 1:1.
    const int32_t mode = imageRW == outW && imageRH == outH ? 0 : s->resampling;
    const int64_t perRow = int64_t{imageRW} * quarter_bytes(s->native) / 4;
    const double vertical = static_cast<double>(imageRH) / outH;
    const int32_t band = band_rows(perRow, vertical, mode == 2);
    if (kept.fn && RectHeight(&out) > band) {
      const ImgProgress none{};
      ImgCodecSetProp(s->codec, kImgPropProgress, &none, sizeof none);
      progressOff = true;
    }
    const ImgPlaneView dst = view_of(s->requested, planes, strides, out.left, out.top,
                                     RectWidth(&out), RectHeight(&out));
    // One blit context maps and scales every band.
    ImgScaler* scaler = nullptr;
    st = ImgScalerCreate(s->requested, &to, s->native, &from, mode, &scaler);
    HeldRows held;
    for (int32_t y = out.top; y < out.bottom && st == kSysOk; y += band) {
      const ImgRect run{out.left, y, out.right, std::min(y + band, out.bottom)};
      ImgRect need;
      ImgScalerMapRect(scaler, &run, &need);
      const int32_t margin = mode == 2 ? 1 : 0;
      const ImgRect needImage{std::max(0, (need.left - margin) << shift),
                              std::max(0, (need.top - margin) << shift),
                              std::min(W, (need.right + margin) << shift),
                              std::min(H, (need.bottom + margin) << shift)};
      st = decode_band_rows(s, &held, needImage, shift, needImage.top >> shift,
                            ceil_shift(needImage.bottom, shift));
      if (st != kSysOk) break;
      const ImgRect& decoded = held.rect;
      const ImgPlaneView source = view_of(s->native, held.p.plane, held.p.stride, decoded.left,
                                          decoded.top, RectWidth(&decoded), RectHeight(&decoded));
      st = ImgScalerRun(scaler, &dst, &source, &run);
      if (st == kSysOk && kept.fn) {
        const int32_t answer = kept.fn((run.bottom - out.top) * 100 / RectHeight(&out), kept.user);
        if (answer != 0) st = answer;
      }
    }
    ImgFree(s->allocator, held.p.block);
    ImgScalerDestroy(scaler);
  }
  // 11. Always: the decoder reset, the buffers freed, the callback back.
  reset_decoder(s);
  ImgFree(s->allocator, p.block);
  if (progressOff) ImgCodecSetProp(s->codec, kImgPropProgress, &kept, sizeof kept);
  if (rowsOut) *rowsOut = RectHeight(&out);
  return st;
}

// Whole pictures in a format other than the decoder's, a band of rows
// per call from where the last call ended; and region mode, whose rows
// must all fit the caller's count.
int32_t jpeg_frame(ImgDecSession* s, uint8_t** planes, const int32_t* strides, int32_t* firstRow,
                   int32_t* count) {
  if (s->regionMode) {
    const int32_t height = s->region[3] - s->region[1];
    if (*count < height) return kSysBadArg;
    int32_t rows = 0;
    const int32_t st = region_decode(s, planes, strides, s->region, s->outW, s->outH, &rows);
    *count = rows;
    return st;
  }
  int32_t size[2] = {s->width, s->height};
  ImgCodecGetProp(s->codec, kImgPropOutputSize, size, 8);
  if (s->rowCursor >= size[1]) s->rowCursor = 0;
  const int32_t top = s->rowCursor;
  const int32_t band[4] = {0, top, size[0], std::min(size[1], top + std::max(*count, 0))};
  int32_t rows = 0;
  int32_t st = kSysOk;
  if (band[3] > band[1]) st = region_decode(s, planes, strides, band, size[0], size[1], &rows);
  // Back to the whole picture at the size the caller chose.
  const int32_t image[4] = {0, 0, s->width, s->height};
  ImgCodecSetProp(s->codec, kImgPropRegion, image, 16);
  ImgCodecSetProp(s->codec, kImgPropOutputSize, size, 8);
  if (st == kSysOk) s->rowCursor = top + rows;
  if (firstRow) *firstRow = top;
  *count = st == kSysOk ? rows : 0;
  return st;
}

// At 1:1 into a one-plane format every pixel converts from its own samples
// alone, so the band's rows converted once equal each call's: where the
// call's rows and columns start on the band's chroma pairs (or it takes
// one row, whose chroma row is its own) and the band is small, its rows
// come from the kept converted band. False where this does not serve.
bool copy_unit_rows(ImgDecSession* s, const Planes& p, const ImgRect& band, const ImgRect& src,
                    const ImgRect& dst, int32_t x, int32_t y, int32_t hs, int32_t vs, bool reuse,
                    uint8_t* buffer, int32_t stride, const int32_t fit[2], int32_t* status) {
  const int32_t w = RectWidth(&src), h = RectHeight(&src);
  int32_t planes = 1;
  PixFmtGeometry(s->requested, nullptr, nullptr, nullptr, &planes);
  const int32_t bits = PixFmtBitsPerPixel(s->requested);
  if (RectWidth(&dst) != w || RectHeight(&dst) != h || s->keptBlock != p.block || planes != 1 ||
      bits < 8 || bits % 8 || (x % hs && w > 1) || (y % vs && h > 1))
    return false;
  const int32_t bpp = bits / 8, bandW = RectWidth(&band), bandH = RectHeight(&band);
  const int64_t rowBytes = (int64_t{bandW} * bpp + 3) & ~int64_t{3};
  if (rowBytes * bandH > kKeptBufferBytes) return false;
  if (!reuse || s->keptRgbFormat != s->requested) {
    s->keptRgbFormat = 0;
    const int32_t bytes = static_cast<int32_t>(rowBytes * bandH);
    if (bytes > s->keptRgbCapacity) {
      ImgFree(s->allocator, s->keptRgb);
      s->keptRgb = static_cast<uint8_t*>(ImgAlloc(s->allocator, bytes));
      s->keptRgbCapacity = s->keptRgb ? bytes : 0;
      if (!s->keptRgb) return false;
    }
    s->keptRgbStride = static_cast<int32_t>(rowBytes);
    uint8_t* toPlanes[3] = {s->keptRgb, nullptr, nullptr};
    const int32_t toStrides[3] = {s->keptRgbStride, 0, 0};
    const ImgPlaneView to = view_of(s->requested, toPlanes, toStrides, 0, 0, bandW, bandH);
    const ImgPlaneView from = view_of(s->native, p.plane, p.stride, 0, 0, bandW, bandH);
    const ImgRect all{0, 0, bandW, bandH};
    if (ImgScaleRect(&to, &all, &from, &all, &all, s->resampling) != 0) return false;
    s->keptRgbFormat = s->requested;
  }
  for (int32_t r = 0; r < std::min(h, fit[1]); ++r)
    std::memcpy(buffer + static_cast<ptrdiff_t>(r) * stride,
                s->keptRgb + static_cast<ptrdiff_t>(y + r) * s->keptRgbStride +
                    static_cast<ptrdiff_t>(x) * bpp,
                static_cast<size_t>(std::min(w, fit[0])) * bpp);
  *status = kSysOk;
  return true;
}

}  // namespace

int32_t ImgDecDecodeScaled(ImgDecSession* s, double scale, const ImgRect* source,
                           const ImgRect* destination, uint8_t* buffer, int32_t stride,
                           size_t bytes) {
  if (!s || !source || !destination || !buffer || stride <= 0) return kSysBadArg;
  if (!s->codec || s->mode != 1) return kSysNotAvailable;
  if (!(scale > 0.0) || scale > 1.0) return kSysBadArg;
  // 1. The scale rounded up to a power of two.
  double power = 0.125;
  while (power < scale) power *= 2;
  const int32_t factor = static_cast<int32_t>(1.0 / power + 0.5);
  int32_t shift = 0;
  while ((1 << shift) < factor) ++shift;
  // 2. The source clamped to the picture.
  ImgRect src = *source, dst = *destination;
  if (src.left < 0 || src.top < 0 || src.left >= s->width || src.top >= s->height)
    return kSysBadArg;
  if (src.right > s->width) {
    src.right = s->width;
    dst.right = dst.left + static_cast<int32_t>(std::floor((src.right - src.left) * scale + 0.5));
  }
  if (src.bottom > s->height) {
    src.bottom = s->height;
    dst.bottom = dst.top + static_cast<int32_t>(std::floor((src.bottom - src.top) * scale + 0.5));
  }
  if (RectIsEmpty(&src) || RectIsEmpty(&dst)) return kSysBadArg;
  // What the caller's buffer holds of the destination: nothing is written
  // past it.
  int32_t fit[2] = {RectWidth(&dst), RectHeight(&dst)};
  fit_buffer(PixFmtBitsPerPixel(s->requested), stride, bytes, &fit[0], &fit[1]);
  if (fit[0] <= 0 || fit[1] <= 0) return kSysBadArg;
  // 3. The decoder at scale 1, given the source, then the reduction. A
  // decoder left as the last call left it is at scale 1 already.
  const bool kept = s->keptValid != 0;
  s->keptValid = 0;
  const bool within = kept && s->keptOneRow && shift == s->keptShift &&
                      src.left == s->keptColumns[0] && src.right == s->keptColumns[1] &&
                      src.top >= s->keptGranted[1] && src.bottom <= s->keptGranted[3];
  int32_t granted[4] = {};
  if (within) {
    std::memcpy(granted, s->keptGranted, 16);
  } else {
    if (!kept) reset_decoder(s);
    const int32_t region[4] = {src.left, src.top, src.right, src.bottom};
    if (int32_t st = ImgCodecSetProp(s->codec, kImgPropRegion, region, 16)) return st;
    if (int32_t st = ImgCodecGetProp(s->codec, kImgPropRegion, granted, 16)) return st;
  }
  ImgRect scaled = src;
  RectScale(&scaled, power);
  // The same granted rectangle at the same reduction decodes to the same
  // planes: the kept ones serve, and the decoder needs no reduction.
  const bool reuse = kept && shift == s->keptShift && std::memcmp(granted, s->keptGranted, 16) == 0;
  Planes p;
  ImgRect decoded{};
  if (reuse) {
    p.block = s->keptBlock;
    std::memcpy(p.plane, s->keptPlane, sizeof p.plane);
    std::memcpy(p.stride, s->keptStride, sizeof p.stride);
    decoded = {s->keptDecoded[0], s->keptDecoded[1], s->keptDecoded[2], s->keptDecoded[3]};
  } else {
    // (the region is set again below: the probe leaves nothing behind)
    const int32_t first[4] = {src.left, granted[1], src.right, granted[1] + 1};
    int32_t probe[4] = {};
    s->keptOneRow = granted[3] > granted[1] &&
                    ImgCodecSetProp(s->codec, kImgPropRegion, first, 16) == kSysOk &&
                    ImgCodecGetProp(s->codec, kImgPropRegion, probe, 16) == kSysOk &&
                    std::memcmp(probe, granted, 16) == 0;
    s->keptColumns[0] = src.left, s->keptColumns[1] = src.right;
    if (int32_t st = set_decoder_rect(s, src, shift)) return st;
  }
  // 4. The whole granted rectangle in one call; its status is not looked
  // at: whatever arrived is converted.
  ImgConvDestroy(s->converter);
  s->converter = nullptr;
  int32_t decodeStatus = kSysOk;
  if (!reuse) {
    // (a kept block large enough takes the planes again)
    int32_t sizes[3] = {}, strides[3] = {};
    int64_t total = 0;
    if (ImgCodecGetProp(s->codec, kImgPropPlaneSizes, sizes, 12) == kSysOk &&
        ImgCodecGetProp(s->codec, kImgPropPlaneStrides, strides, 12) == kSysOk)
      total = int64_t{sizes[0]} + sizes[1] + sizes[2];
    if (s->keptBlock && total > 0 && total <= s->keptCapacity) {
      p.block = s->keptBlock;
      std::memset(p.block, 0xFF, static_cast<size_t>(total));
      p.plane[0] = p.block;
      p.plane[1] = sizes[1] ? p.block + sizes[0] : nullptr;
      p.plane[2] = sizes[2] ? p.block + sizes[0] + sizes[1] : nullptr;
      std::memcpy(p.stride, strides, 12);
    } else {
      ImgFree(s->allocator, s->keptBlock);
      s->keptBlock = nullptr;
      s->keptCapacity = 0;
      if (int32_t st = alloc_planes(s, &p)) return st;
      if (total <= kKeptBufferBytes) {
        s->keptBlock = p.block;
        s->keptCapacity = static_cast<int32_t>(total);
      }
    }
    s->keptRgbFormat = 0;
    int32_t now[4] = {};
    ImgCodecGetProp(s->codec, kImgPropRegion, now, 16);
    decoded = {now[0], now[1], now[2], now[3]};
    int32_t first = 0, rows = std::max(1, granted[3] - granted[1]);
    decodeStatus = ImgCodecDecode(s->codec, p.plane, p.stride, &first, &rows);
  }
  // 5. The planes moved to the source's top-left pixel.
  auto at_power = [power](int32_t v) {
    return power == 1.0 ? v : static_cast<int32_t>(std::floor(v * power + 0.5));
  };
  const int32_t x = at_power(src.left - granted[0]), y = at_power(src.top - granted[1]);
  int32_t hs = 1, vs = 1, count = 1;
  PixFmtGeometry(s->native, &hs, &vs, nullptr, &count);
  const int32_t bpp = s->native == 2 ? 3 : 1;
  uint8_t* moved[3] = {p.plane[0] + static_cast<ptrdiff_t>(y) * p.stride[0] + x * bpp, nullptr,
                       nullptr};
  for (int32_t i = 1; i < std::min(count, 3); ++i)
    moved[i] = p.plane[i] + static_cast<ptrdiff_t>(y / vs) * p.stride[i] + x / hs;
  // 6. One conversion onto the caller's rectangle.
  const int32_t availW = RectWidth(&decoded) - x, availH = RectHeight(&decoded) - y;
  int32_t st = kSysCompFail;
  if (availW > 0 && availH > 0 &&
      copy_unit_rows(s, p, decoded, src, dst, x, y, hs, vs, reuse, buffer, stride, fit, &st)) {
    // (the band's converted rows served)
  } else if (availW > 0 && availH > 0) {
    const ImgPlaneView from = view_of(s->native, moved, p.stride, 0, 0, availW, availH);
    const int32_t dstStrides[3] = {stride, 0, 0};
    uint8_t* dstPlanes[3] = {buffer, nullptr, nullptr};
    const ImgPlaneView to = view_of(s->requested, dstPlanes, dstStrides, 0, 0, fit[0], fit[1]);
    const ImgRect fromRect{0, 0, std::max(1, RectWidth(&scaled)), std::max(1, RectHeight(&scaled))};
    const ImgRect toRect{0, 0, RectWidth(&dst), RectHeight(&dst)};
    st = ImgScaleRect(&to, &toRect, &from, &fromRect, &toRect, s->resampling);
    if (st == 2) st = kSysCompFail;
  }
  // 7. Large intermediate buffers are not kept; small ones keep their
  // planes for the next call when the decode delivered them whole and no
  // progress callback would be told of it.
  if (p.block != s->keptBlock) ImgFree(s->allocator, p.block);
  // (a callback can only have come through ImgDecSetProp, which drops them)
  ImgProgress progress{};
  if (!reuse) ImgCodecGetProp(s->codec, kImgPropProgress, &progress, sizeof progress);
  if (reuse && !within) {
    // (the decoder is still at scale 1: its region alone goes back)
    const int32_t small[4] = {0, 0, 16, 16};
    ImgCodecSetProp(s->codec, kImgPropRegion, small, 16);
  } else if (!reuse) {
    reset_decoder(s);
  }
  if (s->keptBlock && p.block == s->keptBlock && (reuse || decodeStatus == kSysOk) &&
      !progress.fn) {
    std::memcpy(s->keptPlane, p.plane, sizeof p.plane);
    std::memcpy(s->keptStride, p.stride, sizeof p.stride);
    std::memcpy(s->keptGranted, granted, 16);
    s->keptDecoded[0] = decoded.left, s->keptDecoded[1] = decoded.top;
    s->keptDecoded[2] = decoded.right, s->keptDecoded[3] = decoded.bottom;
    s->keptShift = shift;
    s->keptValid = 1;
  }
  s->buffersReady = 0;
  return st;
}

namespace {

// A frame's rows one at a time, each put at the frame's left edge on the
// line its index names below the frame's top edge, over a white picture:
// the screen outside the frame and the transparent index (which the
// session's palette turns white) show the white background, as the frame
// compositor's canvas does.
int32_t decode_placed_frame(ImgDecSession* s, const ImgFrameRecord& frame, uint8_t* picture,
                            int64_t rowBytes, const int32_t size[2], int32_t bpp) {
  std::memset(picture, 0xFF, static_cast<size_t>(rowBytes * size[1]));
  const int64_t frameBytes = (int64_t{8} * bpp * frame.width + 31) / 32 * 4;
  auto* row = static_cast<uint8_t*>(ImgAlloc(s->allocator, static_cast<int32_t>(frameBytes)));
  if (!row) return kSysNoMemory;
  const int32_t width = std::min<int32_t>(frame.width, size[0] - frame.left);
  int32_t st = kSysOk;
  for (int32_t n = 0; n < frame.height; ++n) {
    uint8_t* planes[3] = {row, nullptr, nullptr};
    const int32_t strides[3] = {static_cast<int32_t>(frameBytes), 0, 0};
    int32_t index = -1, count = 1;
    st = ImgDecDecodeFrame(s, planes, strides, &index, &count);
    if (st != kSysOk || index < 0) break;  // a failure, or the frame's data ended
    const int64_t y = int64_t{frame.top} + index;
    if (y >= size[1] || width <= 0) continue;
    std::memcpy(picture + y * rowBytes + int64_t{frame.left} * bpp, row,
                static_cast<size_t>(width) * bpp);
  }
  ImgFree(s->allocator, row);
  return st;
}

}  // namespace

int32_t ImgDecDecodeRegion(ImgDecSession* s, double scale, const ImgRect* source, uint8_t* buffer,
                           int32_t stride, size_t bytes) {
  if (!s || !s->codec || s->mode != 1 || scale > 1.0) return kSysNotAvailable;
  if (!buffer || !(scale > 0.0) || stride <= 0) return kSysBadArg;
  ImgRect src = source ? *source : ImgRect{0, 0, s->width, s->height};
  ImgRect scaled = src;
  RectScale(&scaled, scale);
  if (scaled.right <= scaled.left) scaled.right = scaled.left + 1;
  if (scaled.bottom <= scaled.top) scaled.bottom = scaled.top + 1;
  if (s->classId == kClassJpegDecoder)
    return ImgDecDecodeScaled(s, scale, &src, &scaled, buffer, stride, bytes);
  const int32_t order = 1;
  ImgDecSetProp(s, kImgPropRowOrder, &order, 4);
  int32_t size[2] = {s->width, s->height};
  ImgDecGetProp(s, kImgPropSize, size, 8);
  int32_t reduced[2] = {std::max(1, static_cast<int32_t>(std::floor(size[0] * scale + 0.5))),
                        std::max(1, static_cast<int32_t>(std::floor(size[1] * scale + 0.5)))};
  ImgDecSetProp(s, kImgPropOutputSize, reduced, 8);
  int32_t got[2] = {reduced[0], reduced[1]};
  if (ImgCodecGetProp(s->codec, kImgPropOutputSize, got, 8) == kSysOk) {
    reduced[0] = got[0];
    reduced[1] = got[1];
  }
  int32_t passes = 1;
  if (ImgCodecGetProp(s->codec, kImgPropPasses, &passes, 4) == kSysOk) {
    const uint8_t opaque = 255;
    ImgDecSetProp(s, kImgPropAlpha, &opaque, 1);
  } else {
    passes = 1;
  }
  const int64_t bits = PixFmtBitsPerPixel(s->requested);
  const int64_t rowBytes = (bits * reduced[0] + 31) / 32 * 4;
  const int64_t total = rowBytes * reduced[1];
  if (rowBytes <= 0 || total > kImgMaxWorkBytes) return kSysNoMemory;
  auto* picture = static_cast<uint8_t*>(ImgAlloc(s->allocator, static_cast<int32_t>(total)));
  if (!picture) return kSysNoMemory;
  // A GIF's first frame as the frame session shows it: its record brings
  // its table, transparency and place (read after the output size, which
  // scales it).
  ImgFrameRecord frame{};
  const bool framed = s->fileType == kImgTypeGif && bits >= 8 && bits % 8 == 0 &&
                      ImgDecGetProp(s, kImgPropFrame, &frame, sizeof frame) == kSysOk;
  int32_t st = kSysOk;
  if (framed) {
    st = decode_placed_frame(s, frame, picture, rowBytes, reduced, static_cast<int32_t>(bits / 8));
  } else {
    std::memset(picture, 0, static_cast<size_t>(total));
    for (int32_t pass = 0; pass < std::max(1, passes) && st == kSysOk; ++pass) {
      uint8_t* planes[3] = {picture, nullptr, nullptr};
      const int32_t strides[3] = {static_cast<int32_t>(rowBytes), 0, 0};
      int32_t first = 0, rows = reduced[1];
      st = ImgDecDecodeFrame(s, planes, strides, &first, &rows);
    }
  }
  const int32_t bpp = static_cast<int32_t>(bits / 8);
  const ImgRect clip{0, 0, reduced[0], reduced[1]};
  ImgRect part;
  if (RectIntersect(&part, &scaled, &clip)) {
    // (rows and columns past the caller's buffer are left out)
    int32_t fit[2] = {RectWidth(&part), part.bottom - scaled.top};
    fit_buffer(bits, stride, bytes, &fit[0], &fit[1]);
    const size_t rowCopy = static_cast<size_t>(fit[0]) * bpp;
    for (int32_t y = part.top; y < scaled.top + fit[1] && rowCopy; ++y)
      std::memcpy(buffer + static_cast<ptrdiff_t>(y - scaled.top) * stride,
                  picture + y * rowBytes + static_cast<int64_t>(part.left) * bpp, rowCopy);
  }
  ImgFree(s->allocator, picture);
  return st;
}

int32_t ImgDecDecodeRegionAt(ImgDecSession* s, double scale, const ImgRect* source, uint8_t* buffer,
                             int32_t stride, size_t bytes) {
  return ImgDecDecodeRegion(s, scale, source, buffer, stride, bytes);
}

int32_t ImgDecDecodeFrame(ImgDecSession* s, uint8_t** planes, const int32_t* strides,
                          int32_t* firstRow, int32_t* count) {
  if (!s || !planes || !strides || !count) return kSysBadArg;
  if (!s->codec) return kSysNotAvailable;
  s->keptValid = 0;
  if (s->classId == kClassJpegDecoder && (s->regionMode || s->requested != s->native))
    return jpeg_frame(s, planes, strides, firstRow, count);
  if (!s->converter) return ImgCodecDecode(s->codec, planes, strides, firstRow, count);
  if (!s->paletteGiven) {
    hand_palette(s);
    s->paletteGiven = 1;
  }
  if (!s->buffersReady)
    if (int32_t st = set_up_buffers(s)) return st;
  if (s->planar) return decode_planar(s, planes, strides, firstRow, count);
  // Each row goes to the line of its reported index, counted from the
  // call's first row: an interlaced frame's rows land where they belong.
  // A row outside the lines asked for is dropped, never written past them.
  uint8_t* const top = planes[0];
  int32_t base = 0, delivered = 0;
  for (int32_t round = 0; round < *count; ++round) {
    int32_t one = 1, row = -1;
    std::memset(s->buffer, 0, static_cast<size_t>(s->stride));
    uint8_t* bufferPlanes[3] = {s->buffer, nullptr, nullptr};
    const int32_t bufferStrides[3] = {s->stride, 0, 0};
    const int32_t st = ImgCodecDecode(s->codec, bufferPlanes, bufferStrides, &row, &one);
    if (st != kSysOk) return st;
    if (one <= 0) break;                  // the end of the picture: the rest stays as it was
    if (row < 0) row = base + delivered;  // a decoder that reports no index
    if (delivered++ == 0) base = row;
    if (firstRow) *firstRow = row;
    if (s->multiPass && row == 0) {
      if (s->row0Count == 1) ImgConvSetMode(s->converter, 1);
      ++s->row0Count;
    }
    const int64_t line = static_cast<int64_t>(row) - base;
    if (line < 0 || line >= *count) continue;
    ImgConvRows(s->converter, s->buffer, s->stride, top + line * strides[0], strides[0],
                s->frameWidth, 1);
  }
  return kSysOk;
}

// ---- encoding -------------------------------------------------------------------

int32_t ImgEncOpen(SysCompMgr* manager, ImgEncParams* params, int32_t fileType, uint32_t classId,
                   ImgDecSession** out) {
  if (!manager || !params || !out) return kSysBadArg;
  *out = nullptr;
  if (params->width == 0 || params->height == 0) return kSysBadArg;
  uint32_t candidate = classId;
  if (!candidate) {
    const uint32_t sub = sub_type_of(fileType);
    if (!sub) return kSysCompFail;
    uint32_t found[kMaxCandidates] = {};
    if (ImgCodecFind(manager, kTypeImageEncoder | sub, found, kMaxCandidates) != kSysOk ||
        !found[0])
      return kSysCompFail;
    candidate = found[0];
  }
  ImgDecSession* s = nullptr;
  if (int32_t st = make_session(manager, 0, &s)) return st;
  void* codec = nullptr;
  if (int32_t st = SysCompMgrCreateInstance(manager, candidate, &codec)) {
    ImgDecClose(s);
    return st;
  }
  s->codec = codec;
  SysCompGetClassId(codec, &s->classId);
  s->requested = s->native = params->formatId;
  ImgCodecSetProp(codec, kImgPropEncoderFormat, &s->native, 4);
  params->formatId = s->native;
  s->frameWidth = params->width;
  s->frameHeight = params->height;
  if (int32_t st = SysCompInit(codec, params)) {
    ImgDecClose(s);
    return st;
  }
  *out = s;
  return kSysOk;
}

int32_t ImgEncOpenFor(SysCompMgr* manager, ImgEncParams* params, int32_t fileType, uint32_t classId,
                      ImgDecSession** out) {
  if (!params) return kSysBadArg;
  const uint32_t caller = params->formatId;
  if (int32_t st = ImgEncOpen(manager, params, fileType, classId, out)) return st;
  ImgDecSession* s = *out;
  if (!s->codec) return kSysNotAvailable;
  return ImgDecSetProp(s, kImgPropEncoderFormat, &caller, 4);
}

namespace {

// The JPEG encoder's bands are whole MCUs: past the picture's last
// column and row each plane repeats them.
void pad_band(uint8_t* const planes[3], const int32_t strides[3], int32_t count, int32_t hs,
              int32_t vs, int32_t width, int32_t rows) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t h = i ? hs : 1, v = i ? vs : 1;
    const int32_t pw = (width + h - 1) / h, ph = (rows + v - 1) / v;
    for (int32_t y = 0; y < kBandRows / v; ++y) {
      uint8_t* row = planes[i] + static_cast<ptrdiff_t>(y) * strides[i];
      if (y >= ph)
        std::memcpy(row, row - strides[i], static_cast<size_t>(strides[i]));
      else
        std::memset(row + pw, row[pw - 1], static_cast<size_t>(strides[i] - pw));
    }
  }
}

bool planar_encoder(uint32_t id) {
  return id == 15 || id == 19 || id == 20 || id == 21 || id == 29;
}

}  // namespace

int32_t ImgEncPutRows(ImgDecSession* s, uint8_t** planes, const int32_t* strides, int32_t* count) {
  if (!s) return kSysBadArg;
  if (!s->codec) return kSysNotAvailable;
  return ImgCodecEncode(s->codec, planes, strides, count);
}

namespace {

// Plane count and subsampling of a layout code (three planes: 8-bit
// samples), or bytes per pixel of a single-plane one (0: unknown).
struct CodeGeometry {
  int32_t planes, bytes, hf, vf;
};

CodeGeometry geometry_of(uint32_t code) {
  if ((code >> 28) == 5 && (code & 0x800))
    return {3, 1, (code & 0x10) ? 2 : 1, (code & 0x01) ? 2 : 1};
  if ((code >> 24) == 0x64) return {1, 1, 1, 1};  // grey
  if ((code >> 28) == 5) return {1, 2, 1, 1};     // packed 4:2:2
  return {1, ImgCodeBytesPerPixel(code), 1, 1};
}

}  // namespace

int32_t ImgEncEncodeRows(ImgDecSession* s, uint8_t** planes, const int32_t* strides,
                         int32_t* count) {
  if (!s || !planes || !strides || !count) return kSysBadArg;
  if (s->callerCode == s->encoderCode) return ImgEncPutRows(s, planes, strides, count);
  const CodeGeometry to = geometry_of(s->encoderCode), from = geometry_of(s->callerCode);
  if (to.bytes == 0 || from.bytes == 0) return kSysCompFail;
  const int32_t width = s->frameWidth, total = *count;
  if (total <= 0) return ImgEncPutRows(s, planes, strides, count);
  // The band: 32 rows of the encoder's layout, chroma planes after luma.
  const int64_t lumaStride = (static_cast<int64_t>(width) * to.bytes + 15) / 16 * 16;
  int64_t bandStrides[3] = {lumaStride, 0, 0}, planeBytes[3] = {lumaStride * kBandRows, 0, 0};
  for (int32_t i = 1; i < to.planes; ++i) {
    bandStrides[i] = lumaStride / to.hf;
    planeBytes[i] = bandStrides[i] * (kBandRows / to.vf);
  }
  const int64_t bandBytes = planeBytes[0] + planeBytes[1] + planeBytes[2];
  if (bandBytes > INT32_MAX) return kSysNoMemory;
  const BlitImageDesc dstDesc{s->encoderCode, width, total, nullptr};
  // 32-bit alpha layouts are read as their plain twins: encoders keep no alpha.
  const uint32_t callerBlit =
      (s->callerCode >> 24) == 0x37 ? (s->callerCode & 0x00FFFFFFu) | 0x17000000u : s->callerCode;
  const BlitImageDesc srcDesc{callerBlit, width, total, nullptr};
  BlitParams p{};
  p.sampling = 0;
  p.level = width % 2 == 0 && total % 2 == 0 ? 2 : 1;
  BlitterHolder* holder = nullptr;
  Blitter** slot = nullptr;
  if (BlitterHolderCreate(s->manager, &holder) != kSysOk) return kSysNoMemory;
  BlitterHolderGet(holder, &slot);
  if (int32_t st = BlitterCreate(&dstDesc, &srcDesc, &p, slot)) {
    BlitterHolderDestroy(holder);
    return st == kSysNoMemory ? st : kSysCompFail;
  }
  auto* band = static_cast<uint8_t*>(ImgAlloc(s->allocator, static_cast<int32_t>(bandBytes)));
  if (!band) {
    BlitterHolderDestroy(holder);
    return kSysNoMemory;
  }
  std::memset(band, 0, static_cast<size_t>(bandBytes));
  uint8_t* bandPlanes[3] = {band, nullptr, nullptr};
  int32_t bandPitches[3] = {static_cast<int32_t>(lumaStride), 0, 0};
  for (int32_t i = 1; i < to.planes; ++i) {
    bandPlanes[i] = bandPlanes[i - 1] + planeBytes[i - 1];
    bandPitches[i] = static_cast<int32_t>(bandStrides[i]);
  }
  const bool padded = planar_encoder(s->native);
  int32_t st = kSysOk;
  for (int32_t top = 0; top < total && st == kSysOk; top += kBandRows) {
    const int32_t rows = std::min(kBandRows, total - top);
    // The band's source rows: each plane from its own row of the band top.
    uint8_t* srcPlanes[3] = {};
    for (int32_t i = 0; i < from.planes; ++i) {
      const int32_t f = i == 0 ? 1 : from.vf;
      srcPlanes[i] = planes[i] ? planes[i] + static_cast<ptrdiff_t>(top / f) * strides[i] : nullptr;
    }
    const int32_t rect[4] = {0, 0, width, rows};
    if (BlitterRun(*slot, bandPlanes, rect, bandPitches, srcPlanes, strides) != 0) {
      st = kSysCompFail;
      break;
    }
    if (padded) pad_band(bandPlanes, bandPitches, to.planes, to.hf, to.vf, width, rows);
    int32_t n = rows;
    st = ImgEncPutRows(s, bandPlanes, bandPitches, &n);
  }
  ImgFree(s->allocator, band);
  BlitterHolderDestroy(holder);
  return st;
}
