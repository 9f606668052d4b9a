// Trails by name; see trailrecords.h.
#include "trails/trailrecords.h"

#include "brenlo/screencontroller.h"
#include "items/itemstore.h"
#include "trailstorecontext.h"
#include "ovndataids.h"
#include "routes/activetrack.h"

namespace {

// The active track's line under its lock while `read` runs.
template <class F>
void WithActiveTrack(F read) {
  // The subscription spans the whole read, as the consumer lives until this function returns. If
  // subscribing fails or there is no line, `read` never runs, so callers keep their initial empty
  // list or 0.
  ActiveTrackConsumer consumer;
  if (consumer.Subscribe() != 0) return;
  ovnCTrackLine* line = ActiveTrackHolder().Line();
  if (line == nullptr) return;
  line->Lock();
  read(*line);
  line->Unlock();
}

}  // namespace

std::vector<TrailPoint> ReadActiveTrack() {
  std::vector<TrailPoint> points;
  WithActiveTrack([&](ovnCTrackLine& line) {
    const uint16_t n = line.GetPointCount();
    points.reserve(n);
    for (uint16_t i = 0; i < n; ++i) {
      const ovnTrackPoint_t* p = line.GetPoint(i);
      points.push_back({p->m_fLatitude, p->m_fLongitude, p->m_fAltitude, p->m_nTime});
    }
  });
  return points;
}

int32_t ActiveTrackPointCount() {
  int32_t n = 0;
  WithActiveTrack([&](ovnCTrackLine& line) { n = line.GetPointCount(); });
  return n;
}

bool SaveActiveTrackAsTrail(const char16_t* name) {
  // The points are copied out first, so the track's lock is already released when the store work
  // begins.
  const std::vector<TrailPoint> track = ReadActiveTrack();
  TrailStoreContext context;
  if (context.get() == nullptr) return false;
  return SaveActiveTrackAsTrail(*context.get(), name, track);
}

bool DeleteTrail(const char16_t* name) {
  TrailStoreContext context;
  if (context.get() == nullptr) return false;
  UdsContextPtr& ctx = *context.get();
  try {
    TrackRecord track = FindTrackByName(ctx, name);
    // An unknown name counts as deleted; this returns before any transaction is begun.
    if (track.IsNull()) return true;
    ctx.BeginTransOrThrow();
    try {
      // Its segments and points go with it: left behind they would belong
      // to no trail. Points the storage plug-in keeps cannot be deleted one
      // by one; their segment's delete takes them.
      TrackSegmentRecordSet segments = track.GetSegments();
      // The segments are gathered before any is deleted, so the set is not being stepped through
      // while its rows go.
      std::vector<TrackSegmentRecord> all;
      while (segments.Next()) all.push_back(segments.GetCurrent());
      for (TrackSegmentRecord& s : all) {
        std::vector<TrackPointRecord> points;
        TrackPointRecordSet set = s.GetPoints();
        while (set.Next()) points.push_back(set.GetCurrent());
        for (size_t i = 0; i < points.size(); ++i) {
          // The first point shows whether single points can be deleted: a negative result skips to
          // the segment's delete. Once it has succeeded, a later failure throws and undoes the
          // whole deletion.
          if (i == 0 && points[i].Delete() < 0) break;
          if (i > 0) points[i].DeleteOrThrow();
        }
        s.DeleteOrThrow();
      }
      track.DeleteOrThrow();
      ctx.CommitOrThrow();
    } catch (const ovnCUDSException&) {
      // Reached only after the transaction has begun; a failed lookup or begin goes to the outer
      // catch, which has nothing to abort.
      ctx.Abort();
      return false;
    }
  } catch (const ovnCUDSException&) {
    return false;
  }
  return true;
}

// False also covers a missing store or a failed lookup, so an unverified name counts as taken.
bool IsTrailNameFree(const char16_t* name) {
  TrailStoreContext context;
  if (context.get() == nullptr) return false;
  try {
    return FindTrackByName(*context.get(), name).IsNull();
  } catch (const ovnCUDSException&) {
    return false;
  }
}

bool HasRoomForTrail(int32_t limit) {
  TrailStoreContext context;
  if (context.get() == nullptr) return false;
  TrackRecordSet set;
  OpenTrackSet(*context.get(), set);
  // At least one step is taken, so a limit of 0 or below acts as 1. With limit 3 and two trails
  // stored, the third Next fails and there is room; with three stored, all steps succeed and there
  // is none.
  const int32_t steps = limit > 1 ? limit : 1;
  for (int32_t i = 0; i < steps; ++i)
    if (!set.Next()) return true;
  return false;
}

bool CopyTrailByName(const char16_t* newName, const char16_t* sourceName) {
  TrailStoreContext context;
  return context.get() != nullptr && CopyTrail(*context.get(), newName, sourceName);
}

bool ReverseTrailByName(const char16_t* name) {
  TrailStoreContext context;
  return context.get() != nullptr && ReverseTrail(*context.get(), name);
}

SelectedTrail* GetSelectedTrail(ovnCNamedObjectMap* map) {
  if (map == nullptr)
    if (CScreenController* c = GetScreenController()) map = c->GetObjectMap();
  static auto* fallback = new ovnCNamedObjectMap;
  if (map == nullptr) map = fallback;
  // The cast also gives null for an object of another type under this id; an insert is then tried.
  if (auto* found = dynamic_cast<SelectedTrail*>(map->Find(kSelectedTrailId, nullptr)))
    return found;
  auto* made = new SelectedTrail;
  // Only a result of 1 leaves the object with the map; otherwise it is deleted here and the caller
  // gets null.
  if (map->Insert(made) == 1) return made;
  delete made;
  return nullptr;
}

TrailOptionFlags& TrailFlags() {
  static TrailOptionFlags flags;
  return flags;
}
