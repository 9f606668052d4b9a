/*
 * Runs still pictures through a codec component, adding a pixel converter when the caller's format
 * differs from the codec's own. An open call finds or takes a codec class, creates and initialises
 * it, and leaves the codec, formats and sizes in a CamImgSession that the frame calls read.
 * Encoding converts or pads into the session's buffer before the codec runs; decoding lets the
 * codec fill that buffer and then converts into the caller's planes. The buffer is made on the
 * first frame that needs it and kept until ImgSessionClose frees it with the session. The stream
 * stays the caller's: closing a session does not close it.
 */
#include "camimg/camsession.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/imgcodec.h"
#include "media/imgtype.h"

namespace camimg {
namespace {

constexpr uint32_t kPropEncoderFormat = 8194;
constexpr int32_t kPlanar = 4;

// Types 2, 64 and 65538 share one encoder subtype. The result 0 means no encoder matches, which
// ImgEncOpen turns into a session without a codec rather than an error.
uint32_t EncoderSubType(int32_t type) {
  switch (type) {
    case 1: return 1;
    case 2:
    case 64:
    case 65538: return 2;
    case 4: return 3;
    case 8: return 4;
    case 32: return 5;
    default: return 0;
  }
}

uint32_t DecoderSubType(int32_t type) {
  switch (type) {
    case 1: return kImgSubBmp;
    case 2: return kImgSubJpeg;
    case 4: return kImgSubGif;
    case 8: return kImgSubPng;
    case 32: return kImgSubWbmp;
    default: return 0;
  }
}

constexpr int32_t kCutShort = 4102;

// A JPEG stream that was cut has lost its end-of-image marker; the tail
// searched leaves room for padding written after it.
bool EndsWithEoi(SysFile* f) {
  const int64_t size = SysFileGetSize(f);
  if (size < 4) return false;
  const int64_t at = SysFileTell(f);
  uint8_t tail[64] = {};
  // At most the last 64 bytes are read, or the whole file when it is shorter. The search starts at
  // n - 2 so that tail[i + 1] stays inside the bytes read.
  const int32_t n = int32_t(std::min<int64_t>(size, sizeof tail));
  SysFileSeek(f, 0, size - n);
  const bool read = SysFileRead(f, tail, n) == n;
  // The position goes back even when the read failed, because the codec was opened on this same
  // stream.
  SysFileSeek(f, 0, at);
  if (!read) return false;
  for (int32_t i = n - 2; i >= 0; --i)
    if (tail[i] == 0xFF && tail[i + 1] == 0xD9) return true;
  return false;
}

bool IsPlanarYuv(uint32_t id) { return id == 15 || id == 19 || id == 20 || id == 21; }

// Rounds up to a multiple of 16: 1080 becomes 1088, and 640 stays 640.
int32_t Round16(int32_t v) { return (v + 15) / 16 * 16; }

// Planes of w16 x h16 samples each, every one with the luma stride.
bool PlaneBuffers(CamImgSession* s, int32_t count) {
  const int32_t w = Round16(s->width), h = Round16(s->height);
  const size_t plane = size_t(w) * size_t(h);
  // One block holds all the planes and planes[0] is its start, so freeing buffer releases them
  // together. For 100 x 50 the planes are 112 x 64, 7168 bytes each and 21504 for three.
  s->buffer = static_cast<uint8_t*>(std::calloc(plane * size_t(count), 1));
  if (!s->buffer) return false;
  for (int32_t i = 0; i < 3; ++i) {
    s->planes[i] = i < count ? s->buffer + plane * size_t(i) : nullptr;
    s->strides[i] = i < count ? w : 0;
  }
  return true;
}

CamImgSession* NewSession(SysCompMgr* manager) {
  auto* s = static_cast<CamImgSession*>(std::calloc(1, sizeof(CamImgSession)));
  // Calloc leaves the other fields zero, which lets the open calls hand a half-built session to
  // ImgSessionClose at whatever step they fail.
  if (s) s->manager = manager, s->alpha = 0xFF;
  return s;
}

}  // namespace

// Reports the picture type without moving the stream for the caller: the position is saved first
// and restored on both paths.
int32_t ImgProbe(SysFile* stream, int32_t* type, int32_t* width, int32_t* height) {
  if (!stream) return 2;
  const int64_t at = SysFileTell(stream);
  uint8_t head[4] = {};
  SysFileSeek(stream, 0, 0);
  const int32_t got = SysFileRead(stream, head, 4);
  SysFileSeek(stream, 0, at);
  // The TIFF signature in either byte order, tested here before ImgDetectType is asked. On this
  // path width and height are not written, so a caller must not rely on them for a TIFF.
  if (got == 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                   (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42))) {
    if (type) *type = kImgTypeTiff;
    return 0;
  }
  SysFileSeek(stream, 0, 0);
  const int32_t st = ImgDetectType(stream, type, width, height, nullptr);
  SysFileSeek(stream, 0, at);
  return st;
}

int32_t ImgSessionClose(CamImgSession* s) {
  if (!s) return 2;
  // A null codec marks one that was never created or must not be closed again; the open calls
  // clear the field after a failed init for this reason.
  if (s->codec) SysCompUninit(s->codec);
  PixConvDestroy(s->converter);
  std::free(s->buffer);
  std::free(s->palette);
  std::free(s);
  return 0;
}

// ---- encoding -------------------------------------------------------------------

int32_t ImgEncOpen(SysCompMgr* manager, CamEncDesc* desc, int32_t type, uint32_t classId,
                   CamImgSession** out) {
  if (!out) return 2;
  *out = nullptr;
  if (!manager || !desc || desc->width <= 0 || desc->height <= 0) return 2;
  CamImgSession* s = NewSession(manager);
  if (!s) return 4;
  // Every later failure leaves through here, so the session is released once and *out keeps the
  // null written at the start.
  auto fail = [&](int32_t st) {
    ImgSessionClose(s);
    return st;
  };
  uint32_t cls = classId;
  if (!cls) {
    const uint32_t sub = EncoderSubType(type);
    if (!sub) {
      *out = s;  // a bare session
      return 0;
    }
    uint32_t found[5] = {};
    const int32_t st = ImgCodecFind(manager, kTypeImageEncoder | sub, found, 5);
    // Not found comes either as status 0x80000 or as success with an empty first entry; both are
    // reported as 3.
    if (st == 0x80000 || (st == 0 && !found[0])) return fail(3);
    if (st != 0) return fail(1);
    cls = found[0];
  }
  if (int32_t st = SysCompMgrCreateInstance(manager, cls, &s->codec)) return fail(st);
  if (!s->codec) return fail(2);
  s->classId = cls;
  s->requested = desc->format;
  uint32_t accepted = desc->format;
  // The set call gets the address of accepted, and the value is read back afterwards as the format
  // the encoder takes. It has to run before SysCompInit, whose parameters carry that format, and
  // desc->format passes it back to the caller.
  ImgCodecSetProp(s->codec, kPropEncoderFormat, &accepted, 4);
  s->native = accepted;
  desc->format = accepted;
  s->width = desc->width;
  s->height = desc->height;
  ImgEncParams params{desc->stream, desc->width, desc->height, accepted};
  if (int32_t st = SysCompInit(s->codec, &params)) {
    // An encoder that did not open is not closed.
    s->codec = nullptr;
    return fail(st);
  }
  if (s->native != s->requested) {
    if (camimg::PixFmtDescribe(s->requested, &s->requestedInfo) != 0 ||
        camimg::PixFmtDescribe(s->native, &s->nativeInfo) != 0)
      return fail(3);
    // The camera's PixFmtDescribe replaces some ids, for example 15 by 772. The converter is to be
    // created with the ids the two sides really use, so they are put back.
    s->requestedInfo.id = s->requested;
    s->nativeInfo.id = s->native;
    // A 1 x 1 rectangle is enough to create the converter; the real picture rectangle is given to
    // PixConvRun with each frame.
    const int32_t unit[4] = {0, 0, 1, 1};
    // The destination comes first: encoding converts from the requested format into the native
    // one, the reverse of ImgDecSetProp.
    s->converter = PixConvCreate(nullptr, unit, &s->nativeInfo, unit, &s->requestedInfo);
    if (!s->converter) return fail(3);
    // With a converter, ImgEncEncodeFrame fills three separate planes and pads each, which only
    // these planar formats allow.
    if (!IsPlanarYuv(s->native)) return fail(3);
  }
  *out = s;
  return 0;
}

int32_t ImgEncEncodeFrame(CamImgSession* s, const uint8_t* const planes[3],
                          const int32_t strides[3]) {
  if (!s || !planes || !strides) return 2;
  if (!s->codec) return 5;
  int32_t rows = s->height;
  int32_t hs = 1, vs = 1;
  ::PixFmtGeometry(s->native, &hs, &vs, nullptr, nullptr);
  // The factors are divisors below, so they are kept at 1 or more whatever the geometry call left
  // in them.
  hs = std::max(hs, 1), vs = std::max(vs, 1);
  const int32_t w16 = Round16(s->width), h16 = Round16(s->height);
  const bool planar = IsPlanarYuv(s->native);
  // The encoder reads whole 16 x 16 blocks: the caller's planes go to it
  // as they are only when they hold them.
  const bool whole = !planar || (s->height % 16 == 0 && strides[0] >= w16 &&
                                 strides[1] >= w16 / hs && strides[2] >= w16 / hs);
  // A planar 640 x 480 picture with strides 640, 320, 320 goes straight to the encoder. At height
  // 1080, 1080 % 16 is 8, so the copy path below is taken.
  if (!s->converter && whole) {
    uint8_t* p[3] = {const_cast<uint8_t*>(planes[0]), const_cast<uint8_t*>(planes[1]),
                     const_cast<uint8_t*>(planes[2])};
    return ImgCodecEncode(s->codec, p, strides, &rows);
  }
  // Width and height are fixed when the session opens, so the buffer of the first frame fits all
  // later ones.
  if (!s->buffer) {
    if (!PlaneBuffers(s, 3)) return 4;
    // PlaneBuffers gave the chroma planes the luma stride; here they are narrowed to the
    // subsampled width, 320 for a w16 of 640 with hs 2. The planes' start addresses stay as they
    // were.
    s->strides[1] = s->strides[2] = w16 / hs;
  }
  if (s->converter) {
    const int32_t rect[4] = {0, 0, s->width, s->height};
    if (int32_t st = PixConvRun(s->converter, s->planes, rect, s->strides, rect, planes, strides))
      return st;
  } else {
    // A copy, each row widened by its last sample.
    for (int32_t p = 0; p < 3; ++p) {
      const int32_t h = p ? hs : 1, v = p ? vs : 1;
      // Rounded up so an odd size keeps its last chroma sample: width 101 with h 2 gives 51
      // columns.
      const int32_t cols = (s->width + h - 1) / h, lines = (s->height + v - 1) / v;
      for (int32_t y = 0; y < lines; ++y) {
        uint8_t* to = s->planes[p] + size_t(y) * size_t(s->strides[p]);
        std::memcpy(to, planes[p] + size_t(y) * size_t(strides[p]), size_t(cols));
        std::memset(to + cols, to[cols - 1], size_t(s->strides[p] - cols));
      }
    }
  }
  // Whole blocks: the rows below the picture repeat its last one.
  for (int32_t p = 0; p < 3; ++p) {
    const int32_t v = p ? vs : 1;
    // For height 1080 and v 2 the last real row is 539, and rows 540 to 543 are filled from it,
    // since 1088 / 2 is 544.
    const int32_t last = (s->height + v - 1) / v - 1;
    for (int32_t y = last + 1; y < h16 / v; ++y)
      std::memcpy(s->planes[p] + size_t(y) * size_t(s->strides[p]),
                  s->planes[p] + size_t(last) * size_t(s->strides[p]), size_t(s->strides[p]));
  }
  return ImgCodecEncode(s->codec, s->planes, s->strides, &rows);
}

// ---- decoding -------------------------------------------------------------------

int32_t ImgDecOpen(SysCompMgr* manager, SysFile* stream, uint32_t classId, CamImgSession** out) {
  if (!out) return 2;
  *out = nullptr;
  if (!manager || !stream) return 2;
  CamImgSession* s = NewSession(manager);
  if (!s) return 4;
  auto fail = [&](int32_t st) {
    ImgSessionClose(s);
    return st;
  };
  uint32_t cls = classId;
  if (!cls) {
    int32_t type = 0;
    if (ImgProbe(stream, &type, nullptr, nullptr) != 0) return fail(3);
    s->type = type;
    // A TIFF is recognised by the probe but has no decoder subtype, so opening one without an
    // explicit class ends in 3.
    const uint32_t sub = type == kImgTypeTiff ? 0 : DecoderSubType(type);
    if (!sub) return fail(3);
    uint32_t found[5] = {};
    const int32_t st = ImgCodecFind(manager, kTypeImageDecoder | sub, found, 5);
    if (st == 0x80000 || (st == 0 && !found[0])) return fail(3);
    if (st != 0) return fail(st);
    cls = found[0];
  }
  if (int32_t st = SysCompMgrCreateInstance(manager, cls, &s->codec)) return fail(st);
  if (!s->codec) return fail(2);
  s->classId = cls;
  s->stream = stream;
  // ImgProbe put the stream back where the caller had it, which need not be the start, so it is
  // rewound for the decoder.
  SysFileSeek(stream, 0, 0);
  if (int32_t st = SysCompInit(s->codec, stream)) {
    // Unlike the encoder, a decoder whose init failed is closed here; clearing the field keeps
    // fail from closing it a second time.
    SysCompUninit(s->codec);
    s->codec = nullptr;
    return fail(st);
  }
  int32_t native = 0;
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropNativeFormat, &native, 4)) return fail(st);
  // Until kImgPropOutFormat is set, the output format is the native one and no converter exists.
  s->native = s->requested = uint32_t(native);
  if (cls == kClassJpegDecoder) {
    // The camera's JPEG decoder hands odd-sized subsampled pictures over
    // as decoded.
    const int32_t repeat = 0;
    ImgCodecSetProp(s->codec, kImgPropEdgeRepeat, &repeat, 4);
  }
  camimg::PixFmtDescribe(s->native, &s->nativeInfo);
  s->nativeInfo.id = s->native;
  int32_t entries = 0;
  // The palette is optional: a failed query or a count outside 1 to 256 leaves the session without
  // one and the open still succeeds. Entries take 4 bytes, so 256 of them need 1024.
  if (ImgCodecGetProp(s->codec, kImgPropPaletteSize, &entries, 4) == 0 && entries > 0 &&
      entries <= 256) {
    s->palette = static_cast<uint8_t*>(std::calloc(size_t(entries), 4));
    if (!s->palette) return fail(4);
    s->paletteEntries = entries;
    ImgCodecGetProp(s->codec, kImgPropPalette, s->palette, entries * 4);
  }
  *out = s;
  return 0;
}

int32_t ImgDecGetProp(CamImgSession* s, uint32_t id, void* buffer, int32_t size) {
  if (!s || !buffer || size < 4) return 2;
  if (id == kImgPropOutFormat) {
    std::memcpy(buffer, &s->requested, 4);
    return 0;
  }
  if (id == kImgPropAlpha) {
    // Only one byte is written although size must be at least 4; the rest of the caller's buffer
    // is left untouched.
    std::memcpy(buffer, &s->alpha, 1);
    return 0;
  }
  return s->codec ? ImgCodecGetProp(s->codec, id, buffer, size) : 5;
}

int32_t ImgDecSetProp(CamImgSession* s, uint32_t id, const void* value, int32_t size) {
  if (!s || !value || size <= 0) return 2;
  if (id == kImgPropAlpha) {
    std::memcpy(&s->alpha, value, 1);
    // An alpha of 0xFF is passed to the converter as -1, here and when a new converter is made.
    if (s->converter) PixConvSetAlphaSense(s->converter, s->alpha == 0xFF ? -1 : s->alpha);
    return 0;
  }
  if (id != kImgPropOutFormat) return s->codec ? ImgCodecSetProp(s->codec, id, value, size) : 5;
  if (size < 4) return 2;
  uint32_t want = 0;
  std::memcpy(&want, value, 4);
  PixConvDestroy(s->converter);
  s->converter = nullptr;
  s->requested = want;
  // Format 29 from the JPEG decoder goes through a converter even when the caller asks for 29
  // itself.
  const bool grey = s->native == 29 && s->classId == kClassJpegDecoder;
  if (want == s->native && !grey) return 0;
  if (camimg::PixFmtDescribe(want, &s->requestedInfo) != 0) return 3;
  s->requestedInfo.id = want;
  const int32_t unit[4] = {0, 0, 1, 1};
  s->converter = PixConvCreate(nullptr, unit, &s->requestedInfo, unit, &s->nativeInfo);
  if (!s->converter) return 3;
  // A new converter knows nothing of earlier settings, so the palette read at open and the alpha
  // kept in the session are applied again.
  if (s->converter->useLine) {
    if (s->palette) PixConvSetPalettes(s->converter, s->palette, nullptr);
    PixConvSetAlphaSense(s->converter, s->alpha == 0xFF ? -1 : s->alpha);
  }
  return 0;
}

int32_t ImgDecDecodeFrame(CamImgSession* s, uint8_t* const planes[3], const int32_t strides[3]) {
  if (!s || !planes || !strides) return 2;
  if (!s->codec) return 5;
  int32_t size[2] = {};
  if (int32_t st = ImgCodecGetProp(s->codec, kImgPropSize, size, 8)) return st;
  // Tested before any decoding, so a cut JPEG returns 4102 with the caller's planes untouched.
  if (s->classId == kClassJpegDecoder && !EndsWithEoi(s->stream)) return kCutShort;
  s->width = size[0];
  s->height = size[1];
  int32_t first = 0, rows = s->height;
  if (!s->converter) {
    uint8_t* p[3] = {planes[0], planes[1], planes[2]};
    return ImgCodecDecode(s->codec, p, strides, &first, &rows);
  }
  int32_t organisation = 0;
  // A codec that cannot report its organisation is treated as not planar and gets a single plane.
  s->planar = ImgCodecGetProp(s->codec, kImgPropOrganisation, &organisation, 4) == 0 &&
              organisation == kPlanar;
  if (!s->buffer) {
    if (s->planar) {
      if (!PlaneBuffers(s, 3)) return 4;
    } else {
      const int32_t bits = std::max(8, ::PixFmtBitsPerPixel(s->native));
      // Rows are rounded up to whole 32-bit words: 24 bits at width 101 is 303 bytes and gives a
      // stride of 304.
      const int32_t stride = (bits * s->width + 31) / 32 * 4;
      s->buffer = static_cast<uint8_t*>(std::calloc(size_t(stride) * size_t(s->height), 1));
      if (!s->buffer) return 4;
      s->planes[0] = s->buffer;
      s->strides[0] = stride;
    }
  }
  if (int32_t st = ImgCodecDecode(s->codec, s->planes, s->strides, &first, &rows)) return st;
  const int32_t rect[4] = {0, 0, s->width, s->height};
  const uint8_t* src[3] = {s->planes[0], s->planes[1], s->planes[2]};
  return PixConvRun(s->converter, planes, rect, strides, rect, src, s->strides);
}

}  // namespace camimg
