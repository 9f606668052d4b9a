// Small services of the image engine: telling an image file's type by its
// content or its name, probing its size without decoding it, listing the
// codecs registered for a type, fitting sizes and rectangles, and the
// decode session's pool allocator.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/sysfile.h"

// File type codes; name detection adds SWF and SVG.
constexpr int32_t kImgTypeUnknown = 0;
constexpr int32_t kImgTypeBmp = 1;
constexpr int32_t kImgTypeJpeg = 2;
constexpr int32_t kImgTypeGif = 4;
constexpr int32_t kImgTypePng = 8;
constexpr int32_t kImgTypeWbmp = 32;
constexpr int32_t kImgTypeSwf = 128;
constexpr int32_t kImgTypeSvg = 256;

// Codec status codes beside media/sys.h's.
constexpr int32_t kImgSeekFailed = 4101;
constexpr int32_t kImgReadFailed = 4102;  // also data cut short
constexpr int32_t kImgWriteFailed = 4103;
constexpr int32_t kImgNoComponent = 0x80000;

// JPEG frame kinds of ImgProbeFile: 4 baseline, 5 progressive, 1 others.
constexpr int32_t kJpegFrameOther = 1;
constexpr int32_t kJpegFrameBaseline = 4;
constexpr int32_t kJpegFrameProgressive = 5;

// The type by the first bytes (FF D8 JPEG, "GIF", "BM", 0x89 "PNG", two
// zero bytes WBMP, in that order), then the header's width, height and
// bits per pixel. 0; 2 null stream; 3 unsupported or a header cut short;
// 4101 seek failed; 4102 read failed. The position is restored. Every out
// pointer may be null.
int32_t ImgDetectType(SysFile* stream, int32_t* type, int32_t* width, int32_t* height,
                      int32_t* bitsPerPixel);
int32_t ImgProbeFile(SysFile* stream, int32_t* type, int32_t* width, int32_t* height,
                     int32_t* bitsPerPixel, int32_t* jpegFrameKind);
// The type by the extension (text after the path's last '.', which must not
// be its first character), without regard to case.
int32_t ImgTypeByExtension(const WCHAR* path);

// Up to `length` class ids whose main type is the value's top byte and
// whose sub type is its low 16 bits, from the first five enumerated, by
// priority from the highest down. 0; 2 null manager or array; 0x80000 none.
int32_t ImgCodecFind(SysCompMgr* manager, uint32_t mainAndSubType, uint32_t* classIds,
                     int32_t length);

// ---- sizes and rectangles -----------------------------------------------------------

struct ImgRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

constexpr int32_t kImgFitCover = 0;
constexpr int32_t kImgFitInside = 1;

// A picture that fits the box keeps its size (scale 1.0); otherwise one side
// becomes the box's and the other follows in 1/1024 steps (at least 1).
// The scale is new over old of the side computed. `scale` may be null.
void ImgFitSize(int32_t boxWidth, int32_t boxHeight, int32_t* width, int32_t* height, double* scale,
                int32_t rule);
void ImgFitInside(int32_t boxWidth, int32_t boxHeight, int32_t* width, int32_t* height,
                  double* scale);
void ImgFitCover(int32_t boxWidth, int32_t boxHeight, int32_t* width, int32_t* height,
                 double* scale);
// Each coordinate times the scale, rounded half up; SizeScale keeps at least 1.
void RectScale(ImgRect* rect, double scale);
void SizeScale(int32_t* width, int32_t* height, double scale);
void RectSet(ImgRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t RectIsEmpty(const ImgRect* rect);  // 1 for null too
int32_t RectWidth(const ImgRect* rect);
int32_t RectHeight(const ImgRect* rect);
// 1 when the intersection is not empty; an empty one is zeroed.
int32_t RectIntersect(ImgRect* out, const ImgRect* first, const ImgRect* second);

// ---- the session's allocator ------------------------------------------------------

struct ImgAllocator {
  SysPool pool;
  int32_t shared;  // set, never read
};

int32_t ImgAllocCreate(SysPool pool, ImgAllocator** out);
int32_t ImgAllocSetShared(ImgAllocator* allocator);
int32_t ImgAllocGetPool(ImgAllocator* allocator, SysPool* pool);
int32_t ImgAllocDestroy(ImgAllocator* allocator);
void* ImgAlloc(ImgAllocator* allocator, int32_t size);
void ImgFree(ImgAllocator* allocator, void* block);
