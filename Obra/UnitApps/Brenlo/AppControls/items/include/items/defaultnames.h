// Default names the editors propose: a prefix and the smallest positive
// four-digit number ("%04d", five digits past 9999) that no stored name of
// the kind uses yet. Prefixes compare with case; only names whose number
// reads back exactly ("WP0007", not "WP7" or "WP00007") count.
//
// Buffers hold at least the prefix, five digits and the terminator
// (kDefaultNameChars covers every prefix of the string table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ce/types.h"

inline constexpr size_t kDefaultNameChars = 50;

// Text ids of the translated prefixes.
enum : WORD {
  kTextWaypointPrefix = 985,
  kTextGeocachePrefix = 644,
  kTextTrailPrefix = 935,
  kTextRoutePrefix = 847
};
// The English texts of the prefixes, for programs without a string table.
void RegisterItemTexts();

// From the waypoint name cache. True.
bool MakeDefaultWaypointName(WCHAR* buffer);
// From the geocache name cache. True.
bool MakeDefaultGeocacheName(WCHAR* buffer);
// "WPGC" names of the stored waypoints (index "IX_WayPointName"). True.
bool MakeDefaultGeocacheWaypointName(WCHAR* buffer);
// Over every stored track / route; false (buffer untouched) without a store.
bool MakeDefaultTrailName(WCHAR* buffer);
bool MakeDefaultRouteName(WCHAR* buffer);

// The number of a default name, or 0 when the name is none of the prefix.
int32_t DefaultNameNumber(const std::u16string& prefix, const std::u16string& name);
// The smallest positive number the list does not hold.
int32_t NextFreeNumber(std::vector<int32_t> numbers);
// prefix + "%04d" of the number into the buffer.
void WriteDefaultName(WCHAR* buffer, const std::u16string& prefix, int32_t number);
