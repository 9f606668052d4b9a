// The navigation side of the link with the media application: the main
// window's procedure hands every message to HandleMediaAppMessage, which
// answers the media application's requests (copy-data 201-211 naming a
// media file) and posted messages (1124-1325), and the attachment helpers
// the media screens share. UI thread.
//
// A copy-data request is taken only from the window titled "Sonapix" when
// the program that sent it owns that window; its path must end in its NUL
// within the record (at most 260 characters). Anything else is dropped and
// noted in the error log. A request's failure shows its text in the error
// box and sends no reply; nothing is thrown out of the window procedure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ce/winuser.h"
#include "items/item.h"

// Requests of the media application (copy-data codes).
enum : uint32_t {
  kMediaNewWaypoint = 201,
  kMediaShowPlaces = 202,
  kMediaItemInfo = 203,
  kMediaDelete = 204,
  kMediaAttachWaypoint = 205,
  kMediaAttachNotify = 206,
  kMediaAttachGeocache = 207,
  kMediaPositionAnswer = 208,
  kMediaShowOnMap = 209,
  kMediaCount = 210,
  kMediaAttachTo = 211,
  kMediaPosition = 200,
};
inline constexpr size_t kMediaPathChars = 260;
inline constexpr size_t kMediaItemInfoSize = 704;

// Kit messages of the media screens: the open Add Media screens refill
// (0x400B) and the global navigation event (0x400C).
enum : uint16_t { kMsgMediaChanged = 0x400B, kMsgMediaNavigate = 0x400C };

void HandleMediaAppMessage(UINT message, WPARAM wParam, LPARAM lParam);

// After a kit post from inside a sent message: the UI thread's loop waits
// in GetMessageW, which serves sends without returning, so a thread
// message makes it look at the kit's queue.
void WakeKitLoop();

// The path a copy-data record carries: false when it has no NUL within
// its bytes (and within 260 characters).
bool ReadMediaPath(const COPYDATASTRUCT& record, std::u16string* path);
// Whether `sender` is the media window and the program that sent the
// message being handled owns it.
bool IsMediaAppSender(HWND sender);

// Request 201: a new waypoint at the current position in the waypoint
// slot (edit mode 5) with the hub's file attached.
void CreateWaypointForMediaFile();
// Request 210: how many kinds (waypoint, geocache) the file is attached to.
int32_t CountItemsOfFile(const std::u16string& path);

// Photo 0, audio 1, video 2 by the path's extension; -1 for another kind.
int32_t MediaKindOf(const std::u16string& path);
// Adds the file with the local time now unless the list holds it already
// or it is no image, recording or video; whether it was added.
bool AddMediaFile(AttachmentList& list, const std::u16string& path);
// "Photo file %s is already attached to %s..." (801; 450 audio, 966 video).
void ShowAlreadyAttachedMessage(const std::u16string& path, const std::u16string& itemName);
// The file name after the last backslash.
std::u16string MediaFileName(const std::u16string& path);

class CItemHolder;
class CGeocacheItemHolder;
// The holder's attachment list, made empty for a new item or loaded from
// the store; a new geocache without one raises "Low memory".
std::shared_ptr<AttachmentList> GetItemAttachments(CItemHolder& holder);
std::shared_ptr<AttachmentList> GetGeocacheAttachments(CGeocacheItemHolder& holder);
