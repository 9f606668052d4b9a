// Shared active track.
#include "navinfo/ovnactivetrackref.h"

#include <cstring>

ovnCActiveTrackRef::ovnCActiveTrackRef() : ovnCData<>(ACTIVE_TRACK_DATA_ID, 44, 1) {
  m_nFormatTag = 3;
}

ovnCActiveTrackRef::~ovnCActiveTrackRef() { delete m_pTrack; }

int32_t ovnCActiveTrackRef::AddRef() {
  Lock();
  const int32_t refs = ++m_nRefs;
  Unlock();
  return refs;
}

int32_t ovnCActiveTrackRef::Release() {
  Lock();
  const int32_t refs = --m_nRefs;
  Unlock();
  if (refs == 0) delete this;
  return refs;
}

void ovnCActiveTrackRef::SetTrack(ovnCActiveTrack* track) {
  Lock();
  m_pTrack = track;
  Unlock();
}

int32_t ovnCActiveTrackRef::GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) {
  if (buffer == nullptr || length == nullptr || tag == nullptr) return -1;
  Lock();
  ovnCSerialStream stream(OVN_DATA_SERIAL_CAPACITY);
  stream << static_cast<uint8_t>(0);
  if (m_pTrack == nullptr) {
    stream << static_cast<uint16_t>(0);
  } else {
    m_pTrack->Lock();
    const uint16_t n = m_pTrack->GetPointCount();
    stream << n;
    for (uint16_t i = 0; i < n; ++i) {
      const ovnTrackPoint_t* p = m_pTrack->GetPoint(i);
      stream << p->m_fLatitude << p->m_fLongitude << p->m_fAltitude << p->m_nTime;
    }
    m_pTrack->Unlock();
  }
  *length = static_cast<uint32_t>(stream.GetLength());
  *buffer = stream.Detach(*tag);
  Unlock();
  return 0;
}
