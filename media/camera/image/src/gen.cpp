// The blit code generators: the routine frame shared by all six, the two
// passes into a code buffer, the generator choice, and the routine bodies.
//
// Every routine keeps the source row pointers in r0-r2 and the destination
// plane bases in r3-r5, brings each pixel to three 8-bit components in
// r6-r8, converts them through the tables appended after the code and
// stores them at row offset x stride + column offset x bytes per sample of
// the (transposed, mirrored) destination. The generators differ in how they
// walk the rectangle: the general one pixel by pixel with 16.16 positions
// stepped from the frame; the block ones and the direct ones two by two,
// sharing chroma inside a block as their plans say; the scaled YUV-to-RGB
// block routine takes its source coordinates from the coordinate map; the
// direct routines convert RGB to YUV by fixed shifts and adds.
#include <algorithm>
#include <cstring>

#include "blitint.h"
#include "camimg/blitcontext.h"
#include "camimg/camblitgen.h"
#include "camimg/emit.h"
#include "media/codebuffer.h"

namespace camimg {
namespace {

constexpr int32_t kFrame = 244;
// Frame slots (bytes from sp after the prologue).
constexpr int32_t kRow = 0, kCol = 4, kXPos = 8, kXStart = 12, kXStep = 16, kYPos = 20, kYStep = 24,
                  kYFrac = 28, kSrcPlanes = 32, kSrcStrides = 56, kDstPlanes = 80,
                  kDstStrides = 104, kRect = 128, kPixRow = 144, kPixCol = 148, kChroma = 152,
                  kRowBelow = 68, kRgbSlots = 200;
// The direct routines' frame: row and column counters from 0, the
// rectangle's corner and size, pointers moved by the argument copy.
constexpr int32_t kDRow = 0, kDCol = 4, kDSrcPlanes = 20, kDSrcStrides = 44, kDDstPlanes = 56,
                  kDDstStrides = 80, kDRect = 92, kDSize = 100, kDPixRow = 108, kDPixCol = 112,
                  kDChroma = 116;

// Where a routine keeps what the shared pieces read.
struct Slots {
  int32_t row, col, rect, srcPlanes, srcStrides, dstPlanes, dstStrides, pixRow, pixCol, chroma;
};
constexpr Slots kFrameSlots{kRow,       kCol,        kRect,   kSrcPlanes, kSrcStrides,
                            kDstPlanes, kDstStrides, kPixRow, kPixCol,    kChroma};
constexpr Slots kDirectSlots{kDRow,       kDCol,        kDRect,   kDSrcPlanes, kDSrcStrides,
                             kDDstPlanes, kDDstStrides, kDPixRow, kDPixCol,    kDChroma};

struct Gen {
  const BlitContext* c;
  BlitGenerator kind;
  int32_t count = 0;
  uint32_t* cursor = nullptr;
  int32_t pass = 0;
  int32_t srcPlanes = 1, dstPlanes = 1;
  int32_t tableLabel = 0;  // word index of the appended block (pass 0's)
  int32_t labels[8] = {};
  // Forward targets in emission order (pass 0 records, pass 1 reads).
  int32_t fwd[128] = {};
  int32_t fwdNext = 0;
  Slots sl = kFrameSlots;
  bool directFrame = false;

  int32_t* n() { return &count; }
  uint32_t** w() { return &cursor; }
  void dp(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t type = kLsl, int32_t amt = 0,
          int32_t cond = kAl, int32_t s = 0) {
    if (amt == 0) type = kLsl;  // LSR/ASR #0 would encode a shift by 32
    EmitDpShiftImm(op, cond, s, rd, rn, rm, type, amt, n(), w());
  }
  void imm(int32_t op, int32_t rd, int32_t rn, int32_t v, int32_t half = 0, int32_t cond = kAl) {
    EmitDpImm(op, cond, 0, rd, rn, v, half, n(), w());
  }
  void ldr(int32_t rd, int32_t rn, int32_t off, int32_t flags = kWord) {
    EmitLdrStrImm(kLdr, kAl, flags, rd, rn, off, n(), w());
  }
  void str(int32_t rd, int32_t rn, int32_t off, int32_t flags = kWord) {
    EmitLdrStrImm(kStr, kAl, flags, rd, rn, off, n(), w());
  }
  void ldrr(int32_t rd, int32_t rn, int32_t rm, int32_t flags = kWord, int32_t type = kLsl,
            int32_t amt = 0) {
    EmitLdrStrReg(kLdr, kAl, flags, rd, rn, rm, type, amt, n(), w());
  }
  void strr(int32_t rd, int32_t rn, int32_t rm, int32_t flags = kWord) {
    EmitLdrStrReg(kStr, kAl, flags, rd, rn, rm, kLsl, 0, n(), w());
  }
  void branch(int32_t cond, int32_t target) {
    EmitBranch(kB, cond, (target - count - 2) * 4, n(), w());
  }
  // A forward branch to a label placed later with place().
  int32_t forward(int32_t cond) {
    const int32_t id = fwdNext++;
    branch(cond, fwd[id]);
    return id;
  }
  void place(int32_t id) { fwd[id] = count; }
};

// The general flavour walks pixels; the others 2 x 2 blocks.
bool blocks(BlitGenerator k) { return k != kGenGeneral; }
bool scaled(BlitGenerator k) {
  return k == kGenBlockScaled || k == kGenScaledToRgb || k == kGenScaledToYuv;
}
bool direct(BlitGenerator k) {
  return k == kGenDirect || k == kGenScaledToRgb || k == kGenScaledToYuv;
}
bool uses_map(const BlitContext* c, BlitGenerator k) {
  return k == kGenBlockScaled && c->conversion == kYuvToRgb && c->filtered;
}

int32_t plane_count(const BlitPlaneSet& s) { return s.kind == 256 || s.kind == 640 ? 1 : 3; }

// r10 = the table block's address (two PC-relative ADDs).
void table_base(Gen& g, int32_t rd, int32_t wordOffset) {
  const int32_t dist = g.tableLabel + wordOffset - g.count - 2;
  g.imm(kAdd, rd, kPc, dist & 0xFF, 1);
  g.imm(kAdd, rd, rd, (dist >> 8) & 0xFF, 5);
}

// rd = palette word of the pixel at column xr of the row at base; a and b
// scratch (either may be xr once it has been read).
void palette_pixel(Gen& g, int32_t rd, int32_t base, int32_t xr, int32_t a) {
  const BlitContext* c = g.c;
  const int32_t bits = c->srcSet.bitsPerPixel;
  if (bits == 8) {
    g.ldrr(rd, base, xr, kByte);
  } else {
    // The first pixel of a byte is its most significant bits.
    const int32_t per = 8 / bits, logPer = __builtin_ctz(static_cast<uint32_t>(per));
    g.dp(kMov, a, 0, xr, kLsr, logPer);
    g.ldrr(rd, base, a, kByte);
    g.imm(kAnd, a, xr, per - 1);
    g.imm(kRsb, a, a, per - 1);
    if (bits > 1) g.dp(kMov, a, 0, a, kLsl, __builtin_ctz(static_cast<uint32_t>(bits)));
    EmitDpRegShiftReg(kMov, kAl, 0, rd, 0, rd, kLsr, a, g.n(), g.w());
    g.imm(kAnd, rd, rd, (1 << bits) - 1);
  }
  table_base(g, a, (c->blockSize + c->workSize) / 4);
  g.ldrr(rd, a, rd, kWord, kLsl, 2);
}

void source_rows(Gen& g) {
  // r9 = source row (clamped from below); rows by the planes' subsampling,
  // clamped to the clip rectangle's last row.
  const BlitContext* c = g.c;
  for (int p = 0; p < g.srcPlanes; ++p) {
    g.ldr(p, kSp, g.sl.srcPlanes + 4 * p);
    if (p < 2) {
      const uint32_t vs = static_cast<uint32_t>(c->srcSet.vsub[p]);
      EmitDivConst(10, 9, vs, 11, g.n(), g.w());
      EmitLoadConst(11, static_cast<uint32_t>(DivConstValue(c->srcClip[3] - 1, vs)), g.n(), g.w());
      g.dp(kCmp, 0, 10, 11);
      g.dp(kMov, 10, 0, 11, kLsl, 0, kGe);
    }
    g.ldr(11, kSp, g.sl.srcStrides + 4 * p);
    if (c->interpolate[p] && g.kind == kGenGeneral) {
      // Distance to the row below: none on the clip rectangle's last row
      // (the flags are still those of the clamp's comparison).
      g.imm(kMov, 12, 0, 0, 0, kGe);
      g.dp(kMov, 12, 0, 11, kLsl, 0, kLt);
      g.str(12, kSp, kRowBelow + 4 * p);
    }
    EmitMul(kMla, kAl, 0, p, 10, 11, p, g.n(), g.w());
  }
}

// r11 = r9 + 1, or r9's column again on the clip rectangle's last column:
// a neighbour outside the clip may lie outside the plane.
void right_neighbour(Gen& g) {
  g.imm(kAdd, 11, 9, 1);
  EmitLoadConst(12, static_cast<uint32_t>(g.c->srcClip[2] - 1), g.n(), g.w());
  g.dp(kCmp, 0, 11, 12);
  g.dp(kMov, 11, 0, 12, kLsl, 0, kGt);
}

// Luma (plane 0) interpolated at column r9 with x fraction lr: between the
// row and the row below only (edge) or between four neighbours. r6 the
// result; r7, r8, r10-r12 scratch.
void fetch_luma_interpolated(Gen& g, bool bilinear) {
  const BlitPlaneSet& s = g.c->srcSet;
  const bool toggle = s.kind >= 528 && s.kind <= 531;
  const uint32_t bps = static_cast<uint32_t>(s.bps[0]);
  const auto index = [&](int32_t rd, int32_t plus) {  // rd = ((x + plus) ^ toggle) x bps
    int32_t from = 9;
    if (plus) g.imm(kAdd, rd, 9, plus), from = rd;
    if (toggle) g.imm(kEor, rd, from, 1), from = rd;
    EmitMulConst(rd, from, bps, 12, g.n(), g.w());
  };
  index(10, 0);
  g.ldrr(6, 0, 10, kByte);
  if (bilinear) {
    right_neighbour(g);  // r11 = the column right of r9, inside the clip
    if (toggle) g.imm(kEor, 11, 11, 1);
    EmitMulConst(11, 11, bps, 12, g.n(), g.w());
    g.ldrr(7, 0, 11, kByte);
    g.dp(kSub, 7, 7, 6);
    EmitMul(kMul, kAl, 0, 12, 7, kLr, 0, g.n(), g.w());
    g.dp(kAdd, 6, 6, 12, kAsr, 16);
  }
  g.ldr(12, kSp, kRowBelow);
  g.dp(kAdd, 12, 0, 12);
  g.ldrr(7, 12, 10, kByte);
  if (bilinear) {
    g.ldrr(8, 12, 11, kByte);
    g.dp(kSub, 8, 8, 7);
    EmitMul(kMul, kAl, 0, 11, 8, kLr, 0, g.n(), g.w());
    g.dp(kAdd, 7, 7, 11, kAsr, 16);
  }
  g.dp(kSub, 7, 7, 6);
  g.ldr(12, kSp, kYFrac);
  EmitMul(kMul, kAl, 0, 11, 7, 12, 0, g.n(), g.w());
  g.dp(kAdd, 6, 6, 11, kAsr, 16);
}

void fetch_chroma(Gen& g);

// rd = channel ch of the pixel at [base, idx], in 8 bits: 16- and 32-bit
// pixels as a whole, the byte-aligned channels of 24-bit ones as a byte
// (r9 scratch).
void load_channel(Gen& g, int32_t rd, int32_t base, int32_t idx, int ch) {
  const BlitPlaneSet& s = g.c->srcSet;
  if (s.bitsPerPixel == 24) {
    const int32_t low = s.maskLow[ch], lo = low / 8, hi = (low + s.maskBits[ch] - 1) / 8;
    g.dp(kAdd, 9, base, idx);
    if (s.maskBits[ch] == 8 && low % 8 == 0) {
      g.ldr(rd, 9, lo, kByte);
      return;
    }
    // A channel across two bytes (18-bit pixels): both joined, then cut.
    g.ldr(rd, 9, hi, kByte);
    if (hi != lo) {
      g.ldr(9, 9, lo, kByte);
      g.dp(kOrr, rd, 9, rd, kLsl, 8);
    }
    const int32_t bits = std::min(s.maskBits[ch], 8);
    g.dp(kMov, rd, 0, rd, kLsr, low - 8 * lo);
    EmitAndConst(rd, rd, (1u << bits) - 1, g.n(), g.w());
    if (bits < 8) g.dp(kMov, rd, 0, rd, kLsl, 8 - bits);
    return;
  }
  g.ldrr(rd, base, idx, s.bitsPerPixel == 16 ? kHalf : kWord);
  const int32_t bits = std::min(s.maskBits[ch], 8);
  g.dp(kMov, rd, 0, rd, kLsr, s.maskLow[ch]);
  EmitAndConst(rd, rd, (1u << bits) - 1, g.n(), g.w());
  if (bits < 8) g.dp(kMov, rd, 0, rd, kLsl, 8 - bits);
}

// The three channels of an RGB source interpolated at column r9 (x fraction
// lr), each through frame slots 200-208.
void fetch_rgb_interpolated(Gen& g, bool bilinear) {
  const BlitPlaneSet& s = g.c->srcSet;
  EmitMulConst(10, 9, static_cast<uint32_t>(s.bps[0]), 11, g.n(), g.w());
  if (bilinear) {
    right_neighbour(g);
    EmitMulConst(11, 11, static_cast<uint32_t>(s.bps[0]), 12, g.n(), g.w());
  }
  g.ldr(12, kSp, kRowBelow);
  g.dp(kAdd, 12, 0, 12);
  for (int ch = 0; ch < 3; ++ch) {
    load_channel(g, 6, 0, 10, ch);
    if (bilinear) {
      load_channel(g, 7, 0, 11, ch);
      g.dp(kSub, 7, 7, 6);
      EmitMul(kMul, kAl, 0, 8, 7, kLr, 0, g.n(), g.w());
      g.dp(kAdd, 6, 6, 8, kAsr, 16);
    }
    load_channel(g, 7, 12, 10, ch);
    if (bilinear) {
      load_channel(g, 8, 12, 11, ch);
      g.dp(kSub, 8, 8, 7);
      EmitMul(kMul, kAl, 0, 9, 8, kLr, 0, g.n(), g.w());
      g.dp(kAdd, 7, 7, 9, kAsr, 16);
    }
    g.dp(kSub, 7, 7, 6);
    g.ldr(8, kSp, kYFrac);
    EmitMul(kMul, kAl, 0, 9, 7, 8, 0, g.n(), g.w());
    g.dp(kAdd, 6, 6, 9, kAsr, 16);
    g.str(6, kSp, kRgbSlots + 4 * ch);
  }
  for (int ch = 0; ch < 3; ++ch) g.ldr(6 + ch, kSp, kRgbSlots + 4 * ch);
}

// A palettised pixel interpolated at column r9 (x fraction lr): the four
// neighbours' palette words through frame slots 160-172, then channel by
// channel as for packed RGB.
constexpr int32_t kPalWords = 160, kPalRight = 176, kPalBelow = 180;
void fetch_palette_interpolated(Gen& g, bool bilinear) {
  if (bilinear) {
    right_neighbour(g);
    g.str(11, kSp, kPalRight);
  }
  g.ldr(12, kSp, kRowBelow);
  g.dp(kAdd, 12, 0, 12);
  g.str(12, kSp, kPalBelow);
  palette_pixel(g, 6, 0, 9, 10);
  g.str(6, kSp, kPalWords);
  if (bilinear) {
    g.ldr(8, kSp, kPalRight);
    palette_pixel(g, 6, 0, 8, 10);
    g.str(6, kSp, kPalWords + 4);
  }
  g.ldr(12, kSp, kPalBelow);
  palette_pixel(g, 6, 12, 9, 10);
  g.str(6, kSp, kPalWords + 8);
  if (bilinear) {
    g.ldr(8, kSp, kPalRight);
    g.ldr(12, kSp, kPalBelow);
    palette_pixel(g, 6, 12, 8, 10);
    g.str(6, kSp, kPalWords + 12);
  }
  for (int ch = 0; ch < 3; ++ch) {
    const auto channel = [&](int32_t rd, int32_t word) {
      g.ldr(rd, kSp, kPalWords + 4 * word);
      g.dp(kMov, rd, 0, rd, kLsr, 16 - 8 * ch);
      g.imm(kAnd, rd, rd, 0xFF);
    };
    channel(6, 0);
    if (bilinear) {
      channel(7, 1);
      g.dp(kSub, 7, 7, 6);
      EmitMul(kMul, kAl, 0, 8, 7, kLr, 0, g.n(), g.w());
      g.dp(kAdd, 6, 6, 8, kAsr, 16);
    }
    channel(7, 2);
    if (bilinear) {
      channel(8, 3);
      g.dp(kSub, 8, 8, 7);
      EmitMul(kMul, kAl, 0, 9, 8, kLr, 0, g.n(), g.w());
      g.dp(kAdd, 7, 7, 9, kAsr, 16);
    }
    g.dp(kSub, 7, 7, 6);
    g.ldr(8, kSp, kYFrac);
    EmitMul(kMul, kAl, 0, 9, 7, 8, 0, g.n(), g.w());
    g.dp(kAdd, 6, 6, 9, kAsr, 16);
    g.str(6, kSp, kRgbSlots + 4 * ch);
  }
  for (int ch = 0; ch < 3; ++ch) g.ldr(6 + ch, kSp, kRgbSlots + 4 * ch);
}

// An interpolated source pixel at column r9: luma planes or RGB channels.
void fetch_interpolated(Gen& g, bool bilinear) {
  const BlitPlaneSet& s = g.c->srcSet;
  if (g.c->paletted) return fetch_palette_interpolated(g, bilinear);
  if (s.kind == 256 && s.bitsPerPixel != 8) return fetch_rgb_interpolated(g, bilinear);
  fetch_luma_interpolated(g, bilinear);
  fetch_chroma(g);
}

// The chroma (nearest) of the pixel at column r9 after an interpolated luma.
void fetch_chroma(Gen& g) {
  const BlitPlaneSet& s = g.c->srcSet;
  if (s.kind == 640 || s.kind == 256) {
    g.imm(kMov, 7, 0, 128);
    g.imm(kMov, 8, 0, 128);
    return;
  }
  EmitDivConst(10, 9, static_cast<uint32_t>(s.hsub[1]), 11, g.n(), g.w());
  if (s.bps[1] != 1) EmitMulConst(10, 10, static_cast<uint32_t>(s.bps[1]), 11, g.n(), g.w());
  g.ldrr(7, 1, 10, kByte);
  g.ldrr(8, 2, 10, kByte);
}

// r9 = source column; leaves r6-r8 the pixel's components. withChroma 0:
// the chroma bytes come from slot.
void fetch(Gen& g, bool withChroma, int32_t chromaSlot) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& s = c->srcSet;
  if (s.kind == 256 && c->paletted) {
    palette_pixel(g, 11, 0, 9, 10);
    for (int ch = 0; ch < 3; ++ch) {
      g.dp(kMov, 6 + ch, 0, 11, kLsr, 16 - 8 * ch);
      g.imm(kAnd, 6 + ch, 6 + ch, 0xFF);
    }
    return;
  }
  if (s.kind == 256) {
    const int32_t bytes = s.bps[0];
    EmitMulConst(10, 9, static_cast<uint32_t>(bytes), 11, g.n(), g.w());
    if (s.bitsPerPixel == 8) {
      g.ldrr(6, 0, 10, kByte);
      g.imm(kMov, 7, 0, 128);
      g.imm(kMov, 8, 0, 128);
      return;
    }
    if (s.bitsPerPixel == 16)
      g.ldrr(11, 0, 10, kHalf);
    else if (s.bitsPerPixel == 32)
      g.ldrr(11, 0, 10);
    else {
      g.dp(kAdd, 10, 0, 10);
      g.ldr(11, 10, 0, kByte);
      g.ldr(12, 10, 1, kByte);
      g.dp(kOrr, 11, 11, 12, kLsl, 8);
      g.ldr(12, 10, 2, kByte);
      g.dp(kOrr, 11, 11, 12, kLsl, 16);
    }
    for (int ch = 0; ch < 3; ++ch) {
      const int32_t bits = std::min(s.maskBits[ch], 8), low = s.maskLow[ch];
      g.dp(kMov, 6 + ch, 0, 11, kLsr, low);
      EmitAndConst(6 + ch, 6 + ch, (1u << bits) - 1, g.n(), g.w());
      if (bits < 8) g.dp(kMov, 6 + ch, 0, 6 + ch, kLsl, 8 - bits);
    }
    return;
  }
  const bool toggle = s.kind >= 528 && s.kind <= 531;
  int32_t idx = 9;
  if (toggle) g.imm(kEor, 10, 9, 1), idx = 10;
  if (s.bps[0] != 1)
    EmitMulConst(10, idx, static_cast<uint32_t>(s.bps[0]), 11, g.n(), g.w()), idx = 10;
  g.ldrr(6, 0, idx, kByte);
  if (s.kind == 640) {
    g.imm(kMov, 7, 0, 128);
    g.imm(kMov, 8, 0, 128);
    return;
  }
  if (!withChroma) {
    g.ldr(7, kSp, chromaSlot);
    g.ldr(8, kSp, chromaSlot + 4);
    return;
  }
  EmitDivConst(10, 9, static_cast<uint32_t>(s.hsub[1]), 11, g.n(), g.w());
  if (s.bps[1] != 1) EmitMulConst(10, 10, static_cast<uint32_t>(s.bps[1]), 11, g.n(), g.w());
  g.ldrr(7, 1, 10, kByte);
  g.ldrr(8, 2, 10, kByte);
  if (chromaSlot) {
    g.str(7, kSp, chromaSlot);
    g.str(8, kSp, chromaSlot + 4);
  }
}

// Adds coefficient x reg by shifts (a negative coefficient subtracts).
void shift_add(Gen& g, int32_t acc, int32_t reg, int32_t coef) {
  const int32_t op = coef < 0 ? kSub : kAdd;
  for (int b = 0; b < 8; ++b)
    if ((coef < 0 ? -coef : coef) >> b & 1) g.dp(op, acc, acc, reg, kLsl, b);
}

void convert(Gen& g) {
  const BlitContext* c = g.c;
  switch (c->conversion) {
    case kYuvToRgb: {
      table_base(g, 9, 0);
      EmitAddConst(10, 9, static_cast<uint32_t>(c->yIndex * 4), g.n(), g.w());
      g.ldrr(6, 10, 6, kWord, kLsl, 2);
      EmitAddConst(10, 9, static_cast<uint32_t>(c->uIndex * 4), g.n(), g.w());
      g.ldrr(7, 10, 7, kWord, kLsl, 2);
      EmitAddConst(10, 9, static_cast<uint32_t>(c->vIndex * 4), g.n(), g.w());
      g.ldrr(8, 10, 8, kWord, kLsl, 2);
      g.dp(kAdd, 11, 7, 6);            // blue
      g.dp(kAdd, 12, 6, 7, kLsl, 16);  // green
      g.dp(kAdd, 12, 12, 8, kLsl, 16);
      g.dp(kAdd, 10, 8, 6);  // red
      const bool rgb16 = c->dst.bitsOrMatrix == 16;
      const auto sh = [&](int ch) { return rgb16 ? 28 - c->dstSet.maskBits[ch] : 20; };
      g.ldrr(6, 9, 10, kByte, kLsr, sh(0));
      g.ldrr(7, 9, 12, kByte, kLsr, sh(1));
      g.ldrr(8, 9, 11, kByte, kLsr, sh(2));
      return;
    }
    case kRgbToYuv: {
      if (direct(g.kind)) {
        int32_t k[3][4];
        DirectCoefficients(c->dst.bitsOrMatrix, k);
        static const int32_t shifts[3] = {0, 5, 5};
        for (int o = 0; o < 3; ++o) {
          const int32_t acc = 9 + o;
          EmitLoadConst(acc, static_cast<uint32_t>(k[o][3]), g.n(), g.w());
          for (int ch = 0; ch < 3; ++ch) shift_add(g, acc, 6 + ch, k[o][ch]);
          g.dp(kMov, acc, 0, acc, kLsr, o == 0 ? DirectLumaShift(c->dst.bitsOrMatrix) : shifts[o]);
        }
        g.dp(kMov, 6, 0, 9);
        g.dp(kMov, 7, 0, 10);
        g.dp(kMov, 8, 0, 11);
        return;
      }
      table_base(g, 9, 0);
      g.dp(kAdd, 6, 9, 6, kLsl, 2);
      g.dp(kAdd, 7, 9, 7, kLsl, 2);
      g.imm(kAdd, 7, 7, 1, 5);  // + 1024
      g.dp(kAdd, 8, 9, 8, kLsl, 2);
      g.imm(kAdd, 8, 8, 2, 5);  // + 2048
      g.ldr(11, 6, 0), g.ldr(14, 7, 0), g.dp(kAdd, 11, 11, 14), g.ldr(14, 8, 0),
          g.dp(kAdd, 11, 11, 14);
      g.ldr(12, 6, 3072), g.ldr(14, 7, 3072), g.dp(kAdd, 12, 12, 14), g.ldr(14, 8, 3072),
          g.dp(kAdd, 12, 12, 14);
      g.imm(kAdd, 6, 6, 1, 6), g.imm(kAdd, 7, 7, 1, 6), g.imm(kAdd, 8, 8, 1, 6);  // + 4096
      g.ldr(10, 6, 1024), g.ldr(14, 7, 1024), g.dp(kAdd, 10, 10, 14), g.ldr(14, 8, 1024),
          g.dp(kAdd, 10, 10, 14);
      g.dp(kMov, 6, 0, 11, kAsr, 16);
      g.dp(kMov, 7, 0, 12, kAsr, 16);
      g.dp(kMov, 8, 0, 10, kAsr, 16);
      return;
    }
    case kYuvToYuv:
      table_base(g, 9, 0);
      g.ldrr(6, 9, 6, kByte);
      g.imm(kAdd, 9, 9, 1, 4);  // + 256
      g.ldrr(7, 9, 7, kByte);
      g.ldrr(8, 9, 8, kByte);
      return;
    default: return;
  }
}

// Destination plane p's pointer move by the direct argument copy: back to
// the leftmost sample of a horizontally mirrored block.
int32_t direct_dst_move(const BlitContext* c, int p) {
  if (!c->mirrorX) return 0;
  return (2 / c->walkHsub[p] - 1) * c->dstSet.bps[p];
}

// The direct frame's counters are already offsets from the rectangle's
// even corner, so chroma offsets are the counters divided; the pointer
// the argument copy moved is moved back in the offset.
void direct_plane_offset(Gen& g, int32_t p, int32_t rowSlot, int32_t colSlot) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& d = c->dstSet;
  g.ldr(9, kSp, rowSlot);
  g.ldr(10, kSp, colSlot);
  if (p) {
    EmitDivConst(9, 9, static_cast<uint32_t>(d.vsub[p]), 11, g.n(), g.w());
    EmitDivConst(10, 10, static_cast<uint32_t>(d.hsub[p]), 12, g.n(), g.w());
  }
  int32_t row = 9, col = 10;
  if (c->swap) std::swap(row, col);
  g.ldr(11, kSp, kDDstStrides + 4 * p);
  EmitMul(kMul, kAl, 0, 12, row, 11, 0, g.n(), g.w());
  const int32_t bps = d.bps[p] < 0 ? -d.bps[p] : d.bps[p];
  EmitMulConst(11, col, static_cast<uint32_t>(bps), 14, g.n(), g.w());
  g.dp(d.bps[p] < 0 ? kSub : kAdd, 12, 12, 11);
  const int32_t move = direct_dst_move(c, p);
  if (move < 0) EmitAddConst(12, 12, static_cast<uint32_t>(-move), g.n(), g.w());
  if (move > 0) EmitSubConst(12, 12, static_cast<uint32_t>(move), g.n(), g.w());
}

// r12 = row offset x stride + column offset x |bytes per sample| of plane p
// for the pixel at (slot rowSlot, slot colSlot).
void plane_offset(Gen& g, int32_t p, int32_t rowSlot, int32_t colSlot) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& d = c->dstSet;
  const bool toggle = d.kind >= 528 && d.kind <= 531 && p == 0;
  if (g.directFrame) return direct_plane_offset(g, p, rowSlot, colSlot);
  g.ldr(9, kSp, rowSlot);
  g.ldr(10, kSp, kRect + 4);
  if (p) {
    EmitDivConst(9, 9, static_cast<uint32_t>(d.vsub[p]), 11, g.n(), g.w());
    EmitDivConst(10, 10, static_cast<uint32_t>(d.vsub[p]), 11, g.n(), g.w());
  }
  g.dp(kSub, 9, 9, 10);
  g.ldr(10, kSp, colSlot);
  g.ldr(11, kSp, kRect);
  if (p) {
    EmitDivConst(10, 10, static_cast<uint32_t>(d.hsub[p]), 12, g.n(), g.w());
    EmitDivConst(11, 11, static_cast<uint32_t>(d.hsub[p]), 12, g.n(), g.w());
  }
  g.dp(kSub, 10, 10, 11);
  int32_t row = 9, col = 10;
  if (c->swap) std::swap(row, col);
  if (toggle) g.imm(kEor, col, col, 1);
  g.ldr(11, kSp, kDstStrides + 4 * p);
  EmitMul(kMul, kAl, 0, 12, row, 11, 0, g.n(), g.w());
  const int32_t bps = d.bps[p] < 0 ? -d.bps[p] : d.bps[p];
  EmitMulConst(11, col, static_cast<uint32_t>(bps), 14, g.n(), g.w());
  g.dp(d.bps[p] < 0 ? kSub : kAdd, 12, 12, 11);
}

void store(Gen& g, int32_t rowSlot, int32_t colSlot, bool withChroma) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& d = c->dstSet;
  plane_offset(g, 0, rowSlot, colSlot);
  if (d.kind == 256) {
    for (int ch = 0; ch < 3; ++ch) {
      const int32_t bits = std::min(d.maskBits[ch], 8), low = d.maskLow[ch];
      int32_t src = 6 + ch;
      if (c->clip8 && bits < 8) g.dp(kMov, 10, 0, src, kLsr, 8 - bits), src = 10;
      if (ch == 0)
        g.dp(kMov, 9, 0, src, kLsl, low);
      else
        g.dp(kOrr, 9, 9, src, kLsl, low);
    }
    const int32_t bpp = d.bitsPerPixel;
    if (bpp == 16)
      g.strr(9, 3, 12, kHalf);
    else if (bpp == 32)
      g.strr(9, 3, 12);
    else if (bpp == 8)
      g.strr(9, 3, 12, kByte);
    else if (bpp == 24) {
      g.dp(kAdd, 12, 3, 12);
      g.str(9, 12, 0, kByte);
      g.dp(kMov, 9, 0, 9, kLsr, 8);
      g.str(9, 12, 1, kByte);
      g.dp(kMov, 9, 0, 9, kLsr, 8);
      g.str(9, 12, 2, kByte);
    }
    return;
  }
  g.strr(6, 3, 12, kByte);
  if (g.dstPlanes == 1 || !withChroma) return;
  plane_offset(g, 1, rowSlot, colSlot);
  g.strr(7, 4, 12, kByte);
  g.strr(8, 5, 12, kByte);
}

void general_body(Gen& g) {
  const BlitContext* c = g.c;
  // x and y start positions one step before the first column and row.
  const int32_t interp = c->interpolate[0];
  g.ldr(9, kSp, kRect);
  EmitStepSetup(g.c->stepX, kXStep, kXStart, c->dstOriginX, c->srcOriginX, 9, interp, g.n(), g.w());
  g.ldr(9, kSp, kRect + 4);
  EmitStepSetup(g.c->stepY, kYStep, kYPos, c->dstOriginY, c->srcOriginY, 9, interp, g.n(), g.w());
  g.ldr(9, kSp, kRect + 4);
  g.str(9, kSp, kRow);
  const int32_t rowLoop = g.count;
  EmitAdvanceSplit(9, kLr, kYStep, kYPos, c->srcClip[1], 1, 0, g.n(), g.w());
  source_rows(g);
  g.str(kLr, kSp, kYFrac);
  g.ldr(10, kSp, kRect);
  g.str(10, kSp, kCol);
  g.ldr(10, kSp, kXStart);
  g.str(10, kSp, kXPos);
  const auto column_step = [&](int32_t target) {  // col += 1; leave at the right edge
    g.ldr(10, kSp, kCol);
    g.imm(kAdd, 10, 10, 1);
    g.str(10, kSp, kCol);
    g.ldr(11, kSp, kRect + 8);
    g.dp(kCmp, 0, 10, 11);
    g.branch(kGe, g.labels[0]);
    if (target < 0) return;
    EmitLoadConst(11, static_cast<uint32_t>(target), g.n(), g.w());
    g.dp(kCmp, 0, 10, 11);
  };
  if (interp) {
    // Left of the span every column shows the clip's left edge sample.
    g.ldr(9, kSp, kRect);
    EmitLoadConst(10, static_cast<uint32_t>(c->span[0]), g.n(), g.w());
    EmitDpShiftImm(kSub, kAl, 1, 10, 10, 9, kLsl, 0, g.n(), g.w());
    const int32_t skip = g.count;
    g.branch(kLe, g.labels[1]);
    (void)skip;
    g.ldr(11, kSp, kXStep);
    g.ldr(12, kSp, kXPos);
    EmitMul(kMla, kAl, 0, 12, 10, 11, 12, g.n(), g.w());
    g.str(12, kSp, kXPos);
    EmitLoadConst(9, static_cast<uint32_t>(c->srcClip[0]), g.n(), g.w());
    fetch_interpolated(g, false);
    convert(g);
    const int32_t leftLoop = g.count;
    store(g, kRow, kCol, true);
    column_step(c->span[0]);
    g.branch(kLt, leftLoop);
    g.labels[1] = g.count;
  }
  const int32_t colLoop = g.count;
  g.ldr(10, kSp, kXPos);
  g.ldr(11, kSp, kXStep);
  g.dp(kAdd, 10, 10, 11);
  g.str(10, kSp, kXPos);
  g.dp(kMov, 9, 0, 10, kAsr, 16);
  if (interp) {
    g.dp(kSub, kLr, 10, 9, kLsl, 16);
    fetch_interpolated(g, true);
  } else {
    fetch(g, true, 0);
  }
  convert(g);
  store(g, kRow, kCol, true);
  g.ldr(10, kSp, kCol);
  g.imm(kAdd, 10, 10, 1);
  g.str(10, kSp, kCol);
  g.ldr(11, kSp, kRect + 8);
  g.dp(kCmp, 0, 10, 11);
  g.branch(kGe, g.labels[0]);
  EmitLoadConst(11, static_cast<uint32_t>(c->span[2] - 1), g.n(), g.w());
  g.dp(kCmp, 0, 10, 11);
  g.branch(kLt, colLoop);
  if (interp) {
    // From the span's end every column shows the clip's right edge sample.
    EmitLoadConst(9, static_cast<uint32_t>(c->srcClip[2] - 1), g.n(), g.w());
    fetch_interpolated(g, false);
    convert(g);
    const int32_t rightLoop = g.count;
    store(g, kRow, kCol, true);
    column_step(-1);
    g.branch(kAl, rightLoop);
  }
  g.labels[0] = g.count;  // row end
  g.ldr(10, kSp, kRow);
  g.imm(kAdd, 10, 10, 1);
  g.str(10, kSp, kRow);
  g.ldr(11, kSp, kRect + 12);
  g.dp(kCmp, 0, 10, 11);
  g.branch(kLt, rowLoop);
}

// r9 = source coordinate of the pixel at frame slot `slot` along one axis.
void source_coord(Gen& g, bool vertical, int32_t slot) {
  const BlitContext* c = g.c;
  const int32_t dOrigin = vertical ? c->dstOriginY : c->dstOriginX;
  const int32_t sOrigin = vertical ? c->srcOriginY : c->srcOriginX;
  if (uses_map(c, g.kind)) {
    // The context's origins are already in the routine's frame; its
    // rectangle is in the destination's.
    const int32_t* r = c->dstRect;
    const int32_t w = c->swap ? r[3] - r[1] : r[2] - r[0];
    const int32_t left = c->swap ? r[1] : r[0], top = c->swap ? r[0] : r[1];
    const int32_t base = c->workOffset / 4;
    const int32_t off =
        vertical ? base + w + c->dstOriginX + c->dstOriginY - top : base + c->dstOriginX - left;
    EmitTableLoad(9, slot, off, g.tableLabel, g.n(), g.w());
    g.dp(kMov, 9, 0, 9, kLsl, 16);
    g.dp(kMov, 9, 0, 9, kLsr, 16);
    return;
  }
  g.ldr(9, kSp, slot);
  if (g.directFrame) {
    // Counter + the rectangle's corner; the source pointers already stand
    // at the origin column.
    g.ldr(10, kSp, kDRect + (vertical ? 4 : 0));
    g.dp(kAdd, 9, 9, 10);
  }
  const int32_t colBack = g.directFrame && !vertical ? sOrigin : 0;
  if (!scaled(g.kind)) {
    const int32_t d = sOrigin - colBack - dOrigin;
    if (d >= 0)
      EmitAddConst(9, 9, static_cast<uint32_t>(d), g.n(), g.w());
    else
      EmitSubConst(9, 9, static_cast<uint32_t>(-d), g.n(), g.w());
    return;
  }
  EmitSubConst(9, 9, static_cast<uint32_t>(dOrigin), g.n(), g.w());
  EmitLoadConst(10, vertical ? c->stepY : c->stepX, g.n(), g.w());
  EmitMul(kMul, kAl, 0, 11, 9, 10, 0, g.n(), g.w());
  EmitAddConst(11, 11, static_cast<uint32_t>(sOrigin) << 16, g.n(), g.w());
  g.dp(kMov, 9, 0, 11, kAsr, 16);
  EmitLoadConst(12, static_cast<uint32_t>(vertical ? c->srcClip[1] : c->srcClip[0]), g.n(), g.w());
  g.dp(kCmp, 0, 12, 9);
  g.dp(kMov, 9, 0, 12, kLsl, 0, kGt);
  if (colBack) EmitSubConst(9, 9, static_cast<uint32_t>(colBack), g.n(), g.w());
}

// Word 18 = 4: before each row pair the source rows it reads are preloaded,
// a cache line at a time (the second row too where a plane has it).
void prefetch_rows(Gen& g) {
  const BlitContext* c = g.c;
  g.ldr(9, kSp, kRow);
  source_coord(g, true, kRow);
  source_rows(g);
  const int32_t width = c->swap ? c->dstRect[3] - c->dstRect[1] : c->dstRect[2] - c->dstRect[0];
  for (int p = 0; p < g.srcPlanes; ++p) {
    const int32_t bps = c->srcSet.bps[p] < 0 ? -c->srcSet.bps[p] : c->srcSet.bps[p];
    const int32_t bytes = (c->srcOriginX + width) / c->srcSet.hsub[p] * bps;
    for (int row = 0; row < (c->srcSet.vsub[p] == 1 ? 2 : 1); ++row) {
      g.dp(kMov, 9, 0, p);
      if (row) {
        g.ldr(10, kSp, kSrcStrides + 4 * p);
        g.dp(kAdd, 9, 9, 10);
      }
      EmitAddConst(10, 9, static_cast<uint32_t>(bytes), g.n(), g.w());
      const int32_t loop = g.count;
      EmitLdrStrImm(kPld, kAl, 0, 0, 9, 32, g.n(), g.w());
      g.imm(kAdd, 9, 9, 64);
      g.dp(kCmp, 0, 9, 10);
      EmitLdrStrImm(kPld, kAl, 0, 0, 9, 0, g.n(), g.w());
      g.branch(kCc, loop);
    }
  }
}

void block_body(Gen& g) {
  const BlitContext* c = g.c;
  BlockPlan plan;
  BlitBlockPlan(c, g.kind, &plan);
  const Slots& sl = g.sl;
  // The direct routines count rows and columns from 0 up to the size.
  const int32_t rowStart = g.directFrame ? -1 : kRect + 4, colStart = g.directFrame ? -1 : kRect;
  const int32_t rowEnd = g.directFrame ? kDSize + 4 : kRect + 12,
                colEnd = g.directFrame ? kDSize : kRect + 8;
  if (rowStart < 0)
    g.imm(kMov, 9, 0, 0);
  else
    g.ldr(9, kSp, rowStart);
  g.str(9, kSp, sl.row);
  const int32_t rowLoop = g.count;
  if (g.kind == kGenBlock && c->params.unused18 == 4) prefetch_rows(g);
  if (colStart < 0)
    g.imm(kMov, 9, 0, 0);
  else
    g.ldr(9, kSp, colStart);
  g.str(9, kSp, sl.col);
  const int32_t colLoop = g.count;
  for (int i = 0; i < 4; ++i) {
    const int32_t p = plan.order[i], dx = p & 1, dy = p >> 1;
    g.ldr(9, kSp, sl.row);
    g.imm(kAdd, 9, 9, dy);
    g.str(9, kSp, sl.pixRow);
    g.ldr(9, kSp, sl.col);
    g.imm(kAdd, 9, 9, dx);
    g.str(9, kSp, sl.pixCol);
    source_coord(g, true, sl.pixRow);
    source_rows(g);
    source_coord(g, false, sl.pixCol);
    const int32_t from = plan.chromaFrom[p];
    fetch(g, from == p, sl.chroma + 8 * from);
    convert(g);
    store(g, sl.pixRow, sl.pixCol, plan.storeChroma[p] != 0);
  }
  g.ldr(10, kSp, sl.col);
  g.imm(kAdd, 10, 10, 2);
  g.str(10, kSp, sl.col);
  g.ldr(11, kSp, colEnd);
  g.dp(kCmp, 0, 10, 11);
  g.branch(kLt, colLoop);
  g.ldr(10, kSp, sl.row);
  g.imm(kAdd, 10, 10, 2);
  g.str(10, kSp, sl.row);
  g.ldr(11, kSp, rowEnd);
  g.dp(kCmp, 0, 10, 11);
  g.branch(kLt, rowLoop);
}

// Plane-copy frame slots: row bytes, plane bytes, row end, plane end.
constexpr int32_t kCopyRowBytes = 228, kCopyPlaneBytes = 232, kCopyRowEnd = 236,
                  kCopyPlaneEnd = 240;

// Geometry of plane p's copy: bytes per row, rows, and the source sample
// of the rectangle's corner.
struct CopyPlane {
  int32_t rowBytes, rows, srcCol, srcRow;
};
CopyPlane copy_plane(const BlitContext* c, int p) {
  const int32_t* r = c->dstRect;
  const int32_t hs = c->dstSet.hsub[p], vs = c->dstSet.vsub[p];
  return {(r[2] - r[0]) / hs, (r[3] - r[1]) / vs, (r[0] + c->srcOriginX - c->dstOriginX) / hs,
          (r[1] + c->srcOriginY - c->dstOriginY) / vs};
}

// Each plane in turn: whole words with post-increment while the row end
// is ahead, then the next row until the plane end; bytes instead when a
// row, a pointer or a stride is not word-aligned (tested at run time).
// Luma, luma, U and V byte positions inside a packed 4:2:2 pair.
void pair_positions(const BlitPlaneSet& s, int32_t pos[4]) {
  const bool swapped = s.kind >= 528 && s.kind <= 531;
  pos[0] = s.offset[0] + (swapped ? 2 : 0), pos[1] = s.offset[0] + (swapped ? 0 : 2);
  pos[2] = s.offset[1], pos[3] = s.offset[2];
}

// Packed 4:2:2 pairs into planar 4:2:2 or 4:2:0: one word a pair (bytes
// when the rows are off word boundaries), split into two luma bytes and,
// on rows that carry chroma, the U and V bytes.
void pair_copy_body(Gen& g) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& s = c->srcSet;
  const int32_t* r = c->dstRect;
  int32_t pos[4];
  pair_positions(s, pos);
  const int32_t pairs = (r[2] - r[0]) / 2, rows = r[3] - r[1];
  const int32_t srcRow = r[1] + c->srcOriginY - c->dstOriginY;
  const int32_t srcPair = (r[0] + c->srcOriginX - c->dstOriginX) / 2;
  const bool halfChroma = c->dstSet.vsub[1] == 2;
  g.ldr(0, kSp, kSrcPlanes);
  EmitSubConst(0, 0, static_cast<uint32_t>(s.offset[0]), g.n(), g.w());
  g.ldr(11, kSp, kSrcStrides);
  EmitLoadConst(10, static_cast<uint32_t>(srcRow), g.n(), g.w());
  EmitMul(kMla, kAl, 0, 0, 10, 11, 0, g.n(), g.w());
  EmitAddConst(0, 0, static_cast<uint32_t>(srcPair * 4), g.n(), g.w());
  EmitLoadConst(10, static_cast<uint32_t>(pairs * 4), g.n(), g.w());
  g.str(10, kSp, kCopyRowBytes);
  EmitLoadConst(12, static_cast<uint32_t>(rows), g.n(), g.w());
  EmitMul(kMul, kAl, 0, 12, 12, 11, 0, g.n(), g.w());
  g.str(12, kSp, kCopyPlaneBytes);
  g.dp(kAdd, 12, 0, 12);
  g.str(12, kSp, kCopyPlaneEnd);
  g.dp(kOrr, 10, 0, 11);
  EmitDpImm(kTst, kAl, 1, 0, 10, 3, 0, g.n(), g.w());
  g.branch(kNe, g.labels[0]);
  const auto loop = [&](bool words) {
    const int32_t top = g.count;
    for (int variant = 0; variant < (halfChroma ? 2 : 1); ++variant) {
      const bool chroma = variant == 0;
      g.ldr(10, kSp, kCopyRowBytes);
      g.dp(kAdd, 10, 0, 10);
      g.str(10, kSp, kCopyRowEnd);
      const int32_t inner = g.count;
      if (words) EmitLdrStrImm(kLdr, kAl, kWord | kPost, 6, 0, 4, g.n(), g.w());
      for (int k = 0; k < (chroma ? 4 : 2); ++k) {
        if (words) {
          g.dp(kMov, 7, 0, 6, kLsr, 8 * pos[k]);
          g.imm(kAnd, 7, 7, 0xFF);
        } else {
          g.ldr(7, 0, pos[k], kByte);
        }
        EmitLdrStrImm(kStr, kAl, kByte | kPost, 7, k < 2 ? 3 : k + 2, 1, g.n(), g.w());
      }
      if (!words) g.imm(kAdd, 0, 0, 4);
      g.ldr(10, kSp, kCopyRowEnd);
      g.dp(kCmp, 0, 0, 10);
      g.branch(kCc, inner);
      // Next row: each pointer by its stride less the row it wrote.
      g.ldr(11, kSp, kSrcStrides);
      g.dp(kAdd, 0, 0, 11);
      EmitSubConst(0, 0, static_cast<uint32_t>(pairs * 4), g.n(), g.w());
      for (int p = 0; p < (chroma ? 3 : 1); ++p) {
        g.ldr(11, kSp, kDstStrides + 4 * p);
        g.dp(kAdd, 3 + p, 3 + p, 11);
        EmitSubConst(3 + p, 3 + p, static_cast<uint32_t>(p ? pairs : 2 * pairs), g.n(), g.w());
      }
    }
    g.ldr(11, kSp, kCopyPlaneEnd);
    g.dp(kCmp, 0, 0, 11);
    g.branch(kCc, top);
  };
  loop(true);
  g.branch(kAl, g.labels[1]);
  g.labels[0] = g.count;
  loop(false);
  g.labels[1] = g.count;
}

void plane_copy_body(Gen& g) {
  const BlitContext* c = g.c;
  if (c->srcSet.packed422) return pair_copy_body(g);
  for (int p = 0; p < 3; ++p) {
    const CopyPlane cp = copy_plane(c, p);
    // r0 = source corner, r3 = destination corner (moved by the run).
    g.ldr(0, kSp, kSrcPlanes + 4 * p);
    g.ldr(11, kSp, kSrcStrides + 4 * p);
    EmitLoadConst(10, static_cast<uint32_t>(cp.srcRow), g.n(), g.w());
    EmitMul(kMla, kAl, 0, 0, 10, 11, 0, g.n(), g.w());
    EmitAddConst(0, 0, static_cast<uint32_t>(cp.srcCol), g.n(), g.w());
    g.ldr(3, kSp, kDstPlanes + 4 * p);
    EmitLoadConst(10, static_cast<uint32_t>(cp.rowBytes), g.n(), g.w());
    g.str(10, kSp, kCopyRowBytes);
    EmitLoadConst(12, static_cast<uint32_t>(cp.rows), g.n(), g.w());
    EmitMul(kMul, kAl, 0, 12, 12, 11, 0, g.n(), g.w());
    g.str(12, kSp, kCopyPlaneBytes);
    g.dp(kAdd, 12, 0, 12);
    g.str(12, kSp, kCopyPlaneEnd);
    const bool words = cp.rowBytes % 4 == 0;
    const int32_t byteLabel = 2 * p, endLabel = 2 * p + 1;
    if (words) {
      g.ldr(12, kSp, kDstStrides + 4 * p);
      g.dp(kOrr, 10, 0, 3);
      g.dp(kOrr, 10, 10, 11);
      g.dp(kOrr, 10, 10, 12);
      EmitDpImm(kTst, kAl, 1, 0, 10, 3, 0, g.n(), g.w());
      g.branch(kNe, g.labels[byteLabel]);
    }
    const auto loop = [&](int32_t unit) {
      g.ldr(10, kSp, kCopyRowBytes);
      g.dp(kAdd, 10, 0, 10);
      g.str(10, kSp, kCopyRowEnd);
      const int32_t inner = g.count;
      const int32_t flags = (unit == 4 ? kWord : kByte) | kPost;
      EmitLdrStrImm(kLdr, kAl, flags, 6, 0, unit, g.n(), g.w());
      EmitLdrStrImm(kStr, kAl, flags, 6, 3, unit, g.n(), g.w());
      g.ldr(10, kSp, kCopyRowEnd);
      g.dp(kCmp, 0, 0, 10);
      g.branch(kCc, inner);
      // Next row: both pointers by their stride less the row's bytes.
      g.ldr(10, kSp, kCopyRowBytes);
      g.ldr(11, kSp, kSrcStrides + 4 * p);
      g.dp(kAdd, 0, 0, 11);
      g.dp(kSub, 0, 0, 10);
      g.ldr(11, kSp, kDstStrides + 4 * p);
      g.dp(kAdd, 3, 3, 11);
      g.dp(kSub, 3, 3, 10);
      g.ldr(11, kSp, kCopyPlaneEnd);
      g.dp(kCmp, 0, 0, 11);
      g.dp(kAdd, 10, 0, 10);
      g.str(10, kSp, kCopyRowEnd);
      g.branch(kCc, inner);
    };
    if (words) {
      loop(4);
      g.branch(kAl, g.labels[endLabel]);
    }
    g.labels[byteLabel] = g.count;
    loop(1);
    g.labels[endLabel] = g.count;
  }
}

// ---- The direct routines' own bodies (unscaled and scaled into RGB) ----
//
// Registers: r0 and r3 the source rows of the block (plane 0), r1 and r2
// the first row's chroma (a YUV source) or the destination chroma (a YUV
// destination), r4 and r5 the destination rows, r12 the table block, lr
// the 16.16 x position (scaled) or the 16-bit pair being joined; r6-r11
// pixel values and the chroma terms. Pointers run along the row, most
// loads and stores post-incrementing.

// Frame slots of these bodies besides the shared direct frame.
constexpr int32_t kDXEnd = 4, kDXStart = 8, kDYPos = 12, kDRowBytes = 16, kDTerms = 108,
                  kDSrcCol = 156, kDPair = 168, kDRowEnd = 172, kDGroup = 176, kDGroupAdv = 188,
                  kDBlockAdv = 200, kDPix24 = 212, kDChromaBelow = 228;

bool direct_body_fits(const BlitContext* c, BlitGenerator kind) {
  // A YUV destination's samples must be bytes side by side (not packed
  // 4:4:4) for the halfword and word stores.
  if (c->dstSet.kind != 256)
    for (int p = 0; p < plane_count(c->dstSet); ++p)
      if (c->dstSet.bps[p] != 1 && c->dstSet.bps[p] != -1) return false;
  if (kind == kGenDirect) return c->conversion != kYuvToYuv;
  return kind == kGenScaledToRgb || kind == kGenScaledToYuv;
}

// Where the routine's pixel p (bit 0 column, bit 1 row) lands in the
// destination block as memory column + 2 x memory row; memory rows are a
// stride apart (negative when mirrored vertically), memory columns
// ascend from the pointer the argument copy moved.
int32_t mem_of(const BlitContext* c, int32_t p) {
  const int32_t dx = p & 1, dy = p >> 1;
  int32_t mc = c->swap ? dy : dx;
  const int32_t mr = c->swap ? dx : dy;
  if (c->mirrorX) mc = 1 - mc;
  return mc | mr << 1;
}

// Bytes a block moves plane p's destination pointer along the routine's
// row when that is a constant (not swapped), else 0.
int32_t dst_block_step(const BlitContext* c, int p) {
  if (c->swap) return 0;
  return 2 / c->walkHsub[p] * c->dstSet.bps[p];
}

// What a run must hold for the word and halfword stores: the low
// address bits of the destination rows that must be clear.
// Whether the unscaled RGB to RGB body loads a 16-bit source's two pixels
// of a row as one word (their rows must then be word-aligned).
bool pair_loads(const BlitContext* c) {
  return c->generator == kGenDirect && c->conversion == kRgbToRgb && c->srcSet.bitsPerPixel == 16 &&
         !c->swap;
}

uint32_t direct_align_mask(const BlitContext* c) {
  if (c->conversion == kRgbToYuv) return 1;
  const int32_t bpp = c->dstSet.bitsPerPixel;
  return bpp == 16 || bpp == 32 ? 3 : bpp == 24 ? 1 : 0;
}

// A post-incrementing walk of one pointer over the block's samples in
// the order they are touched: an access at the pointer's current sample
// moves it to the next one touched (or past the block after the last);
// others take an offset and the pointer is moved at the block's end.
struct Walk {
  int32_t reg = 0, bytes = 1, at = 0;
  int32_t order[4] = {};
  int32_t n = 0, next = 0;
  void add(int32_t col) { order[n++] = col; }
  // The access of order[next]: its offset (0 for a post-increment) and
  // the post-increment (0 for an offset access).
  void step(int32_t* offset, int32_t* post) {
    const int32_t col = order[next++];
    if (col == at) {
      const int32_t to = next < n ? order[next] : 2;
      *offset = 0, *post = (to - at) * bytes;
      at = to;
    } else {
      *offset = (col - at) * bytes, *post = 0;
    }
  }
  int32_t rest() const { return (2 - at) * bytes; }
};

void load_walk(Gen& g, Walk& wk, int32_t rd, int32_t flags) {
  int32_t off, post;
  wk.step(&off, &post);
  if (post)
    EmitLdrStrImm(kLdr, kAl, flags | kPost, rd, wk.reg, post, g.n(), g.w());
  else
    g.ldr(rd, wk.reg, off, flags);
}

// out |= the source pixel at bit srcHalf of `in` (16: the upper pixel of
// a word of two) re-packed channel by channel into the destination layout
// at bit `half`: AND with the channel's bits kept, one shift to its place.
void EmitRepackChannels(Gen& g, int32_t out, int32_t in, int32_t tmp, int32_t srcHalf, int32_t half,
                        bool first) {
  const BlitPlaneSet& s = g.c->srcSet;
  const BlitPlaneSet& d = g.c->dstSet;
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t bs = std::min(s.maskBits[ch], 8), ls = s.maskLow[ch] + srcHalf;
    int32_t bd = std::min(d.maskBits[ch], 8);
    if (!g.c->clip8) bd = 8;  // the value stays 8 bits wide
    const int32_t ld = d.maskLow[ch] + half, k = std::min(bs, bd);
    const uint32_t mask = ((1u << k) - 1) << (ls + bs - k);
    int32_t start = 0, shift;
    if (ImmChunkSpan(mask, &start) <= 8 && (start & 1) == 0) {
      EmitAndConst(tmp, in, mask, g.n(), g.w());
      shift = ld + bd - k - (ls + bs - k);
    } else {
      g.dp(kMov, tmp, 0, in, kLsr, ls + bs - k);
      EmitAndConst(tmp, tmp, (1u << k) - 1, g.n(), g.w());
      shift = ld + bd - k;
    }
    const int32_t op = first && ch == 0 ? kMov : kOrr;
    const int32_t rn = op == kMov ? 0 : out;
    if (shift >= 0)
      g.dp(op, out, rn, tmp, kLsl, shift);
    else
      g.dp(op, out, rn, tmp, kLsr, -shift);
  }
}

// out = the destination pixel of 8-bit components (red, green, blue) in
// registers comp[0..2] (out may be one of them only as comp[0]).
void pack_components(Gen& g, const int32_t comp[3], int32_t out = 7) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& d = c->dstSet;
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t bits = std::min(d.maskBits[ch], 8);
    int32_t src = comp[ch];
    if (c->clip8 && bits < 8) g.dp(kMov, src, 0, src, kLsr, 8 - bits);
    if (ch == 0)
      g.dp(kMov, out, 0, src, kLsl, d.maskLow[ch]);
    else
      g.dp(kOrr, out, out, src, kLsl, d.maskLow[ch]);
  }
}

// Two 24-bit pixels on each of the block's two rows (frame slots, memory
// order): a word and a halfword on a word-aligned row, a halfword and a
// word at +2 on a row at 2 modulo 4, chosen at run time per row.
void EmitStore24Pair(Gen& g) {
  for (int row = 0; row < 2; ++row) {
    const int32_t rp = row ? 5 : 4;
    g.ldr(6, kSp, kDPix24 + 8 * row);
    g.ldr(7, kSp, kDPix24 + 8 * row + 4);
    g.imm(kAnd, 9, rp, 3);
    EmitDpImm(kCmp, kAl, 1, 0, 9, 0, 0, g.n(), g.w());
    const int32_t odd = g.forward(kNe);
    g.dp(kOrr, 8, 6, 7, kLsl, 24);
    g.str(8, rp, 0);
    g.dp(kMov, 7, 0, 7, kLsr, 8);
    g.str(7, rp, 4, kHalf);
    const int32_t join = g.forward(kAl);
    g.place(odd);
    g.str(6, rp, 0, kHalf);
    g.dp(kMov, 8, 0, 6, kLsr, 16);
    g.dp(kOrr, 8, 8, 7, kLsl, 8);
    g.str(8, rp, 2);
    g.place(join);
  }
}

// r9 = the source column of the block's column dx from the x position in
// lr, relative to the origin column, clamped to the clip.
void scaled_column(Gen& g, int32_t rd, int32_t dx) {
  const BlitContext* c = g.c;
  if (dx) {
    EmitAddConst(rd, kLr, c->stepX, g.n(), g.w());
    g.dp(kMov, rd, 0, rd, kAsr, 16);
  } else {
    g.dp(kMov, rd, 0, kLr, kAsr, 16);
  }
  if (c->srcClip[0] > c->srcOriginX) {
    EmitLoadConst(6, static_cast<uint32_t>(c->srcClip[0] - c->srcOriginX), g.n(), g.w());
    g.dp(kCmp, 0, rd, 6);
    g.dp(kMov, rd, 0, 6, kLsl, 0, kLt);
  }
}

// The chroma terms of a U and a V byte in r9 and r10: r9 red, r10 green
// (in the upper half), r11 blue.
void chroma_terms(Gen& g) {
  const BlitContext* c = g.c;
  g.dp(kAdd, 9, 12, 9, kLsl, 2);
  g.ldr(11, 9, c->uIndex * 4);
  g.dp(kAdd, 10, 12, 10, kLsl, 2);
  g.ldr(9, 10, c->vIndex * 4);
  g.dp(kAdd, 10, 11, 9);
  g.dp(kMov, 10, 0, 10, kLsl, 16);
}

// Y byte in r6 to the pixel in r7.
void luma_to_rgb(Gen& g) {
  const BlitContext* c = g.c;
  const bool rgb16 = c->dst.bitsOrMatrix == 16;
  const auto sh = [&](int ch) { return rgb16 ? 28 - c->dstSet.maskBits[ch] : 20; };
  g.dp(kAdd, 6, 12, 6, kLsl, 2);
  g.ldr(6, 6, c->yIndex * 4);
  g.dp(kAdd, 7, 6, 9);
  g.ldrr(7, 12, 7, kByte, kLsr, sh(0));
  g.dp(kAdd, 8, 6, 10);
  g.ldrr(8, 12, 8, kByte, kLsr, sh(1));
  g.dp(kAdd, 6, 6, 11);
  g.ldrr(6, 12, 6, kByte, kLsr, sh(2));
  static const int32_t comp[3] = {7, 8, 6};
  pack_components(g, comp);
}

// Whether the packed RGB source is read a byte per channel.
bool rgb_bytewise(const BlitPlaneSet& s) {
  if (s.bitsPerPixel == 24) return true;
  if (s.bitsPerPixel != 32) return false;
  for (int ch = 0; ch < 3; ++ch)
    if (s.maskBits[ch] != 8 || s.maskLow[ch] % 8) return false;
  return true;
}

// r6, r7, r8 = the 8-bit channels of the RGB pixel at [base + idx]
// (idx a register, or -1 with the byte offset off); r9 scratch.
void rgb_channels(Gen& g, int32_t base, int32_t idx, int32_t off) {
  const BlitPlaneSet& s = g.c->srcSet;
  if (idx >= 0) {
    g.dp(kAdd, 9, base, idx);
    base = 9;
  }
  if (s.bitsPerPixel == 8) {
    g.ldr(6, base, off, kByte);
    g.imm(kMov, 7, 0, 128);
    g.imm(kMov, 8, 0, 128);
    return;
  }
  if (rgb_bytewise(s) && s.maskBits[0] == 8 && s.maskBits[1] == 8 && s.maskBits[2] == 8 &&
      s.maskLow[0] % 8 == 0 && s.maskLow[1] % 8 == 0 && s.maskLow[2] % 8 == 0) {
    for (int ch = 2; ch >= 0; --ch) g.ldr(6 + ch, base, off + s.maskLow[ch] / 8, kByte);
    return;
  }
  // The whole pixel, then each channel cut out and moved to 8 bits.
  if (s.bitsPerPixel == 24) {
    g.ldr(8, base, off + 2, kByte);
    g.ldr(7, base, off + 1, kByte);
    g.ldr(6, base, off, kByte);
    g.dp(kOrr, 6, 6, 7, kLsl, 8);
    g.dp(kOrr, 6, 6, 8, kLsl, 16);
  } else {
    g.ldr(6, base, off, s.bitsPerPixel == 16 ? kHalf : kWord);
  }
  for (int ch = 2; ch >= 0; --ch) {
    const int32_t bits = std::min(s.maskBits[ch], 8), rd = 6 + ch;
    g.dp(kMov, rd, 0, 6, kLsr, s.maskLow[ch]);
    EmitAndConst(rd, rd, (1u << bits) - 1, g.n(), g.w());
    if (bits < 8) g.dp(kMov, rd, 0, rd, kLsl, 8 - bits);
  }
}

// One block into an RGB destination, pixels in memory order.
void direct_rgb_block(Gen& g, bool isScaled) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& s = c->srcSet;
  const BlitPlaneSet& d = c->dstSet;
  int32_t order[4];
  for (int p = 0; p < 4; ++p) order[mem_of(c, p)] = p;
  const bool yuv = c->conversion == kYuvToRgb;
  const bool chromaPlanes = yuv && s.kind != 640;
  const int32_t hs = chromaPlanes ? s.hsub[1] : 1, vs = chromaPlanes ? s.vsub[1] : 1,
                bpsC = s.bps[1];
  const bool post420 = chromaPlanes && hs == 2 && vs == 2;
  Walk rows[2];
  for (int r = 0; r < 2; ++r) rows[r].reg = r ? 3 : 0, rows[r].bytes = s.bps[0];
  for (int i = 0; i < 4; ++i) rows[order[i] >> 1].add(order[i] & 1);
  const bool repack = !yuv && !rgb_bytewise(s) && s.bitsPerPixel != 8;
  const bool pairs = !isScaled && pair_loads(c);
  // Chroma samples: which pixels share one (unscaled), and whether a
  // sample's terms must outlive another's.
  int32_t key[4], current = -1;
  bool computed[4] = {false, false, false, false};
  for (int p = 0; p < 4; ++p) key[p] = chromaPlanes ? (p & 1) / hs + 2 * ((p >> 1) / vs) : 0;
  const int32_t step = dst_block_step(c, 0);
  const int32_t bpp = d.bitsPerPixel, bytes = bpp / 8;
  Walk outs[2];
  for (int r = 0; r < 2; ++r) outs[r].reg = r ? 5 : 4, outs[r].bytes = bytes;
  for (int i = 0; i < 4; ++i) outs[i >> 1].add(i & 1);
  for (int i = 0; i < 4; ++i) {
    const int32_t p = order[i], dx = p & 1, dy = p >> 1;
    // Column (scaled): r8 = source column; pixel bytes by the walk or r8.
    if (isScaled) scaled_column(g, 8, dx);
    if (yuv) {
      const int32_t k = isScaled ? -1 : key[p];
      if (k < 0 || k != current) {
        if (k >= 0 && computed[k]) {
          for (int t = 0; t < 3; ++t) g.ldr(9 + t, kSp, kDTerms + 12 * k + 4 * t);
        } else if (!chromaPlanes) {
          g.imm(kMov, 9, 0, 128);
          g.imm(kMov, 10, 0, 128);
          chroma_terms(g);
        } else if (isScaled) {
          EmitDivConst(7, 8, static_cast<uint32_t>(hs), 6, g.n(), g.w());
          if (bpsC != 1) EmitMulConst(7, 7, static_cast<uint32_t>(bpsC), 6, g.n(), g.w());
          for (int pl = 1; pl < 3; ++pl) {
            int32_t base = pl;
            if (dy) {
              g.ldr(6, kSp, kDChromaBelow + 4 * (pl - 1));
              g.dp(kAdd, 6, pl, 6);
              base = 6;
            }
            g.ldrr(8 + pl, base, 7, kByte);
          }
          chroma_terms(g);
        } else {
          const int32_t off = (dx / hs) * bpsC;
          for (int pl = 1; pl < 3; ++pl) {
            if (post420) {
              EmitLdrStrImm(kLdr, kAl, kByte | kPost, 8 + pl, pl, bpsC, g.n(), g.w());
            } else if (dy && vs == 1) {
              g.ldr(6, kSp, kDChromaBelow + 4 * (pl - 1));
              g.dp(kAdd, 6, pl, 6);
              g.ldr(8 + pl, 6, off, kByte);
            } else {
              g.ldr(8 + pl, pl, off, kByte);
            }
          }
          chroma_terms(g);
        }
        if (k >= 0 && !computed[k]) {
          computed[k] = true;
          // Kept for a later pixel that comes after another sample.
          bool later = false, other = false;
          for (int j = i + 1; j < 4; ++j) {
            if (key[order[j]] != k) other = true;
            if (key[order[j]] == k && other) later = true;
          }
          if (later)
            for (int t = 0; t < 3; ++t) g.str(9 + t, kSp, kDTerms + 12 * k + 4 * t);
        }
        current = k;
      }
      if (isScaled) {
        if (s.bps[0] != 1) EmitMulConst(8, 8, static_cast<uint32_t>(s.bps[0]), 6, g.n(), g.w());
        g.ldrr(6, dy ? 3 : 0, 8, kByte);
      } else {
        load_walk(g, rows[dy], 6, kByte);
        // Away from the instruction before it, which never touches its
        // registers (a store, or the last of the chroma terms).
        if (i) EmitMoveBack(1, g.n(), g.w());
      }
      luma_to_rgb(g);
    } else if (repack) {
      const int32_t flags = s.bitsPerPixel == 16 ? kHalf : kWord;
      if (isScaled) {
        EmitMulConst(8, 8, static_cast<uint32_t>(s.bps[0]), 6, g.n(), g.w());
        g.ldrr(6, dy ? 3 : 0, 8, flags);
      } else if (!pairs) {
        load_walk(g, rows[dy], 6, flags);
      }
      if (pairs) {
        // Both pixels of the source row in one word, taken at its first.
        if ((i & 1) == 0) {
          EmitLdrStrImm(kLdr, kAl, kWord | kPost, 6, dy ? 3 : 0, 4, g.n(), g.w());
          rows[dy].at = 2;
        }
        EmitRepackChannels(g, 7, 6, 8, 16 * dx, 0, true);
      } else {
        EmitRepackChannels(g, 7, 6, 8, 0, 0, true);
      }
    } else {
      if (isScaled) {
        EmitMulConst(8, 8, static_cast<uint32_t>(s.bps[0]), 6, g.n(), g.w());
        rgb_channels(g, dy ? 3 : 0, 8, 0);
      } else {
        int32_t off, post;
        rows[dy].step(&off, &post);
        if (post) rows[dy].at -= post / rows[dy].bytes;
        rgb_channels(g, dy ? 3 : 0, -1, off);
      }
      // Packed in r9, clear of the green and blue it still reads.
      static const int32_t comp[3] = {6, 7, 8};
      pack_components(g, comp, 9);
      g.dp(kMov, 7, 0, 9);
    }
    // The pixel (r7) to its place.
    const int32_t mr = i >> 1, mc = i & 1;
    const int32_t rp = mr ? 5 : 4;
    if (bpp == 16) {
      if (mc == 0) {
        if (isScaled)
          g.str(7, kSp, kDPair);
        else
          g.dp(kMov, kLr, 0, 7);
      } else {
        int32_t acc = kLr;
        if (isScaled) g.ldr(8, kSp, kDPair), acc = 8;
        g.dp(kOrr, acc, acc, 7, kLsl, 16);
        if (step)
          EmitLdrStrImm(kStr, kAl, kWord | kPost, acc, rp, step, g.n(), g.w());
        else
          g.str(acc, rp, 0);
      }
    } else if (bpp == 24) {
      g.str(7, kSp, kDPix24 + 4 * i);
    } else {
      const int32_t flags = bpp == 32 ? kWord : kByte;
      int32_t off, post;
      outs[mr].step(&off, &post);
      if (!step) {
        g.str(7, rp, mc * bytes, flags);
      } else if (post) {
        // The row's last store moves the pointer to the next block.
        const int32_t inc = outs[mr].at == 2 ? step - mc * bytes : post;
        EmitLdrStrImm(kStr, kAl, flags | kPost, 7, rp, inc, g.n(), g.w());
      } else {
        g.str(7, rp, off, flags);
      }
    }
  }
  if (bpp == 24) EmitStore24Pair(g);
  // Moves the walks did not make.
  if (!isScaled) {
    for (int r = 0; r < 2; ++r)
      if (rows[r].rest()) EmitAddConst(rows[r].reg, rows[r].reg, rows[r].rest(), g.n(), g.w());
    if (chromaPlanes && !post420)
      for (int pl = 1; pl < 3; ++pl) EmitAddConst(pl, pl, 2 / hs * bpsC, g.n(), g.w());
  }
  const bool storesMoved = bpp == 16 || bpp == 8 || bpp == 32;
  for (int r = 0; r < 2; ++r) {
    const int32_t rp = r ? 5 : 4;
    if (!step) {
      g.ldr(9, kSp, kDBlockAdv);
      g.dp(kAdd, rp, rp, 9);
    } else if (!storesMoved) {
      if (step > 0)
        EmitAddConst(rp, rp, static_cast<uint32_t>(step), g.n(), g.w());
      else
        EmitSubConst(rp, rp, static_cast<uint32_t>(-step), g.n(), g.w());
    }
  }
}

// acc = one of Y, U, V of the channels in r6-r8 by the colour-space
// code's shifts and adds, shifted down to 8 bits.
void direct_yuv_of(Gen& g, int32_t acc, int32_t o) {
  const BlitContext* c = g.c;
  int32_t k[3][4];
  DirectCoefficients(c->dst.bitsOrMatrix, k);
  EmitLoadConst(acc, static_cast<uint32_t>(k[o][3]), g.n(), g.w());
  for (int ch = 0; ch < 3; ++ch) shift_add(g, acc, 6 + ch, k[o][ch]);
  g.dp(kMov, acc, 0, acc, kLsr, o == 0 ? DirectLumaShift(c->dst.bitsOrMatrix) : 5);
}

// One block from RGB into YUV: U and V of the destination's chroma
// pixels packed into a word each and stored by its subsampling, then the
// four lumas as a halfword per row.
void direct_rgb_to_yuv_block(Gen& g) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& s = c->srcSet;
  const BlitPlaneSet& d = c->dstSet;
  int32_t order[4];
  for (int p = 0; p < 4; ++p) order[mem_of(c, p)] = p;
  const auto channels = [&](int32_t p) {
    const int32_t dx = p & 1, dy = p >> 1;
    rgb_channels(g, dy ? 3 : 0, -1, dx * s.bps[0]);
  };
  if (d.kind != 640) {
    BlockPlan plan;
    BlitBlockPlan(c, g.kind, &plan);
    const int32_t hs = c->walkHsub[1], vs = c->walkVsub[1], across = 2 / hs;
    int32_t from[4] = {-1, -1, -1, -1};
    for (int p = 0; p < 4; ++p)
      if (plan.storeChroma[p]) {
        const int32_t m = mem_of(c, p);
        from[((m >> 1) / vs) * across + (m & 1) / hs] = p;
      }
    const int32_t samples = across * (2 / vs);
    for (int i = 0; i < samples; ++i) {
      channels(from[i] < 0 ? order[0] : from[i]);
      direct_yuv_of(g, 9, 1);
      direct_yuv_of(g, 10, 2);
      if (i == 0) {
        g.dp(kMov, 11, 0, 9);
        g.dp(kMov, 12, 0, 10);
      } else {
        g.dp(kOrr, 11, 11, 9, kLsl, 8 * i);
        g.dp(kOrr, 12, 12, 10, kLsl, 8 * i);
      }
    }
    for (int pl = 1; pl < 3; ++pl) {
      const int32_t word = pl == 1 ? 11 : 12, step = dst_block_step(c, pl);
      const int32_t flags = across == 2 ? kHalf : kByte;
      if (vs == 1) {  // the second row first: the first row's store moves on
        g.ldr(9, kSp, kDDstStrides + 4 * pl);
        g.dp(kMov, 10, 0, word, kLsr, 8 * across);
        g.strr(10, pl, 9, flags);
      }
      if (step)
        EmitLdrStrImm(kStr, kAl, flags | kPost, word, pl, step, g.n(), g.w());
      else
        g.str(word, pl, 0, flags);
    }
  }
  for (int i = 0; i < 4; ++i) {
    channels(order[i]);
    const int32_t word = i < 2 ? 11 : 12;
    direct_yuv_of(g, 9, 0);
    if (i & 1)
      g.dp(kOrr, word, word, 9, kLsl, 8);
    else
      g.dp(kMov, word, 0, 9);
    if (i & 1) {
      const int32_t rp = i < 2 ? 4 : 5, step = dst_block_step(c, 0);
      if (step)
        EmitLdrStrImm(kStr, kAl, kHalf | kPost, word, rp, step, g.n(), g.w());
      else
        g.str(word, rp, 0, kHalf);
    }
  }
  for (int r = 0; r < 2; ++r)
    EmitAddConst(r ? 3 : 0, r ? 3 : 0, static_cast<uint32_t>(2 * s.bps[0]), g.n(), g.w());
  if (c->swap)
    for (int pl = 0; pl < g.dstPlanes; ++pl)
      for (int r = 0; r < (pl ? 1 : 2); ++r) {
        g.ldr(9, kSp, kDBlockAdv + 4 * pl);
        g.dp(kAdd, pl ? pl : 4 + r, pl ? pl : 4 + r, 9);
      }
}

// Source row pointers of the row group: r0 and r3 the two rows of plane
// 0, r1 and r2 the first row's chroma with the distance to the second
// row's at kDChromaBelow.
void direct_source_rows(Gen& g, bool isScaled) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& s = c->srcSet;
  const bool chroma = g.srcPlanes == 3 && c->conversion != kRgbToYuv;
  // r10, r11 = the two source rows.
  if (isScaled) {
    g.ldr(9, kSp, kDYPos);
    g.dp(kMov, 10, 0, 9, kAsr, 16);
    EmitAddConst(11, 9, c->stepY, g.n(), g.w());
    g.dp(kMov, 11, 0, 11, kAsr, 16);
    EmitAddConst(9, 9, c->stepY * 2, g.n(), g.w());
    g.str(9, kSp, kDYPos);
  } else {
    g.ldr(9, kSp, kDRect + 4);
    g.ldr(10, kSp, kDRow);
    g.dp(kAdd, 10, 9, 10);
    const int32_t by = c->srcOriginY - c->dstOriginY;
    if (by > 0) EmitAddConst(10, 10, static_cast<uint32_t>(by), g.n(), g.w());
    if (by < 0) EmitSubConst(10, 10, static_cast<uint32_t>(-by), g.n(), g.w());
    g.imm(kAdd, 11, 10, 1);
  }
  for (int r = 10; r <= 11; ++r) {
    if (isScaled && c->srcClip[1] > c->srcOriginY) {
      EmitLoadConst(9, static_cast<uint32_t>(c->srcClip[1]), g.n(), g.w());
      g.dp(kCmp, 0, r, 9);
      g.dp(kMov, r, 0, 9, kLsl, 0, kLt);
    }
    EmitLoadConst(9, static_cast<uint32_t>(c->srcClip[3] - 1), g.n(), g.w());
    g.dp(kCmp, 0, r, 9);
    g.dp(kMov, r, 0, 9, kLsl, 0, kGt);
  }
  // Plane p's row y (register) to rd: base + y / vsub x stride + column.
  const auto row = [&](int32_t rd, int32_t p, int32_t y) {
    EmitDivConst(8, y, static_cast<uint32_t>(s.vsub[p]), 7, g.n(), g.w());
    g.ldr(7, kSp, kDSrcStrides + 4 * p);
    g.ldr(6, kSp, kDSrcPlanes + 4 * p);
    EmitMul(kMla, kAl, 0, rd, 8, 7, 6, g.n(), g.w());
    if (!isScaled) {
      g.ldr(7, kSp, kDSrcCol + 4 * p);
      g.dp(kAdd, rd, rd, 7);
    }
  };
  row(0, 0, 10);
  row(3, 0, 11);
  if (!chroma) return;
  for (int p = 1; p < 3; ++p) {
    row(p, p, 10);
    row(9, p, 11);
    g.dp(kSub, 9, 9, p);
    g.str(9, kSp, kDChromaBelow + 4 * (p - 1));
  }
}

void direct_body(Gen& g) {
  const BlitContext* c = g.c;
  const bool isScaled = g.kind == kGenScaledToRgb;
  const bool toYuv = c->conversion == kRgbToYuv;
  // Rows the word and halfword stores cannot take go the block way.
  const uint32_t mask = direct_align_mask(c);
  int32_t fallback = -1;
  if (mask) {
    g.imm(kMov, 9, 0, 0);
    for (int p = 0; p < g.dstPlanes; ++p) {
      if (p && c->walkHsub[p] != 1) continue;
      g.ldr(10, kSp, kDDstPlanes + 4 * p);
      g.ldr(11, kSp, kDDstStrides + 4 * p);
      g.dp(kOrr, 9, 9, 10);
      g.dp(kOrr, 9, 9, 11);
    }
    EmitDpImm(kTst, kAl, 1, 0, 9, static_cast<int32_t>(mask), 0, g.n(), g.w());
    fallback = g.forward(kNe);
  }
  int32_t srcFallback = -1;
  if (pair_loads(c)) {
    g.ldr(10, kSp, kDSrcPlanes);
    g.ldr(11, kSp, kDSrcStrides);
    g.dp(kOrr, 9, 10, 11);
    EmitDpImm(kTst, kAl, 1, 0, 9, 3, 0, g.n(), g.w());
    srcFallback = g.forward(kNe);
  }
  // Per destination plane: the group's start, its advance, the block's.
  for (int p = 0; p < g.dstPlanes; ++p) {
    g.ldr(9, kSp, kDDstPlanes + 4 * p);
    g.str(9, kSp, kDGroup + 4 * p);
    g.ldr(9, kSp, kDDstStrides + 4 * p);
    if (c->swap) {
      EmitLoadConst(10, static_cast<uint32_t>(2 / c->walkHsub[p] * c->dstSet.bps[p]), g.n(), g.w());
      g.str(10, kSp, kDGroupAdv + 4 * p);
      if (c->walkVsub[p] == 1) g.dp(kMov, 9, 0, 9, kLsl, 1);
      g.str(9, kSp, kDBlockAdv + 4 * p);
    } else {
      if (c->walkVsub[p] == 1) g.dp(kMov, 9, 0, 9, kLsl, 1);
      g.str(9, kSp, kDGroupAdv + 4 * p);
    }
  }
  // Row bytes: half the width in blocks of plane 0.
  g.ldr(9, kSp, kDSize);
  g.dp(kMov, 9, 0, 9, kAsr, 1);
  if (c->swap) {
    g.ldr(10, kSp, kDBlockAdv);
  } else {
    // A mirrored row runs down: 0 less the step.
    const int32_t step = dst_block_step(c, 0);
    g.imm(kMov, 10, 0, 0);
    if (step > 0) EmitAddConst(10, 10, static_cast<uint32_t>(step), g.n(), g.w());
    if (step < 0) EmitSubConst(10, 10, static_cast<uint32_t>(-step), g.n(), g.w());
  }
  EmitMul(kMul, kAl, 0, 11, 9, 10, 0, g.n(), g.w());
  g.str(11, kSp, kDRowBytes);
  if (isScaled) {
    // 16.16 positions: x of the rectangle's first column from the origin
    // column, its end, y of the first row group.
    g.ldr(9, kSp, kDRect);
    EmitSubConst(9, 9, static_cast<uint32_t>(c->dstOriginX), g.n(), g.w());
    EmitLoadConst(10, c->stepX, g.n(), g.w());
    EmitMul(kMul, kAl, 0, 11, 9, 10, 0, g.n(), g.w());
    g.str(11, kSp, kDXStart);
    g.ldr(9, kSp, kDSize);
    EmitMul(kMul, kAl, 0, 9, 9, 10, 0, g.n(), g.w());
    g.str(9, kSp, kDRowBytes);
    g.dp(kAdd, 11, 11, 9);
    g.str(11, kSp, kDXEnd);
    g.ldr(9, kSp, kDRect + 4);
    EmitSubConst(9, 9, static_cast<uint32_t>(c->dstOriginY), g.n(), g.w());
    EmitLoadConst(10, c->stepY, g.n(), g.w());
    EmitMul(kMul, kAl, 0, 11, 9, 10, 0, g.n(), g.w());
    EmitAddConst(11, 11, static_cast<uint32_t>(c->srcOriginY) << 16, g.n(), g.w());
    g.str(11, kSp, kDYPos);
  } else {
    // The source column of the rectangle's corner, per plane.
    g.ldr(9, kSp, kDRect);
    EmitSubConst(9, 9, static_cast<uint32_t>(c->dstOriginX), g.n(), g.w());
    for (int p = 0; p < g.srcPlanes; ++p) {
      EmitDivConst(10, 9, static_cast<uint32_t>(c->srcSet.hsub[p]), 11, g.n(), g.w());
      EmitMulConst(10, 10, static_cast<uint32_t>(c->srcSet.bps[p]), 11, g.n(), g.w());
      g.str(10, kSp, kDSrcCol + 4 * p);
    }
  }
  if (c->conversion == kYuvToRgb) table_base(g, 12, 0);
  g.imm(kMov, 9, 0, 0);
  g.str(9, kSp, kDRow);

  const int32_t rowLoop = g.count;
  direct_source_rows(g, isScaled);
  g.ldr(4, kSp, kDGroup);
  g.ldr(9, kSp, kDDstStrides);
  g.dp(kAdd, 5, 4, 9);
  if (toYuv)
    for (int p = 1; p < g.dstPlanes; ++p) g.ldr(p, kSp, kDGroup + 4 * p);
  g.ldr(9, kSp, kDRowBytes);
  if (!isScaled) {
    g.dp(kAdd, 9, 4, 9);
    g.str(9, kSp, kDRowEnd);
  } else {
    g.ldr(kLr, kSp, kDXStart);
  }
  const int32_t colLoop = g.count;
  if (toYuv)
    direct_rgb_to_yuv_block(g);
  else
    direct_rgb_block(g, isScaled);
  if (isScaled) {
    EmitAddConst(kLr, kLr, c->stepX * 2, g.n(), g.w());
    g.ldr(9, kSp, kDXEnd);
    g.dp(kCmp, 0, kLr, 9);
    g.branch(kLt, colLoop);
  } else {
    g.ldr(9, kSp, kDRowEnd);
    g.dp(kCmp, 0, 4, 9);
    g.branch(kNe, colLoop);
  }
  for (int p = 0; p < g.dstPlanes; ++p) {
    g.ldr(9, kSp, kDGroup + 4 * p);
    g.ldr(10, kSp, kDGroupAdv + 4 * p);
    g.dp(kAdd, 9, 9, 10);
    g.str(9, kSp, kDGroup + 4 * p);
  }
  g.ldr(9, kSp, kDRow);
  g.imm(kAdd, 9, 9, 2);
  g.str(9, kSp, kDRow);
  g.ldr(10, kSp, kDSize + 4);
  g.dp(kCmp, 0, 9, 10);
  g.branch(kLt, rowLoop);
  if (fallback < 0 && srcFallback < 0) return;
  const int32_t done = g.forward(kAl);
  if (fallback >= 0) g.place(fallback);
  if (srcFallback >= 0) g.place(srcFallback);
  for (int p = 0; p < g.dstPlanes; ++p) g.ldr(3 + p, kSp, g.sl.dstPlanes + 4 * p);
  block_body(g);
  g.place(done);
}

// ---- The scaled routine into YUV: one pass per destination plane ----
//
// Each pass walks the plane's rows in memory order and writes four
// samples a word (bytes 0 to 3 in ascending addresses) with one STR,
// the row's last one to three samples a byte each. A sample takes the
// source sample (or RGB pixel) nearest to the routine pixel that owns it:
// for chroma the pixel the block's plan stores chroma from. Registers: r0
// the source row (or, swapped, the source column's offset), r4 the
// destination, r5 the words left, r11 the word, r12 the byte maps, lr the
// 16.16 position along the row.
constexpr int32_t kYRowBase = 108, kYWords = 112, kYTail = 116, kYAlong = 124, kYAcross = 128;

// rd = the lowest address of plane p's first row (the run's pointer,
// less the argument copy's move; the row's far end when mirrored); r6
// scratch.
void to_yuv_row_base(Gen& g, int32_t p, int32_t rd) {
  const BlitContext* c = g.c;
  g.ldr(rd, kSp, kDDstPlanes + 4 * p);
  const int32_t back = -direct_dst_move(c, p);
  if (back > 0) EmitAddConst(rd, rd, static_cast<uint32_t>(back), g.n(), g.w());
  if (back < 0) EmitSubConst(rd, rd, static_cast<uint32_t>(-back), g.n(), g.w());
  if (c->dstSet.bps[p] < 0) {
    const bool swap = c->swap != 0;
    g.ldr(6, kSp, kDSize + (swap ? 4 : 0));
    if ((swap ? c->dstSet.vsub[p] : c->dstSet.hsub[p]) == 2) g.dp(kMov, 6, 0, 6, kAsr, 1);
    g.imm(kSub, 6, 6, 1);
    g.dp(kSub, rd, rd, 6);
  }
}

// One destination plane's pass.
void to_yuv_pass(Gen& g, int32_t p) {
  const BlitContext* c = g.c;
  const BlitPlaneSet& s = c->srcSet;
  const BlitPlaneSet& d = c->dstSet;
  const bool rgb = c->conversion == kRgbToYuv;
  const bool flat = !rgb && p > 0 && s.kind == 640;  // no source chroma
  const int32_t hs = d.hsub[p], vs = d.vsub[p];      // the routine's frame
  int32_t soX = 0, soY = 0;
  if (p) {
    BlockPlan plan;
    BlitBlockPlan(c, g.kind, &plan);
    for (int q = 0; q < 4; ++q)
      if (plan.storeChroma[q]) {
        if (hs == 2) soX = q & 1;
        if (vs == 2) soY = q >> 1;
      }
  }
  const bool swap = c->swap != 0;
  const int32_t subAlong = swap ? vs : hs, soAlong = swap ? soY : soX;
  const int32_t subAcross = swap ? hs : vs, soAcross = swap ? soX : soY;
  const uint32_t stepAlong = swap ? c->stepY : c->stepX, stepAcross = swap ? c->stepX : c->stepY;
  const int32_t bps = d.bps[p];
  // Counts: samples along a row in words and the rest, rows.
  g.ldr(9, kSp, kDSize + (swap ? 4 : 0));
  if (subAlong == 2) g.dp(kMov, 9, 0, 9, kAsr, 1);
  g.dp(kMov, 10, 0, 9, kAsr, 2);
  g.str(10, kSp, kYWords);
  g.imm(kAnd, 10, 9, 3);
  g.str(10, kSp, kYTail);
  to_yuv_row_base(g, p, 10);
  g.str(10, kSp, kYRowBase);
  // 16.16 source positions of the first sample along and across.
  const auto start = [&](int32_t slot, bool vertical, int32_t so, uint32_t step) {
    g.ldr(9, kSp, kDRect + (vertical ? 4 : 0));
    const int32_t by = so - (vertical ? c->dstOriginY : c->dstOriginX);
    if (by > 0) EmitAddConst(9, 9, static_cast<uint32_t>(by), g.n(), g.w());
    if (by < 0) EmitSubConst(9, 9, static_cast<uint32_t>(-by), g.n(), g.w());
    EmitLoadConst(10, step, g.n(), g.w());
    EmitMul(kMul, kAl, 0, 11, 9, 10, 0, g.n(), g.w());
    const int32_t origin = vertical ? c->srcOriginY : c->srcOriginX;
    EmitAddConst(11, 11, static_cast<uint32_t>(origin) << 16, g.n(), g.w());
    g.str(11, kSp, slot);
  };
  start(kYAlong, swap, soAlong, stepAlong);
  start(kYAcross, !swap, soAcross, stepAcross);
  if (bps < 0) {
    // Mirrored rows are written from their lowest address: the last
    // sample along comes first.
    g.ldr(9, kSp, kDSize + (swap ? 4 : 0));
    if (subAlong == 2) g.dp(kMov, 9, 0, 9, kAsr, 1);
    g.imm(kSub, 9, 9, 1);
    EmitLoadConst(10, static_cast<uint32_t>(subAlong) * stepAlong, g.n(), g.w());
    g.ldr(11, kSp, kYAlong);
    EmitMul(kMla, kAl, 0, 11, 9, 10, 11, g.n(), g.w());
    g.str(11, kSp, kYAlong);
  }
  if (!rgb && !flat) {
    table_base(g, 12, 0);
    if (p) g.imm(kAdd, 12, 12, 1, 4);  // the chroma map, 256 on
  }
  const int32_t q = rgb ? 0 : p;  // the source plane
  // rd = a source coordinate (16.16 in rs) clamped to the clip.
  const auto coord = [&](int32_t rd, int32_t rs, bool vertical) {
    g.dp(kMov, rd, 0, rs, kAsr, 16);
    const int32_t low = vertical ? c->srcClip[1] : c->srcClip[0];
    if (low > (vertical ? c->srcOriginY : c->srcOriginX)) {
      EmitLoadConst(6, static_cast<uint32_t>(low), g.n(), g.w());
      g.dp(kCmp, 0, rd, 6);
      g.dp(kMov, rd, 0, 6, kLsl, 0, kLt);
    }
    if (vertical) {
      EmitLoadConst(6, static_cast<uint32_t>(c->srcClip[3] - 1), g.n(), g.w());
      g.dp(kCmp, 0, rd, 6);
      g.dp(kMov, rd, 0, 6, kLsl, 0, kGt);
    }
  };
  // rd = source row y's address in plane q (y in rd).
  const auto row_of = [&](int32_t rd) {
    EmitDivConst(rd, rd, static_cast<uint32_t>(s.vsub[q]), 7, g.n(), g.w());
    g.ldr(7, kSp, kDSrcStrides + 4 * q);
    g.ldr(6, kSp, kDSrcPlanes + 4 * q);
    EmitMul(kMla, kAl, 0, rd, rd, 7, 6, g.n(), g.w());
  };
  // rd = source column x's byte offset in plane q (x in rd, absolute).
  const auto col_of = [&](int32_t rd) {
    if (c->srcOriginX) EmitSubConst(rd, rd, static_cast<uint32_t>(c->srcOriginX), g.n(), g.w());
    EmitDivConst(rd, rd, static_cast<uint32_t>(s.hsub[q]), 7, g.n(), g.w());
    EmitMulConst(rd, rd, static_cast<uint32_t>(s.bps[q]), 7, g.n(), g.w());
  };
  // r9 = the sample `ahead` samples along from lr.
  const auto sample = [&](int32_t ahead) {
    if (flat) {
      EmitLoadConst(9, c->block[256 + 128], g.n(), g.w());
      return;
    }
    const uint32_t by = static_cast<uint32_t>(std::abs(ahead) * subAlong) * stepAlong;
    int32_t from = kLr;
    if (by && ahead > 0) EmitAddConst(10, kLr, by, g.n(), g.w()), from = 10;
    if (by && ahead < 0) EmitSubConst(10, kLr, by, g.n(), g.w()), from = 10;
    coord(10, from, swap);
    if (swap) {
      row_of(10);
      g.dp(kAdd, 10, 10, 0);
    } else {
      col_of(10);
      g.dp(kAdd, 10, 10, 0);
    }
    if (rgb) {
      rgb_channels(g, 10, -1, 0);
      direct_yuv_of(g, 9, p);
    } else {
      g.ldr(9, 10, 0, kByte);
      g.ldrr(9, 12, 9, kByte);
    }
  };
  const auto pack = [&](int32_t b) {
    if (b == 0)
      g.dp(kMov, 11, 0, 9);
    else
      g.dp(kOrr, 11, 11, 9, kLsl, 8 * b);
  };
  // One destination row: its fixed source coordinate, the words along
  // it, the last samples a byte each, then the row base and the source
  // position moved on to the next row.
  const auto row = [&]() {
    // The row's fixed source coordinate: its row (or column).
    g.ldr(9, kSp, kYAcross);
    coord(0, 9, !swap);
    if (swap)
      col_of(0);
    else
      row_of(0);
    g.ldr(4, kSp, kYRowBase);
    g.ldr(kLr, kSp, kYAlong);
    g.ldr(5, kSp, kYWords);
    EmitDpImm(kCmp, kAl, 1, 0, 5, 0, 0, g.n(), g.w());
    const int32_t noWords = g.forward(kEq);
    const int32_t wordLoop = g.count;
    for (int b = 0; b < 4; ++b) {
      sample(bps > 0 ? b : -b);
      pack(b);
    }
    EmitLdrStrImm(kStr, kAl, kWord | kPost, 11, 4, 4, g.n(), g.w());
    const uint32_t word = static_cast<uint32_t>(4 * subAlong) * stepAlong;
    if (bps > 0)
      EmitAddConst(kLr, kLr, word, g.n(), g.w());
    else
      EmitSubConst(kLr, kLr, word, g.n(), g.w());
    EmitDpImm(kSub, kAl, 1, 5, 5, 1, 0, g.n(), g.w());
    g.branch(kNe, wordLoop);
    g.place(noWords);
    // The rest of the row, a byte each.
    for (int j = 0; j < 3; ++j) {
      g.ldr(5, kSp, kYTail);
      EmitDpImm(kCmp, kAl, 1, 0, 5, j + 1, 0, g.n(), g.w());
      const int32_t skip = g.forward(kLt);
      sample(bps > 0 ? j : -j);
      g.str(9, 4, j, kByte);
      g.place(skip);
    }
    // Next row.
    g.ldr(9, kSp, kYRowBase);
    g.ldr(10, kSp, kDDstStrides + 4 * p);
    g.dp(kAdd, 9, 9, 10);
    g.str(9, kSp, kYRowBase);
    g.ldr(9, kSp, kYAcross);
    EmitAddConst(9, 9, static_cast<uint32_t>(subAcross) * stepAcross, g.n(), g.w());
    g.str(9, kSp, kYAcross);
  };
  // Rows go in groups of four luma rows (two rows of vertically halved
  // chroma), the counter in luma rows against the height; a group the
  // height cuts short ends at its last row (heights are even).
  g.imm(kMov, 9, 0, 0);
  g.str(9, kSp, kDRow);
  const int32_t groupRows = 4 / subAcross;
  int32_t ends[4];
  int32_t endCount = 0;
  const int32_t groupLoop = g.count;
  for (int32_t r = 0; r < groupRows; ++r) {
    if (r > 0 && (r * subAcross) % 2 == 0) {
      g.ldr(9, kSp, kDRow);
      g.imm(kAdd, 9, 9, r * subAcross);
      g.ldr(10, kSp, kDSize + (swap ? 0 : 4));
      g.dp(kCmp, 0, 9, 10);
      ends[endCount++] = g.forward(kGe);
    }
    row();
  }
  g.ldr(9, kSp, kDRow);
  g.imm(kAdd, 9, 9, 4);
  g.str(9, kSp, kDRow);
  g.ldr(10, kSp, kDSize + (swap ? 0 : 4));
  g.dp(kCmp, 0, 9, 10);
  g.branch(kLt, groupLoop);
  for (int32_t i = 0; i < endCount; ++i) g.place(ends[i]);
}

void to_yuv_body(Gen& g) {
  // Rows the word stores cannot take go the block way.
  g.imm(kMov, 9, 0, 0);
  for (int p = 0; p < g.dstPlanes; ++p) {
    to_yuv_row_base(g, p, 10);
    g.ldr(11, kSp, kDDstStrides + 4 * p);
    g.dp(kOrr, 9, 9, 10);
    g.dp(kOrr, 9, 9, 11);
  }
  EmitDpImm(kTst, kAl, 1, 0, 9, 3, 0, g.n(), g.w());
  const int32_t fallback = g.forward(kNe);
  for (int p = 0; p < g.dstPlanes; ++p) to_yuv_pass(g, p);
  const int32_t done = g.forward(kAl);
  g.place(fallback);
  for (int p = 0; p < g.dstPlanes; ++p) g.ldr(3 + p, kSp, g.sl.dstPlanes + 4 * p);
  block_body(g);
  g.place(done);
}

void emit_routine(Gen& g, int32_t extra = 0) {
  g.count = 0;
  g.fwdNext = 0;
  EmitBlitPrologue(g.n(), g.w());
  for (int32_t i = 0; i < extra; ++i) g.dp(kMov, 0, 0, 0);
  if (g.directFrame)
    EmitArgCopyDirect(g.c, g.n(), g.w());
  else
    EmitArgCopy(g.dstPlanes, g.srcPlanes, g.n(), g.w());
  if (direct_body_fits(g.c, g.kind)) {
    if (g.kind == kGenScaledToYuv)
      to_yuv_body(g);
    else
      direct_body(g);
  } else {
    for (int p = 0; p < g.dstPlanes; ++p) g.ldr(3 + p, kSp, g.sl.dstPlanes + 4 * p);
    if (g.c->planeCopy)
      plane_copy_body(g);
    else if (blocks(g.kind))
      block_body(g);
    else
      general_body(g);
  }
  EmitBlitEpilogue(g.n(), g.w());
  const int32_t bytes = g.c->blockSize + g.c->workSize;
  if (g.pass == 0) g.tableLabel = g.count;
  if (bytes > 0) EmitData(g.c->block, static_cast<size_t>(bytes), g.n(), g.w());
  if (g.c->paletted)
    EmitData(g.c->palette, static_cast<size_t>(4) << g.c->srcSet.bitsPerPixel, g.n(), g.w());
}

int32_t generate(BlitContext* c, int32_t skew) {
  Gen g;
  g.c = c;
  g.kind = c->generator;
  g.srcPlanes = plane_count(c->srcSet);
  g.dstPlanes = plane_count(c->dstSet);
  g.directFrame = direct(g.kind);
  if (g.directFrame) g.sl = kDirectSlots;
  g.pass = 0;
  emit_routine(g);
  const int32_t words = g.count;
  const int32_t capacity = words;
  c->code = SysCodeBufferAlloc(static_cast<size_t>(capacity) * 4);
  if (!c->code) return -1;
  auto* base =
      static_cast<uint32_t*>(SysCodeBufferWritable(c->code, static_cast<size_t>(capacity) * 4));
  if (!base) {
    SysCodeBufferFree(c->code);
    c->code = nullptr;
    return -2;
  }
  // Pass 1 runs the same emission; it is sized first again so that a pass
  // that would write more than pass 0 counted fails instead of overrunning.
  g.pass = 1;
  g.cursor = nullptr;
  emit_routine(g, skew);
  if (g.count != words) {
    SysCodeBufferFree(c->code);
    c->code = nullptr;
    return -4;
  }
  g.cursor = base;
  emit_routine(g, skew);
  SysCodeBufferSeal(c->code, static_cast<size_t>(capacity) * 4);
  c->routine = base;
  c->routineWords = g.count;
  return 0;
}

}  // namespace

void EmitBlitPrologue(int32_t* count, uint32_t** cursor) {
  EmitLdmStm(kStm, kAl, kFd | 16, kSp, 0x4FF8, count, cursor);
  EmitDpImm(kSub, kAl, 0, kSp, kSp, kFrame, 0, count, cursor);
}

void EmitBlitEpilogue(int32_t* count, uint32_t** cursor) {
  EmitDpImm(kAdd, kAl, 0, kSp, kSp, kFrame, 0, count, cursor);
  EmitLdmStm(kLdm, kAl, kFd | 16, kSp, 0x8FF8, count, cursor);
}

void EmitArgCopy(int32_t dstPlanes, int32_t srcPlanes, int32_t* count, uint32_t** cursor) {
  EmitLdmStm(kLdm, kAl, 1, 0, 0x00F0, count, cursor);  // r4-r7 = rectangle
  EmitDpImm(kAdd, kAl, 0, 12, kSp, kRect, 0, count, cursor);
  EmitLdmStm(kStm, kAl, 1, 12, 0x00F0, count, cursor);
  const auto copy3 = [&](int32_t from, int32_t list, int32_t slot, int32_t planes, int32_t first) {
    if (planes == 3) {
      EmitLdmStm(kLdm, kAl, 1, from, static_cast<uint32_t>(list), count, cursor);
      EmitDpImm(kAdd, kAl, 0, 12, kSp, slot, 0, count, cursor);
      EmitLdmStm(kStm, kAl, 1, 12, static_cast<uint32_t>(list), count, cursor);
    } else {
      EmitLdrStrImm(kLdr, kAl, kWord, first, from, 0, count, cursor);
      EmitLdrStrImm(kStr, kAl, kWord, first, kSp, slot, count, cursor);
    }
  };
  copy3(1, 0x0070, kDstStrides, dstPlanes, 4);
  copy3(3, 0x0070, kDstPlanes, dstPlanes, 4);
  copy3(2, 0x0380, kSrcStrides, srcPlanes, 7);
  EmitLdrStrImm(kLdr, kAl, kWord, 12, kSp, kFrame + 40, count, cursor);
  copy3(12, 0x0380, kSrcPlanes, srcPlanes, 7);
}

void EmitArgCopyDirect(const BlitContext* c, int32_t* count, uint32_t** cursor) {
  const int32_t dstPlanes = plane_count(c->dstSet), srcPlanes = plane_count(c->srcSet);
  // Rectangle corner and size.
  EmitLdmStm(kLdm, kAl, 1, 0, 0x00F0, count, cursor);
  EmitDpShiftImm(kSub, kAl, 0, 6, 6, 4, kLsl, 0, count, cursor);
  EmitDpShiftImm(kSub, kAl, 0, 7, 7, 5, kLsl, 0, count, cursor);
  EmitDpImm(kAdd, kAl, 0, 12, kSp, kDRect, 0, count, cursor);
  EmitLdmStm(kStm, kAl, 1, 12, 0x00F0, count, cursor);
  const auto move = [&](int32_t reg, int32_t by) {
    if (by > 0) EmitAddConst(reg, reg, static_cast<uint32_t>(by), count, cursor);
    if (by < 0) EmitSubConst(reg, reg, static_cast<uint32_t>(-by), count, cursor);
  };
  const auto copy = [&](int32_t from, int32_t first, int32_t slot, int32_t planes,
                        const int32_t* by) {
    const uint32_t list = (planes == 3 ? 7u : 1u) << first;
    if (planes == 3)
      EmitLdmStm(kLdm, kAl, 1, from, list, count, cursor);
    else
      EmitLdrStrImm(kLdr, kAl, kWord, first, from, 0, count, cursor);
    if (by)
      for (int p = 0; p < planes; ++p) move(first + p, by[p]);
    if (planes == 3) {
      EmitDpImm(kAdd, kAl, 0, 12, kSp, slot, 0, count, cursor);
      EmitLdmStm(kStm, kAl, 1, 12, list, count, cursor);
    } else {
      EmitLdrStrImm(kStr, kAl, kWord, first, kSp, slot, count, cursor);
    }
  };
  int32_t dstBy[3], srcBy[3];
  for (int p = 0; p < 3; ++p) {
    dstBy[p] = direct_dst_move(c, p);
    srcBy[p] = c->srcOriginX * c->srcSet.bps[p] / c->srcSet.hsub[p];
  }
  copy(1, 4, kDDstStrides, dstPlanes, nullptr);
  copy(3, 4, kDDstPlanes, dstPlanes, dstBy);
  copy(2, 7, kDSrcStrides, srcPlanes, nullptr);
  EmitLdrStrImm(kLdr, kAl, kWord, 12, kSp, kFrame + 40, count, cursor);
  copy(12, 7, kDSrcPlanes, srcPlanes, srcBy);
}

void EmitStepSetup(uint32_t step, int32_t stepSlot, int32_t startSlot, int32_t dstOrigin,
                   int32_t srcOrigin, int32_t posReg, int32_t interpolate, int32_t* count,
                   uint32_t** cursor) {
  EmitLoadConst(10, step, count, cursor);
  EmitSubConst(posReg, posReg, static_cast<uint32_t>(dstOrigin), count, cursor);
  EmitMul(kMul, kAl, 0, 11, posReg, 10, 0, count, cursor);
  const uint32_t back = interpolate ? step / 2 + 0x8000 : step;
  EmitAddConst(11, 11, (static_cast<uint32_t>(srcOrigin) << 16) - back, count, cursor);
  EmitLdrStrImm(kStr, kAl, kWord, 10, kSp, stepSlot, count, cursor);
  EmitLdrStrImm(kStr, kAl, kWord, 11, kSp, startSlot, count, cursor);
}

void EmitAdvanceSplit(int32_t intReg, int32_t fracReg, int32_t stepSlot, int32_t posSlot,
                      int32_t limit, int32_t storeBack, int32_t shift, int32_t* count,
                      uint32_t** cursor) {
  EmitLdrStrImm(kLdr, kAl, kWord, 10, kSp, stepSlot, count, cursor);
  EmitLdrStrImm(kLdr, kAl, kWord, 11, kSp, posSlot, count, cursor);
  EmitLoadConst(12, static_cast<uint32_t>(limit), count, cursor);
  EmitDpShiftImm(kAdd, kAl, 0, 11, 11, 10, kLsl, shift, count, cursor);
  if (storeBack) EmitLdrStrImm(kStr, kAl, kWord, 11, kSp, posSlot, count, cursor);
  EmitDpShiftImm(kMov, kAl, 0, intReg, 0, 11, kAsr, 16, count, cursor);
  EmitDpShiftImm(kCmp, kAl, 0, 0, 12, intReg, kLsl, 0, count, cursor);
  EmitDpShiftImm(kSub, kLe, 0, fracReg, 11, intReg, kLsl, 16, count, cursor);
  EmitDpShiftImm(kMov, kGt, 0, intReg, 0, 12, kLsl, 0, count, cursor);
  EmitDpImm(kMov, kGt, 0, fracReg, 0, 0, 0, count, cursor);
}

void EmitTableLoad(int32_t rd, int32_t indexSlot, int32_t wordOffset, int32_t tableLabel,
                   int32_t* count, uint32_t** cursor) {
  const int32_t dist = tableLabel + wordOffset - *count - 2;
  EmitDpImm(kAdd, kAl, 0, rd, kPc, dist & 0xFF, 1, count, cursor);
  const int32_t index = rd == 12 ? 11 : 12;
  EmitLdrStrImm(kLdr, kAl, kWord, index, kSp, indexSlot, count, cursor);
  EmitDpImm(kAdd, kAl, 0, rd, rd, (dist >> 8) & 0xFF, 5, count, cursor);
  EmitLdrStrReg(kLdr, kAl, kWord, rd, rd, index, kLsl, 2, count, cursor);
}

void BlitBlockPlan(const BlitContext* c, BlitGenerator kind, BlockPlan* plan) {
  for (int p = 0; p < 4; ++p) plan->order[p] = p;
  const BlitPlaneSet& s = c->srcSet;
  const BlitPlaneSet& d = c->dstSet;
  const bool srcChroma = s.yuv && s.kind != 640, dstChroma = d.yuv && d.kind != 640;
  const bool scaledKind = scaled(kind);
  // The pixel of the routine's block that lands on the destination block's
  // top-left: the direct routines take their chroma there.
  const int32_t tl = c->swap ? (c->mirrorY ? 1 : 0) | (c->mirrorX ? 2 : 0)
                             : (c->mirrorX ? 1 : 0) | (c->mirrorY ? 2 : 0);
  for (int p = 0; p < 4; ++p) {
    const int32_t dx = p & 1, dy = p >> 1;
    int32_t from = p;
    if (srcChroma && !scaledKind) {
      const int32_t fx = s.hsub[1] == 2 ? 0 : dx, fy = s.vsub[1] == 2 ? 0 : dy;
      from = fx | fy << 1;
    }
    plan->chromaFrom[p] = from;
    int32_t storeIt = 1;
    if (dstChroma) {
      if (direct(kind)) {
        // Plan in destination terms: the top-left always, others by the
        // destination's own subsampling.
        const int32_t rx = (p ^ tl) & 1, ry = (p ^ tl) >> 1;
        const int32_t hx = c->swap ? ry : rx, hy = c->swap ? rx : ry;
        storeIt = (c->walkHsub[1] == 1 || hx == 0) && (c->walkVsub[1] == 1 || hy == 0);
      } else {
        storeIt = (d.hsub[1] == 1 || dx == 0) && (d.vsub[1] == 1 || dy == 0);
      }
    }
    plan->storeChroma[p] = storeIt;
  }
  if (direct(kind)) {
    // The top-left destination pixel first, so its chroma is written first.
    for (int i = 0; i < 4; ++i) plan->order[i] = i ^ tl;
    // Chroma shared across the source block must be loaded before use.
    for (int p = 0; p < 4; ++p)
      plan->chromaFrom[p] = srcChroma && !scaledKind ? plan->chromaFrom[p] : p;
    // Sharing from a pixel processed later is turned into a load of its own.
    int32_t seen = 0;
    for (int i = 0; i < 4; ++i) {
      const int32_t p = plan->order[i];
      if (!(seen >> plan->chromaFrom[p] & 1)) plan->chromaFrom[p] = p;
      seen |= 1 << p;
    }
  }
}

BlitGenerator BlitChooseGenerator(const BlitContext* c) {
  // Bilinear filtering is written by the general generator.
  if (c->interpolate[0]) {
    // 24-bit channels are read a byte or two at a time.
    const BlitPlaneSet& s = c->srcSet;
    if (s.kind == 256 && s.bitsPerPixel == 24 && !c->paletted)
      for (int ch = 0; ch < 3; ++ch)
        if (s.maskBits[ch] > 8 || (s.maskLow[ch] + s.maskBits[ch] - 1) / 8 - s.maskLow[ch] / 8 > 1)
          return static_cast<BlitGenerator>(0);
    return kGenGeneral;
  }
  if (c->general) return kGenGeneral;
  const bool packed = c->srcSet.packed422 || c->dstSet.packed422;
  if (c->stepX == 0x10000 && c->stepY == 0x10000) {
    if (packed || c->mode != 1) return kGenBlock;
    return c->conversion == kYuvToYuv ? kGenBlock : kGenDirect;
  }
  if (packed || c->mode != 1 || c->interpolate[0]) return kGenBlockScaled;
  return c->conversion == kYuvToYuv || c->conversion == kRgbToYuv ? kGenScaledToYuv
                                                                  : kGenScaledToRgb;
}

bool BlitPlaneCopyFits(const BlitContext* c) {
  const BlitPlaneSet& s = c->srcSet;
  const BlitPlaneSet& d = c->dstSet;
  if (c->generator != kGenBlock || c->mode != 1 || c->swap || c->mirrorX || c->mirrorY ||
      c->params.useRunRect || c->conversion != kYuvToYuv || d.planeCount != 3 || !c->block)
    return false;
  // A pure layout change: the byte maps leave every sample as it is.
  for (int i = 0; i < 256; ++i)
    if (c->block[i] != i || c->block[256 + i] != i) return false;
  if (s.packed422)  // into planar 4:2:2 or 4:2:0
    return d.hsub[0] == 1 && d.vsub[0] == 1 && d.hsub[1] == 2 && d.hsub[2] == 2 &&
           d.vsub[1] == d.vsub[2] && d.bps[0] == 1 && d.bps[1] == 1 && d.bps[2] == 1;
  if (s.planeCount != 3) return false;
  for (int p = 0; p < 3; ++p) {
    if (s.hsub[p] != d.hsub[p] || s.vsub[p] != d.vsub[p] || s.bps[p] != 1 || d.bps[p] != 1)
      return false;
    const CopyPlane cp = copy_plane(c, p);
    const int32_t* r = c->dstRect;
    if (cp.rowBytes <= 0 || cp.rows <= 0 || (r[2] - r[0]) % d.hsub[p] || (r[3] - r[1]) % d.vsub[p])
      return false;
  }
  return true;
}

int32_t BlitGenerate(BlitContext* c) { return generate(c, 0); }
int32_t BlitGenerateSkewed(BlitContext* c, int32_t extraPass1Words) {
  SysCodeBufferFree(c->code);
  c->code = nullptr;
  c->routine = nullptr;
  c->routineWords = 0;
  return generate(c, extraPass1Words);
}

int32_t BlitGenCount(const BlitContext* c) {
  Gen g;
  g.c = c;
  g.kind = c->generator;
  g.srcPlanes = plane_count(c->srcSet);
  g.dstPlanes = plane_count(c->dstSet);
  g.directFrame = direct(g.kind);
  if (g.directFrame) g.sl = kDirectSlots;
  emit_routine(g);
  return g.count;
}

void DirectCoefficients(uint32_t code, int32_t k[3][4]) {
  static const int32_t t[4][3][4] = {
      {{8, 16, 3, 512}, {-5, -9, 14, 4096}, {14, -12, -2, 4096}},     // 0x10001
      {{19, 37, 7, 0}, {-5, -11, 16, 4096}, {16, -13, -3, 4096}},     // 0x10002
      {{12, 39, 4, 1024}, {-3, -11, 14, 4096}, {14, -13, -1, 4096}},  // 0x20001
      {{7, 23, 2, 0}, {-4, -12, 16, 4096}, {16, -15, -1, 4096}},      // 0x20002
  };
  const int i = (code & 0x20000 ? 2 : 0) + (code & 2 ? 1 : 0);
  std::memcpy(k, t[i], sizeof(t[i]));
}

int32_t DirectLumaShift(uint32_t code) { return code == 0x10001 || code == 0x20002 ? 5 : 6; }

void DirectRgbToYuv(uint32_t code, int32_t r, int32_t g, int32_t b, int32_t* y, int32_t* u,
                    int32_t* v) {
  int32_t k[3][4];
  DirectCoefficients(code, k);
  const int32_t c[3] = {r, g, b};
  int32_t out[3];
  for (int o = 0; o < 3; ++o) {
    uint32_t acc = static_cast<uint32_t>(k[o][3]);
    for (int ch = 0; ch < 3; ++ch) acc += static_cast<uint32_t>(k[o][ch] * c[ch]);
    out[o] = static_cast<int32_t>(acc >> (o == 0 ? DirectLumaShift(code) : 5));
  }
  *y = out[0], *u = out[1], *v = out[2];
}

}  // namespace camimg
