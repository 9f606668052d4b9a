// Attribute records, media item holders and owned lists; see geocoding/placeattributes.h.
#include "geocoding/placeattributes.h"

#include <cstring>
#include <new>

namespace {
void CopyBounded(char* out, const char* text) {
  const size_t n = strnlen(text, OVN_ATTRIBUTE_TEXT_SIZE - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}
}  // namespace

ovnCMediaItemRef::ovnCMediaItemRef(ovnCNamedItem* item) {
  if (item == nullptr) return;
  if (!item->IsShareable()) {
    // The copy belongs to this holder alone, so it starts unreferenced and
    // dies with the holder's release.
    ovnCNamedItem* copy = new (std::nothrow) ovnCNamedItem(item->GetID(), item->GetName());
    if (copy == nullptr) return;
    copy->SetShareable(false);
    item = copy;
  }
  m_pItem = item;
  m_pItem->AddRef();
}

ovnCMediaItemRef::~ovnCMediaItemRef() {
  if (m_pItem != nullptr) m_pItem->Release();
}

ovnCAttributeRecord::ovnCAttributeRecord(const char* name, const char* value) {
  Clear();
  if (name != nullptr) CopyBounded(m_szName, name);
  if (value != nullptr) CopyBounded(m_szValue, value);
}

ovnCAttributeRecord::~ovnCAttributeRecord() { Clear(); }

void ovnCAttributeRecord::Clear() {
  std::memset(m_szName, 0, sizeof m_szName);
  std::memset(m_szValue, 0, sizeof m_szValue);
  m_MediaItems.Empty();
}

void ovnCAttributeRecord::AddMediaItem(ovnCNamedItem* item) {
  if (item == nullptr) return;
  m_MediaItems.Add(new (std::nothrow) ovnCMediaItemRef(item));
}

void ovnCAttributeRecord::RemoveMediaItem(uint16_t index) {
  if (index >= m_MediaItems.GetCount()) return;
  ovnCMediaItemRef* holder = m_MediaItems.Item(index);
  m_MediaItems.RemoveAt(index);
  // Nobody else holds the holder: leaving it would keep the item alive forever.
  delete holder;
}

void ovnCAttributeRecord::Assign(const ovnCAttributeRecord& other) {
  if (&other == this) return;
  std::memcpy(m_szName, other.m_szName, sizeof m_szName);
  std::memcpy(m_szValue, other.m_szValue, sizeof m_szValue);
  m_szName[OVN_ATTRIBUTE_TEXT_SIZE - 1] = m_szValue[OVN_ATTRIBUTE_TEXT_SIZE - 1] = 0;
  m_MediaItems.Empty();
  for (int32_t i = 0; i < other.m_MediaItems.GetCount(); ++i) {
    const ovnCMediaItemRef* h = other.m_MediaItems.Item(i);
    if (h != nullptr && h->Get() != nullptr) AddMediaItem(h->Get());
  }
}
