// The native blitter: the generated routines' contract in C++, walking the
// rectangle the way the chosen generator's words do (same positions,
// clamps, divisions, chroma plan, table arithmetic and 32-bit wrap), so
// its bytes equal the words' bytes run in the interpreter. Also the shim
// that runs the words there.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "armexec/armexec.h"
#include "blitint.h"
#include "camimg/camblitgen.h"

namespace camimg {
namespace {

// Assembles the value byte by byte, so p needs no alignment and the result does not depend on host
// byte order. With bytes = 3 the top eight bits stay zero; with 0 the result is 0.
uint32_t load_le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// State for walking one rectangle; the pointers are borrowed and must outlive it. Per pixel the
// order is source_rows (sets rows and below), a fetch (fills comp from the source), convert
// (rewrites comp in place), then store (writes comp out). Skipping or reordering a step leaves a
// previous pixel's values in comp.
struct Walker {
  const BlitContext* c;
  BlitGenerator kind;
  const int32_t* rect;
  const int32_t* ds;
  const int32_t* ss;
  uint8_t* const* dst;
  uint8_t* const* src;
  int32_t srcPlanes, dstPlanes;
  const uint8_t* rows[3] = {};
  uint32_t comp[3] = {};
  // Raw source chroma of the current 2x2 block, one U and V pair per block position, for pixels
  // that borrow a neighbour's chroma.
  uint32_t saved[4][2] = {};

  // i counts 32-bit words from the start of the block, while the clamp bytes share that block and
  // are indexed by byte. memcpy keeps the read valid at any alignment.
  int32_t tableWord(int32_t i) const {
    int32_t v;
    std::memcpy(&v, c->block + 4 * i, 4);
    return v;
  }

  int32_t below[3] = {};  // bytes to the row below (0 on the clip's last row)
  // Fraction of the way to the row below, in 1/65536ths. Set by general() for each row and read
  // only by fetch_interpolated.
  int32_t fy = 0;

  // Points rows at source line y in each plane. Only the lower edge is clamped here: with
  // srcClip[3] = 10 and vsub 2 the limit is 9 / 2 = 4, so y = 9 gives row 4 and below = 0, which
  // makes "the row below" the same row and keeps interpolation inside the clip.
  void source_rows(int32_t y) {
    int32_t idx = 0;
    bool last = false;
    for (int p = 0; p < srcPlanes; ++p) {
      // Plane 2 reuses idx and last from plane 1, so the two chroma planes must share their
      // vertical subsampling; only their strides may differ.
      if (p < 2) {
        const uint32_t vs = static_cast<uint32_t>(c->srcSet.vsub[p]);
        const int32_t limit = DivConstValue(c->srcClip[3] - 1, vs);
        idx = DivConstValue(y, vs);
        last = idx >= limit;
        if (last) idx = limit;
      }
      below[p] = last ? 0 : ss[p];
      rows[p] =
          src[p] + static_cast<int32_t>(static_cast<uint32_t>(idx) * static_cast<uint32_t>(ss[p]));
    }
  }

  // The right neighbour's column, kept inside the clip rectangle.
  int32_t right(int32_t x) const { return std::min(x + 1, c->srcClip[2] - 1); }

  // These kinds hold the two luma samples of a pair in the opposite order, so x = 4 reads sample 5
  // and x = 5 reads sample 4. The flip must come after any clamping of x, because it works on the
  // final column.
  int32_t luma_index(int32_t x) const {
    const BlitPlaneSet& s = c->srcSet;
    if (s.kind >= 528 && s.kind <= 531) x ^= 1;
    return static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(s.bps[0]));
  }

  // Plane 0 between the row and the row below (edge) or four neighbours,
  // then the nearest chroma.
  uint32_t channel(const uint8_t* at, int ch) const {
    const BlitPlaneSet& s = c->srcSet;
    const uint32_t w = load_le(at, s.bitsPerPixel / 8);
    // A channel narrower than eight bits is moved to the top of the byte with zeros below, not
    // replicated: five bits of 31 become 248, not 255.
    const int32_t bits = std::min(s.maskBits[ch], 8);
    uint32_t v = (w >> s.maskLow[ch]) & ((1u << bits) - 1);
    if (bits < 8) v <<= 8 - bits;
    return v;
  }

  // Palette word of a palettised pixel: the first pixel of a byte is its
  // most significant bits.
  uint32_t palette_word(const uint8_t* row, int32_t x) const {
    // per is a power of two, so the mask gives the pixel's place in its byte. With 4 bits and x =
    // 3: per = 2, k = 1 - 1 = 0, so the low nibble of byte 1 is the index.
    const int32_t bits = c->srcSet.bitsPerPixel;
    if (bits == 8) return c->palette[row[x]];
    const int32_t per = 8 / bits;
    const int32_t k = (per - 1) - (x & (per - 1));
    return c->palette[(row[x / per] >> (k * bits)) & ((1 << bits) - 1)];
  }

  // Blends horizontally on both rows first, then vertically by fy; the order matters because each
  // step rounds down by itself. The arithmetic shift floors negative differences too: going from
  // 13 to 10 with fx = 0x8000 adds -98304 >> 16 = -2 and gives 11. With bilinear false, fx is
  // ignored and only the vertical blend runs, as the edge columns need.
  void fetch_interpolated(int32_t x, int32_t fx, bool bilinear) {
    const BlitPlaneSet& s = c->srcSet;
    if (c->paletted) {
      const uint8_t* under = rows[0] + below[0];
      // The palette is looked up before blending, since indices of neighbouring entries have no
      // meaningful midpoint. Entries 0 and 1 are the upper row, 2 and 3 the row below; the
      // right-hand ones are left at 0 when they are not used.
      const uint32_t w[4] = {palette_word(rows[0], x),
                             bilinear ? palette_word(rows[0], right(x)) : 0, palette_word(under, x),
                             bilinear ? palette_word(under, right(x)) : 0};
      for (int ch = 0; ch < 3; ++ch) {
        const auto at = [&](int i) { return static_cast<int32_t>((w[i] >> (16 - 8 * ch)) & 0xFF); };
        int32_t top = at(0), bottom = at(2);
        if (bilinear) {
          top += ((at(1) - top) * fx) >> 16;
          bottom += ((at(3) - bottom) * fx) >> 16;
        }
        comp[ch] = static_cast<uint32_t>(top + (((bottom - top) * fy) >> 16));
      }
      return;
    }
    // Here each channel is unpacked before it is blended; blending whole pixel words would carry
    // between channels. An 8-bit pixel of this kind is a single sample and takes the luma path
    // below.
    if (s.kind == 256 && s.bitsPerPixel != 8) {
      const int32_t i0 =
          static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(s.bps[0]));
      const int32_t i1 =
          static_cast<int32_t>(static_cast<uint32_t>(right(x)) * static_cast<uint32_t>(s.bps[0]));
      const uint8_t* under = rows[0] + below[0];
      for (int ch = 0; ch < 3; ++ch) {
        int32_t top = static_cast<int32_t>(channel(rows[0] + i0, ch));
        int32_t bottom = static_cast<int32_t>(channel(under + i0, ch));
        if (bilinear) {
          top += ((static_cast<int32_t>(channel(rows[0] + i1, ch)) - top) * fx) >> 16;
          bottom += ((static_cast<int32_t>(channel(under + i1, ch)) - bottom) * fx) >> 16;
        }
        comp[ch] = static_cast<uint32_t>(top + (((bottom - top) * fy) >> 16));
      }
      return;
    }
    const int32_t i0 = luma_index(x);
    int32_t top = rows[0][i0];
    const uint8_t* under = rows[0] + below[0];
    int32_t bottom = under[i0];
    if (bilinear) {
      const int32_t i1 = luma_index(right(x));
      top += ((rows[0][i1] - top) * fx) >> 16;
      bottom += ((under[i1] - bottom) * fx) >> 16;
    }
    comp[0] = static_cast<uint32_t>(top + (((bottom - top) * fy) >> 16));
    // No chroma to read, so both components get the neutral middle value 128.
    if (s.kind == 640 || s.kind == 256) {
      comp[1] = comp[2] = 128;
      return;
    }
    // Chroma is taken from the nearest sample, not blended. With hsub 2 and bps 4, x = 5 gives 5 /
    // 2 * 4 = byte 8. The column and step of plane 1 serve plane 2 as well.
    const int32_t ci = DivConstValue(x, static_cast<uint32_t>(s.hsub[1])) * s.bps[1];
    comp[1] = rows[1][ci], comp[2] = rows[2][ci];
  }

  // Reads one pixel without blending. With withChroma false the chroma comes from saved[from], so
  // the pixel at position from must already have been fetched with withChroma true in the same
  // block. Palettised and RGB pixels, and those without chroma planes, ignore both arguments.
  void fetch(int32_t x, bool withChroma, int32_t from) {
    const BlitPlaneSet& s = c->srcSet;
    if (c->paletted) {
      const uint32_t w = palette_word(rows[0], x);
      for (int ch = 0; ch < 3; ++ch) comp[ch] = (w >> (16 - 8 * ch)) & 0xFF;
      return;
    }
    if (s.kind == 256) {
      const uint8_t* px = rows[0] + static_cast<int32_t>(static_cast<uint32_t>(x) *
                                                         static_cast<uint32_t>(s.bps[0]));
      if (s.bitsPerPixel == 8) {
        comp[0] = *px, comp[1] = comp[2] = 128;
        return;
      }
      const uint32_t w = load_le(px, s.bitsPerPixel / 8);
      for (int ch = 0; ch < 3; ++ch) {
        const int32_t bits = std::min(s.maskBits[ch], 8);
        uint32_t v = (w >> s.maskLow[ch]) & ((1u << bits) - 1);
        if (bits < 8) v <<= 8 - bits;
        comp[ch] = v;
      }
      return;
    }
    int32_t idx = x;
    // Same pair flip as luma_index; the chroma column below still uses the unflipped x.
    if (s.kind >= 528 && s.kind <= 531) idx ^= 1;
    comp[0] = rows[0][idx * s.bps[0]];
    if (s.kind == 640) {
      comp[1] = comp[2] = 128;
      return;
    }
    if (!withChroma) {
      comp[1] = saved[from][0], comp[2] = saved[from][1];
      return;
    }
    const int32_t ci = DivConstValue(x, static_cast<uint32_t>(s.hsub[1])) * s.bps[1];
    comp[1] = rows[1][ci], comp[2] = rows[2][ci];
    // Saved before convert() overwrites comp, so a borrowing pixel starts from the source samples
    // and not from converted ones.
    saved[from][0] = comp[1], saved[from][1] = comp[2];
  }

  // Rewrites comp in place, so it must run exactly once per fetch; a second call would use
  // converted values as table indices.
  void convert() {
    switch (c->conversion) {
      case kYuvToRgb: {
        const uint32_t y =
            static_cast<uint32_t>(tableWord(c->yIndex + static_cast<int32_t>(comp[0])));
        const uint32_t u =
            static_cast<uint32_t>(tableWord(c->uIndex + static_cast<int32_t>(comp[1])));
        const uint32_t v =
            static_cast<uint32_t>(tableWord(c->vIndex + static_cast<int32_t>(comp[2])));
        // Each table word carries two things: the whole word feeds red or blue, while the low half
        // of the U and V words is the green term, shifted up to line up with the luma. The sums
        // are unsigned so that they wrap at 32 bits.
        const uint32_t blue = u + y, green = y + (u << 16) + (v << 16), red = v + y;
        const bool rgb16 = c->dst.bitsOrMatrix == 16;
        // The shift leaves the top bits of the sum as an index into the clamp bytes at the start
        // of the block. For 16-bit output a 5-bit channel shifts by 23 (9-bit index) and a 6-bit
        // one by 22 (10-bit index); otherwise 20 leaves a 12-bit index.
        const auto sh = [&](int ch) { return rgb16 ? 28 - c->dstSet.maskBits[ch] : 20; };
        comp[0] = c->block[red >> sh(0)];
        comp[1] = c->block[green >> sh(1)];
        comp[2] = c->block[blue >> sh(2)];
        return;
      }
      case kRgbToYuv: {
        const int32_t r = static_cast<int32_t>(comp[0]), g = static_cast<int32_t>(comp[1]),
                      b = static_cast<int32_t>(comp[2]);
        // These three generators compute the matrix directly; the others add table entries. The
        // choice follows the generator so that the rounding is the one its words produce.
        if (kind == kGenDirect || kind == kGenScaledToRgb || kind == kGenScaledToYuv) {
          int32_t y, u, v;
          DirectRgbToYuv(c->dst.bitsOrMatrix, r, g, b, &y, &u, &v);
          comp[0] = static_cast<uint32_t>(y), comp[1] = static_cast<uint32_t>(u),
          comp[2] = static_cast<uint32_t>(v);
          return;
        }
        const auto t = [&](int table, int32_t i) {
          return static_cast<uint32_t>(tableWord(256 * table + i));
        };
        // The tables are 256 words each. Table 5 is used twice, for blue in the second component
        // and for red in the third, so eight tables cover nine products. The sum wraps unsigned,
        // then is shifted as a signed number to keep negative results negative.
        comp[0] = static_cast<uint32_t>(static_cast<int32_t>(t(0, r) + t(1, g) + t(2, b)) >> 16);
        comp[1] = static_cast<uint32_t>(static_cast<int32_t>(t(3, r) + t(4, g) + t(5, b)) >> 16);
        comp[2] = static_cast<uint32_t>(static_cast<int32_t>(t(5, r) + t(6, g) + t(7, b)) >> 16);
        return;
      }
      case kYuvToYuv:
        // Bytes 0 to 255 of the block remap luma; bytes 256 to 511 remap both chroma components.
        comp[0] = c->block[comp[0]];
        comp[1] = c->block[256 + comp[1]];
        comp[2] = c->block[256 + comp[2]];
        return;
      default: return;
    }
  }

  // Byte offset from dst[p], which points at the pixel for the rectangle's top left corner, so row
  // and col are made relative here.
  int32_t plane_offset(int p, int32_t row, int32_t col) const {
    const BlitPlaneSet& d = c->dstSet;
    int32_t top = rect[1], left = rect[0];
    if (p) {
      // Position and origin are divided separately, then subtracted. With vsub 2, top 1 and row 2
      // this gives 1 - 0 = 1, whereas dividing the difference would give 0 and put the sample on
      // the wrong chroma row.
      row = DivConstValue(row, static_cast<uint32_t>(d.vsub[p]));
      top = DivConstValue(top, static_cast<uint32_t>(d.vsub[p]));
      col = DivConstValue(col, static_cast<uint32_t>(d.hsub[p]));
      left = DivConstValue(left, static_cast<uint32_t>(d.hsub[p]));
    }
    uint32_t ro = static_cast<uint32_t>(row - top), co = static_cast<uint32_t>(col - left);
    // For a turned picture a destination row advances by pixel steps and a column by strides. The
    // luma pair flip comes after the swap, because it concerns the position along memory.
    if (c->swap) std::swap(ro, co);
    if (p == 0 && d.kind >= 528 && d.kind <= 531) co ^= 1;
    // A negative step means the picture is mirrored along memory: the size is used for the product
    // and the sign decides whether it is subtracted.
    const uint32_t bps = static_cast<uint32_t>(d.bps[p] < 0 ? -d.bps[p] : d.bps[p]);
    const uint32_t a = ro * static_cast<uint32_t>(ds[p]), b = co * bps;
    return static_cast<int32_t>(d.bps[p] < 0 ? a - b : a + b);
  }

  // Writes comp to the destination; comp is left unchanged, so general() can store one converted
  // colour many times.
  void store(int32_t row, int32_t col, bool withChroma) {
    const BlitPlaneSet& d = c->dstSet;
    uint8_t* at = dst[0] + plane_offset(0, row, col);
    if (d.kind == 256) {
      uint32_t w = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const int32_t bits = std::min(d.maskBits[ch], 8);
        uint32_t v = comp[ch];
        // With clip8 the components are full 8-bit values and are cut to the channel width here:
        // 255 for a 5-bit channel becomes 31, and at maskLow 11 gives 0xF800. Without it they are
        // taken to be at channel width already.
        if (c->clip8 && bits < 8) v >>= 8 - bits;
        w |= v << d.maskLow[ch];
      }
      const int bytes = d.bitsPerPixel / 8;
      // Written byte by byte, low byte first, so the address needs no alignment. Other depths
      // store nothing.
      if (d.bitsPerPixel == 8 || d.bitsPerPixel == 16 || d.bitsPerPixel == 24 ||
          d.bitsPerPixel == 32)
        for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(w >> (8 * i));
      return;
    }
    *at = static_cast<uint8_t>(comp[0]);
    if (dstPlanes == 1 || !withChroma) return;
    // One offset, worked out from plane 1, serves both chroma planes, so they must share stride,
    // step and subsampling.
    const int32_t off = plane_offset(1, row, col);
    dst[1][off] = static_cast<uint8_t>(comp[1]);
    dst[2][off] = static_cast<uint8_t>(comp[2]);
  }

  // Maps a destination row or column to its source position in one of three ways: a prepared table
  // for filtered block scaling, a plain shift when unscaled, or a 16.16 step.
  int32_t source_coord(bool vertical, int32_t v) const {
    const int32_t dOrigin = vertical ? c->dstOriginY : c->dstOriginX;
    const int32_t sOrigin = vertical ? c->srcOriginY : c->srcOriginX;
    if (kind == kGenBlockScaled && c->conversion == kYuvToRgb && c->filtered) {
      const int32_t* r = c->dstRect;
      const int32_t w = c->swap ? r[3] - r[1] : r[2] - r[0];
      const int32_t left = c->swap ? r[1] : r[0], top = c->swap ? r[0] : r[1];
      const int32_t base = c->workOffset / 4;
      const int32_t off =
          vertical ? base + w + c->dstOriginX + c->dstOriginY - top : base + c->dstOriginX - left;
      // Column entries come first in the work area and row entries w words later. Only the low 16
      // bits of a word are the coordinate, so the rest is masked off.
      return tableWord(off + v) & 0xFFFF;
    }
    const bool isScaled =
        kind == kGenBlockScaled || kind == kGenScaledToRgb || kind == kGenScaledToYuv;
    if (!isScaled) return v + sOrigin - dOrigin;
    const uint32_t step = vertical ? c->stepY : c->stepX;
    // With a step of 0x18000 (1.5), v - dOrigin = 3 and sOrigin = 10, the position is 4.5 + 10 =
    // 14.5 and x is 14. Only the clip's low edge is applied here; source_rows handles the bottom
    // one.
    const uint32_t t =
        static_cast<uint32_t>(v - dOrigin) * step + (static_cast<uint32_t>(sOrigin) << 16);
    const int32_t x = static_cast<int32_t>(t) >> 16;
    const int32_t clip = vertical ? c->srcClip[1] : c->srcClip[0];
    return clip > x ? clip : x;
  }

  // Walks row by row with 16.16 positions. The loops test at the end, so the rectangle must have
  // at least one row and one column.
  void general() {
    const bool interp = c->interpolate[0] != 0;
    const uint32_t xs = c->stepX, ys = c->stepY;
    // The loops add the step before using a position, so the start is moved back. When
    // interpolating, the half step and the 0x8000 also align pixel centres: with a step of 2.0
    // xback is 0x18000, so the first position is 0x20000 - 0x18000 = 0.5, midway between samples 0
    // and 1.
    const uint32_t xback = interp ? xs / 2 + 0x8000 : xs, yback = interp ? ys / 2 + 0x8000 : ys;
    const uint32_t xstart = static_cast<uint32_t>(rect[0] - c->dstOriginX) * xs +
                            (static_cast<uint32_t>(c->srcOriginX) << 16) - xback;
    uint32_t ypos = static_cast<uint32_t>(rect[1] - c->dstOriginY) * ys +
                    (static_cast<uint32_t>(c->srcOriginY) << 16) - yback;
    int32_t row = rect[1];
    do {
      ypos += ys;
      int32_t y = static_cast<int32_t>(ypos) >> 16;
      fy = static_cast<int32_t>(ypos - (static_cast<uint32_t>(y) << 16));
      // Above the clip the first row is used alone; fy must be cleared, or the fraction of the
      // unclamped position would blend in the next row.
      if (c->srcClip[1] > y) y = c->srcClip[1], fy = 0;
      source_rows(y);
      int32_t col = rect[0];
      uint32_t xpos = xstart;
      bool rowDone = false;
      if (interp) {
        // Columns before span[0] repeat the first column of the clip. Position is advanced by all
        // n steps at once, so the middle part starts where it would have after stepping through
        // them.
        const int32_t n = c->span[0] - rect[0];
        if (n > 0) {
          xpos += static_cast<uint32_t>(n) * xs;
          // The source row and fy are fixed for this run of columns, so one fetch and one convert
          // serve all of its pixels.
          fetch_interpolated(c->srcClip[0], 0, false);
          convert();
          do {
            store(row, col, true);
            ++col;
            if (col >= rect[2]) rowDone = true;
          } while (!rowDone && col < c->span[0]);
        }
      }
      if (!rowDone) {
        // Runs at least once when entered, even if col is already at span[2] - 1. rowDone keeps
        // the later parts from writing past rect[2].
        do {
          xpos += xs;
          const int32_t x = static_cast<int32_t>(xpos) >> 16;
          if (interp)
            fetch_interpolated(x, static_cast<int32_t>(xpos - (static_cast<uint32_t>(x) << 16)),
                               true);
          else
            fetch(x, true, 0);
          convert();
          store(row, col, true);
          ++col;
          if (col >= rect[2]) rowDone = true;
        } while (!rowDone && col < c->span[2] - 1);
      }
      if (!rowDone && interp) {
        // The remaining columns repeat the clip's last column, blended only vertically because it
        // has no right neighbour.
        fetch_interpolated(c->srcClip[2] - 1, 0, false);
        convert();
        do {
          store(row, col, true);
          ++col;
        } while (col < rect[2]);
      }
      ++row;
    } while (row < rect[3]);
  }

  // Walks 2x2 blocks in the order set by the plan. Each pass writes a whole block, so width and
  // height must be even; a width of 5 would write six columns.
  void blocks() {
    BlockPlan plan;
    BlitBlockPlan(c, kind, &plan);
    int32_t row = rect[1];
    do {
      int32_t col = rect[0];
      do {
        for (int i = 0; i < 4; ++i) {
          // Position p encodes the place in the block: bit 1 is the row and bit 0 the column, so p
          // = 2 is the lower left pixel. The source row is set again for each pixel since the
          // order may alternate between rows.
          const int32_t p = plan.order[i], pr = row + (p >> 1), pc = col + (p & 1);
          source_rows(source_coord(true, pr));
          // A pixel reads its own chroma when chromaFrom[p] is p itself; otherwise it borrows, and
          // the lender must come earlier in plan.order.
          const int32_t from = plan.chromaFrom[p];
          fetch(source_coord(false, pc), from == p, from);
          convert();
          store(pr, pc, plan.storeChroma[p] != 0);
        }
        col += 2;
      } while (col < rect[2]);
      row += 2;
    } while (row < rect[3]);
  }
};

// Counts component pointers, not separate buffers.
int32_t planes_of(const BlitPlaneSet& s) { return s.kind == 256 || s.kind == 640 ? 1 : 3; }

// 0: every routine walked pixel by pixel; 1: the row routes in scalar
// code; 2: their vector forms where the processor has them.
int32_t g_fastPaths = 2;

struct Col {
  int32_t x, c;  // luma and chroma column of a destination column
};

// The clamp table's entries moved to their RGB565 places, one table per
// channel, so a pixel is three loads joined.
struct Clip565 {
  // The sizes match the shifts: a 32-bit sum >> 23 is at most 511 and >> 22 at most 1023, so
  // lookups need no range check.
  uint16_t r[512], g[1024], b[512];
};

// One RGB565 row from the tables; the luma word is the Y table's
// (lumaGain x Y) << 4 computed, not loaded. Kept out of line: inlined into
// the walker it loses its registers to spills.
__attribute__((noinline)) void convert_row_565(
    const Col* __restrict at, int32_t cols, const uint8_t* __restrict y0,
    const uint8_t* __restrict u0, const uint8_t* __restrict v0, const uint32_t* __restrict ut,
    const uint32_t* __restrict vt, uint32_t lg16, const Clip565* __restrict clip,
    uint16_t* __restrict out) {
#pragma GCC unroll 4
  for (int32_t i = 0; i < cols; ++i) {
    const Col q = at[i];
    // One chroma column serves both U and V. Shifting uu + vv together equals shifting each one,
    // because everything above 32 bits is dropped either way.
    const uint32_t yy = y0[q.x] * lg16, uu = ut[u0[q.c]], vv = vt[v0[q.c]];
    out[i] =
        static_cast<uint16_t>(clip->r[(vv + yy) >> 23] | clip->g[(yy + ((uu + vv) << 16)) >> 22] |
                              clip->b[(uu + yy) >> 23]);
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Says only that the vector code was built; the processor is still tested at run time before it is
// called.
#define CAMIMG_AVX2 1
// The RGB565 row in 32-bit lanes, eight pixels at a time, from the row's
// samples gathered first (luma bytes, chroma words): the same sums, shifts
// and wrap as the table arithmetic, the clamp bytes as the formula they
// follow over every index the sums reach (checked by the caller).
__attribute__((target("avx2"))) int32_t convert_565_avx2(const int32_t* __restrict y,
                                                         const uint32_t* __restrict uu,
                                                         const uint32_t* __restrict vv,
                                                         int32_t cols, uint32_t lg16,
                                                         uint8_t* __restrict out) {
  const __m256i gain = _mm256_set1_epi32(static_cast<int32_t>(lg16));
  // These bases and tops must stay equal to those in clamps_are_formula, which is what proves that
  // the subtraction and clamp give the same bytes as the table.
  const __m256i zero = _mm256_setzero_si256(), b5 = _mm256_set1_epi32(64),
                b6 = _mm256_set1_epi32(288), t5 = _mm256_set1_epi32(31), t6 = _mm256_set1_epi32(63);
  auto clamp = [&](__m256i v, __m256i base, __m256i top)
      __attribute__((always_inline, target("avx2"))) {
    // For a 5-bit channel, index 40 gives 0, index 70 gives 6 and index 100 gives 36, cut to 31.
    // The indices are below 1024 after the shift, so signed comparison is correct.
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(v, base), zero), top);
  };
  auto eight = [&](int32_t i) __attribute__((always_inline, target("avx2"))) {
    const __m256i yy =
        _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i)), gain);
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(uu + i)),
                  v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vv + i));
    const __m256i r = clamp(_mm256_srli_epi32(_mm256_add_epi32(v, yy), 23), b5, t5);
    const __m256i g = clamp(
        _mm256_srli_epi32(_mm256_add_epi32(yy, _mm256_slli_epi32(_mm256_add_epi32(u, v), 16)), 22),
        b6, t6);
    const __m256i b = clamp(_mm256_srli_epi32(_mm256_add_epi32(u, yy), 23), b5, t5);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 11), _mm256_slli_epi32(g, 5)), b);
  };
  int32_t i = 0;
  // Handles only full groups of 16, so it does not read or write beyond cols. The return value
  // tells the caller where to continue: with 40 columns it returns 32 and leaves 8.
  for (; i + 16 <= cols; i += 16) {
    // The pack works within each 128-bit half and leaves the quarters interleaved; the permute
    // puts them back in pixel order. Each lane holds at most 0xFFFF, so the saturation changes
    // nothing.
    const __m256i px = _mm256_permute4x64_epi64(_mm256_packus_epi32(eight(i), eight(i + 8)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), px);
  }
  return i;
}
#endif

// Whether the clamp bytes follow clamp(index - base, 0, top) over every
// index the RGB565 sums can form from these tables (no 32-bit wrap).
bool clamps_are_formula(const uint8_t* clip, const uint32_t* ut, const uint32_t* vt,
                        uint32_t lg16) {
  // Ranges are kept in 64 bits so that a sum which would wrap in 32 can be seen. u and v cover the
  // whole words for blue and red, ug and vg the low halves for green.
  int64_t u[2] = {INT64_MAX, INT64_MIN}, v[2] = {INT64_MAX, INT64_MIN};
  int64_t ug[2] = {INT64_MAX, INT64_MIN}, vg[2] = {INT64_MAX, INT64_MIN};
  auto widen = [](int64_t* range, int64_t x) {
    range[0] = std::min(range[0], x), range[1] = std::max(range[1], x);
  };
  for (int i = 0; i < 256; ++i) {
    widen(u, ut[i]), widen(v, vt[i]);
    // The low halves are read as signed, since a green term may lower the luma; modulo 65536 this
    // is the same addition the 32-bit sum makes in its high half.
    widen(ug, static_cast<int16_t>(ut[i] & 0xFFFF)),
        widen(vg, static_cast<int16_t>(vt[i] & 0xFFFF));
  }
  const int64_t yMax = int64_t{255} * lg16;
  if (yMax >= int64_t{1} << 32) return false;
  // red and blue: the word sums; green: the high half of the luma word
  // plus both low halves, inside 16 bits.
  const int64_t lo[3] = {v[0], ug[0] + vg[0], u[0]};
  const int64_t hi[3] = {yMax + v[1], (yMax >> 16) + ug[1] + vg[1], yMax + u[1]};
  const int64_t limit[3] = {int64_t{1} << 32, int64_t{1} << 16, int64_t{1} << 32};
  // Green is tested on the high half alone, so its shift is 22 - 16 = 6. Nothing carries into that
  // half, because the chroma term is zero in the low 16 bits.
  const int shift[3] = {23, 6, 23}, base[3] = {64, 288, 64}, top[3] = {31, 63, 31};
  for (int c = 0; c < 3; ++c) {
    if (lo[c] < 0 || hi[c] >= limit[c]) return false;
    for (int64_t k = lo[c] >> shift[c]; k <= hi[c] >> shift[c]; ++k)
      if (k > 1023 || clip[k] != std::clamp<int64_t>(k - base[c], 0, top[c])) return false;
  }
  return true;
}

// The block routines' YUV to 16- or 32-bit RGB from one-byte planes: every
// pixel of a block reads its own chroma there (scaled), or chroma equal to
// the shared pixel's (unscaled, even geometry), so a row is one pass over
// precomputed source columns and destination offsets.
bool fast_yuv_to_rgb(Walker& w) {
  // Returns false before anything is written when the case does not fit, so the caller can still
  // run blocks(). Columns are worked out once for the rectangle, rows once per line.
  const BlitContext* c = w.c;
  const BlitPlaneSet& s = c->srcSet;
  const BlitPlaneSet& d = c->dstSet;
  if (c->generator == kGenGeneral || c->conversion != kYuvToRgb || s.planeCount != 3 ||
      s.bps[0] != 1 || s.bps[1] != 1 || (d.bitsPerPixel != 16 && d.bitsPerPixel != 32))
    return false;
  const int32_t* r = w.rect;
  const int32_t cols = r[2] - r[0];
  std::vector<int32_t> xs(static_cast<size_t>(cols)), cs(static_cast<size_t>(cols)),
      colOff(static_cast<size_t>(cols));
  const int32_t bps = d.bps[0] < 0 ? -d.bps[0] : d.bps[0];
  const auto along = [&](int32_t k) -> int32_t {  // destination offset of a routine step
    return static_cast<int32_t>(static_cast<uint32_t>(k) * static_cast<uint32_t>(bps));
  };
  for (int32_t i = 0; i < cols; ++i) {
    // Uses the walker's own mapping, so the clamps, table and steps are those of blocks().
    const int32_t x = w.source_coord(false, r[0] + i);
    xs[static_cast<size_t>(i)] = x;
    cs[static_cast<size_t>(i)] = DivConstValue(x, static_cast<uint32_t>(s.hsub[1]));
    // Same layout as plane_offset for plane 0: turned pictures move one stride per column, others
    // one pixel, backwards when mirrored.
    colOff[static_cast<size_t>(i)] =
        c->swap ? static_cast<int32_t>(static_cast<uint32_t>(i) * static_cast<uint32_t>(w.ds[0]))
                : (d.bps[0] < 0 ? -along(i) : along(i));
  }
  // Words are read in place here, unlike in tableWord, so the block must be aligned for uint32_t.
  const auto* table = reinterpret_cast<const uint32_t*>(c->block);
  const uint32_t* yt = table + c->yIndex;
  const uint32_t* ut = table + c->uIndex;
  const uint32_t* vt = table + c->vIndex;
  const uint8_t* clip = c->block;
  const bool rgb16 = d.bitsPerPixel == 16;
  const int sr = rgb16 ? 28 - d.maskBits[0] : 20, sg = rgb16 ? 28 - d.maskBits[1] : 20,
            sb = rgb16 ? 28 - d.maskBits[2] : 20;
  const int bits[3] = {std::min(d.maskBits[0], 8), std::min(d.maskBits[1], 8),
                       std::min(d.maskBits[2], 8)};
  // Extra shift per channel, nonzero only where the clamp bytes are full 8-bit values and the
  // channel is narrower, as in store().
  const int down[3] = {c->clip8 && bits[0] < 8 ? 8 - bits[0] : 0,
                       c->clip8 && bits[1] < 8 ? 8 - bits[1] : 0,
                       c->clip8 && bits[2] < 8 ? 8 - bits[2] : 0};
  const int lr = d.maskLow[0], lg = d.maskLow[1], lb = d.maskLow[2];
  std::vector<Col> at(static_cast<size_t>(cols));
  for (int32_t i = 0; i < cols; ++i)
    at[static_cast<size_t>(i)] = {xs[static_cast<size_t>(i)], cs[static_cast<size_t>(i)]};
  // The screen's own layout, unturned and unmirrored: constants folded and
  // the row written in order.
  const bool plain565 = rgb16 && !c->swap && d.bps[0] == 2 && lr == 11 && lg == 5 && lb == 0 &&
                        bits[0] == 5 && bits[1] == 6 && bits[2] == 5 && !c->clip8;
  std::vector<uint16_t> line(static_cast<size_t>(cols));
  const uint32_t lg16 = static_cast<uint32_t>(c->lumaGain) << 4;
  bool lanes = false;
#ifdef CAMIMG_AVX2
  // The vector code computes luma as a product and the clamp as a formula, so both must agree with
  // the tables first. The test of yt[1] rejects a mismatch cheaply before the longer checks.
  lanes = plain565 && g_fastPaths >= 2 && __builtin_cpu_supports("avx2") && yt[1] == lg16 &&
          clamps_are_formula(clip, ut, vt, lg16);
  for (int32_t i = 0; i < 256 && lanes; ++i) lanes = yt[i] == static_cast<uint32_t>(i) * lg16;
#endif
  // Filled only when the scalar RGB565 route will read it; left uninitialised otherwise.
  Clip565 clip565;
  if (plain565 && !lanes) {
    for (int i = 0; i < 512; ++i)
      clip565.r[i] = static_cast<uint16_t>(clip[i] << 11), clip565.b[i] = clip[i];
    for (int i = 0; i < 1024; ++i) clip565.g[i] = static_cast<uint16_t>(clip[i] << 5);
  }
  std::vector<int32_t> ys(lanes ? static_cast<size_t>(cols) : 0);
  std::vector<uint32_t> us(ys.size()), vs(ys.size());
  for (int32_t row = r[1]; row < r[3]; ++row) {
    w.source_rows(w.source_coord(true, row));
    const uint8_t* y0 = w.rows[0];
    const uint8_t* u0 = w.rows[1];
    const uint8_t* v0 = w.rows[2];
    const uint32_t k = static_cast<uint32_t>(row - r[1]);
    // When turned, successive rows lie one pixel step apart, downwards in memory if mirrored. The
    // product is unsigned and converted last, so it wraps as in plane_offset.
    const int32_t rowOff =
        c->swap ? static_cast<int32_t>(d.bps[0] < 0 ? 0u - k * static_cast<uint32_t>(bps)
                                                    : k * static_cast<uint32_t>(bps))
                : static_cast<int32_t>(k * static_cast<uint32_t>(w.ds[0]));
    uint8_t* base = w.dst[0] + rowOff;
    if (plain565 && lanes) {
      // The samples first, then the arithmetic in vectors over them.
      for (int32_t i = 0; i < cols; ++i) {
        const Col q = at[static_cast<size_t>(i)];
        ys[static_cast<size_t>(i)] = y0[q.x];
        us[static_cast<size_t>(i)] = ut[u0[q.c]], vs[static_cast<size_t>(i)] = vt[v0[q.c]];
      }
      int32_t i = 0;
#ifdef CAMIMG_AVX2
      // (straight into the row: the screen's layout is the row's own)
      i = convert_565_avx2(ys.data(), us.data(), vs.data(), cols, lg16, base);
#endif
      // Finishes the columns that did not fill a group of 16, at most 15 after the vector loop,
      // with the same sums but the real clamp bytes.
      for (; i < cols; ++i) {
        const uint32_t yy = static_cast<uint32_t>(ys[static_cast<size_t>(i)]) * lg16,
                       uu = us[static_cast<size_t>(i)], vv = vs[static_cast<size_t>(i)];
        const uint16_t px = static_cast<uint16_t>(clip[(vv + yy) >> 23] << 11 |
                                                  clip[(yy + ((uu + vv) << 16)) >> 22] << 5 |
                                                  clip[(uu + yy) >> 23]);
        std::memcpy(base + 2 * i, &px, 2);
      }
      continue;
    }
    if (plain565) {
      // Converted into line first, because convert_row_565 takes its output as overlapping no
      // input and aligned for uint16_t; the copy to the row needs no alignment.
      convert_row_565(at.data(), cols, y0, u0, v0, ut, vt, lg16, &clip565, line.data());
      std::memcpy(base, line.data(), static_cast<size_t>(cols) * 2);
      continue;
    }
    for (int32_t i = 0; i < cols; ++i) {
      const Col& q = at[static_cast<size_t>(i)];
      const uint32_t yy = yt[y0[q.x]];
      const uint32_t uu = ut[u0[q.c]];
      const uint32_t vv = vt[v0[q.c]];
      // Red, green and blue each take a clamp byte, lose the bits the channel cannot hold and move
      // to their mask position, as convert() and store() do in two steps.
      const uint32_t px =
          static_cast<uint32_t>(clip[(vv + yy) >> sr] >> down[0]) << lr |
          static_cast<uint32_t>(clip[(yy + (uu << 16) + (vv << 16)) >> sg] >> down[1]) << lg |
          static_cast<uint32_t>(clip[(uu + yy) >> sb] >> down[2]) << lb;
      uint8_t* out = base + colOff[static_cast<size_t>(i)];
      if (rgb16) {
        // The copy writes host byte order, which equals the low-byte-first order of store() on a
        // little-endian machine.
        const uint16_t h = static_cast<uint16_t>(px);
        std::memcpy(out, &h, 2);
      } else {
        std::memcpy(out, &px, 4);
      }
    }
  }
  return true;
}

// The plane-copy routine: each plane's rows as they are.
void copy_planes(const BlitContext* c, const int32_t* dstStrides, const int32_t* srcStrides,
                 uint8_t* const* dst, uint8_t* const* src) {
  const int32_t* r = c->dstRect;
  const BlitPlaneSet& s = c->srcSet;
  if (s.packed422) {
    // Pairs split into luma bytes and, on rows that carry chroma, U and V.
    const bool swapped = s.kind >= 528 && s.kind <= 531;
    // Byte places within a four-byte group: first luma, second luma, U, V. For the swapped kinds
    // the first pixel's luma is the later of the two.
    const int32_t pos[4] = {s.offset[0] + (swapped ? 2 : 0), s.offset[0] + (swapped ? 0 : 2),
                            s.offset[1], s.offset[2]};
    const int32_t pairs = (r[2] - r[0]) / 2, vs = c->dstSet.vsub[1];
    const int32_t row0 = r[1] + c->srcOriginY - c->dstOriginY;
    const int32_t pair0 = (r[0] + c->srcOriginX - c->dstOriginX) / 2;
    for (int32_t y = 0; y < r[3] - r[1]; ++y) {
      // src[0] points at a luma byte, so its offset is taken off to reach the start of the group
      // that pos is relative to.
      const uint8_t* from =
          src[0] - s.offset[0] + static_cast<ptrdiff_t>(row0 + y) * srcStrides[0] + 4 * pair0;
      uint8_t* luma = dst[0] + static_cast<ptrdiff_t>(y) * dstStrides[0];
      // With vs = 2 chroma comes from rows 0, 2, 4 and so on; that of the rows between is dropped,
      // not averaged.
      const bool chroma = y % vs == 0;
      uint8_t* u = dst[1] + static_cast<ptrdiff_t>(y / vs) * dstStrides[1];
      uint8_t* v = dst[2] + static_cast<ptrdiff_t>(y / vs) * dstStrides[2];
      for (int32_t k = 0; k < pairs; ++k, from += 4) {
        luma[2 * k] = from[pos[0]], luma[2 * k + 1] = from[pos[1]];
        if (chroma) u[k] = from[pos[2]], v[k] = from[pos[3]];
      }
    }
    return;
  }
  for (int p = 0; p < 3; ++p) {
    // The destination's subsampling is applied to both sides, so source and destination must have
    // the same layout, with one byte per sample.
    const int32_t hs = c->dstSet.hsub[p], vs = c->dstSet.vsub[p];
    const int32_t rowBytes = (r[2] - r[0]) / hs, rows = (r[3] - r[1]) / vs;
    const int32_t col = (r[0] + c->srcOriginX - c->dstOriginX) / hs;
    const int32_t row = (r[1] + c->srcOriginY - c->dstOriginY) / vs;
    const uint8_t* from = src[p] + static_cast<ptrdiff_t>(row) * srcStrides[p] + col;
    uint8_t* to = dst[p];
    // Copied row by row because the strides may differ; bytes past rowBytes in the destination
    // stay untouched.
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(to + static_cast<ptrdiff_t>(y) * dstStrides[p],
                  from + static_cast<ptrdiff_t>(y) * srcStrides[p], static_cast<size_t>(rowBytes));
  }
}

}  // namespace

// Values outside 0 to 2 are pulled to the nearest end. The setting is a plain global read by
// NativeBlit, so it must not be changed while another thread blits.
void NativeSetFastPaths(int32_t on) { g_fastPaths = std::clamp(on, 0, 2); }

void NativeBlit(const BlitContext* c, const int32_t rect[4], const int32_t dstStrides[3],
                const int32_t srcStrides[3], uint8_t* const dst[3], uint8_t* const src[3]) {
  Walker w{c,          c->generator,         rect,
           dstStrides, srcStrides,           dst,
           src,        planes_of(c->srcSet), planes_of(c->dstSet)};
  // The general generator has its own walk and no short cut. For the rest, setting 0 sends even
  // plane copies through blocks(), and a refusal by fast_yuv_to_rgb ends there too.
  if (c->generator == kGenGeneral)
    w.general();
  else if (c->planeCopy && g_fastPaths)
    copy_planes(c, dstStrides, srcStrides, dst, src);
  else if (g_fastPaths == 0 || !fast_yuv_to_rgb(w))
    w.blocks();
}

// Runs the context's routine in the interpreter on the caller's buffers. Returns false if loading,
// mapping or the call fails; steps is written only once the call has been made, whether or not it
// succeeded.
bool ArmexecBlit(const BlitContext* c, const BlitCall& call, uint64_t* steps) {
  const int32_t* rect = call.rect;
  const int32_t* dstStrides = call.dstStrides;
  const int32_t* srcStrides = call.srcStrides;
  uint8_t* const* dst = call.dst;
  uint8_t* const* src = call.src;
  uint8_t* const* dstBase = call.dstBase;
  uint8_t* const* srcBase = call.srcBase;
  const size_t* dstBytes = call.dstBytes;
  const size_t* srcBytes = call.srcBytes;
  armexec::Machine m;
  const uint32_t entry = m.load_code(c->routine, static_cast<size_t>(c->routineWords));
  if (!entry) return false;
  // Destinations are mapped first and with the flag set. If a source shares a destination's
  // buffer, it is then found already mapped and skipped, so the flagged mapping stays in place.
  // Planes sharing one base are mapped once for the same reason.
  for (int side = 0; side < 2; ++side) {
    uint8_t* const* base = side ? srcBase : dstBase;
    const size_t* bytes = side ? srcBytes : dstBytes;
    for (int i = 0; i < 3; ++i) {
      if (!base[i] || m.guest_of(base[i])) continue;
      if (!m.map_anywhere(base[i], static_cast<uint32_t>(bytes[i]), side == 0)) return false;
    }
  }
  // Sixteen words laid out as rectangle (0 to 3), destination strides (4 to 6), source strides (7
  // to 9), destination pointers (10 to 12) and source pointers (13 to 15).
  uint32_t block[16];
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint32_t>(rect[i]);
  for (int i = 0; i < 3; ++i) {
    block[4 + i] = static_cast<uint32_t>(dstStrides[i]);
    block[7 + i] = static_cast<uint32_t>(srcStrides[i]);
    // Absent planes are passed as 0. The lookup relies on the mapping loop above, since plane
    // pointers may lie anywhere inside their base buffers.
    block[10 + i] = dst[i] ? m.guest_of(dst[i]) : 0;
    block[13 + i] = src[i] ? m.guest_of(src[i]) : 0;
  }
  const uint32_t args = m.map_copy(block, sizeof block, false);
  if (!args) return false;
  // The five arguments are addresses inside that block, in bytes: word 4 is at 16, word 7 at 28,
  // word 10 at 40 and word 13 at 52. A change to the layout must change these too.
  const bool ok = m.call(entry, {args, args + 16, args + 28, args + 40, args + 52}, 4000000000ull);
  if (steps) *steps = m.steps;
  return ok;
}

}  // namespace camimg
