// The product's user store layout (userdata/userlayout.h: tables 1001 to
// 1033, links, named indexes, cascades) in the tests' layout model, written
// by the tests' own format writer, with a test-only variant.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <uds/test/layoutwriter.h>

#include "userdata/userlayout.h"

namespace lw {

// The product's field type codes, unique index flag and cascade flags.
using userlayout::kTypeBlob;
using userlayout::kTypeBool;
using userlayout::kTypeDouble;
using userlayout::kTypeFileTime;
using userlayout::kTypeGuid;
using userlayout::kTypeInt;
using userlayout::kTypeText;
inline constexpr int32_t ovnIndexUniqueFlag = userlayout::kIndexUnique;
inline constexpr int32_t ovnRefCascadeFlags = userlayout::kLinkCascade;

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
