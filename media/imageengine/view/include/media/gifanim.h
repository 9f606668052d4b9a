// The animated GIF player (class 0x90840321; the slideshow knows it as
// the animation player): the frames of a GIF fitted into the caller's
// display (ViewDisplay, media/dispcache.h), turned by a fixed rotation and,
// when asked, to the display's orientation, composed with the GIF rules
// (disposal 2 clears to white, 3 restores) by the frame compositor, each
// shown for its delay (at least 70 ms) on a one-shot timer. After the last
// frame it shows frame 0 again, stops and sends 0xA73000; its users play
// it again to loop. UI thread only.
//
// Entries: 0 Init, 1 Uninit, 2 class id, 3 version, 4 Enable(flag), 5
// none, 6 GetProp(id, out, size), 7 SetProp(id, in, size), 8
// SetCallback(fn, user), 9 SetDisplay(ViewDisplay*), 10 Redraw, 11
// Open(kind, word, source), 12 Play, 13 Pause, 14 Stop (frame 0 shown),
// 15 answers 3.
#pragma once

#include <cstdint>
#include <vector>

#include "media/component.h"
#include "media/dispcache.h"
#include "media/gifcompositor.h"
#include "media/imageframe.h"
#include "media/sysfile.h"
#include "media/systimer.h"

constexpr uint32_t kClassGifAnimation = 0x90840321;
constexpr uint32_t kClassAnimPlayer = kClassGifAnimation;
constexpr uint32_t kGifEventStopped = 0xA73000;
constexpr int32_t kGifOpenFailed = 4104;

class GifAnimator {
 public:
  enum State { kNothing = 0, kStopped = 1, kPlaying = 2, kPaused = 3 };

  GifAnimator(SysCompMgr* manager, SysPool pool);
  virtual ~GifAnimator();
  GifAnimator(const GifAnimator&) = delete;
  GifAnimator& operator=(const GifAnimator&) = delete;

  int32_t Open(int32_t kind, const void* source);
  int32_t SetDisplay(const ViewDisplay* display);
  int32_t SetProp(uint32_t id, const void* value, int32_t size);
  int32_t GetProp(uint32_t id, void* value, int32_t size);
  int32_t SetCallback(ViewEventFn fn, void* user);
  int32_t Play();
  int32_t Pause();
  int32_t Stop(int32_t redraw);
  int32_t Redraw();
  int32_t Enable(int32_t flag);

  // For the tests.
  int32_t GetState() const { return state_; }
  int32_t FrameIndex() const { return frame_; }
  int32_t Code() const { return code_; }
  int32_t CanvasWidth() const { return canvasW_; }
  int32_t CanvasHeight() const { return canvasH_; }
  uint32_t Wait() const { return wait_; }

 private:
  static int32_t OnTimer(void* user);
  int32_t Step();
  int32_t Prepare();
  int32_t Render();  // the next frame onto the canvas, then drawn
  int32_t Draw();
  void Orient(int32_t* w, int32_t* h, int32_t* code) const;

  SysCompMgr* manager_;
  SysPool pool_;
  int32_t state_ = kNothing;
  SysFile* stream_ = nullptr;
  GifFrameCompositor* comp_ = nullptr;
  std::vector<uint16_t> delays_;
  int32_t picW_ = 0, picH_ = 0;
  int32_t frame_ = 0;
  ImageFrame canvas_{};
  int32_t canvasW_ = 0, canvasH_ = 0;
  ViewDisplay display_{};
  bool hasDisplay_ = false;
  int32_t enabled_ = 1;
  ViewEventFn event_ = nullptr;
  void* user_ = nullptr;
  SysTimer* timer_ = nullptr;
  uint32_t start_ = 0, wait_ = 10;
  int32_t angle_ = 0;
  uint32_t fitMode_ = 0;
  int32_t code_ = 0;
};

// Registers the player under its class id: 0 or the manager's answer.
int32_t GifAnimationRegister(SysCompMgr* manager);
