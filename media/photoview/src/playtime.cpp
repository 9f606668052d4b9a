#include "photoview/playtime.h"

#include "media/sys.h"

int32_t FormatPlayTime(int32_t milliseconds, WCHAR* buffer) {
  if (milliseconds < 0 || !buffer) return 0;
  const int32_t hours = milliseconds / 3600000;
  const int32_t minutes = milliseconds / 60000 - 60 * hours;
  const int32_t seconds = milliseconds / 1000 - 60 * (milliseconds / 60000);
  WCHAR* at = buffer;
  if (hours > 0)
    at += SysSwprintf(at, 16, u"%d:%02d:", hours, minutes);
  else
    at += SysSwprintf(at, 16, u"%02d:", minutes);
  SysSwprintf(at, 16 - (at - buffer), u"%02d", seconds);
  return 1;
}
