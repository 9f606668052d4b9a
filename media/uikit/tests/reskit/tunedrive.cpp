// A stand-in player control library for the binding's tests: every entry
// the binding resolves, each noting its call in a log the test reads.
#include <cstdint>
#include <string>

#include "ce/winuser.h"

namespace {
// Grows across calls, and each note ends in ';', so a test can compare a whole run, order
// included, as one string.
std::string g_log;
int32_t g_state = 2;
void note(const std::string& s) { g_log += s + ";"; }
}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

// The pointer leads into g_log and holds only until the next note, so the test copies the text at
// once.
EXPORT const char* TunedriveLog() { return g_log.c_str(); }
EXPORT int32_t Init(void*, void*, int32_t type) {
  note("Init " + std::to_string(type));
  g_state = 2;
  return 1;
}
EXPORT void UnInit() { note("UnInit"); }
EXPORT void SetManager(HWND w) {
  note("SetManager " + std::to_string(reinterpret_cast<intptr_t>(w)));
}
EXPORT int32_t GetPlayStaus() { return g_state; }
// Takes no arguments, so the 3 and 4 of the test's Play(3, 4) leave no mark in the log. The state
// goes from 2 to 1, and Pause does not change it back.
EXPORT void Play() {
  note("Play");
  g_state = 1;
}
EXPORT void Pause() { note("Pause"); }
EXPORT void SetEQ(int32_t mode) { note("SetEQ " + std::to_string(mode)); }
EXPORT void SetMute(int32_t flag) { note("SetMute " + std::to_string(flag)); }
EXPORT void PlayNext(int32_t a) { note("PlayNext " + std::to_string(a)); }
// An empty entry that logs nothing: it is there for its unmangled name to resolve.
#define STUB(name) \
  EXPORT void name() {}
STUB(PlaySingleFile)
STUB(SetPlaySetting)
STUB(GetPlayProgress)
STUB(GetCurPlayID)
STUB(SetObserver)
STUB(SetView)
STUB(SetPlayIndex)
STUB(SetOrderType)
STUB(GetRepeatType)
STUB(GetOrderType)
STUB(SetRepeatType)
STUB(SetVolume)
STUB(SetPos)
STUB(GetVolume)
STUB(VolumeDown)
STUB(VolumeUp)
STUB(IsMute)
STUB(GetMediaInfo)
STUB(Stop)
STUB(Forward)
STUB(Rewind)
STUB(PlayPre)
