// The saved-track cache; see savedtrackcache.h.
#include "mapscreens/savedtrackcache.h"

#include <cstdint>
#include <cstdlib>

#include "kx/mapview/palette.h"
#include "ovnholdanemanager.h"

namespace {

// Keeps the shown tracks of the user data store in a fixed array of slots, so a caller can walk
// their segments without reading the store again. Load makes a pass over the store that refreshes
// known entries and reads new shown ones, then Compact drops the entries the pass did not meet.
// BeginEnum and NextSegment then walk the result through a cursor kept in the cache itself, so
// there is one walk at a time. kMet is set only between the pass and Compact.
constexpr uint32_t kShown = 1, kMet = 2;
constexpr int32_t kTrackColours[] = {8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 15};

// The field holds red in its low byte, then green, then blue: 0x00FF8000 gives red 0, green 128,
// blue 255. A null field counts as black.
int32_t ColourOf(TrackRecord& track) {
  UdsIntField f = track.GetField8();
  const uint32_t c = f.IsNull() ? 0 : static_cast<uint32_t>(f.Get());
  return NearestTrackPaletteColour(static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                   static_cast<uint8_t>(c >> 16));
}

bool ShownOf(TrackRecord& track) {
  UdsIntField f = track.GetField9();
  return !f.IsNull() && (f.Get() & 1) != 0;
}

// The context of the engine's store, given back on every path.
class EngineContext {
 public:
  EngineContext() : m_context(ovnCHoldaneManager::GetUDSContext()) {}
  ~EngineContext() {
    if (m_context != nullptr) ovnCHoldaneManager::ReleaseUDSContext(m_context);
  }
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;
  UdsContextPtr* get() const { return m_context; }

 private:
  UdsContextPtr* m_context;
};

}  // namespace

int32_t NearestTrackPaletteColour(uint8_t red, uint8_t green, uint8_t blue) {
  // Three channels differ by at most 3 * 255 = 765, so the first candidate beats 768 and the 0
  // here is never returned.
  int32_t best = 0, bestDistance = 768;
  for (int32_t index : kTrackColours) {
    const uint32_t c = static_cast<uint32_t>(kxMapPaletteGet(index));
    const int32_t r5 = static_cast<int32_t>((c >> 11) & 0x1F),
                  g6 = static_cast<int32_t>((c >> 5) & 0x3F), b5 = static_cast<int32_t>(c & 0x1F);
    // Palette entries are 5-6-5, scaled back by 8, 4 and 8. White against 0xFFFF gives 7 + 3 + 7 =
    // 17, not 0. On equal distances the earlier table entry wins.
    const int32_t d = std::abs(red - 8 * r5) + std::abs(green - 4 * g6) + std::abs(blue - 8 * b5);
    if (d < bestDistance) {
      best = index;
      bestDistance = d;
      if (d == 0) break;
    }
  }
  return best;
}

CSavedTrackCache& CSavedTrackCache::Instance() {
  static CSavedTrackCache cache;
  return cache;
}

void CSavedTrackCache::Clear() {
  for (Entry& e : m_entries) e = Entry{};
  m_count = 0;
  m_index = -1;
  m_inEntry = false;
}

int32_t CSavedTrackCache::Load() {
  EngineContext context;
  // No store open: nothing was read, so nothing counts as deleted.
  if (context.get() == nullptr) return m_count;
  return Load(*context.get());
}

int32_t CSavedTrackCache::Load(const UdsContextPtr& context) {
  // The compaction runs after a failed pass too.
  try {
    Pass(context);
  } catch (...) {
    // Compact also clears kMet; left set, it would make the next pass take its first known track
    // for a duplicate and stop.
    Compact();
    throw;
  }
  Compact();
  return m_count;
}

void CSavedTrackCache::Pass(const UdsContextPtr& context) {
  TrackRecordSet tracks;
  OpenTrackSet(context, tracks);
  while (tracks.Next()) {
    TrackRecord track = tracks.GetCurrent();
    const int32_t oid = track.GetOID();
    Entry* found = nullptr;
    for (int32_t i = 0; i < m_count && found == nullptr; ++i)
      if (m_entries[i].oid == oid) found = &m_entries[i];
    if (found != nullptr) {
      if (found->flags & kMet) break;  // the same track twice: the pass ends
      found->colour = ColourOf(track);
      // Only colour and visibility are refreshed; the points stay as first read. A track now
      // hidden keeps its slot, so showing it again needs no new read.
      found->flags = (ShownOf(track) ? kShown : 0) | kMet;
      continue;
    }
    if (m_count == kSavedTrackSlots) break;
    if (!ShownOf(track)) continue;
    // Built locally and stored only at the end, so an exception while reading leaves no
    // half-filled slot.
    Entry e;
    e.flags = kShown | kMet;
    e.colour = ColourOf(track);
    e.oid = oid;
    TrackSegmentRecordSet segments = track.GetSegments();
    while (segments.Next()) {
      TrackSegmentRecord segment = segments.GetCurrent();
      const TrackPointCountRecord counted = segment.GetRef101805().GetTarget();
      // Trails saved from the active track carry no count record: all of
      // their points are read (they were not shown on the map before).
      const bool bounded = !counted.IsNull() && !counted.GetCount().IsNull();
      const int32_t count = bounded ? counted.GetCount().Get() : 0;
      if (bounded && count <= 0) continue;
      // Two doubles go in per point, so a count of 3 allows 6 values. Points left out below do not
      // use up the limit.
      const size_t limit = bounded ? static_cast<size_t>(count) * 2 : SIZE_MAX;
      std::vector<double> points;
      if (bounded) points.reserve(limit);
      TrackPointRecordSet set = segment.GetPoints();
      while (set.Next() && points.size() < limit) {
        TrackPointRecord p = set.GetCurrent();
        const double lon = p.GetField3().IsNull() ? 0 : p.GetField3().Get();
        const double lat = p.GetField2().IsNull() ? 0 : p.GetField2().Get();
        // A point never fixed: left out, and no empty slot kept for it.
        if (lon == 0.0 && lat == 0.0) continue;
        points.push_back(lon);
        points.push_back(lat);
      }
      if (!points.empty()) e.segments.push_back(std::move(points));
    }
    // A track without usable points takes no slot, so each entry below m_count has a segment,
    // which NextSegment relies on.
    if (!e.segments.empty()) m_entries[m_count++] = std::move(e);
  }
}

void CSavedTrackCache::Compact() {
  for (int32_t i = 0; i < kSavedTrackSlots;) {
    Entry& e = m_entries[i];
    // Unused slots have no segments and pass here too, which lets the loop run over the whole
    // array and end.
    if ((e.flags & kMet) || e.segments.empty()) {
      e.flags &= ~kMet;
      ++i;
      continue;
    }
    // Its track is gone from the store.
    for (int32_t j = i; j + 1 < kSavedTrackSlots; ++j) m_entries[j] = std::move(m_entries[j + 1]);
    m_entries[kSavedTrackSlots - 1] = Entry{};
    --m_count;
  }
  m_inEntry = false;
}

// True means entries exist, not that one is shown: with all hidden, the first NextSegment returns
// false.
bool CSavedTrackCache::BeginEnum() {
  if (m_count == 0) return false;
  m_index = -1;
  m_inEntry = false;
  return true;
}

bool CSavedTrackCache::NextSegment(SavedTrackSegment* out) {
  if (!m_inEntry) {
    for (++m_index; m_index < m_count; ++m_index)
      if ((m_entries[m_index].flags & kShown) && !m_entries[m_index].segments.empty()) break;
    if (m_index >= m_count) return false;
    m_inEntry = true;
    m_segment = 0;
  }
  const Entry& e = m_entries[m_index];
  const std::vector<double>& s = e.segments[m_segment];
  if (out != nullptr) {
    out->count = static_cast<int32_t>(s.size() / 2);
    // Borrowed from the cache as longitude, latitude pairs; do not keep it across Load or Clear.
    out->points = s.data();
    out->colour = e.colour;
    out->lineStyle = e.lineStyle;
  }
  if (++m_segment >= e.segments.size()) m_inEntry = false;
  return true;
}
