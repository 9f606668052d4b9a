// Type-16 record decoder (a name identifier with an optional inline name
// text), the shared-run test of two point sequences, and the 16-bit key
// lookup of small tables. The decoder reads only inside the record it is
// given; a short record yields "no identifier".
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"

// Allocator of the decoder's inline name text. Defaults to the C heap; the
// engine installs its own heap here once it exists.
struct kxNameTextAllocator {
  void* (*alloc)(uint32_t bytes);
  void (*free)(void* p);
};
void kxSetNameTextAllocator(const kxNameTextAllocator& a);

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
  uint8_t FirstByte() const { return first_; }
  uint8_t SecondByte() const { return second_; }
  int32_t NameId() const { return nameId_; }
  const char* InlineName() const { return name_; }

 private:
  void FreeName();
  uint8_t first_ = 255;
  uint8_t second_ = 255;
  int32_t nameId_ = -1;
  char* name_ = nullptr;
};

kxCInlineNameDecoder* kxCreateInlineNameDecoder();

bool kxSharesRun(const kxIntPoint_t* a, uint32_t na, const kxIntPoint_t* b, uint32_t nb);

struct kxKeyTable16 {
  uint16_t count;
  const uint16_t* keys;
  void* const* values;
};

void* kxFindByKey16(const kxKeyTable16& table, uint32_t key);
