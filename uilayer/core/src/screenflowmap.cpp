// Screen flow map lookups.
#include "ui/screenflowmap.h"

namespace {

// The entry of a screen; the scan stops without success at the end or at an
// entry that has no key table.
const FlowScreenEntry* FindScreen(const FlowScreenEntry* table, uint16_t screen) {
  if (!table) return nullptr;
  for (const FlowScreenEntry* e = table; e->marker != -1; ++e) {
    if (!e->keys) return nullptr;
    if (e->screen == screen) return e;
  }
  return nullptr;
}

bool LeadsSomewhere(int32_t kind) { return kind == 1 || kind == 2 || (kind >= 4 && kind <= 7); }

int32_t Transition(int32_t kind) {
  switch (kind) {
    case 1: return 0;
    case 4: return 1;
    case 5: return 5;
    case 6: return 3;
    case 7: return 4;
    default: return 2;
  }
}

}  // namespace

int CScreenFlowMap::NextScreen(uint16_t current, int32_t key, FlowRequest* request, bool force) {
  FlowRequest local;
  FlowRequest& r = request ? *request : local;
  r.current = current;
  r.key = key;
  r.result = -1;
  const FlowScreenEntry* table;
  if (m_selector == 0)
    table = m_tableA;
  else if (m_selector == 1)
    table = m_tableB;
  else
    return -1;

  if (!m_current || force) {
    const FlowScreenEntry* e = FindScreen(table, current);
    if (!e) {
      table = table == m_tableA ? m_tableB : m_tableA;
      e = FindScreen(table, current);
    }
    if (!e) {
      r.transition = 2;
      return -1;
    }
    m_current = e->keys;
  }

  const FlowKeyEntry* hit = nullptr;
  for (const FlowKeyEntry* k = m_current; k->marker != -1; ++k) {
    if (k->key == static_cast<uint16_t>(key) && LeadsSomewhere(k->kind)) {
      hit = k;
      break;
    }
  }
  if (!hit) return -1;
  // Step by the caller's offset, never past the end of the table.
  for (uint16_t i = 0; i < r.offset; ++i) {
    ++hit;
    if (hit->marker == -1) return -1;
  }
  uint16_t target = static_cast<uint16_t>(hit->target & 0xFFFF);
  r.result = static_cast<int16_t>(target);
  r.transition = Transition(hit->kind);

  const FlowScreenEntry* next = FindScreen(table, target);
  m_current = next ? next->keys : nullptr;
  return r.result;
}

int CScreenFlowMap::ScreenForKey(int32_t key) {
  if (!m_hotKeys) return -1;
  if (key == 3) {
    // A cursor beyond the end entry (a table shorter than the start
    // cursor) is not read.
    bool inside = true;
    for (uint16_t i = 0; i < m_hotCursor && inside; ++i) inside = m_hotKeys[i].key != 13;
    if (inside && m_hotKeys[m_hotCursor].key == 3) return m_hotKeys[m_hotCursor++].screen;
  }
  for (uint16_t i = 0; m_hotKeys[i].key != 13; ++i) {
    if (m_hotKeys[i].key == key) {
      if (key == 3) m_hotCursor = static_cast<uint16_t>(i + 1);
      return m_hotKeys[i].screen;
    }
  }
  return -1;
}
