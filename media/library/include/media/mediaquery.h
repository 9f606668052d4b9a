// The query record a view hands to the media library (entries 13 and 26):
// in memory only, so its fields are native (the parent handle and the name
// prefix are pointers). Its size by query type is MediaQuerySpecSize's;
// the library copies that many bytes. The entries also take the host's
// 132-byte record of 32-bit words (its size at byte 4, the parent result
// as the low word of its handle, no name prefix) and convert it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ce/types.h"

constexpr int32_t kQueryMedia = 1;
constexpr int32_t kQueryFolders = 2;
constexpr int32_t kQueryAlbums = 3;
constexpr int32_t kQueryArtists = 4;
constexpr int32_t kQueryGenres = 5;
constexpr int32_t kQueryBookAlbums = 6;
constexpr int32_t kQueryBookAuthors = 7;
constexpr int32_t kQueryBookGenres = 8;
constexpr int32_t kQueryDateGroups = 9;
constexpr int32_t kQueryPlaylists = 10;
constexpr int32_t kQueryPlaces = 11;
constexpr int32_t kQueryBookmarks = 12;

// Query type 1.
struct MediaQueryMediaTail {
  int32_t folderId;
  int32_t rating;  // > 0 this A15; < 0 unrated
  int32_t similarPhoto;
  int32_t source;  // 1 recordings only, 2 no recordings
  int32_t a17Only;
  int32_t recentT1, recentT3, recentT4;
  int32_t used;
  int32_t a16Only;
  int32_t before1980, in1980s, in1990s, from2000;
  int32_t reserved;
};
// Query type 9.
struct MediaQueryDateTail {
  int32_t depth;  // 1 year, 2 month, 3 day
};
// Query type 11.
struct MediaQueryPlaceTail {
  int32_t kind;  // 1 places of a layer, 2 date ranges
  int32_t layer;
  int32_t minLongitude, minLatitude, maxLongitude, maxLatitude;
};

struct MediaQuerySpec {
  void* parent;  // a result handle whose marks (or current item) narrow this query
  int32_t size;
  int32_t typeMask;
  int32_t queryType;
  int32_t fromYear, fromMonth, fromDay;
  int32_t reserved1[3];
  int32_t toYear, toMonth, toDay;
  int32_t reserved2[3];
  int32_t sortCode;
  const WCHAR* namePrefix;
  union {
    MediaQueryMediaTail media;
    MediaQueryDateTail date;
    MediaQueryPlaceTail place;
  } tail;
};

// Bytes of a record of this query type: the common part and its own tail.
constexpr int32_t MediaQuerySpecSize(int32_t queryType) {
  const size_t common = offsetof(MediaQuerySpec, tail);
  switch (queryType) {
    case kQueryMedia: return static_cast<int32_t>(common + sizeof(MediaQueryMediaTail));
    case kQueryDateGroups: return static_cast<int32_t>(common + sizeof(MediaQueryDateTail));
    case kQueryPlaces: return static_cast<int32_t>(common + sizeof(MediaQueryPlaceTail));
    default: return static_cast<int32_t>(common);
  }
}
