// The recording functions library "Voxcap.dll": a host loads it by name,
// looks up the six functions below by name and records the microphone into
// an AAC file (ADTS frames, 16000 Hz, mono), an MP4/3GP file with one
// AAC track for paths ending in .mp4, .3gp or .3g2, or an AMR file of
// AMR-NB frames (8000 Hz, mono; the mode from the rate index's bit rate)
// for paths ending in .amr. Progress comes back as messages posted to the
// window given to fnInit.
#pragma once

#include <cstdint>

#include "ce/wingdi.h"

// Messages to the owner window (wParam: elapsed ms; lParam: the same for
// RecMsgStopped after a recording, else 0). There is no 0x0704.
constexpr UINT kRecMsgStopped = 0x0700;       // stopped; also once when fnInit opens
constexpr UINT kRecMsgPaused = 0x0701;        //
constexpr UINT kRecMsgLimitReached = 0x0702;  // right after RecMsgStopped
constexpr UINT kRecMsgProgress = 0x0703;      // opened (0), then while recording
constexpr UINT kRecMsgClosed = 0x0705;        // preview closed, recorder idle

// fnRecord's rate index 0-7 picks the bit rate.
constexpr int32_t kRecordBitRates[8] = {4864, 5273, 6041, 6860, 7577, 8140, 10444, 12492};

extern "C" {
// 1 when initialised (also when it already was), 0 on failure.
int32_t fnInit(HWND owner);
// 0 when the recording started (and when the library is not initialised);
// else the engine's code: 2 for a bad argument or a rate index outside 0-7,
// 4 for a container this library cannot write (.avi, .asf, .wav).
int32_t fnRecord(const WCHAR* path, int32_t rateIndex);
int32_t fnStop();    // releases everything; 1
int32_t fnPause();   // 1
int32_t fnResume();  // 1
// 1 when a recorder exists, else 0.
int32_t fnRefresh();
}

// What a host looks up by name.
typedef int32_t (*VoxcapInitFn)(HWND owner);
typedef int32_t (*VoxcapRecordFn)(const WCHAR* path, int32_t rateIndex);
typedef int32_t (*VoxcapCallFn)();
