// Field array of a record and the per-table cache of initial values. Slot
// memory comes from the memory pool; values' text and blob memory from the
// value allocator.
#include "ovnfieldarray.h"

#include <cstring>
#include <new>

#include "ovnrecord.h"

namespace {

// Maps a storage type to its value code without looking at the null flags,
// so a null slot still tells what type it holds (as VariantGetType does for
// a value that is not null).
int32_t SlotCode(const ovnCStdVariant& slot) {
  return ovnCStdVariant::CodeOfStorageType(slot.GetStorageType());
}

// The value of a number of kind `code` as a copy of it holds it: the
// member of its kind, the rest of the union zero. False, with `out` as it
// was, for kinds that hold memory (or none). `value` may be the slot that
// `out` belongs to, so its member is read before `out` is cleared.
[[gnu::always_inline]] inline bool NumberContent(const ovnCStdVariant& value, int32_t code,
                                                 CEVALUNION* out) {
  // Only the member is read (a union just set by the caller is still in
  // flight as its member's store).
  auto put = [out](auto member, auto CEVALUNION::*field) {
    std::memset(out, 0, sizeof *out);
    out->*field = member;
    return true;
  };
  switch (code) {
    case stdvt_double: return put(value.val.dblVal, &CEVALUNION::dblVal);
    case stdvt_int32:
    case stdvt_uint32: return put(value.val.ulVal, &CEVALUNION::ulVal);
    case stdvt_int16:
    case stdvt_uint16: return put(value.val.uiVal, &CEVALUNION::uiVal);
    case stdvt_bool: return put(value.val.boolVal, &CEVALUNION::boolVal);
    case stdvt_time: return put(value.val.filetime, &CEVALUNION::filetime);
    default: return false;
  }
}

// Whether a copy that should hold memory got it.
bool CopyComplete(const ovnCStdVariant& source, const ovnCStdVariant& copy) {
  const int32_t code = source.VariantGetType();
  if (code == stdvt_text) return !source.GetText() || copy.GetText();
  if (code == stdvt_blob || code == stdvt_guid)
    return !source.GetBlobBytes() || copy.GetBlobBytes();
  return true;
}

}  // namespace

// --- bits ---

void ovnCFieldBits::SetHigh(size_t bit) {
  const size_t word = bit / 64 - 1;
  if (word >= m_high.size()) m_high.resize(word + 1, 0);
  m_high[word] |= uint64_t{1} << (bit % 64);
}

bool ovnCFieldBits::Any() const {
  if (m_low) return true;
  for (uint64_t w : m_high)
    if (w) return true;
  return false;
}

void ovnCFieldBits::MergeHigh(const ovnCFieldBits& other) {
  if (other.m_high.size() > m_high.size()) m_high.resize(other.m_high.size(), 0);
  for (size_t i = 0; i < other.m_high.size(); ++i) m_high[i] |= other.m_high[i];
}

// --- slots ---

ovnCStdVariant* ovnAllocFieldSlots(int32_t count) {
  if (count <= 0) return nullptr;
  void* mem = ovnPoolAlloc(sizeof(ovnCStdVariant) * static_cast<size_t>(count));
  if (!mem) return nullptr;
  ovnCStdVariant* values = static_cast<ovnCStdVariant*>(mem);
  for (int32_t i = 0; i < count; ++i) {
    ::new (values + i) ovnCStdVariant();
    values[i].propid = (static_cast<uint32_t>(i + 1) << 16) | (values[i].propid & 0xFFFFu);
  }
  return values;
}

void ovnFreeFieldSlots(ovnCStdVariant* values, int32_t count) {
  if (!values) return;
  // Only texts, blobs and ids hold memory of their own.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t code = values[i].VariantGetType();
    if (code == stdvt_text || code == stdvt_blob || code == stdvt_guid) values[i].~ovnCStdVariant();
  }
  ovnPoolFree(values);
}

// --- array ---

void ovnCFieldArray::Destroy() {
  if (void* lent = DestroyKeepingLentBlock()) ovnUdaFreeRecordMemory(m_pDBID, m_nStorageTag, lent);
}

void* ovnCFieldArray::DestroyKeepingLentBlock() {
  if (!m_pValues) return nullptr;
  void* lent = nullptr;
  if (m_bOwnsArray) {
    ovnFreeFieldSlots(m_pValues, m_nCount);
  } else {
    // Values read from storage and never set own nothing of their own.
    if (m_owned.Any())
      for (int32_t i = 0; i < m_nCount; ++i)
        if (m_owned.Test(static_cast<uint16_t>(i + 1))) m_pValues[i].VariantClear();
    if (m_nStorageTag != -1) {
      lent = m_pValues;
    } else {
      ovnPoolFree(m_pValues);
    }
  }
  m_pValues = nullptr;
  m_bUnread = false;
  m_nCount = 0;
  m_changed.Clear();
  m_owned.Clear();
  m_bOwnsArray = false;
  return lent;
}

bool ovnCFieldArray::Allocate(int32_t count) {
  if (count <= 0 || count > 65535) return false;
  Destroy();
  m_pValues = ovnAllocFieldSlots(count);
  if (!m_pValues) return false;
  m_nCount = count;
  m_bOwnsArray = true;
  return true;
}

bool ovnCFieldArray::SetFieldType(uint16_t ordinal, int32_t storageType) {
  if (!m_pValues || m_nCount == 0 || ordinal == 0 || ordinal > m_nCount) return false;
  ovnCStdVariant& slot = m_pValues[ordinal - 1];
  slot.propid = (slot.propid & 0xFFFF0000u) | (static_cast<uint32_t>(storageType) & 0xFFFFu);
  return true;
}

void ovnCFieldArray::AttachArray(ovnCStdVariant* values, int32_t count, int32_t storageTag) {
  Destroy();
  m_pValues = values;
  m_nCount = values ? count : 0;
  m_nStorageTag = storageTag;
  m_bOwnsArray = false;
  // Only the storage's own buffers leave values unread.
  if (storageTag != -1)
    for (int32_t i = 0; i < m_nCount && !m_bUnread; ++i)
      m_bUnread = (values[i].wFlags & ovnFieldUnread) != 0;
}

bool ovnCFieldArray::CreateFromArray(const ovnCStdVariant* values, int32_t count) {
  Destroy();
  if (!values || count <= 0) return false;
  ovnCStdVariant* copy = ovnAllocFieldSlots(count);
  if (!copy) return false;
  for (int32_t i = 0; i < count; ++i) {
    // A new slot is null with zero content, which is a copy of a null; a
    // number needs only its member.
    const int32_t code = values[i].VariantGetType();
    if (code != stdvt_null && !NumberContent(values[i], code, &copy[i].val)) {
      copy[i].VariantAssign(values[i], true);
      if (!CopyComplete(values[i], copy[i])) {
        ovnFreeFieldSlots(copy, count);
        return false;
      }
    }
    copy[i].propid = values[i].propid;
    copy[i].wFlags = values[i].wFlags;
  }
  m_pValues = copy;
  m_nCount = count;
  m_bOwnsArray = true;
  return true;
}

void ovnCFieldArray::LoadUnread(uint16_t ordinal) const {
  m_bUnread = false;
  if (ovnUdaLoadRecordFields(m_pDBID, m_nStorageTag, m_pValues, ordinal)) return;
  for (int32_t i = 0; i < m_nCount; ++i)
    if (m_pValues[i].wFlags & ovnFieldUnread) m_pValues[i].wFlags = CEDB_PROPNOTFOUND;
}

namespace {
// A non-null number of the slot's own kind goes straight in: no conversion
// and no memory (a number slot holds nothing to free). Written in place: a
// copy of a union just built in memory waits for its parts. False, the
// slot untouched, for any other value.
[[gnu::always_inline]] inline bool PutNumber(ovnCStdVariant& slot, uint16_t ordinal,
                                             const ovnCStdVariant& value) {
  const uint16_t type = value.GetStorageType();
  if ((value.wFlags & (CEDB_PROPNOTFOUND | CEDB_PROPDELETE)) || type != slot.GetStorageType() ||
      !NumberContent(value, ovnCStdVariant::CodeOfStorageType(type), &slot.val))
    return false;
  slot.wLenData = 0;
  slot.wFlags = value.wFlags;
  slot.propid = (static_cast<uint32_t>(ordinal) << 16) | type;
  return true;
}
}  // namespace

bool ovnCFieldArray::SetField(uint16_t ordinal, const ovnCStdVariant& value) {
  if (static_cast<int16_t>(ordinal) <= 0 || ordinal > m_nCount || !m_pValues) return false;
  ovnCStdVariant& slot = m_pValues[ordinal - 1];
  if (PutNumber(slot, ordinal, value)) {
    m_changed.Set(ordinal);
    m_owned.Merge(m_changed);
    return true;
  }
  const uint32_t storageType = slot.propid & 0xFFFFu;
  const int32_t slotCode = SlotCode(slot);

  // Everything is prepared in a temporary so a failure leaves the slot as
  // it was.
  ovnCStdVariant fresh;
  if (!value.IsNull() && value.VariantGetType() != slotCode) {
    ovnCStdVariant source(value);
    if (!CopyComplete(value, source)) return false;
    if (!source.VariantConvertTo(slotCode, &fresh)) return false;
  } else {
    fresh.VariantAssign(value, true);
    if (!CopyComplete(value, fresh)) return false;
    fresh.wFlags = value.wFlags;
    if (value.IsNull()) fresh.wFlags = value.wFlags ? value.wFlags : CEDB_PROPDELETE;
  }

  // An attached slot never set before holds the provider's memory.
  if (m_bOwnsArray || m_owned.Test(ordinal)) slot.VariantClear();
  static_cast<CEPROPVAL&>(slot) = static_cast<const CEPROPVAL&>(fresh);
  fresh.SetEmpty();
  slot.propid = (static_cast<uint32_t>(ordinal) << 16) | storageType;

  m_changed.Set(ordinal);
  m_owned.Merge(m_changed);
  return true;
}

bool ovnCFieldArray::SetFields(const ovnCFieldArray& from, uint16_t count, bool* any) {
  if (any) *any = false;
  if (count > from.m_nCount || (count > 0 && !from.m_pValues)) return false;
  bool ok = true, set = false;
  for (uint16_t n = 1; n <= count && ok; ++n) {
    // Each value as GetField gives it: a value left unread is read under
    // its own ordinal, which tells the storage what its reader uses.
    const ovnCStdVariant& value = *from.GetField(n);
    if (value.wFlags & (CEDB_PROPNOTFOUND | CEDB_PROPDELETE)) continue;
    if (n > m_nCount || !m_pValues) {
      ok = false;
      break;
    }
    if (PutNumber(m_pValues[n - 1], n, value)) {
      m_changed.Set(n);
      set = true;
    } else {
      ok = SetField(n, value);
      set = set || ok;
    }
  }
  m_owned.Merge(m_changed);
  if (any) *any = set;
  return ok;
}

void ovnCFieldArray::Detach(ovnCFieldArray* to) {
  if (to && to != this) {
    to->Destroy();
    to->m_pValues = m_pValues;
    to->m_nCount = m_nCount;
    to->m_changed = m_changed;
    to->m_owned = m_owned;
    to->m_bOwnsArray = m_bOwnsArray;
    to->m_nStorageTag = m_nStorageTag;
    to->m_bUnread = m_bUnread;
  }
  m_pValues = nullptr;
  m_bUnread = false;
  m_nCount = 0;
  m_changed.Clear();
  m_owned.Clear();
  m_bOwnsArray = false;
}

bool ovnCFieldArray::Serialize(ovnCSeqStream& stream) const {
  if (m_bUnread) LoadUnread(0);
  const uint32_t n = static_cast<uint32_t>(m_nCount);
  if (!ovnWriteU32(stream, n)) return false;
  for (int32_t i = 0; i < m_nCount; ++i)
    if (!m_pValues[i].Save(stream)) return false;
  return true;
}

bool ovnCFieldArray::Deserialize(ovnCSeqStream& stream, int32_t maxCount) {
  Destroy();
  uint32_t word = 0;
  if (!ovnReadU32(stream, &word)) return false;
  const int32_t count = static_cast<int32_t>(word);
  if (count <= 0 || count > maxCount) return false;
  if (!Allocate(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!m_pValues[i].Load(stream)) return false;
    m_changed.Set(static_cast<uint16_t>(i + 1));
    m_owned.Set(static_cast<uint16_t>(i + 1));
  }
  return true;
}

// --- cache ---

void ovnCFieldArrayCache::Add(ovnCUDSRecord* record) {
  if (!record) return;
  const int32_t type = record->GetObjectType();
  if (m_entries.count(type)) return;
  const int32_t count = record->GetFieldCount();
  if (count <= 0) return;
  ovnCStdVariant* values = ovnAllocFieldSlots(count);
  if (!values) return;
  for (int32_t i = 0; i < count; ++i) {
    const ovnCStdVariant* field = record->GetField(static_cast<uint16_t>(i + 1));
    values[i].VariantAssign(*field, true);
    values[i].propid = field->propid;
    values[i].wFlags = field->wFlags;
  }
  m_entries[type] = Entry{values, count};
}

bool ovnCFieldArrayCache::Get(int32_t objectType, ovnCStdVariant** values, int32_t* count) const {
  auto it = m_entries.find(objectType);
  if (it == m_entries.end()) return false;
  if (values) *values = it->second.values;
  if (count) *count = it->second.count;
  return true;
}

void ovnCFieldArrayCache::Clear() {
  for (auto& e : m_entries) ovnFreeFieldSlots(e.second.values, e.second.count);
  m_entries.clear();
}
