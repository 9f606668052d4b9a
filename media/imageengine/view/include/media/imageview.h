// The image viewer component (class 0x90840320): one picture at a time in
// the caller's window, lent through ViewDisplay (media/dispcache.h). It
// opens a single image from a path or a stream, or browses the caller's
// list (ViewSource) through two thumbnail engine instances working on the
// current item (src/browse.cpp), fits, zooms, pans and turns the picture,
// slides to the next one, and answers key commands with long presses, the
// thumbnail strip (src/strip.cpp) and continuous panning on its own
// timers. CIV3View is the object behind the entries; the display cache
// does the rendering.
//
// Entries (slot: arguments): 0 Init(flag 0), 1 Uninit, 2 class id, 3
// version, 4 Activate(flag), 5 GetImageInfo(ViewImageInfo*), 6
// GetProperty(id, buffer, size), 7 SetProperty(id, value, size), 8
// SetEventCallback(fn, user), 9 SetDisplay(ViewDisplay*), 10 Redraw(word),
// 11 SetSource(ViewSource*), 12 OpenImage(kind, word, source), 13
// OpenImageWithPreview(kind, word, source, frame), 14 KeyCommand(code,
// released, anchor), 15 ShowPrevious, 16 ShowNext, 17 SetZoom(value,
// anchor), 18 Pan(dx, dy), 19 nothing (3). Single-threaded: every entry
// and every timer runs on the caller's UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "media/component.h"
#include "media/dispcache.h"
#include "media/slidestrip.h"
#include "media/frameroutines.h"
#include "media/imageframe.h"
#include "media/sysfile.h"
#include "media/systimer.h"

constexpr uint32_t kClassImageViewer = 0x90840320;

constexpr uint32_t kViewPropBudget = 0xA60001;  // KB; <= 0 unlimited
constexpr uint32_t kViewPropWord = 0xA60002;
constexpr uint32_t kViewPropOrientation = 0xA60004;  // 0xA00010 keep, else turn to the window
constexpr uint32_t kViewPropPanOverview = 0xA60005;
constexpr uint32_t kViewPropEffect = 0xA60006;
constexpr uint32_t kViewPropLoaderOption = 0xA60007;
constexpr uint32_t kViewPropFolders = 0xA60008;   // two text pointers
constexpr uint32_t kViewPropRotation = 0xA60009;  // degrees
constexpr uint32_t kViewPropAlpha = 0xA6000C;
constexpr uint32_t kViewPropDecodeSize = 0xA6000D;
constexpr uint32_t kViewPropEffectGet = 0xA62000;
constexpr uint32_t kViewPropStrip = 0xA62001;
constexpr uint32_t kViewPropZoomAnimation = 0xA62002;
constexpr uint32_t kViewPropThumbSize = 0xA62003;
constexpr uint32_t kViewPropDecodeSizeGet = 0xA62004;
constexpr uint32_t kViewPropPlaceholder = 0xA62005;  // ImageFrame, 0x16000777 or 0x15000454
constexpr uint32_t kViewPropErrorImage = 0xA62006;
constexpr uint32_t kViewPropFullPicture = 0xA62007;
constexpr uint32_t kViewPropKeepThumbSize = 0xA62008;
constexpr uint32_t kViewPropHooks = 0xA62009;
constexpr uint32_t kViewPropCallerWords = 0xA6200A;
constexpr uint32_t kViewPropMaxZoom = 0xA6200B;
constexpr uint32_t kViewPropMinZoom = 0xA6200C;
constexpr uint32_t kViewPropFullPictureUnturned = 0xA6200D;

constexpr uint32_t kViewEventImageShown = 0xA72003;  // a non-zero answer shows the error image

constexpr uint32_t kOrientKeep = 0xA00010;
constexpr uint32_t kOrientTurn = 0xA00011;
constexpr uint32_t kEffectNone = 0xA82000;
constexpr uint32_t kEffectSlide = 0xA82001;

constexpr uint32_t kKeyPrevious = 0xA92100;
constexpr uint32_t kKeyNext = 0xA92101;
constexpr uint32_t kKeyPanLeft = 0xA92200;  // the picture moves right
constexpr uint32_t kKeyPanRight = 0xA92201;
constexpr uint32_t kKeyPanUp = 0xA92202;
constexpr uint32_t kKeyPanDown = 0xA92203;
constexpr uint32_t kKeyZoomIn = 0xA92300;  // continuous while held
constexpr uint32_t kKeyZoomOut = 0xA92301;
constexpr uint32_t kKeyZoomStepIn = 0xA92302;
constexpr uint32_t kKeyZoomStepOut = 0xA92303;

// The caller's list (browsing).
struct ViewSource {
  int32_t (*getCount)(int32_t* count, void* user);
  int32_t (*getCurrent)(int32_t* index, void* user);
  int32_t (*getPath)(int32_t index, WCHAR* buffer, void* user);  // 256 characters
  void* user;
};

struct ViewImageInfo {
  int32_t width, height;
  int32_t left, top, right, bottom;
  int32_t atFit;
  int32_t zoom;
  int32_t index;
  int32_t rotation;
};

class GifAnimator;

// The full-size and thumbnail loaders' events (media/thumbengine.h).
constexpr uint32_t kLoaderReady = 0xA71000;
constexpr uint32_t kLoaderFailed = 0xA71001;
constexpr uint32_t kViewPropThumbLoader = 0xA6000A;  // a caller's thumbnail engine instance
constexpr uint32_t kViewPropFullLoader = 0xA6000B;

class CIV3View {
 public:
  CIV3View(SysCompMgr* manager, SysPool pool);
  virtual ~CIV3View();
  CIV3View(const CIV3View&) = delete;
  CIV3View& operator=(const CIV3View&) = delete;

  int32_t Init(int32_t flag);
  int32_t Activate(int32_t flag);
  int32_t GetImageInfo(ViewImageInfo* info);
  int32_t GetProperty(uint32_t id, void* buffer, int32_t size);
  int32_t SetProperty(uint32_t id, const void* value, int32_t size);
  int32_t SetEventCallback(ViewEventFn fn, void* user);
  int32_t SetDisplay(const ViewDisplay* display);
  int32_t Redraw();
  int32_t SetSource(const ViewSource* source);
  // With a preview (the caller's, borrowed while open): nothing rendered
  // until the first zoom.
  int32_t OpenImage(int32_t kind, const void* source, ImageFrame* preview = nullptr);
  int32_t KeyCommand(uint32_t code, int32_t released, const int32_t* anchor);
  int32_t SetZoom(int32_t value, const int32_t* anchor, int32_t mode = kZoomModeValue);
  int32_t Pan(int32_t dx, int32_t dy);
  // Previous (-1) or next (+1) item with a slide.
  int32_t Browse(int32_t direction);

  // For the tests.
  int64_t Budget() const { return budget_; }
  int32_t Rotation() const { return angle_; }
  bool KeyHeld() const { return keyHeld_; }
  CIV3DispCacheMan& Cache() { return cache_; }
  bool PlaysGif() const { return gif_ != nullptr; }
  uint32_t LoaderOption() const { return loaderOption_; }
  // 0 nothing shown, 1 a thumbnail preview, 2 the full-size picture.
  int32_t ItemState() const { return itemState_; }
  bool StripShown() const { return strip_; }
  int32_t StripCells() const { return strip_ ? stripPlace_.cells : 0; }
  int32_t StripSpeedLevel() const { return speedLevel_; }
  // The strip's cell size across the band: the stored one, or in the
  // navigation build (which stores none) the thumbnail height + 10.
  int32_t StripCell() const;
  // The strip for the current window, rotation and thumbnail size.
  StripPlacement PlaceStrip() const;

 private:
  enum class Anim { None, Hold, Pan, ThumbStep, Strip, Fade };

  static int32_t OnAnimation(void* user);
  static int32_t OnCacheEvent(uint32_t event, int32_t parameter, void* user);
  bool Reserve(int64_t bytes);
  void GiveBack(int64_t bytes);
  void Settle();
  void Orient(int32_t* w, int32_t* h);
  bool Busy() const { return !cache_.Ready(); }
  int32_t Send(uint32_t event, int32_t parameter);
  void PanTick();
  void FreeComposition();
  void FreeWindowFrame(ImageFrame** frame);
  void Animate(Anim kind, uint32_t ms);

  SysCompMgr* manager_;
  SysPool pool_;
  ViewDisplay display_{};
  bool hasDisplay_ = false;
  ViewSource source_{};
  CIV3DispCacheMan cache_;
  ViewEventFn event_ = nullptr;
  void* eventUser_ = nullptr;

  int32_t count_ = -1, index_ = -1;
  int32_t itemState_ = 0;
  bool active_ = true, single_ = false, reopen_ = true, errorShown_ = false;
  bool settingsChanged_ = false, transition_ = false, strip_ = false, keyHeld_ = false;
  bool open_ = false;  // Init has succeeded

  int32_t angle_ = 0, code_ = 0, thumbCode_ = 0;
  uint32_t orientation_ = kOrientKeep;
  int32_t srcW_ = 0, srcH_ = 0;
  int32_t fileType_ = 0;

  int32_t decodeW_ = 0, decodeH_ = 0;
  int32_t thumbW_ = 64, thumbH_ = 64, cell_ = 80;
  uint32_t word_ = 0, loaderOption_ = 1, alpha_ = 1;
  int32_t stripEnabled_ = 1, keepThumbSize_ = 0;
  WCHAR* folders_[10] = {};
  int32_t folderPairs_ = 0;
  void* hooks_[3] = {};
  void* callerWords_[2] = {};

  ImageFrame* composition_ = nullptr;
  int64_t budget_ = -1, reservedUnlimited_ = 0, extraReserve_ = 0;
  uint32_t effect_ = kEffectSlide;
  int32_t direction_ = 0;

  SysTimer* slideTimer_ = nullptr;
  SysTimer* animTimer_ = nullptr;
  SysTimer* idleTimer_ = nullptr;
  Anim anim_ = Anim::None;
  uint32_t lastKey_ = 0;
  bool keyReleased_ = false, panning_ = false;
  int32_t panX_ = 0, panY_ = 0, panPercent_ = 100, ticksAfterRelease_ = 0;
  uint32_t lastPanTick_ = 0;

  int32_t Reopen(bool render = true);
  ImageFrame* preview_ = nullptr;
  ImageFrame* previous_ = nullptr;
  ImageFrame* errorImage_ = nullptr;
  ImageFrame* placeholder_ = nullptr;
  CIV3Slide slide_;
  int32_t lastDrawn_ = -1, prevDrawn_ = -1;
  bool longPress_ = false;
  int32_t StartGif(SysFile* stream);
  void ReleaseGif();
  static int32_t OnGifEvent(uint32_t event, int32_t parameter, void* user);
  GifAnimator* gif_ = nullptr;
  int32_t gifFrames_ = 0;
  int32_t kind_ = 0;
  SysFile* callerStream_ = nullptr;
  SysFile* file_ = nullptr;
  WCHAR* path_ = nullptr;

  // Browsing (src/browse.cpp): two thumbnail engine instances working on
  // the current item, one at the window's size, one at thumbnail size.
  struct Loader {
    void* object = nullptr;
    bool callerOwned = false;
  };
  Loader full_, thumb_;
  bool fullReceived_ = false, resumeSame_ = false, firstThumbRequest_ = true;
  bool slideRequested_ = false, fadeRequested_ = false;
  int32_t CreateFullLoader();
  int32_t CreateThumbLoader();
  int32_t AdoptLoader(Loader* loader, const void* value, int32_t size, bool thumbnail);
  void ReleaseLoaders();
  int32_t GoTo(int32_t index, bool slide);
  int32_t ShowItem(int32_t index, bool slide, bool fade);
  int32_t DrawPicture(const ImageFrame* picture, const int32_t* size);
  int32_t ShowDrawn(const ImageFrame* picture, const int32_t* size, bool slide, bool fade);
  int32_t ItemFileType(int32_t index);
  int32_t FullPicture(ImageFrame* out, bool turned);
  void ThumbStep();
  bool EnsurePrevious();
  static void SlideDone(void* user);
  static void OnFullEvent(uint32_t event, int32_t index, void* user);
  static void OnThumbEvent(uint32_t event, int32_t index, void* user);
  static int32_t LoaderCount(int32_t* count, void* user);
  static int32_t LoaderPath(int32_t index, WCHAR* path, void* user);
  static ImageFrame* CachePicture(int32_t index, void* user);
  static void CacheRelease(int32_t index, void* user);

  // The thumbnail strip (src/strip.cpp).
  struct StoredCell {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
  };
  StripPlacement stripPlace_{};
  ImageFrame* pattern_ = nullptr;
  int32_t stripThickness_ = 0;
  int32_t animStart_[6] = {}, animLength_[6] = {};
  int32_t animCount_ = 0;
  int32_t speedLevel_ = 1;
  std::vector<int32_t> speed_;
  size_t speedAt_ = 0;
  int32_t progress_ = -1;
  bool moving_ = false, idleArmed_ = false, fadeInAfter_ = false;
  int32_t lastDirection_ = 0, stripIndex_ = -1, itemOffset_ = 0;
  int32_t fadeAlpha_ = 255;
  StoredCell stored_[5];
  int32_t missing_ = 0;
  uint32_t lastStep_ = 0;
  bool StripVertical() const;
  int32_t EnterStrip();
  void StripTick();
  int32_t DrawStrip(int32_t base);
  void StripRects(int32_t progress);
  ImgIncRect CellRect(int32_t start, int32_t length) const;
  static int32_t OnStripIdle(void* user);
  void StripEnd();
  void FadeStep();
  void FreeStrip();
  ImageFrame* Acquire(ImageFrame** buffer);
  void PutToWindow(ImageFrame* buffer, const ImageFrame* frame);
};

// Registers the viewer's factory: 0, or the manager's answer.
int32_t ImageViewerRegister(SysCompMgr* manager);
