/*
 * Turns polylines and polygons in map units or screen pixels into screen shapes cut to a
 * rectangle. Work and output go through five fixed-size buffers shared by all clippers, so a
 * kxCClipper has to claim them and keeps the claim until it releases them. Prepare derives the
 * rectangles and the view's grid; a clip call then takes the engine lock, runs Start and either
 * copies the shape or cuts it. The same lock guards the sync service and clock slots, which a map
 * set's teardown empties along with the buffers.
 */
#include "kx/draw/clipper.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kx/enginelock.h"
#include "kx/maps/mapset.h"

namespace {

// The clip methods hold this lock while Start takes it again through LockScope, so the code relies
// on it nesting within one thread.
constexpr int32_t kLock = 15;

// Slots 0 and 1 hold points, 2 part offsets, 3 and 4 one flag per point. ClipPolygonRect pairs 0
// with 3 and 1 with 4 as its two rings.
struct Buffers {
  kxCGrowArray* arrays[5] = {};
  kxClipBuffer* handles[5] = {};
  const void* owner = nullptr;
  bool overflow = false;
};
Buffers g_buf;

constexpr uint32_t kElementSize[5] = {8, 8, 2, 1, 1};
constexpr uint32_t kCapacity[5] = {kxClipMaxPoints, kxClipMaxPoints, kxClipMaxPartEntries,
                                   kxClipMaxPoints, kxClipMaxPoints};

// Needs the lock held. Handles go before arrays because Clear writes to the array behind the
// handle; null entries are skipped, so a half-built set can be torn down too.
void DestroyAllLocked() {
  for (int i = 0; i < 5; ++i) {
    if (g_buf.handles[i]) g_buf.handles[i]->Clear();
    delete g_buf.handles[i];
    if (g_buf.arrays[i]) g_buf.arrays[i]->FreeData();
    delete g_buf.arrays[i];
    g_buf.handles[i] = nullptr;
    g_buf.arrays[i] = nullptr;
  }
}

bool ReadyLocked() {
  for (auto* h : g_buf.handles)
    if (!h) return false;
  return true;
}

kxIntPoint_t* Points(int i) { return static_cast<kxIntPoint_t*>(g_buf.handles[i]->Data()); }
uint16_t* Parts() { return static_cast<uint16_t*>(g_buf.handles[2]->Data()); }
uint8_t* Flags(int i) { return static_cast<uint8_t*>(g_buf.handles[i]->Data()); }

bool Overflow() {
  g_buf.overflow = true;
  return false;
}

// Edges count as inside, so a box ending exactly on r.xmax needs no cutting.
bool Inside(const kxIntRect_t& r, kxIntPoint_t a, kxIntPoint_t b) {
  return a.x >= r.xmin && a.y >= r.ymin && b.x <= r.xmax && b.y <= r.ymax;
}

// The negated test also catches NaN, which fails every comparison and would make the cast
// undefined; it becomes INT32_MIN.
int32_t ClampUnit(double v) {
  if (!(v > INT32_MIN)) return INT32_MIN;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(v);
}

struct LockScope {
  LockScope() { EngineLock(kLock); }
  ~LockScope() { EngineUnlock(kLock); }
};

}  // namespace

// ------------------------------------------------------------------ arrays

// The buffers outlive engine starts and stops (the engine's allocators
// are remade then): they take memory of their own, fresh zeroed pages
// mapped for each, so a page stays untouched until a drawing writes it
// (the heap's calloc clears blocks below its mapping threshold, which the
// point buffers are). A block keeps its mapped length in front of it.
class ZeroedRuntimeAllocator final : public kxCAllocator {
 public:
  void* Alloc(uint32_t size) override {
    const size_t length = size_t(size) + kHead;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    *static_cast<size_t*>(p) = length;
    return static_cast<uint8_t*>(p) + kHead;
  }
  // The rest of a larger block is zero because its pages are new. If mapping fails, the old block
  // stays valid and is not freed.
  void* Realloc(void* block, uint32_t size) override {
    if (block == nullptr) return Alloc(size);
    void* fresh = Alloc(size);
    if (fresh == nullptr) return nullptr;
    std::memcpy(fresh, block, std::min<size_t>(size, Length(block) - kHead));
    Free(block);
    return fresh;
  }
  int32_t Free(void* block) override {
    if (block != nullptr) ::munmap(static_cast<uint8_t*>(block) - kHead, Length(block));
    return 1;
  }
  int32_t Usage() override { return -1; }

 private:
  static constexpr size_t kHead = 16;  // keeps the elements 16-byte aligned
  static size_t Length(void* block) {
    return *reinterpret_cast<size_t*>(static_cast<uint8_t*>(block) - kHead);
  }
};

static kxCAllocator* ClipAllocator() {
  static ZeroedRuntimeAllocator zeroed;
  return &zeroed;
}

// Appends n zeroed elements; false past the array's fixed capacity.
// Elements past the array's high-water mark were never handed out and are
// still zero from the allocation: only those below it are cleared.
static bool AppendZeroed(kxCGrowArray* a, uint32_t n) {
  if (n == 0) return true;
  // Both are read before Append changes the array. With from = 10, used = 25 and n = 40, only the
  // first 15 new elements are cleared.
  const uint32_t from = a->m_nCount, used = a->m_nHighWater;
  void* p = a->Append(n, 0);
  if (!p) return false;
  if (used > from) std::memset(p, 0, size_t(std::min(n, used - from)) * a->m_nElementSize);
  return true;
}

void kxClipBuffer::Clear() {
  size_ = 0;
  array_->m_nCount = 0;
}

// Growing hands out zeroed elements and leaves size_ alone when there is no room. Shrinking only
// lowers the counts; the dropped values stay in memory until growth clears them.
bool kxClipBuffer::SetSize(uint32_t n) {
  if (n >= size_) {
    if (!AppendZeroed(array_, n - size_)) return false;
    size_ = n;
    return true;
  }
  const uint32_t drop = size_ - n;
  size_ = n;
  if (array_->m_nCount < drop) return false;
  array_->m_nCount -= drop;
  return true;
}

// ------------------------------------------------------------------ buffers

bool kxClipBuffersCreate() {
  LockScope lock;
  if (ReadyLocked()) return true;
  DestroyAllLocked();
  for (int i = 0; i < 5; ++i) {
    g_buf.arrays[i] = new kxCGrowArray(0, ClipAllocator());
    if (!g_buf.arrays[i]->Init(kElementSize[i], kElementSize[i] * kCapacity[i],
                               kElementSize[i] * kCapacity[i], 0)) {
      DestroyAllLocked();
      return false;
    }
  }
  for (int i = 0; i < 5; ++i) {
    g_buf.handles[i] = new kxClipBuffer(g_buf.arrays[i]);
    // The full capacity is taken at once: the clipping code writes through raw pointers and checks
    // against the kxClipMax limits, not against the buffer's size.
    if (!g_buf.handles[i]->SetSize(kCapacity[i])) {
      DestroyAllLocked();
      return false;
    }
  }
  return true;
}

void kxClipBuffersDestroy() {
  LockScope lock;
  DestroyAllLocked();
  g_buf.owner = nullptr;
}

bool kxClipBuffersReady() {
  LockScope lock;
  return ReadyLocked();
}

// Claiming again by the same clipper succeeds, which lets Start do it for each shape. A second
// clipper is refused until the first releases.
bool kxClipBuffersClaim(const void* clipper) {
  LockScope lock;
  if (g_buf.owner != nullptr && g_buf.owner != clipper) return false;
  g_buf.owner = clipper;
  return true;
}

// A clipper that is not the owner changes nothing here, so destroying an idle one cannot take the
// buffers from the one using them.
bool kxClipBuffersRelease(const void* clipper) {
  LockScope lock;
  if (g_buf.owner != nullptr && g_buf.owner != clipper) return false;
  g_buf.owner = nullptr;
  return true;
}

// Tells a clip that ran out of room from one that failed for another reason. Start resets the
// flag, so it speaks of the latest clip by whichever clipper.
bool kxClipBuffersOverflowed() {
  LockScope lock;
  return g_buf.overflow;
}

// ------------------------------------------------------------------ slots

namespace {

kxCSyncService* g_sync = nullptr;
kxClockFunctions_t g_clock{};
bool g_clockSet = false;

// Empties the slots and frees the buffers when its map set is torn down.
class DrawingTeardown final : public kxCMapSetListener {
 public:
  // Clearing set_ keeps kxJoinDrawingToMapSet from calling TakeListener on a set that is gone.
  void Notify(int32_t event) override {
    if (event != kxCMapSet::kEventTeardown) return;
    kxSetSyncService(nullptr);
    kxSetClockFunctions(nullptr);
    kxClipBuffersDestroy();
    set_ = nullptr;
  }
  kxCMapSet* set_ = nullptr;
};
DrawingTeardown g_teardown;

}  // namespace

void kxSetSyncService(kxCSyncService* service) {
  LockScope lock;
  g_sync = service;
}

kxCSyncService* kxGetSyncService() {
  LockScope lock;
  return g_sync;
}

kxCRWLock* kxNewRWLock() {
  kxCSyncService* sync = kxGetSyncService();
  return sync ? sync->CreateRWLock() : nullptr;
}

// A table lacking one of these three functions counts as none, so whoever gets a pointer need not
// test them. The table is copied, so f may go away afterwards.
void kxSetClockFunctions(const kxClockFunctions_t* f) {
  LockScope lock;
  g_clockSet = f && f->ticks && f->elapsedSeconds && f->ticksToSeconds;
  g_clock = g_clockSet ? *f : kxClockFunctions_t{};
}

const kxClockFunctions_t* kxGetClockFunctions() {
  LockScope lock;
  return g_clockSet ? &g_clock : nullptr;
}

// The slots are filled before the ring check, so joining the same set again still refreshes them.
void kxJoinDrawingToMapSet(kxCMapSet* set) {
  if (!set) return;
  kxSetSyncService(kxCMutexTable::Service());
  kxSetClockFunctions(&set->Clock());
  // A listener is in at most one ring: a map set torn down unlinks it.
  if (g_teardown.set_ == set && g_teardown.m_pNext) return;
  if (g_teardown.set_ && g_teardown.m_pNext) g_teardown.set_->TakeListener(&g_teardown);
  g_teardown.set_ = set;
  set->AddListener(&g_teardown);
}

// ------------------------------------------------------------------ shapes

void kxShapeBounds(kxCShape& s) {
  if (s.count == 0 || s.points == nullptr) {
    s.boxMin = s.boxMax = {INT32_MAX, INT32_MAX};
    s.boxValid = false;
    return;
  }
  kxIntPoint_t lo = s.points[0], hi = s.points[0];
  for (uint32_t i = 1; i < s.count; ++i) {
    lo.x = std::min(lo.x, s.points[i].x);
    lo.y = std::min(lo.y, s.points[i].y);
    hi.x = std::max(hi.x, s.points[i].x);
    hi.y = std::max(hi.y, s.points[i].y);
  }
  s.boxMin = lo;
  s.boxMax = hi;
  s.boxValid = true;
}

// ------------------------------------------------------------------ clipper

kxCClipper::~kxCClipper() { kxClipBuffersRelease(this); }

// Enough for ClipScreenPolygon, which reads no units or map rectangle. Shapes in map units need
// Prepare, and clearing prepared makes the next Prepare compute everything again.
void kxCClipper::SetView(kxCViewTransform* v, const kxIntRect_t& screen) {
  view = v;
  screenRect = screen;
  mode = kScreen;
  prepared = false;
}

// Has to run before shapes in map units are clipped. When nothing changed it returns early and
// leaves mode as it stands; otherwise mode goes back to kScreen.
void kxCClipper::Prepare(const kxIntRect_t& screen, const kxUnitTransform_t& u,
                         kxCViewTransform* v) {
  // The same view object may have moved since: its box decides too.
  const kxMapBox b = v != nullptr
                         ? v->ScreenRectToMapBox(screen.xmin, screen.ymin, screen.xmax, screen.ymax)
                         : kxMapBox{};
  if (prepared && view == v && std::memcmp(&units, &u, sizeof u) == 0 &&
      std::memcmp(&screenRect, &screen, sizeof screen) == 0 &&
      std::memcmp(&preparedBox, &b, sizeof b) == 0)
    return;
  view = v;
  units = u;
  screenRect = screen;
  preparedBox = b;
  if (view) {
    const kxDblBox_t d = kxLatitudeBoxFromViewBox(b.x1, b.x2, b.y1, b.y2);
    // Units grow with degrees only for positive scales; order the bounds after.
    double x1 = (d.xmin - u.xOrigin) / u.xScale, x2 = (d.xmax - u.xOrigin) / u.xScale;
    double y1 = (d.ymin - u.yOrigin) / u.yScale, y2 = (d.ymax - u.yOrigin) / u.yScale;
    // Minimums round down and maximums up, so rounding never cuts into the view. With xOrigin 10
    // and xScale 0.5, degrees 10.3 to 12.2 give 0.6 to 4.4 and so units 0 to 5.
    mapRect = {ClampUnit(std::floor(std::min(x1, x2))), ClampUnit(std::floor(std::min(y1, y2))),
               ClampUnit(std::ceil(std::max(x1, x2))), ClampUnit(std::ceil(std::max(y1, y2)))};
    const kxGridDefinition_t g = kxViewGridFromUnitTransform(u);
    const double def[4] = {g.xStep, g.yStep, g.xOrigin, g.yOrigin};
    const double ext[4] = {b.x1, b.x2, b.y1, b.y2};
    // ToScreen converts map units through this grid, so it has to match units.
    view->SetGrid(def, ext);
  }
  prepared = true;
  UpdateCentre();
  mode = kScreen;
}

// Adds in 64 bits because two int32_t bounds can exceed the type: 2000000000 and 2100000000 give
// centre 2050000000 and a centred range of -50000000 to 50000000. A change to mapRect needs this
// call again.
void kxCClipper::UpdateCentre() {
  if (!prepared) return;
  centreX = int32_t((int64_t(mapRect.xmin) + mapRect.xmax) / 2);
  centreY = int32_t((int64_t(mapRect.ymin) + mapRect.ymax) / 2);
  centredRect = {mapRect.xmin - centreX, mapRect.ymin - centreY, mapRect.xmax - centreX,
                 mapRect.ymax - centreY};
}

kxIntPoint_t kxCClipper::ToScreen(kxIntPoint_t p) const {
  const kxScreenPoint s =
      view->UsesFixedPath() ? view->GridToScreenFixed(p.x, p.y) : view->GridToScreen(p.x, p.y);
  return {s.x, s.y};
}

// Works on a copy in box, so that missing bounds can be filled in without touching the caller's
// shape. The claim on the buffers stays afterwards, also when the clip fails.
bool kxCClipper::Start(const kxCShape& shape, uint32_t kind, kxCShape& box) {
  g_buf.overflow = false;
  kxClipOverflowReset();
  if (!kxClipBuffersClaim(this) || !kxClipBuffersCreate()) return false;
  if (view == nullptr) return false;
  inputKind = kind;
  box = shape;
  if (!box.boxValid) kxShapeBounds(box);
  return true;
}

// True when the shape needs no cutting. In kScreen mode its box goes from units to degrees to view
// coordinates to pixels; with xScale 0.001 and xOrigin 10, unit 500 is 10.5 degrees. Each pair is
// ordered again because a negative scale swaps its ends.
bool kxCClipper::ChooseCopy(const kxCShape& s) const {
  if (mode == kNoClip || s.count < 2) return true;
  if (mode == kScreen) {
    const double x1 = s.boxMin.x * units.xScale + units.xOrigin;
    const double x2 = s.boxMax.x * units.xScale + units.xOrigin;
    const double y1 = kxViewYFromLatitude(s.boxMin.y * units.yScale + units.yOrigin);
    const double y2 = kxViewYFromLatitude(s.boxMax.y * units.yScale + units.yOrigin);
    const kxScreenRect r = view->MapBoxToScreenRect(std::min(x1, x2), std::max(x1, x2),
                                                    std::min(y1, y2), std::max(y1, y2));
    return Inside(screenRect, {r.left, r.top}, {r.right, r.bottom});
  }
  // In kNotPrepared mode a shape inside mapRect is still copied; one that crosses it goes on to
  // the cutting methods, which return false in that mode.
  if (mode == kMapUnits || mode == kNotPrepared) return Inside(mapRect, s.boxMin, s.boxMax);
  return false;
}

bool kxCClipper::ClipPolyline(const kxCShape& shape) {
  EngineLock(kLock);
  kxCShape s;
  result = Start(shape, kInputMapUnits, s);
  if (result) result = ChooseCopy(s) ? CopyPolyline(s) : ClipPolylineParts(s);
  EngineUnlock(kLock);
  return result;
}

bool kxCClipper::ClipPolygon(const kxCShape& shape) {
  EngineLock(kLock);
  kxCShape s;
  result = Start(shape, kInputMapUnits, s);
  if (result) result = ChooseCopy(s) ? CopyPolygon(s) : ClipPolygonRect(s);
  EngineUnlock(kLock);
  return result;
}

bool kxCClipper::ClipScreenPolygon(const kxCShape& shape) {
  EngineLock(kLock);
  kxCShape s;
  result = Start(shape, kInputScreen, s);
  if (result)
    result =
        Inside(screenRect, s.boxMin, s.boxMax) || s.count < 2 ? CopyPolygon(s) : ClipPolygonRect(s);
  EngineUnlock(kLock);
  return result;
}

bool kxCClipper::CopyPolyline(const kxCShape& s) {
  if (s.count > kxClipMaxPoints) return Overflow();
  kxIntPoint_t* out = Points(0);
  for (uint32_t i = 0; i < s.count; ++i) out[i] = ToScreen(s.points[i]);
  uint16_t* parts = Parts();
  parts[0] = 0;
  parts[1] = static_cast<uint16_t>(s.count);
  polylineOut.SetPoints(out, s.count, parts, 1);
  return true;
}

// Cuts segment by segment and starts a new part each time the line comes back in. With a rectangle
// from 0 to 10, the points (5,5) (15,5) (15,8) (5,8) give (5,5)-(10,5) and (10,8)-(5,8), with
// offsets 0, 2, 4. A line wholly outside gives true with zero parts.
bool kxCClipper::ClipPolylineParts(const kxCShape& s) {
  if (mode != kScreen && mode != kMapUnits) return false;
  if (s.count > kxClipMaxPoints) return Overflow();
  kxIntPoint_t* work = Points(1);
  kxIntPoint_t* out = Points(0);
  uint16_t* parts = Parts();
  for (uint32_t i = 0; i < s.count; ++i)
    work[i] = mode == kScreen ? ToScreen(s.points[i])
                              : kxIntPoint_t{s.points[i].x - centreX, s.points[i].y - centreY};
  const kxIntRect_t& rect = mode == kScreen ? screenRect : centredRect;
  // True while the last point written is an end inside the rectangle; the next segment starts
  // there and adds only b.
  bool open = false;
  uint32_t n = 0, np = 0;
  for (uint32_t i = 0; i + 1 < s.count; ++i) {
    kxIntPoint_t a = work[i], b = work[i + 1];
    bool in0, in1;
    if (!ClipSegment(rect, a, b, in0, in1)) continue;
    if (open) {
      if (!in0) return false;
      if (n >= kxClipMaxPoints) return Overflow();
      out[n++] = b;
    } else {
      // One entry stays free for the end offset written after the loop.
      if (np >= kxClipMaxPartEntries - 1) return Overflow();
      parts[np] = static_cast<uint16_t>(n);
      if (n >= kxClipMaxPoints - 1) return Overflow();
      out[n++] = a;
      out[n++] = b;
    }
    open = in1;
    if (!in1) ++np;
  }
  if (open) ++np;
  if (np >= kxClipMaxPartEntries) return Overflow();
  parts[np] = static_cast<uint16_t>(n);
  // Only the surviving points are converted. The centre was taken off before clipping and has to
  // go back on before ToScreen.
  if (mode == kMapUnits)
    for (uint32_t i = 0; i < n; ++i) out[i] = ToScreen({out[i].x + centreX, out[i].y + centreY});
  polylineOut.SetPoints(out, n, parts, np);
  return true;
}

// Closes the outline when its first and last points differ: three distinct points in one part get
// out[3] = out[0] with flag 0, and parts[1] goes from 3 to 4. Points without given flags carry 1.
bool kxCClipper::CopyPolygon(const kxCShape& s) {
  if (s.count > kxClipMaxPoints || s.partCount > kxClipMaxPartEntries - 1) return Overflow();
  kxIntPoint_t* out = Points(0);
  uint8_t* flags = Flags(3);
  uint16_t* parts = Parts();
  uint32_t nParts = s.partCount;
  if (s.parts != nullptr && nParts > 0) {
    std::memcpy(parts, s.parts, (nParts + 1) * sizeof(uint16_t));
  } else {
    nParts = 1;
    parts[0] = 0;
    parts[1] = static_cast<uint16_t>(s.count);
  }
  for (uint32_t i = 0; i < s.count; ++i) {
    out[i] = inputKind == kInputMapUnits ? ToScreen(s.points[i]) : s.points[i];
    flags[i] = s.flags ? s.flags[i] : 1;
  }
  uint32_t n = s.count;
  if (n > 0 && (out[0].x != out[n - 1].x || out[0].y != out[n - 1].y)) {
    if (n >= kxClipMaxPoints) return Overflow();
    out[n] = out[0];
    flags[n] = 0;
    if (parts[nParts] == n) parts[nParts] = static_cast<uint16_t>(n + 1);
    ++n;
  }
  polygonOut.SetPoints(out, n, parts, nParts, flags);
  return true;
}

// Cuts the ring against one side of the rectangle at a time. Unlike a polyline, a polygon with
// nothing left returns false, and only the overflow flag tells this from lack of room.
bool kxCClipper::ClipPolygonRect(const kxCShape& s) {
  if (mode == kNotPrepared || mode == kNoClip || inputKind == kInputNone) return false;
  if (s.count > kxClipMaxPoints) return Overflow();
  if (inputKind == kInputScreen && mode != kScreen) return false;
  kxIntPoint_t* work = Points(1);
  uint8_t* workFlags = Flags(4);
  for (uint32_t i = 0; i < s.count; ++i) {
    const kxIntPoint_t p = s.points[i];
    work[i] = inputKind == kInputScreen ? p
              : mode == kScreen         ? ToScreen(p)
                                        : kxIntPoint_t{p.x - centreX, p.y - centreY};
    workFlags[i] = s.flags ? s.flags[i] : 1;
  }
  const kxIntRect_t& r = mode == kScreen ? screenRect : centredRect;
  kxClipRing_t a{work, workFlags, s.count};
  kxClipRing_t b{Points(0), Flags(3), 0};
  const kxClipEdge_t edges[4] = {{kxClipMaxPoints, r.xmin, 0, 0},
                                 {kxClipMaxPoints, r.ymin, 1, 0},
                                 {kxClipMaxPoints, r.xmax, 0, 1},
                                 {kxClipMaxPoints, r.ymax, 1, 1}};
  for (int pass = 0; pass < 4; ++pass) {
    // The rings swap roles on each pass, so after four the result is back in a, that is in work
    // and workFlags. An odd number of passes would leave it in b.
    kxClipRing_t& in = pass % 2 == 0 ? a : b;
    kxClipRing_t& out = pass % 2 == 0 ? b : a;
    if (!kxClipPolygonEdge(edges[pass], in, out) || out.count == 0) {
      if (kxClipOverflowFlag()) g_buf.overflow = true;
      return false;
    }
  }
  // At least 1 here, since an empty pass has already returned, so work[n - 1] exists.
  uint32_t n = a.count;
  if (work[0].x != work[n - 1].x || work[0].y != work[n - 1].y) {
    if (n >= kxClipMaxPoints) return Overflow();
    work[n] = work[0];
    workFlags[n] = 0;
    ++n;
  }
  if (mode == kMapUnits)
    for (uint32_t i = 0; i < n; ++i) work[i] = ToScreen({work[i].x + centreX, work[i].y + centreY});
  uint16_t* parts = Parts();
  parts[0] = 0;
  parts[1] = static_cast<uint16_t>(n + 1);
  polygonOut.SetPoints(work, n, parts, 1, workFlags);
  return true;
}
