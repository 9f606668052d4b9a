// "Importly.dll": the add-media library's three exports.
#include "addmedia.h"
#include "media/transscrollbar.h"

// Forwards three exported calls with C names to the AddMedia functions that hold the logic, so the
// host can look them up by plain name.
#define IMPORTLY_EXPORT extern "C" __attribute__((visibility("default")))

IMPORTLY_EXPORT int fnAddMediaInit(HINSTANCE resources, HWND parent, SysCompMgr* manager,
                                   CMediaLibClient* library, HMODULE* cameraSlot,
                                   AddMediaNavLink* navLink, PlayerBinding* player,
                                   CMPtrArray* dialogStacks) {
  // Comes first because AddMediaInit can stay in the menu's modal loop until the run ends.
  TransScrollBarInstall();
  return AddMediaInit(resources, parent, manager, library, cameraSlot, navLink, player,
                      dialogStacks);
}

IMPORTLY_EXPORT int fnAddMediaExist(void*) { return AddMediaExist(); }

IMPORTLY_EXPORT int fnAddMediaShow() {
  TransScrollBarInstall();
  return AddMediaShow();
}
