// The stateful emitters over the pure encoders.
#include "media/armemit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/codebuffer.h"
#include "media/sys.h"

namespace {

constexpr int32_t kLsl = 0, kAsr = 2;

int32_t put(uint32_t word, ArmCodeGen* g) {
  ++g->count;
  if (!g->cursor) return 0;
  *g->cursor++ = word;
  g->cond = kArmAlways;
  g->modifier = 0;
  return 0;
}

// Chunk k of a constant and its half-rotation.
uint32_t chunk(uint32_t v, int32_t start, int32_t k, int32_t* half) {
  const int32_t at = start + 8 * k;
  *half = at / 2;
  return at >= 32 ? 0 : (v >> at) & 0xFF;
}

// op Rd, Rn, #chunk 0, then op Rd, Rd, #chunk k while the span needs them.
void chunks(int32_t firstOp, int32_t nextOp, int32_t rd, int32_t rn, uint32_t v, ArmCodeGen* g) {
  int32_t start = 0, half = 0;
  const int32_t span = ImmChunkSpan(v, &start);
  uint32_t c = chunk(v, start, 0, &half);
  ArmEmitDpImm(firstOp, rd, rn, c, half, g);
  for (int32_t k = 1; k <= 3 && span > 8 * k; ++k) {
    c = chunk(v, start, k, &half);
    ArmEmitDpImm(nextOp, rd, rd, c, half, g);
  }
}

int32_t even_low_bit(uint32_t v) { return v ? __builtin_ctz(v) & ~1 : 0; }

// What the reciprocal sequence computes, in the 32-bit arithmetic of the
// emitted words.
int32_t divided(int32_t n, int32_t d) {
  if (d == 3) return static_cast<int32_t>((static_cast<uint32_t>(n) + 1) * 21845u) >> 16;
  const uint32_t t = (static_cast<uint32_t>(n) + 1) * static_cast<uint32_t>(65536 / d);
  return static_cast<int32_t>(t - 1) >> 16;
}

bool power_of_two(int32_t d, int32_t* r) {
  const uint32_t v = static_cast<uint32_t>(d);
  int32_t s = even_low_bit(v);
  if ((v >> s) == 2) ++s;
  *r = s;
  return (v >> s) == 1;
}

}  // namespace

void ArmCodeGenInit(ArmCodeGen* g) {
  std::memset(g, 0, sizeof *g);
  g->cond = kArmAlways;
}

int32_t ArmEmitDp(int32_t op, int32_t rd, int32_t rn, int32_t rm, ArmCodeGen* g) {
  return ArmEmitDpShift(op, rd, rn, rm, kLsl, 0, g);
}

int32_t ArmEmitDpShift(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t type, int32_t amount,
                       ArmCodeGen* g) {
  return put(EncodeDpShiftImm(op, g->cond, g->modifier & 1, rd, rn, rm, type, amount), g);
}

int32_t ArmEmitDpRegShift(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t type, int32_t rs,
                          ArmCodeGen* g) {
  return put(EncodeDpRegShift(op, g->cond, g->modifier & 1, rd, rn, rm, type, rs), g);
}

int32_t ArmEmitDpImm(int32_t op, int32_t rd, int32_t rn, uint32_t imm8, int32_t half,
                     ArmCodeGen* g) {
  return put(EncodeDpImm(op, g->cond, g->modifier & 1, rd, rn, imm8, half), g);
}

int32_t ArmEmitMul(int32_t op, int32_t rd, int32_t rm, int32_t rs, int32_t rn, ArmCodeGen* g) {
  return put(EncodeMul(op, g->cond, g->modifier & 1, rd, rm, rs, rn), g);
}

int32_t ArmEmitDspMul(int32_t op, int32_t rd, int32_t rm, int32_t rs, int32_t rn, int32_t x,
                      int32_t y, ArmCodeGen* g) {
  return put(EncodeDspMul(op, g->cond, rd, rm, rs, rn, x, y), g);
}

int32_t ArmEmitLdrStr(int32_t op, int32_t rd, int32_t rn, int32_t offset, ArmCodeGen* g) {
  return put(EncodeLdrStrImm(op, g->cond, g->modifier, rd, rn, offset), g);
}

int32_t ArmEmitLdrStrReg(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t type,
                         int32_t amount, ArmCodeGen* g) {
  return put(EncodeLdrStrReg(op, g->cond, g->modifier, rd, rn, rm, type, amount), g);
}

int32_t ArmEmitLdmStm(int32_t op, int32_t rn, uint32_t mask, ArmCodeGen* g) {
  return put(EncodeLdmStm(op, g->cond, g->modifier, rn, mask), g);
}

int32_t ArmEmitBranch(int32_t op, int32_t byteOffset, ArmCodeGen* g) {
  return put(EncodeBranch(op, g->cond, byteOffset), g);
}

int32_t ArmEmitBranchTo(int32_t cond, int32_t label, ArmCodeGen* g) {
  ArmSetCond(cond, g);
  return ArmEmitBranch(kArmB, (label - g->count - 2) * 4, g);
}

int32_t ArmEmitBytes(const void* source, size_t length, ArmCodeGen* g) {
  const size_t words = (length + 3) / 4;
  g->count += static_cast<int32_t>(words);
  if (!g->cursor) return 0;
  SysMemCopy(g->cursor, source, length);
  g->cursor += words;
  return 0;
}

int32_t ArmHoistLast(int32_t n, ArmCodeGen* g) {
  if (!g->cursor || n <= 0) return 0;
  uint32_t* last = g->cursor - 1;
  const uint32_t word = *last;
  std::memmove(last - n + 1, last - n, static_cast<size_t>(n) * sizeof(uint32_t));
  *(last - n) = word;
  return 0;
}

int32_t ArmSetCond(int32_t cond, ArmCodeGen* g) {
  if (g && g->cursor) g->cond = cond;
  return 0;
}

int32_t ArmSetModifier(int32_t modifier, ArmCodeGen* g) {
  if (g && g->cursor) g->modifier = modifier;
  return 0;
}

int32_t ArmEmitLoadConst(int32_t rd, int32_t value, ArmCodeGen* g) {
  const uint32_t v = static_cast<uint32_t>(value);
  int32_t start = 0, half = 0;
  if (value < 0 && ImmChunkSpan(~v, &start) <= 8) {
    const uint32_t c = chunk(~v, start, 0, &half);
    return ArmEmitDpImm(kArmMvn, rd, 0, c, half, g);
  }
  chunks(kArmMov, kArmAdd, rd, 0, v, g);
  return 0;
}

namespace {

// ADD or SUB of a constant; a negative one too wide for three chunks
// flips the operation (adding -4 is SUB #4).
int32_t add_or_sub(int32_t op, int32_t rd, int32_t rn, int32_t value, ArmCodeGen* g) {
  if (rd == rn && value == 0) return 0;
  uint32_t v = static_cast<uint32_t>(value);
  if (value < 0 && ImmChunkSpan(v, nullptr) > 24) {
    op = op == kArmAdd ? kArmSub : kArmAdd;
    v = 0u - v;
  }
  chunks(op, op, rd, rn, v, g);
  return 0;
}

}  // namespace

int32_t ArmEmitAddConst(int32_t rd, int32_t rn, int32_t value, ArmCodeGen* g) {
  return add_or_sub(kArmAdd, rd, rn, value, g);
}

int32_t ArmEmitSubConst(int32_t rd, int32_t rn, int32_t value, ArmCodeGen* g) {
  return add_or_sub(kArmSub, rd, rn, value, g);
}

int32_t ArmEmitAndConst(int32_t rd, int32_t rn, uint32_t mask, ArmCodeGen* g) {
  int32_t start = 0, half = 0;
  ImmChunkSpan(mask, &start);
  const uint32_t c = chunk(mask, start, 0, &half);
  return ArmEmitDpImm(kArmAnd, rd, rn, c, half, g);
}

int32_t ArmEmitCmpConst(int32_t rn, int32_t scratch, int32_t value, ArmCodeGen* g) {
  const uint32_t v = static_cast<uint32_t>(value);
  int32_t start = 0, half = 0;
  if (ImmChunkSpan(v, &start) <= 8) {
    const uint32_t c = chunk(v, start, 0, &half);  // sets half before it is read
    return ArmEmitDpImm(kArmCmp, 0, rn, c, half, g);
  }
  ArmEmitLoadConst(scratch, value, g);
  return ArmEmitDp(kArmCmp, 0, rn, scratch, g);
}

int32_t ArmEmitPcAddr(int32_t rd, int32_t offset, int32_t width, ArmCodeGen* g) {
  if (width != 8 && width != 16) return 1;
  const uint32_t v = static_cast<uint32_t>(offset);
  int32_t start = 0, half = 0;
  if (ImmChunkSpan(v, &start) > width && g->cursor) return 1;
  uint32_t c = chunk(v, start, 0, &half);
  ArmEmitDpImm(kArmAdd, rd, kArmPc, c, half, g);
  if (width == 16) {
    c = chunk(v, start, 1, &half);
    ArmEmitDpImm(kArmAdd, rd, rd, c, half, g);
  }
  return 0;
}

int32_t ArmDivConstExactUpTo(int32_t d) {
  if (d < 1) return -1;
  int32_t r = 0;
  if (power_of_two(d, &r)) return 0x7FFFFFFF;
  // The reciprocal has 16 fraction bits: nothing past 65535 is promised.
  // Below it, wrong answers start where a quotient steps: check both sides.
  constexpr int32_t kLimit = 65535;
  for (int32_t q = 0; q * d <= kLimit; ++q) {
    const int32_t first = q * d, last = std::min(first + d - 1, kLimit);
    if (divided(first, d) != q) return first - 1;
    if (divided(last, d) != q) return last - 1;
  }
  return kLimit;
}

int32_t ArmEmitDivConst(int32_t rd, int32_t rn, int32_t scratch, int32_t d, int32_t maxDividend,
                        ArmCodeGen* g) {
  if (d < 1 || maxDividend > ArmDivConstExactUpTo(d)) return 1;
  int32_t r = 0;
  if (power_of_two(d, &r)) {
    if (r > 0) return ArmEmitDpShift(kArmMov, rd, 0, rn, kAsr, r, g);
    if (rd != rn) return ArmEmitDp(kArmMov, rd, 0, rn, g);
    return 0;
  }
  if (d == 3) {
    ArmEmitDpImm(kArmAdd, rd, rn, 1, 0, g);
    ArmEmitDpShift(kArmAdd, rd, rd, rd, kLsl, 2, g);
    ArmEmitDpShift(kArmAdd, rd, rd, rd, kLsl, 4, g);
    ArmEmitDpShift(kArmAdd, rd, rd, rd, kLsl, 8, g);
    return ArmEmitDpShift(kArmMov, rd, 0, rd, kAsr, 16, g);
  }
  const int32_t t = rd == rn ? scratch : rd;
  ArmEmitLoadConst(t, 65536 / d, g);
  ArmEmitMul(kArmMla, t, rn, t, t, g);
  ArmEmitDpImm(kArmSub, rd, t, 1, 0, g);
  return ArmEmitDpShift(kArmMov, rd, 0, rd, kAsr, 16, g);
}

int32_t ArmEmitMulConst(int32_t rd, int32_t rn, int32_t scratch, int32_t m, ArmCodeGen* g) {
  const uint32_t a = m < 0 ? 0u - static_cast<uint32_t>(m) : static_cast<uint32_t>(m);
  int32_t k = even_low_bit(a);
  if (a && (a >> k) == 2) ++k;
  const uint32_t o = a >> k;
  if (o == 0) return ArmEmitDpImm(kArmMov, rd, 0, 0, 0, g);
  const int32_t j = o == 3 ? 1 : o == 5 ? 2 : o == 9 ? 3 : 0;
  if (o == 1 || j) {
    if (o == 1) {
      if (k != 0 || rd != rn) ArmEmitDpShift(kArmMov, rd, 0, rn, kLsl, k, g);
    } else if (k == 0) {
      ArmEmitDpShift(kArmAdd, rd, rn, rn, kLsl, j, g);
    } else if (rd == rn) {
      ArmEmitDpShift(kArmMov, rd, 0, rn, kLsl, k, g);
      ArmEmitDpShift(kArmAdd, rd, rd, rd, kLsl, j, g);
    } else {
      ArmEmitDpShift(kArmMov, rd, 0, rn, kLsl, k, g);
      ArmEmitDpShift(kArmAdd, rd, rd, rn, kLsl, k + j, g);
    }
    if (m < 0) ArmEmitDpImm(kArmRsb, rd, rd, 0, 0, g);
    return 0;
  }
  if (rd == rn) {
    ArmEmitLoadConst(scratch, m, g);
    return ArmEmitMul(kArmMul, rd, scratch, rn, 0, g);
  }
  ArmEmitLoadConst(rd, m, g);
  return ArmEmitMul(kArmMul, rd, rn, rd, 0, g);
}

int32_t ArmGenerate(ArmGenerateFn generate, void* context, CodeBuffer** buffer, void** entry) {
  *buffer = nullptr;
  *entry = nullptr;
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  if (const int32_t status = generate(context, &g)) return status;
  const int32_t counted = g.count;
  const size_t bytes = static_cast<size_t>(counted) * 4;
  CodeBuffer* b = SysCodeBufferAlloc(bytes);
  if (!b) return -1;
  auto* words = static_cast<uint32_t*>(SysCodeBufferBeginWrite(b, bytes));
  if (!words) {
    SysCodeBufferFree(b);
    return -2;
  }
  ArmCodeGenInit(&g);
  g.cursor = words;
  const int32_t status = generate(context, &g);
  SysCodeBufferEndWrite(b, static_cast<size_t>(g.count) * 4);
  if (status || g.count != counted) {
    SysCodeBufferFree(b);
    return status ? status : -3;
  }
  *buffer = b;
  *entry = words;
  return 0;
}

int32_t ArmGenerateShared(ArmGenerateFn generate, void* context, CodeBuffer** buffer,
                          void** entry) {
  *buffer = nullptr;
  *entry = nullptr;
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  if (const int32_t status = generate(context, &g)) return status;
  const int32_t counted = g.count;
  if (counted <= 0) return -1;  // as SysCodeBufferAlloc of no bytes
  // Whole pages, as a code buffer has: an emitting pass that writes past
  // the count is caught below, not past the end.
  std::vector<uint32_t> words((static_cast<size_t>(counted) + 1024) / 1024 * 1024);
  ArmCodeGenInit(&g);
  g.cursor = words.data();
  const int32_t status = generate(context, &g);
  if (status || g.count != counted) return status ? status : -3;
  int32_t shared = 0;
  CodeBuffer* b = SysCodeBufferShare(words.data(), static_cast<size_t>(counted) * 4, &shared);
  if (!b) return shared;
  *buffer = b;
  *entry = b->base;
  return 0;
}
