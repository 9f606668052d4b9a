// The check every decoder fuzz target runs: the bytes as a memory stream
// through the decode session. Whatever opens answers a size, and its rows,
// converted to RGB565 one call at a time, land in a buffer of exactly the
// picture's rows; a refusal is a status, never a crash or a read past the
// stream. GIF files are also composed frame by frame.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/gifcompositor.h"
#include "media/imgsession.h"

inline int FuzzOneDecode(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  uint8_t empty = 0;
  SysFile* s = SysMemFileOpen(bytes.empty() ? &empty : bytes.data(), static_cast<int32_t>(size));
  SysCompMgr* manager = nullptr;
  if (!s || SysCompMgrCreate(nullptr, &manager) != kSysOk) std::abort();
  ImgRegisterDecoders(manager);
  ImgDecSession* session = nullptr;
  if (ImgDecOpen(manager, s, 0, &session) == kSysOk) {
    int32_t wh[2] = {0, 0};
    if (ImgDecGetProp(session, kImgPropSize, wh, 8) != kSysOk) std::abort();
    // Pictures too large for the fuzzer's memory are left at their size.
    if (wh[0] > 0 && wh[1] > 0 && static_cast<int64_t>(wh[0]) * wh[1] <= (1 << 22)) {
      const uint32_t rgb565 = 5;
      const int32_t rows = ImgDecSetProp(session, kImgPropOutFormat, &rgb565, 4) == kSysOk
                               ? wh[1]
                               : 0;  // no converter: the native rows need their own sizes
      const int32_t stride = (wh[0] * 2 + 3) / 4 * 4;
      std::vector<uint8_t> out(static_cast<size_t>(stride) * (rows > 0 ? rows : 1));
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t* planes[3] = {&out[static_cast<size_t>(y) * stride], nullptr, nullptr};
        const int32_t strides[3] = {stride, 0, 0};
        int32_t first = 0, count = 1;
        if (ImgDecDecodeFrame(session, planes, strides, &first, &count) != kSysOk) break;
        if (count != 1) std::abort();
      }
    }
    ImgDecClose(session);
  }
  if (size >= 3 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F') {
    GifFrameCompositor* comp = nullptr;
    if (GifCompCreate(manager, s, &comp) == kSysOk) {
      int32_t w = 64, h = 64;
      if (GifCompPrepare(comp, 0x15000454, 0, &w, &h) == kSysOk) {
        if (w <= 0 || h <= 0 || w > 64 || h > 64) std::abort();
        std::vector<uint8_t> canvas(static_cast<size_t>(w) * h * 2);
        for (int frame = 0; frame < 8; ++frame)
          if (GifCompRenderNext(comp, canvas.data(), w * 2) != kSysOk) break;
      }
      GifCompDestroy(comp);
    }
  }
  SysCompMgrDestroy(manager);
  SysFileClose(s);
  return 0;
}
