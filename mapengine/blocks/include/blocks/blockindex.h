// Small structures shared by the block loader, the path manager and the
// place search: the block key index (which records of a block carry a pair
// of keys), the shared block cache (first-fit sub-allocation of one buffer),
// the path element array and the name-ordered place table cursor.
#pragma once

#include "blocks/blockfile.h"

#include <cstdint>
#include <vector>

// Block key index region (little-endian):
//   0        u32  entry count E (<= 65535)
//   4        E*12 entries sorted by (key 1, key 2), signed: i32 key 1,
//                 i32 key 2, u16 first value index, u16 value count
//   4+12E    u32  value count V (<= 65535)
//   8+12E    V*2  values (record numbers within the block)
struct kxCBlockKeyIndex {
  struct Entry {
    int32_t key1;
    int32_t key2;
    uint16_t first;
    uint16_t count;
  };
  uint16_t entryCount = 0;
  uint16_t valueCount = 0;
  std::vector<Entry> entries;
  std::vector<uint16_t> values;

  // Null for length 0, a short read or a region that fails its size checks
  // (including entries whose values lie outside the value table).
  static kxCBlockKeyIndex* Load(kxIBlockFile* file, uint32_t length, uint32_t offset);
  static kxCBlockKeyIndex* Parse(const uint8_t* region, uint32_t length);
  static void Free(kxCBlockKeyIndex* index) { delete index; }
};

struct kxCBlockKeyCursor {
  const kxCBlockKeyIndex* index = nullptr;
  int16_t entry = -1;
  int16_t position = 0;

  static kxCBlockKeyCursor* Create(const kxCBlockKeyIndex* index);
  static void Free(kxCBlockKeyCursor* cursor) { delete cursor; }
  bool Find(int32_t key1, int32_t key2);
  bool Next(uint16_t* value);
};

// First-fit sub-allocator over one buffer; at most 50 block entries.
class kxCSharedBlockCache {
 public:
  static constexpr int32_t kMaxEntries = 50;
  kxCSharedBlockCache() = default;
  kxCSharedBlockCache(uint8_t* base, uint32_t size);
  // Address inside the buffer, or null (no buffer, no fit, no entry left).
  uint8_t* Alloc(uint32_t size);
  bool Free(const uint8_t* address);
  int32_t EntryCount() const { return count_; }

 private:
  struct Entry {
    uint32_t offset, size;
    bool inUse;
  };
  uint8_t* base_ = nullptr;
  Entry entries_[kMaxEntries] = {};
  int32_t count_ = 0;
};

// Growable array of 56-byte path elements (fourteen 32-bit words).
struct kxPathElement {
  int32_t words[14];
};
static_assert(sizeof(kxPathElement) == 56);

class kxCPathElementArray {
 public:
  explicit kxCPathElementArray(int32_t growth = 16) : growth_(growth < 1 ? 1 : growth) {}
  ~kxCPathElementArray() { Free(); }
  kxCPathElementArray(const kxCPathElementArray&) = delete;
  kxCPathElementArray& operator=(const kxCPathElementArray&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // Null outside 0 .. count - 1.
  kxPathElement* At(int32_t index);
  bool Append(const kxPathElement& element);
  bool Assign(const kxCPathElementArray& other);
  bool Reserve(int32_t n);
  bool Resize(int32_t n, const kxPathElement& fill);
  void Free();

 private:
  kxPathElement* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t growth_;
};

// Result codes of the place table cursor.
enum : uint32_t {
  kxPlaceOk = 0,
  kxPlaceNoMore = 0x80040000u,
  kxPlaceUnknownMove = 0x80040004u,
  kxPlaceUnset = 0x80040006u,
  kxPlaceNotOpen = 0x80040007u,
  kxPlaceNotFound = 0x80040009u,
};

// What the cursor needs of a place table: open state, positioning at a name,
// a move step and the current record's key.
class kxIPlaceTable {
 public:
  virtual ~kxIPlaceTable() = default;
  virtual bool IsOpen() const = 0;
  virtual bool Seek(const char* name) = 0;
  virtual bool Step(int32_t how) = 0;
  virtual bool CurrentKey(int32_t* key) = 0;
};

// Name-ordered cursor over a place table; subclasses map record keys to
// indexes and move the table (slots in order: check range, index of key,
// a third operation, move to index).
class kxCPlaceTableCursor {
 public:
  explicit kxCPlaceTableCursor(kxIPlaceTable* table) : table_(table) {}
  virtual ~kxCPlaceTableCursor() = default;
  virtual bool CheckRange() = 0;
  virtual int32_t IndexOfKey(int32_t key) = 0;
  virtual bool Reserved() { return true; }
  virtual bool MoveTo(int32_t index, bool flag) = 0;

  uint32_t FindName(const char* name, int32_t* count);
  // how: 0 current, 1 next, 2 previous, 3 first, 4 last.
  uint32_t Move(int32_t how, int32_t* index);

  int32_t first() const { return first_; }
  int32_t last() const { return last_; }
  int32_t moves() const { return moves_; }
  const char* name() const { return name_; }

 protected:
  kxIPlaceTable* table_;
  char name_[46] = {};
  int32_t rangeEnd_ = -1;
  int32_t current_ = -1;
  int32_t first_ = static_cast<int32_t>(kxPlaceUnset);
  int32_t last_ = static_cast<int32_t>(kxPlaceUnset);
  int32_t moves_ = 0;
  int32_t key_ = 0;
};

// Place name comparison of a place or state table: the record's 45-byte
// name field (read sequentially through the table's cursor or by record
// number, as the source decides) against a name, under a collation.
class kxIPlaceNameSource {
 public:
  virtual ~kxIPlaceNameSource() = default;
  virtual bool ReadName(int32_t record, char name[46]) = 0;
};
typedef int32_t (*kxCollationCompareN)(const void* collation, const char* a, const char* b,
                                       int32_t n, int32_t mode);
struct kxPlaceNameComparator {
  kxIPlaceNameSource* source;
  const void* collation;
  kxCollationCompareN compareN;
};
// False when the record cannot be read; else *result is the collation's
// order of the record name against the first strlen(name) characters.
bool kxComparePlaceName(const kxPlaceNameComparator* comparator, int32_t record, const char* name,
                        int32_t* result);

// Stores palette reference 0 in a colour field.
inline void kxSetPaletteZero(uint32_t* colour) { *colour = 0xFF000000u; }
