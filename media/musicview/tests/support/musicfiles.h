// Song files for the music views' tests and benchmarks: WAVs of a tone
// with an optional "id3 " chunk, ID3v2.3 tags with a cover picture, and
// MPEG audio frames of silence.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testimages/writers.h"

namespace musictest {

inline void Put(std::vector<uint8_t>& o, const std::string& s) {
  o.insert(o.end(), s.begin(), s.end());
}

// A WAV of a 440 Hz tone, 8 kHz mono, `ms` long; an "id3 " chunk with the
// given tag bytes when there are any.
inline std::vector<uint8_t> Wav(int32_t ms, const std::vector<uint8_t>& id3 = {}) {
  const uint32_t samples = uint32_t(8 * ms);
  std::vector<uint8_t> o;
  Put(o, "RIFF");
  const uint32_t chunk = id3.empty() ? 0 : uint32_t(8 + id3.size() + (id3.size() & 1));
  imgw::Le32(o, 36 + samples * 2 + chunk);
  Put(o, "WAVEfmt ");
  imgw::Le32(o, 16), imgw::Le16(o, 1), imgw::Le16(o, 1), imgw::Le32(o, 8000), imgw::Le32(o, 16000),
      imgw::Le16(o, 2), imgw::Le16(o, 16);
  Put(o, "data");
  imgw::Le32(o, samples * 2);
  for (uint32_t i = 0; i < samples; ++i)
    imgw::Le16(o, uint16_t(int16_t(6000 * std::sin(2 * M_PI * 440 * i / 8000.0))));
  if (!id3.empty()) {
    Put(o, "id3 ");
    imgw::Le32(o, uint32_t(id3.size()));
    o.insert(o.end(), id3.begin(), id3.end());
    if (id3.size() & 1) o.push_back(0);
  }
  return o;
}

inline void Be32(std::vector<uint8_t>& o, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) o.push_back(uint8_t(v >> s));
}

// An ID3v2.3 tag holding one APIC frame with the picture; `stated` (when
// not 0) is the frame size written instead of the true one.
inline std::vector<uint8_t> Id3WithCover(const std::vector<uint8_t>& picture, uint32_t stated = 0) {
  std::vector<uint8_t> frame;
  frame.push_back(0);  // Latin-1
  Put(frame, "image/jpeg");
  frame.push_back(0);
  frame.push_back(3);  // front cover
  frame.push_back(0);  // empty description
  frame.insert(frame.end(), picture.begin(), picture.end());
  std::vector<uint8_t> body;
  Put(body, "APIC");
  Be32(body, stated ? stated : uint32_t(frame.size()));
  body.push_back(0), body.push_back(0);
  body.insert(body.end(), frame.begin(), frame.end());
  std::vector<uint8_t> tag;
  Put(tag, "ID3");
  tag.push_back(3), tag.push_back(0), tag.push_back(0);
  const uint32_t n = uint32_t(body.size());
  for (int s = 21; s >= 0; s -= 7) tag.push_back(uint8_t((n >> s) & 0x7F));
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

// One MPEG-1 layer III frame of silence (128 kbit/s, 44.1 kHz), n times.
inline std::vector<uint8_t> MpegFrames(int n) {
  std::vector<uint8_t> o;
  for (int i = 0; i < n; ++i) {
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
    o.insert(o.end(), header, header + 4);
    o.resize(o.size() + 417 - 4, 0);
  }
  return o;
}

}  // namespace musictest
