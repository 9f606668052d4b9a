// The WBMP decoder (type 0 images) and its codec component (class
// 0x81001005), which the navigation build of the image engine registers
// beside the engine's own decoders. Every source row is read once, in
// order; rows the scaling leaves out are skipped, never decoded.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ce/bytes.h"
#include "imaging/imageprocessing.h"
#include "imaging/navimageengine.h"
#include "media/imgcodec.h"

// Decodes one-bit pictures row by row from a stream and offers the decoder to the engine through a
// table of entries. WbmpOpen reads the header and leaves the stream at the first row; WbmpReadRows
// then continues from where the last call stopped, moving the output and source row counters
// forward. An output size has to be set before the first row is read, since nothing rewinds those
// counters. The component entries check their arguments and forward to these functions. The stream
// is borrowed and has to outlive the decoder.
struct WbmpDecoder {
  SysFile* stream;
  int32_t sourceWidth, sourceHeight;
  int32_t row;  // output rows delivered
  int32_t outWidth, outHeight;
  bool scaling;
  // Source column and row for each output column and row; filled and consulted only while scaling
  // is set.
  std::vector<int32_t> columnMap, rowMap;
  std::vector<uint8_t> line;  // one source row
  int32_t sourceRow;          // next source row the stream stands at
};

namespace {

// Source rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes.
int32_t SourcePitch(const WbmpDecoder* d) { return (d->sourceWidth + 7) / 8; }
// Output rows are padded to 32 bits, so the same 10 pixels take 4 bytes.
int32_t OutputPitch(int32_t width) { return (width + 31) / 32 * 4; }

// The counter moves only after a full row, so line holds source row sourceRow - 1 after a success.
bool ReadSourceRow(WbmpDecoder* d) {
  const int32_t n = SourcePitch(d);
  if (SysFileRead(d->stream, d->line.data(), n) != n) return false;
  ++d->sourceRow;
  return true;
}

// The leftmost pixel is the top bit: x = 10 reads byte 1 and shifts it right by 5.
int32_t Bit(const uint8_t* row, int32_t x) { return row[x >> 3] >> (7 - (x & 7)) & 1; }

}  // namespace

// Reads a number in groups of seven bits, highest group first, where a set top bit announces
// another byte. The bytes 0x81 0x20 give (1 << 7) + 32 = 160. Returns the number of bytes taken, 0
// when there was nothing to read.
int32_t WbmpReadMultiByte(SysFile* stream, uint32_t* value) {
  if (!stream || !value) return 0;
  uint16_t v = 0;
  int32_t n = 0;
  for (;;) {
    uint8_t b = 0;
    if (SysFileRead(stream, &b, 1) != 1) break;
    ++n;
    v = static_cast<uint16_t>((v << 7) + (b & 0x7F));
    if (!(b & 0x80) || n == 3) break;
  }
  *value = v;
  return n;
}

// Accepts two zero bytes followed by a nonzero width and height: 00 00 0A 03 is a 10 by 3 picture.
// Each output pointer may be null.
int32_t WbmpReadHeader(SysFile* stream, int32_t* width, int32_t* height, int32_t* frames) {
  if (!stream) return kImgBadArgument;
  uint8_t head[2];
  if (SysFileRead(stream, head, 2) != 2 || head[0] != 0 || head[1] != 0) return kImgUnsupported;
  uint32_t w = 0, h = 0;
  // A size whose last byte still carries the top bit is cut short.
  if (WbmpReadMultiByte(stream, &w) == 0 || WbmpReadMultiByte(stream, &h) == 0 || w == 0 || h == 0)
    return kImgUnsupported;
  if (width) *width = static_cast<int32_t>(w);
  if (height) *height = static_cast<int32_t>(h);
  if (frames) *frames = 1;
  return kImgOk;
}

int32_t WbmpOpen(SysFile* stream, WbmpDecoder** out) {
  if (!stream || !out) return kImgBadArgument;
  *out = nullptr;
  // The braces zero the counters and the scaling flag, so decoding starts at row 0 at full size.
  auto* d = new (std::nothrow) WbmpDecoder{};
  if (!d) return kImgOutOfMemory;
  d->stream = stream;
  // The stream is left where the header's reads end: at the first row.
  if (WbmpReadHeader(stream, &d->sourceWidth, &d->sourceHeight, nullptr) != kImgOk) {
    delete d;
    return kImgUnsupported;
  }
  d->outWidth = d->sourceWidth;
  d->outHeight = d->sourceHeight;
  // The nothrow new above does not cover the vector, whose resize throws for itself.
  try {
    d->line.resize(static_cast<size_t>(SourcePitch(d)));
  } catch (const std::bad_alloc&) {
    delete d;
    return kImgOutOfMemory;
  }
  *out = d;
  return kImgOk;
}

// Leaves the stream open for its owner; a null decoder is allowed, which WbmpCloseEntry relies on.
void WbmpClose(WbmpDecoder* d) { delete d; }

int32_t WbmpGetBitmapInfo(const WbmpDecoder* d, void* info40) {
  if (!d || !info40) return kImgBadArgument;
  uint8_t* b = static_cast<uint8_t*>(info40);
  // Fields not written below stay zero, among them the compression at offset 16, where zero means
  // uncompressed.
  std::memset(b, 0, 40);
  ce::put_le32(b, 40);
  ce::put_le32(b + 4, static_cast<uint32_t>(d->outWidth));
  ce::put_le32(b + 8, static_cast<uint32_t>(d->outHeight));
  ce::put_le16(b + 12, 1);
  ce::put_le16(b + 14, 1);
  ce::put_le32(b + 20, static_cast<uint32_t>(d->sourceHeight) * ((d->sourceWidth + 31) / 32 * 4));
  ce::put_le32(b + 24, 300);
  ce::put_le32(b + 28, 300);
  ce::put_le32(b + 32, 2);
  return kImgOk;
}

int32_t WbmpGetPalette(const WbmpDecoder* d, uint8_t* palette, int32_t* size) {
  if (!d || !size) return kImgBadArgument;
  *size = 8;
  // A null palette asks for the size alone. A 0 bit is black and a 1 bit white.
  if (palette) {
    palette[0] = palette[1] = palette[2] = 0;
    palette[4] = palette[5] = palette[6] = 255;
  }
  return kImgOk;
}

// Fits the picture into the requested box with its proportions kept, and writes the size really
// chosen back through the pointers. A 100 by 50 source asked for 30 by 30 has ratios 3.33 and
// 1.67; the larger one rules, so the width stays 30 and the height becomes 50 * 30 / 100 = 15.
int32_t WbmpSetOutputSize(WbmpDecoder* d, int32_t* width, int32_t* height) {
  if (!d || !width || !height) return kImgBadArgument;
  // A zero or negative side, or a box no smaller than the source in either direction, selects the
  // full size: this decoder does not enlarge.
  const bool shrink =
      *width > 0 && *height > 0 && (*width < d->sourceWidth || *height < d->sourceHeight);
  if (!shrink) {
    *width = d->outWidth = d->sourceWidth;
    *height = d->outHeight = d->sourceHeight;
    d->scaling = false;
    return kImgOk;
  }
  int32_t w = std::max(1, *width), h = std::max(1, *height);
  const double rx = static_cast<double>(d->sourceWidth) / w;
  const double ry = static_cast<double>(d->sourceHeight) / h;
  if (rx >= ry)
    h = static_cast<int32_t>(int64_t{d->sourceHeight} * w / d->sourceWidth);
  else
    w = static_cast<int32_t>(int64_t{d->sourceWidth} * h / d->sourceHeight);
  // A very flat picture can round down to nothing: 1000 by 2 into 10 by 10 gives a height of 2 *
  // 10 / 1000 = 0, raised to 1 here.
  w = std::max(1, w), h = std::max(1, h);
  const double r = std::max(rx, ry);
  try {
    d->columnMap.resize(static_cast<size_t>(w));
    d->rowMap.resize(static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    return kImgOutOfMemory;
  }
  // One ratio serves both maps. In the 100 by 50 example column 29 maps to 96 and row 14 to 46;
  // the clamp keeps rounding inside the source.
  for (int32_t i = 0; i < w; ++i)
    d->columnMap[i] = std::min(d->sourceWidth - 1, static_cast<int32_t>(i * r));
  for (int32_t i = 0; i < h; ++i)
    d->rowMap[i] = std::min(d->sourceHeight - 1, static_cast<int32_t>(i * r));
  d->outWidth = *width = w;
  d->outHeight = *height = h;
  d->scaling = true;
  return kImgOk;
}

void WbmpGetOutputSize(const WbmpDecoder* d, int32_t* width, int32_t* height) {
  if (width) *width = d ? d->outWidth : 0;
  if (height) *height = d ? d->outHeight : 0;
}

int32_t WbmpReadRows(WbmpDecoder* d, uint8_t* dst, int32_t wanted, int32_t* firstRow,
                     int32_t* rowsRead) {
  if (!d || !dst || wanted < 0) return kImgBadArgument;
  const int32_t pitch = OutputPitch(d->outWidth);
  // The scaled path only sets bits, so it needs cleared rows; rows that are not delivered stay
  // zero too.
  std::memset(dst, 0, static_cast<size_t>(wanted) * pitch);
  // Past the last row this is 0, and the call succeeds with no rows.
  const int32_t n = std::min(wanted, d->outHeight - d->row);
  if (firstRow) *firstRow = d->row;
  int32_t done = 0;
  for (; done < n; ++done) {
    uint8_t* out = dst + static_cast<size_t>(done) * pitch;
    if (d->scaling) {
      const int32_t want = d->rowMap[d->row];
      // Rows between the last one read and the mapped one are passed over;
      // a row mapped twice is taken from the line already read.
      while (d->sourceRow <= want)
        if (!ReadSourceRow(d)) break;
      // The break above leaves just the inner loop; a counter still at or below the wanted row
      // means a read failed.
      if (d->sourceRow <= want) break;
      for (int32_t x = 0; x < d->outWidth; ++x)
        if (Bit(d->line.data(), d->columnMap[x])) out[x >> 3] |= 0x80 >> (x & 7);
    } else {
      if (!ReadSourceRow(d)) break;
      // The byte-padded source row is never longer than the output row, so the copy fits and the
      // padding stays zero.
      std::memcpy(out, d->line.data(), d->line.size());
    }
    ++d->row;
  }
  if (rowsRead) *rowsRead = done;
  // Rows finished before a failed read are still counted in rowsRead.
  return done < n ? kImgStreamReadFailed : kImgOk;
}

// ---- the codec component ------------------------------------------------------

namespace {

struct WbmpComponent {
  SysComponent component;
  // Lives inside the object and component.entries points at it, so the object must not be moved.
  SysEntry table[kImgCodecEntries];
  WbmpDecoder* decoder;
};
// The object is raw pool memory cleared with memset and freed without a destructor, so no member
// may need either.
static_assert(std::is_trivially_copyable_v<WbmpComponent>);

// Tries the header first and seeks back, so a stream that is refused leaves the decoder already
// open in place. WbmpOpen then reads the same header again from the saved position.
int32_t WbmpOpenEntry(void* o, const void* stream) {
  auto* c = static_cast<WbmpComponent*>(o);
  if (!c || !stream) return kImgBadArgument;
  auto* s = static_cast<SysFile*>(const_cast<void*>(stream));
  const int64_t at = SysFileTell(s);
  int32_t w = 0, h = 0;
  const int32_t header = WbmpReadHeader(s, &w, &h, nullptr);
  if (SysFileSeek(s, 0, at) != 0) return kImgStreamSeekFailed;
  if (header != kImgOk) return header;
  if (c->decoder) WbmpClose(c->decoder), c->decoder = nullptr;
  return WbmpOpen(s, &c->decoder);
}

// Frees the component itself as well as its decoder; the object pointer is dead afterwards. The
// manager has to be alive still, as its pool takes the memory.
int32_t WbmpCloseEntry(void* o) {
  auto* c = static_cast<WbmpComponent*>(o);
  if (!c) return kImgBadArgument;
  WbmpClose(c->decoder);
  SysMemFree(SysCompMgrPool(c->component.manager), c);
  return kImgOk;
}

int32_t WbmpClassEntry(void*, uint32_t* id) {
  if (!id) return kImgBadArgument;
  *id = kClassWbmpDecoder;
  return kImgOk;
}

// The size has to match exactly, 8 bytes for two words, and is checked before anything is written.
int32_t PutWords(void* buffer, int32_t size, std::initializer_list<int32_t> words) {
  if (size != static_cast<int32_t>(4 * words.size())) return kImgBadArgument;
  auto* b = static_cast<uint8_t*>(buffer);
  for (int32_t w : words) ce::put_le32(b, static_cast<uint32_t>(w)), b += 4;
  return kImgOk;
}

int32_t WbmpGetEntry(void* o, uint32_t id, void* buffer, int32_t size) {
  auto* c = static_cast<WbmpComponent*>(o);
  if (!c || !buffer || size < 4) return kImgBadArgument;
  // These two are refused even before a stream is open; the other properties need a decoder.
  if (id == kImgPropProgress || id == kImgPropRegion) return kImgUnsupported;
  WbmpDecoder* d = c->decoder;
  if (!d) return kImgNotOpen;
  switch (id) {
    case kImgPropOrganisation: return PutWords(buffer, size, {2});
    // Taken from the info header, so after scaling this is the output size.
    case kImgPropSize: {
      uint8_t info[40];
      WbmpGetBitmapInfo(d, info);
      return PutWords(buffer, size,
                      {static_cast<int32_t>(ce::get_le32(info + 4)),
                       static_cast<int32_t>(ce::get_le32(info + 8))});
    }
    case kImgPropPaletteSize: return PutWords(buffer, size, {8});
    case kImgPropPalette: {
      if (size < 8) return kImgBadArgument;
      int32_t n = 0;
      return WbmpGetPalette(d, static_cast<uint8_t*>(buffer), &n);
    }
    case kImgPropBitsPerPixel: return PutWords(buffer, size, {1});
    case kImgPropOutputSize: return PutWords(buffer, size, {d->outWidth, d->outHeight});
    case kImgPropNativeFormat: return PutWords(buffer, size, {22});
    case kImgPropInfoHeader:
      if (size != 40) return kImgBadArgument;
      return WbmpGetBitmapInfo(d, buffer);
    default: return kImgBadArgument;
  }
}

int32_t WbmpSetEntry(void* o, uint32_t id, const void* value, int32_t size) {
  auto* c = static_cast<WbmpComponent*>(o);
  if (!c || !value || size < 4) return kImgBadArgument;
  if (!c->decoder) return kImgNotOpen;
  switch (id) {
    case kImgPropOutputSize: {
      if (size != 8) return kImgBadArgument;
      // The const is cast away because the size really chosen is written back into the caller's
      // two words.
      auto* wh = static_cast<int32_t*>(const_cast<void*>(value));
      return WbmpSetOutputSize(c->decoder, &wh[0], &wh[1]);
    }
    case kImgPropOrganisation:
    case kImgPropSize:
    case kImgPropProgress:
    case kImgPropBitsPerPixel:
    case kImgPropRegion:
    case kImgPropNativeFormat:
    case kImgPropInfoHeader: return kImgUnsupported;
    default: return kImgBadArgument;
  }
}

// On entry count holds the rows wanted, on return the rows delivered, also when the read fails.
// Rows are laid out at the decoder's own 32-bit pitch.
int32_t WbmpDecodeEntry(void* o, uint8_t** planes, const int32_t* strides, int32_t* firstRow,
                        int32_t* count) {
  auto* c = static_cast<WbmpComponent*>(o);
  if (!c || !planes || !planes[0] || !count) return kImgBadArgument;
  if (!c->decoder) return kImgNotOpen;
  (void)strides;
  int32_t got = 0;
  const int32_t st = WbmpReadRows(c->decoder, planes[0], *count, firstRow, &got);
  *count = got;
  return st;
}

// The entries have different signatures and share one slot type, so a caller has to convert a slot
// back to its real signature before calling it.
template <class Fn>
SysEntry Entry(Fn f) {
  return reinterpret_cast<SysEntry>(f);
}

}  // namespace

int32_t WbmpDecoderCreate(SysCompMgr* manager, void** object) {
  if (!manager || !object) return kImgBadArgument;
  *object = nullptr;
  auto* c =
      static_cast<WbmpComponent*>(SysMemAlloc(SysCompMgrPool(manager), sizeof(WbmpComponent)));
  if (!c) return kImgOutOfMemory;
  // Leaves decoder null, which the get, set and decode entries answer with kImgNotOpen.
  std::memset(c, 0, sizeof *c);
  // The position in this list is the slot number callers use, so the order is fixed.
  const SysEntry entries[kImgCodecEntries] = {
      Entry(WbmpOpenEntry), Entry(WbmpCloseEntry), Entry(WbmpClassEntry), Entry(ImgCodecVersion),
      Entry(WbmpGetEntry),  Entry(WbmpSetEntry),   Entry(WbmpDecodeEntry)};
  std::memcpy(c->table, entries, sizeof entries);
  c->component.entries = c->table;
  c->component.manager = manager;
  *object = c;
  return kImgOk;
}
