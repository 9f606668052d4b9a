// CIV3DispCacheMan: the image view's display cache. It fits, zooms and pans
// the current picture, decodes a JPEG only as far as the view needs it (a
// coarse whole-picture level, or just the visible region at the zoom's
// scale), spreads the decoding over 3 ms timer steps in bands, fades new
// pictures in, and copies the composition frame into the caller's window
// buffer through the ViewDisplay callbacks. Zoomed into a region, it goes
// on to decode a margin around the view within its budget, so a pan step
// copies kept pixels instead of decoding the exposed strip.
//
// Zooms are per mille of the picture size; -15 is fit and -14 fill (neither
// enlarges). Statuses are media/sys.h's. Everything runs on the thread that
// owns the render timer; nothing here locks.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/imageframe.h"
#include "media/imgsession.h"
#include "media/sysfile.h"
#include "media/systimer.h"
#include "media/thumbfactory.h"

constexpr int32_t kZoomFit = -15;
constexpr int32_t kZoomFill = -14;
constexpr int32_t kZoomModeActual = 4099;
constexpr int32_t kZoomModeValue = 4100;
constexpr int32_t kZoomModeStepIn = 4101;
constexpr int32_t kZoomModeStepOut = 4102;

constexpr uint32_t kViewEventTransition = 0xA72000;
constexpr uint32_t kViewEventPanning = 0xA72001;
constexpr uint32_t kViewEventRendering = 0xA72002;
constexpr uint32_t kViewEventOutOfMemory = 0xA7E000;

// The caller's window: size, buffer format and the four callbacks through
// which the viewer draws. Rectangles are {left, top, right, bottom}.
struct ViewDisplay {
  int32_t width;
  int32_t height;
  uint32_t format;
  void (*erase)(ImageFrame* buffer, const int32_t* rect, void* user);
  void (*present)(ImageFrame* buffer, const int32_t* rect, void* user);
  int32_t (*acquire)(ImageFrame** buffer, int32_t width, int32_t height, void* user);
  void (*release)(ImageFrame* buffer, void* user);
  void* user;
};

typedef int32_t (*ViewEventFn)(uint32_t event, int32_t parameter, void* user);

// The item's picture a background loader already decoded (borrowed while
// the cache is open, handed back at close).
struct DispCacheLoader {
  ImageFrame* (*getPicture)(int32_t index, void* user);
  void (*releasePicture)(int32_t index, void* user);
  void* user;
};

class CIV3DispCacheMan {
 public:
  CIV3DispCacheMan();
  virtual ~CIV3DispCacheMan();
  CIV3DispCacheMan(const CIV3DispCacheMan&) = delete;
  CIV3DispCacheMan& operator=(const CIV3DispCacheMan&) = delete;

  int32_t Init(SysCompMgr* manager, SysPool pool);
  int32_t SetDisplay(const ViewDisplay* display, ImageFrame* composition);
  int32_t SetEventCallback(ViewEventFn fn, void* user);
  // Picture size as displayed (after the rotation's swap), angle and code
  // (0, 3, 6, 5); the initial flag fits and centres it.
  int32_t SetGeometry(int32_t width, int32_t height, int32_t angle, int32_t code, int32_t initial);
  int32_t SetPreview(ImageFrame* frame);
  // A JPEG stream (taken over on every path: closed at close or on a
  // refusal, or replaced by a memory copy) or null for a picture prepared
  // by OpenWhole.
  int32_t Open(ImageFrame* composition, SysFile* stream, const DispCacheLoader* loader,
               int32_t index, int32_t mode);
  // Other picture types: a thumbnail generator for the file type, started
  // here on a copy of the stream (which stays the caller's) and stepped by
  // the render; 3 when no generator takes the type.
  int32_t OpenWhole(SysFile* stream, int32_t fileType, int32_t code);
  // The file type the view found for the item (1 BMP, 2 JPEG, 8 PNG, 32
  // WBMP; 0 unknown).
  void SetFileType(int32_t type) { fileType_ = type; }
  int32_t FileType() const { return fileType_; }
  // The format the generator made the current picture in (0 before).
  uint32_t GeneratedFormat() const { return generatedFormat_; }
  int32_t Close();
  int32_t SetZoom(int32_t mode, int32_t value, const int32_t* anchor);
  int32_t Rezoom();
  int32_t ContinuousZoom(int32_t start, int32_t in, const int32_t* anchor);
  int32_t Pan(int32_t dx, int32_t dy, int32_t refine);
  int32_t Refine();
  int32_t Present(const ImageFrame* frame, int32_t fade);
  // Words 0-7 of the view's image info: width, height, visible rectangle,
  // at-fit flag, zoom.
  int32_t GetInfo(int32_t* words);
  int32_t MinZoom() const;
  int32_t CanZoom(int32_t in) const;
  int32_t RenderIncomplete() const { return ready_ && zoomBefore_ != 0 ? 1 : 0; }

  // Set by the view.
  int32_t minZoom = 1;
  int32_t maxZoom = 8000;
  int32_t animate = 1;
  int32_t panFromOverview = 0;
  int32_t alpha = 1;
  int64_t budget = -1;

  // For the view and the tests.
  bool Ready() const { return ready_; }
  bool Rendering() const { return SysTimerIsRunning(timer_) != 0; }
  int32_t Zoom() const { return zoom_; }
  int32_t FitZoom() const { return fitZoom_; }
  int32_t FillZoom() const { return fillZoom_; }
  int32_t Mode() const { return mode_; }
  int32_t PreviewLevel() const { return previewLevel_; }
  int32_t BandRows() const { return bandRows_; }
  int32_t LevelWidth(int32_t level) const { return levels_[level].width; }
  int32_t LevelHeight(int32_t level) const { return levels_[level].height; }
  const int32_t* Displayed() const { return rect_; }
  // The margin of picture kept decoded around the view (0 when none is).
  int32_t KeptMargin() const { return kept_ ? margin_ : 0; }
  // The level the last whole-level decode was made at (0 for a region).
  int32_t DecodedLevel() const { return wholeLevel_ ? targetLevel_ : 0; }

 private:
  struct Level {
    int32_t width, height, zoom;
  };
  enum class Step { None, Render, Fade, Continuous, Refine, Margin };

  static int32_t OnTimer(void* user);
  void Send(uint32_t event, int32_t parameter);
  void Arm(Step step);
  int32_t NeededLevel(int32_t w, int32_t h, bool* forced);
  int32_t StepTarget(int32_t in, int32_t* target) const;
  bool Limit(int32_t* dx, int32_t* dy, const int32_t* rect) const;
  void Centre(int32_t* rect, int32_t w, int32_t h) const;
  int32_t PrepareWhole(int32_t level);
  int32_t DecodeBand();
  int32_t DecodeRegionBand();
  void BlitLevel();
  // Decodes the window rectangle into the composition, or into `target`
  // whose top-left pixel stands at window point (ox, oy).
  int32_t FillRect(const int32_t* windowRect, ImageFrame* target = nullptr, int32_t ox = 0,
                   int32_t oy = 0);
  void StartMargin();
  void DropKept();
  bool NearKeptEdge() const;
  void Recentre();
  bool MarginStep();
  void ArmMargin();
  bool KeptCovers();
  bool FromKept();
  void DrawAnimation(double t);
  void RenderStep();
  void FadeStep();
  void ContinuousStep();
  void EndRender(bool failed);
  void CopyToWindow(const ImageFrame* frame, int32_t opacity);
  void FreeFrame(ImageFrame** frame, bool owned = true);
  static void FrameFill(ImageFrame* frame);
  bool Reserve(int64_t bytes);
  void DropDecode();

  SysCompMgr* manager_ = nullptr;
  SysPool pool_ = nullptr;
  ViewDisplay display_{};
  bool hasDisplay_ = false;
  ImageFrame* composition_ = nullptr;
  ViewEventFn event_ = nullptr;
  void* eventUser_ = nullptr;
  SysTimer* timer_ = nullptr;
  Step step_ = Step::None;

  int32_t picW_ = 0, picH_ = 0, angle_ = 0, code_ = 0, prevCode_ = 0;
  int32_t winW_ = 0, winH_ = 0;
  int32_t rect_[4] = {};
  int32_t prevRect_[4] = {};
  int32_t from_[4] = {}, to_[4] = {};
  double anchorX_ = 0, anchorY_ = 0;
  int32_t known_[4] = {};  // window rectangle known to be up to date

  int32_t zoom_ = 0, mode_ = kZoomFit, requested_ = kZoomFit;
  int32_t fitZoom_ = 0, fillZoom_ = 1000, zoomBefore_ = 0, startZoom_ = 0;
  bool zoomIn_ = false, forced_ = false;
  Level levels_[6] = {};

  int32_t GeneratorStep();
  void ReleaseGenerator();

  SysFile* stream_ = nullptr;
  int64_t streamBytes_ = 0;  // the budget the stream's memory copy took
  ImgDecSession* session_ = nullptr;
  int32_t fileType_ = 0;
  DispCacheLoader loader_{};
  int32_t index_ = -1;

  ImageFrame* overview_ = nullptr;
  int32_t overviewLevel_ = 0;
  bool overviewOwned_ = false;
  ImageFrame* levelFrame_ = nullptr;  // stored orientation, RGB565
  int32_t levelFrameLevel_ = 0;
  ImageFrame* turned_ = nullptr;  // the level frame in display orientation
  ImageFrame* snapshot_ = nullptr;
  ImageFrame* whole_ = nullptr;  // non-JPEG pictures, stored orientation
  CTGFactory factory_;
  void* generator_ = nullptr;  // running for a non-JPEG picture
  bool other_ = false;         // the picture is not JPEG
  uint32_t generatedFormat_ = 0;

  int32_t previewLevel_ = 3, bandRows_ = 16;
  int32_t targetLevel_ = 0;
  bool wholeLevel_ = false, lastBand_ = false, firstBand_ = false;
  int32_t bandTop_ = 0, bandStep_ = 0;  // source rows (whole) or visible rows (region)
  int32_t visible_[4] = {};             // displayed-picture coordinates
  bool ready_ = true, running_ = false, refinePending_ = false;
  int32_t fade_ = 0;
  uint32_t lastTick_ = 0;
  const ImageFrame* fadeFrame_ = nullptr;

  // Region mode: the picture decoded around the view at the zoom shown, so
  // a pan step inside it only copies pixels. Filled on the timer after the
  // render; moved along with the view as it nears an edge.
  ImageFrame* kept_ = nullptr;
  int32_t keptArea_[4] = {};   // displayed-picture coordinates of kept_'s pixels
  int32_t keptValid_[4] = {};  // the part of the area decoded so far
  int32_t margin_ = 0;
};
