// The bit writer, the VLC tables and the escape forms, the quantisers'
// worked values and the memory the encoder takes.
#include <cstring>
#include <map>
#include <set>

#include "media/sys.h"
#include "venc_testkit.h"

using namespace venctest;

namespace {

std::string Bits(const std::vector<uint8_t>& bytes, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('0' + ((bytes[size_t(i / 8)] >> (7 - i % 8)) & 1));
  return s;
}

// Writes with `f` and answers the bits as text.
template <class F>
std::string Written(F f) {
  std::vector<uint8_t> buf(64, 0);
  BitWriter w;
  BitWriterStart(&w, buf.data(), uint32_t(buf.size()));
  f(&w);
  const int n = BitWriterBits(&w);
  BitWriterFinish(&w);
  return Bits(buf, n);
}

TEST(BitWriter, WordsBytesAndAlignment) {
  std::vector<uint8_t> buf(16, 0xEE);
  BitWriter w;
  BitWriterStart(&w, buf.data() + 1, 8);  // one byte past a word boundary
  BitWriterPut(&w, 0xA, 4);
  BitWriterPut(&w, 0x12345678, 32);
  EXPECT_EQ(BitWriterBits(&w), 36);
  EXPECT_EQ(BitWriterFinish(&w), 5u);
  EXPECT_EQ(buf[0], 0xEE);  // the byte before the buffer is untouched
  EXPECT_EQ(buf[1], 0xA1);
  EXPECT_EQ(buf[5], 0x80);
  // A 32-bit field at bit 0 is stored at once.
  BitWriterStart(&w, buf.data(), 8);
  BitWriterPut(&w, 0xDEADBEEF, 32);
  EXPECT_EQ(w.bitCount, 0);
  EXPECT_EQ(buf[0], 0xDE);
  EXPECT_EQ(buf[3], 0xEF);
  // MPEG-4 stuffing is 1..8 bits; zero alignment 0..7.
  EXPECT_EQ(Written([](BitWriter* x) { BitWriterStuffMpeg4(x); }), "01111111");
  EXPECT_EQ(Written([](BitWriter* x) { BitWriterPut(x, 1, 3), BitWriterStuffMpeg4(x); }),
            "00101111");
  EXPECT_EQ(Written([](BitWriter* x) { BitWriterAlignMpeg4(x); }), "");
  EXPECT_EQ(Written([](BitWriter* x) { BitWriterPut(x, 1, 1), BitWriterAlignZero(x); }),
            "10000000");
}

TEST(BitWriter, StopsAtTheCapacity) {
  std::vector<uint8_t> buf(16, 0xEE);
  BitWriter w;
  BitWriterStart(&w, buf.data(), 5);
  for (int i = 0; i < 3; ++i) BitWriterPut(&w, 0, 32);
  BitWriterFinish(&w);
  EXPECT_TRUE(w.overflow);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(buf[i], 0);
  for (size_t i = 5; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << i;
}

// Every event table is one prefix code with the escape 0000011,
// and both MPEG-4 tables use the same 102 codewords.
TEST(Tables, EventCodesAreCompletePrefixCodes) {
  for (const EventTable* t : {&kInterEvents, &kIntraEvents}) {
    double kraft = 1.0 / 128;  // the escape
    std::set<std::string> words{"0000011"};
    for (int i = 0; i < 102; ++i) {
      kraft += std::ldexp(1.0, -t->codes[i].bits);
      std::string s;
      for (int b = t->codes[i].bits - 1; b >= 0; --b)
        s += char('0' + ((t->codes[i].code >> b) & 1));
      EXPECT_TRUE(words.insert(s).second) << s;
    }
    // Complete but for the prefix 000000000, left unused so that no run of
    // zeros can imitate a start code.
    EXPECT_DOUBLE_EQ(kraft, 1.0 - 1.0 / 512);
    for (auto a = words.begin(); a != words.end(); ++a)
      for (auto b = std::next(a); b != words.end(); ++b)
        EXPECT_NE(b->rfind(*a, 0), 0u) << *a << " prefixes " << *b;
  }
  std::multiset<std::pair<int, int>> inter, intra;
  for (int i = 0; i < 102; ++i) {
    inter.insert({kInterEvents.codes[i].code, kInterEvents.codes[i].bits});
    intra.insert({kIntraEvents.codes[i].code, kIntraEvents.codes[i].bits});
  }
  EXPECT_EQ(inter, intra);
}

TEST(Tables, EscapeForms) {
  struct Row {
    bool intra;
    int last, run, level;
    const char* bits;
  } rows[] = {
      {false, 0, 0, 13,
       "0000011"
       "0"
       "10"
       "0"},  // type 1: level 13 - 12
      {false, 0, 27, 1,
       "0000011"
       "10"
       "10"
       "0"},  // type 2: run 27 - 26 - 1
      {false, 0, 20, 9,
       "0000011"
       "11"
       "0"
       "010100"
       "1"
       "000000001001"
       "1"},  // type 3
      {false, 0, 0, -1, "101"},
      {false, 1, 0, 1, "01110"},
      {true, 0, 0, 28,
       "0000011"
       "0"
       "10"
       "0"},  // intra LMAX(0) = 27
      {true, 1, 0, -2, "0011001"},
  };
  for (const Row& r : rows) {
    const std::string got = Written([&](BitWriter* w) {
      WriteEvent(w, r.intra ? kIntraEvents : kInterEvents, r.last, r.run, r.level);
    });
    EXPECT_EQ(got, r.bits) << r.last << "," << r.run << "," << r.level;
  }
  // H.263: no escape forms of MPEG-4; LEVEL is 8 bits, limited to 127.
  EXPECT_EQ(Written([](BitWriter* w) { WriteEventH263(w, 0, 0, 200); }),
            std::string("0000011") + "0" + "000000" + "01111111");
  EXPECT_EQ(Written([](BitWriter* w) { WriteEventH263(w, 1, 3, -200); }),
            std::string("0000011") + "1" + "000011" + "10000001");
}

TEST(Quantisers, WorkedValues) {
  EXPECT_EQ(InterLevel(100, 5), 9);
  EXPECT_EQ(InverseQuant(9, 5), 95);
  EXPECT_EQ(InverseQuant(1, 4), 11);
  EXPECT_EQ(InverseQuant(-1, 4), -11);
  EXPECT_EQ(InterLevel(9, 4), 0);  // below Q/2 + 2Q
  EXPECT_EQ(InterLevel(-10, 4), -1);
  EXPECT_EQ(DcScaler(8, false), 16);
  EXPECT_EQ(DcScaler(8, true), 10);
  EXPECT_EQ(DcScaler(31, false), 46);
  EXPECT_EQ(DcScaler(31, true), 25);
  // The forward DCT of a flat block: DC = sum / 8, nothing else.
  int16_t flat[64], co[64];
  for (auto& v : flat) v = 128;
  ForwardDct(flat, co);
  EXPECT_EQ(co[0], 1024);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(co[i], 0);
}

// A flat grey intra picture at Q 8: DC 1024, level 64, and the first block
// predicts from 1024 so its differential is 0. H.263: DC 2040 -> 254.
TEST(Quantisers, IntraDcOfFlatPictures) {
  for (uint32_t syntax : {VENC_SYNTAX_MPEG4, VENC_SYNTAX_H263}) {
    Settings s;
    s.syntax = syntax;
    VideoEncoder* e = Create(s);
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> pic(176 * 144 * 3 / 2, syntax == VENC_SYNTAX_MPEG4 ? 128 : 255);
    e->frames.sourceY = pic.data();
    e->frames.sourceCb = pic.data() + 176 * 144;
    e->frames.sourceCr = e->frames.sourceCb + 176 * 144 / 4;
    e->frames.sourceStride = 176;
    e->quant = 8;
    CodeIntraMacroblock(e, 0, 0);
    if (syntax == VENC_SYNTAX_MPEG4) {
      EXPECT_EQ(e->level[0], 64);
      ResetDcPredictors(e);
      PredictIntraDc(e, 0, 0);
      EXPECT_EQ(e->level[0], 0);
      EXPECT_EQ(e->mb[0].cbp, 0);  // only the DC: no AC bits
    } else {
      EXPECT_EQ(e->level[0], 254);
    }
    VideoEncoderDestroy(e);
  }
}

// The platform layer as the encoder uses it: null-pool blocks from the C
// heap, 16-byte alignment on top, given back through SysMemFree.
TEST(Memory, NullPoolAndAlignedBlocks) {
  void* plain = SysMemAlloc(nullptr, 100);
  ASSERT_NE(plain, nullptr);
  SysMemSet(plain, 0x5A, 100);
  SysMemFree(nullptr, plain);
  for (size_t n : {1u, 15u, 16u, 17u, 768u, 100000u}) {
    uint8_t* b = static_cast<uint8_t*>(AlignedAlloc(n));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_GE(b[-1], 1);
    EXPECT_LE(b[-1], 16);
    std::memset(b, 0, n);
    AlignedFree(b);
  }
  Settings s;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  for (const void* p : {static_cast<const void*>(e->coeff), static_cast<const void*>(e->level),
                        static_cast<const void*>(e->mb), static_cast<const void*>(e->recon[0]),
                        static_cast<const void*>(e->recon[1])})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  // A size that is a multiple of 16 is coded from the caller's planes.
  EXPECT_EQ(e->sourceCopy, nullptr);
  VideoEncoderDestroy(e);
}

TEST(RateControl, BudgetOfTheWorkedExample) {
  Settings s;
  s.bitRate = 100000;
  s.frameRate = 15;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->rc.bitsPerPicture, 6667);
  EXPECT_EQ(e->rc.lastPictureBits, 6662);
  EXPECT_EQ(e->rc.bufferSize, 166675);
  VideoEncoderDestroy(e);
}

}  // namespace

namespace {

// A block whose cost lies between 30 x Q and 38 x Q is coded only in its
// top-left 4x4, flagged low-frequency for the 25-position scan.
TEST(Quantisers, BlockBetweenThirtyAndThirtyEightQIsCodedLowFrequency) {
  Settings s;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> pic = MakePicture(Scene::Noise, 176, 144, 3);
  e->frames.sourceY = pic.data();
  e->frames.sourceCb = pic.data() + 176 * 144;
  e->frames.sourceCr = e->frames.sourceCb + 176 * 144 / 4;
  e->frames.sourceStride = 176;
  e->quant = 4;
  e->codingType = 1;
  MacroblockInfo& m = e->mb[0];
  m = MacroblockInfo{};
  m.mode = kModeInter;
  m.blockCost[0] = 35 * 4;
  m.blockCost[1] = 29 * 4;  // below 30 x Q: not coded
  m.blockCost[2] = m.blockCost[3] = 0;
  CompensateMacroblock(e, 0, 0);
  CodeInterResidual(e, 0, 0);
  EXPECT_TRUE(m.cbp & 32);
  EXPECT_FALSE(m.cbp & 16);
  EXPECT_TRUE(e->lowFreqMask & 32);
  for (int i = 0; i < 64; ++i) {
    if ((i & 7) >= 4 || (i >> 3) >= 4) {
      EXPECT_EQ(e->level[i], 0) << i;
    }
  }
  VideoEncoderDestroy(e);
}

TEST(RateControl, IntraPeriodOneDrainsTheLastPictureBits) {
  Settings s;
  s.intraPeriod = 1;
  s.bitRate = 200000;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> buf(200000);
  for (int n = 0; n < 4; ++n) {
    const auto p = MakePicture(Scene::MovingSquare, 176, 144, n);
    const int32_t before = e->rc.fullness, target = e->rc.interTarget;
    VideoEncoderFrame f{p.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
    ASSERT_EQ(VideoEncoderEncode(e, &f), 0);
    EXPECT_EQ(f.pictureType, 1);
    EXPECT_EQ(e->rc.gopPosition, 0);
    const int32_t bits = int32_t((f.bytesWritten * 8 + 7) / 8 * 8);
    EXPECT_NEAR(e->rc.fullness, std::max(before - e->rc.lastPictureBits + bits, 0), 8);
    if (n > 0) {
      EXPECT_EQ(e->rc.interTarget, target);  // never recomputed
    }
  }
  VideoEncoderDestroy(e);
}

// An intra picture above the whole group's budget leaves a predicted
// target of 0, not a huge unsigned quotient: the next quantiser is coarse.
TEST(RateControl, OversizedIntraPictureFloorsTheTargets) {
  Settings s;
  s.intraPeriod = 3;
  s.bitRate = 20000;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> buf(400000);
  const auto noise = MakePicture(Scene::Noise, 176, 144, 0);
  VideoEncoderFrame f{noise.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
  ASSERT_EQ(VideoEncoderEncode(e, &f), 0);  // the first picture is never replaced
  ASSERT_GT(int64_t(f.bytesWritten) * 8, int64_t(e->rc.bitsPerPicture) * 3);
  EXPECT_EQ(e->rc.interTarget, 0);
  e->sinceIntra = 2;
  e->interSad = 50000;
  EXPECT_EQ(RateControlInterQuant(e), 31);
  VideoEncoderDestroy(e);
}

TEST(RateControl, FullBufferNeverLowersThePredictedQuantiser) {
  Settings s;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  e->rc.fullness = int32_t(0.85 * e->rc.bufferSize);
  e->previousQuant = 20;
  e->interSad = 1;  // a model answer of 1
  e->sinceIntra = 1;
  EXPECT_GE(RateControlInterQuant(e), 20);
  VideoEncoderDestroy(e);
}

}  // namespace
