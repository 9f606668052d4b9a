// The camera's image sessions: photos written through the JPEG encoder
// component from a descriptor of six words, and pictures read back through
// the decoder components, both converting with the camera's own pixel
// converter. A decode session hands over whole frames (no regions, no
// scaled decoding); every property other than the output format (3) and
// the alpha byte (4) goes to the decoder.
#pragma once

#include <cstdint>

#include "camimg/campixconv.h"
#include "media/component.h"
#include "media/sysfile.h"

namespace camimg {

// Output stream, size, the picture's format id (rewritten with the one the
// encoder takes) and two density words.
struct CamEncDesc {
  SysFile* stream;
  int32_t width;
  int32_t height;
  uint32_t format;
  int32_t densityX, densityY;
};

struct CamImgSession {
  SysCompMgr* manager;
  void* codec;
  uint32_t classId;
  uint32_t requested, native;
  PixFmtInfo requestedInfo, nativeInfo;
  CamPixConv* converter;
  uint8_t* buffer;  // the decoder's or encoder's planes
  uint8_t* planes[3];
  int32_t strides[3];
  int32_t width, height;
  uint8_t* palette;
  int32_t paletteEntries;
  uint8_t alpha;
  int32_t type;
  int32_t planar;
  SysFile* stream;  // borrowed
};

constexpr int32_t kImgTypeTiff = 16;

// 0; 2 null stream; 3 unknown type. The stream's position is kept.
int32_t ImgProbe(SysFile* stream, int32_t* type, int32_t* width, int32_t* height);

// 0; 2 no size or no component; 3 no encoder for the type or no conversion
// to its format; 1 class lookup failed; 4 no memory. Types 1, 2, 4, 8, 32
// (and 64, 65538 as JPEG) find their encoder; any other with class 0
// gives a session without a component.
int32_t ImgEncOpen(SysCompMgr* manager, CamEncDesc* desc, int32_t type, uint32_t classId,
                   CamImgSession** out);
// The whole picture in the caller's format: converted into the encoder's
// first when that differs.
int32_t ImgEncEncodeFrame(CamImgSession* s, const uint8_t* const planes[3],
                          const int32_t strides[3]);

// 3 for TIFF and types without a decoder; else as the media suite's.
int32_t ImgDecOpen(SysCompMgr* manager, SysFile* stream, uint32_t classId, CamImgSession** out);
int32_t ImgDecGetProp(CamImgSession* s, uint32_t id, void* buffer, int32_t size);
int32_t ImgDecSetProp(CamImgSession* s, uint32_t id, const void* value, int32_t size);
// The whole frame into the caller's planes in the output format; 4102 for
// a JPEG stream cut short (no end-of-image marker near its end).
int32_t ImgDecDecodeFrame(CamImgSession* s, uint8_t* const planes[3], const int32_t strides[3]);
// Both kinds; 2 for null.
int32_t ImgSessionClose(CamImgSession* s);

}  // namespace camimg
