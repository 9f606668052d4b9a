// AAC-LC encoder of the recording library. One handle per stream: 1024
// interleaved 16-bit samples per channel go in per call (shorter inputs
// are gathered), one frame comes out per call, with or without its 7-byte
// ADTS header. Every frame is coded with eight short windows; quality is
// set by a fixed per-band rule, not by a bit budget. Integer arithmetic
// only; memory comes from SysMemAlloc (no pool) when the handle is created
// and when the first encode opens it, never per frame. One thread at a
// time per handle; no global state beyond constant tables.
#pragma once

#include <cstdint>

// Status of every call.
constexpr int32_t kAacEncOk = 0;
constexpr int32_t kAacEncNeedInput = 1;  // samples gathered, frame incomplete
constexpr int32_t kAacEncPending = 2;    // output buffer too small: frame held
constexpr int32_t kAacEncNoMemory = 3;
constexpr int32_t kAacEncBadArg = 4;
constexpr int32_t kAacEncFailed = 5;

// Exactly these 28 bytes are what AacEncGetConfig copies out.
struct AacEncConfig {
  int32_t sampleRate;      // 96000 .. 8000, the twelve AAC rates; 44100
  int32_t channels;        // 1 or 2; 2
  int32_t outputFormat;    // 1 = ADTS header on every frame; 0, 2 = raw; 1
  int32_t bytesPerSample;  // must be 2
  int32_t reserved;        // not used
  int32_t qualityIndex;    // 0, 1, 2 select the quality constant 100, 50, 25; 1
  int32_t auxFlag;         // 0 or 1, accepted and not stored
};
static_assert(sizeof(AacEncConfig) == 28);

struct AacEncInput {
  const int16_t* samples;  // interleaved
  int32_t bytes;
  int32_t consumed;  // out: bytes taken
};

struct AacEncOutput {
  uint8_t* buffer;
  int32_t capacity;  // bytes
  int32_t written;   // out: bytes of the frame delivered
};

struct AacEncHandle;

// 0, or 3 when memory runs out (*handle untouched then).
int32_t AacEncCreate(AacEncHandle** handle);
// flag must be 0.
int32_t AacEncGetConfig(const AacEncHandle* handle, AacEncConfig* config, int32_t flag);
// Field by field; the first invalid one ends the call with 4, the fields
// before it already changed. Changes after the first encode are kept in the
// record but do not change the stream.
int32_t AacEncSetConfig(AacEncHandle* handle, const AacEncConfig* config, int32_t flag);
// The first call opens the encoder (5 when that fails; the next call tries
// again). A pending frame is delivered before any new input is taken.
// Samples still gathered at the end of a stream are never encoded.
int32_t AacEncEncode(AacEncHandle* handle, AacEncInput* input, AacEncOutput* output);
// Back to the state right after opening; before opening it does nothing.
int32_t AacEncReset(AacEncHandle* handle);
// Null is accepted.
int32_t AacEncDestroy(AacEncHandle* handle);
