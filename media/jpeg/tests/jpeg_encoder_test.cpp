// The encoder pieces through the test driver: bytes against libjpeg-turbo's
// raw encode, the header sequence, caller headers, deferred sizes, the
// coding facts of ZRL, EOB and stuffing, the forward DCT's rounding and the
// gathering of interleaved rows.
#include <gtest/gtest.h>

#include "ce/bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jpegdriver.h"
#include "media/jpeg_decoder.h"
#include "media/jpeg_encoder.h"
#include "media/pixfmt.h"
#include "turbo_oracle.h"

namespace {

// libjpeg-turbo's SIMD fast DCT rounds differently from its C one, which is
// the integer AAN transform these pieces implement; the oracle runs without
// SIMD (read once, when the library first initialises).
const bool kOracleWithoutSimd = setenv("JSIMD_FORCENONE", "1", 1) == 0;

std::vector<uint8_t> Encode(const TestPlanes& p, int32_t quality, bool defer = false,
                            const std::vector<uint8_t>& header = {}) {
  JpegDriverEncodeParams params;
  params.width = p.width;
  params.height = p.height;
  params.quality = quality;
  params.kind = p.kind;
  params.deferSize = defer;
  params.header = header.empty() ? nullptr : header.data();
  params.headerLength = static_cast<int32_t>(header.size());
  std::vector<uint8_t> bytes;
  EXPECT_EQ(JpegDriverEncodeToBytes(&bytes, params, p.ptr, p.pitch), 0);
  return bytes;
}

// Marker codes of the segments before the scan, then EOI when present.
std::vector<int> Markers(const std::vector<uint8_t>& b) {
  std::vector<int> out;
  size_t i = 2;
  out.push_back(b[1]);
  while (i + 4 <= b.size() && b[i] == 0xFF) {
    out.push_back(b[i + 1]);
    if (b[i + 1] == 0xDA) break;
    i += 2 + ce::get_be16(&b[i + 2]);
  }
  if (b.size() >= 2 && b[b.size() - 2] == 0xFF) out.push_back(b.back());
  return out;
}

TEST(JpegEncoder, BytesEqualLibjpegTurboRawEncode) {
  const struct {
    const char* legend;
    int32_t kind, width, height, pattern, quality;
  } cases[] = {
      {"4:2:0 q85 gradients", 1, 64, 48, 0, 85},
      // Odd sizes whose edge MCUs hold no block wholly outside the picture:
      // the library fills such blocks itself, a core's choice.
      {"4:2:0 q85 odd size", 1, 45, 29, 0, 85},
      {"grey q85", 0, 40, 24, 0, 85},
      {"grey q85 odd size", 0, 17, 9, 0, 85},
      {"4:2:0 q85 checkerboard", 1, 48, 32, 2, 85},
      {"4:2:2 q85 noise", 2, 32, 16, 1, 85},
      {"4:4:0 q75", 3, 24, 32, 0, 75},
      {"4:4:4 q100 checkerboard (blocks over 256 bytes)", 4, 64, 64, 2, 100},
      {"4:4:4 q100 noise", 4, 96, 80, 1, 100},
      {"4:2:0 q1 (divisors up to 3925)", 1, 48, 48, 1, 1},
      {"grey q10 flat", 0, 16, 16, 3, 10},
  };
  ASSERT_TRUE(kOracleWithoutSimd);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const TestPlanes p = MakePlanes(c.kind, c.width, c.height, c.pattern, 7);
    const std::vector<uint8_t> ours = Encode(p, c.quality);
    const std::vector<uint8_t> turbo = TurboEncodeRaw(p, c.quality);
    ASSERT_FALSE(turbo.empty());
    ASSERT_EQ(ours.size(), turbo.size());
    EXPECT_TRUE(ours == turbo);
  }
}

TEST(JpegEncoder, WrittenFilesOpenInDjpeg) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "needs djpeg";
  const struct {
    int32_t kind, width, height, quality;
    bool defer;
  } cases[] = {{1, 45, 29, 85, false},
               {0, 17, 9, 85, true},
               {2, 32, 16, 50, false},
               {3, 24, 32, 100, true},
               {4, 64, 64, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string path = TempPath("written.jpg");
    WriteFile(path, Encode(MakePlanes(c.kind, c.width, c.height, 0), c.quality, c.defer));
    std::string out;
    ASSERT_EQ(RunTool("djpeg -pnm " + path + " > " + path + ".pnm", &out), 0) << out;
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> pnm = ReadFile(path + ".pnm");
    ASSERT_GT(pnm.size(), 2u);
    std::sscanf(reinterpret_cast<const char*>(pnm.data()) + 2, "%d %d", &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

TEST(JpegEncoder, HeaderSequenceOfColourAndGrey) {
  const std::vector<int> colour = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4,
                                   0xC4, 0xC4, 0xC4, 0xDA, 0xD9};
  EXPECT_EQ(Markers(Encode(MakePlanes(1, 16, 16, 0), 85)), colour);
  const std::vector<int> grey = {0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA, 0xD9};
  const std::vector<uint8_t> g = Encode(MakePlanes(0, 8, 8, 0), 85);
  EXPECT_EQ(Markers(g), grey);
  // SOF0 and SOS of one component.
  const size_t sof = 2 + 18 + 69;
  ASSERT_EQ(g[sof + 1], 0xC0);
  EXPECT_EQ(g[sof + 9], 1);
}

TEST(JpegEncoder, CallerHeaderFollowsSoiInPlaceOfApp0) {
  const std::vector<uint8_t> header = {0xFF, 0xE1, 0x00, 0x08, 'T', 'e', 's', 't', 0, 0};
  const std::vector<uint8_t> b = Encode(MakePlanes(1, 16, 16, 0), 85, false, header);
  ASSERT_GT(b.size(), 12u);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xD8);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), b.begin() + 2));
  EXPECT_EQ(b[12], 0xFF);
  EXPECT_EQ(b[13], 0xDB);  // no APP0 and no APP1 of our own
}

TEST(JpegEncoder, DeferredSizeIsPatchedAlsoBehindALongHeader) {
  const TestPlanes p = MakePlanes(1, 40, 24, 0);
  EXPECT_TRUE(Encode(p, 85, true) == Encode(p, 85, false));
  // A header longer than the writer's buffer puts SOF past the first flush.
  std::vector<uint8_t> header(6000, 0x55);
  header[0] = 0xFF, header[1] = 0xE2, header[2] = 0x17, header[3] = 0x6E;  // length 5998
  const std::vector<uint8_t> deferred = Encode(p, 85, true, header);
  EXPECT_TRUE(deferred == Encode(p, 85, false, header));
}

// Bits of the expected coding, flushed as the encoder would.
struct Bits {
  std::string s;
  void Add(uint32_t code, int32_t n) {
    for (int32_t i = n - 1; i >= 0; --i) s += ((code >> i) & 1) ? '1' : '0';
  }
  std::vector<uint8_t> Bytes() const {
    std::string t = s + "1111111";
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 8 <= t.size(); i += 8) {
      const uint8_t b = static_cast<uint8_t>(std::stoi(t.substr(i, 8), nullptr, 2));
      out.push_back(b);
      if (b == 0xFF) out.push_back(0);
    }
    return out;
  }
};

// Codes one block with luminance tables into a memory stream and returns
// the entropy-coded bytes after the final flush.
std::vector<uint8_t> CodeBlock(const int16_t* block, int32_t lastDc, int32_t* result) {
  SysFile* f = SysMemFileOpen(nullptr, 0);
  SysMemFileSetSize(f, 0);
  JpegDriverEncodeParams params;
  params.width = params.height = 8;
  params.kind = 0;
  JpegEncContext* c = JpegDriverEncoderOpen(f, params);
  c->entropy.lastDc[0] = lastDc;
  std::memcpy(c->blocks[0], block, 128);
  *result = JpegEncodeMcu(c, &c->blocks[0][0]);
  JpegEncFlushBits(c);
  JpegStreamWriterFinish(&c->writer);
  const int64_t n = SysFileGetSize(f);
  std::vector<uint8_t> out(static_cast<size_t>(n));
  SysFileSeek(f, 0, 0);
  if (n > 0) SysFileRead(f, out.data(), static_cast<int32_t>(n));
  JpegDriverEncoderFree(c);
  SysFileClose(f);
  return out;
}

TEST(JpegEncoder, BlockCodingOfEobZrlAndLastCoefficient) {
  JpegEncContext ctx{};
  JpegHuffTableSetInit(&ctx.dcTables);
  JpegHuffTableSetInit(&ctx.acTables);
  JpegEncAddHuffTable(&ctx, 1, 0, JpegStdDcLumaBits, JpegStdDcLumaSymbols);
  JpegEncAddHuffTable(&ctx, 0, 0, JpegStdAcLumaBits, JpegStdAcLumaSymbols);
  JpegHuffEncTable dc, ac;
  ASSERT_EQ(JpegEncDeriveHuffTable(&ctx, 1, 0, &dc), 1);
  ASSERT_EQ(JpegEncDeriveHuffTable(&ctx, 0, 0, &ac), 1);
  int32_t ok = 0;
  {
    SCOPED_TRACE("zero block, DC equal to the previous: DC category 0 and EOB only");
    int16_t block[64] = {5};
    Bits e;
    e.Add(dc.code[0], dc.size[0]);
    e.Add(ac.code[0], ac.size[0]);
    EXPECT_EQ(CodeBlock(block, 5, &ok), e.Bytes());
    EXPECT_EQ(ok, 1);
  }
  {
    SCOPED_TRACE("35 zeros then a 1: two ZRL, run 3 size 1, then EOB");
    int16_t block[64] = {};
    block[JpegNaturalOrder[36]] = 1;
    Bits e;
    e.Add(dc.code[0], dc.size[0]);
    e.Add(ac.code[0xF0], ac.size[0xF0]);
    e.Add(ac.code[0xF0], ac.size[0xF0]);
    e.Add(ac.code[0x31], ac.size[0x31]);
    e.Add(1, 1);
    e.Add(ac.code[0], ac.size[0]);
    EXPECT_EQ(CodeBlock(block, 0, &ok), e.Bytes());
  }
  {
    SCOPED_TRACE("coefficient 63 set: no EOB; -1 is written as bit 0");
    int16_t block[64] = {};
    block[63] = -1;
    Bits e;
    e.Add(dc.code[0], dc.size[0]);
    e.Add(ac.code[0xF0], ac.size[0xF0]);
    e.Add(ac.code[0xF0], ac.size[0xF0]);
    e.Add(ac.code[0xF0], ac.size[0xF0]);
    e.Add(ac.code[0xE1], ac.size[0xE1]);
    e.Add(0, 1);
    EXPECT_EQ(CodeBlock(block, 0, &ok), e.Bytes());
  }
  {
    SCOPED_TRACE("AC of 1024 and a DC step of 2048 are coding errors: nothing written");
    int16_t block[64] = {};
    block[1] = 1024;
    EXPECT_TRUE(CodeBlock(block, 0, &ok).empty());
    EXPECT_EQ(ok, 0);
    int16_t dcBlock[64] = {2048};
    EXPECT_TRUE(CodeBlock(dcBlock, 0, &ok).empty());
    EXPECT_EQ(ok, 0);
  }
}

TEST(JpegEncoder, EveryFfIsStuffedAlsoTheOneTheFinalFillMakes) {
  SysFile* f = SysMemFileOpen(nullptr, 0);
  SysMemFileSetSize(f, 0);
  JpegDriverEncodeParams params;
  params.width = params.height = 8;
  JpegEncContext* c = JpegDriverEncoderOpen(f, params);
  c->entropy.pending = 1;
  c->entropy.pendingCount = 1;
  EXPECT_EQ(JpegEncFlushBits(c), 0);
  EXPECT_EQ(JpegStreamWriterFinish(&c->writer), 1);
  uint8_t out[4] = {};
  SysFileSeek(f, 0, 0);
  EXPECT_EQ(SysFileRead(f, out, 4), 2);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0x00);
  JpegDriverEncoderFree(c);
  SysFileClose(f);
  // Coded data of a checkerboard: each 0xFF is followed by 0x00.
  const std::vector<uint8_t> b = Encode(MakePlanes(4, 64, 64, 2), 100);
  size_t sos = 0;
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) sos = i;
  const size_t start = sos + 2 + ce::get_be16(&b[sos + 2]);
  int stuffed = 0;
  for (size_t i = start; i + 2 < b.size(); ++i)
    if (b[i] == 0xFF) {
      ASSERT_EQ(b[i + 1], 0x00) << "at " << i;
      ++stuffed, ++i;
    }
  EXPECT_GT(stuffed, 100);
}

// Fault: the fast coder used to run with 256 bytes free although a block
// can take about 424; a worst-case block stream must survive every
// position of the buffer end.
TEST(JpegEncoder, WorstCaseBlocksNeverRunPastTheBuffer) {
  SysFile* f = SysMemFileOpen(nullptr, 0);
  SysMemFileSetSize(f, 0);
  JpegDriverEncodeParams params;
  params.width = 8 * 40;
  params.height = 8;
  params.kind = 0;
  JpegEncContext* c = JpegDriverEncoderOpen(f, params);
  ASSERT_EQ(JpegWriteHeaders(c, nullptr, 0), 0);
  c->headersWritten = 1;
  std::vector<std::vector<int16_t>> blocks;
  for (int32_t m = 0; m < 40; ++m) {
    std::vector<int16_t> b(64);
    b[0] = static_cast<int16_t>(m % 2 ? 1023 : -1023);
    for (int32_t k = 1; k < 64; ++k) b[k] = static_cast<int16_t>((k + m) % 2 ? 1023 : -1023);
    blocks.push_back(b);
    std::memcpy(c->blocks[0], b.data(), 128);
    const int32_t before = JpegStreamWriterOffset(&c->writer);
    ASSERT_EQ(JpegEncodeMcu(c, &c->blocks[0][0]), 1);
    EXPECT_GT(JpegStreamWriterOffset(&c->writer) - before, 256);
    ASSERT_GE(c->writer.free, 1);
    ASSERT_LE(c->writer.free, kJpegWriterBufferSize);
  }
  ASSERT_EQ(JpegEncFlushBits(c), 0);
  ASSERT_EQ(JpegWriteEoi(c), 0);
  ASSERT_EQ(JpegStreamWriterFinish(&c->writer), 1);
  JpegDriverEncoderFree(c);
  const int64_t n = SysFileGetSize(f);
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  SysFileSeek(f, 0, 0);
  SysFileRead(f, bytes.data(), static_cast<int32_t>(n));
  SysFileClose(f);
  // Every coefficient decodes back (the decoder's fast path meets the same
  // blocks).
  SysFile* in = SysMemFileOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
  JpegDriverDecoder* d = nullptr;
  ASSERT_EQ(JpegDriverDecoderOpen(in, 4096, -1, &d), 0);
  JpegDecContext* dc = JpegDriverContext(d);
  for (int32_t m = 0; m < 40; ++m) {
    std::memset(dc->blocks, 0, sizeof dc->blocks);
    ASSERT_EQ(JpegDecodeMcuAt(dc, &dc->blocks[0][0], m, 0), 1);
    EXPECT_EQ(std::memcmp(dc->blocks[0], blocks[m].data(), 128), 0) << "MCU " << m;
  }
  JpegDriverDecoderClose(d);
  SysFileClose(in);
}

TEST(JpegEncoder, ShortWriteAnswers4103) {
  uint8_t small[100];
  SysFile* f = SysMemFileOpen(small, sizeof small);
  const TestPlanes p = MakePlanes(1, 64, 64, 1);
  JpegDriverEncodeParams params;
  params.width = 64;
  params.height = 64;
  EXPECT_NE(JpegDriverEncode(f, params, p.ptr, p.pitch), 0);
  SysFileClose(f);
  // The flush itself answers 4103 and keeps the buffer.
  SysFile* g = SysMemFileOpen(small, sizeof small);
  JpegStreamWriter* w = new JpegStreamWriter;
  JpegStreamWriterInit(w, g);
  w->buffer[0] = 0x42;
  w->next += 10;
  w->free -= 10;
  EXPECT_EQ(JpegStreamWriterFlush(w), kJpegWriteFailed);
  EXPECT_EQ(w->free, kJpegWriterBufferSize - 10);
  EXPECT_EQ(w->flushed, 0);
  EXPECT_EQ(JpegStreamWriterFlush(nullptr), 2);
  EXPECT_EQ(JpegStreamWriterFinish(nullptr), 0);
  delete w;
  SysFileClose(g);
}

TEST(JpegFdct, FlatBlocksAndRounding) {
  int32_t divisors[64];
  for (int32_t i = 0; i < 64; ++i) divisors[i] = (16 * JpegAanScales[i] + 1024) >> 11;
  uint8_t samples[64];
  int16_t block[64];
  std::memset(samples, 128, 64);
  JpegFdctQuantize(divisors, samples, block, 8);
  for (int16_t v : block) EXPECT_EQ(v, 0);
  std::memset(samples, 255, 64);
  JpegFdctQuantize(divisors, samples, block, 8);
  const int32_t q0 = 16;
  EXPECT_EQ(divisors[0], 8 * q0);
  EXPECT_EQ(block[0], (8128 + 4 * q0) / (8 * q0));
  for (int32_t k = 1; k < 64; ++k) EXPECT_EQ(block[k], 0);

  // Divisor 1 passes the DCT through; 16 rounds it half away from zero.
  int32_t ones[64], sixteens[64];
  for (int32_t i = 0; i < 64; ++i) ones[i] = 1, sixteens[i] = 16;
  int halfway = 0;
  for (uint32_t seed = 1; seed < 40; ++seed) {
    const TestPlanes p = MakePlanes(0, 8, 8, 1, seed);
    int16_t raw[64], q[64];
    JpegFdctQuantize(ones, p.ptr[0], raw, 8);
    JpegFdctQuantize(sixteens, p.ptr[0], q, 8);
    for (int32_t k = 0; k < 64; ++k) {
      const int32_t x = raw[k], a = x < 0 ? -x : x;
      const int32_t expect = (a + 8) / 16;
      EXPECT_EQ(q[k], x < 0 ? -expect : expect) << "x " << x;
      if (a % 16 == 8) ++halfway;
    }
  }
  EXPECT_GT(halfway, 0);
}

// Fault: quality 1 gives divisors up to 3925, past the 3704 reciprocals;
// the table now covers every divisor up to 4095 exactly.
TEST(JpegFdct, ReciprocalsDivideExactlyForEveryDivisor) {
  EXPECT_EQ((255 * 31521 + 1024) >> 11, 3925);
  ASSERT_GT(kJpegReciprocalEntries, 3925);
  for (uint32_t d = 1; d < kJpegReciprocalEntries; ++d) {
    const uint64_t r = JpegReciprocalTable[d];
    for (uint32_t y = d / 2; y < 65536; y += (y % d == d - 1) ? 1 : d - 1 - y % d) {
      const uint32_t q = static_cast<uint32_t>((y * r + (r >> 1)) >> 32);
      if (q != y / d) {
        ADD_FAILURE() << "d " << d << " y " << y;
        return;
      }
    }
  }
}

// The quantiser works in 16-bit lanes by two multiplications: every divisor
// 1..4095 must give floor((|x| + d/2) / d) of the unquantised transform,
// from flat, random and checkerboard blocks (the largest coefficients).
TEST(JpegFdct, EveryDivisorQuantisesAsExactDivision) {
  int32_t ones[64];
  for (int32_t& d : ones) d = 1;
  std::vector<std::vector<int16_t>> raw;
  std::vector<TestPlanes> blocks;
  for (int32_t pattern : {1, 2, 3})
    for (uint32_t seed = 1; seed < (pattern == 1 ? 6u : 2u); ++seed) {
      blocks.push_back(MakePlanes(0, 8, 8, pattern, seed));
      raw.emplace_back(64);
      JpegFdctQuantize(ones, blocks.back().ptr[0], raw.back().data(), 8);
    }
  int32_t table[64];
  for (int32_t d = 1; d < kJpegReciprocalEntries; ++d) {
    // A mixed table: d and its neighbours, so lanes differ.
    for (int32_t k = 0; k < 64; ++k) table[k] = std::min(kJpegReciprocalEntries - 1, d + k % 3);
    for (size_t b = 0; b < blocks.size(); ++b) {
      int16_t q[64];
      JpegFdctQuantize(table, blocks[b].ptr[0], q, 8);
      for (int32_t k = 0; k < 64; ++k) {
        const int32_t x = raw[b][k], a = x < 0 ? -x : x;
        const int32_t expect = (a + table[k] / 2) / table[k];
        if (q[k] != (x < 0 ? -expect : expect)) {
          ADD_FAILURE() << "d " << table[k] << " x " << x << " got " << q[k];
          return;
        }
      }
    }
  }
}

// The quantiser keeps prepared tables by content: a caller rewriting its
// divisors in place (a quality change) gets the new ones.
TEST(JpegFdct, DivisorsRewrittenInPlaceTakeEffect) {
  const TestPlanes p = MakePlanes(0, 8, 8, 1, 3);
  int32_t divisors[64];
  int16_t a[64], b[64], c[64];
  for (int32_t& d : divisors) d = 4;
  JpegFdctQuantize(divisors, p.ptr[0], a, 8);
  for (int32_t& d : divisors) d = 40;
  JpegFdctQuantize(divisors, p.ptr[0], b, 8);
  for (int32_t& d : divisors) d = 4;
  JpegFdctQuantize(divisors, p.ptr[0], c, 8);
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  EXPECT_EQ(std::memcmp(a, c, sizeof a), 0);
  // Divisors past the reciprocal table still divide (the scalar path).
  for (int32_t& d : divisors) d = 1;
  JpegFdctQuantize(divisors, p.ptr[0], c, 8);
  for (int32_t& d : divisors) d = 5000;
  JpegFdctQuantize(divisors, p.ptr[0], b, 8);
  for (int32_t k = 0; k < 64; ++k) {
    const int32_t x = c[k], q = ((x < 0 ? -x : x) + 2500) / 5000;
    EXPECT_EQ(b[k], x < 0 ? -q : q) << k;
  }
}

// The coder near the buffer end (bounded) and the one inside it (fast)
// write the same bits, with a flush in the middle of a block at every
// position; a coding error near the end writes nothing at all.
TEST(JpegEncoder, BoundedAndFastCodersAgreeAcrossTheBufferEnd) {
  JpegEncContext ctx{};
  JpegHuffTableSetInit(&ctx.dcTables);
  JpegHuffTableSetInit(&ctx.acTables);
  JpegEncAddHuffTable(&ctx, 1, 0, JpegStdDcLumaBits, JpegStdDcLumaSymbols);
  JpegEncAddHuffTable(&ctx, 0, 0, JpegStdAcLumaBits, JpegStdAcLumaSymbols);
  JpegHuffEncTable dc, ac;
  ASSERT_EQ(JpegEncDeriveHuffTable(&ctx, 1, 0, &dc), 1);
  ASSERT_EQ(JpegEncDeriveHuffTable(&ctx, 0, 0, &ac), 1);
  uint32_t rng = 7;
  auto next = [&rng] {
    rng ^= rng << 13, rng ^= rng >> 17, rng ^= rng << 5;
    return rng;
  };
  for (int32_t round = 0; round < 300; ++round) {
    int16_t block[64] = {};
    const uint32_t density = next() % 64;
    for (int32_t k = 0; k < 64; ++k)
      if (next() % 64 < density) {
        const int32_t bits = 1 + int32_t(next() % 10);
        block[k] = int16_t(int32_t(next() % (1u << bits)) - (1 << (bits - 1)));
      }
    block[0] = int16_t(int32_t(next() % 2047) - 1023);
    const uint32_t pendingCount = next() % 8;
    const uint32_t pending = next() & ((1u << pendingCount) - 1);
    // Fast: a roomy buffer.
    std::vector<uint8_t> room(1024);
    JpegBitWriterState fast{room.data(), 1024, pending, int32_t(pendingCount)};
    ASSERT_EQ(JpegEncodeBlockFast(nullptr, &fast, block, 0, &dc, &ac), 1);
    room.resize(size_t(fast.next - room.data()));
    // Bounded: the buffer ends `free` bytes after the start.
    const int32_t free = 1 + int32_t(next() % (room.size() + 2));
    SysFile* f = SysMemFileOpen(nullptr, 0);
    SysMemFileSetSize(f, 0);
    auto* w = new JpegStreamWriter;
    JpegStreamWriterInit(w, f);
    w->next += kJpegWriterBufferSize - free;
    w->free = free;
    JpegBitWriterState bounded{w->next, w->free, pending, int32_t(pendingCount)};
    const uint8_t* start = w->next;
    ASSERT_EQ(JpegEncodeBlockBounded(w, &bounded, block, 0, &dc, &ac), 0);
    w->next = bounded.next;
    w->free = bounded.free;
    std::vector<uint8_t> got;
    if (SysFileGetSize(f) > 0) {
      // Flushed: the file's last `free` bytes, then the new buffer.
      std::vector<uint8_t> file(size_t(SysFileGetSize(f)));
      SysFileSeek(f, 0, 0);
      SysFileRead(f, file.data(), int32_t(file.size()));
      got.assign(file.end() - free, file.end());
      got.insert(got.end(), w->buffer, w->next);
    } else {
      got.assign(start, static_cast<const uint8_t*>(w->next));
    }
    EXPECT_EQ(got, room) << "round " << round << " free " << free;
    EXPECT_EQ(bounded.pending, fast.pending);
    EXPECT_EQ(bounded.pendingCount, fast.pendingCount);
    delete w;
    SysFileClose(f);
  }
  // A coefficient of 11 bits near the end: an error, no byte stored.
  int16_t bad[64] = {};
  bad[5] = 1024;
  auto* w = new JpegStreamWriter;
  SysFile* f = SysMemFileOpen(nullptr, 0);
  SysMemFileSetSize(f, 0);
  JpegStreamWriterInit(w, f);
  w->next += kJpegWriterBufferSize - 3;
  w->free = 3;
  JpegBitWriterState s{w->next, w->free, 1, 1};
  EXPECT_EQ(JpegEncodeBlockBounded(w, &s, bad, 0, &dc, &ac), 1);
  EXPECT_EQ(s.next, w->next);
  EXPECT_EQ(s.pendingCount, 1);
  EXPECT_EQ(SysFileGetSize(f), 0);
  delete w;
  SysFileClose(f);
}

TEST(JpegGather, InterleavedRowsAndRightEdge) {
  JpegEncContext c{};
  c.colourType = kJpegColourYCbCr;
  c.inputKind = kJpegKindYCbYCr;
  uint8_t area[384] = {};
  // Full MCU: 8 groups of Y Cb Y Cr per row.
  std::vector<uint8_t> rows(8 * 32);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t g = 0; g < 8; ++g) {
      uint8_t* q = &rows[r * 32 + g * 4];
      q[0] = static_cast<uint8_t>(r * 16 + 2 * g);
      q[1] = static_cast<uint8_t>(100 + r * 8 + g);
      q[2] = static_cast<uint8_t>(r * 16 + 2 * g + 1);
      q[3] = static_cast<uint8_t>(200 + g);
    }
  const uint8_t* ptrs[8];
  for (int32_t r = 0; r < 8; ++r) ptrs[r] = &rows[r * 32];
  JpegGatherMcuSamples(&c, area, ptrs, 8, 8);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t x = 0; x < 16; ++x) {
      const uint8_t* block = area + (x < 8 ? 0 : 64);
      EXPECT_EQ(block[8 * r + (x & 7)], r * 16 + x);
    }
  EXPECT_EQ(area[128 + 8 * 3 + 5], 100 + 3 * 8 + 5);
  EXPECT_EQ(area[192 + 8 * 7 + 7], 207);
  // A picture 20 pixels wide: the second MCU column gets 2 groups per row,
  // the other 6 keep the first MCU's samples.
  std::vector<uint8_t> edge(8 * 32, 9);
  for (int32_t r = 0; r < 8; ++r) ptrs[r] = &edge[r * 32];
  JpegGatherMcuSamples(&c, area, ptrs, 8, 2);
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(area[8 * r + x], 9);
    for (int32_t x = 4; x < 16; ++x)
      EXPECT_EQ(area[(x < 8 ? 0 : 64) + 8 * r + (x & 7)], r * 16 + x);
    EXPECT_EQ(area[128 + 8 * r + 1], 9);
    EXPECT_EQ(area[128 + 8 * r + 2], 100 + r * 8 + 2);
  }
}

TEST(JpegGather, KindsOfTheEncoderFormatsAgreeWithThePixelTable) {
  // Luma sampling of each kind against the pixel table's chroma factors.
  const struct {
    uint32_t id;
    int32_t kind, h, v;
  } rows[] = {{15, 1, 2, 2}, {20, 2, 2, 1}, {19, 3, 1, 2}, {21, 4, 1, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(JpegEncKindOfFormat(r.id), r.kind);
    int32_t h = 0, v = 0;
    PixFmtGeometry(r.id, &h, &v, nullptr, nullptr);
    EXPECT_EQ(h, r.h);
    EXPECT_EQ(v, r.v);
  }
  EXPECT_EQ(JpegEncKindOfFormat(9), kJpegKindCbYCrY);
  EXPECT_EQ(JpegEncKindOfFormat(8), kJpegKindYCbYCr);
  EXPECT_EQ(JpegEncKindOfFormat(10), kJpegKindCrYCbY);
  EXPECT_EQ(JpegEncKindOfFormat(29), 0);
  EXPECT_EQ(JpegEncKindOfFormat(5), -1);
}

TEST(JpegEncoder, InterleavedInputDecodesInDjpeg) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "needs djpeg";
  const int32_t w = 20, h = 12;
  std::vector<uint8_t> rows(static_cast<size_t>(16) * 4 * 12);  // 2 MCU columns of groups
  for (int32_t y = 0; y < h; ++y)
    for (int32_t g = 0; g < 16; ++g) {
      uint8_t* q = &rows[(y * 16 + g) * 4];
      q[0] = static_cast<uint8_t>(60 + 8 * g), q[1] = 128, q[2] = q[0], q[3] = 128;
    }
  JpegDriverEncodeParams params;
  params.width = w;
  params.height = h;
  params.kind = kJpegKindYCbYCr;
  const uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t pitches[3] = {16 * 4, 0, 0};
  std::vector<uint8_t> bytes;
  ASSERT_EQ(JpegDriverEncodeToBytes(&bytes, params, planes, pitches), 0);
  const std::string path = TempPath("interleaved.jpg");
  WriteFile(path, bytes);
  std::string out;
  EXPECT_EQ(RunTool("djpeg -grayscale -pnm " + path + " > " + path + ".pgm", &out), 0) << out;
  const std::vector<uint8_t> pgm = ReadFile(path + ".pgm");
  ASSERT_GE(pgm.size(), static_cast<size_t>(w * h));
  const uint8_t* luma = pgm.data() + pgm.size() - w * h;
  for (int32_t x = 0; x < w; x += 4) EXPECT_NEAR(luma[6 * w + x], 60 + 8 * (x / 2), 6) << x;
}

}  // namespace
