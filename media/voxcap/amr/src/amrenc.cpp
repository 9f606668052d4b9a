// The frame encoder over opencore-amr's TS 26.073 coder. opencore already
// masks the input to 13 bits, pre-processes, runs the detector and the DTX
// handler, synchronises SID frames and packs the storage format, so the
// standard settings are its frames as they stand; the DTX levels act around
// it.
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "amr_internal.h"
#include "voxcap/amrenc.h"

namespace {

// The saturating fixed-point steps the pre-processing is written in.
int32_t Sat32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int32_t LMult(int16_t a, int16_t b) { return Sat32(int64_t(a) * b * 2); }
int32_t LAdd(int32_t a, int32_t b) { return Sat32(int64_t(a) + b); }
int32_t LMac(int32_t acc, int16_t a, int16_t b) { return LAdd(acc, LMult(a, b)); }
int16_t Mult(int16_t a, int16_t b) {
  return int16_t(std::clamp<int32_t>((int32_t(a) * b) >> 15, INT16_MIN, INT16_MAX));
}
int32_t Mpy32By16(int16_t hi, int16_t lo, int16_t n) { return LMac(LMult(hi, n), Mult(lo, n), 1); }

}  // namespace

int32_t AmrFramePower(AmrPowerState* st, const int16_t* masked) {
  // Second-order high pass at 80 Hz with the input halved.
  static constexpr int16_t b[3] = {1899, -3798, 1899};
  static constexpr int16_t a[3] = {4096, 7807, -3733};
  int16_t out[160];
  for (int i = 0; i < 160; ++i) {
    const int16_t x2 = st->x1;
    st->x1 = st->x0;
    st->x0 = masked[i];
    int32_t t = Mpy32By16(st->y1Hi, st->y1Lo, a[1]);
    t = LAdd(t, Mpy32By16(st->y2Hi, st->y2Lo, a[2]));
    t = LMac(t, st->x0, b[0]);
    t = LMac(t, st->x1, b[1]);
    t = LMac(t, x2, b[2]);
    t = Sat32(int64_t(t) * 8);
    out[i] = int16_t(LAdd(t, 0x8000) >> 16);
    st->y2Hi = st->y1Hi;
    st->y2Lo = st->y1Lo;
    st->y1Hi = int16_t(t >> 16);
    st->y1Lo = int16_t((t >> 1) - int32_t(st->y1Hi) * 32768);
  }
  // The detector looks 40 samples back: the end of the previous frame and
  // the first 120 samples of this one.
  int32_t sum = 0;
  for (int i = 0; i < 40; ++i) sum = LMac(sum, st->lookahead[i], st->lookahead[i]);
  for (int i = 0; i < 120; ++i) sum = LMac(sum, out[i], out[i]);
  std::memcpy(st->lookahead, out + 120, sizeof st->lookahead);
  return sum;
}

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
  e->power = AmrPowerState{};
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
  const int32_t power = e->dtx ? AmrFramePower(&e->power, speech) : 0;
  int bytes = Encoder_Interface_Encode(e->coder, m, speech, frame, 0);
  if (e->dtx && e->silenceThreshold <= 0 && e->speechCoder) {
    // Silence detection off: the frame is speech, from a coder without DTX;
    // the DTX coder above keeps its history for a later level.
    for (int i = 0; i < 160; ++i) speech[i] = int16_t(samples[i] & 0xFFF8);
    bytes = Encoder_Interface_Encode(e->speechCoder, m, speech, frame, 0);
  } else if (e->dtx && !e->sidFrames &&
             (power <= e->silenceThreshold || UsedMode(frame[0]) == kAmrModeSid)) {
    // Without SID frames a low-power frame is silence at once, and every
    // silence frame the coder makes carries no data.
    frame[0] = 0x7C;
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
