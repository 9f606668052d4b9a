// Map group accessors over its source and items.
#include "kx/mapgroup.h"

#include <cstring>

#include "kx/pool.h"

kxCMapGroup::kxCMapGroup(kxIMapSource* source) : m_source(source) {
  m_items = static_cast<kxCMapItem**>(kxPoolAlloc(5 * sizeof(kxCMapItem*)));
  m_capacity = m_items ? 5 : 0;
}

kxCMapGroup::~kxCMapGroup() {
  for (int32_t i = 0; i <= m_last; ++i) delete m_items[i];
  kxPoolFree(m_items);
}

bool kxCMapGroup::Add(kxCMapItem* item) {
  if (m_last + 1 == m_capacity) {
    if (m_capacity > 0x7FFF - m_grow) return false;  // the last index is 16-bit
    uint16_t cap = static_cast<uint16_t>(m_capacity + m_grow);
    auto* n =
        static_cast<kxCMapItem**>(kxPoolAlloc(cap * static_cast<uint32_t>(sizeof(kxCMapItem*))));
    if (!n) return false;
    if (m_items) std::memcpy(n, m_items, m_capacity * sizeof(kxCMapItem*));
    kxPoolFree(m_items);
    m_items = n;
    m_capacity = cap;
  }
  m_items[++m_last] = item;
  return true;
}

const char* kxCMapGroup::GetName() {
  if (!m_name && m_last >= 0) m_name = m_items[0]->GetImagePath();
  return m_name;
}

int32_t kxCMapGroup::GetTotalCount() {
  int32_t n = 0;
  for (int32_t i = 0; i <= m_last; ++i) n += m_items[i]->GetRecordCount();
  return n;
}

int32_t kxCMapGroup::GetLayerCount() { return m_source ? m_source->GetLayerCount() : 0; }

int32_t kxCMapGroup::GetMapKind() { return m_last >= 0 ? m_items[0]->GetMapKind() : 1; }

kxCMapItem* kxCMapGroup::FindItem(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i <= m_last; ++i) {
    const char* n = m_items[i]->GetName();
    if (n && std::strcmp(n, name) == 0) return m_items[i];
  }
  return nullptr;
}

const char* kxCMapGroup::GetText1() {
  if (m_last < 0) return nullptr;
  const char* t = m_items[0]->GetText1();
  return t && *t ? t : nullptr;
}

void* kxCMapGroup::GetValue() { return m_last >= 0 ? m_items[0]->GetValue() : nullptr; }

const char* kxCMapGroup::GetText2() {
  if (m_last < 0) return nullptr;
  const char* t = m_items[0]->GetText2();
  return t && *t ? t : nullptr;
}

int32_t kxCMapGroup::GetSourceKind() {
  if (m_kind == 0 && m_source) {
    int32_t k = m_source->GetKind();
    if (k >= 1 && k <= 4) m_kind = k;
  }
  return m_kind;
}

kxCMapItem* kxCMapGroup::First() {
  m_position = 0;
  return m_last >= 0 ? m_items[0] : nullptr;
}

kxCMapItem* kxCMapGroup::Next() {
  const int32_t count = m_last + 1;
  if (m_position < count) ++m_position;
  if (m_position < count) return m_items[m_position];
  m_position = count;
  return nullptr;
}

uint16_t kxCMapGroup::GetLanguageCount() { return m_source ? m_source->GetLanguageCount() : 0; }
const int32_t* kxCMapGroup::GetLanguages() { return m_source ? m_source->GetLanguages() : nullptr; }
