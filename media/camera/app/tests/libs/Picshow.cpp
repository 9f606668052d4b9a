// The clip player stand-in: fnPreviewVideo remembers what it was asked to
// play and returns at once, as if the user closed the player.
#include <ce/winuser.h>

#include <cstring>

namespace {
char16_t g_last[300];
int g_calls = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) int fnPreviewVideo(HWND, const char16_t* path,
                                                                     void*) {
  size_t i = 0;
  for (; path && path[i] && i + 1 < 300; ++i) g_last[i] = path[i];
  g_last[i] = 0;
  ++g_calls;
  return 0;
}

extern "C" __attribute__((visibility("default"))) const char16_t* PicshowLastPath(int* calls) {
  if (calls) *calls = g_calls;
  return g_last;
}
