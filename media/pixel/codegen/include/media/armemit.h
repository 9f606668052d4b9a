// The ARM code generator's state and its emitters. A generator runs twice
// over the same calls: a sizing pass (cursor null) that only counts words,
// then, into a code buffer of 4 x count bytes, an emitting pass that writes
// them; both passes give the same count. Each instruction emitter appends
// one word with the pending condition and modifier (media/armencode.h's
// flags), then resets them to "always" and 0; setting them does nothing in
// the sizing pass. Labels are word indexes (count at the label); a branch
// offset is (target - branch - 2) * 4.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/armencode.h"

struct ArmCodeGen {
  int32_t count;
  uint32_t* cursor;  // null in the sizing pass
  int32_t cond;
  int32_t modifier;
};

// Zeroed with the condition "always", ready for a sizing pass.
void ArmCodeGenInit(ArmCodeGen* g);

int32_t ArmEmitDp(int32_t op, int32_t rd, int32_t rn, int32_t rm, ArmCodeGen* g);
int32_t ArmEmitDpShift(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t type, int32_t amount,
                       ArmCodeGen* g);
int32_t ArmEmitDpRegShift(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t type, int32_t rs,
                          ArmCodeGen* g);
int32_t ArmEmitDpImm(int32_t op, int32_t rd, int32_t rn, uint32_t imm8, int32_t half,
                     ArmCodeGen* g);
int32_t ArmEmitMul(int32_t op, int32_t rd, int32_t rm, int32_t rs, int32_t rn, ArmCodeGen* g);
int32_t ArmEmitDspMul(int32_t op, int32_t rd, int32_t rm, int32_t rs, int32_t rn, int32_t x,
                      int32_t y, ArmCodeGen* g);
int32_t ArmEmitLdrStr(int32_t op, int32_t rd, int32_t rn, int32_t offset, ArmCodeGen* g);
int32_t ArmEmitLdrStrReg(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t type,
                         int32_t amount, ArmCodeGen* g);
int32_t ArmEmitLdmStm(int32_t op, int32_t rn, uint32_t mask, ArmCodeGen* g);
int32_t ArmEmitBranch(int32_t op, int32_t byteOffset, ArmCodeGen* g);
// A B under `cond` to the word `label` of the routine (the pipeline's two
// words ahead folded in).
int32_t ArmEmitBranchTo(int32_t cond, int32_t label, ArmCodeGen* g);
// Appends a block of bytes (tables), counted in whole words; a partial last
// word keeps the buffer's other bytes.
int32_t ArmEmitBytes(const void* source, size_t length, ArmCodeGen* g);
// Moves the last emitted word n words earlier (emitting pass only).
int32_t ArmHoistLast(int32_t n, ArmCodeGen* g);
int32_t ArmSetCond(int32_t cond, ArmCodeGen* g);
int32_t ArmSetModifier(int32_t modifier, ArmCodeGen* g);

// Constant sequences (lengths depend only on the constant).
int32_t ArmEmitLoadConst(int32_t rd, int32_t value, ArmCodeGen* g);
int32_t ArmEmitAddConst(int32_t rd, int32_t rn, int32_t value, ArmCodeGen* g);
int32_t ArmEmitSubConst(int32_t rd, int32_t rn, int32_t value, ArmCodeGen* g);
// Masks of one rotated byte (colour channels): one AND.
int32_t ArmEmitAndConst(int32_t rd, int32_t rn, uint32_t mask, ArmCodeGen* g);
int32_t ArmEmitCmpConst(int32_t rn, int32_t scratch, int32_t value, ArmCodeGen* g);
// Rd = PC + offset in 1 (width 8) or 2 (width 16) words, whatever the
// offset, so both passes agree. 1 when the width is neither or, in the
// emitting pass, the offset does not fit it (nothing emitted); else 0.
int32_t ArmEmitPcAddr(int32_t rd, int32_t offset, int32_t width, ArmCodeGen* g);
// Rd = Rn / divisor for 0 <= Rn <= maxDividend. The reciprocal sequences
// are exact only over a limited range: 1 (nothing emitted) when the divisor
// is below 1 or some dividend up to maxDividend would come out wrong.
int32_t ArmEmitDivConst(int32_t rd, int32_t rn, int32_t scratch, int32_t divisor,
                        int32_t maxDividend, ArmCodeGen* g);
int32_t ArmEmitMulConst(int32_t rd, int32_t rn, int32_t scratch, int32_t multiplier, ArmCodeGen* g);
// The largest dividend up to which ArmEmitDivConst's sequence divides
// exactly by the divisor (at most 65535 unless it is a power of two); -1
// for a divisor below 1.
int32_t ArmDivConstExactUpTo(int32_t divisor);

struct CodeBuffer;

// One generated routine, as every generator root makes it: a sizing pass,
// a code buffer of 4 x count bytes made writable, the emitting pass into
// it, then executable again. 0 with *buffer and *entry set; the
// generator's own non-zero status; -1 when the buffer cannot be
// allocated; -2 when it cannot be made writable (freed); -3 when the two
// passes disagree (freed).
using ArmGenerateFn = int32_t (*)(void* context, ArmCodeGen* g);
int32_t ArmGenerate(ArmGenerateFn generate, void* context, CodeBuffer** buffer, void** entry);
// The same, into a shared sealed buffer (SysCodeBufferShare): a routine
// whose words were made before costs no new buffer. The words must not
// depend on where they land; SysCodeBufferFree gives the hold back.
int32_t ArmGenerateShared(ArmGenerateFn generate, void* context, CodeBuffer** buffer, void** entry);
