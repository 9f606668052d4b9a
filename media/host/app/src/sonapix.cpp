// The media application's program: its built-in classes, then the start-up.
#include <cstdlib>

#include "ce/module.h"

#include "media/exifmeta.h"
#include "media/imgcodec.h"
#if SONAPIX_PLAYER
#include "media/mediaplayer.h"
#else
constexpr uint32_t kClassMediaPlayer = 0x91040100;
constexpr int32_t kMediaPlayerEntries = 42;
#endif
#include "media/medialibrary.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"
#include "sonapix/mediaapp.h"
#include "sonapix/viewerclasses.h"

namespace {

// Stands in for the player while the device has no plug-in manager
// ("Plughost.dll") or the build no player: it starts and stops, and every
// other call fails, so the suite runs without playing anything.
struct SilentPlayer {
  const SysEntry* entries;
};
int32_t SilentOk(void*) { return 0; }
int32_t SilentFree(void* o) {
  std::free(o);
  return 0;
}
int32_t SilentClassId(void*, uint32_t* id) {
  if (id) *id = kClassMediaPlayer;
  return 0;
}
int32_t SilentFail(void*) { return 3; }
const SysEntry* SilentEntries() {
  static SysEntry table[kMediaPlayerEntries];
  for (SysEntry& e : table) e = reinterpret_cast<SysEntry>(&SilentFail);
  table[0] = reinterpret_cast<SysEntry>(&SilentOk);
  table[1] = reinterpret_cast<SysEntry>(&SilentFree);
  table[2] = reinterpret_cast<SysEntry>(&SilentClassId);
  return table;
}

int32_t PlayerFactory(SysCompMgr* manager, void** object) {
  if (!manager || !object) return 2;
#if SONAPIX_PLAYER
  const int32_t st = MediaPlayerCreate(manager, object);
  if (st != 1) return st;
  HMODULE plughost = LoadLibraryW(u"Plughost.dll");
  if (plughost) {
    FreeLibrary(plughost);
    return st;
  }
#endif
  auto* p = static_cast<SilentPlayer*>(std::calloc(1, sizeof(SilentPlayer)));
  if (!p) return 4;
  p->entries = SilentEntries();
  *object = p;
  return 0;
}

int32_t RegisterClasses(SysCompMgr* manager) {
  int32_t st = SysCompMgrRegister(manager, kClassMediaLibrary, 0, 0, 0, MediaLibComponent::Create);
  if (st == 0) st = SysCompMgrRegister(manager, kClassMediaPlayer, 0, 0, 0, &PlayerFactory);
  if (st == 0) st = ExifRegisterComponent(manager);
  if (st == 0) st = ImgRegisterDecoders(manager);
  if (st == 0) st = ImgRegisterEncoders(manager);
  // The thumbnail engine the view libraries' photo grids draw from, over
  // its thumbnail maker.
  if (st == 0) st = TGRegister(manager);
  if (st == 0) st = ThumbEngineRegister(manager);
  // The photo viewer and the slide player the photo views and the add-media
  // pick view show photos with.
  if (st == 0) st = RegisterViewerClasses(manager);
  return st;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  Host().registerClasses = &RegisterClasses;
  return SonapixMain(instance);
}
