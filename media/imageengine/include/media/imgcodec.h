// The contract every image codec component of the media suite follows:
// the seven-entry table (entries 0-3 of media/component.h, then get and
// set property and decode or encode), the property ids and the records
// they carry, and the built-in codec classes. The decode session
// (media/imgsession.h) is written against this contract only, so a
// plug-in decoder that follows it is taken like a built-in one.
//
// Records here live in memory and pass between the session and its
// codecs in this process only; their fixed layouts are checked below.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/sysfile.h"

// ---- entries 4-6 ------------------------------------------------------------

typedef int32_t (*ImgCodecGetPropFn)(void* codec, uint32_t id, void* buffer, int32_t size);
typedef int32_t (*ImgCodecSetPropFn)(void* codec, uint32_t id, const void* value, int32_t size);
// Decoders: up to *count rows into the planes; *count gets the rows
// written and *firstRow the index of the first (or only) one.
typedef int32_t (*ImgCodecDecodeFn)(void* codec, uint8_t** planes, const int32_t* strides,
                                    int32_t* firstRow, int32_t* count);
// Encoders: *count rows from the planes.
typedef int32_t (*ImgCodecEncodeFn)(void* codec, uint8_t** planes, const int32_t* strides,
                                    int32_t* count);

constexpr int32_t kImgCodecEntries = 7;

inline int32_t ImgCodecGetProp(void* c, uint32_t id, void* buffer, int32_t size) {
  return SysCompEntry<ImgCodecGetPropFn>(c, 4)(c, id, buffer, size);
}
inline int32_t ImgCodecSetProp(void* c, uint32_t id, const void* value, int32_t size) {
  return SysCompEntry<ImgCodecSetPropFn>(c, 5)(c, id, value, size);
}
inline int32_t ImgCodecDecode(void* c, uint8_t** planes, const int32_t* strides, int32_t* firstRow,
                              int32_t* count) {
  return SysCompEntry<ImgCodecDecodeFn>(c, 6)(c, planes, strides, firstRow, count);
}
inline int32_t ImgCodecEncode(void* c, uint8_t** planes, const int32_t* strides, int32_t* count) {
  return SysCompEntry<ImgCodecEncodeFn>(c, 6)(c, planes, strides, count);
}

// ---- property ids (sizes in bytes) ------------------------------------------

constexpr uint32_t kImgPropOrganisation = 1;    // 4: 4 planar, else rows
constexpr uint32_t kImgPropSize = 2;            // 8: width, height
constexpr uint32_t kImgPropOutFormat = 3;       // session: the caller's format id
constexpr uint32_t kImgPropAlpha = 4;           // session: 1 byte
constexpr uint32_t kImgPropPaletteSize = 4096;  // 4: entries × 4
constexpr uint32_t kImgPropPalette = 4097;      // entries of blue, green, red, fourth byte
constexpr uint32_t kImgPropProgress = 4098;
constexpr uint32_t kImgPropBitsPerPixel = 4101;
constexpr uint32_t kImgPropRegion = 4102;      // 16: left, top, right, bottom
constexpr uint32_t kImgPropOutputSize = 4103;  // 8: asked, then granted
constexpr uint32_t kImgPropNativeFormat = 4104;
constexpr uint32_t kImgPropAlwaysOne = 4105;
constexpr uint32_t kImgPropSessionRegion = 4106;
constexpr uint32_t kImgPropResampling = 4107;
constexpr uint32_t kImgPropOs2Header = 4609;
constexpr uint32_t kImgPropMasks = 4610;     // 12: red, green, blue
constexpr uint32_t kImgPropRowOrder = 4611;  // set nonzero: toggles the delivery order
constexpr uint32_t kImgPropInfoHeader = 4612;
constexpr uint32_t kImgPropFrameIndex = 4865;
constexpr uint32_t kImgPropScreen = 4866;
constexpr uint32_t kImgPropAlwaysZero = 4867;
constexpr uint32_t kImgPropLoopCount = 4868;
constexpr uint32_t kImgPropFrame = 4869;
constexpr uint32_t kImgPropFrameCount = 4870;
constexpr uint32_t kImgPropPasses = 5121;
constexpr uint32_t kImgPropHasTransparency = 5122;
constexpr uint32_t kImgPropPlaneSizes = 5380;    // 12
constexpr uint32_t kImgPropPlaneStrides = 5381;  // 12
constexpr uint32_t kImgPropEncoderFormat = 8194;
constexpr uint32_t kImgPropQuality = 8449;       // encoders, 4
constexpr uint32_t kImgPropHeaderBytes = 8450;   // encoders: the bytes, their count
constexpr uint32_t kImgPropProgressive = 5382;   // JPEG decoder, 4
constexpr uint32_t kImgPropRgbNamed = 5383;      // JPEG decoder, 4
constexpr uint32_t kImgPropAccurateIdct = 5384;  // JPEG decoder, 4
// JPEG decoder, 4: 0 leaves the planes of an odd-sized subsampled picture
// as decoded (its last row and column not repeated from the ones before).
constexpr uint32_t kImgPropEdgeRepeat = 5385;
// JPEG decoder, 4, read only: 1 once the decode met the end of the coded
// data before the picture's last MCU (a cut file, its rest left black).
// Viewers show what decoded; the thumbnail generator fails such a file.
constexpr uint32_t kImgPropDataCut = 5386;

// Progress (4098): the function gets a percentage and the user value and
// answers 0 to go on; anything else stops the decode with that answer.
typedef int32_t (*ImgProgressFn)(int32_t percent, void* user);
struct ImgProgress {
  ImgProgressFn fn;
  void* user;
};

// The most one open picture's working buffers (coefficients, planes,
// bands) may take; a header asking for more fails with 4 before anything
// is allocated.
constexpr int64_t kImgMaxWorkBytes = int64_t{1} << 28;

// ---- records ----------------------------------------------------------------

// Logical screen (4866).
struct ImgScreenRecord {
  uint16_t width;
  uint16_t height;
  uint8_t tableBits;    // the global table has 2^bits entries
  int32_t globalTable;  // 0x80 or 0
  int32_t sorted;       // 8 or 0
  uint8_t bits56;       // bits 5-6 of the packed screen byte
  uint8_t background;
};
static_assert(sizeof(ImgScreenRecord) == 20);

// Frame of a GIF (4869): geometry in output pixels after the output scale.
struct ImgFrameRecord {
  uint16_t left, top, width, height;
  uint16_t localBits;
  uint16_t delay;  // hundredths of a second
  int32_t disposal;
  int32_t localTable;    // 0x80 or 0
  int32_t interlaced;    // 0x40 or 0
  int32_t transparency;  // 1 or 0
  uint8_t transparentIndex;
};
static_assert(sizeof(ImgFrameRecord) == 32);

// Info header (4612), in the Windows bitmap header's order.
struct ImgInfoHeader {
  uint32_t size;  // 40
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitsPerPixel;
  uint32_t compression;
  uint32_t imageSize;
  int32_t xResolution;
  int32_t yResolution;
  uint32_t coloursUsed;
  uint32_t coloursImportant;
};
static_assert(sizeof(ImgInfoHeader) == 40);

// Entry 0 of an encoder.
struct ImgEncParams {
  SysFile* stream;
  int32_t width;
  int32_t height;
  uint32_t formatId;  // rewritten with the format the session hands on
};

// ---- the built-in codecs ----------------------------------------------------

constexpr uint32_t kClassBmpDecoder = 0x81001001;
constexpr uint32_t kClassGifDecoder = 0x81001003;
constexpr uint32_t kClassPngDecoder = 0x81001004;
constexpr uint32_t kClassJpegDecoder = 0x81001102;
constexpr uint32_t kClassJpegEncoder = 0x81002102;

// Decoder sub types, by the detected file type.
constexpr uint32_t kImgSubBmp = 1;
constexpr uint32_t kImgSubJpeg = 2;
constexpr uint32_t kImgSubGif = 3;
constexpr uint32_t kImgSubPng = 4;
constexpr uint32_t kImgSubWbmp = 5;

constexpr uint32_t kImgCodecPriority = 3;

// Factories (manager, out object): 2 for a null argument, 4 out of
// memory; the object comes zeroed from the manager's pool.
int32_t BmpDecoderCreate(SysCompMgr* manager, void** object);
int32_t GifDecoderCreate(SysCompMgr* manager, void** object);
int32_t PngDecoderCreate(SysCompMgr* manager, void** object);
int32_t JpegDecoderCreate(SysCompMgr* manager, void** object);
int32_t JpegEncoderCreate(SysCompMgr* manager, void** object);

// Registers the BMP, PNG, GIF and JPEG decoders (main type 0x1000000,
// their sub types, priority 3) in the host's registration order. The first
// failure is answered; classes already registered answer 5.
int32_t ImgRegisterDecoders(SysCompMgr* manager);
// Registers the JPEG encoder (main type 0x2000000, sub type 2, priority 3).
int32_t ImgRegisterEncoders(SysCompMgr* manager);

// Entry 3 of every codec: 2, 0, 2 and the text "2.0.2.01252007", cut to
// fit a short buffer. Always 0.
int32_t ImgCodecVersion(void* codec, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                        int32_t capacity);
