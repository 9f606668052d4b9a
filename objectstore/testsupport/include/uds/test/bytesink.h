// A stream that collects what a save writes (seeds and round trips of the
// fuzz targets and tests); reads give nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "ovnstream.h"

namespace lw {

class ByteSink : public ovnCSeqStream {
 public:
  std::vector<uint8_t> bytes;
  int32_t Write(const void* data, uint32_t size, uint32_t* written) override {
    const auto* b = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), b, b + size);
    if (written) *written = size;
    return 0;
  }
  int32_t Read(void*, uint32_t, uint32_t* read) override {
    if (read) *read = 0;
    return 0;
  }
};

}  // namespace lw
