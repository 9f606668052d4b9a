// The video frame converter: a frame as the player instance delivers it
// (its own size and pixel format) brought to the size and format the
// client asked for. YUV 4:2:0 goes through ImgTransform in one pass
// (scale, crop, rotation, colour); RGB frames through the converter's own
// steps (nearest-neighbour resize, crop, format conversion). Made, run once
// and freed per frame grab; one thread.
#pragma once

#include <cstdint>

// Frame format codes.
constexpr int32_t kFrameYuv420 = 1;    // Y, then U and V of a quarter each
constexpr int32_t kFrameRgb24 = 256;   // BGR, rows padded to 4 bytes, bottom-up
constexpr int32_t kFrameRgb565 = 512;  // low byte first
constexpr int32_t kFrameRgb565Be = 1024;

// Errors besides 0 (and 2 for bad arguments).
constexpr int32_t kFrameConvUnsupported = 1;
constexpr int32_t kFrameConvNoMemory = 3;
constexpr int32_t kFrameConvNotReady = 8;

// The frame format record: also the instance's frame descriptor.
struct FrameFormat {
  int32_t width;
  int32_t height;
  int32_t size;      // bytes
  int32_t format;    // code above
  int32_t rotation;  // output only: 0, 90, 180, 270, or -1 none
};
static_assert(sizeof(FrameFormat) == 20);

struct FrameRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

// Bytes of a w x h frame of the format; 0 for unknown codes.
int32_t FrameBytes(int32_t width, int32_t height, int32_t format);

struct FrameConverter {
  const uint8_t* input;
  uint8_t* workBlock;  // allocations; work and copy are their 16-byte aligned starts
  uint8_t* copyBlock;
  uint8_t* work;
  uint8_t* copy;
  uint8_t* destination;
  int32_t workSize, inputSize, copySize;
  FrameRect crop;  // left -1: none
  FrameFormat in;
  FrameFormat out;
  int32_t yStride;  // -1: the input width
};

void FrameConverterInit(FrameConverter* c);
// 2 for a null frame or record.
int32_t FrameConverterSetInput(FrameConverter* c, const uint8_t* frame, const FrameFormat* record);
// The destination may be null (the result stays in the converter); its
// capacity is the output record's size. 2 for a null record, no input, an
// input record whose size is below its frame's bytes, a crop outside the
// frame (after scaling) or empty, or an output size below the result's
// bytes; 3 when out of memory. Nothing is written on a refusal.
int32_t FrameConverterSetOutput(FrameConverter* c, uint8_t* destination, const FrameFormat* record,
                                const FrameRect* crop);
// The result's address (the destination when one was given, the input
// itself when nothing needed doing). 8 before SetOutput; 1 for a format
// pair without conversion; ImgTransform's errors.
int32_t FrameConverterRun(FrameConverter* c, const uint8_t** result);
void FrameConverterFree(FrameConverter* c);
