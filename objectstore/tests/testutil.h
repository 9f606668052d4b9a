// Helpers shared by the object store tests: a byte-collecting stream, hex
// dumps and a stream that reports failures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ovnstream.h"
#include "ovnstring.h"

// Appends everything written; reads from the front.
class VectorStream : public ovnCSeqStream {
 public:
  VectorStream() = default;
  explicit VectorStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}
  int32_t Write(const void* p, uint32_t size, uint32_t* written) override {
    uint32_t n = size;
    if (limit >= 0 && data.size() + n > static_cast<size_t>(limit))
      n = static_cast<uint32_t>(limit - data.size());
    auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    if (written) *written = n;
    return 0;
  }
  int32_t Read(void* p, uint32_t size, uint32_t* read) override {
    uint32_t n = static_cast<uint32_t>(data.size() - pos);
    if (size < n) n = size;
    if (n) memcpy(p, data.data() + pos, n);
    pos += n;
    if (read) *read = n;
    return 0;
  }
  std::vector<uint8_t> data;
  size_t pos = 0;
  int64_t limit = -1;  // write limit in bytes, -1 none
};

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    snprintf(buf, sizeof(buf), i ? " %02X" : "%02X", bytes[i]);
    out += buf;
  }
  return out;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

inline std::u16string U16(const ovnstring_t& s) {
  return s.c_str() ? std::u16string(s.c_str()) : std::u16string();
}
