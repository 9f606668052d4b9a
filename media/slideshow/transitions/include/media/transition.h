// The transition engine: single frames of a change from one slide to the
// next - a wipe through a grey mask picture (effect 1), pan-and-zoom moves
// that blend the old picture into the new (effect 2) and a cross-fade
// (effect 3). The caller hands over the pictures, the output surface and
// the progress each frame; the engine keeps no clock.
//
// Working formats: 0x16000777 (24-bit RGB, the renderers write the 24-bit
// or RGB565 output directly) or YUV 4:2:0 (0x50000811, 0x50001811): the
// renderers draw into the engine's working buffer and the output converter
// (a blit context, media/blitter.h) turns it into the output's format; a
// YUV output of the working format is drawn into directly.
//
// YUV destinations (the working buffer and a YUV output frame's own
// planes) have luma pitch P = width rounded up to 16 and chroma pitch
// P / 2, with (height rounded up to 16) rows; source pictures are read
// through their own pitches.
//
// Results: 0; 2 a missing or unusable argument; 3 an unsupported format or
// effect; 4 no memory (or a refusing acquire hook). Memory comes from
// SysMemAlloc with the C heap. One thread at a time per context; frames,
// motions, masks and pixels stay the caller's and must outlive the next
// set call.
#pragma once

#include <cstdint>

constexpr uint32_t kTransRgb24 = 0x16000777;   // blue, green, red bytes
constexpr uint32_t kTransRgb565 = 0x15000454;  // little-endian 5-6-5
constexpr uint32_t kTransYuv420 = 0x50000811;
constexpr uint32_t kTransYuv420Alt = 0x50001811;  // treated exactly as kTransYuv420
constexpr uint32_t kTransGrey = 0x64000000;
constexpr uint32_t kTransGreyAlt = 0x64001000;

// One picture or surface; the engine only reads it. A negative pitch is
// allowed for the output frame (its plane addresses the top row). A frame
// is present when the pointer and its planes are both non-null.
struct TransitionFrame {
  uint8_t* const* planes;  // up to three: RGB, or Y, U, V
  int32_t width;
  int32_t height;
  uint32_t format;
  const int32_t* pitches;  // bytes, one per plane
};

// One picture's movement for pan-and-zoom, rectangles in pixels of that
// picture (right < left or bottom < top mirrors that axis).
struct TransitionMotion {
  int32_t start[4];
  int32_t end[4];
  int32_t duration;
  int32_t elapsed;
};

// The mask wipe's input; a duration below 1 is raised to 1 in this record
// when a frame is drawn.
struct TransitionMask {
  const TransitionFrame* mask;
  int32_t duration;
  int32_t elapsed;
};

// The per-pixel YUV routines and the output converter, called through the
// engine's routine table.
using PanZoomScaleFn = int32_t (*)(const TransitionFrame* pic, const int32_t src[4],
                                   const int32_t dst[4], int32_t stepX, int32_t stepY,
                                   uint8_t* const dstPlanes[3], int32_t lumaPitch);
using PanZoomScaleBlendFn = int32_t (*)(const TransitionFrame* pic, const int32_t src[4],
                                        const int32_t dst[4], int32_t stepX, int32_t stepY,
                                        uint8_t* const dstPlanes[3], int32_t lumaPitch,
                                        int32_t weight);
using TransitionConvertFn = int32_t (*)(uint8_t* dst, uint8_t* const src[3], int32_t width,
                                        int32_t height, int32_t dstPitch, uint32_t srcFormat,
                                        uint32_t dstFormat);
using PanZoomDimFn = int32_t (*)(uint8_t* const planes[3], const int32_t oldRect[4],
                                 const int32_t newRect[4], int32_t lumaPitch, int32_t weight);
struct TransitionCtx;
using MaskWipeYuvFn = int32_t (*)(const TransitionFrame* oldFrame, const TransitionFrame* newFrame,
                                  const TransitionFrame* out, TransitionMask* mask,
                                  uint8_t* const dstPlanes[3], int32_t* columns);

// A slot: the routine the engine calls, and the claim an acquire hook may
// make (a buffer of its own and the byte count). A claimed routine is not
// copied into the hook's buffer - code copies are not portable here - the
// built-in keeps running; the claim is left for the release hook.
template <class Fn>
struct TransitionSlot {
  Fn routine;
  void* claim;
  uint32_t size;
};

struct TransitionRoutines {
  TransitionSlot<PanZoomScaleFn> scaleCopy;
  TransitionSlot<PanZoomScaleBlendFn> scaleBlend;
  TransitionSlot<TransitionConvertFn> convert;  // null routine: draw into the output frame
  TransitionSlot<PanZoomDimFn> dimOutside;
  TransitionSlot<MaskWipeYuvFn> maskWipe;
};

// Acquire: non-zero refuses the creation. Both get (table, 0).
using TransitionHook = int32_t (*)(TransitionRoutines* table, int32_t reserved);

struct TransitionParams {
  TransitionHook acquire;
  TransitionHook release;
  void* user;           // stored, never read
  uint32_t workFormat;  // 0 stands for kTransYuv420Alt
};

struct TransitionCtx {
  TransitionMask* mask;
  TransitionMotion* oldMotion;
  TransitionMotion* newMotion;
  const TransitionFrame* oldFrame;
  const TransitionFrame* newFrame;
  const TransitionFrame* outFrame;
  int32_t workWidth, workHeight;
  // Pan-and-zoom placement, owned by PanZoomRun.
  int32_t twoPictures;
  int32_t oldFixedW, newFixedW, oldClipW, newClipW;
  int32_t oldFixedH, newFixedH, oldClipH, newClipH;
  uint8_t* work[3];  // one allocation, owned through work[0]
  int32_t* columns;  // workWidth entries
  TransitionRoutines* routines;
  uint32_t workFormat;
  TransitionHook acquire;
  TransitionHook release;
  void* user;
};

int32_t TransitionCreate(TransitionCtx** out, const TransitionParams* params);
int32_t TransitionDestroy(TransitionCtx* ctx);
int32_t TransitionSetWorkFormat(TransitionCtx* ctx, uint32_t format);
// (Re)makes the working buffer, (W rounded up to 16) x (H rounded up to
// 16) x 3 / 2 bytes, and the column table; nothing when the size is the
// current one. A buffer that would not fit 32 bits gives 4, as does no
// memory; the context is then left with no buffer and a size of 0 x 0.
int32_t TransitionSetSize(TransitionCtx* ctx, int32_t width, int32_t height);
int32_t TransitionSetMask(TransitionCtx* ctx, TransitionMask* mask);
int32_t TransitionSetMotion(TransitionCtx* ctx, TransitionMotion* oldMotion,
                            TransitionMotion* newMotion);
int32_t TransitionSetFrames(TransitionCtx* ctx, const TransitionFrame* oldFrame,
                            const TransitionFrame* newFrame, const TransitionFrame* out);
// Effect 1, 2 or 3; the effect's result.
int32_t TransitionStep(TransitionCtx* ctx, int32_t effect);

// The output converter: a YUV 4:2:0 buffer laid out as the working buffer
// (pitches P, P / 2) into the destination plane. 0 always; nothing drawn
// when no blit context can be made.
int32_t TransitionConvertOut(uint8_t* dst, uint8_t* const src[3], int32_t width, int32_t height,
                             int32_t dstPitch, uint32_t srcFormat, uint32_t dstFormat);

// Fitting into a box, rounded to nearest, each side at least 1.
int32_t FitSizeKeepAspect(int32_t w, int32_t h, int32_t* outW, int32_t* outH, int32_t boxW,
                          int32_t boxH);
// Pictures that fit already keep their size.
int32_t FitSizeNoUpscale(int32_t w, int32_t h, int32_t* outW, int32_t* outH, int32_t boxW,
                         int32_t boxH);

// ---- mask wipe --------------------------------------------------------------
int32_t MaskWipeRun(TransitionCtx* ctx);
int32_t MaskWipeRgb24(TransitionCtx* ctx);
int32_t MaskWipeRgb24To565(TransitionCtx* ctx);
int32_t MaskWipeYuv420(const TransitionFrame* oldFrame, const TransitionFrame* newFrame,
                       const TransitionFrame* out, TransitionMask* mask,
                       uint8_t* const dstPlanes[3], int32_t* columns);
// The mask's byte offset of every output column (`bytesPerSample` 1 or 3),
// never past the mask row's last byte.
void MaskWipeColumns(int32_t* columns, int32_t outWidth, int32_t maskWidth, int32_t bytesPerSample);

// ---- cross-fade -------------------------------------------------------------
// The old picture's share for progress t in thousandths (clamped to 0..1000).
int32_t CrossFadeWeight(int32_t t);
int32_t CrossFadeRun(TransitionCtx* ctx);
int32_t CrossFadeDraw(const TransitionFrame* oldFrame, const TransitionFrame* newFrame,
                      const TransitionFrame* out, int32_t dx, int32_t dy, int32_t t);
int32_t CrossFadeRgb24(const TransitionFrame* oldFrame, const TransitionFrame* newFrame,
                       const TransitionFrame* out, int32_t weight);
int32_t CrossFadeRgb24To565(const TransitionFrame* oldFrame, const TransitionFrame* newFrame,
                            const TransitionFrame* out, int32_t weight);
int32_t CrossFadeYuv420(const TransitionFrame* oldFrame, const TransitionFrame* newFrame,
                        const TransitionFrame* out, uint8_t* const dstPlanes[3], int32_t dx,
                        int32_t dy, int32_t weight);

// ---- pan-and-zoom -----------------------------------------------------------
// Source rectangles are 17.15 fixed point; steps are source units per
// destination pixel.
struct PanZoomPoint {
  float x, y;
};
int32_t PanZoomRun(TransitionCtx* ctx);
void PanZoomRectAt(const TransitionMotion* motion, int32_t out[4]);
float PanZoomLerp(float a, float b, int32_t duration, int32_t elapsed);
PanZoomPoint PanZoomCentre(const int32_t rect[4]);
void PanZoomClipRect(const int32_t src[4], const int32_t boundsPx[4], int32_t out[4]);
// Steps and the destination part the clipped source covers, kept inside
// `dst`. A slot given and non-zero fixes that side's size; a slot given
// and zero receives it.
void PanZoomPlace(const int32_t src[4], const int32_t clipped[4], const int32_t dst[4],
                  int32_t* fixedW, int32_t* fixedH, int32_t* stepX, int32_t* stepY,
                  int32_t outRect[4]);
// The old picture's blend weight (0..256) from the two motions.
int32_t PanZoomWeight(const TransitionMotion* oldMotion, const TransitionMotion* newMotion);

int32_t PanZoomScaleYuv(const TransitionFrame* pic, const int32_t src[4], const int32_t dst[4],
                        int32_t stepX, int32_t stepY, uint8_t* const dstPlanes[3],
                        int32_t lumaPitch);
int32_t PanZoomScaleBlendYuv(const TransitionFrame* pic, const int32_t src[4], const int32_t dst[4],
                             int32_t stepX, int32_t stepY, uint8_t* const dstPlanes[3],
                             int32_t lumaPitch, int32_t weight);
int32_t PanZoomDimOutsideYuv(uint8_t* const planes[3], const int32_t oldRect[4],
                             const int32_t newRect[4], int32_t lumaPitch, int32_t weight);
int32_t PanZoomDrawOneYuv(TransitionCtx* ctx, const int32_t clipped[4], const int32_t dst[4],
                          int32_t stepX, int32_t stepY);
int32_t PanZoomDrawTwoYuv(TransitionCtx* ctx, const int32_t oldClipped[4],
                          const int32_t newClipped[4], const int32_t oldDst[4],
                          const int32_t newDst[4], const int32_t oldSteps[2],
                          const int32_t newSteps[2], int32_t weight);
int32_t PanZoomDrawRgb(const TransitionFrame* oldPic, const TransitionFrame* newPic,
                       const TransitionFrame* out, const int32_t oldSrc[4], const int32_t newSrc[4],
                       const int32_t dst[4], int32_t weight);
int32_t PanZoomScaleRgb(const TransitionFrame* pic, const TransitionFrame* out,
                        const int32_t src[4]);
int32_t PanZoomScaleRowsRgb(const TransitionFrame* pic, const TransitionFrame* out,
                            const int32_t src[4]);
int32_t PanZoomBlendRgb(const TransitionFrame* oldPic, const TransitionFrame* newPic,
                        const TransitionFrame* out, const int32_t oldSrc[4],
                        const int32_t newSrc[4], int32_t weight);
// One 8-bit channel at 17.15 position (x, y); `next` is the byte distance
// to the same channel of the next pixel. Positions are kept inside the
// picture (the last column and row repeat).
int32_t PanZoomBilinear(const uint8_t* base, int32_t pitch, int32_t next, int32_t width,
                        int32_t height, int32_t x, int32_t y);
