// Image type detection, header probes, codec listing, fitting and the
// session allocator.
//
// Header fields probed (offsets from the file's start unless noted):
//   BMP   14: header size (LE32); sizes 40, 56, 108, 124: width LE32 at
//         hdr+4, height LE32 at hdr+8 (sign = row order), bits LE16 at
//         hdr+14; any other size (OS/2): width, height, planes, bits LE16
//         at hdr+4, +6, +8, +10.
//   JPEG  markers after FF D8; the first start-of-frame gives length (2),
//         precision (1), height BE16, width BE16, components (1).
//   GIF   6: width LE16, 8: height LE16, 10: flags (bits = (flags & 7) + 1).
//   PNG   16: width BE32, 20: height BE32, 24: bit depth, 25: colour type.
//   WBMP  0: type and fixed header (a zero LE16), then width and height as
//         big-endian base-128 numbers of up to three bytes.
#include "media/imgtype.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ce/bytes.h"
#include "ce/wstr.h"

namespace {

// Identifies an image by its leading bytes and reads size and depth from its header, without
// decoding any picture data. ImgProbeFile saves the caller's position, lets detect choose a type
// and run the matching header reader, then puts the position back; the results gather in a Probe
// and reach the caller only on success. The other functions stand apart from that path: type by
// file extension, codec class ids by priority, fitting and scaling of sizes and rectangles, and a
// small allocator tied to one pool.
struct Probe {
  int32_t type = 0, width = 0, height = 0, bits = 0, frameKind = 0;
};

// Reads exactly n bytes; false on a short read.
bool read_exact(SysFile* s, uint8_t* b, int32_t n) { return SysFileRead(s, b, n) == n; }

int32_t probe_bmp(SysFile* s, Probe& p) {
  uint8_t b[40];
  if (SysFileSeek(s, 0, 14) != 0) return kImgSeekFailed;
  if (!read_exact(s, b, 4)) return kImgReadFailed;
  const uint32_t size = ce::get_le32(b);
  if (size == 40 || size == 56 || size == 108 || size == 124) {
    if (!read_exact(s, b + 4, 36)) return kImgReadFailed;
    p.width = static_cast<int32_t>(ce::get_le32(b + 4));
    // A negative height marks the row order, not the size: a stored -100 is reported as 100.
    p.height = std::abs(static_cast<int32_t>(ce::get_le32(b + 8)));
    p.bits = ce::get_le16(b + 14);
  } else {
    if (!read_exact(s, b + 4, 8)) return kImgReadFailed;
    p.width = ce::get_le16(b + 4);
    p.height = ce::get_le16(b + 6);
    p.bits = ce::get_le16(b + 10);
  }
  return kSysOk;
}

// C4, C8 and CC lie inside the start-of-frame range but are no frames (C4 carries Huffman tables),
// so reading a size from them would give nonsense.
bool is_frame_marker(uint8_t m) {
  return (m >= 0xC0 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// The stream through a window of 512 bytes: the marker walk reads a byte
// at a time, each read a system call on an OS file.
struct ByteWindow {
  explicit ByteWindow(SysFile* stream) : s(stream) {}
  SysFile* s;
  uint8_t b[512];
  int32_t at = 0, n = 0;
  bool read(uint8_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (at == n) {
        at = 0;
        // A failed read counts as zero bytes, so errors and the end of the file both end in false;
        // `out` may then be partly filled.
        n = std::max(SysFileRead(s, b, sizeof b), 0);
        if (n == 0) return false;
      }
      out[i] = b[at++];
    }
    return true;
  }
  // Past `count` bytes; the stream stands at the window's end.
  bool skip(int32_t count) {
    if (n - at >= count) {
      at += count;
      return true;
    }
    // With 12 bytes left in the window, a skip of 100 moves the stream 88 further, since those 12
    // were already read from it. Emptying the window makes the next read refill from the new
    // place.
    count -= n - at;
    at = n = 0;
    return SysFileSeek(s, 2, count) == 0;
  }
};

// Walks from marker to marker, stepping over payloads by their length, until a start-of-frame
// turns up. Reaching the end of image or the start of scan first means there is no size to report.
int32_t probe_jpeg(SysFile* s, Probe& p) {
  ByteWindow w(s);
  uint8_t b[8];
  if (!w.read(b, 2)) return kImgReadFailed;
  if (b[0] != 0xFF || b[1] != 0xD8) return kSysCompFail;
  for (;;) {
    if (!w.read(b, 1)) return kImgReadFailed;
    if (b[0] != 0xFF) continue;
    uint8_t m;
    do {
      if (!w.read(&m, 1)) return kImgReadFailed;
    } while (m == 0xFF);                                               // fill bytes
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;  // no length
    if (m == 0xD9 || m == 0xDA) return kSysCompFail;
    if (is_frame_marker(m)) {
      if (!w.read(b, 8)) return kImgReadFailed;
      p.frameKind = m == 0xC0                               ? kJpegFrameBaseline
                    : (m == 0xC2 || m == 0xC6 || m == 0xCA) ? kJpegFrameProgressive
                                                            : kJpegFrameOther;
      p.height = ce::get_be16(b + 3);
      p.width = ce::get_be16(b + 5);
      // Four components are reported as 24 bits, like three; one component gives 8.
      p.bits = 8 * (b[7] == 4 ? 3 : b[7]);
      return kSysOk;
    }
    if (!w.read(b, 2)) return kImgReadFailed;
    const int32_t length = ce::get_be16(b);
    // The length counts its own two bytes, so a value below 2 is impossible and would make the
    // skip negative.
    if (length < 2) return kSysCompFail;
    if (!w.skip(length - 2)) return kImgSeekFailed;
  }
}

int32_t probe_gif(SysFile* s, Probe& p) {
  uint8_t b[13];
  if (!read_exact(s, b, 13)) return kSysCompFail;
  p.width = ce::get_le16(b + 6);
  p.height = ce::get_le16(b + 8);
  // The low three bits hold the depth less one: 7 means 8 bits, 0 means 1 bit.
  p.bits = (b[10] & 7) + 1;
  return kSysOk;
}

int32_t probe_png(SysFile* s, Probe& p) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t b[26];
  if (!read_exact(s, b, 26) || !std::equal(kSignature, kSignature + 8, b)) return kSysCompFail;
  p.width = static_cast<int32_t>(ce::get_be32(b + 16));
  p.height = static_cast<int32_t>(ce::get_be32(b + 20));
  const int32_t colour = b[25];
  // Palette images count as one channel, so the result is the depth of the index: type 3 at depth
  // 4 gives 4 bits, type 6 at depth 8 gives 32.
  const int32_t channels = (colour == 0 || colour == 3) ? 1 : colour == 4 ? 2 : colour == 6 ? 4 : 3;
  p.bits = channels * b[24];
  return kSysOk;
}

// A base-128 number of up to three bytes, most significant first.
int32_t wbmp_number(SysFile* s, int32_t& out) {
  out = 0;
  for (int32_t i = 0; i < 3; ++i) {
    uint8_t c;
    if (!read_exact(s, &c, 1)) return kImgReadFailed;
    // Seven bits per byte, the top bit announcing another: 0x81 0x00 gives 1 << 7 | 0 = 128. Three
    // bytes reach 2097151 at most; a third byte that still announces another is refused.
    out = (out << 7) | (c & 0x7F);
    if (!(c & 0x80)) return kSysOk;
  }
  return kSysCompFail;
}

int32_t probe_wbmp(SysFile* s, Probe& p) {
  uint8_t b[2];
  if (!read_exact(s, b, 2)) return kImgReadFailed;
  if (ce::get_le16(b) != 0) return kSysCompFail;
  int32_t rc = wbmp_number(s, p.width);
  if (rc == kSysOk) rc = wbmp_number(s, p.height);
  if (rc != kSysOk) return rc;
  // Two zero bytes are a weak signature; refusing a zero side keeps a file that merely starts with
  // zeros from passing as a picture.
  if (p.width == 0 || p.height == 0) return kSysCompFail;
  p.bits = 1;
  return kSysOk;
}

int32_t detect(SysFile* s, Probe& p) {
  uint8_t b[4];
  if (!read_exact(s, b, 4)) return kImgReadFailed;
  if (b[0] == 0xFF && b[1] == 0xD8)
    p.type = kImgTypeJpeg;
  else if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
    p.type = kImgTypeGif;
  else if (b[0] == 'B' && b[1] == 'M')
    p.type = kImgTypeBmp;
  else if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
    p.type = kImgTypePng;
  else if (b[0] == 0 && b[1] == 0)
    p.type = kImgTypeWbmp;
  else
    return kSysCompFail;
  // The header readers count from the start of the file, and four bytes have been consumed by now.
  if (SysFileSeek(s, 0, 0) != 0) return kImgSeekFailed;
  switch (p.type) {
    case kImgTypeBmp: return probe_bmp(s, p);
    case kImgTypeJpeg: return probe_jpeg(s, p);
    case kImgTypeGif: return probe_gif(s, p);
    case kImgTypePng: return probe_png(s, p);
    default: return probe_wbmp(s, p);
  }
}

}  // namespace

int32_t ImgProbeFile(SysFile* stream, int32_t* type, int32_t* width, int32_t* height,
                     int32_t* bitsPerPixel, int32_t* jpegFrameKind) {
  if (!stream) return kSysBadArg;
  const int64_t start = SysFileTell(stream);
  if (start < 0) return kImgSeekFailed;
  Probe p;
  int32_t rc = SysFileSeek(stream, 0, 0) == 0 ? detect(stream, p) : kImgSeekFailed;
  // The position is restored after failures too. A failed restore turns success into an error but
  // does not hide an earlier error.
  if (SysFileSeek(stream, 0, start) != 0 && rc == kSysOk) rc = kImgSeekFailed;
  if (rc != kSysOk) return rc;
  // Each output is optional, and none is touched on failure. The frame kind stays 0 for types
  // other than JPEG.
  if (type) *type = p.type;
  if (width) *width = p.width;
  if (height) *height = p.height;
  if (bitsPerPixel) *bitsPerPixel = p.bits;
  if (jpegFrameKind) *jpegFrameKind = p.frameKind;
  return kSysOk;
}

int32_t ImgDetectType(SysFile* stream, int32_t* type, int32_t* width, int32_t* height,
                      int32_t* bitsPerPixel) {
  return ImgProbeFile(stream, type, width, height, bitsPerPixel, nullptr);
}

// Goes by the name alone, ignoring case, and is the only source here of the SWF and SVG types,
// which detect does not recognise. A dot in a directory name does no harm: "a.b/file" yields
// "b/file", which matches nothing.
int32_t ImgTypeByExtension(const WCHAR* path) {
  if (!path) return kImgTypeUnknown;
  const WCHAR* dot = ce_wcsrchr(path, u'.');
  if (!dot || dot == path) return kImgTypeUnknown;
  const WCHAR* e = dot + 1;
  struct Known {
    const WCHAR* extension;
    int32_t type;
  } static const kKnown[] = {
      {u"bmp", kImgTypeBmp},   {u"gif", kImgTypeGif},  {u"jpg", kImgTypeJpeg},
      {u"jpeg", kImgTypeJpeg}, {u"png", kImgTypePng},  {u"swf", kImgTypeSwf},
      {u"svg", kImgTypeSvg},   {u"svgz", kImgTypeSvg}, {u"wbmp", kImgTypeWbmp}};
  for (const Known& k : kKnown)
    if (_wcsicmp(e, k.extension) == 0) return k.type;
  return kImgTypeUnknown;
}

// The top byte of the key is the main type and the low 16 bits the subtype; bits 16 to 23 are
// ignored. Collecting stops at five matches, so priority ranks only the first five enumerated. The
// number of ids written is not returned, and unused slots of classIds keep their contents.
int32_t ImgCodecFind(SysCompMgr* manager, uint32_t mainAndSubType, uint32_t* classIds,
                     int32_t length) {
  if (!manager || !classIds) return kSysBadArg;
  constexpr int32_t kMaxCollected = 5;
  ComponentClassInfo found[kMaxCollected];
  int32_t n = 0;
  void* cursor = nullptr;
  if (SysCompMgrEnumBegin(manager, &cursor) != kSysOk) return kImgNoComponent;
  ComponentClassInfo info{};
  while (n < kMaxCollected && SysCompMgrEnumNext(manager, cursor, &info) == kSysOk)
    if (info.mainType == (mainAndSubType & 0xFF000000u) &&
        info.subType == (mainAndSubType & 0xFFFFu))
      found[n++] = info;
  SysCompMgrEnumEnd(manager, cursor);
  if (n == 0) return kImgNoComponent;
  // Highest priority first; the order among equal priorities is unspecified.
  std::sort(found, found + n, [](const ComponentClassInfo& a, const ComponentClassInfo& b) {
    return a.priority > b.priority;
  });
  for (int32_t i = 0; i < n && i < length; ++i) classIds[i] = found[i].classId;
  return kSysOk;
}

// ---- sizes and rectangles -----------------------------------------------------------

void ImgFitSize(int32_t boxWidth, int32_t boxHeight, int32_t* width, int32_t* height, double* scale,
                int32_t rule) {
  if (!width || !height) return;
  if (scale) *scale = 1.0;
  const int64_t w = *width, h = *height;
  // A size that already fits is left alone under both rules, as is any size when the box has no
  // area.
  if ((w <= boxWidth && h <= boxHeight) || boxWidth <= 0 || boxHeight <= 0) return;
  // Ratios in 1/1024ths, in 64 bits because the shift would overflow 32 for large sides. For 1600
  // x 1200 in 800 x 800, rw = 2048 and rh = 1536: fitting inside follows the width and gives 800 x
  // 600, covering follows the height and gives 1066 x 800.
  const int64_t rw = (w << 10) / boxWidth, rh = (h << 10) / boxHeight;
  const bool byWidth = rule == kImgFitInside ? rw >= rh : rw <= rh;
  // A tiny side against a large box can give a ratio of 0; the tests on rw and rh keep it from
  // being a divisor.
  if (byWidth && rw > 0) {
    const int64_t nh = std::max<int64_t>((h << 10) / rw, 1);
    *width = boxWidth;
    *height = static_cast<int32_t>(nh);
    if (scale && h) *scale = static_cast<double>(nh) / static_cast<double>(h);
  } else if (rh > 0) {
    const int64_t nw = std::max<int64_t>((w << 10) / rh, 1);
    *height = boxHeight;
    *width = static_cast<int32_t>(nw);
    if (scale && w) *scale = static_cast<double>(nw) / static_cast<double>(w);
  }
}

void ImgFitInside(int32_t bw, int32_t bh, int32_t* w, int32_t* h, double* scale) {
  ImgFitSize(bw, bh, w, h, scale, kImgFitInside);
}

void ImgFitCover(int32_t bw, int32_t bh, int32_t* w, int32_t* h, double* scale) {
  ImgFitSize(bw, bh, w, h, scale, kImgFitCover);
}

namespace {
int32_t scaled(int32_t v, double scale) {
  // Halves round upwards for negative values too: 2.5 becomes 3 and -2.5 becomes -2.
  return static_cast<int32_t>(std::floor(static_cast<double>(v) * scale + 0.5));
}
}  // namespace

// Scales edges, not extents, so rectangles that share an edge still share it afterwards. A thin
// one may become empty: 1..2 at 0.5 turns into 1..1.
void RectScale(ImgRect* r, double scale) {
  if (!r || scale == 1.0) return;  // (each coordinate rounds to itself)
  r->left = scaled(r->left, scale);
  r->top = scaled(r->top, scale);
  r->right = scaled(r->right, scale);
  r->bottom = scaled(r->bottom, scale);
}

// Unlike RectScale, never lets a side fall below 1.
void SizeScale(int32_t* width, int32_t* height, double scale) {
  if (width) *width = std::max(scaled(*width, scale), 1);
  if (height) *height = std::max(scaled(*height, scale), 1);
}

void RectSet(ImgRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (r) *r = ImgRect{left, top, right, bottom};
}

// Right and bottom are exclusive, so equal edges mean empty; inverted and null rectangles count as
// empty too.
int32_t RectIsEmpty(const ImgRect* r) {
  return !r || r->left >= r->right || r->top >= r->bottom ? 1 : 0;
}

int32_t RectWidth(const ImgRect* r) { return r ? r->right - r->left : 0; }
int32_t RectHeight(const ImgRect* r) { return r ? r->bottom - r->top : 0; }

int32_t RectIntersect(ImgRect* out, const ImgRect* a, const ImgRect* b) {
  if (!out || !a || !b) return 0;
  // Built in a local, so `out` may be the same rectangle as `a` or `b`. Rectangles that only
  // touch, such as 0..10 and 10..20, give 10..10, which is empty and is stored as all zeros.
  ImgRect r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
            std::min(a->bottom, b->bottom)};
  if (RectIsEmpty(&r)) r = ImgRect{0, 0, 0, 0};
  *out = r;
  return RectIsEmpty(out) ? 0 : 1;
}

// ---- the session's allocator ------------------------------------------------------

int32_t ImgAllocCreate(SysPool pool, ImgAllocator** out) {
  if (!out) return kSysBadArg;
  auto* a = static_cast<ImgAllocator*>(SysMemAlloc(pool, sizeof(ImgAllocator)));
  if (!a) return kSysNoMemory;
  *a = ImgAllocator{pool, 0};
  *out = a;
  return kSysOk;
}

int32_t ImgAllocSetShared(ImgAllocator* a) {
  if (!a) return kSysBadArg;
  a->shared = 1;
  return kSysOk;
}

int32_t ImgAllocGetPool(ImgAllocator* a, SysPool* pool) {
  if (!a || !pool) return kSysBadArg;
  *pool = a->pool;
  return kSysOk;
}

// Frees the allocator itself, not the blocks handed out by ImgAlloc, which nothing here keeps
// track of; they need ImgFree first, while the allocator still exists.
int32_t ImgAllocDestroy(ImgAllocator* a) {
  if (a) SysMemFree(a->pool, a);
  return kSysOk;
}

void* ImgAlloc(ImgAllocator* a, int32_t size) {
  // Negative sizes must stop here: the cast to size_t would turn them into enormous requests.
  if (!a || size <= 0) return nullptr;
  return SysMemAlloc(a->pool, static_cast<size_t>(size));
}

// The block must come from the same pool as the allocator passed in; null for either does nothing.
void ImgFree(ImgAllocator* a, void* block) {
  if (a && block) SysMemFree(a->pool, block);
}
