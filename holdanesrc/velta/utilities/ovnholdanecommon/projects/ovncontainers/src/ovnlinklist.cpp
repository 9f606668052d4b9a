// Intrusive singly linked list over ovnLinkNode.
#include "ovncontainers.h"

int32_t ovnCLinkList::AddHead(ovnLinkNode* node) {
  if (m_pHead == nullptr) {
    node->m_pNext = nullptr;
    m_pTail = node;
  } else {
    node->m_pNext = m_pHead;
  }
  m_pHead = node;
  ++m_nCount;
  return 0;
}

int32_t ovnCLinkList::AddTail(ovnLinkNode* node) {
  node->m_pNext = nullptr;
  if (m_pTail == nullptr) {
    m_pHead = node;
  } else {
    m_pTail->m_pNext = node;
  }
  m_pTail = node;
  ++m_nCount;
  return 0;
}

int32_t ovnCLinkList::InsertAt(ovnLinkNode* node, int32_t position) {
  if (position < 0 || position > m_nCount) return -1;
  if (m_pHead == nullptr) {
    if (position != 0) return -1;
    node->m_pNext = nullptr;
    m_pHead = m_pTail = node;
    ++m_nCount;
    return 0;
  }
  if (position == 0) return AddHead(node);
  ovnLinkNode* before = m_pHead;
  for (int32_t i = 1; i < position; ++i) {
    before = before->m_pNext;
    if (before == nullptr) return -1;
  }
  node->m_pNext = before->m_pNext;
  before->m_pNext = node;
  if (before == m_pTail) m_pTail = node;
  ++m_nCount;
  return 0;
}

ovnLinkNode* ovnCLinkList::RemoveHead() {
  ovnLinkNode* node = m_pHead;
  if (node == nullptr) return nullptr;
  m_pHead = node->m_pNext;
  if (m_pHead == nullptr) m_pTail = nullptr;
  --m_nCount;
  return node;
}

ovnLinkNode* ovnCLinkList::Remove(ovnLinkNode* node) {
  ovnLinkNode* prev = nullptr;
  ovnLinkNode* cur = m_pHead;
  for (int32_t i = 0; cur != nullptr && i < m_nCount; ++i) {
    if (cur == node) {
      if (prev == nullptr) {
        m_pHead = cur->m_pNext;
      } else {
        prev->m_pNext = cur->m_pNext;
      }
      if (m_pTail == cur) m_pTail = prev;
      --m_nCount;
      return node;
    }
    prev = cur;
    cur = cur->m_pNext;
  }
  return nullptr;
}

ovnLinkNode* ovnCLinkList::GetAt(int32_t position) const {
  if (position < 0 || position >= m_nCount) return nullptr;
  ovnLinkNode* cur = m_pHead;
  for (int32_t i = 0; cur != nullptr && i < position; ++i) cur = cur->m_pNext;
  return cur;
}

int32_t ovnCLinkList::RemoveAll() {
  m_pHead = m_pTail = nullptr;
  m_nCount = 0;
  return 0;
}
