// The level-3 block sequences run in the ARM interpreter: slot maps and
// chroma anchors, RGB unpacking, fetching, repacking and packing against
// the bit layouts, the 24-bit pair store in both alignments, the 32-bit and
// chroma stores and the pointer advance.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "armexec/armexec.h"
#include "ce/bytes.h"
#include "media/blitgen.h"
#include "media/blitnative.h"

namespace {

struct Record {
  BlitBuildRecord r{};
  SubBlitter sub{};
  Record(uint32_t dstCode, uint32_t srcCode, int32_t orientation = 0) {
    BlitFormat d{}, s{};
    const BlitImageDesc dd{dstCode, 8, 8, nullptr}, sd{srcCode, 8, 8, nullptr};
    BlitFormatDecode(&d, &dd);
    BlitFormatDecode(&s, &sd);
    BlitDescriptionInit(&r.d, nullptr, &d, &s);
    BlitDescribeFormat(&r.d.src, &r.d.srcLayout, &r.d.srcChannels);
    BlitDescribeFormat(&r.d.dst, &r.d.dstLayout, &r.d.dstChannels);
    BlitMaskShifts(&r.d);
    BlitPlaneLayout(&r.d.src, &r.d.srcLayout, &r.srcSub);
    BlitPlaneLayout(&r.d.dst, &r.d.dstLayout, &r.dstSub);
    r.d.exchange = orientation & 1;
    r.d.mirrorColumns = (orientation >> 1) & 1;
    for (int32_t i = 0; i < 3; ++i) {
      sub.dstHFactor[i] = r.dstSub.horizontal[i];
      sub.dstVFactor[i] = r.dstSub.vertical[i];
    }
    r.sub = &sub;
  }
};

// Runs the emitted sequence (then bx lr) with r0-r3 = args over a mapped
// buffer; answers the machine for its registers.
struct Sequence {
  armexec::Machine m;
  uint32_t buffer = 0;
  bool ok = false;
  Sequence(const std::function<void(BlitGenScratch*)>& emit, std::vector<uint32_t> args,
           std::vector<uint8_t>* memory = nullptr) {
    BlitGenScratch s{};
    ArmCodeGen g;
    ArmCodeGenInit(&g);
    s.g = &g;
    emit(&s);
    std::vector<uint32_t> words(static_cast<size_t>(g.count) + 1);
    ArmCodeGenInit(&g);
    g.cursor = words.data();
    emit(&s);
    words.back() = 0xE12FFF1E;
    if (memory) {
      buffer = m.map_anywhere(memory->data(), static_cast<uint32_t>(memory->size()), true);
      for (uint32_t& a : args)
        if (a >= 0x80000000u) a = buffer + (a - 0x80000000u);  // offsets into the buffer
    }
    ok = m.call(m.load_code(words.data(), words.size()), args);
  }
};

constexpr uint32_t kAt = 0x80000000u;  // marks an argument as a buffer offset

}  // namespace

TEST(BlitL3Blocks, SlotMapsAndChromaAnchors) {
  struct Case {
    uint32_t dst, src;
    int32_t orientation;
    int32_t slot[4];
    int32_t srcAnchor[4];
    int32_t anchorSource[4];
  } cases[] = {
      {0x15000454, 0x50000811, 0, {0, 1, 2, 3}, {1, 0, 0, 0}, {-1, -1, -1, -1}},
      {0x15000454, 0x50000810, 1, {0, 2, 1, 3}, {1, 0, 1, 0}, {-1, -1, -1, -1}},
      {0x15000454, 0x50000800, 2, {1, 0, 3, 2}, {1, 1, 1, 1}, {-1, -1, -1, -1}},
      {0x50000811, 0x50000800, 0, {0, 1, 2, 3}, {1, 0, 0, 0}, {0, -1, -1, -1}},
      {0x50000811, 0x50000800, 2, {1, 0, 3, 2}, {0, 1, 0, 0}, {1, -1, -1, -1}},
      {0x50000810, 0x50000811, 0, {0, 1, 2, 3}, {1, 0, 0, 0}, {0, -1, 0, -1}},
      {0x50000800, 0x50000810, 3, {1, 3, 0, 2}, {1, 0, 1, 0}, {2, 0, 2, 0}},
      {0x64000000, 0x50000800, 0, {0, 1, 2, 3}, {0, 0, 0, 0}, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.src << " -> " << c.dst << " o " << c.orientation);
    Record rec(c.dst, c.src, c.orientation);
    BlitGenScratch s{};
    BlitGenL3PixelSlot(&rec.r, &s);
    BlitGenL3ChromaAnchors(&rec.r, &s);
    EXPECT_EQ(std::vector<int32_t>(s.l3Slot, s.l3Slot + 4),
              std::vector<int32_t>(c.slot, c.slot + 4));
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(s.l3Inverse[s.l3Slot[i]], i);
    EXPECT_EQ(std::vector<int32_t>(s.srcAnchor, s.srcAnchor + 4),
              std::vector<int32_t>(c.srcAnchor, c.srcAnchor + 4));
    EXPECT_EQ(std::vector<int32_t>(s.anchorSource, s.anchorSource + 4),
              std::vector<int32_t>(c.anchorSource, c.anchorSource + 4));
  }
  const Record same(0x15000454, 0x15000454), swapped(0x15001454, 0x15000454),
      wider(0x16000777, 0x15000454);
  EXPECT_TRUE(BlitSameRgbLayout(&same.r));
  EXPECT_FALSE(BlitSameRgbLayout(&swapped.r));
  EXPECT_FALSE(BlitSameRgbLayout(&wider.r));
}

TEST(BlitL3Blocks, RgbPixelsUnpackRepackAndPackByTheirMasks) {
  // Both halves of a word of two 565 pixels: channels with their top bit on bit 7.
  Record r565(0x15000454, 0x15000454);
  for (int32_t half : {0, 1}) {
    const uint32_t word = half ? 0xA5C30000u : 0x0000A5C3u;  // red 20, green 46, blue 3
    Sequence run([&](BlitGenScratch* s) { BlitGenUnpackRgb16(&r565.r, s, 0, half, 1, 2, 3); },
                 {word});
    ASSERT_TRUE(run.ok) << run.m.error;
    EXPECT_EQ(run.m.reg[1], 20u * 8);
    EXPECT_EQ(run.m.reg[2], 46u * 4);
    EXPECT_EQ(run.m.reg[3], 3u * 8);
  }
  // 24-bit: whole-byte masks load bytes, 6-6-6 is assembled and masked.
  std::vector<uint8_t> mem = {0, 10, 20, 30, 0x3F, 0xC0, 0x02, 0};
  Record bgr(0x15000454, 0x16000777), six(0x15000454, 0x16000555);
  Sequence a([&](BlitGenScratch* s) { BlitGenFetchRgb24(&bgr.r, s, 0, 1, 1, 2, 3, 4); }, {kAt},
             &mem);
  ASSERT_TRUE(a.ok) << a.m.error;
  EXPECT_EQ(a.m.reg[1], 30u);  // bytes B, G, R
  EXPECT_EQ(a.m.reg[2], 20u);
  EXPECT_EQ(a.m.reg[3], 10u);
  Sequence b([&](BlitGenScratch* s) { BlitGenFetchRgb24(&six.r, s, 0, 4, 1, 2, 3, 5); }, {kAt},
             &mem);
  ASSERT_TRUE(b.ok) << b.m.error;
  // 0x02C03F: blue bits 0-5 = 63, green 6-11 = 0, red 12-17 = 0x2C = 44.
  EXPECT_EQ(b.m.reg[3], 63u * 4);
  EXPECT_EQ(b.m.reg[2], 0u);
  EXPECT_EQ(b.m.reg[1], 44u * 4);

  // Repacking 16-bit layouts truncates or appends zeros per channel.
  struct Pair {
    uint32_t dst, src;
  } pairs[] = {{0x15000444, 0x15000454},
               {0x15000454, 0x15001444},
               {0x15000333, 0x15000454},
               {0x15001454, 0x15000454}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::Message() << std::hex << p.src << " -> " << p.dst);
    Record rec(p.dst, p.src);
    for (uint32_t v = 0; v < 65536; v += 257) {
      Sequence run([&](BlitGenScratch* s) { BlitGenRepackRgb(&rec.r, s, 0, 1, 2); }, {v});
      ASSERT_TRUE(run.ok);
      uint32_t want = 0;
      for (int32_t c = 0; c < 3; ++c) {
        const BlitDescription& d = rec.r.d;
        uint32_t value = (v & d.srcChannels.mask[c]) >> d.srcShift[c];
        value = d.srcBits[c] >= d.dstBits[c] ? value >> (d.srcBits[c] - d.dstBits[c])
                                             : value << (d.dstBits[c] - d.srcBits[c]);
        want |= value << d.dstShift[c];
      }
      ASSERT_EQ(run.m.reg[1], want) << v;
    }
  }
  // 8-bit channels packed into 565, 6-6-6 and 24-bit layouts.
  for (uint32_t code : {0x15000454u, 0x16000555u, 0x16001777u}) {
    Record rec(code, 0x15000454);
    Sequence run([&](BlitGenScratch* s) { BlitGenPackChannels(&rec.r, s, 0, 1, 2, 3, 4); },
                 {0xF1, 0x8E, 0x37});
    ASSERT_TRUE(run.ok);
    uint32_t want = 0;
    const int32_t ch[3] = {0x37, 0x8E, 0xF1};  // blue, green, red
    for (int32_t c = 0; c < 3; ++c)
      want |= (static_cast<uint32_t>(ch[c]) >> (8 - rec.r.d.dstBits[c])) << rec.r.d.dstShift[c];
    EXPECT_EQ(run.m.reg[3], want) << std::hex << code;
  }
}

TEST(BlitL3Blocks, StoresWriteTheSameBytesInEveryAlignment) {
  // Two rows of two 24-bit pixels: 0x332211, 0x665544 and 0x998877, 0xCCBBAA.
  const uint32_t lo0 = 0x44332211, hi0 = 0x6655;
  const std::vector<uint8_t> row0 = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  const std::vector<uint8_t> row1 = {0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
  for (uint32_t offset : {0u, 2u}) {
    std::vector<uint8_t> mem2(32, 0);  // r4, r5 (row 1) are set by the sequence
    Sequence ok(
        [](BlitGenScratch* s) {
          ArmEmitLoadConst(4, static_cast<int32_t>(0xAA998877u), s->g);
          ArmEmitLoadConst(5, 0xCCBB, s->g);
          BlitGenStore24Pair(0, 1, 2, 3, 4, 5, 6, 7, s->g);
        },
        {kAt + offset, 16, lo0, hi0}, &mem2);
    ASSERT_TRUE(ok.ok) << ok.m.error;
    EXPECT_EQ(std::vector<uint8_t>(mem2.begin() + offset, mem2.begin() + offset + 6), row0);
    EXPECT_EQ(std::vector<uint8_t>(mem2.begin() + offset + 16, mem2.begin() + offset + 22), row1);
    EXPECT_EQ(mem2[offset + 6], 0);
  }
  std::vector<uint8_t> mem(32, 0);
  Sequence four(
      [](BlitGenScratch* s) {
        const int32_t px[4] = {2, 3, 4, 5};
        ArmEmitLoadConst(4, 0x33333333, s->g);
        ArmEmitLoadConst(5, 0x44444444, s->g);
        BlitGenStore32Block(0, 1, px, 6, s->g);
      },
      {kAt, 16, 0x11111111, 0x22222222}, &mem);
  ASSERT_TRUE(four.ok) << four.m.error;
  EXPECT_EQ(mem[0], 0x11);
  EXPECT_EQ(mem[4], 0x22);
  EXPECT_EQ(mem[16], 0x33);
  EXPECT_EQ(mem[20], 0x44);
  EXPECT_EQ(mem[8], 0);
}

TEST(BlitL3Blocks, ChromaStoresFollowTheDestinationKind) {
  struct Case {
    uint32_t code;
    std::vector<int32_t> uBytes;  // offsets written in the U plane (pitch 8)
  } cases[] = {
      {0x50000811, {0}},          {0x50000801, {0, 1}}, {0x50000810, {0, 8}},
      {0x50000800, {0, 1, 8, 9}}, {0x64000000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    Record rec(c.code, 0x50000811);
    std::vector<uint8_t> mem2(64, 0);  // r12, the chroma pitch, is set by the sequence
    Sequence ok(
        [&](BlitGenScratch* s) {
          ArmEmitLoadConst(12, 8, s->g);
          BlitGenStoreChroma(&rec.r, 0, 1, 2, 3, 12, 12, 11, s->g);
        },
        {0x0D0C0B0A, 0x1D1C1B1A, kAt, kAt + 32}, &mem2);
    ASSERT_TRUE(ok.ok) << ok.m.error;
    std::vector<int32_t> written;
    for (int32_t i = 0; i < 32; ++i)
      if (mem2[i]) written.push_back(i);
    EXPECT_EQ(written, c.uBytes);
    for (int32_t i : c.uBytes) EXPECT_EQ(mem2[32 + i], mem2[i] + 0x10);  // V alike
  }
}

TEST(BlitL3Blocks, AdvanceAndPlacedFormulas) {
  Sequence bytes([](BlitGenScratch* s) { BlitGenAdvance(0, 4, 2, 1, 0, -1, 2, s->g); }, {1000});
  EXPECT_EQ(bytes.m.reg[0], 1008u);
  Sequence half([](BlitGenScratch* s) { BlitGenAdvance(0, 4, 1, 2, 1, -1, 2, s->g); }, {1000});
  EXPECT_EQ(half.m.reg[0], 1004u);
  Sequence down([](BlitGenScratch* s) { BlitGenAdvance(0, 4, 2, 1, 0, 1, 2, s->g); }, {1000, 320});
  EXPECT_EQ(down.m.reg[0], 1000u + 4 * 320);
  // Y of two pixels placed at bytes 0 and 1 of one register, by each standard.
  using Fn = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, ArmCodeGen*);
  const Fn fns[4] = {BlitGenEmitRgbToY601Video, BlitGenEmitRgbToY601Full, BlitGenEmitRgbToY709Video,
                     BlitGenEmitRgbToY709Full};
  const uint32_t standards[4] = {0x10001, 0x10002, 0x20001, 0x20002};
  for (int32_t k = 0; k < 4; ++k) {
    Sequence run(
        [&](BlitGenScratch* s) {
          fns[k](0, 1, 2, 3, 12, 0, 0, s->g);
          ArmEmitLoadConst(4, 255, s->g);
          fns[k](4, 4, 4, 3, 12, 1, 1, s->g);
          ArmEmitDp(kArmMov, 0, 0, 3, s->g);
        },
        {200, 100, 50});
    ASSERT_TRUE(run.ok);
    int32_t y0, y1, u, v;
    BlitRgbToYuv(standards[k], 200, 100, 50, &y0, &u, &v);
    BlitRgbToYuv(standards[k], 255, 255, 255, &y1, &u, &v);
    EXPECT_EQ(run.m.reg[0], static_cast<uint32_t>(y0 | y1 << 8)) << k;
  }
  Sequence chroma(
      [](BlitGenScratch* s) { BlitGenEmitRgbToUv601Video(0, 1, 2, 4, -1, 12, 0, 0, s->g); },
      {255, 255, 255});
  EXPECT_EQ(chroma.m.reg[4], 128u);
}

// A block of four 16-bit pixels fetched, converted by the slot map and
// stored: each destination pixel holds the source pixel the orientation
// puts there, in the destination's layout.
TEST(BlitL3Blocks, RgbBlocksLandByTheSlotMap) {
  struct Case {
    uint32_t dst;
    int32_t bytes;
  } cases[] = {{0x15000454, 2}, {0x15000444, 2}, {0x16001777, 3}, {0x17000777, 4}};
  const uint16_t px[4] = {0xF800, 0x07E0, 0x001F, 0xA5C3};  // rows 0 and 1 of the source
  for (const Case& c : cases)
    for (int32_t o = 0; o < 4; ++o) {
      SCOPED_TRACE(testing::Message() << std::hex << c.dst << " o " << o);
      Record rec(c.dst, 0x15000454, o);
      std::vector<uint8_t> mem(64, 0);
      for (int32_t i = 0; i < 4; ++i) {
        mem[(i >> 1) * 16 + (i & 1) * 2] = static_cast<uint8_t>(px[i]);
        mem[(i >> 1) * 16 + (i & 1) * 2 + 1] = static_cast<uint8_t>(px[i] >> 8);
      }
      // r0, r1 source rows, r2 destination, r3 its pitch.
      Sequence run(
          [&](BlitGenScratch* s) {
            const int32_t in[4] = {4, 5, 6, 7};
            BlitGenFetchRgbBlock(&rec.r, s, 0, 1, in);
            if (c.bytes == 4) {
              // Split the two words into four pixels for the 32-bit path.
              ArmEmitDpShift(kArmMov, 7, 0, 5, 1, 16, s->g);
              ArmEmitDpShift(kArmMov, 6, 0, 5, 0, 16, s->g);
              ArmEmitDpShift(kArmMov, 6, 0, 6, 1, 16, s->g);
              ArmEmitDpShift(kArmMov, 5, 0, 4, 1, 16, s->g);
              ArmEmitDpShift(kArmMov, 4, 0, 4, 0, 16, s->g);
              ArmEmitDpShift(kArmMov, 4, 0, 4, 1, 16, s->g);
              const int32_t out[4] = {8, 9, 10, 11};
              BlitGenConvertRgbBlock32(&rec.r, s, in, out, 12);
              BlitGenStoreRgbBlock(&rec.r, s, 2, 3, out, 12, 1);
            } else if (c.bytes == 2) {
              BlitGenConvertRgbBlock16(&rec.r, s, 4, 5, 8, 9, 10, 11, 12);
              const int32_t out[4] = {8, 9, -1, -1};
              BlitGenStoreRgbBlock(&rec.r, s, 2, 3, out, 12, 1);
            } else {
              // 24 bits: each pixel repacked, placed into its row's pair.
              BlitGenL3PixelSlot(&rec.r, s);
              const int32_t out[4] = {8, 9, 10, 11};
              for (int32_t reg : out) ArmEmitDpImm(kArmMov, reg, 0, 0, 0, s->g);
              for (int32_t i = 0; i < 4; ++i) {
                const int32_t word = i < 2 ? 4 : 5;
                ArmEmitDpShift(kArmMov, 6, 0, word, 0, (i & 1) ? 0 : 16, s->g);
                ArmEmitDpShift(kArmMov, 6, 0, 6, 1, 16, s->g);
                BlitGenRepackRgb(&rec.r, s, 6, 7, 12);
                BlitGenPackRgbPixel(&rec.r, s, 7, s->l3Slot[i], out, 2, 3, 12);
              }
              BlitGenStoreRgbBlock(&rec.r, s, 2, 3, out, 12, 1);
            }
          },
          {kAt, kAt + 16, kAt + 32, 16}, &mem);
      ASSERT_TRUE(run.ok) << run.m.error;
      EXPECT_EQ(run.m.reg[0], run.buffer + 4);  // one post-incremented word per row
      BlitGenScratch s{};
      BlitGenL3PixelSlot(&rec.r, &s);
      const BlitDescription& d = rec.r.d;
      for (int32_t i = 0; i < 4; ++i) {
        uint32_t want = 0;
        for (int32_t ch = 0; ch < 3; ++ch) {
          uint32_t v = (px[i] & d.srcChannels.mask[ch]) >> d.srcShift[ch];
          v = d.srcBits[ch] >= d.dstBits[ch] ? v >> (d.srcBits[ch] - d.dstBits[ch])
                                             : v << (d.dstBits[ch] - d.srcBits[ch]);
          want |= v << d.dstShift[ch];
        }
        const int32_t slot = s.l3Slot[i];
        const uint8_t* at = &mem[32 + (slot >> 1) * 16 + (slot & 1) * c.bytes];
        uint32_t got = 0;
        for (int32_t b = 0; b < c.bytes; ++b) got |= uint32_t{at[b]} << (8 * b);
        EXPECT_EQ(got, want) << "pixel " << i;
      }
    }
}

TEST(BlitL3Blocks, ScaledFetchesReadTheColumnOfTheWholePosition) {
  std::vector<uint8_t> row(64);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + 1);
  const uint32_t pos = 0x38000;  // 3.5: column 3
  Record r16(0x15000454, 0x15000454), r32(0x17000777, 0x17000777), r24(0x15000454, 0x16000777);
  Sequence a([&](BlitGenScratch* s) { BlitGenFetchRgbScaled(&r16.r, s, 0, 1, 2, 3); }, {kAt, pos},
             &row);
  ASSERT_TRUE(a.ok) << a.m.error;
  EXPECT_EQ(a.m.reg[2], ce::get_le16(&row[6]));
  Sequence b([&](BlitGenScratch* s) { BlitGenFetchRgbScaled(&r32.r, s, 0, 1, 2, 3); }, {kAt, pos},
             &row);
  ASSERT_TRUE(b.ok) << b.m.error;
  EXPECT_EQ(b.m.reg[2], ce::get_le32(&row[12]));
  Sequence c([&](BlitGenScratch* s) { BlitGenFetchRgb24Scaled(&r24.r, s, 0, 1, 2, 3, 4, 5, 6); },
             {kAt, pos}, &row);
  ASSERT_TRUE(c.ok) << c.m.error;
  EXPECT_EQ(c.m.reg[4], row[9]);  // bytes B, G, R of pixel 3
  EXPECT_EQ(c.m.reg[3], row[10]);
  EXPECT_EQ(c.m.reg[2], row[11]);
}

// The direct routine's block bodies, load by load: the words that read
// the source (and the frame) against encodings assembled by hand. The
// colour table's lookups are left out.
namespace {

using Loads = std::vector<uint32_t>;

// Loads from the source pointers r0-r2, r4 or the frame, and byte loads at
// an immediate offset (a chroma sample addressed back from its pointer).
Loads SourceLoads(const std::vector<uint32_t>& words) {
  Loads out;
  for (uint32_t w : words) {
    const uint32_t rn = (w >> 16) & 15;
    const bool single = (w & 0x0C100000u) == 0x04100000u;
    const bool half = (w & 0x0E100090u) == 0x00100090u && ((w >> 5) & 3) != 0;
    if (!single && !half) continue;
    const bool fromPointer = rn <= 2 || rn == 4 || rn == 13;
    const bool byteAtImmediate = single && (w & 0x02400000u) == 0x00400000u;
    if (fromPointer || byteAtImmediate) out.push_back(w);
  }
  return out;
}

Loads BodyLoads(uint32_t dstCode, uint32_t srcCode, int32_t orientation,
                void (*body)(BlitBuildRecord*, BlitGenScratch*)) {
  Record rec(dstCode, srcCode, orientation);
  BlitBuildRecord& r = rec.r;
  r.srcPlanes = r.d.src.kind == kBlitKindRgb || r.d.src.kind == kBlitKindGrey ? 1 : 3;
  r.dstPlanes = r.d.dst.kind == kBlitKindRgb || r.d.dst.kind == kBlitKindGrey ? 1 : 3;
  for (int32_t i = 0; i < 3; ++i) {
    rec.sub.src.step[i] = i ? 1 : r.d.srcLayout.bitsPerPixel / 8;
    rec.sub.dst.step[i] = i ? 1 : r.d.dstLayout.bitsPerPixel / 8;
  }
  rec.sub.mirrorColumns = r.d.mirrorColumns;
  BlitGenL3LayoutFrame(&r, 1);
  BlitGenScratch s{};
  BlitGenL3PixelSlot(&r, &s);
  BlitGenL3ChromaAnchors(&r, &s);
  s.srcPlanes = r.srcPlanes, s.dstPlanes = r.dstPlanes;
  s.srcDepth = r.d.srcLayout.bitsPerPixel, s.dstDepth = r.d.dstLayout.bitsPerPixel;
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  s.g = &g;
  body(&r, &s);
  std::vector<uint32_t> words(static_cast<size_t>(g.count));
  ArmCodeGenInit(&g);
  g.cursor = words.data();
  body(&r, &s);
  EXPECT_EQ(g.cursor, words.data() + words.size());
  return SourceLoads(words);
}

}  // namespace

// Y from the row-0 pointer for pixels 0 and 1 and from the row-1 pointer
// for 2 and 3; each anchor's U and V once, a row-0 anchor's post-
// incremented, a row-1 anchor's one chroma pitch below the columns the
// row-0 loads have passed; then the destination pitch. RGB into YUV reads
// each chroma anchor's source pixel at its column (the top-right one when
// columns are mirrored) before the four Y pixels.
TEST(BlitBlockWords, Level3DirectBodiesLoadEachPixelAndEachAnchorOnce) {
  constexpr uint32_t kRgb565 = 0x15000454, kYuv420 = 0x50000811, kYuv422 = 0x50000810,
                     kYuv444 = 0x50000800, kGrey = 0x64000000;
  constexpr uint32_t kY0 = 0xE4D0A001,  // ldrb r10, [r0], #1
      kY1 = 0xE4D4A001,                 // ldrb r10, [r4], #1
      kU = 0xE4D1A001,                  // ldrb r10, [r1], #1
      kV = 0xE4D2B001;                  // ldrb r11, [r2], #1
  // The frame of a three-plane source and a one-plane destination: source
  // pitches at 32, destination pitch at 48.
  constexpr uint32_t kUPitch = 0xE59DA024,  // ldr r10, [sp, #36]
      kVPitch = 0xE59DB028,                 // ldr r11, [sp, #40]
      kDstPitch = 0xE59DA030;               // ldr r10, [sp, #48]
  struct Case {
    const char* what;
    uint32_t dst, src;
    int32_t orientation;
    void (*body)(BlitBuildRecord*, BlitGenScratch*);
    Loads loads;
  } cases[] = {
      {"4:2:0 into RGB565: one anchor",
       kRgb565,
       kYuv420,
       0,
       BlitGenL3DirectYuvToRgb,
       {kU, kV, kY0, kY0, kY1, kY1, kDstPitch}},
      {"4:2:2 into RGB565: row 1's anchor a pitch below, one column back",
       kRgb565,
       kYuv422,
       0,
       BlitGenL3DirectYuvToRgb,
       {kU, kV, kY0, kY0, kUPitch, 0xE55AA001,  // ldrb r10, [r10, #-1]
        kVPitch, 0xE55BB001,                    // ldrb r11, [r11, #-1]
        kY1, kY1, kDstPitch}},
      {"4:4:4 into RGB565: every pixel an anchor",
       kRgb565,
       kYuv444,
       0,
       BlitGenL3DirectYuvToRgb,
       {kU, kV, kY0, kU, kV, kY0, kUPitch, 0xE55AA002,  // ldrb r10, [r10, #-2]
        kVPitch, 0xE55BB002,                            // ldrb r11, [r11, #-2]
        kY1, kUPitch, 0xE55AA001, kVPitch, 0xE55BB001, kY1, kDstPitch}},
      {"grey into RGB565: Y only",
       kRgb565,
       kGrey,
       0,
       BlitGenL3DirectYuvToRgb,
       {kY0, kY0, kY1, kY1, 0xE59DA020}},  // ldr r10, [sp, #32]: one plane each side
      {"RGB565 into RGB565: a halfword a pixel from both rows",
       kRgb565,
       kRgb565,
       0,
       BlitGenL3DirectRgbToRgb,
       {0xE0D0E0B2, 0xE0D0E0B2,  // ldrh r14, [r0], #2: a plain copy, no repacking
        0xE0D4E0B2, 0xE0D4E0B2, 0xE59DA020}},
      {"RGB565 into 4:2:0: the top-left pixel's chroma, then Y",
       kYuv420,
       kRgb565,
       0,
       BlitGenL3DirectRgbToYuv,
       {0xE1D090B0,                                      // ldrh r9, [r0]
        0xE0D090B2, 0xE0D090B2, 0xE0D190B2, 0xE0D190B2,  // ldrh r9, [r0 / r1], #2
        0xE59DA028}},  // ldr r10, [sp, #40]: three destination planes
      {"mirrored RGB565 into 4:2:0: the top-right pixel's chroma",
       kYuv420,
       kRgb565,
       2,
       BlitGenL3DirectRgbToYuv,
       {0xE1D090B2,  // ldrh r9, [r0, #2]
        0xE0D090B2, 0xE0D090B2, 0xE0D190B2, 0xE0D190B2, 0xE59DA028}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loads got = BodyLoads(c.dst, c.src, c.orientation, c.body);
    ASSERT_EQ(got.size(), c.loads.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], c.loads[i]) << "load " << i << std::hex << " got 0x" << got[i];
  }
}
