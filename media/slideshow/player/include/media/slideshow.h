// The slideshow: a host lends a surface and a picture list through
// callbacks and the slide player component (class 0x90840322) plays the
// pictures as timed slides - still pictures, animated GIFs through the
// animation player component (0x90840321) and transitions (mask wipe,
// zoom, pan, cross-fade) drawn by the transition engine. Pictures are
// decoded ahead by the thumbnail engine component (0x90840323) in YUV
// 4:2:0 at the surface size. One 5 ms one-shot timer drives the show;
// slide frames are stepped every 76 ms (13 frames a second).
//
// Results: 0; 2 bad argument; 3 unsupported; 4 no memory or a missing
// object; 5 wrong state; 4104 a mask picture that cannot be loaded. Every
// call and timer runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/imageframe.h"
#include "media/sysarray.h"
#include "media/systimer.h"
#include "media/transition.h"

constexpr uint32_t kClassSlidePlayer = 0x90840322;
constexpr uint32_t kClassAnimationPlayer = 0x90840321;

// Fit-rotate modes.
constexpr int32_t kFitNoTurn = 0xA00010;
constexpr int32_t kFitTurnOneWay = 0xA00011;
constexpr int32_t kFitTurnOtherWay = 0xA00012;
// Effect modes.
constexpr int32_t kEffectNone = 0xA82000;
constexpr int32_t kEffectMotion = 0xA84100;
constexpr int32_t kEffectCrossFade = 0xA84101;
constexpr int32_t kEffectMask = 0xA84102;

// Properties.
constexpr uint32_t kSlidePropFitRotate = 0xA60004;
constexpr uint32_t kSlidePropEffectMode = 0xA60006;
constexpr uint32_t kSlidePropStored7 = 0xA60007;
constexpr uint32_t kSlidePropFolders = 0xA60008;  // two wide-string pointers
constexpr uint32_t kSlidePropRotation = 0xA60009;
constexpr uint32_t kSlidePropUnsupported = 0xA6000B;
constexpr uint32_t kSlidePropDisplayMs = 0xA64100;
constexpr uint32_t kSlidePropTransitionMs = 0xA64101;
constexpr uint32_t kSlidePropMaskFolder = 0xA64102;
constexpr uint32_t kSlidePropLoop = 0xA64103;

// Notifications.
constexpr uint32_t kSlideNext = 0xA74001;     // value: position after the step
constexpr uint32_t kSlideStopped = 0xA74000;  // value: last slide shown
constexpr uint32_t kAnimationPassEnd = 0xA73000;

constexpr int32_t kSlideMaskLoadFailed = 4104;

// The surface a host lends: 0x16000777, 0x16001777, 0x15000454 or
// 0x15001454 only. Lock answers 0 with *buffer set.
struct SlideSurface {
  int32_t width;
  int32_t height;
  uint32_t format;
  uint32_t reserved;
  int32_t (*present)(ImageFrame* buffer, const int32_t rect[4], void* user);
  int32_t (*lock)(ImageFrame** buffer, int32_t width, int32_t height, void* user);
  int32_t (*unlock)(ImageFrame* buffer, void* user);
  void* user;
};

// The picture list; count and path are required, start may be null (0).
struct SlideSource {
  int32_t (*count)(int32_t* count, void* user);
  int32_t (*start)(int32_t* index, void* user);
  int32_t (*path)(int32_t index, WCHAR* buffer, void* user);  // 256 characters
  void* user;
};

typedef void (*SlideNotifyFn)(uint32_t event, int32_t value, void* user);

struct EffectSettings {
  int32_t effectMode = kEffectMotion;
  int32_t fitRotate = kFitTurnOneWay;
  int32_t rotation = 0;
  int32_t loop = 1;
  int32_t displayMs = 4000;
  int32_t transitionMs = 1000;
  const WCHAR* maskFolder = nullptr;
};

// The C library generator of the device (x 214013 + 2531011, bits 16..30),
// reseeded with the tick count at every draw.
int32_t SlideRandom();
// The record helpers the players share.
ImageFrame* SlideFrameAlloc(uint32_t format, int32_t width, int32_t height);
void SlideFrameFree(ImageFrame* frame);
// r shrunk to fit into `full` keeping its aspect (never enlarged), centred.
void RectFitCenter(const int32_t full[4], int32_t r[4]);

// ---- slide players --------------------------------------------------------------

struct TransitionRequest {
  int32_t type;    // 0 still, 1 mask, 2 zoom, 3 pan, 4 cross-fade
  intptr_t param;  // variant, or the mask path (const WCHAR*)
  int32_t reserved;
  const ImageFrame* picture;  // format 0x50001811
};

class ISLSPlayer {
 public:
  virtual ~ISLSPlayer() = default;
  virtual int32_t Open(SlideSurface* surface, const WCHAR* path, SysCompMgr* manager) = 0;
  virtual int32_t SetTiming(int32_t displayMs, int32_t transitionMs) = 0;
  virtual int32_t Prepare(const TransitionRequest*) { return 0; }
  virtual int32_t Start() { return 0; }
  virtual int32_t Pause(int32_t, int32_t) { return 0; }
  virtual int32_t Resume() { return 0; }
  virtual int32_t Stop(int32_t, int32_t) { return 0; }
  virtual int32_t Redraw() { return 0; }
  virtual int32_t SetFps(int32_t) { return 0; }
  virtual int32_t Reset() { return 0; }
  // 0 the slide goes on, -1 it is over.
  virtual int32_t Step() = 0;
};

class CStillPlayer : public ISLSPlayer {
 public:
  ~CStillPlayer() override;
  int32_t Open(SlideSurface* surface, const WCHAR* path, SysCompMgr* manager) override;
  int32_t SetTiming(int32_t displayMs, int32_t transitionMs) override;
  int32_t Redraw() override { return Draw(); }
  int32_t SetFps(int32_t n) override { return fps_ = n, 0; }
  int32_t Step() override;
  void SetFitRotate(int32_t mode) { fitRotate_ = mode; }
  int32_t Load(const ImageFrame* picture);
  int32_t Draw();
  int32_t Frames() const { return frames_; }
  const ImageFrame* Converted() const { return converted_; }

 private:
  const ImageFrame* picture_ = nullptr;
  ImageFrame* converted_ = nullptr;
  SlideSurface* surface_ = nullptr;
  int32_t frames_ = 0;
  int32_t counter_ = 0;
  int32_t fps_ = 12;
  int32_t fitRotate_ = kFitTurnOneWay;
};

class CGIFPlayer : public ISLSPlayer {
 public:
  ~CGIFPlayer() override;
  int32_t Open(SlideSurface* surface, const WCHAR* path, SysCompMgr* manager) override;
  int32_t SetTiming(int32_t displayMs, int32_t transitionMs) override;
  int32_t Start() override;
  int32_t Pause(int32_t a, int32_t b) override;
  int32_t Resume() override;
  int32_t Stop(int32_t a, int32_t b) override;
  int32_t Redraw() override;
  int32_t Reset() override;
  int32_t Step() override { return finished_ ? -1 : 0; }
  void SetRotation(int32_t rotation, int32_t mode) { rotation_ = rotation, fitRotate_ = mode; }
  uint32_t Remaining() const { return remaining_; }

 private:
  static int32_t OnDisplayTimer(void* self);
  static void OnPlayerEvent(uint32_t event, int32_t value, void* self);
  SlideSurface* surface_ = nullptr;
  void* component_ = nullptr;
  SysCompMgr* manager_ = nullptr;
  SysTimer* timer_ = nullptr;
  uint32_t startTick_ = 0;
  uint32_t display_ = 0;
  uint32_t remaining_ = 0;
  int32_t finished_ = 0;
  int32_t rotation_ = 0;
  int32_t fitRotate_ = kFitTurnOneWay;
};

class CTransitionPlayer : public ISLSPlayer {
 public:
  CTransitionPlayer(int32_t fitRotate, int32_t rotation);
  ~CTransitionPlayer() override;
  int32_t Open(SlideSurface* surface, const WCHAR* path, SysCompMgr* manager) override;
  int32_t SetTiming(int32_t displayMs, int32_t transitionMs) override;
  int32_t Prepare(const TransitionRequest* request) override;
  int32_t Stop(int32_t, int32_t) override { return frame_ = 0, 0; }
  int32_t Redraw() override { return RenderFrame(), 0; }
  int32_t SetFps(int32_t n) override { return fps_ = n, 0; }
  int32_t Reset() override;
  int32_t Step() override;
  void SetFitRotate(int32_t mode) { fitRotate_ = mode; }
  void SetRotation(int32_t rotation) { rotation_ = rotation; }
  void DropPicture();

  // Orientation code for a picture of w x h (swapped in place).
  int32_t ChooseOrientation(int32_t* w, int32_t* h) const;
  // turn 0 keeps the picture's orientation (a picture already converted
  // once, into another format).
  ImageFrame* ConvertPicture(const ImageFrame* picture, int32_t sw, int32_t sh, int32_t fit,
                             int32_t mode, uint32_t srcFormat, int32_t turn = 1);
  ImageFrame* LoadMaskPicture(const WCHAR* path);
  int32_t DisplayFrames() const { return displayFrames_; }
  int32_t ShortFrames() const { return shortFrames_; }
  int32_t TransitionFrames() const { return transitionFrames_; }
  uint32_t OutputFormat() const { return outputFormat_; }
  uint32_t NextFormat() const { return nextFormat_; }
  int32_t SpeedTestPending() const { return speedTest_; }
  // The format the speed test would choose for the next slide.
  void SetNextFormat(uint32_t format) { nextFormat_ = format; }
  const TransitionMotion& NewMotion() const { return newMotion_; }
  const TransitionMotion& OldMotion() const { return oldMotion_; }
  const ImageFrame* NewPicture() const { return newPicture_; }
  const ImageFrame* OldPicture() const { return oldPicture_; }
  int32_t EffectType() const { return effectType_; }
  int32_t Orientation() const { return orientation_; }

 private:
  void RenderFrame();
  SlideSurface* surface_ = nullptr;
  int32_t effectType_ = 0;
  intptr_t effectParam_ = 0;
  ImageFrame* oldPicture_ = nullptr;
  ImageFrame* newPicture_ = nullptr;
  TransitionCtx* engine_ = nullptr;
  SysCompMgr* manager_ = nullptr;
  ImageFrame* mask_ = nullptr;
  TransitionMotion oldMotion_{};
  TransitionMotion newMotion_{};
  int32_t frame_ = 0;
  int32_t displayFrames_ = 0;
  int32_t shortFrames_ = 0;
  int32_t transitionFrames_ = 0;
  int32_t fps_ = 0;
  uint32_t outputFormat_ = kTransRgb24;
  int32_t fitRotate_;
  uint32_t nextFormat_ = kTransRgb24;
  int32_t speedTest_ = 1;
  int32_t rotation_;
  int32_t orientation_ = 0;
};

// Motion of a picture shown on the surface for effect 2 (zoom, variant
// 0..17) or 3 (pan, variant 0..7); other effects leave the rectangles.
void SlideComputeMotion(int32_t pw, int32_t ph, int32_t sw, int32_t sh, int32_t effect,
                        int32_t param, TransitionMotion* motion);
void SlideZoomRects(int32_t start[4], int32_t end[4], const int32_t S[4], const int32_t P[4],
                    int32_t t);
void SlidePanRects(int32_t start[4], int32_t end[4], const int32_t S[4], const int32_t P[4],
                   int32_t t);

// ---- effect manager ---------------------------------------------------------------

class CEffectMgr {
 public:
  explicit CEffectMgr(SysPool pool) : pool_(pool) {}
  virtual ~CEffectMgr();
  CEffectMgr(const CEffectMgr&) = delete;
  CEffectMgr& operator=(const CEffectMgr&) = delete;
  int32_t Configure(const EffectSettings* settings);
  int32_t GetCount() const;
  int32_t Pick(int32_t* type, intptr_t* param);
  int32_t CollectMasks(const WCHAR* folder, int32_t recurse);
  const WCHAR* MaskAt(int32_t i) const;

 private:
  SysPool pool_;
  EffectSettings settings_{};
  SysRecordArray* masks_ = nullptr;
};

// ---- the slideshow player -----------------------------------------------------------

class CSlidePlayer {
 public:
  explicit CSlidePlayer(SysPool pool) : pool_(pool) {}
  virtual ~CSlidePlayer();
  CSlidePlayer(const CSlidePlayer&) = delete;
  CSlidePlayer& operator=(const CSlidePlayer&) = delete;

  int32_t Init(SysCompMgr* manager);
  int32_t SetProperty(uint32_t id, const void* value, int32_t size);
  int32_t GetProperty(uint32_t id, void* out, int32_t size);
  int32_t SetSource(const SlideSource* source);
  int32_t SetNotify(SlideNotifyFn fn, void* user) { return notify_ = fn, notifyUser_ = user, 0; }
  int32_t SetSurface(const SlideSurface* surface);
  int32_t Play();
  int32_t Pause();
  int32_t Stop();
  int32_t Redraw(int32_t a, int32_t b);
  int32_t SetActive(int32_t active, int32_t extra);

  int32_t State() const { return state_; }
  int32_t Position() const { return position_; }
  int32_t LastKnown() const { return lastKnown_; }
  int32_t StatusCount() const { return statusCount_; }
  const ISLSPlayer* Current() const { return current_; }
  const EffectSettings& Settings() const { return settings_; }
  bool TimerArmed() const { return timer_ && SysTimerIsRunning(timer_); }
  CTransitionPlayer* Transitions() const { return transitionPlayer_; }
  CStillPlayer* Still() const { return stillPlayer_; }

 private:
  static int32_t OnTimer(void* self);
  static void OnThumbStatus(uint32_t event, int32_t index, void* self);
  static int32_t CountThunk(int32_t* count, void* self);
  static int32_t PathThunk(int32_t index, WCHAR* path, void* self);
  int32_t PrepareNext();
  int32_t LoadGif(int32_t index);
  int32_t EnsureEngine();
  int32_t MakePlayers();
  int32_t SetEngineRange(int32_t first, int32_t last);
  void Notify(uint32_t event, int32_t value);

  SlideSource source_{};
  int32_t* status_ = nullptr;
  int32_t statusCount_ = 0;
  int32_t lastKnown_ = -1;
  int32_t count_ = 0;
  uint32_t nextFrameTick_ = 0;
  int32_t framePeriod_ = 76;
  EffectSettings settings_{};
  int32_t stored7_ = 1;
  CTransitionPlayer* transitionPlayer_ = nullptr;
  SysPool pool_;
  SlideSurface surface_{};
  ISLSPlayer* current_ = nullptr;
  CGIFPlayer* gifPlayer_ = nullptr;
  CStillPlayer* stillPlayer_ = nullptr;
  CEffectMgr* effectMgr_ = nullptr;
  int32_t state_ = 0;
  SysCompMgr* manager_ = nullptr;
  SlideNotifyFn notify_ = nullptr;
  void* notifyUser_ = nullptr;
  WCHAR* pairs_[10] = {};
  int32_t pairCount_ = 0;
  SysTimer* timer_ = nullptr;
  int32_t fps_ = 13;
  void* engine_ = nullptr;
  int32_t effectType_ = 0;
  intptr_t effectParam_ = 0;
  int32_t position_ = 0;
  int32_t started_ = 0;
  int32_t active_ = 1;
};

// ---- the component -------------------------------------------------------------------

// The factory of class 0x90840322: 2 without manager or out, 4 no memory.
int32_t SlidePlayerComponentCreate(SysCompMgr* manager, void** object);
// Registers the factory (class 0x90840322, types 0, priority 0).
int32_t SlidePlayerRegister(SysCompMgr* manager);
// The player behind a component (null before Init), for tests.
CSlidePlayer* SlidePlayerOf(void* component);
