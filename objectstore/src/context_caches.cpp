// Read-state counters, the rowset cache of record navigation and the
// process-wide layout cache. Only the layout cache locks (a spin lock that
// is never taken twice by one thread: its operations do not nest).
#include "ovncontextcaches.h"

#include "ovnrecord.h"

// --- read state ---

uint32_t ovnCUDSRdStateInfo::UpdateRdState(int32_t tableId) {
  // Ids 1000 to 1255 index the array directly (1000 is element 0, 1255 element 255); other ids go
  // to the map. The increment comes first, so the caller gets the new count.
  if (tableId >= 1000 && tableId <= 1255) return ++m_counters[tableId - 1000];
  return ++m_others[tableId];
}

uint32_t ovnCUDSRdStateInfo::GetRdState(int32_t tableId) const {
  if (tableId >= 1000 && tableId <= 1255) return m_counters[tableId - 1000];
  // A lookup with find, unlike the operator[] of UpdateRdState, adds no entry; a table outside the
  // array that was never updated reads as 0.
  auto it = m_others.find(tableId);
  return it == m_others.end() ? 0 : it->second;
}

// --- rowset cache ---

void ovnCUDSRowsetCache::StoreRowset(int32_t refId, ovnCUDSRowset* rowset, uint16_t ordinal,
                                     int32_t objectType, bool selfRef) {
  if (!rowset) return;
  // Slot 0 holds the rowset searched by a record's OID, slot 1 the one searched by the value of
  // the field at `ordinal`.
  const int32_t slot = ordinal != 0 ? 1 : 0;
  Entry& entry = m_entries[refId];
  // The first rowset stored for a slot stays. A non-zero object type marks the slot as filled, and
  // a later rowset is left unmarked and uncached.
  if (entry.slots[slot].objectType != 0) return;
  // The rowset enters the cache already marked as in use, so AcquireRowset passes it over until
  // ReturnRowset clears the mark.
  rowset->SetAcquiredFromPoolStatus(true);
  entry.slots[slot].objectType = objectType;
  entry.slots[slot].rowset = rowset;
  entry.selfRef = selfRef;
  if (ordinal != 0) entry.ordinal = ordinal;
}

// Picks a slot from the record, points its rowset at the record's key and the given context, and
// hands it out with a reference for the caller. On false, *out is null and keyKind and selfRef are
// not written.
bool ovnCUDSRowsetCache::AcquireRowset(ovnCUDSContext* context, int32_t refId,
                                       ovnCUDSRecord* record, int32_t direction,
                                       ovnCUDSRowset** out, int32_t* keyKind, bool* selfRef) {
  if (out) *out = nullptr;
  if (!record || !out) return false;
  auto it = m_entries.find(refId);
  if (it == m_entries.end()) return false;
  Entry& entry = it->second;
  int32_t slot = 0;
  // In a self-reference the object type cannot tell the two ends apart, so the direction decides:
  // 1 takes slot 0, anything else slot 1. Otherwise a record of slot 0's type takes slot 0.
  if (entry.selfRef)
    slot = direction != 1 ? 1 : 0;
  else
    slot = record->GetObjectType() != entry.slots[0].objectType ? 1 : 0;
  Slot& s = entry.slots[slot];
  // The type is tested again because slot 1 may have been chosen merely for not matching slot 0;
  // it can be empty or belong to a third type.
  if (s.objectType != record->GetObjectType() || !s.rowset || s.rowset->GetAcquiredFromPoolStatus())
    return false;
  // A missing or null field leaves the key at 0, and the search is still set up with it.
  int32_t key = 0;
  if (slot == 1) {
    const ovnCStdVariant* v = record->GetField(entry.ordinal);
    if (v && !v->IsNull() && !(v->wFlags & 0x100)) key = v->val.lVal;
  } else {
    key = record->GetOID();
  }
  // The in-use mark is set only after both calls succeed, so a failure here leaves the rowset
  // available for another try.
  if (!s.rowset->SetKeySearchCriteria(key) || !s.rowset->BindToContext(context)) return false;
  s.rowset->SetAcquiredFromPoolStatus(true);
  *out = s.rowset.get();
  (*out)->_AddRef();
  if (keyKind) *keyKind = slot == 1 ? 2 : 1;
  if (selfRef) *selfRef = entry.selfRef;
  return true;
}

// A rowset without the in-use mark is ignored, so a second return does nothing.
void ovnCUDSRowsetCache::ReturnRowset(ovnCUDSRowset* rowset) {
  if (!rowset || !rowset->GetAcquiredFromPoolStatus()) return;
  rowset->SetAcquiredFromPoolStatus(false);
  rowset->BindToContext(nullptr);
}

// --- layout cache ---

namespace {

// `uses` counts calls of Add, not of Find: a layout obtained by Find alone is still cleared when
// the last counted use is removed.
struct CachedLayout {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  int32_t uses = 0;
};

struct LayoutCacheState {
  ovnCSpinLock lock;
  std::map<std::u16string, CachedLayout> map;
};

// Built on first use so that no other static's order matters; never
// destroyed, as contexts may still close during static destruction.
LayoutCacheState& State() {
  static LayoutCacheState* state = ::new LayoutCacheState();
  return *state;
}

// A null path and an empty path share one key.
std::u16string Key(const char16_t* path) { return path ? std::u16string(path) : std::u16string(); }

}  // namespace

bool ovnLayoutCache::Find(const char16_t* path, ovnCDbLayout** out) {
  if (!out) return false;
  *out = nullptr;
  LayoutCacheState& s = State();
  // The lock also covers the _AddRef below; otherwise a Remove on another thread could drop the
  // entry between the lookup and the new reference.
  ovnCSyncHolder hold(s.lock, true);
  auto it = s.map.find(Key(path));
  if (it == s.map.end()) return false;
  *out = it->second.layout.get();
  (*out)->_AddRef();
  return true;
}

void ovnLayoutCache::Add(const char16_t* path, ovnCDbLayout* layout) {
  if (!layout) return;
  LayoutCacheState& s = State();
  ovnCSyncHolder hold(s.lock, true);
  CachedLayout& entry = s.map[Key(path)];
  // The first layout added for a path stays; a later Add only raises the count, even when it
  // brings a different layout object.
  if (!entry.layout) entry.layout = layout;
  ++entry.uses;
}

void ovnLayoutCache::Remove(const char16_t* path) {
  ovnCUDSObjectPtr<ovnCDbLayout> last;
  {
    LayoutCacheState& s = State();
    ovnCSyncHolder hold(s.lock, true);
    auto it = s.map.find(Key(path));
    if (it == s.map.end()) return;
    // Two Adds need two Removes: the first takes the count from 2 to 1 and returns here, the
    // second reaches 0 and goes on to erase the entry.
    if (--it->second.uses > 0) return;
    // Takes a reference before the erase, so the layout outlives its map entry and is released
    // only after the lock is gone.
    last = it->second.layout;
    s.map.erase(it);
  }
  // Clearing breaks the layout's internal reference cycles; done outside
  // the lock, which is not re-entrant.
  if (last) last->Clear();
}

int32_t ovnLayoutCache::GetUseCount(const char16_t* path) {
  LayoutCacheState& s = State();
  ovnCSyncHolder hold(s.lock, true);
  auto it = s.map.find(Key(path));
  return it == s.map.end() ? 0 : it->second.uses;
}
