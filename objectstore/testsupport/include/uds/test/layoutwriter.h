// Test-side writer of layout files of any version 10 to 17, written from
// the format table (independent of the library's own Save). Shared by the
// object store's tests and by the tests of its callers, which build their
// own layouts with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lw {

struct Field {
  std::u16string name;
  uint16_t ordinal;
  uint32_t flags;
  uint16_t type;
  std::vector<uint8_t> defaultValue = {0, 0, 0, 0};  // serialized; null value
};
struct Index {
  std::vector<uint16_t> keys;
  std::u16string name;
  int32_t flags;
  int32_t id;
};
struct Table {
  int32_t id;
  std::u16string name;
  std::vector<Field> fields;
  std::vector<Index> indexes;
  int32_t flags = 0;
  int32_t extra = 0;
  std::u16string library{};
  std::u16string functions{};
};
struct Ref {
  int32_t source, target, sourceIndex, targetIndex;
  std::u16string name, second;
  int32_t id, flags;
  std::vector<int32_t> types;
};
struct List {
  int32_t ref1, ref2, number, ref3;
};
struct Layout {
  int version = 17;
  std::u16string name;
  std::vector<Table> tables;
  std::vector<Ref> refs;
  std::vector<List> lists;
};

class Out {
 public:
  std::vector<uint8_t> bytes;
  void U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<uint8_t>(u >> s));
  }
  void Str(const std::u16string& s) {
    I32(static_cast<int32_t>(s.size()));
    bytes.push_back(2);
    for (char16_t c : s) U16(static_cast<uint16_t>(c));
  }
  void Raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
};

inline std::vector<uint8_t> Write(const Layout& l) {
  Out o;
  const int v = l.version;
  if (v <= 10) {
    o.I32(static_cast<int32_t>(l.tables.size()));
  } else {
    o.I32(-1);
    o.U16(static_cast<uint16_t>(v));
    if (v >= 16) o.Str(l.name);
    o.I32(static_cast<int32_t>(l.tables.size()));
  }
  for (const Table& t : l.tables) {
    o.I32(t.id);
    o.Str(t.name);
    if (v >= 17) {
      o.Str(t.library);
      o.Str(t.functions);
    }
    if (v >= 12) o.I32(t.flags);
    if (v >= 15) o.I32(t.extra);
    o.I32(static_cast<int32_t>(t.fields.size()));
    for (const Field& f : t.fields) {
      o.Str(f.name);
      o.U16(f.ordinal);
      o.I32(static_cast<int32_t>(f.flags));
      o.U16(f.type);
      if (v >= 14) o.Raw(f.defaultValue);
    }
    o.I32(static_cast<int32_t>(t.indexes.size()));
    for (const Index& i : t.indexes) {
      o.I32(static_cast<int32_t>(i.keys.size()));
      for (uint16_t k : i.keys) o.U16(k);
      o.Str(i.name);
      o.I32(i.flags);
      o.I32(i.id);
    }
  }
  o.I32(static_cast<int32_t>(l.refs.size()));
  for (const Ref& r : l.refs) {
    o.I32(r.source);
    o.I32(r.target);
    o.I32(r.sourceIndex);
    o.I32(r.targetIndex);
    o.Str(r.name);
    o.Str(r.second);
    o.I32(r.id);
    o.I32(r.flags);
    if (v >= 11) {
      o.I32(static_cast<int32_t>(r.types.size()));
      for (int32_t t : r.types) o.I32(t);
    }
  }
  if (v >= 13) {
    o.I32(static_cast<int32_t>(l.lists.size()));
    for (const List& li : l.lists) {
      o.I32(li.ref1);
      o.I32(li.ref2);
      o.I32(li.number);
      o.I32(li.ref3);
    }
  }
  return o.bytes;
}

// Waypoint (1000, four fields) and Route (1001, none) joined by a reference
// Route -> Waypoint, with what each version can carry.
inline Layout Sample(int version) {
  Layout l;
  l.version = version;
  l.name = u"Trips";
  Table wp{1000,
           u"Waypoint",
           {{u"Name", 1, 2, 31},
            {u"Lat", 2, 0, 5},
            {u"Lon", 3, 0, 5},
            {u"Symbol", 4, 0, 3, {9, 0, 0, 0, 7, 0, 0, 0}}},
           {{{1}, u"WP_Name", 16, 1}, {{2, 3}, u"WP_Pos", 0, 2}},
           2,
           50,
           u"Stowvol.dll",
           u"bbox(2,3)"};
  Table route{1001, u"Route", {}, {}, 0, 0, u"", u""};
  l.tables = {wp, route};
  // Route records are bound to waypoints through the waypoint's object-root
  // index (id 2001000, made by the link step) -- not available in the file,
  // so the sample binds through WP_Name instead.
  l.refs = {{1001, 1000, 0, 1, u"Route", u"Waypoint", 5, 6, {1000, 1001}}};
  l.lists = {{5, 0, 3, 5}};
  return l;
}

}  // namespace lw
