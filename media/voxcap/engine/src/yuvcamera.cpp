// The camera driver's calls, as the engine's camera object makes them,
// served by the YUV file source: the recording library links no driver.
#include "lenscam.h"
#include "voxcap/yuvsource.h"

namespace {
// Puts the driver's C entry points on top of the file source. CamOpen hands out a YuvFileSource
// pointer as the opaque handle, this cast turns it back, and the calls forward to a YuvSource
// function after copying the driver's records into the source's own. A null record is refused here
// with 2, mostly before the handle is looked at; a null handle is refused by the source.
YuvFileSource* Source(CamHandle h) { return reinterpret_cast<YuvFileSource*>(h); }
}  // namespace

extern "C" {

CamHandle CamOpen() { return reinterpret_cast<CamHandle>(YuvSourceCreate()); }
int32_t CamClose(CamHandle h) { return YuvSourceDestroy(Source(h)); }

int32_t CamQueryFormat(CamHandle h, CamFormat* f) {
  if (!f) return 2;
  YuvSourceFormat y{};
  const int32_t rc = YuvSourceGetFormat(Source(h), &y);
  // The caller's record is written only on success, so a refused call leaves it as it was.
  if (rc == 0) *f = CamFormat{y.width, y.height, y.frameRate, y.pictureFormat};
  return rc;
}

int32_t CamSetFormat(CamHandle h, CamFormat* f) {
  if (!f) return 2;
  const YuvSourceFormat y{f->width, f->height, f->fps, f->format};
  return YuvSourceSetFormat(Source(h), &y);
}

int32_t CamSetPreview(CamHandle h, const CamPreviewParam* p) {
  if (!p) return 2;
  const YuvSourceWindow w{uint32_t(p->window), p->left, p->top, p->right, p->bottom, p->rotation};
  return YuvSourceSetPreviewWindow(Source(h), &w);
}

int32_t CamEnablePreview(CamHandle h, int32_t on) { return YuvSourceSetPreview(Source(h), on); }
int32_t CamStartCapture(CamHandle h) { return YuvSourceStart(Source(h)); }
int32_t CamStopCapture(CamHandle h) { return YuvSourceStop(Source(h)); }
int32_t CamGetFrame(CamHandle h, uint8_t** frame) { return YuvSourceNextFrame(Source(h), frame); }
int32_t CamReleaseFrame(CamHandle h) { return YuvSourceReleaseFrame(Source(h)); }
// The parameter calls check the pointer and nothing else: the handle is ignored, and CamGetParam
// returns 0 without filling the record.
int32_t CamSetParam(CamHandle h, const CamParamRecord* r) { return YuvSourceNoOp(Source(h), r, r); }
int32_t CamGetParam(CamHandle h, CamParamRecord* r) { return YuvSourceNoOp(Source(h), r, r); }
int32_t CamGetPreviewFrame(CamHandle h, uint16_t** image) {
  return YuvSourceNoOp(Source(h), image, image);
}
int32_t CamReleasePreviewFrame(CamHandle h) { return h ? 0 : 2; }
// The four unnamed arguments are dropped, which makes this the same switch as CamEnablePreview.
int32_t CamShowPreview(CamHandle h, int32_t on, int32_t, int32_t, int32_t, int32_t) {
  return YuvSourceSetPreview(Source(h), on);
}

}  // extern "C"
