// Pure encoders of 32-bit ARM instruction words (ARMv4 with a few ARMv5TE
// forms): each takes the fields and answers the little-endian word. Fields
// are not masked; callers keep them in range. Shared by the blit generators
// of the pixel pipeline and of the camera library.
#pragma once

#include <cstdint>

// Operation numbers: 0-15 the data-processing opcodes (AND ... MVN), 16/17
// MUL/MLA, 16/18/20/22 QADD/QSUB/QDADD/QDSUB in the register-shifted form,
// 22 LDR, 23 STR, 34 PLD, 32 B, 33 BL, 41 BLX, 61 LDM, 62 STM, 100-104
// SMLAxy, SMLALxy, SMLAWy, SMULxy, SMULWy.
enum ArmOp : int32_t {
  kArmAnd = 0,
  kArmEor,
  kArmSub,
  kArmRsb,
  kArmAdd,
  kArmAdc,
  kArmSbc,
  kArmRsc,
  kArmTst,
  kArmTeq,
  kArmCmp,
  kArmCmn,
  kArmOrr,
  kArmMov,
  kArmBic,
  kArmMvn,
  kArmMul = 16,
  kArmMla = 17,
  kArmQadd = 16,
  kArmQsub = 18,
  kArmQdadd = 20,
  kArmQdsub = 22,
  kArmLdr = 22,
  kArmStr = 23,
  kArmPld = 34,
  kArmB = 32,
  kArmBl = 33,
  kArmBlx = 41,
  kArmLdm = 61,
  kArmStm = 62,
  kArmSmla = 100,
  kArmSmlal = 101,
  kArmSmlaw = 102,
  kArmSmul = 103,
  kArmSmulw = 104,
};

constexpr int32_t kArmAlways = 14;
constexpr int32_t kArmPc = 15;

// Transfer flags: 1 write-back, 2 post-indexed, 4 signed (rewritten to 0x60
// for a store, 0x50 for a load), 0x10 byte, 0x20 unsigned halfword, 0x40
// signed byte, 0x60 signed halfword. Block modes 0-3 (DA, IA, DB, IB), 4 a
// full-descending stack, plus 0x10 write-back.

// Operand rotated immediate: imm8 << 2 * half.
uint32_t EncodeDpImm(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, uint32_t imm8,
                     int32_t half);
uint32_t EncodeDpShiftImm(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t rm,
                          int32_t type, int32_t amount);
// Ops 0-15: Rm shifted by Rs; ops 16-22: the saturating adds Rd = Rm op Rn.
uint32_t EncodeDpRegShift(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t rm,
                          int32_t type, int32_t rs);
uint32_t EncodeMul(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rm, int32_t rs,
                   int32_t rn);
uint32_t EncodeDspMul(int32_t op, int32_t cond, int32_t rd, int32_t rm, int32_t rs, int32_t rn,
                      int32_t x, int32_t y);
// One transfer: offset is the signed field (its magnitude already split
// into nibbles for the halfword forms), reg 1 for a register offset.
uint32_t EncodeLoadStore(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn,
                         int32_t offset, int32_t reg);
uint32_t EncodeLdrStrImm(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn,
                         int32_t offset);
// A negative rm subtracts register -rm.
uint32_t EncodeLdrStrReg(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn,
                         int32_t rm, int32_t type, int32_t amount);
uint32_t EncodeLdmStm(int32_t op, int32_t cond, int32_t flags, int32_t rn, uint32_t list);
// Byte offset from the branch's own address + 8.
uint32_t EncodeBranch(int32_t op, int32_t cond, int32_t byteOffset);

// Span of a constant: *start = lowest set bit rounded down to even, answer
// = highest set bit - start + 1 (0 gives start 0, span 1). A constant of
// span 8 or less is one rotated immediate.
int32_t ImmChunkSpan(uint32_t value, int32_t* start);
inline int32_t ArmImmSpan(uint32_t value, int32_t* rotation) {
  return ImmChunkSpan(value, rotation);
}
