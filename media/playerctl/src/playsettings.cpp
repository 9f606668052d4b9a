// The play views' settings through the media suite's settings store.
#include "media/playsettings.h"

#include "media/sysprofile.h"

namespace {
constexpr const WCHAR* kSection = u"MusicSetting";

bool ReadInt(SysProfile* store, const WCHAR* key, int32_t* value) {
  SysProfileItem item{kSection, key, value, kSysProfileInteger, 4};
  return SysProfileRead(store, &item) == 1;
}

void WriteInt(SysProfile* store, const WCHAR* key, int32_t value) {
  SysProfileItem item{kSection, key, &value, kSysProfileInteger, 4};
  SysProfileWrite(store, &item);
}
}  // namespace

int32_t ReadPlaySettings(PlaySettingsView* view) {
  if (!view) return 0;
  SysProfile* store = SysProfileOpen(view->file);
  if (!store) {
    view->setting.orderType = 0;
    view->setting.repeatType = kRepeatOnce;
    view->setting.eqMode = 0;
    WritePlaySettings(view);
    return 0;
  }
  bool missed = false;
  if (!ReadInt(store, u"Shuffle", &view->setting.orderType))
    view->setting.orderType = 0, missed = true;
  if (!ReadInt(store, u"Repeat", &view->setting.repeatType))
    view->setting.repeatType = kRepeatAll, missed = true;
  if (!ReadInt(store, u"EQMode", &view->setting.eqMode)) view->setting.eqMode = 0, missed = true;
  SysProfileClose(store);
  if (missed) WritePlaySettings(view);
  return 1;
}

int32_t WritePlaySettings(PlaySettingsView* view) {
  if (!view) return 0;
  SysProfile* store = SysProfileOpen(view->file);
  if (!store) return 0;
  WriteInt(store, u"Shuffle", view->setting.orderType);
  WriteInt(store, u"Repeat", view->setting.repeatType);
  WriteInt(store, u"CurrentPlayID", view->binding ? view->binding->GetCurPlayID() : -1);
  WriteInt(store, u"CurrentPlayPos", view->position);
  SysProfileClose(store);
  return 1;
}
