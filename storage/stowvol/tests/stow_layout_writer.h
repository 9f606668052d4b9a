// Test-side writer of version 17 layout files, written from the layout
// format (tables with their storage library and functions, fields,
// indexes; no references or lists).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ce/bytes.h>

namespace stowlayout {

// Builds a layout file in memory as one forward pass over plain structures. Write emits the
// version marker, the name and then every table with its fields and indexes, each list preceded by
// its count; Str encodes all text. Nothing is stored as an offset, so the order of the append
// calls is itself the format, and moving one shifts everything after it.
struct Field {
  std::u16string name;
  uint16_t ordinal;
  uint32_t flags;
  uint16_t type;
};
struct Index {
  std::vector<uint16_t> keys;
  std::u16string name;
  int32_t flags;
  int32_t id;
};
// Library and functions default to empty and are still written, each as a zero length plus the
// text tag.
struct Table {
  int32_t id;
  std::u16string name;
  std::vector<Field> fields;
  std::vector<Index> indexes;
  int32_t flags = 0;
  std::u16string library{};
  std::u16string functions{};
};

// The length counts UTF-16 units, not bytes, and there is no terminator: "TSID" becomes 4, the
// tag, then 8 bytes.
inline void Str(std::vector<uint8_t>& o, const std::u16string& s) {
  ce::append_le32(o, static_cast<uint32_t>(s.size()));
  o.push_back(2);  // UTF-16 text
  for (char16_t c : s) ce::append_le16(o, c);
}

inline std::vector<uint8_t> Write(const std::u16string& name, const std::vector<Table>& tables) {
  std::vector<uint8_t> o;
  ce::append_le32(o, 0xFFFFFFFFu);  // versioned layout
  ce::append_le16(o, 17);
  Str(o, name);
  ce::append_le32(o, static_cast<uint32_t>(tables.size()));
  for (const Table& t : tables) {
    ce::append_le32(o, static_cast<uint32_t>(t.id));
    Str(o, t.name);
    Str(o, t.library);
    Str(o, t.functions);
    ce::append_le32(o, static_cast<uint32_t>(t.flags));
    ce::append_le32(o, 0);  // extra value
    ce::append_le32(o, static_cast<uint32_t>(t.fields.size()));
    for (const Field& f : t.fields) {
      Str(o, f.name);
      ce::append_le16(o, f.ordinal);
      ce::append_le32(o, f.flags);
      ce::append_le16(o, f.type);
      ce::append_le32(o, 0);  // default value: null
    }
    ce::append_le32(o, static_cast<uint32_t>(t.indexes.size()));
    for (const Index& i : t.indexes) {
      // The key count comes before the index name, unlike a field, which starts with its name.
      ce::append_le32(o, static_cast<uint32_t>(i.keys.size()));
      for (uint16_t k : i.keys) ce::append_le16(o, k);
      Str(o, i.name);
      ce::append_le32(o, static_cast<uint32_t>(i.flags));
      ce::append_le32(o, static_cast<uint32_t>(i.id));
    }
  }
  ce::append_le32(o, 0);  // references
  ce::append_le32(o, 0);  // lists
  return o;
}

}  // namespace stowlayout
