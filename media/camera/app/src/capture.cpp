// The capture control over the camera driver, the recorder seam that lends
// it the driver handle, and the photo encoding thread.
#include "camapp/capture.h"
#include "camapp/imgcontext.h"
#include "camimg/camsession.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "camapp/bridge.h"
#include "camapp/skinpack.h"
#include "camera/encoders.h"
#include "camera/reccomponent.h"
#include "camera/recengine.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/time.h"
#include "media/component.h"
#include "media/imgcodec.h"
#include "media/imgsession.h"
#include "media/sysfile.h"

namespace camapp {
namespace {

// Configure and GetCaptureSize index these tables by the resolution setting, and ZoomCode looks
// its rows up by the widths, so a new size needs a row there as well.
constexpr int32_t kPhotoSizes[4][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
constexpr int32_t kVideoSizes[2][2] = {{160, 120}, {320, 240}};
// These two are format codes as FrameFormatDesc understands them.
constexpr int32_t kYuv420 = 15;
constexpr int32_t kRgb565 = 6;

// ---- the recorder control ---------------------------------------------------
// The component manager with the JPEG codecs and the recorder component,
// which previews the camera (its driver handle is lent to the capture
// control), records clips and tells their progress through RecorderEvent
// on the recorder's thread.

constexpr int32_t kClipSaved = 0, kClipFailed = 1, kClipNothing = 2;
constexpr DWORD kStopWaitMs = 10000;

// State shared between the window's thread and the recorder's thread. The atomics carry the end of
// a recording across; idle is signalled when the recorder has stopped.
struct RecorderControl {
  SysCompMgr* manager = nullptr;
  void* recorder = nullptr;
  CameraState* state = nullptr;
  HWND window = nullptr;
  HANDLE idle = nullptr;
  std::atomic<bool> limitPosted{false};
  std::atomic<bool> finalSeen{false};
  std::atomic<uint32_t> finalResult{0};
};
RecorderControl g_rec;
// While this is null, RecorderOpen registers the standard recorder component.
SysComponentFactory g_recorderFactory = nullptr;

// Runs on the recorder's thread. State 1 reports the end of a recording, state 2 its progress in
// milliseconds.
int32_t RecorderEvent(const camrec::RecorderEvent* e, void*) {
  if (!e) return 0;
  CameraState* st = g_rec.state;
  if (e->state == 1) {
    // The result is stored before the flag and the event, so whoever sees either of them also
    // reads the right result.
    g_rec.finalResult = e->result;
    g_rec.finalSeen = true;
    // A limit the engine reached (the card full, the time up) ends the
    // recording in the window as the OK key does.
    if (e->result == uint32_t(camrec::kRecLimitEvent) && st && st->ViewState == 4 &&
        !g_rec.limitPosted.exchange(true))
      PostMessageW(g_rec.window, WM_KEYDOWN, 13, 0);
    // Wakes RecorderStop, which may be waiting for this end.
    if (g_rec.idle) SetEvent(g_rec.idle);
  } else if (e->state == 2 && st) {
    const uint32_t t = e->time;
    // A second counts once it is fully past: with 4 seconds elapsed, t = 5001 moves the count to 5
    // and t = 5000 does not. The sum is made in 64 bits so that it cannot wrap.
    if ((uint64_t(st->ElapsedSeconds) + 1) * 1000 < t) {
      ++st->ElapsedSeconds;
      // Counting down, a recording that runs on past its limit (the posted
      // stop not handled yet) shows 0, not a wrapped count.
      const uint32_t left =
          st->LimitSeconds > st->ElapsedSeconds ? st->LimitSeconds - st->ElapsedSeconds : 0;
      st->ShownSeconds = st->VideoDisplay == 1 ? st->ElapsedSeconds : left;
      if (g_rec.window && BridgeGetCameraState() == st) DrawFrame(nullptr);
    }
    // The exchange lets one key message through per recording, although progress events keep
    // coming after the limit. With a limit of 60 the first event above 60000 posts it.
    if (uint64_t(st->LimitSeconds) * 1000 < t && st->ViewState == 4 &&
        !g_rec.limitPosted.exchange(true))
      PostMessageW(g_rec.window, WM_KEYDOWN, 13, 0);
  }
  return 0;
}

// Undoes RecorderOpen, also one that stopped halfway. The pack cache, the image context and the
// recorder were set up with the manager, so they go before it; the event goes last because
// RecorderEvent signals it.
void RecorderClose() {
  if (!g_rec.manager) return;
  PackCacheRelease();
  ImgEngineContextDestroy(g_rec.manager);
  if (g_rec.recorder) {
    camrec::RecorderStopPreview(g_rec.recorder);
    camrec::RecorderRelease(g_rec.recorder);
    g_rec.recorder = nullptr;
  }
  SysCompMgrDestroy(g_rec.manager);
  g_rec.manager = nullptr;
  if (g_rec.idle) CloseHandle(g_rec.idle);
  g_rec.idle = nullptr;
}

// Builds the manager, the codecs and the recorder, starts the preview and lends out the driver
// handle. Returns 0 on success; the first step that fails leaves its code in st, the later steps
// are skipped, and what was built is taken down again.
int32_t RecorderOpen(CamHandle* handle, CameraState* state, HWND window) {
  *handle = 0;
  g_rec.state = state, g_rec.window = window;
  camrec::RecorderInit();
  int32_t st = SysCompMgrCreate(nullptr, &g_rec.manager);
  // Photos and skins are JPEG only: the camera's manager knows no other codec.
  if (st == 0)
    st = SysCompMgrRegister(g_rec.manager, kClassJpegDecoder, kTypeImageDecoder, kImgSubJpeg,
                            kImgCodecPriority, JpegDecoderCreate);
  if (st == 0) st = ImgRegisterEncoders(g_rec.manager);
  if (st == 0) st = ImgEngineContextCreate(g_rec.manager);
  if (st == 0)
    st = SysCompMgrRegister(
        g_rec.manager, camrec::kClassRecorder, 0, 0, 3,
        g_recorderFactory ? g_recorderFactory : &camrec::RecorderComponentCreate);
  // Manual-reset, so it stays set after the end of a recording until RecorderStop resets it, and
  // signalled from the start because nothing is being recorded yet.
  if (st == 0 && !g_rec.idle) g_rec.idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (st == 0 &&
      SysCompMgrCreateInstance(g_rec.manager, camrec::kClassRecorder, &g_rec.recorder) != 0)
    st = 2;
  if (st == 0 && !g_rec.recorder) st = 2;
  if (st == 0) {
    // The callback is registered before the preview starts, so events from then on have a
    // receiver.
    const camrec::RecorderInitRecord init{&RecorderEvent, nullptr};
    st = camrec::RecorderInitCall(g_rec.recorder, &init);
  }
  if (st == 0) {
    const camrec::DisplayRecord display{0, 0, {0, 0, 240, 180}, {0, 0, 0, 0}, 0};
    st = camrec::RecorderSetDisplay(g_rec.recorder, &display);
  }
  if (st == 0) st = camrec::RecorderStartPreview(g_rec.recorder, 1);
  if (st == 0) {
    uintptr_t h = 0;
    st = camrec::RecorderGetParam(g_rec.recorder, 9, &h, nullptr, nullptr);
    *handle = CamHandle(h);
    // A call that succeeds but yields no handle still counts as a failure, since the capture
    // control cannot work without one.
    if (st == 0 && !h) st = 3;
  }
  if (st == 0) st = PackCacheInit(g_rec.manager);
  if (st != 0) {
    if (g_rec.manager) RecorderClose();
    *handle = 0;
  }
  return st;
}

int32_t RecorderStart(const WCHAR* path, int32_t format, bool audio, int32_t width, int32_t height,
                      int32_t fps) {
  if (!path) return 2;
  const camrec::RecordParams p = RecordingParams(format, audio, width, height, fps);
  if (g_rec.state) g_rec.state->ElapsedSeconds = 0;
  // The flags are cleared before the recorder starts: its events come on another thread, and
  // clearing them later could wipe out an early end.
  g_rec.limitPosted = false;
  g_rec.finalSeen = false;
  g_rec.finalResult = 0;
  if (!g_rec.recorder) return 2;
  return camrec::RecorderRecord(g_rec.recorder, path, &p);
}

// 0 when the recorder went idle in time, 1 when the wait ran out.
int32_t RecorderStop() {
  if (!g_rec.idle) return 0;
  // A recording the engine ended by itself has told its end already.
  if (!g_rec.finalSeen) ResetEvent(g_rec.idle);
  if (g_rec.recorder) camrec::RecorderStop(g_rec.recorder);
  return WaitForSingleObject(g_rec.idle, kStopWaitMs) == WAIT_OBJECT_0 ? 0 : 1;
}

// ---- the photo job -----------------------------------------------------------

struct PhotoJob {
  const uint8_t* frame;
  int32_t format, width, height, zero;
  const WCHAR* path;
  int32_t quality;
};
PhotoJob g_job;
HANDLE g_encoder = nullptr;
// 1 means written. It starts at 1, drops to 0 when a job begins and stays 0 if the encoding fails.
std::atomic<int32_t> g_photoResult{1};

DWORD PhotoEncodeThread(LPVOID) {
  // The result is stored before the event is set, so a thread woken by the event reads the final
  // value.
  g_photoResult = EncodePhotoJpeg(g_job.path, g_job.width, g_job.height, g_job.frame, g_job.format,
                                  g_job.quality);
  if (HANDLE e = OpenEventW(0x1F0003u, FALSE, kEncodePhotoEvent)) {
    SetEvent(e);
    CloseHandle(e);
  }
  return 0;
}

// ---- Exif ----------------------------------------------------------------------

class Tiff {
 public:
  void U16(uint16_t v) { b_.push_back(uint8_t(v)), b_.push_back(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
  // One directory entry of 12 bytes. A value of up to four bytes stands in the last field itself;
  // a longer one, such as a text, is given there as an offset from the TIFF header.
  void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    U16(tag), U16(type), U32(count), U32(value);
  }
  void Bytes(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b_.insert(b_.end(), c, c + n);
  }
  size_t Size() const { return b_.size(); }
  std::vector<uint8_t>& Data() { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// APP1 with IFD0 (make, model, orientation, date, Exif IFD pointer) and the
// Exif IFD (version, date taken, pixel dimensions). Little-endian.
std::vector<uint8_t> ExifSegment(int32_t width, int32_t height) {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char date[20];
  // The remainders bound the fields to their widths, so the text is exactly 19 characters and its
  // zero fills the 20 bytes the entries declare.
  std::snprintf(date, sizeof date, "%04u:%02u:%02u %02u:%02u:%02u", unsigned(t.wYear % 10000),
                unsigned(t.wMonth % 100), unsigned(t.wDay % 100), unsigned(t.wHour % 100),
                unsigned(t.wMinute % 100), unsigned(t.wSecond % 100));
  static const char kMake[] = "LUMIVEX";  // 8 with the zero
  static const char kModel[] = "CAMERA";  // 7 with the zero
  // Layout (TIFF offsets): header 8, IFD0 at 8 with 5 entries (2 + 60 + 4 =
  // 66) to 74, then make 8, model 8 (padded), date 20 -> Exif IFD at 110
  // with 4 entries (2 + 48 + 4 = 54) to 164, then its date 20.
  constexpr uint32_t kMakeAt = 74, kModelAt = 82, kDateAt = 90, kExifAt = 110, kDate2At = 164;
  Tiff x;
  // "II" announces little-endian data, 42 is TIFF's fixed mark, and 8 places the first directory
  // right behind this header.
  x.Bytes("II", 2), x.U16(42), x.U32(8);
  x.U16(5);
  x.Entry(0x010F, 2, sizeof kMake, kMakeAt);
  x.Entry(0x0110, 2, sizeof kModel, kModelAt);
  x.Entry(0x0112, 3, 1, 1);
  x.Entry(0x0132, 2, 20, kDateAt);
  x.Entry(0x8769, 4, 1, kExifAt);
  x.U32(0);
  x.Bytes(kMake, sizeof kMake);
  x.Bytes(kModel, sizeof kModel), x.Bytes("", 1);
  x.Bytes(date, 20);
  x.U16(4);
  x.Entry(0x9000, 7, 4, 0x30323230u);  // "0220"
  x.Entry(0x9003, 2, 20, kDate2At);
  x.Entry(0xA002, 4, 1, uint32_t(width));
  x.Entry(0xA003, 4, 1, uint32_t(height));
  x.U32(0);
  x.Bytes(date, 20);
  std::vector<uint8_t> seg = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  seg.insert(seg.end(), x.Data().begin(), x.Data().end());
  // The segment length counts its own two bytes but not the marker, and is big-endian as JPEG
  // demands, unlike the TIFF data inside. Here 10 + 184 bytes give 194 - 2 = 192, stored as 00 C0.
  const size_t len = seg.size() - 2;
  seg[2] = uint8_t(len >> 8), seg[3] = uint8_t(len);
  return seg;
}

// ---- the capture control -------------------------------------------------------

class LiveCapture : public CaptureControl {
 public:
  int32_t Open(HWND window, CameraState* state) override {
    Clear();
    window_ = window, state_ = state;
    return RecorderOpen(&camera_, state, window);
  }

  // The preview is stopped while the recorder still exists, because the driver handle used for it
  // is borrowed from the recorder.
  void Close() override {
    if (previewOn_) StopPreview();
    RecorderClose();
    camera_ = 0;
    Clear();
  }

  // Ends whatever is running, then asks the driver for the chosen size. Returns the driver's error
  // or 0; an index out of range also returns 0, with the format left as it was.
  int32_t Configure(int32_t index, int32_t fps) override {
    const bool photo = !state_ || state_->Mode == 0;
    if (mode_ == 1 && previewOn_) StopPreview();
    if (mode_ == 2) StopRecording();
    if (photo) {
      if (index < 0 || index > 3) return 0;
      format_ = CamFormat{kPhotoSizes[index][0], kPhotoSizes[index][1], 15, kYuv420};
    } else {
      if (index < 0 || index > 1) return 0;
      format_ = CamFormat{kVideoSizes[index][0], kVideoSizes[index][1], fps, kYuv420};
    }
    // The preview rectangle goes to the driver once per Open, since Clear resets the flag.
    if (!previewSent_) {
      preview_ = CamPreviewParam{0, 0, 0, 240, 180, 0};
      previewSent_ = true;
      if (int32_t e = CamSetPreview(camera_, &preview_)) return e;
    }
    // The request is kept apart because the driver calls work on format_ itself; CaptureStill
    // later compares the two.
    asked_ = format_;
    int32_t e = CamSetFormat(camera_, &format_);
    // One more try after a refusal. The query overwrites format_, so the request is put back
    // before asking again.
    if (e != 0) {
      CamQueryFormat(camera_, &format_);
      format_ = asked_;
      e = CamSetFormat(camera_, &format_);
    }
    return e;
  }

  void ApplyZoom() override {
    CamParamRecord r{2, 0, 0, 0};
    CamGetParam(camera_, &r);
    // Values other than 2 and 3 fall back to level 1. At width 1280, level 2 gives code 37.
    const int32_t level =
        state_ && (state_->CameraZoom == 2 || state_->CameraZoom == 3) ? state_->CameraZoom : 1;
    const int32_t code = ZoomCode(format_.width, level);
    if (!code) return;
    r = CamParamRecord{2, code, 0, 0};
    CamSetParam(camera_, &r);
  }

  void ZoomIn() override { Step(+1); }
  void ZoomOut() override { Step(-1); }

  // Returns 0 when the preview runs, 1 when it was already on or the recording's first frame could
  // not be fetched or released, or else the driver's error.
  int32_t StartPreview() override {
    if (previewOn_) return 1;
    previewOn_ = true;
    // Mode 2 is kept, since StartRecording sets it before coming here and StopRecording depends on
    // it.
    if (mode_ != 2) mode_ = 1;
    if (state_ && state_->ViewState == 3)
      state_->ShownSeconds = VideoSecondsFit(state_->VideoResolution, 0);
    if (state_ && state_->ViewState == 0)
      state_->PhotosLeft = int32_t(PhotosFit(state_->PhotoResolution, state_->PhotoQuality));
    const int32_t w = preview_.right - preview_.left, h = preview_.bottom - preview_.top;
    // Centres the preview: 240 x 180 gives left 0 and top (297 - 180) / 2 + 5 = 63, the same
    // rectangle that PreviewRect reports.
    rect_.left = (240 - w) / 2, rect_.top = (297 - h) / 2 + 5;
    rect_.right = rect_.left + w, rect_.bottom = rect_.top + h;
    // The screens around the rectangle, when this window runs the bridge.
    if (window_ && BridgeGetCameraState() == state_) DrawFrame(nullptr);
    if (int32_t e = CamEnablePreview(camera_, 1)) return e;
    if (int32_t e = CamShowPreview(camera_, 1, rect_.left, rect_.top, rect_.right, rect_.bottom))
      return e;
    // A recording's first preview frame goes to its target: as it comes at
    // 320 x 240, scaled to 160 x 120 at the small size.
    if (state_ && state_->ViewState == 4 && target_) {
      uint16_t* frame = nullptr;
      if (CamGetPreviewFrame(camera_, &frame) != 0 || !frame) return 1;
      target_->biBitCount = 16;
      // The pixels follow the 40-byte header directly, so the target must have room for both. The
      // negative heights mark the rows as top-down.
      auto* px = reinterpret_cast<uint8_t*>(target_) + 40;
      if (state_->VideoResolution != 0) {
        target_->biWidth = w, target_->biHeight = -h;
        // At 240 x 180 a row takes 480 bytes, so 86400 bytes are copied.
        std::memcpy(px, frame, size_t((w * 16 + 31) / 32 * 4) * size_t(h));
      } else {
        target_->biWidth = 160, target_->biHeight = -120;
        ConvertFrame(kRgb565, px, 160, 120, kRgb565, reinterpret_cast<const uint8_t*>(frame), w, h,
                     0, 0);
      }
      // Forgetting the target makes this a one-time copy; later previews leave the caller's buffer
      // alone.
      target_ = nullptr;
      if (CamReleasePreviewFrame(camera_) != 0) return 1;
    }
    return 0;
  }

  void StopPreview() override {
    if (!previewOn_) return;
    previewOn_ = false;
    // Mode 0 makes a later StopRecording return at once, which is why that method deals with the
    // recorder before it stops the preview.
    mode_ = 0;
    CamShowPreview(camera_, 0, rect_.left, rect_.top, rect_.right, rect_.bottom);
    CamEnablePreview(camera_, 0);
  }

  // Takes one frame into buffer and a 240 x 180 thumbnail behind the preview header. The preview
  // is off afterwards, and the caller has to start it again.
  int32_t CaptureStill(uint8_t* buffer, BITMAPINFOHEADER* preview) override {
    if (previewOn_) StopPreview();
    int32_t result = CamStartCapture(camera_);
    if (result == 0) {
      uint8_t* frame = nullptr;
      result = CamGetFrame(camera_, &frame);
      // 4:2:0 data takes one and a half bytes per pixel: 800 x 600 needs 720000 bytes.
      const size_t bytes = size_t(format_.width) * size_t(format_.height) * 3 / 2;
      // The driver's record says what frames come at: another size than
      // asked, or one past the buffer, is never copied.
      if (result == 0 &&
          (!frame || format_.width != asked_.width || format_.height != asked_.height ||
           format_.format != kYuv420 || bytes > kCaptureBufferBytes || !buffer || !preview))
        result = kCaptureBadFrame;
      if (result == 0) {
        std::memcpy(buffer, frame, bytes);
        preview->biWidth = preview_.right - preview_.left;
        preview->biHeight = -(preview_.bottom - preview_.top);
        preview->biBitCount = 16;
        ConvertFrame(kRgb565, reinterpret_cast<uint8_t*>(preview) + 40, 240, 180, kYuv420, buffer,
                     format_.width, format_.height, 0, 0);
      }
    }
    // Both calls are made whatever happened above, so a failed capture does not leave the driver
    // capturing. An earlier error takes precedence over theirs.
    const int32_t r1 = CamReleaseFrame(camera_);
    const int32_t r2 = CamStopCapture(camera_);
    mode_ = 0;
    if (result == 0) result = r1 ? r1 : r2;
    return result;
  }

  void StartPhotoJob(const uint8_t* buffer, int32_t resolution, const WCHAR* path, int32_t quality,
                     HANDLE) override {
    int32_t w = 0, h = 0;
    // An index out of range leaves both sizes 0, which EncodePhotoJpeg refuses, so the job ends as
    // not written.
    GetCaptureSize(&w, &h, resolution, 1);
    g_job = PhotoJob{buffer, kYuv420, w, h, 0, path, quality};
    // Closing the handle does not stop the thread. As the job record is shared, the former job
    // must have ended before this method is called.
    if (g_encoder) CloseHandle(g_encoder);
    // Reset before the thread exists; done afterwards, it could overwrite the result of a quick
    // encoder.
    g_photoResult = 0;
    g_encoder = CreateThread(nullptr, 0, PhotoEncodeThread, &g_job, 0, nullptr);
    // Without a thread the photo is encoded right here: the caller waits longer, but the result
    // and the event come in the same way.
    if (!g_encoder) PhotoEncodeThread(&g_job);
  }

  bool PhotoWritten() override { return g_photoResult == 1; }

  void StartRecording(const WCHAR* path, int32_t format, BITMAPINFOHEADER* target) override {
    if (mode_ == 2) return;
    if (previewOn_) StopPreview();
    if (state_) {
      state_->LimitSeconds = VideoSecondsFit(state_->VideoResolution, 0);
      state_->ElapsedSeconds = 0;
      state_->ShownSeconds = state_->VideoDisplay == 1 ? 0 : state_->LimitSeconds;
    }
    target_ = target;
    // Counts as failed until StopRecording learns otherwise, so a missing path or a recorder that
    // did not start needs no handling of its own.
    result_ = kClipFailed;
    if (path) {
      const int32_t fps = format_.fps > 0 ? format_.fps : 15;
      recording_ = RecorderStart(path, format, true, format_.width, format_.height, fps) == 0;
    }
    // Set after StopPreview, which clears it, and before StartPreview, which would otherwise mark
    // a plain preview.
    mode_ = 2;
    StartPreview();
  }

  // Stops the recorder, turns its final result into one of the clip codes, then ends the preview.
  // Reaching a limit is a normal end and counts as saved.
  void StopRecording() override {
    if (mode_ == 0) return;
    if (recording_) {
      // Cleared first, so a second call does not stop the recorder twice.
      recording_ = false;
      if (RecorderStop() != 0) {
        result_ = kClipFailed;  // the recorder did not confirm its stop
      } else {
        const uint32_t r = g_rec.finalResult;
        result_ = r == 0 || r == uint32_t(camrec::kRecLimitEvent) ? kClipSaved
                  : r == uint32_t(camrec::kRecNothingRecorded)    ? kClipNothing
                                                                  : kClipFailed;
      }
    }
    if (previewOn_) StopPreview();
    mode_ = 0;
  }

  int32_t RecordingResult() override { return result_; }

  RECT PreviewRect() override { return RECT{0, 63, 240, 243}; }

  CamHandle Handle() const { return camera_; }

 private:
  // Resets the fields without touching the driver. The result of the last recording is kept, so it
  // can still be asked for after Close.
  void Clear() {
    camera_ = 0;
    format_ = asked_ = CamFormat{};
    preview_ = CamPreviewParam{0, 0, 0, 240, 180, 0};
    mode_ = 0;
    previewOn_ = previewSent_ = false;
    rect_ = RECT{};
    target_ = nullptr;
    recording_ = false;
  }

  // Moves one zoom level up or down, starting from the driver's own value rather than the saved
  // setting. At width 800 the codes are 30 to 32: 31 is level 2, and a step up sends 32.
  void Step(int32_t dir) {
    const int32_t c1 = ZoomCode(format_.width, 1);
    if (!c1) return;
    CamParamRecord r{2, 0, 0, 0};
    if (CamGetParam(camera_, &r) != 0) return;
    // A code that does not belong to the current width gives level 0, and the step then goes to
    // level 1 in either direction.
    const int32_t level = r.value >= c1 && r.value <= c1 + 2 ? r.value - c1 + 1 : 0;
    int32_t next = 1;
    if (level != 0) {
      next = level + dir;
      // At the first or last level the step is dropped; the zoom does not wrap round.
      if (next < 1 || next > 3) return;
    }
    if (state_) state_->CameraZoom = next;
    r = CamParamRecord{2, c1 + next - 1, 0, 0};
    CamSetParam(camera_, &r);
  }

  HWND window_ = nullptr;
  CameraState* state_ = nullptr;
  CamHandle camera_ = 0;
  CamFormat format_{}, asked_{};
  CamPreviewParam preview_{0, 0, 0, 240, 180, 0};
  int32_t mode_ = 0;
  bool previewOn_ = false, previewSent_ = false;
  RECT rect_{};
  BITMAPINFOHEADER* target_ = nullptr;
  bool recording_ = false;
  int32_t result_ = kClipSaved;
};

// The single capture control; LiveCaptureControl and CaptureDriverHandle both refer to it, so the
// handle is 0 while it is closed.
LiveCapture g_live;

}  // namespace

CaptureControl* LiveCaptureControl() { return &g_live; }
CamHandle CaptureDriverHandle() { return g_live.Handle(); }

// Takes effect at the next RecorderOpen; a recorder that already exists stays in use.
void SetRecorderFactory(SysComponentFactory factory) { g_recorderFactory = factory; }

camrec::RecordParams RecordingParams(int32_t format, bool audio, int32_t width, int32_t height,
                                     int32_t fps) {
  camrec::RecordParams p{};
  // Other formats leave container and video codec at zero.
  if (format == 0 || format == 1) {
    p.container = format == 0 ? 1 : 2;
    p.videoCodec = format == 0 ? 2 : 3;
  }
  p.audioCodec = audio ? 2 : 0;
  p.width = uint32_t(width), p.height = uint32_t(height);
  // The card's room, but never 4 GiB or more: the clip's chunk offsets
  // are 32-bit and the word holds no more.
  const uint64_t room = FreeBytes();
  p.maxSize = uint32_t(room < camrec::kMaxClipBytes ? room : camrec::kMaxClipBytes);
  p.bitRate = width == 160 ? 128000 : 393216;
  // The rate is given in thousandths of a frame, so 15 frames per second become 15000.
  p.frameRate1000 = uint32_t(fps) * 1000;
  return p;
}

// Gives the driver's zoom code for a width and a level from 1 to 3, or 0 if there is none. The
// three levels have consecutive codes, which Step relies on to get from code back to level: width
// 1024, level 3 gives 33 + 2 = 35.
int32_t ZoomCode(int32_t width, int32_t level) {
  static const int32_t kRows[6][2] = {{160, 21},  {320, 27},  {800, 30},
                                      {1024, 33}, {1280, 36}, {1600, 39}};
  if (level < 1 || level > 3) return 0;
  for (const auto& r : kRows)
    if (r[0] == width) return r[1] + level - 1;
  return 0;
}

// Returns 2 for a null pointer and 3 for an index outside the chosen table, and leaves the outputs
// untouched in both cases.
int32_t GetCaptureSize(int32_t* width, int32_t* height, int32_t index, int32_t photo) {
  if (!width || !height) return 2;
  if (index < 0 || index > (photo ? 3 : 1)) return 3;
  const int32_t* s = photo ? kPhotoSizes[index] : kVideoSizes[index];
  *width = s[0], *height = s[1];
  return 0;
}

// Writes one JPEG with its Exif segment to an open file, which stays open for the caller. Returns
// 0 on success, 2 for bad arguments and 3 when the encoder's input format is not one of the planar
// codes handled here.
int32_t EncodePhotoStream(SysCompMgr* manager, SysFile* f, int32_t width, int32_t height,
                          const uint8_t* frame, int32_t format, int32_t quality) {
  if (!manager || !f || !frame || width <= 0 || height <= 0) return 2;
  camimg::CamEncDesc desc{f, width, height, uint32_t(format), 1000, 1000};
  camimg::CamImgSession* s = nullptr;
  const std::vector<uint8_t> exif = ExifSegment(width, height);
  int32_t st = camimg::ImgEncOpen(manager, &desc, kImgTypeJpeg, 0, &s);
  if (st == 0) st = camimg::ImgDecSetProp(s, kImgPropQuality, &quality, 4);
  // The format the encoder took.
  const uint32_t takes = desc.format;
  if (st == 0)
    st = camimg::ImgDecSetProp(s, kImgPropHeaderBytes, exif.data(), int32_t(exif.size()));
  if (st == 0 && (takes == 15 || (takes >= 19 && takes <= 21))) {
    // Planes of a width rounded up to 16, as the driver delivers them.
    const int32_t w = (width + 15) / 16 * 16;
    // The second chroma plane starts a quarter of the luma size after the first: at 800 x 600 the
    // planes begin at 0, 480000 and 600000.
    const uint8_t* planes[3] = {frame, frame + size_t(w) * height,
                                frame + size_t(w) * height * 5 / 4};
    const int32_t strides[3] = {w, w / 2, w / 2};
    st = camimg::ImgEncEncodeFrame(s, planes, strides);
  } else if (st == 0) {
    st = 3;
  }
  // Closing can fail too, and then the photo does not count as written; an earlier error keeps its
  // own code.
  if (s && camimg::ImgSessionClose(s) != 0 && st == 0) st = 1;
  return st;
}

// Returns 1 when the photo is on the card and 0 otherwise, the reverse of the status codes used
// inside.
int32_t EncodePhotoJpeg(const WCHAR* path, int32_t width, int32_t height, const uint8_t* frame,
                        int32_t format, int32_t quality) {
  if (!path || !frame || width <= 0 || height <= 0) return 0;
  SysCompMgr* manager = g_rec.manager;
  SysCompMgr* own = nullptr;
  // With no recorder open, a manager of its own supplies the encoders and is destroyed at the end;
  // the recorder's manager is merely borrowed.
  if (!manager) {
    if (SysCompMgrCreate(nullptr, &own) != 0) return 0;
    ImgRegisterEncoders(own);
    manager = own;
  }
  int32_t ok = 0;
  if (SysFile* f = SysFileOpen(path, 2)) {
    int32_t st = EncodePhotoStream(manager, f, width, height, frame, format, quality);
    // Here 0 from the close means failure, so data that could not be written out at the end also
    // fails the photo.
    if (SysFileClose(f) == 0 && st == 0) st = 1;
    ok = st == 0;
    // A photo cut short by a full or failing card is not left behind.
    if (!ok) DeleteFileW(path);
  }
  if (own) SysCompMgrDestroy(own);
  return ok;
}

// Describes a frame format for the blitter and returns 0 for an unknown code. Codes 5 and 6 are
// both 16-bit with the same three masks in opposite order.
int32_t FrameFormatDesc(int32_t code, camimg::BlitImageDesc* d, int32_t width, int32_t height) {
  std::memset(d, 0, sizeof *d);
  d->width = uint32_t(width), d->height = uint32_t(height);
  switch (code) {
    case 1:
      d->kind = 256, d->bitsOrMatrix = 24, d->w4 = 0xFF0000, d->w5 = 0xFF00, d->w6 = 0xFF;
      break;
    case 5: d->kind = 256, d->bitsOrMatrix = 16, d->w4 = 0x1F, d->w5 = 0x7E0, d->w6 = 0xF800; break;
    case 6: d->kind = 256, d->bitsOrMatrix = 16, d->w4 = 0xF800, d->w5 = 0x7E0, d->w6 = 0x1F; break;
    case 9: d->kind = 514, d->bitsOrMatrix = 16; break;
    case 15: d->kind = 1025; break;
    case 513: d->kind = 513, d->bitsOrMatrix = 16; break;
    default: return 0;
  }
  return 1;
}

// Converts and scales a whole frame. Returns -1 for an unknown format or when no context can be
// made, otherwise the blitter's own result.
int32_t ConvertFrame(int32_t dstCode, uint8_t* dst, int32_t dw, int32_t dh, int32_t srcCode,
                     const uint8_t* src, int32_t sw, int32_t sh, int32_t flags, int32_t filter) {
  camimg::BlitImageDesc dd{}, sd{};
  if (!FrameFormatDesc(dstCode, &dd, dw, dh) || !FrameFormatDesc(srcCode, &sd, sw, sh)) return -1;
  camimg::BlitParams p{};
  p.flags = flags, p.filter = filter, p.mode = 3;
  camimg::BlitContext* c = nullptr;
  if (camimg::BlitContextCreate(&dd, &sd, &p, &c) != 0 || !c) return -1;
  // Works out planes, row lengths and sizes for source and destination alike. 4:2:0 gets three
  // planes with chroma rows of half the width; other formats get one plane with rows padded to
  // four bytes, so 160 pixels of 16 bits take 320.
  auto layout = [](int32_t code, const camimg::BlitImageDesc& d, uint8_t* px, int32_t w, int32_t h,
                   uint8_t* planes[3], int32_t strides[3], size_t sizes[3]) {
    if (code == kYuv420) {
      planes[0] = px, planes[1] = px + uint32_t(w * h), planes[2] = px + uint32_t(w * h) * 5 / 4;
      strides[0] = w, strides[1] = strides[2] = w / 2;
      sizes[0] = size_t(w) * h, sizes[1] = sizes[2] = size_t(w / 2) * (h / 2);
    } else {
      planes[0] = px, planes[1] = planes[2] = nullptr;
      strides[0] = int32_t((d.bitsOrMatrix * uint32_t(w) + 31) / 32 * 4);
      strides[1] = strides[2] = 0;
      sizes[0] = size_t(strides[0]) * h, sizes[1] = sizes[2] = 0;
    }
  };
  uint8_t* dp[3];
  uint8_t* sp[3];
  int32_t ds[3], ss[3];
  size_t dz[3], sz[3];
  layout(dstCode, dd, dst, dw, dh, dp, ds, dz);
  // The cast merely lets the shared lambda take the source; nothing is written through it there.
  layout(srcCode, sd, const_cast<uint8_t*>(src), sw, sh, sp, ss, sz);
  const int32_t rect[4] = {0, 0, dw, dh};
  const int32_t r = camimg::BlitContextRun(c, dp, rect, ds, sp, ss, dz, sz);
  camimg::BlitContextDestroy(c);
  return r;
}

// Null while the recorder is closed. The manager belongs to the recorder control, so callers must
// not destroy it or keep it past Close.
SysCompMgr* CameraComponentManager() { return g_rec.manager; }

}  // namespace camapp
