// Shared active track.
#include "navinfo/ovnactivetrackref.h"

#include <algorithm>
#include <cstring>

// Shares one track line by reference count and turns it to and from a flat byte form. The object's
// own lock guards the count and the swapping of the line, while the line's lock guards its points
// during Serialize. Serialize and Deserialize do not take the object's lock, so GetSerialData and
// SetFromBuffer hold it around them. A line handed in is owned here until another replaces it or
// the object dies.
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
  // Decided on the local copy and after Unlock, because the lock is part of the object and must
  // not be held when it is deleted.
  if (refs == 0) delete this;
  return refs;
}

void ovnCActiveTrackRef::SetTrack(ovnCActiveTrack* track) { SetTrackLine(track); }

void ovnCActiveTrackRef::SetTrackLine(ovnCTrackLine* track) {
  Lock();
  // Setting the line already held must not delete it.
  if (m_pTrack != track) delete m_pTrack;
  m_pTrack = track;
  Unlock();
}

ovnCActiveTrack* ovnCActiveTrackRef::GetTrack() const {
  return dynamic_cast<ovnCActiveTrack*>(m_pTrack);
}

int32_t ovnCActiveTrackRef::Serialize(ovnCSerialStream& stream) {
  if (m_pTrack == nullptr) {
    stream << static_cast<uint8_t>(0);
    return 0;
  }
  stream << static_cast<uint8_t>(1);
  // Held from the count to the last point, so the n written matches the points that follow. Two
  // points take 1 + 2 + 2 * 16 = 35 bytes.
  m_pTrack->Lock();
  const uint16_t n = m_pTrack->GetPointCount();
  stream << n;
  for (uint16_t i = 0; i < n; ++i) {
    const ovnTrackPoint_t* p = m_pTrack->GetPoint(i);
    stream << p->m_fLatitude << p->m_fLongitude << p->m_fAltitude << p->m_nTime;
  }
  m_pTrack->Unlock();
  return 0;
}

int32_t ovnCActiveTrackRef::Deserialize(ovnCSerialStream& stream) {
  // With the old line gone first, a failed read leaves the object with no line.
  delete m_pTrack;
  m_pTrack = nullptr;
  uint8_t present = 0;
  stream >> present;
  if (stream.IsFailed()) return -1;
  if (present == 0) return 0;
  uint16_t n = 0;
  stream >> n;
  if (stream.IsFailed()) return -1;
  // At least the 256 points of an empty line, and room for every point
  // read: a smaller line would slide its window and drop the oldest.
  auto* line = new ovnCTrackLine(std::max<uint16_t>(256, n), nullptr);
  for (uint16_t i = 0; i < n; ++i) {
    ovnTrackPoint_t p{};
    stream >> p.m_fLatitude >> p.m_fLongitude >> p.m_fAltitude >> p.m_nTime;
    if (stream.IsFailed()) {
      delete line;
      return -1;
    }
    line->AddPoint(p, true);
  }
  m_pTrack = line;
  return 0;
}

int32_t ovnCActiveTrackRef::GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) {
  if (buffer == nullptr || length == nullptr || tag == nullptr) return -1;
  Lock();
  ovnCSerialStream stream(1024);
  Serialize(stream);
  *length = static_cast<uint32_t>(stream.GetLength());
  *buffer = stream.Detach(*tag);
  Unlock();
  return 0;
}

int32_t ovnCActiveTrackRef::SetFromBuffer(uint8_t* buffer, uint32_t length, uint16_t tag) {
  if (buffer == nullptr) return -1;
  Lock();
  ovnCSerialStream stream(OVN_DATA_SERIAL_CAPACITY);
  stream.Attach(buffer, static_cast<int32_t>(length), tag);
  const int32_t rc = Deserialize(stream);
  uint16_t ignored = 0;
  // Takes the caller's buffer out again before the stream is destroyed.
  stream.Detach(ignored);
  Unlock();
  return rc == 0 ? 0 : -1;
}

int32_t ovnCActiveTrackRef::SetSerialData(ovnDataID_t, uint8_t* buffer, uint32_t length,
                                          uint16_t tag) {
  return SetFromBuffer(buffer, length, tag);
}
