// The recorder component (class 0x91080500): what the camera window
// previews and records through. Its table follows the media suite's
// component contract (media/component.h); entries 4 and on are its own.
// Results are engine codes mapped for the boundary (MapComponentResult).
#pragma once

#include <cstdint>

#include "media/component.h"

namespace camrec {

constexpr uint32_t kClassRecorder = 0x91080500;

// Event record given to the component's callback.
struct RecorderEvent {
  uint32_t state;  // 0 idle, 1 previewing or stopped, 2 recording, 3 paused
  uint32_t time;   // ms
  uint32_t finalTime;
  uint32_t result;  // 0x80001 when a limit ended the recording
  uint32_t zero[3];
  uint32_t width, height;
};
typedef int32_t (*RecorderEventFn)(const RecorderEvent* event, void* user);
struct RecorderInitRecord {
  RecorderEventFn callback;
  void* user;
};

// Recording parameters, ten words.
struct RecordParams {
  uint32_t container;   // 1 mp4, 2 3gp, 3 3g2, 4 amr, 5 aac, 6 3gp, 7 qcp, 8 wav
  uint32_t videoCodec;  // 0/1 none, 2 MPEG-4, 3 H.263
  uint32_t audioCodec;  // 0/1 none, 2 AMR-NB, 3 qcp, 4 aac, 5 imaa, 6 pcm
  uint32_t unused;
  uint32_t width, height;
  uint32_t maxDuration;  // ms, 0 none
  uint32_t maxSize;      // bytes, 0 none
  uint32_t bitRate;
  uint32_t frameRate1000;
};

// Display record, eleven words: an empty rectangle takes the other's value.
struct DisplayRecord {
  uint32_t window, unused;
  int32_t first[4], second[4];
  uint32_t unused2;
};

}  // namespace camrec
namespace camrec {
struct FileParams;
struct VideoParams;
struct AudioParams;
// The engine's file, video and audio records of a parameter record (with
// its "none" limits already -1); 0, or the code of a codec without an entry.
int32_t SplitRecordParams(const RecordParams& p, FileParams* f, VideoParams* v, AudioParams* a);

// The component's factory, as registered with a manager.
int32_t RecorderComponentCreate(SysCompMgr* manager, void** object);

// Entry points 4 and on, called through the table.
namespace rc {
int32_t Release(void* o);
int32_t GetInfo(void* o, uint32_t info[15]);
int32_t SetDisplay(void* o, const DisplayRecord* d);
int32_t StartPreview(void* o, int32_t withCamera);
int32_t StopPreview(void* o);
int32_t Record(void* o, const WCHAR* path, const RecordParams* p);
int32_t Pause(void* o);
int32_t Resume(void* o);
int32_t Stop(void* o);
int32_t ShowPreview(void* o);
int32_t HidePreview(void* o);
int32_t SetParam(void* o, int32_t type, const void* value);
int32_t GetParam(void* o, int32_t type, uintptr_t* a, uintptr_t* b, uintptr_t* c);
}  // namespace rc

// Through the table, as a caller holding only the interface does.
template <class Fn>
Fn RecorderEntry(void* o, int n) {
  return SysCompEntry<Fn>(o, n);
}
enum RecorderSlot : int {
  kRecSlotInit = 0,
  kRecSlotRelease = 1,
  kRecSlotGetInfo = 6,
  kRecSlotSetDisplay = 7,
  kRecSlotStartPreview = 9,
  kRecSlotStopPreview = 10,
  kRecSlotRecord = 11,
  kRecSlotPause = 12,
  kRecSlotResume = 13,
  kRecSlotStop = 14,
  kRecSlotShowPreview = 15,
  kRecSlotHidePreview = 16,
  kRecSlotSetParam = 17,
  kRecSlotGetParam = 18,
};

// Typed calls through the table.
inline int32_t RecorderInitCall(void* o, const RecorderInitRecord* init) {
  return SysCompInit(o, init);
}
inline int32_t RecorderRelease(void* o) { return SysCompUninit(o); }
inline int32_t RecorderSetDisplay(void* o, const DisplayRecord* d) {
  return RecorderEntry<int32_t (*)(void*, const DisplayRecord*)>(o, kRecSlotSetDisplay)(o, d);
}
inline int32_t RecorderStartPreview(void* o, int32_t withCamera) {
  return RecorderEntry<int32_t (*)(void*, int32_t)>(o, kRecSlotStartPreview)(o, withCamera);
}
inline int32_t RecorderStopPreview(void* o) {
  return RecorderEntry<int32_t (*)(void*)>(o, kRecSlotStopPreview)(o);
}
inline int32_t RecorderRecord(void* o, const WCHAR* path, const RecordParams* p) {
  return RecorderEntry<int32_t (*)(void*, const WCHAR*, const RecordParams*)>(o, kRecSlotRecord)(
      o, path, p);
}
inline int32_t RecorderPause(void* o) {
  return RecorderEntry<int32_t (*)(void*)>(o, kRecSlotPause)(o);
}
inline int32_t RecorderResume(void* o) {
  return RecorderEntry<int32_t (*)(void*)>(o, kRecSlotResume)(o);
}
inline int32_t RecorderStop(void* o) {
  return RecorderEntry<int32_t (*)(void*)>(o, kRecSlotStop)(o);
}
inline int32_t RecorderGetParam(void* o, int32_t type, uintptr_t* a, uintptr_t* b, uintptr_t* c) {
  return RecorderEntry<int32_t (*)(void*, int32_t, uintptr_t*, uintptr_t*, uintptr_t*)>(
      o, kRecSlotGetParam)(o, type, a, b, c);
}
inline int32_t RecorderSetParam(void* o, int32_t type, const void* value) {
  return RecorderEntry<int32_t (*)(void*, int32_t, const void*)>(o, kRecSlotSetParam)(o, type,
                                                                                      value);
}
inline int32_t RecorderGetInfo(void* o, uint32_t info[15]) {
  return RecorderEntry<int32_t (*)(void*, uint32_t*)>(o, kRecSlotGetInfo)(o, info);
}

}  // namespace camrec
