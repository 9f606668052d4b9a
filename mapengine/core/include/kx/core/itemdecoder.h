// The item reader of record type 11: a record's data is a run of items,
// each a prefix byte, an item code byte and a value of 0, 2 or 4 bytes
// (little-endian; a 4-byte value keeps its low three bytes). A prefix above
// 248 other than 255 starts an extended item, decoded by the installed
// extended-item reader. Used by one thread at a time.
#pragma once

#include <cstdint>

#include "kx/layers/decoder.h"

// Decodes the extended item at `data` (`size` bytes left after the prefix
// and code); the bytes it used, 0 when it cannot.
typedef uint32_t (*kxExtendedItemFn)(uint8_t prefix, uint8_t code, const uint8_t* data,
                                     uint32_t size);
kxExtendedItemFn kxInstallExtendedItemReader(kxExtendedItemFn read);

struct kxItemState_t {
  int32_t value = -1;  // bits 24-31: the prefix byte, for 2- and 4-byte values
  uint8_t code = 255;  // 255: no more items
  uint8_t prefix = 0;
};

// One step over `data` from `*pos` (advanced past the item); false at the
// end (code 255, value -1, prefix 0).
bool kxNextItem(const uint8_t* data, uint32_t size, uint32_t* pos, kxItemState_t* item);

// The decoder of record type 11 (registered with kxRegisterType11Decoder):
// decoding positions it at the record's data; NextItem steps the items.
struct kxCItemDecoder : kxCRecordDecoder {
  kxItemState_t item;
  uint16_t readPos;
  static kxCRecordDecoder* Make();
  // False at the end of the located record's items.
  static bool NextItem(kxCItemDecoder* d);
};
void kxRegisterType11Decoder();
