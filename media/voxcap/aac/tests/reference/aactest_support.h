// Helpers of the AAC encoder tests: test signals, a whole-stream encode
// through the public calls, outside decoders run on the written stream and
// the SNR of a decoded signal against its input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "voxcap/aacenc.h"

namespace aactest {

using Pcm = std::vector<int16_t>;
using Bytes = std::vector<uint8_t>;

// Interleaved test signals, `seconds` long.
Pcm Sine(int rate, int channels, double hz, double amplitude, double seconds);
Pcm Chirp(int rate, int channels, double seconds);
Pcm Noise(int rate, int channels, double seconds, uint32_t seed);
// espeak-ng speech resampled by sox to `rate`; empty when a tool is missing.
Pcm Speech(int rate, int channels, const std::string& folder);

struct Stream {
  Bytes bytes;
  std::vector<int32_t> frameSizes;
};

// Whole frames only; the tail shorter than a frame is not encoded.
Stream Encode(int rate, int channels, int qualityIndex, int outputFormat, const Pcm& pcm);

bool HaveTool(const char* name);
// Runs a shell command; its exit status, with stderr text in *errors.
int RunCommand(const std::string& command, std::string* errors);
std::string FreshFolder();
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
Pcm ToPcm(const Bytes& bytes);
// The samples of a 16-bit WAV file, with its rate and channel count.
Pcm ReadWav(const std::string& path, int* rate, int* channels);

// SNR in dB of `decoded` against `input` over the best alignment of the
// decoder's delay (0..4096 samples per channel, found by correlation),
// skipping the first two frames and the last; *gain is the least-squares
// gain of decoded onto input (1 when the levels match).
double Snr(const Pcm& input, const Pcm& decoded, int channels, int* delay = nullptr,
           double* gain = nullptr);

}  // namespace aactest
