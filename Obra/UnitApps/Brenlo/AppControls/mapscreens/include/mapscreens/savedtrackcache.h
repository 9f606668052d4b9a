// The points of up to 40 saved tracks shown on the map, held as plain
// arrays so the map's saved-tracks overlay need not read the object store
// at each redraw. A load pass refreshes the colour and shown mark of the
// tracks held, reads the newly shown ones and drops those gone from the
// store; the overlay then walks the shown tracks segment by segment. GUI
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "userdata/udsfunctions.h"

constexpr int32_t kSavedTrackSlots = 40;
constexpr int32_t kSavedTrackLineStyle = 62;

// One segment as the overlay draws it: `count` points of two doubles each
// (longitude, latitude in degrees), owned by the cache.
struct SavedTrackSegment {
  int32_t count = 0;
  const double* points = nullptr;
  int32_t colour = 0;  // index of the map palette
  int32_t lineStyle = 0;
};

class CSavedTrackCache {
 public:
  static CSavedTrackCache& Instance();

  // A pass over the engine's object store; the count afterwards. Store
  // failures propagate as ovnCUDSException.
  int32_t Load();
  // The same over a given store context.
  int32_t Load(const UdsContextPtr& context);
  // False when nothing is cached; else the walk starts again.
  bool BeginEnum();
  // The next segment of a shown track; false when none is left.
  bool NextSegment(SavedTrackSegment* out);

  int32_t Count() const { return m_count; }
  // Forgets every track (tests, a new store).
  void Clear();

 private:
  struct Entry {
    uint32_t flags = 0;  // bit 0 shown, bit 1 met in this pass
    int32_t colour = 0;
    int32_t lineStyle = kSavedTrackLineStyle;
    std::vector<std::vector<double>> segments;  // each: longitude, latitude pairs
    int32_t oid = 0;
  };
  void Pass(const UdsContextPtr& context);
  void Compact();

  Entry m_entries[kSavedTrackSlots];
  int32_t m_count = 0;
  int32_t m_index = -1;
  size_t m_segment = 0;
  bool m_inEntry = false;
};

// The map palette's track colour (indexes 8-14, 16-19, 15 in this order)
// nearest to an 8-bit colour: the first smallest |r - 8R5| + |g - 4G6| +
// |b - 8B5| below 768, an exact match at once; 0 when none is that close (the alarm clock's swatch
// lookup falls back to index 8 instead, so the two stay apart).
int32_t NearestTrackPaletteColour(uint8_t red, uint8_t green, uint8_t blue);
