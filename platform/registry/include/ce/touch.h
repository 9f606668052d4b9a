// The touch screen's calibration. There is no screen to tap here: the
// calibration ends at once as a finished one would, leaving the driver's
// fixed "CalibrationData" text under HKEY_LOCAL_MACHINE
// "Hardware\DeviceMap\Touch", and answers TRUE.
#pragma once

#include "ce/types.h"

#define TOUCH_CALIBRATION_DATA u"512,512 112,112 912,112 912,912 112,912"

BOOL TouchCalibrate();
