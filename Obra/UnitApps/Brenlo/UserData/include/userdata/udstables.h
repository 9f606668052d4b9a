// The user tables 1001 to 1031 as typed records and typed record sets, one
// class each, with one opener per table. Field accessors are named by
// ordinal (GetField<n>) unless named by meaning; reference accessors by
// link id (GetRef<id>: the link records of table S hold is S x 100 + n).
#pragma once

#include <cstddef>
#include <cstdint>

#include "userdata/udslist.h"
#include "userdata/udsrecordset.h"

// Position fix kind of a position's details (table 1002, field 2).
enum FixKind : int32_t { FixNone = 0, Fix2D = 1, Fix3D = 2, FixDGPS = 3, FixPPS = 4 };
// What a category groups (table 1008, field 6).
enum CategoryKind : int32_t { CategoryWaypoint = 0, CategoryPOI = 1, CategoryAddress = 2 };
// A route point's role (table 1020, field 7).
enum RoutePointKind : int32_t {
  RoutePointStart = 0,
  RoutePointStop = 1,
  RoutePointDestination = 2,
  RoutePointVia = 3,
};

// Names of each enumeration's values; conversions outside the table throw
// ovnCUDSException -65578, names compare without regard to case.
template <class E>
struct UdsEnumTraits;
template <>
struct UdsEnumTraits<FixKind> {
  static constexpr UdsEnumName kNames[] = {
      {0, u"none"}, {1, u"2d"}, {2, u"3d"}, {3, u"dgps"}, {4, u"pps"}};
};
template <>
struct UdsEnumTraits<CategoryKind> {
  static constexpr UdsEnumName kNames[] = {{0, u"Waypoint"}, {1, u"POI"}, {2, u"Address"}};
};
template <>
struct UdsEnumTraits<RoutePointKind> {
  static constexpr UdsEnumName kNames[] = {
      {0, u"Start"}, {1, u"Stop"}, {2, u"Destination"}, {3, u"ViaPoint"}};
};

template <class E>
ovnCStdVariant EnumToVariant(E value) {
  return UdsEnumToVariant(static_cast<int32_t>(value));
}
template <class E>
const char16_t* EnumToName(E value) {
  const auto& names = UdsEnumTraits<E>::kNames;
  return UdsEnumToName(names, std::size(names), static_cast<int32_t>(value));
}
template <class E>
E EnumFromName(const char16_t* name) {
  const auto& names = UdsEnumTraits<E>::kNames;
  return static_cast<E>(UdsEnumFromName(names, std::size(names), name));
}
template <class E>
E EnumCheck(int32_t value) {
  const auto& names = UdsEnumTraits<E>::kNames;
  return static_cast<E>(UdsEnumCheck(names, std::size(names), value));
}

#define UDS_RECORD(Name, Id)                \
  class Name : public UdsRecord {           \
   public:                                  \
    static constexpr int32_t kTableId = Id; \
    Name() = default;                       \
    explicit Name(ovnCUDSRecord* record) : UdsRecord(record) {}

#define UDS_FIELD(n, Kind) \
  Kind GetField##n() const { return Kind(m_pRecord, n); }
#define UDS_NAMED_FIELD(Accessor, n, Kind) \
  Kind Accessor() const { return Kind(m_pRecord, n); }
#define UDS_REF(id, Target) \
  UdsRefField<Target> GetRef##id() const { return UdsRefField<Target>(m_pRecord, id); }
// Records of another table bound to this one through that table's link.
#define UDS_BOUND(Accessor, SetClass, relation)               \
  SetClass Accessor(UdsFilterSource* query = nullptr) const { \
    SetClass set;                                             \
    set.SetBound(m_pRecord, query, relation);                 \
    return set;                                               \
  }

class UdsCollectionSink;
class ItemRecord;
class Table1002Record;
class Table1004Record;
class Table1010Record;
class Table1011Record;
class Table1012Record;
class Table1013Record;
class Table1021Record;
class Table1022Record;
class Table1023Record;
class Table1026Record;
class Table1027Record;
class Table1028Record;
class Table1029Record;
class Table1030Record;
class Table1031Record;
class LatLonRecord;
class WaypointRecord;
class POIRecord;
class AddressRecord;
class CategoryRecord;
class IconRecord;
class GeocacheRecord;
class RouteRecord;
class Table1016Record;
class TrackRecord;
class TrackSegmentRecord;
class TrackPointRecord;
class RoutePointRecord;
class TrackPointCountRecord;
class TrackLengthRecord;
class ContactRecord;
class MediaRecord;

// A link to an item that hands out and takes the object the item stands
// for in the object's own class. The route point's link (102006) and the
// other item links of the store use the same accessor.
class UdsItemLink : public UdsRefField<ItemRecord> {
 public:
  using UdsRefField<ItemRecord>::UdsRefField;

#define UDS_ITEM_TARGET(X, Name)       \
  int32_t Set##Name(const X& x);       \
  void Set##Name##OrThrow(const X& x); \
  int32_t Get##Name(X& out);           \
  X Get##Name##OrThrow();
  UDS_ITEM_TARGET(WaypointRecord, Waypoint)
  UDS_ITEM_TARGET(GeocacheRecord, Geocache)
  UDS_ITEM_TARGET(AddressRecord, Address)
  UDS_ITEM_TARGET(TrackRecord, Track)
  UDS_ITEM_TARGET(RouteRecord, Route)
  UDS_ITEM_TARGET(ContactRecord, Contact)
  UDS_ITEM_TARGET(POIRecord, POI)
  UDS_ITEM_TARGET(RoutePointRecord, RoutePoint)
#undef UDS_ITEM_TARGET

  // Removes the holder's link; -65557 without a holder.
  int32_t Unbind();
  void UnbindOrThrow() { UdsThrowIfFailed(Unbind()); }

 private:
  template <class X>
  int32_t SetObject(const X& x);
  template <class X>
  int32_t GetObject(X& out);
  template <class X>
  X GetObjectOrThrow();
};

#define UDS_SET(Record) \
  class Record##Set : public UdsTypedRecordSet<Record> {};

// Sets are declared first: records open bound sets by value.
class ItemRecordSet;
class Table1002RecordSet;
class LatLonRecordSet;
class Table1004RecordSet;
class WaypointRecordSet;
class POIRecordSet;
class AddressRecordSet;
class CategoryRecordSet;
class IconRecordSet;
class Table1010RecordSet;
class Table1011RecordSet;
class Table1012RecordSet;
class Table1013RecordSet;
class GeocacheRecordSet;
class RouteRecordSet;
class Table1016RecordSet;
class TrackRecordSet;
class TrackSegmentRecordSet;
class TrackPointRecordSet;
class RoutePointRecordSet;
class Table1021RecordSet;
class Table1022RecordSet;
class Table1023RecordSet;
class ContactRecordSet;
class MediaRecordSet;

// An item: the store's object root of a record. Field 1 is the table id of
// the object it stands for; the object is found through link 1000000 + T,
// and the item from the object through the same link.
UDS_RECORD(ItemRecord, 1001)
UDS_FIELD(2, UdsFileTimeField)
UDS_FIELD(3, UdsIntField)
// Field 1 as stored, whatever its kind; 0 for an empty wrapper.
int32_t GetType() const;
// True when the item's object is gone (or cannot be read); false for an
// empty wrapper.
bool IsTargetMissing() const;
UDS_REF(1001001, ItemRecord)
UDS_REF(1001002, Table1002Record)
UDS_REF(1001003, LatLonRecord)
UDS_REF(1001004, Table1004Record)
UDS_REF(1001005, WaypointRecord)
UDS_REF(1001006, POIRecord)
UDS_REF(1001007, AddressRecord)
UDS_REF(1001008, CategoryRecord)
UDS_REF(1001009, IconRecord)
UDS_REF(1001010, Table1010Record)
UDS_REF(1001011, Table1011Record)
UDS_REF(1001012, Table1012Record)
UDS_REF(1001013, Table1013Record)
UDS_REF(1001014, GeocacheRecord)
UDS_REF(1001015, RouteRecord)
UDS_REF(1001016, Table1016Record)
UDS_REF(1001017, TrackRecord)
UDS_REF(1001018, TrackSegmentRecord)
UDS_REF(1001019, TrackPointRecord)
UDS_REF(1001020, RoutePointRecord)
UDS_REF(1001021, Table1021Record)
UDS_REF(1001022, Table1022Record)
UDS_REF(1001023, Table1023Record)
UDS_REF(1001024, ContactRecord)
UDS_REF(1001025, MediaRecord)
UDS_REF(1001026, Table1026Record)
UDS_REF(1001027, Table1027Record)
UDS_REF(1001028, Table1028Record)
UDS_REF(1001029, Table1029Record)
UDS_REF(1001030, Table1030Record)
UDS_REF(1001031, Table1031Record)
}
;

// Position details: fix data and one whole number (field 9).
UDS_RECORD(Table1002Record, 1002)
UDS_FIELD(1, UdsIntField)
UDS_FIELD(2, UdsEnumField<FixKind>)
UDS_FIELD(3, UdsIntField)
UDS_FIELD(4, UdsIntField)
UDS_FIELD(5, UdsIntField)
UDS_FIELD(6, UdsIntField)
UDS_FIELD(7, UdsIntField)
UDS_FIELD(8, UdsIntField)
UDS_FIELD(9, UdsIntField)
UDS_REF(100201, LatLonRecord)
}
;

// A position: latitude and longitude in degrees, doubles.
UDS_RECORD(LatLonRecord, 1003)
UDS_FIELD(1, UdsInt64Field)
UDS_FIELD(2, UdsInt64Field)
UDS_REF(100201, Table1002Record)
inline WaypointRecordSet GetWaypoints(UdsFilterSource* query = nullptr) const;
inline POIRecordSet GetPOIs(UdsFilterSource* query = nullptr) const;
inline AddressRecordSet GetAddresses(UdsFilterSource* query = nullptr) const;
inline Table1012RecordSet GetTable1012Records(UdsFilterSource* query = nullptr) const;
inline RoutePointRecordSet GetRoutePoints(UdsFilterSource* query = nullptr) const;
inline MediaRecordSet GetMedia(UdsFilterSource* query = nullptr) const;
}
;

UDS_RECORD(Table1004Record, 1004)
UDS_FIELD(1, UdsStringField)
}
;

UDS_RECORD(WaypointRecord, 1005)
UDS_FIELD(1, UdsIntField)
UDS_FIELD(2, UdsIntField)
UDS_FIELD(3, UdsIntField)
UDS_NAMED_FIELD(GetName, 4, UdsStringField)
UDS_FIELD(5, UdsStringField)
UDS_FIELD(6, UdsStringField)
UDS_FIELD(7, UdsStringField)
UDS_FIELD(8, UdsStringField)
UDS_FIELD(9, UdsStringField)
UDS_FIELD(10, UdsIntField)
UDS_FIELD(11, UdsIntField)
UDS_FIELD(12, UdsFileTimeField)
UDS_FIELD(13, UdsStringField)
UDS_FIELD(14, UdsStringField)
UDS_FIELD(15, UdsIntField)
UDS_REF(100501, ItemRecord)
UDS_REF(100502, LatLonRecord)
UDS_REF(100503, CategoryRecord)
UDS_REF(100504, CategoryRecord)
inline GeocacheRecordSet GetGeocaches(UdsFilterSource* query = nullptr) const;
inline MediaRecordSet GetMedia(UdsFilterSource* query = nullptr) const;
// Guard of waypoints that a track or a route uses, for a sink with a
// delete and a write question; 100050 cancels the store's operation.
static int32_t CheckCollectionUse(UdsCollectionSink* sink, ovnCUDSEventArgs* args);
}
;

UDS_RECORD(POIRecord, 1006)
UDS_FIELD(1, UdsIntField)
UDS_FIELD(2, UdsIntField)
UDS_FIELD(3, UdsIntField)
UDS_FIELD(4, UdsIntField)
UDS_NAMED_FIELD(GetName, 5, UdsStringField)
UDS_FIELD(6, UdsStringField)
UDS_FIELD(7, UdsStringField)
UDS_FIELD(8, UdsStringField)
UDS_FIELD(9, UdsStringField)
UDS_FIELD(10, UdsStringField)
UDS_FIELD(11, UdsIntField)
UDS_REF(100601, ItemRecord)
UDS_REF(100602, LatLonRecord)
UDS_REF(100603, AddressRecord)
UDS_REF(100604, CategoryRecord)
UDS_REF(100605, ItemRecord)
inline MediaRecordSet GetMedia(UdsFilterSource* query = nullptr) const;
static int32_t CheckCollectionUse(UdsCollectionSink* sink, ovnCUDSEventArgs* args);
}
;

UDS_RECORD(AddressRecord, 1007)
UDS_FIELD(1, UdsGuidField)
UDS_FIELD(2, UdsStringField)
UDS_FIELD(3, UdsStringField)
UDS_FIELD(4, UdsStringField)
UDS_FIELD(5, UdsStringField)
UDS_FIELD(6, UdsStringField)
UDS_FIELD(7, UdsStringField)
UDS_FIELD(8, UdsStringField)
UDS_FIELD(9, UdsStringField)
UDS_FIELD(10, UdsStringField)
UDS_FIELD(11, UdsStringField)
UDS_FIELD(12, UdsStringField)
UDS_FIELD(13, UdsStringField)
UDS_FIELD(14, UdsStringField)
UDS_FIELD(15, UdsStringField)
UDS_FIELD(16, UdsIntField)
UDS_FIELD(17, UdsIntField)
UDS_REF(100701, LatLonRecord)
inline CategoryRecordSet GetCategories(UdsFilterSource* query = nullptr) const;
inline ContactRecordSet GetContacts1(UdsFilterSource* query = nullptr) const;
inline ContactRecordSet GetContacts2(UdsFilterSource* query = nullptr) const;
inline ContactRecordSet GetContacts3(UdsFilterSource* query = nullptr) const;
inline GeocacheRecordSet GetGeocaches(UdsFilterSource* query = nullptr) const;
inline POIRecordSet GetPOIs(UdsFilterSource* query = nullptr) const;
}
;

UDS_RECORD(CategoryRecord, 1008)
UDS_NAMED_FIELD(GetName, 1, UdsStringField)
UDS_FIELD(2, UdsStringField)
UDS_FIELD(3, UdsBoolField)
UDS_FIELD(4, UdsIntField)
UDS_FIELD(5, UdsIntField)
UDS_FIELD(6, UdsEnumField<CategoryKind>)
UDS_FIELD(7, UdsIntField)
UDS_FIELD(8, UdsIntField)
UDS_REF(100801, CategoryRecord)
UDS_REF(100802, AddressRecord)
UDS_REF(100803, IconRecord)
inline Table1010RecordSet GetTable1010Records(UdsFilterSource* query = nullptr) const;
inline CategoryRecordSet GetChildren(UdsFilterSource* query = nullptr) const;
inline POIRecordSet GetPOIs(UdsFilterSource* query = nullptr) const;
inline WaypointRecordSet GetWaypoints(UdsFilterSource* query = nullptr) const;
}
;

UDS_RECORD(IconRecord, 1009)
UDS_FIELD(1, UdsStringField)
UDS_FIELD(2, UdsStringField)
inline CategoryRecordSet GetCategories(UdsFilterSource* query = nullptr) const;
inline GeocacheRecordSet GetGeocaches(UdsFilterSource* query = nullptr) const;
inline Table1022RecordSet GetTable1022Records(UdsFilterSource* query = nullptr) const;
}
;

UDS_RECORD(Table1010Record, 1010)
UDS_FIELD(1, UdsStringField)
UDS_REF(101001, CategoryRecord)
}
;
UDS_RECORD(Table1011Record, 1011)
UDS_FIELD(1, UdsStringField)
}
;
UDS_RECORD(Table1012Record, 1012)
UDS_FIELD(1, UdsStringField)
UDS_REF(101202, LatLonRecord)
}
;
UDS_RECORD(Table1013Record, 1013)
UDS_FIELD(1, UdsStringField)
}
;

UDS_RECORD(GeocacheRecord, 1014)
UDS_FIELD(1, UdsStringField)
UDS_FIELD(2, UdsStringField)
UDS_FIELD(3, UdsBoolField)
UDS_FIELD(4, UdsBoolField)
UDS_FIELD(5, UdsStringField)
UDS_FIELD(6, UdsStringField)
UDS_FIELD(7, UdsInt64Field)
UDS_FIELD(8, UdsInt64Field)
UDS_FIELD(9, UdsStringField)
UDS_FIELD(10, UdsStringField)
UDS_FIELD(11, UdsTextBlobField)
UDS_FIELD(12, UdsStringField)
UDS_FIELD(13, UdsStringField)
UDS_FIELD(14, UdsIntField)
UDS_FIELD(15, UdsIntField)
UDS_FIELD(16, UdsIntField)
UDS_FIELD(17, UdsIntField)
UDS_FIELD(18, UdsIntField)
UDS_REF(101401, ItemRecord)
UDS_REF(101402, WaypointRecord)
UDS_REF(101403, ItemRecord)
UDS_REF(101404, AddressRecord)
UDS_REF(101405, IconRecord)
inline MediaRecordSet GetMedia(UdsFilterSource* query = nullptr) const;
}
;

UDS_RECORD(RouteRecord, 1015)
UDS_FIELD(1, UdsIntField)
UDS_NAMED_FIELD(GetName, 2, UdsStringField)
UDS_FIELD(3, UdsStringField)
UDS_FIELD(4, UdsStringField)
UDS_FIELD(5, UdsStringField)
UDS_FIELD(6, UdsStringField)
UDS_FIELD(7, UdsIntField)
UDS_FIELD(8, UdsIntField)
inline MediaRecordSet GetMedia(UdsFilterSource* query = nullptr) const;
inline Table1016RecordSet GetPointLists(UdsFilterSource* query = nullptr) const;
}
;

UDS_RECORD(Table1016Record, 1016)
UDS_FIELD(1, UdsIntField)
UDS_FIELD(2, UdsIntField)
UDS_FIELD(3, UdsIntField)
UDS_REF(101601, RouteRecord)
UDS_REF(101602, RoutePointRecord)
UDS_REF(101603, RoutePointRecord)
// The route's points in visiting order: head 101602, predecessor 102002,
// owner 102003, tail 101603.
UdsLinkedList GetRoutePointList() const {
  return UdsLinkedList(*this, 101602, 102002, 102003, 101603);
}
// Every point of the list, in the store's order (the cursor gives route
// order).
inline RoutePointRecordSet GetRoutePoints(UdsFilterSource* query = nullptr) const;
}
;

UDS_RECORD(TrackRecord, 1017)
UDS_FIELD(1, UdsIntField)
UDS_NAMED_FIELD(GetName, 2, UdsStringField)
UDS_FIELD(3, UdsStringField)
UDS_FIELD(4, UdsStringField)
UDS_FIELD(5, UdsStringField)
UDS_FIELD(6, UdsStringField)
UDS_FIELD(7, UdsIntField)
UDS_FIELD(8, UdsIntField)  // colour 0x00BBGGRR
UDS_FIELD(9, UdsIntField)  // bit 0: drawn on the map
UDS_REF(101701, ItemRecord)
inline TrackSegmentRecordSet GetSegments(UdsFilterSource* query = nullptr) const;
inline MediaRecordSet GetMedia(UdsFilterSource* query = nullptr) const;
}
;

UDS_RECORD(TrackSegmentRecord, 1018)
UDS_FIELD(1, UdsIntField)
UDS_FIELD(2, UdsIntField)
UDS_FIELD(3, UdsIntField)
UDS_REF(101801, TrackRecord)
UDS_REF(101802, RoutePointRecord)
UDS_REF(101803, RoutePointRecord)
UDS_REF(101804, ItemRecord)
UDS_REF(101805, TrackPointCountRecord)
UDS_REF(101806, ItemRecord)
UDS_REF(101807, TrackLengthRecord)
inline TrackPointRecordSet GetPoints(UdsFilterSource* query = nullptr) const;
inline RoutePointRecordSet GetRoutePoints(UdsFilterSource* query = nullptr) const;
// A list of route points the segment can hold: head 101802, predecessor
// 102002, owner 102001, tail 101803.
UdsLinkedList GetRoutePointList() const {
  return UdsLinkedList(*this, 101802, 102002, 102001, 101803);
}
}
;

// What the store keeps about a segment's points, read only: field 2 is the
// number of points (a count record) or the length in metres (a length
// record). Both refuse Write and Delete with -65537.
class UdsReadOnlyRecord : public UdsRecord {
 public:
  using UdsRecord::UdsRecord;
  int32_t Write() override { return UDS_E_INTERNAL; }
  int32_t Delete() override { return UDS_E_INTERNAL; }
};
class TrackPointCountRecord : public UdsReadOnlyRecord {
 public:
  using UdsReadOnlyRecord::UdsReadOnlyRecord;
  UdsIntField GetCount() const { return UdsIntField(m_pRecord, 2); }
};
class TrackLengthRecord : public UdsReadOnlyRecord {
 public:
  using UdsReadOnlyRecord::UdsReadOnlyRecord;
  UdsInt64Field GetLength() const { return UdsInt64Field(m_pRecord, 2); }
};

UDS_RECORD(TrackPointRecord, 1019)
UDS_FIELD(1, UdsIntField)
UDS_FIELD(2, UdsInt64Field)
UDS_FIELD(3, UdsInt64Field)
UDS_FIELD(4, UdsInt64Field)
UDS_FIELD(5, UdsInt64Field)
UDS_FIELD(6, UdsFileTimeField)
UDS_REF(101901, TrackSegmentRecord)
// Track points have no item.
ItemRecord GetItem() const;
}
;

UDS_RECORD(RoutePointRecord, 1020)
UDS_FIELD(1, UdsIntField)
UDS_FIELD(2, UdsIntField)
UDS_FIELD(3, UdsIntField)
UDS_FIELD(4, UdsIntField)
UDS_FIELD(5, UdsIntField)
UDS_FIELD(6, UdsIntField)
UDS_NAMED_FIELD(GetKind, 7, UdsEnumField<RoutePointKind>)
UDS_FIELD(8, UdsBoolField)
UDS_FIELD(9, UdsInt64Field)
UDS_FIELD(10, UdsFileTimeField)
UDS_REF(102001, TrackSegmentRecord)
UDS_REF(102002, RoutePointRecord)
UDS_REF(102003, Table1016Record)
UDS_REF(102004, LatLonRecord)
UdsItemLink GetRef102006() const { return UdsItemLink(m_pRecord, 102006); }
}
;

UDS_RECORD(Table1021Record, 1021)
UDS_FIELD(1, UdsStringField)
}
;
UDS_RECORD(Table1022Record, 1022)
UDS_FIELD(1, UdsStringField)
UDS_REF(102202, IconRecord)
}
;
UDS_RECORD(Table1023Record, 1023)
UDS_FIELD(1, UdsStringField)
}
;

UDS_RECORD(ContactRecord, 1024)
UDS_FIELD(1, UdsGuidField)
UDS_FIELD(2, UdsStringField)
UDS_FIELD(3, UdsStringField)
UDS_FIELD(4, UdsStringField)
UDS_FIELD(5, UdsStringField)
UDS_FIELD(6, UdsStringField)
UDS_FIELD(7, UdsStringField)
UDS_FIELD(8, UdsStringField)
UDS_FIELD(9, UdsStringField)
UDS_FIELD(10, UdsFileTimeField)
UDS_FIELD(11, UdsFileTimeField)
UDS_FIELD(12, UdsIntField)
UDS_FIELD(13, UdsIntField)
UDS_FIELD(14, UdsIntField)
UDS_FIELD(15, UdsStringField)
UDS_FIELD(16, UdsStringField)
UDS_FIELD(17, UdsStringField)
UDS_FIELD(18, UdsStringField)
UDS_FIELD(19, UdsIntField)
UDS_REF(102401, AddressRecord)
UDS_REF(102402, AddressRecord)
UDS_REF(102403, AddressRecord)
UDS_REF(102404, ItemRecord)
}
;

UDS_RECORD(MediaRecord, 1025)
UDS_FIELD(1, UdsIntField)
UDS_FIELD(2, UdsStringField)
UDS_FIELD(3, UdsStringField)
UDS_REF(102501, WaypointRecord)
UDS_REF(102502, POIRecord)
UDS_REF(102503, RouteRecord)
UDS_REF(102504, TrackRecord)
UDS_REF(102505, GeocacheRecord)
UDS_REF(102506, LatLonRecord)
}
;

UDS_RECORD(Table1026Record, 1026)
UDS_FIELD(1, UdsStringField)
}
;
UDS_RECORD(Table1027Record, 1027)
UDS_FIELD(1, UdsStringField)
}
;
UDS_RECORD(Table1028Record, 1028)
UDS_FIELD(1, UdsStringField)
}
;
UDS_RECORD(Table1029Record, 1029)
UDS_FIELD(1, UdsStringField)
}
;
UDS_RECORD(Table1030Record, 1030)
UDS_FIELD(1, UdsStringField)
}
;
UDS_RECORD(Table1031Record, 1031)
UDS_FIELD(1, UdsStringField)
}
;

UDS_SET(ItemRecord)
UDS_SET(Table1002Record)
UDS_SET(LatLonRecord)
UDS_SET(Table1004Record)
UDS_SET(WaypointRecord)
UDS_SET(POIRecord)
UDS_SET(AddressRecord)
UDS_SET(CategoryRecord)
UDS_SET(IconRecord)
UDS_SET(Table1010Record)
UDS_SET(Table1011Record)
UDS_SET(Table1012Record)
UDS_SET(Table1013Record)
UDS_SET(GeocacheRecord)
UDS_SET(RouteRecord)
UDS_SET(Table1016Record)
UDS_SET(TrackRecord)
UDS_SET(TrackSegmentRecord)
UDS_SET(TrackPointRecord)
UDS_SET(RoutePointRecord)
UDS_SET(Table1021Record)
UDS_SET(Table1022Record)
UDS_SET(Table1023Record)
UDS_SET(ContactRecord)
UDS_SET(MediaRecord)
UDS_SET(Table1026Record)
UDS_SET(Table1027Record)
UDS_SET(Table1028Record)
UDS_SET(Table1029Record)
UDS_SET(Table1030Record)
UDS_SET(Table1031Record)

// The quick-spell search: root records whose text starts with a prefix.
class QuickSpellRecordSet : public UdsTypedRecordSet<ItemRecord> {};

#define UDS_BOUND_DEF(Class, Accessor, SetClass, relation)        \
  inline SetClass Class::Accessor(UdsFilterSource* query) const { \
    SetClass set;                                                 \
    set.SetBound(m_pRecord, query, relation);                     \
    return set;                                                   \
  }

UDS_BOUND_DEF(LatLonRecord, GetWaypoints, WaypointRecordSet, 100502)
UDS_BOUND_DEF(LatLonRecord, GetPOIs, POIRecordSet, 100602)
UDS_BOUND_DEF(LatLonRecord, GetAddresses, AddressRecordSet, 100701)
UDS_BOUND_DEF(LatLonRecord, GetTable1012Records, Table1012RecordSet, 101202)
UDS_BOUND_DEF(LatLonRecord, GetRoutePoints, RoutePointRecordSet, 102004)
UDS_BOUND_DEF(LatLonRecord, GetMedia, MediaRecordSet, 102506)
UDS_BOUND_DEF(WaypointRecord, GetGeocaches, GeocacheRecordSet, 101402)
UDS_BOUND_DEF(WaypointRecord, GetMedia, MediaRecordSet, 102501)
UDS_BOUND_DEF(POIRecord, GetMedia, MediaRecordSet, 102502)
UDS_BOUND_DEF(AddressRecord, GetCategories, CategoryRecordSet, 100802)
UDS_BOUND_DEF(AddressRecord, GetContacts1, ContactRecordSet, 102401)
UDS_BOUND_DEF(AddressRecord, GetContacts2, ContactRecordSet, 102402)
UDS_BOUND_DEF(AddressRecord, GetContacts3, ContactRecordSet, 102403)
UDS_BOUND_DEF(AddressRecord, GetGeocaches, GeocacheRecordSet, 101404)
UDS_BOUND_DEF(AddressRecord, GetPOIs, POIRecordSet, 100603)
UDS_BOUND_DEF(CategoryRecord, GetTable1010Records, Table1010RecordSet, 101001)
UDS_BOUND_DEF(CategoryRecord, GetChildren, CategoryRecordSet, 100801)
UDS_BOUND_DEF(CategoryRecord, GetPOIs, POIRecordSet, 100604)
UDS_BOUND_DEF(CategoryRecord, GetWaypoints, WaypointRecordSet, 100503)
UDS_BOUND_DEF(IconRecord, GetCategories, CategoryRecordSet, 100803)
UDS_BOUND_DEF(IconRecord, GetGeocaches, GeocacheRecordSet, 101405)
UDS_BOUND_DEF(IconRecord, GetTable1022Records, Table1022RecordSet, 102202)
UDS_BOUND_DEF(GeocacheRecord, GetMedia, MediaRecordSet, 102505)
UDS_BOUND_DEF(RouteRecord, GetMedia, MediaRecordSet, 102503)
UDS_BOUND_DEF(RouteRecord, GetPointLists, Table1016RecordSet, 101601)
UDS_BOUND_DEF(Table1016Record, GetRoutePoints, RoutePointRecordSet, 102003)
UDS_BOUND_DEF(TrackRecord, GetSegments, TrackSegmentRecordSet, 101801)
UDS_BOUND_DEF(TrackRecord, GetMedia, MediaRecordSet, 102504)
UDS_BOUND_DEF(TrackSegmentRecord, GetPoints, TrackPointRecordSet, 101901)
UDS_BOUND_DEF(TrackSegmentRecord, GetRoutePoints, RoutePointRecordSet, 102001)

#undef UDS_BOUND_DEF
#undef UDS_SET
#undef UDS_BOUND
#undef UDS_REF
#undef UDS_NAMED_FIELD
#undef UDS_FIELD
#undef UDS_RECORD

// Openers: the set over all records of the table, narrowed by the query
// holder when one is given.
#define UDS_OPENER(Opener, SetClass)                                   \
  inline SetClass& Opener(const UdsContextPtr& context, SetClass& set, \
                          UdsFilterSource* query = nullptr) {          \
    set.SetTable(context, query);                                      \
    return set;                                                        \
  }
UDS_OPENER(OpenItemSet, ItemRecordSet)
UDS_OPENER(OpenTable1002Set, Table1002RecordSet)
UDS_OPENER(OpenLatLonSet, LatLonRecordSet)
UDS_OPENER(OpenTable1004Set, Table1004RecordSet)
UDS_OPENER(OpenWaypointSet, WaypointRecordSet)
UDS_OPENER(OpenPOISet, POIRecordSet)
UDS_OPENER(OpenAddressSet, AddressRecordSet)
UDS_OPENER(OpenCategorySet, CategoryRecordSet)
UDS_OPENER(OpenIconSet, IconRecordSet)
UDS_OPENER(OpenTable1010Set, Table1010RecordSet)
UDS_OPENER(OpenTable1011Set, Table1011RecordSet)
UDS_OPENER(OpenTable1012Set, Table1012RecordSet)
UDS_OPENER(OpenTable1013Set, Table1013RecordSet)
UDS_OPENER(OpenGeocacheSet, GeocacheRecordSet)
UDS_OPENER(OpenRouteSet, RouteRecordSet)
UDS_OPENER(OpenTable1016Set, Table1016RecordSet)
UDS_OPENER(OpenTrackSet, TrackRecordSet)
UDS_OPENER(OpenTrackSegmentSet, TrackSegmentRecordSet)
UDS_OPENER(OpenTrackPointSet, TrackPointRecordSet)
UDS_OPENER(OpenRoutePointSet, RoutePointRecordSet)
UDS_OPENER(OpenTable1021Set, Table1021RecordSet)
UDS_OPENER(OpenTable1022Set, Table1022RecordSet)
UDS_OPENER(OpenTable1023Set, Table1023RecordSet)
UDS_OPENER(OpenContactSet, ContactRecordSet)
UDS_OPENER(OpenMediaSet, MediaRecordSet)
UDS_OPENER(OpenTable1026Set, Table1026RecordSet)
UDS_OPENER(OpenTable1027Set, Table1027RecordSet)
UDS_OPENER(OpenTable1028Set, Table1028RecordSet)
UDS_OPENER(OpenTable1029Set, Table1029RecordSet)
UDS_OPENER(OpenTable1030Set, Table1030RecordSet)
UDS_OPENER(OpenTable1031Set, Table1031RecordSet)
#undef UDS_OPENER

inline QuickSpellRecordSet& OpenQuickSpellSet(const UdsContextPtr& context,
                                              QuickSpellRecordSet& set, const char16_t* text,
                                              const UdsObjectTypes& types) {
  set.SetQuickSpell(context, text, types.Get());
  return set;
}

// Sink of the collection guards: two questions after the store's sink
// operations, each answering true to refuse.
class UdsCollectionSink : public ovnCUDSNotificationSink {
 public:
  virtual bool RefuseDelete(const UdsContextPtr& context, const UdsRecord& record,
                            int32_t collectionTable) = 0;
  virtual bool RefuseWrite(const UdsContextPtr& context, const UdsRecord& record,
                           int32_t collectionTable) = 0;
};
