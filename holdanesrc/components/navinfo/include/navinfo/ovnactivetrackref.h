// The shared active track (ACTIVE_TRACK_DATA_ID): a counted data object
// carrying the nav-info thread's active track to the map and the trail
// screens. Readers take the track's own lock while they read its points.
// The last Release deletes the track (which writes its file) and the object.
#pragma once

#include <cstdint>

#include "ovndata.h"
#include "track/ovnactivetrack.h"

class ovnCActiveTrackRef : public ovnCData<> {
 public:
  // Starts with one reference, the creator's.
  ovnCActiveTrackRef();
  int32_t AddRef();
  int32_t Release();
  void SetTrack(ovnCActiveTrack* track);
  ovnCActiveTrack* GetTrack() const { return m_pTrack; }

  // u8 0, u16 points, then per point three floats and a u32.
  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override;

 private:
  ~ovnCActiveTrackRef() override;
  int32_t m_nRefs = 1;
  ovnCActiveTrack* m_pTrack = nullptr;
};
