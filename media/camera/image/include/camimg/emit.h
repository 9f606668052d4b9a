// The camera's ARM emitter: one call per instruction with the condition and
// the flag-setting bit passed explicitly, and the macro-instructions that
// load, add, subtract, multiply and divide by constants. The word count and
// the write cursor belong to the caller; a null cursor only counts (the
// sizing pass). The field encoders are the media suite's (media/armencode.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace camimg {

// Instruction kinds beyond the 0-15 data-processing opcodes.
enum : int32_t {
  kMul = 16,
  kMla = 17,
  kLdr = 22,
  kStr = 23,
  kB = 32,
  kBl = 33,
  kPld = 34,
  kBlx = 41,
  kLdm = 61,
  kStm = 62,
};
enum : int32_t {
  kAnd = 0,
  kEor,
  kSub,
  kRsb,
  kAdd,
  kAdc,
  kSbc,
  kRsc,
  kTst,
  kTeq,
  kCmp,
  kCmn,
  kOrr,
  kMov,
  kBic,
  kMvn
};
enum : int32_t {
  kEq = 0,
  kNe,
  kCs,
  kCc,
  kMi,
  kPl,
  kVs,
  kVc,
  kHi,
  kLs,
  kGe,
  kLt,
  kGt,
  kLe,
  kAl,
  kNv
};
enum : int32_t { kLsl = 0, kLsr, kAsr, kRor };
// Transfer flags: 0 word, 16 byte, 32 unsigned halfword; +1 pre-indexed
// with write-back, +2 post-indexed. Block modes 0 DA, 1 IA, 2 DB, 3 IB,
// 4 full-descending stack; +16 write-back.
enum : int32_t { kWord = 0, kByte = 16, kHalf = 32, kWriteBack = 1, kPost = 2, kFd = 4 };

constexpr int32_t kSp = 13, kLr = 14, kPc = 15;

int32_t EmitDpShiftImm(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t rm,
                       int32_t type, int32_t amount, int32_t* count, uint32_t** cursor);
int32_t EmitDpRegShiftReg(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t rm,
                          int32_t type, int32_t rs, int32_t* count, uint32_t** cursor);
// Operand imm8 << 2 * half.
int32_t EmitDpImm(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rn, int32_t imm8,
                  int32_t half, int32_t* count, uint32_t** cursor);
// MUL Rd = Rm * Rs; MLA Rd = Rm * Rs + Rn.
int32_t EmitMul(int32_t op, int32_t cond, int32_t s, int32_t rd, int32_t rm, int32_t rs, int32_t rn,
                int32_t* count, uint32_t** cursor);
int32_t EmitLdrStrImm(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn,
                      int32_t offset, int32_t* count, uint32_t** cursor);
// A negated rm subtracts register -rm.
int32_t EmitLdrStrReg(int32_t op, int32_t cond, int32_t flags, int32_t rd, int32_t rn, int32_t rm,
                      int32_t type, int32_t amount, int32_t* count, uint32_t** cursor);
int32_t EmitLdmStm(int32_t op, int32_t cond, int32_t flags, int32_t rn, uint32_t list,
                   int32_t* count, uint32_t** cursor);
// Byte offset from the branch's own address + 8: (target - branch - 2) x 4.
int32_t EmitBranch(int32_t kind, int32_t cond, int32_t byteOffset, int32_t* count,
                   uint32_t** cursor);
// Copies the bytes; count and cursor advance by whole words.
int32_t EmitData(const void* bytes, size_t length, int32_t* count, uint32_t** cursor);
// Reinserts the word just written n words earlier (nothing while sizing).
int32_t EmitMoveBack(int32_t n, int32_t* count, uint32_t** cursor);

// Constants as rotated 8-bit chunks from the even-rounded lowest set bit;
// always condition AL and S 0.
int32_t EmitLoadConst(int32_t rd, uint32_t value, int32_t* count, uint32_t** cursor);
int32_t EmitAddConst(int32_t rd, int32_t rn, uint32_t value, int32_t* count, uint32_t** cursor);
int32_t EmitSubConst(int32_t rd, int32_t rn, uint32_t value, int32_t* count, uint32_t** cursor);
// Masks of one chunk only.
int32_t EmitAndConst(int32_t rd, int32_t rn, uint32_t mask, int32_t* count, uint32_t** cursor);
int32_t EmitMulConst(int32_t rd, int32_t rn, uint32_t k, int32_t scratch, int32_t* count,
                     uint32_t** cursor);
// Rn / d by arithmetic shift; exact for the small non-negative values the
// blit routines divide (coordinates and byte counts of a row).
int32_t EmitDivConst(int32_t rd, int32_t rn, uint32_t d, int32_t scratch, int32_t* count,
                     uint32_t** cursor);

}  // namespace camimg
