// The user store's layout as the application needs it: the user tables 1001
// to 1031 (and 1032-1033, a track segment's point count and length) with
// their fields, the links of table S numbered S x 100 + n (each a
// foreign-key field of the holding table with its own index), the named
// indexes the application seeks by, and the cascades a waypoint delete
// and a geocache delete rely on. Plain data, so that writers of the layout
// file need nothing of the object store; the store's own writer is in
// userlayoutfile.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace userlayout {

// Field type codes of the layout file.
enum : uint16_t {
  kTypeInt = 3,
  kTypeDouble = 5,
  kTypeBool = 11,
  kTypeText = 31,
  kTypeFileTime = 64,
  kTypeBlob = 100,
  kTypeGuid = 101,
};
// Index flag of a unique index; link flags of a cascading delete (check the
// holders, delete them).
enum : int32_t { kIndexUnique = 16, kLinkCascade = 2 | 4 };

struct FieldDesc {
  std::u16string name;
  uint16_t ordinal;
  uint16_t type;
};
struct IndexDesc {
  std::vector<uint16_t> keys;
  std::u16string name;
  int32_t flags;
  int32_t id;
};
struct TableDesc {
  int32_t id;
  std::u16string name;
  std::vector<FieldDesc> fields;  // ordinals 1..n in order
  std::vector<IndexDesc> indexes;
};
// A link: records of `holder` name one record of `owner` through the
// holder's foreign-key index; the owner's key is its object id.
struct LinkDesc {
  int32_t id;
  int32_t owner;
  int32_t holder;
  int32_t holderIndex;
  std::u16string name;
  std::u16string second;
  int32_t flags;
};
struct LayoutDesc {
  std::u16string name;
  std::vector<TableDesc> tables;
  std::vector<LinkDesc> links;
};

// The layout, built once.
const LayoutDesc& UserLayout();

// The holding table's foreign-key field of a link, 0 for an unknown link.
uint16_t UserLinkField(int32_t linkId);

}  // namespace userlayout
