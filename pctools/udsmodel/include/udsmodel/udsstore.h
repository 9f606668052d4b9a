// The PC user-data model's collections, queries, typed classes and store
// handle: a PC program opens a user store (a local folder or the device's
// over the link) and reads and writes its objects as typed objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ovnextractor.h"
#include "ovnstream.h"
#include "ovnudsstore.h"
#include "udsmodel/udsobject.h"

class ovnCRemoteAPI;
class ovnCUdsListCursor;

// --- queries and filters ---

// Source of the record filter a collection's rowset runs.
class ovnBCFilter {
 public:
  virtual ~ovnBCFilter() = default;
  // The query with one reference for the caller.
  virtual void GetFilter(ovnCUDSQuery** out) = 0;
};

// The store's query with an optional delegate record test.
class ovnCUdsQueryWrapper : public ovnCUDSQuery {
 public:
  int32_t Filter(ovnCUDSRecord* record) override;
  int32_t InitializeFilter(ovnCUDSContext* context, int32_t tableId) override;
  void SetDelegate(ovnCUDSRecordFilter* filter) { m_pDelegate = filter; }

 private:
  ovnCUDSObjectPtr<ovnCUDSRecordFilter> m_pDelegate;
};

class ovnCUdsIndexPivot {
 public:
  // Keys in order up to the first null one.
  ovnCUdsIndexPivot(ovnSeekType seek, const char16_t* indexName,
                    std::initializer_list<const ovnCStdVariant*> keys = {});
  ovnCUDSQueryPivot* GetPivot() const { return m_pPivot.get(); }

 private:
  ovnCUDSObjectPtr<ovnCUDSQueryPivot> m_pPivot;
};

class ovnCUdsQuery : public ovnBCFilter {
 public:
  ovnCUdsQuery();
  void GetFilter(ovnCUDSQuery** out) override;
  void SetFilterSource(ovnBCFilter* source);
  void SetPivot(const ovnCUdsIndexPivot& pivot);

 private:
  ovnCUDSObjectPtr<ovnCUdsQueryWrapper> m_pWrapper;
};

template <class T>
class ovnCFilter;

// Hands each candidate record to its typed filter.
template <class T>
class ovnCFilterWrapper : public ovnCUDSQuery {
 public:
  explicit ovnCFilterWrapper(ovnCFilter<T>* owner) : m_pOwner(owner) {}
  int32_t Filter(ovnCUDSRecord* record) override {
    T object(record);
    return m_pOwner->FilterObject(object);
  }

 private:
  ovnCFilter<T>* m_pOwner;
};

// A filter over typed objects: 0 keeps the object, 100020 skips it.
template <class T>
class ovnCFilter : public ovnBCFilter {
 public:
  ovnCFilter() : m_pWrapper(new ovnCFilterWrapper<T>(this)) {}
  void GetFilter(ovnCUDSQuery** out) override {
    *out = m_pWrapper.get();
    if (*out) (*out)->_AddRef();
  }
  virtual int32_t FilterObject(T& object) = 0;

 private:
  ovnCUDSObjectPtr<ovnCFilterWrapper<T>> m_pWrapper;
};

// --- streams and extractors ---

class ovnCUdsStreamPtr {
 public:
  int32_t Write(const void* buffer, uint32_t size, uint32_t* written);
  int32_t Read(void* buffer, uint32_t capacity, uint32_t* read);
  int32_t WriteOrThrow(const void* buffer, uint32_t size, uint32_t* written) {
    return UdsCheck(Write(buffer, size, written));
  }
  int32_t ReadOrThrow(void* buffer, uint32_t capacity, uint32_t* read) {
    return UdsCheck(Read(buffer, capacity, read));
  }
  ovnCUDSObjectPtr<ovnCUDSDBStream> m_pStream;
};

struct ovnCUdsExtractorParams {
  int32_t format = 1;
  // -1 (no record mask), then 0 / -1 (object id included or not), then the
  // field ordinals.
  uint32_t props[66] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  int32_t count = 0;
  void IncludeOid(bool on) { props[1] = on ? 0 : 0xFFFFFFFFu; }
  bool AddOrdinal(uint32_t ordinal) {
    if (count >= 64) return false;
    props[2 + count++] = ordinal;
    return true;
  }
};

class ovnCUdsExtractorPtr {
 public:
  int32_t Fetch(void* buffer, uint32_t size, uint32_t* records);
  // True once the extractor reports that nothing more is to read.
  bool FetchOrThrow(void* buffer, uint32_t size, uint32_t* records);
  ovnCUDSObjectPtr<ovnCUDSExtractor> m_pExtractor;
};

// --- collections ---

// Every record of a table, or the records bound to an owner through one
// relation; copies share one cursor.
class ovnBCUdsCollectionRW {
 public:
  ovnBCUdsCollectionRW();
  virtual ~ovnBCUdsCollectionRW() = default;
  ovnBCUdsCollectionRW(const ovnBCUdsCollectionRW& other) = default;
  ovnBCUdsCollectionRW& operator=(const ovnBCUdsCollectionRW& other) = default;

  void SetTable(ovnCUDSContext* context, int32_t tableId, ovnBCFilter* query);
  void SetBound(ovnCUDSRecord* owner, int32_t relation, ovnBCFilter* query);
  void Clear();

  virtual int32_t GetRowset(ovnCUDSRowset** out);
  int32_t Open();
  // 0 on a row, 100002 at the end, negative on failure.
  int32_t MoveNext();
  bool MoveNextOrThrow();
  void Reset();
  bool IsAtStart() const { return m_state->atStart; }
  // The store the rows come from: the table's context, else the owner's.
  ovnCUDSContext* GetContext() const {
    if (m_state->context) return m_state->context.get();
    return m_state->owner ? m_state->owner->PeekContext() : nullptr;
  }

  // Flag 0x4 opens the collection and streams the owner's object; without
  // it the field is looked up by name in the collection's table.
  int32_t OpenStream(const char16_t* field, uint32_t flags, ovnCUdsStreamPtr& out);
  void OpenStreamOrThrow(const char16_t* field, uint32_t flags, ovnCUdsStreamPtr& out);

 protected:
  int32_t CurrentRecord(ovnCUDSRecord** out);
  // As CurrentRecord, the record lent: the collection holds it until its
  // next move.
  int32_t PeekCurrentRecord(ovnCUDSRecord** out);
  // As CurrentRecord, but a record the collection does not hold yet comes
  // straight from the rowset with the caller's reference, and the
  // collection keeps none: the rowset hands out the same record for its
  // row until it moves.
  int32_t TakeCurrentRecord(ovnCUDSRecord** out);

 private:
  struct State {
    ovnCUDSObjectPtr<ovnCUDSContext> context;
    ovnCUDSRecordPtr owner;
    int32_t relation = 0;
    bool atStart = false;
    ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
    ovnCUDSObjectPtr<ovnCUDSQuery> query;
    int32_t tableId = 0;
    ovnCUDSRecordPtr current;
    int32_t lastMove = 0;  // the rowset's answer to the last move
  };
  std::shared_ptr<State> m_state;
};

template <class T>
class ovnCUdsCollectionRW : public ovnBCUdsCollectionRW {
 public:
  int32_t GetCurrent(T& out) {
    ovnCUDSRecord* record = nullptr;
    const int32_t status = TakeCurrentRecord(&record);
    if (status < 0) return status;
    // The typed object takes the reference over: a listing's row costs
    // one reference, as a bare rowset walk's does.
    out.AdoptRecord(record);
    return status;
  }
  T GetCurrentOrThrow() {
    T out;
    const int32_t status = GetCurrent(out);
    UdsCheck(status == UDS_S_NOMOREROWS ? UDS_E_NOTANOBJECT : status);
    return out;
  }
};

// --- typed classes ---

// Field accessors by ordinal; the named accessors below use them.
#define UDS_TYPED_CLASS(Name, Table)                                       \
  class Name final : public ovnBCUdsObject<Name> {                         \
   public:                                                                 \
    static constexpr int32_t kTable = Table;                               \
    Name() = default;                                                      \
    explicit Name(ovnCUDSRecord* record) : ovnBCUdsObject<Name>(record) {} \
    UDS_FIELD_HELPERS

#define UDS_FIELD_HELPERS                                                              \
  ovnCUdsFieldRW<ovnstring_t> Str(uint16_t o) const { return {m_pRecord, o}; }         \
  ovnCUdsFieldRW<int32_t> Long(uint16_t o) const { return {m_pRecord, o}; }            \
  ovnCUdsFieldRW<double> Real(uint16_t o) const { return {m_pRecord, o}; }             \
  ovnCUdsFieldRW<bool> Flag(uint16_t o) const { return {m_pRecord, o}; }               \
  ovnCUdsFieldRW<FILETIME> Time(uint16_t o) const { return {m_pRecord, o}; }           \
  ovnCUdsFieldRW<CEGUID> Guid(uint16_t o) const { return {m_pRecord, o}; }             \
  ovnCUdsTextRW LongText(uint16_t o) const { return {m_pRecord, o}; }                  \
  template <class R>                                                                   \
  ovnCUdsRefRW<R> Ref(int32_t relation, uint32_t directions = 0) const {               \
    return {m_pRecord, relation, directions};                                          \
  }                                                                                    \
  template <class E>                                                                   \
  ovnCUdsCollectionRW<E> Bound(int32_t relation, ovnBCFilter* query = nullptr) const { \
    ovnCUdsCollectionRW<E> c;                                                          \
    c.SetBound(m_pRecord, relation, query);                                            \
    return c;                                                                          \
  }

UDS_TYPED_CLASS(ovnCUdsTag, 1001)
ovnCUdsFieldRW<ovnstring_t> Name() const { return Str(1); }
}
;

class ovnCUdsGeoPoint;
UDS_TYPED_CLASS(ovnCUdsGpsFix, 1002)
ovnCUdsFieldRW<ovnGpsFix_t> FixType() const { return {m_pRecord, 2}; }
ovnCUdsRefRW<ovnCUdsGeoPoint> GeoPoint() const;
}
;

UDS_TYPED_CLASS(ovnCUdsGeoPoint, 1003)
ovnCUdsFieldRW<double> Latitude() const { return Real(1); }
ovnCUdsFieldRW<double> Longitude() const { return Real(2); }
ovnCUdsRefRW<ovnCUdsGpsFix> GpsFix() const { return Ref<ovnCUdsGpsFix>(100201); }
// Both values range-checked; throws -65537 past the bounds.
void SetPositionOrThrow(double latitude, double longitude);
}
;
inline ovnCUdsRefRW<ovnCUdsGeoPoint> ovnCUdsGpsFix::GeoPoint() const {
  return Ref<ovnCUdsGeoPoint>(100201);
}

class ovnCUdsGeoCache;
UDS_TYPED_CLASS(ovnCUdsWayPoint, 1005)
ovnCUdsFieldRW<ovnstring_t> Name() const { return Str(4); }
ovnCUdsFieldRW<ovnstring_t> Comment() const { return Str(5); }
ovnCUdsFieldRW<ovnstring_t> Symbol() const { return Str(9); }
ovnCUdsFieldRW<FILETIME> Created() const { return Time(12); }
ovnCUdsRefRW<ovnCUdsTag> Tag() const { return Ref<ovnCUdsTag>(100501); }
ovnCUdsRefRW<ovnCUdsGeoPoint> Position() const { return Ref<ovnCUdsGeoPoint>(100502); }
ovnCUdsCollectionRW<ovnCUdsGeoCache> GeoCaches(ovnBCFilter* query = nullptr) const;
}
;

class ovnCUdsAddress;
class ovnCUdsCategory;
UDS_TYPED_CLASS(ovnCUdsPOI, 1006)
ovnCUdsFieldRW<ovnstring_t> Name() const { return Str(5); }
ovnCUdsRefRW<ovnCUdsTag> Tag() const { return Ref<ovnCUdsTag>(100601); }
ovnCUdsRefRW<ovnCUdsGeoPoint> Position() const { return Ref<ovnCUdsGeoPoint>(100602); }
ovnCUdsRefRW<ovnCUdsAddress> Address() const;
ovnCUdsRefRW<ovnCUdsCategory> Category1() const;
ovnCUdsRefRW<ovnCUdsCategory> Category2() const;
}
;

UDS_TYPED_CLASS(ovnCUdsAddress, 1007)
ovnCUdsRefRW<ovnCUdsGeoPoint> Position() const { return Ref<ovnCUdsGeoPoint>(100701); }
}
;

class ovnCUdsIcons;
class ovnCUdsAlerts;
UDS_TYPED_CLASS(ovnCUdsCategory, 1008)
ovnCUdsFieldRW<ovnstring_t> Name() const { return Str(1); }
ovnCUdsFieldRW<ovnstring_t> Description() const { return Str(2); }
ovnCUdsFieldRW<bool> Visible() const { return Flag(3); }
ovnCUdsFieldRW<ovnCategoryType_t> Kind() const { return {m_pRecord, 6}; }
ovnCUdsRefRW<ovnCUdsCategory> Parent() const { return Ref<ovnCUdsCategory>(100801, ovnbrfOwner); }
// The first category whose parent this one is.
ovnCUdsRefRW<ovnCUdsCategory> Child() const { return Ref<ovnCUdsCategory>(100801, ovnbrfChildren); }
ovnCUdsRefRW<ovnCUdsAddress> Address() const { return Ref<ovnCUdsAddress>(100802); }
ovnCUdsRefRW<ovnCUdsIcons> Icons() const;
ovnCUdsCollectionRW<ovnCUdsAlerts> Alerts(ovnBCFilter* query = nullptr) const;
}
;

UDS_TYPED_CLASS(ovnCUdsIcons, 1009)
ovnCUdsFieldRW<ovnstring_t> Name() const { return Str(1); }
}
;

UDS_TYPED_CLASS(ovnCUdsAlerts, 1010)
ovnCUdsRefRW<ovnCUdsCategory> Category() const { return Ref<ovnCUdsCategory>(101001); }
}
;

UDS_TYPED_CLASS(ovnCUdsGeoCacheOwner, 1011)
ovnCUdsFieldRW<int32_t> OwnerID() const { return Long(1); }
ovnCUdsFieldRW<ovnstring_t> Name() const { return Str(2); }
}
;

UDS_TYPED_CLASS(ovnCUdsGeoCacheLog, 1012)
ovnCUdsFieldRW<FILETIME> Logged() const { return Time(3); }
ovnCUdsFieldRW<ovnstring_t> Finder() const { return Str(4); }
ovnCUdsRefRW<ovnCUdsGeoCache> GeoCache() const;
ovnCUdsRefRW<ovnCUdsGeoPoint> Position() const { return Ref<ovnCUdsGeoPoint>(101202); }
}
;

UDS_TYPED_CLASS(ovnCUdsGeoCache, 1014)
ovnCUdsFieldRW<ovnstring_t> CacheID() const { return Str(1); }
ovnCUdsFieldRW<ovnstring_t> Name() const { return Str(2); }
ovnCUdsTextRW Description() const { return LongText(11); }
ovnCUdsRefRW<ovnCUdsTag> Tag() const { return Ref<ovnCUdsTag>(101401); }
ovnCUdsRefRW<ovnCUdsWayPoint> WayPoint() const { return Ref<ovnCUdsWayPoint>(101402); }
ovnCUdsRefRW<ovnCUdsGeoCacheOwner> Owner() const { return Ref<ovnCUdsGeoCacheOwner>(101403); }
ovnCUdsRefRW<ovnCUdsAddress> Address() const { return Ref<ovnCUdsAddress>(101404); }
ovnCUdsCollectionRW<ovnCUdsGeoCacheLog> Logs(ovnBCFilter* query = nullptr) const {
  return Bound<ovnCUdsGeoCacheLog>(101201, query);
}
}
;
inline ovnCUdsRefRW<ovnCUdsGeoCache> ovnCUdsGeoCacheLog::GeoCache() const {
  return Ref<ovnCUdsGeoCache>(101201);
}
inline ovnCUdsCollectionRW<ovnCUdsGeoCache> ovnCUdsWayPoint::GeoCaches(ovnBCFilter* query) const {
  return Bound<ovnCUdsGeoCache>(101402, query);
}
inline ovnCUdsRefRW<ovnCUdsAddress> ovnCUdsPOI::Address() const {
  return Ref<ovnCUdsAddress>(100603);
}
inline ovnCUdsRefRW<ovnCUdsCategory> ovnCUdsPOI::Category1() const {
  return Ref<ovnCUdsCategory>(100604);
}
inline ovnCUdsRefRW<ovnCUdsCategory> ovnCUdsPOI::Category2() const {
  return Ref<ovnCUdsCategory>(100605);
}
inline ovnCUdsRefRW<ovnCUdsIcons> ovnCUdsCategory::Icons() const {
  return Ref<ovnCUdsIcons>(100803);
}
inline ovnCUdsCollectionRW<ovnCUdsAlerts> ovnCUdsCategory::Alerts(ovnBCFilter* query) const {
  return Bound<ovnCUdsAlerts>(101001, query);
}

class ovnCUdsRouteSegment;
UDS_TYPED_CLASS(ovnCUdsRoute, 1015)
ovnCUdsFieldRW<ovnstring_t> Name() const { return Str(2); }
ovnCUdsRefRW<ovnCUdsTag> Tag() const { return Ref<ovnCUdsTag>(101501); }
ovnCUdsCollectionRW<ovnCUdsRouteSegment> Segments(ovnBCFilter* query = nullptr) const;
}
;

class ovnCUdsViaPoint;
UDS_TYPED_CLASS(ovnCUdsRouteSegment, 1016)
ovnCUdsRefRW<ovnCUdsRoute> Route() const { return Ref<ovnCUdsRoute>(101601); }
ovnCUdsRefRW<ovnCUdsViaPoint> First() const;
ovnCUdsRefRW<ovnCUdsViaPoint> Last() const;
ovnCUdsCollectionRW<ovnCUdsViaPoint> ViaPoints(ovnBCFilter* query = nullptr) const;
// The via points in their order.
ovnCUdsListCursor GetListCursor() const;
}
;
inline ovnCUdsCollectionRW<ovnCUdsRouteSegment> ovnCUdsRoute::Segments(ovnBCFilter* query) const {
  return Bound<ovnCUdsRouteSegment>(101601, query);
}

class ovnCUdsTrackSegment;
UDS_TYPED_CLASS(ovnCUdsTrack, 1017)
ovnCUdsFieldRW<ovnstring_t> Name() const { return Str(2); }
ovnCUdsRefRW<ovnCUdsTag> Tag() const { return Ref<ovnCUdsTag>(101701); }
ovnCUdsCollectionRW<ovnCUdsTrackSegment> Segments(ovnBCFilter* query = nullptr) const;
}
;

// Track points have a collection and no object class of their own.
UDS_TYPED_CLASS(ovnCUdsTrackPoint, 1019)
}
;

UDS_TYPED_CLASS(ovnCUdsTrackSegment, 1018)
ovnCUdsRefRW<ovnCUdsTrack> Track() const { return Ref<ovnCUdsTrack>(101801); }
ovnCUdsCollectionRW<ovnCUdsTrackPoint> Points(ovnBCFilter* query = nullptr) const {
  return Bound<ovnCUdsTrackPoint>(101901, query);
}
}
;
inline ovnCUdsCollectionRW<ovnCUdsTrackSegment> ovnCUdsTrack::Segments(ovnBCFilter* query) const {
  return Bound<ovnCUdsTrackSegment>(101801, query);
}

class ovnCUdsRoot;
UDS_TYPED_CLASS(ovnCUdsViaPoint, 1020)
ovnCUdsFieldRW<ovnViaPointType_t> Kind() const { return {m_pRecord, 7}; }
ovnCUdsRefRW<ovnCUdsGeoPoint> Position() const { return Ref<ovnCUdsGeoPoint>(102004); }
// The object-list entry of the waypoint or geocache it stands for.
ovnCUdsRefRW<ovnCUdsRoot> Entry() const;
ovnCUdsRefRW<ovnCUdsViaPoint> Previous() const { return Ref<ovnCUdsViaPoint>(102002, ovnbrfOwner); }
ovnCUdsRefRW<ovnCUdsViaPoint> Next() const { return Ref<ovnCUdsViaPoint>(102002, ovnbrfChildren); }
ovnCUdsRefRW<ovnCUdsRouteSegment> Segment() const { return Ref<ovnCUdsRouteSegment>(102003); }
}
;
inline ovnCUdsRefRW<ovnCUdsViaPoint> ovnCUdsRouteSegment::First() const {
  return Ref<ovnCUdsViaPoint>(101602);
}
inline ovnCUdsRefRW<ovnCUdsViaPoint> ovnCUdsRouteSegment::Last() const {
  return Ref<ovnCUdsViaPoint>(101603);
}
inline ovnCUdsCollectionRW<ovnCUdsViaPoint> ovnCUdsRouteSegment::ViaPoints(
    ovnBCFilter* query) const {
  return Bound<ovnCUdsViaPoint>(102003, query);
}

UDS_TYPED_CLASS(ovnCUdsContact, 1024)
ovnCUdsFieldRW<CEGUID> UID() const { return Guid(1); }
ovnCUdsRefRW<ovnCUdsAddress> Address(int32_t n) const { return Ref<ovnCUdsAddress>(102400 + n); }
}
;

class ovnCUdsTrack;
UDS_TYPED_CLASS(ovnCUdsMultiMedia, 1025)
ovnCUdsFieldRW<ovnstring_t> MimeType() const { return Str(2); }
ovnCUdsFieldRW<ovnstring_t> Path() const { return Str(3); }
ovnCUdsRefRW<ovnCUdsWayPoint> WayPoint() const { return Ref<ovnCUdsWayPoint>(102501); }
ovnCUdsRefRW<ovnCUdsPOI> POI() const { return Ref<ovnCUdsPOI>(102502); }
ovnCUdsRefRW<ovnCUdsRoute> Route() const { return Ref<ovnCUdsRoute>(102503); }
ovnCUdsRefRW<ovnCUdsTrack> Track() const { return Ref<ovnCUdsTrack>(102504); }
ovnCUdsRefRW<ovnCUdsGeoCache> GeoCache() const { return Ref<ovnCUdsGeoCache>(102505); }
}
;

// An object-list entry: field 1 is the listed object's table id.
UDS_TYPED_CLASS(ovnCUdsRoot, kUdsRootTable)
// 0 for a null entry or a missing value.
int32_t GetObjectType() const;
ovnCUdsRefRW<ovnCUdsWayPoint> GetWayPoint() const {
  return Ref<ovnCUdsWayPoint>(kUdsListRelationBase + 1005);
}
ovnCUdsRefRW<ovnCUdsGeoCache> GetGeoCache() const {
  return Ref<ovnCUdsGeoCache>(kUdsListRelationBase + 1014);
}
ovnCUdsRefRW<ovnCUdsRoute> GetRoute() const {
  return Ref<ovnCUdsRoute>(kUdsListRelationBase + 1015);
}
ovnCUdsRefRW<ovnCUdsTrack> GetTrack() const {
  return Ref<ovnCUdsTrack>(kUdsListRelationBase + 1017);
}
}
;
inline ovnCUdsRefRW<ovnCUdsRoot> ovnCUdsViaPoint::Entry() const { return Ref<ovnCUdsRoot>(102006); }

#undef UDS_TYPED_CLASS

// --- catalogue as data ---

enum class UdsKind { String, Text, Long, Real, Flag, Time, Guid, FixType, ViaType, CategoryType };
struct UdsFieldInfo {
  int32_t table;
  uint16_t ordinal;
  UdsKind kind;
};
// Every field the model reads or writes, by table and ordinal.
const std::vector<UdsFieldInfo>& UdsCatalogFields();
// The object-store property type a kind is stored as.
uint16_t UdsStoredPropType(UdsKind kind);

// --- store handle ---

class ovnCUdsStore {
 public:
  ovnCUdsStore() = default;
  ovnCUdsStore(const ovnCUdsStore& other) = default;
  ovnCUdsStore& operator=(const ovnCUdsStore& other) = default;

  // A local store: layout and volume in `folder`. Throws the open status.
  void OpenLocal(const char16_t* folder, const char16_t* database, const char16_t* layout,
                 int32_t first, int32_t second, const char16_t* extra, bool connect,
                 const char16_t* connection1, const char16_t* connection2);
  // The device's store, its names asked of the device; throws -65537 when
  // they cannot be read.
  void OpenDevice(ovnCRemoteAPI* api, int32_t first, int32_t second, const char16_t* extra);
  void Close();
  bool IsOpened() const { return m_pStore && m_pStore->IsOpened(); }
  // Opened on the device over the link.
  bool IsDevice() const { return m_bDevice; }
  int32_t Flush();
  int32_t FlushOrThrow() { return UdsCheck(Flush()); }
  ovnCUDSContext* GetContext() const { return m_pStore ? m_pStore->GetContext() : nullptr; }
  ovnCUDSStore* GetStore() const { return m_pStore.get(); }

  template <class T>
  int32_t Create(T& out) {
    ovnCUDSContext* context = GetContext();
    if (!context) return UDS_E_INTERNAL;
    ovnCUDSObjectPtr<ovnCUDSObject> object;
    const int32_t status = context->CreateObject(T::kTable, object.Receive());
    if (status < 0) return status;
    out = T(static_cast<ovnCUDSRecord*>(object.get()));
    return 0;
  }
  template <class T>
  T CreateOrThrow() {
    T out;
    UdsCheck(Create(out));
    return out;
  }
  int32_t GetListEntry(int32_t oid, ovnCUdsRoot& out);

  // Every row of a top-level table.
  template <class T>
  ovnCUdsCollectionRW<T> All(ovnBCFilter* query = nullptr) const {
    ovnCUdsCollectionRW<T> c;
    c.SetTable(GetContext(), T::kTable, query);
    return c;
  }
  ovnCUdsCollectionRW<ovnCUdsCategory> GetCategories(ovnBCFilter* q = nullptr) const {
    return All<ovnCUdsCategory>(q);
  }
  ovnCUdsCollectionRW<ovnCUdsContact> GetContacts(ovnBCFilter* q = nullptr) const {
    return All<ovnCUdsContact>(q);
  }
  ovnCUdsCollectionRW<ovnCUdsGeoCache> GetGeoCaches(ovnBCFilter* q = nullptr) const {
    return All<ovnCUdsGeoCache>(q);
  }
  ovnCUdsCollectionRW<ovnCUdsGeoCacheOwner> GetGeoCacheOwners(ovnBCFilter* q = nullptr) const {
    return All<ovnCUdsGeoCacheOwner>(q);
  }
  ovnCUdsCollectionRW<ovnCUdsMultiMedia> GetMultiMedia(ovnBCFilter* q = nullptr) const {
    return All<ovnCUdsMultiMedia>(q);
  }
  ovnCUdsCollectionRW<ovnCUdsPOI> GetPOIs(ovnBCFilter* q = nullptr) const {
    return All<ovnCUdsPOI>(q);
  }
  ovnCUdsCollectionRW<ovnCUdsRoute> GetRoutes(ovnBCFilter* q = nullptr) const {
    return All<ovnCUdsRoute>(q);
  }
  ovnCUdsCollectionRW<ovnCUdsTrack> GetTracks(ovnBCFilter* q = nullptr) const {
    return All<ovnCUdsTrack>(q);
  }
  ovnCUdsCollectionRW<ovnCUdsWayPoint> GetWayPoints(ovnBCFilter* q = nullptr) const {
    return All<ovnCUdsWayPoint>(q);
  }
  // The owners whose id is `ownerId`, through the index "IX_OwnerID".
  ovnCUdsCollectionRW<ovnCUdsGeoCacheOwner> FindGeoCacheOwners(int32_t ownerId,
                                                               ovnCUdsQuery& query) const;

  // --- sync log and system variables ---
  void AddSyncLogEntryOrThrow(int32_t localOid, int32_t remoteOid);
  bool DeleteSyncLogEntryOrThrow(int32_t oid);
  bool GetLocalOIDOrThrow(int32_t remoteOid, int32_t* localOid);
  bool GetRemoteOIDOrThrow(int32_t localOid, int32_t* remoteOid);
  // Searched by the local id when it is not 0, else by the remote id; both
  // are overwritten with the entry's.
  int32_t FindSyncLogEntry(std::pair<int32_t, int32_t>& ids);
  bool FindSyncLogEntryOrThrow(std::pair<int32_t, int32_t>& ids);
  bool GetSystemVariableOrThrow(const char16_t* name, ovnstring_t& out);
  void SetSystemVariableOrThrow(const char16_t* name, const char16_t* value);

  // --- bulk extraction ---
  int32_t CreateTableExtractor(int32_t tableId, const ovnCUdsExtractorParams* params,
                               ovnCUdsExtractorPtr& out);
  void CreateTableExtractorOrThrow(int32_t tableId, const ovnCUdsExtractorParams* params,
                                   ovnCUdsExtractorPtr& out);
  // Every sync-log entry (local, remote) read in 100-byte packs.
  std::vector<std::pair<int32_t, int32_t>> ReadSyncLogOrThrow(int32_t* fetches = nullptr);

 private:
  void Open(const ovnCUDSInit& init);
  ovnCUDSObjectPtr<ovnCUDSStore> m_pStore;
  bool m_bDevice = false;
};
