// Effect 1, the mask wipe: a grey mask picture stretched over the output
// gives every pixel its switching level; a threshold rising from 0 to 272
// turns pixels from the old picture to the new with an edge eight levels
// soft. Where the new picture does not reach, the wipe turns to black.
#include <cstring>

#include "media/sys.h"
#include "media/transition.h"
#include "transition_int.h"

using namespace trans;

namespace {

struct Levels {
  int32_t hi, lo;
};

Levels LevelsOf(TransitionMask* m) {
  if (m->duration < 1) m->duration = 1;
  const int32_t l = static_cast<int32_t>(static_cast<int64_t>(m->elapsed) * 272 / m->duration);
  return {l - 8, l - 16};
}

const uint8_t* MaskRow(const TransitionFrame* mask, int32_t y, int32_t outHeight) {
  const int32_t my = static_cast<int32_t>(static_cast<int64_t>(y) * mask->height / outHeight);
  return Row(mask, 0, Clamp(my, 0, mask->height - 1));
}

bool MaskUsable(const TransitionMask* m) {
  return m != nullptr && HasPlane0(m->mask) && m->mask->width >= 1 && m->mask->height >= 1;
}

// One output row of the 24-bit routines: the old picture is already in
// `dst` (or whatever the frame held); the new one wipes in.
void WipeRow(uint8_t* dst, int32_t w, const uint8_t* mrow, const int32_t* col, Levels lv,
             const uint8_t* brow, int32_t spanBegin, int32_t spanEnd) {
  for (int32_t x = 0; x < w; ++x) {
    const int32_t v = mrow[col[x]];
    if (v >= lv.hi) continue;
    uint8_t* d = dst + 3 * x;
    const bool inside = brow != nullptr && x >= spanBegin && x < spanEnd;
    if (v < lv.lo) {
      if (inside) {
        std::memcpy(d, brow + 3 * (x - spanBegin), 3);
      } else {
        d[0] = d[1] = d[2] = 0;
      }
      continue;
    }
    const int32_t k = lv.hi - v;
    for (int c = 0; c < 3; ++c) {
      const int32_t b = inside ? brow[3 * (x - spanBegin) + c] : 0;
      d[c] = static_cast<uint8_t>((d[c] * (8 - k) + b * k) >> 3);
    }
  }
}

// Old picture A centred into a 24-bit row (black around it).
void CopyOldRow(uint8_t* dst, int32_t w, int32_t h, const TransitionFrame* a, int32_t y) {
  const int32_t ya = ((a->height - h) >> 1) + y;
  if (ya < 0 || ya >= a->height) {
    std::memset(dst, 0, 3 * static_cast<size_t>(w));
    return;
  }
  const int32_t m = (3 * w - 3 * a->width) / 6;
  const uint8_t* src = Row(a, 0, ya);
  if (a->width < w) {
    std::memset(dst, 0, 3 * static_cast<size_t>(w));
    std::memcpy(dst + 3 * m, src, 3 * static_cast<size_t>(a->width));
  } else {
    std::memcpy(dst, src + 3 * -m, 3 * static_cast<size_t>(w));
  }
}

// Draws into rows of 24-bit pixels at `base` + y * `pitch`.
int32_t WipeRgb(TransitionCtx* ctx, uint8_t* base, intptr_t pitch, bool keepWhenNoOld) {
  const TransitionFrame *a = ctx->oldFrame, *b = ctx->newFrame, *o = ctx->outFrame;
  const TransitionFrame* mask = ctx->mask->mask;
  const int32_t w = o->width, h = o->height;
  // Bytes per mask sample. A 565 mask is read byte by byte over its two
  // bytes a pixel: three would run a third past every row.
  const int32_t s = mask->format == kTransGrey ? 1 : mask->format == kTransRgb565 ? 2 : 3;
  auto* col = static_cast<int32_t*>(SysMemAlloc(nullptr, sizeof(int32_t) * w));
  auto* black = static_cast<uint8_t*>(SysMemAlloc(nullptr, 3 * static_cast<size_t>(w)));
  if (col == nullptr || black == nullptr) {
    SysMemFree(nullptr, col);
    SysMemFree(nullptr, black);
    return 4;
  }
  std::memset(black, 0, 3 * static_cast<size_t>(w));
  MaskWipeColumns(col, w, mask->width, s);
  const Levels lv = LevelsOf(ctx->mask);
  const int32_t mb = Present(b) ? (3 * w - 3 * b->width) / 6 : 0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* dst = base + y * pitch;
    if (Present(a))
      CopyOldRow(dst, w, h, a, y);
    else if (!keepWhenNoOld)
      std::memcpy(dst, black, 3 * static_cast<size_t>(w));
    const uint8_t* mrow = MaskRow(mask, y, h);
    const int32_t yb = Present(b) ? ((b->height - h) >> 1) + y : -1;
    if (!Present(b) || yb < 0 || yb >= b->height) {
      WipeRow(dst, w, mrow, col, lv, nullptr, 0, 0);
      continue;
    }
    const uint8_t* brow = Row(b, 0, yb);
    if (b->width < w)
      WipeRow(dst, w, mrow, col, lv, brow, mb, mb + b->width);
    else
      WipeRow(dst, w, mrow, col, lv, brow - 3 * mb, 0, w);
  }
  SysMemFree(nullptr, col);
  SysMemFree(nullptr, black);
  return 0;
}

bool RgbFramesOk(TransitionCtx* ctx, uint32_t outFormat) {
  const TransitionFrame *a = ctx->oldFrame, *b = ctx->newFrame, *o = ctx->outFrame;
  if (!MaskUsable(ctx->mask) || !HasPlane0(o) || o->format != outFormat) return false;
  if (a != nullptr && a->planes != nullptr && (a->format != kTransRgb24 || !HasPlane0(a)))
    return false;
  if (b != nullptr && b->planes != nullptr && (b->format != kTransRgb24 || !HasPlane0(b)))
    return false;
  return o->width >= 1 && o->height >= 1;
}

}  // namespace

void MaskWipeColumns(int32_t* columns, int32_t outWidth, int32_t maskWidth,
                     int32_t bytesPerSample) {
  if (outWidth < 1) return;
  const float step = static_cast<float>(bytesPerSample * maskWidth) / static_cast<float>(outWidth);
  // A mask narrower than half the output rounds its last columns up past
  // the row's end; they are held on the last byte.
  const int32_t last = bytesPerSample * maskWidth - 1;
  for (int32_t x = 0; x < outWidth; ++x) {
    const auto c = static_cast<int32_t>(static_cast<float>(x) * step + 0.5f);
    columns[x] = Clamp(c, 0, last);
  }
}

int32_t MaskWipeRgb24(TransitionCtx* ctx) {
  if (ctx == nullptr || !RgbFramesOk(ctx, kTransRgb24)) return 2;
  const uint32_t mf = ctx->mask->mask->format;
  if (mf != kTransGrey && mf != kTransRgb24) return 2;
  const TransitionFrame* o = ctx->outFrame;
  return WipeRgb(ctx, o->planes[0], o->pitches[0], true);
}

int32_t MaskWipeRgb24To565(TransitionCtx* ctx) {
  if (ctx == nullptr || !RgbFramesOk(ctx, kTransRgb565)) return 2;
  const uint32_t mf = ctx->mask->mask->format;
  if (mf != kTransGrey && mf != kTransRgb24 && mf != kTransRgb565) return 2;
  const TransitionFrame* o = ctx->outFrame;
  const int32_t pitch = Scratch24Pitch(o->width);
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(o->height);
  auto* scratch = static_cast<uint8_t*>(SysMemAlloc(nullptr, bytes));
  if (scratch == nullptr) return 4;
  std::memset(scratch, 0, bytes);
  const int32_t r = WipeRgb(ctx, scratch, pitch, false);
  if (r == 0) Scratch24To565(scratch, pitch, o);
  SysMemFree(nullptr, scratch);
  return r;
}

int32_t MaskWipeYuv420(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o,
                       TransitionMask* m, uint8_t* const dst[3], int32_t* col) {
  const int32_t w = o->width, h = o->height;
  const int32_t p = Up16(w), cp = p / 2;
  ClearYuv(dst, w, h);
  MaskWipeColumns(col, w, m->mask->width, 1);
  const Levels lv = LevelsOf(m);
  auto offset = [](int32_t outSize, int32_t picSize) {
    const int32_t d = ((outSize > picSize ? outSize - picSize : picSize - outSize) >> 1) & ~1;
    return outSize < picSize ? -d : d;
  };
  const bool hasA = HasYuvPlanes(a);
  const int32_t dxA = hasA ? offset(w, a->width) : 0, dyA = hasA ? offset(h, a->height) : 0;
  const int32_t dxB = offset(w, b->width), dyB = offset(h, b->height);
  for (int32_t y = 0; y + 1 < h; y += 2) {
    const uint8_t* mrow = MaskRow(m->mask, y, h);
    uint8_t* y0 = dst[0] + static_cast<size_t>(y) * p;
    uint8_t* y1 = y0 + p;
    uint8_t* u = dst[1] + static_cast<size_t>(y / 2) * cp;
    uint8_t* v = dst[2] + static_cast<size_t>(y / 2) * cp;
    if (hasA && y - dyA >= 0 && y - dyA < a->height) {
      const int32_t n = w < a->width ? w : a->width;
      const int32_t sx = -dxA > 0 ? -dxA : 0, dx = dxA > 0 ? dxA : 0;
      const int32_t ar = y - dyA, ar1 = ar + 1 < a->height ? ar + 1 : ar;
      std::memcpy(y0 + dx, Row(a, 0, ar) + sx, n);
      std::memcpy(y1 + dx, Row(a, 0, ar1) + sx, n);
      std::memcpy(u + dx / 2, Row(a, 1, ar >> 1) + sx / 2, (n + 1) / 2);
      std::memcpy(v + dx / 2, Row(a, 2, ar >> 1) + sx / 2, (n + 1) / 2);
    }
    const int32_t by = y - dyB;
    const bool rowB = by >= 0 && by < b->height;
    const uint8_t *b0 = nullptr, *b1 = nullptr, *bu = nullptr, *bv = nullptr;
    if (rowB) {
      b0 = Row(b, 0, by);
      b1 = Row(b, 0, by + 1 < b->height ? by + 1 : by);
      bu = Row(b, 1, by >> 1);
      bv = Row(b, 2, by >> 1);
    }
    for (int32_t x = 0; x < w; x += 2) {
      const int32_t mv = mrow[col[x]];
      if (mv >= lv.hi) continue;
      const int32_t k = lv.hi - mv;
      uint8_t* s[6] = {y0 + x, y0 + x + 1, y1 + x, y1 + x + 1, u + x / 2, v + x / 2};
      const int32_t bx = x - dxB;
      if (rowB && bx >= 0 && bx < b->width) {
        const int32_t bx1 = bx + 1 < b->width ? bx + 1 : bx;
        const uint8_t n[6] = {b0[bx], b0[bx1], b1[bx], b1[bx1], bu[bx >> 1], bv[bx >> 1]};
        for (int i = 0; i < 6; ++i)
          *s[i] = mv < lv.lo ? n[i] : static_cast<uint8_t>((*s[i] * (8 - k) + n[i] * k) >> 3);
      } else if (mv < lv.lo) {
        for (int i = 0; i < 4; ++i) *s[i] = 0;
        *s[4] = *s[5] = 128;
      } else {
        for (int i = 0; i < 4; ++i) *s[i] = static_cast<uint8_t>((*s[i] * (8 - k)) >> 3);
        for (int i = 4; i < 6; ++i)
          *s[i] = static_cast<uint8_t>(((*s[i] * (8 - k)) >> 3) + ((k * 128) >> 3));
      }
    }
  }
  return 0;
}

int32_t MaskWipeRun(TransitionCtx* ctx) {
  if (ctx == nullptr || ctx->columns == nullptr) return 2;
  const TransitionFrame *b = ctx->newFrame, *o = ctx->outFrame;
  if (!Present(b) || !HasPlane0(o) || !MaskUsable(ctx->mask)) return 2;
  if (o->width < 1 || o->height < 1) return 2;
  if (IsYuv(b->format)) {
    const uint32_t mf = ctx->mask->mask->format;
    if (mf != kTransGrey && mf != kTransGreyAlt && !IsYuv(mf)) return 2;
    if (!HasYuvPlanes(b)) return 2;
    const TransitionFrame* a = ctx->oldFrame;
    if (Present(a) && (!IsYuv(a->format) || !HasYuvPlanes(a))) return 2;
    // The column table and the working buffer are made for the working
    // size; an output larger than that would run off both.
    if (ctx->workWidth < o->width) return 2;
    TransitionRoutines* t = ctx->routines;
    if (t->convert.routine != nullptr) {
      if (ctx->workWidth != o->width || ctx->workHeight != o->height || ctx->work[0] == nullptr)
        return 2;
      t->maskWipe.routine(a, b, o, ctx->mask, ctx->work, ctx->columns);
      t->convert.routine(o->planes[0], ctx->work, o->width, o->height, o->pitches[0],
                         ctx->workFormat, o->format);
    } else {
      if (!DirectYuvOk(o)) return 2;
      t->maskWipe.routine(a, b, o, ctx->mask, o->planes, ctx->columns);
    }
    return 0;
  }
  if (b->format == kTransRgb24 && o->format == kTransRgb24) {
    MaskWipeRgb24(ctx);
    return 0;
  }
  if (b->format == kTransRgb24 && o->format == kTransRgb565) {
    MaskWipeRgb24To565(ctx);
    return 0;
  }
  return 2;
}
