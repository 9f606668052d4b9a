// The least map set: current pointer, listener ring, text buffer.
#include "kx/maps/least_mapset.h"

#include <new>
#include <vector>

namespace {
kxCMapSet* g_current = nullptr;
}

kxCMapSet* kxCMapSet::Current() { return g_current; }

kxCMapSet* kxCMapSet::Create(uint32_t textBufferBytes) {
  if (g_current || textBufferBytes < kMinTextBufferBytes) return nullptr;
  kxCMapSet* set = new (std::nothrow) kxCMapSet();
  if (!set) return nullptr;
  set->m_text = new (std::nothrow) char[textBufferBytes];
  if (!set->m_text) {
    delete set;
    return nullptr;
  }
  set->m_text[0] = 0;
  set->m_textBytes = textBufferBytes;
  set->m_sentinel.m_pNext = &set->m_sentinel;
  g_current = set;
  return set;
}

void kxCMapSet::Delete(kxCMapSet* set) {
  if (!set) return;
  set->Unload();
  set->notifyAll(kEventTeardown);
  delete set;
}

kxCMapSet::~kxCMapSet() {
  // Listeners still linked are left unlinked, not destroyed: they belong to
  // their owners.
  kxCMapSetListener* l = m_sentinel.m_pNext;
  while (l && l != &m_sentinel) {
    kxCMapSetListener* next = l->m_pNext;
    l->m_pNext = nullptr;
    l = next;
  }
  delete[] m_text;
  if (g_current == this) g_current = nullptr;
}

void kxCMapSet::AddListener(kxCMapSetListener* listener) {
  if (!listener || listener->m_pNext) return;
  listener->m_pNext = m_sentinel.m_pNext;
  m_sentinel.m_pNext = listener;
}

kxCMapSetListener* kxCMapSet::TakeListener(kxCMapSetListener* listener) {
  if (!listener) return nullptr;
  for (kxCMapSetListener* p = &m_sentinel; p->m_pNext != &m_sentinel; p = p->m_pNext) {
    if (p->m_pNext == listener) {
      p->m_pNext = listener->m_pNext;
      listener->m_pNext = nullptr;
      return listener;
    }
  }
  return nullptr;
}

void kxCMapSet::Unload() { notifyAll(kEventUnloading); }

void kxCMapSet::notifyAll(int32_t event) {
  // A listener may take itself (or another) out during its notice: the ring
  // is copied first and each one is told only while it is still linked.
  std::vector<kxCMapSetListener*> ring;
  for (kxCMapSetListener* p = m_sentinel.m_pNext; p != &m_sentinel; p = p->m_pNext)
    ring.push_back(p);
  for (kxCMapSetListener* l : ring) {
    bool linked = false;
    for (kxCMapSetListener* p = m_sentinel.m_pNext; p != &m_sentinel; p = p->m_pNext)
      if (p == l) linked = true;
    if (linked) l->Notify(event);
  }
}
