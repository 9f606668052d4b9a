// Photo, audio and video files attached to waypoints and geocaches: one
// table-1025 record per attached file, linked to its item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "userdata/udsgeocache.h"

// The MIME type of the path's extension (compared exactly), or null.
const char16_t* MimeTypeFromExtension(const char16_t* path);

// Replace the item's attachments by the files, in one transaction (joined
// when the caller has one open): a failure leaves the old attachments.
void WriteWaypointMedia(const WaypointRecord& waypoint, const std::vector<std::u16string>& files);
void WriteGeocacheMedia(const GeocacheRecord& geocache, const std::vector<std::u16string>& files);

// The item's media by the query "Attached == @P0".
int32_t CountItemMedia(const UdsContextPtr& context, int32_t itemOid);

// Accepts the media records whose path (field 3) equals the filter's.
class MediaPathFilter : public UdsRecordFilterSource {
 public:
  explicit MediaPathFilter(std::u16string path) : m_path(std::move(path)) {}
  int32_t Filter(ovnCUDSRecord* record) override;

 private:
  std::u16string m_path;
};

// Deletes every attachment of the path, each in its own transaction.
void RemoveMediaByPath(const UdsContextPtr& context, const char16_t* path);
// How many waypoints and geocaches the path is attached to.
int32_t CountMediaUses(const UdsContextPtr& context, const char16_t* path);

// What the media application is told about the item a file belongs to.
struct MediaItemAnswer {
  double latitude = 0;
  double longitude = 0;
  char16_t name[40] = {};  // cut to 39 characters
};
// False when no media record has the path or it leads to no waypoint.
bool FindMediaItem(const UdsContextPtr& context, const char16_t* path, MediaItemAnswer& out);
