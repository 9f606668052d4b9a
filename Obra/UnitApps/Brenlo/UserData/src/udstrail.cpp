// Trails; see udstrail.h.
#include "userdata/udstrail.h"

#include <algorithm>
#include <cmath>

#include "ovnudsapi.h"
#include "udsshared.h"
#include "userdata/udsscreenhook.h"

using uds_detail::CopyField;
using uds_detail::SetOrThrow;
using uds_detail::TextOf;
using uds_detail::TextVariant;

namespace {

// 1 January 1970 in file-time units (100 ns since 1601).
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;
constexpr uint64_t kFileTimePerSecond = 10000000ull;

FILETIME FileTimeOfSeconds(uint32_t seconds) {
  const uint64_t t = kUnixEpochFileTime + uint64_t{seconds} * kFileTimePerSecond;
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

uint64_t FileTimeValue(const FILETIME& t) {
  return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

void ShowNotSaved(const char16_t* name) {
  UdsScreenHook* hook = UdsGetScreenHook();
  if (hook == nullptr) return;
  std::u16string text = u"Trail %s cannot be Saved.";
  text.replace(text.find(u"%s"), 2, name != nullptr ? name : u"");
  UdsScreenMessage message;
  message.text = text;
  hook->ShowMessage(message);
}

// Fields 4, 3, 2 and 6 of a point, the ones a trail's copy carries.
void CopyPointValues(const TrackPointRecord& from, TrackPointRecord& to) {
  CopyField(from.GetField4(), to.GetField4());
  CopyField(from.GetField3(), to.GetField3());
  CopyField(from.GetField2(), to.GetField2());
  CopyField(from.GetField6(), to.GetField6());
}

template <class S>
auto Collect(S set) {
  std::vector<decltype(set.GetCurrent())> out;
  while (set.Next()) out.push_back(set.GetCurrent());
  return out;
}

// Runs the steps in one transaction of the context; a store failure aborts
// it and answers false.
template <class F>
bool InTransaction(UdsContextPtr& context, F steps) {
  try {
    context.BeginTransOrThrow();
  } catch (const ovnCUDSException&) {
    return false;
  }
  try {
    steps();
    context.CommitOrThrow();
    return true;
  } catch (const ovnCUDSException&) {
    context.Abort();
    return false;
  }
}

bool SameNameIgnoringCase(const std::u16string& a, const char16_t* b) {
  return b != nullptr && _wcsicmp(a.c_str(), b) == 0;
}

int32_t MapUnitsOf(double degrees) { return static_cast<int32_t>(std::lround(degrees * 1e5)); }

// A track point's latitude (field 2) and longitude (field 3) in 1e-5 degree.
UdsMapPosition PositionOf(const TrackPointRecord& p) {
  UdsMapPosition at;
  if (!p.GetField2().IsNull()) at.lat = MapUnitsOf(p.GetField2().Get());
  if (!p.GetField3().IsNull()) at.lon = MapUnitsOf(p.GetField3().Get());
  return at;
}

// A point's field as its accessor sees it, read in place (a trail's points
// are read by the thousand; an accessor object per read costs references):
// null without a record, for an ordinal the table lacks, or no value.
const ovnCStdVariant* ValueOf(ovnCUDSRecord* r, uint16_t ordinal) {
  const ovnCStdVariant* v = r ? r->GetField(ordinal) : nullptr;
  return v && (v->wFlags & 0x300) == 0 && !v->IsNull() ? v : nullptr;
}

// A stored double as it stands; another kind converts (or throws) through
// the typed accessor.
template <class Slow>
double DoubleOf(const ovnCStdVariant* v, Slow slow) {
  return v->VariantGetType() == stdvt_double ? v->val.dblVal : slow();
}

// The reservation a stored point count may ask for; more points still fit.
constexpr int32_t kMaxReservedPoints = 1 << 20;

}  // namespace

uint32_t TrailColourFrom565(uint16_t c) {
  return ((c >> 8) & 0xF8u) | ((c & 0x7E0u) << 5) | ((c & 0x1Fu) << 19);
}

TrackRecord FindTrackByName(const UdsContextPtr& context, const char16_t* name) {
  UdsQuery query = UdsIndexQuery(ovnSeekEqual, u"UQ_TrackName", {TextVariant(name)});
  TrackRecordSet set;
  OpenTrackSet(context, set, &query);
  return set.Next() ? set.GetCurrent() : TrackRecord();
}

bool SaveActiveTrackAsTrail(UdsContextPtr& context, const char16_t* name,
                            const std::vector<TrailPoint>& track) {
  bool saved = false;
  if (track.size() >= 2) {
    size_t written = 0;
    saved = InTransaction(context, [&] {
      TrackRecord trail;
      UdsThrowIfFailed(CreateTrackRecord(context, trail));
      SetOrThrow(trail.GetName().Set(name != nullptr ? name : u""));
      TrackSegmentRecord segment;
      UdsThrowIfFailed(CreateTrackSegmentRecord(context, segment));
      segment.GetRef101801().BindOrThrow(trail);
      const size_t first = track.size() > kTrailMaxPoints ? track.size() - kTrailMaxPoints : 0;
      for (size_t i = first; i < track.size(); ++i) {
        const TrailPoint& p = track[i];
        TrackPointRecord point;
        UdsThrowIfFailed(CreateTrackPointRecord(context, point));
        SetOrThrow(point.GetField2().Set(p.latitude));
        SetOrThrow(point.GetField3().Set(p.longitude));
        SetOrThrow(point.GetField4().Set(p.value));
        SetOrThrow(point.GetField6().Set(FileTimeOfSeconds(p.seconds)));
        point.GetRef101901().BindOrThrow(segment);
        point.WriteOrThrow();
        ++written;
      }
      // Nothing written: the trail is not kept.
      if (written == 0) throw ovnCUDSException(UDS_E_INTERNAL);
    });
  }
  if (!saved) ShowNotSaved(name);
  return saved;
}

bool CopyTrail(UdsContextPtr& context, const char16_t* newName, const char16_t* sourceName) {
  TrackRecord source;
  try {
    source = FindTrackByName(context, sourceName);
  } catch (const ovnCUDSException&) {
    return false;
  }
  if (source.IsNull()) return false;
  // One transaction for the whole copy: a failure half way leaves no
  // partial trail under the new name.
  return InTransaction(context, [&] {
    TrackRecord copy;
    UdsThrowIfFailed(CreateTrackRecord(context, copy));
    SetOrThrow(copy.GetName().Set(newName != nullptr ? newName : u""));
    CopyField(source.GetField3(), copy.GetField3());
    CopyField(source.GetField8(), copy.GetField8());
    CopyField(source.GetField9(), copy.GetField9());
    copy.WriteOrThrow();
    for (const TrackSegmentRecord& from : Collect(source.GetSegments())) {
      TrackSegmentRecord segment;
      UdsThrowIfFailed(CreateTrackSegmentRecord(context, segment));
      segment.GetRef101801().BindOrThrow(copy);
      segment.WriteOrThrow();
      for (const TrackPointRecord& old : Collect(from.GetPoints())) {
        TrackPointRecord point;
        UdsThrowIfFailed(CreateTrackPointRecord(context, point));
        point.GetRef101901().BindOrThrow(segment);
        CopyPointValues(old, point);
        point.WriteOrThrow();
      }
    }
  });
}

bool ReverseTrail(UdsContextPtr& context, const char16_t* name) {
  TrackRecord track;
  std::vector<TrackSegmentRecord> segments;
  std::vector<std::vector<TrackPointRecord>> points;
  try {
    track = FindTrackByName(context, name);
    if (track.IsNull()) return false;
    segments = Collect(track.GetSegments());
    for (const TrackSegmentRecord& s : segments) points.push_back(Collect(s.GetPoints()));
  } catch (const ovnCUDSException&) {
    return false;
  }
  return InTransaction(context, [&] {
    for (size_t s = segments.size(); s-- > 0;) {
      TrackSegmentRecord segment;
      UdsThrowIfFailed(CreateTrackSegmentRecord(context, segment));
      segment.GetRef101801().BindOrThrow(track);
      segment.WriteOrThrow();
      for (size_t p = points[s].size(); p-- > 0;) {
        TrackPointRecord point;
        UdsThrowIfFailed(CreateTrackPointRecord(context, point));
        point.GetRef101901().BindOrThrow(segment);
        CopyPointValues(points[s][p], point);
        point.WriteOrThrow();
      }
      // The old points go with their segment: copied above, left behind
      // they would belong to no trail. Points a storage plug-in keeps
      // cannot be deleted one by one; the segment's delete takes them.
      for (size_t p = 0; p < points[s].size(); ++p) {
        if (p == 0 && points[s][p].Delete() < 0) break;
        if (p > 0) points[s][p].DeleteOrThrow();
      }
      segments[s].DeleteOrThrow();
    }
    track.WriteOrThrow();
  });
}

bool SaveTrailDetails(UdsContextPtr& context, const TrailDetailsEdit& edit) {
  TrackRecord track;
  try {
    track = FindTrackByName(context, edit.oldName.c_str());
  } catch (const ovnCUDSException&) {
    return false;
  }
  if (track.IsNull()) return false;
  return InTransaction(context, [&] {
    SetOrThrow(track.GetField3().Set(edit.comment.c_str()));
    SetOrThrow(track.GetName().Set(edit.name.c_str()));
    SetOrThrow(track.GetField8().Set(static_cast<int32_t>(TrailColourFrom565(edit.colour565))));
    UdsIntField flags = track.GetField9();
    const int32_t stored = flags.IsNull() ? 0 : flags.Get();
    SetOrThrow(flags.Set(edit.drawn ? (stored | 1) : (stored & ~1)));
    track.WriteOrThrow();
  });
}

int32_t ShowTrailDetails(const UdsContextPtr& context, const char16_t* name, TrailDetails& out) {
  out = TrailDetails();
  TrackRecordSet tracks;
  OpenTrackSet(context, tracks);
  TrackRecord track;
  while (tracks.Next()) {
    TrackRecord t = tracks.GetCurrent();
    if (SameNameIgnoringCase(TextOf(t.GetName()), name)) {
      track = t;
      break;
    }
  }
  if (track.IsNull()) return UDS_S_NOMOREROWS;
  out.name = TextOf(track.GetName());
  out.comment = TextOf(track.GetField3());
  if (!track.GetField8().IsNull()) out.colour = static_cast<uint32_t>(track.GetField8().Get());
  out.drawn = !track.GetField9().IsNull() && (track.GetField9().Get() & 1) != 0;

  TrackSegmentRecordSet segments = track.GetSegments();
  if (!segments.Next()) return 0;
  const TrackSegmentRecord first = segments.GetCurrent();
  const TrackPointCountRecord count = first.GetRef101805().GetTarget();
  if (!count.IsNull() && !count.GetCount().IsNull()) {
    out.pointCount = count.GetCount().Get();
    out.hasPointCount = true;
  }
  if (out.hasPointCount && out.pointCount > 0)
    out.points.reserve(static_cast<size_t>(std::min(out.pointCount, kMaxReservedPoints)));
  uint64_t start = 0;
  TrackPointRecordSet points = first.GetPoints();
  while (points.Next()) {
    TrackPointRecord p = points.GetCurrent();
    ovnCUDSRecord* r = p.GetRecord();
    TrailProfilePoint shown;
    if (const ovnCStdVariant* v = ValueOf(r, 2))
      shown.position.lat = MapUnitsOf(DoubleOf(v, [&] { return p.GetField2().Get(); }));
    if (const ovnCStdVariant* v = ValueOf(r, 3))
      shown.position.lon = MapUnitsOf(DoubleOf(v, [&] { return p.GetField3().Get(); }));
    if (const ovnCStdVariant* v = ValueOf(r, 4))
      shown.value = DoubleOf(v, [&] { return p.GetField4().Get(); });
    if (const ovnCStdVariant* v = ValueOf(r, 6)) {
      const uint64_t t = v->VariantGetType() == stdvt_time
                             ? (uint64_t{v->GetTimeHigh()} << 32) | v->GetTimeLow()
                             : FileTimeValue(p.GetField6().Get());
      if (out.points.empty()) out.firstTime = start = t;
      shown.secondsFromStart =
          (static_cast<int64_t>(t - start)) / static_cast<int64_t>(kFileTimePerSecond);
    }
    out.points.push_back(shown);
  }
  const TrackLengthRecord length = first.GetRef101807().GetTarget();
  if (!length.IsNull() && !length.GetLength().IsNull()) {
    out.hasLength = true;
    out.lengthMetres = length.GetLength().Get();
  }
  return 0;
}

size_t LoadDrawnTrails(const UdsContextPtr& context, std::vector<DrawnTrail>& out) {
  out.clear();
  TrackRecordSet tracks;
  OpenTrackSet(context, tracks);
  while (tracks.Next()) {
    TrackRecord track = tracks.GetCurrent();
    UdsIntField flags = track.GetField9();
    if (flags.IsNull() || (flags.Get() & 1) == 0) continue;
    if (out.size() == kMaxDrawnTrails) break;
    DrawnTrail drawn;
    drawn.name = TextOf(track.GetName());
    if (!track.GetField8().IsNull()) drawn.colour = static_cast<uint32_t>(track.GetField8().Get());
    for (const TrackSegmentRecord& segment : Collect(track.GetSegments())) {
      TrackPointRecordSet points = segment.GetPoints();
      while (points.Next()) {
        drawn.points.push_back(PositionOf(points.GetCurrent()));
      }
    }
    out.push_back(std::move(drawn));
  }
  return out.size();
}
