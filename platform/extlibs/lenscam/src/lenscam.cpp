// The camera driver calls over the synthetic camera, each logged.
#include "lenscam.h"

#include <string>

#include "ce/synthcam.h"

namespace sc = ce::synthcam;

namespace {

constexpr CamHandle kHandle = 0x43414D31;  // one camera, one handle

bool Bad(CamHandle h) { return h != kHandle; }
std::string N(int32_t v) { return std::to_string(v); }

}  // namespace

extern "C" {

CamHandle CamOpen() {
  sc::log_call("CamOpen");
  return sc::open() ? kHandle : 0;
}

int32_t CamClose(CamHandle h) {
  sc::log_call("CamClose");
  if (Bad(h)) return 2;
  sc::close();
  return 0;
}

int32_t CamQueryFormat(CamHandle h, CamFormat* f) {
  sc::log_call("CamQueryFormat");
  if (Bad(h) || !f) return 2;
  sc::query_format(&f->width, &f->height, &f->fps, &f->format);
  return 0;
}

int32_t CamSetFormat(CamHandle h, CamFormat* f) {
  sc::log_call(f ? "CamSetFormat " + N(f->width) + "x" + N(f->height) : "CamSetFormat");
  if (Bad(h) || !f) return 2;
  return sc::set_format(&f->width, &f->height, &f->fps, &f->format);
}

int32_t CamSetPreview(CamHandle h, const CamPreviewParam* p) {
  sc::log_call("CamSetPreview");
  if (Bad(h) || !p) return 2;
  const int32_t rect[4] = {p->left, p->top, p->right, p->bottom};
  return sc::set_preview(rect, p->rotation);
}

int32_t CamEnablePreview(CamHandle h, int32_t on) {
  sc::log_call("CamEnablePreview " + N(on));
  return Bad(h) ? 2 : sc::enable_preview(on != 0);
}

int32_t CamShowPreview(CamHandle h, int32_t on, int32_t left, int32_t top, int32_t right,
                       int32_t bottom) {
  sc::log_call("CamShowPreview " + N(on));
  const int32_t rect[4] = {left, top, right, bottom};
  return Bad(h) ? 2 : sc::show_preview(on != 0, rect);
}

int32_t CamStartCapture(CamHandle h) {
  sc::log_call("CamStartCapture");
  return Bad(h) ? 2 : sc::start_capture();
}

int32_t CamStopCapture(CamHandle h) {
  sc::log_call("CamStopCapture");
  return Bad(h) ? 2 : sc::stop_capture();
}

int32_t CamGetFrame(CamHandle h, uint8_t** frame) {
  sc::log_call("CamGetFrame");
  if (Bad(h)) return 2;
  return sc::get_frame(frame);
}

int32_t CamReleaseFrame(CamHandle h) {
  sc::log_call("CamReleaseFrame");
  return Bad(h) ? 2 : sc::release_frame();
}

int32_t CamGetPreviewFrame(CamHandle h, uint16_t** image) {
  sc::log_call("CamGetPreviewFrame");
  return Bad(h) ? 2 : sc::get_preview_frame(image);
}

int32_t CamReleasePreviewFrame(CamHandle h) {
  sc::log_call("CamReleasePreviewFrame");
  return Bad(h) ? 2 : sc::release_preview_frame();
}

int32_t CamSetParam(CamHandle h, const CamParamRecord* r) {
  sc::log_call(r ? "CamSetParam " + N(r->id) + " " + N(r->value) : "CamSetParam");
  if (Bad(h) || !r) return 2;
  return sc::set_param(r->id, r->value);
}

int32_t CamGetParam(CamHandle h, CamParamRecord* r) {
  sc::log_call(r ? "CamGetParam " + N(r->id) : "CamGetParam");
  if (Bad(h) || !r) return 2;
  r->word2 = r->word3 = 0;
  return sc::get_param(r->id, &r->value);
}

}  // extern "C"
