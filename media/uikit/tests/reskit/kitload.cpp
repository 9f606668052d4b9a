// A library that carries its own copy of the kit, as each view library
// does: the test loads and unloads it to see that nothing stays behind.
#include "media/uibitmap.h"
#include "media/uidialogs.h"

// Wakes the kit's picture pack, dialog stack and busy animation state.
extern "C" __attribute__((visibility("default"))) int KitLoadTouch() {
  alignas(8) static char manager[64];
  if (!UiInitResBitmaps(reinterpret_cast<SysCompMgr*>(manager))) return 0;
  const int open = int(UiOpenDialogs().size());
  UiBusyStop();
  UiFreeResBitmaps();
  UiInitResBitmaps(reinterpret_cast<SysCompMgr*>(manager));  // left for the unload
  return open == 0 ? 1 : 0;
}
