// The encoder's calls as its callers use them: configuration, the encode
// protocol with gathering and pending output, the frame layout on the wire
// and the memory it takes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "aacenc_internal.h"
#include "aaccore.h"
#include "aactest_support.h"
#include "voxcap/aacenc.h"

namespace {

using aactest::Pcm;

// Owns one encoder for the length of a test. It must not be copied, since both copies would
// destroy the same handle.
struct Handle {
  AacEncHandle* h = nullptr;
  Handle() { EXPECT_EQ(AacEncCreate(&h), kAacEncOk); }
  ~Handle() { AacEncDestroy(h); }
  AacEncConfig Config() const {
    AacEncConfig c{};
    EXPECT_EQ(AacEncGetConfig(h, &c, 0), kAacEncOk);
    return c;
  }
  // Starts from the stored configuration so that fields not named here keep their values. A failed
  // assertion leaves only this helper; the calling test carries on.
  void Set(int rate, int channels, int format = 1, int quality = 1) {
    AacEncConfig c = Config();
    c.sampleRate = rate, c.channels = channels, c.outputFormat = format, c.qualityIndex = quality;
    ASSERT_EQ(AacEncSetConfig(h, &c, 0), kAacEncOk);
  }
  // count is in 16-bit samples over all channels, while consumed comes back in bytes, so callers
  // halve it before moving their read position.
  int32_t Encode(const int16_t* samples, int32_t count, uint8_t* out, int32_t capacity,
                 int32_t* consumed, int32_t* written) {
    // The counters start at -1, a value no successful call reports, so a call that leaves them
    // unset shows up in the caller's checks.
    AacEncInput in{samples, count * 2, -1};
    AacEncOutput o{out, capacity, -1};
    const int32_t status = AacEncEncode(h, &in, &o);
    *consumed = in.consumed, *written = o.written;
    return status;
  }
};

// Compares raw bytes, so every field takes part, including the reserved one.
bool SameConfig(const AacEncConfig& a, const AacEncConfig& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(AacInterface, SetConfigChecksFieldByField) {
  const AacEncConfig defaults{44100, 2, 1, 2, 0, 1, 0};
  const struct {
    const char* legend;
    std::function<void(AacEncConfig&)> change;
    int32_t status;
    AacEncConfig after;
  } cases[] = {
      {"unsupported rate 44000", [](AacEncConfig& c) { c.sampleRate = 44000; }, kAacEncBadArg,
       defaults},
      {"bytesPerSample 1 alone", [](AacEncConfig& c) { c.bytesPerSample = 1; }, kAacEncBadArg,
       defaults},
      {"fields before a bad one stay changed",
       [](AacEncConfig& c) {
         // Fields are tested and stored one after another. Rate and channels are already stored
         // when the sample size fails, and the quality, which comes later, keeps its old value.
         // After a rejected call the configuration may therefore be partly new.
         c.sampleRate = 8000, c.channels = 1, c.bytesPerSample = 1, c.qualityIndex = 2;
       },
       kAacEncBadArg,
       {8000, 1, 1, 2, 0, 1, 0}},
      {"outputFormat 3", [](AacEncConfig& c) { c.outputFormat = 3, c.qualityIndex = 0; },
       kAacEncBadArg, defaults},
      {"channels 3", [](AacEncConfig& c) { c.channels = 3; }, kAacEncBadArg, defaults},
      {"qualityIndex -1", [](AacEncConfig& c) { c.qualityIndex = -1; }, kAacEncBadArg, defaults},
      {"auxFlag 1 accepted, not stored", [](AacEncConfig& c) { c.auxFlag = 1; }, kAacEncOk,
       defaults},
      {"auxFlag 2", [](AacEncConfig& c) { c.auxFlag = 2; }, kAacEncBadArg, defaults},
      {"reserved neither tested nor stored", [](AacEncConfig& c) { c.reserved = 77; }, kAacEncOk,
       defaults},
      {"all valid",
       [](AacEncConfig& c) {
         c.sampleRate = 22050, c.channels = 1, c.outputFormat = 0, c.qualityIndex = 2;
       },
       kAacEncOk,
       {22050, 1, 0, 2, 0, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case needs its own handle, because accepted fields stay in the encoder and would shift
    // the next case's starting point.
    Handle h;
    AacEncConfig wanted = h.Config();
    ASSERT_TRUE(SameConfig(wanted, defaults));
    c.change(wanted);
    EXPECT_EQ(AacEncSetConfig(h.h, &wanted, 0), c.status);
    EXPECT_TRUE(SameConfig(h.Config(), c.after));
  }
  Handle h;
  AacEncConfig c = h.Config();
  EXPECT_EQ(AacEncSetConfig(h.h, &c, 1), kAacEncBadArg);
  EXPECT_EQ(AacEncSetConfig(h.h, nullptr, 0), kAacEncBadArg);
  EXPECT_EQ(AacEncSetConfig(nullptr, &c, 0), kAacEncBadArg);
  EXPECT_EQ(AacEncGetConfig(h.h, &c, 1), kAacEncBadArg);
  EXPECT_EQ(AacEncGetConfig(nullptr, &c, 0), kAacEncBadArg);
  EXPECT_EQ(AacEncReset(nullptr), kAacEncBadArg);
  // Destroying a null handle counts as success, so clean-up code need not test for it, whereas
  // creating into a null pointer is an error.
  EXPECT_EQ(AacEncDestroy(nullptr), kAacEncOk);
  EXPECT_EQ(AacEncCreate(nullptr), kAacEncBadArg);
}

TEST(AacInterface, EncodeProtocolGathersAndHoldsPendingFrames) {
  Handle h;
  // A mono frame is 1024 samples, or 2048 bytes; the consumed figures in the table follow from
  // that.
  h.Set(16000, 1);
  const Pcm pcm = aactest::Chirp(16000, 1, 1.0);
  const int16_t* at = pcm.data();
  std::vector<uint8_t> out(800);
  int32_t frame0 = 0;
  // The steps share one encoder and each depends on the state left by the one before, so they
  // cannot be reordered. After 300 gathered samples the second step takes only 1024 - 300 = 724 of
  // its 2048, which is 1448 bytes.
  const struct {
    const char* legend;
    int32_t samples, capacity, status, consumed;
    int written;  // -1: any frame size > 0
  } steps[] = {
      {"short input gathered", 300, 768, kAacEncNeedInput, 600, 0},
      {"next input completes the frame, only the missing samples", 2048, 768, kAacEncOk, 2 * 724,
       -1},
      {"still gathering: a frame's worth", 1024, 768, kAacEncOk, 2048, -1},
      {"small buffer: frame pending", 1024, 8, kAacEncPending, 2048, 0},
      {"pending larger than the buffer: nothing moves", 1024, 8, kAacEncPending, 0, 0},
      {"pending delivered, nothing consumed", 1024, 768, kAacEncOk, 0, -1},
      {"input shorter than a frame after all", 1000, 768, kAacEncNeedInput, 2000, 0},
      {"no input: nothing consumed", 0, 768, kAacEncNeedInput, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.legend);
    int32_t consumed = -1, written = -1;
    EXPECT_EQ(h.Encode(at, s.samples, out.data(), s.capacity, &consumed, &written), s.status);
    EXPECT_EQ(consumed, s.consumed);
    if (s.written < 0) {
      // A delivered frame has to be longer than its 7-byte header.
      EXPECT_GT(written, 7);
    } else {
      EXPECT_EQ(written, s.written);
    }
    if (frame0 == 0 && written > 0) frame0 = written;
    // Only what was consumed is skipped, so samples the encoder refused while a frame was pending
    // are offered again in the next step.
    at += consumed / 2;
  }
  // A small buffer that still holds the frame gets it straight away.
  Handle quiet;
  quiet.Set(44100, 1);
  const std::vector<int16_t> silence(1024, 0);
  int32_t consumed = 0, written = 0;
  EXPECT_EQ(quiet.Encode(silence.data(), 1024, out.data(), 100, &consumed, &written), kAacEncOk);
  // The 13-byte silent frame fits the 100-byte buffer, so a buffer below the usual 768 bytes does
  // not by itself make a frame pending.
  EXPECT_EQ(written, 13);
  EXPECT_EQ(consumed, 2048);
}

// A frame held back for a small buffer is the frame a large buffer gets at
// once, byte for byte: holding it must not squeeze it into fewer bytes.
TEST(AacInterface, AHeldFrameIsTheFrameALargeBufferGets) {
  const auto encode = [](int channels, int32_t capacity) {
    Handle h;
    h.Set(48000, channels, 1, 2);
    const Pcm noise = aactest::Noise(48000, channels, 0.2, 7);
    const int32_t frame = 1024 * channels;
    std::vector<uint8_t> out(static_cast<size_t>(capacity)), big(8192), stream;
    // Only whole frames are fed, and a remainder at the end is left out, so both runs code the
    // same samples.
    for (size_t at = 0; at + static_cast<size_t>(frame) <= noise.size();) {
      int32_t consumed = 0, written = 0;
      int32_t status =
          h.Encode(noise.data() + at, frame, out.data(), capacity, &consumed, &written);
      // The position moves before the pending frame is fetched, because that second call
      // overwrites consumed.
      at += static_cast<size_t>(consumed) / 2;
      const uint8_t* bytes = out.data();
      if (status == kAacEncPending) {
        // A call without samples only collects the held frame. A null pointer is accepted here
        // because the count is zero.
        status =
            h.Encode(nullptr, 0, big.data(), static_cast<int32_t>(big.size()), &consumed, &written);
        bytes = big.data();
      }
      EXPECT_EQ(status, kAacEncOk);
      stream.insert(stream.end(), bytes, bytes + written);
    }
    return stream;
  };
  for (int channels : {1, 2}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    const std::vector<uint8_t> whole = encode(channels, 8192);
    // Two empty streams would also compare equal, so the reference must contain something first.
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(encode(channels, 300), whole);
  }
}

TEST(AacInterface, NullArgumentsAreRejected) {
  Handle h;
  std::vector<int16_t> pcm(2048);
  std::vector<uint8_t> out(2000);
  AacEncInput in{pcm.data(), 4096, 0};
  AacEncOutput o{out.data(), 2000, 0};
  EXPECT_EQ(AacEncEncode(nullptr, &in, &o), kAacEncBadArg);
  EXPECT_EQ(AacEncEncode(h.h, nullptr, &o), kAacEncBadArg);
  EXPECT_EQ(AacEncEncode(h.h, &in, nullptr), kAacEncBadArg);
  // A null sample pointer is an error once the byte count is above zero, unlike the empty call
  // that collects a pending frame.
  AacEncInput noSamples{nullptr, 10, 0};
  EXPECT_EQ(AacEncEncode(h.h, &noSamples, &o), kAacEncBadArg);
}

// Packs value and width pairs with the highest bit first and fills the last byte with zeros. The
// fields 0xFFF in 12 bits, 1 in 1, 0 in 2 and 1 in 1 give the bytes FF F9.
std::vector<uint8_t> Bitstring(std::initializer_list<std::pair<uint32_t, int>> fields) {
  std::vector<uint8_t> out;
  int bits = 0;
  for (const auto& [value, n] : fields)
    for (int i = n - 1; i >= 0; --i, ++bits) {
      // A new byte is opened only when a bit needs it, so a total divisible by 8 leaves no empty
      // byte behind.
      if (bits % 8 == 0) out.push_back(0);
      out.back() = static_cast<uint8_t>(out.back() | (((value >> i) & 1) << (7 - bits % 8)));
    }
  return out;
}

TEST(AacInterface, SilentMonoFrameByteForByte) {
  const std::vector<uint8_t> expected = Bitstring({
      {0xFFF, 12},
      {1, 1},
      {0, 2},
      {1, 1},
      {1, 2},
      {4, 4},
      {0, 1},
      {1, 3},
      {0, 2},
      {0, 2},  // fixed header
      {13, 13},
      {0x7FF, 11},
      {0, 2},  // variable header
      {0, 3},
      {0, 4},
      {100, 8},  // single channel element, tag 0, global gain 100
      {0, 1},
      {2, 2},
      {0, 1},
      {1, 4},
      {0x7F, 7},  // ics_info: eight short windows,
                  // max_sfb 1, one group
      {0, 4},
      {1, 3},  // one section of codebook 0 over one band
      {0, 1},
      {0, 1},
      {0, 1},  // no pulse, TNS or gain control data
      {7, 3},  // end element
  });
  // The header takes 56 bits and the payload 43. Those 99 bits round up to 13 bytes with five zero
  // bits of padding, and 13 is also the length written in the header, which counts itself.
  ASSERT_EQ(expected.size(), 13u);
  Handle h;
  h.Set(44100, 1);
  const std::vector<int16_t> silence(1024, 0);
  // The filler differs from zero, so padding bits that the writer did not clear would be noticed.
  std::vector<uint8_t> out(768, 0xEE);
  // Repeating the frame shows that silence leaves nothing behind in the encoder: every frame is
  // the same, down to the last byte.
  for (int frame = 0; frame < 3; ++frame) {
    int32_t consumed = 0, written = 0;
    ASSERT_EQ(h.Encode(silence.data(), 1024, out.data(), 768, &consumed, &written), kAacEncOk);
    ASSERT_EQ(written, 13);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 13), expected);
  }
}

TEST(AacInterface, RawFramesAreTheAdtsFramesWithoutTheirHeader) {
  const Pcm pcm = aactest::Chirp(24000, 2, 0.5);
  // The fourth argument is the output format. Format 1 puts a header before each frame; formats 0
  // and 2 are compared with it below.
  const aactest::Stream adts = aactest::Encode(24000, 2, 1, 1, pcm);
  for (int format : {0, 2}) {
    SCOPED_TRACE(format);
    const aactest::Stream raw = aactest::Encode(24000, 2, 1, format, pcm);
    ASSERT_EQ(raw.frameSizes.size(), adts.frameSizes.size());
    // The two streams need separate positions, since they drift apart by 7 bytes with every frame.
    size_t a = 0, r = 0;
    for (size_t f = 0; f < raw.frameSizes.size(); ++f) {
      // The header is 7 bytes because no checksum follows it. Everything after it must match the
      // raw frame exactly.
      ASSERT_EQ(raw.frameSizes[f] + 7, adts.frameSizes[f]);
      ASSERT_TRUE(std::equal(raw.bytes.begin() + static_cast<std::ptrdiff_t>(r),
                             raw.bytes.begin() + static_cast<std::ptrdiff_t>(r) + raw.frameSizes[f],
                             adts.bytes.begin() + static_cast<std::ptrdiff_t>(a) + 7));
      r += static_cast<size_t>(raw.frameSizes[f]);
      a += static_cast<size_t>(adts.frameSizes[f]);
    }
  }
}

TEST(AacInterface, HeaderCarriesRateIndexChannelsAndLength) {
  const struct {
    int32_t rate, index;
  } cases[] = {{96000, 0}, {88200, 1}, {64000, 2}, {48000, 3}, {44100, 4},  {32000, 5},
               {24000, 6}, {22050, 7}, {16000, 8}, {12000, 9}, {11025, 10}, {8000, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(voxaac::AacRateIndex(c.rate), c.index);
    // Zero means supported and -1 means not, so the result cannot be used as a truth value.
    EXPECT_EQ(voxaac::AacIsSupportedRate(c.rate), 0);
    for (int channels : {1, 2}) {
      const aactest::Stream s =
          aactest::Encode(c.rate, channels, 0, 1, aactest::Noise(c.rate, channels, 0.3, 2));
      ASSERT_FALSE(s.frameSizes.empty());
      size_t at = 0;
      for (int32_t size : s.frameSizes) {
        const uint8_t* f = &s.bytes[at];
        EXPECT_EQ((f[2] >> 2) & 15, c.index);
        // The 3-bit channel field crosses a byte boundary: its top bit is the lowest of byte 2,
        // and the other two lead byte 3.
        EXPECT_EQ(((f[2] & 1) << 2) | (f[3] >> 6), channels);
        // The 13-bit length is spread over three bytes as 2, 8 and 3 bits. A length of 13 gives 0,
        // 1 and 5, since 1 * 8 + 5 = 13. It also leads to the next header.
        EXPECT_EQ(((f[3] & 3) << 11) | (f[4] << 3) | (f[5] >> 5), size);
        at += static_cast<size_t>(size);
      }
    }
  }
  // The index lookup works by ranges, so it answers for any rate near a standard one: 9391 still
  // maps to index 10 and 9390 falls to 11. Whether a rate is allowed is a separate and exact test,
  // which 44000 fails.
  EXPECT_EQ(voxaac::AacRateIndex(92017), 0);
  EXPECT_EQ(voxaac::AacRateIndex(9391), 10);
  EXPECT_EQ(voxaac::AacRateIndex(9390), 11);
  EXPECT_EQ(voxaac::AacIsSupportedRate(44000), -1);
}

TEST(AacInterface, ConfigurationAfterTheFirstEncodeDoesNotChangeTheStream) {
  const Pcm pcm = aactest::Chirp(16000, 2, 0.5);
  const aactest::Stream plain = aactest::Encode(16000, 2, 1, 1, pcm);
  Handle h;
  h.Set(16000, 2);
  std::vector<uint8_t> stream, out(1536);
  for (size_t at = 0; at + 2048 <= pcm.size(); at += 2048) {
    int32_t consumed = 0, written = 0;
    ASSERT_EQ(h.Encode(pcm.data() + at, 2048, out.data(), 1536, &consumed, &written), kAacEncOk);
    stream.insert(stream.end(), out.begin(), out.begin() + written);
    // The change comes after the first frame, when the encoder has already fixed its working
    // parameters. The new values are stored and can be read back, yet the running stream keeps its
    // rate, channels, format and quality.
    if (at == 0) {
      AacEncConfig c = h.Config();
      c.sampleRate = 48000, c.channels = 1, c.outputFormat = 0, c.qualityIndex = 2;
      ASSERT_EQ(AacEncSetConfig(h.h, &c, 0), kAacEncOk);
      EXPECT_EQ(h.Config().sampleRate, 48000);
    }
  }
  EXPECT_EQ(stream, plain.bytes);
}

TEST(AacInterface, ResetStartsTheStreamOver) {
  const Pcm pcm = aactest::Noise(8000, 1, 0.6, 3);
  const aactest::Stream fresh = aactest::Encode(8000, 1, 0, 1, pcm);
  Handle h;
  h.Set(8000, 1, 1, 0);
  EXPECT_EQ(AacEncReset(h.h), kAacEncOk);  // before opening: nothing to do
  std::vector<uint8_t> out(768);
  int32_t consumed = 0, written = 0;
  // These frames leave signal history in the encoder, so a reset that failed to clear it would
  // alter the first frames of the second run.
  for (int i = 0; i < 3; ++i)
    h.Encode(pcm.data() + 1024 * i, 1024, out.data(), 768, &consumed, &written);
  EXPECT_EQ(h.Encode(pcm.data(), 100, out.data(), 768, &consumed, &written),
            kAacEncNeedInput);  // held, then dropped
  // The reset must drop the 100 gathered samples too. If they stayed, the next call would use only
  // 924 of its 1024 samples and the streams would diverge.
  ASSERT_EQ(AacEncReset(h.h), kAacEncOk);
  std::vector<uint8_t> again;
  for (size_t at = 0; at + 1024 <= pcm.size(); at += 1024) {
    ASSERT_EQ(h.Encode(pcm.data() + at, 1024, out.data(), 768, &consumed, &written), kAacEncOk);
    again.insert(again.end(), out.begin(), out.begin() + written);
  }
  EXPECT_EQ(again, fresh.bytes);
}

TEST(AacInterface, MemoryIsTakenAtCreateAndOpenOnly) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    Handle h;
    h.Set(32000, channels, 1, 2);
    // Configuring takes no memory: the single allocation comes from creation, and the working
    // buffers wait for the first encode call.
    EXPECT_EQ(AacEncAllocationCount(h.h), 1);
    const Pcm pcm = aactest::Noise(32000, channels, 1.0, 9);
    std::vector<uint8_t> out(768u * static_cast<size_t>(channels));
    int32_t consumed = 0, written = 0;
    ASSERT_EQ(h.Encode(pcm.data(), 1024 * channels, out.data(), static_cast<int32_t>(out.size()),
                       &consumed, &written),
              kAacEncOk);
    const int32_t opened = AacEncAllocationCount(h.h);
    EXPECT_GT(opened, 1);
    // Gathering, pending frames and resets take nothing more.
    h.Encode(pcm.data(), 10, out.data(), 4, &consumed, &written);
    // Every third block of 1024 samples is offered with an 8-byte buffer, which leaves frames
    // pending. The results are ignored because only the allocation count matters here.
    for (size_t at = 2048; at + 2048u * channels <= pcm.size(); at += 1024u * channels)
      h.Encode(pcm.data() + at, 1024 * channels, out.data(),
               (at / 1024) % 3 ? static_cast<int32_t>(out.size()) : 8, &consumed, &written);
    AacEncReset(h.h);
    EXPECT_EQ(AacEncAllocationCount(h.h), opened);
  }
}

// No bit budget bounds a frame, so nothing but the writer stops one from
// outgrowing its target. Found while building: such a frame was written
// past the target's end. Now the channel is requantised coarser until the
// frame fits; nothing lands beyond the limit and the stream still decodes.
// The seam sets a 300-byte limit that white noise at the finest quality
// (about 600 bytes per channel) exceeds.
TEST(AacInterface, FramesAreRequantisedToFitTheirTarget) {
  // Full-range white noise leaves no quiet bands to save bits on, which makes the frames large.
  std::mt19937 gen(1);
  constexpr int32_t kLimit = 300;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    Pcm pcm(32000u * static_cast<size_t>(channels) / 2);
    for (auto& v : pcm) v = static_cast<int16_t>(static_cast<int32_t>(gen() % 65536) - 32768);
    // Output space is counted as 768 bytes per channel.
    const int32_t m = 768 * channels;
    // Both encoders get the same input and settings and differ only in the limit, so the roomy one
    // shows how large each frame would have been.
    Handle roomy, tight;
    roomy.Set(32000, channels, 1, 2);
    tight.Set(32000, channels, 1, 2);
    AacEncLimitFrames(tight.h, kLimit);
    // The 0x5A filler makes any write beyond the limit visible, even when the reported length is
    // within it.
    std::vector<uint8_t> big(static_cast<size_t>(m)), guarded(static_cast<size_t>(m), 0x5A), stream;
    int largest = 0;
    for (size_t at = 0; at + 1024u * channels <= pcm.size(); at += 1024u * channels) {
      int32_t consumed = 0, written = 0;
      ASSERT_EQ(roomy.Encode(pcm.data() + at, 1024 * channels, big.data(), m, &consumed, &written),
                kAacEncOk);
      largest = std::max(largest, written);
      ASSERT_EQ(
          tight.Encode(pcm.data() + at, 1024 * channels, guarded.data(), m, &consumed, &written),
          kAacEncOk);
      ASSERT_LE(written, kLimit);
      EXPECT_GT(written, kLimit / 2);  // coarser in steps of 4 scale factors, not emptied
      // The header must carry the length of the frame as finally coded, not that of an earlier and
      // finer attempt.
      EXPECT_EQ(((guarded[3] & 3) << 11) | (guarded[4] << 3) | (guarded[5] >> 5), written);
      // The check begins at the limit and not at the frame's end, so the bytes between written and
      // kLimit are left unjudged.
      for (size_t g = kLimit; g < guarded.size(); ++g) ASSERT_EQ(guarded[g], 0x5A);
      stream.insert(stream.end(), guarded.begin(), guarded.begin() + written);
    }
    // More than 450 bytes are required of the largest free frame; without that, the limit might
    // never have come into play and the checks above would prove nothing.
    EXPECT_GT(largest, kLimit * 3 / 2);  // the unlimited frames really were larger
    if (!aactest::HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    const std::string folder = aactest::FreshFolder();
    aactest::WriteFile(folder + "/tight.aac", stream);
    std::string errors;
    EXPECT_EQ(aactest::RunCommand(
                  "ffmpeg -v error -y -i " + folder + "/tight.aac -f s16le " + folder + "/a.raw",
                  &errors),
              0);
    // The decoder must also stay silent, since a frame cut short to fit could still let it exit
    // normally.
    EXPECT_EQ(errors, "");
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
