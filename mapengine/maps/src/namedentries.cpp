// Named-entry tables (see namedentries.h).
#include "kx/maps/namedentries.h"

#include <cstdlib>
#include <cstring>

#include "kx/heap.h"
#include "kx/ossvc.h"

namespace {
// A negative value means there is no mutex: Guard then skips locking and Initialised answers
// false.
int32_t g_mutex = -1;
kxNamedEntryTable g_tables[kxNamedEntries::kTables] = {
    {nullptr, 0, 1}, {nullptr, 0, 1}, {nullptr, 0, 1}, {nullptr, 0, 1}};

struct Guard {
  Guard() {
    if (g_mutex >= 0) kxCMutexTable::Lock(g_mutex);
  }
  ~Guard() {
    if (g_mutex >= 0) kxCMutexTable::Unlock(g_mutex);
  }
};

// The table's engineHeap flag picks the allocator here and again in Release, so it must not change
// while the table holds memory.
void* Alloc(const kxNamedEntryTable* t, uint32_t bytes) {
  return t->engineHeap ? kxMemAlloc(bytes, 0) : std::malloc(bytes);
}
void Release(const kxNamedEntryTable* t, void* p) {
  if (!p) return;
  if (t->engineHeap)
    kxMemFree(p);
  else
    std::free(p);
}
}  // namespace

bool kxNamedEntries::Init() {
  if (g_mutex < 0) g_mutex = kxCMutexTable::Create();
  return g_mutex >= 0;
}

void kxNamedEntries::Free() {
  if (g_mutex >= 0) kxCMutexTable::Destroy(g_mutex);
  g_mutex = -1;
}

bool kxNamedEntries::Initialised() { return g_mutex >= 0; }

kxNamedEntryTable* kxNamedEntries::Table(int32_t which) {
  return which >= 0 && which < kTables ? &g_tables[which] : nullptr;
}

// Releases the copied names and the array. The values are left to whoever added them.
void kxNamedEntries::Empty(kxNamedEntryTable* t) {
  if (!t) return;
  Guard lock;
  for (uint32_t i = 0; i < t->count; ++i) Release(t, t->entries[i].name);
  Release(t, t->entries);
  t->entries = nullptr;
  t->count = 0;
}

// Appends without looking for an equal name, so duplicates stay as separate entries. Both blocks
// are allocated before the table is touched, so a failure returns false with the old entries
// intact.
bool kxNamedEntries::Add(kxNamedEntryTable* t, const char* name, void* value) {
  if (!t || !name) return false;
  Guard lock;
  const size_t n = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(Alloc(t, static_cast<uint32_t>(n)));
  auto* grown = static_cast<kxNamedEntry*>(
      Alloc(t, static_cast<uint32_t>(sizeof(kxNamedEntry) * (t->count + 1))));
  if (!copy || !grown) {
    Release(t, copy);
    Release(t, grown);
    return false;
  }
  std::memcpy(copy, name, n);
  if (t->count) std::memcpy(grown, t->entries, sizeof(kxNamedEntry) * t->count);
  // The name pointers moved along with the copied array, so just the old array goes.
  Release(t, t->entries);
  grown[t->count++] = {copy, value};
  t->entries = grown;
  return true;
}
