// Radius cell cursor: visits the cells of the finest shifted grid whose
// centres lie within a distance of a point, ring by ring outward, each cell
// once. Rows of a ring are walked outward from the centre's column in both
// directions: cells inside the previous ring are passed over, cells in the
// ring delivered, and the first cell beyond the ring ends the walk.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kx/records/cell_index.h"

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

double YScale(const kxUnitTransform_t* t) { return t ? std::fabs(t->yScale) : 1.0; }

// Metres between two x values at a latitude, and between two y values.
double WidthMetres(const kxUnitTransform_t* t, int32_t x1, int32_t x2, int32_t y) {
  const kxDblPoint_t a = kxUnitToDegrees(t, {x1, y}), b = kxUnitToDegrees(t, {x2, y});
  return std::fabs(a.x - b.x) * kxCosInterpolated(a.y) * kxMetresPerDegree;
}

double HeightMetres(const kxUnitTransform_t* t, int32_t y1, int32_t y2) {
  const kxDblPoint_t a = kxUnitToDegrees(t, {0, y1}), b = kxUnitToDegrees(t, {0, y2});
  return std::fabs(a.y - b.y) * kxMetresPerDegree;
}

// Metres as map units along y, truncated.
int64_t MetresToUnits(const kxUnitTransform_t* t, double metres) {
  const double v = metres / (YScale(t) * 111120.0);
  if (!(v < 1e15)) return int64_t(1e15);
  return static_cast<int64_t>(v);
}

}  // namespace

bool kxCRadiusCellCursor::Start(int32_t cx, int32_t cy, double radiusMetres, const kxCellIndex& d,
                                const kxUnitTransform_t* transform) {
  index = &d;
  state = 0;
  number = kxCellNone;
  inside_ = -1;
  geo_.k = 1.0;
  geo_.transform = transform;
  centre_ = {cx, cy};
  radius_ = radiusMetres > 0 ? radiusMetres : 0;
  radiusSq_ = (radius_ / kxMetresPerDegree) * (radius_ / kxMetresPerDegree);
  done_ = finalPass_ = false;
  ring_ = 0;
  ringR_ = 0;
  ringSq_ = 0;
  prevSq_ = -1;
  lastRing_ = radius_ <= 0;
  inRow_ = rowStarted_ = false;
  if (d.levelCount < 1 || d.levelCount > kxCellMaxLevel + 1) return false;
  const int F = d.levelCount - 1;
  const kxIntRect_t& b = d.bounds;
  side_ = F == 0 ? 1 : (1 << F) + 1;
  w_ = static_cast<int32_t>(std::max<int64_t>(1, (int64_t(b.xmax) - b.xmin) >> F));
  h_ = static_cast<int32_t>(std::max<int64_t>(1, (int64_t(b.ymax) - b.ymin) >> F));
  // Floor division: a centre left of or below the grid has no start cell.
  startX_ = Clamp32(FloorDiv(int64_t(cx) + w_ / 2 - b.xmin, w_));
  startY_ = Clamp32(FloorDiv(int64_t(cy) + h_ / 2 - b.ymin, h_));
  const uint32_t first = kxCellNumber(startX_, startY_, F, F > 0);
  startValid_ = first != kxCellNone;

  const int64_t sx0 = int64_t(b.xmin) + int64_t(w_) * startX_ - w_ / 2;
  const int64_t sy0 = int64_t(b.ymin) + int64_t(h_) * startY_ - h_ / 2;
  const double width =
      WidthMetres(transform, Clamp32(sx0), Clamp32(sx0 + w_), Clamp32(sy0 + h_ / 2));
  const double height = HeightMetres(transform, Clamp32(sy0), Clamp32(sy0 + h_));
  step_ = std::min(width, height);
  if (!(step_ > 0)) step_ = radius_ > 0 ? radius_ : 1.0;  // degenerate cells: one ring
  farthest_ = 0;
  for (kxIntPoint_t corner : {kxIntPoint_t{b.xmin, b.ymin}, kxIntPoint_t{b.xmax, b.ymin},
                              kxIntPoint_t{b.xmin, b.ymax}, kxIntPoint_t{b.xmax, b.ymax}}) {
    farthest_ = std::max<double>(farthest_, kxDistanceMetres(geo_, centre_, corner));
  }

  // Rows the whole search can reach, each with the columns where the last
  // ring's walks stopped, so a ring never walks over the cells of the rings
  // inside it again.
  {
    const int64_t e = MetresToUnits(transform, radius_);
    const int64_t j0 = std::max<int64_t>(FloorDiv(int64_t(cy) - b.ymin - e, h_) - 1, 0);
    const int64_t j1 =
        std::min<int64_t>(FloorDiv(int64_t(cy) + h_ + e - b.ymin, h_) + 1, side_ - 1);
    resumeBase_ = Clamp32(j0);
    const size_t rows = j1 >= j0 ? size_t(j1 - j0 + 1) : 0;
    resumeRight_.assign(rows, INT32_MIN);
    resumeLeft_.assign(rows, INT32_MIN);
  }

  if (startValid_) {
    x = startX_;
    y = startY_;
    number = first;
    state |= 2;
    return true;
  }
  state |= 2;
  return Advance();
}

kxCRadiusCellCursor::Class kxCRadiusCellCursor::Classify(int32_t cx, int32_t cy) {
  if (startValid_ && ring_ >= 1 && cx == startX_ && cy == startY_) return Class::InsidePrevious;
  if (cx < 0 || cy < 0 || cx >= side_ || cy >= side_) return Class::Outside;
  const kxIntRect_t& b = index->bounds;
  const int64_t px = int64_t(b.xmin) + int64_t(w_) * cx, py = int64_t(b.ymin) + int64_t(h_) * cy;
  const double d = kxDistanceSq(geo_, centre_, {Clamp32(px), Clamp32(py)});
  if (d <= prevSq_) return Class::InsidePrevious;
  if (d <= ringSq_) return Class::InRing;
  if (finalPass_) {
    // The cell's point nearest the centre, half a cell toward it on each axis.
    int64_t nx = px, ny = py;
    if (nx < centre_.x)
      nx = std::min<int64_t>(nx + w_ / 2, centre_.x);
    else
      nx = std::max<int64_t>(nx - w_ / 2, centre_.x);
    if (ny < centre_.y)
      ny = std::min<int64_t>(ny + h_ / 2, centre_.y);
    else
      ny = std::max<int64_t>(ny - h_ / 2, centre_.y);
    if (kxDistanceSq(geo_, centre_, {Clamp32(nx), Clamp32(ny)}) <= ringSq_) return Class::InRing;
  }
  return Class::Outside;
}

bool kxCRadiusCellCursor::NextRing() {
  if (lastRing_) {
    if (finalPass_) return false;
    finalPass_ = true;
    prevSq_ = ringSq_;
  } else {
    ++ring_;
    const double r = std::min(ring_ * step_, radius_);
    if (r > step_ + farthest_) return false;
    prevSq_ = ringSq_;
    ringR_ = r;
    ringSq_ = (r / kxMetresPerDegree) * (r / kxMetresPerDegree);
    if (r >= radius_) lastRing_ = true;
  }
  const kxIntRect_t& b = index->bounds;
  const int64_t e = MetresToUnits(geo_.transform, ringR_);
  const int64_t a = finalPass_ ? h_ / 2 : h_, bb = finalPass_ ? h_ / 2 : 0;
  // One row of margin each side: the classification decides, the range only bounds the walk.
  const int64_t j0 = FloorDiv(int64_t(centre_.y) + a - b.ymin - e, h_) - 1;
  const int64_t j1 = FloorDiv(int64_t(centre_.y) + bb + e - b.ymin, h_) + 1;
  row_ = Clamp32(std::max<int64_t>(j0, 0));
  rowEnd_ = Clamp32(std::min<int64_t>(j1, side_ - 1));
  return true;
}

int32_t kxCRadiusCellCursor::ResumeColumn(int32_t dir) const {
  const int64_t i = int64_t(row_) - resumeBase_;
  const std::vector<int32_t>& v = dir == 0 ? resumeRight_ : resumeLeft_;
  if (i >= 0 && i < int64_t(v.size()) && v[size_t(i)] != INT32_MIN) return v[size_t(i)];
  return dir == 0 ? std::max(startX_, 0) : std::min(startX_ - 1, side_ - 1);
}

void kxCRadiusCellCursor::SetResumeColumn(int32_t dir, int32_t column) {
  const int64_t i = int64_t(row_) - resumeBase_;
  std::vector<int32_t>& v = dir == 0 ? resumeRight_ : resumeLeft_;
  if (i >= 0 && i < int64_t(v.size())) v[size_t(i)] = column;
}

bool kxCRadiusCellCursor::Advance() {
  if (!Active() || index == nullptr) return false;
  state &= ~1;
  inside_ = -1;
  while (!done_) {
    if (!inRow_) {
      if (rowStarted_ && row_ < rowEnd_) {
        ++row_;
      } else {
        rowStarted_ = false;
        if (!NextRing()) {
          done_ = true;
          break;
        }
        if (row_ > rowEnd_) continue;
      }
      rowStarted_ = true;
      inRow_ = true;
      dir_ = 0;
      col_ = ResumeColumn(0);
      skipping_ = true;
    }
    const int32_t c = col_;
    const bool edge = dir_ == 0 ? c > side_ - 1 : c < 0;
    Class k = edge ? Class::Outside : Classify(c, row_);
    if (k == Class::InsidePrevious && skipping_) {
      col_ += dir_ == 0 ? 1 : -1;
      continue;
    }
    if (k != Class::InRing) {
      // Cells up to here lie within this ring; the next ring resumes here.
      SetResumeColumn(dir_, c);
      if (dir_ == 0) {
        dir_ = 1;
        col_ = ResumeColumn(1);
        skipping_ = true;
      } else {
        inRow_ = false;
      }
      continue;
    }
    skipping_ = false;
    col_ += dir_ == 0 ? 1 : -1;
    const uint32_t n = kxCellNumber(c, row_, index->levelCount - 1, index->levelCount > 1);
    if (n == kxCellNone) continue;
    x = c;
    y = row_;
    number = n;
    return true;
  }
  state &= ~2;
  number = kxCellNone;
  return false;
}

bool kxCRadiusCellCursor::IsCellInside() {
  if (inside_ >= 0) return inside_ != 0;
  kxIntRect_t r;
  if (!ClippedRect(r)) return false;
  const int32_t farX =
      std::llabs(int64_t(r.xmin) - centre_.x) > std::llabs(int64_t(r.xmax) - centre_.x) ? r.xmin
                                                                                        : r.xmax;
  const double d1 = kxDistanceSq(geo_, centre_, {farX, r.ymin});
  const double d2 = kxDistanceSq(geo_, centre_, {farX, r.ymax});
  inside_ = std::max(d1, d2) <= radiusSq_ ? 1 : 0;
  return inside_ != 0;
}
