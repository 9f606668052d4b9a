// Tile-index block cache: an ordered map for look-ups and a circular use
// ring (head = most recent) for eviction.
#include "kx/tileblockcache.h"

#include <climits>
#include <new>

kxTileBlockCache::~kxTileBlockCache() {
  if (m_count) {
    m_closing = true;
    m_maxEntries = 0;
    m_budget = 0;
    trim();
  }
  m_map.clear();
}

void kxTileBlockCache::unlink(Entry* e) {
  if (e->next == e) {
    m_head = nullptr;
  } else {
    e->prev->next = e->next;
    e->next->prev = e->prev;
    if (m_head == e) m_head = e->next;
  }
  e->prev = e->next = nullptr;
}

void kxTileBlockCache::pushFront(Entry* e) {
  if (!m_head) {
    e->prev = e->next = e;
  } else {
    e->next = m_head;
    e->prev = m_head->prev;
    m_head->prev->next = e;
    m_head->prev = e;
  }
  m_head = e;
}

kxTileBlockCache::Entry* kxTileBlockCache::Acquire(Key key) {
  Entry* e = nullptr;
  if (m_head && m_head->position->first == key) {
    e = m_head;
  } else {
    auto it = m_map.find(key);
    if (it == m_map.end()) return nullptr;
    e = it->second;
    unlink(e);
    pushFront(e);
  }
  ++e->useCount;
  return e;
}

kxTileBlockCache::Entry* kxTileBlockCache::Insert(Key key) {
  Entry* e = new (std::nothrow) Entry();
  if (!e) return nullptr;
  try {
    auto r = m_map.emplace(key, e);
    if (!r.second) {  // callers acquire first; a second insert is refused
      delete e;
      return nullptr;
    }
    e->position = r.first;
  } catch (const std::bad_alloc&) {
    delete e;
    return nullptr;
  }
  e->useCount = 1;
  e->size = SizeOf(e->block);
  pushFront(e);
  ++m_count;
  m_total += e->size;
  trim();
  return e;
}

void kxTileBlockCache::Resize(Entry* e) {
  if (!e) return;
  m_total -= e->size;
  e->size = SizeOf(e->block);
  m_total += e->size;
}

void kxTileBlockCache::Release(Entry* e) {
  if (!e) return;
  if (e->useCount > 0) --e->useCount;
  trim();
}

void kxTileBlockCache::Discard(Entry* e) {
  if (e) remove(e);
}

void kxTileBlockCache::DropLayer(int32_t layer) {
  auto it = m_map.lower_bound(Key(layer, INT32_MIN));
  while (it != m_map.end() && it->first.first == layer) {
    Entry* e = it->second;
    ++it;
    if (e->useCount == 0) remove(e);
  }
}

void kxTileBlockCache::remove(Entry* e) {
  unlink(e);
  m_map.erase(e->position);
  --m_count;
  m_total -= e->size;
  delete e;
}

bool kxTileBlockCache::evictOne() {
  if (!m_head) return false;
  Entry* start = m_head->prev;
  Entry* e = start;
  do {
    if (e->useCount == 0 || m_closing) {
      remove(e);
      return true;
    }
    e = e->prev;
  } while (e != start);
  return false;
}

void kxTileBlockCache::trim() {
  while (m_count > m_maxEntries || m_total > m_budget)
    if (!evictOne()) break;
}
