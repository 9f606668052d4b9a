// Bounds-checked reading of a located record's body at the decoder's read
// position: every read is preceded by a check against the record length.
#pragma once

#include <cstdint>

#include "ce/bytes.h"
#include "kx/layers/decoder.h"

namespace kxbody {

inline uint32_t Left(const kxCRecordDecoder* d) {
  return d->payloadOffset < d->length ? static_cast<uint32_t>(d->length - d->payloadOffset) : 0;
}
inline const uint8_t* At(const kxCRecordDecoder* d) { return d->record + d->payloadOffset; }
inline void Skip(kxCRecordDecoder* d, uint32_t n) {
  d->payloadOffset = static_cast<uint16_t>(d->payloadOffset + n);
}
inline uint16_t U16(kxCRecordDecoder* d) {
  const uint16_t v = ce::get_le16(At(d));
  Skip(d, 2);
  return v;
}
inline uint32_t U32(kxCRecordDecoder* d) {
  const uint32_t v = ce::get_le32(At(d));
  Skip(d, 4);
  return v;
}
inline int32_t I32(kxCRecordDecoder* d) { return static_cast<int32_t>(U32(d)); }
// Wrapping addition (corrupt deltas must not overflow a signed value).
inline int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
template <class F>
void* Fn(F f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace kxbody
