// Sound samples: AMR frames grouped into samples of the set length, other
// codecs one call a sample.
#include "mp4testkit.h"

namespace {

using namespace mp4test;

// The array reference takes four characters and the terminator, so a shorter code needs its
// padding space, as in "aac ".
constexpr uint32_t F(const char (&s)[5]) { return Mp4FourCC(s); }

class Mp4Audio : public DeviceRoot {
 protected:
  // Sets up a writer with one mono sound track on a.3gp; the caller has to close it before reading
  // the file back. An msPerSample of 0 leaves the AMR parameter unset, so the writer's default
  // grouping is what gets tested.
  Mp4Mux* Open(uint32_t codec, uint32_t msPerSample) {
    Mp4Mux* m = nullptr;
    EXPECT_EQ(Mp4MuxCreate(u"\\a.3gp", &m), 0);
    Mp4ContainerInfo c{};
    c.hasSound = 1;
    Mp4MuxSetContainerInfo(m, &c);
    Mp4AudioInfo a{};
    a.codec = codec;
    a.channels = 1;
    a.bitsPerSample = 16;
    a.sampleRate = codec == F("amrw") ? 16000 : 8000;
    Mp4MuxSetAudioInfo(m, &a);
    if (msPerSample) {
      EXPECT_EQ(Mp4MuxSetParam(m, kMp4ParamAmrMsPerSample, &msPerSample), 0);
    }
    return m;
  }
  // Expands stsz to one size per sample. The common size is at 12, the count at 16 and the table
  // at 20; a nonzero common size stands for all samples and no table follows. Two samples of 320
  // may thus be stored as a single 320 with count 2, and still come back as {320, 320}.
  std::vector<uint32_t> Sizes(const Bytes& f) {
    const Box stsz = Find(f, "moov/trak/mdia/minf/stbl/stsz");
    std::vector<uint32_t> out;
    const uint32_t common = Be32(f, stsz.at + 12), count = Be32(f, stsz.at + 16);
    for (uint32_t i = 0; i < count; ++i)
      out.push_back(common ? common : Be32(f, stsz.at + 20 + 4 * i));
    return out;
  }
};

TEST_F(Mp4Audio, AmrFramesAreGroupedIntoSamples) {
  struct Case {
    const char* legend;
    uint32_t msPerSample;
    std::vector<int> framesPerCall;
    std::vector<uint32_t> sizes;  // bytes of each sample written
    // Eight units a millisecond over the samples written: {64, 64} is four frames or 80 ms, so
    // 640. Dropped frames do not count: 25 frames fed at 200 ms a sample give 3200, not 4000.
    uint32_t mdhdDuration;        // 8000 Hz units
  } cases[] = {
      {"200 ms fed 20 ms at a time; the five frames left at close are dropped",
       200,
       std::vector<int>(25, 1),
       {320, 320},
       3200},
      {"one call of 200 ms is one sample", 200, {10}, {320}, 1600},
      {"a call across two samples splits at the sample end", 200, {7, 7, 6}, {320, 320}, 3200},
      {"without parameter 52 each 20 ms frame is a sample", 0, {3}, {32, 32, 32}, 480},
      {"52 rounded down to a multiple of 20", 50, {4}, {64, 64}, 640},
  };
  // Each case starts again at frame 0 and the longest takes 25, so 40 are enough.
  std::vector<Bytes> frames;
  AmrNbFrames(40, &frames);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Mp4Mux* m = Open(F("amrn"), c.msPerSample);
    size_t next = 0;
    for (int n : c.framesPerCall) {
      Bytes in;
      for (int k = 0; k < n; ++k, ++next)
        in.insert(in.end(), frames[next].begin(), frames[next].end());
      ASSERT_EQ(Mp4MuxWriteAudio(m, in.data(), int32_t(in.size()), uint32_t(20 * n)), 0);
    }
    ASSERT_EQ(Mp4MuxClose(m), 0);
    const Bytes f = Slurp("a.3gp");
    EXPECT_EQ(Sizes(f), c.sizes);
    EXPECT_EQ(Be32(f, Find(f, "moov/trak/mdia/mdhd").at + 24), c.mdhdDuration);
    // The samples are the frames as they came, back to back.
    const Box stco = Find(f, "moov/trak/mdia/minf/stbl/stco");
    EXPECT_EQ(Bytes(f.begin() + Be32(f, stco.at + 16), f.begin() + Be32(f, stco.at + 16) + 32),
              frames[0]);
    const Box damr = Find(f, "moov/trak/mdia/minf/stbl/stsd/samr/damr");
    // Frames per sample in damr. The integer division matches the writer's rounding: 50 / 20 is 2.
    // Without the parameter it is 1.
    EXPECT_EQ(f[damr.at + 16], c.msPerSample ? c.msPerSample / 20 : 1);
  }
}

// Found while building the writer: staged input was copied without a
// look at the staging area's size, so one call holding more frames than
// its duration says ran past it.
TEST_F(Mp4Audio, InputBeyondTheStagingAreaIsRefused) {
  Mp4Mux* m = Open(F("amrn"), 200);  // area: 10 frames of up to 100 bytes
  // One byte more than ten frames of 100 bytes, though the call claims just 20 ms.
  const Bytes big(1001, 0x3C);
  EXPECT_EQ(Mp4MuxWriteAudio(m, big.data(), int32_t(big.size()), 20), kMp4BadArg);
  std::vector<Bytes> frames;
  AmrNbFrames(10, &frames);
  // The refused call must leave the writer usable: a proper frame is still taken and the close
  // succeeds.
  ASSERT_EQ(Mp4MuxWriteAudio(m, frames[0].data(), 32, 20), 0);
  ASSERT_EQ(Mp4MuxClose(m), 0);
}

TEST_F(Mp4Audio, MalformedAmrFramesAreRefused) {
  struct Case {
    const char* legend;
    Bytes input;
    uint32_t ms;
    int32_t rc;
  } cases[] = {
      {"frame header with the top bit set", Hex("BC 00 00"), 20, kMp4BadData},
      {"frame shorter than its mode says", Hex("3C 00 00 00"), 20, kMp4BadData},
  };
  // A new writer for each case, and each must still close with 0 after the refusal. 0x3C announces
  // a 32-byte frame, of which the second case supplies four bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Mp4Mux* m = Open(F("amrn"), 20);
    EXPECT_EQ(Mp4MuxWriteAudio(m, c.input.data(), int32_t(c.input.size()), c.ms), c.rc);
    EXPECT_EQ(Mp4MuxClose(m), 0);
  }
}

TEST_F(Mp4Audio, AmrWbFileHeaderNeverReachesTheFile) {
  Mp4Mux* m = Open(F("amrw"), 40);
  // Mode 2 (253 bits): 33-byte frames.
  Bytes frame(33, 0x55);
  // Gives 0x14: the mode sits above the three low bits.
  frame[0] = 2 << 3 | 0x04;
  Bytes in(reinterpret_cast<const uint8_t*>("#!AMR-WB\n"),
           reinterpret_cast<const uint8_t*>("#!AMR-WB\n") + 9);
  in.insert(in.end(), frame.begin(), frame.end());
  in.insert(in.end(), frame.begin(), frame.end());
  // The input is 9 + 2 * 33 = 75 bytes, but the 40 ms cover just the two frames; the sample below
  // has to be 66 bytes, without the file header.
  ASSERT_EQ(Mp4MuxWriteAudio(m, in.data(), int32_t(in.size()), 40), 0);
  ASSERT_EQ(Mp4MuxClose(m), 0);
  const Bytes f = Slurp("a.3gp");
  EXPECT_EQ(Sizes(f), (std::vector<uint32_t>{66}));
  EXPECT_EQ(std::search(f.begin(), f.end(), in.begin(), in.begin() + 9), f.end());
  EXPECT_TRUE(Find(f, "moov/trak/mdia/minf/stbl/stsd/sawb/damr").found);
}

TEST_F(Mp4Audio, AmrWbDurationAndBitFormatsAreRefused) {
  Mp4Mux* m = Open(F("amrw"), 20);
  Bytes frame(33, 0x55);
  frame[0] = 2 << 3 | 0x04;
  // AMR frames last 20 ms, so 30 ms is no whole number of them.
  EXPECT_EQ(Mp4MuxWriteAudio(m, frame.data(), 33, 30), kMp4BadArg);
  EXPECT_EQ(Mp4MuxClose(m), 0);
  // One bit a 16-bit word (sync word 0x6B21): more than the staging area
  // holds a frame, so it is refused rather than overrun.
  m = Open(F("amrw"), 20);
  const Bytes bitwise = Hex("216B 0000 0200 0000 0000");
  EXPECT_EQ(Mp4MuxWriteAudio(m, bitwise.data(), int32_t(bitwise.size()), 20), kMp4BadArg);
  EXPECT_EQ(Mp4MuxClose(m), 0);
}

TEST_F(Mp4Audio, OtherCodecsWriteOneSampleACall) {
  Mp4Mux* m = Open(F("aac "), 0);
  const Bytes au1(100, 1), au2(90, 2);
  ASSERT_EQ(Mp4MuxWriteAudio(m, au1.data(), 100, 23), 0);
  ASSERT_EQ(Mp4MuxWriteAudio(m, au2.data(), 90, 23), 0);
  ASSERT_EQ(Mp4MuxClose(m), 0);
  const Bytes f = Slurp("a.3gp");
  EXPECT_EQ(Sizes(f), (std::vector<uint32_t>{100, 90}));
  // stts: {2, round(368 / 2)} in 8000 Hz units.
  const Box stts = Find(f, "moov/trak/mdia/minf/stbl/stts");
  // Both calls add up to 46 ms, which is 368 units; shared evenly that is a single run of two
  // samples at 184 each.
  EXPECT_EQ(Be32(f, stts.at + 16), 2u);
  EXPECT_EQ(Be32(f, stts.at + 20), 184u);
}

}  // namespace
