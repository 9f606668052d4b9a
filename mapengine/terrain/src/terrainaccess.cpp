// The terrain elevation accessor of a view.
#include "kx/terrain/terrainaccess.h"

#include <algorithm>
#include <cmath>

#include "kx/heap.h"
#include "kx/maps/layerareas.h"
#include "kx/view/map_axes.h"

namespace {

// Option 7 reads 2 for metres, the value SetHeightUnits writes for them. The variable starts at 2,
// so metres is the answer whenever the call leaves it untouched.
bool MetricUnits() {
  uint32_t units = 2;
  kxGetEngineOption(7, &units);
  return units == 2;
}

// The degrees box of a screen rectangle through the view.
void DegreesBox(const kxCViewTransform& view, const int32_t rect[4], double box[4]) {
  // All four corners are taken because a rotated view can put the extreme longitude or latitude at
  // any of them. The box comes out as lowest longitude, highest longitude, lowest latitude,
  // highest latitude, the order kxTerrainSetsSelect unpacks.
  const kxMapPoint c[4] = {view.ScreenToMapD(rect[0], rect[1]), view.ScreenToMapD(rect[2], rect[1]),
                           view.ScreenToMapD(rect[0], rect[3]),
                           view.ScreenToMapD(rect[2], rect[3])};
  box[0] = box[1] = c[0].x;
  box[2] = box[3] = kxLatitudeFromViewY(c[0].y);
  for (const kxMapPoint& p : c) {
    const double lat = kxLatitudeFromViewY(p.y);
    box[0] = std::min(box[0], p.x);
    box[1] = std::max(box[1], p.x);
    box[2] = std::min(box[2], lat);
    box[3] = std::max(box[3], lat);
  }
}

}  // namespace

// The accessor becomes valid only when the configuration is loaded, the grid exists and the work
// buffer is allocated. Each early return leaves before that point, so whoever constructs one has
// to test valid before handing it on.
kxCTerrainAccess::kxCTerrainAccess(kxCViewTransform* view, kxTerrainWorkspace_t* config,
                                   ConfigFile* fallback, const char* name)
    : view_(view) {
  if (name) name_ = name;
  if (config) workspace_ = *config;
  if (!kxTerrainLoadConfig(workspace_, fallback, sets_) || sets_.setCount == 0) return;
  // The grid is given the address of sets_, so the two must live together and the grid has to be
  // released first.
  if (!kxTerrainGridCreate(grid_, &sets_)) return;
  work_ = static_cast<uint8_t*>(kxMemAlloc(kxTerrainWorkBytes, 1));
  if (!work_) return;
  valid = true;
  blockParam = 100;
  counter = 0;
}

kxCTerrainAccess::~kxCTerrainAccess() { Release(); }

void kxCTerrainAccess::Release() {
  // The view's transform points into the storage of sets_, so it is taken off the view before
  // kxTerrainSetsFree clears that storage. A collection that holds no sets has no transform to
  // take back.
  if (view_ && sets_.setCount > 0) view_->SetTerrainTransform(nullptr);
  kxContourRelease(view3d_);
  kxTerrainGridRelease(grid_);
  kxTerrainSetsFree(sets_);
  if (work_) kxMemFree(work_);
  work_ = nullptr;
  valid = prepared = active = false;
}

// The old view must not keep a transform owned by this accessor. The new view starts without one
// and receives it from the next successful Prepare.
void kxCTerrainAccess::SetView(kxCViewTransform* view) {
  if (view_) view_->SetTerrainTransform(nullptr);
  view_ = view;
  if (view_) view_->SetTerrainTransform(nullptr);
}

// Turns the two screen edge vectors, given in 1/4096 cells, into the step between lattice points
// that lie R pixels apart, with six more fraction bits from the factor 64. If 800 pixels span 200
// cells, cells[2] is 819200, and with R = 8 the step is 819200 * 64 * 8 / 800 = 524288, which is 2
// cells. Prepare must have set current_ and the view size before.
void kxCTerrainAccess::ComputeSampling(const int32_t cells[6]) {
  const double R = current_.resolution;
  const int32_t stepX[2] = {static_cast<int32_t>(cells[2] * 64.0 * R / viewWidth),
                            static_cast<int32_t>(cells[3] * 64.0 * R / viewWidth)};
  const int32_t stepY[2] = {static_cast<int32_t>(cells[4] * 64.0 * R / viewHeight),
                            static_cast<int32_t>(cells[5] * 64.0 * R / viewHeight)};
  kxContourSetLattice(view3d_, stepX, stepY, static_cast<int32_t>(R),
                      current_.set ? current_.set->realCenter : 0);
  const int32_t window[4] = {0, 0, viewWidth, viewHeight};
  kxContourSetClip(view3d_, window);
}

void kxCTerrainAccess::Prepare(const int32_t rect[4], double scale) {
  if (!view_ || !valid) return;
  // Mode 2 switches terrain off; the elevation and line queries refuse to answer in it as well.
  if (mode == 2) {
    active = false;
    return;
  }
  prepared = true;
  double box[4];
  DegreesBox(*view_, rect, box);
  const int32_t result = kxTerrainSetsUpdate(sets_, scale, box);
  kxTerrainSet_t* set = kxTerrainSetsCurrent(sets_);
  // Result 3 means that no set fits the scale and the box. The view then loses its transform, so
  // it does not go on converting with the set of an earlier view.
  if (!set || result == 3) {
    view_->SetTerrainTransform(nullptr);
    prepared = false;
    current_ = {};
    return;
  }
  current_.set = set;
  current_.index = sets_.current;
  current_.resolution = set->screenMesh;
  current_.level = sets_.scaleIndex;
  current_.verticalScale = sets_.multiplier;
  // The transform goes to the view before the screen rectangle is converted, because the cells
  // have to be those of the set just chosen.
  view_->SetTerrainTransform(set->transform);
  view_->NotifyTerrainTransform();
  // The lower limit of 1 keeps the divisions in ComputeSampling defined for an empty rectangle.
  viewWidth = std::max(rect[2], 1);
  viewHeight = std::max(rect[3], 1);
  int32_t cells[6];
  view_->ScreenRectToTerrainCells(rect, cells);
  ComputeSampling(cells);
  const kxTerrainView_t para{cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]};
  kxContourPrepare(view3d_, para);
  RefreshBase();
  blockParam = set->scales.empty() ? 0 : set->scales[sets_.scaleIndex].param;
  blockParamSet = blockParam != 0;
  active = true;
}

void kxCTerrainAccess::Update(const int32_t rect[4]) {
  if (!view_) return;
  Prepare(rect, view_->groundScale);
}

kxTerrainBlockSet_t* kxCTerrainAccess::CurrentBlock() {
  if (!prepared || !current_.set) return nullptr;
  // The level handed out is the scale index times 4, so scale index 2 reads as 8. The result
  // points at the accessor's own current_, which the next Prepare overwrites.
  current_.level = sets_.scaleIndex * 4;
  return &current_;
}

int32_t kxCTerrainAccess::CurrentBlockValue() const {
  return prepared && current_.set ? current_.value : 0;
}

int32_t kxCTerrainAccess::RefreshBase() {
  const int32_t step = kxTerrainContourStep(sets_, MetricUnits());
  const int32_t reference = kxContourSetStep(view3d_, step);
  // When the sampler has no reference height, heightBase_ keeps its last usable value, while
  // current_.value does take the marker.
  if (reference != kxNoElevation4096) heightBase_ = reference;
  current_.value = reference;
  return reference;
}

int32_t kxCTerrainAccess::SetHeightUnits(bool metres) {
  const uint32_t units = metres ? 2 : 1;
  kxSetEngineOption(7, &units);
  // The contour step depends on the units, so it is worked out again at once.
  return RefreshBase();
}

int32_t kxCTerrainAccess::ElevationAt(const int32_t point[2], double* out) {
  if (mode == 2 || !valid) return 0;
  // The sampler answers in 1/4096 units. The output is written even when the height lies below
  // kxNoTerrainHeight and the function returns 0.
  const double h = kxContourElevationAt(view3d_, point) * (1.0 / 4096);
  if (out) *out = h;
  return h < kxNoTerrainHeight ? 0 : 1;
}

double kxCTerrainAccess::ElevationAtEx(const double point[2], int16_t selector) {
  if (!valid || mode == 2) return kxNoTerrainHeight;
  // A negative selector means the point is already in cells of the current set and goes to the
  // contour sampler, which needs a successful Prepare. Other selectors pass the point to the grid,
  // which works without one.
  if (selector < 0) {
    if (!prepared || !current_.set) return kxNoTerrainHeight;
    const int32_t cell[2] = {static_cast<int32_t>(point[0]), static_cast<int32_t>(point[1])};
    const double h = kxContourElevationAt(view3d_, cell) * (1.0 / 4096);
    return h < kxNoTerrainHeight ? kxNoTerrainHeight : h;
  }
  double h = 0;
  if (kxTerrainElevationsDouble(grid_, point, 1, &h, selector) != 1) return kxNoTerrainHeight;
  return h < kxNoTerrainHeight ? kxNoTerrainHeight : h;
}

int32_t kxCTerrainAccess::SampleLine(const double* lonLat, int32_t count, int16_t* heights,
                                     int32_t setIndex) {
  if (mode == 2 || !valid) return 0;
  return kxTerrainElevationsInt(grid_, lonLat, count, heights, setIndex);
}

int32_t kxCTerrainAccess::TestRegion(const int32_t rect[4], int32_t, int32_t) {
  if (!view_ || !valid) return 1;
  double box[4];
  DegreesBox(*view_, rect, box);
  // The region test answers bit 15 when no set holds data there.
  int32_t answer = 0x8000;
  for (int32_t i = 0; i < sets_.setCount; ++i) {
    const kxTerrainSet_t& s = sets_.sets[i];
    const double lo[2] = {box[0], box[2]}, hi[2] = {box[1], box[3]};
    int32_t a[2], b[2];
    kxTerrainDegreesToCells(*s.transform, lo, a);
    kxTerrainDegreesToCells(*s.transform, hi, b);
    // The upper bounds are rounded up to whole cells: 8192 gives (8191 >> 12) + 1 = 2, and 8193
    // gives 3. Only the outer extent of a set is tested, at whatever scale, so a gap between its
    // blocks still counts as data.
    if (kxCellRectsIntersect(
            {a[0] >> 12, a[1] >> 12, ((b[0] - 1) >> 12) + 1, ((b[1] - 1) >> 12) + 1},
            {s.x0, s.y0, s.x1, s.y1}))
      answer = 0;
  }
  return (answer & 0x8000) ? 0 : 1;
}

void kxCTerrainAccess::SetExtents(const int32_t rect[4]) { kxContourSetClip(view3d_, rect); }

// The index runs through the blocks of all sets, which share one array. Heights leave here
// multiplied by the block's multiplier, and the four points run round the extent from its x0, y0
// corner.
int32_t kxCTerrainAccess::GetBlockInfo(int32_t index, kxTerrainBlockInfo_t* record) {
  if (!record || index < 0 || index >= sets_.blockCount) return 0;
  const kxTerrainBlock_t& b = sets_.blocks[index];
  record->extent[0] = b.x0;
  record->extent[1] = b.y0;
  record->extent[2] = b.x1;
  record->extent[3] = b.y1;
  record->points = {b.x0, b.y0, b.x1, b.y0, b.x1, b.y1, b.x0, b.y1};
  record->pointCount = 4;
  record->params[0] = static_cast<int32_t>(b.width);
  record->params[1] = static_cast<int32_t>(b.height);
  record->params[2] = b.tileWidth;
  record->value = b.lowest * b.multiplier;
  record->extra[0] = b.highest * b.multiplier;
  record->extra[1] = b.multiplier;
  return 1;
}

// ---- holder functions ----------------------------------------------------------------

namespace {
// Covers both a null holder and a holder whose accessor is gone, so each function below needs a
// single test.
kxCTerrainAccess* Held(kxCTerrainAccess** holder) { return holder ? *holder : nullptr; }
}  // namespace

int32_t kxTerrainSampleLine(kxCTerrainAccess** holder, const double* lonLat, int32_t count,
                            int16_t* heights, int32_t setIndex) {
  kxCTerrainAccess* a = Held(holder);
  return a ? a->SampleLine(lonLat, count, heights, setIndex) : 0;
}

int32_t kxTerrainElevation(kxCTerrainAccess** holder, const int32_t point[2], double* out) {
  kxCTerrainAccess* a = Held(holder);
  return a ? a->ElevationAt(point, out) : 0;
}

int16_t kxTerrainBlockCount(kxCTerrainAccess** holder) {
  kxCTerrainAccess* a = Held(holder);
  // The answer -1 tells a missing accessor apart from one that has no blocks.
  return a ? static_cast<int16_t>(a->BlockCount()) : -1;
}

int32_t kxTerrainBlockInfo(kxCTerrainAccess** holder, int32_t index, kxTerrainBlockInfo_t* record) {
  kxCTerrainAccess* a = Held(holder);
  return a ? a->GetBlockInfo(index, record) : 0;
}

int32_t kxTerrainElevationAtPoint(kxCTerrainAccess** holder, double X, double Y, double* out) {
  kxCTerrainAccess* a = Held(holder);
  if (!a || !a->GetView() || !a->GetView()->TerrainTransform()) return 0;
  int32_t cell[2];
  // Y is a view coordinate, not a latitude; the transform converts it before it computes the cell.
  a->GetView()->TerrainTransform()->DegreesToCells(X, Y, cell);
  return a->ElevationAt(cell, out);
}

int32_t kxTerrainSetHeightUnits(kxCTerrainAccess** holder, bool metres) {
  kxCTerrainAccess* a = Held(holder);
  return a ? a->SetHeightUnits(metres) : 0;
}

void kxTerrainSetExtents(kxCTerrainAccess** holder, const int32_t rect[4]) {
  if (kxCTerrainAccess* a = Held(holder)) a->SetExtents(rect);
}

int32_t kxTerrainHeightToDisplay(kxCTerrainAccess** holder, int32_t h) {
  kxCTerrainAccess* a = Held(holder);
  const kxTerrainBlockSet_t* b = a ? a->CurrentBlock() : nullptr;
  const int64_t scale = b ? b->verticalScale : 1;
  const int64_t c = a ? a->HeightBase() : 0;
  // 64-bit: heights of some thousand metres times 50 leave 32 bits.
  const int64_t v = c + h * scale;
  if (MetricUnits()) return static_cast<int32_t>((v + 2048) >> 12);
  // One metre is 1250 / 381 feet, split here as 50 / 381 * 25, and adding 2048 rounds to the
  // nearest whole unit. For 100 m, v is 409600; times 50 / 381 gives 53753, times 25 gives
  // 1343825, and the shift leaves 328 feet.
  return static_cast<int32_t>((v * 50 / 381 * 25 + 2048) >> 12);
}
