// PCM to AMR-NB: 8000 Hz, 16-bit, mono PCM in 160-sample frames (320 bytes,
// 20 ms) becomes storage-format AMR frames, into a caller's buffer, an open
// AMR file ("#!AMR\n" and the frames) or a whole file at once from a WAV
// file or a PCM buffer. Mode codes 101..108 are the modes 4.75 .. 12.2
// kbit/s. A conversion that fails or is cancelled leaves no destination.
#pragma once

#include <cstdint>

#include "media/sys.h"

struct AmrConverter;
struct SysFile;

// Results.
constexpr int32_t kAmrConvOk = 0;
constexpr int32_t kAmrConvNoSource = 1;
constexpr int32_t kAmrConvNotPcm = 2;  // not PCM, mono, 16 bits, 8000 Hz
constexpr int32_t kAmrConvBadWav = 3;  // no RIFF WAVE with "fmt " and a non-empty "data"
constexpr int32_t kAmrConvWrite = 101;
constexpr int32_t kAmrConvNoEncoder = 201;
constexpr int32_t kAmrConvCancelled = 500;
constexpr int32_t kAmrConvBadArg = 1000;

// (total frames, frame number from 1, user value); 0 cancels.
using AmrProgressFn = int32_t (*)(int32_t total, int32_t frame, void* user);

AmrConverter* AmrConverterCreate(int32_t dtx);
void AmrConverterDestroy(AmrConverter* c);  // null is accepted
// One frame to the attached output; 101 when the write comes out short.
int32_t AmrConverterEncodeFrame(AmrConverter* c, const int16_t* samples, int32_t mode);
// Whole frames while they fit `*capacity`: *bytes becomes the bytes
// consumed, *capacity the bytes written.
int32_t AmrConverterEncodeToBuffer(AmrConverter* c, const int16_t* samples, int32_t* bytes,
                                   int32_t modeCode, uint8_t* buffer, int32_t* capacity);
AmrConverter* AmrConverterOpenFile(const WCHAR* path, int32_t dtx);
int32_t AmrConverterEncodeBuffer(AmrConverter* c, const int16_t* samples, int32_t bytes,
                                 int32_t* consumed, int32_t modeCode, AmrProgressFn progress,
                                 void* user);
void AmrConverterCloseFile(AmrConverter* c);

int32_t ConvertWavFileToAmr(const WCHAR* source, const WCHAR* destination, int32_t modeCode,
                            AmrProgressFn progress, void* user);
int32_t ConvertPcmBufferToAmr(const int16_t* samples, int32_t bytes, const WCHAR* destination,
                              int32_t modeCode, AmrProgressFn progress, void* user);

// The WAV header up to the "data" chunk's bytes; *frames = data size / 320,
// whole frames within the file only.
int32_t ReadWavHeader(SysFile* source, int32_t* frames);
