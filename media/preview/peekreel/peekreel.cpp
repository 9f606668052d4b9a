// "Peekreel.dll": the one export the media application calls.
#include "peekview.h"

extern "C" __attribute__((visibility("default"))) int fnPreView(
    HINSTANCE resources, HWND host, SysCompMgr* manager, PreviewNavLink* link,
    PlayerBinding* player, CMPtrArray* dialogStacks, const WCHAR* path) {
  return PreviewRun(resources, host, manager, link, player, dialogStacks, path);
}
