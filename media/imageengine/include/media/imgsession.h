// The decode session: the one front end through which the media suite
// turns an image file into pixels. It detects the file's type from its
// first bytes, opens the best registered decoder for it (highest priority
// first, at most five tried), answers the image's properties and hands out
// rows in the pixel format id the caller asks for (property 3), converting
// from the decoder's native format through media/imgconvert.h. With a
// second opening call the same record is an encode session that feeds
// rows to an encoder component.
//
// Statuses: 0; 1 decoder failure; 2 bad argument; 3 unsupported; 4 out of
// memory; 5 no component or not ready; 4101 seek failed; 4102 read failed
// or file cut short; 0x80000 no component of the wanted kind; others are
// the component's, passed up unchanged.
//
// Calling order: ImgDecOpen; ImgDecGetProp of 2 (size), 3 (format) or
// 4869 (a GIF frame record); ImgDecSetProp of 3 with the wanted format id
// (4611 = 1 first for BMP rows top row first); ImgDecDecodeFrame until all
// rows are delivered; ImgDecClose. The stream stays borrowed until close.
// A session is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/component.h"
#include "media/imgcodec.h"
#include "media/imgtype.h"
#include "media/sysfile.h"

struct ImgDecSession;

// classId 0 chooses by content.
int32_t ImgDecOpen(SysCompMgr* manager, SysFile* stream, uint32_t classId, ImgDecSession** out);
// size must be at least 4; 4097 needs 1024 when the session holds a copy.
int32_t ImgDecGetProp(ImgDecSession* session, uint32_t id, void* buffer, int32_t size);
int32_t ImgDecSetProp(ImgDecSession* session, uint32_t id, const void* value, int32_t size);
// *count rows wanted in, rounds done out; *firstRow the row index the
// decoder reported last. Converted rows step by strides[0].
int32_t ImgDecDecodeFrame(ImgDecSession* session, uint8_t** planes, const int32_t* strides,
                          int32_t* firstRow, int32_t* count);
// 2 for null, else 0.
int32_t ImgDecClose(ImgDecSession* session);

// JPEG region mode: 4106 (region {left, top, right, bottom} of the output),
// 3 (format), 4103 (output width and height), optionally 4107; then one
// ImgDecDecodeFrame fills the caller's planes with the output region, top
// left pixel first, through the decoder's 1/2, 1/4, 1/8 reductions and a
// scaling of the rest in bands, with the decoder's progress callback
// (4098) told after each band (a nonzero answer ends the decode with it).
// 4102 leaves the mode.
//
// The source rectangle of the picture decoded at `scale` (0 < scale <= 1,
// rounded up to 1/8, 1/4, 1/2 or 1 for the decoder) and scaled onto the
// destination rectangle, whose top-left pixel is at `buffer` (rows
// `stride` bytes apart, `bytes` bytes from `buffer` on) in the session's
// format (property 3). JPEG only. Only the rows and columns of the
// destination that fit the buffer are written. 0; 2 bad arguments or a
// source starting outside the picture; 3 a format that cannot be
// converted to; 4 out of memory.
int32_t ImgDecDecodeScaled(ImgDecSession* session, double scale, const ImgRect* source,
                           const ImgRect* destination, uint8_t* buffer, int32_t stride,
                           size_t bytes);
// The part of the picture covering `source` (null: all of it) scaled by
// `scale` (at most 1.0) into `buffer`, rows `stride` bytes apart, in the
// session's format: JPEG through ImgDecDecodeScaled, other decoders by
// decoding the whole picture at the reduced size. Rows and columns beyond
// the buffer's `bytes` are left out. 0; 5 no decoder, an encode session or
// a scale above 1.0; 2 no buffer or a stride below 1; else the decode's
// status.
int32_t ImgDecDecodeRegion(ImgDecSession* session, double scale, const ImgRect* source,
                           uint8_t* buffer, int32_t stride, size_t bytes);
int32_t ImgDecDecodeRegionAt(ImgDecSession* session, double scale, const ImgRect* source,
                             uint8_t* buffer, int32_t stride, size_t bytes);

// Encode session: params' format id is rewritten with the format handed
// to the encoder. fileType is one of media/imgtype.h's codes.
int32_t ImgEncOpen(SysCompMgr* manager, ImgEncParams* params, int32_t fileType, uint32_t classId,
                   ImgDecSession** out);
// Rows in the caller's format (property 8194 names it); converted in bands
// of 32 rows when the encoder's differs.
int32_t ImgEncEncodeRows(ImgDecSession* session, uint8_t** planes, const int32_t* strides,
                         int32_t* count);
// ImgEncOpen, then the encoder's input set to the caller's format
// (params' format id as given) so rows in it are converted when the
// encoder takes another. ImgEncOpen's status, else that of setting the
// format (5 without an encoder component).
int32_t ImgEncOpenFor(SysCompMgr* manager, ImgEncParams* params, int32_t fileType, uint32_t classId,
                      ImgDecSession** out);
int32_t ImgEncPutRows(ImgDecSession* session, uint8_t** planes, const int32_t* strides,
                      int32_t* count);
