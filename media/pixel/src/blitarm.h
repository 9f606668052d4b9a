// Runs a sub-blitter's generated words in the ARM interpreter: the planes
// the band can reach are mapped as guest windows (the source read-only),
// host pointers narrow to 32-bit guest words only here.
#pragma once

#include <cstdint>

#include "media/blitter.h"

// A run through the interpreter starts with no fault; a band whose route
// has no words is a fault too (nothing is written: the native routine
// does not stand in for missing words).
void BlitArmexecRunStarts();
void BlitArmexecNoWords(const SubBlitter* sub);

// False when the interpreter faulted (BlitterArmexecFaulted then answers 1).
// band: the routine's (transformed) band; dstBand: the same in destination
// plane coordinates.
bool BlitArmexecBand(const SubBlitter* sub, const int32_t band[4], const int32_t dstBand[4],
                     const int32_t dstPitches[3], const int32_t srcPitches[3],
                     uint8_t* const dstStarts[3], uint8_t* const srcBases[3]);
