/*
 * Converts single rows of pixels between formats, with the format pair packed into one code.
 * Creation checks the pair against an accepted list, then either fills a LineConv from the table
 * of local row routines or hands the pair to LineConvCreate. The row routines share that LineConv
 * for the end swap, the palette and the alpha sense. Selecting mode 1 later exchanges the routine
 * for one that leaves the destination as it is under zero source pixels, and mode 0 puts the plain
 * one back.
 */
#include "camimg/camlineconv.h"

#include <cstdlib>

#include "media/pixfmt.h"

namespace camimg {
namespace {

using P = uint32_t;

// Stores the low byte first. Ends 255 and 8 with middle 128 give 0xF800 | 0x400 | 1 = 0xFC01,
// written as 0x01, 0xFC.
void Put16(uint8_t* d, uint32_t hi, uint32_t g, uint32_t lo) {
  const uint32_t v = (hi >> 3) << 11 | (g >> 2) << 5 | (lo >> 3);
  d[0] = uint8_t(v);
  d[1] = uint8_t(v >> 8);
}

bool Flag(const LineConv* c) { return c->swapEnds != 0; }

// A channel blended with white by its alpha, as the sense says.
uint8_t Blend(uint32_t ch, uint32_t a, int32_t sense) {
  // Here alpha is opacity. The product is negative or zero, and the final -1 stands for 255 modulo
  // 256: channel 55 at alpha 128 gives -25600 >> 8 = -100, then -101, stored as 155.
  if (sense == -1) {
    if (a == 255) return uint8_t(ch);
    if (a == 0) return 255;
    return uint8_t(((int32_t(a) * (int32_t(ch) - 255)) >> 8) - 1);
  }
  // Every sense other than -1 lands here, where alpha is the share of white: 0 keeps the channel
  // and 255 gives pure white.
  if (a == 0) return uint8_t(ch);
  if (a == 255) return 255;
  return uint8_t(ch + (((255 - ch) * a) >> 8));
}

void Rgb24To16(const uint8_t* s, uint8_t* d, int32_t n, const LineConv* c) {
  const bool f = Flag(c);
  for (int32_t i = 0; i < n; ++i, s += 3, d += 2) Put16(d, f ? s[0] : s[2], s[1], f ? s[2] : s[0]);
}

void Rgb24To16Keep(const uint8_t* s, uint8_t* d, int32_t n, const LineConv* c) {
  const bool f = Flag(c);
  for (int32_t i = 0; i < n; ++i, s += 3, d += 2)
    if (s[0] | s[1] | s[2]) Put16(d, f ? s[0] : s[2], s[1], f ? s[2] : s[0]);
}

template <bool Keep>
void Pal4To16(const uint8_t* s, uint8_t* d, int32_t n, const LineConv* c) {
  const bool f = Flag(c);
  const uint8_t* pal = c->srcPalette;
  for (int32_t i = 0; i < n; ++i, d += 2) {
    // The high nibble is the left pixel, so a row starts on a byte boundary: pixels 0 and 1 are
    // s[0] >> 4 and s[0] & 15.
    const uint32_t idx = i % 2 ? s[i / 2] & 15 : s[i / 2] >> 4;
    // The index decides, not the colour: entry 0 is skipped whatever the palette holds, while a
    // black entry elsewhere is still drawn.
    if (Keep && idx == 0) continue;
    if (!pal) {
      d[0] = d[1] = 0;
      continue;
    }
    const uint8_t* e = pal + 4 * idx;
    Put16(d, f ? e[2] : e[0], e[1], f ? e[0] : e[2]);
  }
}

void Pal8To16Keep(const uint8_t* s, uint8_t* d, int32_t n, const LineConv* c) {
  const bool f = Flag(c);
  for (int32_t i = 0; i < n; ++i, d += 2) {
    // Without a palette the whole row stays untouched, whereas Pal4To16 writes zeros in that case.
    if (!s[i] || !c->srcPalette) continue;
    const uint8_t* e = c->srcPalette + 4 * s[i];
    Put16(d, f ? e[2] : e[0], e[1], f ? e[0] : e[2]);
  }
}

template <bool IdOne>
void Rgb24ToGrey(const uint8_t* s, uint8_t* d, int32_t n, const LineConv*) {
  for (int32_t i = 0; i < n; ++i, s += 3) {
    // The weights 76 + 150 + 30 sum to 256, so white stays 255 after the shift and the sum cannot
    // overflow the byte.
    const uint32_t r = IdOne ? s[0] : s[2], g = s[1], b = IdOne ? s[2] : s[0];
    d[i] = uint8_t((76 * r + 150 * g + 30 * b) >> 8);
  }
}

template <bool AlphaFirst>
void Argb32To24(const uint8_t* s, uint8_t* d, int32_t n, const LineConv* c) {
  for (int32_t i = 0; i < n; ++i, s += 4, d += 3) {
    const uint8_t* ch = AlphaFirst ? s + 1 : s;
    const uint32_t a = AlphaFirst ? s[0] : s[3];
    uint8_t out[3];
    for (int k = 0; k < 3; ++k) out[k] = Blend(ch[k], a, c->alphaSense);
    if (Flag(c)) std::swap(out[0], out[2]);
    d[0] = out[0], d[1] = out[1], d[2] = out[2];
  }
}

template <bool Keep>
void Rgba32To16(const uint8_t* s, uint8_t* d, int32_t n, const LineConv* c) {
  const bool f = Flag(c);
  for (int32_t i = 0; i < n; ++i, s += 4, d += 2) {
    // Tests the colour bytes before blending and ignores alpha, so a black pixel is skipped at any
    // opacity.
    if (Keep && !(s[0] | s[1] | s[2])) continue;
    uint8_t b[3];
    for (int k = 0; k < 3; ++k) b[k] = Blend(s[k], s[3], c->alphaSense);
    Put16(d, f ? b[0] : b[2], b[1], f ? b[2] : b[0]);
  }
}

struct Own {
  P pair;
  LineConvRowFn fn;
  int32_t flag;
  LineConvRowFn keep;  // the mode-1 routine, or null
};

constexpr P Pair(P s, P d) { return s << 16 | d; }

// One routine serves mirrored pairs through the flag, whose sense belongs to the routine: flag 0
// puts the third byte in the top bits in Rgb24To16 but the first palette byte in Pal4To16.
const Own kOwn[] = {
    {Pair(1, 5), &Rgb24To16, 0, nullptr},
    {Pair(2, 6), &Rgb24To16, 0, &Rgb24To16Keep},
    {Pair(1, 6), &Rgb24To16, 1, nullptr},
    {Pair(2, 5), &Rgb24To16, 1, &Rgb24To16Keep},
    {Pair(1, 29), &Rgb24ToGrey<true>, 0, nullptr},
    {Pair(2, 29), &Rgb24ToGrey<false>, 0, nullptr},
    {Pair(24, 5), &Pal4To16<false>, 0, &Pal4To16<true>},
    {Pair(24, 6), &Pal4To16<false>, 1, &Pal4To16<true>},
    {Pair(34, 1), &Argb32To24<true>, 1, nullptr},
    {Pair(34, 2), &Argb32To24<true>, 0, nullptr},
    {Pair(37, 1), &Argb32To24<false>, 1, nullptr},
    {Pair(37, 2), &Argb32To24<false>, 0, nullptr},
    {Pair(37, 5), &Rgba32To16<false>, 1, &Rgba32To16<true>},
    {Pair(37, 6), &Rgba32To16<false>, 0, &Rgba32To16<true>},
};

// Pairs served by the media suite's routines, and the palette pair whose
// mode-1 routine is the camera's.
const Own kKeepOnly[] = {
    {Pair(25, 5), nullptr, 0, &Pal8To16Keep},
    {Pair(25, 6), nullptr, 1, &Pal8To16Keep},
};

// Accepts a format paired with itself only for 29. A pair accepted here without a row in kOwn goes
// on to LineConvCreate.
bool Listed(P pair) {
  const P s = pair >> 16, d = pair & 0xFFFF;
  auto in = [](P v, std::initializer_list<P> l) {
    for (P x : l)
      if (x == v) return true;
    return false;
  };
  if (in(s, {1, 2})) return in(d, {1, 2, 5, 6, 29}) && s != d;
  if (in(s, {5, 6})) return in(d, {1, 2, 5, 6, 29}) && s != d;
  if (in(s, {22, 23, 24, 25})) return in(d, {1, 2, 5, 6});
  if (s >= 26 && s <= 30) return in(d, {1, 2, 5, 6}) || (s == 29 && d == 29);
  if (in(s, {31, 33, 34, 37})) return in(d, {1, 2, 5, 6});
  return false;
}

const Own* FindOwn(P pair, const Own* table, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].pair == pair) return &table[i];
  return nullptr;
}

}  // namespace

int32_t CamLineConvCreate(uint32_t pairCode, LineConv** out) {
  if (!out) return 2;
  *out = nullptr;
  if (!Listed(pairCode)) return 3;
  if (const Own* own = FindOwn(pairCode, kOwn, std::size(kOwn))) {
    // Zeroed memory leaves srcPalette null, which the palette routines test for.
    auto* c = static_cast<LineConv*>(std::calloc(1, sizeof(LineConv)));
    if (!c) return 4;
    c->pairCode = pairCode;
    c->srcBpp = PixFmtBitsPerPixel(pairCode >> 16);
    c->dstBpp = PixFmtBitsPerPixel(pairCode & 0xFFFF);
    c->rowFn = own->fn;
    c->swapEnds = own->flag;
    c->alphaBlend = 1;
    c->alphaSense = -1;
    *out = c;
    return 0;
  }
  return LineConvCreate(pairCode, out);
}

int32_t CamLineConvSelectMode(LineConv* c, int32_t mode) {
  if (!c) return 2;
  const Own* own = FindOwn(c->pairCode, kOwn, std::size(kOwn));
  if (mode == 0) {
    if (own) {
      c->rowFn = own->fn;
      c->swapEnds = own->flag;
      return 0;
    }
    return LineConvSelect(c);
  }
  if (mode != 1) return 2;
  // Consulted for mode 1 only, because these rows have a null fn; in mode 0 their pairs must reach
  // LineConvSelect instead.
  if (!own) own = FindOwn(c->pairCode, kKeepOnly, std::size(kKeepOnly));
  if (own) {
    // A refusal comes before any write, so the routine already selected stays in force.
    if (!own->keep) return 3;
    c->rowFn = own->keep;
    c->swapEnds = own->flag;
    return 0;
  }
  return LineConvSelectMode1(c, 1);
}

}  // namespace camimg
