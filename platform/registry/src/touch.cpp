// TouchCalibrate: the registry's calibration text, as the driver leaves it.
#include "ce/touch.h"

#include "ce/registry.h"

BOOL TouchCalibrate() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Hardware\\DeviceMap\\Touch", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return FALSE;
  const char16_t data[] = TOUCH_CALIBRATION_DATA;
  RegSetValueExW(key, u"CalibrationData", 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                 sizeof data);
  RegCloseKey(key);
  return TRUE;
}
