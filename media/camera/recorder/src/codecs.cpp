// The tables that join the encoder wrappers to this tree's encoders: the
// video encoder of camera/venc and the AMR-NB frame layer of voxcap/amr.
// The wrappers' records carry the same words as the encoders' own under
// other names (and the frame record's second word is a length here, a
// pointer there), so each call copies its record field by field.
#include "camera/venc.h"
#include "encoderclasses.h"
#include "voxcap/amrenc.h"

namespace camrec {

namespace {

::VideoEncoderParams ToVenc(const VideoEncoderParams& p) {
  return {p.width,   p.height, p.intraPeriod, p.frameRate, p.modeWord,
          p.bitRate, p.option, p.quantMode,   p.syntax};
}

void* VencCreate(VideoEncoderParams* params) {
  if (!params) return nullptr;
  ::VideoEncoderParams v = ToVenc(*params);
  VideoEncoder* e = ::VideoEncoderCreate(&v);
  // The encoder's corrections (intra period, bit rate) come back.
  *params = {v.width,   v.height, v.intraPeriod, v.frameRate, v.word5,
             v.bitRate, v.word7,  v.quantMode,   v.syntax};
  return e;
}

int32_t VencEncode(void* encoder, VideoEncoderFrame* frame) {
  if (!frame) return VENC_ERR_ARG;
  ::VideoEncoderFrame f{frame->input, nullptr, frame->output, frame->bytesWritten, 0};
  const int32_t rc = ::VideoEncoderEncode(static_cast<VideoEncoder*>(encoder), &f);
  frame->bytesWritten = f.bytesWritten;
  frame->pictureType = f.pictureType;
  return rc;
}

int32_t VencSetParam(void* encoder, uint32_t id, uint32_t* value) {
  return ::VideoEncoderSetParam(static_cast<VideoEncoder*>(encoder), int32_t(id), value);
}

int32_t VencDestroy(void* encoder) {
  return ::VideoEncoderDestroy(static_cast<VideoEncoder*>(encoder));
}

int32_t AmrCreate(void** state, int32_t dtx, const char* name) {
  if (!state) return -1;
  AmrEncState* s = nullptr;
  const int rc = ::AmrEncCreate(&s, dtx, name);
  *state = s;
  return rc == 0 && s ? 0 : -1;
}

int32_t AmrReset(void* state) { return ::AmrEncReset(static_cast<AmrEncState*>(state)); }

void AmrDestroy(void** state) {
  if (!state) return;
  auto* s = static_cast<AmrEncState*>(*state);
  ::AmrEncDestroy(&s);
  *state = nullptr;
}

int32_t AmrHoming(const int16_t* samples) { return samples ? ::AmrIsHomingFrame(samples) : 0; }

int32_t AmrEncodeFrame(void* state, int32_t mode, const int16_t* samples, uint8_t* frame,
                       uint8_t* usedMode) {
  return ::AmrEncEncodeFrame(static_cast<AmrEncState*>(state), mode, samples, frame, usedMode);
}

}  // namespace

const VideoEncoderApi kTreeVideoEncoder{VencCreate, VencEncode, VencSetParam, VencDestroy};
const AmrFrameEncoderApi kTreeAmrEncoder{AmrCreate, AmrReset, AmrDestroy, AmrHoming,
                                         AmrEncodeFrame};

void RecorderInit() {
  SetVideoEncoderApi(&kTreeVideoEncoder);
  SetAmrFrameEncoderApi(&kTreeAmrEncoder);
}

}  // namespace camrec
