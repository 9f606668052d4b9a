// Spatial cell index of a layer: a hierarchy of grids over the layer's
// bounds (levels 0..15, each an aligned 2^k x 2^k grid and a grid shifted by
// half a cell with 2^k + 1 cells a side), one number per cell running through
// all levels, and the cursors that visit the cells meeting a rectangle or
// lying within a distance of a point.
//
// Cell numbers are unsigned 32-bit: the shifted grid of level 15 ends at
// 2,863,442,612, beyond the signed range. kxCellNone (0xFFFFFFFF, the -1 of
// a signed reading) means "no cell".
#pragma once

#include <cstdint>
#include <vector>

#include "kx/geometry/geometry.h"

inline constexpr uint32_t kxCellNone = 0xFFFFFFFFu;
inline constexpr int kxCellMaxLevel = 15;

struct kxCellCursorPool;
class kxCCellCursor;

struct kxCellIndex {
  kxCCellCursor* cursor = nullptr;  // owned through its Destroy
  kxCellCursorPool* pool = nullptr;
  kxIntRect_t bounds{0, 0, 0, 0};
  uint32_t firstCell = 0, lastCell = 0;
  uint16_t levelCount = 0;
  uint16_t firstLevelCode = 0, lastLevelCode = 0;
  uint8_t flags = 0;  // bit 0: point mode allowed
};

// Base numbers of the aligned and shifted grid of a level (0..15).
uint32_t kxCellAlignedBase(int level);
uint32_t kxCellShiftedBase(int level);

kxCellIndex* kxCellIndexCreate(const kxIntRect_t& bounds, int highestLevel, bool pointMode,
                               kxCellCursorPool* pool);
void kxCellIndexDestroy(kxCellIndex* d);
bool kxCellIndexSetRange(kxCellIndex& d, uint32_t first, uint32_t last);

// Level of a number (-1 for a number beyond the deepest grid).
int kxCellOfNumber(uint32_t number, int32_t& x, int32_t& y, bool& shifted);
uint32_t kxCellNumber(int32_t x, int32_t y, int level, bool shifted);
kxIntRect_t kxCellRect(const kxIntRect_t& bounds, int level, bool shifted, int32_t x, int32_t y);
bool kxCellRectOfNumber(uint32_t number, const kxIntRect_t& bounds, kxIntRect_t& out);

// The cursor interface the layer cursors use.
class kxCCellCursor {
 public:
  virtual ~kxCCellCursor() = default;
  virtual void Destroy() = 0;
  virtual int OwnedByHeap() const = 0;
  virtual bool IsCellInside() = 0;
  virtual bool Advance() = 0;

  uint32_t Cell() const { return number; }
  bool Active() const { return (state & 2) != 0; }
  // The current cell's rectangle; false when there is none.
  bool CellRect(kxIntRect_t& r) { return Active() && ClippedRect(r); }
  // True when the point (units) lies within the search's reach: inside the
  // query rectangle, or within the radius of the centre.
  virtual bool Reaches(int32_t px, int32_t py) = 0;
  // Near-point searches: the centre in units.
  virtual bool Centre(kxIntPoint_t& out) const {
    (void)out;
    return false;
  }

  const kxCellIndex* index = nullptr;
  int32_t x = 0, y = 0;
  uint32_t number = kxCellNone;

 protected:
  bool ClippedRect(kxIntRect_t& r);
  kxIntRect_t rect_{0, 0, 0, 0};
  uint8_t state = 0;  // bit 0 rectangle valid, bit 1 active
};

class kxCRectCellCursor : public kxCCellCursor {
 public:
  void Destroy() override;
  int OwnedByHeap() const override { return 0; }
  bool IsCellInside() override;
  bool Advance() override;
  bool Reaches(int32_t px, int32_t py) override {
    return px >= query_.xmin && px <= query_.xmax && py >= query_.ymin && py <= query_.ymax;
  }

  void Start(const kxIntRect_t& query, const kxCellIndex& d);
  void SetLevelMask(uint32_t mask);
  int32_t LevelCode() const { return levelCode_; }

  bool pooled = false;

 private:
  void SetCell(int32_t cx, int32_t cy, int32_t code);
  bool RangeEmpty(int32_t code) const { return ranges_[code][0] < 0; }
  int32_t ranges_[32][4] = {};
  int32_t levelCode_ = 0;
  kxIntRect_t query_{0, 0, 0, 0};
  uint32_t mask_ = 0;
  uint8_t mode_ = 0;  // bit 0 mask in use, bit 1 point mode
};

class kxCRadiusCellCursor : public kxCCellCursor {
 public:
  void Destroy() override { delete this; }
  int OwnedByHeap() const override { return 1; }
  bool IsCellInside() override;
  bool Advance() override;
  bool Reaches(int32_t px, int32_t py) override {
    return kxDistanceSq(geo_, centre_, {px, py}) <= radiusSq_;
  }
  bool Centre(kxIntPoint_t& out) const override {
    out = centre_;
    return true;
  }

  bool Start(int32_t cx, int32_t cy, double radiusMetres, const kxCellIndex& d,
             const kxUnitTransform_t* transform);

 private:
  enum class Class { InsidePrevious, InRing, Outside };
  Class Classify(int32_t cx, int32_t cy);
  bool NextRing();
  int32_t ResumeColumn(int32_t dir) const;
  void SetResumeColumn(int32_t dir, int32_t column);

  kxCGeoContext geo_{};
  kxIntPoint_t centre_{0, 0};
  double radius_ = 0, radiusSq_ = 0;
  int32_t side_ = 0, w_ = 1, h_ = 1;
  int32_t startX_ = 0, startY_ = 0;
  bool startValid_ = false;
  double step_ = 0, farthest_ = 0;
  double ringR_ = 0, ringSq_ = 0, prevSq_ = -1;
  int32_t ring_ = 0;
  bool finalPass_ = false, lastRing_ = false, done_ = false;
  int32_t row_ = 0, rowEnd_ = 0;
  bool inRow_ = false, rowStarted_ = false;
  int32_t dir_ = 0;  // 0: walking right from the start column, 1: left
  int32_t col_ = 0;
  bool skipping_ = true;  // still passing over cells inside the previous ring
  int inside_ = -1;       // cached fully-inside answer, -1 unknown
  int32_t resumeBase_ = 0;
  std::vector<int32_t> resumeRight_, resumeLeft_;
};

// Five pooled rectangle cursors per layer; further requests allocate.
struct kxCellCursorPool {
  kxCRectCellCursor cursors[5];
  uint8_t used[5] = {0, 0, 0, 0, 0};
};

kxCRectCellCursor* kxCellCursorPoolGet(kxCellCursorPool& pool);
void kxCellCursorPoolRelease(kxCellCursorPool& pool, kxCRectCellCursor* cursor);
