// The sample tables: time-to-sample runs from the time stamps, and tables
// that spill full blocks into the media data yet come out at close exactly
// as the samples say.
#include "boxes.h"
#include "media/sysfile.h"
#include "mp4testkit.h"

namespace {

using namespace mp4test;

// The reference to a five-char array takes only four-character literals plus their terminator, so
// a shorter code must be padded, as in "263 ".
constexpr uint32_t F(const char (&s)[5]) { return Mp4FourCC(s); }

// Each test gets an emptied root of its own, so the fixed names cannot collide between tests.
// Loops inside a test reuse the name, so a case must read its file before the next one opens.
class Mp4Tables : public DeviceRoot {};

// Gives a writer with both formats filled in whatever the flags say; hasVideo and hasSound alone
// tell the cases apart. The caller ends it with Mp4MuxClose, after which the file can be read
// back.
Mp4Mux* Open(bool video, bool sound, uint32_t audioCodec = F("evrc")) {
  Mp4Mux* m = nullptr;
  EXPECT_EQ(Mp4MuxCreate(u"\\t.mp4", &m), 0);
  Mp4ContainerInfo c{};
  c.hasVideo = video;
  c.hasSound = sound;
  Mp4MuxSetContainerInfo(m, &c);
  Mp4VideoInfo v{};
  v.codec = F("263 ");
  v.width = 176;
  v.height = 144;
  Mp4MuxSetVideoInfo(m, &v);
  Mp4AudioInfo a{};
  a.codec = audioCodec;
  a.channels = 1;
  a.bitsPerSample = 16;
  a.sampleRate = 8000;
  Mp4MuxSetAudioInfo(m, &a);
  return m;
}

// Table entries after the version word: count, then the words.
std::vector<uint32_t> Words(const Bytes& f, const Box& b, size_t from = 12) {
  std::vector<uint32_t> w;
  // A box that was not found has size 0, so the loop never runs and the empty result fails the
  // comparison. For stsz the words are common size, count, entries; the other tables start with
  // their count.
  for (size_t at = b.at + from; at + 4 <= b.at + b.size; at += 4) w.push_back(Be32(f, at));
  return w;
}

// The expected words are the run count, then pairs of sample count and duration. With stamps 0,
// 40, 80 and sound to 200, two frames last 40 and the last 200 - 80 = 120. With stamps 500, 540,
// 580 and no sound, the first lasts 540, the second 40, and the last repeats that 40.
TEST_F(Mp4Tables, VideoRunsFromTimeStamps) {
  struct Case {
    const char* legend;
    std::vector<uint32_t> stamps;
    uint32_t soundMs;  // 0: no sound track
    std::vector<uint32_t> stts;
  } cases[] = {
      {"0, 40, 80 ms with 200 ms of sound: the last frame lasts to 200 ms",
       {0, 40, 80},
       200,
       {2, 2, 40, 1, 120}},
      {"first stamp 500 ms: the first frame lasts from 0 to the second stamp",
       {500, 540, 580},
       0,
       {2, 1, 540, 2, 40}},
      {"steady 66 ms steps: one run, the last step repeated", {0, 66, 132, 198}, 0, {1, 4, 66}},
  };
  const Bytes frame = Hex("0000 8002 0A00 1234");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Mp4Mux* m = Open(true, c.soundMs != 0);
    for (uint32_t t : c.stamps) ASSERT_EQ(Mp4MuxWriteVideo(m, frame.data(), 8, 0, t), 0);
    if (c.soundMs) {
      const Bytes au(10, 1);
      ASSERT_EQ(Mp4MuxWriteAudio(m, au.data(), 10, c.soundMs), 0);
    }
    ASSERT_EQ(Mp4MuxClose(m), 0);
    const Bytes f = Slurp("t.mp4");
    // Sound takes the first trak whenever it is present, which moves video to index 1.
    const std::string video = c.soundMs ? "moov/trak[1]" : "moov/trak";
    EXPECT_EQ(Words(f, Find(f, video + "/mdia/minf/stbl/stts")), c.stts);
    if (c.soundMs) {
      // Sound: one run of the mean sample duration, in the media time scale.
      EXPECT_EQ(Words(f, Find(f, "moov/trak[0]/mdia/minf/stbl/stts")),
                (std::vector<uint32_t>{1, 1, c.soundMs * 8}));
    }
  }
}

// An equal stamp is refused as well as an earlier one, since either would leave a frame with no
// positive duration. The unchanged size shows that refusal comes before any sample byte is
// counted.
TEST_F(Mp4Tables, NonIncreasingStampIsRefusedAndNothingWritten) {
  Mp4Mux* m = Open(true, false);
  const Bytes frame = Hex("0000 8002 0A00 1234");
  ASSERT_EQ(Mp4MuxWriteVideo(m, frame.data(), 8, 0, 40), 0);
  uint32_t before = 0, after = 0;
  ASSERT_EQ(Mp4MuxGetFileSize(m, &before), 0);
  EXPECT_EQ(Mp4MuxWriteVideo(m, frame.data(), 8, 1, 40), kMp4BadArg);
  EXPECT_EQ(Mp4MuxWriteVideo(m, frame.data(), 8, 1, 20), kMp4BadArg);
  ASSERT_EQ(Mp4MuxGetFileSize(m, &after), 0);
  EXPECT_EQ(before, after);
  ASSERT_EQ(Mp4MuxClose(m), 0);
  const Bytes f = Slurp("t.mp4");
  // Offset 16 is the stsz sample count: it follows size, type, version word and common size, four
  // bytes each.
  EXPECT_EQ(Be32(f, Find(f, "moov/trak/mdia/minf/stbl/stsz").at + 16), 1u);
}

TEST_F(Mp4Tables, FileSizeEstimateCoversTheFile) {
  Mp4Mux* m = Open(true, true);
  const Bytes frame(300, 7);
  const Bytes au(32, 0x3C);
  uint32_t estimate = 0;
  for (uint32_t i = 0; i < 50; ++i) {
    // The lengths run from 300 down to 251, so no common size can stand for them and stsz needs an
    // entry per frame.
    ASSERT_EQ(Mp4MuxWriteVideo(m, frame.data(), int32_t(frame.size() - i), i % 10, i * 66), 0);
    ASSERT_EQ(Mp4MuxWriteAudio(m, au.data(), 32, 66), 0);
    ASSERT_EQ(Mp4MuxGetFileSize(m, &estimate), 0);
  }
  ASSERT_EQ(Mp4MuxClose(m), 0);
  // The last estimate was taken before Close, so it must already allow for what closing adds. It
  // may exceed the real size by up to 2000 bytes but must not fall short.
  EXPECT_GE(estimate, fs::file_size(Host("t.mp4")));
  EXPECT_LE(estimate, fs::file_size(Host("t.mp4")) + 2000);
}

// Block-list behaviour on its own, over a stream of the test's own.
TEST_F(Mp4Tables, The4097thChunkOffsetSpillsTheFirstBlock) {
  SysFile* file = SysFileOpen(u"\\b.bin", 5);
  ASSERT_NE(file, nullptr);
  mp4::CBoxStream stream;
  ASSERT_EQ(stream.Attach(file), 0);
  std::vector<uint8_t> scratch(mp4::kScratchBytes);
  mp4::CChunkOffsetBox stco(&stream);
  stco.AttachScratch(scratch.data(), 0x8000);
  // Three bytes go in first so that the spilled block starts at a position other than 0.
  ASSERT_EQ(stream.Put("pre", 3), 0);
  // A block holds 4096 four-byte entries. A block that is exactly full stays in memory; only the
  // next value pushes it out, moving the position by 4096 * 4 = 16384.
  for (uint32_t i = 1; i <= 4096; ++i) ASSERT_EQ(stco.AddValue(i), 0);
  EXPECT_FALSE(stco.HasSpilled());
  EXPECT_EQ(stream.Position(file), 3);
  ASSERT_EQ(stco.AddValue(4097), 0);
  EXPECT_TRUE(stco.HasSpilled());
  EXPECT_EQ(stream.Position(file), 3 + 16384);
  // Offset 0 is refused and must leave the count as it was.
  EXPECT_EQ(stco.AddValue(0), kMp4BadArg);
  EXPECT_EQ(stco.entries, 4097u);
  ASSERT_EQ(stream.Detach(), 0);
  SysFileClose(file);
  const Bytes b = Slurp("b.bin");
  // Value 4097 is still in the scratch memory, so the file holds just the prefix and one block,
  // big-endian, ending with 4096.
  ASSERT_EQ(b.size(), 3u + 16384);
  EXPECT_EQ(Be32(b, 3), 1u);
  EXPECT_EQ(Be32(b, 3 + 4 * 4095), 4096u);

  mp4::CTimeToSampleBox stts(&stream);
  stts.AttachScratch(scratch.data(), 0);
  // A run needs both a sample count and a duration above zero; a refused one adds no entry.
  EXPECT_EQ(stts.AddRun(0, 40), kMp4BadArg);
  EXPECT_EQ(stts.AddRun(3, 0), kMp4BadArg);
  EXPECT_EQ(stts.entries, 0u);
}

// A nonzero first word is the size of all samples and no entries follow, so the box is 12 + 8 = 20
// bytes. A zero first word means one entry per sample, as it also does with no samples at all.
TEST_F(Mp4Tables, SampleSizesKeepTheCommonSize) {
  struct Case {
    const char* legend;
    std::vector<uint32_t> sizes;
    uint32_t grow;                // added to the last size
    std::vector<uint32_t> words;  // after the version: size, count, entries
  } cases[] = {
      {"all equal: 20 bytes", {32, 32, 32}, 0, {32, 3}},
      {"100, 100, 200: per-sample sizes", {100, 100, 200}, 0, {0, 3, 100, 100, 200}},
      {"grown last sample", {100, 100}, 50, {0, 2, 100, 150}},
      {"no samples", {}, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SysFile* file = SysFileOpen(u"\\s.bin", 5);
    ASSERT_NE(file, nullptr);
    mp4::CBoxStream stream;
    ASSERT_EQ(stream.Attach(file), 0);
    std::vector<uint8_t> scratch(mp4::kScratchBytes);
    mp4::CSampleSizeBox stsz(&stream);
    stsz.AttachScratch(scratch.data(), 0xC000);
    for (uint32_t s : c.sizes) ASSERT_EQ(stsz.AddSampleSize(s), 0);
    // Growing the last sample after equal sizes must undo the common size: 100, 100 plus 50
    // becomes entries 100 and 150.
    if (c.grow) stsz.GrowLastSampleSize(c.grow);
    uint32_t n = 0;
    ASSERT_EQ(stsz.Write(&n, file), 0);
    ASSERT_EQ(stream.Detach(), 0);
    SysFileClose(file);
    const Bytes b = Slurp("s.bin");
    ASSERT_EQ(b.size(), n);
    EXPECT_EQ(Be32(b, 0), n);
    std::vector<uint32_t> w;
    for (size_t at = 12; at + 4 <= b.size(); at += 4) w.push_back(Be32(b, at));
    EXPECT_EQ(w, c.words);
  }
}

// A sample whose bytes say which sample it is.
Bytes Sample(uint32_t track, uint32_t i, uint32_t size) {
  Bytes b(size);
  for (uint32_t k = 0; k < size; ++k) b[k] = uint8_t(track * 101 + i * 7 + k);
  // The tag replaces the first four bytes, so size must be at least 4 and i must stay below 2^24.
  // Sample 5 of track 1 begins 01 00 00 05.
  ce::put_be32(b.data(), (track << 24) | i);
  return b;
}

// The sizes in writing order, collected by the test as it writes, to be held against stsz.
struct Expected {
  std::vector<uint32_t> sizes;
};

// Every table entry points at its own sample; the tables are those the
// samples give, spilled or not.
void CheckTrack(const Bytes& f, const std::string& trak, uint32_t track, const Expected& e,
                bool allKey) {
  SCOPED_TRACE(trak);
  const std::string stbl = trak + "/mdia/minf/stbl/";
  const auto stsz = Words(f, Find(f, stbl + "stsz"));
  const auto stco = Words(f, Find(f, stbl + "stco"));
  // One offset per sample plus the count word: the check relies on each sample being a chunk of
  // its own. A failed ASSERT here leaves only this helper, and the calling test goes on.
  ASSERT_EQ(stco.size(), e.sizes.size() + 1);
  ASSERT_EQ(stco[0], e.sizes.size());
  ASSERT_EQ(stsz[1], e.sizes.size());
  const bool equal = stsz[0] != 0;
  for (uint32_t i = 0; i < e.sizes.size(); ++i) {
    const uint32_t size = equal ? stsz[0] : stsz[2 + i];
    ASSERT_EQ(size, e.sizes[i]) << "sample " << i;
    // The tag found at the offset names both track and sample, so an entry that is swapped,
    // shifted or taken from the other track fails.
    ASSERT_EQ(Be32(f, stco[1 + i]), (track << 24) | i) << "sample " << i;
  }
  if (allKey) {
    const auto stss = Words(f, Find(f, stbl + "stss"));
    ASSERT_EQ(stss.size(), e.sizes.size() + 1);
    for (uint32_t i = 0; i < e.sizes.size(); ++i) ASSERT_EQ(stss[1 + i], i + 1);
  }
}

TEST_F(Mp4Tables, SpilledTablesComeBackEqualToAnUnspilledRun) {
  struct Run {
    uint32_t frames;
    bool spills;
  } runs[] = {{3000, false}, {9000, true}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.frames);
    Mp4Mux* m = Open(true, true);
    Expected video, sound;
    for (uint32_t i = 0; i < r.frames; ++i) {
      const Bytes v = Sample(1, i, 20 + i % 3);
      ASSERT_EQ(Mp4MuxWriteVideo(m, v.data(), int32_t(v.size()), 0, i * 40), 0);
      video.sizes.push_back(uint32_t(v.size()));
      if (i % 4 == 0) {  // fewer sound samples: the sound tables never fill a block
        const Bytes s = Sample(2, i / 4, 12);
        // 160 ms of sound per four frames keeps both tracks level. With 3000 frames the sound ends
        // at 120000 and the last stamp is 119960, so the last frame also lasts 40 and the single
        // run below holds.
        ASSERT_EQ(Mp4MuxWriteAudio(m, s.data(), 12, 160), 0);
        sound.sizes.push_back(12);
      }
    }
    ASSERT_EQ(Mp4MuxClose(m), 0);
    const Bytes f = Slurp("t.mp4");
    // The tag numbers are not the trak order: sound is tagged 2 but comes first in the file.
    CheckTrack(f, "moov/trak[0]", 2, sound, false);
    CheckTrack(f, "moov/trak[1]", 1, video, true);
    // Time to sample: one run of 40 ms whatever was spilled.
    EXPECT_EQ(Words(f, Find(f, "moov/trak[1]/mdia/minf/stbl/stts")),
              (std::vector<uint32_t>{1, r.frames, 40}));
    const uint32_t mdat = Be32(f, 24);
    uint32_t samples = 12 * uint32_t(sound.sizes.size());
    for (uint32_t n : video.sizes) samples += n;
    // Spilled blocks lie among the samples, so the mdat payload outgrows the sample bytes exactly
    // when something spilled.
    EXPECT_EQ(mdat - 8 > samples, r.spills);
    // The media data starts at byte 24 and moov takes up all the rest, with nothing between or
    // after them.
    EXPECT_EQ(Be32(f, 24), f.size() - 24 - Find(f, "moov").size);
  }
}

// Found while building the writer: the spill-position table had no bound,
// so a table past 1024 spilled blocks wrote beyond it. Now the sample that
// would need one more block is refused with 258 and the file still closes
// with every earlier sample in its tables.
TEST_F(Mp4Tables, SpillLimitRefusesTheSampleAndTheFileStillCloses) {
  Mp4Mux* m = Open(false, true);
  // All spills but one, plus the full block that may stay in memory, would leave one spill unused;
  // the sum equals kBlockEntries * kMaxSpills.
  const uint32_t limit = mp4::kBlockEntries * (mp4::kMaxSpills - 1) + mp4::kBlockEntries;
  const uint8_t byte = 0x5A;
  int32_t rc = 0;
  uint32_t written = 0;
  // The bound lets one write past the limit be tried. A refusal there breaks out with written
  // equal to limit; if it were accepted, written would end at limit + 1.
  for (; written <= limit; ++written) {
    rc = Mp4MuxWriteAudio(m, &byte, 1, 20);
    if (rc != 0) break;
  }
  EXPECT_EQ(rc, kMp4NoMemory);
  EXPECT_EQ(written, limit);
  ASSERT_EQ(Mp4MuxClose(m), 0);
  const Bytes f = Slurp("t.mp4");
  const Box stco = Find(f, "moov/trak/mdia/minf/stbl/stco");
  ASSERT_TRUE(stco.found);
  EXPECT_EQ(Be32(f, stco.at + 12), limit);
  EXPECT_EQ(Be32(f, Find(f, "moov/trak/mdia/minf/stbl/stsz").at + 16), limit);
  // The last offset points at a sample byte.
  EXPECT_EQ(f[Be32(f, stco.at + 12 + 4 * limit)], 0x5A);
  // The skip returns from the test, so it stands after the checks that need no tool.
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  const std::string out =
      Shell("ffprobe -v error -show_entries stream=nb_frames -of csv=p=0 " + Host("t.mp4"));
  EXPECT_EQ(out, std::to_string(limit) + "\n");
}

}  // namespace
