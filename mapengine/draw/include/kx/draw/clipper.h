// The shape clipper: brings a line or area into screen pixels and cuts it to
// the drawn rectangle, either in pixels or in the layer's map units relative
// to the view centre. Every clipper writes into one engine-wide set of five
// buffers, claimed by one clipper at a time (engine lock 15); an output stays
// valid until the next clip call of any clipper.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/core/growarray.h"
#include "kx/ossvc.h"
#include "kx/draw/shape.h"
#include "kx/view/view_transform.h"

class kxClipBuffer {
 public:
  // Over a fixed-capacity (not growable) array of the engine core whose
  // memory was zeroed when taken: elements never handed out are not
  // cleared again.
  explicit kxClipBuffer(kxCGrowArray* array) : array_(array) {}
  void Clear();
  // Growing appends to the array (fails past its capacity); shrinking fails,
  // the size still set, when the array holds fewer elements than removed.
  bool SetSize(uint32_t n);
  uint32_t Size() const { return size_; }
  void* Data() const { return array_->m_pData; }

 private:
  kxCGrowArray* array_;
  uint32_t size_ = 0;
};

inline constexpr uint32_t kxClipMaxPoints = 16000;
inline constexpr uint32_t kxClipMaxPartEntries = 8192;

bool kxClipBuffersCreate();
void kxClipBuffersDestroy();
bool kxClipBuffersReady();
bool kxClipBuffersClaim(const void* clipper);
bool kxClipBuffersRelease(const void* clipper);
// Set when an output would have exceeded a buffer; cleared by the next clip.
bool kxClipBuffersOverflowed();

// Two engine-wide slots kept beside the buffers, filled when the map set is
// made and emptied when it goes: the synchronisation service through which
// readers-writer locks are made, and a copy of the clock's three functions.
void kxSetSyncService(kxCSyncService* service);
kxCSyncService* kxGetSyncService();
// A new lock from the installed service (the caller deletes it); null
// without one.
kxCRWLock* kxNewRWLock();
// Null (or an incomplete set) empties the slot.
void kxSetClockFunctions(const kxClockFunctions_t* functions);
// Null while the slot is empty.
const kxClockFunctions_t* kxGetClockFunctions();

class kxCMapSet;
// Fills both slots from the map set (its synchronisation service and clock)
// and, when the map set is torn down, empties them and frees the clip
// buffers. Joining the same map set again changes nothing.
void kxJoinDrawingToMapSet(kxCMapSet* set);

class kxCClipper {
 public:
  enum : uint32_t { kScreen = 0, kMapUnits = 1, kNotPrepared = 2, kNoClip = 3 };
  enum : uint32_t { kInputScreen = 0, kInputMapUnits = 1, kInputNone = 2 };

  kxCClipper() = default;
  ~kxCClipper();
  kxCClipper(const kxCClipper&) = delete;
  kxCClipper& operator=(const kxCClipper&) = delete;

  void SetView(kxCViewTransform* view, const kxIntRect_t& screen);
  // Per layer: the screen rectangle's map box in the layer's units; the view
  // gets the layer's grid so that points convert on its integer path.
  void Prepare(const kxIntRect_t& screen, const kxUnitTransform_t& units, kxCViewTransform* view);
  void UpdateCentre();

  bool ClipPolyline(const kxCShape& shape);
  bool ClipPolygon(const kxCShape& shape);
  bool ClipScreenPolygon(const kxCShape& shape);

  // Releases the shared buffers when this clipper holds them.
  bool Release() { return kxClipBuffersRelease(this); }

  uint32_t mode = kNotPrepared;
  uint32_t inputKind = kInputNone;
  bool prepared = false;
  kxCViewTransform* view = nullptr;
  kxIntRect_t screenRect{};
  int32_t centreX = 0, centreY = 0;
  kxIntRect_t mapRect{};
  // The view's map box the map rectangle was made from.
  kxMapBox preparedBox{};
  kxIntRect_t centredRect{};
  kxUnitTransform_t units{};
  kxCShape polylineOut;
  kxCShape polygonOut;
  bool result = false;

 private:
  bool Start(const kxCShape& shape, uint32_t kind, kxCShape& box);
  bool ChooseCopy(const kxCShape& box) const;
  kxIntPoint_t ToScreen(kxIntPoint_t p) const;
  bool CopyPolyline(const kxCShape& s);
  bool ClipPolylineParts(const kxCShape& s);
  bool CopyPolygon(const kxCShape& s);
  bool ClipPolygonRect(const kxCShape& s);
};
