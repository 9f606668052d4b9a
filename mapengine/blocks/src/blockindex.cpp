// Block key index, shared block cache, path element array and place table
// cursor (see blockindex.h).
#include "blocks/blockindex.h"

#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"

// Parses a two-key block index and walks its values, hands out pieces of one caller-supplied
// buffer, grows an array of path elements and steps through place table records found by name.
// Load reads a region and passes it to Parse, whose checks let the key cursor read values without
// bounds tests. Both cursors are positioned first, by Find or FindName, and then stepped. The
// cache and the path array report failure by a null or false result.
kxCBlockKeyIndex* kxCBlockKeyIndex::Parse(const uint8_t* r, uint32_t length) {
  if (!r || length < 8) return nullptr;
  uint32_t e = ce::get_le32(r);
  if (e > 65535) return nullptr;
  // The region holds an entry count, 12-byte entries, a value count and 2-byte values. With 2
  // entries the value count sits at byte 28 and the values start at byte 32, so passing this test
  // also proves that the value count can be read.
  uint64_t valuesAt = 8 + 12ull * e;
  if (valuesAt > length) return nullptr;
  uint32_t v = ce::get_le32(r + 4 + 12 * e);
  if (v > 65535 || valuesAt + 2ull * v > length) return nullptr;
  auto* index = new kxCBlockKeyIndex();
  index->entryCount = static_cast<uint16_t>(e);
  index->valueCount = static_cast<uint16_t>(v);
  index->entries.resize(e);
  for (uint32_t i = 0; i < e; ++i) {
    const uint8_t* p = r + 4 + 12 * i;
    Entry& en = index->entries[i];
    en.key1 = static_cast<int32_t>(ce::get_le32(p));
    en.key2 = static_cast<int32_t>(ce::get_le32(p + 4));
    en.first = ce::get_le16(p + 8);
    en.count = ce::get_le16(p + 10);
    // An entry names a run inside the values array. With 3 values, first 2 and count 2 give 4 > 3,
    // and the whole index is rejected; Next relies on this.
    if (static_cast<uint32_t>(en.first) + en.count > v) {
      delete index;
      return nullptr;
    }
  }
  index->values.resize(v);
  for (uint32_t i = 0; i < v; ++i) index->values[i] = ce::get_le16(r + valuesAt + 2 * i);
  return index;
}

// Opens and closes the file itself. A short read counts as failure, and the length cap keeps the
// cast to int32_t in range.
kxCBlockKeyIndex* kxCBlockKeyIndex::Load(kxIBlockFile* file, uint32_t length, uint32_t offset) {
  if (!file || length == 0 || length > (1u << 24)) return nullptr;
  std::vector<uint8_t> region(length);
  if (!file->Open()) return nullptr;
  int32_t got = file->ReadAt(offset, region.data(), static_cast<int32_t>(length));
  file->Close();
  if (got != static_cast<int32_t>(length)) return nullptr;
  return Parse(region.data(), length);
}

kxCBlockKeyCursor* kxCBlockKeyCursor::Create(const kxCBlockKeyIndex* index) {
  auto* c = new kxCBlockKeyCursor();
  c->index = index;
  return c;
}

// Binary search that needs the entries sorted by key1, then key2, both compared as signed. A miss
// leaves entry at -1, so Next returns false.
bool kxCBlockKeyCursor::Find(int32_t key1, int32_t key2) {
  entry = -1;
  position = 0;
  if (!index) return false;
  int32_t lo = 0, hi = static_cast<int32_t>(index->entries.size()) - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    const auto& e = index->entries[mid];
    if (e.key1 == key1 && e.key2 == key2) {
      entry = static_cast<int16_t>(mid);
      return true;
    }
    if (e.key1 < key1 || (e.key1 == key1 && e.key2 < key2))
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

bool kxCBlockKeyCursor::Next(uint16_t* value) {
  if (!index || entry < 0) return false;
  const auto& e = index->entries[static_cast<uint16_t>(entry)];
  if (position >= e.count) {
    // The end of the run drops the entry, so further calls keep failing until another Find
    // succeeds.
    entry = -1;
    return false;
  }
  *value = index->values[e.first + static_cast<uint16_t>(position)];
  ++position;
  return true;
}

kxCSharedBlockCache::kxCSharedBlockCache(uint8_t* base, uint32_t size) : base_(base) {
  if (base_) {
    // The buffer starts as one free entry. Splits and merges keep the entries in offset order
    // without gaps, which is why Alloc can merge neighbours by adding their sizes.
    entries_[0] = {0, size, false};
    count_ = 1;
  }
}

uint8_t* kxCSharedBlockCache::Alloc(uint32_t size) {
  if (!base_) return nullptr;
  // Merge runs of adjacent free entries into the first of each run.
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].inUse) continue;
    // The index stays put while free neighbours are absorbed: free entries of 16, 8 and 8 bytes
    // become one of 32.
    while (i + 1 < count_ && !entries_[i + 1].inUse) {
      entries_[i].size += entries_[i + 1].size;
      std::memmove(&entries_[i + 1], &entries_[i + 2],
                   sizeof(Entry) * static_cast<size_t>(count_ - i - 2));
      --count_;
    }
  }
  if (size > 0xFFFFFFFFu - 3) return nullptr;
  // Sizes are rounded up to a multiple of 4, so 5 becomes 8; the test before this keeps the
  // addition from wrapping.
  uint32_t want = (size + 3) & ~3u;
  for (int32_t i = 0; i < count_; ++i) {
    Entry& e = entries_[i];
    if (e.inUse || e.size < want) continue;
    if (e.size == want) {
      e.inUse = true;
      return base_ + e.offset;
    }
    // A split takes one more table slot, so a full table ends the search here.
    if (count_ >= kMaxEntries) return nullptr;
    // Later entries move up one slot for the remainder. Taking 40 bytes from a free entry of 100
    // at offset 0 leaves 40 in use and 60 free at offset 40.
    std::memmove(&entries_[i + 2], &entries_[i + 1],
                 sizeof(Entry) * static_cast<size_t>(count_ - i - 1));
    entries_[i + 1] = {e.offset + want, e.size - want, false};
    e.size = want;
    e.inUse = true;
    ++count_;
    return base_ + e.offset;
  }
  return nullptr;
}

// Accepts just the start address of an entry in use. The space is only marked free here; the next
// Alloc joins it to its neighbours.
bool kxCSharedBlockCache::Free(const uint8_t* address) {
  if (!base_ || !address) return false;
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].inUse && base_ + entries_[i].offset == address) {
      entries_[i].inUse = false;
      return true;
    }
  }
  return false;
}

kxPathElement* kxCPathElementArray::At(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  return &data_[index];
}

// The old array is released only after the new one is allocated and filled, so a failure changes
// nothing. Capacity never shrinks here, and elements are moved as raw bytes.
bool kxCPathElementArray::Reserve(int32_t n) {
  if (n <= capacity_) return true;
  auto* grown =
      static_cast<kxPathElement*>(std::malloc(sizeof(kxPathElement) * static_cast<size_t>(n)));
  if (!grown) return false;
  if (count_) std::memcpy(grown, data_, sizeof(kxPathElement) * static_cast<size_t>(count_));
  std::free(data_);
  data_ = grown;
  capacity_ = n;
  return true;
}

bool kxCPathElementArray::Append(const kxPathElement& element) {
  if (count_ == capacity_ && !Reserve(capacity_ + growth_)) return false;
  data_[count_++] = element;
  return true;
}

bool kxCPathElementArray::Assign(const kxCPathElementArray& other) {
  if (&other == this) return true;
  if (!Reserve(other.count_)) return false;
  if (other.count_) {
    std::memcpy(data_, other.data_, sizeof(kxPathElement) * static_cast<size_t>(other.count_));
  }
  count_ = other.count_;
  return true;
}

bool kxCPathElementArray::Resize(int32_t n, const kxPathElement& fill) {
  if (n < 0) return false;
  if (!Reserve(n)) return false;
  // Only slots past the old count get the fill value; shrinking just lowers the count and keeps
  // the memory.
  for (int32_t i = count_; i < n; ++i) data_[i] = fill;
  count_ = n;
  return true;
}

void kxCPathElementArray::Free() {
  std::free(data_);
  data_ = nullptr;
  capacity_ = count_ = 0;
}

uint32_t kxCPlaceTableCursor::FindName(const char* name, int32_t* count) {
  first_ = last_ = current_ = -1;
  moves_ = 0;
  std::memset(name_, 0, sizeof name_);
  // Names are cut to 45 bytes. A null name leaves the zeroed buffer, so the search is for an empty
  // name.
  if (name) std::strncpy(name_, name, 45);
  if (!table_ || !table_->IsOpen()) return kxPlaceNotOpen;
  if (!table_->Seek(name_) || !table_->CurrentKey(&key_)) return kxPlaceNotFound;
  first_ = IndexOfKey(key_);
  if (!table_->Step(-1) || !table_->CurrentKey(&key_)) return kxPlaceNotFound;
  rangeEnd_ = IndexOfKey(key_);
  if (!CheckRange() || last_ < first_) return kxPlaceNotFound;
  if (!MoveTo(first_, true)) return kxPlaceNotFound;
  current_ = first_;
  // Both ends are included: first 7 and last 9 make 3 records.
  if (count) *count = last_ - first_ + 1;
  return kxPlaceOk;
}

uint32_t kxCPlaceTableCursor::Move(int32_t how, int32_t* index) {
  if (!table_ || !table_->IsOpen()) return kxPlaceNotOpen;
  switch (how) {
    case 0:
      if (current_ < first_ || current_ > last_) return kxPlaceNotFound;
      if (index) *index = current_;
      return kxPlaceOk;
    case 1:
      // The first step after FindName stays on the first record.
      if (moves_ > 0) ++current_;
      if (current_ > last_) return kxPlaceNoMore;
      break;
    case 2:
      --current_;
      if (current_ < first_) return kxPlaceNotFound;
      break;
    case 3: current_ = first_; break;
    case 4: current_ = last_; break;
    default: return kxPlaceUnknownMove;
  }
  ++moves_;
  if (!MoveTo(current_, false)) return kxPlaceNoMore;
  if (index) *index = current_;
  return kxPlaceOk;
}

bool kxComparePlaceName(const kxPlaceNameComparator* c, int32_t record, const char* name,
                        int32_t* result) {
  if (!c || !c->source || !c->compareN || !name || !result) return false;
  char stored[46] = {};
  if (!c->source->ReadName(record, stored)) return false;
  // Ends the string at the last byte whatever ReadName wrote there.
  stored[45] = '\0';
  *result = c->compareN(c->collation, stored, name, static_cast<int32_t>(std::strlen(name)), 1);
  return true;
}
