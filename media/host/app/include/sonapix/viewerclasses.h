// The animated GIF player (class 0x90840321), the photo viewer
// (0x90840320) and the slide player (0x90840322) in the application's
// component manager, for the view libraries. Apart from the program's
// other classes: the viewer's and the slide player's headers each name
// their own effect constants.
#pragma once

#include <cstdint>

#include "media/component.h"

// Each: 0, or the manager's answer.
int32_t RegisterGifPlayer(SysCompMgr* manager);
int32_t RegisterImageViewer(SysCompMgr* manager);
int32_t RegisterSlidePlayer(SysCompMgr* manager);
