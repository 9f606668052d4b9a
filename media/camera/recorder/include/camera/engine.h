// The recording engine's objects: created by a four-character type and
// sub-type through one factory, destroyed through it; the engine's result
// codes and their mapping at the component boundary; the statistics block
// every object times its stages in; and the engine's trace call, silent
// unless a sink is attached.
//
// An object is used by one thread at a time; the trace sink has a lock of
// its own.
#pragma once

#include <cstdint>

#include "media/sys.h"
#include "media/sysfile.h"

namespace camrec {

// Four-character code, first character in the most significant byte.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) |  // byteorder-ok: a code from text
         (uint32_t(uint8_t(s[1])) << 16) |  // byteorder-ok: a code from text
         (uint32_t(uint8_t(s[2])) << 8) |   // byteorder-ok: a code from text
         uint32_t(uint8_t(s[3]));
}

// Result codes (0 success).
enum : int32_t {
  kRecOk = 0,
  kRecBadArg = 2,
  kRecSubObjectFailed = 3,
  kRecNotSupported = 4,
  kRecNotReady = 5,
  kRecNoMemory = 7,
  kRecMissingObject = 8,
  kRecNoStreamWriter = 0x33,
  kRecNoCamera = 0x34,
  kRecFileNotCreated = 0x101,
  kRecAudioDevice = 0x2000,
  kRecWrongState = 0x2001,
  kRecNoThread = 0x2002,
  kRecAudioOverflow = 0x2003,
  kRecAudioUnderflow = 0x2004,
  kRecAudioOpen = 0x2101,
  kRecAudioClose = 0x2102,
  kRecAudioStart = 0x2103,
  kRecAudioQuery = 0x2105,
  kRecVideoOutputTooLarge = 0x3034,
  kRecAudioOutputTooLarge = 0x3035,
  kRecLimitReached = 0x3036,
  kRecContainerUnsupported = 0x4006,
  kRecCodecUnsupported = 0x4008,
  kRecWriterFailed = 0x4009,
  kRecWriterFailed2 = 0x400D,
  kRecWriterProperty = 0x400C,
  kRecMp4Other = 0x4102,
  kRecAudioEncode = 0x5000,
  kRecVideoEncode = 0x5003,
  kRecEncoderSetUp = 0x5005,
  kRecEncoderRefused = 0x5008,
  kRecNoEncoderInstance = 0x5104,
  kRecCameraOpen = 0x6004,
  kRecNoFrame = 0x6006,
  kRecCameraProperty = 0x6009,
  kRecCaptureFormat = 0x600C,
};

// Codes leave the recorder component unchanged when 0, 1..0x1FFFF or
// 0x80000..0xFFFFF; any other gets bit 0x10000000.
int32_t MapComponentResult(int32_t code);

// Property ids.
enum : uint32_t {
  kPropStatsSettings = 0x1000004,
  kPropStatistics = 14,
  kPropVideoParams = 0x11000001,  // video parameter record, 7 words
  kPropAudioParams = 0x11000004,  // audio parameter record, 8 words
  kPropOption = 0x11000006,       // video: option word; AMR: mode code
  kPropInputFrameSize = 0x11000008,
  kPropOutputFrameSize = 0x11000009,
  kPropPacketSize = 0x1100000D,    // to the video encoder as parameter 4098
  kPropEncoderSpare = 0x1100000E,  // parameter 4097
  kPropFrameRate = 0x1100000F,
  kPropBitRate = 0x11000010,
};

// What property 14 answers of one slot: its totals and extremes.
struct EngineStatsSlot {
  uint32_t count;  // what the measurements counted (frames, bytes, ms of sound)
  uint32_t ms;     // time spent
  uint32_t countOverflows, timeOverflows;  // wraps of count and of the 0.1 ms total
  uint32_t countBefore;                    // count before the last measurement
  uint32_t shortest, countAtShortest;      // 0.1 ms; the count when it was measured
  uint32_t longest, countAtLongest;
};

// Ticks of 0.1 ms from the performance counter; 0 without one.
uint32_t EnginePreciseTicks();

// Per-stage timing in 0.1 ms: a slot runs from Start to Stop; a Stop of a
// slot that was not started, or an interval of 0xBAD0BAD0 ticks or more
// (the counter went back), measures nothing.
struct EngineStats {
  static constexpr int kSlots = 8;
  uint32_t settings[2] = {};
  uint32_t count[kSlots] = {};
  uint32_t ms[kSlots] = {};
  uint32_t started[kSlots] = {};  // 0 = not running
  uint32_t tenths[kSlots] = {};
  uint32_t countOverflows[kSlots] = {}, timeOverflows[kSlots] = {}, countBefore[kSlots] = {};
  uint32_t measured[kSlots] = {};
  uint32_t shortest[kSlots] = {}, countAtShortest[kSlots] = {};
  uint32_t longest[kSlots] = {}, countAtLongest[kSlots] = {};
  void Start(int slot) { started[slot] = EnginePreciseTicks() | 1; }
  void Stop(int slot, uint32_t n) {
    if (!started[slot]) return;
    const uint32_t elapsed = (EnginePreciseTicks() | 1) - started[slot];
    started[slot] = 0;
    Add(slot, elapsed, n);
  }
  // One measurement of `elapsed` ticks that counted n.
  void Add(int slot, uint32_t elapsed, uint32_t n);
  void Clear();
  // The settings record {mode, word}: mode 4 turns timing on and clears
  // every slot.
  void Settle(const uint32_t w[2]) {
    settings[0] = w[0], settings[1] = w[1];
    if (w[0] == 4) Clear();
  }
  EngineStatsSlot Slot(int slot) const;
};

// Triple `which` of a slot as the statistics request gives it: 0 {total ms,
// count before the last measurement, total-time overflows}, 1 {shortest,
// count at it, 0}, 2 {longest, count at it, 0}; times of 1 and 2 in ms.
// 2 for a null triple or another `which`.
int32_t ReadTiming(const EngineStatsSlot& slot, int32_t which, uint32_t triple[3]);

class CEngineObject {
 public:
  virtual ~CEngineObject() = default;
  virtual uint32_t GetType() const = 0;
};

// 'encd' objects: video ('263 ', 'm4vs') and AMR-NB ('amrn').
class CEncoder : public CEngineObject {
 public:
  // Encodes `inLength` bytes into out (capacity outSize); produced gets the
  // bytes written, keyFrame (when given) 1 for an intra frame.
  virtual int32_t Encode(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outSize,
                         int32_t* produced, int32_t* keyFrame) = 0;
  virtual int32_t SetProperty(uint32_t id, const void* value) = 0;
  virtual int32_t GetProperty(uint32_t id, void* value) = 0;
  // AMR: a fresh speech encoder state; video: nothing.
  virtual int32_t Reset() { return 0; }
};

// 2 for a null out; 4 when the pair has no object here or memory runs out.
int32_t CreateEngineObject(uint32_t type, uint32_t subType, CEngineObject** out);
// 2 for a null object.
int32_t DestroyEngineObject(uint32_t type, uint32_t subType, CEngineObject* object);

// Trace: a line is written only when a sink is attached and bit 1 of its
// flags is set; it starts with local "hh:mm:ss:" and the tick count's
// milliseconds and a tab, goes to the debug output and is appended to the
// sink's file under its lock. The camera library attaches none.
struct TraceSink {
  uint32_t flags = 0;
  SysFile* file = nullptr;
  SysMutex lock = nullptr;
};
void AttachTraceSink(TraceSink* sink);  // null detaches
void EngineTrace(const WCHAR* format, ...);

}  // namespace camrec
