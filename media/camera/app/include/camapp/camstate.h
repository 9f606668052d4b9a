// The camera's settings and live state (one record inside the camera
// window, shared by reference with the bridge, the views and the capture
// control), its persistent part in "\HDD\USER\Camera.ini", and the storage
// services around each photo and clip: folders on the card, the write test,
// free space, how much still fits and the names of new files.
#pragma once

#include <cstdint>

#include "ce/types.h"

namespace camapp {

struct CameraState {
  int32_t Mode;  // 0 photo, 1 video
  int32_t CameraStorage;
  int32_t CameraZoom;  // 1 to 3
  int32_t PhotoQuality;
  int32_t PhotoResolution;  // 0 to 3
  WCHAR PhotoFilePrefix[32];
  int32_t PhotoFileIndex;
  int32_t VideoFileFormat;  // 0 MP4, 1 3GP
  int32_t VideoResolution;  // 0 160 x 120, 1 320 x 240
  int32_t VideoFPS;
  int32_t VideoDisplay;  // 0 time left, 1 time recorded
  WCHAR VideoFilePrefix[32];
  int32_t VideoFileIndex;
  int32_t ViewState;  // 0 to 7
  int32_t PhotosLeft;
  uint32_t ShownSeconds;
  uint32_t LimitSeconds;
  uint32_t ElapsedSeconds;
  int32_t Photo_memory;  // kilobytes of free RAM demanded, 0 none
  int32_t Video_memory;
  int32_t Closing;
  WCHAR CurrentFile[300];
};

inline constexpr const WCHAR* kCameraIniPath = u"\\HDD\\USER\\Camera.ini";

// Defaults for what is missing or unreadable. A file prefix that holds a
// path separator, a drive colon or ".." is unreadable too, so that files
// always stay in their folder.
void LoadCameraSettings(CameraState* state);
// Everything persistent but MEMORY_PARAM.
void SaveCameraSettings(CameraState* state);

int32_t StorageListInit(CameraState* state);
void StorageListRelease();
uint32_t StorageCount();

// out: 260 units.
int32_t StorageFolder(WCHAR* out, int32_t video);
// Free bytes to the caller on the photo folder's volume, the whole 64-bit
// figure (a large card is not full); 0 when it cannot be had.
uint64_t FreeBytes();
// 1 when the medium is write-protected, else 0.
int32_t CardWriteTest(const WCHAR* folder);
int32_t EnsureFolder(const WCHAR* path);
int32_t MakeFolder(const WCHAR* path);
uint32_t PhotosFit(int32_t resolution, int32_t quality);
uint32_t VideoSecondsFit(int32_t resolution, int32_t format);
// type 0 photo ".jpg", 1 ".mp4", 2 ".3gp"; out: 300 units.
int32_t MakeFileName(const WCHAR* prefix, WCHAR* out, int32_t type);

}  // namespace camapp
