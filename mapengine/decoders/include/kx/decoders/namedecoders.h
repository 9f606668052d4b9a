// Decoders of the point records that carry a name identifier: type 11 (a
// run of items, the first of which names the object) and type 16 (a point
// of interest: category and subcategory bytes, the name identifier and an
// optional inline name text). Both are point decoders: the point is the
// box's minimum corner. Bodies start at record offset 20.
//
// Type-16 body, as a writer lays it out after the 20-byte header:
//   0  u8   category (255: none)       1  u8  subcategory (255: none)
//   2  name identifier, by what is left of the record:
//        2 bytes: top byte, lowest byte      3 bytes: top byte, then the
//        low 16 bits high byte first         4 or more: u32 little-endian
//   6  the inline name's bytes up to the record's end (no terminator)
// A body of fewer than 4 bytes has no values (bytes 255, identifier -1).
#pragma once

#include <cstdint>

#include "kx/decoders/pointdecoders.h"
#include "kx/records/inline_name.h"

// The engine heap as the allocator of inline name texts (what the type-16
// decoder uses; the engine's start installs it for kxCInlineNameDecoder).
const kxNameTextAllocator& kxEngineNameText();

// ---- the items of type 11 ----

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

// ---- decoders ----

// What types 11 and 16 share: the first byte and the name identifier.
struct kxCNameRecordDecoder : kxCPointDecoder {
  uint8_t firstByte;  // 255: none; type 11: the first item's code
  int32_t nameId;     // -1: none; type 11: the first item's value

  // Sets up a decoder as a type-11 one (point entries, first byte 255,
  // identifier -1, the type-11 record step). False when a chain cannot be
  // allocated.
  static bool Init(kxCRecordDecoder* d, uint16_t depth);
  // The name identifier of a decoder made here; -1 for any other.
  static int32_t NameIdOf(const kxCRecordDecoder* d);
};

// Type 11: decoding reads the point and the first item; NextItem then steps
// the record's items from the first.
struct kxCItemDecoder : kxCNameRecordDecoder {
  kxItemState_t item;
  uint16_t readPos;
  static kxCRecordDecoder* Make();
  // False at the end of the located record's items.
  static bool NextItem(kxCItemDecoder* d);
  static bool Is(const kxCRecordDecoder* d);
};

// Type 16. The inline text lives in engine memory, owned by the decoder
// until the next record or its destruction.
struct kxCPoiRecordDecoder : kxCNameRecordDecoder {
  uint8_t secondByte;  // 255: none
  char* inlineName;    // null: none

  static kxCRecordDecoder* Create();
  static bool Is(const kxCRecordDecoder* d);
  // The inline text of a type-16 decoder made here; null for any other.
  static const char* InlineNameOf(const kxCRecordDecoder* d);
};

void kxRegisterType11Decoder();
void kxRegisterType16Decoder();
