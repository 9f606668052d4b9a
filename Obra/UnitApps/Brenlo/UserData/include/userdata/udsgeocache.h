// Geocaches as the geocache screens store, find, list, read and delete
// them: a table-1014 record with its texts and ratings, placed on the map
// by the waypoint it links to (101402).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "userdata/udsfunctions.h"

// What the geocache screens edit. Ratings run from 1 to 5 in steps of 0.5.
struct GeocacheDetails {
  WaypointDetails waypoint;    // comment, time, alert, elevation; read: position
  UdsMapPosition position;     // store only
  int32_t oid = 0;             // set by the store, read
  std::u16string cacheId;      // field 1; empty: "GC" and the number
  int32_t number = 0;          // the screen's number for a generated identifier
  std::u16string name;         // field 2
  std::u16string typeName;     // field 5, from the geocache type table
  double difficulty = 0;       // field 7
  double terrain = 0;          // field 8
  std::u16string hider;        // field 9
  std::u16string shortText;    // field 10
  std::u16string longText;     // field 11, a blob
  std::u16string hint;         // field 12
  bool hasDifficulty = false;  // read: field 7 held a value
  bool hasTerrain = false;     // read: field 8 held a value
};

// Geocaches whose "IX_CacheID" key is the identifier (one key).
GeocacheRecordSet FindGeocachesByCacheId(const UdsContextPtr& context, ovnSeekType seek,
                                         const ovnCStdVariant& key);
// The first geocache with that identifier, or an empty one.
GeocacheRecord FindGeocacheByCacheId(const UdsContextPtr& context, const char16_t* cacheId);

// Throws -65583 when a geocache other than `self` (an object id, 0 for a
// new one) holds the identifier. Stores made before the identifier's index
// was unique may keep twins; they open as they are, but no new one is made.
void ThrowIfCacheIdTaken(const UdsContextPtr& context, const char16_t* cacheId, int32_t self = 0);

// The geocache with its waypoint (named by the identifier, or "WPGC" and
// the number when the identifier is generated), linked and written; the
// caller that began a transaction commits it. The new object id goes into
// details.oid (and the generated identifier into details.cacheId). Throws
// -65583, storing nothing, when the identifier is taken.
void StoreNewGeocache(GeocacheDetails& details, const UdsContextPtr& context, GeocacheRecord& out);
// Waypoint details and every field that holds a value; the rest empty.
void ReadGeocacheDetails(const GeocacheRecord& geocache, GeocacheDetails& out);
// Every geocache with its identifier.
std::vector<std::pair<std::u16string, GeocacheRecord>> ListGeocaches(const UdsContextPtr& context);
// Deletes the geocache of that identifier, then its waypoint; false when
// there is none.
bool DeleteGeocache(const UdsContextPtr& context, const char16_t* cacheId);

// The geocache list's record filter.
class GeocacheListFilter : public UdsRecordFilterSource {
 public:
  enum Mode : int32_t { ById = 1, ByName = 2 };
  GeocacheListFilter(Mode mode, int32_t oid, std::u16string text)
      : m_mode(mode), m_oid(oid), m_text(std::move(text)) {}
  // By id: the geocache of that object id. By name: field 2, upper-cased,
  // begins with the text (which the screen upper-cases); a geocache
  // without field 2 and any other mode reject.
  int32_t Filter(ovnCUDSRecord* record) override;

 private:
  Mode m_mode;
  int32_t m_oid;
  std::u16string m_text;
};

// Accepts the geocaches whose field 2 equals the name.
class GeocacheNameFilter : public UdsRecordFilterSource {
 public:
  explicit GeocacheNameFilter(std::u16string name) : m_name(std::move(name)) {}
  int32_t Filter(ovnCUDSRecord* record) override;

 private:
  std::u16string m_name;
};
