// The media screens.
#include "media/mediascreens.h"

#include <algorithm>

#include "ce/locale.h"
#include "ce/time.h"
#include "media/medialink.h"

namespace {

std::vector<PegThing*>& OpenControls() {
  static std::vector<PegThing*> open;
  return open;
}

}  // namespace

void PostMediaChanged() {}

std::u16string MediaRowText(const std::u16string& path, const FILETIME& when) {
  const size_t slash = path.rfind(u'\\');
  const size_t from = slash == std::u16string::npos ? 0 : slash + 1;
  const size_t dot = path.find(u'.', from);
  std::u16string text = path.substr(from, dot == std::u16string::npos ? std::u16string::npos : dot - from);
  SYSTEMTIME t{};
  FileTimeToSystemTime(&when, &t);
  WCHAR date[12] = {}, time[8] = {};
  GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &t, u"MM/dd/yyyy", date, 12);
  GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &t, u"hh:mm", time, 8);
  return text + u"|" + date + u" " + time;
}

void JoinMediaScreens() { (void)OpenControls(); }
