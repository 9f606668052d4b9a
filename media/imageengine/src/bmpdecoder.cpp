// BMP decoder component (class 0x81001001): Windows bitmaps with 40- and
// 56-byte headers and OS/2 bitmaps with the 12-byte core header; rows of
// 1, 2, 4, 8, 16, 24 and 32 bits, RLE8 and RLE4, 16- and 32-bit bit
// fields. Rows leave in the file's own format, bottom row first (property
// 4611 turns that round), optionally shrunk by nearest source pixel.
//
// File layout read here (little-endian):
//   0   2  "BM"                 14  4  info header size (12, 40 or 56)
//   2   4  file size            40/56-byte header from 14: width 4, height 4
//   10  4  pixel data offset      (negative: top-down), planes 2, bits 2,
//                                 compression 4, image size 4, two
//                                 resolutions 4 each, colours used 4,
//                                 important 4; compression 3 adds three masks
//   12-byte header from 14: width 2, height 2, planes 2, bits 2; its palette
//   entries are 3 bytes (blue, green, red), the others' 4.
//
// RLE codes: (n > 0, v) a run of n pixels; (0, 0) end of line; (0, 1) end
// of bitmap; (0, 2, dx, dy) a delta; (0, n >= 3) n literal pixels padded to
// an even byte count. Runs and deltas never move past the row's end, and a
// delta past the last row ends the indexing.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "codecbase.h"

namespace {

using namespace imgcodec;

constexpr int32_t kReadBuffer = 10240;
constexpr int32_t kMaxSide = 65535;

struct BmpReader {
  explicit BmpReader(SysFile* s) : stream(s), in(s, kReadBuffer) {}
  SysFile* stream;
  BufferedReader in;
  uint32_t fileSize = 0, dataOffset = 0;
  uint32_t headerSize = 0;
  int32_t width = 0, height = 0;
  uint16_t planes = 1, bits = 0;
  uint32_t compression = 0, imageSize = 0;
  int32_t xRes = 0, yRes = 0;
  uint32_t coloursUsed = 0, coloursImportant = 0;
  uint8_t palette[1024] = {};
  uint32_t masks[3] = {};
  int32_t newStyle = 0;
  int32_t nextRow = 0;
  int32_t topDown = 0;
  int32_t outW = 0, outH = 0;
  double scale = 1.0;
  bool indexed = false;
  std::vector<uint16_t> columns;       // source column per output column
  std::vector<uint32_t> storedOffset;  // file offset per stored row (+1 entry)
  std::vector<int32_t> storedStart;    // start column per stored row
  std::vector<uint32_t> rowOffset;     // per output row, in delivery order
  std::vector<uint16_t> rowLength;
  std::vector<int32_t> rowStart;
  std::vector<uint8_t> rowBuffer;  // one source row
  std::vector<uint8_t> codes;      // one compressed row's codes
};

struct BmpDecoder {
  CodecHead head;
  BmpReader* reader;
  SysFile* stream;
  int32_t outW, outH;
  int32_t rowOrderAnswer;
  int32_t started;
  int32_t width, height, bits;
};

int32_t source_stride(int32_t width, int32_t bits) {
  const int64_t b = bits == 12 ? 16 : bits;
  return static_cast<int32_t>((static_cast<int64_t>(width) * b + 31) / 32 * 4);
}

int32_t native_format(const BmpReader& r, int32_t* format) {
  *format = 0;
  switch (r.bits) {
    case 1: *format = 22; break;
    case 2: *format = 23; break;
    case 4: *format = 24; break;
    case 8: *format = 25; break;
    case 16:
      if (r.compression == 3 && r.masks[0] == 0xF800 && r.masks[1] == 0x7E0 && r.masks[2] == 0x1F)
        *format = 5;
      else if (r.compression == 3 && r.masks[0] == 0xF00 && r.masks[1] == 0xF0 && r.masks[2] == 0xF)
        *format = 17;
      else
        *format = 32;
      break;
    case 24: *format = 2; break;
    case 32:
      if (r.compression != 3)
        *format = 37;
      else if (r.masks[0] == 0xFF000000u && r.masks[1] == 0xFF0000 && r.masks[2] == 0xFF00)
        *format = 34;
      else if (r.masks[0] == 0xFF0000 && r.masks[1] == 0xFF00 && r.masks[2] == 0xFF)
        *format = 37;  // the common layout is 37's byte order
      break;
    default: break;
  }
  return *format ? kSysOk : kSysFail;
}

// Reads exactly n bytes at the reader's position: 4102 when short.
int32_t read_exact(BmpReader& r, uint8_t* b, size_t n) {
  return r.in.Read(b, n) == n ? kSysOk : kImgReadFailed;
}

int32_t build_reader(BmpReader& r) {
  uint8_t b[64];
  if (r.in.Seek(0) != kSysOk) return kImgSeekFailed;
  if (int32_t st = read_exact(r, b, 18)) return st;
  if (Le16(b) != 19778) return kSysCompFail;
  r.fileSize = Le32(b + 2);
  r.dataOffset = Le32(b + 10);
  r.headerSize = Le32(b + 14);
  if (r.headerSize == 12) {
    if (int32_t st = read_exact(r, b, 8)) return st;
    r.width = Le16(b);
    r.height = Le16(b + 2);
    r.planes = Le16(b + 4);
    r.bits = Le16(b + 6);
    r.newStyle = 0;
  } else if (r.headerSize == 40 || r.headerSize == 56) {
    if (int32_t st = read_exact(r, b, 36)) return st;
    r.width = static_cast<int32_t>(Le32(b));
    r.height = static_cast<int32_t>(Le32(b + 4));
    r.planes = Le16(b + 8);
    r.bits = Le16(b + 10);
    r.compression = Le32(b + 12);
    r.imageSize = Le32(b + 16);
    r.xRes = static_cast<int32_t>(Le32(b + 20));
    r.yRes = static_cast<int32_t>(Le32(b + 24));
    r.coloursUsed = Le32(b + 28);
    r.coloursImportant = Le32(b + 32);
    r.newStyle = 1;
  } else {
    return kSysCompFail;
  }
  if (r.height < 0) {
    if (r.height == INT32_MIN) return kSysCompFail;
    r.height = -r.height;
    r.topDown = 1;
  }
  if (r.width <= 0 || r.height <= 0) return kSysCompFail;
  // Row tables and the 16-bit column map are sized by these; a header
  // claiming more is refused rather than allowed to exhaust memory.
  if (r.width > kMaxSide || r.height > kMaxSide) return kSysCompFail;
  // Each pair of compression and depth has its row reader; others are
  // refused here rather than left without one.
  const bool rowReader = r.compression == 0 || r.compression == 3 ||
                         (r.compression == 1 && r.bits == 8) || (r.compression == 2 && r.bits == 4);
  if (!rowReader) return kSysCompFail;
  if (r.coloursUsed == 0) r.coloursUsed = r.bits <= 8 ? 1u << r.bits : 0;
  // A palette larger than the depth can index (or than 256 entries) would
  // be read past the table the decoder keeps.
  const uint32_t limit = r.bits <= 8 ? 1u << r.bits : 256;
  if (r.coloursUsed > limit) return kSysCompFail;
  // Masks follow a 40-byte header and sit inside a 56-byte one, at the
  // same offset; the palette follows the whole header.
  if (r.compression == 3) {
    if (int32_t st = read_exact(r, b, 12)) return st;
    for (int i = 0; i < 3; ++i) r.masks[i] = Le32(b + 4 * i);
  }
  if (r.headerSize == 56 && r.in.Seek(14 + 56) != kSysOk) return kImgSeekFailed;
  for (uint32_t i = 0; i < r.coloursUsed; ++i) {
    uint8_t* e = r.palette + 4 * i;
    if (r.newStyle) {
      if (int32_t st = read_exact(r, e, 4)) return st;
    } else {
      if (int32_t st = read_exact(r, e, 3)) return st;
      e[3] = 0;
    }
  }
  r.outW = r.width;
  r.outH = r.height;
  r.scale = 1.0;
  if (!r.newStyle) {
    const bool direct = r.bits == 12 || r.bits == 16 || r.bits == 24 || r.bits == 32;
    r.dataOffset = 26 + (direct ? 0 : 3 * r.coloursUsed);
  }
  if (r.in.Seek(r.dataOffset) != kSysOk) return kImgSeekFailed;
  r.rowBuffer.assign(static_cast<size_t>(source_stride(r.width, r.bits)), 0);
  return kSysOk;
}

// One pass over the RLE codes: where each stored row's codes begin and at
// which column.
void index_rle(BmpReader& r) {
  const bool four = r.compression == 2;
  int32_t row = 0, col = 0;
  r.storedOffset[0] = r.dataOffset;
  r.storedStart[0] = 0;
  if (r.in.Seek(r.dataOffset) != kSysOk) return;
  auto advance = [&](int64_t n) {
    col = static_cast<int32_t>(std::min<int64_t>(col + n, r.width));
  };
  auto enter = [&](int32_t to) {
    row = to;
    if (row < r.height) {
      r.storedOffset[row] = static_cast<uint32_t>(r.in.Tell());
      r.storedStart[row] = col;
    }
  };
  while (row < r.height) {
    const int a = r.in.Byte(), v = r.in.Byte();
    if (a < 0 || v < 0) break;
    if (a > 0) {
      advance(a);
    } else if (v == 0) {
      col = 0;
      enter(row + 1);
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      const int dx = r.in.Byte(), dy = r.in.Byte();
      if (dx < 0 || dy < 0) break;
      advance(dx);
      if (dy) enter(row + dy);
    } else {
      int64_t bytes = four ? (v + 1) / 2 : v;
      bytes += bytes & 1;
      if (r.in.Seek(r.in.Tell() + bytes) != kSysOk) break;
      advance(v);
    }
  }
  r.storedOffset[r.height] = r.fileSize;
}

int32_t build_tables(BmpDecoder* d) {
  BmpReader& r = *d->reader;
  try {
    r.storedOffset.assign(static_cast<size_t>(r.height) + 1, 0);
    r.storedStart.assign(static_cast<size_t>(r.height) + 1, 0);
    if (r.compression == 1 || r.compression == 2) {
      index_rle(r);
      r.codes.resize(kReadBuffer);
    } else {
      const uint32_t stride = static_cast<uint32_t>(source_stride(r.width, r.bits));
      for (int32_t i = 0; i <= r.height; ++i)
        r.storedOffset[i] = r.dataOffset + static_cast<uint32_t>(i) * stride;
    }
    r.columns.resize(static_cast<size_t>(r.outW));
    for (int32_t i = 0; i < r.outW; ++i)
      r.columns[i] =
          static_cast<uint16_t>(std::min<int64_t>(static_cast<int64_t>(i * r.scale), r.width - 1));
    r.rowOffset.resize(static_cast<size_t>(r.outH));
    r.rowLength.resize(static_cast<size_t>(r.outH));
    r.rowStart.resize(static_cast<size_t>(r.outH));
    for (int32_t j = 0; j < r.outH; ++j) {
      const int32_t s =
          static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(j * r.scale), r.height - 1));
      r.rowOffset[j] = r.storedOffset[s];
      r.rowLength[j] = static_cast<uint16_t>(r.storedOffset[s + 1] - r.storedOffset[s]);
      r.rowStart[j] = r.storedStart[s];
    }
    if (r.topDown) {
      std::reverse(r.rowOffset.begin(), r.rowOffset.end());
      std::reverse(r.rowLength.begin(), r.rowLength.end());
      std::reverse(r.rowStart.begin(), r.rowStart.end());
    }
  } catch (const std::bad_alloc&) {
    return kSysNoMemory;
  }
  r.indexed = true;
  return kSysOk;
}

void put_pixel(std::vector<uint8_t>& row, int32_t bits, int32_t x, uint8_t v) {
  if (bits == 8) {
    row[static_cast<size_t>(x)] = v;
  } else {
    const int shift = x % 2 ? 0 : 4;
    uint8_t& b = row[static_cast<size_t>(x) / 2];
    b = static_cast<uint8_t>((b & ~(15 << shift)) | (v & 15) << shift);
  }
}

// Expands one compressed row's codes into the row buffer. 0, or 3 when
// the codes run out before the row ends.
int32_t expand_rle(BmpReader& r, size_t n, int32_t col) {
  const bool four = r.compression == 2;
  const int32_t bits = four ? 4 : 8;
  const uint8_t* c = r.codes.data();
  size_t p = 0;
  auto put = [&](uint8_t v) {
    if (col < r.width) put_pixel(r.rowBuffer, bits, col, v);
    ++col;
  };
  for (;;) {
    if (p + 2 > n) return kSysCompFail;
    const uint8_t a = c[p], v = c[p + 1];
    p += 2;
    if (a > 0) {
      for (int i = 0; i < a && col < r.width; ++i) put(four ? (i % 2 ? v & 15 : v >> 4) : v);
    } else if (v == 0 || v == 1) {
      return kSysOk;
    } else if (v == 2) {
      if (p + 2 > n) return kSysCompFail;
      const uint8_t dx = c[p], dy = c[p + 1];
      p += 2;
      if (dy) return kSysOk;
      col = std::min(col + dx, r.width);
    } else {
      size_t bytes = four ? (v + 1u) / 2 : v;
      const size_t padded = bytes + (bytes & 1);
      if (p + padded > n) return kSysCompFail;
      for (int i = 0; i < v && col < r.width; ++i)
        put(four ? (i % 2 ? c[p + i / 2] & 15 : c[p + i / 2] >> 4) : c[p + i]);
      p += padded;
    }
  }
}

// The output row from the row buffer by the column map.
void pick_columns(const BmpReader& r, uint8_t* out) {
  const int32_t bits = r.bits == 12 ? 16 : r.bits;
  if (r.outW == r.width) {
    std::memcpy(out, r.rowBuffer.data(), (static_cast<size_t>(r.width) * bits + 7) / 8);
    return;
  }
  if (bits < 8) {
    const int perByte = 8 / bits, mask = (1 << bits) - 1;
    for (int32_t i = 0; i < r.outW; ++i) {
      const int32_t s = r.columns[i];
      const int v = r.rowBuffer[s / perByte] >> (8 - bits * (s % perByte + 1)) & mask;
      out[i / perByte] |= static_cast<uint8_t>(v << (8 - bits * (i % perByte + 1)));
    }
    return;
  }
  const int32_t n = bits / 8;
  for (int32_t i = 0; i < r.outW; ++i)
    std::memcpy(out + static_cast<size_t>(i) * n,
                &r.rowBuffer[static_cast<size_t>(r.columns[i]) * n], static_cast<size_t>(n));
}

int32_t decode_row(BmpReader& r, int32_t j, uint8_t* out) {
  std::fill(r.rowBuffer.begin(), r.rowBuffer.end(), 0);
  const uint32_t offset = r.rowOffset[j];
  if (r.compression == 1 || r.compression == 2) {
    if (offset == 0) return kSysOk;  // a row the codes never reached
    if (r.in.Seek(offset) != kSysOk) return kImgSeekFailed;
    const size_t n = r.in.Read(r.codes.data(), std::min<size_t>(r.rowLength[j], kReadBuffer));
    if (int32_t st = expand_rle(r, n, std::min(r.rowStart[j], r.width))) return st;
  } else {
    if (r.in.Seek(offset) != kSysOk) return kImgSeekFailed;
    if (r.in.Read(r.rowBuffer.data(), r.rowBuffer.size()) != r.rowBuffer.size())
      return kImgReadFailed;
  }
  pick_columns(r, out);
  return kSysOk;
}

// ---- entries ------------------------------------------------------------------

int32_t bmp_open(void* o, const void* stream) {
  auto* d = static_cast<BmpDecoder*>(o);
  if (!d || !stream) return kSysBadArg;
  d->stream = static_cast<SysFile*>(const_cast<void*>(stream));
  d->reader = new (std::nothrow) BmpReader(d->stream);
  if (!d->reader) return kSysNoMemory;
  int32_t st;
  try {
    st = build_reader(*d->reader);
  } catch (const std::bad_alloc&) {
    st = kSysNoMemory;
  }
  if (st != kSysOk) {
    delete d->reader;
    d->reader = nullptr;
    return st;
  }
  d->width = d->reader->width;
  d->height = d->reader->height;
  d->bits = d->reader->bits;
  d->outW = d->width;
  d->outH = d->height;
  return kSysOk;
}

int32_t bmp_close(void* o) {
  auto* d = static_cast<BmpDecoder*>(o);
  if (!d) return kSysBadArg;
  delete d->reader;
  Free(d);
  return kSysOk;
}

int32_t bmp_class(void*, uint32_t* id) {
  if (!id) return kSysBadArg;
  *id = kClassBmpDecoder;
  return kSysOk;
}

int32_t bmp_get(void* o, uint32_t id, void* buffer, int32_t size) {
  auto* d = static_cast<BmpDecoder*>(o);
  if (!d || !buffer) return kSysBadArg;
  if (!d->reader) return kSysNotAvailable;
  const BmpReader& r = *d->reader;
  switch (id) {
    case kImgPropOrganisation: return AnswerWord(buffer, size, 2);
    case kImgPropSize: return AnswerPair(buffer, size, d->width, d->height);
    case kImgPropPaletteSize:
      return AnswerWord(buffer, size, static_cast<int32_t>(r.coloursUsed * 4));
    case kImgPropPalette:
      if (size < 4) return kSysBadArg;
      std::memcpy(buffer, r.palette,
                  std::min<size_t>(static_cast<size_t>(size), r.coloursUsed * 4));
      return kSysOk;
    case kImgPropBitsPerPixel: return AnswerWord(buffer, size, d->bits);
    case kImgPropOutputSize: return AnswerPair(buffer, size, r.outW, r.outH);
    case kImgPropNativeFormat: {
      int32_t format = 0;
      const int32_t st = native_format(r, &format);
      if (size < 4) return kSysBadArg;
      std::memcpy(buffer, &format, 4);
      return st;
    }
    case kImgPropOs2Header: return AnswerWord(buffer, size, r.newStyle ? 0 : 1);
    case kImgPropMasks:
      if (r.compression != 3) return kSysNotAvailable;
      return Answer(buffer, size, r.masks, 12);
    case kImgPropRowOrder: return AnswerWord(buffer, size, d->rowOrderAnswer);
    case kImgPropInfoHeader: {
      ImgInfoHeader h{40,
                      r.outW,
                      r.outH,
                      1,
                      r.bits,
                      r.compression,
                      r.imageSize,
                      r.xRes,
                      r.yRes,
                      r.coloursUsed,
                      r.coloursImportant};
      return Answer(buffer, size, &h, sizeof h);
    }
    case kImgPropProgress:
    case kImgPropRegion: return kSysCompFail;
    default: return kSysBadArg;
  }
}

int32_t bmp_set(void* o, uint32_t id, const void* value, int32_t size) {
  auto* d = static_cast<BmpDecoder*>(o);
  if (!d || !value || size < 4) return kSysBadArg;
  if (!d->reader) return kSysNotAvailable;
  if (d->started) return kSysNotAvailable;
  BmpReader& r = *d->reader;
  switch (id) {
    case kImgPropOutputSize: {
      if (size != 8) return kSysBadArg;
      auto* wh = static_cast<int32_t*>(const_cast<void*>(value));
      const int32_t w = wh[0], h = wh[1];
      if (w <= 0 || h <= 0 || (w >= r.width && h >= r.height)) {
        r.outW = r.width, r.outH = r.height, r.scale = 1.0;
      } else {
        // The column map holds 16-bit source columns.
        if (r.width > 65535) return kSysCompFail;
        const double rx = static_cast<double>(r.width) / w, ry = static_cast<double>(r.height) / h;
        if (rx > ry) {
          r.outW = w;
          r.outH = std::max(
              1, static_cast<int32_t>(std::lround(static_cast<double>(r.height) * w / r.width)));
        } else {
          r.outH = h;
          r.outW = std::max(
              1, static_cast<int32_t>(std::lround(static_cast<double>(r.width) * h / r.height)));
        }
        r.scale = std::max(rx, ry);
      }
      d->outW = r.outW, d->outH = r.outH;
      wh[0] = r.outW, wh[1] = r.outH;
      return kSysOk;
    }
    case kImgPropRowOrder:
      if (*static_cast<const int32_t*>(value)) r.topDown = !r.topDown;
      return kSysOk;
    case kImgPropOrganisation:
    case kImgPropSize:
    case kImgPropProgress:
    case kImgPropBitsPerPixel:
    case kImgPropRegion:
    case kImgPropNativeFormat:
    case kImgPropOs2Header:
    case kImgPropMasks:
    case kImgPropInfoHeader: return kSysCompFail;
    default: return kSysBadArg;
  }
}

int32_t bmp_decode(void* o, uint8_t** planes, const int32_t*, int32_t* firstRow, int32_t* count) {
  auto* d = static_cast<BmpDecoder*>(o);
  if (!d || !planes || !planes[0] || !count) return kSysBadArg;
  if (!d->reader) return kSysNotAvailable;
  BmpReader& r = *d->reader;
  d->started = 1;
  if (!r.indexed)
    if (int32_t st = build_tables(d)) return st;
  const int32_t n = std::max(0, std::min(*count, r.outH - r.nextRow));
  const int32_t stride = source_stride(r.outW, r.bits);
  std::memset(planes[0], 0, static_cast<size_t>(n) * stride);
  if (firstRow) *firstRow = r.nextRow;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t st = decode_row(r, r.nextRow, planes[0] + static_cast<size_t>(i) * stride);
    if (st != kSysOk) {
      *count = i;
      return st;
    }
    ++r.nextRow;
  }
  *count = n;
  return kSysOk;
}

}  // namespace

int32_t BmpDecoderCreate(SysCompMgr* manager, void** object) {
  const SysEntry entries[kImgCodecEntries] = {
      Entry(bmp_open), Entry(bmp_close), Entry(bmp_class), Entry(ImgCodecVersion),
      Entry(bmp_get),  Entry(bmp_set),   Entry(bmp_decode)};
  return Create<BmpDecoder>(manager, object, entries);
}
