// Objects, collector, resources, signals, timers and the panic stop of the
// UI engine's runtime. All state is process-wide and unlocked (the window
// bridge admits one thread at a time).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camui/xruntime.h"
#include "ce/time.h"
#include "xstrings.h"

namespace camui {

const XClass XObject::Class = {"XObject", nullptr, static_cast<uint32_t>(sizeof(XObject)),
                               [](void* m) -> XObject* { return new (m) XObject; }};

void XObject::Init(XObject* o, const void*) {
  cls = &Class;
  owner = o;
  next = nullptr;
  mark = 0;
}

void XObject::Mark() { MarkObject(owner); }

namespace {

constexpr int kRootSlots = 16;
constexpr int kMapEntries = 128;

struct SignalRecord {
  SignalRecord* next;
  XObject* object;
  Method method;
  int32_t delivering;
};

struct SignalQueue {
  SignalRecord* head = nullptr;
  SignalRecord* tail = nullptr;
};

struct MapEntry {
  const void* data;
  XObject* object;
};

struct Runtime {
  XObject* objects = nullptr;
  XObject* roots[kRootSlots] = {};
  uint32_t stamp = 0;
  uint32_t language = 0;
  MapEntry map[kMapEntries] = {};
  int32_t map_count = 0;
  SignalQueue queues[2];
  TimerRecord* timers = nullptr;
  uint32_t last_tick = 0;
  uint32_t wraps = 0;
};

Runtime& rt() {
  static Runtime r;
  return r;
}

void discard(SignalQueue& q) {
  while (SignalRecord* s = q.head) {
    q.head = s->next;
    EngineFree(s);
  }
  q.tail = nullptr;
}

void unlink_signal(SignalQueue& q, SignalRecord* prev, SignalRecord* s) {
  (prev ? prev->next : q.head) = s->next;
  if (q.tail == s) q.tail = prev;
  s->next = nullptr;
}

void append_signal(SignalQueue& q, SignalRecord* s) {
  s->next = nullptr;
  (q.tail ? q.tail->next : q.head) = s;
  q.tail = s;
}

}  // namespace

// ---- objects ----------------------------------------------------------------

XObject* CreateObject(const XClass* cls, const void* argument) {
  if (!cls) Panic(u"Invalid class (null)");
  void* memory = EngineAlloc(cls->size);
  if (!memory) Panic(u"Can not create an object. Out of memory");
  std::memset(memory, 0, cls->size);
  XObject* object = cls->construct(memory);
  object->Init(nullptr, argument);
  object->next = rt().objects;
  rt().objects = object;
  return object;
}

XObject* CastObject(XObject* object, const XClass* cls) {
  if (!cls) Panic(u"Invalid class (null)");
  if (!object) return nullptr;
  for (const XClass* c = object->cls; c; c = c->ancestor)
    if (c == cls) return object;
  return nullptr;
}

void MarkObject(XObject* object) {
  if (!object || object->mark == rt().stamp) return;
  object->mark = rt().stamp;
  object->Mark();
}

XObject* RootsetAdd(XObject* object) {
  if (!object) return object;
  for (XObject*& slot : rt().roots)
    if (!slot) {
      slot = object;
      return object;
    }
  Panic(u"Rootset is full");
}

XObject* RootsetRemove(XObject* object) {
  if (!object) return object;
  for (XObject*& slot : rt().roots)
    if (slot == object) {
      slot = nullptr;
      return object;
    }
  Panic(u"Object is not in the rootset");
}

void ReclaimMemory() {
  Runtime& r = rt();
  ++r.stamp;
  bool any_root = false;
  for (XObject* root : r.roots) {
    if (!root) continue;
    any_root = true;
    if (root->mark != r.stamp) {
      root->mark = r.stamp;
      root->Mark();
    }
  }
  if (!any_root)
    for (SignalQueue& q : r.queues) discard(q);
  for (SignalQueue& q : r.queues)
    for (SignalRecord* s = q.head; s; s = s->next) MarkObject(s->object);
  // Sweep. A Done may create objects (they land at the head, unmarked, and
  // survive until the next collection since the walk has passed the head).
  XObject** link = &r.objects;
  while (XObject* o = *link) {
    if (o->mark == r.stamp) {
      link = &o->next;
      continue;
    }
    *link = o->next;
    o->Done();
    o->~XObject();
    EngineFree(o);
  }
  CollectStrings();
}

uint32_t GetLanguage() { return rt().language; }

void SetLanguage(uint32_t language) {
  if (language == rt().language) return;
  rt().language = language;
  for (XObject* o = rt().objects; o; o = o->next) o->ReInit();
}

XObject* GetResource(const ResourceEntry* table, const XClass* cls) {
  if (!table) return nullptr;
  const ResourceEntry* e = table;
  while (e->language != rt().language && e->language != 0) ++e;
  for (int32_t i = 0; i < rt().map_count; ++i)
    if (rt().map[i].data == e->data) return rt().map[i].object;
  return CreateObject(cls, e->data);
}

void MapListAdd(XObject* object, const void* data) {
  if (!object || !data) return;
  Runtime& r = rt();
  if (r.map_count >= kMapEntries) Panic(u"Resource MapList is full");
  r.map[r.map_count++] = MapEntry{data, object};
}

void MapListRemove(XObject* object) {
  Runtime& r = rt();
  for (int32_t i = 0; i < r.map_count; ++i)
    if (r.map[i].object == object) {
      for (int32_t j = i + 1; j < r.map_count; ++j) r.map[j - 1] = r.map[j];
      r.map[--r.map_count] = MapEntry{};
      return;
    }
}

// ---- signals ----------------------------------------------------------------

Slot MakeSlot(XObject* object, Method method) { return Slot{object, method}; }

void SendSignal(XObject* object, Method method, XObject* sender) {
  if (object && method) (object->*method)(sender);
}

int PostSignal(XObject* object, Method method) {
  if (!object) return 0;
  SignalQueue& q = rt().queues[0];
  SignalRecord* prev = nullptr;
  for (SignalRecord* s = q.head; s; prev = s, s = s->next) {
    if (s->object != object || s->method != method) continue;
    if (s->delivering) {
      DebugPrint("'postsignal' is failed. The signal is just delivered\n");
      return 0;
    }
    unlink_signal(q, prev, s);
    append_signal(q, s);
    return 1;
  }
  auto* s = static_cast<SignalRecord*>(EngineAlloc(sizeof(SignalRecord)));
  if (!s) Panic(u"Can not post a signal. Out of memory");
  *s = SignalRecord{nullptr, object, method, 0};
  append_signal(q, s);
  return 1;
}

void DeliverSignals() {
  SignalQueue& q = rt().queues[0];
  // Only the records queued before the call; later posts go behind them.
  SignalRecord* last = q.tail;
  while (SignalRecord* s = q.head) {
    const bool final_one = s == last;
    s->delivering = 1;
    SendSignal(s->object, s->method, s->object);
    // The record is still the head: reposts of it failed while delivering
    // and nothing else removes records outside a collection.
    unlink_signal(q, nullptr, s);
    EngineFree(s);
    if (final_one) break;
  }
}

size_t QueuedSignalCount() {
  size_t n = 0;
  for (SignalQueue& q : rt().queues)
    for (SignalRecord* s = q.head; s; s = s->next) ++n;
  return n;
}

// ---- timers -----------------------------------------------------------------

TimerRecord* CreateTimer(TimerCallback callback, XObject* owner) {
  auto* t = static_cast<TimerRecord*>(EngineAlloc(sizeof(TimerRecord)));
  if (!t) Panic(u"Can not create a timer. Out of memory");
  *t = TimerRecord{rt().timers, callback, owner, 0, 0, 0, 0, 0};
  rt().timers = t;
  return t;
}

void StopTimer(TimerRecord* t) {
  if (!t || !t->active) return;
  t->active = 0;
  t->expiry_low = t->expiry_high = 0;
  t->begin = t->period = 0;
}

namespace {

// The tick count widened to 64 bits by counting its wraps.
uint64_t now_ms() {
  Runtime& r = rt();
  uint32_t tick = TickCount();
  if (tick < r.last_tick) ++r.wraps;
  r.last_tick = tick;
  return (uint64_t(r.wraps) << 32) | tick;
}

uint64_t expiry_of(const TimerRecord* t) {
  return (uint64_t(t->expiry_high) << 32) | t->expiry_low;
}

void set_expiry(TimerRecord* t, uint64_t at) {
  t->expiry_low = uint32_t(at);
  t->expiry_high = uint32_t(at >> 32);
}

}  // namespace

void StartTimer(TimerRecord* t, int32_t begin, int32_t period) {
  if (!t) return;
  if (t->active) StopTimer(t);
  if (begin < 0) begin = 0;
  if (period < 0) period = 0;
  if (begin == 0) begin = period;
  if (begin == 0) return;
  t->begin = begin;
  t->period = period;
  set_expiry(t, now_ms() + uint64_t(begin));
  t->active = 1;
}

int32_t ServiceTimers() {
  const uint64_t now = now_ms();
  int32_t calls = 0;
  // One due timer at a time, found afresh after each callback, since a
  // callback may change the list. Each call moves its timer past now or
  // stops it, so the loop ends.
  for (;;) {
    TimerRecord* due = nullptr;
    for (TimerRecord* t = rt().timers; t; t = t->next)
      if (t->active && expiry_of(t) <= now && (!due || expiry_of(t) < expiry_of(due))) due = t;
    if (!due) return calls;
    if (due->period > 0)
      set_expiry(due, now + uint64_t(due->period));
    else
      StopTimer(due);
    ++calls;
    if (due->callback) due->callback(due->owner);
  }
}

void DestroyTimer(TimerRecord* t) {
  Runtime& r = rt();
  TimerRecord** link = &r.timers;
  while (*link && *link != t) link = &(*link)->next;
  if (!t || !*link) Panic(u"Timer not in the Timers list");
  StopTimer(t);
  *link = t->next;
  EngineFree(t);
}

// ---- points and rectangles --------------------------------------------------

int32_t PointNotEqual(Point p, Point q) { return p.x != q.x || p.y != q.y; }
Point PointAdd(Point p, Point q) { return Point{p.x + q.x, p.y + q.y}; }
Point PointSub(Point p, Point q) { return Point{p.x - q.x, p.y - q.y}; }
Point PointNeg(Point p) { return Point{-p.x, -p.y}; }
Rect MakeRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return Rect{x1, y1, x2, y2}; }
int32_t RectNotEqual(Rect r, Rect s) {
  return r.x1 != s.x1 || r.y1 != s.y1 || r.x2 != s.x2 || r.y2 != s.y2;
}
int32_t RectIsEmpty(Rect r) { return !(r.x1 < r.x2 && r.y1 < r.y2); }

namespace {
// An axis whose end is not past its start becomes 0..0.
Rect normalised(Rect r) {
  if (r.x2 <= r.x1) r.x1 = r.x2 = 0;
  if (r.y2 <= r.y1) r.y1 = r.y2 = 0;
  return r;
}
}  // namespace

Rect RectIntersect(Rect r, Rect s) {
  r = normalised(r);
  s = normalised(s);
  Rect o{r.x1 > s.x1 ? r.x1 : s.x1, r.y1 > s.y1 ? r.y1 : s.y1, r.x2 < s.x2 ? r.x2 : s.x2,
         r.y2 < s.y2 ? r.y2 : s.y2};
  return normalised(o);
}

Rect RectUnion(Rect r, Rect s) {
  r = normalised(r);
  s = normalised(s);
  if (r.x1 == r.x2 || r.y1 == r.y2) return s;
  if (s.x1 == s.x2 || s.y1 == s.y2) return r;
  return Rect{r.x1 < s.x1 ? r.x1 : s.x1, r.y1 < s.y1 ? r.y1 : s.y1, r.x2 > s.x2 ? r.x2 : s.x2,
              r.y2 > s.y2 ? r.y2 : s.y2};
}

Rect RectMove(Rect r, Point p) { return Rect{r.x1 + p.x, r.y1 + p.y, r.x2 + p.x, r.y2 + p.y}; }
Rect RectMoveBack(Rect r, Point p) { return RectMove(r, PointNeg(p)); }
int32_t RectWidth(Rect r) { return r.x2 - r.x1; }
int32_t RectHeight(Rect r) { return r.y2 - r.y1; }
Point RectSize(Rect r) { return Point{RectWidth(r), RectHeight(r)}; }
Rect RectOrigin(Rect r) { return Rect{0, 0, RectWidth(r), RectHeight(r)}; }
Point RectCenter(Rect r) { return Point{r.x1 + (r.x2 - r.x1) / 2, r.y1 + (r.y2 - r.y1) / 2}; }
Rect RectSetX1(Rect r, int32_t v) { return r.x1 = v, r; }
Rect RectSetY1(Rect r, int32_t v) { return r.y1 = v, r; }
Rect RectSetX2(Rect r, int32_t v) { return r.x2 = v, r; }
Rect RectSetY2(Rect r, int32_t v) { return r.y2 = v, r; }

// ---- errors, console, memory ------------------------------------------------

void Panic(const char16_t* message) {
  DebugPrint("\nPANIC: ");
  for (const char16_t* p = message; p && *p; ++p) {
    if (*p >= 32 && *p <= 127)
      DebugPrint("%c", char(*p));
    else
      DebugPrint("\\x%04X", unsigned(*p));
  }
  DebugPrint("\nSystem halted\n");
  // The engine's state is not safe to continue from, and the host's UI thread
  // must not hang waiting on it: end the process with the report written.
  std::fflush(stderr);
  std::abort();
}

void Panic(const ConstStringRef& message) { Panic(ConstString(message)); }

void DebugPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void* EngineAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void EngineFree(void* block) { std::free(block); }
uint32_t TickCount() { return GetTickCount(); }

RuntimeCounts GetRuntimeCounts() {
  RuntimeCounts c = StringCounts();
  for (XObject* o = rt().objects; o; o = o->next) ++c.objects;
  return c;
}

}  // namespace camui
