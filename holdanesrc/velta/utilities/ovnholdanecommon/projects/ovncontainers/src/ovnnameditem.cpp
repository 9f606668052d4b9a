// Reference-counted named items and data items.
#include <cstring>
#include <new>

#include "ovncontainers.h"

namespace {

void CopyCut(char* dst, size_t size, const char* src) {
  std::memset(dst, 0, size);
  if (src == nullptr) return;
  for (size_t i = 0; i + 1 < size && src[i] != 0; ++i) dst[i] = src[i];
}

}  // namespace

ovnCNamedItem::ovnCNamedItem() : m_nID(0) { std::memset(m_szName, 0, sizeof(m_szName)); }

ovnCNamedItem::ovnCNamedItem(int32_t id, const char* name) : m_nID(id) {
  CopyCut(m_szName, sizeof(m_szName), name);
}

ovnCNamedItem::~ovnCNamedItem() {
  // Not virtual dispatch: the derived part is gone already.
  m_nID = 0;
  std::memset(m_szName, 0, sizeof(m_szName));
}

void ovnCNamedItem::Clear() {
  m_nID = 0;
  std::memset(m_szName, 0, sizeof(m_szName));
}

void ovnCNamedItem::SetName(const char* name) { CopyCut(m_szName, sizeof(m_szName), name); }

int32_t ovnCNamedItem::Release() {
  const int32_t before = m_nRefCount--;
  if (m_nRefCount <= 0) {
    delete this;
    return 0;
  }
  return before;
}

ovnCNamedDataItem::ovnCNamedDataItem(const char* type, const char* name) : ovnCNamedItem(1, name) {
  CopyCut(m_szType, sizeof(m_szType), type);
}

ovnCNamedDataItem::~ovnCNamedDataItem() {
  delete[] m_pData;
  m_pData = nullptr;
}

void ovnCNamedDataItem::Clear() {
  m_nDataSize = 0;
  m_nDataRead = 0;
  std::memset(m_szType, 0, sizeof(m_szType));
  delete[] m_pData;
  m_pData = nullptr;
  m_nBufferSize = 0;
}

uint8_t* ovnCNamedDataItem::GetBuffer(int32_t length) {
  if (length <= 0) return nullptr;
  if (m_pData != nullptr && length == m_nBufferSize) {
    std::memset(m_pData, 0, static_cast<size_t>(length));
    return m_pData;
  }
  delete[] m_pData;
  m_pData = new (std::nothrow) uint8_t[static_cast<size_t>(length)]();
  if (m_pData != nullptr) m_nBufferSize = length;
  return m_pData;
}
