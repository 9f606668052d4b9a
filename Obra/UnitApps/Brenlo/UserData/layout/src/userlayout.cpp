// The user store's layout; see userdata/userlayout.h.
#include "userdata/userlayout.h"

#include <map>
#include <string>

namespace userlayout {
namespace {

// Fields by kind letter, ordinal 1 first: I int, D double, B bool, S text,
// T file time, L blob, G 16-byte identifier.
struct TableDef {
  // Links find their holding table through this id, so a table that holds links must have its
  // entry here.
  int32_t id;
  const char16_t* name;
  // One letter per field: the position gives the ordinal, and the length decides where the table's
  // link fields begin. Adding or removing a letter therefore moves the link fields that follow the
  // table's own.
  const char* kinds;
  // An ordinal without an entry here is named "Field" and its number, so the third field of 1002
  // becomes "Field3".
  std::map<uint16_t, std::u16string> names;  // fields with a name of their own
};

// A link held by `holder` towards `owner`; `field` 0 adds a field of its own.
struct LinkDef {
  // Holding table times 100 plus a number within it: 101805 belongs to table 1018. Gaps between
  // the numbers do no harm, since fields are counted by list order.
  int32_t refId;
  // Copied into the layout without a lookup, so it may name a table that Tables() does not list,
  // as 102006 does with table 10.
  int32_t owner;
  uint16_t field;
  bool cascade;  // deleting the owner deletes the holders
};

// The keys are field ordinals of the table, in index order. Uniqueness follows from the flags and
// not from the prefix of the name.
struct NamedIndex {
  int32_t table;
  const char16_t* name;
  std::vector<uint16_t> keys;
  int32_t flags;
};

// A letter outside the seven known ones becomes an integer field without any error, so a typing
// slip in a kinds string does not show here.
uint16_t TypeOf(char kind) {
  switch (kind) {
    case 'I': return kTypeInt;
    case 'D': return kTypeDouble;
    case 'B': return kTypeBool;
    case 'S': return kTypeText;
    case 'T': return kTypeFileTime;
    case 'L': return kTypeBlob;
    case 'G': return kTypeGuid;
    default: return kTypeInt;
  }
}

// The list order is the order of the tables in the layout.
const std::vector<TableDef>& Tables() {
  static const std::vector<TableDef> tables = {
      {1001, u"Item", "S", {}},
      {1002, u"GpsFix", "IIIIIIIII", {}},
      {1003, u"GeoPoint", "DD", {{1, u"Latitude"}, {2, u"Longitude"}}},
      {1004, u"Table1004", "S", {}},
      {1005, u"WayPoint", "IIISSSSSSIITSSI", {{4, u"Name"}, {5, u"Comment"}, {9, u"Symbol"}}},
      {1006, u"POI", "IIIISSSSSSI", {{5, u"Name"}}},
      {1007, u"Address", "GSSSSSSSSSSSSSSII", {{1, u"UID"}}},
      {1008, u"Category", "SSBIIIII", {{1, u"Name"}, {6, u"Kind"}}},
      {1009, u"Icon", "SS", {{1, u"Name"}}},
      {1010, u"Alert", "ID", {}},
      {1011, u"GeocacheOwner", "IS", {{1, u"OwnerID"}}},
      {1012, u"GeocacheLog", "IITSISSSS", {}},
      {1013, u"Table1013", "S", {}},
      {1014, u"GeoCache", "SSBBSSDDSSLSSIIIII", {{1, u"CacheID"}, {2, u"Name"}}},
      {1015, u"Route", "ISSSSSII", {{2, u"Name"}}},
      {1016, u"RoutePointList", "III", {}},
      {1017, u"Track", "ISSSSSIII", {{2, u"Name"}}},
      {1018, u"TrackSegment", "III", {}},
      {1019, u"TrackPoint", "IDDDDT", {}},
      {1020, u"RoutePoint", "IIIIIIIBDT", {{1, u"Position"}, {7, u"Kind"}}},
      {1021, u"Table1021", "S", {}},
      {1022, u"Table1022", "S", {}},
      {1023, u"Table1023", "S", {}},
      {1024, u"Contact", "GSSSSSSSSTTIIISSSSI", {{1, u"UID"}}},
      {1025, u"Media", "ISS", {{1, u"Attached"}, {2, u"MimeType"}, {3, u"Path"}}},
      {1026, u"Table1026", "S", {}},
      {1027, u"Table1027", "S", {}},
      {1028, u"Table1028", "S", {}},
      {1029, u"Table1029", "S", {}},
      {1030, u"Table1030", "S", {}},
      {1031, u"Table1031", "S", {}},
      // What the store keeps of a segment's points where no volume plug-in
      // does: field 2 the count, or the length in metres.
      {1032, u"TrackPointCount", "II", {}},
      {1033, u"TrackLength", "ID", {}},
  };
  return tables;
}

// The holder of a link is its id / 100. A geocache goes with its waypoint
// and a log with its geocache: a synchronised deletion of a geocache
// deletes only the geocache's waypoint and relies on both.
const std::vector<LinkDef>& Links() {
  // The order within one table matters: it hands out the field ordinals in LinkFields and the
  // index ids in Build. A link put before others of its table shifts their fields, and a store
  // already made with the old layout would not match.
  static const std::vector<LinkDef> links = {
      {100201, 1003, 0, true},  {100501, 1001, 0, false}, {100502, 1003, 0, true},
      {100503, 1008, 0, true},  {100504, 1008, 0, false}, {100601, 1001, 0, false},
      {100602, 1003, 0, false}, {100603, 1007, 0, false}, {100604, 1008, 0, false},
      {100605, 1008, 0, false}, {100701, 1003, 0, false}, {100801, 1008, 0, false},
      {100802, 1007, 0, false}, {100803, 1009, 0, true},  {101001, 1008, 0, false},
      {101201, 1014, 0, true},  {101202, 1003, 0, false}, {101401, 1001, 0, false},
      {101402, 1005, 0, true},  {101403, 1011, 0, false}, {101404, 1007, 0, false},
      {101405, 1009, 0, false}, {101501, 1001, 0, false}, {101601, 1015, 0, false},
      {101602, 1020, 0, false}, {101603, 1020, 0, false}, {101701, 1001, 0, false},
      {101801, 1017, 0, false}, {101802, 1020, 0, false}, {101803, 1020, 0, false},
      {101805, 1032, 0, false}, {101807, 1033, 0, false}, {101901, 1018, 0, false},
      {102001, 1018, 0, false}, {102002, 1020, 0, false}, {102003, 1016, 0, false},
      {102004, 1003, 1, false}, {102005, 1001, 0, false}, {102006, 10, 0, false},
      {102202, 1009, 0, false}, {102401, 1007, 0, false}, {102402, 1007, 0, false},
      {102403, 1007, 0, false}, {102404, 1001, 0, false}, {102501, 1005, 1, false},
      {102502, 1006, 0, false}, {102503, 1015, 0, false}, {102504, 1017, 0, false},
      {102505, 1014, 1, false}, {102506, 1003, 0, false},
  };
  return links;
}

// The position in this list gives the index id in Build, so an entry put in the middle renumbers
// the indexes after it, those of the links included.
const std::vector<NamedIndex>& NamedIndexes() {
  static const std::vector<NamedIndex> indexes = {
      {1003, u"IX_LatLon", {1, 2}, 0},
      {1005, u"IX_WayPointName", {4}, 0},
      {1006, u"IX_POIName", {5, 7, 6}, 0},
      {1007, u"UQ_Address", {6, 7, 12, 3, 2}, 0},
      {1007, u"UQ_Address_UID", {1}, 0},
      {1009, u"UQ_Icons", {1}, 0},
      {1011, u"IX_OwnerID", {1}, 0},
      {1014, u"IX_CacheID", {1}, kIndexUnique},
      {1015, u"UQ_RouteName", {2}, kIndexUnique},
      {1017, u"UQ_TrackName", {2}, kIndexUnique},
      {1024, u"UQ_Contact_UID", {1}, 0},
  };
  return indexes;
}

// Foreign-key field of every link, counted after the table's own fields.
std::map<int32_t, uint16_t> LinkFields() {
  std::map<int32_t, uint16_t> next;
  // Each table starts one past its own fields: 1018 has the kinds "III", so its first link field
  // is 4.
  for (const TableDef& t : Tables())
    next[t.id] = static_cast<uint16_t>(std::char_traits<char>::length(t.kinds) + 1);
  std::map<int32_t, uint16_t> fields;
  // A link that names an existing field leaves the counter alone. Table 1020 has ten own fields:
  // 102001 to 102003 get 11 to 13, 102004 uses field 1, and 102005 goes on with 14.
  for (const LinkDef& l : Links()) fields[l.refId] = l.field != 0 ? l.field : next[l.refId / 100]++;
  return fields;
}

// Widening char by char is enough, since std::to_string gives only ASCII digits and a minus sign.
std::u16string Number(int32_t n) {
  std::u16string out;
  for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
  return out;
}

// Works in three passes: tables with their own fields, then named indexes, then links with their
// fields and indexes. The later passes look tables up by id, so the first must be complete.
LayoutDesc Build() {
  LayoutDesc layout;
  layout.name = u"UserData";
  const auto linkFields = LinkFields();
  // Table id to position in layout.tables. Positions stay right while the vector grows, where
  // pointers to its elements would not.
  std::map<int32_t, size_t> at;
  for (const TableDef& def : Tables()) {
    TableDesc t{def.id, def.name, {}, {}};
    const std::string kinds = def.kinds;
    for (size_t i = 0; i < kinds.size(); ++i) {
      const auto ordinal = static_cast<uint16_t>(i + 1);
      const auto named = def.names.find(ordinal);
      t.fields.push_back({named != def.names.end() ? named->second : u"Field" + Number(ordinal),
                          ordinal, TypeOf(kinds[i])});
    }
    at[def.id] = layout.tables.size();
    layout.tables.push_back(t);
  }
  // Index ids run through the whole layout and do not restart per table: the eleven named indexes
  // take 1 to 11, and link 100201 gets 12.
  int32_t nextIndex = 1;
  for (const NamedIndex& n : NamedIndexes())
    layout.tables[at[n.table]].indexes.push_back({n.keys, n.name, n.flags, nextIndex++});
  for (const LinkDef& link : Links()) {
    const int32_t holder = link.refId / 100;
    TableDesc& t = layout.tables[at[holder]];
    const uint16_t field = linkFields.at(link.refId);
    const std::u16string id = Number(link.refId);
    // Adds a field only when the ordinal lies past the present ones. LinkFields walks the same
    // list in the same order, so the new ordinal is one more than the size and the fields stay
    // 1..n without gaps.
    if (field > t.fields.size()) t.fields.push_back({u"Link" + id, field, kTypeInt});
    const int32_t index = nextIndex++;
    // Made even when the link reuses a field, so field 1 of table 1025 carries two indexes,
    // FK_102501 and FK_102505. Not unique, because many holders may name one owner.
    t.indexes.push_back({{field}, u"FK_" + id, 0, index});
    layout.links.push_back({link.refId, link.owner, holder, index, u"Ref" + id, u"Back" + id,
                            link.cascade ? kLinkCascade : 0});
  }
  return layout;
}

}  // namespace

// Built at the first call; C++ makes the initialisation of a local static happen once even with
// several threads. The reference stays valid until the program ends.
const LayoutDesc& UserLayout() {
  static const LayoutDesc layout = Build();
  return layout;
}

// Uses the same LinkFields as Build, so the answer agrees with the ordinals in the layout.
uint16_t UserLinkField(int32_t linkId) {
  static const std::map<int32_t, uint16_t> fields = LinkFields();
  const auto it = fields.find(linkId);
  // Ordinals start at 1, so 0 cannot be mistaken for a field.
  return it == fields.end() ? 0 : it->second;
}

}  // namespace userlayout
