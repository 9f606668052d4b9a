// The active-track holder and its consumer; see activetrack.h.
#include "routes/activetrack.h"

#include "ovndataids.h"
#include "ovnmanager.h"

// Keeps the current active track as one counted reference in a single shared holder. A consumer
// subscribes to the track's owner, its callback passes deliveries to that holder, and the holder
// either shares the delivered object or rebuilds one from serial bytes. Either way it holds at
// most one reference, given up on reset or destruction.
ActiveTrackLinePtr::~ActiveTrackLinePtr() { Reset(); }

void ActiveTrackLinePtr::Reset() {
  if (m_pHeld != nullptr) m_pHeld->Release();
  m_pHeld = nullptr;
}

void ActiveTrackLinePtr::OnData(ovnCData<>* data) {
  if (data == nullptr) return;
  if (data->GetFormatTag() == 3) {
    auto* ref = dynamic_cast<ovnCActiveTrackRef*>(data);
    if (ref == nullptr) return;
    // Taken before the old reference is dropped: when the same object arrives twice, releasing
    // first could destroy it.
    ref->AddRef();
    if (m_pHeld != nullptr) m_pHeld->Release();
    m_pHeld = ref;
    return;
  }
  if (data->GetFormatTag() != OVN_DATA_FORMAT_SERIAL) return;
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  if (data->GetSerialData(&buffer, &length, &tag) == 0 && buffer != nullptr && length != 0)
    CreateFromBuffer(data->GetDataID(), buffer, length, tag);
  delete[] buffer;
}

// The old track goes before the bytes are read, so a failed read returns -1 and leaves the holder
// empty.
int32_t ActiveTrackLinePtr::CreateFromBuffer(ovnDataID_t, uint8_t* buffer, uint32_t length,
                                             uint16_t tag) {
  Reset();
  auto* made = new ovnCActiveTrackRef();
  if (made->SetFromBuffer(buffer, length, tag) != 0) {
    made->Release();
    return -1;
  }
  m_pHeld = made;
  return 0;
}

ActiveTrackLinePtr& ActiveTrackHolder() {
  static ActiveTrackLinePtr holder;
  return holder;
}

namespace {

void TakeTrack(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  if (id == ACTIVE_TRACK_DATA_ID) ActiveTrackHolder().OnData(data);
}

}  // namespace

ActiveTrackConsumer::~ActiveTrackConsumer() {
  if (m_pOwner != nullptr) UnsubscribeFrom(m_pOwner, ACTIVE_TRACK_DATA_ID);
}

// Gives -1 when no component provides the track, else the subscription's status.
int32_t ActiveTrackConsumer::Subscribe() {
  m_pOwner = ovnCManager::GetComponent(ACTIVE_TRACK_DATA_ID);
  if (m_pOwner == nullptr) return -1;
  const int32_t status = SubscribeTo(m_pOwner, ACTIVE_TRACK_DATA_ID, 251);
  // The owner's current object, whether or not the subscription delivered
  // it already (a second take of the same object changes nothing).
  if (status == 0) ActiveTrackHolder().OnData(m_pOwner->GetDataPtr(ACTIVE_TRACK_DATA_ID));
  return status;
}

ovnConsumerCallback_t ActiveTrackConsumer::GetConsumerCallback(ovnDataID_t id) {
  return id == ACTIVE_TRACK_DATA_ID ? &TakeTrack : nullptr;
}
