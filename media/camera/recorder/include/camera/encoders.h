// The encoder wrappers: CH263Encoder and CMpeg4Encoder over the video
// encoder, CAmrEncoder over the AMR frame encoder layer. Both encoders are
// reached through a table of entry points, so the wrappers are tested over
// doubles as well; RecorderInit installs the real encoders' tables.
#pragma once

#include <cstdint>

#include "camera/engine.h"

namespace camrec {

// The video encoder's creation record, nine words.
struct VideoEncoderParams {
  int32_t width;
  int32_t height;
  uint32_t intraPeriod;  // kept within 1..100 by the encoder
  uint32_t frameRate;
  uint32_t modeWord;  // the recorder's own setting; not read by the encoder
  uint32_t bitRate;   // 0 becomes 100000
  uint32_t option;    // the recorder's own setting; not read by the encoder
  uint32_t quantMode;
  uint32_t syntax;  // 0 H.263, 1 MPEG-4
};
static_assert(sizeof(VideoEncoderParams) == 36);

// One picture: bytesWritten is the output capacity going in and the coded
// length coming back; pictureType 1 intra, 0 predicted.
struct VideoEncoderFrame {
  const uint8_t* input;  // YUV 4:2:0, width x height x 3 / 2 bytes
  uint32_t inputLength;  // not read by the encoder
  uint8_t* output;
  uint32_t bytesWritten;
  int32_t pictureType;
};

// Video encoder parameter ids.
constexpr uint32_t kVencFrameRate = 1;
constexpr uint32_t kVencBitRate = 2;
constexpr uint32_t kVencNop = 0x1001;
constexpr uint32_t kVencPacketSize = 0x1002;

struct VideoEncoderApi {
  void* (*create)(VideoEncoderParams* params);  // null on failure
  int32_t (*encode)(void* encoder, VideoEncoderFrame* frame);
  int32_t (*setParam)(void* encoder, uint32_t id, uint32_t* value);
  int32_t (*destroy)(void* encoder);
};

// The AMR-NB frame encoder: one 20 ms frame (160 samples) in, one
// storage-format frame (header byte included, at most 32 bytes) out.
struct AmrFrameEncoderApi {
  int32_t (*create)(void** state, int32_t dtx, const char* name);  // 0 or -1
  int32_t (*reset)(void* state);
  void (*destroy)(void** state);
  int32_t (*isHomingFrame)(const int16_t* samples);
  // mode 0..7; answers the bytes written to frame[32].
  int32_t (*encodeFrame)(void* state, int32_t mode, const int16_t* samples, uint8_t* frame,
                         uint8_t* usedMode);
};

// Installs the tables (copied); null uninstalls. Without a video table the
// video wrappers answer 0x5104, without an AMR table CAmrEncoder 5.
void SetVideoEncoderApi(const VideoEncoderApi* api);
void SetAmrFrameEncoderApi(const AmrFrameEncoderApi* api);

// The tables over this tree's encoders (camera/venc's video encoder and
// voxcap/amr's frame layer).
extern const VideoEncoderApi kTreeVideoEncoder;
extern const AmrFrameEncoderApi kTreeAmrEncoder;
// The recording library's start-up: installs both tables. Called once by
// the program before it makes encoders; a test may install doubles after.
void RecorderInit();

// The layer between CAmrEncoder and the frame encoder.
struct AmrEncoderState;
AmrEncoderState* AmrEncoderCreate(int32_t dtx);
void AmrEncoderDestroy(AmrEncoderState* state);
// Mode codes 101..108 = 4.75 .. 12.2 kbit/s. Encodes whole 320-byte frames
// while they fit the output; inLength and outSize come back as consumed
// and produced bytes. 1000 for a null pointer or a mode out of range.
int32_t AmrEncoderEncode(AmrEncoderState* state, const uint8_t* pcm, int32_t* inLength,
                         int32_t mode, uint8_t* out, int32_t* outSize);
// Bytes of one frame of a mode code (13 .. 32), 0 outside 101..108.
int32_t AmrFrameBytes(int32_t mode);

}  // namespace camrec
