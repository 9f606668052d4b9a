// The DTX level of an AMR-NB encoder, set through the PCM-to-AMR
// converter's handle. Only the recording library links it; the camera
// library's build of the frame encoder leaves it out.
#pragma once

#include <cstdint>

#include "voxcap/amrenc.h"

constexpr int AmrParamDtxLevel = 16;
constexpr int kAmrParamRefused = 1000;

struct SysFile;

// The PCM-to-AMR converter's handle (voxcap/amrconv.h), defined once here:
// it begins with the encoder it converts with, which the DTX level is set
// on; the output is the converter's own.
struct AmrConverter {
  AmrEncState* encoder = nullptr;
  SysFile* output = nullptr;
};

// Level 0..100 at *value: 0 never silence, 100 every frame NO_DATA, 50 the
// standard detector with SID frames. The others send no SID frames: a frame
// whose detector power is at most the level's threshold is NO_DATA at
// once, and so is every silence frame of the standard detector. opencore
// keeps its detector's own low-power test and DTX hangover, so a frame
// above the threshold but quieter than the standard 15000 is still judged
// by the standard detector, and the hangover frames before silence are
// still coded as speech.
// 0, or 1000 (null handle or value, another id, an encoder without DTX).
int AmrEncSetParam(AmrConverter* converter, int id, const int32_t* value);
