// AMR-NB frame encoder: 20 ms of 8 kHz 16-bit mono PCM (160 samples) in,
// one RFC 4867 storage-format frame (the layout after "#!AMR\n") out, with
// voice activity detection, SID frames and an adjustable silence level.
// The speech coding is opencore-amr's TS 26.073 encoder. The camera
// library and the recording library share this target.
#pragma once

#include <cstdint>

// Speech modes 0 (4.75 kbit/s) .. 7 (12.2 kbit/s); 8 is the SID frame.
constexpr int kAmrModeSid = 8;
// Frame types of the SID synchronisation.
constexpr int kAmrSpeechGood = 0, kAmrSidFirst = 1, kAmrSidUpdate = 2, kAmrNoData = 3;
constexpr int32_t kAmrDefaultSilenceThreshold = 14999;

struct AmrEncState;

// 0, or -1 (out null, or memory ran out: *out stays null). `name` is unused.
int AmrEncCreate(AmrEncState** out, int dtx, const char* name = nullptr);
// Starts the speech history again; keeps the DTX settings. -1 for null.
int AmrEncReset(AmrEncState* encoder);
// Frees the encoder and nulls the caller's pointer; null does nothing.
void AmrEncDestroy(AmrEncState** encoder);
// 1 when all 160 samples are 8 (the encoder homing frame), else 0.
int AmrIsHomingFrame(const int16_t* samples);
// Encodes 160 samples in `mode` (0..7) into `frame` (32 bytes); answers the
// frame's byte count (1..32) and stores the mode used (0..8).
int AmrEncEncodeFrame(AmrEncState* encoder, int mode, const int16_t* samples, uint8_t* frame,
                      uint8_t* usedMode);

// Read back by the tests and the recording library's parameter call.
int32_t AmrEncSilenceThreshold(const AmrEncState* encoder);
int AmrEncSidFrames(const AmrEncState* encoder);
