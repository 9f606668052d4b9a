// The frame encoder over opencore-amr's TS 26.073 coder. opencore already
// masks the input to 13 bits, pre-processes, runs the detector and the DTX
// handler, synchronises SID frames and packs the storage format, so the
// standard settings are its frames as they stand; the DTX levels act around
// it.
#include <opencore-amrnb/interf_enc.h>

#include <cstdlib>
#include <new>

#include "amr_internal.h"
#include "voxcap/amrenc.h"

int AmrEncCreate(AmrEncState** out, int dtx, const char* name) {
  (void)name;
  if (!out) return -1;
  *out = nullptr;
  AmrEncState* e = new (std::nothrow) AmrEncState{};
  if (!e) return -1;
  e->dtx = dtx ? 1 : 0;
  e->coder = Encoder_Interface_init(e->dtx);
  if (!e->coder) {
    delete e;
    return -1;
  }
  e->silenceThreshold = kAmrDefaultSilenceThreshold;
  e->sidFrames = 1;
  *out = e;
  return 0;
}

int AmrEncReset(AmrEncState* e) {
  if (!e) return -1;
  void* fresh = Encoder_Interface_init(e->dtx);
  if (!fresh) return -1;
  Encoder_Interface_exit(e->coder);
  e->coder = fresh;
  if (e->speechCoder) {
    Encoder_Interface_exit(e->speechCoder);
    e->speechCoder = Encoder_Interface_init(0);
  }
  return 0;
}

void AmrEncDestroy(AmrEncState** pe) {
  if (!pe || !*pe) return;
  AmrEncState* e = *pe;
  Encoder_Interface_exit(e->coder);
  if (e->speechCoder) Encoder_Interface_exit(e->speechCoder);
  delete e;
  *pe = nullptr;
}

int AmrIsHomingFrame(const int16_t* samples) {
  for (int i = 0; i < 160; ++i)
    if (samples[i] != 8) return 0;
  return 1;
}

namespace {

uint8_t UsedMode(uint8_t header) {
  const int type = (header >> 3) & 15;
  return uint8_t(type <= 7 ? type : kAmrModeSid);
}

}  // namespace

int AmrEncEncodeFrame(AmrEncState* e, int mode, const int16_t* samples, uint8_t* frame,
                      uint8_t* usedMode) {
  const Mode m = Mode(mode & 7);
  // opencore works on its input in place: the coder gets a copy, with the
  // three low bits cleared as the standard coder's input area holds them.
  int16_t speech[160];
  for (int i = 0; i < 160; ++i) speech[i] = int16_t(samples[i] & 0xFFF8);
  int bytes = Encoder_Interface_Encode(e->coder, m, speech, frame, 0);
  if (e->dtx && e->silenceThreshold <= 0 && e->speechCoder) {
    // Silence detection off: the frame is speech, from a coder without DTX;
    // the DTX coder above keeps its history for a later level.
    for (int i = 0; i < 160; ++i) speech[i] = int16_t(samples[i] & 0xFFF8);
    bytes = Encoder_Interface_Encode(e->speechCoder, m, speech, frame, 0);
  } else if (e->dtx && !e->sidFrames && e->silenceThreshold == INT32_MAX) {
    frame[0] = 0x7C;  // every frame is silence, without SID frames
    bytes = 1;
  }
  if (bytes < 1) {
    frame[0] = 0x7C;
    bytes = 1;
  }
  if (usedMode) *usedMode = UsedMode(frame[0]);
  return bytes;
}

int32_t AmrEncSilenceThreshold(const AmrEncState* e) { return e ? e->silenceThreshold : 0; }
int AmrEncSidFrames(const AmrEncState* e) { return e ? e->sidFrames : 0; }
