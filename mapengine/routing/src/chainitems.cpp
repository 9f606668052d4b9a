/*
 * Keeps chain entries in a store that grows and shrinks at its end, and gives lists their entries
 * from a store of their own or a shared one. A list changes its length through Resize, which moves
 * the store by the difference first and sets the count only when that worked.
 */
#include "kx/routing/chainitems.h"

#include <new>

kxCChainStore::kxCChainStore(uint32_t itemBytes, uint32_t initialBytes, uint32_t growthBytes) {
  if (itemBytes == 0) itemBytes = 1;
  m_initial = initialBytes / itemBytes ? initialBytes / itemBytes : 1;
  // At least one entry, or the loop in Grow would never reach the wanted room.
  m_growth = growthBytes / itemBytes ? growthBytes / itemBytes : 1;
}

// The pointer holds until a later growth moves the vector.
kxChainEntry* kxCChainStore::Grow(uint32_t n) {
  if (n == 0) return nullptr;
  const size_t old = m_items.size();
  const size_t want = old + n;
  if (want > m_items.capacity()) {
    // Room in whole growth steps beyond the first block.
    size_t room = m_items.capacity() ? m_items.capacity() : m_initial;
    while (room < want) room += m_growth;
    try {
      m_items.reserve(room);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  m_items.resize(want);
  return &m_items[old];
}

// Takes the store's last n entries, whichever list added them.
bool kxCChainStore::Shrink(uint32_t n) {
  if (n > m_items.size()) return false;
  m_items.resize(m_items.size() - n);
  return true;
}

kxCChainItemList::kxCChainItemList(kxCChainStore* shared, bool fill) : m_fill(fill) {
  if (!shared) m_own = std::make_unique<kxCChainStore>();
  m_store = shared ? shared : m_own.get();
}

int32_t kxCChainItemList::Resize(uint32_t n) {
  if (n > m_count) {
    kxChainEntry* added = m_store->Grow(n - m_count);
    if (!added) return 0;
    if (m_fill) {
      for (uint32_t i = 0; i < n - m_count; ++i) {
        added[i].start = kxPosition_t(-1, -1);
        added[i].end = kxPosition_t(-1, -1);
      }
    }
  } else if (n < m_count) {
    if (!m_store->Shrink(m_count - n)) return 0;
  }
  m_count = n;
  return 1;
}

bool kxCChainItemList::Append(const kxChainEntry& entry) {
  if (!Resize(m_count + 1)) return false;
  *Item(m_count - 1) = entry;
  return true;
}
