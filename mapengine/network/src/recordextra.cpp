/*
 * Reads the extra bytes of a record, which hold either a place link in their last eight bytes
 * (place layers) or a successor bit mask (other layers).
 */
#include "kx/network/recordextra.h"

#include "ce/bytes.h"

bool kxReadRecordPlaceLink(const uint8_t* area, uint32_t length, bool placeLayer,
                           kxRecordPlaceLink* out) {
  if (!placeLayer || area == nullptr || length < 8 || out == nullptr) return false;
  const uint8_t* p = area + length - 8;
  out->id = static_cast<int32_t>(ce::get_le32(p));
  out->part = static_cast<int16_t>(ce::get_le16(p + 4));
  out->point = static_cast<int16_t>(ce::get_le16(p + 6));
  return true;
}

// A null or empty area gives an all-zero mask and succeeds. An odd length skips the first byte.
// With six bytes, bytes 2 to 5 form word 0 and bytes 0 and 1 word 1, so bit 0 is the low bit of
// the last byte.
bool kxReadRecordSuccessorMask(const uint8_t* area, uint32_t length, bool placeLayer,
                               uint32_t* words, uint32_t wordCount) {
  if (placeLayer || words == nullptr) return false;
  for (uint32_t i = 0; i < wordCount; ++i) words[i] = 0;
  if (area == nullptr) length = 0;
  const uint8_t* mask = area + (length & 1u);
  const uint32_t bytes = length & ~1u;
  if ((bytes + 3) / 4 > wordCount) return false;
  // From the mask's end: each 4-byte group is one word, the remaining
  // 2-byte group at its front the last.
  uint32_t end = bytes;
  for (uint32_t w = 0; end > 0; ++w) {
    if (end >= 4) {
      words[w] = kxSwapBytes32(ce::get_le32(mask + end - 4));
      end -= 4;
    } else {
      words[w] = ce::get_be16(mask + end - 2);
      end -= 2;
    }
  }
  return true;
}

bool kxSuccessorMaskBit(const uint32_t mask[4], uint32_t n) {
  return n < 128 && ((mask[n / 32] >> (n % 32)) & 1u) != 0;
}
