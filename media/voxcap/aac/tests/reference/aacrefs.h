// Reference AAC coders beside which the tests and the benchmark print our
// encoder's figures: FFmpeg's native "aac" encoder and decoder through
// libavcodec, and vo-aacenc. Test and benchmark use only; no product code
// links them.
#pragma once

#include <cstdint>
#include <vector>

namespace aacref {

using Pcm = std::vector<int16_t>;
using Bytes = std::vector<uint8_t>;

// Interleaved 16-bit PCM to ADTS frames at about `bitRate` bit/s; whole
// 1024-sample frames only. False when the coder refuses the settings.
bool FfmpegAacEncode(const Pcm& pcm, int rate, int channels, int bitRate, Bytes* adts);
bool VoAacEncode(const Pcm& pcm, int rate, int channels, int bitRate, Bytes* adts);
bool HaveVoAac();

// An ADTS stream to interleaved 16-bit PCM with libavcodec's decoder;
// false at the first frame it rejects.
bool FfmpegAacDecode(const Bytes& adts, Pcm* pcm, int* rate, int* channels);

}  // namespace aacref
