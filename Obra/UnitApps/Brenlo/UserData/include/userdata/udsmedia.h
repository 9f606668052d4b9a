// Photo, audio and video files attached to waypoints and geocaches: one
// table-1025 record per attached file, linked to its item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "userdata/udsgeocache.h"
#include "userdata/udsroute.h"

// The MIME type of the path's extension (compared exactly), or null.
const char16_t* MimeTypeFromExtension(const char16_t* path);

// Replace the item's attachments by the files, in one transaction (joined
// when the caller has one open): a failure leaves the old attachments.
void WriteWaypointMedia(const WaypointRecord& waypoint, const std::vector<std::u16string>& files);
void WriteGeocacheMedia(const GeocacheRecord& geocache, const std::vector<std::u16string>& files);

// One attached file as the item's screen lists it: its path with the
// waypoint's date and time (field 12; zero when the waypoint has none).
struct AttachedFile {
  std::u16string path;
  FILETIME time{};
};
// The item's attached files in the order of its media set; an empty
// wrapper throws UdsScreenError "Invalid waypoint object" ("Invalid
// geocache object"). A geocache's files carry its waypoint's time.
std::vector<AttachedFile> ReadWaypointMedia(const WaypointRecord& waypoint);
std::vector<AttachedFile> ReadGeocacheMedia(const GeocacheRecord& geocache);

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

// --- attaching the media application's current file ---

enum class MediaFileKind : int32_t { Photo, Audio, Video };
// The "already attached" message of each kind (file name, item name).
enum : int32_t { kMsgPhotoAttached = 801, kMsgAudioAttached = 450, kMsgVideoAttached = 966 };
// Code of the copy-data message that answers the media application.
constexpr uint32_t kMediaAttachCopyData = 208;

struct MediaAttachRequest {
  bool toGeocache = false;  // else a waypoint
  std::u16string itemName;
  std::u16string path;
  MediaFileKind kind = MediaFileKind::Photo;
};
// The item's position, sent back as 48 bytes: latitude and longitude as
// little-endian doubles, the rest zero.
struct MediaAttachAnswer {
  double latitude = 0;
  double longitude = 0;
};
constexpr size_t kMediaAttachAnswerSize = 48;
void MediaAttachAnswerBytes(const MediaAttachAnswer& answer, uint8_t out[kMediaAttachAnswerSize]);

// Attach the file to the named waypoint ("IX_WayPointName") or geocache
// (by name): 0 attached, the answer holding the item's position;
// UDS_S_FALSE when the file is attached already (the kind's message shown,
// nothing stored); -65557 when no item has the name; else the store's
// failure with the old attachments kept.
int32_t AttachMediaFileToWaypoint(const MediaAttachRequest& request, const UdsContextPtr& context,
                                  MediaAttachAnswer& answer);
int32_t AttachMediaFileToGeocache(const MediaAttachRequest& request, const UdsContextPtr& context,
                                  MediaAttachAnswer& answer);
// Asks "Are you sure?"; on yes attaches through a holder of the source,
// gives the holder back and sends the answer to the media application.
// UDS_S_FALSE when the user said no.
int32_t AttachCurrentMediaFile(const MediaAttachRequest& request, UdsContextSource& source);
