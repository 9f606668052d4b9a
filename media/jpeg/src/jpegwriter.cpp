// Output half of the JPEG encoder: buffered writer, marker segments, the
// Annex K Huffman tables (ITU-T T.81 Annex C code assignment), block and
// MCU coding and the end of the scan. Every byte passes the 4096-byte
// buffer, which reaches the file only when full (and once at the finish).
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "media/jpeg_encoder.h"

namespace {

// The zero test is needed because __builtin_clz(0) is undefined. 5 gives 3 bits, 0 gives 0.
inline int32_t BitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

// One byte through the writer; a full buffer is flushed at once.
inline int32_t PutByte(JpegEncContext* c, uint8_t b) {
  JpegStreamWriter* w = &c->writer;
  *w->next++ = b;
  // Flushing the moment free reaches 0 means that the next call starts with room for its byte.
  // After a failed flush free stays 0, so callers must stop at the first 0 returned.
  if (--w->free == 0 && JpegStreamWriterFlush(w) != 0) return 0;
  return 1;
}

// Takes a DC flag, whereas JpegWriteDht is given an AC flag and inverts it for this call.
JpegHuffTableSet* HuffSet(JpegEncContext* c, int32_t dcClass) {
  return dcClass ? &c->dcTables : &c->acTables;
}

// Bits appended most significant first; complete bytes stored with a 0x00
// after each 0xFF. Bounded mode checks the buffer end after every byte.
template <bool Bounded>
struct BitSink {
  JpegStreamWriter* writer;
  JpegBitWriterState* s;
  int32_t failed = 0;

  inline bool Store(uint8_t b) {
    *s->next++ = b;
    --s->free;
    if (Bounded && s->free == 0) {
      // The writer's own fields follow the working copy during a flush.
      writer->next = s->next;
      writer->free = 0;
      if (JpegStreamWriterFlush(writer) != 0) {
        failed = kJpegWriteFailed;
        return false;
      }
      // The flush rewound the writer to the start of its buffer, and the working copy must follow.
      s->next = writer->next;
      s->free = writer->free;
    }
    return true;
  }

  // A code and its value bits together: at most 16 + 11 bits beside the
  // 7 pending ones, so the 64-bit accumulator never overflows.
  inline bool Emit(uint32_t code, int32_t codeSize, uint32_t value = 0, int32_t valueSize = 0) {
    uint64_t acc = (static_cast<uint64_t>(s->pending) << codeSize) | code;
    // The mask keeps the high bits of a negative value out of the code; with valueSize 0 it is 0
    // and adds nothing.
    acc = (acc << valueSize) | (value & ((1u << valueSize) - 1));
    int32_t count = s->pendingCount + codeSize + valueSize;
    while (count >= 8) {
      count -= 8;
      const uint8_t b = static_cast<uint8_t>(acc >> count);
      if (!Store(b)) return false;
      // A decoder would take 0xFF followed by a nonzero byte for a marker; the zero tells it that
      // the 0xFF is data.
      if (b == 0xFF && !Store(0)) return false;
    }
    s->pending = static_cast<uint32_t>(acc & ((1u << count) - 1));
    s->pendingCount = count;
    return true;
  }
};

// The fast coder's bits: a 64-bit accumulator stored 32 bits at a time,
// four bytes in one store unless one of them is 0xFF. Holds at most 31
// bits between puts, so a put of up to 32 bits always fits.
struct WordSink {
  // There is no end check in this sink: its owner must provide room for a whole block before the
  // first Put.
  uint8_t* next;
  // Just the low count bits are live. Bits already stored stay above them until they shift out, so
  // readers of acc cast or mask the result.
  uint64_t acc;
  int32_t count;

  inline void StoreStuffed(uint32_t word) {
    for (int32_t i = 24; i >= 0; i -= 8) {
      const uint8_t b = static_cast<uint8_t>(word >> i);
      *next++ = b;
      if (b == 0xFF) *next++ = 0;
    }
  }

  inline void Put(uint32_t bits, int32_t size) {
    // bits must have nothing set above size, or it would corrupt the bits already held.
    acc = (acc << size) | bits;
    count += size;
    if (count >= 32) {
      // With 20 bits held and 15 added, the top 32 of the 35 form the word and 3 remain.
      count -= 32;
      const uint32_t word = static_cast<uint32_t>(acc >> count);
      // A byte of 0xFF is a zero byte of ~word.
      const uint32_t inv = ~word;
      // Subtracting 1 from each byte borrows into bit 7 where the byte was zero. For the word
      // 0x12FF3456 the result is 0x00800000, so it takes the bytewise path; with no 0xFF the
      // result is 0 and the four bytes go out together.
      if (((inv - 0x01010101u) & ~inv & 0x80808080u) == 0) {
        // The earliest bits are at the top of word, so its top byte must come first in memory,
        // which takes a swap on a little-endian host. memcpy allows an unaligned next.
        const uint32_t big = __builtin_bswap32(word);
        std::memcpy(next, &big, 4);
        next += 4;
      } else {
        StoreStuffed(word);
      }
    }
  }

  // The complete bytes of what is held; below 8 bits stay.
  inline void Settle() {
    while (count >= 8) {
      count -= 8;
      const uint8_t b = static_cast<uint8_t>(acc >> count);
      *next++ = b;
      if (b == 0xFF) *next++ = 0;
    }
  }
};

// Zigzag position of each natural index (the inverse of JpegNaturalOrder).
constexpr uint8_t kZigzagOf[64] = {0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
                                   3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
                                   10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
                                   21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

struct ZigzagBits {
  uint64_t of[8][256];  // row r's nonzero bits -> their zigzag bits
};

// Entry [r][b] joins the zigzag bits of the columns of row r that are set in b, so a whole row
// costs one lookup. Row 1 with b = 0x01 is natural index 8, zigzag position 2, hence the value 4.
constexpr ZigzagBits MakeZigzagBits() {
  ZigzagBits t{};
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t b = 0; b < 256; ++b)
      for (int32_t j = 0; j < 8; ++j)
        if (b & (1 << j)) t.of[r][b] |= uint64_t{1} << kZigzagOf[8 * r + j];
  return t;
}

constexpr ZigzagBits kZigzagBits = MakeZigzagBits();

// The bits of the block's nonzero AC coefficients by zigzag position.
inline uint64_t ZigzagNonzero(const int16_t* block) {
  uint64_t zigzag = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int32_t r = 0; r < 8; r += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r + 8));
    // The compare gives 0xFFFF for a zero coefficient and the signed pack narrows that to 0xFF,
    // with row r in the low eight bytes and row r + 1 in the high eight.
    const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    // movemask yields one bit per zero coefficient; the inversion marks the nonzero ones instead,
    // and 0xFFFF drops the unused upper half.
    const uint32_t nonzero = ~static_cast<uint32_t>(_mm_movemask_epi8(z)) & 0xFFFF;
    zigzag |= kZigzagBits.of[r][nonzero & 0xFF] | kZigzagBits.of[r + 1][nonzero >> 8];
  }
#else
  for (int32_t r = 0; r < 8; ++r) {
    uint32_t nonzero = 0;
    for (int32_t j = 0; j < 8; ++j) nonzero |= static_cast<uint32_t>(block[8 * r + j] != 0) << j;
    zigzag |= kZigzagBits.of[r][nonzero];
  }
#endif
  // Bit 0 is the DC coefficient, which is coded as a difference and must not appear among the AC
  // runs.
  return zigzag & ~uint64_t{1};
}

// The value bits of v in n bits (v - 1 for negative values).
inline uint32_t ValueBits(int32_t v, int32_t n) {
  // The shift adds -1 for a negative v and 0 otherwise: with n = 3, 5 gives 101 and -5 gives -6,
  // whose low bits are 010. The clear top bit tells the decoder the sign.
  return static_cast<uint32_t>(v + (v >> 31)) & ((1u << n) - 1);
}

// 1 ok, 0 coding error (state untouched). The caller guarantees
// kJpegEncFastMargin free bytes.
int32_t EncodeBlockWords(JpegBitWriterState* state, const int16_t* block, int32_t lastDc,
                         const JpegHuffEncTable* dc, const JpegHuffEncTable* ac) {
  // The sink works on a copy and state is written at the very end, so an early return leaves
  // position and pending bits as they were, though bytes past state->next may have changed.
  WordSink sink{state->next, state->pending, state->pendingCount};
  const int32_t diff = block[0] - lastDc;
  const int32_t s = BitLength(static_cast<uint32_t>(diff < 0 ? -diff : diff));
  // Differences of 8-bit baseline data fit in 11 bits. A size of 0 marks a symbol for which the
  // table has no code.
  if (s > 11 || dc->size[s] == 0) return 0;
  sink.Put((static_cast<uint32_t>(dc->code[s]) << s) | ValueBits(diff, s), dc->size[s] + s);
  uint64_t nonzero = ZigzagNonzero(block);
  int32_t last = 0;
  while (nonzero) {
    const int32_t k = __builtin_ctzll(nonzero);
    // Clears the lowest set bit, so the loop visits the nonzero coefficients in rising zigzag
    // order without testing the zeros.
    nonzero &= nonzero - 1;
    // last starts at 0, the DC position, so a coefficient at k = 1 has a run of 0.
    int32_t run = k - last - 1;
    last = k;
    const int32_t v = block[JpegNaturalOrder[k]];
    // A symbol holds a run of up to 15, and 0xF0 stands for 16 zeros. From last = 0 to k = 40 the
    // run is 39: two 0xF0 codes, then a run of 7.
    if (run > 15) {
      if (ac->size[0xF0] == 0) return 0;
      do {
        sink.Put(ac->code[0xF0], ac->size[0xF0]);
        run -= 16;
      } while (run > 15);
    }
    const int32_t n = BitLength(static_cast<uint32_t>(v < 0 ? -v : v));
    if (n > 10) return 0;
    // Run in the high nibble, size in the low: three zeros before a 2-bit value give 0x32.
    const int32_t symbol = run * 16 + n;
    if (ac->size[symbol] == 0) return 0;
    sink.Put((static_cast<uint32_t>(ac->code[symbol]) << n) | ValueBits(v, n),
             ac->size[symbol] + n);
  }
  // End of block stands for the remaining zeros. When position 63 is nonzero the decoder already
  // knows that the block is full, and the code must be left out.
  if (last < 63) {
    if (ac->size[0] == 0) return 0;
    sink.Put(ac->code[0], ac->size[0]);
  }
  sink.Settle();
  state->free -= static_cast<int32_t>(sink.next - state->next);
  state->next = sink.next;
  // After Settle fewer than 8 bits are live; the mask drops those that were already stored.
  state->pending = static_cast<uint32_t>(sink.acc & ((1u << sink.count) - 1));
  state->pendingCount = sink.count;
  return 1;
}

}  // namespace

// ---- stream writer ----------------------------------------------------------

void JpegStreamWriterInit(JpegStreamWriter* writer, SysFile* file) {
  writer->file = file;
  writer->flushed = 0;
  // bufferStart points into the writer itself, so the structure must stay at its address after
  // this call.
  writer->bufferStart = writer->buffer;
  writer->next = writer->buffer;
  writer->free = kJpegWriterBufferSize;
}

int32_t JpegStreamWriterFlush(JpegStreamWriter* writer) {
  if (!writer) return 2;
  // Writes the whole buffer whatever free says, so the buffer must be full; a partly filled one is
  // for JpegStreamWriterFinish. On failure nothing is rewound.
  if (SysFileWrite(writer->file, writer->bufferStart, kJpegWriterBufferSize) !=
      kJpegWriterBufferSize)
    return kJpegWriteFailed;
  writer->flushed += kJpegWriterBufferSize;
  writer->next = writer->bufferStart;
  writer->free = kJpegWriterBufferSize;
  return 0;
}

int32_t JpegStreamWriterFinish(JpegStreamWriter* writer) {
  if (!writer) return 0;
  const int32_t n = kJpegWriterBufferSize - writer->free;
  // An empty buffer skips the write and counts as success. Success is 1 here, whereas
  // JpegStreamWriterFlush reports it as 0.
  if (n > 0 && SysFileWrite(writer->file, writer->bufferStart, n) != n) return 0;
  writer->flushed += n;
  writer->next = writer->bufferStart;
  writer->free = kJpegWriterBufferSize;
  return 1;
}

int32_t JpegStreamWriterOffset(const JpegStreamWriter* writer) {
  // Bytes produced since the init call, buffered ones included: flushed 4096 and free 4000 give
  // 4192.
  return writer->flushed + kJpegWriterBufferSize - writer->free;
}

// ---- segments -----------------------------------------------------------------

int32_t JpegPutMarker(JpegEncContext* context, int32_t code) {
  // Goes around the pending bits and the stuffing, so after entropy-coded data JpegEncFlushBits
  // has to run first.
  return PutByte(context, 0xFF) && PutByte(context, static_cast<uint8_t>(code));
}

int32_t JpegPutU16(JpegEncContext* context, int32_t value) {
  return PutByte(context, static_cast<uint8_t>(value >> 8)) &&
         PutByte(context, static_cast<uint8_t>(value));
}

int32_t JpegPutBytes(JpegEncContext* context, const uint8_t* data, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!PutByte(context, data[i])) return 0;
  return 1;
}

int32_t JpegWriteDqt(JpegEncContext* context, int32_t index) {
  if (index < 0 || index > 3) return 0;
  JpegQuantTable* t = context->quantTables.tables[index];
  if (!t) return 0;
  // Components may share a table; the flag makes a second call succeed without output.
  if (t->written) return 1;
  // 67 counts the length field itself, the index byte and the values: 2 + 1 + 64. A high nibble of
  // 0 in the index byte announces 8-bit values, so they must not exceed 255.
  if (!JpegPutMarker(context, 0xDB) || !JpegPutU16(context, 67) || !PutByte(context, index))
    return 0;
  for (int32_t k = 0; k < 64; ++k)
    if (!PutByte(context, static_cast<uint8_t>(t->values[JpegNaturalOrder[k]]))) return 0;
  t->written = 1;
  return 1;
}

int32_t JpegWriteDht(JpegEncContext* context, int32_t index, int32_t acClass) {
  if (index < 0 || index > 1) return 0;
  JpegHuffTable* t = HuffSet(context, !acClass)->tables[index];
  if (!t) return 0;
  if (t->written) return 1;
  int32_t n = 0;
  for (int32_t l = 1; l <= 16; ++l) n += t->bits[l];
  // The length is 2 + 1 + 16 + n, so 181 for a standard AC table of 162 symbols. A 1 in the high
  // nibble of the next byte marks the AC class.
  if (!JpegPutMarker(context, 0xC4) || !JpegPutU16(context, 19 + n) ||
      !PutByte(context, static_cast<uint8_t>(acClass ? 16 + index : index)) ||
      !JpegPutBytes(context, t->bits + 1, 16) || !JpegPutBytes(context, t->symbols, n))
    return 0;
  t->written = 1;
  return 1;
}

int32_t JpegWriteApp0(JpegEncContext* context) {
  static const uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
  // 16 is 2 for the length, 5 for the name, 2 for the version, 1 for the units, 4 for the
  // densities and 2 for a thumbnail of zero by zero.
  return JpegPutMarker(context, 0xE0) && JpegPutU16(context, 16) &&
         JpegPutBytes(context, kJfif, 5) && PutByte(context, context->jfifMajor) &&
         PutByte(context, context->jfifMinor) && PutByte(context, context->densityUnits) &&
         JpegPutU16(context, context->xDensity) && JpegPutU16(context, context->yDensity) &&
         PutByte(context, 0) && PutByte(context, 0);
}

int32_t JpegWriteApp1(JpegEncContext* context) {
  const JpegExifSegment& e = context->exif;
  if (!e.present) return 1;
  if (!e.mainData || !e.mainRequired || e.totalLength > 65535) return 0;
  // The main part gets what the length field and the appendices leave: a total of 1000 with a
  // 200-byte appendix A leaves 798 bytes.
  int32_t main = e.totalLength - 2;
  if (e.appendixAOn) main -= e.appendixASize;
  if (e.appendixBOn) main -= e.appendixBSize;
  if (main < 0) return 0;
  if (!JpegPutMarker(context, 0xE1) || !JpegPutU16(context, e.totalLength) ||
      !JpegPutBytes(context, e.mainData + 2, main))
    return 0;
  if (e.appendixAOn) {
    if (!e.appendixA || e.appendixASize == 0) return 0;
    if (!JpegPutBytes(context, e.appendixA, e.appendixASize)) return 0;
  }
  if (e.appendixBOn && e.appendixBEnabled) {
    if (!e.appendixB || e.appendixBSize == 0) return 0;
    if (!JpegPutBytes(context, e.appendixB, e.appendixBSize)) return 0;
  }
  return 1;
}

int32_t JpegWriteSof(JpegEncContext* context, int32_t markerCode) {
  const int32_t n = context->componentCount;
  if (!JpegPutMarker(context, markerCode) || !JpegPutU16(context, 8 + 3 * n) ||
      !PutByte(context, 8))
    return 0;
  // Taken before the field goes out, this is the offset of its first byte, where FinishEncode
  // later writes the real size.
  if (context->heightDeferred)
    context->heightFieldOffset = JpegStreamWriterOffset(&context->writer);
  if (!JpegPutU16(context, context->height)) return 0;
  if (context->widthDeferred) context->widthFieldOffset = JpegStreamWriterOffset(&context->writer);
  if (!JpegPutU16(context, context->width) || !PutByte(context, static_cast<uint8_t>(n))) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const JpegEncComponent& c = context->components[i];
    if (!PutByte(context, static_cast<uint8_t>(c.id)) ||
        !PutByte(context, static_cast<uint8_t>(c.hSampling * 16 + c.vSampling)) ||
        !PutByte(context, static_cast<uint8_t>(c.quantIndex)))
      return 0;
  }
  return 1;
}

int32_t JpegWriteSos(JpegEncContext* context) {
  const int32_t n = context->componentCount;
  if (!JpegPutMarker(context, 0xDA) || !JpegPutU16(context, 6 + 2 * n) ||
      !PutByte(context, static_cast<uint8_t>(n)))
    return 0;
  for (int32_t i = 0; i < n; ++i) {
    const JpegEncComponent& c = context->components[i];
    if (!PutByte(context, static_cast<uint8_t>(c.id)) ||
        !PutByte(context, static_cast<uint8_t>(c.dcIndex * 16 + c.acIndex)))
      return 0;
  }
  return PutByte(context, 0) && PutByte(context, 63) && PutByte(context, 0);
}

int32_t JpegWriteHeaders(JpegEncContext* context, const uint8_t* header, int32_t length) {
  if (!context) return 2;
  const bool caller = header && length > 0;
  if (!caller) context->writeJfif = 1;
  if (!JpegPutMarker(context, 0xD8)) return kJpegWriteFailed;
  // The caller's bytes take the place of APP0 and APP1 and go out unchanged right after SOI, so
  // they must form complete segments.
  if (caller) {
    if (!JpegPutBytes(context, header, length)) return kJpegWriteFailed;
  } else {
    if (context->writeJfif && !JpegWriteApp0(context)) return kJpegWriteFailed;
    if (context->exif.present && !JpegWriteApp1(context)) return kJpegWriteFailed;
  }
  for (int32_t i = 0; i < context->componentCount; ++i)
    if (!JpegWriteDqt(context, context->components[i].quantIndex)) return kJpegWriteFailed;
  for (int32_t i = 0; i < context->componentCount; ++i)
    if (context->components[i].dcIndex > 1 || context->components[i].acIndex > 1)
      return kJpegWriteFailed;
  if (!JpegWriteSof(context, 0xC0)) return kJpegWriteFailed;
  for (int32_t i = 0; i < context->componentCount; ++i)
    if (!JpegWriteDht(context, context->components[i].dcIndex, 0) ||
        !JpegWriteDht(context, context->components[i].acIndex, 1))
      return kJpegWriteFailed;
  // The scan header comes last because the entropy-coded data follows it directly.
  if (!JpegWriteSos(context)) return kJpegWriteFailed;
  return 0;
}

int32_t JpegWriteEoi(JpegEncContext* context) {
  return JpegPutMarker(context, 0xD9) ? 0 : kJpegWriteFailed;
}

// ---- Huffman tables ---------------------------------------------------------

void JpegEncInitEntropyState(JpegEncEntropyState* state) {
  state->dcTable[0] = &state->storage[0];
  state->acTable[0] = &state->storage[1];
  state->dcTable[1] = &state->storage[2];
  state->acTable[1] = &state->storage[3];
}

void JpegEncAddHuffTable(JpegEncContext* context, int32_t dcClass, int32_t index,
                         const uint8_t* bits, const uint8_t* symbols) {
  if (!context || index < 0 || index > 1) return;
  JpegHuffTableSet* set = HuffSet(context, dcClass);
  JpegHuffTable* t = set->tables[index];
  if (!t) return;
  std::memcpy(t->bits, bits, 17);
  int32_t n = 0;
  for (int32_t l = 1; l <= 16; ++l) n += bits[l];
  if (n == 0 || n > 256) return;
  std::memcpy(t->symbols, symbols, n);
  t->written = 0;
  ++set->count;
}

int32_t JpegEncDeriveHuffTable(JpegEncContext* context, int32_t dcClass, int32_t index,
                               JpegHuffEncTable* destination) {
  if (!context || index < 0 || index >= 2 || !destination) return 0;
  const JpegHuffTable* t = HuffSet(context, dcClass)->tables[index];
  if (!t) return 0;
  uint8_t sizes[257];
  int32_t p = 0;
  for (int32_t l = 1; l <= 16; ++l) {
    if (p + t->bits[l] > 256) return 0;
    for (int32_t i = 0; i < t->bits[l]; ++i) sizes[p++] = static_cast<uint8_t>(l);
  }
  const int32_t count = p;
  uint16_t codes[256];
  // Codes of one length count upward, and the next length continues from double the next free
  // code. The standard luma DC table gets 00, then 010 to 110, then 1110.
  uint32_t code = 0;
  int32_t length = count ? sizes[0] : 0;
  p = 0;
  while (p < count) {
    while (p < count && sizes[p] == length) codes[p++] = static_cast<uint16_t>(code++);
    // code is now the next free one. If it no longer fits in length bits, either too many codes
    // were asked for or the all-ones code was used, which JPEG reserves.
    if (code >= (1u << length)) return 0;
    code <<= 1;
    ++length;
  }
  // The coder recognises a missing symbol by size 0, so old sizes must go; an old code is not read
  // while its size is 0.
  std::memset(destination->size, 0, sizeof destination->size);
  for (p = 0; p < count; ++p) {
    const uint8_t s = t->symbols[p];
    // A repeated symbol shows by its size being set already. Returning here leaves the destination
    // partly filled.
    if ((dcClass && s > 15) || destination->size[s]) return 0;
    destination->code[s] = codes[p];
    destination->size[s] = sizes[p];
  }
  return 1;
}

int32_t JpegEncSetStdHuffTables(JpegEncContext* context) {
  if (!context) return 0;
  JpegEncAddHuffTable(context, 1, 0, JpegStdDcLumaBits, JpegStdDcLumaSymbols);
  JpegEncAddHuffTable(context, 0, 0, JpegStdAcLumaBits, JpegStdAcLumaSymbols);
  JpegEncAddHuffTable(context, 1, 1, JpegStdDcChromaBits, JpegStdDcChromaSymbols);
  JpegEncAddHuffTable(context, 0, 1, JpegStdAcChromaBits, JpegStdAcChromaSymbols);
  JpegEncEntropyState& e = context->entropy;
  // The components must be set up before this call, since just the tables they refer to are
  // derived. Components that share a table derive it again with the same result.
  for (int32_t i = 0; i < context->componentCount && i < 3; ++i) {
    const JpegEncComponent& c = context->components[i];
    if (c.dcIndex >= 0 && c.dcIndex < 2)
      JpegEncDeriveHuffTable(context, 1, c.dcIndex, e.dcTable[c.dcIndex]);
    if (c.acIndex >= 0 && c.acIndex < 2)
      JpegEncDeriveHuffTable(context, 0, c.acIndex, e.acTable[c.acIndex]);
    e.lastDc[i] = 0;
  }
  e.pending = 0;
  e.pendingCount = 0;
  return 1;
}

// ---- coding -------------------------------------------------------------------

int32_t JpegEncodeBlockBounded(JpegStreamWriter* writer, JpegBitWriterState* state,
                               const int16_t* block, int32_t lastDc, const JpegHuffEncTable* dc,
                               const JpegHuffEncTable* ac) {
  // Coded by the fast coder into a block's worth of room, then copied in
  // with a flush wherever the buffer fills.
  uint8_t room[kJpegEncFastMargin];
  JpegBitWriterState work{room, kJpegEncFastMargin, state->pending, state->pendingCount};
  if (!EncodeBlockWords(&work, block, lastDc, dc, ac)) return 1;
  JpegBitWriterState out = *state;
  const uint8_t* from = room;
  int32_t left = static_cast<int32_t>(work.next - room);
  while (left > 0) {
    const int32_t n = left < out.free ? left : out.free;
    std::memcpy(out.next, from, static_cast<size_t>(n));
    out.next += n;
    out.free -= n;
    from += n;
    left -= n;
    // Tested even when left has just reached 0, so the state goes back with at least one free
    // byte, as PutByte and BitSink need.
    if (out.free == 0) {
      // The writer's own fields follow the working copy during a flush.
      writer->next = out.next;
      writer->free = 0;
      if (JpegStreamWriterFlush(writer) != 0) return kJpegWriteFailed;
      out.next = writer->next;
      out.free = writer->free;
    }
  }
  out.pending = work.pending;
  out.pendingCount = work.pendingCount;
  *state = out;
  return 0;
}

int32_t JpegEncodeBlockFast(JpegStreamWriter* writer, JpegBitWriterState* state,
                            const int16_t* block, int32_t lastDc, const JpegHuffEncTable* dc,
                            const JpegHuffEncTable* ac) {
  (void)writer;
  // Returns 1 for success where the bounded coder returns 0, so JpegEncodeMcu tests the two
  // differently.
  return EncodeBlockWords(state, block, lastDc, dc, ac);
}

int32_t JpegEncodeMcu(JpegEncContext* context, const int16_t* blocks) {
  JpegStreamWriter* w = &context->writer;
  JpegEncEntropyState& e = context->entropy;
  JpegBitWriterState s{w->next, w->free, e.pending, e.pendingCount};
  // Predictions advance on copies and are stored after the last block, so a failed MCU leaves the
  // entropy state unchanged.
  int32_t lastDc[3] = {e.lastDc[0], e.lastDc[1], e.lastDc[2]};
  for (int32_t b = 0; b < context->blocksInMcu; ++b) {
    const int16_t* block = blocks + 64 * b;
    const int32_t ci = context->mcuMembership[b];
    const JpegEncComponent& c = context->components[ci];
    const JpegHuffEncTable* dc = e.dcTable[c.dcIndex];
    const JpegHuffEncTable* ac = e.acTable[c.acIndex];
    // The fast coder never looks at the buffer end: it runs only while a
    // worst-case block still fits.
    if (s.free < kJpegEncFastMargin) {
      if (JpegEncodeBlockBounded(w, &s, block, lastDc[ci], dc, ac) != 0) return 0;
    } else if (!JpegEncodeBlockFast(w, &s, block, lastDc[ci], dc, ac)) {
      return 0;
    }
    // The next block of this component, in the same MCU or the next, is coded as a difference from
    // this one.
    lastDc[ci] = block[0];
  }
  w->next = s.next;
  w->free = s.free;
  e.pending = s.pending;
  e.pendingCount = s.pendingCount;
  for (int32_t i = 0; i < 3; ++i) e.lastDc[i] = lastDc[i];
  return 1;
}

int32_t JpegEncFlushBits(JpegEncContext* context) {
  JpegStreamWriter* w = &context->writer;
  JpegEncEntropyState& e = context->entropy;
  JpegBitWriterState s{w->next, w->free, e.pending, e.pendingCount};
  BitSink<true> sink{w, &s};
  // Seven one-bits complete a partial byte: with 3 bits pending, 5 of them fill the byte and 2 are
  // dropped; with none pending, nothing is stored.
  const bool ok = sink.Emit(0x7F, 7);
  w->next = s.next;
  w->free = s.free;
  e.pending = 0;
  e.pendingCount = 0;
  return ok ? 0 : kJpegWriteFailed;
}
