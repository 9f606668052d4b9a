// The hidden window behind a timer, for the timer tests.
#pragma once

#include "ce/winuser.h"
#include "media/systimer.h"

HWND SysTimerWindowOf(const SysTimer* timer);
