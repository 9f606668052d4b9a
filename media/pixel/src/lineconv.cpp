// The line converters: each pair's routine is one instantiation of a source
// reader and a destination writer through 8-bit blue, green and red, which
// gives exactly the top-bit narrowing and zero-filled widening of every
// pair (e.g. 5-5-5 green to 6 bits is << 1, 4-bit grey to 5-6-5 v * 0x1082).
#include "media/lineconv.h"

#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"
#include "media/pixfmt.h"

namespace {

// Each channel is held at 8-bit scale, 0 to 255, whatever the source width.
struct Bgr {
  uint32_t b, g, r;
};

// The i-th sample of a row packed most significant bits first.
template <int Bits>
uint32_t packed(const uint8_t* row, int32_t i) {
  if constexpr (Bits == 8) {
    return row[i];
  } else {
    constexpr int perByte = 8 / Bits;
    // For 2-bit samples, i = 5 is slot 1 of byte 1: a shift of 4 and a mask of 3.
    const int slot = i % perByte;
    return (row[i / perByte] >> (8 - Bits * (slot + 1))) & ((1u << Bits) - 1);
  }
}

// 32-bit sources: the alpha rule against white.
Bgr alpha_rule(uint32_t b, uint32_t g, uint32_t r, uint32_t a, const LineConv* c) {
  if (!c->alphaBlend) return {b, g, r};
  // Only the low byte of the sense counts: 0xFF makes alpha 255 opaque, anything else makes alpha
  // 0 opaque.
  const bool opaqueHigh = (c->alphaSense & 0xFF) == 0xFF;
  const uint32_t opaque = opaqueHigh ? 255 : 0;
  if (a == opaque) return {b, g, r};
  // Without this exit a fully transparent black pixel under the low sense would come out as 65025
  // >> 8 = 254, not white.
  if (a == 255 - opaque) return {255, 255, 255};
  const int32_t ai = static_cast<int32_t>(a);
  // Half alpha gives the same under both senses: value 100 at alpha 128 becomes 255 - 78 or 100 +
  // 77, both 177.
  auto mix = [&](uint32_t v) {
    const int32_t ci = static_cast<int32_t>(v);
    // Arithmetic shifts floor the negative products as the rule wants.
    return static_cast<uint32_t>(opaqueHigh ? 255 + ((ai * (ci - 255)) >> 8)
                                            : ci + (((255 - ci) * ai) >> 8));
  };
  return {mix(b), mix(g), mix(r)};
}

// Left undefined on purpose of the table: a pair naming a source without a specialisation fails to
// compile. Dst works the same way.
template <uint32_t Id>
struct Src;

template <>
struct Src<1> {
  static Bgr get(const uint8_t* s, int32_t i, const LineConv*) {
    const uint8_t* p = s + 3 * i;
    return {p[2], p[1], p[0]};
  }
  // Readers that return false here have no pixel that mode 1 would skip.
  static bool clear(const uint8_t*, int32_t, const LineConv*) { return false; }
};
template <>
struct Src<2> {
  static Bgr get(const uint8_t* s, int32_t i, const LineConv*) {
    const uint8_t* p = s + 3 * i;
    return {p[0], p[1], p[2]};
  }
  static bool clear(const uint8_t* s, int32_t i, const LineConv*) {
    const uint8_t* p = s + 3 * i;
    return (p[0] | p[1] | p[2]) == 0;
  }
};
// 16-bit words: field positions and widths of blue, green and red.
template <int BS, int BW, int GS, int GW, int RS, int RW>
struct Src16 {
  // The low bits are filled with zeros, so a full 5-bit field reads 248, not 255.
  static uint32_t field(uint32_t w, int s, int width) {
    return ((w >> s) & ((1u << width) - 1)) << (8 - width);
  }
  static Bgr get(const uint8_t* s, int32_t i, const LineConv*) {
    const uint32_t w = ce::get_le16(s + 2 * i);
    return {field(w, BS, BW), field(w, GS, GW), field(w, RS, RW)};
  }
  static bool clear(const uint8_t*, int32_t, const LineConv*) { return false; }
};
template <>
struct Src<5> : Src16<0, 5, 5, 6, 11, 5> {};
template <>
struct Src<6> : Src16<11, 5, 5, 6, 0, 5> {};
template <>
struct Src<31> : Src16<10, 5, 5, 5, 0, 5> {};
template <>
struct Src<32> : Src16<0, 5, 5, 5, 10, 5> {};
template <>
struct Src<33> : Src16<8, 4, 4, 4, 0, 4> {};

template <int Bits>
struct SrcPalette {
  static Bgr get(const uint8_t* s, int32_t i, const LineConv* c) {
    const uint32_t v = packed<Bits>(s, i);
    if (const uint8_t* p = c->srcPalette) {
      // Entries are 4 bytes, blue first, and the fourth is not read.
      const uint8_t* e = p + 4 * v;
      return {e[0], e[1], e[2]};
    }
    uint32_t grey = 0;  // 4- and 8-bit sources need a palette: black without
    if constexpr (Bits == 1) grey = v ? 255 : 0;
    // Without a palette 2-bit values reach 192 at most, unlike SrcGrey, where they are spread up
    // to 255.
    if constexpr (Bits == 2) grey = v * 64;
    return {grey, grey, grey};
  }
  static bool clear(const uint8_t* s, int32_t i, const LineConv*) {
    // Tests the index, not the colour: entry 0 is skipped whatever the palette holds there, and a
    // black entry at another index is written.
    return packed<Bits>(s, i) == 0;
  }
};
template <>
struct Src<22> : SrcPalette<1> {};
template <>
struct Src<23> : SrcPalette<2> {};
template <>
struct Src<24> : SrcPalette<4> {};
template <>
struct Src<25> : SrcPalette<8> {};

template <int Bits>
struct SrcGrey {
  static uint32_t level(const uint8_t* s, int32_t i) {
    const uint32_t v = packed<Bits>(s, i);
    if constexpr (Bits == 1) return v ? 255 : 0;
    if constexpr (Bits == 2) return v * 85;
    // The brightest 4-bit level is 240, as the low bits stay zero.
    if constexpr (Bits == 4) return v << 4;
    return v;
  }
  static Bgr get(const uint8_t* s, int32_t i, const LineConv*) {
    const uint32_t v = level(s, i);
    return {v, v, v};
  }
  static bool clear(const uint8_t* s, int32_t i, const LineConv*) {
    return packed<Bits>(s, i) == 0;
  }
};
template <>
struct Src<26> : SrcGrey<1> {};
template <>
struct Src<27> : SrcGrey<2> {};
template <>
struct Src<28> : SrcGrey<4> {};
template <>
struct Src<29> : SrcGrey<8> {};
// 16-bit grey, most significant byte first: that byte is the level.
template <>
struct Src<30> {
  static Bgr get(const uint8_t* s, int32_t i, const LineConv*) {
    const uint32_t v = s[2 * i];
    return {v, v, v};
  }
  static bool clear(const uint8_t* s, int32_t i, const LineConv*) { return s[2 * i] == 0; }
};

// 32-bit: byte positions of blue, green, red and alpha.
template <int B, int G, int R, int A>
struct Src32 {
  static Bgr get(const uint8_t* s, int32_t i, const LineConv* c) {
    const uint8_t* p = s + 4 * i;
    return alpha_rule(p[B], p[G], p[R], p[A], c);
  }
  static bool clear(const uint8_t* s, int32_t i, const LineConv* c) {
    const uint8_t* p = s + 4 * i;
    // Judges the stored colour before the alpha rule and ignores alpha itself. It asks for exactly
    // 1, while alpha_rule mixes for any nonzero alphaBlend.
    return c->alphaBlend == 1 && (p[B] | p[G] | p[R]) == 0;
  }
};
template <>
struct Src<34> : Src32<1, 2, 3, 0> {};
template <>
struct Src<37> : Src32<0, 1, 2, 3> {};

template <uint32_t Id>
struct Dst;
template <>
struct Dst<1> {
  static void put(uint8_t* d, int32_t i, Bgr c) {
    uint8_t* p = d + 3 * i;
    p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g),
    p[2] = static_cast<uint8_t>(c.b);
  }
};
template <>
struct Dst<2> {
  static void put(uint8_t* d, int32_t i, Bgr c) {
    uint8_t* p = d + 3 * i;
    p[0] = static_cast<uint8_t>(c.b), p[1] = static_cast<uint8_t>(c.g),
    p[2] = static_cast<uint8_t>(c.r);
  }
};
template <bool BlueLow>
struct Dst565 {
  static void put(uint8_t* d, int32_t i, Bgr c) {
    const uint32_t lo = BlueLow ? c.b : c.r, hi = BlueLow ? c.r : c.b;
    // Pure red with blue in the low bits gives 31 << 11 = 0xF800; with BlueLow false the same red
    // lands in the low five bits as 0x001F.
    const uint32_t w = (hi >> 3) << 11 | (c.g >> 2) << 5 | lo >> 3;
    ce::put_le16(d + 2 * i, static_cast<uint16_t>(w));
  }
};
template <>
struct Dst<5> : Dst565<true> {};
template <>
struct Dst<6> : Dst565<false> {};
template <>
struct Dst<29> {
  static void put(uint8_t* d, int32_t i, Bgr c) {
    // The weights add up to 256, so white stays 255 and the result fits a byte.
    d[i] = static_cast<uint8_t>((76 * c.r + 150 * c.g + 30 * c.b) >> 8);
  }
};

// Mode 1 leaves the destination pixel as it was wherever the source is clear. The choice is made
// at compile time, so mode 0 pays for no test in the loop.
template <uint32_t S, uint32_t D, bool Mode1>
void row(const uint8_t* s, uint8_t* d, int32_t n, const LineConv* c) {
  for (int32_t i = 0; i < n; ++i) {
    if constexpr (Mode1) {
      if (Src<S>::clear(s, i, c)) continue;
    }
    Dst<D>::put(d, i, Src<S>::get(s, i, c));
  }
}

struct Entry {
  uint32_t pair;
  LineConvRowFn mode0, mode1;
};

template <uint32_t S, uint32_t D, bool HasMode1>
constexpr Entry entry() {
  // The source goes in the upper 16 bits: source 2 to destination 5 is 0x20005. A null mode1 marks
  // a pair that LineConvSelectMode1 must refuse.
  return {S << 16 | D, &row<S, D, false>, HasMode1 ? &row<S, D, true> : nullptr};
}

// Sources to 1, 2, 5 and 6, with or without mode 1.
template <uint32_t S, bool M>
constexpr Entry kFour[4] = {entry<S, 1, M>(), entry<S, 2, M>(), entry<S, 5, M>(), entry<S, 6, M>()};

constexpr Entry kPairs[] = {
    entry<1, 2, false>(),   entry<1, 5, false>(), entry<1, 6, false>(), entry<1, 29, false>(),
    entry<2, 1, false>(),   entry<2, 5, true>(),  entry<2, 6, true>(),  entry<2, 29, false>(),
    entry<5, 1, false>(),   entry<5, 2, false>(), entry<5, 6, false>(), entry<5, 29, false>(),
    entry<6, 1, false>(),   entry<6, 2, false>(), entry<6, 5, false>(), entry<6, 29, false>(),
    kFour<22, true>[0],     kFour<22, true>[1],   kFour<22, true>[2],   kFour<22, true>[3],
    kFour<23, true>[0],     kFour<23, true>[1],   kFour<23, true>[2],   kFour<23, true>[3],
    kFour<24, true>[0],     kFour<24, true>[1],   kFour<24, true>[2],   kFour<24, true>[3],
    kFour<25, true>[0],     kFour<25, true>[1],   kFour<25, true>[2],   kFour<25, true>[3],
    kFour<26, true>[0],     kFour<26, true>[1],   kFour<26, true>[2],   kFour<26, true>[3],
    kFour<27, true>[0],     kFour<27, true>[1],   kFour<27, true>[2],   kFour<27, true>[3],
    kFour<28, true>[0],     kFour<28, true>[1],   kFour<28, true>[2],   kFour<28, true>[3],
    kFour<29, true>[0],     kFour<29, true>[1],   kFour<29, true>[2],   kFour<29, true>[3],
    entry<29, 29, false>(), kFour<30, true>[0],   kFour<30, true>[1],   kFour<30, true>[2],
    kFour<30, true>[3],     kFour<31, false>[0],  kFour<31, false>[1],  kFour<31, false>[2],
    kFour<31, false>[3],    kFour<32, false>[0],  kFour<32, false>[1],  kFour<32, false>[2],
    kFour<32, false>[3],    kFour<33, false>[0],  kFour<33, false>[1],  kFour<33, false>[2],
    kFour<33, false>[3],    entry<34, 1, true>(), entry<34, 2, true>(), entry<34, 5, false>(),
    entry<34, 6, false>(),  kFour<37, true>[0],   kFour<37, true>[1],   kFour<37, true>[2],
    kFour<37, true>[3],
};
static_assert(sizeof kPairs / sizeof kPairs[0] == 73, "73 pairs have a routine");

// A linear search is enough, since it runs when a routine is selected and not per row.
const Entry* find(uint32_t pair) {
  for (const Entry& e : kPairs)
    if (e.pair == pair) return &e;
  return nullptr;
}

bool palette_depth(int32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// The palette must hold a full 1 << bits entries of 4 bytes, 1024 bytes at 8 bits. A null palette
// or another depth is accepted and changes nothing, and the old copy is freed only once the new
// one exists, so a failed allocation keeps it.
int32_t copy_palette(uint8_t*& slot, const uint8_t* palette, int32_t bits) {
  if (!palette || !palette_depth(bits)) return 0;
  const size_t bytes = size_t{4} << bits;
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes));
  if (!copy) return 4;
  std::memcpy(copy, palette, bytes);
  std::free(slot);
  slot = copy;
  return 0;
}

}  // namespace

// Puts the mode 0 routine in place, which also undoes an earlier LineConvSelectMode1. For an
// unknown pair rowFn becomes null and LineConvRow then writes nothing.
int32_t LineConvSelect(LineConv* c) {
  if (!c) return 2;
  const Entry* e = find(c->pairCode);
  c->rowFn = e ? e->mode0 : nullptr;
  if (!e) return 3;
  const uint32_t dst = c->pairCode & 0xFFFF;
  c->swapEnds = dst == 2 || dst == 5;
  return 0;
}

int32_t LineConvCreate(uint32_t pairCode, LineConv** out) {
  if (!out) return 2;
  *out = nullptr;
  auto* c = static_cast<LineConv*>(std::calloc(1, sizeof(LineConv)));
  if (!c) return 4;
  c->pairCode = pairCode;
  // Blending is on from the start, and with alphaSense zeroed by calloc, alpha 0 counts as opaque
  // until LineConvSetAlphaSense says otherwise.
  c->alphaBlend = 1;
  c->swapEnds = 0;
  c->srcBpp = PixFmtBitsPerPixel(pairCode >> 16);
  c->dstBpp = PixFmtBitsPerPixel(pairCode & 0xFFFF);
  if (LineConvSelect(c) != 0) {
    std::free(c);
    return 3;
  }
  *out = c;
  return 0;
}

int32_t LineConvSelectMode1(LineConv* c, int32_t mode) {
  if (!c || mode != 1 || c->pairCode == 0) return 2;
  const Entry* e = find(c->pairCode);
  // A refusal leaves the current routine in place, so the converter goes on working in its former
  // mode.
  if (!e || !e->mode1) return 3;
  c->rowFn = e->mode1;
  if (c->pairCode == LineConvPair(2, 5)) c->swapEnds = 1;
  return 0;
}

int32_t LineConvSetPalettes(LineConv* c, const uint8_t* srcPalette, const uint8_t* dstPalette) {
  if (!c) return 2;
  // The source palette goes first, so when the second copy fails the new source palette is already
  // in use.
  if (copy_palette(c->srcPalette, srcPalette, c->srcBpp) != 0) return 4;
  return copy_palette(c->dstPalette, dstPalette, c->dstBpp);
}

void LineConvSetAlphaSense(LineConv* c, int32_t sense) {
  if (c) c->alphaSense = sense;
}

void LineConvSetAlphaBlend(LineConv* c, int32_t blend) {
  if (c) c->alphaBlend = blend;
}

void LineConvRow(const void* src, void* dst, int32_t count, const LineConv* c) {
  if (!c || !c->rowFn || count <= 0) return;
  c->rowFn(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), count, c);
}

void LineConvDestroy(LineConv* c) {
  if (!c) return;
  // Both palettes are the converter's own copies, so the caller's arrays are untouched.
  std::free(c->srcPalette);
  std::free(c->dstPalette);
  std::free(c);
}
