// The engine object factory, the component-boundary result mapping and the
// trace call.
#include <cstdarg>
#include <new>
#include <string>

#include "camera/encoders.h"
#include "camera/recengine.h"
#include "ce/debug.h"
#include "ce/time.h"
#include "ce/wstr.h"
#include "encoderclasses.h"
#if TREK_VOXCAP_BUILD
#include "voxcap/engineobjects.h"
#endif

namespace camrec {

// Codes from 0 to 0x1FFFF and from 0x80000 to 0xFFFFF pass through; others get bit 28 set, so
// 0x20000 becomes 0x10020000. Mapping a mapped code again changes nothing.
int32_t MapComponentResult(int32_t code) {
  if (code == 0 || (code >= 1 && code <= 0x1FFFF) || (code >= 0x80000 && code <= 0xFFFFF))
    return code;
  return int32_t(uint32_t(code) | 0x10000000u);
}

// Counts tenths of a millisecond, or 0 without a usable counter. Whole seconds and remainder are
// scaled apart so the product cannot overflow: count 2500000 at 1000000 a second gives 20000 +
// 5000. The 32-bit result wraps after nearly five days.
uint32_t EnginePreciseTicks() {
  LARGE_INTEGER count{}, frequency{};
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
  if (!QueryPerformanceCounter(&count)) return 0;
  return uint32_t(uint64_t(count.QuadPart) / uint64_t(frequency.QuadPart) * 10000 +
                  uint64_t(count.QuadPart) % uint64_t(frequency.QuadPart) * 10000 /
                      uint64_t(frequency.QuadPart));
}

void EngineStats::Add(int slot, uint32_t elapsed, uint32_t n) {
  // A value this large, such as a small negative difference wrapped to unsigned, is dropped whole:
  // neither time nor count changes.
  if (slot < 0 || slot >= kSlots || elapsed >= 0xBAD0BAD0u) return;
  // With nothing measured yet, the first value sets both extremes. The count kept beside each is
  // the one before n is added.
  if (!measured[slot] || elapsed < shortest[slot])
    shortest[slot] = elapsed, countAtShortest[slot] = count[slot];
  if (!measured[slot] || elapsed > longest[slot])
    longest[slot] = elapsed, countAtLongest[slot] = count[slot];
  ++measured[slot];
  countBefore[slot] = count[slot];
  // An unsigned sum smaller than its operand has wrapped. The total runs on from there and the
  // wrap is counted.
  if (tenths[slot] + elapsed < tenths[slot]) ++timeOverflows[slot];
  tenths[slot] += elapsed;
  if (count[slot] + n < count[slot]) ++countOverflows[slot];
  count[slot] += n;
  // Derived from the running total, so fractions are not lost per call: three calls of 5 tenths
  // give 1 ms, not 0.
  ms[slot] = tenths[slot] / 10;
}

void EngineStats::Clear() {
  // The settings words survive a clear; everything measured goes.
  const uint32_t keep[2] = {settings[0], settings[1]};
  *this = EngineStats{};
  settings[0] = keep[0];
  settings[1] = keep[1];
}

EngineStatsSlot EngineStats::Slot(int slot) const {
  if (slot < 0 || slot >= kSlots) return {};
  return {count[slot],           ms[slot],          countOverflows[slot],
          timeOverflows[slot],   countBefore[slot], shortest[slot],
          countAtShortest[slot], longest[slot],     countAtLongest[slot]};
}

int32_t ReadTiming(const EngineStatsSlot& s, int32_t which, uint32_t triple[3]) {
  if (!triple) return kRecBadArg;
  switch (which) {
    // The total is already in milliseconds, while the two extremes are kept in tenths and are
    // divided by 10.
    case 0: triple[0] = s.ms, triple[1] = s.countBefore, triple[2] = s.timeOverflows; return 0;
    case 1: triple[0] = s.shortest / 10, triple[1] = s.countAtShortest, triple[2] = 0; return 0;
    case 2: triple[0] = s.longest / 10, triple[1] = s.countAtLongest, triple[2] = 0; return 0;
    default: return kRecBadArg;
  }
}

// The caller owns the object and gives it back to DestroyEngineObject. An unknown type and a
// failed allocation both leave made null, so both return kRecNotSupported with out set to null.
int32_t CreateEngineObject(uint32_t type, uint32_t subType, CEngineObject** out) {
  if (!out) return kRecBadArg;
  *out = nullptr;
  CEngineObject* made = nullptr;
  if (type == FourCC("encd")) {
    if (subType == FourCC("263 "))
      made = new (std::nothrow) CH263Encoder;
    else if (subType == FourCC("m4vs"))
      made = new (std::nothrow) CMpeg4Encoder;
    else if (subType == FourCC("amrn"))
      made = new (std::nothrow) CAmrEncoder;
#if TREK_VOXCAP_BUILD
    else if (subType == FourCC("aac "))
      made = new (std::nothrow) AacEncoderAdapter;
#endif
  } else if (type == FourCC("camr")) {
    made = new (std::nothrow) CCameraInput;
  } else if (type == FourCC("mips")) {
    made = new (std::nothrow) CMisWriter;
  } else if (type == FourCC("recd")) {
    made = new (std::nothrow) CRecordPipeline;
  } else if (type == FourCC("muxr")) {
    if (subType == FourCC("amr ")) made = new (std::nothrow) CAmrFileWriter;
#if TREK_VOXCAP_BUILD
    else if (subType == FourCC("aac "))
      made = new (std::nothrow) AacFileMuxer;
#endif
    else if (subType == FourCC("3g2 ") || subType == FourCC("3gp ") || subType == FourCC("m4a ") ||
             subType == FourCC("mp4 "))
      made = new (std::nothrow) CMp4FileWriter(subType);
  }
  if (!made) return kRecNotSupported;
  *out = made;
  return 0;
}

int32_t DestroyEngineObject(uint32_t, uint32_t, CEngineObject* object) {
  if (!object) return kRecBadArg;
  // The type codes are ignored: the virtual destructor picks the right class.
  delete object;
  return 0;
}

namespace {
TraceSink* g_sink = nullptr;
}

// The sink is borrowed, so it must outlive its use here; null turns tracing off.
void AttachTraceSink(TraceSink* sink) { g_sink = sink; }

void EngineTrace(const WCHAR* format, ...) {
  // Read once, so the tests and the writes below use the same sink.
  TraceSink* sink = g_sink;
  if (!sink || !(sink->flags & 2) || !format) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  WCHAR head[32];
  SysSwprintf(head, 32, u"%02d:%02d:%02d:%03d\t", now.wHour, now.wMinute, now.wSecond,
              int(GetTickCount() % 1000));
  va_list args;
  va_start(args, format);
  std::u16string line = std::u16string(head) + ce::vformat(format, args);
  va_end(args);
  OutputDebugStringW((line + u"\n").c_str());
  if (!sink->file) return;
  std::string narrow;
  // The file gets one byte for each UTF-16 unit, with a question mark for anything outside ASCII.
  for (char16_t c : line) narrow.push_back(c < 0x80 ? char(c) : '?');
  narrow.push_back('\n');
  // The line is complete before the lock is taken, so the lock covers a single write and lines
  // from threads sharing it do not mix.
  if (sink->lock) SysMutexLock(sink->lock);
  SysFileWrite(sink->file, narrow.data(), int32_t(narrow.size()));
  if (sink->lock) SysMutexUnlock(sink->lock);
}

}  // namespace camrec
