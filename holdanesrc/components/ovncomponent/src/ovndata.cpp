// Untyped data-object base: the data ID, size, format tag and the optional
// re-entrant lock. Typed copying lives in the template (ovndata.h).
#include "ovndata.h"

#include "ovnerrorlog.h"
#include "ovnosabstraction.h"

// Gives typed data objects their lock and their default answers to copy requests. The constructor
// tries once to make the lock, and two flags keep request and outcome apart. Lock and Unlock
// therefore succeed without doing anything when no lock was requested, and fail with a log entry
// when a requested one could not be made. The copy methods return -1 unless a derived class
// overrides them.
void ovnCData<void>::Post(int32_t line, const char* message) {
  ovnErrorLogPost("ovndata.cpp", line, message);
}

ovnCData<void>::ovnCData(ovnDataID_t id, uint32_t size, uint8_t lockRequested)
    : m_Lock{}, m_bLockRequested(lockRequested), m_ID(id), m_nSize(size) {
  if (lockRequested == 1) {
    if (ovnInitCS(&m_Lock) == 0) {
      m_bLockReady = 1;
    } else {
      Post(__LINE__, "Mutex init failure");
    }
  }
}

ovnCData<void>::~ovnCData() {
  // The ready flag is tested, not the request, since a failed init leaves no lock to delete.
  if (m_bLockReady != 0 && ovnDeleteCS(&m_Lock) == -1) Post(__LINE__, "Mutex deletion failure");
}

int32_t ovnCData<void>::Lock() {
  if (m_bLockRequested != 1) return 0;
  if (m_bLockReady != 0) return ovnEnterCS(&m_Lock);
  Post(__LINE__, "Using mutex that doesn't exist");
  return -1;
}

int32_t ovnCData<void>::Unlock() {
  if (m_bLockRequested != 1) return 0;
  if (m_bLockReady != 0) return ovnLeaveCS(&m_Lock);
  Post(__LINE__, "Using mutex that doesn't exist");
  return -1;
}

int32_t ovnCData<void>::SetData(ovnCData<>* /*source*/) {
  Post(__LINE__, "Using SetData on derived object that has not implemented it");
  return -1;
}

int32_t ovnCData<void>::SetSerialData(ovnDataID_t, uint8_t*, uint32_t, uint16_t) { return -1; }

int32_t ovnCData<void>::Reserved() { return -1; }

int32_t ovnCData<void>::GetSerialData(uint8_t**, uint32_t*, uint16_t*) { return -1; }
