// The media application's program: its built-in classes, then the start-up.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ce/gdijournal.h"
#include "ce/module.h"

#include "media/exifmeta.h"
#include "media/imgcodec.h"
#include "media/sysarray.h"
#include "media/placelayer.h"
#include "media/playlistfile.h"
#include "media/tagreader.h"
#if SONAPIX_PLAYER
#include "media/mediaplayer.h"
#include "media/videothumb.h"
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

int32_t RegisterMediaLibrary(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassMediaLibrary, 0, 0, 0, &MediaLibComponent::Create);
}
// The scan reads the tags of every song it adds through it; the music
// play view registers its own build when it opens, which then stands
// behind this one.
int32_t RegisterTagReader(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassTagReader, 0, 0, 0, &TagReaderComponent::Create);
}
#if SONAPIX_PLAYER
int32_t RegisterVideoThumbGenerator(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassVideoThumbGenerator, kTypeThumbGenerator, kVideoThumbSubType,
                            3, &VideoThumbGeneratorCreate);
}
#endif
int32_t RegisterBmpDecoder(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassBmpDecoder, kTypeImageDecoder, kImgSubBmp, kImgCodecPriority,
                            &BmpDecoderCreate);
}
int32_t RegisterJpegDecoder(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassJpegDecoder, kTypeImageDecoder, kImgSubJpeg, kImgCodecPriority,
                            &JpegDecoderCreate);
}
int32_t RegisterPngDecoder(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassPngDecoder, kTypeImageDecoder, kImgSubPng, kImgCodecPriority,
                            &PngDecoderCreate);
}
int32_t RegisterJpegEncoder(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassJpegEncoder, kTypeImageEncoder, kImgSubJpeg, kImgCodecPriority,
                            &JpegEncoderCreate);
}
int32_t RegisterGifDecoder(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassGifDecoder, kTypeImageDecoder, kImgSubGif, kImgCodecPriority,
                            &GifDecoderCreate);
}
int32_t RegisterPlayer(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassMediaPlayer, 0, 0, 3, &PlayerFactory);
}
// The library's scan makes the playlist files it meets into playlists and
// files each photo's position into place cells through these two.
int32_t RegisterPlaylistReader(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassPlaylistFile, 0, 0, 0, &PlaylistFileComponent::Create);
}
int32_t RegisterPlaceLayer(SysCompMgr* m) {
  return SysCompMgrRegister(m, kClassPlaceLayer, 0, 0, 0, &PlaceLayerComponent::Create);
}

// The built-in classes in the order the application registers them, all
// before any plug-in loads, so no plug-in replaces one of them.
int32_t RegisterClasses(SysCompMgr* manager) {
  int32_t (*const steps[])(SysCompMgr*) = {
    &RegisterMediaLibrary,
    &RegisterTagReader,
    &TGRegister,
#if SONAPIX_PLAYER
    &RegisterVideoThumbGenerator,
#endif
    &RegisterGifPlayer,
    &RegisterImageViewer,
    &RegisterBmpDecoder,
    &RegisterJpegDecoder,
    &RegisterPngDecoder,
    &RegisterJpegEncoder,
    &RegisterGifDecoder,
    &RegisterPlayer,
    &ThumbEngineRegister,
    &RegisterSlidePlayer,
    &ExifRegisterComponent,
    &RegisterPlaylistReader,
    &RegisterPlaceLayer
  };
  for (auto step : steps)
    if (const int32_t st = step(manager); st != 0) return st;
  return 0;
}

// The journeys' journal names the manager's classes as its enumeration
// gives them ("class ID MAIN SUB PRIORITY REGISTRATION", the id in hex,
// the registration "-" for a plug-in's class).
std::string ClassLines() {
  SysCompMgr* m = Host().manager;
  void* cursor = nullptr;
  if (!m || SysCompMgrEnumBegin(m, &cursor) != 0) return {};
  std::string out;
  ComponentClassInfo info{};
  while (SysCompMgrEnumNext(m, cursor, &info) == 0) {
    std::string registration = "-";
    for (int32_t i = 0; i < SysRecordArrayCount(m->classes); ++i) {
      void* e = nullptr;
      if (SysRecordArrayGet(m->classes, i, &e) == 0 &&
          static_cast<const SysClassRecord*>(e)->classId == info.classId)
        registration = std::to_string(static_cast<const SysClassRecord*>(e)->registration);
    }
    char line[96];
    std::snprintf(line, sizeof line, "class %08X %u %u %u %s\n", info.classId, info.mainType,
                  info.subType, info.priority, registration.c_str());
    out += line;
  }
  SysCompMgrEnumEnd(m, cursor);
  return out;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  Host().registerClasses = &RegisterClasses;
  ce::set_text_journal_extra(&ClassLines);
  return SonapixMain(instance);
}
