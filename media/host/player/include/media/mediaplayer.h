// The media player component (class 0x91040100): the suite's component
// contract around one player instance of "Plughost.dll" - settings,
// volume and seek steps, client notices through CVideoStateHandle, HTTP
// media cached by the URL cache, frames converted for the client and the
// list of playable extensions. Entries take the object first; results pass
// through PlayerMapError. No lock: the instance's callbacks update the
// player from its own thread.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "plughost/plughost.h"

constexpr uint32_t kClassMediaPlayer = 0x91040100;
constexpr int32_t kMediaPlayerEntries = 42;

// Entry numbers of the component's own calls.
enum MediaPlayerEntry : int32_t {
  kMpStep = 4,
  kMpExtra = 5,
  kMpSetSettings = 6,
  kMpGetSettings = 7,
  kMpSetProperty = 8,
  kMpGetProperty = 9,
  kMpOpenPath = 10,
  kMpOpenStream = 11,
  kMpPlay = 12,
  kMpPause = 13,
  kMpStop = 14,
  kMpClose = 15,
  kMpSeek = 16,
  kMpSetDisplayMode = 17,
  kMpGetDisplayMode = 18,
  kMpSetWords = 19,
  kMpSetRecord = 20,
  kMpGetRecord = 21,
  kMpGetInstanceValue = 22,
  kMpGetState = 23,
  kMpPosition = 24,
  kMpGetMediaInfo = 25,
  kMpGetStreamInfo = 26,
  kMpSetParams = 27,
  kMpSetRotation = 28,
  kMpSetDisplayValue = 29,
  kMpSetVolume = 30,
  kMpGetVolume = 31,
  kMpSetSoundMode = 32,
  kMpGetSoundMode = 33,
  kMpKeepDownload = 35,
  kMpListExtensions = 37,
  kMpGetFrame = 38,
  kMpSetPlayerRecord = 40,
  kMpGetPlayerValue = 41,
};

// The settings block (entries 6 and 7 copy it whole) and the network
// block, whose two texts entry 6 copies.
constexpr int32_t kMediaPlayerSettingsBytes = 588;
struct MediaPlayerNetwork {
  int32_t word[5];  // ids 65538, 65542, 65541, 65544, 65546
  WCHAR* text65545;
  WCHAR* text65543;
};

// Steps of entry 4.
enum MediaPlayerStepType : int32_t {
  kStepVolumeUp = 0,
  kStepVolumeDown = 1,
  kStepSeekBack = 2,
  kStepSeekForward = 3,
  kStepToggle = 4,
};

// Frame types of entry 38 and of PlayerCaptureStreamFrame.
constexpr int32_t kFrameTypeRgb24 = 1;
constexpr int32_t kFrameTypeRgb565 = 5;
constexpr int32_t kFrameTypeRgb565Be = 6;
constexpr int32_t kFrameTypeYuv = 15;

// The client's parameter record (entries 0 and 27).
struct MediaPlayerParams {
  int32_t window;
  int32_t reserved;
  int32_t rect1[4];
  int32_t rect2[4];
  int32_t option;
  void (*notify)(void* notice, void* user);
  void* notifyUser;
  void (*event)(void* event, void* user, int32_t code);
  void* eventUser;
};

// The tag buffer of entries 25 and 26 (1024 bytes): title, artist, album,
// a fourth text and genre; `requested` 0 asks for wide text, any other
// value for the bytes as stored (at most 198, without a byte-order mark),
// and each field's encoding comes back in `encoding`.
struct MediaPlayerTags {
  WCHAR field[5][100];
  int32_t requested;
  int32_t encoding[5];
};
static_assert(sizeof(MediaPlayerTags) == 1024);

// A tag text into a 100-character field: raw when `requested` is not 0
// (answers the encoding), else converted to wide text of at most 99
// characters (answers 1; an unknown encoding leaves the field empty).
int32_t PlayerTagToWide(WCHAR* field, int32_t requested, const uint8_t* text, int32_t bytes,
                        int32_t encoding);
// UTF-8 to wide text of at most `count` - 1 characters and a 0; lead
// bytes of sequences of 1 to 6 bytes, an invalid lead byte ends the text.
// Answers the characters written.
int32_t PlayerUtf8ToWide(const uint8_t* text, int32_t bytes, WCHAR* out, int32_t count);

// The registered factory: binds "Plughost.dll" by name. 2 for null
// arguments, 7 out of memory, the manager's Initialize error.
int32_t MediaPlayerCreate(SysCompMgr* manager, void** object);
// The same over a given export table (the caller keeps it alive).
int32_t MediaPlayerCreateWith(SysCompMgr* manager, const PlughostExports* exports, void** object);

// A frame of a stream by a temporary instance (the video thumbnail
// generator's grab): types 1, 5 and 6; *width and *height in the wanted
// size, out the delivered one; 2 for a buffer below the frame.
int32_t PlayerCaptureStreamFrame(void* player, SysFile* stream, int32_t second, uint8_t* buffer,
                                 int32_t* size, int32_t type, int32_t* width, int32_t* height);

// PlayerFitSize: the size a frame of frameW x frameH is delivered at.
void PlayerFitSize(int32_t frameW, int32_t frameH, int32_t* width, int32_t* height, int32_t k,
                   bool even);

// Calls of the entry table, for clients of the component.
template <class Fn, class... A>
int32_t MediaPlayerCall(void* player, int32_t entry, A... args) {
  return SysCompEntry<Fn>(player, entry)(player, args...);
}
