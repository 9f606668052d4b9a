// Writes books of the decoder library's container for tests: PCM or
// IMA-ADPCM payload, a section table, texts and a cover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areadylb/areadylb.h"
#include "support/playerfixture.h"

namespace playertest {

// What Book turns into a file. The defaults describe a well-formed PCM book; sectionCountField and
// magic go into the header as given, so a test can make a header that contradicts the contents.
// The rate must not be zero, because the duration is divided by it.
struct BookSpec {
  uint32_t format = kBookFormatPcm;
  uint32_t rate = 8000;
  std::vector<int16_t> samples;
  std::vector<uint32_t> sections;           // byte offsets into the payload
  uint32_t sectionCountField = UINT32_MAX;  // the count written (default: the table's)
  std::vector<uint8_t> cover;
  std::string title = "A Test Book", author = "Ann Author";
  uint32_t blockBytes = 256;
  uint32_t magic = kBookMagic;
};

// IMA-ADPCM blocks of the container; the decoded samples come back in
// `decoded` (what a correct decoder gives).
inline std::vector<uint8_t> AdpcmEncode(const std::vector<int16_t>& in, uint32_t blockBytes,
                                        std::vector<int16_t>& decoded) {
  static const int16_t steps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
      25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
      88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
      307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
      1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
      3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
      12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  // The step index moves by the nibble's size, not its sign, so the second half repeats the first.
  static const int8_t idx[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
  // A block has a 4-byte header that carries its first sample whole, then two samples a byte: 256
  // bytes hold 252 * 2 + 1 = 505 samples.
  const size_t perBlock = (blockBytes - 4) * 2 + 1;
  std::vector<uint8_t> out;
  decoded.clear();
  int32_t index = 0;
  // Only whole blocks are written. Of 1000 samples the first 505 are kept, and the other 495 are
  // missing from both the output and `decoded`.
  for (size_t at = 0; at + perBlock <= in.size(); at += perBlock) {
    // The predictor restarts from the exact input in each block, while the step index carries over
    // and is stored in the header.
    int32_t pred = in[at];
    Le16(out, uint16_t(pred));
    out.push_back(uint8_t(index));
    out.push_back(0);
    decoded.push_back(int16_t(pred));
    uint8_t pending = 0;
    for (size_t i = 1; i < perBlock; ++i) {
      const int32_t step = steps[index];
      int32_t diff = in[at + i] - pred;
      uint8_t nib = 0;
      if (diff < 0) nib = 8, diff = -diff;
      // `d` is the change a decoder will work out from the nibble, so `pred` follows the decoded
      // signal and rounding errors do not pile up. With step 7 and a difference of 10, bits 4 and
      // 2 are set, d becomes 0 + 7 + 3 = 10 and the index rises by 6.
      int32_t d = step >> 3;
      if (diff >= step) nib |= 4, diff -= step, d += step;
      if (diff >= step >> 1) nib |= 2, diff -= step >> 1, d += step >> 1;
      if (diff >= step >> 2) nib |= 1, d += step >> 2;
      pred += (nib & 8) ? -d : d;
      pred = pred < -32768 ? -32768 : pred > 32767 ? 32767 : pred;
      index += idx[nib];
      index = index < 0 ? 0 : index > 88 ? 88 : index;
      decoded.push_back(int16_t(pred));
      // The earlier sample of a pair takes the low nibble. The samples after the header's are even
      // in number, so none is left pending at the end of a block.
      if ((i - 1) & 1)
        out.push_back(uint8_t(pending | (nib << 4)));
      else
        pending = nib;
    }
  }
  return out;
}

// The container's bytes; `decoded` is the PCM a player must deliver.
inline std::vector<uint8_t> Book(const BookSpec& b, std::vector<int16_t>* decoded = nullptr) {
  std::vector<uint8_t> payload;
  std::vector<int16_t> pcm;
  uint32_t bitRate = b.rate * 16;
  if (b.format == kBookFormatAdpcm) {
    payload = AdpcmEncode(b.samples, b.blockBytes, pcm);
    // Block bits times rate over samples per block: 256 * 8 * 8000 / 505 gives 32443 bit/s. The
    // product is taken in 64 bits so that high rates do not overflow.
    bitRate = uint32_t(uint64_t(b.blockBytes) * 8 * b.rate / ((b.blockBytes - 4) * 2 + 1));
  } else {
    for (int16_t s : b.samples) Le16(payload, uint16_t(s));
    pcm = b.samples;
  }
  if (decoded) *decoded = pcm;
  std::vector<uint8_t> text;
  for (const std::string& t :
       {b.title, b.author, std::string("Nat Narrator"), std::string("(c) 2026")})
    text.insert(text.end(), t.begin(), t.end()), text.push_back(0);
  // These offsets follow the order in which the parts are appended below: section table, cover,
  // texts, payload. A change to one order needs the same change to the other.
  const uint32_t sectionAt = kBookHeaderBytes;
  const uint32_t coverAt = sectionAt + uint32_t(b.sections.size() * 4);
  const uint32_t textAt = coverAt + uint32_t(b.cover.size());
  const uint32_t payloadAt = textAt + uint32_t(text.size());
  std::vector<uint8_t> o;
  // Sixteen 32-bit fields, 64 bytes in all, have to fill exactly kBookHeaderBytes, or every offset
  // after them is wrong. The duration is in milliseconds: 48000 samples at 8000 Hz give 6000.
  Le32(o, b.magic), Le32(o, 1), Le32(o, kBookHeaderBytes), Le32(o, b.format), Le32(o, b.rate);
  Le32(o, bitRate), Le32(o, uint32_t(uint64_t(pcm.size()) * 1000 / b.rate));
  Le32(o, b.sectionCountField == UINT32_MAX ? uint32_t(b.sections.size()) : b.sectionCountField);
  Le32(o, sectionAt), Le32(o, coverAt), Le32(o, uint32_t(b.cover.size())), Le32(o, payloadAt);
  Le32(o, uint32_t(payload.size())), Le32(o, textAt), Le32(o, uint32_t(text.size()));
  Le32(o, b.blockBytes);
  for (uint32_t s : b.sections) Le32(o, s);
  o.insert(o.end(), b.cover.begin(), b.cover.end());
  o.insert(o.end(), text.begin(), text.end());
  o.insert(o.end(), payload.begin(), payload.end());
  return o;
}

}  // namespace playertest
