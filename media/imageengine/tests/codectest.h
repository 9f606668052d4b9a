// Shared pieces of the codec tests: a component manager with the built-in
// decoders, files in memory streams, and whole-picture decoding through
// the session or straight through a decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/component.h"
#include "media/imgcodec.h"
#include "media/imgsession.h"
#include "media/pixfmt.h"
#include "media/sysfile.h"

namespace codectest {

using Bytes = std::vector<uint8_t>;

// A memory stream over a copy of the bytes, closed with the object.
class MemStream {
 public:
  // An empty file is a fixed stream of 0 bytes (a null buffer would make a
  // growable one).
  explicit MemStream(Bytes b) : bytes_(std::move(b)) {
    stream_ = SysMemFileOpen(bytes_.empty() ? &empty_ : bytes_.data(),
                             static_cast<int32_t>(bytes_.size()));
  }
  ~MemStream() { SysFileClose(stream_); }
  MemStream(const MemStream&) = delete;
  MemStream& operator=(const MemStream&) = delete;
  SysFile* get() const { return stream_; }

 private:
  Bytes bytes_;
  uint8_t empty_ = 0;
  SysFile* stream_ = nullptr;
};

class CodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), kSysOk);
    ASSERT_EQ(ImgRegisterDecoders(manager_), kSysOk);
  }
  void TearDown() override { SysCompMgrDestroy(manager_); }
  SysCompMgr* manager_ = nullptr;
};

struct Decoded {
  int32_t status = -1;
  int32_t width = 0, height = 0, stride = 0;
  uint32_t native = 0;
  Bytes pixels;  // rows of `stride` bytes, in delivery order
};

// Opens a session, asks for `format` (0: the native one), sets `extra`
// properties first, and decodes every row one call at a time.
inline Decoded DecodeAll(SysCompMgr* manager, const Bytes& file, uint32_t format,
                         std::vector<std::pair<uint32_t, int32_t>> extra = {}) {
  Decoded d;
  MemStream s(file);
  ImgDecSession* session = nullptr;
  d.status = ImgDecOpen(manager, s.get(), 0, &session);
  if (d.status != kSysOk) return d;
  int32_t size[2] = {};
  ImgDecGetProp(session, kImgPropSize, size, 8);
  ImgDecGetProp(session, kImgPropOutFormat, &d.native, 4);
  for (auto [id, value] : extra) ImgDecSetProp(session, id, &value, 4);
  if (format) ImgDecSetProp(session, kImgPropOutFormat, &format, 4);
  const uint32_t out = format ? format : d.native;
  d.width = size[0], d.height = size[1];
  d.stride = (PixFmtBitsPerPixel(out) * d.width + 31) / 32 * 4;
  d.pixels.assign(static_cast<size_t>(d.stride) * d.height, 0);
  for (int32_t y = 0; y < d.height; ++y) {
    uint8_t* planes[3] = {&d.pixels[static_cast<size_t>(y) * d.stride], nullptr, nullptr};
    const int32_t strides[3] = {d.stride, 0, 0};
    int32_t first = -1, count = 1;
    d.status = ImgDecDecodeFrame(session, planes, strides, &first, &count);
    if (d.status != kSysOk) break;
  }
  ImgDecClose(session);
  return d;
}

}  // namespace codectest
