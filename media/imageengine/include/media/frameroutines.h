// Routines over ImageFrame (media/imageframe.h) shared by the image view,
// its display cache and animations, the thumbnail generator and storer:
// byte sizes and plane allocation, copies and conversions, fitting a size
// into a rectangle, scaled thumbnail blits, grey-pattern and faded
// blends, compositing 32-bit pictures with an alpha byte, and finding the
// thumbnail a camera embeds in a JPEG file's Exif block (IFD1 tags 0x0201
// JPEGInterchangeFormat and 0x0202 JPEGInterchangeFormatLength).
//
// Scaling, turning and format conversion go through media/imgconvert.h.
// Pure routines without shared state (the Exif side records are guarded);
// callable from any thread for distinct frames. Frames come zeroed from
// their callers; planes of FrameAllocPlanes are one C-heap block.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/imageframe.h"
#include "media/imgtype.h"
#include "media/sysfile.h"

// Bytes of a frame of the code: RGB rows padded to 4 bytes; planar codes
// padded to multiples of 16 pixels. 0 for other codes.
int32_t FrameByteSize(uint32_t code, int32_t width, int32_t height);
// 16 for the RGB565 codes, 24 for 0x16000777 and 0x16001777, else 0.
int32_t FormatBitsPerPixel(uint32_t code);
// Planes for the frame's code and size; strides are written only when the
// frame's plane-0 stride is 0. 0; 3 bad size or code; 4 out of memory.
int32_t FrameAllocPlanes(ImageFrame* frame);
// Frees plane 0 and zeroes the record. 0; 2 for null.
int32_t FrameFreePlanes(ImageFrame* frame);
// Replaces *dst (freed first when set) by a top-down copy of the source;
// rows are flipped when the source is bottom-up or `flip` is set. *dst
// stays null when memory runs out.
void FrameCopyFrom(const ImageFrame* src, ImageFrame** dst, int32_t flip);
// Frees a frame made by FrameCopyFrom (planes and record); null ignored.
void FrameDestroy(ImageFrame* frame);
// The source converted into the destination's format and size, turned by
// the orientation code. 2 null source; 4 no temporary frame; else the
// blit's status.
int32_t FrameConvert(ImageFrame* dst, const ImageFrame* src, int32_t rotation);
// The source's rectangle copied into the destination at (0, 0), clipped
// to both. 2 for a null argument.
int32_t FrameCopyToRect(SysCompMgr* manager, const ImageFrame* src, ImageFrame* dst,
                        const ImgRect* rect);

// Rectangles of FitRect are inclusive (width = right - left + 1). The size
// of `rect` is fitted into `box` and centred; a size that fits keeps its
// scale (1000 per mille). `scale` may be null.
struct ImgIncRect {
  int32_t left, top, right, bottom;
};
void FitRect(const ImgIncRect* box, ImgIncRect* rect, int32_t* scale);

// The thumbnail fitted into the inclusive cell rectangle and drawn there
// on a single-plane target of the code (rows padded to 4 bytes), clipped
// to the target. 0; 2 null arguments; the blit's status.
int32_t ThumbBlitFitted(uint8_t* target, int32_t targetWidth, int32_t targetHeight,
                        const ImageFrame* thumb, const ImgIncRect* cell, uint32_t targetCode,
                        int32_t rotation);
// A C-heap buffer (free with std::free) of the fitted size holding the
// whole thumbnail; null when memory runs out.
uint8_t* ThumbScaleToBuffer(int32_t* outWidth, int32_t* outHeight, const ImageFrame* thumb,
                            const ImgIncRect* cell, uint32_t code, int32_t rotation);

// Grey-pattern blends of pattern pixels (the target's format, rows padded
// to 4 bytes) at (x, y): each channel t becomes t + (g - t) × (255 - m) /
// 256, truncated; the faded form weighs that change by factor / 256.
void PatternBlend24(uint8_t* target, int32_t tw, int32_t th, const uint8_t* pattern,
                    const uint8_t* mask, int32_t pw, int32_t ph, int32_t x, int32_t y);
void PatternBlend16(uint8_t* target, int32_t tw, int32_t th, const uint8_t* pattern,
                    const uint8_t* mask, int32_t pw, int32_t ph, int32_t x, int32_t y);
void PatternBlendFaded(uint8_t* target, int32_t tw, int32_t th, const uint8_t* pattern,
                       const uint8_t* mask, int32_t pw, int32_t ph, int32_t x, int32_t y,
                       int32_t factor, uint32_t code);
// The source's area (sx, sy, width, height; -1 for the whole) onto the
// target at (x, y) with opacity factor / 256, clipped to both pictures.
void FadedCopy(uint8_t* target, int32_t tw, int32_t th, const uint8_t* source, int32_t sw,
               int32_t sh, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t width,
               int32_t height, int32_t factor, uint32_t code);

// A 32-bit frame with alpha scaled from its rectangle into the
// destination's rectangle (the alpha byte travels), only the part inside
// `clip` (null: all of it) written. 0; 2 bad arguments; the blit's status.
int32_t ScaleTo32(const ImageFrame* src, const ImgRect* srcRect, ImageFrame* dst,
                  const ImgRect* dstRect, const ImgRect* clip, int32_t rotation);
// Composites a 0x37000777 / 0x37001777 frame onto an RGB565 or 24-bit one,
// row by row over `rect` (null: the whole source). Alpha sense 255: the
// byte is an opacity; otherwise a transparency. 0; 2; 3 another code.
int32_t AlphaComposite(const ImageFrame* src, ImageFrame* dst, const ImgRect* rect,
                       int32_t alphaSense);
// The view's rule: 255 for PNG and GIF pictures; for others 255 when the
// first pixel's alpha byte is not 0, else 0.
int32_t AlphaSenseFor(const ImageFrame* src, int32_t fromPngOrGif);

// The application segments (APP0, APP1, APP2, APP13, APP14, COM) of a JPEG
// file, in file order, into a buffer from the local heap (when `buffer` is
// not null and some were found). 0; 3 not a JPEG file or a malformed
// marker; 4101; 4102; 4 out of memory.
int32_t JpegCollectAppSegments(SysFile* stream, uint8_t** buffer, int32_t* count);
// The Exif thumbnail inside a copy of the segments: 0 with its address and
// length (cut to the bytes collected); 3 without a usable thumbnail; the
// collector's codes. The buffer is found again from the address alone by
// a side record; the copied bytes are left as the file has them.
int32_t ExifThumbnailLocate(SysFile* stream, uint8_t** thumbnail, int32_t* length);
// Frees what ExifThumbnailLocate handed out; null or an unknown address is
// ignored.
void ExifThumbnailFree(uint8_t* thumbnail);
