// Entropy decoding of baseline JPEG scans (ITU-T T.81 Annex C, F.2.2):
// derived tables with an 8-bit lookahead, the bit reader over the input
// stream's buffer, and block and MCU decoding with reduced storage. Most
// of a scan goes through the quick path: the reader in registers for a
// whole MCU, refilled eight bytes at a time, one 11-bit look-up giving a
// code's run, size and length with its value bits; it hands anything else
// (a marker, fill bytes, a buffer's end, a longer code) to the general
// path where it stands.
//
// Departures, on purpose:
// - Both block decoders test the buffer end and refill; the fast one is
//   merely the one that skips the end-of-file check, and it is chosen only
//   with kJpegDecFastMargin bytes left.
// - Zeros added after a marker are counted (`phantom`), and consuming one
//   sets `insufficient` and ends the block: the bit position a cursor
//   records stays exact and a cut file leaves its missing blocks zero.
// - The end-of-file check looks for the stream's own stand-in EOI (its
//   buffer outside the file), not for any 2-byte buffer: a file whose last
//   read happens to bring exactly FF D9 still decodes its last MCU.
#include <cstring>

#include "media/jpeg_decoder.h"

namespace {

const JpegHuffTable kEmptyTable{};

enum FillResult { kFillFailed = 0, kFillOk = 1, kFillAtEnd = 2 };

inline bool StreamAtSyntheticEnd(const JpegInputStream* s) {
  return s->bufferOffset == s->endOffset;
}

inline bool NextByte(JpegBitReader* r, uint8_t* b) {
  if (r->left == 0) {
    JpegInputStream* s = &r->context->input;
    s->next = r->next;
    s->left = 0;
    if (!JpegInputStreamRefill(s)) return false;
    r->next = s->next;
    r->left = s->left;
  }
  *b = *r->next++;
  --r->left;
  return true;
}

// Up to `Target` bits, zeros (counted in `phantom`) after a marker. With
// detectEnd, meeting the stream's end-of-file EOI answers kFillAtEnd. The
// bounded path keeps the narrow target so a cut file ends where it always
// did; the fast path fills wide, with a run of plain bytes taken at once.
template <int32_t Target, bool DetectEnd>
FillResult Fill(JpegBitReader* r) {
  JpegDecContext* c = r->context;
  if (Target > 25 && c->unreadMarker == 0 && r->left >= 8) {
    // At most eight bytes go in; a 0xFF falls to the byte-wise loop.
    while (r->count < Target) {
      const uint8_t b = *r->next;
      if (b == 0xFF) break;
      ++r->next;
      --r->left;
      r->buffer = (r->buffer << 8) | b;
      r->count += 8;
    }
    if (r->count >= Target) return kFillOk;
  }
  while (c->unreadMarker == 0 && r->count < Target) {
    uint8_t b;
    if (!NextByte(r, &b)) return kFillFailed;
    if (b == 0xFF) {
      uint8_t n;
      do {
        if (!NextByte(r, &n)) return kFillFailed;
      } while (n == 0xFF);
      if (n != 0) {
        c->unreadMarker = n;
        if (DetectEnd && n == 0xD9 && StreamAtSyntheticEnd(&c->input)) {
          c->entropy.insufficient = 1;
          return kFillAtEnd;
        }
        break;
      }
    }
    r->buffer = (r->buffer << 8) | b;
    r->count += 8;
  }
  if (c->unreadMarker != 0 && r->count < Target) {
    const int32_t add = Target - r->count;
    r->buffer <<= add;
    r->count = Target;
    r->phantom += add;
  }
  return kFillOk;
}

// The end-of-file check matters only within kJpegDecFastMargin bytes of the
// file's end: before that the wide fills run, also across a refill.
inline bool FarFromEnd(const JpegBitReader* r) {
  const JpegInputStream& s = r->context->input;
  return r->left >= kJpegDecFastMargin || s.fileSize - s.endOffset >= kJpegDecFastMargin;
}

// The fast path's target: the 64-bit buffer holds a whole byte more.
constexpr int32_t kWide = 57;
constexpr int32_t kNarrow = 25;

inline uint32_t Peek(const JpegBitReader* r, int32_t n) {
  return static_cast<uint32_t>(r->buffer >> (r->count - n)) & ((1u << n) - 1);
}

inline void Consume(JpegBitReader* r, int32_t n) {
  r->count -= n;
  if (r->count < r->phantom) {
    r->phantom = r->count;
    r->context->entropy.insufficient = 1;
  }
}

// Symbol from length `l` on; 0 past 16 bits, -1 input failure.
int32_t SlowSearch(JpegBitReader* r, const JpegHuffDecTable* t, int32_t l) {
  if (r->count < 17 && Fill<kNarrow, false>(r) == kFillFailed) return -1;
  int32_t code = static_cast<int32_t>(Peek(r, l));
  while (code > t->maxCode[l]) {
    ++l;
    code = static_cast<int32_t>(Peek(r, l));
  }
  Consume(r, l);
  if (l > 16) return 0;
  return t->source->symbols[(code + t->valOffset[l]) & 0xFF];
}

inline int32_t DecodeSymbol(JpegBitReader* r, const JpegHuffDecTable* t) {
  if (r->count >= 8) {
    const uint32_t look = Peek(r, 8);
    const int32_t len = t->lookLength[look];
    if (len) {
      Consume(r, len);
      return t->lookSymbol[look];
    }
    return SlowSearch(r, t, 9);
  }
  return SlowSearch(r, t, 1);
}

inline int32_t Extend(uint32_t v, int32_t s) {
  const int32_t x = static_cast<int32_t>(v);
  return x < JpegExtendTest[s] ? x + JpegExtendOffset[s] : x;
}

// Big-endian eight bytes at p.
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Non-zero when one of the eight bytes is 0xFF.
inline uint64_t HasFF(uint64_t v) {
  const uint64_t x = ~v;
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

// Tops the buffer up to at least 57 bits: eight bytes at a time when none
// of them is 0xFF, else byte by byte up to a marker or fill byte. Needs at
// least 8 bytes buffered.
inline void RefillPlain(uint64_t& buffer, int32_t& count, const uint8_t*& next, int32_t& left) {
  const uint64_t w = Load64(next);
  if (!HasFF(w)) {
    const int32_t n = (63 - count) >> 3;  // whole bytes that fit: 1..7
    buffer = (buffer << (8 * n)) | (w >> (64 - 8 * n));
    next += n;
    left -= n;
    count += 8 * n;
    return;
  }
  // A stuffed 0xFF (0xFF 0x00) is taken as one byte; fill bytes and
  // markers are left to the general path.
  while (count < kWide && left >= 2) {
    const uint8_t byte = *next;
    if (byte == 0xFF) {
      if (next[1] != 0) break;
      next += 2;
      left -= 2;
    } else {
      ++next;
      --left;
    }
    buffer = (buffer << 8) | byte;
    count += 8;
  }
}

// The value of `s` bits as a coefficient (F.2.2.1's EXTEND), without a
// table.
inline int32_t ExtendBits(uint32_t bits, int32_t s) {
  const int32_t v = static_cast<int32_t>(bits);
  const int32_t low = -static_cast<int32_t>((bits >> (s - 1)) ^ 1);  // -1 when the top bit is 0
  return v + (low & (1 - (1 << s)));
}

// The low `s` bits of `bits` as a coefficient, 0 for size 0, without a
// branch on the size.
inline int32_t ExtendAny(uint32_t bits, int32_t s) {
  const uint32_t mask = (1u << s) - 1;
  const uint32_t v = bits & mask;
  // Below half the range the value is negative: v - mask.
  return static_cast<int32_t>(v) - static_cast<int32_t>(v < ((mask + 1) >> 1) ? mask : 0u);
}

// A code longer than the fast table's bits, found by the largest code of
// each length (the buffer holds at least 32 bits): its symbol and length,
// length 0 past 16 bits.
inline int32_t LongCode(uint64_t buffer, int32_t count, const JpegHuffDecTable* t,
                        int32_t* length) {
  int32_t l = kJpegLookFullBits + 1;
  int32_t code = static_cast<int32_t>(buffer >> (count - l)) & ((1 << l) - 1);
  while (code > t->maxCode[l]) {
    ++l;
    code = static_cast<int32_t>(buffer >> (count - l)) & ((1 << l) - 1);
  }
  if (l > 16) {
    *length = 0;
    return 0;
  }
  *length = l;
  return t->source->symbols[(code + t->valOffset[l]) & 0xFF];
}

// One AC code of a block at position k with the reader in registers: the
// coefficient stored when it lies before `end`, k moved past it (64 at the
// end of block); false, nothing taken, for a code longer than 16 bits,
// which the general loop reports.
[[gnu::always_inline]] inline bool AcStep(uint64_t buffer, int32_t& count, const uint16_t* look,
                                          const JpegHuffDecTable* t, const uint8_t* natural,
                                          int32_t end, int16_t* block, int32_t& k) {
  const uint32_t e = look[(buffer >> (count - kJpegLookFullBits)) & ((1 << kJpegLookFullBits) - 1)];
  int32_t run, s;
  if (e) {
    run = static_cast<int32_t>(e >> 12), s = (e >> 8) & 15;
    count -= static_cast<int32_t>(e & 31);
  } else {
    int32_t length;
    const int32_t symbol = LongCode(buffer, count, t, &length);
    if (length == 0) return false;
    run = symbol >> 4, s = symbol & 15;
    count -= length + s;
  }
  if (s) {
    k += run;
    if (k < end) {
      const uint32_t bits = static_cast<uint32_t>(buffer >> count) & ((1u << s) - 1);
      block[natural[k]] = static_cast<int16_t>(ExtendBits(bits, s));
    }
    ++k;
  } else if (run == 15) {
    k += 16;
  } else {
    k = 64;
  }
  return true;
}

// How far a symbol moves the position: a coefficient's run and itself, a
// run of 16 zeros, or (end of block) out of the block.
struct AdvanceTable {
  uint8_t by[256];
  constexpr AdvanceTable() : by() {
    for (int32_t symbol = 0; symbol < 256; ++symbol)
      by[symbol] = static_cast<uint8_t>(symbol & 15 ? (symbol >> 4) + 1 : symbol == 0xF0 ? 16 : 64);
  }
};
constexpr AdvanceTable kAdvance;

// One AC code at or past the stored positions: only its length and how far
// it moves matter, so nothing is extended or placed and the kind of code
// takes no branch. False, nothing taken, for a code longer than 16 bits.
[[gnu::always_inline]] inline bool SkipStep(uint64_t buffer, int32_t& count, const uint16_t* look,
                                            const JpegHuffDecTable* t, int32_t& k) {
  const uint32_t e = look[(buffer >> (count - kJpegLookFullBits)) & ((1 << kJpegLookFullBits) - 1)];
  if (e) {
    count -= static_cast<int32_t>(e & 31);
    k += kAdvance.by[e >> 8];
    return true;
  }
  int32_t length;
  const int32_t symbol = LongCode(buffer, count, t, &length);
  if (length == 0) return false;
  count -= length + (symbol & 15);
  k += kAdvance.by[symbol];
  return true;
}

// The AC codes of a block from k on with the reader in registers: those
// before `end` through AcStep, the rest through SkipStep. Stops at a
// refill it cannot make or a code longer than 16 bits with k below 64.
[[gnu::always_inline]] inline void AcCodes(uint64_t& buffer, int32_t& count, const uint8_t*& next,
                                           int32_t& left, const JpegHuffDecTable* t, int32_t end,
                                           int16_t* block, int32_t& k) {
  const uint16_t* look = t->lookFull;
  while (k < end) {
    if (count < 32) {
      if (left < 8) return;
      RefillPlain(buffer, count, next, left);
      if (count < 32) return;
    }
    if (!AcStep(buffer, count, look, t, JpegNaturalOrder, end, block, k)) return;
  }
  while (k < 64) {
    if (count < 32) {
      if (left < 8) return;
      RefillPlain(buffer, count, next, left);
      if (count < 32) return;
    }
    if (!SkipStep(buffer, count, look, t, k)) return;
  }
}

// The common case of the fast path with the reader in registers: no marker
// met, at least 8 bytes buffered, no marker or fill byte among the bytes it
// takes. Each coefficient is one look-up of the code and its value's size.
// It stops (state written back) at anything else and answers the position
// reached; 64 once the block is done.
int32_t DecodeAcQuick(JpegBitReader* r, const JpegHuffDecTable* t, int16_t* block, int32_t end) {
  if (r->phantom != 0 || r->context->unreadMarker != 0) return 1;
  uint64_t buffer = r->buffer;
  int32_t count = r->count;
  const uint8_t* next = r->next;
  int32_t left = r->left;
  int32_t k = 1;
  AcCodes(buffer, count, next, left, t, end, block, k);
  r->buffer = buffer;
  r->count = count;
  r->next = next;
  r->left = left;
  return k;
}

// The DC difference in the fast path's conditions (see DecodeAcQuick):
// true with *diff set, false (nothing consumed) to take the general path.
inline bool DecodeDcQuick(JpegBitReader* r, const JpegHuffDecTable* t, int32_t* diff) {
  if (r->phantom != 0 || r->context->unreadMarker != 0) return false;
  if (r->count < 32) {
    if (r->left < 8) return false;
    RefillPlain(r->buffer, r->count, r->next, r->left);
    if (r->count < 32) return false;
  }
  const uint32_t e =
      t->lookFull[(r->buffer >> (r->count - kJpegLookFullBits)) & ((1 << kJpegLookFullBits) - 1)];
  if (!e) return false;
  const int32_t s = (e >> 8) & 15;
  r->count -= static_cast<int32_t>(e & 31);
  *diff = s ? ExtendBits(static_cast<uint32_t>(r->buffer >> r->count) & ((1u << s) - 1), s) : 0;
  return true;
}

// The MCU's blocks one after the other in the fast path's conditions (see
// DecodeAcQuick), the reader in registers throughout: DC, its predictor,
// then the AC coefficients. Answers the first block it did not finish
// (blocksInMcu when it did them all) with *resume 0 when that block's DC
// is still to decode, else the AC position reached there.
int32_t DecodeMcuQuick(JpegBitReader* r, int16_t* blocks, int32_t* resume) {
  JpegDecContext* c = r->context;
  JpegDecEntropyState& e = c->entropy;
  *resume = 0;
  if (r->phantom != 0 || c->unreadMarker != 0) return 0;
  const JpegInputStream& stream = c->input;
  const bool farFile = stream.fileSize - stream.endOffset >= kJpegDecFastMargin;
  uint64_t buffer = r->buffer;
  int32_t count = r->count;
  const uint8_t* next = r->next;
  int32_t left = r->left;
  const int32_t n = c->blocksInMcu;
  int32_t b = 0, k = 0;
  for (; b < n; ++b) {
    if (!farFile && left < kJpegDecFastMargin) break;
    if (count < 32) {
      if (left < 8) break;
      RefillPlain(buffer, count, next, left);
      if (count < 32) break;
    }
    const uint32_t d =
        e.blockDcTable[b]
            ->lookFull[(buffer >> (count - kJpegLookFullBits)) & ((1 << kJpegLookFullBits) - 1)];
    if (!d) break;
    const int32_t ds = (d >> 8) & 15;
    count -= static_cast<int32_t>(d & 31);
    const int32_t diff = ExtendAny(static_cast<uint32_t>(buffer >> count), ds);
    int16_t* block = blocks ? blocks + 64 * b : nullptr;
    if (e.dcNeeded[b]) {
      const int32_t ci = c->mcuMembership[b];
      e.lastDc[ci] += diff;
      if (block) block[0] = static_cast<int16_t>(e.lastDc[ci]);
    }
    const int32_t end = block && e.acNeeded[b] ? c->coefLimit + 1 : 0;
    const JpegHuffDecTable* t = e.blockAcTable[b];
    // The DC took at most 11 of the 32 bits: the run's bits are there.
    const JpegAcRun& run =
        t->runs[(buffer >> (count - kJpegAcRunBits)) & ((1 << kJpegAcRunBits) - 1)];
    if (run.length) {
      count -= run.length;
      // Both stores always happen, those not kept into a spare word, so
      // how many coefficients the block has takes no branch.
      const uint32_t kept = end > 0 ? static_cast<uint32_t>(end - 1) : 0;
      int16_t spare[2];
      const int32_t p0 = run.position[0], p1 = run.position[1];
      int16_t* to0 =
          static_cast<uint32_t>(p0 - 1) < kept ? block + JpegNaturalOrder[p0] : &spare[0];
      int16_t* to1 =
          static_cast<uint32_t>(p1 - 1) < kept ? block + JpegNaturalOrder[p1] : &spare[1];
      *to0 = run.value[0];
      *to1 = run.value[1];
      continue;
    }
    k = 1;
    AcCodes(buffer, count, next, left, t, end, block, k);
    if (k < 64) break;  // the general path goes on from k
    k = 0;
  }
  r->buffer = buffer;
  r->count = count;
  r->next = next;
  r->left = left;
  *resume = b < n ? k : 0;
  return b;
}

// Coefficients at or past `end` are decoded only to stay in the stream:
// their bits are skipped, not extended or stored (with end 0, as for 1/8
// output, the whole block is a walk over its codes).
// `start` above 0: the AC position a quick path reached in this block.
template <bool Bounded>
int32_t DecodeAc(JpegBitReader* r, const JpegHuffDecTable* t, int16_t* block, int32_t end,
                 int32_t start = 0) {
  int32_t& insufficient = r->context->entropy.insufficient;
  constexpr int32_t kTarget = Bounded ? kNarrow : kWide;
  // A fill never needs more than the longest code and its value bits.
  constexpr int32_t kLow = Bounded ? 16 : 32;
  int32_t k = start > 0 ? start : Bounded ? 1 : DecodeAcQuick(r, t, block, end);
  while (k < 64) {
    if (r->count < kLow) {
      const FillResult f = Fill<kTarget, Bounded>(r);
      if (f == kFillFailed) return 0;
      if (f == kFillAtEnd) return 1;
    }
    // Code and value in one look: the count is at least 16 here.
    const uint32_t both = t->lookCombined[Peek(r, 9)];
    if (both) {
      const int32_t total = static_cast<int32_t>(both & 15);
      const int32_t run = static_cast<int32_t>(both >> 8), s = (both >> 4) & 15;
      const uint32_t bits = Peek(r, total) & ((1u << s) - 1);
      Consume(r, total);
      if (insufficient) return 1;
      if (s) {
        k += run;
        if (k < end) block[JpegNaturalOrder[k]] = static_cast<int16_t>(Extend(bits, s));
        ++k;
      } else if (run == 15) {
        k += 16;
      } else {
        break;
      }
      continue;
    }
    int32_t symbol;
    const uint32_t look = r->count >= 8 ? Peek(r, 8) : 0;
    const int32_t len = r->count >= 8 ? t->lookLength[look] : 0;
    if (len) {
      Consume(r, len);
      symbol = t->lookSymbol[look];
    } else {
      symbol = SlowSearch(r, t, r->count >= 8 ? 9 : 1);
      if (symbol < 0) return 0;
    }
    if (insufficient) return 1;
    const int32_t run = symbol >> 4, s = symbol & 15;
    if (s) {
      k += run;
      if (r->count < s && Fill<kTarget, false>(r) == kFillFailed) return 0;
      if (k < end) {
        const uint32_t bits = Peek(r, s);
        Consume(r, s);
        if (insufficient) return 1;
        block[JpegNaturalOrder[k]] = static_cast<int16_t>(Extend(bits, s));
      } else {
        Consume(r, s);
        if (insufficient) return 1;
      }
      ++k;
    } else if (run == 15) {
      k += 16;
    } else {
      break;
    }
  }
  return 1;
}

void MakeEmpty(JpegHuffDecTable* d) {
  for (int32_t l = 0; l < 17; ++l) d->maxCode[l] = -1;
  d->maxCode[17] = 0xFFFFF;
  std::memset(d->valOffset, 0, sizeof d->valOffset);
  std::memset(d->lookLength, 0, sizeof d->lookLength);
  std::memset(d->lookCombined, 0, sizeof d->lookCombined);
  std::memset(d->lookFull, 0, sizeof d->lookFull);
  std::memset(d->runs, 0, sizeof d->runs);
  d->source = &kEmptyTable;
}

// The whole-block runs of an AC table from its 11-bit look-up: for each
// value of the next kJpegAcRunBits bits, the codes from position 1 on as
// the quick path walks them, kept when the block ends within those bits
// with at most two coefficients placed below position 64.
void BuildRuns(JpegHuffDecTable* d) {
  constexpr int32_t kBits = kJpegAcRunBits;
  for (uint32_t w = 0; w < (1u << kBits); ++w) {
    JpegAcRun run{};
    int32_t used = 0, k = 1, placed = 0;
    bool ended = false;
    while (!ended) {
      const int32_t room = kBits - used;
      if (room <= 0) break;
      // The bits still unread, left-aligned in the look-up's width.
      const uint32_t ahead = (w << used) & ((1u << kBits) - 1);
      const uint32_t e = d->lookFull[ahead << (kJpegLookFullBits - kBits)];
      const int32_t total = static_cast<int32_t>(e & 31);
      if (!e || total > room) break;
      const int32_t r = static_cast<int32_t>(e >> 12), size = (e >> 8) & 15;
      used += total;
      if (size) {
        k += r;
        if (k < 64) {
          if (placed == 2) break;
          const uint32_t bits = (w >> (kBits - used)) & ((1u << size) - 1);
          const int32_t half = 1 << (size - 1);
          const int32_t v = static_cast<int32_t>(bits);
          run.position[placed] = static_cast<uint8_t>(k);
          run.value[placed] = static_cast<int16_t>(v < half ? v - (1 << size) + 1 : v);
          ++placed;
        }
        ++k;
        ended = k >= 64;
      } else if (r == 15) {
        k += 16;
        ended = k >= 64;
      } else {
        ended = true;
      }
    }
    if (ended) {
      run.length = static_cast<uint8_t>(used);
      d->runs[w] = run;
    }
  }
}

}  // namespace

void JpegDecInitEntropyState(JpegDecEntropyState* state) {
  state->dcTable[0] = &state->storage[0];
  state->acTable[0] = &state->storage[1];
  state->dcTable[1] = &state->storage[2];
  state->acTable[1] = &state->storage[3];
  for (int32_t i = 0; i < 4; ++i) MakeEmpty(&state->storage[i]);
}

int32_t JpegDecCheckHuffTable(int32_t dcClass, const uint8_t* bits, const uint8_t* symbols) {
  int32_t n = 0;
  uint32_t code = 0;
  for (int32_t l = 1; l <= 16; ++l) {
    n += bits[l];
    if (n > 256) return 0;
    code += bits[l];
    if (code >= (1u << l)) return 0;
    code <<= 1;
  }
  if (dcClass && symbols)
    for (int32_t i = 0; i < n; ++i)
      if (symbols[i] > 15) return 0;
  return 1;
}

int32_t JpegDecDeriveHuffTable(JpegDecContext* context, int32_t dcClass, int32_t index,
                               JpegHuffDecTable* destination) {
  if (!destination) return 0;
  MakeEmpty(destination);
  if (!context || index < 0 || index > 1) return 0;
  const JpegHuffTable* t = (dcClass ? &context->dcTables : &context->acTables)->tables[index];
  if (!t) return 0;
  uint8_t sizes[256];
  int32_t count = 0;
  for (int32_t l = 1; l <= 16; ++l) {
    if (count + t->bits[l] > 256) return 0;
    for (int32_t i = 0; i < t->bits[l]; ++i) sizes[count++] = static_cast<uint8_t>(l);
  }
  uint16_t codes[256];
  uint32_t code = 0;
  int32_t p = 0;
  int32_t length = count ? sizes[0] : 0;
  while (p < count) {
    while (p < count && sizes[p] == length) codes[p++] = static_cast<uint16_t>(code++);
    if (code >= (1u << length)) {
      MakeEmpty(destination);
      return 0;
    }
    code <<= 1;
    ++length;
  }
  if (dcClass)
    for (int32_t i = 0; i < count; ++i)
      if (t->symbols[i] > 15) {
        MakeEmpty(destination);
        return 0;
      }
  destination->source = t;
  p = 0;
  for (int32_t l = 1; l <= 16; ++l) {
    if (t->bits[l]) {
      destination->valOffset[l] = p - codes[p];
      p += t->bits[l];
      destination->maxCode[l] = codes[p - 1];
    } else {
      destination->maxCode[l] = -1;
    }
  }
  destination->maxCode[17] = 0xFFFFF;
  for (p = 0; p < count; ++p) {
    const int32_t l = sizes[p];
    if (l > 8) break;
    const int32_t first = codes[p] << (8 - l);
    for (int32_t i = 0; i < (1 << (8 - l)); ++i) {
      destination->lookLength[first + i] = static_cast<uint8_t>(l);
      destination->lookSymbol[first + i] = t->symbols[p];
    }
  }
  for (p = 0; p < count; ++p) {
    const int32_t l = sizes[p], symbol = t->symbols[p];
    const int32_t total = l + (symbol & 15);
    if (total > 9) continue;
    const int32_t first = codes[p] << (9 - l);
    for (int32_t i = 0; i < (1 << (9 - l)); ++i)
      destination->lookCombined[first + i] = static_cast<uint16_t>(symbol << 4 | total);
  }
  for (p = 0; p < count; ++p) {
    const int32_t l = sizes[p], symbol = t->symbols[p];
    if (l > kJpegLookFullBits) break;
    const int32_t first = codes[p] << (kJpegLookFullBits - l);
    const auto entry = static_cast<uint16_t>(symbol << 8 | (l + (symbol & 15)));
    for (int32_t i = 0; i < (1 << (kJpegLookFullBits - l)); ++i)
      destination->lookFull[first + i] = entry;
  }
  if (!dcClass) BuildRuns(destination);
  return 1;
}

int32_t JpegDecStartScan(JpegDecContext* context) {
  if (!context) return 0;
  JpegDecEntropyState& e = context->entropy;
  // A table the previous component derived into the same place is not
  // derived again (the chroma components mostly share theirs).
  int32_t dcHolds[2] = {-1, -1}, acHolds[2] = {-1, -1};
  for (int32_t i = 0; i < context->scanComponentCount && i < 3; ++i) {
    const JpegScanComponent& sc = context->scanComponents[i];
    const int32_t dc = sc.dcIndex & 1, ac = sc.acIndex & 1;
    if (dcHolds[dc] != sc.dcIndex) JpegDecDeriveHuffTable(context, 1, sc.dcIndex, e.dcTable[dc]);
    if (acHolds[ac] != sc.acIndex) JpegDecDeriveHuffTable(context, 0, sc.acIndex, e.acTable[ac]);
    dcHolds[dc] = sc.dcIndex;
    acHolds[ac] = sc.acIndex;
    e.lastDc[i] = 0;
  }
  for (int32_t b = 0; b < context->blocksInMcu && b < 6; ++b) {
    const JpegScanComponent& sc = context->scanComponents[context->mcuMembership[b]];
    e.blockDcTable[b] = e.dcTable[sc.dcIndex & 1];
    e.blockAcTable[b] = e.acTable[sc.acIndex & 1];
    e.acNeeded[b] = 0;
  }
  e.insufficient = 0;
  e.savedBits = 0;
  e.savedCount = 0;
  e.restartsToGo = context->restartInterval;
  e.restartNumber = 0;
  return 1;
}

int32_t JpegFillBitBuffer(JpegBitReader* reader, uint32_t buffer, int32_t count, int32_t needed) {
  reader->buffer = buffer;
  reader->count = count;
  if (reader->phantom > count) reader->phantom = count;
  if (count >= needed && count >= 25) return 1;
  return Fill<kNarrow, false>(reader) != kFillFailed;
}

int32_t JpegHuffDecodeSlow(JpegBitReader* reader, uint32_t buffer, int32_t count,
                           const JpegHuffDecTable* table, int32_t minLength) {
  reader->buffer = buffer;
  reader->count = count;
  if (reader->phantom > count) reader->phantom = count;
  if (minLength < 1) minLength = 1;
  if (minLength > 16) minLength = 16;
  return SlowSearch(reader, table, minLength);
}

int32_t JpegDecodeAcFast(JpegBitReader* reader, const JpegHuffDecTable* table, int16_t* block,
                         int32_t end) {
  return DecodeAc<false>(reader, table, block, end);
}

int32_t JpegDecodeAcBounded(JpegBitReader* reader, const JpegHuffDecTable* table, int16_t* block,
                            int32_t end) {
  return DecodeAc<true>(reader, table, block, end);
}

int32_t JpegDecodeMcu(JpegBitReader* reader, int16_t* blocks) {
  JpegDecContext* c = reader->context;
  JpegDecEntropyState& e = c->entropy;
  int32_t first = 0, resume = 0;
  if (FarFromEnd(reader)) first = DecodeMcuQuick(reader, blocks, &resume);
  for (int32_t b = first; b < c->blocksInMcu; ++b, resume = 0) {
    if (e.insufficient) return 1;
    int16_t* block = blocks ? blocks + 64 * b : nullptr;
    if (resume > 0) {
      // The quick path did the DC and the AC up to `resume`.
      const int32_t end = e.acNeeded[b] ? c->coefLimit + 1 : 0;
      if (!DecodeAc<false>(reader, e.blockAcTable[b], block ? block : blocks, block ? end : 0,
                           resume))
        return 0;
      continue;
    }
    const bool wide = FarFromEnd(reader);
    int32_t diff = 0;
    if (!wide || !DecodeDcQuick(reader, e.blockDcTable[b], &diff)) {
      if (reader->count < 16 &&
          (wide ? Fill<kWide, false>(reader) : Fill<kNarrow, false>(reader)) == kFillFailed)
        return 0;
      const int32_t s = DecodeSymbol(reader, e.blockDcTable[b]);
      if (s < 0) return 0;
      if (s > 0) {
        if (reader->count < s && Fill<kNarrow, false>(reader) == kFillFailed) return 0;
        const uint32_t bits = Peek(reader, s);
        Consume(reader, s);
        diff = Extend(bits, s);
      }
    }
    if (e.insufficient) return 1;
    const int32_t ci = c->mcuMembership[b];
    if (e.dcNeeded[b]) {
      e.lastDc[ci] += diff;
      if (block) block[0] = static_cast<int16_t>(e.lastDc[ci]);
    }
    const int32_t end = e.acNeeded[b] ? c->coefLimit + 1 : 0;
    // Without a block nothing is stored: end 0 keeps the decoder off it.
    int16_t* target = block ? block : blocks;
    const int32_t ok = FarFromEnd(reader)
                           ? DecodeAc<false>(reader, e.blockAcTable[b], target, block ? end : 0)
                           : DecodeAc<true>(reader, e.blockAcTable[b], target, block ? end : 0);
    if (!ok) return 0;
  }
  return 1;
}
