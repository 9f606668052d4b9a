// The media clock and the camera object over the camera driver.
#include <cstring>

#include "camera/recengine.h"
#include "ce/bytes.h"

namespace camrec {

// ---- CMediaClock -------------------------------------------------------------------

CMediaClock::CMediaClock() : lock_(SysMutexCreate()) {}
CMediaClock::~CMediaClock() { SysMutexDestroy(lock_); }

// Clears running_ too, so Read answers 0 until the next Start.
void CMediaClock::Reset() {
  SysMutexLock(lock_);
  start_ = time_ = lastTick_ = 0;
  paused_ = running_ = false;
  SysMutexUnlock(lock_);
}

// With paused set, the clock stands at value until Resume or SetTime; otherwise it runs from this
// tick on.
void CMediaClock::Start(uint32_t value, bool paused) {
  SysMutexLock(lock_);
  running_ = true;
  start_ = time_ = value;
  paused_ = paused;
  lastTick_ = SysGetTickCount();
  SysMutexUnlock(lock_);
}

void CMediaClock::Pause() {
  SysMutexLock(lock_);
  if (!paused_) {
    // The time since the last tick mark is added before the clock freezes. A second Pause changes
    // nothing, as the whole step depends on paused_.
    const uint32_t now = SysGetTickCount();
    time_ += now - lastTick_;
    lastTick_ = now;
    paused_ = true;
  }
  SysMutexUnlock(lock_);
}

void CMediaClock::Resume() {
  SysMutexLock(lock_);
  if (paused_) {
    paused_ = false;
    // Moving the tick mark leaves the pause out of the count: paused at tick 5000 and resumed at
    // 8000, a Read at 8100 adds 100, not 3100.
    lastTick_ = SysGetTickCount();
  }
  SysMutexUnlock(lock_);
}

uint32_t CMediaClock::Read() {
  SysMutexLock(lock_);
  uint32_t t = 0;
  if (running_) {
    if (!paused_) {
      uint32_t now = SysGetTickCount();
      // A tick count below the mark counts as no time passed. The unsigned difference would
      // otherwise be huge: one tick back would add 4294967295.
      if (now < lastTick_) now = lastTick_;
      time_ += now - lastTick_;
      lastTick_ = now;
    }
    t = time_;
  }
  SysMutexUnlock(lock_);
  return t;
}

// PlatformAudiouInput::OnData calls this for each buffer, and between two calls Read runs on by
// the tick count. The value is taken as it is, so the time can also step back. Whether the clock
// is paused does not change.
void CMediaClock::SetTime(uint32_t value) {
  SysMutexLock(lock_);
  time_ = value;
  lastTick_ = SysGetTickCount();
  SysMutexUnlock(lock_);
}

// ---- CCameraInput ------------------------------------------------------------------

namespace {

constexpr uint32_t kYuv420 = 15;
constexpr int kCaptureSlot = 7;

// Decides how a frame's buffer is read: in these formats CaptureFrame expects a length word in
// front of the data.
bool Compressed(uint32_t code) {
  static const uint32_t kCodes[] = {FourCC("263 "), FourCC("264 "), FourCC("dx50"),
                                    FourCC("m4va"), FourCC("m4vs"), FourCC("mjpg"),
                                    FourCC("mpg1"), FourCC("wmv "), FourCC("xvid")};
  for (uint32_t c : kCodes)
    if (c == code) return true;
  return false;
}

}  // namespace

CCameraInput::~CCameraInput() { Close(); }

// At most one driver frame is held at a time. The pointer that CaptureFrame gives out is good only
// until this runs, that is until the next CaptureFrame, a pause, a stop or a close.
void CCameraInput::ReleaseHeld() {
  if (held_ && handle_) CamReleaseFrame(handle_);
  held_ = nullptr;
}

int32_t CCameraInput::Open() {
  // An earlier handle is closed first, as the assignment below would otherwise lose it.
  Close();
  handle_ = CamOpen();
  return handle_ ? 0 : kRecCameraOpen;
}

int32_t CCameraInput::Close() {
  if (handle_) {
    ReleaseHeld();
    CamClose(handle_);
  }
  held_ = nullptr;
  handle_ = 0;
  return 0;
}

int32_t CCameraInput::SetCamParam(const uint32_t size[3]) {
  if (!size || !size[0] || !size[1] || !size[2]) return kRecBadArg;
  if (!handle_)
    if (int32_t e = Open()) return e;
  if (format_.pixelFormat == 0 && std::memcmp(size, requested_, sizeof requested_) == 0) return 0;
  CamFormat f{int32_t(size[0]), int32_t(size[1]), int32_t(size[2]),
              int32_t(format_.pixelFormat ? format_.pixelFormat : kYuv420)};
  // The driver calls get a pointer to f and may change it, so the request is kept apart for the
  // trace.
  const CamFormat asked = f;
  int32_t rc = CamSetFormat(handle_, &f);
  if (rc != 0) {
    // A refused format gets one more try, with whatever CamQueryFormat leaves in f. The checks
    // further down decide whether the result is of use.
    CamQueryFormat(handle_, &f);
    rc = CamSetFormat(handle_, &f);
  }
  if (rc != 0) {
    EngineTrace(u"SetCamParam err: width = %d,height = %d,res = %d\r\n", int(asked.width),
                int(asked.height), int(rc));
    return kRecCaptureFormat;
  }
  deliveredWidth_ = f.width, deliveredHeight_ = f.height;
  deliveredPixelFormat_ = uint32_t(f.format);
  std::memcpy(requested_, size, sizeof requested_);
  // A raw 4:2:0 frame takes one and a half bytes per pixel: 320 by 240 gives 115200. CaptureFrame
  // also uses this as the upper limit for compressed frames.
  frameLength_ = size[0] * size[1] * 3 / 2;
  // 1 stands for raw frames, which GetProperty reports as y420. A compressed format puts its own
  // code here.
  deliveredCode_ = 1;
  // Raw frames are handed on without scaling, so the driver must deliver exactly the requested
  // size. For compressed formats the size is not compared.
  if (deliveredPixelFormat_ == kYuv420)
    return uint32_t(deliveredWidth_) == size[0] && uint32_t(deliveredHeight_) == size[1]
               ? 0
               : kRecNotSupported;
  if (Compressed(deliveredPixelFormat_)) {
    deliveredCode_ = deliveredPixelFormat_;
    return 0;
  }
  return kRecNotSupported;
}

int32_t CCameraInput::SetPreviewParam(const PreviewRecord* p) {
  if (!p) return kRecBadArg;
  if (!handle_)
    if (int32_t e = Open()) return e;
  if (p->rotation != 0 && p->rotation != 90 && p->rotation != 180 && p->rotation != 270)
    return kRecBadArg;
  const CamPreviewParam c{int32_t(p->window), p->second[0], p->second[1],
                          p->second[2],       p->second[3], p->rotation};
  // A refusal by the driver is only traced: the caller gets 0 all the same. Errors come back only
  // for a null record, a failed open or a rotation that is not a quarter turn.
  if (int32_t rc = CamSetPreview(handle_, &c))
    EngineTrace(u"SetPreviewParam err: left =%d,right=%d,top=%d,bottom = %d, res=%d", int(c.left),
                int(c.right), int(c.top), int(c.bottom), int(rc));
  return 0;
}

// For kPropStatsSettings and id 5 the value is a pointer to a record that is read here; for the
// other ids it is a plain number passed on to the driver.
int32_t CCameraInput::SetProperty(CameraProperty* r) {
  if (!r || !handle_) return kRecBadArg;
  CamParamRecord c{int32_t(r->id), int32_t(r->value), int32_t(r->word2), int32_t(r->word3)};
  switch (r->id) {
    case kPropStatsSettings: {
      const auto* s = reinterpret_cast<const uint32_t*>(r->value);
      if (s) stats_.Settle(s);
      return 0;
    }
    case 5: {
      const auto* v = reinterpret_cast<const VideoFormatRecord*>(r->value);
      if (!v) return kRecBadArg;
      // Must be stored before SetCamParam runs, which takes the pixel format from format_ and not
      // from its argument.
      format_ = *v;
      const uint32_t size[3] = {v->width, v->height, v->frameRate};
      return SetCamParam(size);
    }
    case kPropDriverHandle: c.id = 4096; break;
    default: break;
  }
  return CamSetParam(handle_, &c);
}

int32_t CCameraInput::GetProperty(CameraProperty* r) {
  if (!r || !handle_) return kRecBadArg;
  switch (r->id) {
    case kPropVideoInputFormat:
      r->value = deliveredCode_ == 1 ? FourCC("y420") : deliveredCode_;
      return 0;
    case kPropStatistics: return 0;
    case kPropDriverHandle: r->value = handle_; return 0;
    case 0:
    case 1:
    case 2:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9: {
      CamParamRecord c{int32_t(r->id), 0, 0, 0};
      const int32_t rc = CamGetParam(handle_, &c);
      // The words are copied back even when the driver reports an error, so the caller has to look
      // at the result before using them. The step through uint32_t keeps a negative value from
      // being sign-extended in a wider value field.
      r->value = uintptr_t(uint32_t(c.value)), r->word2 = uint32_t(c.word2),
      r->word3 = uint32_t(c.word3);
      return rc;
    }
    default: return kRecCameraProperty;
  }
}

int32_t CCameraInput::StatsInto(EngineStatsRequest* r) const {
  if (!r) return kRecBadArg;
  // Only the capture slot is written; the others in the request stay as they were.
  r->slot[kCaptureSlot] = stats_.Slot(kCaptureSlot);
  return 0;
}

int32_t CCameraInput::EnablePreview(int32_t on) { return CamEnablePreview(handle_, on); }
int32_t CCameraInput::StartCapture() { return CamStartCapture(handle_); }

int32_t CCameraInput::PauseCapture() {
  // Only the start of the pause is noted here. Its length is added to pausedTotal_ by the first
  // CaptureFrame that follows.
  pauseStart_ = SysGetTickCount();
  paused_ = true;
  ReleaseHeld();
  CamStopCapture(handle_);
  return 0;
}

int32_t CCameraInput::StopCapture() {
  ReleaseHeld();
  // With the pixel format back at 0, the next SetCamParam asks for raw 4:2:0 unless a new format
  // record is set first.
  format_ = VideoFormatRecord{};
  // The next recording's first frame is its frame 0 again.
  firstFrame_ = true;
  paused_ = false;
  pausedTotal_ = 0;
  return CamStopCapture(handle_);
}

int32_t CCameraInput::CaptureFrame(const uint8_t** data, FrameInfo* info, uint32_t* stamp) {
  if (!data || !info) return kRecBadArg;
  const bool timed = stats_.settings[0] == 4;
  if (timed) stats_.Start(kCaptureSlot);
  *data = nullptr;
  // The previous frame goes back to the driver before a new one is fetched, which ends the life of
  // the pointer given out last time.
  ReleaseHeld();
  const uint32_t now = SysGetTickCount();
  if (paused_) {
    pausedTotal_ += now - pauseStart_;
    paused_ = false;
  }
  if (stamp) {
    // The first frame is stamped 0 and fixes the start. Without a clock, later stamps leave pauses
    // out: started at 1000 and paused from 4000 to 6000, a frame at 7000 gets 4000.
    if (firstFrame_) {
      startTick_ = now;
      *stamp = 0;
      firstFrame_ = false;
    } else {
      *stamp = clock_ ? clock_->Read() : now - pausedTotal_ - startTick_;
      // A clock that still reads 0 yields no frame: the result is 0 but *data is null, so callers
      // must test the pointer as well as the code.
      if (*stamp == 0) return 0;
    }
  }
  uint8_t* buffer = nullptr;
  if (CamGetFrame(handle_, &buffer) != 0 || !buffer) return kRecNoFrame;
  // Noted before the length check, so that a frame refused below is still given back by the next
  // ReleaseHeld.
  held_ = buffer;
  if (timed) stats_.Stop(kCaptureSlot, 1);
  uint32_t length = frameLength_;
  if (Compressed(deliveredPixelFormat_)) {
    // The driver's buffer holds a raw frame's bytes: a length word that
    // says more than follows it is refused, never read past.
    const uint32_t word = ce::get_le32(buffer);
    // The first test keeps the subtraction from wrapping below zero. With a frame length of 115200
    // the length word may be at most 115196, as it takes up four bytes itself.
    if (frameLength_ < 4 || word > frameLength_ - 4) {
      EngineTrace(u"Capture Frame, length %u past the buffer\r\n", unsigned(word));
      return kRecNoFrame;
    }
    *data = buffer + 4;
    length = word;
  } else if (deliveredPixelFormat_ == kYuv420) {
    if (uint32_t(deliveredWidth_) == requested_[0] && uint32_t(deliveredHeight_) == requested_[1])
      *data = buffer;
  }
  *info = FrameInfo{requested_[0], requested_[1], length, deliveredCode_, 0};
  return 0;
}

}  // namespace camrec
