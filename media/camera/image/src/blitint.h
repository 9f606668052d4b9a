// Inside the camera's blit context: the generator choice and entry, the
// native blitter with the generated routines' contract, and the shared
// arithmetic both of them follow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camimg/blitcontext.h"

namespace camimg {

// The generator creation chooses (0 when the pair has none here).
BlitGenerator BlitChooseGenerator(const BlitContext* c);
// Writes the chosen routine: 0, -1 no code buffer, -2 not writable, -4 the
// writing pass would emit other than the counted words (buffer freed).
int32_t BlitGenerate(BlitContext* c);
// Whether the chosen block routine may copy planes as they are: mode 1,
// planar to planar with equal subsampling and identity byte maps, nothing
// turned or mirrored, the creation's rectangle.
bool BlitPlaneCopyFits(const BlitContext* c);

// The routine's call: rectangle in the routine's (transposed) frame,
// strides and plane pointers as BlitContextRun hands them over.
// 0: the native blitter walks every routine pixel by pixel (the reference
// its row fast paths are tested against); 1: the row fast paths in scalar
// code; 2 (the default): their vector forms where the processor has them.
void NativeSetFastPaths(int32_t on);
void NativeBlit(const BlitContext* c, const int32_t rect[4], const int32_t dstStrides[3],
                const int32_t srcStrides[3], uint8_t* const dst[3], uint8_t* const src[3]);
// One routine call as a run prepares it: the routine's arguments and the
// caller's whole planes they point into.
struct BlitCall {
  int32_t rect[4];
  int32_t dstStrides[3], srcStrides[3];
  uint8_t* dst[3];
  uint8_t* src[3];
  uint8_t* dstBase[3];
  size_t dstBytes[3];
  uint8_t* srcBase[3];
  size_t srcBytes[3];
};
// The call on the words in the ARM interpreter, the caller's planes mapped
// (destination writable); false on a fault.
bool ArmexecBlit(const BlitContext* c, const BlitCall& call, uint64_t* steps);
// Test seam: a hook that runs the call in place of the native blitter and
// the interpreter (null restores them); false answers 1 from the run.
using BlitRunHook = bool (*)(const BlitContext* c, const BlitCall& call);
void BlitSetRunHook(BlitRunHook hook);

// What EmitDivConst's sequence computes.
inline int32_t DivConstValue(int32_t n, uint32_t d) {
  if (d == 0) d = 1;
  if ((d & (d - 1)) == 0) return n >> __builtin_ctz(d);
  if (d == 3) return static_cast<int32_t>(static_cast<uint32_t>(n + 1) * 0x5555u) >> 16;
  const uint32_t m = 0x10000u / d;
  return static_cast<int32_t>(static_cast<uint32_t>(n + 1) * m - 1) >> 16;
}

}  // namespace camimg
