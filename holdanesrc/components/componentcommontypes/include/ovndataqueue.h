// Do-action queue: DoAction appends a private serial copy of the request
// with its write mode and returns at once; the component's own thread takes
// requests out oldest first. Any thread may Push; one thread Pops. The queue
// lock guards only the list, never while a request is copied or processed,
// so the sender's object may be destroyed as soon as Push returns.
#pragma once

#include <windows.h>

#include <cstdint>
#include <list>

#include "ovnserialdata.h"

struct ovnDoActionRequest {
  ovnDoActionRequest(uint32_t writeMode, ovnCSerialData* data)
      : m_nWriteMode(writeMode), m_pData(data) {}
  ~ovnDoActionRequest() { delete m_pData; }
  ovnDoActionRequest(const ovnDoActionRequest&) = delete;
  ovnDoActionRequest& operator=(const ovnDoActionRequest&) = delete;

  uint32_t m_nWriteMode;    // passed through; its meaning is the owner's
  ovnCSerialData* m_pData;  // owned
};

class ovnCDoActionQueue {
 public:
  ovnCDoActionQueue();
  ~ovnCDoActionQueue();
  ovnCDoActionQueue(const ovnCDoActionQueue&) = delete;
  ovnCDoActionQueue& operator=(const ovnCDoActionQueue&) = delete;

  // Appends a copy of the data object's serial form: 0, or -1 when the
  // object is null, the queue has no lock or the object gives no form.
  int32_t Push(ovnCData<>* data, uint32_t writeMode);
  // The oldest request, now owned by the caller (delete it); -1 and null
  // when the queue is empty.
  int32_t Pop(ovnDoActionRequest** request);
  uint32_t GetCount();

 private:
  std::list<ovnDoActionRequest*> m_Requests;
  uint32_t m_nCount = 0;
  CRITICAL_SECTION* m_pLock = nullptr;
};
