// The scaled loops' sample fetches run in the ARM interpreter against the
// interpolation formula a + ((b - a) * w >> 16): plane bytes at the
// nearest position and bilinear, RGB pixels of 16, 24 and 32 bits split
// into 8-bit channels, palette pixels of 1-8 bits; and the SMLAWB form as
// words.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "armexec/armexec.h"
#include "media/blitgen.h"

namespace {

// Byte offsets from the stack pointer into the 16-byte frame the prologue opens: the vertical
// fraction sits at 0, the byte distance to the second row at 4.
constexpr int32_t kFracSlot = 0, kNextSlot = 4;

// The fields keep the order of the argument block, where word 0 is the row address: x is loaded
// from byte 4, neighbour from 8, fx from 12, fy from 16 and nextRow from 20. nextRow is a distance
// in bytes, and 0 makes the second row the first one again.
struct Inputs {
  uint32_t x, neighbour, fx, fy, nextRow;
};

// Runs prologue (inputs into r12, r1, r11 and the two slots, r0 the row),
// the sequence, then returns; a palette follows the code at label 9.
struct Fetch {
  armexec::Machine m;
  bool ok = false;
  std::vector<uint32_t> words;
  // Builds the code in two passes over one scratch: the first has no cursor and only counts words,
  // the second writes into a vector of that size. Since the scratch outlives the first pass, the
  // label recorded behind the code in pass one is already known when the sequence before it is
  // written in pass two. Both passes must therefore emit the same number of words.
  Fetch(const std::function<void(BlitGenScratch*)>& emit, std::vector<uint8_t>& plane,
        uint32_t rowOffset, const Inputs& in, const std::vector<uint32_t>& palette = {}) {
    BlitGenScratch s{};
    ArmCodeGen g;
    auto pass = [&](uint32_t* cursor) {
      ArmCodeGenInit(&g);
      g.cursor = cursor;
      s.g = &g;
      ArmEmitLdrStr(kArmLdr, 12, 0, 4, &g);
      ArmEmitLdrStr(kArmLdr, 1, 0, 8, &g);
      ArmEmitLdrStr(kArmLdr, 11, 0, 12, &g);
      // r2 and r3 only carry the two values to their stack slots, so the sequence under test may
      // use them as scratch afterwards.
      ArmEmitLdrStr(kArmLdr, 2, 0, 16, &g);
      ArmEmitLdrStr(kArmLdr, 3, 0, 20, &g);
      ArmEmitDpImm(kArmSub, 13, 13, 16, 0, &g);
      ArmEmitLdrStr(kArmStr, 2, 13, kFracSlot, &g);
      ArmEmitLdrStr(kArmStr, 3, 13, kNextSlot, &g);
      // r0 is loaded last because it holds the address of the argument block until here; any load
      // placed after it would read from the plane instead.
      ArmEmitLdrStr(kArmLdr, 0, 0, 0, &g);
      emit(&s);
      ArmEmitDpImm(kArmAdd, 13, 13, 16, 0, &g);
      // This word is BX LR. It is stored by hand, so the count and the cursor have to be advanced
      // by hand too, and the counting pass must skip the store because its cursor is null.
      if (cursor) *g.cursor = 0xE12FFF1E;
      g.count += 1;
      if (g.cursor) ++g.cursor;
      s.labels[9] = g.count;
      if (!palette.empty()) ArmEmitBytes(palette.data(), palette.size() * 4, &g);
    };
    pass(nullptr);
    words.assign(static_cast<size_t>(g.count), 0);
    pass(words.data());
    uint32_t base = m.map_anywhere(plane.data(), static_cast<uint32_t>(plane.size()), false);
    // rowOffset moves the row address into the plane, so the bytes before the row also hold
    // pattern data and a fetch that ignores the row register gives other values.
    uint32_t args[6] = {base + rowOffset, in.x, in.neighbour, in.fx, in.fy, in.nextRow};
    uint32_t block = m.map_copy(args, sizeof args, false);
    ok = m.call(m.load_code(words.data(), words.size()), {block});
  }
  int32_t r(int i) const { return static_cast<int32_t>(m.reg[i]); }
};

// The shift floors rather than truncates, so a falling edge drops at the smallest weight while a
// rising one never quite arrives: Step(10, 9, 1) is 9, but Step(10, 11, 0xFFFF) is still 10.
int32_t Step(int32_t a, int32_t b, uint32_t w) {
  return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * static_cast<int32_t>(w)) >> 16);
}
// Along the rows first, then between them. Each step floors, so the other order can differ by one
// and would not match the emitted sequence.
int32_t Bilinear(int32_t tl, int32_t tr, int32_t bl, int32_t br, uint32_t fx, uint32_t fy) {
  return Step(Step(tl, tr, fx), Step(bl, br, fx), fy);
}

// The product alone repeats every 256 bytes; the XOR with i >> 3 breaks that period, so a read
// from a wrong row or pixel is likely to show. The first bytes are 11 and 84.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 73 + 11) ^ (i >> 3));
  return v;
}

// Both ends and both sides of 0x8000. From 0x8000 up a fraction would turn negative if its low
// half were taken as a signed 16-bit number.
const uint32_t kFractions[] = {0, 1, 0x4000, 0x7FFF, 0x8000, 0xC000, 0xFFFF};

TEST(BlitScaledFetch, NearestPlaneReadsTheSteppedByte) {
  std::vector<uint8_t> plane = Pattern(256);
  for (int32_t step : {1, 2, 3, 4, 6}) {
    for (int32_t exchange : {0, 1}) {
      for (uint32_t x : {0u, 1u, 5u, 20u}) {
        // Only x matters to a nearest fetch, so the other inputs are zero. With exchange the index
        // is x ^ 1 before it is scaled: x = 5 and step 2 read pixel 4, which is byte 16 + 8 = 24.
        Fetch f([&](BlitGenScratch* s) { BlitGenEmitNearestPlane(s, step, 6, 0, 12, exchange); },
                plane, 16, {x, 0, 0, 0, 0});
        ASSERT_TRUE(f.ok) << f.m.error;
        EXPECT_EQ(f.r(6), plane[16 + (x ^ exchange) * step]) << step << " " << exchange << " " << x;
        EXPECT_EQ(f.m.reg[12], x) << "x is given back";
      }
    }
  }
}

TEST(BlitScaledFetch, BilinearPlaneWeighsFourNeighbours) {
  std::vector<uint8_t> plane = Pattern(512);
  const uint32_t pitch = 64;
  for (int32_t step : {1, 2, 3}) {
    for (uint32_t fx : kFractions) {
      for (uint32_t fy : kFractions) {
        // A zero vertical fraction comes with a zero row distance, so both rows are the same row
        // and the result must not depend on a row below.
        const uint32_t x = 7, nb = 8, next = fy ? pitch : 0;
        Fetch f(
            [&](BlitGenScratch* s) {
              // The last two arguments are the pair exchange and the multiply variant, both off
              // here.
              BlitGenEmitBilinearPlane(s, kFracSlot, step, 6, 0, 12, 1, 11, 9, 10, 2, kNextSlot, 0,
                                       0);
            },
            plane, 32, {x, nb, fx, fy, next});
        ASSERT_TRUE(f.ok) << f.m.error;
        const uint8_t* row = plane.data() + 32;
        int32_t want = Bilinear(row[x * step], row[nb * step], row[next + x * step],
                                row[next + nb * step], fx, fy);
        ASSERT_EQ(f.r(6), want) << "step " << step << " fx " << fx << " fy " << fy;
        if (fx == 0 && fy == 0) {
          ASSERT_EQ(f.r(6), row[x * step]) << "the left sample exactly";
        }
      }
    }
  }
}

TEST(BlitScaledFetch, ExchangedPackedLumaReadsThePairedPixel) {
  // packed 4:2:2 luma: step 2, the pixel index inside a pair exchanged
  std::vector<uint8_t> plane = Pattern(64);
  // With the exchange, x = 4 reads byte 10 and its neighbour 5 reads byte 8. The left sample thus
  // has the higher address and still has to be the one the weight starts from: 228 + ((82 - 228) *
  // 0x8000 >> 16) = 155.
  Fetch f(
      [&](BlitGenScratch* s) {
        BlitGenEmitBilinearPlane(s, kFracSlot, 2, 6, 0, 12, 1, 11, 9, 10, 2, kNextSlot, 1, 0);
      },
      plane, 0, {4, 5, 0x8000, 0, 0});
  ASSERT_TRUE(f.ok) << f.m.error;
  EXPECT_EQ(f.r(6), Step(plane[10], plane[8], 0x8000));
  // Both position registers must come back without the exchange applied, or a loop that steps them
  // further would walk from the wrong pixel.
  EXPECT_EQ(f.m.reg[12], 4u);
  EXPECT_EQ(f.m.reg[1], 5u);
}

// bits is the pixel's size in memory, which can exceed the sum of the widths: rgb555 leaves one
// bit and xrgb32 a whole byte outside the three channels.
struct RgbLayout {
  const char* name;
  int32_t bits;
  int32_t shifts[3], widths[3];  // lowest mask first
};
const RgbLayout kRgbLayouts[] = {
    {"rgb565", 16, {0, 5, 11}, {5, 6, 5}},
    {"rgb555", 16, {0, 5, 10}, {5, 5, 5}},
    {"rgb24", 24, {0, 8, 16}, {8, 8, 8}},
    {"xrgb32", 32, {0, 8, 16}, {8, 8, 8}},
};

// Copies just the pixel's own bytes into a zeroed word, so a 24-bit pixel has a zero top byte and
// any byte offset is allowed. The first byte lands in the low bits on a little-endian host.
uint32_t PixelAt(const std::vector<uint8_t>& plane, size_t offset, int32_t bits) {
  uint32_t v = 0;
  std::memcpy(&v, plane.data() + offset, static_cast<size_t>(bits / 8));
  return v;
}
// Moves the channel's top bit to bit 7 and leaves the bits below it zero. In rgb565 the mask at 0
// has a = -3, so 31 becomes 248; the mask at 5 has a = 3, so 63 << 5 becomes 252.
int32_t Widen(uint32_t pixel, int32_t shift, int32_t width) {
  uint32_t c = pixel & (((1u << width) - 1u) << shift);
  int32_t a = shift + width - 8;
  return static_cast<int32_t>(a >= 0 ? c >> a : c << -a);
}

TEST(BlitScaledFetch, RgbPixelsSplitIntoWeighedChannels) {
  std::vector<uint8_t> plane = Pattern(1024);
  const uint32_t pitch = 128;
  for (const RgbLayout& l : kRgbLayouts) {
    const int32_t step = l.bits / 8;
    for (int32_t interpolate : {0, 1}) {
      for (uint32_t fx : kFractions) {
        // fy runs against fx, which gives seven mixed pairs instead of all 49. At fx = 0xFFFF, fy
        // is 0 while the row distance stays at pitch, so the second row is named but must carry no
        // weight.
        const uint32_t fy = 0xFFFF - fx, x = 9, nb = 10, next = interpolate ? pitch : 0;
        Fetch f(
            [&](BlitGenScratch* s) {
              BlitGenEmitFetchRgbScaled(s, kNextSlot, kFracSlot, step, interpolate, l.bits,
                                        l.shifts, l.widths, 0, 0, 1);
            },
            plane, 64, {x, nb, fx, fy, next});
        ASSERT_TRUE(f.ok) << f.m.error;
        uint32_t tl = PixelAt(plane, 64 + x * step, l.bits),
                 tr = PixelAt(plane, 64 + nb * step, l.bits);
        uint32_t bl = PixelAt(plane, 64 + next + x * step, l.bits);
        uint32_t br = PixelAt(plane, 64 + next + nb * step, l.bits);
        for (int c = 0; c < 3; ++c) {
          const int32_t mask = 2 - c;  // r6 the third mask, r8 the first
          int32_t sh = l.shifts[mask], w = l.widths[mask];
          int32_t want = interpolate ? Bilinear(Widen(tl, sh, w), Widen(tr, sh, w),
                                                Widen(bl, sh, w), Widen(br, sh, w), fx, fy)
                                     : Widen(tl, sh, w);
          ASSERT_EQ(f.r(6 + c), want)
              << l.name << " channel " << c << " fx " << fx << " interpolate " << interpolate;
        }
      }
    }
  }
}

TEST(BlitScaledFetch, Rgb565WidensWithZeroLowBitsAndPassesRawWithoutRepack) {
  std::vector<uint8_t> plane(16, 0);
  // The pixel is 0xFFE1 and sits at byte 2, where x = 1 finds it: two full channels and a lowest
  // one of 1, which widens to 8.
  const uint16_t px = (31 << 11) | (63 << 5) | 1;
  std::memcpy(plane.data() + 2, &px, 2);
  const RgbLayout& l = kRgbLayouts[0];
  Fetch f(
      [&](BlitGenScratch* s) {
        BlitGenEmitFetchRgbScaled(s, kNextSlot, kFracSlot, 2, 0, 16, l.shifts, l.widths, 0, 0, 1);
      },
      plane, 0, {1, 2, 0, 0, 0});
  ASSERT_TRUE(f.ok) << f.m.error;
  EXPECT_EQ(f.r(6), 248);
  EXPECT_EQ(f.r(7), 252);
  EXPECT_EQ(f.r(8), 8);
  // The last argument is now 0, so the pixel is not split and r6 holds all 16 bits of it.
  Fetch raw(
      [&](BlitGenScratch* s) {
        BlitGenEmitFetchRgbScaled(s, kNextSlot, kFracSlot, 2, 0, 16, l.shifts, l.widths, 0, 0, 0);
      },
      plane, 0, {1, 2, 0, 0, 0});
  ASSERT_TRUE(raw.ok) << raw.m.error;
  EXPECT_EQ(raw.m.reg[6], px);
}

TEST(BlitScaledFetch, PalettePixelsLookUpTheAppendedPalette) {
  std::vector<uint32_t> palette(256);
  // The three channels advance by 1, 2 and 3 per index, apart from carries, so a swapped channel
  // or wrong index shows: entry 1 is 0x415263.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = (i * 0x010203u + 0x405060u) & 0xFFFFFF;
  std::vector<uint8_t> plane = Pattern(256);
  const uint32_t pitch = 32;
  for (int32_t bits : {1, 2, 4, 8}) {
    const int32_t p = 8 / bits;
    // The leftmost pixel lies in the top bits of its byte. For 2 bits and x = 6 there are four
    // pixels to a byte, so byte 1 is shifted right by (3 - 2) * 2 = 2.
    auto index = [&](uint32_t offset, uint32_t x) {
      uint8_t byte = plane[offset + x / p];
      return (byte >> ((p - 1 - static_cast<int32_t>(x % p)) * bits)) & ((1 << bits) - 1);
    };
    for (int32_t interpolate : {0, 1}) {
      for (uint32_t x : {0u, 1u, 6u, 13u}) {
        const uint32_t fx = 0x9000, fy = 0x3000, next = interpolate ? pitch : 0;
        Fetch f(
            [&](BlitGenScratch* s) {
              BlitGenEmitFetchPalette(s, kFracSlot, kNextSlot, interpolate, bits, 0);
            },
            plane, 64, {x, x + 1, fx, fy, next}, palette);
        ASSERT_TRUE(f.ok) << f.m.error;
        // Top left, top right, bottom left, bottom right, already as colours: the weighing is
        // between palette entries, never between indices.
        uint32_t e[4] = {palette[index(64, x)], palette[index(64, x + 1)],
                         palette[index(64 + next, x)], palette[index(64 + next, x + 1)]};
        for (int c = 0; c < 3; ++c) {
          const int32_t sh = 16 - 8 * c;
          auto ch = [&](int i) { return static_cast<int32_t>((e[i] >> sh) & 0xFF); };
          int32_t want = interpolate ? Bilinear(ch(0), ch(1), ch(2), ch(3), fx, fy) : ch(0);
          ASSERT_EQ(f.r(6 + c), want) << bits << " bits, x " << x << " channel " << c;
        }
      }
    }
  }
  // 4 bits: the high nibble for even x, the low one for odd x
  std::vector<uint8_t> one = {0xA5, 0, 0, 0};
  for (uint32_t x : {0u, 1u}) {
    Fetch f([&](BlitGenScratch* s) { BlitGenEmitFetchPalette(s, kFracSlot, kNextSlot, 0, 4, 0); },
            one, 0, {x, x, 0, 0, 0}, palette);
    ASSERT_TRUE(f.ok) << f.m.error;
    // Byte 0xA5 gives index 10 for x = 0 and 5 for x = 1, whose lowest channels are 126 and 111.
    EXPECT_EQ(f.r(8), static_cast<int32_t>(palette[x ? 5 : 10] & 0xFF));
  }
}

// Counts words of one shape in an emitted sequence.
int32_t CountWords(const std::function<void(BlitGenScratch*)>& emit, uint32_t mask,
                   uint32_t value) {
  // The sequence is emitted twice, to count and to write, but not run. Setting up the generator
  // again clears its cursor, so the buffer is attached only after that. value may have no bits
  // outside mask, or nothing matches.
  BlitGenScratch s{};
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  s.g = &g;
  emit(&s);
  std::vector<uint32_t> w(static_cast<size_t>(g.count));
  ArmCodeGenInit(&g);
  g.cursor = w.data();
  emit(&s);
  int32_t n = 0;
  for (uint32_t word : w) n += (word & mask) == value;
  return n;
}

TEST(BlitScaledFetch, TheSmlawbFormIsOneInstructionPerStepAndStaysUnused) {
  // The masks drop the condition and the registers. The MUL mask also drops bit 20, so a multiply
  // that sets flags counts too.
  constexpr uint32_t kSmlawbMask = 0x0FF000F0, kSmlawb = 0x01200080;
  constexpr uint32_t kMulMask = 0x0FE000F0, kMul = 0x00000090;
  auto plane = [](int32_t variant) {
    // variant is captured by value because the emitter is called after the outer lambda has
    // returned.
    return [variant](BlitGenScratch* s) {
      BlitGenEmitBilinearPlane(s, kFracSlot, 1, 6, 0, 12, 1, 11, 9, 10, 2, kNextSlot, 0, variant);
    };
  };
  // Three steps: along the top row, along the bottom row, and between the two.
  EXPECT_EQ(CountWords(plane(1), kSmlawbMask, kSmlawb), 3);
  EXPECT_EQ(CountWords(plane(1), kMulMask, kMul), 0);
  EXPECT_EQ(CountWords(plane(0), kMulMask, kMul), 3);
  EXPECT_EQ(CountWords(plane(0), kSmlawbMask, kSmlawb), 0);
  // the exact word: SMLAWB r9, r10, r11, r9 (top step, r10 the difference)
  EXPECT_EQ(CountWords(plane(1), 0xFFFFFFFF, 0xE1299B8A), 1);
  const RgbLayout& l = kRgbLayouts[0];
  auto rgb = [&](BlitGenScratch* s) {
    BlitGenEmitFetchRgbScaled(s, kNextSlot, kFracSlot, 2, 1, 16, l.shifts, l.widths, 0, 1, 1);
  };
  // Three channels with three steps each.
  EXPECT_EQ(CountWords(rgb, kSmlawbMask, kSmlawb), 9);
  EXPECT_EQ(CountWords(rgb, kMulMask, kMul), 0);
  // fractions of 0x8000 and above would weigh negatively in SMLAWB's low
  // half: every tuning word builds the MUL form
  for (int32_t word : {0, 1, 3, 5}) EXPECT_EQ(BlitGenLerpVariant(word) & 1, 0) << word;
}

}  // namespace
