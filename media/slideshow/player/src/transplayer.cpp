// The transition slide player: each slide's picture converted once into
// the player's format, its motion computed, then frames drawn by the
// transition engine into the locked surface.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/blitter.h"
#include "media/frameroutines.h"
#include "media/imgcodec.h"
#include "media/imgsession.h"
#include "media/imgtype.h"
#include "media/pixelservices.h"
#include "media/slideshow.h"
#include "media/sys.h"
#include "media/sysfile.h"

namespace {

// Format of the engine pictures passed to Prepare, and the mask's format whenever the player is
// not working in RGB24.
constexpr uint32_t kYuv = kTransYuv420Alt;

// Rectangles scaled from the shown size to the picture's own.
void RectRescale(int32_t r[4], int32_t pw, int32_t ph, int32_t shownW, int32_t shownH) {
  // Nothing is done without a shown size or when both sizes agree. The products are 64-bit so that
  // large coordinates cannot overflow, and half the divisor is added for rounding: x = 100 in a
  // picture 1600 wide but shown 800 wide becomes 200.
  if (shownW <= 0 || shownH <= 0 || (pw == shownW && ph == shownH)) return;
  for (int i = 0; i < 4; i += 2) {
    r[i] = static_cast<int32_t>((static_cast<int64_t>(r[i]) * pw + shownW / 2) / shownW);
    r[i + 1] = static_cast<int32_t>((static_cast<int64_t>(r[i + 1]) * ph + shownH / 2) / shownH);
  }
}

// The surface in the shown picture's coordinates, or a window covering the
// surface with the picture enlarged when it does not cover it.
void Viewport(const int32_t S[4], const int32_t P[4], bool pan, int32_t V[4]) {
  // With the picture's corner as origin, the surface starts at minus the picture's position. This
  // is already the answer when the picture leaves no border on the left or top.
  V[0] = -P[0], V[1] = -P[1], V[2] = S[2] - P[0], V[3] = S[3] - P[1];
  if (P[0] <= 0 && P[1] <= 0) return;
  const int32_t shownW = P[2] - P[0], shownH = P[3] - P[1];
  const double w = static_cast<double>(S[2]) / shownW, z = static_cast<double>(S[3]) / shownH;
  // The larger scale makes the picture cover the surface. For 400x300 centred on 800x480 the
  // scales are 2.0 and 1.6; 2.0 wins and the window is 0,30,400,270, which has the surface's 5:3
  // shape and lies inside the picture.
  double scale = std::max(w, z);
  // A pan over a very small picture is enlarged at most twice, so the window may reach past its
  // edges. For 200x100 on 800x480 the scale drops from 4.8 to 2.0, and the window runs from -100
  // to 300 across.
  if (pan && (shownW < S[2] / 3 || shownH < S[3] / 3)) scale = std::min(scale, 2.0);
  const int32_t sw = static_cast<int32_t>(shownW * scale);
  const int32_t sh = static_cast<int32_t>(shownH * scale);
  const double inv = 1.0 / scale;
  V[0] = static_cast<int32_t>(((S[2] - sw - S[0]) / -2) * inv);
  V[2] = static_cast<int32_t>(S[2] * inv + V[0]);
  V[1] = static_cast<int32_t>(((S[3] - sh - S[1]) / -2) * inv);
  V[3] = static_cast<int32_t>(S[3] * inv + V[1]);
}

// A margin is 15 percent of the window on each side, so the rectangles inset by it cover about 70
// percent of each dimension. A 400x240 window gives 60 and 36.
void Margins(const int32_t V[4], int32_t* mx, int32_t* my) {
  const int32_t W = V[2] - V[0], H = V[3] - V[1];
  *mx = (W * 13 / 10 - W) / 2;
  *my = (H * 13 / 10 - H) / 2;
}

void Set(int32_t r[4], int32_t l, int32_t t, int32_t rr, int32_t b) {
  r[0] = l, r[1] = t, r[2] = rr, r[3] = b;
}

// The returned frame points into the caller's two arrays instead of owning copies, so they have to
// stay in scope for as long as the engine may read the frame.
TransitionFrame FrameOf(const ImageFrame* f, uint8_t* planes[3], int32_t pitches[3]) {
  for (int i = 0; i < 3; ++i) planes[i] = f->planes[i], pitches[i] = f->strides[i];
  return TransitionFrame{planes, f->width, std::abs(f->height), f->format, pitches};
}

}  // namespace

void SlideZoomRects(int32_t start[4], int32_t end[4], const int32_t S[4], const int32_t P[4],
                    int32_t t) {
  int32_t V[4];
  Viewport(S, P, false, V);
  int32_t mx = 0, my = 0;
  Margins(V, &mx, &my);
  std::copy(V, V + 4, start);
  const int32_t l = V[0], tp = V[1], r = V[2], b = V[3];
  // Each case takes two margins off the width and two off the height, so the nine end windows have
  // one size and differ only in where they sit. For the window 0,30,400,270, case 0 ends centred
  // at 60,66,340,234 and case 1 at the left edge with 0,66,280,234.
  switch (t % 9) {
    case 0: Set(end, l + mx, tp + my, r - mx, b - my); break;
    case 1: Set(end, l, tp + my, r - 2 * mx, b - my); break;
    case 2: Set(end, l + 2 * mx, tp + my, r, b - my); break;
    case 3: Set(end, l + mx, tp + 2 * my, r - mx, b); break;
    case 4: Set(end, l + mx, tp, r - mx, b - 2 * my); break;
    case 5: Set(end, l, tp, r - 2 * mx, b - 2 * my); break;
    case 6: Set(end, l + 2 * mx, tp, r, b - 2 * my); break;
    case 7: Set(end, l, tp + 2 * my, r - 2 * mx, b); break;
    default: Set(end, l + 2 * mx, tp + 2 * my, r, b); break;
  }
  // Values from 9 up use the same nine positions backwards, moving from the small window out to
  // the whole one: 10 is case 1 reversed.
  if (t >= 9)
    for (int i = 0; i < 4; ++i) std::swap(start[i], end[i]);
}

void SlidePanRects(int32_t start[4], int32_t end[4], const int32_t S[4], const int32_t P[4],
                   int32_t t) {
  int32_t V[4];
  Viewport(S, P, true, V);
  int32_t mx = 0, my = 0;
  Margins(V, &mx, &my);
  static const int32_t kDx[8] = {0, 0, 1, -1, 1, -1, 1, -1};
  static const int32_t kDy[8] = {1, -1, 0, 0, 1, -1, -1, 1};
  // The inset window starts one margin to one side of the centre and ends one margin to the other,
  // so it stays inside the viewport. With the window 0,30,400,270 and t = 2 it moves from
  // 120,66,400,234 to 0,66,280,234.
  const int32_t dx = kDx[t & 7] * mx, dy = kDy[t & 7] * my;
  const int32_t I[4] = {V[0] + mx, V[1] + my, V[2] - mx, V[3] - my};
  Set(start, I[0] + dx, I[1] + dy, I[2] + dx, I[3] + dy);
  Set(end, I[0] - dx, I[1] - dy, I[2] - dx, I[3] - dy);
}

// The rectangles are computed at the size the picture has when fitted to the surface, then scaled
// to its own pixels, because Prepare keeps pictures for effects 2 and 3 at full size. Effects
// other than 2 and 3 compute no rectangles of their own.
void SlideComputeMotion(int32_t pw, int32_t ph, int32_t sw, int32_t sh, int32_t effect,
                        int32_t param, TransitionMotion* m) {
  int32_t P[4] = {0, 0, pw, ph};
  const int32_t S[4] = {0, 0, sw, sh};
  RectFitCenter(S, P);
  if (effect == 2) SlideZoomRects(m->start, m->end, S, P, param);
  if (effect == 3) SlidePanRects(m->start, m->end, S, P, param);
  RectRescale(m->start, pw, ph, P[2] - P[0], P[3] - P[1]);
  RectRescale(m->end, pw, ph, P[2] - P[0], P[3] - P[1]);
}

CTransitionPlayer::CTransitionPlayer(int32_t fitRotate, int32_t rotation)
    : fitRotate_(fitRotate), rotation_(rotation) {}

CTransitionPlayer::~CTransitionPlayer() {
  // The engine goes before the pictures and the mask, whose planes RenderFrame has handed to it.
  if (engine_) TransitionDestroy(engine_);
  SlideFrameFree(mask_);
  SlideFrameFree(oldPicture_);
  SlideFrameFree(newPicture_);
}

int32_t CTransitionPlayer::Open(SlideSurface* surface, const WCHAR*, SysCompMgr* manager) {
  if (!surface || !manager) return kSysBadArg;
  surface_ = surface;
  manager_ = manager;
  // A second Open changes the surface and the manager but keeps the existing engine.
  if (engine_) return kSysOk;
  const TransitionParams params{};
  return TransitionCreate(&engine_, &params);
}

// Whole seconds are turned into frames with the current fps_. At 20 fps, 4000 ms and 1000 ms give
// 80 display frames, 56 short ones and 20 transition frames. The short count ends a moving slide
// at 70 percent of its motion, and the rest plays under the next slide.
int32_t CTransitionPlayer::SetTiming(int32_t displayMs, int32_t transitionMs) {
  displayFrames_ = fps_ * (displayMs / 1000);
  shortFrames_ = displayFrames_ * 700 / 1000;
  transitionFrames_ = fps_ * (transitionMs / 1000);
  return kSysOk;
}

// Recomputes both motions from the pictures already held. CSlidePlayer relies on this when a new
// surface has another size.
int32_t CTransitionPlayer::Reset() {
  if (!surface_) return kSysOk;
  if (oldPicture_)
    SlideComputeMotion(oldPicture_->width, std::abs(oldPicture_->height), surface_->width,
                       surface_->height, effectType_, static_cast<int32_t>(effectParam_),
                       &oldMotion_);
  if (newPicture_)
    SlideComputeMotion(newPicture_->width, std::abs(newPicture_->height), surface_->width,
                       surface_->height, effectType_, static_cast<int32_t>(effectParam_),
                       &newMotion_);
  return kSysOk;
}

// Leaves Prepare with nothing to carry over, so the next transition has no old picture.
void CTransitionPlayer::DropPicture() {
  SlideFrameFree(newPicture_);
  newPicture_ = nullptr;
}

// Quarter turns also swap the caller's sizes, so everything computed afterwards uses the picture
// as it will be shown. Other angles, including 0, leave the sizes alone and give code 0.
int32_t CTransitionPlayer::ChooseOrientation(int32_t* w, int32_t* h) const {
  int32_t code = 0;
  if (rotation_ == 90) std::swap(*w, *h), code = 3;
  if (rotation_ == 180) code = 6;
  if (rotation_ == 270) std::swap(*w, *h), code = 5;
  return code;
}

// The result belongs to the caller. The source format is a separate argument that is used instead
// of the picture's own field, and the target is always outputFormat_, so that member must be right
// before the call.
ImageFrame* CTransitionPlayer::ConvertPicture(const ImageFrame* picture, int32_t sw, int32_t sh,
                                              int32_t fit, int32_t mode, uint32_t srcFormat,
                                              int32_t turn) {
  int32_t w = picture->width, h = std::abs(picture->height);
  int32_t code = turn ? ChooseOrientation(&w, &h) : 0;
  // The shapes are compared after the fixed rotation, so the automatic turn is added to it. The
  // tables combine the two: a rotation of 90 gives code 3, and one more turn the same way gives 6.
  // Only entries 0, 3, 5 and 6 can be reached.
  if (mode != kFitNoTurn && (w > h) != (sw > sh)) {
    std::swap(w, h);
    static const int32_t kOneWay[8] = {3, 0, 0, 6, 0, 0, 5, 0};    // 0->3 3->6 6->5 5->0
    static const int32_t kOtherWay[8] = {5, 0, 0, 0, 0, 6, 3, 0};  // 0->5 3->0 6->3 5->6
    code = mode == kFitTurnOneWay ? kOneWay[code] : kOtherWay[code];
  }
  orientation_ = code;
  int32_t tw = w, th = h;
  if (fit) {
    // The smaller scale decides, so the picture fits entirely, and unlike the still player this
    // also enlarges: 400x300 on 800x480 becomes 640x480.
    const float sx = static_cast<float>(sw) / w, sy = static_cast<float>(sh) / h;
    if (sx > sy) {
      tw = static_cast<int32_t>(w * sy), th = sh;
    } else {
      tw = sw, th = static_cast<int32_t>(h * sx);
    }
    // Truncation can bring a very thin picture to 0 rows: 4000x1 on a width of 800 would be 0
    // high, so each side is kept at 1 or more.
    tw = std::max(tw, 1), th = std::max(th, 1);
  }
  ImageFrame* out = SlideFrameAlloc(outputFormat_, tw, th);
  if (!out) return nullptr;
  const BlitImageDesc dst{outputFormat_, tw, th, nullptr};
  const BlitImageDesc src{srcFormat, picture->width, picture->height, nullptr};
  BlitParams params{};
  params.sampling = 2;
  params.orientation = code;
  params.level = 256;
  Blitter* blit = nullptr;
  if (BlitterCreate(&dst, &src, &params, &blit) != kSysOk || !blit) {
    // If no blitter can be made, a zero-filled frame is returned instead of null, because Prepare
    // treats null as out of memory and the show would stop. A blit that fails while running does
    // return null.
    SysMemSet(out->planes[0], 0, static_cast<size_t>(FrameByteSize(out->format, tw, th)));
    return out;
  }
  const int32_t rect[4] = {0, 0, tw, th};
  const int32_t st =
      BlitterRun(blit, out->planes, rect, out->strides, picture->planes, picture->strides);
  BlitterDestroy(blit);
  if (st != kSysOk) {
    SlideFrameFree(out);
    return nullptr;
  }
  return out;
}

namespace {

// The decoder may deliver fewer rows than requested, so the loop goes on below the rows already
// filled. Count goes in as the rows still wanted and comes back as the rows delivered; 100 rows in
// bands of 16 take seven rounds. Only plane 0 is passed, which suits packed formats.
int32_t DecodeAll(ImgDecSession* s, ImageFrame* f) {
  int32_t done = 0;
  const int32_t rows = std::abs(f->height);
  while (done < rows) {
    uint8_t* planes[3] = {f->planes[0] + static_cast<size_t>(done) * f->strides[0], nullptr,
                          nullptr};
    int32_t first = 0, count = rows - done;
    const int32_t st = ImgDecDecodeFrame(s, planes, f->strides, &first, &count);
    if (st) return st;
    // A call that succeeds without delivering rows counts as a failure, otherwise the loop would
    // not end.
    if (count <= 0) return kImgReadFailed;
    done += count;
  }
  return kSysOk;
}

// Rounds up for positive values: 1601 by 8 gives 201, so a partly filled last column still counts.
int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

}  // namespace

// Decodes the file to RGB24, then fits it to the surface in the format the player works in.
// Failures after the file is opened run down to the shared cleanup at the end, and the caller gets
// null.
ImageFrame* CTransitionPlayer::LoadMaskPicture(const WCHAR* path) {
  if (!path || !surface_ || !manager_) return nullptr;
  SysFile* file = SysFileOpen(path, 1);
  if (!file) return nullptr;
  ImgDecSession* session = nullptr;
  ImageFrame* decoded = nullptr;
  ImageFrame* result = nullptr;
  int32_t size[2] = {0, 0};
  int32_t type = 0;
  if (ImgDetectType(file, &type, nullptr, nullptr, nullptr) == kSysOk &&
      ImgDecOpen(manager_, file, 0, &session) == kSysOk && session &&
      ImgDecGetProp(session, kImgPropSize, size, 8) == kSysOk && size[0] > 0 && size[1] > 0) {
    // JPEG: the first reduction that still reaches the surface on one
    // side; the others are asked for the surface's size.
    int32_t want[2] = {surface_->width, surface_->height};
    if (type == kImgTypeJpeg) {
      want[0] = size[0], want[1] = size[1];
      // Larger reductions are tried first. For 3200x2400 on 800x480, 8 gives 400x300, which
      // reaches neither side, and 4 gives 800x600, which is taken. If no step reaches the surface,
      // the full size stays.
      for (int32_t s : {8, 4, 2, 1}) {
        if (CeilDiv(size[0], s) >= surface_->width || CeilDiv(size[1], s) >= surface_->height) {
          want[0] = CeilDiv(size[0], s), want[1] = CeilDiv(size[1], s);
          break;
        }
      }
    }
    if (type == kImgTypeBmp) {
      const int32_t one = 1;
      ImgDecSetProp(session, kImgPropRowOrder, &one, 4);
    }
    const int32_t region[4] = {0, 0, size[0], size[1]};
    ImgDecSetProp(session, kImgPropRegion, region, 16);
    ImgDecSetProp(session, kImgPropOutputSize, want, 8);
    // The size is read back because the decoder need not grant the one asked for, and the buffer
    // must match what it will write. Without a usable answer the full picture size is assumed.
    int32_t granted[2] = {0, 0};
    if (ImgDecGetProp(session, kImgPropOutputSize, granted, 8) != kSysOk || granted[0] <= 0 ||
        granted[1] <= 0) {
      granted[0] = size[0], granted[1] = size[1];
    }
    const uint32_t id = PixFmtIdOfImageFormatCode(kTransRgb24);
    decoded = SlideFrameAlloc(kTransRgb24, granted[0], granted[1]);
    if (decoded && ImgDecSetProp(session, kImgPropOutFormat, &id, 4) == kSysOk &&
        DecodeAll(session, decoded) == kSysOk) {
      int32_t tw = 0, th = 0;
      FitSizeNoUpscale(decoded->width, decoded->height, &tw, &th, surface_->width,
                       surface_->height);
      const uint32_t fmt = outputFormat_ == kTransRgb24 ? kTransRgb24 : kYuv;
      result = SlideFrameAlloc(fmt, tw, th);
      const BlitImageDesc dst{fmt, tw, th, nullptr};
      const BlitImageDesc src{kTransRgb24, decoded->width, decoded->height, nullptr};
      BlitParams params{};
      params.sampling = 2;
      params.level = 256;
      Blitter* blit = nullptr;
      const int32_t rect[4] = {0, 0, tw, th};
      // The order of the tests matters: the blit runs only with a result frame and a blitter in
      // hand. The blitter is destroyed below whether or not the blit succeeded.
      if (!result || BlitterCreate(&dst, &src, &params, &blit) != kSysOk || !blit ||
          BlitterRun(blit, result->planes, rect, result->strides, decoded->planes,
                     decoded->strides) != kSysOk) {
        SlideFrameFree(result);
        result = nullptr;
      }
      if (blit) BlitterDestroy(blit);
    }
  }
  SlideFrameFree(decoded);
  // The session is closed before the file because it was opened on that file.
  if (session) ImgDecClose(session);
  SysFileClose(file);
  return result;
}

// Moves the previous new picture to the old side, then converts the requested one as the new
// picture. The request's picture is only read and stays with the caller.
int32_t CTransitionPlayer::Prepare(const TransitionRequest* request) {
  if (!request) return kSysBadArg;
  if (!surface_ || !engine_) return kSysNotAvailable;
  SlideFrameFree(oldPicture_);
  oldPicture_ = nullptr;
  if (newPicture_) {
    // nextFormat_ differs from outputFormat_ only after the timing in RenderFrame has chosen
    // another format. The switch is made here, between slides, so that both pictures, the mask and
    // the engine share one format.
    if (nextFormat_ == outputFormat_) {
      oldPicture_ = newPicture_;
    } else {
      // The picture was turned when it was converted: only its format
      // changes now.
      const uint32_t previous = outputFormat_;
      // The target format must change before ConvertPicture, which reads it, while the old value
      // is passed on as the source format.
      outputFormat_ = nextFormat_;
      oldPicture_ = ConvertPicture(newPicture_, newPicture_->width, std::abs(newPicture_->height),
                                   0, kFitNoTurn, previous, 0);
      SlideFrameFree(newPicture_);
    }
    newPicture_ = nullptr;
  }
  effectType_ = request->type;
  effectParam_ = request->param;
  frame_ = 0;
  SlideFrameFree(mask_);
  mask_ = nullptr;
  const ImageFrame* pic = request->picture;
  if (pic) {
    const int32_t sw = surface_->width, sh = surface_->height;
    switch (effectType_) {
      case 1:
        // For this effect the parameter carries the address of the mask's path instead of a
        // number.
        mask_ = LoadMaskPicture(reinterpret_cast<const WCHAR*>(effectParam_));
        if (!mask_) return kSlideMaskLoadFailed;
        // Effects 1 and 4 fit the picture to the surface, while 2 and 3 convert it at its own size
        // because their motion selects a window from it. The source format is fixed to kYuv
        // without looking at the picture's field, so callers must pass pictures in that format.
        newPicture_ = ConvertPicture(pic, sw, sh, 1, fitRotate_, kYuv);
        break;
      case 2:
      case 3:
        newPicture_ = ConvertPicture(pic, sw, sh, 0, fitRotate_, kYuv);
        // The outgoing picture continues its motion from where it had got to. This copy must come
        // before newMotion_ is recomputed below.
        oldMotion_ = newMotion_;
        break;
      case 4: newPicture_ = ConvertPicture(pic, sw, sh, 1, fitRotate_, kYuv); break;
      default: return TransitionSetWorkFormat(engine_, outputFormat_);
    }
    // No converted picture (out of memory): the slide cannot be drawn.
    if (!newPicture_) return kSysNoMemory;
    SlideComputeMotion(newPicture_->width, std::abs(newPicture_->height), sw, sh, effectType_,
                       static_cast<int32_t>(effectParam_), &newMotion_);
    newMotion_.elapsed = 0;
  }
  return TransitionSetWorkFormat(engine_, outputFormat_);
}

int32_t CTransitionPlayer::Step() {
  frame_ += 1;
  // Masks and fades last for the transition plus the display time, 20 + 80 = 100 frames, and the
  // 101st call returns -1. Moving slides end after the short count.
  const int32_t limit =
      (effectType_ == 1 || effectType_ == 4) ? transitionFrames_ + displayFrames_ : shortFrames_;
  if (frame_ > limit) return -1;
  RenderFrame();
  return 0;
}

void CTransitionPlayer::RenderFrame() {
  if (!surface_ || !engine_) return;
  // Progress is in thousandths of the display time, and without display frames it counts as
  // complete. For effects 1 and 4 it can pass 1000: frame 100 of 80 gives 1250, which is why the
  // fade limits it.
  const int32_t p = displayFrames_ < 1 ? 1000 : frame_ * 1000 / displayFrames_;
  TransitionMask mask{};
  TransitionFrame maskFrame{};
  uint8_t* maskPlanes[3];
  int32_t maskPitches[3];
  // This is the engine's effect number, not the slide's type: type 1 uses 1, types 2 and 3 share
  // 2, and the rest use the cross-fade, 3.
  int32_t effect = 3;
  if (effectType_ == 1) {
    if (mask_) maskFrame = FrameOf(mask_, maskPlanes, maskPitches);
    mask = TransitionMask{mask_ ? &maskFrame : nullptr, 1000, p};
    TransitionSetMask(engine_, &mask);
    effect = 1;
  } else if (effectType_ == 2 || effectType_ == 3) {
    oldMotion_.duration = 1000;
    // newMotion_.elapsed still holds the previous frame's progress here, so the old motion
    // advances by the difference and must be updated first. With 80 display frames an old motion
    // at 700 goes to 712, then 725, and reaches 1000 at frame 24.
    oldMotion_.elapsed = std::min(oldMotion_.elapsed + p - newMotion_.elapsed, 1000);
    newMotion_.duration = 1000;
    newMotion_.elapsed = p;
    TransitionSetMotion(engine_, &oldMotion_, &newMotion_);
    effect = 2;
  } else {
    const int32_t d = std::min(p, 1000);
    oldMotion_.elapsed = d, newMotion_.elapsed = 1000 - d;
    oldMotion_.duration = newMotion_.duration = 1000;
    TransitionSetMotion(engine_, &oldMotion_, &newMotion_);
  }
  uint8_t* oldPlanes[3];
  int32_t oldPitches[3];
  uint8_t* newPlanes[3];
  int32_t newPitches[3];
  TransitionFrame oldFrame{}, newFrame{};
  // Once its motion has reached 1000, the old picture is finished and is no longer passed to the
  // engine.
  const bool haveOld = oldPicture_ && oldMotion_.elapsed != 1000;
  if (haveOld) oldFrame = FrameOf(oldPicture_, oldPlanes, oldPitches);
  if (newPicture_) newFrame = FrameOf(newPicture_, newPlanes, newPitches);
  ImageFrame* buffer = nullptr;
  // Without a buffer this frame is skipped, but Step has already counted it, so the slide still
  // ends on time.
  if (surface_->lock(&buffer, surface_->width, surface_->height, surface_->user) != kSysOk ||
      !buffer)
    return;
  uint8_t* outPlanes[3] = {buffer->planes[0], buffer->planes[1], buffer->planes[2]};
  int32_t outPitches[3] = {buffer->strides[0], buffer->strides[1], buffer->strides[2]};
  if (buffer->height < 0) {
    // For a bottom-up buffer, output starts at the last row in memory and moves back with a
    // negative pitch, so the engine can write top-down. On 480 rows the start is 479 pitches
    // further on.
    outPlanes[0] += static_cast<ptrdiff_t>(outPitches[0]) * (surface_->height - 1);
    outPitches[0] = -outPitches[0];
  }
  const TransitionFrame out{outPlanes, surface_->width, surface_->height, surface_->format,
                            outPitches};
  TransitionSetSize(engine_, surface_->width, surface_->height);
  // The cross-fade blends two pictures: without an old one (the first
  // slide, or once the old picture has faded out) the new picture is
  // blended with itself, so it shows rather than nothing.
  const TransitionFrame* oldArg = oldFrame.planes ? &oldFrame : nullptr;
  const TransitionFrame* newArg = newFrame.planes ? &newFrame : nullptr;
  if (effect == 3 && !oldArg) oldArg = newArg;
  TransitionSetFrames(engine_, oldArg, newArg, &out);
  // The cost is measured once, on a frame that has an old picture to draw as well. At 20 fps the
  // limit is 75 ms: a slower step selects kYuv for later slides and a faster one RGB24. Prepare
  // applies the choice at the next slide.
  if (speedTest_ && haveOld) {
    const uint32_t before = SysGetTickCount();
    TransitionStep(engine_, effect);
    const uint32_t took = SysGetTickCount() - before;
    nextFormat_ = fps_ > 0 && took > static_cast<uint32_t>(1500 / fps_) ? kYuv : kTransRgb24;
    speedTest_ = 0;
  } else {
    TransitionStep(engine_, effect);
  }
  const int32_t full[4] = {0, 0, surface_->width, surface_->height};
  // The buffer is presented while it is still locked, and handed back only afterwards.
  surface_->present(buffer, full, surface_->user);
  surface_->unlock(buffer, surface_->user);
}
