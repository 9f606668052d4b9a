/*
 * Implements a media player component as a table of entry functions over a playback instance that
 * comes from a plug-in library. A caller's object pointer leads through its component to a context
 * and then to the player. The E functions check that chain and their arguments, then pass the work
 * to helpers that drive the instance. Settings live in a fixed block plus a network record, and
 * opening a path or stream sends many of them to the instance. Reports from the instance come back
 * through two callbacks into the handler, which shares the player's target state with the seek,
 * step and stop logic. Creation must succeed before an entry is called, and the uninit entry ends
 * the object's life.
 */
#include "media/mediaplayer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ce/bytes.h"
#include "ce/module.h"
#include "media/frameconv.h"
#include "media/playerstate.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "media/urlcache.h"

namespace {

// Settings ids with their byte offset and width in the 588-byte block.
struct SettingSlot {
  // Width is in bytes and decides how much SetProperty reads from the caller's value and
  // GetProperty writes to it, so it is part of the contract with callers.
  int32_t id, offset, width;
};
// The slots are contiguous: each offset is the previous offset plus its width, and the last one
// ends at 584 + 4 = 588. A changed width must move all later offsets and kSettingsBytes, and also
// the literal 68 that OpenPath uses for slot 13.
constexpr SettingSlot kSettings[] = {
    {6, 0, 4},  {1, 4, 4},   {8, 8, 4},   {7, 12, 4},   {2, 16, 4},    {3, 20, 4},   {4, 24, 4},
    {9, 28, 4}, {16, 32, 4}, {12, 36, 4}, {10, 40, 28}, {13, 68, 516}, {14, 584, 4},
};
constexpr int32_t kSettingsBytes = 588;

// Returns null for an id without a slot. Settings::Get and Set dereference the result unchecked,
// so they may be called just with ids from the table; SetProperty and GetProperty test it, as
// their ids come from outside.
const SettingSlot* FindSetting(int32_t id) {
  for (const SettingSlot& s : kSettings)
    if (s.id == id) return &s;
  return nullptr;
}

// Network ids kept in the network block's words.
constexpr int32_t kNetworkWordIds[] = {65538, 65542, 65541, 65544, 65546};

// The position in the id list is the index into network.word, so reordering the list changes what
// OpenPath reads: 65542 is at index 1 and 65541 at index 2.
int32_t NetworkWordIndex(int32_t id) {
  for (int32_t i = 0; i < 5; ++i)
    if (kNetworkWordIds[i] == id) return i;
  return -1;
}

WCHAR* Dup(const WCHAR* s);

// Owns the two network texts, which the destructor frees. The block holds raw bytes and is read
// and written through memcpy, so its offsets need no alignment.
struct Settings {
  uint8_t block[kSettingsBytes];
  MediaPlayerNetwork network{};
  // Copies four bytes whatever the slot's width, so it suits the 4-byte slots and would return
  // just the start of slot 10 or 13.
  int32_t Get(int32_t id) const {
    int32_t v = 0;
    std::memcpy(&v, block + FindSetting(id)->offset, 4);
    return v;
  }
  void Set(int32_t id, int32_t v) { std::memcpy(block + FindSetting(id)->offset, &v, 4); }
  // Volume (id 3) starts at 50 and the step for volume keys (id 4) at 5. The texts are freed
  // before the network record is replaced, because the fresh record would otherwise overwrite the
  // last pointers to them.
  void Defaults() {
    std::memset(block, 0, sizeof(block));
    Set(1, 1), Set(3, 50), Set(4, 5), Set(9, 1), Set(16, 5000);
    FreeTexts();
    network = MediaPlayerNetwork{};
    network.word[0] = 3;
  }
  // Nulls both pointers after the delete, so a later call, such as the one from the destructor,
  // frees nothing twice.
  void FreeTexts() {
    delete[] network.text65545;
    delete[] network.text65543;
    network.text65545 = network.text65543 = nullptr;
  }
  // An owned copy; a null or empty text clears it.
  static void SetText(WCHAR** slot, const WCHAR* text) {
    delete[] * slot;
    *slot = text && *text ? Dup(text) : nullptr;
  }
  ~Settings() { FreeTexts(); }
};

struct Context;

// CMMPPlayer with the engine (the instance owner) folded in.
struct Player {
  Context* context = nullptr;
  PlughostPlayer* instance = nullptr;
  CVideoStateHandle* handler = nullptr;
  // The handler is built with a pointer to this member, so the player must stay at one address
  // while the handler exists.
  PlayerStateTarget target;
  // The level Step counts from. SetVolume writes it together with setting 3, and both start at 50.
  int32_t volume = 50;
  int32_t displayMode = 0;
  int32_t stopRequested = 0;
  MediaPlayerParams params{};
  WCHAR* path = nullptr;
  SysFile* stream = nullptr;
  int32_t soundMode = 3;
  int32_t rotation = 1;
  // Set with url when an http path is opened. Both survive Close so that EKeep can still move the
  // file afterwards; the next OpenPath or the release drops them.
  WCHAR* cacheFile = nullptr;
  WCHAR* url = nullptr;
  int32_t http = 0;
  int32_t displayValue = 0;  // entry 29's
  // A member and not a local, because the instance is given its address before the open and the
  // download callback is used after that call has set it.
  PlughostDownloadHook hook{};
};

struct Context {
  SysCompMgr* manager;
  PlughostExports exports;
  HMODULE module;
  Player* player;
  Settings settings;
  CCacheMgr* cache;
  // Non-zero once the library's initialize has succeeded, which tells ReleaseContext whether an
  // uninitialize is owed.
  int32_t initialised;
};

// The object callers hold. Its first member points at its own table, so the component must not be
// copied or moved in memory.
struct Component {
  const SysEntry* entries;
  SysCompMgr* manager;
  uint32_t classId;
  Context* context;
  SysEntry table[kMediaPlayerEntries];
};

// Null passes through Ctx and P, so an entry called with a null object gets a null player and
// answers 2.
Context* Ctx(void* o) { return o ? static_cast<Component*>(o)->context : nullptr; }
Player* P(void* o) {
  Context* c = Ctx(o);
  return c ? c->player : nullptr;
}

// Returns null when memory runs out; the length excludes the terminator, hence the extra unit in
// both the allocation and the copy. The caller frees the result with delete[].
WCHAR* Dup(const WCHAR* s) {
  size_t n = SysWcsLen(s);
  WCHAR* d = new (std::nothrow) WCHAR[n + 1];
  if (d) std::memcpy(d, s, (n + 1) * sizeof(WCHAR));
  return d;
}

// Creates whatever is still missing, so it can be called before any open. The handler comes first
// because the callbacks installed on the instance use it unchecked. It answers 7 when the handler
// can't be allocated and 1 when there is no instance; a handler already made is kept for the next
// try.
int32_t EnsureInstance(Player* p) {
  if (!p->handler) {
    p->handler = new (std::nothrow) CVideoStateHandle(
        &p->target, reinterpret_cast<MediaPlayerNotifyFn>(p->params.notify), p->params.notifyUser,
        reinterpret_cast<MediaPlayerEventFn>(p->params.event), p->params.eventUser);
    if (!p->handler) return 7;
  }
  if (!p->instance) {
    const PlughostExports& x = p->context->exports;
    if (!x.createInstance ||
        x.createInstance(kPlughostPlayer, kPlughostPlayer, &p->instance) != 0 || !p->instance) {
      // Keeps the member null after a failed create, since the other methods take a non-null
      // instance as usable.
      p->instance = nullptr;
      return 1;
    }
  }
  return 0;
}

// Turns a display mode into the two words the instance takes, for example mode 2 into {2, 4}. An
// unknown mode falls back to {0, 0}.
void DisplayPair(int32_t mode, int32_t pair[2]) {
  switch (mode) {
    case 1: pair[0] = 2, pair[1] = 2; break;
    case 2: pair[0] = 2, pair[1] = 4; break;
    case 3: pair[0] = 2, pair[1] = 8; break;
    case 0x10000001: pair[0] = 4, pair[1] = 1; break;
    case 0x10000002: pair[0] = 4, pair[1] = 0; break;
    default: pair[0] = pair[1] = 0; break;
  }
}

void SendDisplay(Player* p) {
  // Ten words: the window at 0, the first rectangle at 1 to 4, the second at 5 to 8 and the option
  // at 9. The record is a local, so its address is good just for the duration of the call. The
  // instance must exist.
  int32_t record[10] = {p->params.window};
  std::memcpy(record + 1, p->params.rect1, 16);
  std::memcpy(record + 5, p->params.rect2, 16);
  record[9] = p->params.option;
  p->instance->SetParam(kPlughostParamDisplay, reinterpret_cast<intptr_t>(record));
}

void SendDisplayMode(Player* p) {
  int32_t pair[2];
  DisplayPair(p->displayMode, pair);
  p->instance->SetParam(kPlughostParamDisplayMode, reinterpret_cast<intptr_t>(pair));
}

// The instance's callbacks; `user` is the player.
void EngineStatus(void* user, const int32_t* record) {
  auto* p = static_cast<Player*>(user);
  PlayerPositionRecord r;
  std::memcpy(r.word, record, sizeof(r.word));
  // Record kind 1 marks the item as prepared, which Seek requires. It is set before the handler
  // runs, so a seek made from a notification during that call already passes the test.
  if (r.word[0] == 1) p->target.prepared = 1;
  p->handler->OnPositionRecord(&r);
}
void DownloadStatus(void* user, const int32_t* record) {
  auto* p = static_cast<Player*>(user);
  PlayerTransferRecord r;
  std::memcpy(r.word, record, sizeof(r.word));
  p->handler->OnTransferRecord(&r);
}

// Setting a level also ends muting by clearing setting 2. The level is stored even when there is
// no instance or it refuses, so ApplyAfterOpen can use it at the next open, but the result is then
// 1. Callers pass 0 to 100: ESetVolume clamps and Step bounds its sum.
int32_t SetVolume(Player* p, int32_t volume) {
  Settings& s = p->context->settings;
  s.Set(2, 0);
  int32_t status = p->instance ? p->instance->SetVolume(volume) : 1;
  s.Set(3, volume);
  p->volume = volume;
  return status == 0 ? 0 : 1;
}

void ApplyAfterOpen(Player* p) {
  Settings& s = p->context->settings;
  // Muting sends 0 and leaves setting 3 alone, so the former level is still there when setting 2
  // is cleared.
  p->instance->SetVolume(s.Get(2) ? 0 : s.Get(3));
  p->instance->SetParam(kPlughostParamInvert, !s.Get(9));
  p->instance->SetParam(kPlughostParamSoundMode, p->soundMode);
  p->instance->SetParam(kPlughostParamRotation, 0);
}

// Frees what the last http open left behind. It must run before OpenPath takes a new cache file,
// or the old strings would leak.
void ForgetHttp(Player* p) {
  delete[] p->cacheFile;
  delete[] p->url;
  p->cacheFile = p->url = nullptr;
  p->http = 0;
}

// Ends the current item but keeps the instance, the handler and the http strings. It works without
// an instance and can be repeated, as the path is nulled after the delete.
int32_t Close(Player* p) {
  p->stream = nullptr;
  p->http = 0;
  if (p->instance) {
    // The state is tested before the instance closes, because reports made during that call may
    // change it.
    if (p->target.state != kPlayerClosed) p->stopRequested = 1;
    p->instance->Close();
  }
  delete[] p->path;
  p->path = nullptr;
  return 0;
}

// The instance's open with the callbacks installed before it and the
// display after it. The player counts as opened before the call, so a
// report the instance makes while opening stands.
template <class OpenFn>
int32_t OpenInstance(Player* p, OpenFn open) {
  p->target.prepared = 0;
  p->target.state = kPlayerOpened;
  p->stopRequested = 0;
  p->instance->SetStatusCallback(EngineStatus, p);
  // The callback and the file name have to be set before the open starts the transfer. Without a
  // cacheFile neither parameter is touched.
  if (p->cacheFile) {
    p->hook = PlughostDownloadHook{DownloadStatus, p};
    p->instance->SetParam(kPlughostParamDownloadCallback, reinterpret_cast<intptr_t>(&p->hook));
    p->instance->SetParam(kPlughostParamCacheFile, reinterpret_cast<intptr_t>(p->cacheFile));
  }
  int32_t status = open();
  // The display is sent even when the open failed; volume, sound mode and rotation follow just
  // after a success.
  SendDisplay(p);
  SendDisplayMode(p);
  if (status != 0) return status;
  ApplyAfterOpen(p);
  return 0;
}

// Prepares the path, the http or rtsp extras and the instance, then opens. Each failure after the
// path buffer exists frees it and nulls p->path, so GetMediaInfo doesn't take a failed path for
// the open one.
int32_t OpenPath(Player* p, const WCHAR* path) {
  if (!path) return 2;
  p->displayMode = 0;
  std::fill(p->target.status, p->target.status + 9, 0);
  ForgetHttp(p);
  // The 256-unit buffer is reused when one is still there. The copy is cut at 255 units and
  // terminated by hand, while the tests and the cache lookup below use the caller's full text.
  if (!p->path) p->path = new (std::nothrow) WCHAR[256];
  if (!p->path) return 7;
  SysWcsNCopy(p->path, path, 255);
  p->path[255] = 0;
  size_t length = SysWcsLen(path);
  if (length > 7 && SysWcsNICmp(path, u"http://", 7) == 0) {
    WCHAR* file = nullptr;
    int32_t status = p->context->cache->Lookup(path, &file);
    if (status != 0) {
      delete[] p->path;
      p->path = nullptr;
      return status;
    }
    // The player takes over the string from Lookup, and ForgetHttp later frees it with delete[].
    p->cacheFile = file;
    p->url = Dup(path);
    p->http = 1;
    p->target.status[3] = p->target.status[7] = 0;
  }
  Settings& s = p->context->settings;
  if (length > 7 && SysWcsNICmp(path, u"rtsp://", 7) == 0) {
    // This runs before EnsureInstance, so an rtsp path needs an instance made earlier, for
    // instance by EInit; otherwise the open answers 1.
    if (!p->instance) {
      delete[] p->path;
      p->path = nullptr;
      return 1;
    }
    PlughostNetworkRecord record;
    // Fills all words with -1 first, then sets the kept ones. The places match the table in
    // SetNetwork: 65538 goes to word 2, 65541 to word 6 and 65542 to word 7.
    std::fill(record.word, record.word + 8, -1);
    record.word[2] = s.network.word[0];
    record.word[6] = s.network.word[2];
    record.word[7] = s.network.word[1];
    record.text = s.network.text65543;
    p->instance->SetParam(kPlughostParamNetwork, reinterpret_cast<intptr_t>(&record));
  }
  p->displayMode = s.Get(6);
  int32_t status = EnsureInstance(p);
  if (status != 0) {
    delete[] p->path;
    p->path = nullptr;
    return status;
  }
  if (p->http) {
    p->instance->SetParam(kPlughostParamProxyPort, s.Get(14));
    // Offset 68 is slot 13, a wide text. Its first character is empty when both bytes are zero,
    // and then no proxy is sent.
    if (s.block[68] || s.block[69])
      p->instance->SetParam(kPlughostParamProxy, reinterpret_cast<intptr_t>(s.block + 68));
  }
  status = OpenInstance(p, [&] { return p->instance->Open(p->path); });
  if (status != 0) {
    delete[] p->path;
    p->path = nullptr;
    return status;
  }
  return 0;
}

// The stream is remembered after a successful open, so GetStreamInfo can recognise it. It stays
// the caller's and must live until Close.
int32_t OpenStream(Player* p, SysFile* stream, int32_t second) {
  if (!stream) return 2;
  p->displayMode = p->context->settings.Get(6);
  int32_t status = EnsureInstance(p);
  if (status != 0) return status;
  status = OpenInstance(p, [&] { return p->instance->OpenStream(stream, second); });
  if (status == 0) p->stream = stream;
  return status;
}

// Needs a prepared item. For http, status[7] decides: 0 refuses the seek, and 2 limits the
// position to status[3], or answers 0x48001 when status[8] is set.
int32_t Seek(Player* p, int32_t position) {
  if (!p->instance || !p->target.prepared) return 1;
  int32_t* st = p->target.status;
  if (p->http) {
    if (st[7] == 0) return 1;
    if (st[7] == 2) {
      if (st[8]) return 0x48001;
      position = std::min(position, st[3]);
    }
  }
  int32_t status = p->instance->Seek(position);
  if (!p->http && status == 0) p->target.position = position;
  // For http the position is read back from the instance, as it need not land where asked;
  // otherwise the requested value is stored after a success.
  if (p->http) p->instance->Position(&p->target.position, 0);
  if (!p->http && p->target.state == kPlayerPlaying) {
    // Builds a position report by hand so the handler hears of the new position while playing
    // without waiting for the instance's next one.
    PlayerPositionRecord r{};
    r.word[0] = 4, r.word[2] = p->target.position, r.word[3] = -1;
    p->handler->OnPositionRecord(&r);
  }
  return status == 0 ? 0 : 1;
}

int32_t Play(Player* p, int32_t a, int32_t b) {
  if (!p->instance || p->instance->Play(a, b) != 0) return 1;
  SendDisplayMode(p);
  return 0;
}

// Handles relative commands. Volume steps stop at the ends: with a step of 5, 98 goes up to 100
// and 3 goes down to 0. A null value counts as 0.
int32_t Step(Player* p, int32_t type, const int32_t* value) {
  int32_t v = value ? *value : 0;
  int32_t step = p->context->settings.Get(4);
  switch (type) {
    case kStepVolumeUp: return SetVolume(p, std::min(p->volume + step, 100));
    case kStepVolumeDown: return SetVolume(p, step < p->volume ? p->volume - step : 0);
    case kStepSeekBack:
    case kStepSeekForward: {
      static constexpr int32_t kDivisor[] = {20, 15, 10, 5};
      // The jump is a fraction of the duration picked by v, but at least 5000. With a duration of
      // 600000 and v = 1 it is 600000 / 15 = 40000; with 60000 and v = 0 the 3000 is raised to
      // 5000. Values of v outside 0 to 3 are clamped, which keeps the index inside the table.
      int32_t jump = std::max(p->target.duration / kDivisor[std::clamp(v, 0, 3)], 5000);
      if (type == kStepSeekBack)
        return Seek(p, jump > p->target.position ? 0 : p->target.position - jump);
      int32_t target = p->target.position + jump;
      if (target >= p->target.duration) {
        // A jump to or past the end is made in two seeks, first to just before the end and then to
        // the end itself; the second one gives the result.
        Seek(p, p->target.duration - 1);
        return Seek(p, p->target.duration);
      }
      return Seek(p, target);
    }
    case kStepToggle:
      switch (p->target.state) {
        // Playing and buffering pause, the three resting states play, and other states count as
        // success with nothing done.
        case kPlayerPlaying:
        case kPlayerBuffering: return p->instance && p->instance->Pause(4, v) == 0 ? 0 : 1;
        case kPlayerPrepared:
        case kPlayerPaused:
        case kPlayerStoppedAtStart: return Play(p, 4, v);
        default: return 0;
      }
    default: return 1;
  }
}

// RGB rows are padded to a multiple of 4 bytes: a 24-bit row of 6 pixels is 18 bytes and takes
// (144 + 31) / 32 * 4 = 20. The 4:2:0 format takes 12 bits a pixel, so 8 by 4 needs 48. An unknown
// type gives 0.
int32_t FrameBytesOf(int32_t w, int32_t h, int32_t type) {
  switch (type) {
    case kFrameTypeRgb24: return h * (((3 * w * 8 + 31) / 32) * 4);
    case kFrameTypeRgb565:
    case kFrameTypeRgb565Be: return h * (((2 * w * 8 + 31) / 32) * 4);
    case kFrameTypeYuv: return w * h * 3 / 2;
    default: return 0;
  }
}

int32_t FrameFormatOf(int32_t type) {
  switch (type) {
    case kFrameTypeRgb24: return kFrameRgb24;
    case kFrameTypeRgb565: return kFrameRgb565;
    case kFrameTypeRgb565Be: return kFrameRgb565Be;
    case kFrameTypeYuv: return kFrameYuv420;
    default: return 0;
  }
}

// Rounds each side down to a multiple of 4 but never below 4: 10 becomes 8, 7 becomes 4 and 0
// becomes 4. Callers must compute the buffer size after this, not before.
void RoundSides(int32_t* w, int32_t* h) {
  *w = *w < 8 ? 4 : *w & ~3;
  *h = *h < 8 ? 4 : *h & ~3;
}

// Copies the current picture, scaled to fit the caller's box, and works just while paused or
// stopped at the start. Width and height go in as the box and come out as the real size, but
// change after a success alone.
int32_t GetFrame(Player* p, uint8_t* buffer, int32_t* size, int32_t type, int32_t* width,
                 int32_t* height) {
  if (!buffer || !size || !width || !height) return 2;
  if (p->target.state != kPlayerPaused && p->target.state != kPlayerStoppedAtStart) return 3;
  if (!p->instance) return 3;
  int32_t format = FrameFormatOf(type);
  if (format == 0) return 2;
  FrameFormat descriptor{};
  // The first call, without a buffer, asks for the size; the second fetches the pixels. The
  // instance writes its answer through the address of width, so the fields from there on must keep
  // their order in FrameFormat.
  if (p->instance->CurrentFrame(nullptr, &descriptor.width) != 0 || descriptor.size <= 0) return 1;
  const int32_t frameBytes = descriptor.size;
  std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[frameBytes]);
  if (!frame || p->instance->CurrentFrame(frame.get(), &descriptor.width) != 0) return 1;
  // The second call may report another size than the first, so it is capped at what was allocated
  // and the converter can't be told of more bytes than the frame has.
  descriptor.size = std::min(descriptor.size, frameBytes);
  int32_t w = *width, h = *height;
  PlayerFitSize(descriptor.width, descriptor.height, &w, &h, 2, true);
  RoundSides(&w, &h);
  int32_t needed = FrameBytesOf(w, h, type);
  // A buffer below the frame learns the size it needs; nothing is written.
  if (*size < needed) {
    *size = needed;
    return 2;
  }
  *size = needed;
  FrameConverter conv;
  FrameConverterInit(&conv);
  FrameFormat out{w, h, needed, format, -1};
  int32_t status = FrameConverterSetInput(&conv, frame.get(), &descriptor);
  if (status == 0) status = FrameConverterSetOutput(&conv, buffer, &out, nullptr);
  const uint8_t* result = nullptr;
  if (status == 0) status = FrameConverterRun(&conv, &result);
  // Freed before the status is looked at, so a failure in any converter step doesn't leak.
  FrameConverterFree(&conv);
  if (status != 0) return status;
  *width = w, *height = h;
  return 0;
}

// Writes the supported extensions as ".ext" strings, each with its own NUL, and closes the list
// with one more NUL. On return size holds the units written, including that last one.
int32_t ListExtensions(Player* p, WCHAR* buffer, int32_t* size) {
  if (!buffer || !size) return 2;
  if (*size <= 0) return 3;
  WCHAR list[1024] = {};
  const PlughostExports& x = p->context->exports;
  if (!x.getSupportFileExt || x.getSupportFileExt(list, 1023) != 0) list[0] = list[1] = 0;
  // Two forced NULs end the list even if the library filled the whole array, so the loop below
  // can't run past it.
  list[1023] = list[1022] = 0;
  int32_t written = 0;
  bool wav = false, mid = false;
  auto put = [&](const WCHAR* ext) {
    int32_t n = static_cast<int32_t>(SysWcsLen(ext));
    // An entry takes a dot, n characters and a NUL. With a size of 10, "mp3" uses 5 units and a
    // second one would need 10 of the 9 available, so it is skipped and the final NUL makes 6.
    if (written + n + 2 > *size - 1) return;  // keeps room for the last NUL
    buffer[written] = u'.';
    std::memcpy(buffer + written + 1, ext, (n + 1) * sizeof(WCHAR));
    written += n + 2;
  };
  for (const WCHAR* e = list; *e && e < list + 1023; e += SysWcsLen(e) + 1) {
    // Both spellings of wav and mid are held back and added once at the end, so each pair appears
    // complete and without duplicates whichever spelling the library lists.
    if (!SysWcsICmp(e, u"wav") || !SysWcsICmp(e, u"wave")) {
      wav = true;
    } else if (!SysWcsICmp(e, u"mid") || !SysWcsICmp(e, u"midi")) {
      mid = true;
    } else {
      put(e);
    }
  }
  if (wav) put(u"wave"), put(u"wav");
  if (mid) put(u"midi"), put(u"mid");
  buffer[written++] = 0;
  *size = written;
  return 0;
}

// Fills the info from a media record the instance gave; its video and
// audio records follow.
void FillInfo(PlughostPlayer* instance, const int32_t* media, uint64_t fileSize, int32_t* info) {
  info[0] = media[0], info[6] = media[1], info[8] = media[4];
  // Without a known file size it is estimated from media[4] as a bit rate and media[1] / 1000 as
  // seconds: 128000 * 240 / 8 = 3840000. The product is 64-bit because it can exceed 32 bits
  // before the division.
  if (!fileSize) info[7] = static_cast<int32_t>(int64_t{media[4]} * (media[1] / 1000) / 8);
  if (media[7]) {
    int32_t video[7] = {};
    if (instance->VideoRecord(0, video) == 0)
      info[1] = video[0], info[4] = video[2], info[5] = video[3], info[9] = video[4];
  }
  if (media[6]) {
    int32_t audio[8] = {};
    if (instance->AudioRecord(0, audio) == 0) info[2] = audio[0];
  }
}

// Tags are optional: a null buffer is accepted, and a failed query leaves all fields and encodings
// zero without failing the info call. Each of the five texts is converted, or copied raw, as the
// caller's requested word says.
void ReadTags(PlughostPlayer* instance, void* buffer) {
  if (!buffer) return;
  auto* tags = static_cast<MediaPlayerTags*>(buffer);
  const int32_t requested = tags->requested;
  std::memset(tags->field, 0, sizeof(tags->field));
  std::memset(tags->encoding, 0, sizeof(tags->encoding));
  PlughostTagRecord record{};
  if (instance->GetParam(kPlughostParamTags, &record) != 0) return;
  for (int32_t i = 0; i < 5; ++i) {
    const PlughostTagText& t = record.field[i];
    if (!t.text || t.bytes <= 0) continue;
    tags->encoding[i] = PlayerTagToWide(tags->field[i], requested, t.text, t.bytes, t.encoding);
  }
}

// The open instance, or a temporary one the caller releases.
PlughostPlayer* InfoInstance(Player* p, bool open) {
  // May be null when nothing has created the player's instance yet; the callers answer 1 then.
  if (open) return p->instance;
  const PlughostExports& x = p->context->exports;
  PlughostPlayer* instance = nullptr;
  if (!x.createInstance || x.createInstance(kPlughostPlayer, kPlughostPlayer, &instance) != 0)
    return nullptr;
  return instance;
}

int32_t GetMediaInfo(Player* p, const WCHAR* path, int32_t* info, void* tags) {
  if (!info) return 2;
  std::memset(info, 0, 40);
  // A null path, or the very path that is open, is answered by the playing instance. Another path
  // gets a temporary instance, so playback isn't disturbed.
  const bool open = !path || (p->path && SysWcsCmp(path, p->path) == 0);
  PlughostPlayer* instance = InfoInstance(p, open);
  if (!instance) return 1;
  const WCHAR* name = open ? p->path : path;
  uint64_t fileSize = name ? SysGetFileSizeByName(name) : 0;
  // Info words are 32-bit, so larger files report INT32_MAX. FillInfo still gets the full size and
  // thereby knows not to estimate.
  info[7] = static_cast<int32_t>(std::min<uint64_t>(fileSize, INT32_MAX));
  int32_t media[9] = {};
  int32_t status = instance->MediaRecord(open ? nullptr : path, media);
  if (status == 0) FillInfo(instance, media, fileSize, info);
  if (status == 0) ReadTags(instance, tags);
  // Released after FillInfo and ReadTags, which still query the instance, and on the failure path
  // too. The player's own instance is never released here.
  if (!open) p->context->exports.releaseInstance(kPlughostPlayer, kPlughostPlayer, instance);
  return status == 0 ? 0 : 1;
}

int32_t GetStreamInfo(Player* p, SysFile* stream, int32_t second, int32_t* info, void* tags) {
  if (!info) return 2;
  std::memset(info, 0, 40);
  // Streams are told apart by pointer: the same SysFile as the open one, or null, uses the
  // player's instance.
  const bool open = !stream || stream == p->stream;
  PlughostPlayer* instance = InfoInstance(p, open);
  if (!instance) return 1;
  const int64_t size =
      stream ? SysFileGetSize(stream) : (p->stream ? SysFileGetSize(p->stream) : 0);
  // A zero or negative size becomes 0, meaning unknown, and lets FillInfo estimate it.
  const uint64_t fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
  info[7] = static_cast<int32_t>(std::min<uint64_t>(fileSize, INT32_MAX));
  int32_t media[9] = {};
  int32_t status = instance->StreamRecord(open ? nullptr : stream, second, media);
  if (status == 0) FillInfo(instance, media, fileSize, info);
  if (status == 0) ReadTags(instance, tags);
  if (!open) p->context->exports.releaseInstance(kPlughostPlayer, kPlughostPlayer, instance);
  return status == 0 ? 0 : 1;
}

// ---- settings ---------------------------------------------------------------

// Network ids: written into a fresh network record for the instance, then
// kept (65537 and 65539 are not kept and answer 2, 65540 answers 0).
int32_t SetNetwork(Player* p, int32_t id, const void* value) {
  Settings& s = p->context->settings;
  const auto* text = static_cast<const WCHAR*>(value);
  int32_t v = 0;
  // For the two text ids the value is itself the string; for the others it points at four bytes.
  if (id != 65543 && id != 65545) std::memcpy(&v, value, 4);
  if (id <= 65543 && p->instance) {
    PlughostNetworkRecord record;
    std::fill(record.word, record.word + 8, -1);
    record.text = nullptr;
    // Maps ids 65537 to 65542 to record words, so 65541 has index 4 and goes to word 6. All other
    // words stay -1, so one call carries one setting.
    static constexpr int32_t kWord[] = {0, 2, 4, 5, 6, 7};
    if (id == 65543)
      record.text = text;
    else
      record.word[kWord[id - 65537]] = v;
    p->instance->SetParam(kPlughostParamNetwork, reinterpret_cast<intptr_t>(&record));
  }
  if (id == 65537 || id == 65539) return 2;
  if (id == 65540) return 0;
  if (id == 65543) return Settings::SetText(&s.network.text65543, text), 0;
  if (id == 65545) return Settings::SetText(&s.network.text65545, text), 0;
  // The ids that get here are 65538, 65541, 65542, 65544 and 65546, all of them in the list, so
  // the index can't be -1.
  s.network.word[NetworkWordIndex(id)] = v;
  return 0;
}

// Passes a setting to the instance, if there is one, and stores it in the block whatever the
// instance answers. The value must point at as many bytes as the slot is wide, which is 28 for id
// 10 and 516 for id 13.
int32_t SetProperty(Player* p, int32_t id, const void* value) {
  if (!value) return 2;
  if (id >= 65537 && id <= 65546) return SetNetwork(p, id, value);
  Settings& s = p->context->settings;
  int32_t v = 0;
  const SettingSlot* slot = FindSetting(id);
  if (id == 15) return p->context->cache->SetFolder(static_cast<const WCHAR*>(value));
  if (!slot || id == 5) return 2;
  if (slot->width == 4) std::memcpy(&v, value, 4);
  if (p->instance) {
    switch (id) {
      // Unmuting sends the level kept in setting 3, which muting left untouched.
      case 2: p->instance->SetVolume(v ? 0 : s.Get(3)); break;
      case 6: {
        p->displayMode = v;
        SendDisplayMode(p);
        break;
      }
      case 9: p->instance->SetParam(kPlughostParamInvert, !v); break;
      case 10: p->instance->SetParam(18, reinterpret_cast<intptr_t>(value)); break;
      case 12: p->instance->SetParam(20, reinterpret_cast<intptr_t>(value)); break;
      case 13: p->instance->SetParam(0x5000027, reinterpret_cast<intptr_t>(value)); break;
      case 14: p->instance->SetParam(0x5000028, v); break;
      default: break;
    }
  } else if (id == 6) {
    p->displayMode = v;
  }
  std::memcpy(s.block + slot->offset, value, slot->width);
  if (id == 13)
    s.block[slot->offset + slot->width - 1] = s.block[slot->offset + slot->width - 2] = 0;
  return 0;
}

// Some ids are answered live by the instance and give 1 without one; the rest come from the stored
// settings. Id 10 is live although SetProperty also keeps a copy in the block.
int32_t GetProperty(Player* p, int32_t id, void* value) {
  if (!value) return 2;
  const SettingSlot* slot = FindSetting(id);
  auto fromInstance = [&](int32_t param, void* out) {
    return p->instance && p->instance->GetParam(param, out) == 0 ? 0 : 1;
  };
  if (id == 10) return fromInstance(18, value);
  if (id == 11) return fromInstance(19, value);
  if (id == 0x10000003) return fromInstance(14, value);
  const MediaPlayerNetwork& n = p->context->settings.network;
  if (id == 65537 || id == 65539 || id == 65540) {
    PlughostNetworkRecord record{};
    if (fromInstance(kPlughostParamNetwork, &record) != 0) return 1;
    std::memcpy(value, &record.word[id == 65537 ? 0 : id == 65539 ? 4 : 5], 4);
    return 0;
  }
  if (id >= 65547 && id <= 65552) {
    // Maps ids 65547 to 65552 to words of the statistics record: 65547 reads word 3 and 65550
    // reads word 0.
    static constexpr int32_t kWord[] = {3, 5, 7, 0, 2, 6};
    int32_t record[8] = {};
    if (fromInstance(kPlughostParamNetworkStats, record) != 0) return 1;
    std::memcpy(value, &record[kWord[id - 65547]], 4);
    return 0;
  }
  // Hands out the stored pointer, not a copy. The settings still own the text, so it is good until
  // the next time that text is set or the object ends.
  if (id == 65543 || id == 65545) {
    *static_cast<const WCHAR**>(value) = id == 65543 ? n.text65543 : n.text65545;
    return 0;
  }
  if (NetworkWordIndex(id) >= 0) {
    std::memcpy(value, &n.word[NetworkWordIndex(id)], 4);
    return 0;
  }
  if (!slot) return 2;
  std::memcpy(value, p->context->settings.block + slot->offset, slot->width);
  return 0;
}

// ---- entries -----------------------------------------------------------------

void ReleaseContext(Context* c) {
  if (!c) return;
  if (Player* p = c->player) {
    if (p->instance) {
      Close(p);
      c->exports.releaseInstance(kPlughostPlayer, kPlughostPlayer, p->instance);
    }
    delete p->handler;
    ForgetHttp(p);
    delete[] p->path;
    delete p;
  }
  delete c->cache;
  if (c->initialised > 0) {
    --c->initialised;
    c->exports.uninitialize();
  }
  if (c->module) FreeLibrary(c->module);
  delete c;
}

// Null params keep those already stored. It may be called again on a live player.
int32_t EInit(void* o, const void* params) {
  Player* p = P(o);
  if (!p) return 2;
  if (params) std::memcpy(&p->params, params, sizeof(MediaPlayerParams));
  int32_t status = EnsureInstance(p);
  if (status != 0) return PlayerMapError(status);
  // Needed for a handler that already existed, because EnsureInstance passes the callbacks on just
  // when it creates one.
  p->handler->SetCallbacks(
      reinterpret_cast<MediaPlayerNotifyFn>(p->params.notify), p->params.notifyUser,
      reinterpret_cast<MediaPlayerEventFn>(p->params.event), p->params.eventUser);
  SendDisplay(p);
  return 0;
}
int32_t EUninit(void* o) {
  if (!o) return 2;
  ReleaseContext(Ctx(o));
  // The component came from the manager's pool, so it goes back there and not to delete. The
  // manager is read from it before it is freed, and the object is invalid afterwards.
  SysMemFree(SysCompMgrPool(static_cast<Component*>(o)->manager), o);
  return 0;
}
int32_t EClassId(void* o, uint32_t* id) {
  if (!o || !id) return 2;
  *id = kClassMediaPlayer;
  return 0;
}
int32_t EVersion(void* o, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                 int32_t capacity) {
  if (!o) return 2;
  if (major) *major = 1;
  if (minor) *minor = 1;
  if (build) *build = 0;
  if (text) SysFormatVersion(1, 1, 0, u"1_09122005", text, capacity);
  return 0;
}
int32_t EStep(void* o, int32_t type, const int32_t* v) {
  return P(o) ? PlayerMapError(Step(P(o), type, v)) : 2;
}
int32_t ESetProp(void* o, int32_t id, const void* v, int32_t) {
  return P(o) ? PlayerMapError(SetProperty(P(o), id, v)) : 2;
}
int32_t EGetProp(void* o, int32_t id, void* v) {
  return P(o) ? PlayerMapError(GetProperty(P(o), id, v)) : 2;
}
int32_t EOpen(void* o, const WCHAR* path) {
  return P(o) ? PlayerMapError(OpenPath(P(o), path)) : 2;
}
int32_t EPlay(void* o, int32_t a, int32_t b) { return P(o) ? Play(P(o), a, b) : 2; }
int32_t EPause(void* o, int32_t a, int32_t b) {
  Player* p = P(o);
  if (!p) return 2;
  return p->instance && p->instance->Pause(a, b) == 0 ? 0 : 1;
}
int32_t EStop(void* o) {
  Player* p = P(o);
  if (!p) return 2;
  const int32_t* st = p->target.status;
  // An http item is closed instead of stopped while status[1] is zero or differs from status[2].
  // This path leaves through Close and never reaches Stop.
  if (p->http && (st[1] == 0 || st[2] != st[1])) return Close(p);
  p->stopRequested = 1;
  return p->instance ? PlayerMapError(p->instance->Stop()) : 1;
}
int32_t EClose(void* o) { return P(o) ? Close(P(o)) : 2; }
int32_t ESeek(void* o, int32_t position) { return P(o) ? PlayerMapError(Seek(P(o), position)) : 2; }
int32_t ESetDisplay(void* o, int32_t mode) { return ESetProp(o, 6, &mode, 0); }
int32_t EGetDisplay(void* o, int32_t* mode) {
  if (!P(o) || !mode) return 2;
  *mode = P(o)->displayMode;
  return 0;
}
int32_t EState(void* o, int32_t* state) {
  if (!P(o) || !state) return 2;
  *state = P(o)->target.state;
  return 0;
}
int32_t EInfo(void* o, const WCHAR* path, int32_t* info, void* tags) {
  return P(o) ? PlayerMapError(GetMediaInfo(P(o), path, info, tags)) : 2;
}
int32_t ERotation(void* o, int32_t code) {
  Player* p = P(o);
  if (!p) return 2;
  // Codes run from 1 to 4 and stand for 0, 270, 90 and 180 degrees, so code 2 sends 270. The code
  // is remembered once the instance has accepted the angle.
  static constexpr int32_t kAngle[] = {0, 270, 90, 180};
  if (code < 1 || code > 4 || !p->instance) return 1;
  if (p->instance->SetParam(kPlughostParamRotation, kAngle[code - 1]) != 0) return 1;
  p->rotation = code;
  return 0;
}
int32_t ESetVolume(void* o, int32_t v) { return P(o) ? SetVolume(P(o), std::clamp(v, 0, 100)) : 2; }
int32_t EGetVolume(void* o, int32_t* v) {
  if (!P(o) || !v) return 2;
  *v = P(o)->context->settings.Get(3);
  return 0;
}
int32_t ESoundMode(void* o, int32_t mode) {
  Player* p = P(o);
  if (!p) return 2;
  if (mode < 0 || mode > 3) return 2;
  if (!p->instance || p->instance->SetParam(kPlughostParamSoundMode, mode) != 0) return 1;
  p->soundMode = mode;
  return 0;
}
int32_t EGetSoundMode(void* o, int32_t* mode) {
  if (!P(o) || !mode) return 2;
  *mode = P(o)->soundMode;
  return 0;
}
// Moves the cached download to a file of the caller's, replacing what stood there. The url then
// leaves the cache index, since its file is no longer in the cache. Without a past http open it
// answers 0x48001.
int32_t EKeep(void* o, const WCHAR* destination) {
  Player* p = P(o);
  if (!p || !destination) return 2;
  if (!p->cacheFile || !p->url) return 0x48001;
  SysFileDelete(destination);
  if (!SysFileMoveTo(destination, p->cacheFile)) return 0x48001;
  p->context->cache->RemoveUrl(p->url);
  return 0;
}
int32_t EExtensions(void* o, WCHAR* buffer, int32_t* size) {
  return P(o) ? ListExtensions(P(o), buffer, size) : 2;
}
int32_t EFrame(void* o, uint8_t* buffer, int32_t* size, int32_t type, int32_t* w, int32_t* h) {
  return P(o) ? PlayerMapError(GetFrame(P(o), buffer, size, type, w, h)) : 2;
}
int32_t EExtra(void* o, int32_t a, int32_t b) {
  Player* p = P(o);
  if (!p) return 2;
  return p->instance && p->instance->Extra(a, b) == 0 ? 0 : 1;
}
// Just stores the values: the instance isn't told here, and the next open sends those it uses. The
// texts are copied, so the caller keeps its own strings.
int32_t ESetSettings(void* o, const uint8_t* block, const MediaPlayerNetwork* network) {
  Player* p = P(o);
  if (!p || !block || !network) return 2;
  Settings& s = p->context->settings;
  std::memcpy(s.block, block, sizeof(s.block));
  std::memcpy(s.network.word, network->word, sizeof(s.network.word));
  Settings::SetText(&s.network.text65545, network->text65545);
  Settings::SetText(&s.network.text65543, network->text65543);
  return 0;
}
// The network record is copied with its text pointers, which the settings still own; the caller
// must not free them.
int32_t EGetSettings(void* o, uint8_t* block, MediaPlayerNetwork* network) {
  Player* p = P(o);
  if (!p || !block || !network) return 2;
  const Settings& s = p->context->settings;
  std::memcpy(block, s.block, sizeof(s.block));
  *network = s.network;
  return 0;
}
int32_t EOpenStream(void* o, SysFile* stream, int32_t second) {
  return P(o) ? PlayerMapError(OpenStream(P(o), stream, second)) : 2;
}
// The instance receives the address of all three words, while slot 12 is 4 bytes wide and keeps
// the first.
int32_t ESetWords(void* o, int32_t a, int32_t b, int32_t c) {
  const int32_t words[3] = {a, b, c};
  return ESetProp(o, 12, words, 0);
}
int32_t ESetRecord(void* o, const void* record) { return ESetProp(o, 10, record, 0); }
int32_t EGetRecord(void* o, void* record) { return EGetProp(o, 10, record); }
int32_t EGetInstanceValue(void* o, void* value) { return EGetProp(o, 11, value); }
int32_t EPosition(void* o, int32_t* position, int32_t second) {
  Player* p = P(o);
  if (!p || !position) return 2;
  return p->instance ? PlayerMapError(p->instance->Position(position, second)) : 1;
}
int32_t EStreamInfo(void* o, SysFile* stream, int32_t second, int32_t* info, void* tags) {
  return P(o) ? PlayerMapError(GetStreamInfo(P(o), stream, second, info, tags)) : 2;
}
int32_t ESetParams(void* o, const MediaPlayerParams* params) {
  Player* p = P(o);
  if (!p || !params) return 2;
  // The window, the two rectangles and the option; the callbacks stay.
  std::memcpy(&p->params, params, offsetof(MediaPlayerParams, notify));
  if (p->instance) SendDisplay(p);
  return 0;
}
int32_t ESetDisplayValue(void* o, int32_t value) {
  Player* p = P(o);
  if (!p) return 2;
  if (!p->instance || p->instance->SetParam(kPlughostParamDisplayValue, value) != 0) return 1;
  p->displayValue = value;
  return 0;
}
int32_t ESetPlayerRecord(void* o, int32_t a, int32_t b) {
  Player* p = P(o);
  if (!p) return 2;
  const int32_t record[2] = {a, b};
  return p->instance &&
                 p->instance->SetParam(kPlughostParamValue, reinterpret_cast<intptr_t>(record)) == 0
             ? 0
             : 1;
}
// Returns the value itself and not a status, so 0 can also mean that there was no player, no
// instance or no answer.
int32_t EGetPlayerValue(void* o) {
  Player* p = P(o);
  int32_t value = 0;
  if (!p || !p->instance || p->instance->GetParam(kPlughostParamValue, &value) != 0) return 0;
  return value;
}
// Fills the table slots that have no function of their own.
int32_t ENoOp(void*) { return 1; }
int32_t EFour(void*) { return 4; }

}  // namespace

// Decodes UTF-8 to UTF-16 and returns the units written without the NUL. Count includes the NUL,
// and a null text gives an empty string. It stops at a zero byte, a full buffer, a byte that can't
// start a sequence or a sequence cut off by the end of the input.
int32_t PlayerUtf8ToWide(const uint8_t* text, int32_t bytes, WCHAR* out, int32_t count) {
  if (!out || count <= 0) return 0;
  int32_t n = 0;
  for (int32_t i = 0; text && i < bytes && text[i] && n < count - 1;) {
    const uint8_t lead = text[i];
    int32_t length;
    uint32_t code;
    if (lead < 0x80)
      length = 1, code = lead;
    else if (lead >= 0xC0 && lead < 0xE0)
      length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead < 0xF0)
      length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead < 0xF8)
      length = 4, code = lead & 0x07;
    else if (lead >= 0xF8 && lead < 0xFC)
      length = 5, code = lead & 0x03;
    else if (lead >= 0xFC && lead < 0xFE)
      length = 6, code = lead & 0x01;
    else
      break;
    if (i + length > bytes) break;
    // Each following byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
    for (int32_t k = 1; k < length; ++k) code = code << 6 | (text[i + k] & 0x3F);
    i += length;
    if (code >= 0x10000) {
      // A pair is written whole or not at all, with room left for the NUL. Values above 0x10FFFF,
      // which the 5- and 6-byte forms can yield, have no pair and end the text.
      if (n + 2 > count - 1 || code > 0x10FFFF) break;
      // Splits the remaining 20 bits in two: 0x1F600 becomes 0xF600 and gives D83D DE00.
      code -= 0x10000;
      out[n++] = static_cast<WCHAR>(0xD800 | (code >> 10));
      out[n++] = static_cast<WCHAR>(0xDC00 | (code & 0x3FF));
    } else {
      out[n++] = static_cast<WCHAR>(code);
    }
  }
  out[n] = 0;
  return n;
}

// The field must have room for 100 units and is cleared first, so at most 99 are filled and the
// text stays terminated. The result is the encoding the field now holds: the original one for a
// raw copy, 1 after conversion.
int32_t PlayerTagToWide(WCHAR* field, int32_t requested, const uint8_t* text, int32_t bytes,
                        int32_t encoding) {
  constexpr int32_t kChars = 100;
  std::memset(field, 0, kChars * sizeof(WCHAR));
  if (!text || bytes <= 0) return requested ? encoding : 1;
  const bool le = bytes >= 2 && text[0] == 0xFF && text[1] == 0xFE;
  const bool be = bytes >= 2 && text[0] == 0xFE && text[1] == 0xFF;
  // A byte order mark is dropped just when it agrees with the stated encoding.
  if ((encoding == 1 && le) || (encoding == 2 && be)) text += 2, bytes -= 2;
  if (requested != 0) {
    // Raw mode copies up to 198 bytes, which leaves the last unit zero whatever the encoding.
    std::memcpy(field, text, std::min(bytes, 2 * kChars - 2));
    return encoding;
  }
  switch (encoding) {
    case 0: {
      const int32_t n =
          SysMbToWide(1, reinterpret_cast<const char*>(text), bytes, field, kChars - 1);
      // Clamped because the returned count is used as an index and could be negative or too large.
      field[std::clamp(n, 0, kChars - 1)] = 0;
      break;
    }
    case 1:
    case 2: {
      const int32_t n = std::min(bytes / 2, kChars - 1);
      for (int32_t i = 0; i < n; ++i)
        field[i] = encoding == 1 ? ce::get_le16(text + 2 * i) : ce::get_be16(text + 2 * i);
      break;
    }
    case 3: PlayerUtf8ToWide(text, bytes, field, kChars); break;
    default: break;
  }
  return 1;
}

// Shrinks a frame into the box with its proportions kept and never enlarges it. A frame of 640 by
// 480 in a 320 by 200 box is limited by height: with k = 2 the width is (128000 + 959) / 480 =
// 268. A frame side of zero or less leaves the box as it was.
void PlayerFitSize(int32_t frameW, int32_t frameH, int32_t* width, int32_t* height, int32_t k,
                   bool even) {
  int32_t w = *width, h = *height;
  if (frameW <= 0 || frameH <= 0) return;
  if (w >= frameW && h >= frameH) {
    // The cross products compare the two aspect ratios without dividing, in 64 bits so that large
    // sides don't overflow.
    w = frameW, h = frameH;
  } else if (int64_t{frameH} * w < int64_t{frameW} * h) {
    h = std::max<int32_t>(
        1, static_cast<int32_t>((int64_t{frameH} * w + int64_t{frameW} * k - 1) / frameW));
  } else {
    w = std::max<int32_t>(
        1, static_cast<int32_t>((int64_t{frameW} * h + int64_t{frameH} * k - 1) / frameH));
  }
  // Clearing the low bit also removes the extra unit k = 2 adds to an exact fit: 640 by 480 in 320
  // by 240 first gives 321, then 320. A side of 1 would become 0 here, hence the final minimum of
  // 1.
  if (even) w &= ~1, h &= ~1;
  *width = std::max(w, 1), *height = std::max(h, 1);
}

// Renders a picture from a stream on a temporary instance, so the player's own item is left alone.
// Size works as in GetFrame: too small a buffer gets the needed size and status 2. The planar
// format is refused.
int32_t PlayerCaptureStreamFrame(void* player, SysFile* stream, int32_t second, uint8_t* buffer,
                                 int32_t* size, int32_t type, int32_t* width, int32_t* height) {
  Context* c = Ctx(player);
  if (!c || !stream || !buffer || !size || !width || !height) return 2;
  if (type != kFrameTypeRgb24 && type != kFrameTypeRgb565 && type != kFrameTypeRgb565Be) return 2;
  PlughostPlayer* instance = nullptr;
  if (c->exports.createInstance(kPlughostPlayer, kPlughostPlayer, &instance) != 0 || !instance)
    return 1;
  int32_t media[9] = {};
  int32_t status = instance->StreamRecord(stream, second, media);
  // A stream without picture dimensions gives 3, before the fit and the size are computed from
  // them.
  if (status == 0 && (media[2] <= 0 || media[3] <= 0)) status = 3;
  int32_t w = *width, h = *height;
  if (status == 0) {
    PlayerFitSize(media[2], media[3], &w, &h, 1, false);
    RoundSides(&w, &h);
    int32_t needed = FrameBytesOf(w, h, type);
    if (*size < needed) {
      *size = needed;
      status = 2;
    } else {
      *size = needed;
      int32_t request[3] = {w, h, needed};
      status = instance->RenderFrame(0, buffer, request);
    }
  }
  c->exports.releaseInstance(kPlughostPlayer, kPlughostPlayer, instance);
  if (status != 0) return PlayerMapError(status);
  *width = w, *height = h;
  return 0;
}

// Builds the object around a given set of exports, which it copies. On failure it frees all it
// made, and object is not written.
int32_t MediaPlayerCreateWith(SysCompMgr* manager, const PlughostExports* exports, void** object) {
  if (!manager || !object || !exports) return 2;
  auto* o = static_cast<Component*>(SysMemAlloc(SysCompMgrPool(manager), sizeof(Component)));
  if (!o) return 7;
  std::memset(o, 0, sizeof(*o));
  auto* c = new (std::nothrow) Context{manager, *exports, nullptr, nullptr, {}, nullptr, 0};
  if (!c) {
    SysMemFree(SysCompMgrPool(manager), o);
    return 7;
  }
  int32_t status = c->exports.initialize ? c->exports.initialize() : 1;
  if (status != 0) {
    delete c;
    SysMemFree(SysCompMgrPool(manager), o);
    return PlayerMapError(status);
  }
  // Counted after initialize succeeded, so that ReleaseContext, here or later, pairs it with one
  // uninitialize.
  ++c->initialised;
  c->settings.Defaults();
  c->cache = new (std::nothrow) CCacheMgr(c, 20, 10485760);
  c->player = new (std::nothrow) Player;
  if (!c->cache || !c->player || c->cache->Init() != 0) {
    ReleaseContext(c);
    SysMemFree(SysCompMgrPool(manager), o);
    return 7;
  }
  c->player->context = c;
  o->context = c;
  o->manager = manager;
  o->classId = kClassMediaPlayer;
  SysEntry* t = o->table;
  auto E = [](auto fn) { return reinterpret_cast<SysEntry>(fn); };
  // Fills the whole table first, so slots such as 34 and 36 answer 1 instead of being null. The
  // casts drop the signatures, so a caller must use the one that belongs to the slot.
  for (int i = 0; i < kMediaPlayerEntries; ++i) t[i] = E(&ENoOp);
  t[0] = E(&EInit), t[1] = E(&EUninit), t[2] = E(&EClassId), t[3] = E(&EVersion), t[4] = E(&EStep);
  t[8] = E(&ESetProp), t[9] = E(&EGetProp), t[10] = E(&EOpen), t[12] = E(&EPlay),
  t[13] = E(&EPause);
  t[14] = E(&EStop), t[15] = E(&EClose), t[16] = E(&ESeek), t[17] = E(&ESetDisplay);
  t[18] = E(&EGetDisplay), t[23] = E(&EState), t[25] = E(&EInfo), t[28] = E(&ERotation);
  t[30] = E(&ESetVolume), t[31] = E(&EGetVolume), t[32] = E(&ESoundMode), t[33] = E(&EGetSoundMode);
  t[35] = E(&EKeep), t[37] = E(&EExtensions), t[38] = E(&EFrame), t[39] = E(&EFour);
  t[5] = E(&EExtra), t[6] = E(&ESetSettings), t[7] = E(&EGetSettings), t[11] = E(&EOpenStream);
  t[19] = E(&ESetWords), t[20] = E(&ESetRecord), t[21] = E(&EGetRecord);
  t[22] = E(&EGetInstanceValue), t[24] = E(&EPosition), t[26] = E(&EStreamInfo);
  t[27] = E(&ESetParams), t[29] = E(&ESetDisplayValue), t[40] = E(&ESetPlayerRecord);
  t[41] = E(&EGetPlayerValue);
  o->entries = o->table;
  *object = o;
  return 0;
}

int32_t MediaPlayerCreate(SysCompMgr* manager, void** object) {
  if (!manager || !object) return 2;
  HMODULE module = LoadLibraryW(u"Plughost.dll");
  if (!module) return 1;
  PlughostExports x{
      reinterpret_cast<PlughostInitializeFn>(GetProcAddress(module, "TavoPlughost_Initialize")),
      reinterpret_cast<PlughostUninitializeFn>(GetProcAddress(module, "TavoPlughost_Uninitialize")),
      reinterpret_cast<PlughostCreateInstanceFn>(
          GetProcAddress(module, "TavoPlughost_CreateInstance")),
      reinterpret_cast<PlughostReleaseInstanceFn>(
          GetProcAddress(module, "TavoPlughost_ReleaseInstance")),
      reinterpret_cast<PlughostGetSupportFileExtFn>(
          GetProcAddress(module, "TavoPlughost_GetSupportFileExt"))};
  // All five exports are required here, so the code that calls createInstance or releaseInstance
  // without a test can rely on them.
  if (!x.initialize || !x.uninitialize || !x.createInstance || !x.releaseInstance ||
      !x.getSupportFileExt) {
    FreeLibrary(module);
    return 1;
  }
  int32_t status = MediaPlayerCreateWith(manager, &x, object);
  if (status != 0) {
    // The context never learned of the module on this path, so it is freed here, after the failed
    // creation has already done its uninitialize.
    FreeLibrary(module);
    return status;
  }
  // From here on the context owns the module, and ReleaseContext frees it.
  Ctx(*object)->module = module;
  return 0;
}
