// Trails: the active track saved as a track (table 1017) with one segment
// (1018) of points (1019), and the trail screens' copy, reverse, details
// and drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "userdata/udsfunctions.h"

// One point of the active track: its three values and its time in seconds
// since 1 January 1970.
struct TrailPoint {
  double latitude = 0;
  double longitude = 0;
  double value = 0;
  uint32_t seconds = 0;
};

constexpr size_t kTrailMaxPoints = 10000;  // newest points a saved trail keeps
constexpr size_t kMaxDrawnTrails = 40;

// Saves the newest points of the track under the name in one transaction.
// Fewer than two points, no point written or a store failure (a name
// already taken among them) show "Trail %s cannot be Saved." and answer
// false with nothing stored.
bool SaveActiveTrackAsTrail(UdsContextPtr& context, const char16_t* name,
                            const std::vector<TrailPoint>& track);

// The track of that name through "UQ_TrackName", or an empty one.
TrackRecord FindTrackByName(const UdsContextPtr& context, const char16_t* name);

// Copies the source trail (comment, colour, flags, segments and points in
// order) under the new name in one transaction: false, and nothing under
// the new name, when the source is missing or a step fails.
bool CopyTrail(UdsContextPtr& context, const char16_t* newName, const char16_t* sourceName);

// Turns the trail round in one transaction: segments last to first, each
// segment's points last to first. False, nothing changed, on failure.
bool ReverseTrail(UdsContextPtr& context, const char16_t* name);

// The 5-6-5 palette colour as the store keeps it: 0x00BBGGRR with each
// channel's bits at the top of its byte.
uint32_t TrailColourFrom565(uint16_t colour);

// What the trail's detail screen edits.
struct TrailDetailsEdit {
  std::u16string oldName;
  std::u16string name;
  std::u16string comment;
  uint16_t colour565 = 0;
  bool drawn = false;
};
// Stores the edit in one transaction; false (change dropped) when the trail
// is not found or a step fails.
bool SaveTrailDetails(UdsContextPtr& context, const TrailDetailsEdit& edit);

// A point as the detail screen plots it.
struct TrailProfilePoint {
  UdsMapPosition position;  // 1e-5 degree
  double value = 0;         // the profile's third value
  int64_t secondsFromStart = 0;
};
struct TrailDetails {
  std::u16string name;
  std::u16string comment;
  uint32_t colour = 0;  // 0x00BBGGRR
  bool drawn = false;
  int32_t pointCount = 0;  // kept by the store for the first segment
  bool hasPointCount = false;
  uint64_t firstTime = 0;  // the first point's file time (UTC)
  std::vector<TrailProfilePoint> points;
  bool hasLength = false;
  double lengthMetres = 0;
};
// Finds the trail by name (without regard to case) among all tracks: 0, or
// UDS_S_NOMOREROWS when none has the name. Only the first segment's points
// are shown.
int32_t ShowTrailDetails(const UdsContextPtr& context, const char16_t* name, TrailDetails& out);

struct DrawnTrail {
  std::u16string name;
  uint32_t colour = 0;  // 0x00BBGGRR
  std::vector<UdsMapPosition> points;
};
// Every track switched on for the map (bit 0 of field 9), at most
// kMaxDrawnTrails; a further one is not loaded. Answers how many were.
size_t LoadDrawnTrails(const UdsContextPtr& context, std::vector<DrawnTrail>& out);
