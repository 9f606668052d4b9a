// The media library component (class 0x94140040) as its callers see it: a
// component (media/component.h) whose table has 42 entries, each taking the
// component first and answering the library's status (0 success, 2 bad
// argument or no such object, 3 not found or failed, 4 out of memory).
// Only the entries the host and the query sources call are typed here.
#pragma once

#include <cstdint>

#include "media/component.h"

constexpr uint32_t kClassMediaLibrary = 0x94140040;
constexpr uint32_t kClassTagReader = 0x94140075;

// An event of the library: the result that holds the changed record (or a
// value of the library's), a second value, the reason, and the phase.
struct MediaLibEvent {
  intptr_t source;
  int32_t second;
  int32_t reason;  // 1, 2, 3, 4, 5 or 1000
  int32_t phase;   // 1 a series starts, 3 it ends, else a step
};
constexpr int32_t kMediaLibPhaseStart = 1;
constexpr int32_t kMediaLibPhaseEnd = 3;

typedef void (*MediaLibEventCallback)(int32_t argument, const MediaLibEvent* event, void* user);

// Entry numbers.
constexpr int32_t kMediaLibGetMediaCounts = 4;
constexpr int32_t kMediaLibSetEventCallback = 5;
constexpr int32_t kMediaLibSetTagCallbacks = 7;
constexpr int32_t kMediaLibAddMediaFile = 27;
constexpr int32_t kMediaLibDeleteMedia = 28;
constexpr int32_t kMediaLibSetMediaValue = 29;
constexpr int32_t kMediaLibGetMediaValue = 30;
constexpr int32_t kMediaLibAddListItem = 31;
constexpr int32_t kMediaLibDeleteListItem = 32;
constexpr int32_t kMediaLibSetItemValue = 34;
constexpr int32_t kMediaLibGetItemValue = 35;
constexpr int32_t kMediaLibEntryCount = 42;

// The 44-byte record of entry 4: eleven counters (word 0 images, 2 audio,
// 4 recordings, 6 videos, 8 audiobooks).
constexpr int32_t kMediaCountWords = 11;

// The host's tag reading, given with entry 7: read a file's tags, get one
// value by MTP property code (a text's length in characters, or bytes for
// the 8-bit texts of audiobooks), give a value back, forget the file.
struct MediaLibTagCallbacks {
  int32_t (*read)(const WCHAR* path, int32_t user);
  int32_t (*get)(const uint16_t* code, void** value, int32_t* length, int32_t user);
  void (*release)(void* value, int32_t user);
  void (*finish)(int32_t user);
};
typedef int32_t (*MediaLibSetTagCallbacksFn)(void* lib, const MediaLibTagCallbacks* callbacks,
                                             int32_t user);

typedef int32_t (*MediaLibGetMediaCountsFn)(void* lib, uint32_t* counts);
typedef int32_t (*MediaLibSetEventCallbackFn)(void* lib, MediaLibEventCallback callback,
                                              void* user);
typedef int32_t (*MediaLibAddMediaFileFn)(void* lib, const WCHAR* path, int32_t kind, int32_t* id);
typedef int32_t (*MediaLibDeleteMediaFn)(void* lib, int32_t id);
typedef int32_t (*MediaLibSetMediaValueFn)(void* lib, int32_t id, uint32_t property,
                                           const void* data, int32_t size);
typedef int32_t (*MediaLibGetMediaValueFn)(void* lib, int32_t id, uint32_t property, void* buffer,
                                           int32_t* size);
typedef int32_t (*MediaLibAddListItemFn)(void* lib, int32_t kind, const WCHAR* name,
                                         int32_t* value);
typedef int32_t (*MediaLibDeleteListItemFn)(void* lib, int32_t kind, int32_t id);
typedef int32_t (*MediaLibSetItemValueFn)(void* lib, int32_t kind, int32_t id, uint32_t property,
                                          const void* data, int32_t size);
typedef int32_t (*MediaLibGetItemValueFn)(void* lib, int32_t kind, int32_t id, uint32_t property,
                                          void* buffer, int32_t* size);

// Record properties (MTP object property codes).
constexpr uint32_t kMediaPropFilePath = 0xDC07;
constexpr uint32_t kMediaPropName = 0xDC44;
