// The library's start-up: the instance handle is kept for every reason.
#include "toolbar_internal.h"

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD, LPVOID) {
  quickbar::TB().instance = instance;
  return TRUE;
}
