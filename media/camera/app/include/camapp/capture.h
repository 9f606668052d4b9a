// The camera window's capture control: the live preview in its fixed
// screen rectangle, the zoom, the still and the capture size through the
// camera driver, the photo encoding thread that writes each still as a JPEG
// file with its Exif segment, and the frame utilities around them.
#pragma once

#include <cstdint>

#include "camapp/cameraapp.h"
#include "camera/reccomponent.h"
#include "camimg/blitcontext.h"
#include "lenscam.h"
#include "media/component.h"
#include "media/sysfile.h"

namespace camapp {

// The window's capture buffer: a 1600 x 1200 YUV 4:2:0 still.
constexpr size_t kCaptureBufferBytes = 2880000;
// A still the driver delivers at a size other than the format's, or
// larger than the capture buffer, or not at all.
constexpr int32_t kCaptureBadFrame = 6;
constexpr const WCHAR* kEncodePhotoEvent = u"LUMIVEX_CAMERA_ENCODEPHOTO_EVENT";

// The control the window uses unless a test puts its own in.
CaptureControl* LiveCaptureControl();

// Zoom code of parameter 2 for a capture width and level 1-3; 0 when the
// width has no zoom row.
int32_t ZoomCode(int32_t width, int32_t level);
// 0; 2 for a null out pointer; 3 for an index out of range (photo above 3,
// video above 1).
int32_t GetCaptureSize(int32_t* width, int32_t* height, int32_t index, int32_t photo);

// The driver handle the capture control borrows (0 when closed).
CamHandle CaptureDriverHandle();

// The factory registered as the recorder component at the next open; null
// restores the recording engine's (tests put a stand-in in).
void SetRecorderFactory(SysComponentFactory factory);

// The recorder component's parameter record for a clip of the camera
// window: file format 0 MP4 with MPEG-4, 1 3GP with H.263, AMR-NB sound
// when asked; the card's room as size limit (never 4 GiB or more).
camrec::RecordParams RecordingParams(int32_t format, bool audio, int32_t width, int32_t height,
                                     int32_t fps);

// Writes planar YUV 4:2:0 (format 15) as a JPEG file at `quality` with an
// Exif segment giving the picture's size and the time taken. 1 on success;
// 0 on failure, when no file is left behind.
int32_t EncodePhotoJpeg(const WCHAR* path, int32_t width, int32_t height, const uint8_t* frame,
                        int32_t format, int32_t quality);

// The same into an open stream through the manager's JPEG encoder: 0, or
// the session's status.
int32_t EncodePhotoStream(SysCompMgr* manager, SysFile* stream, int32_t width, int32_t height,
                          const uint8_t* frame, int32_t format, int32_t quality);

// The camera's component manager while the camera is open, else null.
SysCompMgr* CameraComponentManager();

// Frame format code to blit descriptor: 1, or 0 for a refused code.
int32_t FrameFormatDesc(int32_t code, camimg::BlitImageDesc* desc, int32_t width, int32_t height);
// One-shot conversion with scaling; the blit's result, -1 for a refused
// code or a context that cannot be made.
int32_t ConvertFrame(int32_t dstCode, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                     int32_t srcCode, const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                     int32_t flags, int32_t filter);

}  // namespace camapp
