// The six exports over one component manager and one recorder component
// per process. The engine's reports become messages posted to the owner
// window; nothing else is done on the recorder's thread.
#include "voxcap/voxcap.h"

#include "voxcapsink.h"

#include <atomic>

#include "camera/reccomponent.h"
#include "ce/winmsg.h"
#include "ce/winuser.h"
#include "media/component.h"

#define VOXCAP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

SysCompMgr* g_manager = nullptr;
void* g_recorder = nullptr;
std::atomic<HWND> g_owner{nullptr};

constexpr uint32_t kPoolProperty = 0x80000001;
constexpr uint32_t kLimitEvent = 0x80001;
constexpr int kRefreshSlot = 8;

// A path ending in ".amr" (any case) names the AMR file: its sound is
// AMR-NB, which the rate index's bit rate picks the mode of.
bool NamesAmrFile(const WCHAR* path) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* c = path; c && *c; ++c)
    if (*c == u'.') dot = c;
  if (!dot) return false;
  const char16_t want[] = u"amr";
  for (int i = 0; i < 4; ++i) {
    const char16_t c = dot[1 + i];
    const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    if (lower != want[i]) return false;
  }
  return true;
}

void ReleaseAll() {
  if (g_recorder) camrec::RecorderRelease(g_recorder);
  g_recorder = nullptr;
  if (g_manager) SysCompMgrDestroy(g_manager);
  g_manager = nullptr;
}

// A failed start-up leaves nothing behind, so the next fnInit starts over.
int32_t Failed() {
  ReleaseAll();
  return 0;
}

}  // namespace

namespace voxcap {

int32_t RecorderEventSink(const camrec::RecorderEvent* e, void*) {
  if (!e) return 0;
  const HWND owner = g_owner.load();
  const WPARAM w = e->time;
  const LPARAM l = LPARAM(e->finalTime);
  switch (e->state) {
    case 0: PostMessageW(owner, kRecMsgClosed, w, l); break;
    case 1:
      PostMessageW(owner, kRecMsgStopped, w, l);
      if (e->result == kLimitEvent) PostMessageW(owner, kRecMsgLimitReached, w, l);
      break;
    case 2: PostMessageW(owner, kRecMsgProgress, w, l); break;
    case 3: PostMessageW(owner, kRecMsgPaused, w, l); break;
    default: break;
  }
  return 0;
}

}  // namespace voxcap

VOXCAP_EXPORT int32_t fnInit(HWND owner) {
  g_owner = owner;
  if (g_manager) return 1;
  if (SysCompMgrCreate(nullptr, &g_manager) != 0 || !g_manager) return Failed();
  const uint32_t pool = 0;
  if (SysCompMgrSetProp(g_manager, kPoolProperty, &pool, 4) != 0) return Failed();
  SysCompMgrRegister(g_manager, camrec::kClassRecorder, 0, 0, 3, &camrec::RecorderComponentCreate);
  if (SysCompMgrCreateInstance(g_manager, camrec::kClassRecorder, &g_recorder) != 0 || !g_recorder)
    return Failed();
  const camrec::RecorderInitRecord sink{&voxcap::RecorderEventSink, nullptr};
  if (camrec::RecorderInitCall(g_recorder, &sink) != 0) return Failed();
  camrec::RecorderStartPreview(g_recorder, 0);
  camrec::DisplayRecord window{};
  window.window = uint32_t(reinterpret_cast<uintptr_t>(owner));
  camrec::RecorderSetDisplay(g_recorder, &window);
  return 1;
}

VOXCAP_EXPORT int32_t fnRecord(const WCHAR* path, int32_t rateIndex) {
  if (!g_manager || !g_recorder) return 0;
  // The table has eight rates: another index records nothing.
  if (rateIndex < 0 || rateIndex > 7) return 2;
  camrec::RecordParams p{};
  p.container = 5;                            // the AAC file, unless the path names another
  p.videoCodec = 0;                           // no video
  p.audioCodec = NamesAmrFile(path) ? 2 : 4;  // AMR-NB at 8000 Hz, else AAC at 16000 Hz
  p.bitRate = uint32_t(kRecordBitRates[rateIndex]);
  p.frameRate1000 = 15;
  return camrec::RecorderRecord(g_recorder, path, &p);
}

VOXCAP_EXPORT int32_t fnStop() {
  if (g_recorder) camrec::RecorderStop(g_recorder);
  if (g_recorder) camrec::RecorderStopPreview(g_recorder);
  ReleaseAll();
  return 1;
}

VOXCAP_EXPORT int32_t fnPause() {
  if (g_recorder) camrec::RecorderPause(g_recorder);
  return 1;
}

VOXCAP_EXPORT int32_t fnResume() {
  if (g_recorder) camrec::RecorderResume(g_recorder);
  return 1;
}

VOXCAP_EXPORT int32_t fnRefresh() {
  if (!g_recorder) return 0;
  camrec::RecorderEntry<int32_t (*)(void*)>(g_recorder, kRefreshSlot)(g_recorder);
  return 1;
}
