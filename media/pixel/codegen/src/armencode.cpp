// The instruction word encoders.
#include "media/armencode.h"

namespace {

uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

int32_t forced_s(int32_t op, int32_t s) { return op >= kArmTst && op <= kArmCmn ? 1 : s; }

int32_t normalised_flags(int32_t op, int32_t flags) {
  if (flags & 4) flags = (op == kArmStr ? 0x60 : 0x50) | (flags & 3);
  return flags;
}

}  // namespace

uint32_t EncodeDpImm(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, uint32_t imm8,
                     int32_t half) {
  const uint32_t rotate = half ? u(16 - half) : 0;
  return u(cond) << 28 | 1u << 25 | u(op) << 21 | u(forced_s(op, s)) << 20 | u(rn) << 16 |
         u(rd) << 12 | rotate << 8 | imm8;
}

uint32_t EncodeDpShiftImm(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t rm,
                          int32_t type, int32_t amount) {
  return u(cond) << 28 | u(op) << 21 | u(forced_s(op, s)) << 20 | u(rn) << 16 | u(rd) << 12 |
         u(amount) << 7 | u(type) << 5 | u(rm);
}

uint32_t EncodeDpRegShift(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t rm,
                          int32_t type, int32_t rs) {
  if (op >= kArmQadd && op <= kArmQdsub && op % 2 == 0)
    return u(cond) << 28 | 1u << 24 | u(op / 2 - 8) << 21 | u(rn) << 16 | u(rd) << 12 | 0x50u |
           u(rm);
  return u(cond) << 28 | u(op) << 21 | u(forced_s(op, s)) << 20 | u(rn) << 16 | u(rd) << 12 |
         u(rs) << 8 | u(type) << 5 | 1u << 4 | u(rm);
}

uint32_t EncodeMul(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rm, int32_t rs,
                   int32_t rn) {
  const bool mla = op == kArmMla;
  return u(cond) << 28 | u(mla) << 21 | u(s) << 20 | u(rd) << 16 | (mla ? u(rn) : 0u) << 12 |
         u(rs) << 8 | 0x90u | u(rm);
}

uint32_t EncodeDspMul(int32_t op, int32_t cond, int32_t rd, int32_t rm, int32_t rs, int32_t rn,
                      int32_t x, int32_t y) {
  uint32_t opc = 0;
  switch (op) {
    case kArmSmlal: opc = 4; break;
    case kArmSmlaw: opc = 2, x = 0; break;
    case kArmSmul: opc = 6, rn = 0; break;
    case kArmSmulw: opc = 2, x = 1, rn = 0; break;
    default: opc = 0; break;
  }
  return u(cond) << 28 | 1u << 24 | opc << 20 | u(rd) << 16 | u(rn) << 12 | u(rs) << 8 | 1u << 7 |
         u(y) << 6 | u(x) << 5 | u(rm);
}

uint32_t EncodeLoadStore(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn,
                         int32_t offset, int32_t reg) {
  if (op == kArmPld) cond = 15, rd = 15, flags = 0x10;
  flags = normalised_flags(op, flags);
  const uint32_t l = op == kArmLdr || op == kArmPld;
  const uint32_t p = (flags & 2) ? 0 : 1, w = flags & 1, up = offset >= 0;
  const uint32_t magnitude = up ? u(offset) : u(-offset);
  const uint32_t common =
      u(cond) << 28 | p << 24 | up << 23 | w << 21 | l << 20 | u(rn) << 16 | u(rd) << 12;
  if (flags & 0x60) {
    const uint32_t sh = u((flags >> 5) & 3) << 5;  // S = 0x40, H = 0x20
    return common | u(!reg) << 22 | 0x90u | sh | magnitude;
  }
  return common | 1u << 26 | u(reg) << 25 | u((flags >> 4) & 1) << 22 | magnitude;
}

uint32_t EncodeLdrStrImm(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn,
                         int32_t offset) {
  const int32_t f = op == kArmPld ? 0x10 : normalised_flags(op, flags);
  if (f & 0x60) {
    const int32_t m = offset < 0 ? -offset : offset;
    const int32_t split = (m >> 4) << 8 | (m & 15);
    offset = offset < 0 ? -split : split;
  }
  return EncodeLoadStore(op, cond, flags, rd, rn, offset, 0);
}

uint32_t EncodeLdrStrReg(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn,
                         int32_t rm, int32_t type, int32_t amount) {
  const bool subtract = rm < 0;
  const int32_t r = subtract ? -rm : rm;
  const int32_t f = op == kArmPld ? 0x10 : normalised_flags(op, flags);
  const int32_t field = (f & 0x60) ? r : (amount << 7 | type << 5 | r);
  // The sign alone carries the direction; a zero field subtracting is U = 0.
  uint32_t word = EncodeLoadStore(op, cond, flags, rd, rn, field, 1);
  if (subtract) word &= ~(1u << 23);
  return word;
}

uint32_t EncodeLdmStm(int32_t op, int32_t cond, int32_t flags, int32_t rn, uint32_t list) {
  int32_t mode = flags & ~0x10;
  if (mode == 4) mode = op == kArmLdm ? 1 : 2;
  const uint32_t p = (mode >> 1) & 1, up = mode & 1, w = (flags & 0x10) ? 1 : 0;
  const uint32_t l = op == kArmLdm;
  return u(cond) << 28 | 1u << 27 | p << 24 | up << 23 | w << 21 | l << 20 | u(rn) << 16 |
         (list & 0xFFFF);
}

uint32_t EncodeBranch(int32_t op, int32_t cond, int32_t byteOffset) {
  const uint32_t field = u(byteOffset >> 2) & 0xFFFFFF;
  if (op == kArmBlx) return 0xFu << 28 | 0xAu << 24 | u((byteOffset >> 1) & 1) << 24 | field;
  return u(cond) << 28 | 0xAu << 24 | u(op == kArmBl) << 24 | field;
}

int32_t ImmChunkSpan(uint32_t v, int32_t* start) {
  if (v == 0) {
    if (start) *start = 0;
    return 1;
  }
  const int32_t lowest = __builtin_ctz(v), highest = 31 - __builtin_clz(v);
  const int32_t e = lowest & ~1;
  if (start) *start = e;
  return highest - e + 1;
}
