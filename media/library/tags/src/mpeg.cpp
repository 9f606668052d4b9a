// Stream properties of MPEG audio (ISO/IEC 11172-3, 13818-3) and AAC
// (ISO/IEC 13818-7 ADIF and ADTS) files, after their tags.
//
// MPEG audio: frame headers are looked for in the first 5120 bytes through
// a 6120-byte block; the average bit rate of the frames that follow one
// another from the start gives the duration from the file size, so
// variable-rate files get an estimate. AAC: the ADIF header's bit rate, or
// a walk over every ADTS frame header.
#include <cmath>
#include <cstring>
#include <vector>

#include "tagio.h"

namespace tags {

namespace {

constexpr int64_t kBlock = 6120;
// Measured from the start of the file with any leading tag included: once p is past it, a single
// counted frame is enough to end the scan.
constexpr int64_t kAverageWindow = 5120;
// Bounds the search while no frame has been counted, so a large file without a chain of frames is
// not read to its end.
constexpr int64_t kScanLimit = 1024000;

const int32_t kMpegRates[6][16] = {
    {1, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {1, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {1, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {1, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {1, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {}};

const int32_t kAacRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                               16000, 12000, 11025, 8000,  0,     0,     0,     0};

}  // namespace

struct MpegHeader {
  bool valid = false;
  int32_t bitRate = 0;  // kbit/s
  int32_t sampleRate = 0;
  int32_t frameLength = 0;
};

// Takes the four header bytes as one big-endian word. For 0xFFFB9064 the version is 3, the layer
// field 1 and the rate index 9, so row 2 gives 128 kbit/s; at 44100 Hz without padding the frame
// length is 144000 * 128 / 44100 = 417 bytes.
MpegHeader MpegDecodeHeader(uint32_t w) {
  MpegHeader h;
  if ((w >> 21) != 0x7FF) return h;
  const int32_t version = (w >> 19) & 3;  // 0 2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  const int32_t layer = (w >> 17) & 3;    // 0 reserved, 1 III, 2 II, 3 I
  const int32_t rateIndex = (w >> 12) & 15;
  const int32_t srIndex = (w >> 10) & 3;
  const int32_t padding = (w >> 9) & 1;
  const int32_t mode = (w >> 6) & 3;
  int32_t row = 5;
  if (version != 1 && layer != 0) {
    if (version == 3)
      row = layer == 3 ? 0 : layer == 2 ? 1 : 2;
    else
      row = layer == 3 ? 3 : 4;
  }
  static const int32_t kSampleRates[4][3] = {
      {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  h.bitRate = kMpegRates[row][rateIndex];
  h.sampleRate = srIndex == 3 ? 0 : kSampleRates[version][srIndex];
  if (h.sampleRate) {
    const int32_t br = h.bitRate;
    if (layer == 3)
      h.frameLength = (12000 * br / h.sampleRate + padding) * 4;
    else if (layer == 2 || version == 3)
      h.frameLength = 144000 * br / h.sampleRate + padding;
    else
      h.frameLength = 72000 * br / h.sampleRate + padding;
  }
  h.valid = layer != 0 && h.bitRate > 1 && h.sampleRate != 0 && h.frameLength > 4;
  // The mode limits of Layer II hold for MPEG-1 only (ISO/IEC 11172-3
  // 2.4.2.3); the lower sampling rates of 13818-3 allow every mode.
  if (h.valid && layer == 2 && version == 3) {
    const int32_t br = h.bitRate;
    const bool single = mode == 3;
    if ((br == 32 || br == 48 || br == 56 || br == 80) && !single) h.valid = false;
    if ((br == 224 || br == 256 || br == 320 || br == 384) && single) h.valid = false;
  }
  return h;
}

namespace {

// A one-block window over the file. Init must succeed before Byte is called, since it allocates
// the buffer that Load fills.
class Blocks {
 public:
  explicit Blocks(Reader& reader) : reader_(reader) {}
  bool Init() {
    try {
      block_.resize(kBlock);
    } catch (...) {
      return false;
    }
    return Load(0);
  }
  int64_t got() const { return got_; }
  // The byte at p, loading its block; false past the end of the file.
  bool Byte(int64_t p, uint8_t* out) {
    if (p < start_ || p >= start_ + kBlock) {
      // Blocks start at multiples of kBlock: position 6121 loads the block at 6120. A scan that
      // moves forward thus reads each block once.
      if (!Load(p / kBlock * kBlock)) return false;
    }
    if (p - start_ >= got_) return false;
    *out = block_[static_cast<size_t>(p - start_)];
    return true;
  }

 private:
  bool Load(int64_t at) {
    start_ = at;
    got_ = reader_.ReadSome(at, block_.data(), kBlock);
    // A failed read counts as an empty block, so Byte reports the end of the file instead of
    // comparing with a negative count.
    if (got_ < 0) got_ = 0;
    return true;
  }
  Reader& reader_;
  std::vector<uint8_t> block_;
  int64_t start_ = 0;
  int64_t got_ = 0;
};

int32_t MpegScanStream(Reader& reader, MediaTagInfo* info, const Id3Located& tags) {
  const int64_t fileSize = reader.size();
  Blocks blocks(reader);
  if (!blocks.Init()) return kTagNoMemory;
  if (blocks.got() == 0) return kTagOk;
  int32_t counted = 0;
  int64_t sum = 0;
  // Here p stands just behind the four header bytes when a word is tested, so a header at offset 0
  // is expected at p == 4.
  int64_t expected = 4;
  int32_t firstRate = 0;
  bool searching = true;
  uint32_t w = 0;
  int64_t p = 0;
  bool finish = false;
  for (;;) {
    if (p >= fileSize - 4 || p >= kScanLimit) {
      finish = true;
      break;
    }
    if (p > kAverageWindow && counted > 0) {
      finish = true;
      break;
    }
    uint8_t b;
    if (searching) {
      // After a jump the word is filled with four fresh bytes; otherwise it slides on by one byte,
      // so a header can be found at any offset.
      w = 0;
      for (int i = 0; i < 4 && blocks.Byte(p, &b); ++i, ++p) w = w << 8 | b;
    } else {
      if (!blocks.Byte(p, &b)) {
        finish = counted > 0;
        break;
      }
      w = w << 8 | b;
      ++p;
    }
    if ((w >> 21) == 0x7FF) {
      const MpegHeader h = MpegDecodeHeader(w);
      if (h.valid) {
        searching = true;
        // Only a header found where the previous one pointed is counted. The first header after
        // stray bytes just sets the next expectation, which keeps a chance sync pattern out of the
        // average.
        if (p == expected) {
          if (counted == 0) firstRate = h.sampleRate;
          ++counted;
          sum += h.bitRate;
        }
        // The next header ends a frame length further on, while p goes back to that header's first
        // byte because four bytes are read afresh.
        expected = p + h.frameLength;
        p = p + h.frameLength - 4;
      }
    } else if (p == 4 && (w >> 8) == 0x494433) {
      uint8_t size[4] = {};
      // The word already holds "ID3" and one version byte. Of the six bytes that follow, the first
      // two are skipped and the last four carry seven size bits each.
      for (int i = 0; i < 6 && blocks.Byte(p, &b); ++i, ++p)
        if (i >= 2) size[i - 2] = b & 0x7F;
      const int64_t z = size[0] << 21 | size[1] << 14 | size[2] << 7 | size[3];
      // The tag header has 10 bytes and the next frame header 4 more. Size bytes 0, 0, 2, 1 give z
      // = 257, so p moves to 267 and a header is expected to end at 271.
      expected = z + 14;
      p += z;
      searching = true;
    } else {
      searching = false;
    }
  }
  if (!finish || counted == 0) return kTagOk;
  // The mean is cut to whole kbit/s first: 128, 160 and 160 give 448 / 3 = 149, stored as 149000.
  const int32_t bitRate = static_cast<int32_t>(sum / counted) * 1000;
  info->bitRate = bitRate;
  info->sampleRate = firstRate;
  // Tags carry no sound, so their sizes are taken off before the division. 4000000 bytes left at
  // 128000 bit/s give 250 seconds.
  int64_t audio = fileSize;
  if (tags.mask & kId3KindV2) audio -= tags.size[kId3SlotV2];
  if (tags.mask & kId3KindApe) audio -= tags.size[kId3SlotApe];
  if (tags.mask & kId3KindV1) audio -= tags.size[kId3SlotV1];
  if (audio < 0) audio = 0;
  info->duration = bitRate > 0 ? static_cast<int32_t>(static_cast<double>(audio) * 8 / bitRate) : 0;
  return kTagOk;
}

// The initial values are also the answer for a file in which AacReadTags recognises no AAC header.
struct AacValues {
  int32_t bitRate = 128000;
  int32_t duration = 0;
  int32_t sampleRate = 44100;
};

// The mask checks the twelve sync bits and the two layer bits, which must be 0, and ignores the ID
// and CRC bits: F0, F1, F8 and F9 pass as second byte.
bool IsAdts(const uint8_t* b) { return b[0] == 0xFF && (b[1] & 0xF6) == 0xF0; }

AacValues AdtsScan(Reader& reader, int64_t at) {
  AacValues v;
  int64_t frames = 0, total = 0;
  int32_t index = 0;
  uint8_t h[10];
  // Seven bytes are a whole header without CRC; the last frame may be shorter than 10.
  while (reader.ReadSome(at, h, 10) >= 7 && IsAdts(h)) {
    // The 13-bit length covers header and payload and is spread over three bytes: low bits 0, then
    // 0x2E and 0x60 give 46 * 8 + 3 = 371.
    const int32_t length = (h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5;
    if (length < 7) break;  // a frame is at least its header: the walk must move on
    if (frames == 0) index = (h[2] >> 2) & 15;
    total += length;
    ++frames;
    at += length;
  }
  if (frames == 0) return v;
  v.sampleRate = kAacRates[index];
  // The duration below divides by the sampling rate, so an index whose table entry is 0 has to
  // leave here.
  if (v.sampleRate == 0) {
    v.bitRate = 0;
    return v;
  }
  const int64_t average = total / frames;
  // A frame stands for 1024 samples: 371 bytes on average at 44100 Hz give 15978 bytes a second
  // after rounding, hence 127824 bit/s.
  v.bitRate =
      8 * static_cast<int32_t>(std::lround(v.sampleRate / 1024.0 * static_cast<double>(average)));
  v.duration = static_cast<int32_t>(static_cast<float>(frames) /
                                    (static_cast<float>(v.sampleRate) / 1024.0f));
  return v;
}

class Bits {
 public:
  Bits(const uint8_t* p, int32_t n) : p_(p), n_(n * 8) {}
  uint32_t Take(int32_t count) {
    uint32_t v = 0;
    for (int32_t i = 0; i < count; ++i, ++at_) {
      // Bits come highest first, and positions past the end read as 0, so Take never touches
      // memory behind the buffer.
      const int bit = at_ < n_ ? (p_[at_ / 8] >> (7 - at_ % 8)) & 1 : 0;
      v = v << 1 | static_cast<uint32_t>(bit);
    }
    return v;
  }
  void Skip(int32_t count) { at_ += count; }

 private:
  const uint8_t* p_;
  int32_t n_;
  int32_t at_ = 0;
};

int32_t AdifReadHeader(Reader& reader, int64_t at, AacValues* v) {
  uint8_t h[30];
  if (!reader.ReadAt(at, h, 30)) return kTagReadFail;
  Bits bits(h + 4, 26);
  if (bits.Take(1)) bits.Skip(72);
  bits.Skip(2);  // original copy, home
  const uint32_t bitstreamType = bits.Take(1);
  v->bitRate = static_cast<int32_t>(bits.Take(23));
  bits.Skip(4);
  // Bitstream type 0 means constant rate, and only then does a 20-bit buffer fullness field come
  // before the program configuration.
  if (bitstreamType == 0) bits.Skip(20);
  bits.Skip(6);  // element instance tag, object type
  v->sampleRate = kAacRates[bits.Take(4)];
  return kTagOk;
}

}  // namespace

}  // namespace tags

using namespace tags;

// The results of the tag reader and the scan are not passed on: with an output structure given,
// the status is kTagOk even if no frame was found.
int32_t Mp3ReadTags(SysFile* stream, MediaTagInfo* info) {
  if (!info) return kTagNullOutput;
  Reader reader(stream);
  if (!reader.ok()) return kTagOk;
  const Id3Located located = Id3LocateTags(reader);
  Id3ReadLocated(reader, info, located);
  MpegScanStream(reader, info, located);
  return kTagOk;
}

int32_t AacReadTags(SysFile* stream, MediaTagInfo* info) {
  if (!info) return kTagNullOutput;
  Reader reader(stream);
  if (!reader.ok()) return kTagReadFail;
  const Id3Located located = Id3LocateTags(reader);
  Id3ReadLocated(reader, info, located);
  // The audio header is expected right behind a leading ID3v2 tag, or at offset 0 without one.
  const int64_t at = (located.mask & kId3KindV2) ? located.size[kId3SlotV2] : 0;
  uint8_t b[4];
  if (!reader.ReadAt(at, b, 2)) return kTagReadFail;
  AacValues v;
  if (b[0] == 'A' && b[1] == 'D') {
    if (!reader.ReadAt(at + 2, b + 2, 2)) return kTagReadFail;
    if (std::memcmp(b, "ADIF", 4) == 0) {
      const int32_t status = AdifReadHeader(reader, at, &v);
      if (status != kTagOk) return status;
      v.duration =
          v.bitRate > 0
              ? static_cast<int32_t>(static_cast<double>(static_cast<float>(reader.size()) * 8) /
                                     static_cast<float>(v.bitRate))
              : 0;
    }
  } else if (IsAdts(b)) {
    v = AdtsScan(reader, at);
  }
  info->duration = v.duration;
  info->bitRate = v.bitRate;
  info->sampleRate = v.sampleRate;
  return kTagOk;
}
