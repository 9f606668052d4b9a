// The display cache: geometry and zoom rules, the banded whole-level and
// visible-region decodes on the render timer, panning by copying the
// margin kept decoded around the view (or by scrolling the rendered pixels
// and decoding the exposed strips), fades, and the copy into the caller's
// window buffer.
#include "media/dispcache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media/frameroutines.h"
#include "media/imageoverlay.h"
#include "media/imgcodec.h"
#include "media/imgtype.h"
#include "media/pixfmt.h"
#include "media/thumbgen.h"

namespace {

// Each frame NewFrame makes in this code uses this format, and the scroll, kept-margin and blend
// code counts two bytes a pixel on the strength of it.
constexpr uint32_t kRgb565 = 0x15000454;
constexpr uint32_t kRenderPeriod = 3;
// Zoom is counted in thousandths, so 1000 shows one picture pixel per window pixel. StepTarget
// scans this table from both ends and needs it in ascending order.
constexpr int32_t kSteps[] = {125, 250, 500, 1000, 2000};

// Rectangles are left, top, right, bottom, with right and bottom exclusive; a zero width or height
// counts as empty.
bool Degenerate(const int32_t* r) { return r[2] <= r[0] || r[3] <= r[1]; }

bool Inside(const int32_t* inner, const int32_t* outer) {
  return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] &&
         inner[3] <= outer[3];
}

// Margins tried for the kept picture, widest first, and the share of the
// budget left to the strips and bands decoded meanwhile (in windows).
constexpr int32_t kMargins[] = {128, 64, 32};
// StartMargin passes over a margin that would leave less than this many window-sized frames of the
// budget.
constexpr int32_t kMarginHeadroom = 2;

// Each output word depends only on the same word of the inputs, so `out` may be `a` or `b`;
// BlitPart and Pan clip in place this way. An empty result becomes all zeros, which Degenerate
// still recognises later.
bool Intersect(int32_t* out, const int32_t* a, const int32_t* b) {
  out[0] = std::max(a[0], b[0]);
  out[1] = std::max(a[1], b[1]);
  out[2] = std::min(a[2], b[2]);
  out[3] = std::min(a[3], b[3]);
  if (Degenerate(out)) {
    std::fill(out, out + 4, 0);
    return false;
  }
  return true;
}

// The caller owns the frame and must release both the planes and the struct. Nothing is charged to
// the budget here: callers that count the frame call Reserve themselves, and FreeFrame gives those
// bytes back.
ImageFrame* NewFrame(uint32_t format, int32_t w, int32_t h) {
  auto* f = static_cast<ImageFrame*>(std::calloc(1, sizeof(ImageFrame)));
  if (!f) return nullptr;
  f->format = format;
  f->width = w;
  f->height = h;
  if (FrameAllocPlanes(f) != kSysOk) {
    std::free(f);
    return nullptr;
  }
  return f;
}

// A negative height marks a frame whose rows are stored bottom up, so sizes are taken from the
// absolute value.
int32_t AbsH(const ImageFrame* f) { return f->height < 0 ? -f->height : f->height; }

// The part of `src` placed over `placed` (window coordinates, may reach
// past everything) that lies inside `clip` and the destination, scaled in.
int32_t BlitPart(SysCompMgr* manager, const ImageFrame* src, ImageFrame* dst, const int32_t* placed,
                 const int32_t* clip) {
  // An empty `placed` is refused here because its width and height are the divisors below. A
  // picture that merely misses the destination or the clip is a success with nothing drawn.
  if (!src || !dst || Degenerate(placed)) return kSysBadArg;
  const int32_t bounds[4] = {0, 0, dst->width, AbsH(dst)};
  int32_t d[4];
  if (!Intersect(d, placed, bounds)) return kSysOk;
  if (clip && !Intersect(d, d, clip)) return kSysOk;
  // Source pixels per destination pixel. A source 400 wide placed at -100..700 gives 0.5; if
  // 0..600 of it is visible, the source columns are floor(100 * 0.5) = 50 to ceil(700 * 0.5) =
  // 350.
  const double kx = static_cast<double>(src->width) / (placed[2] - placed[0]);
  const double ky = static_cast<double>(AbsH(src)) / (placed[3] - placed[1]);
  int32_t s[4] = {static_cast<int32_t>(std::floor((d[0] - placed[0]) * kx)),
                  static_cast<int32_t>(std::floor((d[1] - placed[1]) * ky)),
                  static_cast<int32_t>(std::ceil((d[2] - placed[0]) * kx)),
                  static_cast<int32_t>(std::ceil((d[3] - placed[1]) * ky))};
  // Strong enlargement can map a narrow strip onto less than one source pixel, so at least one is
  // taken, without passing the source's edge.
  s[2] = std::min(std::max(s[2], s[0] + 1), src->width);
  s[3] = std::min(std::max(s[3], s[1] + 1), AbsH(src));
  if (Degenerate(s)) return kSysOk;
  // One to one in the same format: rows copied, no blit context to build.
  const int32_t bpp = FormatBitsPerPixel(src->format) / 8;
  // The row copy holds only for top-down frames, since it steps forward from plane 0 by the
  // stride; a negative height on either side goes to ImageBlitRect.
  if (s[2] - s[0] == d[2] - d[0] && s[3] - s[1] == d[3] - d[1] && src->format == dst->format &&
      bpp > 0 && src->height > 0 && dst->height > 0) {
    for (int32_t y = 0; y < d[3] - d[1]; ++y)
      std::memcpy(dst->planes[0] + static_cast<ptrdiff_t>(d[1] + y) * dst->strides[0] + d[0] * bpp,
                  src->planes[0] + static_cast<ptrdiff_t>(s[1] + y) * src->strides[0] + s[0] * bpp,
                  static_cast<size_t>(d[2] - d[0]) * bpp);
    return kSysOk;
  }
  return ImageBlitRect(manager, src, dst, s, d, 0, 0);
}

// A fade step's channel moves, (difference * percent) / 100 for every
// difference of a 6-bit channel (5-bit ones use the middle), looked up
// per pixel rather than divided.
struct Fade565 {
  // Differences run from -63 to 63, hence 127 entries with zero at index 63. The division
  // truncates towards zero: at 40 percent a difference of -63 moves a channel by -25.
  int32_t step[127];
  explicit Fade565(int32_t p) {
    for (int32_t d = -63; d <= 63; ++d) step[d + 63] = d * p / 100;
  }
  int32_t operator()(int32_t d) const { return step[d + 63]; }
};

// One pixel of a 565 buffer blended towards the source.
inline void Blend565(uint8_t* d, const uint8_t* s, const Fade565& f) {
  // Pixels go through memcpy because the byte pointers carry no alignment promise. With a
  // percentage of 0 to 100 each channel stays between its two inputs, so no sum spills into the
  // neighbouring bits when the pixel is packed again.
  uint16_t a, b;
  std::memcpy(&a, d, 2);
  std::memcpy(&b, s, 2);
  const int32_t r = (a >> 11) + f((b >> 11) - (a >> 11));
  const int32_t g = ((a >> 5) & 63) + f(((b >> 5) & 63) - ((a >> 5) & 63));
  const int32_t bl = (a & 31) + f((b & 31) - (a & 31));
  const uint16_t v = static_cast<uint16_t>((r << 11) | (g << 5) | bl);
  std::memcpy(d, &v, 2);
}

}  // namespace

CIV3DispCacheMan::CIV3DispCacheMan() = default;

CIV3DispCacheMan::~CIV3DispCacheMan() {
  // The timer goes first: no step may reach a half-destroyed cache.
  if (timer_) {
    SysTimerStop(timer_);
    SysTimerDestroy(timer_);
    timer_ = nullptr;
  }
  Close();
}

int32_t CIV3DispCacheMan::Init(SysCompMgr* manager, SysPool pool) {
  ready_ = true;
  manager_ = manager;
  pool_ = pool;
  // No generator registered leaves other picture types refused (3).
  factory_.Init(manager, pool);
  // A second Init keeps the timer already made, so a pending step does not lose its handle.
  if (!timer_ && SysTimerCreate(&timer_) != kSysOk) return kSysNoMemory;
  return kSysOk;
}

int32_t CIV3DispCacheMan::SetDisplay(const ViewDisplay* display, ImageFrame* composition) {
  if (!display) return kSysBadArg;
  // The kept margin was sized for the old window and copied from the old composition, so neither a
  // new size nor a new frame can use it. The composition is only pointed to: no path here frees
  // it.
  DropKept();
  display_ = *display;
  hasDisplay_ = true;
  composition_ = composition;
  winW_ = display->width;
  winH_ = display->height;
  return kSysOk;
}

int32_t CIV3DispCacheMan::SetEventCallback(ViewEventFn fn, void* user) {
  event_ = fn;
  eventUser_ = user;
  return kSysOk;
}

void CIV3DispCacheMan::Send(uint32_t event, int32_t parameter) {
  if (event_) event_(event, parameter, eventUser_);
}

// A budget of -1 means unlimited and is left untouched by every charge and refund. A refusal
// changes nothing, so the caller has nothing to undo but its own allocation.
bool CIV3DispCacheMan::Reserve(int64_t bytes) {
  if (budget == -1) return true;
  if (bytes > budget) return false;
  budget -= bytes;
  return true;
}

// Halves are rounded separately, but right and bottom are derived from left and top, so the size
// stays exact. A width of 1000 in a window of 800 gives -100..900.
void CIV3DispCacheMan::Centre(int32_t* r, int32_t w, int32_t h) const {
  r[0] = (winW_ >> 1) - (w >> 1);
  r[1] = (winH_ >> 1) - (h >> 1);
  r[2] = r[0] + w;
  r[3] = r[1] + h;
}

int32_t CIV3DispCacheMan::SetGeometry(int32_t width, int32_t height, int32_t angle, int32_t code,
                                      int32_t initial) {
  // Width and height are those of the picture as displayed, after any turn; the decode code swaps
  // them back to the stored orientation for codes 3 and 5.
  if (width <= 0 || height <= 0) return kSysBadArg;
  DropKept();
  prevCode_ = code_;
  code_ = code;
  angle_ = angle;
  picW_ = width;
  picH_ = height;
  int32_t fw = width, fh = height;
  double scale = 1.0;
  ImgFitInside(winW_, winH_, &fw, &fh, &scale);
  // A side squeezed to one pixel has been rounded too far to tell the ratio, so the zoom is taken
  // from the other side.
  if (fh == 1) scale = static_cast<double>(fw) / width;
  if (fw == 1) scale = static_cast<double>(fh) / height;
  levels_[1] = {fw, fh, static_cast<int32_t>(scale * 1000)};
  // Levels 5 down to 2 are the full, half, quarter and eighth sizes, rounded up so that no partial
  // pixel is lost: a width of 1001 gives 1001, 501, 251 and 126. Level 1, set above, is the
  // picture fitted into the window.
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t d = 1 << k;
    levels_[5 - k] = {std::max(1, (width + d - 1) / d), std::max(1, (height + d - 1) / d),
                      1000 >> k};
  }
  int32_t cw = width, ch = height;
  double cover = 1.0;
  ImgFitCover(winW_, winH_, &cw, &ch, &cover);
  // A picture smaller than the window both ways is not enlarged to fill it; its fill zoom is plain
  // 1000.
  fillZoom_ = (width <= winW_ && height <= winH_) ? 1000 : static_cast<int32_t>(cover * 1000);
  // Without `initial` the present placement, zoom and mode stay as they were, and only the levels
  // and the fill zoom follow the new size.
  if (initial) {
    Centre(rect_, fw, fh);
    zoom_ = fitZoom_ = levels_[1].zoom;
    mode_ = kZoomFit;
  }
  return kSysOk;
}

int32_t CIV3DispCacheMan::SetPreview(ImageFrame* frame) {
  if (!frame) return kSysBadArg;
  // An owned overview is freed here, while a borrowed one is only forgotten. The new frame is
  // borrowed too, so it must stay alive until it is replaced or the cache is closed.
  FreeFrame(&overview_, overviewOwned_);
  overview_ = frame;
  overviewOwned_ = false;
  overviewLevel_ = 1;
  return kSysOk;
}

int32_t CIV3DispCacheMan::Open(ImageFrame* composition, SysFile* stream,
                               const DispCacheLoader* loader, int32_t index, int32_t mode) {
  DropKept();
  if (!other_) {
    // Larger pictures get a smaller preview level. 4000 x 3000 is 12,000,000 pixels and takes
    // level 2, an eighth each way: 2 * (12,000,000 / 64) = 375,000 bytes. 2000 x 1500 takes level
    // 3, a quarter each way, and comes to the same 375,000.
    const int64_t p = static_cast<int64_t>(picW_) * picH_;
    int64_t need;
    if (p > 9000000) {
      bandRows_ = 8, previewLevel_ = 2, need = 2 * (p / 64);
    } else if (p <= 5120000) {
      bandRows_ = 32, previewLevel_ = 3, need = 2 * (p / 16);
    } else {
      bandRows_ = 16, previewLevel_ = 2, need = 2 * (p / 64);
    }
    // This only tests that the preview would fit. The bytes are charged later, when PrepareWhole
    // allocates the frame.
    if (budget != -1 && need > budget) {
      // The stream was handed over: closed on this path too.
      if (stream) SysFileClose(stream);
      return kSysNoMemory;
    }
  }
  requested_ = mode;
  index_ = index;
  composition_ = composition;
  loader_ = loader ? *loader : DispCacheLoader{};
  running_ = false;
  if (loader_.getPicture) {
    // The loader keeps ownership of its picture: it is handed back through releasePicture, in
    // Close or when BlitLevel puts a decoded frame in its place.
    if (ImageFrame* f = loader_.getPicture(index, loader_.user)) {
      FreeFrame(&overview_, overviewOwned_);
      overview_ = f;
      overviewOwned_ = false;
      overviewLevel_ = 1;
    }
  }
  FreeFrame(&snapshot_);
  if (!stream) return kSysOk;
  const int64_t size = SysFileGetSize(stream);
  if (size > 0 && size < INT32_MAX && Reserve(size)) {
    // Repeated region decodes then never read the card again.
    SysFile* copy = SysMemFileOpen(nullptr, static_cast<int32_t>(std::min<int64_t>(size, 16383)));
    if (copy) {
      SysFileSeek(stream, 0, 0);
      // The memory copy replaces the stream only when every byte arrived. After a short copy the
      // original is rewound and used instead, and the reserved bytes are returned.
      if (SysFileCopyData(stream, copy, static_cast<int32_t>(size)) == size) {
        SysFileSeek(copy, 0, 0);
        SysFileClose(stream);
        stream = copy;
        streamBytes_ = size;
      } else {
        SysFileClose(copy);
        SysFileSeek(stream, 0, 0);
        if (budget != -1) budget += size;
      }
    }
  }
  // From here the cache owns the stream and Close closes it, also when the decoder refuses to open
  // below.
  stream_ = stream;
  fileType_ = kImgTypeJpeg;
  if (int32_t st = ImgDecOpen(manager_, stream_, kClassJpegDecoder, &session_)) {
    session_ = nullptr;
    return st;
  }
  // Bands are decoded straight into the cache's own frames, so the decoder must put out their
  // pixel format.
  const uint32_t id = PixFmtCodeToId(kRgb565);
  return ImgDecSetProp(session_, kImgPropOutFormat, &id, 4);
}

int32_t CIV3DispCacheMan::OpenWhole(SysFile* stream, int32_t fileType, int32_t code) {
  if (!stream) return kSysBadArg;
  DropKept();
  // The factory's current generator is given up before another is looked for, so one from an
  // earlier picture cannot be stepped for this one.
  ReleaseGenerator();
  int64_t reserved = 0;
#if !TREK_NAV_IMAGE_BUILD
  // The navigation build's display buffer takes nothing from the budget.
  if (budget != -1) {
    // Three bytes for each displayed pixel: 1000 x 800 takes 2,400,000. The 64-bit constant comes
    // first so the product cannot overflow 32 bits.
    reserved = 3LL * picW_ * picH_;
    if (reserved > budget) return kSysNoMemory;
    budget -= reserved;
  }
#endif
  // Failures after the charge leave through here, so that the generator and the reserved bytes are
  // given back together.
  auto refuse = [&](int32_t st) {
    ReleaseGenerator();
    if (budget != -1) budget += reserved;
    return st;
  };
  void* g = factory_.Find(nullptr, fileType);
  if (!g) return refuse(kSysCompFail);
  generator_ = g;
  fileType_ = fileType;
  // The generator closes its source: it gets a copy, the caller keeps the
  // stream.
  SysFileSeek(stream, 0, 0);
  const int64_t size = SysFileGetSize(stream);
  SysFile* copy = size > 0 && size < INT32_MAX ? SysMemFileOpen(nullptr, 16384) : nullptr;
  // An empty or unreadable size is reported as a component failure; a size too big for the 32-bit
  // copy, or a failed allocation, as lack of memory.
  if (!copy) return refuse(size > 0 ? kSysNoMemory : kSysCompFail);
  if (SysFileCopyData(stream, copy, static_cast<int32_t>(size)) != size) {
    SysFileClose(copy);
    return refuse(kSysNoMemory);
  }
  // Both ends of the copy are rewound: the caller gets its stream back at the start, and the
  // generator reads its source from the first byte.
  SysFileSeek(stream, 0, 0);
  SysFileSeek(copy, 0, 0);
  // Codes 3 and 5 exchange width and height, so the generator is asked for the stored size rather
  // than the displayed one.
  const bool swap = code == 3 || code == 5;
  const uint32_t f = display_.format;
  const bool windowFormat =
      f == 0x16000777 || f == 0x16001777 || f == 0x15000454 || f == 0x15001454;
  const TGRequest request{
      nullptr, copy, windowFormat ? f : kRgb565, swap ? picH_ : picW_, swap ? picW_ : picH_,
      1,       alpha};
  const TGOptions options{16, 0, 0, 0};
  typedef int32_t (*BeginFn)(void*, const TGRequest*, const TGOptions*);
  if (int32_t st = SysCompEntry<BeginFn>(generator_, 4)(generator_, &request, &options))
    return refuse(st);
  FreeFrame(&whole_);
  // Set only once the generator has started. From then on NeededLevel answers level 5 and
  // DecodeBand runs GeneratorStep instead of the region decoder.
  other_ = true;
  previewLevel_ = 5;
  return kSysOk;
}

void CIV3DispCacheMan::ReleaseGenerator() {
  if (generator_) factory_.ReleaseCurrent();
  generator_ = nullptr;
}

// One step of the picture's generator; when it is done its frame becomes
// the picture decoded whole, in the cache's RGB565 (a frame with alpha is
// laid over white).
int32_t CIV3DispCacheMan::GeneratorStep() {
  // A zero from the generator's step means more work is left and the render timer should call
  // again; kTGDone means the result can be fetched; anything else ends the render as a failure.
  if (whole_) return kSysOk;
  if (!generator_) return kSysCompFail;
  typedef int32_t (*StepFn)(void*);
  typedef int32_t (*ResultFn)(void*, TGResult*);
  const int32_t st = SysCompEntry<StepFn>(generator_, 5)(generator_);
  if (st == 0) return kSysOk;
  if (st != kTGDone) return st;
  TGResult r{};
  const int32_t got = SysCompEntry<ResultFn>(generator_, 6)(generator_, &r);
  // Only a frame can be shown. A result delivered as a stream is closed here and the step then
  // fails.
  ImageFrame* made = got == kSysOk && !r.isStream ? static_cast<ImageFrame*>(r.result) : nullptr;
  if (got == kSysOk && r.isStream) SysFileClose(static_cast<SysFile*>(r.result));
  ReleaseGenerator();
  if (!made) return kSysCompFail;
  generatedFormat_ = made->format;
  // The generator's frame is its own allocation: the cache keeps a copy.
  ImageFrame* f = NewFrame(kRgb565, made->width, AbsH(made));
  int32_t cst = f ? kSysOk : kSysNoMemory;
  if (f && (made->format == 0x37000777 || made->format == 0x37001777)) {
    // The white ground must be laid before compositing, as the alpha blend reads what is already
    // in the destination.
    std::memset(f->planes[0], 0xFF, static_cast<size_t>(f->strides[0]) * f->height);
    cst = AlphaComposite(made, f, nullptr,
                         AlphaSenseFor(made, fileType_ == kImgTypePng || fileType_ == kImgTypeGif));
  } else if (f) {
    cst = FrameConvert(f, made, 0);
  }
  FrameDestroy(made);
  if (cst != kSysOk) {
    if (f) FrameFreePlanes(f), std::free(f);
    return cst;
  }
  whole_ = f;
  // The generated picture stands in as the full-size level, and lastBand_ tells RenderStep that it
  // can be drawn in this same step.
  levelFrame_ = whole_;
  levelFrameLevel_ = 5;
  lastBand_ = true;
  return kSysOk;
}

// The refund is worked out again from the frame's format and size, so those fields must not change
// between Reserve and this call. With `owned` false the frame and the budget stay untouched and
// only the pointer is cleared.
void CIV3DispCacheMan::FreeFrame(ImageFrame** frame, bool owned) {
  if (!*frame) return;
  if (owned) {
#if TREK_NAV_IMAGE_BUILD
    const bool counted = frame != &whole_;  // the whole picture took no budget
#else
    const bool counted = true;
#endif
    if (counted && budget != -1)
      budget += FrameByteSize((*frame)->format, (*frame)->width, AbsH(*frame));
    FrameFreePlanes(*frame);
    std::free(*frame);
  }
  *frame = nullptr;
}

// Several pointers can name one frame: with code 0 turned_ is levelFrame_, and BlitLevel may have
// made it the overview as well. turned_ is therefore compared before levelFrame_ is freed, and
// frames still serving as overview_ or whole_ survive for the next zoom.
void CIV3DispCacheMan::DropDecode() {
  DropKept();
  if (turned_ && turned_ != levelFrame_ && turned_ != overview_ && turned_ != whole_)
    FreeFrame(&turned_);
  turned_ = nullptr;
  if (levelFrame_ && levelFrame_ != overview_ && levelFrame_ != whole_) FreeFrame(&levelFrame_);
  levelFrame_ = nullptr;
  levelFrameLevel_ = 0;
  lastBand_ = false;
}

int32_t CIV3DispCacheMan::Close() {
  // The timer is stopped before anything is released, because a step firing in between would use
  // the frames and the session.
  if (timer_) SysTimerStop(timer_);
  step_ = Step::None;
  DropKept();
  // A borrowed overview goes back to the loader, so this must run before the loader's hooks are
  // cleared.
  if (loader_.releasePicture && overview_ && !overviewOwned_)
    loader_.releasePicture(index_, loader_.user);
  loader_ = {};
  ReleaseGenerator();
  other_ = false;
  if (session_) ImgDecClose(session_);
  session_ = nullptr;
  if (stream_) SysFileClose(stream_);
  stream_ = nullptr;
  // The memory copy's bytes go back with it.
  if (budget != -1) budget += streamBytes_;
  streamBytes_ = 0;
  // The frames may stand for one another (a level frame kept as the
  // overview, a picture decoded whole used as its level): each is freed once.
  ImageFrame* owned[5] = {overviewOwned_ ? overview_ : nullptr, levelFrame_, turned_, whole_,
                          snapshot_};
  // The members are cleared first and the frames freed from the local list, where a pointer
  // already seen at a lower index is skipped.
  overview_ = levelFrame_ = turned_ = whole_ = snapshot_ = nullptr;
  for (int32_t i = 0; i < 5; ++i) {
    if (!owned[i] || std::find(owned, owned + i, owned[i]) != owned + i) continue;
    ImageFrame* f = owned[i];
    FreeFrame(&f);
  }
  levelFrameLevel_ = 0;
  lastBand_ = false;
  overviewOwned_ = false;
  overviewLevel_ = 0;
  levels_[1] = {};
  requested_ = mode_ = kZoomFit;
  ready_ = true;
  running_ = refinePending_ = false;
  return kSysOk;
}

// ---- zoom --------------------------------------------------------------------------

int32_t CIV3DispCacheMan::MinZoom() const {
  // The lower limit is either a zoom in thousandths or one of two marker values that follow the
  // current fit or fill zoom.
  if (minZoom == kZoomFit) return fitZoom_;
  if (minZoom == kZoomFill) return fillZoom_;
  return minZoom;
}

int32_t CIV3DispCacheMan::CanZoom(int32_t in) const {
  return in ? (zoom_ < maxZoom) : (MinZoom() < zoom_);
}

int32_t CIV3DispCacheMan::StepTarget(int32_t in, int32_t* target) const {
  // The fit zoom acts as an extra step between the fixed ones. At zoom 250 with a fit of 400,
  // stepping in reaches 400 rather than 500, and the next step goes on to 500. Zero means no step
  // is left; the zoom limits are not tested here.
  const int32_t fit = levels_[1].zoom;
  if (in) {
    for (int32_t v : kSteps) {
      if (v > zoom_) {
        *target = (fit > zoom_ && fit < v) ? fit : v;
        return 1;
      }
    }
    return 0;
  }
  for (int32_t i = 4; i >= 0; --i) {
    const int32_t v = kSteps[i];
    if (v < zoom_) {
      *target = (fit > v && fit < zoom_) ? fit : v;
      return 1;
    }
  }
  // Below the smallest fixed step the fit zoom can still be lower, as for a very large picture:
  // from 125 with a fit of 80 the last step out is 80.
  if (zoom_ > fit) {
    *target = fit;
    return 1;
  }
  return 0;
}

bool CIV3DispCacheMan::Limit(int32_t* dx, int32_t* dy, const int32_t* r) const {
  // A move may bring a picture edge up to the window's edge but not past it. With a window 800
  // wide and the picture at -100..900, a dx of -150 becomes -100 and one of 150 becomes 100. Along
  // an axis where the picture fits the window the move becomes 0, and false means nothing is left
  // on either axis.
  if (*dx < 0)
    *dx = r[2] > winW_ ? std::max(*dx, winW_ - r[2]) : 0;
  else if (*dx > 0)
    *dx = r[0] < 0 ? std::min(*dx, -r[0]) : 0;
  if (*dy < 0)
    *dy = r[3] > winH_ ? std::max(*dy, winH_ - r[3]) : 0;
  else if (*dy > 0)
    *dy = r[1] < 0 ? std::min(*dy, -r[1]) : 0;
  return *dx != 0 || *dy != 0;
}

int32_t CIV3DispCacheMan::NeededLevel(int32_t w, int32_t h, bool* forced) {
  *forced = false;
  if (other_) {
    previewLevel_ = 5;
    *forced = true;
    return 5;
  }
  // A level serves only if it is at least as large as the wanted size both ways, so that it is
  // reduced and not enlarged. The two small levels are considered only when they are the preview
  // level.
  auto covers = [&](int32_t l) { return levels_[l].width >= w && levels_[l].height >= h; };
  int32_t level = 5;
  if (covers(2) && previewLevel_ == 2)
    level = 2;
  else if (covers(3) && previewLevel_ == 3)
    level = 3;
  else if (covers(4))
    level = 4;
  // At or below the preview's or the fit zoom the level is decoded whole. For 4000 x 3000 with
  // preview level 2 and a fit of 160, zoom 160 needs 640 x 480, which level 2 (500 x 375) does not
  // cover, so level 4 is decoded whole and becomes the preview level. At zoom 200 it is level 4
  // too, but unforced, and SetZoom decodes only the visible region.
  if (level >= 4 && (zoom_ <= levels_[previewLevel_].zoom || zoom_ <= levels_[1].zoom)) {
    *forced = true;
    previewLevel_ = level;
  }
  // A picture shown 15 pixels or fewer on a side is taken from the full-size level.
  if ((w <= 15 || h <= 15) && level != 5) {
    level = 5;
    previewLevel_ = 5;
    *forced = true;
  }
  // Region decodes are made in stored orientation only; turned pictures
  // decode their level whole.
  if (code_ != 0) *forced = true;
  return level;
}

int32_t CIV3DispCacheMan::SetZoom(int32_t mode, int32_t value, const int32_t* anchor) {
  // The size for the new zoom is found first, then the placement, then the way to decode it; the
  // pixels come from RenderStep on the timer. Until geometry has been set there is nothing to
  // zoom.
  if (picW_ <= 0 || picH_ <= 0) return kSysNotAvailable;
  int32_t target = zoom_, w = 0, h = 0;
  const bool jpeg = !other_;
  auto sized = [&](int32_t z) {
    if (jpeg) {
      // The product is made in 64 bits, and neither side falls below one pixel.
      w = std::max<int32_t>(1, static_cast<int32_t>(picW_ * static_cast<int64_t>(z) / 1000));
      h = std::max<int32_t>(1, static_cast<int32_t>(picH_ * static_cast<int64_t>(z) / 1000));
    } else {
      w = picW_, h = picH_;
      SizeScale(&w, &h, z / 1000.0);
    }
  };
  switch (mode) {
    case kZoomModeActual:
      target = 1000;
      sized(target);
      break;
    case kZoomModeValue:
      target = value;
      sized(target);
      break;
    case kZoomModeStepIn:
    case kZoomModeStepOut:
      if (StepTarget(mode == kZoomModeStepIn, &target)) {
        // The stored fit size is used because the zoom is truncated to thousandths: a width of
        // 3000 fitted to 800 has zoom 266, and going back from that gives 798, two columns short.
        if (target == levels_[1].zoom)
          w = levels_[1].width, h = levels_[1].height;
        else
          w = static_cast<int32_t>(static_cast<int64_t>(target) * picW_ / 1000),
          h = static_cast<int32_t>(static_cast<int64_t>(target) * picH_ / 1000);
        w = std::max(1, w), h = std::max(1, h);
      } else {
        w = rect_[2] - rect_[0], h = rect_[3] - rect_[1];
      }
      break;
    case kZoomFit: {
      w = picW_, h = picH_;
      double s = 1.0;
      ImgFitInside(winW_, winH_, &w, &h, &s);
      if (h == 1) s = static_cast<double>(w) / picW_;
      if (w == 1) s = static_cast<double>(h) / picH_;
      target = fitZoom_ = static_cast<int32_t>(s * 1000);
      // Close clears level 1, so the first fit after it fills the entry again when SetGeometry has
      // not done so.
      if (levels_[1].zoom == 0) levels_[1] = {w, h, target};
      break;
    }
    case kZoomFill: {
      w = picW_, h = picH_;
      double s = 1.0;
      ImgFitCover(winW_, winH_, &w, &h, &s);
      target = fillZoom_ =
          (picW_ <= winW_ && picH_ <= winH_) ? 1000 : static_cast<int32_t>(s * 1000);
      if (target == 1000) w = picW_, h = picH_;
      break;
    }
    default: return kSysCompFail;
  }
  // An unchanged zoom has nothing to render unless Rezoom or the end of a continuous zoom asked
  // for it through forced_.
  if (target == zoom_ && !forced_) return kSysOk;
  zoomIn_ = target > zoom_;
  zoomBefore_ = zoom_;
  FreeFrame(&snapshot_);
  if (!ready_) return kSysOk;  // a fade-in runs: only the direction is kept
  // A pending step would go on with the frames dropped below, so the timer is stopped first.
  if (timer_) SysTimerStop(timer_);
  step_ = Step::None;
  running_ = false;
  DropDecode();
  mode_ = target == fitZoom_ ? kZoomFit : target == fillZoom_ ? kZoomFill : 0;
  int32_t r[4];
  Centre(r, w, h);
  anchorX_ = anchorY_ = 0;
#if TREK_NAV_IMAGE_BUILD
  (void)anchor;  // the navigation build zooms about the view's centre only
#else
  if (anchor) anchorX_ = winW_ / 2.0 - anchor[0], anchorY_ = winH_ / 2.0 - anchor[1];
#endif
  // How much the picture grows; distances from the window's centre are multiplied by it to keep
  // the same spot in view.
  const double ratio = zoom_ > 0 ? static_cast<double>(target) / zoom_ : 1.0;
  const bool had = !Degenerate(rect_) && !forced_;
  if (had) {
    // Keeps the picture point at the window's centre in place. In a window 800 wide, a picture at
    // 0..1000 is centred 100 to the right; doubling makes that 200, so the centred new place
    // -600..1400 moves to -400..1600. Limit then holds the picture to the window.
    const double pcx = (rect_[0] + rect_[2]) / 2.0, pcy = (rect_[1] + rect_[3]) / 2.0;
    const double ncx = (r[0] + r[2]) / 2.0, ncy = (r[1] + r[3]) / 2.0;
    int32_t dx = static_cast<int32_t>((pcx - winW_ / 2.0) * ratio - (ncx - winW_ / 2.0));
    int32_t dy = static_cast<int32_t>((pcy - winH_ / 2.0) * ratio - (ncy - winH_ / 2.0));
    if (Limit(&dx, &dy, r)) r[0] += dx, r[2] += dx, r[1] += dy, r[3] += dy;
  }
  if (anchorX_ != 0 || anchorY_ != 0) {
    // Shifts the picture so the point under the anchor stays there. In a window 800 wide an anchor
    // at 300 gives anchorX_ 100; at ratio 2 the point would drift from 300 to 200, and the shift
    // of 200 - 100 = 100 brings it back.
    int32_t dx = static_cast<int32_t>(anchorX_ * ratio - std::trunc(anchorX_));
    int32_t dy = static_cast<int32_t>(anchorY_ * ratio - std::trunc(anchorY_));
    if (Limit(&dx, &dy, r)) r[0] += dx, r[2] += dx, r[1] += dy, r[3] += dy;
  }
  // The animation runs between these two rectangles. Empty ones, used when there is no earlier
  // placement or the render is forced, make RenderStep skip it.
  if (had)
    std::copy(rect_, rect_ + 4, from_), std::copy(r, r + 4, to_);
  else
    std::fill(from_, from_ + 4, 0), std::fill(to_, to_ + 4, 0);
  // Together with zoomBefore_ this is what EndRender restores when the render fails.
  std::copy(rect_, rect_ + 4, prevRect_);
  std::copy(r, r + 4, rect_);
  // The new zoom must be stored before NeededLevel is called, since that compares zoom_ with the
  // levels.
  zoom_ = target;
  requested_ = mode;
  bool force = false;
  const int32_t level = NeededLevel(w, h, &force);
  int32_t st;
  if (force || previewLevel_ >= level) {
    st = PrepareWhole(force ? level : std::max(level, previewLevel_));
  } else {
    wholeLevel_ = false;
    const int32_t win[4] = {0, 0, winW_, winH_};
    int32_t v[4];
    Intersect(v, rect_, win);
    // visible_ is kept relative to the picture's own corner; `i & 1` picks left for the x words
    // and top for the y words.
    for (int32_t i = 0; i < 4; ++i) visible_[i] = v[i] - rect_[i & 1];
    int32_t band = visible_[3] - visible_[1];
    if (animate && overview_) {
      // With an animation the view is decoded in short bands so that a moving frame can be drawn
      // after each. For 480 rows n is 48, which gives 10 rows, rounded up to 16, so 30 steps.
      // Without one the whole visible height is a single band.
      const int32_t n = std::max(1, band / 10);
      band = std::min(band, ((band + n - 1) / n + 15) / 16 * 16);
    }
    bandStep_ = std::max(1, band);
    bandTop_ = visible_[1];
    firstBand_ = true;
    lastBand_ = Degenerate(visible_);
    st = session_ ? kSysOk : kSysCompFail;
  }
  if (st != kSysOk) {
    ready_ = true;
    return kSysCompFail;
  }
  Send(kViewEventRendering, 1);
  // A forced render takes its first step inside this call. Arming comes first because that step
  // may already finish, and EndRender can then leave a margin step armed which a later Arm would
  // replace.
  if (forced_) {
    forced_ = false;
    Arm(Step::Render);
    RenderStep();
  } else {
    Arm(Step::Render);
  }
  return kSysOk;
}

int32_t CIV3DispCacheMan::Rezoom() {
  // Forces a render at the present mode or zoom. forced_ gets it past the unchanged-zoom test and
  // places the picture centred, without animation; setting ready_ keeps a running fade from
  // turning the request away.
  forced_ = true;
  ready_ = true;
  return mode_ == kZoomFit ? SetZoom(kZoomFit, 0, nullptr)
                           : SetZoom(kZoomModeValue, zoom_, nullptr);
}

// ---- decoding -------------------------------------------------------------------------

int32_t CIV3DispCacheMan::PrepareWhole(int32_t level) {
  // Sets up the decode of one whole level; the bands themselves are read by DecodeBand, one for
  // each timer step.
  wholeLevel_ = true;
  targetLevel_ = level;
  if (other_) {
    // The generator's picture, or its steps still to run.
    levelFrame_ = whole_;
    levelFrameLevel_ = whole_ ? 5 : 0;
    lastBand_ = whole_ != nullptr;
    return whole_ || generator_ ? kSysOk : kSysCompFail;
  }
  // An overview at this level serves at once.
  if (overview_ && overviewOwned_ && overviewLevel_ == level) {
    // The overview is stored already turned, so it stands for the level and for the turned frame
    // at once, and no band is left to decode.
    levelFrame_ = overview_;
    levelFrameLevel_ = level;
    turned_ = overview_;
    lastBand_ = true;
    return kSysOk;
  }
  if (!session_) return kSysCompFail;
  // The level is decoded in stored orientation and turned afterwards in BlitLevel, so its width
  // and height are exchanged here for codes 3 and 5.
  const bool swap = code_ == 3 || code_ == 5;
  const int32_t w = swap ? levels_[level].height : levels_[level].width;
  const int32_t h = swap ? levels_[level].width : levels_[level].height;
  levelFrame_ = NewFrame(kRgb565, w, h);
  if (!levelFrame_ || !Reserve(FrameByteSize(kRgb565, w, h))) {
    // Freed directly and not through FreeFrame, which would refund bytes that were never charged.
    if (levelFrame_) FrameFreePlanes(levelFrame_), std::free(levelFrame_), levelFrame_ = nullptr;
    Send(kViewEventOutOfMemory, kSysNoMemory);
    return kSysNoMemory;
  }
  levelFrameLevel_ = level;
  // Bands are counted in source rows and are a multiple of the reduction, so each starts on a
  // whole output row. With bandRows_ 8 at level 2 the shift is 3: 16 << 3 = 128 source rows make
  // 16 output rows.
  const int32_t shift = 5 - level;
  bandStep_ = (bandRows_ * 2) << shift;
  bandTop_ = 0;
  lastBand_ = false;
  return kSysOk;
}

int32_t CIV3DispCacheMan::DecodeBand() {
  if (other_) return GeneratorStep();
  const bool swap = code_ == 3 || code_ == 5;
  const int32_t sw = swap ? picH_ : picW_, sh = swap ? picW_ : picH_;
  const int32_t shift = 5 - targetLevel_;
  const int32_t bottom = std::min(sh, bandTop_ + bandStep_);
  const ImgRect src{0, bandTop_, sw, bottom};
  const int32_t outRow = bandTop_ >> shift;
  // The last band is rounded up to take in a partial row. At shift 3 with 1001 source rows, the
  // band from 896 starts at output row 112 and yields (105 + 7) >> 3 = 14 rows, which ends exactly
  // at the level's 126.
  const int32_t outRows =
      std::min(levelFrame_->height - outRow, (bottom - bandTop_ + (1 << shift) - 1) >> shift);
  if (outRows > 0) {
    const ImgRect dst{0, 0, levelFrame_->width, outRows};
    uint8_t* at = levelFrame_->planes[0] + static_cast<ptrdiff_t>(outRow) * levelFrame_->strides[0];
    const size_t room =
        static_cast<size_t>(levelFrame_->strides[0]) * (levelFrame_->height - outRow);
    const int32_t st = ImgDecDecodeScaled(session_, 1.0 / (1 << shift), &src, &dst, at,
                                          levelFrame_->strides[0], room);
    if (st != kSysOk) return st;
  }
  bandTop_ = bottom;
  if (bottom >= sh) lastBand_ = true;
  return kSysOk;
}

void CIV3DispCacheMan::BlitLevel() {
  if (!composition_) return;
  // The turned frame is made once and reused by later blits of the same level. If turning fails it
  // stays null and only the background is drawn.
  if (!turned_) {
    if (code_ == 0) {
      turned_ = levelFrame_;
    } else {
      const bool swap = code_ == 3 || code_ == 5;
      ImageFrame* t = NewFrame(kRgb565, swap ? levelFrame_->height : levelFrame_->width,
                               swap ? levelFrame_->width : levelFrame_->height);
      if (t && FrameConvert(t, levelFrame_, code_) == kSysOk) {
        turned_ = t;
      } else if (t) {
        FrameFreePlanes(t), std::free(t);
      }
    }
  }
  // The preview level's frame stays as the overview for animations.
  if (turned_ && !overviewOwned_ && targetLevel_ <= previewLevel_) {
    if (overview_ && loader_.releasePicture) loader_.releasePicture(index_, loader_.user);
    overview_ = turned_;
    overviewOwned_ = true;
    overviewLevel_ = targetLevel_;
  }
  const int32_t win[4] = {0, 0, winW_, winH_};
  if (display_.erase) display_.erase(composition_, win, display_.user);
  FrameFill(composition_);
  if (turned_) BlitPart(manager_, turned_, composition_, rect_, win);
  // known_ is the part of the window whose pixels are final for this zoom; Pan moves it with the
  // pixels and fills what lies around it.
  Intersect(known_, rect_, win);
}

void CIV3DispCacheMan::FrameFill(ImageFrame* f) {
  if (f && f->planes[0]) std::memset(f->planes[0], 0, static_cast<size_t>(f->strides[0]) * AbsH(f));
}

// `w` is in window coordinates, and (ox, oy) is the window position of the target's first pixel,
// so the kept margin can be filled by the same code as the composition. Without a target the
// composition is drawn.
int32_t CIV3DispCacheMan::FillRect(const int32_t* w, ImageFrame* target, int32_t ox, int32_t oy) {
  if (Degenerate(w)) return kSysOk;
  ImageFrame* to = target ? target : composition_;
  const int32_t clip[4] = {w[0] - ox, w[1] - oy, w[2] - ox, w[3] - oy};
  // With the whole level in memory a part is just a blit; the session is needed only for the
  // region path below.
  if (wholeLevel_ && (turned_ || levelFrame_)) {
    if (!turned_) BlitLevel();
    const int32_t placed[4] = {rect_[0] - ox, rect_[1] - oy, rect_[2] - ox, rect_[3] - oy};
    return BlitPart(manager_, turned_, to, placed, clip);
  }
  if (!session_) return kSysCompFail;
  const int32_t dw = rect_[2] - rect_[0], dh = rect_[3] - rect_[1];
  // Source pixels per window pixel. With a picture 4000 wide shown 1000 wide, columns 101..203 of
  // it are source 404..812, widened to 400..816. Decoded at a quarter that makes 104 columns
  // placed at 100..204, of which the clip keeps the 101..203 asked for.
  const double kx = static_cast<double>(picW_) / dw, ky = static_cast<double>(picH_) / dh;
  const double pl = (w[0] - rect_[0]) * kx, pt = (w[1] - rect_[1]) * ky;
  const double pr = (w[2] - rect_[0]) * kx, pb = (w[3] - rect_[1]) * ky;
  // Whole MCUs: the region is widened to 16 source pixels.
  const ImgRect s{std::max(0, static_cast<int32_t>(std::floor(pl)) / 16 * 16),
                  std::max(0, static_cast<int32_t>(std::floor(pt)) / 16 * 16),
                  std::min(picW_, (static_cast<int32_t>(std::ceil(pr)) + 15) / 16 * 16),
                  std::min(picH_, (static_cast<int32_t>(std::ceil(pb)) + 15) / 16 * 16)};
  if (RectIsEmpty(&s)) return kSysOk;
  // The decoder only reduces. Above zoom 1000 the region is decoded at full size and BlitPart does
  // the enlarging.
  const double scale = std::min(1.0, 1.0 / kx);
  const int32_t bw =
      std::max(1, static_cast<int32_t>(std::floor((s.right - s.left) * scale + 0.5)));
  const int32_t bh =
      std::max(1, static_cast<int32_t>(std::floor((s.bottom - s.top) * scale + 0.5)));
  ImageFrame* band = NewFrame(kRgb565, bw, bh);
  if (!band || !Reserve(FrameByteSize(kRgb565, bw, bh))) {
    if (band) FrameFreePlanes(band), std::free(band);
    // The kept margin is filled unasked: its shortage is not the caller's.
    if (!target) Send(kViewEventOutOfMemory, kSysNoMemory);
    return kSysNoMemory;
  }
  const ImgRect d{0, 0, bw, bh};
  int32_t st = ImgDecDecodeScaled(session_, scale, &s, &d, band->planes[0], band->strides[0],
                                  static_cast<size_t>(band->strides[0]) * bh);
  if (st == kSysOk) {
    // The band's own place in the window, then only the asked part kept.
    const int32_t placed[4] = {rect_[0] - ox + static_cast<int32_t>(std::lround(s.left / kx)),
                               rect_[1] - oy + static_cast<int32_t>(std::lround(s.top / ky)),
                               rect_[0] - ox + static_cast<int32_t>(std::lround(s.right / kx)),
                               rect_[1] - oy + static_cast<int32_t>(std::lround(s.bottom / ky))};
    st = BlitPart(manager_, band, to, placed, clip);
  }
  FreeFrame(&band);
  return st;
}

int32_t CIV3DispCacheMan::DecodeRegionBand() {
  // Decodes the next strip of the visible part, in rows counted from the picture's top edge.
  const int32_t bottom = std::min(visible_[3], bandTop_ + bandStep_);
  const int32_t w[4] = {rect_[0] + visible_[0], rect_[1] + bandTop_, rect_[0] + visible_[2],
                        rect_[1] + bottom};
  // Cleared once, before the first strip, because the strips cover only the picture and the
  // borders around it would keep old pixels.
  if (firstBand_ && composition_) {
    const int32_t win[4] = {0, 0, winW_, winH_};
    if (display_.erase) display_.erase(composition_, win, display_.user);
    FrameFill(composition_);
    firstBand_ = false;
  }
  const int32_t st = FillRect(w);
  // The position moves on even when the strip failed; RenderStep sees the error and ends the whole
  // render, so the strip is not tried again.
  bandTop_ = bottom;
  if (bottom >= visible_[3]) lastBand_ = true;
  return st;
}

void CIV3DispCacheMan::DrawAnimation(double t) {
  // Each frame is drawn into a scratch picture and shown at once, so the half-decoded composition
  // stays out of sight. `t` runs from 0 at from_ to 1 at to_: a left edge going from -100 to -300
  // is at -200 halfway. Without memory for the scratch frame this one picture is skipped.
  const ImageFrame* src = snapshot_ ? snapshot_ : overview_;
  if (!src || !hasDisplay_) return;
  int32_t r[4];
  for (int32_t i = 0; i < 4; ++i) r[i] = static_cast<int32_t>(from_[i] + (to_[i] - from_[i]) * t);
  ImageFrame* scratch = NewFrame(kRgb565, winW_, winH_);
  if (!scratch) return;
  FrameFill(scratch);
  BlitPart(manager_, src, scratch, r, nullptr);
  CopyToWindow(scratch, 100);
  FrameFreePlanes(scratch);
  std::free(scratch);
}

void CIV3DispCacheMan::EndRender(bool failed) {
  if (timer_) SysTimerStop(timer_);
  step_ = Step::None;
  // Zoom and placement return to those saved by SetZoom and the partial level is dropped. A
  // generator that failed is released too, so it is not stepped again.
  if (failed) {
    zoom_ = zoomBefore_;
    std::copy(prevRect_, prevRect_ + 4, rect_);
    DropDecode();
    ReleaseGenerator();
  } else {
    zoomBefore_ = 0;
  }
  // ready_ must be true and step_ None before StartMargin, because ArmMargin refuses otherwise.
  // Only a region render needs a margin: a level decoded whole already holds everything a pan can
  // reveal.
  ready_ = true;
  if (composition_) CopyToWindow(composition_, 100);
  if (!failed && !wholeLevel_) StartMargin();
  Send(kViewEventRendering, 0);
}

void CIV3DispCacheMan::RenderStep() {
  // One step for each timer call: a band, perhaps a frame of the animation, then the timer again.
  // The zoom is animated only when both ends of the move are known and there is an overview to
  // draw it from.
  const bool anim = animate && !Degenerate(from_) && !Degenerate(to_) && overview_;
  int32_t st = kSysOk;
  if (wholeLevel_) {
    if (lastBand_) {
      // With nothing left to decode, the five in-between frames, at 1/6 to 5/6 of the way, are
      // drawn in a row within this step.
      if (anim)
        for (int32_t i = 1; i <= 5; ++i) DrawAnimation(i / 6.0);
    } else {
      st = DecodeBand();
      const bool swap = code_ == 3 || code_ == 5;
      const int32_t sh = swap ? picW_ : picH_;
      // The animation follows the decoding: its position is the share of source rows done so far.
      // The last band draws none, since the finished picture follows at once.
      if (st == kSysOk && anim && bandTop_ < sh) DrawAnimation(static_cast<double>(bandTop_) / sh);
    }
    if (st == kSysOk && lastBand_) {
      BlitLevel();
      EndRender(false);
      return;
    }
  } else {
    st = lastBand_ ? kSysOk : DecodeRegionBand();
    const int32_t vh = std::max(1, visible_[3] - visible_[1]);
    if (st == kSysOk && anim && !lastBand_)
      DrawAnimation(static_cast<double>(bandTop_ - visible_[1]) / vh);
    // Tested after the decode, so the step that reads the last band also presents the result.
    if (st == kSysOk && lastBand_) {
      const int32_t win[4] = {0, 0, winW_, winH_};
      Intersect(known_, rect_, win);
      EndRender(false);
      return;
    }
  }
  if (st != kSysOk) {
    EndRender(true);
    return;
  }
  Arm(Step::Render);
}

void CIV3DispCacheMan::Arm(Step step) {
  // One timer serves all the steps, so arming one replaces whichever was pending.
  step_ = step;
  if (timer_) SysTimerStart(timer_, kRenderPeriod, &CIV3DispCacheMan::OnTimer, this);
}

int32_t CIV3DispCacheMan::OnTimer(void* user) {
  auto* self = static_cast<CIV3DispCacheMan*>(user);
  switch (self->step_) {
    case Step::Render: self->RenderStep(); break;
    case Step::Fade: self->FadeStep(); break;
    case Step::Continuous: self->ContinuousStep(); break;
    case Step::Refine: self->Refine(); break;
    case Step::Margin:
      // ArmMargin does nothing while a step is pending, so this one is cleared before the next
      // piece is asked for. A false from MarginStep ends the chain.
      self->step_ = Step::None;
      if (self->MarginStep()) self->ArmMargin();
      break;
    case Step::None: break;
  }
  return 0;
}

// ---- continuous zoom ----------------------------------------------------------------

int32_t CIV3DispCacheMan::ContinuousZoom(int32_t start, int32_t in, const int32_t* anchor) {
  // Stopping only drops the flag; the next ContinuousStep sees it and renders the zoom reached.
  if (!start) {
    running_ = false;
    return kSysOk;
  }
  if (running_ || !ready_) return kSysNotAvailable;
  if (in ? zoom_ >= maxZoom : zoom_ <= MinZoom()) return kSysNotAvailable;
  anchorX_ = anchorY_ = 0;
#if TREK_NAV_IMAGE_BUILD
  (void)anchor;  // the navigation build zooms about the view's centre only
#else
  if (anchor) anchorX_ = winW_ / 2.0 - anchor[0], anchorY_ = winH_ / 2.0 - anchor[1];
#endif
  Send(kViewEventRendering, 1);
  running_ = true;
  zoomIn_ = in != 0;
  // Dated 21 ticks back so that the first step passes the 20-tick limit at once.
  lastTick_ = SysGetTickCount() - 21;
  if (timer_) SysTimerStop(timer_);
  DropDecode();
  FreeFrame(&snapshot_);
  startZoom_ = zoom_;
  zoomBefore_ = 0;
  ContinuousStep();
  return kSysOk;
}

void CIV3DispCacheMan::ContinuousStep() {
  const uint32_t now = SysGetTickCount();
  // Steps at most once every 20 ticks. The unsigned difference stays right when the tick counter
  // wraps round.
  if (now - lastTick_ <= 20) {
    Arm(Step::Continuous);
    return;
  }
  lastTick_ = now;
  if (!running_) {
    // Key released: the last zoom rendered sharp.
    step_ = Step::None;
    forced_ = true;
    const int32_t z = zoom_;
    // Put back to the zoom held at the start, so that SetZoom records it as the one to return to
    // and works out the direction from it.
    zoom_ = zoomBefore_ ? zoomBefore_ : startZoom_;
    // The start sent a rendering event, so a refused render must still end with the closing one.
    if (SetZoom(kZoomModeValue, z, nullptr) != kSysOk) EndRender(false);
    return;
  }
  // At the upper limit the steps go on without change, waiting for the release.
  if (zoomIn_ && zoom_ >= maxZoom) {
    Arm(Step::Continuous);
    return;
  }
  if (!zoomBefore_) zoomBefore_ = zoom_;
  // Four percent a step. Small values truncate back to themselves, as 20 * 1.04 gives 20, so they
  // move by 5 instead.
  int32_t z = static_cast<int32_t>(zoom_ * (zoomIn_ ? 1.04 : 0.96));
  if (z == zoom_) z = zoomIn_ ? z + 5 : (z > 5 ? z - 5 : z);
  if (zoomIn_)
    z = std::min(z, maxZoom);
  else
    z = std::max(z, MinZoom());
  const int32_t w =
      std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(picW_) * z / 1000));
  const int32_t h =
      std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(picH_) * z / 1000));
  const double ratio = static_cast<double>(z) / zoom_;
  int32_t r[4];
  Centre(r, w, h);
  int32_t dx = static_cast<int32_t>(((rect_[0] + rect_[2]) / 2.0 - winW_ / 2.0) * ratio -
                                    ((r[0] + r[2]) / 2.0 - winW_ / 2.0));
  int32_t dy = static_cast<int32_t>(((rect_[1] + rect_[3]) / 2.0 - winH_ / 2.0) * ratio -
                                    ((r[1] + r[3]) / 2.0 - winH_ / 2.0));
  if (Limit(&dx, &dy, r)) r[0] += dx, r[2] += dx, r[1] += dy, r[3] += dy;
  std::copy(r, r + 4, rect_);
  zoom_ = z;
  mode_ = z == fitZoom_ ? kZoomFit : z == fillZoom_ ? kZoomFill : 0;
  // While the zoom runs only the overview is scaled, with both ends of the animation set to the
  // present place; nothing is decoded until the release.
  if (overview_) {
    std::copy(r, r + 4, from_);
    std::copy(r, r + 4, to_);
    DrawAnimation(0);
  }
  Arm(Step::Continuous);
}

// ---- pan ---------------------------------------------------------------------------

int32_t CIV3DispCacheMan::Pan(int32_t dx, int32_t dy, int32_t refine) {
  // During a fade the call succeeds without moving. Otherwise the kept margin is tried first, and
  // after that the rendered pixels are scrolled and the exposed strips filled.
  if (!ready_) return kSysOk;
  if (!Limit(&dx, &dy, rect_)) return kSysNotAvailable;
  const int32_t win[4] = {0, 0, winW_, winH_};
  int32_t before[4];
  Intersect(before, rect_, win);
  if (kept_) {
    // The view moves over pixels decoded around it: one copy, nothing
    // scrolled or decoded (the picture covers the same part of the window).
    rect_[0] += dx, rect_[2] += dx, rect_[1] += dy, rect_[3] += dy;
    int32_t v[4];
    Intersect(v, rect_, win);
    if (std::equal(v, v + 4, before) && KeptCovers() && FromKept()) {
      refinePending_ = false;
      CopyToWindow(composition_, 100);
      ArmMargin();
      return kSysOk;
    }
    rect_[0] -= dx, rect_[2] -= dx, rect_[1] -= dy, rect_[3] -= dy;
  }
  if (composition_ && composition_->planes[0]) {
    const int32_t bpp = 2, stride = composition_->strides[0], h = AbsH(composition_);
    const int32_t w = composition_->width;
    uint8_t* base = composition_->planes[0];
    // The columns that stay in the window. With 800 columns and a dx of -10, 790 are copied from
    // column 10 to column 0. memmove is needed because a purely sideways move reads and writes the
    // same row.
    const int32_t cols = w - std::abs(dx);
    auto row = [&](int32_t y) {
      const int32_t from = y - dy;
      if (from < 0 || from >= h || cols <= 0) return;
      uint8_t* d = base + static_cast<ptrdiff_t>(y) * stride + std::max(0, dx) * bpp;
      const uint8_t* s = base + static_cast<ptrdiff_t>(from) * stride + std::max(0, -dx) * bpp;
      std::memmove(d, s, static_cast<size_t>(cols) * bpp);
    };
    // Rows go in the order that reads each before it is overwritten.
    if (dy > 0)
      for (int32_t y = h - 1; y >= 0; --y) row(y);
    else
      for (int32_t y = 0; y < h; ++y) row(y);
  }
  rect_[0] += dx, rect_[2] += dx, rect_[1] += dy, rect_[3] += dy;
  // The final part moves with its pixels and is then cut to the visible picture, so what lies
  // outside it is exactly what must be filled.
  known_[0] += dx, known_[2] += dx, known_[1] += dy, known_[3] += dy;
  int32_t v[4];
  Intersect(v, rect_, win);
  Intersect(known_, known_, v);
  if (panFromOverview && overview_) {
    if (refine) {
      refinePending_ = true;
      Arm(Step::Refine);
    }
    // Exposed strips from the overview at once; the refinement sharpens them.
    ImageFrame* keep = turned_;
    const bool whole = wholeLevel_;
    // Standing the overview in as a whole level sends FillRect down its blit path, so no decode
    // delays the pan. Both members must be restored afterwards, and known_ is left unchanged so
    // that Refine later redraws these strips sharp.
    turned_ = overview_, wholeLevel_ = true;
    int32_t saved[4];
    std::copy(known_, known_ + 4, saved);
    const int32_t parts[4][4] = {{v[0], v[1], v[2], known_[1]},
                                 {v[0], known_[1], known_[0], known_[3]},
                                 {known_[2], known_[1], v[2], known_[3]},
                                 {v[0], known_[3], v[2], v[3]}};
    for (const auto& p : parts)
      if (!Degenerate(known_)) FillRect(p);
    if (Degenerate(known_)) FillRect(v);
    turned_ = keep, wholeLevel_ = whole;
    CopyToWindow(composition_, 100);
    return kSysOk;
  }
  if (panFromOverview) return kSysNotAvailable;
  Refine();
  return kSysOk;
}

int32_t CIV3DispCacheMan::Refine() {
  const int32_t win[4] = {0, 0, winW_, winH_};
  int32_t v[4];
  Intersect(v, rect_, win);
  int32_t st = kSysOk;
  // With nothing final left, as after a long pan, the whole visible part is drawn again.
  if (Degenerate(known_)) {
    st = FillRect(v);
  } else {
    // Top and bottom strips across the full width, left and right ones between them; FillRect
    // ignores empty ones. For a view of 800 x 480 moved by dx -10, known_ is 0..790 and only the
    // right strip 790..800 remains.
    const int32_t parts[4][4] = {{v[0], v[1], v[2], known_[1]},
                                 {v[0], known_[1], known_[0], known_[3]},
                                 {known_[2], known_[1], v[2], known_[3]},
                                 {v[0], known_[3], v[2], v[3]}};
    // A failed strip does not hold back the others; the last error is returned.
    for (const auto& p : parts)
      if (int32_t s = FillRect(p)) st = s;
  }
  if (composition_) CopyToWindow(composition_, 100);
  std::copy(v, v + 4, known_);
  refinePending_ = false;
  // Cleared before ArmMargin, which leaves a pending step alone.
  step_ = Step::None;
  ArmMargin();
  return st;
}

// ---- the kept margin -------------------------------------------------------------------

void CIV3DispCacheMan::DropKept() {
  // The kept areas are in coordinates of the picture at its present zoom, so a change of zoom,
  // geometry, window or picture must come through here.
  FreeFrame(&kept_);
  std::fill(keptArea_, keptArea_ + 4, 0);
  std::fill(keptValid_, keptValid_ + 4, 0);
  margin_ = 0;
}

void CIV3DispCacheMan::StartMargin() {
  DropKept();
  const ImageFrame* c = composition_;
  // The view is copied from the composition row by row at two bytes a pixel, so it must be in the
  // cache's format, top down and at least as large as the window.
  if (!session_ || !c || !c->planes[0] || c->format != kRgb565 || c->height < winH_ ||
      c->width < winW_)
    return;
  const int32_t win[4] = {0, 0, winW_, winH_};
  int32_t v[4];
  if (!Intersect(v, rect_, win)) return;
  const int32_t pw = rect_[2] - rect_[0], ph = rect_[3] - rect_[1];
  if (pw <= v[2] - v[0] && ph <= v[3] - v[1]) return;  // all of it shows
  // The widest margin that leaves the budget room for the strips.
  const int64_t headroom = int64_t{kMarginHeadroom} * FrameByteSize(kRgb565, winW_, winH_);
  for (int32_t m : kMargins) {
    const int32_t kw = std::min(pw, winW_ + 2 * m), kh = std::min(ph, winH_ + 2 * m);
    const int64_t bytes = FrameByteSize(kRgb565, kw, kh);
    if (budget != -1 && budget - bytes < headroom) continue;
    kept_ = NewFrame(kRgb565, kw, kh);
    if (!kept_) return;
    // Cannot be refused: the test above already found more than these bytes in the budget.
    Reserve(bytes);
    margin_ = m;
    break;
  }
  if (!kept_) return;
  // The view as rendered is the first part kept.
  const int32_t vp[4] = {v[0] - rect_[0], v[1] - rect_[1], v[2] - rect_[0], v[3] - rect_[1]};
  // Centred on the view, then held inside the picture. A view at 0..800 with a kept width of 1056
  // would start at 400 - 528 = -128 and starts at 0 instead. The kept size is at most the
  // picture's, so the clamp range is valid.
  const int32_t l = std::clamp((vp[0] + vp[2]) / 2 - kept_->width / 2, 0, pw - kept_->width);
  const int32_t t = std::clamp((vp[1] + vp[3]) / 2 - kept_->height / 2, 0, ph - kept_->height);
  keptArea_[0] = l, keptArea_[1] = t, keptArea_[2] = l + kept_->width,
  keptArea_[3] = t + kept_->height;
  for (int32_t y = vp[1]; y < vp[3]; ++y)
    std::memcpy(
        kept_->planes[0] + static_cast<ptrdiff_t>(y - t) * kept_->strides[0] + (vp[0] - l) * 2,
        c->planes[0] + static_cast<ptrdiff_t>(y + rect_[1]) * c->strides[0] + v[0] * 2,
        static_cast<size_t>(vp[2] - vp[0]) * 2);
  std::copy(vp, vp + 4, keptValid_);
  ArmMargin();
}

// Whether the view came within half a margin of a side of the kept area
// beyond which the picture goes on.
bool CIV3DispCacheMan::NearKeptEdge() const {
  const int32_t win[4] = {0, 0, winW_, winH_};
  int32_t v[4];
  if (!kept_ || !Intersect(v, rect_, win)) return false;
  const int32_t pw = rect_[2] - rect_[0], ph = rect_[3] - rect_[1], near = margin_ / 2;
  const int32_t* a = keptArea_;
  // With a margin of 128 a side counts as near when fewer than 64 pixels are left. A side lying on
  // the picture's own edge is passed over, as there is nothing beyond it to decode.
  return (a[0] > 0 && v[0] - rect_[0] - a[0] < near) ||
         (a[2] < pw && a[2] - (v[2] - rect_[0]) < near) ||
         (a[1] > 0 && v[1] - rect_[1] - a[1] < near) ||
         (a[3] < ph && a[3] - (v[3] - rect_[1]) < near);
}

// The kept area centred on the view again; the pixels both areas hold
// are moved within the frame, not decoded again.
void CIV3DispCacheMan::Recentre() {
  const int32_t win[4] = {0, 0, winW_, winH_};
  int32_t v[4];
  if (!kept_ || !Intersect(v, rect_, win)) return;
  const int32_t pw = rect_[2] - rect_[0], ph = rect_[3] - rect_[1];
  const int32_t kw = kept_->width, kh = kept_->height;
  const int32_t cx = (v[0] + v[2]) / 2 - rect_[0], cy = (v[1] + v[3]) / 2 - rect_[1];
  // Clamped as in StartMargin, so near a picture edge the area can come out where it was and
  // nothing needs moving.
  const int32_t l = std::clamp(cx - kw / 2, 0, pw - kw), t = std::clamp(cy - kh / 2, 0, ph - kh);
  const int32_t oldL = keptArea_[0], oldT = keptArea_[1];
  if (l == oldL && t == oldT) return;
  const int32_t area[4] = {l, t, l + kw, t + kh};
  int32_t keep[4];
  if (Intersect(keep, keptValid_, area)) {
    uint8_t* base = kept_->planes[0];
    const int32_t stride = kept_->strides[0], rows = keep[3] - keep[1];
    const size_t bytes = static_cast<size_t>(keep[2] - keep[0]) * 2;
    // Rows in the order that reads each before it is overwritten.
    for (int32_t i = 0; i < rows; ++i) {
      // A picture row y goes from frame row y - oldT to y - t. When the area moves up, rows go
      // down in the frame, so the last one is moved first.
      const int32_t y = keep[1] + (t < oldT ? rows - 1 - i : i);
      std::memmove(base + static_cast<ptrdiff_t>(y - t) * stride + (keep[0] - l) * 2,
                   base + static_cast<ptrdiff_t>(y - oldT) * stride + (keep[0] - oldL) * 2, bytes);
    }
  }
  // Without an overlap Intersect has left zeros here, so the decoded part is empty and MarginStep
  // begins again with the view.
  std::copy(keep, keep + 4, keptValid_);
  std::copy(area, area + 4, keptArea_);
}

// Decodes one more piece of the kept area (the view first, then the sides,
// so the decoded part stays a rectangle); false when nothing was left or
// the margin had to go.
bool CIV3DispCacheMan::MarginStep() {
  if (!kept_ || !ready_) return false;
  if (NearKeptEdge()) Recentre();
  const int32_t* a = keptArea_;
  int32_t* k = keptValid_;
  int32_t p[4];
  // Empty after a Recentre that shared no pixels with the old area: the visible part comes first,
  // as it is what a pan needs.
  if (Degenerate(k)) {
    const int32_t win[4] = {0, 0, winW_, winH_};
    int32_t v[4];
    if (!Intersect(v, rect_, win)) return false;
    p[0] = v[0] - rect_[0], p[1] = v[1] - rect_[1], p[2] = v[2] - rect_[0], p[3] = v[3] - rect_[1];
    if (!Intersect(p, p, a)) return false;
  } else if (k[0] > a[0]) {
    // The side strips take only the rows already decoded, and the top and bottom ones come after
    // both sides are complete and span the full width. In that order the union with the decoded
    // part is again a rectangle.
    p[0] = a[0], p[1] = k[1], p[2] = k[0], p[3] = k[3];
  } else if (k[2] < a[2]) {
    p[0] = k[2], p[1] = k[1], p[2] = a[2], p[3] = k[3];
  } else if (k[1] > a[1]) {
    p[0] = a[0], p[1] = a[1], p[2] = a[2], p[3] = k[1];
  } else if (k[3] < a[3]) {
    p[0] = a[0], p[1] = k[3], p[2] = a[2], p[3] = a[3];
  } else {
    return false;
  }
  const int32_t w[4] = {p[0] + rect_[0], p[1] + rect_[1], p[2] + rect_[0], p[3] + rect_[1]};
  // The kept frame's first pixel lies at the area's corner, given here in window coordinates. On
  // failure the margin is given up and panning falls back to scrolling.
  if (FillRect(w, kept_, rect_[0] + a[0], rect_[1] + a[1]) != kSysOk) {
    DropKept();
    return false;
  }
  if (Degenerate(k)) {
    std::copy(p, p + 4, k);
  } else {
    k[0] = std::min(k[0], p[0]), k[1] = std::min(k[1], p[1]);
    k[2] = std::max(k[2], p[2]), k[3] = std::max(k[3], p[3]);
  }
  return true;
}

void CIV3DispCacheMan::ArmMargin() {
  // Does not push aside a step already pending, such as a refinement, and waits until a running
  // fade is over.
  if (!kept_ || step_ != Step::None || !ready_) return;
  if (!std::equal(keptValid_, keptValid_ + 4, keptArea_) || NearKeptEdge()) Arm(Step::Margin);
}

// Whether the kept pixels hold the whole view, decoding what they lack now
// when the timer has not kept up.
bool CIV3DispCacheMan::KeptCovers() {
  const int32_t win[4] = {0, 0, winW_, winH_};
  int32_t v[4];
  if (!Intersect(v, rect_, win)) return false;
  const int32_t vp[4] = {v[0] - rect_[0], v[1] - rect_[1], v[2] - rect_[0], v[3] - rect_[1]};
  // Each step widens the decoded part or returns false, so the loop ends. A failed step frees
  // kept_, which is why it is tested again on every turn and once more below.
  while (kept_ && !Inside(vp, keptValid_) && MarginStep()) {
  }
  return kept_ && Inside(vp, keptValid_);
}

// The view copied from the kept pixels into the composition.
bool CIV3DispCacheMan::FromKept() {
  const int32_t win[4] = {0, 0, winW_, winH_};
  int32_t v[4];
  if (!kept_ || !composition_ || !Intersect(v, rect_, win)) return false;
  // Where the view starts inside the kept frame. The rows are copied without a further check, so
  // KeptCovers must have answered true for this placement first.
  const int32_t x = v[0] - rect_[0] - keptArea_[0], y = v[1] - rect_[1] - keptArea_[1];
  const size_t bytes = static_cast<size_t>(v[2] - v[0]) * 2;
  const int32_t ks = kept_->strides[0], cs = composition_->strides[0];
  const uint8_t* from = kept_->planes[0] + static_cast<ptrdiff_t>(y) * ks + x * 2;
  uint8_t* to = composition_->planes[0] + static_cast<ptrdiff_t>(v[1]) * cs + v[0] * 2;
  for (int32_t r = 0; r < v[3] - v[1]; ++r)
    std::memcpy(to + static_cast<ptrdiff_t>(r) * cs, from + static_cast<ptrdiff_t>(r) * ks, bytes);
  std::copy(v, v + 4, known_);
  return true;
}

// ---- presenting ------------------------------------------------------------------------

void CIV3DispCacheMan::CopyToWindow(const ImageFrame* frame, int32_t opacity) {
  if (!hasDisplay_ || !display_.acquire || !frame || !frame->planes[0]) return;
  ImageFrame* buffer = nullptr;
  if (display_.acquire(&buffer, winW_, winH_, display_.user) != kSysOk || !buffer) return;
  const int32_t win[4] = {0, 0, winW_, winH_};
  // A fade blends towards the frame from what the buffer holds, so the buffer is set to the
  // background first.
  if (opacity < 100 && display_.erase) display_.erase(buffer, win, display_.user);
  // The buffer is written only inside its own width, height and pitch.
  const int32_t bpp = FormatBitsPerPixel(frame->format) / 8;
  const bool bottomUp = buffer->height < 0;
  const int32_t bh = AbsH(buffer);
  const int32_t rows = std::min(bh, AbsH(frame));
  const int32_t pitch = buffer->strides[0] < 0 ? -buffer->strides[0] : buffer->strides[0];
  const int32_t bytes = std::min({buffer->width * bpp, frame->width * bpp, pitch});
  // Only buffers of the same pixel size are written. With any other the copy is skipped, but the
  // acquired buffer is still presented and released.
  if (buffer->planes[0] && bpp > 0 && FormatBitsPerPixel(buffer->format) == bpp * 8 && bytes > 0) {
    const Fade565 fade(opacity);
    // Rows that follow one another in both buffers: one copy.
    const bool packed =
        opacity >= 100 && !bottomUp && buffer->strides[0] == bytes && frame->strides[0] == bytes;
    for (int32_t y = 0; y < (packed ? 0 : rows); ++y) {
      const uint8_t* s = frame->planes[0] + static_cast<ptrdiff_t>(y) * frame->strides[0];
      // In a bottom-up buffer the frame's first row belongs in the last one; the pitch is used as
      // a positive distance for that.
      uint8_t* d = buffer->planes[0] + static_cast<ptrdiff_t>(bottomUp ? bh - 1 - y : y) * pitch;
      if (opacity >= 100) {
        std::memcpy(d, s, static_cast<size_t>(bytes));
      } else if (bpp == 2) {
        // Two-byte pixels are split into channels to blend, since their bytes mix parts of two
        // channels; other formats are blended byte by byte.
        for (int32_t x = 0; x < bytes; x += 2) Blend565(d + x, s + x, fade);
      } else {
        for (int32_t x = 0; x < bytes; ++x)
          d[x] = static_cast<uint8_t>(d[x] + (s[x] - d[x]) * opacity / 100);
      }
    }
    if (packed) std::memcpy(buffer->planes[0], frame->planes[0], static_cast<size_t>(bytes) * rows);
  }
  if (display_.present) display_.present(buffer, win, display_.user);
  if (display_.release) display_.release(buffer, display_.user);
}

int32_t CIV3DispCacheMan::Present(const ImageFrame* frame, int32_t fade) {
  if (!ready_) return kSysOk;
  if (!fade) {
    CopyToWindow(frame, 100);
    return kSysOk;
  }
  // Clearing this holds off pans, zooms and another Present until FadeStep sets it again.
  ready_ = false;
  // The first step adds 10 before it draws, so the opacities shown are 40, 50 and so on to 100:
  // seven copies.
  fade_ = 30;
  // Only the pointer is held, so the frame must outlive the fade.
  fadeFrame_ = frame;
  lastTick_ = SysGetTickCount() - 21;
  Send(kViewEventRendering, 1);
  FadeStep();
  return kSysOk;
}

void CIV3DispCacheMan::FadeStep() {
  const uint32_t now = SysGetTickCount();
  if (now - lastTick_ > 20) {
    lastTick_ = now;
    fade_ += 10;
    // Reached at 110, one step after the full picture was shown. The margin is armed again here
    // because ArmMargin refuses while the fade runs.
    if (fade_ > 100) {
      step_ = Step::None;
      ready_ = true;
      Send(kViewEventRendering, 0);
      ArmMargin();
      return;
    }
    CopyToWindow(fadeFrame_, fade_);
  }
  Arm(Step::Fade);
}

int32_t CIV3DispCacheMan::GetInfo(int32_t* words) {
  // The caller must provide room for eight words.
  if (!words) return kSysBadArg;
  words[0] = picW_;
  words[1] = picH_;
  // The part inside the window, in displayed-picture coordinates.
  const int32_t win[4] = {0, 0, winW_, winH_};
  int32_t v[4];
  Intersect(v, rect_, win);
  if (Degenerate(v)) {
    std::fill(words + 2, words + 6, 0);
  } else {
    // Words 2 to 5 are left, top, right and bottom at the present zoom, not a corner and a size.
    // They are all zero when no part of the picture shows.
    words[2] = v[0] - rect_[0];
    words[3] = v[1] - rect_[1];
    words[4] = v[2] - rect_[0];
    words[5] = v[3] - rect_[1];
  }
  words[6] = (mode_ == kZoomFit || zoom_ == fitZoom_) ? 1 : 0;
  words[7] = (picW_ == 0 && picH_ == 0) ? 0 : zoom_;
  return kSysOk;
}
