// The camera library's entry points and its window: `CameraApp_Init` opens
// the 240 x 297 camera window over the host's, which then lives on the
// host's message loop; what happens is told through one host callback;
// `CameraApp_Uninit` suspends or ends it. Texts come from the language
// library "Snapres<n>.dll" (or "Snapres.dll") beside the program.
#pragma once

#include <cstdint>

#include "camapp/camstate.h"
#include "ce/module.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"

// Host callback messages.
constexpr UINT kCamMsgHostMessage = 513;
constexpr UINT kCamMsgLeave = 514;
constexpr UINT kCamMsgEnded = 515;
constexpr UINT kCamMsgSettingsDone = 516;
constexpr UINT kCamMsgHostRequest = 74;
// Window messages.
constexpr UINT kCamWmAction = 1124;
constexpr UINT kCamWmInput = 1125;
constexpr UINT kCamWmClose = 1286;
constexpr UINT_PTR kCamIdleTimer = 2024;
#ifndef WM_DEVICECHANGE
#define WM_DEVICECHANGE 0x0219u
#endif
#ifndef DBT_DEVICEARRIVAL
#define DBT_DEVICEARRIVAL 0x8000u
#define DBT_DEVICEREMOVECOMPLETE 0x8004u
#endif

// Kinds of a HostMessage.
constexpr int32_t kHostMsgPlain = 0;
constexpr int32_t kHostMsgQuestion = 1;
constexpr int32_t kHostMsgFileNotice = 16;
constexpr int32_t kHostMsgCardRemoved = 10000;

struct HostMessage {
  WCHAR title[300];
  WCHAR text[300];
  int32_t kind;
};
static_assert(sizeof(HostMessage) == 1204);

typedef int32_t (*CameraHostCallback)(UINT message, WPARAM word, LPARAM pointer, LPARAM user);

extern "C" {
HWND CameraApp_Init(HWND host, HINSTANCE instance, int32_t photoMode, int32_t mainReview,
                    int32_t language, CameraHostCallback callback, LPARAM user);
void CameraApp_Uninit(int32_t unused, int32_t close);
}

namespace camapp {

// The camera's capture operations as the window uses them: the live
// control over the camera driver (camapp/capture.h) unless a test puts its
// own in.
class CaptureControl {
 public:
  virtual ~CaptureControl() = default;
  virtual int32_t Open(HWND window, CameraState* state) = 0;
  virtual void Close() = 0;
  virtual int32_t Configure(int32_t resolution, int32_t fps) = 0;
  virtual void ApplyZoom() = 0;
  virtual void ZoomIn() = 0;
  virtual void ZoomOut() = 0;
  virtual int32_t StartPreview() = 0;
  virtual void StopPreview() = 0;
  // The still into the capture buffer and, scaled to 240 x 180, into the
  // preview image (a 16-bit DIB).
  virtual int32_t CaptureStill(uint8_t* buffer, BITMAPINFOHEADER* preview) = 0;
  // Writes the photo; sets `done` when the file is written.
  virtual void StartPhotoJob(const uint8_t* buffer, int32_t resolution, const WCHAR* path,
                             int32_t quality, HANDLE done) = 0;
  // After `done`: whether the last photo reached the card whole.
  virtual bool PhotoWritten() { return true; }
  virtual void StartRecording(const WCHAR* path, int32_t format, BITMAPINFOHEADER* preview) = 0;
  virtual void StopRecording() = 0;
  // After StopRecording: 0 the clip is on the card, 1 it failed (not
  // started, not finished, or the stop not confirmed), 2 nothing was
  // recorded (no file is left).
  virtual int32_t RecordingResult() { return 0; }
  // The live preview's rectangle in screen coordinates.
  virtual RECT PreviewRect() = 0;
};

// Null restores the live control. Not owned.
void SetCaptureControl(CaptureControl* control);
CaptureControl* GetCaptureControl();

// A DIB block: 40-byte header (image size = the whole block), the palette
// for 8 bits or fewer, then top-down rows; null for an empty size.
BITMAPINFOHEADER* MakeDib(int32_t width, int32_t height, int32_t bits);
void FreeDib(BITMAPINFOHEADER* dib);

// Inspection for tests and the hosts' own diagnostics.
struct CameraWindowInfo {
  HWND window;
  CameraState* state;
  int32_t active, cardWritable, inputClosed, mainReview, errorCode;
  HMODULE resources;
  int32_t language;
};
bool GetCameraWindowInfo(CameraWindowInfo* info);

}  // namespace camapp
