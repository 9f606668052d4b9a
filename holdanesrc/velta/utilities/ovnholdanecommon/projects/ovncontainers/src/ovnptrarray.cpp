// Growable pointer array: doubles its block, first block holds one pointer.
#include <algorithm>
#include <cstring>

#include "ovncontainers.h"

ovnCPtrArray::ovnCPtrArray(bool isArray, bool autoDelete)
    : m_bIsArray(isArray ? 1 : 0), m_bAutoDelete(autoDelete ? 1 : 0) {}

ovnCPtrArray::~ovnCPtrArray() { delete[] m_pData; }

void ovnCPtrArray::Add(void* p) {
  if (m_nCount == m_nCapacity) {
    const int32_t capacity = m_nCount + std::max<int32_t>(m_nCount, 1);
    void** block = new void*[capacity];
    if (m_nCount > 0) std::memcpy(block, m_pData, sizeof(void*) * static_cast<size_t>(m_nCount));
    delete[] m_pData;
    m_pData = block;
    m_nCapacity = capacity;
  }
  m_pData[m_nCount++] = p;
}

void* ovnCPtrArray::GetAt(int32_t index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  return m_pData[index];
}

void ovnCPtrArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= m_nCount) return;
  std::memmove(m_pData + index, m_pData + index + 1,
               sizeof(void*) * static_cast<size_t>(m_nCount - index - 1));
  --m_nCount;
}

void ovnCPtrArray::RemoveLast() {
  if (m_nCount > 0) --m_nCount;
}
