// Geocaches as the screens store, find, list, read and delete them; see
// udsgeocache.h.
#include "userdata/udsgeocache.h"

#include <cstdio>

#include "udsshared.h"

using uds_detail::SetOrThrow;
using uds_detail::TextOf;
using uds_detail::TextVariant;

namespace {

std::u16string Numbered(const char* prefix, int32_t number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%04d", prefix, static_cast<int>(number));
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

GeocacheRecordSet FindGeocachesByCacheId(const UdsContextPtr& context, ovnSeekType seek,
                                         const ovnCStdVariant& key) {
  UdsQuery query = UdsIndexQuery(seek, u"IX_CacheID", {key});
  GeocacheRecordSet set;
  OpenGeocacheSet(context, set, &query);
  return set;
}

GeocacheRecord FindGeocacheByCacheId(const UdsContextPtr& context, const char16_t* cacheId) {
  GeocacheRecordSet set = FindGeocachesByCacheId(context, ovnSeekEqual, TextVariant(cacheId));
  return set.Next() ? set.GetCurrent() : GeocacheRecord();
}

void ThrowIfCacheIdTaken(const UdsContextPtr& context, const char16_t* cacheId, int32_t self) {
  GeocacheRecordSet set =
      FindGeocachesByCacheId(context, ovnSeekEqual, TextVariant(cacheId ? cacheId : u""));
  while (set.Next())
    if (set.GetCurrent().GetOID() != self) throw ovnCUDSException(UDS_E_DUPLICATEKEY);
}

void StoreNewGeocache(GeocacheDetails& details, const UdsContextPtr& context, GeocacheRecord& out) {
  std::u16string waypointName = details.cacheId;
  if (details.cacheId.empty()) {
    details.cacheId = Numbered("GC", details.number);
    waypointName = Numbered("WPGC", details.number);
  }
  ThrowIfCacheIdTaken(context, details.cacheId.c_str());
  GeocacheRecord geocache;
  UdsThrowIfFailed(CreateGeocacheRecord(context, geocache));
  WaypointRecord waypoint;
  StoreNewWaypoint(details.waypoint, context, waypointName.c_str(), details.position,
                   waypointName.c_str(), waypoint);

  SetOrThrow(geocache.GetField11().Set(details.longText.c_str()));
  SetOrThrow(geocache.GetField10().Set(details.shortText.c_str()));
  SetOrThrow(geocache.GetField1().Set(details.cacheId.c_str()));
  SetOrThrow(geocache.GetField2().Set(details.name.c_str()));
  SetOrThrow(geocache.GetField7().Set(details.difficulty));
  SetOrThrow(geocache.GetField8().Set(details.terrain));
  SetOrThrow(geocache.GetField12().Set(details.hint.c_str()));
  SetOrThrow(geocache.GetField9().Set(details.hider.c_str()));
  SetOrThrow(geocache.GetField5().Set(details.typeName.c_str()));
  geocache.GetRef101402().BindOrThrow(waypoint);
  geocache.WriteOrThrow();
  details.oid = geocache.GetOID();
  out = geocache;
}

void ReadGeocacheDetails(const GeocacheRecord& geocache, GeocacheDetails& out) {
  out = GeocacheDetails();
  out.oid = geocache.GetOID();
  WaypointRecord waypoint = geocache.GetRef101402().GetTarget();
  if (!waypoint.IsNull()) ReadWaypointDetails(waypoint, out.waypoint);
  UdsInt64Field difficulty = geocache.GetField7();
  out.hasDifficulty = !difficulty.IsNull();
  if (out.hasDifficulty) out.difficulty = difficulty.Get();
  UdsInt64Field terrain = geocache.GetField8();
  out.hasTerrain = !terrain.IsNull();
  if (out.hasTerrain) out.terrain = terrain.Get();
  out.longText = TextOf(geocache.GetField11());
  out.shortText = TextOf(geocache.GetField10());
  out.hint = TextOf(geocache.GetField12());
  out.hider = TextOf(geocache.GetField9());
  out.cacheId = TextOf(geocache.GetField1());
  out.name = TextOf(geocache.GetField2());
  out.typeName = TextOf(geocache.GetField5());
}

std::vector<std::pair<std::u16string, GeocacheRecord>> ListGeocaches(const UdsContextPtr& context) {
  std::vector<std::pair<std::u16string, GeocacheRecord>> out;
  GeocacheRecordSet set;
  OpenGeocacheSet(context, set);
  while (set.Next()) {
    GeocacheRecord geocache = set.GetCurrent();
    out.emplace_back(TextOf(geocache.GetField1()), geocache);
  }
  return out;
}

bool DeleteGeocache(const UdsContextPtr& context, const char16_t* cacheId) {
  GeocacheRecord geocache = FindGeocacheByCacheId(context, cacheId);
  if (geocache.IsNull()) return false;
  WaypointRecord waypoint = geocache.GetRef101402().GetTarget();
  geocache.DeleteOrThrow();
  DeleteWaypoint(waypoint, false);
  return true;
}

int32_t GeocacheListFilter::Filter(ovnCUDSRecord* record) {
  const GeocacheRecord geocache(record);
  if (m_mode == ById) return geocache.GetOID() == m_oid ? 0 : UDS_S_REJECT;
  if (m_mode != ByName) return UDS_S_REJECT;
  UdsStringField name = geocache.GetField2();
  if (name.IsNull()) return UDS_S_REJECT;
  return uds_detail::UpperStartsWith(TextOf(name), m_text) ? 0 : UDS_S_REJECT;
}

int32_t GeocacheNameFilter::Filter(ovnCUDSRecord* record) {
  const GeocacheRecord geocache(record);
  UdsStringField name = geocache.GetField2();
  return !name.IsNull() && TextOf(name) == m_name ? 0 : UDS_S_REJECT;
}
