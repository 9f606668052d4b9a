// Output half of the JPEG encoder: buffered writer, marker segments, the
// Annex K Huffman tables (ITU-T T.81 Annex C code assignment), block and
// MCU coding and the end of the scan. Every byte passes the 4096-byte
// buffer, which reaches the file only when full (and once at the finish).
#include <cstring>

#include "media/jpeg_encoder.h"

namespace {

inline int32_t BitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

// One byte through the writer; a full buffer is flushed at once.
inline int32_t PutByte(JpegEncContext* c, uint8_t b) {
  JpegStreamWriter* w = &c->writer;
  *w->next++ = b;
  if (--w->free == 0 && JpegStreamWriterFlush(w) != 0) return 0;
  return 1;
}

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
      s->next = writer->next;
      s->free = writer->free;
    }
    return true;
  }

  // A code and its value bits together: at most 16 + 11 bits beside the
  // 7 pending ones, so the 64-bit accumulator never overflows.
  inline bool Emit(uint32_t code, int32_t codeSize, uint32_t value = 0, int32_t valueSize = 0) {
    uint64_t acc = (static_cast<uint64_t>(s->pending) << codeSize) | code;
    acc = (acc << valueSize) | (value & ((1u << valueSize) - 1));
    int32_t count = s->pendingCount + codeSize + valueSize;
    while (count >= 8) {
      count -= 8;
      const uint8_t b = static_cast<uint8_t>(acc >> count);
      if (!Store(b)) return false;
      if (b == 0xFF && !Store(0)) return false;
    }
    s->pending = static_cast<uint32_t>(acc & ((1u << count) - 1));
    s->pendingCount = count;
    return true;
  }
};

// 0 ok, 1 coding error, 4103 flush failure. The state is written back only
// on success.
template <bool Bounded>
int32_t EncodeBlock(JpegStreamWriter* writer, JpegBitWriterState* state, const int16_t* block,
                    int32_t lastDc, const JpegHuffEncTable* dc, const JpegHuffEncTable* ac) {
  JpegBitWriterState work = *state;
  // A bounded flush writes buffer bytes to the file, so on a later coding
  // error those bytes cannot be taken back; the original does the same.
  BitSink<Bounded> sink{writer, &work};
  const int32_t diff = block[0] - lastDc;
  const uint32_t mag = static_cast<uint32_t>(diff < 0 ? -diff : diff);
  const int32_t s = BitLength(mag);
  if (s > 11 || dc->size[s] == 0) return 1;
  if (!sink.Emit(dc->code[s], dc->size[s], static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), s))
    return sink.failed;
  // Nonzero coefficients in zigzag order as bits, so zero runs cost
  // nothing: the run before position k is k - last - 1.
  uint64_t nonzero = 0;
  for (int32_t k = 1; k < 64; ++k)
    nonzero |= static_cast<uint64_t>(block[JpegNaturalOrder[k]] != 0) << k;
  int32_t last = 0;
  while (nonzero) {
    const int32_t k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int32_t run = k - last - 1;
    last = k;
    const int32_t v = block[JpegNaturalOrder[k]];
    while (run > 15) {
      if (ac->size[0xF0] == 0) return 1;
      if (!sink.Emit(ac->code[0xF0], ac->size[0xF0])) return sink.failed;
      run -= 16;
    }
    const int32_t n = BitLength(static_cast<uint32_t>(v < 0 ? -v : v));
    if (n > 10) return 1;
    const int32_t symbol = run * 16 + n;
    if (ac->size[symbol] == 0) return 1;
    if (!sink.Emit(ac->code[symbol], ac->size[symbol], static_cast<uint32_t>(v < 0 ? v - 1 : v), n))
      return sink.failed;
  }
  if (last < 63) {
    if (ac->size[0] == 0) return 1;
    if (!sink.Emit(ac->code[0], ac->size[0])) return sink.failed;
  }
  *state = work;
  return 0;
}

}  // namespace

// ---- stream writer ----------------------------------------------------------

void JpegStreamWriterInit(JpegStreamWriter* writer, SysFile* file) {
  writer->file = file;
  writer->flushed = 0;
  writer->bufferStart = writer->buffer;
  writer->next = writer->buffer;
  writer->free = kJpegWriterBufferSize;
}

int32_t JpegStreamWriterFlush(JpegStreamWriter* writer) {
  if (!writer) return 2;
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
  if (n > 0 && SysFileWrite(writer->file, writer->bufferStart, n) != n) return 0;
  writer->flushed += n;
  writer->next = writer->bufferStart;
  writer->free = kJpegWriterBufferSize;
  return 1;
}

int32_t JpegStreamWriterOffset(const JpegStreamWriter* writer) {
  return writer->flushed + kJpegWriterBufferSize - writer->free;
}

// ---- segments -----------------------------------------------------------------

int32_t JpegPutMarker(JpegEncContext* context, int32_t code) {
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
  if (t->written) return 1;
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
  if (!JpegPutMarker(context, 0xC4) || !JpegPutU16(context, 19 + n) ||
      !PutByte(context, static_cast<uint8_t>(acClass ? 16 + index : index)) ||
      !JpegPutBytes(context, t->bits + 1, 16) || !JpegPutBytes(context, t->symbols, n))
    return 0;
  t->written = 1;
  return 1;
}

int32_t JpegWriteApp0(JpegEncContext* context) {
  static const uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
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
  uint32_t code = 0;
  int32_t length = count ? sizes[0] : 0;
  p = 0;
  while (p < count) {
    while (p < count && sizes[p] == length) codes[p++] = static_cast<uint16_t>(code++);
    if (code >= (1u << length)) return 0;
    code <<= 1;
    ++length;
  }
  std::memset(destination->size, 0, sizeof destination->size);
  for (p = 0; p < count; ++p) {
    const uint8_t s = t->symbols[p];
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
  return EncodeBlock<true>(writer, state, block, lastDc, dc, ac);
}

int32_t JpegEncodeBlockFast(JpegStreamWriter* writer, JpegBitWriterState* state,
                            const int16_t* block, int32_t lastDc, const JpegHuffEncTable* dc,
                            const JpegHuffEncTable* ac) {
  return EncodeBlock<false>(writer, state, block, lastDc, dc, ac) == 0 ? 1 : 0;
}

int32_t JpegEncodeMcu(JpegEncContext* context, const int16_t* blocks) {
  JpegStreamWriter* w = &context->writer;
  JpegEncEntropyState& e = context->entropy;
  JpegBitWriterState s{w->next, w->free, e.pending, e.pendingCount};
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
  const bool ok = sink.Emit(0x7F, 7);
  w->next = s.next;
  w->free = s.free;
  e.pending = 0;
  e.pendingCount = 0;
  return ok ? 0 : kJpegWriteFailed;
}
