// Type-16 record decoder (a name identifier with an optional inline name
// text), the shared-run test of two point sequences, and the 16-bit key
// lookup of small tables. The decoder reads only inside the record it is
// given; a short record yields "no identifier".
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"

// Allocator of the decoder's inline name text. Defaults to the C heap; the
// engine's start installs the engine heap here. A decoder frees its text
// through the allocator that made it, so a text made before a switch is
// never handed to the other heap.
struct kxNameTextAllocator {
  void* (*alloc)(uint32_t bytes);
  void (*free)(void* p);
};
// An allocator without both functions puts the C heap back.
void kxSetNameTextAllocator(const kxNameTextAllocator& a);

// The values of a type-16 record, as plain data so that a decoder living in
// engine memory can carry them.
struct kxInlineName_t {
  uint8_t first;   // 255: none
  uint8_t second;  // 255: none
  int32_t nameId;  // -1: none
  char* text;      // owned, from `allocator`
};

// The type-16 record step over `fields`: frees the previous text through
// `allocator`, then reads from record[pos] on (record holding size bytes)
// and advances pos. A text that cannot be allocated is left out; pos still
// moves to the record's end.
void kxInlineNameStep(kxInlineName_t* fields, const kxNameTextAllocator& allocator,
                      const uint8_t* record, uint32_t size, uint32_t& pos);

class kxCInlineNameDecoder {
 public:
  static constexpr int32_t kType = 16;

  kxCInlineNameDecoder() = default;
  kxCInlineNameDecoder(const kxCInlineNameDecoder&) = delete;
  kxCInlineNameDecoder& operator=(const kxCInlineNameDecoder&) = delete;
  ~kxCInlineNameDecoder() { FreeName(); }

  // The type-16 record step: reads from record[pos] on, record holding size
  // bytes; advances pos.
  void Step(const uint8_t* record, uint32_t size, uint32_t& pos);

  int32_t Type() const { return kType; }
  uint8_t FirstByte() const { return f_.first; }
  uint8_t SecondByte() const { return f_.second; }
  int32_t NameId() const { return f_.nameId; }
  const char* InlineName() const { return f_.text; }

 private:
  void FreeName();
  kxInlineName_t f_{255, 255, -1, nullptr};
  kxNameTextAllocator m_textAlloc{};  // the one that made f_.text
};

kxCInlineNameDecoder* kxCreateInlineNameDecoder();

bool kxSharesRun(const kxIntPoint_t* a, uint32_t na, const kxIntPoint_t* b, uint32_t nb);

struct kxKeyTable16 {
  uint16_t count;
  const uint16_t* keys;
  void* const* values;
};

void* kxFindByKey16(const kxKeyTable16& table, uint32_t key);
