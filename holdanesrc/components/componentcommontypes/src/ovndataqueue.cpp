// Do-action queue; see ovndataqueue.h.
#include "ovndataqueue.h"

#include <new>

#include "ovnerrorlog.h"
#include "ovnosabstraction.h"

// Implements a locked first-in, first-out list of requests, each owning a serial copy of its
// sender's data. Push builds the copy before it enters the lock, and Pop hands ownership to the
// caller. If the lock could not be created, m_pLock stays null and Push and Pop return -1 while
// GetCount returns 0.
#define POST(message) ovnErrorLogPost("ovndataqueue.cpp", __LINE__, (message))

ovnCDoActionQueue::ovnCDoActionQueue() {
  auto* cs = new (std::nothrow) CRITICAL_SECTION{};
  if (cs == nullptr) {
    POST("Failed to allocate DO-Queue CS");
    return;
  }
  if (ovnInitCS(cs) != 0) {
    POST("Failed to init CS");
    delete cs;
    return;
  }
  m_pLock = cs;
}

ovnCDoActionQueue::~ovnCDoActionQueue() {
  if (m_pLock != nullptr) ovnEnterCS(m_pLock);
  // Only requests still queued are deleted; those already popped belong to their callers.
  for (ovnDoActionRequest* r : m_Requests) delete r;
  m_Requests.clear();
  m_nCount = 0;
  if (m_pLock != nullptr) {
    ovnLeaveCS(m_pLock);
    ovnDeleteCS(m_pLock);
    delete m_pLock;
  }
}

int32_t ovnCDoActionQueue::Push(ovnCData<>* data, uint32_t writeMode) {
  if (data == nullptr || m_pLock == nullptr) return -1;
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  // A null buffer is refused even with result 0, so an empty ovnCSerialData, which yields null,
  // cannot be queued. A non-null buffer of length 0 is accepted.
  if (data->GetSerialData(&buffer, &length, &tag) != 0 || buffer == nullptr) {
    delete[] buffer;
    return -1;
  }
  // The copy is made before the queue lock is taken.
  auto* copy = new ovnCSerialData(data->GetDataID());
  copy->SetBytes(data->GetDataID(), buffer, length, tag);
  delete[] buffer;
  auto* request = new ovnDoActionRequest(writeMode, copy);
  ovnEnterCS(m_pLock);
  m_Requests.push_back(request);
  ++m_nCount;
  ovnLeaveCS(m_pLock);
  return 0;
}

int32_t ovnCDoActionQueue::Pop(ovnDoActionRequest** request) {
  if (request == nullptr) return -1;
  *request = nullptr;
  // The output has been set to null by now, so each failure from here on leaves the caller with
  // null.
  if (m_pLock == nullptr) return -1;
  ovnEnterCS(m_pLock);
  if (m_Requests.empty()) {
    ovnLeaveCS(m_pLock);
    return -1;
  }
  *request = m_Requests.front();
  m_Requests.pop_front();
  --m_nCount;
  ovnLeaveCS(m_pLock);
  return 0;
}

uint32_t ovnCDoActionQueue::GetCount() {
  if (m_pLock == nullptr) return 0;
  ovnEnterCS(m_pLock);
  const uint32_t count = m_nCount;
  ovnLeaveCS(m_pLock);
  return count;
}
