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
// standard detector with SID frames; others are stored and act as 50.
// 0, or 1000 (null handle or value, another id, an encoder without DTX).
int AmrEncSetParam(AmrConverter* converter, int id, const int32_t* value);
