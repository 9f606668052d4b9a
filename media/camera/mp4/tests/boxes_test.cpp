// The structure boxes and the sample entries as they land in the file:
// exact bytes for each kind of track, and the order of the tree.
#include <functional>

#include "mp4testkit.h"

namespace {

using namespace mp4test;

constexpr uint32_t F(const char (&s)[5]) { return Mp4FourCC(s); }

// Fixture that describes a clip in Setup, runs it through the writer from create to close in Make,
// and hands back the finished file's bytes, so that the tests can compare boxes at fixed offsets.
class Mp4Boxes : public DeviceRoot {
 protected:
  struct Setup {
    // A nonzero codec also switches on the track's flag in the container info. Such a track still
    // needs samples to appear in the file.
    uint32_t videoCodec = 0;  // 0: no video
    uint32_t audioCodec = 0;  // 0: no sound
    uint32_t sampleRate = 8000, channels = 1;
    bool text = false;
    // Left empty, these are not passed on, and the writer has to work out the configuration
    // itself, from the first video frame or from the sound format.
    Bytes videoConfig, audioConfig;
    // With the ten 20 ms frames that Make feeds, 200 gives exactly one AMR sample and nothing left
    // over at close.
    uint32_t amrMs = 200;
  };
  // Writes a clip: video frames at 0, 40, 80 ms and 200 ms of sound.
  Bytes Make(const Setup& s, const std::vector<Bytes>& video, int32_t* rc = nullptr,
             const std::function<void(Mp4Mux*)>& extra = nullptr) {
    // A test that expects a failure passes rc and gets the first failed video write, or else the
    // result of the close. Without rc the close has to return 0.
    Mp4Mux* m = nullptr;
    EXPECT_EQ(Mp4MuxCreate(u"\\clip.mp4", &m), 0);
    Mp4ContainerInfo c{};
    c.container = F("mp4 ");
    c.hasVideo = s.videoCodec != 0;
    c.hasSound = s.audioCodec != 0;
    EXPECT_EQ(Mp4MuxSetContainerInfo(m, &c), 0);
    Mp4VideoInfo v{};
    v.codec = s.videoCodec;
    v.width = 176;
    v.height = 144;
    Mp4MuxSetVideoInfo(m, &v);
    Mp4AudioInfo a{};
    a.codec = s.audioCodec;
    a.channels = s.channels;
    a.bitsPerSample = 16;
    a.sampleRate = s.sampleRate;
    Mp4MuxSetAudioInfo(m, &a);
    if (s.text) {
      Mp4TextInfo t{};
      t.language = 0x15C7;
      // The edges give a box 160 wide and 40 high, which the text track's tkhd must show together
      // with the left and top offsets.
      t.left = 10;
      t.top = 20;
      t.right = 170;
      t.bottom = 60;
      Mp4MuxSetTextInfo(m, &t);
    }
    Mp4MuxSetParam(m, kMp4ParamAmrMsPerSample, &s.amrMs);
    if (!s.videoConfig.empty()) {
      Mp4MuxBytes b{s.videoConfig.data(), int32_t(s.videoConfig.size())};
      EXPECT_EQ(Mp4MuxSetParam(m, kMp4ParamVideoConfig, &b), 0);
    }
    if (!s.audioConfig.empty()) {
      Mp4MuxBytes b{s.audioConfig.data(), int32_t(s.audioConfig.size())};
      EXPECT_EQ(Mp4MuxSetParam(m, kMp4ParamAudioConfig, &b), 0);
    }
    // Runs after all settings and before the first write, so a test can replace a setting here, or
    // write its own samples and pass an empty video list.
    if (extra) extra(m);
    // A refused frame does not stop the loop. Its code is kept so that later writes and the close
    // cannot hide it.
    int32_t first = 0;
    for (size_t i = 0; i < video.size(); ++i) {
      const int32_t r =
          Mp4MuxWriteVideo(m, video[i].data(), int32_t(video[i].size()), i != 0, uint32_t(40 * i));
      if (r && !first) first = r;
    }
    if (s.audioCodec == F("amrn")) {
      // Ten frames of 32 bytes, 200 ms in all, go in with one call.
      const Bytes amr = AmrNbFrames(10);
      EXPECT_EQ(Mp4MuxWriteAudio(m, amr.data(), int32_t(amr.size()), 200), 0);
    } else if (s.audioCodec) {
      // Codecs other than AMR get one sample per call, so this is a single 37-byte sample of 200
      // ms. The content is filler.
      const Bytes au(37, 0x21);
      EXPECT_EQ(Mp4MuxWriteAudio(m, au.data(), int32_t(au.size()), 200), 0);
    }
    if (s.text) {
      Mp4TextAttributes at{};
      at.left = 10;
      at.top = 20;
      at.right = 170;
      at.bottom = 60;
      EXPECT_EQ(Mp4MuxWriteText(m, u"Hi", 2, 0, 200, &at), 0);
    }
    const int32_t closed = Mp4MuxClose(m);
    if (rc)
      *rc = first ? first : closed;
    else
      EXPECT_EQ(closed, 0);
    return Slurp("clip.mp4");
  }
  // Video frames of a hand-made MPEG-4 stream: VOS, VO, VOL, then a VOP
  // at offset 27 in the first frame.
  static std::vector<Bytes> Mpeg4Frames() {
    // The hex is 25 bytes long and the resize pads it to 27, which puts the VOP start code at
    // offset 27. The whole first frame is then 37 bytes, of which 10 remain as the sample once the
    // headers are taken out.
    Bytes first = Hex("000001B003 000001B509 000001000000012000C488BA98 0000");
    first.resize(27, 0);
    const Bytes vop = Hex("000001B6 1000 5555 5555");
    first.insert(first.end(), vop.begin(), vop.end());
    return {first, Hex("000001B6 5000 1111"), Hex("000001B6 5000 2222")};
  }
  static std::vector<Bytes> H263Frames() {
    return {Hex("0000 8002 0A00 1234 5678"), Hex("0000 8402 0A10 4444"),
            Hex("0000 8802 0A10 4444")};
  }
};

TEST_F(Mp4Boxes, FileTypeMovieOrderAndFixedBoxesAreExact) {
  Setup s;
  s.videoCodec = F("263 ");
  s.audioCodec = F("amrn");
  s.text = true;
  const Bytes f = Make(s, H263Frames());
  // ftyp: the 3GPP release 5 brand for .mp4 as well, minor version 1024.
  EXPECT_EQ(ToHex(Bytes(f.begin(), f.begin() + 24)),
            "00 00 00 18 66 74 79 70 33 67 70 35 00 00 04 00 33 67 70 35 33 67 70 34");
  // The sample data comes before moov, so chunk offsets do not depend on how large moov turns out:
  // 24 bytes of ftyp and 8 of mdat header put the first sample at 32.
  EXPECT_EQ(Types(Children(f, 0, f.size())), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
  const Box moov = Find(f, "moov");
  EXPECT_EQ(Types(Children(f, moov.at + 8, moov.at + moov.size)),
            (std::vector<std::string>{"mvhd", "udta", "trak", "trak", "trak"}));
  // Tracks text, sound, video: IDs 3, 2, 1.
  for (int i = 0; i < 3; ++i) {
    const Box tkhd = Find(f, "moov/trak[" + std::to_string(i) + "]/tkhd");
    EXPECT_EQ(Be32(f, tkhd.at + 20), uint32_t(3 - i));
  }
  const Bytes mvhd = Find(f, "moov/mvhd").Of(f);
  // 108 bytes is the version 0 layout with 32-bit times. Both times are zero because no test
  // parameter sets them here. 03 E8 is the time scale of 1000, C8 the duration of 200, and the
  // closing 4 is the next free track ID after 1 to 3.
  ASSERT_EQ(mvhd.size(), 108u);
  // Longest track: sound or video, both 200 ms; video goes first: 1000 units.
  EXPECT_EQ(ToHex(mvhd),
            "00 00 00 6C 6D 76 68 64 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 E8 00 00 00 C8 "
            "00 01 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04");
  const Bytes udta = Find(f, "moov/udta").Of(f);
  // 8 bytes of udta header and a cprt box of 47: 8 header, 4 version and flags, 2 language, then
  // 32 characters and their terminator.
  ASSERT_EQ(udta.size(), 55u);
  EXPECT_EQ(ToHex(Bytes(udta.begin(), udta.begin() + 22)),
            "00 00 00 37 75 64 74 61 00 00 00 2F 63 70 72 74 00 00 00 00 15 C7");
  EXPECT_EQ(udta.back(), 0);
  EXPECT_EQ(std::string(udta.begin() + 22, udta.end() - 1), "Recorded by the camera recorder.");

  // One row per track in file order, so trak is the index and not the track ID. The hdlr sizes
  // differ by the name: 32 fixed bytes and a lone terminator make 33 (0x21), while VideoHandler
  // with its terminator makes 45 (0x2D).
  struct HandlerCase {
    const char* legend;
    int trak;
    const char* hdlr;
    const char* mediaHeader;
    uint32_t headerSize;
  } cases[] = {{"text", 0,
                "00 00 00 21 68 64 6C 72 00 00 00 00 00 00 00 00 74 65 78 74 00 00 00 00 00 00 00 "
                "00 00 00 00 00 00",
                "nmhd", 12},
               {"sound", 1,
                "00 00 00 21 68 64 6C 72 00 00 00 00 00 00 00 00 73 6F 75 6E 00 00 00 00 00 00 00 "
                "00 00 00 00 00 00",
                "smhd", 16},
               {"video", 2,
                "00 00 00 2D 68 64 6C 72 00 00 00 00 00 00 00 00 76 69 64 65 00 00 00 00 00 00 00 "
                "00 00 00 00 00 56 69 64 65 6F 48 61 6E 64 6C 65 72 00",
                "vmhd", 20}};
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string trak = "moov/trak[" + std::to_string(c.trak) + "]";
    EXPECT_EQ(ToHex(Find(f, trak + "/mdia/hdlr").Of(f)), c.hdlr);
    const Box minf = Find(f, trak + "/mdia/minf");
    const auto inMinf = Children(f, minf.at + 8, minf.at + minf.size);
    // The media header comes first, and dinf and stbl make up the three.
    ASSERT_EQ(inMinf.size(), 3u);
    EXPECT_EQ(inMinf[0].type, c.mediaHeader);
    EXPECT_EQ(inMinf[0].size, c.headerSize);
    // A single url entry with flag 1 and no address, which says that the samples are in this same
    // file.
    EXPECT_EQ(ToHex(Find(f, trak + "/mdia/minf/dinf").Of(f)),
              "00 00 00 24 64 69 6E 66 00 00 00 1C 64 72 65 66 00 00 00 00 00 00 00 01 00 00 00 "
              "0C 75 72 6C 20 00 00 00 01");
    // mdhd: language 0 for video and sound, then 0x55C4 in pre_defined.
    const Bytes mdhd = Find(f, trak + "/mdia/mdhd").Of(f);
    ASSERT_EQ(mdhd.size(), 32u);
    EXPECT_EQ(ce::get_be16(mdhd.data() + 28), c.trak == 0 ? 0x15C7 : 0);
    EXPECT_EQ(ce::get_be16(mdhd.data() + 30), 0x55C4);
  }
  // Text tkhd: layer -1, translation (left, top), box size; sound: volume 1.0.
  const Bytes textTkhd = Find(f, "moov/trak[0]/tkhd").Of(f);
  // Offsets within a version 0 tkhd: layer at 40, volume at 44, matrix from 48, width at 84 and
  // height at 88. Position and size are 16.16 fixed point, hence the shifts; the width is 170 - 10
  // and the height 60 - 20.
  EXPECT_EQ(ce::get_be16(textTkhd.data() + 40), 0xFFFF);
  EXPECT_EQ(Be32(textTkhd, 72), 10u << 16);
  EXPECT_EQ(Be32(textTkhd, 76), 20u << 16);
  EXPECT_EQ(Be32(textTkhd, 84), 160u << 16);
  EXPECT_EQ(Be32(textTkhd, 88), 40u << 16);
  const Bytes soundTkhd = Find(f, "moov/trak[1]/tkhd").Of(f);
  EXPECT_EQ(Be32(soundTkhd, 44), 0x01000000u);
  // Flags 7: track enabled, used in the movie and used in the preview.
  EXPECT_EQ(Be32(soundTkhd, 8), 7u);
  // moov = 8 + mvhd + udta + the tracks.
  uint32_t sum = 8 + 108 + 55;
  for (int i = 0; i < 3; ++i) sum += Find(f, "moov/trak[" + std::to_string(i) + "]").size;
  EXPECT_EQ(moov.size, sum);
  // mdat size at 24 = file - 24 - moov.
  EXPECT_EQ(Be32(f, 24), f.size() - 24 - moov.size);
}

TEST_F(Mp4Boxes, SampleEntriesAreExact) {
  struct Case {
    const char* legend;
    Setup setup;
    const char* path;
    const char* bytes;  // whole stsd, or the box at path
  };
  Setup amr;
  amr.audioCodec = F("amrn");
  Setup aacPlain;
  aacPlain.audioCodec = F("aac ");
  aacPlain.sampleRate = 44100;
  aacPlain.channels = 2;
  // Copied after the rate and channels are set, so the two AAC cases differ in nothing but the
  // configuration. Given 5 bytes instead of the 2 derived ones, each enclosing descriptor length
  // grows by 3: 0x19 to 0x1C and 0x11 to 0x14.
  Setup aacGiven = aacPlain;
  aacGiven.audioConfig = Hex("1190 5600 E5");
  Setup h263;
  h263.videoCodec = F("263 ");
  Setup mp4v;
  mp4v.videoCodec = F("m4vs");
  // Sizes nest, so a change in one box shows in every box around it. For AMR, damr is 17 bytes,
  // the entry 36 + 17 = 53 (0x35) and stsd 16 + 53 = 69 (0x45). In the derived AAC configuration,
  // 12 10 packs object type 2, rate index 4 for 44100 Hz and two channels.
  const Case cases[] = {
      {"AMR-NB: one channel, 16 bits, 8000 Hz, damr of ten frames per sample", amr,
       "moov/trak/mdia/minf/stbl/stsd",
       "00 00 00 45 73 74 73 64 00 00 00 00 00 00 00 01 00 00 00 35 73 61 6D 72 00 00 00 00 00 "
       "00 00 01 00 00 00 00 00 00 00 00 00 01 00 10 00 00 00 00 1F 40 00 00 00 00 00 11 64 61 "
       "6D 72 51 56 45 4B 00 00 80 00 0A"},
      {"AAC without configuration: AudioSpecificConfig made from rate and channels", aacPlain,
       "moov/trak/mdia/minf/stbl/stsd",
       "00 00 00 5B 73 74 73 64 00 00 00 00 00 00 00 01 00 00 00 4B 6D 70 34 61 00 00 00 00 00 "
       "00 00 01 00 00 00 00 00 00 00 00 00 02 00 10 00 00 00 00 AC 44 00 00 00 00 00 27 65 73 "
       "64 73 00 00 00 00 03 19 00 02 00 04 11 40 15 14 00 00 00 00 F3 B8 00 00 E8 2F 05 02 12 "
       "10 06 01 02"},
      {"AAC with a 5-byte configuration: ES length 28, decoder configuration 20", aacGiven,
       "moov/trak/mdia/minf/stbl/stsd/mp4a",
       "00 00 00 4E 6D 70 34 61 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 02 00 10 00 "
       "00 00 00 AC 44 00 00 00 00 00 2A 65 73 64 73 00 00 00 00 03 1C 00 02 00 04 14 40 15 14 "
       "00 00 00 00 F3 B8 00 00 E8 2F 05 05 11 90 56 00 E5 06 01 02"},
      {"H.263 176x144: s263 with d263 level 10 profile 0", h263, "moov/trak/mdia/minf/stbl/stsd",
       "00 00 00 75 73 74 73 64 00 00 00 00 00 00 00 01 00 00 00 65 73 32 36 33 00 00 00 00 00 "
       "00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 B0 00 90 00 48 00 00 00 48 "
       "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
       "00 00 00 00 00 00 00 00 00 00 00 00 18 FF FF 00 00 00 0F 64 32 36 33 51 56 45 4B 00 0A "
       "00"},
      {"MPEG-4 Visual: the 27 header bytes before the first VOP become the configuration", mp4v,
       "moov/trak/mdia/minf/stbl/stsd/mp4v/esds",
       "00 00 00 40 65 73 64 73 00 00 00 00 03 32 00 00 00 04 2A 20 11 00 05 D3 00 00 5A 00 00 "
       "00 5A 00 05 1B 00 00 01 B0 03 00 00 01 B5 09 00 00 01 00 00 00 01 20 00 C4 88 BA 98 00 "
       "00 00 00 06 01 02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The frames must suit the codec, since the MPEG-4 configuration is taken from them. Sound
    // cases get an empty list because they have no video track to write to.
    const Bytes f = Make(c.setup, c.setup.videoCodec == F("263 ")   ? H263Frames()
                                  : c.setup.videoCodec == F("m4vs") ? Mpeg4Frames()
                                                                    : std::vector<Bytes>{});
    const Box b = Find(f, c.path);
    ASSERT_TRUE(b.found);
    EXPECT_EQ(ToHex(b.Of(f)), c.bytes);
  }
}

TEST_F(Mp4Boxes, OtherSoundEntriesSizesAndTypes) {
  struct Case {
    uint32_t codec;
    const char* entry;  // as written
    // The stsd size is 16 + 36 + child, where 36 is the fixed part of a sound entry: 16 + 36 + 44
    // = 96. A child of 0 means that the entry ends there.
    uint32_t stsd, child;
    // Covers the esds header, the first tag and its length, which may take several bytes of seven
    // bits each. 81 3B is 128 + 59 = 187, and 12 + 1 + 2 + 187 gives the 202 of that row; 80 80 80
    // 1B is 27, and 12 + 1 + 4 + 27 gives 44.
    const char* childStart;
  } cases[] = {{F("mp3 "), "mp4a", 96, 44, "00 00 00 2C 65 73 64 73 00 00 00 00 03 80 80 80 1B"},
               {F("qcp "), "mp4a", 254, 202, "00 00 00 CA 65 73 64 73 00 00 00 00 03 81 3B"},
               {F("evrc"), "sevc", 52, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Setup s;
    s.audioCodec = c.codec;
    const Bytes f = Make(s, {});
    const Box stsd = Find(f, "moov/trak/mdia/minf/stbl/stsd");
    EXPECT_EQ(stsd.size, c.stsd);
    // Skips the box header, version and flags, and the entry count, 16 bytes in all, to reach the
    // entries.
    const auto entries = Children(f, stsd.at + 16, stsd.at + stsd.size);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, c.entry);
    if (!c.child) continue;
    const Bytes child(f.begin() + ptrdiff_t(entries[0].at + 36),
                      f.begin() + ptrdiff_t(stsd.at + stsd.size));
    ASSERT_EQ(child.size(), c.child);
    EXPECT_EQ(ToHex(Bytes(child.begin(), child.begin() + ptrdiff_t(Hex(c.childStart).size()))),
              c.childStart);
  }
}

TEST_F(Mp4Boxes, Mpeg4FirstFrameHeadersLeaveTheFirstSample) {
  Setup s;
  s.videoCodec = F("m4vs");
  const auto frames = Mpeg4Frames();
  const Bytes f = Make(s, frames);
  const Box stsz = Find(f, "moov/trak/mdia/minf/stbl/stsz");
  const Box stco = Find(f, "moov/trak/mdia/minf/stbl/stco");
  // The first sample starts at the VOP, right after the mdat header.
  EXPECT_EQ(Be32(f, stsz.at + 20), frames[0].size() - 27);
  EXPECT_EQ(Be32(f, stco.at + 16), 32u);
  EXPECT_EQ(Be32(f, 32), 0x000001B6u);
}

TEST_F(Mp4Boxes, Mpeg4VideoObjectWithoutSequenceHeadersGetsThemInFront) {
  Setup s;
  s.videoCodec = F("m4vs");
  Bytes first = Hex("00000100 00000120 0086C400 67 0C 28 10 52 00");
  // The hex is 18 bytes of headers; the 22 bytes of 0x5A after them are picture data and must stay
  // in the sample.
  first.resize(40, 0x5A);
  const Bytes f = Make(s, {first});
  const Bytes esds = Find(f, "moov/trak/mdia/minf/stbl/stsd/mp4v/esds").Of(f);
  // The configuration is 28 bytes, 10 put in front and 18 from the frame: 12 + 2 + 3 + 2 + 13 + 2
  // + 28 + 3 = 65. It starts at 34, so the frame's own video object start code follows at 44.
  ASSERT_EQ(esds.size(), 65u);
  EXPECT_EQ(ToHex(Bytes(esds.begin() + 34, esds.begin() + 44)), "00 00 01 B0 03 00 00 01 B5 09");
  EXPECT_EQ(ToHex(Bytes(esds.begin() + 44, esds.begin() + 48)), "00 00 01 00");
  // 18 bytes went into the configuration.
  EXPECT_EQ(Be32(f, Find(f, "moov/trak/mdia/minf/stbl/stsz").at + 12), 22u);
}

// Found while building the writer: a first frame that starts with a video
// object start code but is shorter than the 28 bytes taken for the
// configuration was read past its end.
TEST_F(Mp4Boxes, ShortMpeg4FirstFrameIsTakenAsNoConfiguration) {
  Setup s;
  s.videoCodec = F("m4vs");
  const Bytes first = Hex("00000100 00000120 0086");
  const Bytes f = Make(s, {first});
  const Bytes esds = Find(f, "moov/trak/mdia/minf/stbl/stsd/mp4v/esds").Of(f);
  // 05 00 is the decoder information with length 0, followed directly by the closing 06 01 02. All
  // 10 bytes of the frame stay in the sample, as the next two checks show.
  EXPECT_EQ(ToHex(Bytes(esds.end() - 5, esds.end())), "05 00 06 01 02");
  EXPECT_EQ(Be32(f, Find(f, "moov/trak/mdia/minf/stbl/stsz").at + 12), first.size());
  EXPECT_EQ(Bytes(f.begin() + 32, f.begin() + 32 + ptrdiff_t(first.size())), first);
}

TEST_F(Mp4Boxes, Mpeg4FirstFrameWithoutVopIsRefused) {
  Setup s;
  s.videoCodec = F("m4vs");
  int32_t rc = 0;
  // Has sequence headers and a video object layer, but no 000001B6 to mark where the configuration
  // would end.
  Make(s, {Hex("000001B003 000001B509 00000120 11223344")}, &rc);
  EXPECT_EQ(rc, kMp4BadData);
  // Make sets rc anew on each call, so it can be used again. Here the VOP start code is at offset
  // 1.
  Make(s, {Hex("00 000001B6 1122334455")}, &rc);  // VOP before offset 4
  EXPECT_EQ(rc, kMp4BadData);
}

// Found while building the writer: a configuration past 104 bytes
// overflowed the one-byte descriptor lengths.
TEST_F(Mp4Boxes, LongDecoderConfigurationUsesMultiByteLengths) {
  Setup s;
  s.audioCodec = F("aac ");
  s.sampleRate = 44100;
  s.audioConfig = Bytes(150, 0x11);
  const Bytes f = Make(s, {});
  const Bytes esds = Find(f, "moov/trak/mdia/minf/stbl/stsd/mp4a/esds").Of(f);
  // ES 3+(1+4+(13+1+4+150))+3 = 179, decoder configuration 168, info 150.
  ASSERT_EQ(esds.size(), 12u + 1 + 4 + 179);
  // Each length byte carries seven bits, and its top bit says that another follows: 80 80 81 33 is
  // 128 + 51 = 179. In the same way 81 28 is 168 and 81 16 is 150. The tags are at 12, at 12 + 5 +
  // 3 = 20 and at 20 + 5 + 13 = 38.
  EXPECT_EQ(ToHex(Bytes(esds.begin() + 12, esds.begin() + 17)), "03 80 80 81 33");
  EXPECT_EQ(ToHex(Bytes(esds.begin() + 20, esds.begin() + 25)), "04 80 80 81 28");
  EXPECT_EQ(ToHex(Bytes(esds.begin() + 38, esds.begin() + 43)), "05 80 80 81 16");
  EXPECT_EQ(ToHex(Bytes(esds.end() - 3, esds.end())), "06 01 02");
  EXPECT_EQ(Find(f, "moov/trak/mdia/minf/stbl/stsd").size, 16u + 36 + esds.size());
}

TEST_F(Mp4Boxes, AvcParameterSetsAndLengthPrefixedSamples) {
  Setup s;
  s.videoCodec = F("264 ");
  // Parameter sets go in with start codes and come out in avcC with 16-bit lengths: 10 bytes for
  // the sequence set, 4 for the picture set. Bytes 42 E0 0A of the sequence set are repeated at
  // the front, FF announces four-byte sample lengths and E1 one sequence set.
  s.videoConfig = Hex("00000001 67 42E00A 112233445566 00000001 68 CE3880");
  const Bytes nal1 = Hex("00000001 65 8888 8888");
  // A three-byte start code, so that both forms are covered; either is replaced by a four-byte
  // length in the sample.
  const Bytes nal2 = Hex("000001 41 9999");
  // The video list is empty because the samples need time stamps of their own, which the writes in
  // the callback supply.
  const Bytes f = Make(s, {}, nullptr, [&](Mp4Mux* m) {
    ASSERT_EQ(Mp4MuxWriteVideo(m, nal1.data(), int32_t(nal1.size()), 0, 0), 0);
    // Same time stamp: appended to the same sample.
    ASSERT_EQ(Mp4MuxWriteVideo(m, nal2.data(), int32_t(nal2.size()), 0, 0), 0);
    ASSERT_EQ(Mp4MuxWriteVideo(m, nal2.data(), int32_t(nal2.size()), 1, 40), 0);
  });
  EXPECT_EQ(ToHex(Find(f, "moov/trak/mdia/minf/stbl/stsd/avc1/avcC").Of(f)),
            "00 00 00 21 61 76 63 43 01 42 E0 0A FF E1 00 0A 67 42 E0 0A 11 22 33 44 55 66 01 00 "
            "04 68 CE 38 80");
  // The first sample is 4 + 5 + 4 + 3 = 16 bytes, two units in one; the last five bytes compared
  // already belong to the second sample, of 4 + 3 = 7.
  EXPECT_EQ(ToHex(Bytes(f.begin() + 32, f.begin() + 32 + 21)),
            "00 00 00 05 65 88 88 88 88 00 00 00 03 41 99 99 00 00 00 03 41");
  const Bytes stsz = Find(f, "moov/trak/mdia/minf/stbl/stsz").Of(f);
  EXPECT_EQ(ToHex(Bytes(stsz.begin() + 12, stsz.end())),
            "00 00 00 00 00 00 00 02 00 00 00 10 00 00 00 07");
}

// Found while building the writer: more than 31 sequence parameter sets
// overflowed the five-bit count of avcC.
TEST_F(Mp4Boxes, AvcConfigurationWithMoreThan31SequenceSetsIsRefused) {
  Setup s;
  s.videoCodec = F("264 ");
  // 32 is the first count that five bits cannot hold: 0xE0 | 32 is again 0xE0, which a reader
  // would take as no sequence sets at all.
  for (int i = 0; i < 32; ++i) {
    const Bytes sps = Hex("00000001 67 42E00A");
    s.videoConfig.insert(s.videoConfig.end(), sps.begin(), sps.end());
  }
  const Bytes nal = Hex("00000001 65 8888");
  int32_t rc = 0;
  Make(s, {nal}, &rc);
  EXPECT_EQ(rc, kMp4BadData);
}

TEST_F(Mp4Boxes, TrackWithoutSamplesIsLeftOut) {
  Setup s;
  s.videoCodec = F("263 ");
  s.audioCodec = F("amrn");
  // The video track is declared but gets no frame, so just the sound track may appear in moov.
  const Bytes f = Make(s, {});  // sound only
  const Box moov = Find(f, "moov");
  EXPECT_EQ(Types(Children(f, moov.at + 8, moov.at + moov.size)),
            (std::vector<std::string>{"mvhd", "udta", "trak"}));
  // With video present the movie time scale was 1000; with sound alone it follows the sound track.
  EXPECT_EQ(Be32(f, Find(f, "moov/mvhd").at + 20), 8000u);  // the sample rate
  EXPECT_EQ(moov.size, 8u + 108 + 55 + Find(f, "moov/trak").size);
}

TEST_F(Mp4Boxes, CloseWithoutSamplesLeavesAnEmptyFile) {
  Mp4Mux* m = nullptr;
  ASSERT_EQ(Mp4MuxCreate(u"\\empty.3gp", &m), 0);
  // Nothing was written, so not even ftyp or an mdat header may be in the file, yet the close
  // counts as a success.
  EXPECT_EQ(Mp4MuxClose(m), 0);
  EXPECT_TRUE(fs::exists(Host("empty.3gp")));
  EXPECT_EQ(fs::file_size(Host("empty.3gp")), 0u);
}

TEST_F(Mp4Boxes, ArgumentErrors) {
  // Starts as a non-null value so that the check below proves that a failed create sets the
  // pointer to null.
  Mp4Mux* m = reinterpret_cast<Mp4Mux*>(1);
  EXPECT_EQ(Mp4MuxCreate(u"\\a.mp4", nullptr), kMp4BadArg);
  EXPECT_EQ(Mp4MuxCreate(nullptr, &m), kMp4NoFile);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(Mp4MuxCreate(u"\\no\\such\\folder\\a.mp4", &m), kMp4NoFile);
  ASSERT_EQ(Mp4MuxCreate(u"\\a.mp4", &m), 0);
  const uint32_t v = 7;
  EXPECT_EQ(Mp4MuxSetParam(m, 99, &v), kMp4UnknownParam);
  EXPECT_EQ(Mp4MuxSetParam(m, kMp4ParamAmrMsPerSample, nullptr), kMp4BadArg);
  // 340 ms is 17 frames and is refused, not cut down. 19 rounds down to a multiple of 20, which
  // leaves no frame at all.
  const uint32_t tooLong = 340, zero = 19;
  EXPECT_EQ(Mp4MuxSetParam(m, kMp4ParamAmrMsPerSample, &tooLong), kMp4BadArg);
  EXPECT_EQ(Mp4MuxSetParam(m, kMp4ParamAmrMsPerSample, &zero), kMp4BadArg);
  EXPECT_EQ(Mp4MuxSetContainerInfo(m, nullptr), kMp4BadArg);
  const uint8_t b = 0;
  // The argument check goes ahead of the track check: this writer has no video track, and the
  // valid call below gets kMp4NoFile.
  EXPECT_EQ(Mp4MuxWriteVideo(m, nullptr, 1, 0, 0), kMp4BadArg);
  EXPECT_EQ(Mp4MuxWriteAudio(m, &b, 1, 0), kMp4BadArg);
  // No track of the kind asked for.
  EXPECT_EQ(Mp4MuxWriteVideo(m, &b, 1, 0, 0), kMp4NoFile);
  EXPECT_EQ(Mp4MuxClose(m), 0);
  EXPECT_EQ(Mp4MuxClose(nullptr), kMp4BadArg);
}

TEST_F(Mp4Boxes, Mpeg4ConfigurationGivenAsParameter) {
  Setup s;
  s.videoCodec = F("m4vs");
  s.videoConfig = Hex("000001B0 03 000001B5 09");
  const Bytes vop = Hex("000001B6 1000 5555");
  const Bytes f = Make(s, {vop});
  const Bytes esds = Find(f, "moov/trak/mdia/minf/stbl/stsd/mp4v/esds").Of(f);
  // With the 10-byte configuration the lengths are 13 + 2 + 10 = 25 (0x19) and 3 + 2 + 25 + 3 = 33
  // (0x21). The configuration's own tag is at 32.
  ASSERT_EQ(esds.size(), 37u + 10);
  EXPECT_EQ(ToHex(Bytes(esds.begin() + 12, esds.begin() + 20)), "03 21 00 00 00 04 19 20");
  EXPECT_EQ(ToHex(Bytes(esds.begin() + 32, esds.begin() + 44)),
            "05 0A 00 00 01 B0 03 00 00 01 B5 09");
  // The first sample is written whole.
  EXPECT_EQ(Bytes(f.begin() + 32, f.begin() + 32 + ptrdiff_t(vop.size())), vop);
}

// Found while building the writer: a clip of one video frame and no sound
// had no step to repeat, so its last time-to-sample run had a delta of 0
// and the close failed with 257, leaving no moov.
TEST_F(Mp4Boxes, OneFrameClipLastsOneFramePeriod) {
  Setup s;
  s.videoCodec = F("263 ");
  // Runs after Make's own video info and passes a whole new struct, so codec and size have to be
  // given again beside the frame rate.
  const Bytes f = Make(s, {H263Frames()[0]}, nullptr, [](Mp4Mux* m) {
    Mp4VideoInfo v{};
    v.codec = F("263 ");
    v.width = 176;
    v.height = 144;
    v.frameRate = 15;
    Mp4MuxSetVideoInfo(m, &v);
  });
  const Box stts = Find(f, "moov/trak/mdia/minf/stbl/stts");
  ASSERT_TRUE(stts.found);
  EXPECT_EQ(Be32(f, stts.at + 16), 1u);
  // 1000 / 15 cut down to whole milliseconds.
  EXPECT_EQ(Be32(f, stts.at + 20), 66u);
}

TEST_F(Mp4Boxes, ShortWriteAtCloseIsReported) {
  Mp4Mux* m = nullptr;
  ASSERT_EQ(Mp4MuxCreate(u"\\short.3gp", &m), 0);
  Mp4ContainerInfo c{};
  c.hasSound = 1;
  Mp4MuxSetContainerInfo(m, &c);
  Mp4AudioInfo a{};
  a.codec = F("evrc");
  a.sampleRate = 8000;
  Mp4MuxSetAudioInfo(m, &a);
  const Bytes au(50, 1);
  // This write has to succeed before the failure is switched on, so that the error can come from
  // nowhere but the close.
  ASSERT_EQ(Mp4MuxWriteAudio(m, au.data(), 50, 20), 0);
  ce::fail_file_writes_from(1);  // the stream's flush at close fails
  EXPECT_EQ(Mp4MuxClose(m), kMp4ShortWrite);
}

TEST_F(Mp4Boxes, TimesAndFixedLastFrame) {
  Setup s;
  s.videoCodec = F("263 ");
  const Bytes f = Make(s, H263Frames(), nullptr, [](Mp4Mux* m) {
    // Both times have the top bit set and differ in the low byte, so sign trouble or swapped
    // creation and modification times would show. They must come out alike in all three headers,
    // at 12 and 16.
    const uint32_t times[2] = {0xC0000000, 0xC0000010}, last = 500, buffer = 100;
    ASSERT_EQ(Mp4MuxSetParam(m, kMp4ParamTimes, times), 0);
    ASSERT_EQ(Mp4MuxSetParam(m, kMp4ParamLastFrameMs, &last), 0);
    ASSERT_EQ(Mp4MuxSetParam(m, kMp4ParamBufferSize, &buffer), 0);  // a small write buffer
  });
  for (const char* box : {"moov/mvhd", "moov/trak/tkhd", "moov/trak/mdia/mdhd"}) {
    SCOPED_TRACE(box);
    const Box b = Find(f, box);
    EXPECT_EQ(Be32(f, b.at + 12), 0xC0000000u);
    EXPECT_EQ(Be32(f, b.at + 16), 0xC0000010u);
  }
  // The last frame starts at 80 ms and lasts the set 500, so the movie lasts 580.
  EXPECT_EQ(Be32(f, Find(f, "moov/mvhd").at + 24), 80u + 500);
  // The last frame lasts the fixed 500 ms: runs {2, 40}, {1, 500}.
  const Box stts = Find(f, "moov/trak/mdia/minf/stbl/stts");
  // Two runs: count and step of the first at 16 and 20, of the second at 24 and 28.
  EXPECT_EQ(Be32(f, stts.at + 12), 2u);
  EXPECT_EQ(Be32(f, stts.at + 28), 500u);
}

TEST_F(Mp4Boxes, UnknownCodecGivesNoSampleEntry) {
  Setup s;
  s.videoCodec = F("vp8 ");
  int32_t rc = 0;
  // The refusal may come from the write or from the close; rc carries whichever comes first.
  Make(s, {Hex("00112233")}, &rc);
  EXPECT_EQ(rc, kMp4Unsupported);
}

}  // namespace
