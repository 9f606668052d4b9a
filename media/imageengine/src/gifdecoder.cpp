// GIF decoder component (class 0x81001003): GIF87a and GIF89a, frame by
// frame. It walks the file's blocks to the wanted frame, reports the
// logical screen and each frame's geometry, delay, disposal and
// transparency, hands out the global or local table and expands the LZW
// data into rows of 8-bit indices, plain or interlaced, optionally shrunk
// by dropping rows and columns.
//
// File layout (little-endian):
//   0  6  "GIF87a" / "GIF89a" (any case)   6 2 screen width   8 2 height
//   10 1  packed: 0x80 global table, bits 4-6 colour resolution, 0x08
//         sorted, 0-2 table bits - 1        11 1 background   12 1 aspect
//   then the global table (3 × 2^bits: red, green, blue) and blocks:
//   0x21 label sub-blocks...  extensions (0xF9 graphic control: size 4,
//        packed (disposal bits 2-4, transparency bit 0), delay 2, index)
//   0x2C left 2, top 2, width 2, height 2, packed (0x80 local table,
//        0x40 interlaced, 0-2 bits - 1), [local table], LZW minimum code
//        size 1, data sub-blocks (size byte, bytes), a zero size ends them
//   0x3B trailer
//
// Frames are clipped to the screen: rows and columns past its edges are
// decoded and dropped, so a caller that sizes its buffers by the screen or
// the frame record is never written past. A data sub-block that would
// reach past the end of the file ends the frame with 4102 before any of it
// is read.
//
// The navigation application's build (TREK_NAV_IMAGE_BUILD) differs in
// three places: its open also reads the animation information (delay sum,
// loop flag and count of the first "NETSCAPE2.0" block), its frame count
// decodes every frame at the frame's own size, and its row decode takes
// any pitch for a request of several rows.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "codecbase.h"

namespace {

using namespace imgcodec;

constexpr int32_t kWindow = 4096;
constexpr int32_t kMaxCodes = 4096;

struct Lzw {
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint8_t stack[kMaxCodes + 1];
  int32_t sp = 0;
  int32_t minSize = 0, clear = 0, end = 0, next = 0, size = 0;
  int32_t firstChar = 0, lastCode = -1;
  // Bit reader.
  uint32_t bits = 0;
  int32_t bitCount = 0;
  int32_t blockLeft = 0;
  bool dataEnded = false;  // the zero-size sub-block was read
};

// Where the walk stands for the current frame.
enum class FrameState { None, Found, Decoding, Finished };

struct GifReader {
  GifReader(SysFile* s, int64_t size) : in(s, kWindow), stream(s), fileSize(size) {}
  BufferedReader in;
  SysFile* stream;
  int64_t fileSize;
  // Screen.
  int32_t screenW = 0, screenH = 0;
  ImgScreenRecord screen{};
  uint8_t global[768] = {};
  int32_t globalBits = 0;
  bool hasGlobal = false;
  // Walk.
  int32_t framesPassed = 0;
  int64_t firstFramePos = 0;
  int32_t pendingDelay = 0, pendingDisposal = 0, pendingTransparent = 0, pendingIndex = 0;
  // Current frame.
  FrameState state = FrameState::None;
  int32_t frameIndex = -1;
  int32_t left = 0, top = 0, frameW = 0, frameH = 0;  // unscaled, unclipped
  int32_t clipW = 0, clipH = 0;
  bool interlaced = false, local = false, localRead = false;
  int32_t localBits = 0;
  uint8_t localTable[768] = {};
  int32_t colourCount = 0;
  ImgFrameRecord record{};
  int32_t row = 0, pass = 0, rowsDone = 0;
  // Scaling.
  double scale = 1.0;
  int32_t outRowsDone = 0, scaledH = 0, scaledW = 0;
  std::vector<uint16_t> indexMap, rowMap;
  std::vector<uint8_t> line;
  Lzw lzw;
};

struct GifDecoder {
  CodecHead head;
  GifReader* reader;
  SysFile* stream;
  int32_t outW, outH;
  int32_t currentFrame;
  int32_t bits;
  int32_t screenW, screenH;
  int32_t reserved, looping, loopCount;
  int32_t frameCount;  // 0 until asked
};

int32_t round_half_up(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

int32_t open_reader(GifReader& r) {
  if (r.in.Seek(0) != kSysOk) return kImgSeekFailed;
  uint8_t h[13];
  const size_t got = r.in.Read(h, 13);
  if (got == 0) return kImgReadFailed;
  if (got < 13) return kSysCompFail;
  auto lower = [](uint8_t c) { return static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  const char* sig87 = "gif87a";
  const char* sig89 = "gif89a";
  bool is87 = true, is89 = true;
  for (int i = 0; i < 6; ++i) {
    is87 = is87 && lower(h[i]) == sig87[i];
    is89 = is89 && lower(h[i]) == sig89[i];
  }
  if (!is87 && !is89) return kSysCompFail;
  r.screenW = Le16(h + 6);
  r.screenH = Le16(h + 8);
  const uint8_t packed = h[10];
  r.globalBits = (packed & 7) + 1;
  r.hasGlobal = packed & 0x80;
  r.screen = ImgScreenRecord{static_cast<uint16_t>(r.screenW),
                             static_cast<uint16_t>(r.screenH),
                             static_cast<uint8_t>(r.globalBits),
                             r.hasGlobal ? 0x80 : 0,
                             packed & 8 ? 8 : 0,
                             static_cast<uint8_t>(packed >> 5 & 3),
                             h[11]};
  if (r.hasGlobal) {
    const size_t bytes = size_t{3} << r.globalBits;
    if (13 + static_cast<int64_t>(bytes) > std::min<int64_t>(r.fileSize, kWindow) ||
        r.in.Read(r.global, bytes) != bytes)
      return kSysNoMemory;
  }
  r.colourCount = 1 << r.globalBits;
  r.scale = 1.0;
  // Blocks start after the header and the global table; a rewind walks
  // from here again, graphic control blocks included.
  r.firstFramePos = 13 + (r.hasGlobal ? int64_t{3} << r.globalBits : 0);
  return kSysOk;
}

// Skips data sub-blocks up to and including the zero-size terminator.
// false when the file ends first.
bool skip_sub_blocks(GifReader& r) {
  for (;;) {
    const int n = r.in.Byte();
    if (n < 0) return false;
    if (n == 0) return true;
    if (r.in.Tell() + n > r.fileSize) return false;
    if (r.in.Seek(r.in.Tell() + n) != kSysOk) return false;
  }
}

// Passes the rest of the current frame's data, leaving the stream after
// its terminator, and counts the frame as passed.
void finish_frame(GifReader& r) {
  if (r.state == FrameState::Found) {
    if (r.local && !r.localRead) r.in.Seek(r.in.Tell() + (int64_t{3} << r.localBits));
    r.in.Byte();  // minimum code size
    skip_sub_blocks(r);
  } else if (r.state == FrameState::Decoding) {
    if (!r.lzw.dataEnded) {
      r.in.Seek(r.in.Tell() + r.lzw.blockLeft);
      skip_sub_blocks(r);
    }
  }
  if (r.state != FrameState::None && r.state != FrameState::Finished) ++r.framesPassed;
  r.state = FrameState::Finished;
}

// Walks the blocks to frame n. 0 with the frame current; 1 when the file
// has no such frame (or its descriptor is refused).
int32_t find_frame(GifReader& r, int32_t n) {
  if (r.frameIndex == n && r.state == FrameState::Found) return kSysOk;
  if (r.state == FrameState::Found || r.state == FrameState::Decoding) finish_frame(r);
  if (n < r.framesPassed) {
    r.framesPassed = 0;
    r.pendingTransparent = r.pendingDisposal = r.pendingDelay = r.pendingIndex = 0;
    if (r.in.Seek(r.firstFramePos) != kSysOk) return kImgSeekFailed;
  }
  r.state = FrameState::None;
  r.frameIndex = -1;
  for (;;) {
    const int b = r.in.Byte();
    if (b < 0 || b == 0x3B) return kSysFail;
    if (b == 0x21) {
      const int label = r.in.Byte();
      if (label < 0) return kSysFail;
      if (label == 0xF9) {
        uint8_t g[6];
        if (r.in.Read(g, 6) != 6) return kSysFail;  // size, packed, delay, index, terminator
        r.pendingTransparent = g[1] & 1;
        r.pendingDisposal = g[1] >> 2 & 7;
        r.pendingDelay = Le16(g + 2);
        r.pendingIndex = g[4];
        if (g[0] != 4 || g[5] != 0) {
          // A block of another size: step back to its end by its size.
          r.in.Seek(r.in.Tell() - 6 + 1 + g[0]);
          skip_sub_blocks(r);
        }
      } else {
        // Every sub-block of a plain-text, application, comment or unknown
        // extension, so no data byte is taken for a block introducer.
        if (!skip_sub_blocks(r)) return kSysFail;
      }
      continue;
    }
    if (b != 0x2C) continue;
    uint8_t d[9];
    if (r.in.Read(d, 9) != 9) return kSysFail;
    const int32_t bitsOfTable = (d[8] & 7) + 1;
    const bool local = d[8] & 0x80;
    if (r.framesPassed < n) {
      if (local && r.in.Seek(r.in.Tell() + (int64_t{3} << bitsOfTable)) != kSysOk) return kSysFail;
      if (r.in.Byte() < 0 || !skip_sub_blocks(r)) return kSysFail;
      ++r.framesPassed;
      r.pendingTransparent = r.pendingDisposal = r.pendingDelay = r.pendingIndex = 0;
      continue;
    }
    r.left = Le16(d);
    r.top = Le16(d + 2);
    r.frameW = Le16(d + 4);
    r.frameH = Le16(d + 6);
    if (r.left > r.screenW || r.top > r.screenH || r.frameW == 0 || r.frameH == 0) return kSysFail;
    r.interlaced = d[8] & 0x40;
    r.local = local;
    r.localRead = false;
    r.localBits = bitsOfTable;
    r.colourCount = 1 << (local ? bitsOfTable : r.globalBits);
    r.clipW = std::max(1, std::min(r.frameW, r.screenW - r.left));
    r.clipH = std::max(1, std::min(r.frameH, r.screenH - r.top));
    auto scaled = [&](int32_t v) { return round_half_up(v * r.scale); };
    r.record = ImgFrameRecord{static_cast<uint16_t>(scaled(r.left)),
                              static_cast<uint16_t>(scaled(r.top)),
                              static_cast<uint16_t>(std::max(1, scaled(r.clipW))),
                              static_cast<uint16_t>(std::max(1, scaled(r.clipH))),
                              static_cast<uint16_t>(bitsOfTable),
                              static_cast<uint16_t>(r.pendingDelay),
                              r.pendingDisposal,
                              local ? 0x80 : 0,
                              r.interlaced ? 0x40 : 0,
                              r.pendingTransparent,
                              static_cast<uint8_t>(r.pendingIndex)};
    r.pendingTransparent = r.pendingDisposal = r.pendingDelay = r.pendingIndex = 0;
    r.frameIndex = n;
    r.state = FrameState::Found;
    r.row = r.pass = r.rowsDone = r.outRowsDone = 0;
    return kSysOk;
  }
}

int32_t read_local_table(GifReader& r) {
  if (r.localRead) return kSysOk;
  const size_t bytes = size_t{3} << r.localBits;
  if (r.in.Tell() + static_cast<int64_t>(bytes) > r.fileSize ||
      r.in.Read(r.localTable, bytes) != bytes)
    return kSysNoMemory;
  r.localRead = true;
  return kSysOk;
}

// ---- LZW ---------------------------------------------------------------------

enum { kCodeError = -1, kCodeTruncated = -2, kCodeEnd = -3 };

int32_t next_code(GifReader& r) {
  Lzw& z = r.lzw;
  while (z.bitCount < z.size) {
    if (z.blockLeft == 0) {
      if (z.dataEnded) return kCodeEnd;
      const int n = r.in.Byte();
      if (n < 0) return kCodeTruncated;
      if (n == 0) {
        z.dataEnded = true;
        return kCodeEnd;
      }
      if (r.in.Tell() + n > r.fileSize) return kCodeTruncated;
      z.blockLeft = n;
    }
    const int b = r.in.Byte();
    if (b < 0) return kCodeTruncated;
    --z.blockLeft;
    z.bits |= static_cast<uint32_t>(b) << z.bitCount;
    z.bitCount += 8;
  }
  const int32_t code = static_cast<int32_t>(z.bits & ((1u << z.size) - 1));
  z.bits >>= z.size;
  z.bitCount -= z.size;
  return code;
}

void lzw_reset(Lzw& z) {
  z.size = z.minSize + 1;
  z.next = z.clear + 2;
  z.lastCode = -1;
}

// The next pixel, or a negative kCode* value.
int32_t next_pixel(GifReader& r) {
  Lzw& z = r.lzw;
  if (z.sp > 0) return z.stack[--z.sp];
  int32_t code = next_code(r);
  while (code == z.clear) {
    lzw_reset(z);
    code = next_code(r);
  }
  if (code < 0) return code;
  if (code == z.end) return kCodeEnd;
  if (z.lastCode < 0) {
    if (code >= z.clear) return kCodeError;
    z.lastCode = z.firstChar = code;
    return code;
  }
  if (z.next >= kMaxCodes) return kCodeError;  // only a clear code may follow a full table
  const int32_t in = code;
  if (code > z.next) return kCodeError;
  if (code == z.next) {
    z.stack[z.sp++] = static_cast<uint8_t>(z.firstChar);
    code = z.lastCode;
  }
  while (code >= z.clear) {
    if (z.sp >= kMaxCodes - 1) return kCodeError;
    z.stack[z.sp++] = z.suffix[code];
    code = z.prefix[code];
  }
  z.firstChar = code;
  z.stack[z.sp++] = static_cast<uint8_t>(code);
  z.prefix[z.next] = static_cast<uint16_t>(z.lastCode);
  z.suffix[z.next] = static_cast<uint8_t>(z.firstChar);
  ++z.next;
  if (z.next >= (1 << z.size) && z.size < 12) ++z.size;
  z.lastCode = in;
  return z.stack[--z.sp];
}

int32_t start_frame_data(GifReader& r) {
  if (r.local)
    if (int32_t st = read_local_table(r)) return st;
  const int min = r.in.Byte();
  if (min < 1 || min > 8) return kSysNoMemory;
  Lzw& z = r.lzw;
  z = Lzw{};
  z.minSize = min;
  z.clear = 1 << min;
  z.end = z.clear + 1;
  lzw_reset(z);
  const int64_t at = r.in.Tell();
  const int first = r.in.Byte();
  if (first <= 0) return kSysNoMemory;
  r.in.Seek(at);
  try {
    const int32_t n = std::max(1, round_half_up(std::max(r.frameW, r.frameH) * r.scale));
    r.indexMap.assign(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i)
      r.indexMap[i] = static_cast<uint16_t>(std::min(round_half_up(i / r.scale), 65535));
    r.rowMap.assign(static_cast<size_t>(r.frameH), 0xFFFF);
    r.scaledH = r.record.height;
    r.scaledW = std::max(1, round_half_up(std::min(r.frameW, r.screenW) * r.scale));
    r.scaledW = std::min<int32_t>(r.scaledW, r.record.width);
    for (int32_t o = 0; o < n; ++o)
      if (r.indexMap[o] < r.frameH && r.rowMap[r.indexMap[o]] == 0xFFFF)
        r.rowMap[r.indexMap[o]] = static_cast<uint16_t>(o);
    r.line.assign(static_cast<size_t>(r.frameW) + 100, 0);
  } catch (const std::bad_alloc&) {
    return kSysNoMemory;
  }
  r.state = FrameState::Decoding;
  return kSysOk;
}

// Decodes the next source row into the line buffer; answers its index, or
// a negative status (-1 error, -2 truncated). When the data ends inside a
// row, the row is filled with index 0 and is the frame's last: a header
// claiming a huge frame costs no more than its data.
int32_t decode_source_row(GifReader& r, int32_t* index) {
  *index = r.row;
  bool ended = false;
  for (int32_t x = 0; x < r.frameW; ++x) {
    const int32_t p = ended ? kCodeEnd : next_pixel(r);
    if (p == kCodeError) return kCodeError;
    if (p == kCodeTruncated) return kCodeTruncated;
    if (p == kCodeEnd) ended = true;
    r.line[static_cast<size_t>(x)] = p >= 0 ? static_cast<uint8_t>(p) : 0;
  }
  if (ended) {
    finish_frame(r);
    return 0;
  }
  ++r.rowsDone;
  if (r.interlaced) {
    static const int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    r.row += kStep[r.pass];
    while (r.row >= r.frameH && r.pass < 3) {
      ++r.pass;
      r.row = kStart[r.pass];
    }
  } else {
    ++r.row;
  }
  if (r.rowsDone >= r.frameH) finish_frame(r);
  return 0;
}

int32_t decode_rows(GifDecoder* d, uint8_t** planes, const int32_t* strides, int32_t* firstRow,
                    int32_t* count) {
  GifReader& r = *d->reader;
  if (r.state == FrameState::None) return kSysFail;
  if (r.state == FrameState::Found)
    if (int32_t st = start_frame_data(r)) return st;
  const bool scaled = r.scale < 1.0;
  const int32_t wanted = scaled || r.interlaced ? std::min(*count, 1) : *count;
  int32_t done = 0;
  uint8_t* out = planes[0];
  while (done < wanted && r.state == FrameState::Decoding) {
    int32_t index = 0;
    const int32_t st = decode_source_row(r, &index);
    if (st < 0) {
      finish_frame(r);
      *count = done;
      return st == kCodeTruncated ? kImgReadFailed : kSysFail;
    }
    if (scaled) {
      const uint16_t o = index < r.frameH ? r.rowMap[index] : 0xFFFF;
      if (o == 0xFFFF || o >= r.scaledH) continue;
      for (int32_t i = 0; i < r.scaledW; ++i)
        out[i] = r.line[std::min<size_t>(r.frameW - 1, r.indexMap[i])];
      if (firstRow) *firstRow = o;
    } else {
      if (index >= r.clipH) continue;  // below the screen
      std::memcpy(out, r.line.data(), static_cast<size_t>(r.clipW));
      if (firstRow && done == 0) *firstRow = index;
    }
    ++done;
    out += strides[0];
  }
  *count = done;
  return kSysOk;
}

#if TREK_NAV_IMAGE_BUILD
// Reads the blocks from the first one after the global table up to the
// trailer, or until a loop block and a delay have both been seen. Every
// length comes from the file and is checked against its size before a
// byte of it is read; a block cut short ends the scan with 4102.
int32_t scan_animation(GifReader& r, int32_t* delaySum, int32_t* looping, int32_t* loopCount) {
  *delaySum = 0, *looping = 0, *loopCount = 0;
  bool sawDelay = false;
  if (r.in.Seek(r.firstFramePos) != kSysOk) return kImgSeekFailed;
  uint8_t block[256];
  // One sub-block of at most 255 bytes; -1 when the file ends first.
  auto read_block = [&](int32_t* n) {
    const int size = r.in.Byte();
    if (size < 0 || r.in.Tell() + size > r.fileSize) return false;
    *n = size;
    return r.in.Read(block, static_cast<size_t>(size)) == static_cast<size_t>(size);
  };
  while (!(*looping && sawDelay)) {
    const int b = r.in.Byte();
    if (b < 0) return kImgReadFailed;
    if (b == 0x3B) break;
    if (b == 0x2C) {
      uint8_t d[9];
      if (r.in.Read(d, 9) != 9) return kImgReadFailed;
      if (d[8] & 0x80) {
        const int64_t table = int64_t{3} << ((d[8] & 7) + 1);
        if (r.in.Tell() + table > r.fileSize) return kImgReadFailed;
        if (r.in.Seek(r.in.Tell() + table) != kSysOk) return kImgSeekFailed;
      }
      if (r.in.Byte() < 0 || !skip_sub_blocks(r)) return kImgReadFailed;
      continue;
    }
    if (b != 0x21) continue;
    const int label = r.in.Byte();
    if (label < 0) return kImgReadFailed;
    int32_t n = 0;
    if (label == 0xF9) {
      if (!read_block(&n)) return kImgReadFailed;
      if (n >= 3) {
        *delaySum += Le16(block + 1);
        sawDelay = true;
      }
      if (n != 0 && !skip_sub_blocks(r)) return kImgReadFailed;
    } else if (label == 0xFF && !*looping) {
      if (!read_block(&n)) return kImgReadFailed;
      if (n == 11 && std::memcmp(block, "NETSCAPE2.0", 11) == 0) {
        if (!read_block(&n)) return kImgReadFailed;
        if (n >= 3) {
          *loopCount = Le16(block + 1);
          *looping = 1;
        }
      }
      if (n != 0 && !skip_sub_blocks(r)) return kImgReadFailed;
    } else if (!skip_sub_blocks(r)) {
      return kImgReadFailed;
    }
  }
  return r.in.Seek(r.firstFramePos) == kSysOk ? kSysOk : kImgSeekFailed;
}

// The most the frame count's row buffer grows to: a frame taller than
// this at its width is decoded in runs of the rows that fit.
constexpr size_t kCountBufferCap = size_t{4} << 20;

// Decodes every frame at its own size (clipped to the screen, as every
// decode is) into 8-bit rows; the count is that of the frames found.
int32_t count_frames_decoding(GifDecoder* d) {
  const int64_t saved = SysFileTell(d->stream);
  GifReader* counter = new (std::nothrow) GifReader(d->stream, d->reader->fileSize);
  if (!counter) return kSysNoMemory;
  GifDecoder walker{};
  walker.reader = counter;
  walker.stream = d->stream;
  std::vector<uint8_t> rows;
  int32_t n = 0, st = kSysOk;
  if (open_reader(*counter) == kSysOk) {
    while (st == kSysOk && find_frame(*counter, n) == kSysOk) {
      const int32_t pitch = (counter->clipW * 8 + 31) / 32 * 4;
      const size_t want = std::min(static_cast<size_t>(counter->clipH) * pitch, kCountBufferCap);
      if (rows.size() < want) {
        size_t grown = std::max<size_t>(rows.size(), 4096);
        while (grown < want) grown *= 2;
        rows.resize(std::min(grown, kCountBufferCap));
      }
      const int32_t fit = std::max<int32_t>(1, static_cast<int32_t>(rows.size() / pitch));
      const int32_t strides[3] = {pitch, 0, 0};
      uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
      while (counter->state != FrameState::Finished) {
        int32_t count = fit, first = 0;
        st = decode_rows(&walker, planes, strides, &first, &count);
        if (st != kSysOk || (count == 0 && counter->state != FrameState::Finished)) break;
      }
      if (st != kSysOk) break;
      ++n;
    }
  }
  delete counter;
  SysFileSeek(d->stream, 0, saved);
  d->frameCount = n;
  return kSysOk;
}
#endif

// ---- entries ------------------------------------------------------------------

int32_t gif_open(void* o, const void* stream) {
  auto* d = static_cast<GifDecoder*>(o);
  if (!d || !stream) return kSysBadArg;
  d->stream = static_cast<SysFile*>(const_cast<void*>(stream));
  const int64_t size = SysFileGetSize(d->stream);
  if (size <= 12) return kSysCompFail;
  d->reader = new (std::nothrow) GifReader(d->stream, size);
  if (!d->reader) return kSysNoMemory;
  const int32_t st = open_reader(*d->reader);
  if (st != kSysOk) {
    delete d->reader;
    d->reader = nullptr;
    return st;
  }
#if TREK_NAV_IMAGE_BUILD
  if (const int32_t scanned =
          scan_animation(*d->reader, &d->reserved, &d->looping, &d->loopCount)) {
    delete d->reader;
    d->reader = nullptr;
    return scanned;
  }
#endif
  d->screenW = d->outW = d->reader->screenW;
  d->screenH = d->outH = d->reader->screenH;
  d->bits = 8;
  d->currentFrame = 0;
  return kSysOk;
}

int32_t gif_close(void* o) {
  auto* d = static_cast<GifDecoder*>(o);
  if (!d) return kSysBadArg;
  delete d->reader;
  Free(d);
  return kSysOk;
}

int32_t gif_class(void*, uint32_t* id) {
  if (!id) return kSysBadArg;
  *id = kClassGifDecoder;
  return kSysOk;
}

#if !TREK_NAV_IMAGE_BUILD
int32_t count_frames(GifDecoder* d) {
  const int64_t saved = SysFileTell(d->stream);
  GifReader* counter = new (std::nothrow) GifReader(d->stream, d->reader->fileSize);
  if (!counter) return kSysNoMemory;
  int32_t n = 0;
  if (open_reader(*counter) == kSysOk)
    while (find_frame(*counter, n) == kSysOk) ++n;
  delete counter;
  // The main reader's window expects the stream where it left it.
  SysFileSeek(d->stream, 0, saved);
  d->frameCount = n;
  return kSysOk;
}
#endif

int32_t gif_get(void* o, uint32_t id, void* buffer, int32_t size) {
  auto* d = static_cast<GifDecoder*>(o);
  if (!d || !buffer) return kSysBadArg;
  if (!d->reader) return kSysNotAvailable;
  GifReader& r = *d->reader;
  switch (id) {
    case kImgPropOrganisation: return AnswerWord(buffer, size, 2);
    case kImgPropSize: return AnswerPair(buffer, size, d->screenW, d->screenH);
    case kImgPropPaletteSize: return AnswerWord(buffer, size, r.colourCount * 4);
    case kImgPropPalette: {
      if (size < 4) return kSysBadArg;
      const uint8_t* table = r.global;
      if (r.local && (r.state == FrameState::Found || r.state == FrameState::Decoding)) {
        if (r.state == FrameState::Found)
          if (int32_t st = read_local_table(r)) return st;
        table = r.localTable;
      } else if (!r.hasGlobal) {
        return kSysFail;
      }
      auto* out = static_cast<uint8_t*>(buffer);
      const int32_t n = std::min(r.colourCount, size / 4);
      for (int32_t i = 0; i < n; ++i) {
        out[4 * i] = table[3 * i + 2];
        out[4 * i + 1] = table[3 * i + 1];
        out[4 * i + 2] = table[3 * i];
      }
      return kSysOk;
    }
    case kImgPropBitsPerPixel: return AnswerWord(buffer, size, 8);
    case kImgPropOutputSize: return AnswerPair(buffer, size, d->outW, d->outH);
    case kImgPropNativeFormat: return AnswerWord(buffer, size, 25);
    case kImgPropAlwaysOne: return AnswerWord(buffer, size, 1);
    case kImgPropFrameIndex: return AnswerWord(buffer, size, d->currentFrame);
    case kImgPropScreen: return Answer(buffer, size, &r.screen, sizeof r.screen);
#if TREK_NAV_IMAGE_BUILD
    case kImgPropAlwaysZero: return AnswerWord(buffer, size, 0);
    case kImgPropLoopCount: {
      // {delay sum, loop flag, loop count} from the scan at open; four
      // bytes give the loop count alone.
      if (size >= 12) {
        const int32_t words[3] = {d->reserved, d->looping, d->loopCount};
        return Answer(buffer, size, words, sizeof words);
      }
      return AnswerWord(buffer, size, d->loopCount);
    }
#else
    case kImgPropAlwaysZero:
    case kImgPropLoopCount: return AnswerWord(buffer, size, 0);
#endif
    case kImgPropFrame: {
      if (size < static_cast<int32_t>(sizeof(ImgFrameRecord))) return kSysBadArg;
      if (int32_t st = find_frame(r, d->currentFrame)) return st;
      std::memcpy(buffer, &r.record, sizeof r.record);
      return kSysOk;
    }
    case kImgPropFrameCount:
      if (size < 4) return kSysBadArg;
#if TREK_NAV_IMAGE_BUILD
      if (d->frameCount == 0)
        if (int32_t st = count_frames_decoding(d)) return st;
#else
      if (d->frameCount == 0)
        if (int32_t st = count_frames(d)) return st;
#endif
      return AnswerWord(buffer, size, d->frameCount);
    case kImgPropProgress:
    case kImgPropRegion: return kSysCompFail;
    default: return kSysBadArg;
  }
}

int32_t gif_set(void* o, uint32_t id, const void* value, int32_t size) {
  auto* d = static_cast<GifDecoder*>(o);
  if (!d) return kSysBadArg;
  switch (id) {
    case kImgPropOrganisation:
    case kImgPropSize:
    case kImgPropPaletteSize:
    case kImgPropPalette:
    case kImgPropProgress:
    case kImgPropBitsPerPixel:
    case kImgPropRegion:
    case kImgPropNativeFormat:
    case kImgPropScreen:
    case kImgPropAlwaysZero:
    case kImgPropFrame: return kSysCompFail;
    default: break;
  }
  if (!value || size < 4) return kSysBadArg;
  if (!d->reader) return kSysNotAvailable;
  GifReader& r = *d->reader;
  if (id == kImgPropFrameIndex) {
    d->currentFrame = *static_cast<const int32_t*>(value);
    return kSysOk;
  }
  if (id == kImgPropOutputSize) {
    if (size != 8) return kSysBadArg;
    auto* wh = static_cast<int32_t*>(const_cast<void*>(value));
    if (int32_t st = find_frame(r, 0)) return st;
    if (wh[0] != 0 && wh[1] != 0 && r.screenW > 0 && r.screenH > 0) {
      r.scale = std::min(
          {static_cast<double>(wh[0]) / r.screenW, static_cast<double>(wh[1]) / r.screenH, 1.0});
      if (r.scale <= 0) r.scale = 1.0;
      d->outW = std::max(1, round_half_up(r.screenW * r.scale));
      d->outH = std::max(1, round_half_up(r.screenH * r.scale));
    } else {
      r.scale = 1.0;
      d->outW = r.screenW, d->outH = r.screenH;
    }
    // The found frame's record follows the new scale.
    r.state = FrameState::None;
    r.frameIndex = -1;
    r.framesPassed = 0;
    r.in.Seek(r.firstFramePos);
    find_frame(r, 0);
    wh[0] = d->outW, wh[1] = d->outH;
    return kSysOk;
  }
  return kSysBadArg;
}

int32_t gif_decode(void* o, uint8_t** planes, const int32_t* strides, int32_t* firstRow,
                   int32_t* count) {
  auto* d = static_cast<GifDecoder*>(o);
  if (!d || !planes || !planes[0] || !strides || !count) return kSysBadArg;
  if (!d->reader) return kSysNotAvailable;
#if !TREK_NAV_IMAGE_BUILD
  if (*count >= 2 && strides[0] != (8 * d->outW + 31) / 32 * 4 &&
      strides[0] != (8 * d->reader->record.width + 31) / 32 * 4)
    return kSysBadArg;
#endif
  if (*count <= 0) {
    *count = 0;
    return kSysOk;
  }
  GifReader& r = *d->reader;
  if (r.frameIndex == d->currentFrame && r.state == FrameState::Finished) {
    *count = 0;
    return kSysOk;
  }
  if (r.frameIndex != d->currentFrame || r.state == FrameState::None)
    if (int32_t st = find_frame(r, d->currentFrame)) return st;
  return decode_rows(d, planes, strides, firstRow, count);
}

}  // namespace

int32_t GifDecoderCreate(SysCompMgr* manager, void** object) {
  const SysEntry entries[kImgCodecEntries] = {
      Entry(gif_open), Entry(gif_close), Entry(gif_class), Entry(ImgCodecVersion),
      Entry(gif_get),  Entry(gif_set),   Entry(gif_decode)};
  return Create<GifDecoder>(manager, object, entries);
}
