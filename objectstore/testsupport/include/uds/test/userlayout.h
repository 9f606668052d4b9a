// Layout of the navigation application's user store for tests: the user
// tables 1001 to 1031 (and 1032-1033, a track segment's point count and length) with their fields,
// the links of table S numbered S x 100 + n (each a foreign-key field of the holding table with its
// own index), the named indexes the application seeks by, and the cascades a waypoint delete relies
// on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <uds/test/layoutwriter.h>

namespace lw {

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
enum : int32_t { ovnIndexUniqueFlag = 16, ovnRefCascadeFlags = 2 | 4 };

// With `trackPointsInStowvol` the track point table (1019) is kept by the
// volume plug-in "Stowvol.dll", keyed by its segment, and a segment's point
// count and length (links 101805, 101807) are the plug-in's aggregates
// instead of records of tables 1032 and 1033.
Layout UserLayout(bool trackPointsInStowvol = false);

// Writes UserLayout() as `file` in `folder` (created when missing); false
// when the file cannot be written.
bool WriteUserLayout(const std::filesystem::path& folder, const std::string& file,
                     bool trackPointsInStowvol = false);

// The holding table's foreign-key field of a link, 0 for an unknown link.
uint16_t UserLinkField(int32_t refId);

}  // namespace lw
