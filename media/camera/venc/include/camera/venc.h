// The camera recorder's video encoder: one planar YUV 4:2:0 picture per
// call in, one MPEG-4 Part 2 Simple Profile or H.263 picture out. A plain
// object behind four calls; all memory is taken at creation.
#pragma once

#include <cstdint>

constexpr uint32_t VENC_SYNTAX_H263 = 0;
constexpr uint32_t VENC_SYNTAX_MPEG4 = 1;

constexpr int32_t VENC_ERR_ARG = 0x1004;
constexpr int32_t VENC_ERR_PARAM = 0x1006;
// A macroblock does not fit the video packet size, or the picture does not
// fit the output buffer's capacity.
constexpr int32_t VENC_ERR_PACKET = 0x1009;

constexpr int32_t VENC_PARAM_FRAME_RATE = 1;
constexpr int32_t VENC_PARAM_BIT_RATE = 2;
constexpr int32_t VENC_PARAM_NOP = 0x1001;
constexpr int32_t VENC_PARAM_PACKET_SIZE = 0x1002;
constexpr int32_t VENC_PARAM_SPARE = 0x1003;

// Nine 32-bit words; create writes corrected values back.
struct VideoEncoderParams {
  int32_t width;
  int32_t height;
  uint32_t intraPeriod;  // 0 -> 1, above 100 -> 100
  uint32_t frameRate;
  uint32_t word5;      // the recorder's own
  uint32_t bitRate;    // 0 -> 100000
  uint32_t word7;      // the recorder's own
  uint32_t quantMode;  // 1: dead-zone inter quantiser
  uint32_t syntax;     // VENC_SYNTAX_*
};
static_assert(sizeof(VideoEncoderParams) == 36);

struct VideoEncoderFrame {
  const uint8_t* input;  // Y, then Cb, then Cr, rows packed
  const void* word2;     // not read
  uint8_t* output;
  // In: the capacity of output in bytes. Out: the coded picture's length.
  uint32_t bytesWritten;
  int32_t pictureType;  // out: 1 intra, 0 predicted or skipped, -1 failed
};

struct VideoEncoder;

VideoEncoder* VideoEncoderCreate(VideoEncoderParams* params);
int32_t VideoEncoderEncode(VideoEncoder* encoder, VideoEncoderFrame* frame);
int32_t VideoEncoderSetParam(VideoEncoder* encoder, int32_t id, uint32_t* value);
int32_t VideoEncoderDestroy(VideoEncoder* encoder);
