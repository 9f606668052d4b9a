// The video thumbnail generator (class 0x94140270, main type 0x7000000,
// sub type 254, priority 3): a thumbnail of an MP4, 3GP, 3G2, ASF, AVI or
// WMV file from one frame the media player renders, as an RGB565 frame
// (0x15000454). Entries as the thumbnail engine drives its generators:
// 0 Init, 1 Uninit, 2 class id, 3 version, 4 SetSource (TGRequest), 5 Run,
// 6 GetResult (TGResult), 7 flag query, 8 CanHandle, 9 GetExtensions. One
// instance serves one file, on one thread.
#pragma once

#include <cstdint>

#include "media/component.h"

constexpr uint32_t kClassVideoThumbGenerator = 0x94140270;
constexpr uint32_t kVideoThumbSubType = 254;
constexpr uint32_t kVideoThumbFormat = 0x15000454;

// 0 with the object when the media player class exists, 1 (object made)
// when it does not; 2 null arguments; 4 out of memory.
int32_t VideoThumbGeneratorCreate(SysCompMgr* manager, void** object);
// The four-character code of a path's extension ("mp4 " for ".MP4"), 0
// for any other.
uint32_t VideoThumbMediaCode(const WCHAR* path);
