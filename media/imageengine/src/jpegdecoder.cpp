// The JPEG decoder component (class 0x81001102) and the engine below it:
// marker parsing, frame and layout rules, regions and power-of-two
// reductions, dequantisation, band decoding of baseline scans through
// media/jpeg's entropy decoder and MCU cursor, and the progressive
// decoder, which reads every scan into coefficient buffers at the first
// decode and only runs output passes after that.
//
// Output is planes of 8-bit samples in the layout's format id (grey 29,
// 15, 20, 19, 21), or 24-bit B, G, R pixels (2) for components named R,
// G, B. No colour conversion happens here.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecbase.h"
#include "media/jpeg_decoder.h"
#include "media/jpeg_idct.h"

namespace {

using namespace imgcodec;

constexpr int32_t kSeekBudget = 51200;
constexpr int32_t kMaxSoiOffset = 511;

struct FrameComp {
  int32_t id, h, v, tq;
};

// A progressive Huffman table with its decoding form: codes of up to 8
// bits by one look-up, longer ones by the largest code of each length.
struct ProgTable {
  int32_t defined;
  uint8_t bits[17];
  uint8_t symbols[256];
  int32_t maxCode[18];
  int32_t valOffset[18];
  uint16_t look[256];  // length << 8 | symbol; 0 for longer codes
};

struct Engine {
  SysPool pool;
  JpegDecContext* c;
  int32_t width, height, count;
  FrameComp comp[3];
  int32_t progressive, rgb, layout, hmax, vmax, mcuW, mcuH, mcusX, mcusY;
  int32_t blocksInMcu;
  int32_t membership[10];  // frame component of each block
  int32_t scanToFrame[3];
  int32_t quantDefined[4];
  ProgTable dc[4], ac[4];
  int32_t scale, accurate;
  JpegIdctFn idct;
  int32_t clamped[4], decoded[4];
  int32_t bandTop, bandBottom;
  ImgProgress progress;
  // the trailing picture a retry decodes instead (owned)
  SysFile* trailer;
  uint8_t* trailerBytes;
  // progressive
  int16_t* coef[3];
  uint64_t* nonZero[3];  // per block: its non-zero AC coefficients, zigzag bits
  int32_t coefW[3], coefH[3];
  int32_t scansRead;
  int32_t scanCut;  // the data ran out before the last scan's last MCU
};

// ---- byte input -------------------------------------------------------------------

int32_t Byte(JpegInputStream* s) {
  if (s->left == 0) JpegInputStreamRefill(s);
  --s->left;
  return *s->next++;
}

int32_t U16(JpegInputStream* s) {
  const int32_t a = Byte(s);
  return a << 8 | Byte(s);
}

bool AtSyntheticEnd(const JpegInputStream* s) { return s->bufferOffset == s->endOffset; }

// The next marker code; fill bytes and other data are passed over. At the
// end of the file the stream presents EOI.
int32_t NextMarker(JpegInputStream* s) {
  for (;;) {
    if (Byte(s) != 0xFF) continue;
    int32_t b;
    do b = Byte(s);
    while (b == 0xFF);
    if (b != 0) return b;
  }
}

// The SOI within the first bytes of the file: 1 found (stream after it).
bool FindSoi(JpegInputStream* s) {
  int32_t previous = Byte(s);
  for (int32_t offset = 1; offset <= kMaxSoiOffset + 1; ++offset) {
    if (AtSyntheticEnd(s)) return false;
    const int32_t b = Byte(s);
    if (previous == 0xFF && b == 0xD8) return true;
    previous = b;
  }
  return false;
}

// A segment's length field: its payload size, or -1 when the length is
// below 2 or runs past the file.
int32_t SegmentPayload(JpegInputStream* s) {
  const int32_t length = U16(s);
  if (AtSyntheticEnd(s) && s->left < 0) return -1;
  const int64_t at = JpegInputStreamTell(s);
  if (length < 2 || at + length - 2 > s->fileSize) return -1;
  return length - 2;
}

// ---- tables ---------------------------------------------------------------------

void BuildProgTable(ProgTable* t) {
  std::memset(t->look, 0, sizeof t->look);
  int32_t code = 0, k = 0;
  for (int32_t l = 1; l <= 16; ++l) {
    t->valOffset[l] = k - code;
    for (int32_t i = 0; i < t->bits[l]; ++i, ++k, ++code) {
      if (l <= 8) {
        const int32_t shift = 8 - l;
        for (int32_t f = 0; f < (1 << shift); ++f)
          t->look[(code << shift) | f] = static_cast<uint16_t>(l << 8 | t->symbols[k]);
      }
    }
    t->maxCode[l] = t->bits[l] ? code - 1 : -1;
    code <<= 1;
  }
  t->maxCode[17] = 0x7FFFFFFF;
}

// DHT: tables 0-3 of each class; a table whose codes overflow is refused.
int32_t ReadDht(Engine* e, JpegInputStream* s, int32_t left) {
  while (left > 0) {
    if (left < 17) return kSysCompFail;
    const int32_t tc = Byte(s);
    uint8_t bits[17] = {0};
    int32_t n = 0;
    for (int32_t l = 1; l <= 16; ++l) n += bits[l] = static_cast<uint8_t>(Byte(s));
    left -= 17;
    if ((tc >> 4) > 1 || (tc & 15) > 3 || n > 256 || n > left) return kSysCompFail;
    uint8_t symbols[256];
    for (int32_t i = 0; i < n; ++i) symbols[i] = static_cast<uint8_t>(Byte(s));
    left -= n;
    const int32_t dcClass = (tc >> 4) == 0;
    // A half-built table is never decoded with.
    if (!JpegDecCheckHuffTable(dcClass, bits, symbols)) return kSysFail;
    ProgTable* t = &(dcClass ? e->dc : e->ac)[tc & 15];
    std::memcpy(t->bits, bits, 17);
    std::memset(t->symbols, 0, sizeof t->symbols);
    std::memcpy(t->symbols, symbols, static_cast<size_t>(n));
    t->defined = 1;
    BuildProgTable(t);
  }
  return left == 0 ? kSysOk : kSysCompFail;
}

int32_t ReadDqt(Engine* e, JpegInputStream* s, int32_t left) {
  while (left > 0) {
    const int32_t pq = Byte(s);
    const int32_t precision = pq >> 4, index = pq & 15;
    if (index > 3 || precision > 1 || left < 1 + 64 * (precision + 1)) return kSysCompFail;
    JpegQuantTable* t = e->c->quantTables.tables[index];
    for (int32_t k = 0; k < 64; ++k) t->values[JpegNaturalOrder[k]] = precision ? U16(s) : Byte(s);
    left -= 1 + 64 * (precision + 1);
    if (!e->quantDefined[index]) ++e->c->quantTables.count;
    e->quantDefined[index] = 1;
  }
  return left == 0 ? kSysOk : kSysCompFail;
}

// SOF0 or SOF2: the frame and its layout.
int32_t ReadFrame(Engine* e, JpegInputStream* s, int32_t left) {
  const int32_t precision = Byte(s);
  e->height = U16(s);
  e->width = U16(s);
  e->count = Byte(s);
  if (precision != 8 || e->count < 1 || e->count > 3 || left != 6 + 3 * e->count)
    return kSysCompFail;
  if (e->width <= 0 || e->height <= 0) return kSysCompFail;
  int32_t smallest = 256;
  for (int32_t i = 0; i < e->count; ++i) {
    const int32_t id = Byte(s), hv = Byte(s), tq = Byte(s);
    if (hv != 0x11 && hv != 0x12 && hv != 0x21 && hv != 0x22) return kSysCompFail;
    if (tq > 3 || !e->quantDefined[tq]) return kSysCompFail;
    e->comp[i] = {id, hv >> 4, hv & 15, tq};
    smallest = std::min(smallest, id);
  }
  e->hmax = e->vmax = 1;
  for (int32_t i = 0; i < e->count; ++i) {
    const FrameComp& f = e->comp[i];
    if (f.id > smallest && (f.h != 1 || f.v != 1)) return kSysCompFail;
    // The planes put luminance first: only the first component may be
    // subsampled against.
    if (i > 0 && (f.h != 1 || f.v != 1)) return kSysCompFail;
    e->hmax = std::max(e->hmax, f.h);
    e->vmax = std::max(e->vmax, f.v);
  }
  if (e->count == 2) return kSysCompFail;
  if (e->count == 1) {
    if (e->vmax > 1) return kSysCompFail;
    // A single component is coded one block per MCU whatever its factors.
    e->comp[0].h = e->comp[0].v = 1;
    e->hmax = e->vmax = 1;
    e->layout = 0;
  } else {
    const int32_t codes[2][2] = {{4, 3}, {2, 1}};  // [h - 1][v - 1]
    e->layout = codes[e->hmax - 1][e->vmax - 1];
    auto named = [](int32_t id, char letter) { return id == letter || id == letter + 32; };
    e->rgb = named(e->comp[0].id, 'R') && named(e->comp[1].id, 'G') && named(e->comp[2].id, 'B');
  }
  e->mcuW = 8 * e->hmax;
  e->mcuH = 8 * e->vmax;
  e->mcusX = (e->width + e->mcuW - 1) / e->mcuW;
  e->mcusY = (e->height + e->mcuH - 1) / e->mcuH;
  e->blocksInMcu = 0;
  for (int32_t i = 0; i < e->count; ++i)
    for (int32_t k = 0; k < e->comp[i].h * e->comp[i].v; ++k) e->membership[e->blocksInMcu++] = i;
  return kSysOk;
}

// Baseline SOS: every frame component, tables defined.
int32_t ReadBaselineScan(Engine* e, JpegInputStream* s, int32_t left) {
  JpegDecContext* c = e->c;
  const int32_t n = Byte(s);
  if (n < 1 || n > 3 || left != 4 + 2 * n) return kSysCompFail;
  if (n != e->count) return kSysCompFail;  // sequential files in several scans
  int32_t named = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = Byte(s), tables = Byte(s);
    int32_t f = e->count - 1;
    for (int32_t j = 0; j < e->count; ++j)
      if (e->comp[j].id == id) f = j;
    // Each component once: its blocks have one place in the planes.
    if (named & (1 << f)) return kSysCompFail;
    named |= 1 << f;
    const int32_t dcIndex = tables >> 4, acIndex = tables & 15;
    if (dcIndex > 1 || acIndex > 1 || !e->dc[dcIndex].defined || !e->ac[acIndex].defined)
      return kSysFail;
    const FrameComp& fc = e->comp[f];
    c->scanComponents[i] = {fc.id, fc.h, fc.v, fc.tq, dcIndex, acIndex};
    e->scanToFrame[i] = f;
  }
  Byte(s), Byte(s), Byte(s);  // Ss, Se, Ah/Al
  c->scanComponentCount = n;
  for (int32_t t = 0; t < 2; ++t) {
    std::memcpy(c->dcTables.tables[t]->bits, e->dc[t].bits, 17);
    std::memcpy(c->dcTables.tables[t]->symbols, e->dc[t].symbols, 256);
    std::memcpy(c->acTables.tables[t]->bits, e->ac[t].bits, 17);
    std::memcpy(c->acTables.tables[t]->symbols, e->ac[t].symbols, 256);
  }
  c->dcTables.count = c->acTables.count = 2;
  c->blocksInMcu = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k < c->scanComponents[i].hSampling * c->scanComponents[i].vSampling; ++k)
      c->mcuMembership[c->blocksInMcu++] = i;
  return kSysOk;
}

// From SOI up to the first SOS of a baseline file, or the SOF2 header of a
// progressive one.
int32_t ReadHeaders(Engine* e) {
  JpegInputStream* s = &e->c->input;
  if (!FindSoi(s)) return kSysCompFail;
  bool frame = false;
  for (;;) {
    const int32_t m = NextMarker(s);
    if (m == 0xD9 || m == 0xD8) return kSysCompFail;
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
    const int32_t left = SegmentPayload(s);
    if (left < 0) return kSysCompFail;
    int32_t st = kSysOk;
    switch (m) {
      case 0xC4: st = ReadDht(e, s, left); break;
      case 0xDB: st = ReadDqt(e, s, left); break;
      case 0xDD:
        if (left != 2) return kSysCompFail;
        e->c->restartInterval = U16(s);
        break;
      case 0xC0:
      case 0xC2:
        if (frame) return kSysCompFail;
        st = ReadFrame(e, s, left);
        frame = true;
        if (st == kSysOk && m == 0xC2) {
          e->progressive = 1;
          return kSysOk;
        }
        break;
      case 0xDA:
        if (!frame) return kSysCompFail;
        return ReadBaselineScan(e, s, left);
      default:
        if ((m >= 0xC1 && m <= 0xCF) || m == 0xDE || m == 0xDF || m == 0xF0 || m == 0xFD)
          return kSysCompFail;
        JpegInputStreamSkip(s, left);
        break;
    }
    if (st != kSysOk) return st;
  }
}

// ---- regions, scale, multipliers ---------------------------------------------------

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// The same quotients of a >= 0 by shifts where b is a power of two (every
// scale, and the MCUs of most files): a session sets the region on each
// call, so these divisions showed.
int32_t DivDown(int32_t a, int32_t b) {
  return (b & (b - 1)) == 0 ? a >> __builtin_ctz(static_cast<uint32_t>(b)) : a / b;
}
int32_t DivUp(int32_t a, int32_t b) { return DivDown(a + b - 1, b); }

void AlignRegion(Engine* e) {
  const int32_t s = e->scale, W = e->width, H = e->height;
  const int32_t x0 = DivDown(e->clamped[0], s), y0 = DivDown(e->clamped[1], s);
  const int32_t x1 = DivUp(e->clamped[2], s), y1 = DivUp(e->clamped[3], s);
  const int32_t c0 = DivDown(std::min(x0 * s, W), e->mcuW);
  const int32_t r0 = DivDown(std::min(y0 * s, H), e->mcuH);
  const int32_t c1 = DivUp(std::min(x1 * s, W), e->mcuW);
  const int32_t r1 = DivUp(std::min(y1 * s, H), e->mcuH);
  const int32_t left = std::min(c0 * e->mcuW, W), top = std::min(r0 * e->mcuH, H);
  e->decoded[0] = DivDown(left, s);
  e->decoded[1] = DivDown(top, s);
  e->decoded[2] = DivUp(std::max(std::min(c1 * e->mcuW, W), left), s);
  e->decoded[3] = DivUp(std::max(std::min(r1 * e->mcuH, H), top), s);
  e->bandTop = e->decoded[1];
  e->bandBottom = e->decoded[3];
}

void SetRegion(Engine* e, const int32_t* r) {
  e->clamped[0] = std::clamp(r[0], 0, e->width);
  e->clamped[1] = std::clamp(r[1], 0, e->height);
  e->clamped[2] = std::clamp(r[2], e->clamped[0], e->width);
  e->clamped[3] = std::clamp(r[3], e->clamped[1], e->height);
  AlignRegion(e);
}

bool RegionEmpty(const Engine* e) {
  return e->clamped[2] <= e->clamped[0] || e->clamped[3] <= e->clamped[1];
}

void BuildMultipliers(Engine* e) {
  const bool fast = e->scale == 1 && !e->accurate;
  for (int32_t i = 0; i < e->count; ++i) {
    const JpegQuantTable* q = e->c->quantTables.tables[e->comp[i].tq];
    for (int32_t k = 0; k < 64; ++k)
      e->c->multipliers[i][k] =
          fast ? (q->values[k] * JpegAanScales[k] + 2048) >> 12 : q->values[k];
  }
}

int32_t SetScale(Engine* e, int32_t scale) {
  JpegIdctFn idct;
  int32_t limit;
  switch (scale) {
    case 1: idct = e->accurate ? JpegIdctAccurate : JpegIdctFast, limit = 63; break;
    case 2: idct = JpegIdct4x4Low, limit = 24; break;
    case 4: idct = JpegIdct2x2, limit = 4; break;
    case 8: idct = JpegIdct1x1, limit = 0; break;
    default: return kSysBadArg;
  }
  e->scale = scale;
  e->idct = idct;
  e->c->coefLimit = limit;
  e->c->scaleH = e->c->scaleV = scale;
  if (!RegionEmpty(e)) AlignRegion(e);
  BuildMultipliers(e);
  return kSysOk;
}

// ---- progressive scans ----------------------------------------------------------------

// The stream side of a scan's bit input; the bits themselves travel in a
// Window the scan loop keeps in registers.
struct BitReader {
  JpegInputStream* s;
  uint64_t bits;
  int32_t count;
  int32_t marker;   // met in the data, 0 none
  int32_t phantom;  // zero bits made up after the marker
};

struct Window {
  uint64_t bits;
  int32_t count;  // valid low bits of `bits`
};

// Eight bytes none of which is 0xFF: no stuffing and no marker among them.
bool NoFF(uint64_t w) {
  const uint64_t t = ~w;
  return ((t - 0x0101010101010101ull) & ~t & 0x8080808080808080ull) == 0;
}

__attribute__((noinline)) Window Fill(BitReader* r, Window w, int32_t need) {
  JpegInputStream* s = r->s;
  if (!r->marker) {
    // As many whole bytes as fit at once when the next eight hold no 0xFF.
    if (s->left >= 8) {
      uint64_t b;
      std::memcpy(&b, s->next, 8);
      if (NoFF(b)) {
        const int32_t n = (63 - w.count) >> 3;
        b = __builtin_bswap64(b);
        w.bits = w.bits << (8 * n) | b >> (64 - 8 * n);
        w.count += 8 * n;
        s->next += n;
        s->left -= n;
        if (w.count >= need) return w;
      }
    }
    // Plain bytes (a stuffed 0xFF as one) straight from the buffer, up to
    // 56 bits; a marker, fill bytes and the buffer's end take the loop below.
    while (w.count <= 48 && s->left >= 2) {
      const uint8_t b = *s->next;
      if (b == 0xFF) {
        if (s->next[1] != 0) break;
        s->next += 2;
        s->left -= 2;
      } else {
        ++s->next;
        --s->left;
      }
      w.bits = w.bits << 8 | b;
      w.count += 8;
    }
  }
  while (w.count < need) {
    int32_t b = 0;
    if (!r->marker) {
      b = Byte(r->s);
      if (b == 0xFF) {
        int32_t n;
        do n = Byte(r->s);
        while (n == 0xFF);
        if (n != 0) {
          r->marker = n;
          b = 0;
        }
      }
    }
    if (r->marker) r->phantom = std::min(r->phantom + 8, 64);
    w.bits = w.bits << 8 | static_cast<uint64_t>(b);
    w.count += 8;
  }
  return w;
}

inline void Need(BitReader* r, Window& w, int32_t n) {
  if (w.count < n) w = Fill(r, w, n);
}

inline int32_t Bits(BitReader* r, Window& w, int32_t n) {
  if (n == 0) return 0;
  Need(r, w, n);
  w.count -= n;
  return static_cast<int32_t>((w.bits >> w.count) & ((1u << n) - 1));
}

inline int32_t Bit(BitReader* r, Window& w) {
  Need(r, w, 1);
  --w.count;
  return static_cast<int32_t>((w.bits >> w.count) & 1);
}

int32_t Extend(int32_t v, int32_t s) { return s && v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

// Codes longer than the 8-bit look-up: the symbol, and in `used` its length.
__attribute__((noinline)) int32_t DecodeLong(Window w, const ProgTable* t, int32_t* used) {
  int32_t l = 9;
  int32_t code = static_cast<int32_t>((w.bits >> (w.count - 9)) & 0x1FF);
  while (l < 16 && code > t->maxCode[l]) {
    ++l;
    code = static_cast<int32_t>((w.bits >> (w.count - l)) & ((1u << l) - 1));
  }
  if (code > t->maxCode[l]) {
    *used = 16;
    return 0;  // corrupt: an empty symbol
  }
  *used = l;
  return t->symbols[(t->valOffset[l] + code) & 0xFF];
}

inline int32_t Decode(BitReader* r, Window& w, const ProgTable* t) {
  Need(r, w, 16);
  const int32_t peek = static_cast<int32_t>((w.bits >> (w.count - 8)) & 0xFF);
  if (const int32_t entry = t->look[peek]) {
    w.count -= entry >> 8;
    return entry & 0xFF;
  }
  int32_t used;
  const int32_t symbol = DecodeLong(w, t, &used);
  w.count -= used;
  return symbol;
}

struct Scan {
  int32_t n;
  int32_t comp[3];  // frame indexes
  int32_t dcTable[3], acTable[3];
  int32_t ss, se, ah, al;
  int32_t eobRun;
  int32_t pred[3];
};

// Bits first..last (zigzag positions) of a block's mask; none when first
// is past last.
inline uint64_t Span(int32_t first, int32_t last) {
  if (first > last) return 0;
  return (~uint64_t{0} << first) & (~uint64_t{0} >> (63 - last));
}

// Bits below `at` (0..64).
inline uint64_t Below(int32_t at) { return at >= 64 ? ~uint64_t{0} : (uint64_t{1} << at) - 1; }

// The kinds of scan, each decoded by its own loop.
enum ScanKind { kDcFirst, kDcRefine, kAcFirst, kAcRefine };

// `nz` has bit k set where the coefficient at zigzag position k (1..63)
// is not zero; the refinement walks it instead of the block.
inline void AcFirst(BitReader* r, Window& w, Scan* sc, int16_t* block, uint64_t* nz,
                    const ProgTable* t) {
  if (sc->eobRun > 0) {
    --sc->eobRun;
    return;
  }
  uint64_t mask = *nz;
  for (int32_t k = sc->ss; k <= sc->se; ++k) {
    const int32_t rs = Decode(r, w, t), run = rs >> 4, s = rs & 15;
    if (s) {
      k += run;
      if (k > 63) break;
      const auto v = static_cast<int16_t>(Extend(Bits(r, w, s), s) * (1 << sc->al));
      block[JpegNaturalOrder[k]] = v;
      mask = (mask & ~(uint64_t{1} << k)) | uint64_t{v != 0} << k;
    } else if (run == 15) {
      k += 15;
    } else {
      sc->eobRun = (1 << run) - 1;
      if (run) sc->eobRun += Bits(r, w, run);
      break;
    }
  }
  *nz = mask;
}

// One correction bit for each coefficient of `set` (all non-zero), in
// zigzag order: one whose bit is 1 and that lacks it moves away from zero.
inline void Correct(BitReader* r, Window& w, int16_t* block, uint64_t set, int32_t p1) {
  while (set) {
    // Up to 16 bits per fill, taken one by one.
    Need(r, w, 16);
    for (int32_t i = 0; i < 16 && set; ++i, set &= set - 1) {
      int16_t* coef = &block[JpegNaturalOrder[__builtin_ctzll(set)]];
      const int32_t c = *coef;
      --w.count;
      const int32_t step = (w.bits >> w.count & 1) && (c & p1) == 0 ? (c >= 0 ? p1 : -p1) : 0;
      *coef = static_cast<int16_t>(c + step);
    }
  }
}

// T.81 G.1.2.3: corrections of the coefficients already set, new ones of
// +-1 << Al after their zero run, and the EOB run's corrections.
inline void AcRefine(BitReader* r, Window& w, Scan* sc, int16_t* block, uint64_t* nz,
                     const ProgTable* t) {
  const int32_t p1 = 1 << sc->al, m1 = -1 * (1 << sc->al);
  const int32_t se = sc->se;
  int32_t k = sc->ss;
  uint64_t mask = *nz;
  if (sc->eobRun == 0) {
    for (; k <= se; ++k) {
      const int32_t rs = Decode(r, w, t);
      int32_t run = rs >> 4, value = 0;
      const int32_t s = rs & 15;
      if (s) {
        if (s != 1) {
          *nz = mask;
          return;
        }
        value = Bit(r, w) ? p1 : m1;
      } else if (run != 15) {
        sc->eobRun = 1 << run;
        if (run) sc->eobRun += Bits(r, w, run);
        break;
      }
      // The coefficient after `run` zeros; those set before it are corrected.
      const uint64_t span = Span(k, se);
      uint64_t zeros = ~mask & span;
      while (run-- > 0 && zeros) zeros &= zeros - 1;
      const int32_t at = zeros ? __builtin_ctzll(zeros) : se + 1;
      Correct(r, w, block, mask & span & Below(at), p1);
      k = at;
      if (value) {
        block[JpegNaturalOrder[k]] = static_cast<int16_t>(value);
        mask |= uint64_t{1} << std::min(k, 63);
      }
    }
  }
  if (sc->eobRun > 0) {
    Correct(r, w, block, mask & Span(k, se), p1);
    --sc->eobRun;
  }
  *nz = mask;
}

template <ScanKind kKind>
inline void DecodeBlock(BitReader* r, Window& w, Scan* sc, int32_t i, int16_t* block, uint64_t* nz,
                        const ProgTable* t) {
  if constexpr (kKind == kDcFirst) {
    const int32_t s = Decode(r, w, t);
    const int32_t diff = s ? Extend(Bits(r, w, s), s) : 0;
    // Kept to 16 bits as the coefficients are, whatever a damaged scan adds.
    sc->pred[i] = static_cast<int16_t>(sc->pred[i] + diff);
    block[0] = static_cast<int16_t>(sc->pred[i] * (1 << sc->al));
  } else if constexpr (kKind == kDcRefine) {
    block[0] = static_cast<int16_t>(block[0] | Bit(r, w) << sc->al);
  } else if constexpr (kKind == kAcFirst) {
    AcFirst(r, w, sc, block, nz, t);
  } else {
    AcRefine(r, w, sc, block, nz, t);
  }
}

int16_t* BlockAt(Engine* e, int32_t ci, int32_t bx, int32_t by) {
  return e->coef[ci] + (static_cast<size_t>(by) * e->coefW[ci] + bx) * 64;
}

// Finds the expected RSTn within 1536 bytes: false when it is not there.
bool TakeRestart(BitReader* r, int32_t expected) {
  r->bits = 0;
  r->count = 0;
  r->phantom = 0;
  int32_t m = r->marker;
  r->marker = 0;
  for (int32_t i = 0; !m && i < 1536; ++i) {
    if (Byte(r->s) != 0xFF) continue;
    int32_t b;
    do b = Byte(r->s);
    while (b == 0xFF);
    if (b != 0) m = b;
  }
  if (m == 0xD0 + expected) return true;
  r->marker = m;
  return false;
}

template <ScanKind kKind>
void DecodeScanOf(Engine* e, BitReader* r, Scan* sc, int32_t across, int32_t down) {
  const int32_t interval = e->c->restartInterval;
  int32_t togo = interval, expected = 0;
  bool restarts = interval > 0;
  const ProgTable* tables[3];
  for (int32_t i = 0; i < sc->n; ++i)
    tables[i] = kKind == kDcFirst ? &e->dc[sc->dcTable[i]] : &e->ac[sc->acTable[0]];
  Window w{r->bits, r->count};
  for (int32_t my = 0; my < down; ++my) {
    for (int32_t mx = 0; mx < across; ++mx) {
      if (restarts && togo == 0) {
        r->bits = w.bits, r->count = w.count;
        if (TakeRestart(r, expected)) {
          for (int32_t& p : sc->pred) p = 0;
          sc->eobRun = 0;
          expected = (expected + 1) & 7;
          togo = interval;
        } else {
          restarts = false;
        }
        w = Window{r->bits, r->count};
      }
      if (restarts) --togo;
      // Bits were made up and used: the data ran out, and the rest of the
      // scan stays as it was.
      if (r->phantom > w.count) {
        e->scanCut = 1;
        continue;
      }
      if (sc->n == 1) {
        const int32_t ci = sc->comp[0];
        const size_t at = static_cast<size_t>(my) * e->coefW[ci] + mx;
        DecodeBlock<kKind>(r, w, sc, 0, e->coef[ci] + at * 64, e->nonZero[ci] + at, tables[0]);
        continue;
      }
      for (int32_t i = 0; i < sc->n; ++i) {
        const int32_t ci = sc->comp[i];
        const FrameComp& f = e->comp[ci];
        for (int32_t by = 0; by < f.v; ++by)
          for (int32_t bx = 0; bx < f.h; ++bx) {
            const size_t at = static_cast<size_t>(my * f.v + by) * e->coefW[ci] + mx * f.h + bx;
            DecodeBlock<kKind>(r, w, sc, i, e->coef[ci] + at * 64, e->nonZero[ci] + at, tables[i]);
          }
      }
    }
  }
  r->bits = w.bits, r->count = w.count;
}

int32_t DecodeScan(Engine* e, BitReader* r, Scan* sc) {
  const bool dcScan = sc->ss == 0;
  if (sc->ss > sc->se || sc->se > 63 || (sc->ss > 0 && sc->n != 1) || (dcScan && sc->se != 0) ||
      (sc->ah != 0 && sc->ah != sc->al + 1))
    return kSysFail;
  int32_t across, down;
  if (sc->n == 1) {
    const FrameComp& f = e->comp[sc->comp[0]];
    across = CeilDiv(CeilDiv(e->width * f.h, e->hmax), 8);
    down = CeilDiv(CeilDiv(e->height * f.v, e->vmax), 8);
  } else {
    across = e->mcusX;
    down = e->mcusY;
  }
  if (dcScan && sc->ah == 0)
    DecodeScanOf<kDcFirst>(e, r, sc, across, down);
  else if (dcScan)
    DecodeScanOf<kDcRefine>(e, r, sc, across, down);
  else if (sc->ah == 0)
    DecodeScanOf<kAcFirst>(e, r, sc, across, down);
  else
    DecodeScanOf<kAcRefine>(e, r, sc, across, down);
  return kSysOk;
}

// Cleared memory; from the C heap (no pool) fresh pages come cleared and
// are not written twice.
void* ZeroAlloc(SysPool pool, size_t n) {
  if (!pool) return std::calloc(1, n);
  void* p = SysMemAlloc(pool, n);
  if (p) std::memset(p, 0, n);
  return p;
}

// Buffers half allocated are dropped, so the next decode tries again
// rather than read a missing one.
int32_t FreeCoefficients(Engine* e) {
  for (int32_t i = 0; i < 3; ++i) {
    if (e->coef[i]) SysMemFree(e->pool, e->coef[i]);
    if (e->nonZero[i]) SysMemFree(e->pool, e->nonZero[i]);
    e->coef[i] = nullptr;
    e->nonZero[i] = nullptr;
  }
  return kSysNoMemory;
}

// Every scan after the frame header, into the coefficient buffers.
int32_t ReadProgressiveScans(Engine* e) {
  JpegInputStream* s = &e->c->input;
  int64_t bytes = 0;
  for (int32_t i = 0; i < e->count; ++i) {
    e->coefW[i] = e->mcusX * e->comp[i].h;
    e->coefH[i] = e->mcusY * e->comp[i].v;
    bytes += int64_t{e->coefW[i]} * e->coefH[i] * 128;
  }
  if (bytes > kImgMaxWorkBytes) return kSysNoMemory;
  for (int32_t i = 0; i < e->count; ++i) {
    const size_t n = static_cast<size_t>(e->coefW[i]) * e->coefH[i] * 128;
    e->coef[i] = static_cast<int16_t*>(ZeroAlloc(e->pool, n));
    e->nonZero[i] = static_cast<uint64_t*>(ZeroAlloc(e->pool, n / 16));
    if (!e->coef[i] || !e->nonZero[i]) return FreeCoefficients(e);
  }
  int32_t pending = 0;
  for (;;) {
    const int32_t m = pending ? pending : NextMarker(s);
    pending = 0;
    // The stream's stand-in EOI: the file ended before its own.
    if (m == 0xD9 && AtSyntheticEnd(s)) e->scanCut = 1;
    if (m == 0xD9 || (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)) break;
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01 || m == 0xD8) continue;
    const int32_t left = SegmentPayload(s);
    if (left < 0) {
      e->scanCut = 1;
      break;
    }
    if (m == 0xC4) {
      if (ReadDht(e, s, left) != kSysOk) break;
    } else if (m == 0xDB) {
      if (ReadDqt(e, s, left) != kSysOk) break;
    } else if (m == 0xDD) {
      if (left != 2) break;
      e->c->restartInterval = U16(s);
    } else if (m == 0xDA) {
      Scan sc{};
      sc.n = Byte(s);
      if (sc.n < 1 || sc.n > 3 || left != 4 + 2 * sc.n) return kSysFail;
      for (int32_t i = 0; i < sc.n; ++i) {
        const int32_t id = Byte(s), tables = Byte(s);
        int32_t f = e->count - 1;
        for (int32_t j = 0; j < e->count; ++j)
          if (e->comp[j].id == id) f = j;
        sc.comp[i] = f;
        sc.dcTable[i] = (tables >> 4) & 3;
        sc.acTable[i] = tables & 3;
      }
      sc.ss = Byte(s);
      sc.se = Byte(s);
      const int32_t a = Byte(s);
      sc.ah = a >> 4;
      sc.al = a & 15;
      bool tables = true;
      for (int32_t i = 0; i < sc.n; ++i) {
        if (sc.ss == 0 && sc.ah == 0 && !e->dc[sc.dcTable[i]].defined) tables = false;
        if (sc.se > 0 && !e->ac[sc.acTable[i]].defined) tables = false;
      }
      // A scan with an undefined table ends the sequence; the picture
      // comes from the scans before it.
      if (!tables) break;
      BitReader r{s, 0, 0, 0, 0};
      if (int32_t st = DecodeScan(e, &r, &sc)) return st;
      ++e->scansRead;
      pending = r.marker;
    } else {
      JpegInputStreamSkip(s, left);
    }
  }
  return kSysOk;
}

// ---- band decoding ------------------------------------------------------------------

// Clears what the scale's transform reads and the decoder may leave
// unwritten: every coefficient at 1/1 (and for the full 4 x 4 transform of
// the edges), the top-left 4 x 4 at 1/2, 2 x 2 at 1/4; the DC alone, which
// every MCU writes, at 1/8.
void ClearBlocks(JpegDecContext* c, int32_t blocks, int32_t scale, bool edge) {
  if (scale == 1 || (scale == 2 && edge)) {
    std::memset(c->blocks, 0, sizeof(int16_t) * 64 * blocks);
    return;
  }
  for (int32_t b = 0; b < blocks; ++b) {
    int16_t* block = c->blocks[b];
    if (scale == 2) {
      for (int32_t r = 0; r < 4; ++r) std::memset(block + 8 * r, 0, 8);
    } else if (scale == 4) {
      block[0] = block[1] = block[8] = block[9] = 0;
    }
  }
}

bool Progress(Engine* e, int32_t percent) {
  return !e->progress.fn || e->progress.fn(percent, e->progress.user) == 0;
}

// Two coefficients of a block as one word, the first in the low half.
inline uint32_t CoefPair(const int16_t* at) {
  return uint32_t{static_cast<uint16_t>(at[0])} | uint32_t{static_cast<uint16_t>(at[1])} << 16;
}

// The 1/4 decode of MCU rows r0..r1-1, columns c0..c1-1 of a sequential
// scan, as DecodeRows's general loop does it: each block's four samples
// from its four coefficients. The coefficients of a run of MCUs are
// gathered by line (one component's blocks of one block row, side by side)
// and each line is transformed at once.
int32_t DecodeQuarterMcus(Engine* e, uint8_t** planes, const int32_t* strides, int32_t r0,
                          int32_t r1, int32_t c0, int32_t c1, const int32_t* blockComp,
                          const int32_t* blockCol, const int32_t* blockRow) {
  JpegDecContext* c = e->c;
  constexpr int32_t kMaxBlocks = 6, kRun = 32;
  const int32_t n = std::min<int32_t>(e->blocksInMcu, kMaxBlocks);
  int32_t lineOf[kMaxBlocks] = {}, lineComp[kMaxBlocks] = {}, lineRow[kMaxBlocks] = {};
  int32_t lines = 0;
  for (int32_t k = 0; k < n; ++k) {
    int32_t l = 0;
    while (l < lines && (lineComp[l] != blockComp[k] || lineRow[l] != blockRow[k])) ++l;
    if (l == lines) lineComp[lines] = blockComp[k], lineRow[lines] = blockRow[k], ++lines;
    lineOf[k] = l;
  }
  // A component has at most 4 blocks across an MCU.
  alignas(32) uint32_t top[kMaxBlocks][4 * kRun];
  alignas(32) uint32_t bottom[kMaxBlocks][4 * kRun];
  for (int32_t mr = r0; mr < r1; ++mr) {
    if (!Progress(e, 100 * (mr - r0) / std::max(1, r1 - r0))) return kSysFail;
    for (int32_t m0 = c0; m0 < c1; m0 += kRun) {
      const int32_t m1 = std::min(c1, m0 + kRun);
      for (int32_t mc = m0; mc < m1; ++mc) {
        for (int32_t k = 0; k < e->blocksInMcu; ++k) {
          int16_t* block = c->blocks[k];
          block[0] = block[1] = block[8] = block[9] = 0;
        }
        if (!JpegDecodeMcuAt(c, &c->blocks[0][0], mc, mr)) return kSysFail;
        // MCUs past the end of the data come out of cleared blocks.
        const bool past = c->endMcu >= 0 && mr * e->mcusX + mc >= c->endMcu;
        for (int32_t k = 0; k < n; ++k) {
          const int16_t* block = c->blocks[k];
          const int32_t at = (mc - m0) * e->comp[blockComp[k]].h + blockCol[k];
          top[lineOf[k]][at] = past ? 0 : CoefPair(block);
          bottom[lineOf[k]][at] = past ? 0 : CoefPair(block + 8);
        }
      }
      for (int32_t l = 0; l < lines; ++l) {
        const int32_t fi = lineComp[l];
        const FrameComp& f = e->comp[fi];
        uint8_t* row0 = planes[fi] +
                        static_cast<ptrdiff_t>(((mr - r0) * f.v + lineRow[l]) * 2) * strides[fi] +
                        (m0 - c0) * f.h * 2;
        JpegIdct2x2Pairs(c->multipliers[fi], top[l], bottom[l], (m1 - m0) * f.h, row0,
                         row0 + strides[fi]);
      }
    }
  }
  return kSysOk;
}

// The band of the decoded region into the planes (frame component order).
int32_t DecodeRows(Engine* e, uint8_t** planes, const int32_t* strides, int32_t* firstRow,
                   int32_t* rows) {
  if (!planes || !planes[0] || !strides || !rows || *rows <= 0) return kSysBadArg;
  for (int32_t i = 0; i < (e->rgb ? 3 : e->count); ++i)
    if (!planes[i] || strides[i] < 0 || strides[i] % (8 * e->comp[i].h) != 0) return kSysBadArg;
  JpegDecContext* c = e->c;
  if (e->progressive && !e->coef[0]) {
    const int32_t st = ReadProgressiveScans(e);
    if (st == kSysNoMemory) return st;
    if (st != kSysOk) return kSysFail;
  }
  const int32_t s = e->scale, b = 8 / s;
  const int32_t top = e->bandTop, bottom = std::min(e->bandBottom, top + *rows);
  const int32_t r0 = top * s / e->mcuH, r1 = CeilDiv(bottom * s, e->mcuH);
  const int32_t c0 = e->decoded[0] * s / e->mcuW, c1 = CeilDiv(e->decoded[2] * s, e->mcuW);
  // Each block of an MCU: its frame component and its column and row
  // within the component's blocks of the MCU (the same for every MCU).
  const int32_t perMcu = std::min<int32_t>(e->blocksInMcu, 10);
  int32_t blockComp[10] = {}, blockCol[10] = {}, blockRow[10] = {};
  {
    int32_t seen[3] = {0, 0, 0};
    for (int32_t k = 0; k < perMcu; ++k) {
      const int32_t fi = e->progressive ? e->membership[k] : e->scanToFrame[c->mcuMembership[k]];
      const int32_t n = seen[fi]++;
      blockComp[k] = fi;
      blockCol[k] = n % e->comp[fi].h;
      blockRow[k] = n / e->comp[fi].h;
    }
  }
  int32_t st = kSysOk;
  const bool quarter = s == 4 && !e->progressive;
  if (quarter)
    st = DecodeQuarterMcus(e, planes, strides, r0, r1, c0, c1, blockComp, blockCol, blockRow);
  for (int32_t mr = quarter ? r1 : r0; mr < r1 && st == kSysOk; ++mr) {
    if (!Progress(e, 100 * (mr - r0) / std::max(1, r1 - r0))) {
      st = kSysFail;
      break;
    }
    for (int32_t mc = c0; mc < c1; ++mc) {
      const bool edge = mc == e->mcusX - 1 || mr == e->mcusY - 1;
      if (!e->progressive) {
        if (s != 8) ClearBlocks(c, e->blocksInMcu, s, edge);
        if (!JpegDecodeMcuAt(c, &c->blocks[0][0], mc, mr)) {
          st = kSysFail;
          break;
        }
        // MCUs past the end of the data come out of cleared blocks.
        if (c->endMcu >= 0 && mr * e->mcusX + mc >= c->endMcu)
          std::memset(c->blocks, 0, sizeof c->blocks);
      }
      for (int32_t k = 0; k < perMcu; ++k) {
        const int32_t fi = blockComp[k];
        int16_t* block = c->blocks[k];
        const FrameComp& f = e->comp[fi];
        if (e->progressive) {
          std::memcpy(block, BlockAt(e, fi, mc * f.h + blockCol[k], mr * f.v + blockRow[k]), 128);
        }
        const int32_t x = ((mc - c0) * f.h + blockCol[k]) * b;
        const int32_t y = ((mr - r0) * f.v + blockRow[k]) * b;
        uint8_t* out = planes[fi] + static_cast<ptrdiff_t>(y) * strides[fi] + x;
        if (s == 8) {
          // The 1/8 transform in place: one sample from the DC.
          *out = JpegRangeLimit[(int64_t{block[0]} * c->multipliers[fi][0] >> 3) & 1023];
          continue;
        }
        JpegIdctFn idct = e->idct;
        if (s == 2 && (edge || e->progressive)) idct = JpegIdct4x4;
        if (!idct(c->multipliers[fi], block, out, strides[fi])) st = kSysBadArg;
      }
    }
  }
  if (st == kSysOk && !Progress(e, 100)) st = kSysFail;
  if (st != kSysOk) return kSysFail;
  if (firstRow) *firstRow = top;
  *rows = bottom - top;
  e->bandTop = bottom < e->decoded[3] ? bottom : e->decoded[1];
  return kSysOk;
}

void FreeEngine(Engine* e) {
  if (!e) return;
  if (e->c) {
    JpegMcuCursorDestroy(e->c->cursor);
    SysMemFree(e->pool, e->c);
  }
  for (int16_t* p : e->coef)
    if (p) SysMemFree(e->pool, p);
  for (uint64_t* p : e->nonZero)
    if (p) SysMemFree(e->pool, p);
  if (e->trailer) SysFileClose(e->trailer);
  if (e->trailerBytes) SysMemFree(e->pool, e->trailerBytes);
  SysMemFree(e->pool, e);
}

constexpr int32_t kTrailerRead = 2456;

// The input buffer: a photo of a few hundred kilobytes in tens of reads,
// not hundreds (each read a system call the decode waits on).
constexpr int32_t kInputBuffer = 32768;

// A 121 x 47 picture whose header cannot be read may end with EOI and a
// whole picture of 2454 bytes: that one is decoded instead. The bytes
// after the EOI, or null.
uint8_t* TrailingPicture(const Engine* e, SysFile* stream) {
  const int64_t size = SysFileGetSize(stream);
  if (e->width != 121 || e->height != 47 || size <= 2435) return nullptr;
  auto* bytes = static_cast<uint8_t*>(SysMemAlloc(e->pool, kTrailerRead));
  if (!bytes) return nullptr;
  if (SysFileSeek(stream, 0, size - kTrailerRead) != 0 ||
      SysFileRead(stream, bytes, kTrailerRead) != kTrailerRead || bytes[0] != 0xFF ||
      bytes[1] != 0xD9) {
    SysMemFree(e->pool, bytes);
    return nullptr;
  }
  std::memmove(bytes, bytes + 2, kTrailerRead - 2);
  return bytes;
}

int32_t OpenEngine(SysPool pool, SysFile* stream, Engine** out, bool retried = false) {
  *out = nullptr;
  if (!stream) return kSysBadArg;
  if (SysFileGetSize(stream) <= 0) return kSysBadArg;
  auto* e = static_cast<Engine*>(SysMemAlloc(pool, sizeof(Engine)));
  if (!e) return kSysNoMemory;
  std::memset(static_cast<void*>(e), 0, sizeof(Engine));
  e->pool = pool;
  const int32_t capacity = JpegInputStreamCapacity(kInputBuffer);
  e->c = static_cast<JpegDecContext*>(SysMemAlloc(pool, sizeof(JpegDecContext) + capacity));
  if (!e->c) {
    FreeEngine(e);
    return kSysNoMemory;
  }
  JpegDecContext* c = e->c;
  std::memset(static_cast<void*>(c), 0, sizeof(JpegDecContext));
  c->input.buffer = reinterpret_cast<uint8_t*>(c + 1);
  SysFileSeek(stream, 0, 0);
  if (!JpegInputStreamInit(&c->input, kInputBuffer, stream)) {
    FreeEngine(e);
    return kSysBadArg;
  }
  JpegQuantTableSetInit(&c->quantTables);
  JpegHuffTableSetInit(&c->dcTables);
  JpegHuffTableSetInit(&c->acTables);
  JpegDecInitEntropyState(&c->entropy);
  JpegDecSetRoutines(c);
  c->endMcu = -1;
  int32_t st = ReadHeaders(e);
  if (st == kSysOk && e->progressive) {
    // The coefficient buffers the first decode needs, checked at once.
    int64_t bytes = 0;
    for (int32_t i = 0; i < e->count; ++i)
      bytes += int64_t{e->mcusX} * e->comp[i].h * e->mcusY * e->comp[i].v * 128;
    if (bytes > kImgMaxWorkBytes) st = kSysNoMemory;
  }
  if (st == kSysOk && !e->progressive) {
    c->width = e->width;
    c->height = e->height;
    c->maxHSampling = e->hmax;
    c->maxVSampling = e->vmax;
    c->unreadMarker = 0;
    JpegDecStartScan(c);
    c->cursor = JpegMcuCursorCreate(e->width, e->height, e->hmax, e->vmax, e->count, kSeekBudget);
    if (!c->cursor) {
      st = kSysNoMemory;
    } else {
      c->cursor->scanOffset = JpegInputStreamTell(&c->input);
      c->cursor->bitPos = c->cursor->scanOffset * 8;
      if (c->cursor->checkpointPos) c->cursor->checkpointPos[0] = c->cursor->bitPos;
    }
  }
  if (st != kSysOk && !e->progressive && !retried) {
    if (uint8_t* bytes = TrailingPicture(e, stream)) {
      FreeEngine(e);
      SysFile* trailer = SysMemFileOpen(bytes, kTrailerRead - 2);
      if (!trailer) {
        SysMemFree(pool, bytes);
        return kSysNoMemory;
      }
      st = OpenEngine(pool, trailer, out, true);
      if (st != kSysOk) {
        SysFileClose(trailer);
        SysMemFree(pool, bytes);
        return st;
      }
      (*out)->trailer = trailer;
      (*out)->trailerBytes = bytes;
      return kSysOk;
    }
  }
  if (st != kSysOk) {
    FreeEngine(e);
    return st;
  }
  e->scale = 1;
  const int32_t whole[4] = {0, 0, e->width, e->height};
  SetRegion(e, whole);
  SetScale(e, 1);
  *out = e;
  return kSysOk;
}

// ---- the component --------------------------------------------------------------------

struct JpegDecoder {
  CodecHead head;
  Engine* engine;
  SysFile* stream;
  int32_t width, height, bits;
  int32_t requested[4];
  int32_t outW, outH;
  uint32_t format;
  int32_t chromaH, chromaV;
  int32_t edgesAsDecoded;  // 1: the last row and column not repeated
};

void DecodedSize(const Engine* e, int32_t* w, int32_t* h) {
  *w = e->decoded[2] - e->decoded[0];
  *h = e->decoded[3] - e->decoded[1];
}

int32_t A8(int32_t v) { return (v + 7) & ~7; }
int32_t A16(int32_t v) { return (v + 15) & ~15; }

// Sizes and row lengths of the three planes for the decoded region.
void PlaneGeometry(const JpegDecoder* d, int32_t* sizes, int32_t* strides) {
  int32_t w, h;
  DecodedSize(d->engine, &w, &h);
  const int32_t layout = d->engine->rgb ? 4 : d->engine->layout;
  const int32_t lw = d->chromaH == 2 ? A16(w) : A8(w), lh = d->chromaV == 2 ? A16(h) : A8(h);
  sizes[0] = lw * lh;
  strides[0] = lw;
  sizes[1] = sizes[2] = strides[1] = strides[2] = 0;
  if (layout != 0) {
    strides[1] = strides[2] = lw / d->chromaH;
    sizes[1] = sizes[2] = strides[1] * (lh / d->chromaV);
  }
}

int32_t jd_open(void* o, const void* stream) {
  auto* d = static_cast<JpegDecoder*>(o);
  if (!d || !stream) return kSysBadArg;
  if (d->engine) return kSysNotAvailable;
  auto* file = static_cast<SysFile*>(const_cast<void*>(stream));
  Engine* e = nullptr;
  int32_t st = OpenEngine(SysCompMgrPool(d->head.component.manager), file, &e);
  if (st == kSysOk) {
    d->chromaH = d->chromaV = 1;
    switch (e->layout) {
      case 0: d->format = 29; break;
      case 1: d->format = 15, d->chromaH = d->chromaV = 2; break;
      case 2: d->format = 20, d->chromaH = 2; break;
      case 3: d->format = 19, d->chromaV = 2; break;
      case 4: d->format = 21; break;
      default: st = kSysCompFail;
    }
    if (e->rgb) {
      if (e->layout != 4) st = kSysCompFail;
      d->format = 2;
    }
  }
  if (st != kSysOk) {
    FreeEngine(e);
    SysFileSeek(file, 0, 0);
    return st;
  }
  d->engine = e;
  d->stream = file;
  d->width = e->width;
  d->height = e->height;
  d->bits = 8 * e->count;
  d->requested[0] = d->requested[1] = 0;
  d->requested[2] = e->width;
  d->requested[3] = e->height;
  d->outW = e->width;
  d->outH = e->height;
  return kSysOk;
}

int32_t jd_close(void* o) {
  auto* d = static_cast<JpegDecoder*>(o);
  if (!d) return kSysBadArg;
  FreeEngine(d->engine);
  Free(d);
  return kSysOk;
}

int32_t jd_class(void*, uint32_t* id) {
  if (!id) return kSysBadArg;
  *id = kClassJpegDecoder;
  return kSysOk;
}

int32_t jd_get(void* o, uint32_t id, void* buffer, int32_t size) {
  auto* d = static_cast<JpegDecoder*>(o);
  if (!d || !buffer) return kSysBadArg;
  if (id == 5377) return kSysCompFail;
  Engine* e = d->engine;
  if (!e) return kSysNotAvailable;
  auto word = [&](int32_t v) { return size == 4 ? AnswerWord(buffer, size, v) : kSysBadArg; };
  switch (id) {
    case kImgPropOrganisation: return word(4);
    case kImgPropSize:
      return size == 8 ? AnswerPair(buffer, size, d->width, d->height) : kSysBadArg;
    case kImgPropProgress:
      return size == static_cast<int32_t>(sizeof(ImgProgress))
                 ? Answer(buffer, size, &e->progress, sizeof(ImgProgress))
                 : kSysBadArg;
    case kImgPropBitsPerPixel: return word(d->bits);
    case kImgPropRegion: return size == 16 ? Answer(buffer, size, e->decoded, 16) : kSysBadArg;
    case kImgPropOutputSize:
      return size == 8 ? AnswerPair(buffer, size, d->outW, d->outH) : kSysBadArg;
    case kImgPropNativeFormat: return word(static_cast<int32_t>(d->format));
    case kImgPropPlaneSizes:
    case kImgPropPlaneStrides: {
      if (size != 12) return kSysBadArg;
      int32_t sizes[3], strides[3];
      PlaneGeometry(d, sizes, strides);
      if (d->engine->rgb) {
        int32_t w, h;
        DecodedSize(e, &w, &h);
        strides[0] = (w * 3 + 3) & ~3;
        sizes[0] = strides[0] * h;
        sizes[1] = sizes[2] = strides[1] = strides[2] = 0;
      }
      return Answer(buffer, size, id == kImgPropPlaneSizes ? sizes : strides, 12);
    }
    case 5379: return word(1);
    case kImgPropProgressive: return word(e->progressive);
    case kImgPropRgbNamed: return word(e->rgb);
    case kImgPropAccurateIdct: return word(2);
    case kImgPropEdgeRepeat: return word(d->edgesAsDecoded ? 0 : 1);
    case kImgPropDataCut: return word(e->scanCut || (e->c && e->c->endMcu >= 0) ? 1 : 0);
    default: return kSysBadArg;
  }
}

int32_t jd_set(void* o, uint32_t id, const void* value, int32_t size) {
  auto* d = static_cast<JpegDecoder*>(o);
  if (!d) return kSysBadArg;
  Engine* e = d->engine;
  if (!e) return kSysNotAvailable;
  if (size < 4) return kSysBadArg;
  switch (id) {
    case kImgPropOrganisation:
    case kImgPropSize:
    case kImgPropBitsPerPixel:
    case 5377: return kSysCompFail;
    case kImgPropProgress: {
      if (!value) {
        e->progress = {};
        return kSysOk;
      }
      if (size != static_cast<int32_t>(sizeof(ImgProgress))) return kSysBadArg;
      std::memcpy(&e->progress, value, sizeof(ImgProgress));
      if (!e->progress.fn) e->progress = {};
      return kSysOk;
    }
    case kImgPropRegion: {
      if (size != 16 || !value) return kSysBadArg;
      std::memcpy(d->requested, value, 16);
      SetRegion(e, d->requested);
      DecodedSize(e, &d->outW, &d->outH);
      return kSysOk;
    }
    case kImgPropOutputSize: {
      if (size != 8 || !value) return kSysBadArg;
      int32_t wh[2];
      std::memcpy(wh, value, 8);
      const int32_t* r = d->requested;
      for (int32_t s = 1; s <= 8; s *= 2) {
        if (CeilDiv(r[2], s) - r[0] / s == wh[0] && CeilDiv(r[3], s) - r[1] / s == wh[1]) {
          if (int32_t st = SetScale(e, s)) return st;
          DecodedSize(e, &d->outW, &d->outH);
          return kSysOk;
        }
      }
      return kSysCompFail;
    }
    case kImgPropNativeFormat: {
      if (!value) return kSysBadArg;
      uint32_t f;
      std::memcpy(&f, value, 4);
      return f == d->format ? kSysOk : kSysCompFail;
    }
    case kImgPropAccurateIdct: {
      if (!value) return kSysBadArg;
      int32_t on;
      std::memcpy(&on, value, 4);
      if (on && e->scale != 1) return kSysBadArg;
      e->accurate = on != 0;
      return SetScale(e, e->scale);
    }
    case kImgPropEdgeRepeat: {
      if (!value || size != 4) return kSysBadArg;
      int32_t on;
      std::memcpy(&on, value, 4);
      d->edgesAsDecoded = on == 0;
      return kSysOk;
    }
    default: return kSysBadArg;
  }
}

// Repeats the last real column and row of subsampled layouts over the
// padding, so scaling that reads past the edge meets picture samples.
void PadEdges(JpegDecoder* d, uint8_t** planes, const int32_t* strides) {
  Engine* e = d->engine;
  int32_t w, h;
  DecodedSize(e, &w, &h);
  const int32_t s = e->scale;
  const int32_t hf = d->chromaH, vf = d->chromaV;
  const int32_t rows = d->chromaV == 2 ? A16(h) : A8(h);
  if ((w & 1 || e->decoded[2] * s > e->width) && w > 1) {
    if (!(w & 1)) --w;
    for (int32_t y = 0; y < rows; ++y) {
      uint8_t* row = planes[0] + static_cast<ptrdiff_t>(y) * strides[0];
      std::memset(row + w, row[w - 1], static_cast<size_t>(strides[0] - w));
    }
    const int32_t cw = w / hf;
    for (int32_t p = 1; p < 3 && cw >= 1; ++p)
      for (int32_t y = 0; y < rows / vf; ++y) {
        uint8_t* row = planes[p] + static_cast<ptrdiff_t>(y) * strides[p];
        std::memset(row + cw, row[cw - 1], static_cast<size_t>(strides[p] - cw));
      }
  }
  if (!((!(h & 1) && e->decoded[3] * s <= e->height) || h < 2)) {
    std::memcpy(planes[0] + static_cast<ptrdiff_t>(h - 1) * strides[0],
                planes[0] + static_cast<ptrdiff_t>(h - 2) * strides[0],
                static_cast<size_t>(strides[0]));
    const int32_t ch = CeilDiv(h, vf);
    if (ch >= 2)
      for (int32_t p = 1; p < 3; ++p)
        std::memcpy(planes[p] + static_cast<ptrdiff_t>(ch - 1) * strides[p],
                    planes[p] + static_cast<ptrdiff_t>(ch - 2) * strides[p],
                    static_cast<size_t>(strides[p]));
  }
}

int32_t jd_decode(void* o, uint8_t** planes, const int32_t* strides, int32_t* firstRow,
                  int32_t* count) {
  auto* d = static_cast<JpegDecoder*>(o);
  if (!d || !planes || !strides || !count) return kSysBadArg;
  Engine* e = d->engine;
  if (!e) return kSysNotAvailable;
  int32_t w, h;
  DecodedSize(e, &w, &h);
  int32_t rows = h;
  if (!e->rgb) {
    const int32_t st = DecodeRows(e, planes, strides, firstRow, &rows);
    if (st != kSysOk) return st;
    if (!d->edgesAsDecoded && (d->format == 15 || d->format == 19 || d->format == 20))
      PadEdges(d, planes, strides);
    *count = rows;
    return kSysOk;
  }
  if (!planes[0]) return kSysBadArg;
  const int32_t pw = A8(w), ph = A8(h);
  if (int64_t{pw} * ph * 3 > kImgMaxWorkBytes) return kSysNoMemory;
  const size_t planeBytes = static_cast<size_t>(pw) * ph;
  auto* temp = static_cast<uint8_t*>(SysMemAlloc(e->pool, planeBytes * 3));
  if (!temp) return kSysNoMemory;
  uint8_t* temps[3] = {temp, temp + planeBytes, temp + 2 * planeBytes};
  const int32_t tempStrides[3] = {pw, pw, pw};
  int32_t first = 0;
  int32_t st = DecodeRows(e, temps, tempStrides, &first, &rows);
  if (st == kSysOk) {
    for (int32_t y = 0; y < rows; ++y) {
      uint8_t* out = planes[0] + static_cast<ptrdiff_t>(y) * strides[0];
      const size_t at = static_cast<size_t>(y) * pw;
      for (int32_t x = 0; x < w; ++x) {
        out[3 * x] = temps[2][at + x];
        out[3 * x + 1] = temps[1][at + x];
        out[3 * x + 2] = temps[0][at + x];
      }
    }
    if (firstRow) *firstRow = first;
    *count = rows;
  }
  SysMemFree(e->pool, temp);
  return st;
}

}  // namespace

int32_t JpegDecoderCreate(SysCompMgr* manager, void** object) {
  const SysEntry entries[kImgCodecEntries] = {
      Entry(jd_open), Entry(jd_close), Entry(jd_class), Entry(ImgCodecVersion),
      Entry(jd_get),  Entry(jd_set),   Entry(jd_decode)};
  return Create<JpegDecoder>(manager, object, entries);
}
