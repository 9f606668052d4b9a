// The camera's emit calls over the shared field encoders, and the constant
// macro-instructions. Both passes must emit the same number of words for
// the same arguments, so nothing here looks at the cursor to decide what
// to emit.
#include "camimg/emit.h"

#include <cstring>

#include "media/armencode.h"

namespace camimg {
namespace {

// The count grows even with a null cursor, which is how a sizing pass measures the code without
// writing it.
int32_t put(uint32_t word, int32_t* count, uint32_t** cursor) {
  ++*count;
  if (*cursor) *(*cursor)++ = word;
  return 0;
}

// The part of a constant that holds its set bits: start is the bit it begins at, span the number
// of bits to cover.
struct Chunks {
  int32_t start, span;
};

Chunks chunks_of(uint32_t v) {
  Chunks c{};
  c.span = ImmChunkSpan(v, &c.start);
  return c;
}

// Chunk k of v: its 8-bit value and half-shift.
void chunk(uint32_t v, const Chunks& c, int32_t k, int32_t* imm8, int32_t* half) {
  // With start 0, the value 0x12345 splits into 0x45, 0x23 and 0x1 at half-shifts 0, 4 and 8.
  // Start has to be even, since halving would drop an odd bit. A position of 32 or more yields 0,
  // because C++ does not define a shift that wide.
  const int32_t position = c.start + 8 * k;
  *imm8 = position >= 32 ? 0 : static_cast<int32_t>((v >> position) & 0xFF);
  *half = position / 2;
}

// op Rd, Rn, chunk 0; then op2 Rd, Rd, chunk k for every further chunk.
void chunked(int32_t first, int32_t rest, int32_t rd, int32_t rn, uint32_t v, int32_t* count,
             uint32_t** cursor) {
  const Chunks c = chunks_of(v);
  // One instruction is emitted per 8 bits of span, at most four; a span of 17 takes three.
  for (int32_t k = 0; k < 4 && c.span > 8 * k; ++k) {
    int32_t imm = 0, half = 0;
    chunk(v, c, k, &imm, &half);
    // Only the first instruction reads rn and the others build on rd, so rd and rn may be the same
    // register. The S bit is 0, which leaves the flags of an earlier comparison intact for
    // conditional instructions that follow.
    EmitDpImm(k == 0 ? first : rest, kAl, 0, rd, k == 0 ? rn : rd, imm, half, count, cursor);
  }
}

// Picks negative values that would need four chunks, where the opposite operation is shorter:
// adding 0xFFFFFFFF becomes subtracting 1. 0x80000000 is its own negation and is excluded, so that
// EmitAddConst and EmitSubConst cannot call each other without end.
bool negative_wide(uint32_t v) {
  return chunks_of(v).span > 24 && static_cast<int32_t>(v) < 0 && v != 0x80000000u;
}

}  // namespace

int32_t EmitDpShiftImm(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t rm,
                       int32_t type, int32_t amount, int32_t* count, uint32_t** cursor) {
  return put(EncodeDpShiftImm(op, cond, s, rd, rn, rm, type, amount), count, cursor);
}

int32_t EmitDpRegShiftReg(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t rm,
                          int32_t type, int32_t rs, int32_t* count, uint32_t** cursor) {
  return put(EncodeDpRegShift(op, cond, s, rd, rn, rm, type, rs), count, cursor);
}

int32_t EmitDpImm(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t imm8,
                  int32_t half, int32_t* count, uint32_t** cursor) {
  return put(EncodeDpImm(op, cond, s, rd, rn, static_cast<uint32_t>(imm8), half), count, cursor);
}

int32_t EmitMul(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rm, int32_t rs, int32_t rn,
                int32_t* count, uint32_t** cursor) {
  return put(EncodeMul(op, cond, s, rd, rm, rs, rn), count, cursor);
}

int32_t EmitLdrStrImm(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn,
                      int32_t offset, int32_t* count, uint32_t** cursor) {
  return put(EncodeLdrStrImm(op, cond, flags, rd, rn, offset), count, cursor);
}

int32_t EmitLdrStrReg(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn, int32_t rm,
                      int32_t type, int32_t amount, int32_t* count, uint32_t** cursor) {
  return put(EncodeLdrStrReg(op, cond, flags, rd, rn, rm, type, amount), count, cursor);
}

int32_t EmitLdmStm(int32_t op, int32_t cond, int32_t flags, int32_t rn, uint32_t list,
                   int32_t* count, uint32_t** cursor) {
  return put(EncodeLdmStm(op, cond, flags, rn, list), count, cursor);
}

int32_t EmitBranch(int32_t kind, int32_t cond, int32_t byteOffset, int32_t* count,
                   uint32_t** cursor) {
  return put(EncodeBranch(kind, cond, byteOffset), count, cursor);
}

int32_t EmitData(const void* bytes, size_t length, int32_t* count, uint32_t** cursor) {
  // Lengths are rounded up to whole words: 5 bytes take 2 words.
  const size_t words = (length + 3) / 4;
  *count += static_cast<int32_t>(words);
  if (*cursor) {
    // Clearing first gives the padding after the last byte a fixed value of zero.
    std::memset(*cursor, 0, words * 4);
    if (length) std::memcpy(*cursor, bytes, length);
    *cursor += words;
  }
  return 0;
}

// Moves the last emitted word in front of the n words before it: A B C with n 2 becomes C A B. At
// least n + 1 words must have been written. The words are moved unchanged, so none of them may
// depend on its own address, as a branch or a PC-relative load does. The count stays the same,
// which is why the sizing pass can skip this.
int32_t EmitMoveBack(int32_t n, int32_t* /*count*/, uint32_t** cursor) {
  if (!*cursor || n <= 0) return 0;
  uint32_t* last = *cursor - 1;
  const uint32_t word = *last;
  std::memmove(last - n + 1, last - n, static_cast<size_t>(n) * 4);
  *(last - n) = word;
  return 0;
}

int32_t EmitLoadConst(int32_t rd, uint32_t value, int32_t* count, uint32_t** cursor) {
  // The chunks cover separate bits, so adding them after the first MOV puts the constant together
  // without carries.
  chunked(kMov, kAdd, rd, 0, value, count, cursor);
  return 0;
}

int32_t EmitAddConst(int32_t rd, int32_t rn, uint32_t value, int32_t* count, uint32_t** cursor) {
  if (rd == rn && value == 0) return 0;
  if (negative_wide(value)) return EmitSubConst(rd, rn, 0u - value, count, cursor);
  chunked(kAdd, kAdd, rd, rn, value, count, cursor);
  return 0;
}

int32_t EmitSubConst(int32_t rd, int32_t rn, uint32_t value, int32_t* count, uint32_t** cursor) {
  if (rd == rn && value == 0) return 0;
  if (negative_wide(value)) return EmitAddConst(rd, rn, 0u - value, count, cursor);
  chunked(kSub, kSub, rd, rn, value, count, cursor);
  return 0;
}

int32_t EmitAndConst(int32_t rd, int32_t rn, uint32_t mask, int32_t* count, uint32_t** cursor) {
  chunked(kAnd, kAnd, rd, rn, mask, count, cursor);
  return 0;
}

int32_t EmitMulConst(int32_t rd, int32_t rn, uint32_t k, int32_t scratch, int32_t* count,
                     uint32_t** cursor) {
  // Splits k into m x 2^e, so that small factors need only shifts and adds. Start may lie one bit
  // below the lowest set bit; the 2 then left over is moved into e, so 8 with start 2 ends as e 3
  // and m 1.
  int32_t e = chunks_of(k).start;
  if ((k >> e) == 2) ++e;
  const uint32_t m = k >> e;
  if (m == 0) return EmitDpImm(kMov, kAl, 0, rd, 0, 0, 0, count, cursor);
  if (m == 1) {
    if (e == 0 && rd == rn) return 0;
    return EmitDpShiftImm(kMov, kAl, 0, rd, 0, rn, kLsl, e, count, cursor);
  }
  if (m == 3 || m == 5 || m == 9) {
    // These factors are 1 plus a power of two: 3 is 1 + 2, 5 is 1 + 4 and 9 is 1 + 8, and c is the
    // exponent.
    const int32_t c = m == 3 ? 1 : m == 5 ? 2 : 3;
    if (e == 0) return EmitDpShiftImm(kAdd, kAl, 0, rd, rn, rn, kLsl, c, count, cursor);
    if (rd != rn) {
      // For k 20, e and c are both 2: rd becomes 4 x rn, then 16 x rn is added from the still
      // intact source.
      EmitDpShiftImm(kMov, kAl, 0, rd, 0, rn, kLsl, e, count, cursor);
      return EmitDpShiftImm(kAdd, kAl, 0, rd, rd, rn, kLsl, c + e, count, cursor);
    }
    // Here the first shift overwrites the source, so the second step works on the shifted value:
    // for k 20, 4x plus 4x shifted by 2 is 20x.
    EmitDpShiftImm(kMov, kAl, 0, rd, 0, rd, kLsl, e, count, cursor);
    return EmitDpShiftImm(kAdd, kAl, 0, rd, rd, rd, kLsl, c, count, cursor);
  }
  // Loading the constant into rd would destroy the factor when both are one register, so scratch
  // is used and must be a different one. The operand order in both cases keeps rd apart from the
  // first factor, which older ARM cores require of MUL.
  if (rd == rn) {
    EmitLoadConst(scratch, k, count, cursor);
    return EmitMul(kMul, kAl, 0, rd, scratch, rn, 0, count, cursor);
  }
  EmitLoadConst(rd, k, count, cursor);
  return EmitMul(kMul, kAl, 0, rd, rn, rd, 0, count, cursor);
}

int32_t EmitDivConst(int32_t rd, int32_t rn, uint32_t d, int32_t scratch, int32_t* count,
                     uint32_t** cursor) {
  // A divisor of 0 is treated as 1, which also keeps the division for m below from dividing by
  // zero.
  if (d == 0) d = 1;
  const Chunks c = chunks_of(d);
  if (c.span == 1 || (d >> c.start) == 2) {
    const int32_t k = c.span == 1 ? c.start : c.start + 1;
    if (k == 0) {
      if (rd == rn) return 0;
      return EmitDpShiftImm(kMov, kAl, 0, rd, 0, rn, kLsl, 0, count, cursor);
    }
    // An arithmetic shift rounds towards minus infinity, so -1 divided by 2 gives -1, not 0.
    return EmitDpShiftImm(kMov, kAl, 0, rd, 0, rn, kAsr, k, count, cursor);
  }
  if (d == 3) {
    // Multiplies x + 1 by 5, 17 and 257, together 21845, and drops 16 bits. For x 6 that is 152915
    // >> 16 = 2, and for x 5 it is 131070 >> 16 = 1. Only rd is used after the first ADD, so no
    // scratch is needed.
    EmitDpImm(kAdd, kAl, 0, rd, rn, 1, 0, count, cursor);
    EmitDpShiftImm(kAdd, kAl, 0, rd, rd, rd, kLsl, 2, count, cursor);
    EmitDpShiftImm(kAdd, kAl, 0, rd, rd, rd, kLsl, 4, count, cursor);
    EmitDpShiftImm(kAdd, kAl, 0, rd, rd, rd, kLsl, 8, count, cursor);
    return EmitDpShiftImm(kMov, kAl, 0, rd, 0, rd, kAsr, 16, count, cursor);
  }
  // Multiplies by a truncated reciprocal and computes (x x m + m - 1) >> 16. For d 5, m is 13107:
  // x 10 gives 144176 >> 16 = 2, and x 9 gives 131069 >> 16 = 1. The extra m makes up for the
  // truncation at exact multiples.
  const uint32_t m = 0x10000u / d;
  // The MLA still reads rn after the constant is loaded, so the constant may not go into rd when
  // the two are the same register.
  const int32_t t = rd == rn ? scratch : rd;
  EmitLoadConst(t, m, count, cursor);
  EmitMul(kMla, kAl, 0, t, rn, t, t, count, cursor);
  EmitDpImm(kSub, kAl, 0, rd, t, 1, 0, count, cursor);
  return EmitDpShiftImm(kMov, kAl, 0, rd, 0, rd, kAsr, 16, count, cursor);
}

}  // namespace camimg
