// The settings dialog's skin images: JPEG pictures in "snapres.dat" beside
// the program, decoded once per id and bit depth into a process-wide cache,
// and their masked blit over 5-6-5 pixels. The file: a 4-byte word, then
// entries of (id, length, offset) with consecutive ids, then the data.
#pragma once

#include <cstdint>

#include "ce/wingdi.h"
#include "media/component.h"
#include "media/sysfile.h"

namespace camapp {

struct PackImage {
  int32_t id;
  int32_t width, height;
  int32_t bits;     // 16 or 24
  uint8_t* pixels;  // rows of ((width x bits + 31) / 32) x 4 bytes, top first
};

// 2 for a null manager, 4 without memory, else 0.
int32_t PackCacheInit(SysCompMgr* manager);
void PackCacheRelease();
// 1 and the image (cached or decoded), or 0 and null: no cache, no file,
// an id outside the table, an entry whose data lies past the file's end,
// or a picture that does not decode.
int32_t PackImageLoad(int32_t id, PackImage** out, int32_t bits);
// The size of width x height fitted into the box keeping the aspect ratio:
// a larger picture is scaled down by the smaller of the two ratios (in
// 1/100000) and fills the box on that side, a smaller one keeps its size.
// False for an empty box or size.
bool PackFitSize(const RECT& box, int32_t width, int32_t height, int32_t* fitWidth,
                 int32_t* fitHeight);
// Kind 1 or 2: 24 bits; 5 or 6: 16 bits; others do nothing. With a fit
// rectangle the image has the fitted size (its pixels picked from the
// whole decoded picture); an empty rectangle gives no image.
int32_t PackImageDecode(SysCompMgr* manager, SysFile* stream, PackImage** out, const RECT* fit,
                        int32_t kind);
void PackImageFree(PackImage* image);
// The whole image at (x, y) over 16-bit target pixels, weighted by the
// mask image's pixels, clipped to the target; both images of one depth.
void BlitMasked(uint16_t* target, int32_t x, int32_t y, int32_t targetWidth, int32_t targetHeight,
                const PackImage* image, const PackImage* mask);

}  // namespace camapp
