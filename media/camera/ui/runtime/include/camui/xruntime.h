// Object runtime of the camera's UI engine: class records, objects on the
// process heap reclaimed by a mark-and-sweep collector rooted in 16 slots,
// shared resources by language, signals, timers, reference-counted UTF-16
// strings, LZW-packed constant texts, point and rectangle arithmetic and the
// panic stop. One engine per process; nothing here locks: the caller admits
// one thread at a time (the window bridge's lock).
//
// A class is a C++ class derived from XObject with a static `Class` record;
// its virtual functions are its method table. Objects are made only by
// CreateObject (or embedded as members of another object, whose Init calls
// the member's Init with itself as owner). Start values are set in Init, not
// by constructors: CreateObject zeroes the memory first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace camui {

struct XObject;

// A constant class record. `construct` places the C++ object (its method
// table) into zeroed memory of `size` bytes.
struct XClass {
  const char* name;
  const XClass* ancestor;
  uint32_t size;
  XObject* (*construct)(void* memory);
};

struct XObject {
  const XClass* cls;  // null until Init ran, and again after XObject's Done
  XObject* owner;     // outer object of an embedded one, else null
  XObject* next;      // list of created objects, newest first
  uint32_t mark;      // stamp of the last collection that reached it

  XObject() {}  // leaves the zeroed fields as CreateObject made them
  XObject(const XObject&) = delete;
  XObject& operator=(const XObject&) = delete;
  virtual ~XObject() = default;

  // Slot 0. Every override first runs its ancestor's Init, then stores its
  // own class record, its start values and initialises its embedded members
  // with (member, this, nullptr).
  virtual void Init(XObject* owner, const void* argument);
  // Slot 1: after a language change.
  virtual void ReInit() {}
  // Slot 2: before the memory is freed. Overrides return at once when cls is
  // null, release what they hold, set cls to the ancestor and chain up.
  virtual void Done() {}
  // Slot 3: marks what the object refers to, then chains up; XObject's marks
  // the owner, so a reference to a member keeps its outer object alive.
  virtual void Mark();

  static const XClass Class;
};

// Declares and defines a class record of T (ancestor Base) in one source file.
#define CAMUI_DEFINE_CLASS(T, NAME, BASE)                                                 \
  const ::camui::XClass T::Class = {NAME, &BASE::Class, static_cast<uint32_t>(sizeof(T)), \
                                    [](void* m) -> ::camui::XObject* { return new (m) T; }}

// ---- objects and classes ----------------------------------------------------

XObject* CreateObject(const XClass* cls, const void* argument = nullptr);
template <class T>
T* Create(const void* argument = nullptr) {
  return static_cast<T*>(CreateObject(&T::Class, argument));
}
XObject* CastObject(XObject* object, const XClass* cls);
template <class T>
T* Cast(XObject* object) {
  return static_cast<T*>(CastObject(object, &T::Class));
}
void MarkObject(XObject* object);
XObject* RootsetAdd(XObject* object);
XObject* RootsetRemove(XObject* object);
void ReclaimMemory();
uint32_t GetLanguage();
void SetLanguage(uint32_t language);

// Resource table entry; a table ends with the entry of language 0.
struct ResourceEntry {
  uint32_t language;
  const void* data;
};
XObject* GetResource(const ResourceEntry* table, const XClass* cls);
template <class T>
T* Resource(const ResourceEntry* table) {
  return static_cast<T*>(GetResource(table, &T::Class));
}
void MapListAdd(XObject* object, const void* data);
void MapListRemove(XObject* object);

// ---- signals ----------------------------------------------------------------

using Method = void (XObject::*)(XObject* sender);
struct Slot {
  XObject* object;
  Method method;
};
template <class T>
Method MethodOf(void (T::*m)(XObject*)) {
  return static_cast<Method>(m);
}
Slot MakeSlot(XObject* object, Method method);
void SendSignal(XObject* object, Method method, XObject* sender);
// 1 when queued (or moved to the end of the queue), 0 when the same signal is
// being delivered just now (the post is reported on the console).
int PostSignal(XObject* object, Method method);
// Delivers the signals queued so far, oldest first, each with the receiver
// as sender; a signal posted during delivery waits for the next call.
void DeliverSignals();
size_t QueuedSignalCount();

// ---- timers -----------------------------------------------------------------

using TimerCallback = void (*)(XObject* owner);
struct TimerRecord {
  TimerRecord* next;
  TimerCallback callback;
  XObject* owner;
  int32_t active;
  uint32_t expiry_low, expiry_high;  // 64-bit milliseconds
  int32_t begin, period;
};
TimerRecord* CreateTimer(TimerCallback callback, XObject* owner);
void StartTimer(TimerRecord* timer, int32_t begin, int32_t period);
void StopTimer(TimerRecord* timer);
void DestroyTimer(TimerRecord* timer);
// Calls the callback of every active timer whose expiry has come, oldest
// expiry first; a timer with a period is due again a period after now, one
// without stops. A callback may start, stop or destroy timers. The number of
// callbacks made.
int32_t ServiceTimers();

// ---- strings ----------------------------------------------------------------

// A string is its first code unit (null: empty); the 16-bit reference count
// sits in the unit before it.
using XString = char16_t*;

XString NewString(int32_t length);
XString StringFromWide(const char16_t* text);
XString StringFromAnsi(const char* text);
XString StringFromInt(int32_t value, int32_t width);
// A constant text: the block's bytes as the packer wrote them (32-bit
// decompressed size, then the LZW stream) and the string's offset in 16-bit
// units into the decompressed content (the first text is at 2).
struct ConstStringRef {
  const uint8_t* block;
  uint32_t block_bytes;
  uint16_t offset;
};
XString ConstString(const ConstStringRef& ref);
void StringAssign(XString* variable, XString value);
void StringRelease(XString* variable);
XString StringConcat(XString a, XString b);
int32_t StringLength(const char16_t* s);
XString StringMid(XString s, int32_t index, int32_t count);
int32_t StringCompare(const char16_t* a, const char16_t* b);
uint16_t StringRefCount(const char16_t* s);

// Engine bookkeeping that tests and the bench look at.
struct RuntimeCounts {
  size_t objects;          // in the list of created objects
  size_t dynamic_strings;  // in the dynamic string list
  size_t cache_entries;    // constant text cache
  uint32_t cache_bytes;
};
RuntimeCounts GetRuntimeCounts();

// ---- LZW --------------------------------------------------------------------

// Expands a stream of 16-bit little-endian words of `stream_bytes` bytes into
// at most `capacity` bytes; stops at the end code, at a full output, at the
// end of the input and at a code the dictionary cannot have. The bytes made.
size_t LzwDecode(const uint8_t* stream, size_t stream_bytes, uint8_t* out, size_t capacity);

// ---- points and rectangles --------------------------------------------------

struct Point {
  int32_t x, y;
};
struct Rect {
  int32_t x1, y1, x2, y2;  // x2 and y2 exclusive
};

int32_t PointNotEqual(Point p, Point q);
Point PointAdd(Point p, Point q);
Point PointSub(Point p, Point q);
Point PointNeg(Point p);
Rect MakeRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t RectNotEqual(Rect r, Rect s);
int32_t RectIsEmpty(Rect r);
Rect RectIntersect(Rect r, Rect s);
Rect RectUnion(Rect r, Rect s);
Rect RectMove(Rect r, Point p);
Rect RectMoveBack(Rect r, Point p);
int32_t RectWidth(Rect r);
int32_t RectHeight(Rect r);
Point RectSize(Rect r);
Rect RectOrigin(Rect r);
Point RectCenter(Rect r);
Rect RectSetX1(Rect r, int32_t v);
Rect RectSetY1(Rect r, int32_t v);
Rect RectSetX2(Rect r, int32_t v);
Rect RectSetY2(Rect r, int32_t v);

// ---- errors, console, memory ------------------------------------------------

// Prints the panic report on the console and stops the process: the engine
// cannot go on and must not hang the host's thread.
[[noreturn]] void Panic(const char16_t* message);
[[noreturn]] void Panic(const ConstStringRef& message);
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void* EngineAlloc(size_t bytes);
void EngineFree(void* block);
uint32_t TickCount();

}  // namespace camui
