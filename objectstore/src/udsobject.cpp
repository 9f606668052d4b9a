// Reference counting of the object base.
#include "ovnudsobject.h"

ovnCUDSObject::~ovnCUDSObject() = default;

uint32_t ovnCUDSObject::_AddRef() { return static_cast<uint32_t>(m_refCount.fetch_add(1) + 1); }

uint32_t ovnCUDSObject::_Release() {
  int32_t now = m_refCount.fetch_sub(1) - 1;
  if (now > 0) return static_cast<uint32_t>(now);
  // FinalRelease runs while the object is still whole.
  FinalRelease();
  delete this;
  return 0;
}

int32_t ovnCUDSObject::GetObjectType() { return 0; }

uint32_t ovnCUDSObject::GetRefCount() { return static_cast<uint32_t>(m_refCount.load()); }

void ovnCUDSObject::FinalRelease() {}
