// The frame encoder against opencore's Encoder_Interface_Encode frame by
// frame, the DTX sequence, the DTX levels and the homing frame.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "voxcap/amrenc.h"
#include "voxcap/amrparam.h"

namespace {

using Pcm = std::vector<int16_t>;
using Frame = std::vector<uint8_t>;

Pcm Silence(int frames) { return Pcm(size_t(160 * frames), 0); }

Pcm Sine(int frames, double hz, double amplitude) {
  Pcm p(size_t(160 * frames));
  for (size_t i = 0; i < p.size(); ++i)
    p[i] = int16_t(amplitude * std::sin(2 * M_PI * hz * double(i) / 8000.0));
  return p;
}

Pcm Chirp(int frames) {
  Pcm p(size_t(160 * frames));
  for (size_t i = 0; i < p.size(); ++i) {
    const double t = double(i) / 8000.0;
    p[i] = int16_t(9000 * std::sin(2 * M_PI * (200 * t + 800 * t * t)));
  }
  return p;
}

Pcm Cat(std::initializer_list<Pcm> parts) {
  Pcm out;
  for (const Pcm& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Pcm Homing() { return Pcm(160, 8); }

bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// espeak-ng speech, resampled by sox to 8 kHz 16-bit mono.
Pcm Speech() {
  std::string dir = (std::filesystem::temp_directory_path() / "amr_XXXXXX").string();
  if (!mkdtemp(dir.data())) return {};
  const std::string wav = dir + "/s.wav", raw = dir + "/s.raw";
  const std::string cmd = "espeak-ng -w " + wav +
                          " 'The trail turns north at the old bridge, then climbs to the ridge.'"
                          " >/dev/null 2>&1 && sox " +
                          wav + " -r 8000 -c 1 -b 16 -e signed-integer -t raw " + raw +
                          " >/dev/null 2>&1";
  Pcm p;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    p.resize(bytes.size() / 2);
    for (size_t i = 0; i < p.size(); ++i)
      p[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) |
                     uint16_t(uint8_t(bytes[2 * i + 1]))
                         << 8);  // byteorder-ok: sox writes little-endian raw
    p.resize(p.size() / 160 * 160);
  }
  std::filesystem::remove_all(dir);
  return p;
}

// The reference: opencore's interface, with the converter's homing rule
// (reset after a homing frame).
std::vector<Frame> Reference(const Pcm& pcm, int mode, int dtx) {
  std::vector<Frame> out;
  void* s = Encoder_Interface_init(dtx);
  for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
    uint8_t buf[32];
    int16_t speech[160];  // opencore works on its input in place
    std::copy(pcm.begin() + std::ptrdiff_t(at), pcm.begin() + std::ptrdiff_t(at + 160), speech);
    const int n = Encoder_Interface_Encode(s, Mode(mode), speech, buf, 0);
    out.emplace_back(buf, buf + n);
    if (AmrIsHomingFrame(pcm.data() + at)) {
      Encoder_Interface_exit(s);
      s = Encoder_Interface_init(dtx);
    }
  }
  Encoder_Interface_exit(s);
  return out;
}

struct Coded {
  std::vector<Frame> frames;
  std::vector<int> used;
};

// The converter's order: test for the homing frame, encode, reset after it.
Coded Encode(AmrEncState* e, const Pcm& pcm, int mode) {
  Coded r;
  for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
    uint8_t buf[32];
    uint8_t used = 99;
    const bool homing = AmrIsHomingFrame(pcm.data() + at);
    const int n = AmrEncEncodeFrame(e, mode, pcm.data() + at, buf, &used);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 32);
    r.frames.emplace_back(buf, buf + n);
    r.used.push_back(used);
    if (homing) AmrEncReset(e);
  }
  return r;
}

Coded EncodeNew(const Pcm& pcm, int mode, int dtx) {
  AmrEncState* e = nullptr;
  EXPECT_EQ(AmrEncCreate(&e, dtx, "encoder"), 0);
  Coded r = Encode(e, pcm, mode);
  AmrEncDestroy(&e);
  EXPECT_EQ(e, nullptr);
  return r;
}

TEST(AmrEncoder, EqualsOpencoreInEveryModeAndSignal) {
  std::vector<std::pair<std::string, Pcm>> signals = {
      {"silence", Silence(30)},
      {"sine", Sine(40, 440, 8000)},
      {"chirp", Chirp(40)},
      {"homing", Cat({Sine(10, 300, 6000), Homing(), Sine(10, 700, 6000), Homing(), Silence(5)})},
      {"speech-then-silence", Cat({Chirp(20), Silence(40), Sine(10, 500, 5000), Silence(30)})},
  };
  if (HaveTool("espeak-ng") && HaveTool("sox")) {
    Pcm speech = Speech();
    ASSERT_GT(speech.size(), 160u * 50);
    signals.push_back({"espeak-ng", speech});
  } else {
    std::printf("espeak-ng speech left out: needs espeak-ng and sox\n");
  }
  static const int kBytes[8] = {13, 14, 16, 18, 20, 21, 27, 32};
  for (const auto& [name, pcm] : signals)
    for (int dtx = 0; dtx < 2; ++dtx)
      for (int mode = 0; mode < 8; ++mode) {
        const std::vector<Frame> ref = Reference(pcm, mode, dtx);
        const Coded got = EncodeNew(pcm, mode, dtx);
        ASSERT_EQ(got.frames.size(), ref.size());
        for (size_t i = 0; i < ref.size(); ++i) {
          ASSERT_EQ(got.frames[i], ref[i])
              << name << " mode " << mode << " dtx " << dtx << " frame " << i;
          if (!dtx) {
            EXPECT_EQ(got.used[i], mode);
            EXPECT_EQ(int(got.frames[i].size()), kBytes[mode]);
            EXPECT_EQ(got.frames[i][0], uint8_t(mode << 3 | 4));
          }
        }
      }
}

// After speech, once the hangover has run out: SID_FIRST, two NO_DATA,
// SID_UPDATE, then NO_DATA with a SID_UPDATE every eighth frame. The SID
// frame carries the requested mode.
TEST(AmrEncoder, DtxSequence) {
  const Pcm pcm = Cat({Chirp(30), Silence(40)});
  const Coded r = EncodeNew(pcm, 5, 1);
  size_t first = 0;
  for (size_t i = 30; i < r.frames.size(); ++i)
    if (r.used[i] == kAmrModeSid) {
      first = i;
      break;
    }
  ASSERT_GT(first, 30u);
  EXPECT_LE(first, 30u + 8);  // the standard hangover
  auto isSid = [&](size_t i, int sti) {
    const Frame& f = r.frames[i];
    return f.size() == 6 && f[0] == (8 << 3 | 4) && ((f[5] >> 4) & 1) == sti &&
           ((f[5] >> 1) & 7) == 5;
  };
  auto isNoData = [&](size_t i) { return r.frames[i] == Frame{0x7C}; };
  EXPECT_TRUE(isSid(first, 0));
  EXPECT_TRUE(isNoData(first + 1));
  EXPECT_TRUE(isNoData(first + 2));
  EXPECT_TRUE(isSid(first + 3, 1));
  for (size_t i = first + 4; i < r.frames.size(); ++i) {
    if ((i - (first + 3)) % 8 == 0)
      EXPECT_TRUE(isSid(i, 1)) << i;
    else
      EXPECT_TRUE(isNoData(i)) << i;
    EXPECT_EQ(r.used[i], kAmrModeSid);
  }
}

TEST(AmrEncoder, DtxLevels) {
  const Pcm pcm = Cat({Chirp(20), Silence(40), Sine(20, 400, 7000)});
  // Level 0: never silence, exactly a coder without DTX.
  {
    AmrEncState* e = nullptr;
    ASSERT_EQ(AmrEncCreate(&e, 1), 0);
    AmrConverter c{e};
    const int32_t zero = 0;
    ASSERT_EQ(AmrEncSetParam(&c, AmrParamDtxLevel, &zero), 0);
    const Coded r = Encode(e, pcm, 7);
    const std::vector<Frame> ref = Reference(pcm, 7, 0);
    ASSERT_EQ(r.frames, ref);
    for (int u : r.used) EXPECT_EQ(u, 7);
    AmrEncDestroy(&e);
  }
  // Level 100: every frame from the call on is NO_DATA; back at 50 the
  // coder goes on with the history it kept, as the standard encoder does.
  {
    AmrEncState* e = nullptr;
    ASSERT_EQ(AmrEncCreate(&e, 1), 0);
    AmrConverter c{e};
    const int32_t hundred = 100, fifty = 50;
    const Pcm head = Chirp(10);
    Coded a = Encode(e, head, 4);
    ASSERT_EQ(AmrEncSetParam(&c, AmrParamDtxLevel, &hundred), 0);
    Coded b = Encode(e, pcm, 4);
    for (const Frame& f : b.frames) EXPECT_EQ(f, Frame{0x7C});
    for (int u : b.used) EXPECT_EQ(u, kAmrModeSid);
    ASSERT_EQ(AmrEncSetParam(&c, AmrParamDtxLevel, &fifty), 0);
    EXPECT_EQ(AmrEncSilenceThreshold(e), 14999);
    EXPECT_EQ(AmrEncSidFrames(e), 1);
    const Pcm tail = Sine(20, 300, 6000);
    Coded t = Encode(e, tail, 4);
    const std::vector<Frame> ref = Reference(Cat({head, pcm, tail}), 4, 1);
    for (size_t i = 0; i < t.frames.size(); ++i)
      EXPECT_EQ(t.frames[i], ref[head.size() / 160 + pcm.size() / 160 + i]) << i;
    AmrEncDestroy(&e);
  }
  // Other levels are stored; the values of the formula.
  {
    AmrEncState* e = nullptr;
    ASSERT_EQ(AmrEncCreate(&e, 1), 0);
    AmrConverter c{e};
    const struct {
      int32_t level, threshold;
    } rows[] = {{1, 2084}, {49, 14424}, {51, 16188}, {99, 79536431}, {-5, 0}, {250, INT32_MAX}};
    for (const auto& row : rows) {
      ASSERT_EQ(AmrEncSetParam(&c, AmrParamDtxLevel, &row.level), 0);
      EXPECT_EQ(AmrEncSilenceThreshold(e), row.threshold) << row.level;
    }
    const int32_t v = 50;
    EXPECT_EQ(AmrEncSetParam(&c, 15, &v), kAmrParamRefused);
    EXPECT_EQ(AmrEncSetParam(&c, AmrParamDtxLevel, nullptr), kAmrParamRefused);
    EXPECT_EQ(AmrEncSetParam(nullptr, AmrParamDtxLevel, &v), kAmrParamRefused);
    AmrEncDestroy(&e);
  }
  // Levels other than 0, 50 and 100 send no SID frames; a frame at most
  // as loud as the level's threshold is NO_DATA from the first one on,
  // louder speech is coded as the standard encoder codes it. A 440 Hz tone
  // of amplitude a has a detector power of about 40 a^2.
  {
    const struct {
      int32_t level;
      double quiet;  // below the level's threshold
    } rows[] = {{25, 6}, {75, 35}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.level);
      AmrEncState* e = nullptr;
      ASSERT_EQ(AmrEncCreate(&e, 1), 0);
      AmrConverter c{e};
      ASSERT_EQ(AmrEncSetParam(&c, AmrParamDtxLevel, &row.level), 0);
      EXPECT_EQ(AmrEncSidFrames(e), 0);
      const Pcm quiet = Sine(12, 440, row.quiet);
      const Pcm loud = Chirp(20);
      const Coded r = Encode(e, Cat({quiet, loud, Silence(40)}), 7);
      for (size_t i = 0; i < 12; ++i) EXPECT_EQ(r.frames[i], Frame{0x7C}) << i;
      const std::vector<Frame> ref = Reference(Cat({quiet, loud}), 7, 1);
      for (size_t i = 14; i < 32; ++i) EXPECT_EQ(r.frames[i], ref[i]) << i;
      size_t noData = 0;
      for (size_t i = 32; i < r.frames.size(); ++i) {
        EXPECT_NE(r.frames[i].size(), 6u) << "no SID frame at " << i;
        noData += r.frames[i] == Frame{0x7C};
      }
      EXPECT_GE(noData, 40u - 8u) << "the silence after the hangover";
      AmrEncDestroy(&e);
    }
    // The standard detector codes the same quiet tone as speech first, and
    // so does level 75 a tone just above its threshold (109103).
    const Coded standard = EncodeNew(Sine(12, 440, 35), 7, 1);
    EXPECT_NE(standard.frames[0], Frame{0x7C});
    AmrEncState* e = nullptr;
    ASSERT_EQ(AmrEncCreate(&e, 1), 0);
    AmrConverter c{e};
    const int32_t level = 75;
    ASSERT_EQ(AmrEncSetParam(&c, AmrParamDtxLevel, &level), 0);
    const Pcm above = Sine(4, 440, 70);
    EXPECT_EQ(Encode(e, above, 7).frames, Reference(above, 7, 1));
    AmrEncDestroy(&e);
  }
  // Without DTX: refused, the output unchanged.
  {
    AmrEncState* e = nullptr;
    ASSERT_EQ(AmrEncCreate(&e, 0), 0);
    AmrConverter c{e};
    const int32_t hundred = 100;
    EXPECT_EQ(AmrEncSetParam(&c, AmrParamDtxLevel, &hundred), kAmrParamRefused);
    EXPECT_EQ(Encode(e, pcm, 2).frames, Reference(pcm, 2, 0));
    AmrEncDestroy(&e);
  }
}

TEST(AmrEncoder, HomingFrameResetsAndInputStaysUnchanged) {
  EXPECT_EQ(AmrIsHomingFrame(Homing().data()), 1);
  Pcm almost = Homing();
  almost[159] = 9;
  EXPECT_EQ(AmrIsHomingFrame(almost.data()), 0);
  const Pcm tone = Sine(3, 350, 5000);
  const Coded fresh = EncodeNew(tone, 6, 1);
  const Coded after = EncodeNew(Cat({Chirp(5), Homing(), tone}), 6, 1);
  for (size_t i = 0; i < fresh.frames.size(); ++i) EXPECT_EQ(after.frames[6 + i], fresh.frames[i]);
  AmrEncState* e = nullptr;
  ASSERT_EQ(AmrEncCreate(&e, 1), 0);
  Pcm in = Sine(1, 1000, 20000);
  const Pcm copy = in;
  uint8_t buf[32], used;
  AmrEncEncodeFrame(e, 7, in.data(), buf, &used);
  EXPECT_EQ(in, copy);
  AmrEncDestroy(&e);
}

TEST(AmrEncoder, NullArguments) {
  EXPECT_EQ(AmrEncCreate(nullptr, 0), -1);
  EXPECT_EQ(AmrEncReset(nullptr), -1);
  AmrEncDestroy(nullptr);
  AmrEncState* none = nullptr;
  AmrEncDestroy(&none);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
