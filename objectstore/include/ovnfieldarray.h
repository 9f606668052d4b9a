// Field values of one record (one CEPROPVAL-shaped slot per field, ordinal
// in the high half of each slot's property id) with the set of fields
// changed since the last write, and the per-table cache of initial values.
//
// Change and ownership bits cover every field: the 64-bit mask that callers
// read is the first word of them. A slot whose bit is owned holds memory the
// array frees; an attached array's other slots belong to the provider that
// handed the array over and go back with it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "ovnprovider.h"
#include "ovnvariant.h"

class ovnCUDSRecord;

// The flag of a value that the storage left unread (with CEDB_PROPNOTFOUND):
// the array has it read on first use (the storage's UDA_PROP_UNREAD).
constexpr uint16_t ovnFieldUnread = 0x0400;

// Bit set over field ordinals 1..n. The first 64 live in the object, so
// that a record of an ordinary table never allocates for its bits.
class ovnCFieldBits {
 public:
  bool Test(uint16_t ordinal) const {
    if (ordinal == 0) return false;
    const size_t bit = ordinal - 1u;
    if (bit < 64) return (m_low >> bit) & 1u;
    const size_t word = bit / 64 - 1;
    return word < m_high.size() && (m_high[word] >> (bit % 64)) & 1u;
  }
  void Set(uint16_t ordinal) {
    if (ordinal == 0) return;
    const size_t bit = ordinal - 1u;
    if (bit < 64)
      m_low |= uint64_t{1} << bit;
    else
      SetHigh(bit);
  }
  void Clear() {
    m_low = 0;
    m_high.clear();
  }
  bool Any() const;
  uint64_t Low() const { return m_low; }
  void SetLow(uint64_t low) { m_low = low; }
  void Merge(const ovnCFieldBits& other) {
    m_low |= other.m_low;
    if (!other.m_high.empty()) MergeHigh(other);
  }

 private:
  void SetHigh(size_t bit);
  void MergeHigh(const ovnCFieldBits& other);

  uint64_t m_low = 0;
  // Words for ordinals 65 and up.
  std::vector<uint64_t> m_high;
};

class ovnCFieldArray {
 public:
  ovnCFieldArray() = default;
  ovnCFieldArray(const ovnCFieldArray&) = delete;
  ovnCFieldArray& operator=(const ovnCFieldArray&) = delete;
  ~ovnCFieldArray() { Destroy(); }

  void Destroy();
  // Destroy, but a block the storage lent (storage tag not -1) is handed
  // to the caller instead of going back: the caller gives it back. Null
  // when the array held none.
  void* DestroyKeepingLentBlock();
  bool Allocate(int32_t count);
  bool SetFieldType(uint16_t ordinal, int32_t storageType);
  // Takes the caller's slots without copying; given back on Destroy.
  void AttachArray(ovnCStdVariant* values, int32_t count, int32_t storageTag);
  // Own copies of every value; false (array empty) when memory runs out.
  bool CreateFromArray(const ovnCStdVariant* values, int32_t count);

  // A value the storage left unread is read first (every such value of
  // the row with it).
  ovnCStdVariant* GetField(uint16_t ordinal) const {
    if (!m_pValues || ordinal == 0 || ordinal > m_nCount) return nullptr;
    ovnCStdVariant* value = &m_pValues[ordinal - 1];
    // Acquire: a change on another thread may have filled it meanwhile.
    if (m_bUnread &&
        (std::atomic_ref<uint16_t>(value->wFlags).load(std::memory_order_acquire) & ovnFieldUnread))
      LoadUnread(ordinal);
    return value;
  }
  // Stores a copy converted to the slot's type. False for a bad ordinal or
  // a value that cannot be converted or copied; the slot is then unchanged.
  bool SetField(uint16_t ordinal, const ovnCStdVariant& value);
  // Takes `from`'s values of ordinals 1..count as SetField takes each, in
  // one pass (a record copied field by field costs a call and a change-bit
  // merge a field); a null value leaves its slot alone, also beyond this
  // array's fields. False at the first value refused, the fields before it
  // set; `any` tells whether a field was set.
  bool SetFields(const ovnCFieldArray& from, uint16_t count, bool* any = nullptr);
  int32_t GetFieldCount() const { return m_nCount; }
  // Every value read.
  ovnCStdVariant* GetValues() const {
    if (m_bUnread) LoadUnread(0);
    return m_pValues;
  }

  int64_t GetFieldChangeMask() const { return static_cast<int64_t>(m_changed.Low()); }
  void ClearFieldChangeMask() { m_changed.Clear(); }
  void SetFieldChangeMask(int64_t mask) { m_changed.SetLow(static_cast<uint64_t>(mask)); }
  // Every field, also above 64.
  bool IsFieldChanged(uint16_t ordinal) const { return m_changed.Test(ordinal); }
  const ovnCFieldBits& GetChangedFields() const { return m_changed; }
  void SetChangedFields(const ovnCFieldBits& bits) { m_changed = bits; }

  // Moves the slots into `to` (whose previous slots are destroyed first).
  void Detach(ovnCFieldArray* to);

  bool Serialize(ovnCSeqStream& stream) const;
  // Count, then that many values; false on a short read, a count of 0 or
  // less, or a count above `maxCount`.
  bool Deserialize(ovnCSeqStream& stream, int32_t maxCount = 65535);

  void SetDBID(const ovnDBID* dbid) { m_pDBID = dbid; }
  int32_t GetStorageTag() const { return m_nStorageTag; }
  bool OwnsArray() const { return m_bOwnsArray; }

 private:
  // Reads every value the storage left unread (`ordinal` the one asked
  // for); one it cannot read is absent.
  void LoadUnread(uint16_t ordinal) const;

  ovnCStdVariant* m_pValues = nullptr;
  // Some attached value is still unread.
  mutable bool m_bUnread = false;
  ovnCFieldBits m_changed;
  ovnCFieldBits m_owned;
  int32_t m_nCount = 0;
  bool m_bOwnsArray = false;
  int32_t m_nStorageTag = -1;
  const ovnDBID* m_pDBID = nullptr;
};

// Initial field values of a new record, per table id.
class ovnCFieldArrayCache {
 public:
  ovnCFieldArrayCache() = default;
  ovnCFieldArrayCache(const ovnCFieldArrayCache&) = delete;
  ovnCFieldArrayCache& operator=(const ovnCFieldArrayCache&) = delete;
  ~ovnCFieldArrayCache() { Clear(); }

  // Keeps the first copy made for a table.
  void Add(ovnCUDSRecord* record);
  // The cached slots stay the cache's.
  bool Get(int32_t objectType, ovnCStdVariant** values, int32_t* count) const;
  void Clear();

 private:
  struct Entry {
    ovnCStdVariant* values;
    int32_t count;
  };
  std::map<int32_t, Entry> m_entries;
};

// Pool-backed slot arrays: constructed null slots with ordinals 1..count.
ovnCStdVariant* ovnAllocFieldSlots(int32_t count);
void ovnFreeFieldSlots(ovnCStdVariant* values, int32_t count);
