// The shared active track (ACTIVE_TRACK_DATA_ID): a counted data object
// carrying the nav-info thread's active track to the map and the trail
// screens. Readers take the track's own lock while they read its points.
// The last Release deletes the track (an active track writes its file) and
// the object.
//
// Serial form: u8 presence (1 when a track line follows; 0 and nothing
// more without one), u16 points, then per point three floats and a u32.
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
  // Takes the track over; the line held before goes.
  void SetTrack(ovnCActiveTrack* track);
  void SetTrackLine(ovnCTrackLine* line);
  // The recording track; null for a line read from a serial form.
  ovnCActiveTrack* GetTrack() const;
  // Whatever line is held (the recording track or a line read back).
  ovnCTrackLine* GetTrackLine() const { return m_pTrack; }

  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override;
  int32_t SetSerialData(ovnDataID_t id, uint8_t* buffer, uint32_t length, uint16_t tag) override;
  // Reads the object from a serial form that stays the caller's; -1 when it
  // does not read.
  int32_t SetFromBuffer(uint8_t* buffer, uint32_t length, uint16_t tag);
  int32_t Serialize(ovnCSerialStream& stream);
  // The held line goes first; a new one (no file) takes the points read.
  int32_t Deserialize(ovnCSerialStream& stream);

 private:
  ~ovnCActiveTrackRef() override;
  int32_t m_nRefs = 1;
  ovnCTrackLine* m_pTrack = nullptr;
};
