// Registry of objects keyed by identifier and name: a circular doubly
// linked list with a sentinel, scanned linearly in insertion order.
#include "ovncontainers.h"

ovnCNamedObjectKey::ovnCNamedObjectKey(int32_t id, const char* name)
    : m_nID(id), m_strName(name != nullptr ? name : "") {}

ovnCNamedObjectKey::ovnCNamedObjectKey(const ovnCNamedObjectKey& other)
    : m_nID(other.m_nID), m_strName(other.m_strName), m_bChanged(1) {}

ovnCNamedObjectKey& ovnCNamedObjectKey::operator=(const ovnCNamedObjectKey& other) {
  if (this != &other) {
    m_nID = other.m_nID;
    m_strName = other.m_strName;
    m_bChanged = 1;
  }
  return *this;
}

bool ovnCNamedObjectKey::operator==(const ovnCNamedObjectKey& other) const {
  return this == &other || (m_nID == other.m_nID && m_strName == other.m_strName);
}

bool ovnCNamedObjectKey::Matches(int32_t id, const char* name) const {
  return m_nID == id && m_strName == (name != nullptr ? name : "");
}

ovnCNamedObjectMap::ovnCNamedObjectMap() : m_pSentinel(new Node{nullptr, nullptr, nullptr}) {
  m_pSentinel->next = m_pSentinel->prev = m_pSentinel;
}

ovnCNamedObjectMap::~ovnCNamedObjectMap() {
  DeleteAll();
  delete m_pSentinel;
}

ovnCNamedObjectMap::Node* ovnCNamedObjectMap::FindNode(int32_t id, const char* name) const {
  for (Node* n = m_pSentinel->next; n != m_pSentinel; n = n->next) {
    if (n->object->Matches(id, name)) return n;
  }
  return nullptr;
}

int32_t ovnCNamedObjectMap::Insert(ovnCNamedObjectKey* object) {
  if (object == nullptr) return 0;
  if (FindNode(object->GetID(), object->GetName().c_str()) != nullptr) return 0;
  Node* n = new Node{m_pSentinel, m_pSentinel->prev, object};
  m_pSentinel->prev->next = n;
  m_pSentinel->prev = n;
  ++m_nCount;
  return 1;
}

ovnCNamedObjectKey* ovnCNamedObjectMap::Find(int32_t id, const char* name) const {
  Node* n = FindNode(id, name);
  return n != nullptr ? n->object : nullptr;
}

int32_t ovnCNamedObjectMap::Erase(int32_t id, const char* name) {
  Node* n = FindNode(id, name);
  if (n == nullptr) return 0;
  n->prev->next = n->next;
  n->next->prev = n->prev;
  --m_nCount;
  delete n->object;
  delete n;
  return 1;
}

void ovnCNamedObjectMap::DeleteAll() {
  Node* n = m_pSentinel->next;
  while (n != m_pSentinel) {
    Node* next = n->next;
    delete n->object;
    delete n;
    n = next;
  }
  m_pSentinel->next = m_pSentinel->prev = m_pSentinel;
  m_nCount = 0;
}
