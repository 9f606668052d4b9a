// The window bridge: the camera window's input into the UI engine, the
// views' actions back to the window as message 1124, and every picture the
// window shows: a 5-6-5 frame with the last still (or nothing where the
// driver paints its preview) and the engine's canvas blended on top. One
// lock ("UI_EVENT") admits one thread at a time into the engine.
#pragma once

#include <cstdint>

#include "camapp/camstate.h"
#include "ce/module.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"

namespace camapp {

constexpr int32_t kFrameWidth = 240;
constexpr int32_t kFrameHeight = 297;

void BridgeStart(HWND window, CameraState* state, HMODULE module);
void BridgeSetTextModule(HMODULE module);
CameraState* BridgeGetCameraState();
// The window code of a view action (1 to 28), 0 for any other number.
UINT ViewActionCode(int32_t action);
void PostViewAction(int32_t action);
int32_t BridgeInput(UINT message, WPARAM word, LPARAM lparam);
int32_t BridgeCompose(uint16_t* frame, int32_t width, int32_t height);
void BridgeFrameUpdate();
void BridgeStop();
// The still (a 16-bit DIB) or null in the preview states.
int32_t DrawFrame(const BITMAPINFOHEADER* still);
// One pixel of the blend: 5-6-5 frame pixel under a 0xAARRGGBB word.
uint16_t BlendPixel(uint16_t frame, uint32_t overlay);

// The root of the engine, for tests.
void* BridgeRoot();

}  // namespace camapp
