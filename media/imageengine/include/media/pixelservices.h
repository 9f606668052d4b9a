// The names under which the pixel pipeline calls the media host and the
// image engine, mapped onto the calls that provide them.
#pragma once

#include <cstdint>

#include "media/blitterholder.h"
#include "media/imageframe.h"
#include "media/imgsession.h"
#include "media/imgtype.h"
#include "media/pixfmt.h"
#include "media/sysarray.h"

using ImageBuffer = ImageFrame;
using SysArray = SysRecordArray;

inline uint32_t ImageFormatCodeOfId(uint32_t id) { return PixFmtIdToCode(id); }
inline uint32_t PixFmtIdOfImageFormatCode(uint32_t code) { return PixFmtCodeToId(code); }
inline int32_t ImageTypeFromName(const WCHAR* path) { return ImgTypeByExtension(path); }
// The fourth argument is passed as null by every caller.
inline int32_t ImageFileInfo(SysFile* stream, int32_t* type, int32_t* width, int32_t* height,
                             void* /*unused*/) {
  return ImgDetectType(stream, type, width, height, nullptr);
}

// The encode session's row call under the pipeline's name.
inline int32_t ImgEncEncodeFrame(ImgDecSession* session, uint8_t** planes, const int32_t* strides,
                                 int32_t* count) {
  return ImgEncEncodeRows(session, planes, strides, count);
}

inline int32_t BlitHolderCreate(SysCompMgr* manager, BlitterHolder** holder) {
  return BlitterHolderCreate(manager, holder);
}
inline int32_t BlitHolderDestroy(BlitterHolder* holder) { return BlitterHolderDestroy(holder); }
inline int32_t BlitHolderSlot(BlitterHolder* holder, Blitter*** slot) {
  return BlitterHolderGet(holder, slot);
}

inline int32_t SysArrayCreate(int32_t elementSize, SysPool pool, SysArray** out) {
  return SysRecordArrayCreate(elementSize, pool, out);
}
inline int32_t SysArrayDestroy(SysArray* array) { return SysRecordArrayDestroy(array); }
inline int32_t SysArrayReserve(SysArray* array, int32_t n) {
  return SysRecordArrayReserve(array, n);
}
// *index is -1 when the append fails.
inline int32_t SysArrayAppend(SysArray* array, const void* element, int32_t* index) {
  if (index) *index = -1;
  return SysRecordArrayAppend(array, element, index);
}
inline int32_t SysArrayCount(const SysArray* array, int32_t* count) {
  if (!array || !count) return kSysBadArg;
  *count = SysRecordArrayCount(array);
  return kSysOk;
}
// *element is null outside the array.
inline int32_t SysArrayGetAt(const SysArray* array, int32_t index, void** element) {
  if (!array || !element) return kSysBadArg;
  *element = nullptr;
  SysRecordArrayGet(array, index, element);
  return kSysOk;
}
