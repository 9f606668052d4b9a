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
#include <cstring>
#include <vector>

#include "media/imgconvert.h"
#include "media/imgtype.h"
#include "media/pixfmt.h"

namespace {

constexpr int32_t kPaletteBytes = 1024;
constexpr int32_t kMaxCandidates = 5;
constexpr int32_t kBandRows = 32;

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
  if (id == kImgPropResampling) return kSysOk;
  if (id == kImgPropSessionRegion && s->classId == kClassJpegDecoder) {
    // Region decoding comes with the JPEG decoder's region mode.
    return kSysCompFail;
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

// The one-row buffer for the current frame.
int32_t set_up_buffers(ImgDecSession* s) {
  int32_t organisation = 0;
  const int32_t st = ImgCodecGetProp(s->codec, kImgPropOrganisation, &organisation, 4);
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
  if (stride > s->bufferSize) {
    drop_buffer(s);
    s->buffer = static_cast<uint8_t*>(ImgAlloc(s->allocator, static_cast<int32_t>(stride)));
    if (!s->buffer) return kSysNoMemory;
    s->bufferSize = static_cast<int32_t>(stride);
  }
  std::memset(s->buffer, 0, static_cast<size_t>(s->bufferSize));
  s->stride = static_cast<int32_t>(stride);
  s->buffersReady = 1;
  // A decoder that cannot say how it delivers is taken as a row decoder
  // from the next call on.
  return organisation == 4 ? kSysCompFail : st;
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

int32_t ImgDecDecodeFrame(ImgDecSession* s, uint8_t** planes, const int32_t* strides,
                          int32_t* firstRow, int32_t* count) {
  if (!s || !planes || !strides || !count) return kSysBadArg;
  if (!s->codec) return kSysNotAvailable;
  if (!s->converter) return ImgCodecDecode(s->codec, planes, strides, firstRow, count);
  if (!s->paletteGiven) {
    hand_palette(s);
    s->paletteGiven = 1;
  }
  if (!s->buffersReady)
    if (int32_t st = set_up_buffers(s)) return st;
  uint8_t* out = planes[0];
  int32_t row = 0;
  bool ended = false;
  for (int32_t round = 0; round < *count; ++round) {
    int32_t delivered = ended ? 0 : 1;
    std::memset(s->buffer, 0, static_cast<size_t>(s->stride));
    uint8_t* bufferPlanes[3] = {s->buffer, nullptr, nullptr};
    const int32_t bufferStrides[3] = {s->stride, 0, 0};
    if (delivered) {
      const int32_t st = ImgCodecDecode(s->codec, bufferPlanes, bufferStrides, &row, &delivered);
      if (st != kSysOk) return st;
      if (firstRow) *firstRow = row;
      if (delivered == 0) ended = true;
    }
    if (delivered > 0) {
      if (s->multiPass && row == 0) {
        if (s->row0Count == 1) ImgConvSetMode(s->converter, 1);
        ++s->row0Count;
      }
      ImgConvRows(s->converter, s->buffer, s->stride, out, strides[0], s->frameWidth,
                  std::min(delivered, 1));
    }
    out += strides[0];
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

int32_t ImgEncPutRows(ImgDecSession* s, uint8_t** planes, const int32_t* strides, int32_t* count) {
  if (!s) return kSysBadArg;
  if (!s->codec) return kSysNotAvailable;
  return ImgCodecEncode(s->codec, planes, strides, count);
}

int32_t ImgEncEncodeRows(ImgDecSession* s, uint8_t** planes, const int32_t* strides,
                         int32_t* count) {
  if (!s || !planes || !strides || !count) return kSysBadArg;
  if (s->callerCode == s->encoderCode) return ImgEncPutRows(s, planes, strides, count);
  const int32_t bpp = ImgCodeBytesPerPixel(s->encoderCode);
  const int32_t callerBpp = ImgCodeBytesPerPixel(s->callerCode);
  if (bpp == 0 || callerBpp == 0) return kSysCompFail;  // planar layouts: not served here
  const int64_t bandStride = (static_cast<int64_t>(s->frameWidth) * bpp + 15) / 16 * 16;
  const int64_t bandBytes = bandStride * kBandRows;
  if (bandBytes > INT32_MAX) return kSysNoMemory;
  auto* band = static_cast<uint8_t*>(ImgAlloc(s->allocator, static_cast<int32_t>(bandBytes)));
  if (!band) return kSysNoMemory;
  std::memset(band, 0, static_cast<size_t>(bandBytes));
  int32_t st = kSysOk;
  const int32_t total = *count;
  for (int32_t top = 0; top < total && st == kSysOk; top += kBandRows) {
    const int32_t rows = std::min(kBandRows, total - top);
    ImgPicture src{s->callerCode, s->frameWidth, rows,
                   planes[0] + static_cast<ptrdiff_t>(top) * strides[0], strides[0]};
    ImgPicture dst{s->encoderCode, s->frameWidth, rows, band, static_cast<int32_t>(bandStride)};
    st = ImgBlitPicture(&dst, &src, 0);
    if (st != kSysOk) break;
    uint8_t* bandPlanes[3] = {band, nullptr, nullptr};
    const int32_t bandStrides[3] = {static_cast<int32_t>(bandStride), 0, 0};
    int32_t n = rows;
    st = ImgEncPutRows(s, bandPlanes, bandStrides, &n);
  }
  ImgFree(s->allocator, band);
  return st;
}
