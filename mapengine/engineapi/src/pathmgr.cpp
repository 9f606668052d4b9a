// Path manager stand-in; see kx/pathmgr.h.
#include "kx/pathmgr.h"

kxCDbPathMgr::kxCDbPathMgr(kxCDbInterface* engineInterface) : m_pInterface(engineInterface) {}

kxCDbPathMgr::~kxCDbPathMgr() { kxCSegIDArray::Free(&m_Path); }

const kxSegID_t* kxCDbPathMgr::GetElement(int32_t index) const {
  return index >= 0 && index < m_nCount ? &m_Path.m_pData[index] : nullptr;
}

bool kxCDbPathMgr::GetElementInfo(int32_t, float*, float*, bool) const { return false; }

int32_t kxCDbPathMgr::Locate(const kxPosition_t&, kxPosition_t*) const { return -1; }

void kxCDbPathMgr::Discard() {
  kxCSegIDArray::Free(&m_Path);
  m_nCount = -1;
  m_Items.Free();
}

int32_t kxCDbPathMgr::Restore(const kxEndPointBlock_t& start, const kxEndPointBlock_t& destination,
                              kxISegIDList* ids, kxCPathItemList* items) {
  Discard();
  m_Start = start;
  m_Destination = destination;
  if (m_pInterface == nullptr || ids == nullptr || ids->GetCount() == 0) return 0;
  for (uint16_t i = 0; i < ids->GetCount(); ++i) {
    const kxSegID_t* id = ids->GetAt(i);
    if (!id->IsValid() || kxCSegIDArray::Add(&m_Path, *id) == 0) {
      Discard();
      return 0;
    }
  }
  if (items != nullptr && !m_Items.Assign(*items)) {
    Discard();
    return 0;
  }
  m_nCount = m_Path.m_nCount;
  return 1;
}
