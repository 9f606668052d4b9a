// The blit context: builds sub-blitters from the set-up steps, routes each
// to its generator, and runs rectangles as an aligned middle and edge strips.
#include "media/blitter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "media/blitgen.h"
#include "media/blitnative.h"
#include "media/blitrecord.h"
#include "media/blitterholder.h"
#include "media/codebuffer.h"
#include "src/blitarm.h"

namespace {

// TREK_BLIT_ARMEXEC=1 in the environment starts with the interpreter on.
int32_t armexec_from_environment() {
  // Looks at the first character alone, so a value such as 10 switches the interpreter on as well;
  // an unset variable leaves it off.
  const char* v = std::getenv("TREK_BLIT_ARMEXEC");
  return v && v[0] == '1' ? 1 : 0;
}

// Shared by every blitter in the process. It is loaded afresh for each band, so a change through
// BlitterSetRunArmexec can take effect between two bands of one run.
std::atomic<int32_t> g_armexec{armexec_from_environment()};

// A side of either kind holds build to level 1, whatever level was asked for.
bool generic_planar(uint32_t kind) { return kind == 768 || kind == 1024; }

// Side of the square block a level works on: 1, 2 and 4 pixels for levels 1, 2 and 3. BlitterRun
// refuses sizes that are not multiples of it when there is a single routine.
int32_t level_block(int32_t level) { return level == 3 ? 4 : level == 2 ? 2 : 1; }

// The routines see packed YUV as three planes addressing Y, U and V bytes.
void plane_set(const BlitLayout& layout, const BlitSubsampling& sub, BlitPlaneSet* set) {
  set->kind = layout.kind;
  set->bitsPerPixel = layout.bitsPerPixel;
  set->packedYuv = layout.packed;
  set->planar = layout.planar;
  // Packed YUV counts three planes here although it lies in one memory plane, so code that walks
  // the caller's pointers has to test packedYuv as well.
  const bool one = layout.kind == kBlitKindRgb || layout.kind == kBlitKindGrey;
  set->planeCount = one ? 1 : 3;
  for (int32_t i = 0; i < 3; ++i) {
    set->offset[i] = layout.offsets[i];
    int32_t step = layout.bytesPerPixel;
    // In 16-bit packed YUV the distance between samples follows the subsampling: horizontal
    // factors of 1, 2 and 2 give steps of 2, 4 and 4 bytes.
    if (layout.packed && layout.bitsPerPixel == 16) step = 2 * sub.horizontal[i];
    set->step[i] = step;
  }
}

// Also releases a sub-blitter that build gave up halfway. The struct comes from calloc, so members
// not yet filled are zero, and std::free is the matching release.
void free_sub(SubBlitter* s) {
  if (!s) return;
  SysCodeBufferFree(s->code);
  SysCodeBufferFree(s->pairedCode);
  BlitNativeFree(s->nativeState);
  std::free(s);
}

// Unknown values become 0x10001, which leaves the low two bits of the result at either 1 or 2;
// build compares those bits to decide on a remap.
uint32_t normalised_standard(uint32_t w) {
  return (w == 0x10002 || w == 0x20001 || w == 0x20002) ? w : 0x10001;
}

// fitLevel: the granularity the aspect fit rounds to (0: the build's own).
int32_t build(const BlitImageDesc* dstDesc, const BlitImageDesc* srcDesc, const BlitParams* params,
              int32_t fitLevel, SubBlitter** out) {
  *out = nullptr;
  if (!params || !dstDesc || !srcDesc || dstDesc->width == 0 || dstDesc->height == 0 ||
      srcDesc->width == 0 || srcDesc->height == 0)
    return 2;
  // Both blocks must start zeroed: the fail path below can run before the description is
  // initialised and then releases whatever the members hold.
  auto* sub = static_cast<SubBlitter*>(std::calloc(1, sizeof(SubBlitter)));
  auto* r = static_cast<BlitBuildRecord*>(std::calloc(1, sizeof(BlitBuildRecord)));
  if (!sub || !r) {
    std::free(sub);
    std::free(r);
    return 4;
  }
  int32_t status = 0;
  // Every error after the allocations has to leave through here, or the record and the half-built
  // sub-blitter leak. The caller's pointer stays null, as it is set only at the very end.
  auto fail = [&](int32_t code) {
    BlitDescriptionFree(&r->d);
    std::free(r);
    free_sub(sub);
    return code;
  };
  BlitFormat dstF{}, srcF{};
  if ((status = BlitFormatDecode(&dstF, dstDesc)) != 0) return fail(status);
  if ((status = BlitFormatDecode(&srcF, srcDesc)) != 0) return fail(status);
  BlitDescription& d = r->d;
  BlitDescriptionInit(&d, params, &dstF, &srcF);
  r->sub = sub;
  BlitStepSetup(r);
  if (!BlitDescribeFormat(&d.src, &d.srcLayout, &d.srcChannels)) return fail(3);
  if (!BlitDescribeFormat(&d.dst, &d.dstLayout, &d.dstChannels)) return fail(3);
  BlitMaskShifts(&d);
  if ((status = BlitPlaneGeometry(&d.src, &d.srcLayout, &r->srcSub)) != 0) return fail(status);
  if ((status = BlitPlaneGeometry(&d.dst, &d.dstLayout, &r->dstSub)) != 0) return fail(status);
  plane_set(d.srcLayout, r->srcSub, &sub->src);
  plane_set(d.dstLayout, r->dstSub, &sub->dst);

  sub->dstOriginX = params->dstX, sub->dstOriginY = params->dstY;
  sub->srcOriginX = params->srcX, sub->srcOriginY = params->srcY;
  const int32_t* pr = params->srcRect;
  // Four zeros stand for no clip, and the whole source image placed at srcX, srcY is used instead.
  if (pr[0] == 0 && pr[1] == 0 && pr[2] == 0 && pr[3] == 0) {
    sub->srcRect[0] = params->srcX, sub->srcRect[1] = params->srcY;
    sub->srcRect[2] = params->srcX + srcDesc->width,
    sub->srcRect[3] = params->srcY + srcDesc->height;
  } else {
    std::copy(pr, pr + 4, sub->srcRect);
  }
  for (int32_t i = 0; i < 3; ++i) {
    // Taken before mirroring negates dst.step and before a transpose swaps the subsampling
    // factors. SubBlitterRunBand needs these unturned values to find start addresses in the real
    // destination, so the copy must stay ahead of both changes.
    sub->dstStep[i] = sub->dst.step[i];
    sub->dstHFactor[i] = r->dstSub.horizontal[i];
    sub->dstVFactor[i] = r->dstSub.vertical[i];
  }
  const bool srcRgb = d.src.kind == kBlitKindRgb, dstRgb = d.dst.kind == kBlitKindRgb;
  // Whatever is not RGB goes down the YUV side, grey included.
  r->direction =
      srcRgb ? (dstRgb ? kBlitRgbToRgb : kBlitRgbToYuv) : (dstRgb ? kBlitYuvToRgb : kBlitYuvToYuv);
  // On a side that is not RGB the depth member carries the YUV standard, so both are normalised
  // before the comparison below reads them.
  if (!dstRgb) d.dst.depth = normalised_standard(d.dst.depth);
  if (!srcRgb) d.src.depth = normalised_standard(d.src.depth);
  // YUV to YUV needs a table only for a picture adjustment or differing low bits of the standards:
  // 0x10001 to 0x20001 needs none, 0x10001 to 0x10002 does.
  if (r->direction == kBlitYuvToYuv)
    r->yuvRemap =
        d.brightness || d.contrast || d.saturation || ((d.src.depth & 3) != (d.dst.depth & 3));
  // A 16-bit destination takes YUV only through the 5- and 6-bit clamps.
  if (r->direction == kBlitYuvToRgb && d.dstLayout.bitsPerPixel == 16)
    for (int32_t i = 0; i < 3; ++i)
      if (d.dstBits[i] != 5 && d.dstBits[i] != 6) return fail(3);

  // Any other request counts as level 1. The value 256 is split into levels 1 to 3 by
  // BlitterCreate before it gets here.
  int32_t level = d.level;
  if (level != 2 && level != 3) level = 1;
  // A palette source needs its palette.
  if (srcRgb && d.srcLayout.bitsPerPixel < 16 && !d.src.palette) return fail(2);
  if (generic_planar(d.src.kind) || generic_planar(d.dst.kind) || (srcRgb && d.src.palette) ||
      (srcRgb && d.srcLayout.bitsPerPixel < 16))
    level = 1;
  r->interpolate = d.scaling;
  r->interpolateX = d.scalingRgbX, r->interpolateY = d.scalingRgbY;
  const bool packed = d.srcLayout.packed || d.dstLayout.packed;
  // Interpolated or packed work has no scaled level-3 route, so it drops to level 2 and to blocks
  // of 2 pixels.
  if (level == 3 && (r->interpolate || packed) && !d.unscaled) level = 2;
  d.level = level;
  // Unequal steps are fitted to an area. The areas start as the full images, and the origins and
  // the default clip are read back afterwards, because those set earlier describe the area before
  // the fit.
  if (d.stepX != d.stepY) {
    d.dstAreaX = params->dstX, d.dstAreaY = params->dstY;
    d.dstAreaWidth = dstDesc->width, d.dstAreaHeight = dstDesc->height;
    d.srcAreaX = params->srcX, d.srcAreaY = params->srcY;
    d.srcAreaWidth = srcDesc->width, d.srcAreaHeight = srcDesc->height;
    // The level is replaced just for the fit and put back after it. BlitterCreate passes 3 for all
    // three routines, so they agree on one area and their middle and edge strips meet.
    if (fitLevel) d.level = fitLevel;
    if ((status = BlitFitSteps(r)) != 0) return fail(status);
    d.level = level;
    sub->dstOriginX = d.dstAreaX, sub->dstOriginY = d.dstAreaY;
    sub->srcOriginX = d.srcAreaX, sub->srcOriginY = d.srcAreaY;
    if (pr[0] == 0 && pr[1] == 0 && pr[2] == 0 && pr[3] == 0) {
      sub->srcRect[0] = d.srcAreaX, sub->srcRect[1] = d.srcAreaY;
      sub->srcRect[2] = d.srcAreaX + d.srcAreaWidth, sub->srcRect[3] = d.srcAreaY + d.srcAreaHeight;
    }
  }
  if (r->direction == kBlitYuvToRgb && BlitYuvToRgbTable(r) != 0) return fail(4);
  if (r->direction == kBlitYuvToYuv && r->yuvRemap && BlitYuvRemapTable(r) != 0) return fail(4);
  // Computed after the fit so that they describe the final steps. Steps are 16.16 source pixels
  // per destination pixel: 0x8000 doubles the picture and 0x10000 copies it one to one.
  d.exactDouble = d.stepX == 0x8000 && d.stepY == 0x8000;
  d.unscaled = d.stepX == 0x10000 && d.stepY == 0x10000;
  // The generator stays the unscaled one, but the block size falls from 4 to 2.
  if (r->yuvRemap && d.unscaled && level == 3) level = 2;
  r->level = d.level = level;

  sub->transpose = d.exchange, sub->mirrorColumns = d.mirrorColumns, sub->mirrorRows = d.mirrorRows;
  sub->stepX = d.stepX, sub->stepY = d.stepY, sub->invStepX = d.invStepX,
  sub->invStepY = d.invStepY;
  // A negative step makes the routine write from right to left, starting at the band's last
  // column.
  if (sub->mirrorColumns)
    for (int32_t& s : sub->dst.step) s = -s;
  // From here on the destination factors and origin are in source axes, so the bounds below pair
  // source columns with stepX even when those columns become destination rows.
  if (sub->transpose) {
    for (int32_t i = 0; i < 3; ++i) std::swap(r->dstSub.horizontal[i], r->dstSub.vertical[i]);
    std::swap(sub->dstOriginX, sub->dstOriginY);
  }
  // Destination columns and rows whose samples fall inside the source clip.
  auto bound = [](int32_t origin, int32_t edge, int32_t srcOrigin, uint32_t step, int32_t bias) {
    // In 64 bits: edges of pictures 32768 pixels and wider overflow 32.
    const uint32_t dividend =
        static_cast<uint32_t>(int64_t{edge - srcOrigin} * 65536 + bias) + step / 2;
    // The half step added to the dividend rounds the division to nearest, and a zero step yields
    // the bare origin instead of a division by zero.
    return origin + static_cast<int32_t>(step ? dividend / step : 0);
  };
  sub->dstBounds[0] = bound(sub->dstOriginX, sub->srcRect[0], sub->srcOriginX, d.stepX, 0x8000);
  // Doubling 10 source columns from origin 0 gives (655360 - 32768 + 16384) / 32768 = 19, and the
  // added 1 makes the bound exclusive at 20.
  sub->dstBounds[2] =
      bound(sub->dstOriginX, sub->srcRect[2], sub->srcOriginX, d.stepX, -0x8000) + 1;
  sub->dstBounds[1] = bound(sub->dstOriginY, sub->srcRect[1], sub->srcOriginY, d.stepY, 0x8000);
  sub->dstBounds[3] =
      bound(sub->dstOriginY, sub->srcRect[3], sub->srcOriginY, d.stepY, -0x8000) + 1;
  // Set only when interpolating; a step below 0x10000 means more destination pixels than source
  // pixels on that axis.
  if (r->interpolate) r->upscaleX = d.stepX < 0x10000, r->upscaleY = d.stepY < 0x10000;

  // What the bodies share with the native routine.
  r->srcPlanes = sub->src.planeCount, r->dstPlanes = sub->dst.planeCount;
  // Pixels can go across unchanged only from RGB to RGB of equal depth, 16 or 32 bits, with
  // matching first and second masks and no interpolation. Missing any one of these makes the
  // routine take pixels apart and rebuild them.
  r->needsRepack = !(srcRgb && dstRgb && d.srcLayout.bitsPerPixel == d.dstLayout.bitsPerPixel &&
                     d.srcChannels.mask[0] == d.dstChannels.mask[0] &&
                     d.srcChannels.mask[1] == d.dstChannels.mask[1]) ||
                   r->interpolate ||
                   (d.srcLayout.bitsPerPixel != 16 && d.srcLayout.bitsPerPixel != 32);
  r->srcSwap = d.src.kind >= 528 && d.src.kind <= 531 ? std::abs(sub->src.step[0]) : 0;
  // The absolute value matters here, since mirroring has already made the destination step
  // negative.
  r->dstSwap = d.dst.kind >= 528 && d.dst.kind <= 531 ? std::abs(sub->dst.step[0]) : 0;
  // A 16-bit destination lists its channel widths in the reverse order of dstBits; in the other
  // cases each channel is produced at 8 bits.
  for (int32_t i = 0; i < 3; ++i)
    r->producedBits[i] =
        r->direction == kBlitYuvToRgb && d.dstLayout.bitsPerPixel == 16 ? d.dstBits[2 - i] : 8;
  BlitGenPixelTables(r);

  const bool unscaled = d.unscaled;
  // Level 1 keeps its own generator even when unscaled. Level 2 has one route for unscaled work
  // and one for the rest, while level 3 also looks at the direction: doubling YUV into 16-bit RGB
  // goes to the direct route, other scaled YUV output to L3ToYuv and the remaining scaled work to
  // L3ToRgb.
  int32_t gen = kBlitGenL1;
  if (level == 2) {
    gen = unscaled ? kBlitGenUnscaled : kBlitGenL2;
  } else if (level == 3) {
    if (unscaled)
      gen = packed || r->direction == kBlitYuvToYuv ? kBlitGenUnscaled : kBlitGenL3Direct;
    else if (r->direction == kBlitYuvToRgb && d.exactDouble && d.dstLayout.bitsPerPixel == 16)
      gen = kBlitGenL3Direct;
    else if (r->direction == kBlitYuvToYuv || r->direction == kBlitRgbToYuv)
      gen = kBlitGenL3ToYuv;
    else
      gen = kBlitGenL3ToRgb;
  }
  sub->level = level;
  sub->generator = gen;
  sub->blockSize = level_block(level);
  r->generator = gen;
  BlitGenWalkTables(r);
  // The frame the generated words mirror and place within.
  sub->srcX = params->srcX, sub->srcY = params->srcY;
  sub->dstX = params->dstX, sub->dstY = params->dstY;
  if (d.dstAreaWidth) sub->dstX = d.dstAreaX, sub->dstY = d.dstAreaY;  // a fitted area
  sub->tuning = params->tuning;
  sub->srcWidth = srcDesc->width, sub->srcHeight = srcDesc->height;
  // With no fitted area the area members are zero and the image's own size is used. This frame is
  // what runs are clipped to and mirrored within.
  sub->dstWidth = d.dstAreaWidth ? d.dstAreaWidth : dstDesc->width;
  sub->dstHeight = d.dstAreaHeight ? d.dstAreaHeight : dstDesc->height;
  sub->orientation = params->orientation, sub->sampling = params->sampling;
  switch (gen) {
    case kBlitGenUnscaled: status = BlitGenEmitUnscaled(r); break;
    case kBlitGenL1: status = BlitGenEmitL1(r); break;
    case kBlitGenL2: status = BlitGenEmitL2(r); break;
    case kBlitGenL3Direct: status = BlitGenEmitL3Direct(r); break;
    case kBlitGenL3ToYuv: status = BlitGenEmitL3ToYuv(r); break;
    default: status = BlitGenEmitL3ToRgb(r); break;
  }
  if (status) return fail(status);
  sub->native = BlitNativeRun;
  // The unscaled generator's routes walk its 2x2 blocks natively; the pair
  // and quad routines walk theirs where a block's pixels share chroma or
  // write a destination's chroma planes, and go pixel by pixel otherwise.
  int32_t mode = 0;
  if (gen == kBlitGenUnscaled) {
    mode = 1;
  } else if (gen != kBlitGenL1) {
    bool shared =
        r->dstPlanes == 3 && (r->direction == kBlitYuvToYuv || r->direction == kBlitRgbToYuv);
    // An entry that differs from its own index means that pixel borrows the chroma of another
    // pixel in the block, which is enough to walk blocks whole.
    for (int32_t k = 0; k < r->walk.count; ++k) shared = shared || r->walk.chromaFrom[k] != k;
    mode = shared ? 2 : 0;
  }
  // Has to happen while the build record is alive, as the record is the input and is freed just
  // below. The state then belongs to the sub-blitter.
  sub->nativeState = BlitNativeCreate(r, mode);
  if (!sub->nativeState) return fail(4);

  // On success only the scaffolding goes; the sub-blitter passes to the caller, who releases it
  // through BlitterDestroy.
  BlitDescriptionFree(&r->d);
  std::free(r);
  *out = sub;
  return 0;
}

// Rectangles are left, top, right, bottom with the last two exclusive, so equal edges are empty
// and so are inverted ones.
bool empty(const int32_t r[4]) { return r[2] <= r[0] || r[3] <= r[1]; }

// Clips the rectangle, binds the caller's planes and hands the result on in bands. The plane
// addresses and pitches are stored in the sub-blitter itself, so it can serve one run at a time.
void run_sub(SubBlitter* s, const int32_t* rect, uint8_t* const dstPlanes[3],
             const int32_t dstPitches[3], uint8_t* const srcPlanes[3],
             const int32_t srcPitches[3]) {
  int32_t area[4] = {s->dstX, s->dstY, s->dstX + s->dstWidth, s->dstY + s->dstHeight};
  int32_t r[4];
  RectCopy(r, rect ? rect : area);
  r[0] = std::max(r[0], area[0]), r[1] = std::max(r[1], area[1]);
  r[2] = std::min(r[2], area[2]), r[3] = std::min(r[3], area[3]);
  if (empty(r) || r[3] <= 0) return;
  BlitLayout srcLayout{}, dstLayout{};
  // Binding counts memory planes: packed YUV has three sample planes but a single pointer and
  // pitch.
  srcLayout.planeCount = s->src.planeCount == 3 && !s->src.packedYuv ? 3 : 1;
  dstLayout.planeCount = s->dst.planeCount == 3 && !s->dst.packedYuv ? 3 : 1;
  std::copy(s->src.offset, s->src.offset + 3, srcLayout.offsets);
  std::copy(s->dst.offset, s->dst.offset + 3, dstLayout.offsets);
  BlitPlaneSetBind(s->src.kind, &srcLayout, srcPlanes, srcPitches, s->src.plane, s->src.pitch);
  BlitPlaneSetBind(s->dst.kind, &dstLayout, dstPlanes, dstPitches, s->dst.plane, s->dst.pitch);
  // Rows per band of a transposed run.
  const int32_t h = s->tuning == 4 ? 64 : 32;
  int32_t top = r[1];
  if (s->transpose) {
    const int32_t height = r[3] - r[1];
    // Where the native routine walks its own strips, the whole bands go as
    // one (a short last band still alone, as it takes a narrower route);
    // the interpreter's words take their bands as ever.
    if (s->nativeState && s->nativeState->wholeTurns && !g_armexec.load()) {
      // Rounds down to whole bands: 100 rows at 32 per band send 96 rows in one call and leave 4
      // for the last. With exactly 96 rows nothing is left over.
      top = r[1] + height / h * h;
      const int32_t band[4] = {r[0], r[1], r[2], top};
      if (!empty(band)) SubBlitterRunBand(s, band);
    } else {
      // Leaves the final band, full or short, to the call after the loop: 100 rows run three bands
      // here and leave 4, 96 rows run two and leave 32, and 32 rows or fewer skip the loop.
      for (int32_t k = 0; k * h < height - h; ++k) {
        const int32_t band[4] = {r[0], r[1] + k * h, r[2], r[1] + (k + 1) * h};
        SubBlitterRunBand(s, band);
        top = band[3];
      }
    }
  }
  // An untransposed run arrives here with top still at the first row, so it goes as a single band.
  const int32_t rest[4] = {r[0], top, r[2], r[3]};
  if (!empty(rest)) SubBlitterRunBand(s, rest);
}

// The rectangle a run covers once clipped to the area, or false.
bool clipped(const SubBlitter* s, const int32_t* rect, int32_t out[4]) {
  // The same clip run_sub applies, needed earlier because BlitterRun must check block sizes and
  // split the rectangle on what is really painted. A null rect means the whole area.
  const int32_t area[4] = {s->dstX, s->dstY, s->dstX + s->dstWidth, s->dstY + s->dstHeight};
  RectCopy(out, rect ? rect : area);
  out[0] = std::max(out[0], area[0]), out[1] = std::max(out[1], area[1]);
  out[2] = std::min(out[2], area[2]), out[3] = std::min(out[3], area[3]);
  return !empty(out) && out[3] > 0;
}

// The quad routines move words: a destination origin that lies off the
// source's by other than whole words would read them unaligned.
bool word_aligned_origins(const SubBlitter* q) {
  // Negative differences work too: a remainder of zero marks a multiple of 4 on either side of
  // zero.
  return (q->dstOriginX - q->srcOriginX) % 4 == 0 && (q->dstOriginY - q->srcOriginY) % 4 == 0;
}

bool aligned4(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }

bool planes_present(const BlitPlaneSet& set, uint8_t* const planes[3]) {
  // Packed YUV is asked for its first plane alone; entries 1 and 2 of the caller's array are not
  // looked at.
  const int32_t n = set.planeCount == 3 && !set.packedYuv ? 3 : 1;
  for (int32_t i = 0; i < n; ++i)
    if (!planes[i]) return false;
  return true;
}

// The quad routines move the chroma planes by halfwords and words too:
// every plane a side uses must start and step on words.
bool planes_aligned(const BlitPlaneSet& set, uint8_t* const planes[3], const int32_t pitches[3]) {
  const int32_t n = set.planeCount == 3 && !set.packedYuv ? 3 : 1;
  // A negative pitch is judged like a positive one: -8 leaves no remainder and passes, -6 leaves
  // -2 and fails.
  for (int32_t i = 0; i < n; ++i)
    if (!aligned4(planes[i]) || pitches[i] % 4 != 0) return false;
  return true;
}

// Every plane of a side starting and stepping on a multiple of `unit`.
bool planes_on(const BlitPlaneSet& set, uint8_t* const planes[3], const int32_t pitches[3],
               int32_t unit) {
  const int32_t n = set.planeCount == 3 && !set.packedYuv ? 3 : 1;
  for (int32_t i = 0; i < n; ++i)
    if (reinterpret_cast<uintptr_t>(planes[i]) % static_cast<uintptr_t>(unit) ||
        pitches[i] % unit != 0)
      return false;
  return true;
}

// The routines load and store 32-bit pixels as words, and the level-3
// routines 16-bit destination pixels as halfwords (pairs as words where
// they can); off those boundaries an ARM core rotates or drops bytes, so
// such planes are refused rather than written differently from the words.
bool sides_aligned(const Blitter* b, uint8_t* const dstPlanes[3], const int32_t dstPitches[3],
                   uint8_t* const srcPlanes[3], const int32_t srcPitches[3]) {
  // The general routine stands for all of them, since it exists at every level and the others are
  // built from the same two image descriptions.
  const SubBlitter* g = b->general;
  if (g->dst.bitsPerPixel == 32 && !planes_on(g->dst, dstPlanes, dstPitches, 4)) return false;
  if (g->src.bitsPerPixel == 32 && !planes_on(g->src, srcPlanes, srcPitches, 4)) return false;
  // Matters for a blitter made directly at level 3. With level 256 the general routine is level 1,
  // and the quad one is chosen only for word-aligned planes.
  if (b->level != 256 && g->level == 3 && g->dst.kind == kBlitKindRgb &&
      g->dst.bitsPerPixel == 16 && !planes_on(g->dst, dstPlanes, dstPitches, 2))
    return false;
  return true;
}

int32_t floor_to(int32_t v, int32_t a) { return v / a * a; }
// Division truncates toward zero, which already is the ceiling for negative values: with a of 4, 5
// gives 8 and -3 gives 0.
int32_t ceil_to(int32_t v, int32_t a) { return (v >= 0 ? (v + a - 1) / a : v / a) * a; }

}  // namespace

int32_t* RectCopy(int32_t dst[4], const int32_t src[4]) {
  std::copy(src, src + 4, dst);
  return dst;
}

int32_t* RectTranspose(int32_t r[4]) {
  std::swap(r[0], r[1]);
  std::swap(r[2], r[3]);
  return r;
}

// Mirrors the rows of r within the frame: rows 10 to 30 of a frame from 0 to 100 become 70 to 90.
// Both edges are worked out before either is stored, and the return value is the frame, not r.
int32_t* RectFlipVertical(int32_t frame[4], int32_t r[4]) {
  const int32_t top = frame[1] + frame[3] - r[3], bottom = frame[1] + frame[3] - r[1];
  r[1] = top, r[3] = bottom;
  return frame;
}

int32_t* RectFlipHorizontal(int32_t frame[4], int32_t r[4]) {
  const int32_t left = frame[0] + frame[2] - r[2], right = frame[0] + frame[2] - r[0];
  r[0] = left, r[2] = right;
  return frame;
}

// A rectangle wholly outside collapses to an empty one on the frame's edge. The frame's own edges
// must be in order, as std::clamp requires.
int32_t* RectClampInto(int32_t r[4], const int32_t frame[4]) {
  r[0] = std::clamp(r[0], frame[0], frame[2]);
  r[2] = std::clamp(r[2], frame[0], frame[2]);
  r[1] = std::clamp(r[1], frame[1], frame[3]);
  r[3] = std::clamp(r[3], frame[1], frame[3]);
  return r;
}

// Routes come in the order general, pair, quad; a routine that was not built reports zeros, which
// is the case for the last two unless the level is 256.
int32_t BlitterGetRoutes(const Blitter* b, BlitterRoute routes[3]) {
  if (!b || !routes) return 2;
  const SubBlitter* subs[3] = {b->general, b->pair, b->quad};
  for (int32_t i = 0; i < 3; ++i)
    routes[i] = subs[i] ? BlitterRoute{subs[i]->generator, subs[i]->level,
                                       subs[i]->entry != nullptr, subs[i]->body}
                        : BlitterRoute{0, 0, 0, 0};
  return 0;
}

// Returns the previous setting, so a caller can restore it afterwards.
int32_t BlitterSetRunArmexec(int32_t on) { return g_armexec.exchange(on ? 1 : 0); }

// Takes a band in destination coordinates. Start addresses come from the band as given, while the
// routine receives it turned back into the unmirrored, untransposed frame, where its walk over the
// source is laid out.
int32_t SubBlitterRunBand(SubBlitter* s, const int32_t bandIn[4]) {
  BlitPlaneRun run{};
  for (int32_t i = 0; i < 3; ++i) {
    run.base[i] = s->dst.plane[i];
    run.stride[i] = s->dst.pitch[i];
    run.bytesPerPixel[i] = s->dstStep[i];
    run.sub.horizontal[i] = s->dstHFactor[i];
    run.sub.vertical[i] = s->dstVFactor[i];
  }
  run.planeCount = s->dst.planeCount;
  uint8_t* starts[3] = {};
  int32_t pitches[3] = {};
  BlitPlaneStarts(&run, bandIn, s->mirrorColumns, s->mirrorRows, starts, pitches);
  // Going upwards lets one missing plane clear all later ones: a null first start nulls the
  // second, which in turn nulls the third.
  for (int32_t i = 1; i < 3; ++i)
    if (!starts[i - 1]) starts[i] = nullptr;
  if (s->nativeState) {
    // The first pixel written in destination coordinates, which under mirroring is the last column
    // or row of the band.
    s->nativeState->startX = s->mirrorColumns ? bandIn[2] - 1 : bandIn[0];
    s->nativeState->startY = s->mirrorRows ? bandIn[3] - 1 : bandIn[1];
  }
  int32_t band[4], frame[4] = {s->dstX, s->dstY, s->dstX + s->dstWidth, s->dstY + s->dstHeight};
  RectCopy(band, bandIn);
  // The flips come before the transpose because the frame is in destination axes; transposing
  // first would mirror against the wrong extent. BlitterMapRect keeps the same order.
  if (s->mirrorRows) RectFlipVertical(frame, band);
  if (s->mirrorColumns) RectFlipHorizontal(frame, band);
  if (s->transpose) RectTranspose(band);
  ++s->bands;
  if (g_armexec.load()) {
    // A doubled band that starts on the second pixel of a pair runs the
    // routine that samples each pixel.
    SubBlitter paired;
    const SubBlitter* run = s;
    // Parity is counted from the origin: with an origin of 10, a band starting at 13 is 3 pixels
    // in and takes the paired routine. The local copy borrows the pointers of s and must not be
    // freed. From here on, run names the sub-blitter, not the plane run above.
    if (s->pairedEntry && ((band[0] - s->dstOriginX) & 1 || (band[1] - s->dstOriginY) & 1)) {
      paired = *s;
      paired.entry = s->pairedEntry, paired.codeWords = s->pairedWords;
      run = &paired;
    }
    // While the interpreter is on there is no fall back to the native routine, even if no words
    // were generated.
    if (run->entry)
      BlitArmexecBand(run, band, bandIn, pitches, s->src.pitch, starts, s->src.plane);
    else
      BlitArmexecNoWords(s);
    return 0;
  }
  if (s->native) s->native(s, band, pitches, s->src.pitch, starts, s->src.plane);
  return 0;
}

int32_t BlitterCreate(const BlitImageDesc* dst, const BlitImageDesc* src, const BlitParams* params,
                      Blitter** out) {
  if (!out) return 2;
  *out = nullptr;
  auto* b = static_cast<Blitter*>(std::calloc(1, sizeof(Blitter)));
  if (!b) return 4;
  // Checked here because the level is read from params before build could test the pointer.
  if (!params) {
    std::free(b);
    return 2;
  }
  b->level = params->level;
  int32_t status = 0;
  if (b->level == 256) {
    BlitParams p = *params;
    SubBlitter** slots[3] = {&b->general, &b->pair, &b->quad};
    // Stops at the first failure. Build nulls its slot on entry, so BlitterDestroy below finds
    // only finished sub-blitters or null.
    for (int32_t l = 1; l <= 3 && status == 0; ++l) {
      p.level = l;
      // One fitted area for the three routines, rounded for the coarsest.
      status = build(dst, src, &p, 3, slots[l - 1]);
    }
  } else {
    status = build(dst, src, params, 0, &b->general);
  }
  if (status) {
    BlitterDestroy(b);
    return status;
  }
  *out = b;
  return 0;
}

int32_t BlitterRun(Blitter* b, uint8_t* const dstPlanes[3], const int32_t* rect,
                   const int32_t dstPitches[3], uint8_t* const srcPlanes[3],
                   const int32_t srcPitches[3]) {
  if (!b || !b->general || !dstPlanes || !dstPitches || !srcPlanes || !srcPitches) return 2;
  SubBlitter* g = b->general;
  if (g_armexec.load()) BlitArmexecRunStarts();
  // A plane the routines would address must be there.
  if (!planes_present(g->dst, dstPlanes) || !planes_present(g->src, srcPlanes)) return 2;
  if (!sides_aligned(b, dstPlanes, dstPitches, srcPlanes, srcPitches)) return 2;
  int32_t r[4];
  // Nothing left after the clip is a success, but missing or misaligned planes have already been
  // reported, even for an empty rectangle.
  if (!clipped(g, rect, r)) return 0;
  if (b->level != 256) {
    // The pair and quad loops end only on whole blocks.
    const int32_t n = g->blockSize;
    // The test is on the clipped size: at a block size of 4, a 16-pixel rectangle hanging 2 pixels
    // over the edge is 14 wide and refused.
    if (n > 1 && ((r[2] - r[0]) % n || (r[3] - r[1]) % n)) return 2;
    run_sub(g, r, dstPlanes, dstPitches, srcPlanes, srcPitches);
    return 0;
  }
  // If any condition fails, the pair routine takes the middle on a grid of 2 instead.
  const bool four = b->quad && planes_aligned(b->quad->dst, dstPlanes, dstPitches) &&
                    planes_aligned(b->quad->src, srcPlanes, srcPitches) &&
                    !b->quad->mirrorColumns && !b->quad->mirrorRows &&
                    word_aligned_origins(b->quad);
  const int32_t a = four ? 4 : 2;
  // The grid counts from coordinate 0, not from the rectangle: columns 3 to 21 on a grid of 4 give
  // a middle of 4 to 20 and edges one column wide.
  int32_t m[4] = {ceil_to(r[0], a), ceil_to(r[1], a), floor_to(r[2], a), floor_to(r[3], a)};
  // A rectangle inside one block turns the middle inside out: columns 5 to 7 round to 8 and 4.
  // Pulling the left edge back to 4 makes the middle empty and leaves all the columns to the right
  // strip.
  if (m[0] > m[2]) m[0] = m[2];
  if (m[1] > m[3]) m[1] = m[3];
  if (!empty(m)) run_sub(four ? b->quad : b->pair, m, dstPlanes, dstPitches, srcPlanes, srcPitches);
  // Top and bottom strips span the full width and the side strips only the middle rows, so no
  // pixel is painted twice.
  const int32_t strips[4][4] = {{r[0], r[1], r[2], m[1]},
                                {r[0], m[3], r[2], r[3]},
                                {r[0], m[1], m[0], m[3]},
                                {m[2], m[1], r[2], m[3]}};
  const bool present[4] = {m[1] != r[1], m[3] != r[3], m[0] != r[0], m[2] != r[2]};
  for (int32_t i = 0; i < 4; ++i) {
    if (!present[i]) continue;
    int32_t s[4];
    RectCopy(s, strips[i]);
    // Needed when the middle collapsed outside the rectangle: for columns 5 to 7 the right strip
    // starts at 4 and is cut back to 5, and the left one becomes empty.
    RectClampInto(s, r);
    if (!empty(s)) run_sub(g, s, dstPlanes, dstPitches, srcPlanes, srcPitches);
  }
  return 0;
}

void BlitterDestroy(Blitter* b) {
  if (!b) return;
  free_sub(b->general);
  free_sub(b->pair);
  free_sub(b->quad);
  std::free(b);
}

// Fills whichever rectangle is all zeros from the other one. Two filled rectangles are an error,
// and two zero ones take the path from destination to source.
int32_t BlitterMapRect(Blitter* b, int32_t dstRect[4], int32_t srcRect[4]) {
  if (!b || !b->general || !dstRect || !srcRect) return 2;
  auto present = [](const int32_t* r) { return r[0] || r[1] || r[2] || r[3]; };
  const bool haveSrc = present(srcRect), haveDst = present(dstRect);
  if (haveSrc && haveDst) return 2;
  const SubBlitter& s = *b->general;
  const bool bilinear = s.sampling == 2;
  const int32_t o = s.orientation;
  // 64-bit steps keep the products with coordinates below from overflowing.
  int64_t stepX = s.stepX, stepY = s.stepY;
  // The clip relative to the source origin.
  const int32_t clip[4] = {s.srcRect[0] - s.srcOriginX, s.srcRect[1] - s.srcOriginY,
                           s.srcRect[2] - s.srcOriginX, s.srcRect[3] - s.srcOriginY};
  if (!haveSrc) {
    int32_t t[4] = {dstRect[0] - s.dstX, dstRect[1] - s.dstY, dstRect[2] - s.dstX,
                    dstRect[3] - s.dstY};
    int32_t frame[4] = {0, 0, s.dstWidth, s.dstHeight};
    if (o & 4) RectFlipVertical(frame, t);
    if (o & 2) RectFlipHorizontal(frame, t);
    if (o & 1) RectTranspose(t);
    // Bilinear sampling is centred on pixels: at step 0x8000 the offset is -0x4000, so column 0
    // samples a quarter pixel left of the source and is later limited to 0.
    const int64_t offX = bilinear ? stepX / 2 - 0x8000 : 0,
                  offY = bilinear ? stepY / 2 - 0x8000 : 0;
    // One turns the last sampled pixel into an exclusive edge; bilinear reaches two pixels
    // further. At step 0x8000 without it, columns 0 to 20 end at sample 9 and give an edge of 10.
    const int32_t margin = bilinear ? 3 : 1;
    int32_t l = static_cast<int32_t>((offX + stepX * t[0]) >> 16);
    int32_t tp = static_cast<int32_t>((offY + stepY * t[1]) >> 16);
    int32_t rt = static_cast<int32_t>((offX + stepX * (t[2] - 1)) >> 16) + margin;
    int32_t bt = static_cast<int32_t>((offY + stepY * (t[3] - 1)) >> 16) + margin;
    // The inner max keeps the limits in order for std::clamp when the clip ends before the source
    // origin.
    bt = std::clamp(bt, 0, std::max(0, clip[3]));
    tp = std::max({tp, 0, clip[1]});
    l = std::max({l, 0, clip[0]});
    rt = std::clamp(rt, 0, std::max(0, clip[2]));
    srcRect[0] = l + s.srcOriginX, srcRect[1] = tp + s.srcOriginY;
    srcRect[2] = rt + s.srcOriginX, srcRect[3] = bt + s.srcOriginY;
    return 0;
  }
  int32_t t[4] = {srcRect[0] - s.srcOriginX, srcRect[1] - s.srcOriginY, srcRect[2] - s.srcOriginX,
                  srcRect[3] - s.srcOriginY};
  int32_t frame[4] = {0, 0, s.srcWidth, s.srcHeight};
  if (o & 4) RectFlipVertical(frame, t);
  if (o & 2) RectFlipHorizontal(frame, t);
  // After the transpose the first axis runs along source rows, so the steps have to change places
  // with it; the clip edges below do the same.
  if (o & 1) {
    RectTranspose(t);
    std::swap(stepX, stepY);
  }
  if (stepX == 0 || stepY == 0) return 2;
  const int64_t offX = bilinear ? 0x8000 - stepX / 2 : 0, offY = bilinear ? 0x8000 - stepY / 2 : 0;
  // Positions before the start map to 0 instead of a negative pixel.
  auto map = [](int64_t off, int64_t v, int64_t step) {
    const int64_t dividend = off + v * 65536;
    return static_cast<int32_t>(dividend < 0 ? 0 : dividend / step);
  };
  const int32_t clipBottom = (o & 1) ? clip[2] : clip[3], clipRight = (o & 1) ? clip[3] : clip[2];
  dstRect[1] = map(offY, t[1], stepY);
  // Maps the last pixel inside and adds 1, so at step 0x8000 an edge of 10 gives 19. An edge lying
  // on the clip is mapped itself, which reaches further.
  dstRect[3] = map(offY, t[3] == clipBottom ? t[3] : t[3] - 1, stepY) + 1;
  dstRect[0] = map(offX, t[0], stepX);
  dstRect[2] = map(offX, t[2] == clipRight ? t[2] : t[2] - 1, stepX) + 1;
  dstRect[0] += s.dstX, dstRect[2] += s.dstX;
  dstRect[1] += s.dstY, dstRect[3] += s.dstY;
  return 0;
}
