// The camera driver library: one handle from CamOpen for every call; 0 on
// success. Records are 32-bit words.
#pragma once

#include <cstdint>

struct CamFormat {
  int32_t width, height, fps, format;  // format 15: YUV 4:2:0
};
struct CamPreviewParam {
  int32_t window, left, top, right, bottom, rotation;
};
struct CamParamRecord {
  int32_t id, value, word2, word3;
};

using CamHandle = uintptr_t;

extern "C" {
CamHandle CamOpen();                                           // 1
int32_t CamClose(CamHandle h);                                 // 2
int32_t CamQueryFormat(CamHandle h, CamFormat* f);             // 3
int32_t CamSetFormat(CamHandle h, CamFormat* f);               // 4
int32_t CamSetPreview(CamHandle h, const CamPreviewParam* p);  // 6
int32_t CamEnablePreview(CamHandle h, int32_t on);             // 7
int32_t CamStartCapture(CamHandle h);                          // 8
int32_t CamStopCapture(CamHandle h);                           // 9
int32_t CamGetFrame(CamHandle h, uint8_t** frame);             // 10
int32_t CamReleaseFrame(CamHandle h);                          // 11
int32_t CamSetParam(CamHandle h, const CamParamRecord* r);     // 12
int32_t CamGetParam(CamHandle h, CamParamRecord* r);           // 13
int32_t CamGetPreviewFrame(CamHandle h, uint16_t** image);     // 15
int32_t CamReleasePreviewFrame(CamHandle h);                   // 16
int32_t CamShowPreview(CamHandle h, int32_t on, int32_t left, int32_t top, int32_t right,
                       int32_t bottom);  // 17
}
