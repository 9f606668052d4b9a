#include "media/videothumb.h"

#include <cstring>
#include <new>
#include <vector>

#include "media/frameroutines.h"
#include "media/mediaplayer.h"
#include "media/sysfile.h"
#include "media/thumbgen.h"

namespace {

struct Extension {
  const WCHAR* text;
  uint32_t code;
};
constexpr Extension kExtensions[] = {
    {u".mp4", 0x6D703420}, {u".3gp", 0x33677020}, {u".3g2", 0x33673220},
    {u".asf", 0x61736620}, {u".avi", 0x61766920}, {u".wmv", 0x776D7620},
};

struct Generator {
  const SysEntry* entries;
  SysCompMgr* manager;
  uint32_t code;
  WCHAR path[260];
  ImageFrame* result;
  bool sourceSet;
  TGRequest source;
  void* player;
  SysEntry table[10];
};

Generator* G(void* o) { return static_cast<Generator*>(o); }

// The player the frames come from, made once; false without one.
bool HavePlayer(Generator* g) {
  if (!g->player && SysCompMgrCreateInstance(g->manager, kClassMediaPlayer, &g->player) != 0)
    g->player = nullptr;
  return g->player != nullptr;
}

int32_t EInit(void* o, const void*) {
  if (!o) return 2;
  return HavePlayer(G(o)) ? 0 : 1;
}

int32_t EUninit(void* o) {
  if (!o) return 2;
  Generator* g = G(o);
  FrameDestroy(g->result);
  if (g->player) SysCompUninit(g->player);
  if (g->source.source) SysFileClose(g->source.source);
  SysMemFree(SysCompMgrPool(g->manager), g);
  return 0;
}

int32_t EClassId(void* o, uint32_t* id) {
  if (!o || !id) return 2;
  *id = kClassVideoThumbGenerator;
  return 0;
}

int32_t EVersion(void* o, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                 int32_t capacity) {
  if (!o) return 2;
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text) SysFormatVersion(1, 0, 0, u"Sep 24 2008", text, capacity);
  return 0;
}

int32_t ESetSource(void* o, const TGRequest* request) {
  if (!o || !request) return 2;
  Generator* g = G(o);
  FrameDestroy(g->result);
  g->result = nullptr;
  if (g->source.source && g->source.source != request->source) SysFileClose(g->source.source);
  g->source = *request;
  g->sourceSet = true;
  return 0;
}

// -1 with the thumbnail made; 3 when the player cannot give a frame.
int32_t ERun(void* o) {
  if (!o) return 2;
  Generator* g = G(o);
  SysFile* stream = g->source.source;
  g->source.source = nullptr;  // closed here whatever happens
  if (!stream && g->source.path) stream = SysFileOpen(g->source.path, 1);
  if (!stream) return 4;
  // The thumbnail engine runs a generator without its Init.
  if (!g->sourceSet || !HavePlayer(g) || g->source.width <= 0 || g->source.height <= 0 ||
      g->source.width > 4096 || g->source.height > 4096) {
    SysFileClose(stream);
    return 4;
  }
  int32_t size = g->source.width * g->source.height * 3;
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(size, 0xE0);
  } catch (const std::bad_alloc&) {
    SysFileClose(stream);
    return 4;
  }
  int32_t w = g->source.width, h = g->source.height;
  int32_t status = PlayerCaptureStreamFrame(g->player, stream, static_cast<int32_t>(g->code),
                                            buffer.data(), &size, kFrameTypeRgb565, &w, &h);
  SysFileClose(stream);
  if (status != 0) return 3;
  ImageFrame frame{kVideoThumbFormat, w, h, {w * 2, 0, 0}, {buffer.data(), nullptr, nullptr}};
  FrameCopyFrom(&frame, &g->result, 0);
  if (!g->result) return 4;
  g->source.width = w, g->source.height = h;
  return -1;
}

int32_t EGetResult(void* o, TGResult* out) {
  if (!o || !out) return 2;
  Generator* g = G(o);
  out->result = g->result;
  out->sourceWidth = g->result ? g->result->width : 0;
  out->sourceHeight = g->result ? g->result->height : 0;
  out->exifUsed = 0;
  out->isStream = 0;
  g->result = nullptr;
  return 0;
}

int32_t EFlag(void* o, int32_t* out) {
  if (!o || !out) return 2;
  *out = 1;
  return 0;
}

int32_t ECanHandle(void* o, const WCHAR* path, int32_t* flag) {
  if (!o || !path || !*path || !flag) return 2;
  const WCHAR* dot = SysWcsRChr(path, u'.');
  if (!dot) return 2;
  *flag = 0;
  uint32_t code = VideoThumbMediaCode(path);
  if (code) {
    Generator* g = G(o);
    *flag = 1;
    g->code = code;
    SysWcsNCopy(g->path, path, 259);
    g->path[259] = 0;
  }
  return 0;
}

int32_t EExtensions(void* o, WCHAR* buffer, int32_t* size) {
  if (!o || !buffer || !size) return 2;
  int32_t needed = 7;
  for (const Extension& e : kExtensions) needed += static_cast<int32_t>(SysWcsLen(e.text));
  if (needed >= *size) {
    *size = needed;
    return 4;
  }
  buffer[0] = 0;
  for (const Extension& e : kExtensions) {
    SysWcsCat(buffer, e.text);
    SysWcsCat(buffer, u";");
  }
  return 0;
}

}  // namespace

uint32_t VideoThumbMediaCode(const WCHAR* path) {
  const WCHAR* dot = path ? SysWcsRChr(path, u'.') : nullptr;
  if (!dot) return 0;
  for (const Extension& e : kExtensions)
    if (SysWcsICmp(dot, e.text) == 0) return e.code;
  return 0;
}

int32_t VideoThumbGeneratorCreate(SysCompMgr* manager, void** object) {
  if (!manager || !object) return 2;
  auto* g = static_cast<Generator*>(SysMemAlloc(SysCompMgrPool(manager), sizeof(Generator)));
  if (!g) return 4;
  std::memset(g, 0, sizeof(*g));
  g->manager = manager;
  auto E = [](auto fn) { return reinterpret_cast<SysEntry>(fn); };
  SysEntry* t = g->table;
  t[0] = E(&EInit), t[1] = E(&EUninit), t[2] = E(&EClassId), t[3] = E(&EVersion);
  t[4] = E(&ESetSource), t[5] = E(&ERun), t[6] = E(&EGetResult), t[7] = E(&EFlag);
  t[8] = E(&ECanHandle), t[9] = E(&EExtensions);
  g->entries = g->table;
  *object = g;
  // Probe only: whether the player class is there.
  void* player = nullptr;
  if (SysCompMgrCreateInstance(manager, kClassMediaPlayer, &player) != 0) return 1;
  SysCompUninit(player);
  return 0;
}
