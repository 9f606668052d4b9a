// The media plug-in manager "Plughost.dll" as the media player binds it:
// five exports by name and the player instance they hand out, whose
// operations callers reach by their position in its table. Every
// operation answers 0 for success.
#pragma once

#include <cstdint>

#include "ce/types.h"

struct SysFile;

// The player's type and sub type.
constexpr uint32_t kPlughostPlayer = 0x706C7972;  // 'plyr'

// Instance parameters the player sets or reads.
constexpr int32_t kPlughostParamRotation = 1;
constexpr int32_t kPlughostParamValue = 7;
constexpr int32_t kPlughostParamSoundMode = 9;
constexpr int32_t kPlughostParamDisplayMode = 0x1000004;
constexpr int32_t kPlughostParamTags = 0x500000E;
constexpr int32_t kPlughostParamNetwork = 0x5000017;
constexpr int32_t kPlughostParamCacheFile = 0x500001B;
constexpr int32_t kPlughostParamDownloadCallback = 0x500001C;
constexpr int32_t kPlughostParamDisplay = 0x9000001;
constexpr int32_t kPlughostParamInvert = 0x900000A;
constexpr int32_t kPlughostParamDisplayValue = 0x9000003;
constexpr int32_t kPlughostParamNetworkStats = 0x5000003;
constexpr int32_t kPlughostParamProxy = 0x5000027;
constexpr int32_t kPlughostParamProxyPort = 0x5000028;

// The tag record (parameter 0x500000E): title, artist, album, a fourth
// text and genre, each as (encoding, byte length, bytes); encodings 0 the
// OEM code page, 1 UTF-16 LE, 2 UTF-16 BE, 3 UTF-8. The texts stay the
// instance's until its next call. (On the device the five stand at record
// bytes 12, 24, 36, 92 and 48.)
struct PlughostTagText {
  int32_t encoding;
  int32_t bytes;
  const uint8_t* text;
};
struct PlughostTagRecord {
  PlughostTagText field[5];
};

// The network record (parameter 0x5000017): eight words, -1 where unset,
// and a text (word 8 on the device).
struct PlughostNetworkRecord {
  int32_t word[8];
  const WCHAR* text;
};

// Status callback: a 40-byte position record (instance state, code,
// position ms, duration ms). Download callback: a 32-bit transfer record.
typedef void (*PlughostStatusFn)(void* user, const int32_t* positionRecord);
typedef void (*PlughostDownloadFn)(void* user, const int32_t* transferRecord);
struct PlughostDownloadHook {
  PlughostDownloadFn callback;
  void* user;
};

// Media record (36 bytes): word 0 kind, 1 duration ms, 2 and 3 video
// width and height, 4 bit rate, 6 has audio, 7 has video.
// Frame descriptor (20 bytes): width, height, bytes, format, rotation.
class PlughostPlayer {
 public:
  virtual ~PlughostPlayer() = default;                                           // 0
  virtual int32_t Open(const WCHAR* path) = 0;                                   // 1
  virtual int32_t Close() = 0;                                                   // 2
  virtual int32_t MediaRecord(const WCHAR* path, int32_t* record) = 0;           // 3
  virtual int32_t AudioRecord(int32_t zero, int32_t* record) = 0;                // 4
  virtual int32_t VideoRecord(int32_t zero, int32_t* record) = 0;                // 5
  virtual int32_t SetStatusCallback(PlughostStatusFn callback, void* user) = 0;  // 6
  virtual int32_t Play(int32_t a, int32_t b) = 0;                                // 7
  virtual int32_t Pause(int32_t a, int32_t b) = 0;                               // 8
  virtual int32_t Stop() = 0;                                                    // 9
  virtual int32_t Seek(int32_t position) = 0;                                    // 10
  virtual int32_t SetVolume(int32_t volume) = 0;                                 // 11
  virtual int32_t Reserved12() { return 1; }                                     // 12
  virtual int32_t Position(int32_t* position, int32_t second) = 0;               // 13
  virtual int32_t Reserved14() { return 1; }                                     // 14
  // A null buffer fills only the descriptor (word 2 the bytes).
  virtual int32_t CurrentFrame(uint8_t* buffer, int32_t* descriptor) = 0;  // 15
  // request: width, height, bytes; renders a frame of the open stream.
  virtual int32_t RenderFrame(int32_t zero, uint8_t* buffer, int32_t* request) = 0;    // 16
  virtual int32_t SetParam(int32_t id, intptr_t value) = 0;                            // 17
  virtual int32_t GetParam(int32_t id, void* value) = 0;                               // 18
  virtual int32_t Extra(int32_t a, int32_t b) = 0;                                     // 19
  virtual int32_t OpenStream(SysFile* stream, int32_t second) = 0;                     // 20
  virtual int32_t StreamRecord(SysFile* stream, int32_t second, int32_t* record) = 0;  // 21
};

typedef int32_t (*PlughostInitializeFn)();
typedef int32_t (*PlughostUninitializeFn)();
typedef int32_t (*PlughostCreateInstanceFn)(uint32_t type, uint32_t subType, PlughostPlayer** out);
typedef int32_t (*PlughostReleaseInstanceFn)(uint32_t type, uint32_t subType,
                                             PlughostPlayer* instance);
// Extensions without dots, each ended by a NUL; size in characters.
typedef int32_t (*PlughostGetSupportFileExtFn)(WCHAR* buffer, int32_t size);

struct PlughostExports {
  PlughostInitializeFn initialize;
  PlughostUninitializeFn uninitialize;
  PlughostCreateInstanceFn createInstance;
  PlughostReleaseInstanceFn releaseInstance;
  PlughostGetSupportFileExtFn getSupportFileExt;
};
