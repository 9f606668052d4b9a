// The photo viewer (class 0x90840320) and the slide player (0x90840322)
// in the application's component manager, for the view libraries.
#pragma once

#include <cstdint>

#include "media/component.h"

// 0, or the first failing registration's answer.
int32_t RegisterViewerClasses(SysCompMgr* manager);
