// Bit writer, the published VLC tables and the macroblock layer of MPEG-4
// Simple Profile and H.263 baseline.
#include <cstdlib>

#include "venc_internal.h"

// ---- bit writer --------------------------------------------------------

namespace {

// `stored` keeps counting past the capacity, so sizes stay true after an overflow while nothing is
// written outside the buffer.
void StoreByte(BitWriter* w, uint8_t b) {
  if (w->stored < w->capacity)
    w->start[w->stored] = b;
  else
    w->overflow = true;
  ++w->stored;
}

// Most significant byte first. Near the end of the buffer the word goes out byte by byte: with two
// bytes free, two are kept, `overflow` is set and `stored` still grows by 4.
void StoreWord(BitWriter* w, uint32_t word) {
  if (w->stored + 4 <= w->capacity) {
    uint8_t* p = w->start + w->stored;
    p[0] = uint8_t(word >> 24);
    p[1] = uint8_t(word >> 16);
    p[2] = uint8_t(word >> 8);
    p[3] = uint8_t(word);
    w->stored += 4;
    return;
  }
  for (int s = 24; s >= 0; s -= 8) StoreByte(w, uint8_t(word >> s));
}

}  // namespace

// The writer borrows the buffer. Calling this again on the same buffer drops everything written so
// far, which RateControlUpdate uses to replace a picture.
void BitWriterStart(BitWriter* w, uint8_t* buffer, uint32_t capacity) {
  w->bitBuffer = 0;
  w->bitCount = 0;
  w->stored = 0;
  w->capacity = capacity;
  w->start = buffer;
  w->overflow = false;
}

// Pending bits sit at the top of bitBuffer, first bit highest, and bitCount stays within 0 to 31
// between calls. A full word moves to the buffer at once. Callers keep n at 1 or more, because n 0
// with nothing pending would shift by 32.
void BitWriterPut(BitWriter* w, uint32_t value, int n) {
  if (n > 32) {  // the one 33-bit field has a zero top bit
    BitWriterPut(w, 0, n - 32);
    n = 32;
  }
  // Drops bits above the field, such as the sign extension of a negative value, which would
  // otherwise spoil bits already pending. At n 32 there is nothing to drop and the shift would be
  // undefined.
  if (n < 32) value &= (1u << n) - 1;
  const int room = 32 - w->bitCount;
  if (n < room) {
    w->bitBuffer |= value << (room - n);
    w->bitCount += n;
    return;
  }
  // The field fills or crosses the word. With 30 bits pending and the 5-bit value 10110, the top
  // 10 completes the word and 110 starts the next, leaving bitCount at 3.
  const int rest = n - room;
  w->bitBuffer |= rest < 32 ? value >> rest : 0;
  StoreWord(w, w->bitBuffer);
  // A field that ends exactly on the word leaves nothing over, and a shift by 32 has to be
  // avoided.
  w->bitBuffer = rest ? value << (32 - rest) : 0;
  w->bitCount = rest;
}

// Two's complement in the low n bits: -3 in 12 bits is 0xffd.
void BitWriterPutSigned(BitWriter* w, int32_t value, int n) { BitWriterPut(w, uint32_t(value), n); }

// Writes n zero bits in pieces of at most 32; zero or a negative n writes nothing.
void BitWriterSkip(BitWriter* w, int n) {
  while (n > 32) {
    BitWriterPut(w, 0, 32);
    n -= 32;
  }
  if (n > 0) BitWriterPut(w, 0, n);
}

// Adds nothing when already on a byte boundary, unlike BitWriterStuffMpeg4, which then adds a full
// byte.
void BitWriterAlignMpeg4(BitWriter* w) {
  if (w->bitCount % 8) BitWriterStuffMpeg4(w);
}

void BitWriterStuffMpeg4(BitWriter* w) {
  const int n = 8 - w->bitCount % 8;  // 1..8
  // A zero followed by ones: 011 when three bits are missing, 01111111 when already aligned. A
  // decoder can thus find where the data ended.
  BitWriterPut(w, (1u << (n - 1)) - 1, n);
}

void BitWriterAlignZero(BitWriter* w) {
  if (w->bitCount % 8) BitWriterPut(w, 0, 8 - w->bitCount % 8);
}

// Includes the pending bits, and bytes counted after an overflow.
int32_t BitWriterBits(const BitWriter* w) { return int32_t(w->stored * 8 + uint32_t(w->bitCount)); }

// Copies the pending bits out, the last byte padded with zeros, and returns the total size in
// bytes. `stored` is then set back, so writing can go on and later words overwrite these bytes.
// Calling it twice gives the same size.
uint32_t BitWriterFinish(BitWriter* w) {
  const int bytes = (w->bitCount + 7) / 8;
  for (int i = 0; i < bytes; ++i) StoreByte(w, uint8_t(w->bitBuffer >> (24 - 8 * i)));
  w->stored -= uint32_t(bytes);  // the pending bits stay pending
  return w->stored + uint32_t(bytes);
}

// ---- tables ------------------------------------------------------------

const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// MCBPC, I pictures (macroblock type 3), index cbpc.
const Vlc kMcbpcIntra[4] = {{1, 1}, {1, 3}, {2, 3}, {3, 3}};
// MCBPC, P pictures: inter, inter4v, intra rows; index cbpc.
const Vlc kMcbpcInter[3][4] = {{{1, 1}, {3, 4}, {2, 4}, {5, 6}},
                               {{2, 3}, {5, 7}, {4, 7}, {5, 8}},
                               {{3, 5}, {4, 8}, {3, 8}, {3, 7}}};
// CBPY, index = the intra pattern (inter macroblocks use 15 - pattern).
const Vlc kCbpy[16] = {{3, 4}, {5, 5}, {4, 5}, {9, 4},  {3, 5}, {7, 4}, {2, 6}, {11, 4},
                       {2, 5}, {3, 6}, {5, 4}, {10, 4}, {4, 4}, {8, 4}, {6, 4}, {3, 2}};
// Motion vector difference magnitude 0..32, sign bit follows when not 0.
const Vlc kMvd[33] = {{1, 1},   {1, 2},   {1, 3},   {1, 4},   {3, 6},   {5, 7},   {4, 7},
                      {3, 7},   {11, 9},  {10, 9},  {9, 9},   {17, 10}, {16, 10}, {15, 10},
                      {14, 10}, {13, 10}, {12, 10}, {11, 10}, {10, 10}, {9, 10},  {8, 10},
                      {7, 10},  {6, 10},  {5, 10},  {4, 10},  {7, 11},  {6, 11},  {5, 11},
                      {4, 11},  {3, 11},  {2, 11},  {3, 12},  {2, 12}};
// dct_dc_size, luminance and chrominance.
const Vlc kDcLum[13] = {{3, 3}, {3, 2}, {2, 2}, {2, 3}, {1, 3},  {1, 4}, {1, 5},
                        {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 11}};
// Both tables are indexed by the number of bits in the DC magnitude, 0 to 12; blocks 4 and 5 use
// this one.
const Vlc kDcChrom[13] = {{3, 2}, {2, 2}, {1, 2}, {1, 3},  {1, 4},  {1, 5}, {1, 6},
                          {1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 11}, {1, 12}};

const uint8_t kMvBits[65] = {1,  3,  4,  5,  7,  8,  8,  8,  10, 10, 10, 11, 11, 11, 11, 11, 11,
                             11, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 13, 13, 13,
                             12, 12, 12, 12, 12, 12, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11,
                             11, 11, 11, 10, 10, 10, 8,  8,  8,  7,  5,  4,  3,  2};

namespace {

// Inter events (also H.263 TCOEF): last 0 by run then level, then last 1.
const Vlc kInterCodes[102] = {
    {0x2, 2},   {0xf, 4},   {0x15, 6},  {0x17, 7},  {0x1f, 8},  {0x25, 9},  {0x24, 9},  {0x21, 10},
    {0x20, 10}, {0x7, 11},  {0x6, 11},  {0x20, 11}, {0x6, 3},   {0x14, 6},  {0x1e, 8},  {0xf, 10},
    {0x21, 11}, {0x50, 12}, {0xe, 4},   {0x1d, 8},  {0xe, 10},  {0x51, 12}, {0xd, 5},   {0x23, 9},
    {0xd, 10},  {0xc, 5},   {0x22, 9},  {0x52, 12}, {0xb, 5},   {0xc, 10},  {0x53, 12}, {0x13, 6},
    {0xb, 10},  {0x54, 12}, {0x12, 6},  {0xa, 10},  {0x11, 6},  {0x9, 10},  {0x10, 6},  {0x8, 10},
    {0x16, 7},  {0x55, 12}, {0x15, 7},  {0x14, 7},  {0x1c, 8},  {0x1b, 8},  {0x21, 9},  {0x20, 9},
    {0x1f, 9},  {0x1e, 9},  {0x1d, 9},  {0x1c, 9},  {0x1b, 9},  {0x1a, 9},  {0x22, 11}, {0x23, 11},
    {0x56, 12}, {0x57, 12}, {0x7, 4},   {0x19, 9},  {0x5, 11},  {0xf, 6},   {0x4, 11},  {0xe, 6},
    {0xd, 6},   {0xc, 6},   {0x13, 7},  {0x12, 7},  {0x11, 7},  {0x10, 7},  {0x1a, 8},  {0x19, 8},
    {0x18, 8},  {0x17, 8},  {0x16, 8},  {0x15, 8},  {0x14, 8},  {0x13, 8},  {0x18, 9},  {0x17, 9},
    {0x16, 9},  {0x15, 9},  {0x14, 9},  {0x13, 9},  {0x12, 9},  {0x11, 9},  {0x7, 10},  {0x6, 10},
    {0x5, 10},  {0x4, 10},  {0x24, 11}, {0x25, 11}, {0x26, 11}, {0x27, 11}, {0x58, 12}, {0x59, 12},
    {0x5a, 12}, {0x5b, 12}, {0x5c, 12}, {0x5d, 12}, {0x5e, 12}, {0x5f, 12}};
// Largest level that has a code, by run. Zero, as in the entries left out at the end, means the
// run has none. These counts must add up to the layout of kInterCodes: 58 codes for last 0 and 44
// for last 1, 102 together.
const uint8_t kInterLmax0[64] = {12, 6, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1,
                                 1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const uint8_t kInterLmax1[64] = {3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// MPEG-4 intra events, same order.
const Vlc kIntraCodes[102] = {
    {0x2, 2},   {0x6, 3},   {0xf, 4},   {0xd, 5},   {0xc, 5},   {0x15, 6},  {0x13, 6},  {0x12, 6},
    {0x17, 7},  {0x1f, 8},  {0x1e, 8},  {0x1d, 8},  {0x25, 9},  {0x24, 9},  {0x23, 9},  {0x21, 9},
    {0x21, 10}, {0x20, 10}, {0xf, 10},  {0xe, 10},  {0x7, 11},  {0x6, 11},  {0x20, 11}, {0x21, 11},
    {0x50, 12}, {0x51, 12}, {0x52, 12}, {0xe, 4},   {0x14, 6},  {0x16, 7},  {0x1c, 8},  {0x20, 9},
    {0x1f, 9},  {0xd, 10},  {0x22, 11}, {0x53, 12}, {0x55, 12}, {0xb, 5},   {0x15, 7},  {0x1e, 9},
    {0xc, 10},  {0x56, 12}, {0x11, 6},  {0x1b, 8},  {0x1d, 9},  {0xb, 10},  {0x10, 6},  {0x22, 9},
    {0xa, 10},  {0xd, 6},   {0x1c, 9},  {0x8, 10},  {0x12, 7},  {0x1b, 9},  {0x54, 12}, {0x14, 7},
    {0x1a, 9},  {0x57, 12}, {0x19, 8},  {0x9, 10},  {0x18, 8},  {0x23, 11}, {0x17, 8},  {0x19, 9},
    {0x18, 9},  {0x7, 10},  {0x58, 12}, {0x7, 4},   {0xc, 6},   {0x16, 8},  {0x17, 9},  {0x6, 10},
    {0x5, 11},  {0x4, 11},  {0x59, 12}, {0xf, 6},   {0x16, 9},  {0x5, 10},  {0xe, 6},   {0x4, 10},
    {0x11, 7},  {0x24, 11}, {0x10, 7},  {0x25, 11}, {0x13, 7},  {0x5a, 12}, {0x15, 8},  {0x5b, 12},
    {0x14, 8},  {0x13, 8},  {0x1a, 8},  {0x15, 9},  {0x14, 9},  {0x13, 9},  {0x12, 9},  {0x11, 9},
    {0x26, 11}, {0x27, 11}, {0x5c, 12}, {0x5d, 12}, {0x5e, 12}, {0x5f, 12}};
const uint8_t kIntraLmax0[64] = {27, 10, 5, 4, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1};
const uint8_t kIntraLmax1[64] = {8, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// `rmax` is the longest run that has a code for a level; `start` is the table index of level 1 for
// a run, or -1 when the run has no code.
struct Derived {
  uint8_t rmax[2][64];
  int16_t start[2][64];
};

// Counts through the codes in table order: last, then run, then level. For the inter table run 0
// has 12 levels, so run 1 starts at 12, and last 1 starts at 58. Reordering either the loops or a
// code table would pair events with wrong codes.
constexpr Derived Derive(const uint8_t* l0, const uint8_t* l1) {
  Derived d{};
  const uint8_t* lmax[2] = {l0, l1};
  int index = 0;
  for (int last = 0; last < 2; ++last)
    for (int run = 0; run < 64; ++run) {
      d.start[last][run] = lmax[last][run] ? int16_t(index) : int16_t(-1);
      for (int level = 1; level <= lmax[last][run]; ++level) {
        if (run > d.rmax[last][level]) d.rmax[last][level] = uint8_t(run);
        ++index;
      }
    }
  return d;
}

constexpr Derived kInterDerived = Derive(kInterLmax0, kInterLmax1);
constexpr Derived kIntraDerived = Derive(kIntraLmax0, kIntraLmax1);

// The table keeps pointers to the level lists and into d.rmax, so these must outlive it; the
// namespace-scope constants do. Only `start` is copied.
constexpr EventTable MakeTable(const Vlc* codes, const uint8_t* l0, const uint8_t* l1,
                               const Derived& d) {
  EventTable t{codes, {l0, l1}, {d.rmax[0], d.rmax[1]}, {}};
  for (int last = 0; last < 2; ++last)
    for (int run = 0; run < 64; ++run) t.start[last][run] = d.start[last][run];
  return t;
}

}  // namespace

const EventTable kInterEvents = MakeTable(kInterCodes, kInterLmax0, kInterLmax1, kInterDerived);
const EventTable kIntraEvents = MakeTable(kIntraCodes, kIntraLmax0, kIntraLmax1, kIntraDerived);

// Index of an event's code, or -1 when it has none. The run check comes before the lookup to stay
// inside the arrays, and a run without codes fails on its maximum level of 0. In the inter table
// last 0, run 1, level 2 gives 12 + 2 - 1 = 13. `last` must be 0 or 1.
int EventIndex(const EventTable& t, int last, int run, int level) {
  if (run < 0 || run > 63 || level < 1 || level > t.maxLevel[last][run]) return -1;
  return t.start[last][run] + level - 1;
}

// Step size for intra DC, piecewise linear in the quantiser: q 10 gives 18 for luminance and 11
// for chrominance.
uint8_t DcScaler(int q, bool chroma) {
  if (q < 5) return 8;
  if (chroma) return uint8_t(q < 25 ? (q + 13) / 2 : q - 6);
  return uint8_t(q < 9 ? 2 * q : q < 25 ? q + 8 : 2 * q - 16);
}

// ---- events --------------------------------------------------------------

void WriteEvent(BitWriter* w, const EventTable& t, int last, int run, int level) {
  // Four forms are tried in turn: the plain code, an escape with a reduced level, an escape with a
  // reduced run, and fixed length. The decoder undoes the same reductions, so both sides need
  // identical maximum tables. The level must not be 0.
  const uint32_t sign = level < 0 ? 1 : 0;
  const int a = std::abs(level);
  int i = EventIndex(t, last, run, a);
  if (i >= 0) {
    BitWriterPut(w, (uint32_t(t.codes[i].code) << 1) | sign, t.codes[i].bits + 1);
    return;
  }
  // Lowers the level by the largest one coded for this run. Inter last 0, run 0, level 15 is sent
  // as level 3 after the escape.
  if (run < 64 && t.maxLevel[last][run]) {
    i = EventIndex(t, last, run, a - t.maxLevel[last][run]);
    if (i >= 0) {
      BitWriterPut(w, 0x3 << 1, 8);  // escape, 0
      BitWriterPut(w, (uint32_t(t.codes[i].code) << 1) | sign, t.codes[i].bits + 1);
      return;
    }
  }
  // Shortens the run by the longest one coded for this level, plus one. Inter last 0, run 12,
  // level 3 becomes run 12 - 6 - 1 = 5. Run 0 has the largest level of all runs, so the test
  // ensures that maxRun holds a real entry for this level.
  if (a <= t.maxLevel[last][0]) {
    i = EventIndex(t, last, run - t.maxRun[last][a] - 1, a);
    if (i >= 0) {
      BitWriterPut(w, 0x3 << 2 | 2, 9);  // escape, 10
      BitWriterPut(w, (uint32_t(t.codes[i].code) << 1) | sign, t.codes[i].bits + 1);
      return;
    }
  }
  // 30 bits in all, with a marker bit on each side of the level. The limit keeps -2048 out of the
  // 12-bit field.
  int v = level < -2047 ? -2047 : level > 2047 ? 2047 : level;
  BitWriterPut(w, 0x3 << 2 | 3, 9);  // escape, 11
  BitWriterPut(w, uint32_t(last), 1);
  BitWriterPut(w, uint32_t(run), 6);
  BitWriterPut(w, 1, 1);
  BitWriterPutSigned(w, v, 12);
  BitWriterPut(w, 1, 1);
}

void WriteEventH263(BitWriter* w, int last, int run, int level) {
  const int a = std::abs(level);
  // H.263 uses the inter table for intra blocks too. Its largest level is 12, so anything above
  // goes straight to the escape.
  const int i = a <= 12 ? EventIndex(kInterEvents, last, run, a) : -1;
  if (i >= 0) {
    BitWriterPut(w, (uint32_t(kInterEvents.codes[i].code) << 1) | (level < 0 ? 1u : 0u),
                 kInterEvents.codes[i].bits + 1);
    return;
  }
  // The only escape form here, 22 bits long. The limit keeps the 8-bit level away from -128, a
  // pattern H.263 does not allow.
  const int v = level < -127 ? -127 : level > 127 ? 127 : level;
  BitWriterPut(w, 0x3, 7);
  BitWriterPut(w, uint32_t(last), 1);
  BitWriterPut(w, uint32_t(run), 6);
  BitWriterPutSigned(w, v, 8);
}

namespace {

// The events of one block from scan position `first`.
template <class Emit>
void WalkBlock(const int16_t* levels, int first, Emit emit) {
  // The last nonzero coefficient is found first, because each event must say whether it is the
  // final one. In scan order 5, 0, 0, -1 and then zeros give (last 0, run 0, level 5) and (last 1,
  // run 2, level -1). A block of zeros emits nothing, so its cbp bit should be clear.
  int lastNonzero = -1;
  for (int i = 63; i >= first; --i)
    if (levels[kZigzag[i]]) {
      lastNonzero = i;
      break;
    }
  int run = 0;
  for (int i = first; i <= lastNonzero; ++i) {
    const int v = levels[kZigzag[i]];
    if (!v) {
      ++run;
      continue;
    }
    emit(i == lastNonzero ? 1 : 0, run, v);
    run = 0;
  }
}

void WriteMvdMpeg4(BitWriter* w, int d) {
  // Brings the difference into -32 to 31, so 40 is sent as -24. The decoder wraps its sum the same
  // way and gets the same vector.
  d = ((d + 32) & 63) - 32;  // f_code 1 wraps at 64 half samples
  if (d == 0) {
    BitWriterPut(w, 1, 1);
    return;
  }
  const int a = d < 0 ? -d : d;
  BitWriterPut(w, (uint32_t(kMvd[a].code) << 1) | (d < 0 ? 1u : 0u), kMvd[a].bits + 1);
}

// A macroblock can be left out only in a predicted picture, and only with no coefficients and a
// zero vector. The test is on the vector itself, not on its difference, since a decoder copies a
// not-coded macroblock without motion.
bool NotCoded(VideoEncoder* e, MacroblockInfo* m) {
  if (e->codingType != 1) return false;
  return m->mode == kModeNotCoded ||
         (m->mode == kModeInter && m->cbp == 0 && m->mv[0].x == 0 && m->mv[0].y == 0);
}

}  // namespace

void WriteMacroblockMpeg4(VideoEncoder* e, MacroblockInfo* m) {
  BitWriter* w = &e->writer;
  if (e->codingType == 1) {
    if (NotCoded(e, m)) {
      BitWriterPut(w, 1, 1);
      // Records the outcome in the macroblock, so an inter one that was left out no longer reads
      // as inter.
      m->mode = kModeNotCoded;
      return;
    }
    BitWriterPut(w, 0, 1);
  }
  // cbp holds block 0 in bit 5 down to block 5 in bit 0. The value 45, or 101101, splits into cbpy
  // 11 and cbpc 1.
  const int cbpc = m->cbp & 3, cbpy = m->cbp >> 2;
  if (m->mode == kModeIntra) {
    const Vlc& mc = e->codingType == 0 ? kMcbpcIntra[cbpc] : kMcbpcInter[2][cbpc];
    BitWriterPut(w, mc.code, mc.bits);
    BitWriterPut(w, 0, 1);  // ac_pred_flag
    BitWriterPut(w, kCbpy[cbpy].code, kCbpy[cbpy].bits);
    // Each intra block sends its DC, whatever cbp says; cbp covers only the coefficients after it.
    for (int b = 0; b < 6; ++b) {
      const int16_t* lv = e->level + 64 * b;
      const int dc = lv[0];
      const int a = dc < 0 ? -dc : dc;
      // Number of bits in the magnitude; it must not exceed 12, the last table entry.
      int size = 0;
      while ((a >> size) != 0) ++size;
      const Vlc& sz = b < 4 ? kDcLum[size] : kDcChrom[size];
      BitWriterPut(w, sz.code, sz.bits);
      if (size) {
        // Negative values are sent as the inverted magnitude: -5 has size 3 and goes out as 010,
        // while 5 is 101. The first bit thus tells the sign.
        BitWriterPut(w, uint32_t(dc < 0 ? ((1 << size) - 1) ^ a : a), size);
        // Long DC values are followed by a marker bit.
        if (size > 8) BitWriterPut(w, 1, 1);
      }
      if (m->cbp & (32 >> b))
        WalkBlock(lv, 1,
                  [&](int last, int run, int v) { WriteEvent(w, kIntraEvents, last, run, v); });
    }
    return;
  }
  const Vlc& mc = kMcbpcInter[m->mode == kModeInter4v ? 1 : 0][cbpc];
  BitWriterPut(w, mc.code, mc.bits);
  BitWriterPut(w, kCbpy[15 - cbpy].code, kCbpy[15 - cbpy].bits);
  const int vectors = m->mode == kModeInter4v ? 4 : 1;
  // One vector difference for the macroblock or one for each of four blocks, horizontal part
  // first.
  for (int k = 0; k < vectors; ++k) {
    WriteMvdMpeg4(w, m->mvd[k].x);
    WriteMvdMpeg4(w, m->mvd[k].y);
  }
  // Inter blocks have no separate DC, so the scan starts at 0.
  for (int b = 0; b < 6; ++b)
    if (m->cbp & (32 >> b))
      WalkBlock(e->level + 64 * b, 0,
                [&](int last, int run, int v) { WriteEvent(w, kInterEvents, last, run, v); });
}

void WriteMacroblockH263(VideoEncoder* e, MacroblockInfo* m) {
  BitWriter* w = &e->writer;
  if (e->codingType == 1) {
    if (NotCoded(e, m)) {
      BitWriterPut(w, 1, 1);
      m->mode = kModeNotCoded;
      return;
    }
    BitWriterPut(w, 0, 1);
  }
  const int cbpc = m->cbp & 3, cbpy = m->cbp >> 2;
  const bool intra = m->mode == kModeIntra;
  // Baseline H.263 has no four-vector row here, so everything that isn't intra takes the first row
  // and sends one vector.
  const Vlc& mc = e->codingType == 0 ? kMcbpcIntra[cbpc] : kMcbpcInter[intra ? 2 : 0][cbpc];
  BitWriterPut(w, mc.code, mc.bits);
  const int yIndex = intra ? cbpy : 15 - cbpy;
  BitWriterPut(w, kCbpy[yIndex].code, kCbpy[yIndex].bits);
  if (!intra) {
    for (int c = 0; c < 2; ++c) {
      int d = c ? m->mvd[0].y : m->mvd[0].x;
      d = ((d + 32) & 63) - 32;
      // Folds the wrapped difference into 0 to 63: -5 becomes 59, giving magnitude 5 and sign bit
      // 1, the same bits as WriteMvdMpeg4.
      const int p = d < 0 ? d + 64 : d;
      const int mag = p < 32 ? p : 64 - p;
      if (p == 0) {
        BitWriterPut(w, 1, 1);
      } else {
        BitWriterPut(w, (uint32_t(kMvd[mag].code) << 1) | (p > 31 ? 1u : 0u), kMvd[mag].bits + 1);
      }
    }
  }
  for (int b = 0; b < 6; ++b) {
    const int16_t* lv = e->level + 64 * b;
    // Intra DC is a plain 8-bit field. H.263 does not allow the pattern 10000000, so level 128 is
    // sent as 255.
    if (intra) BitWriterPut(w, lv[0] == 128 ? 255u : uint32_t(lv[0]), 8);
    // Intra blocks start at 1 because their DC has just been written.
    if (m->cbp & (32 >> b))
      WalkBlock(lv, intra ? 1 : 0,
                [&](int last, int run, int v) { WriteEventH263(w, last, run, v); });
  }
}
