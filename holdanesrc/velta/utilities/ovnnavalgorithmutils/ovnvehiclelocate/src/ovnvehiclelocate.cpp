// Vehicle-locate records and facade.
#include "vlocate/ovnvehiclelocate.h"

#include "vlocate/ovnvlengine.h"

#include <cstring>
#include <new>

namespace {
// Even a capacity of 0 gets one byte, so the terminator has a place and each text can be read as
// an empty C string from the start.
char* NewText(uint16_t capacity) {
  char* t = new char[capacity > 0 ? capacity : 1];
  t[0] = 0;
  return t;
}
// Cuts the text to capacity - 1 characters: with capacity 4, "abcdef" becomes "abc". strncpy
// writes no terminator when the source fills the space, so the last line adds it. A null source
// gives an empty text, and capacity 0 leaves the buffer untouched.
void CopyText(char* to, uint16_t capacity, const char* from) {
  if (capacity == 0) return;
  std::strncpy(to, from != nullptr ? from : "", capacity - 1);
  to[capacity - 1] = 0;
}
}  // namespace

ovnVehicleLocation_t::ovnVehicleLocation_t(uint16_t capacity) : m_nCapacity(capacity) {
  for (char*& t : m_pTexts) t = NewText(m_nCapacity);
}

ovnVehicleLocation_t::ovnVehicleLocation_t(const ovnVehicleLocation_t& other)
    : ovnSerialObject(), m_nCapacity(other.m_nCapacity) {
  // The buffers must exist before the assignment below, which copies into them. Both capacities
  // are equal here, so Grow returns at once.
  for (char*& t : m_pTexts) t = NewText(m_nCapacity);
  *this = other;
}

ovnVehicleLocation_t::~ovnVehicleLocation_t() {
  for (char* t : m_pTexts) delete[] t;
}

// Only enlarges. The texts share one capacity, so each buffer is replaced before m_nCapacity
// changes; the strcpy fits because the old text was shorter than the old, smaller buffer.
void ovnVehicleLocation_t::Grow(uint16_t capacity) {
  if (capacity <= m_nCapacity) return;
  for (char*& t : m_pTexts) {
    char* grown = NewText(capacity);
    std::strcpy(grown, t);
    delete[] t;
    t = grown;
  }
  m_nCapacity = capacity;
}

ovnVehicleLocation_t& ovnVehicleLocation_t::operator=(const ovnVehicleLocation_t& other) {
  if (this == &other) return *this;
  // Growing first lets each text arrive uncut; a target that is already larger keeps its own
  // capacity.
  Grow(other.m_nCapacity);
  m_nRoadRank = other.m_nRoadRank;
  m_nState = other.m_nState;
  m_Left = other.m_Left;
  m_Right = other.m_Right;
  for (int32_t i = 0; i < kTexts; ++i) CopyText(m_pTexts[i], m_nCapacity, other.m_pTexts[i]);
  return *this;
}

void ovnVehicleLocation_t::SetText(int32_t which, const char* text) {
  if (which >= 0 && which < kTexts) CopyText(m_pTexts[which], m_nCapacity, text);
}

// Writes each text as a 32-bit length followed by its bytes without the terminator, so "Elm" is 3
// and three bytes and an empty text is just 0. Deserialize relies on this layout and order.
int32_t ovnVehicleLocation_t::Serialize(ovnCSerialStream& s) const {
  for (const char* t : m_pTexts) {
    const int32_t n = static_cast<int32_t>(std::strlen(t));
    s << n;
    if (n > 0) s.WriteBytes(t, n);
  }
  return s.GetStatus();
}

int32_t ovnVehicleLocation_t::Deserialize(ovnCSerialStream& s) {
  for (char* t : m_pTexts) {
    int32_t n = 0;
    s >> n;
    if (s.IsFailed()) return -1;
    if (n <= 0) {
      t[0] = 0;
      continue;
    }
    // Checked before reading any bytes, so a length beyond the stream's end is refused. Texts read
    // earlier in the loop keep their new values.
    if (n > s.GetRemaining()) return -1;
    // A record of capacity 0 still has its one-byte buffer: it keeps nothing.
    const int32_t room = m_nCapacity > 0 ? m_nCapacity - 1 : 0;
    const int32_t keep = n < room ? n : room;
    if (keep > 0 && s.ReadBytes(t, keep) != 0) return -1;
    t[keep] = 0;
    // The part that did not fit must still be consumed, or the next length would be read from the
    // middle of this text. With capacity 4 and n = 6, three bytes are kept and three skipped.
    for (int32_t skip = keep; skip < n; ++skip) {
      char c = 0;
      s.ReadBytes(&c, 1);
    }
  }
  return s.GetStatus();
}

ovnCrossStreet_t::ovnCrossStreet_t(uint16_t capacity)
    : m_nCapacity(capacity), m_pName(NewText(capacity)) {
  ovnrecords_detail::ZeroSeg(m_CrossSegment);
}

ovnCrossStreet_t::ovnCrossStreet_t(const ovnCrossStreet_t& other)
    : ovnSerialObject(), m_nCapacity(other.m_nCapacity), m_pName(NewText(other.m_nCapacity)) {
  *this = other;
}

ovnCrossStreet_t::~ovnCrossStreet_t() { delete[] m_pName; }

ovnCrossStreet_t& ovnCrossStreet_t::operator=(const ovnCrossStreet_t& other) {
  if (this == &other) return *this;
  m_nKind = other.m_nKind;
  m_bValid = other.m_bValid;
  m_CrossNode = other.m_CrossNode;
  m_nDistance = other.m_nDistance;
  m_CrossPosition = other.m_CrossPosition;
  m_CrossSegment = other.m_CrossSegment;
  // The old name is dropped rather than carried over, because CopyText overwrites it right after.
  if (other.m_nCapacity > m_nCapacity) {
    delete[] m_pName;
    m_pName = NewText(other.m_nCapacity);
    m_nCapacity = other.m_nCapacity;
  }
  CopyText(m_pName, m_nCapacity, other.m_pName);
  return *this;
}

// Leaves m_nKind, m_CrossSegment and the name's capacity as they were. The distance of -1 is taken
// as 0 by GetCrossRoad.
void ovnCrossStreet_t::Reset() {
  m_bValid = 0;
  m_CrossNode = kxPosition_t(0, 0);
  m_nDistance = -1;
  m_CrossPosition = kxPosition_t(0, 0);
  m_pName[0] = 0;
}

void ovnCrossStreet_t::SetName(const char* name) { CopyText(m_pName, m_nCapacity, name); }

// Destroying first keeps a repeated call from leaking the earlier engine. The new one is kept even
// if its set-up failed, which is why IsCreated checks the pointer and IsInitialised.
void ovnCVehicleLocate::Create(kxCDbHandle* handle, const ovnVLSettings_t* settings) {
  Destroy();
  m_pImpl = new (std::nothrow) ovnCVehicleLocateImpl(handle, settings);
}
bool ovnCVehicleLocate::IsCreated() const { return m_pImpl != nullptr && m_pImpl->IsInitialised(); }
void ovnCVehicleLocate::Destroy() {
  delete m_pImpl;
  m_pImpl = nullptr;
}
int32_t ovnCVehicleLocate::EnterLocateMode() {
  return m_pImpl != nullptr ? m_pImpl->EnterLocateMode() : -1;
}
int32_t ovnCVehicleLocate::ExitLocateMode() {
  return m_pImpl != nullptr ? m_pImpl->ExitLocateMode() : -1;
}
int32_t ovnCVehicleLocate::SetDatabase(kxCDbHandle* handle) {
  return m_pImpl != nullptr ? m_pImpl->SetDatabase(handle) : -1;
}
int32_t ovnCVehicleLocate::SetPosition(const ovnMMResult_t& result) {
  return m_pImpl != nullptr ? m_pImpl->SetPosition(&result) : -1;
}
int32_t ovnCVehicleLocate::GetVehicleLocation(ovnVehicleLocation_t* location) {
  return m_pImpl != nullptr ? m_pImpl->GetVehicleLocation(location) : -1;
}
int32_t ovnCVehicleLocate::GetNextCrossStreet(ovnCrossStreet_t* cross) {
  return m_pImpl != nullptr ? m_pImpl->GetNextCrossStreet(cross) : -1;
}
int32_t ovnCVehicleLocate::GetPrevCrossStreet(ovnCrossStreet_t* cross) {
  return m_pImpl != nullptr ? m_pImpl->GetPrevCrossStreet(cross) : -1;
}
int32_t ovnCVehicleLocate::GetCurrentStreetName(char* text, uint32_t capacity) {
  if (m_pImpl != nullptr) return m_pImpl->GetCurrentStreetName(text, capacity);
  // The caller gets an empty string rather than old buffer contents when there is no engine.
  if (text != nullptr && capacity > 0) text[0] = 0;
  return -1;
}
