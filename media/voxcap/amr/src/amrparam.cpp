// The DTX level through the converter's handle.
#include <opencore-amrnb/interf_enc.h>

#include <climits>

#include "amr_internal.h"
#include "voxcap/amrparam.h"

int AmrEncSetParam(AmrConverter* converter, int id, const int32_t* value) {
  if (!converter || !value || id != AmrParamDtxLevel || !converter->encoder ||
      !converter->encoder->dtx)
    return kAmrParamRefused;
  AmrEncState* e = converter->encoder;
  const int32_t v = *value;
  // Cleared first, so that only level 50 turns SID frames back on.
  e->sidFrames = 0;
  if (v <= 0) {
    e->silenceThreshold = 0;
    if (!e->speechCoder) e->speechCoder = Encoder_Interface_init(0);
    if (!e->speechCoder) return kAmrParamRefused;
  } else if (v >= 100) {
    e->silenceThreshold = INT32_MAX;
  } else if (v == 50) {
    e->silenceThreshold = kAmrDefaultSilenceThreshold;
    e->sidFrames = 1;
  } else {
    // Level 75 gives d = 27 and 2147483647 / 19683 = 109103. d falls from 101 at level 1 to 3 at
    // level 99, so the threshold rises with the level.
    const int64_t d = 102 - v;
    e->silenceThreshold = int32_t(INT32_MAX / (d * d * d));
  }
  // Only level 0 keeps this coder; a threshold above 0 frees it.
  if (e->silenceThreshold > 0 && e->speechCoder) {
    Encoder_Interface_exit(e->speechCoder);
    e->speechCoder = nullptr;
  }
  return 0;
}
