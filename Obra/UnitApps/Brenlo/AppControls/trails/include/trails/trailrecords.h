// Trails by name for the trail screens: the active track saved as a new
// trail, delete, the free-name and room checks, and the records the trail
// screens hand each other (the selected trail, named object 1007; the
// options page's reversed and deleted flags). Each store operation takes
// the items' context for its own length. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ovncontainers.h"
#include "userdata/udstrail.h"

// The active track's points as the nav-info component holds them now
// (empty without a component or a track).
std::vector<TrailPoint> ReadActiveTrack();
// The active track's point count (0 without one).
int32_t ActiveTrackPointCount();

// Saves the active track under the name; false (and "Trail %s cannot be
// Saved." shown) with fewer than two points or a failed store.
bool SaveActiveTrackAsTrail(const char16_t* name);
// Deletes the trail of that name with its segments and points; true also
// when there is none.
bool DeleteTrail(const char16_t* name);
// True when no stored trail has the name, as the store's unique name index
// compares.
bool IsTrailNameFree(const char16_t* name);
// True while fewer than `limit` trails are stored (for a limit of 0 or
// less: while none is).
bool HasRoomForTrail(int32_t limit);
// Copies and reverses through the user data layer with the items' context.
bool CopyTrailByName(const char16_t* newName, const char16_t* sourceName);
bool ReverseTrailByName(const char16_t* name);

constexpr int32_t kSelectedTrailId = 1007;
class SelectedTrail : public ovnCNamedObjectKey {
 public:
  SelectedTrail() : ovnCNamedObjectKey(kSelectedTrailId, nullptr) {}
  std::u16string name;
};
// The record in `map` (null: the screen controller's map, else a
// process-wide one), made on first use.
SelectedTrail* GetSelectedTrail(ovnCNamedObjectMap* map = nullptr);

// Set by the options page, read by the info page beneath it.
struct TrailOptionFlags {
  bool deleted = false;
  bool reversed = false;
};
TrailOptionFlags& TrailFlags();
