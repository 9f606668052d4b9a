// Terrain elevation queries and contour lines.
#include "kx/terrain/contour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "kx/heap.h"
#include "terrain_math.h"

namespace {

kxContourSegmentSink g_sink = nullptr;
void* g_sinkUser = nullptr;
kxCTerrainTransform* g_transform = nullptr;

enum Margin { kDrawing, kPreparing, kQuery };

int32_t FloorDiv(int64_t a, int64_t b) { return static_cast<int32_t>(kxterrain::FloorDiv(a, b)); }
using kxterrain::Bilinear12;

// Places the lattice's samples over the view: moves the origin onto the
// lattice anchored at the anchor, sets the sample counts and edges and grows
// the sample buffer.
bool Place(kxCContourView& v, Margin kind, int32_t* columns, int32_t* rows) {
  if (!g_transform || v.screenMesh <= 0) return false;
  const int64_t factor = kind == kDrawing     ? (4096 / v.screenMesh) / 8
                         : kind == kPreparing ? 512
                                              : 0;
  const int32_t mx =
      static_cast<int32_t>((factor * (static_cast<int64_t>(v.stepXx) + v.stepYx)) >> 15);
  const int32_t my =
      static_cast<int32_t>((factor * (static_cast<int64_t>(v.stepXy) + v.stepYy)) >> 15);
  const int32_t nearV[2] = {v.view.x - mx - v.anchorX, v.view.y - my - v.anchorY};
  const int32_t farV[2] = {v.view.x + v.view.ax + v.view.bx + mx - v.anchorX,
                           v.view.y + v.view.ay + v.view.by + my - v.anchorY};
  int32_t ns[2], fs[2];
  kxTerrainVectorToScreen(*g_transform, nearV, ns);
  kxTerrainVectorToScreen(*g_transform, farV, fs);
  const int32_t u = FloorDiv(ns[0], v.screenMesh), w = FloorDiv(ns[1], v.screenMesh);
  const int32_t C = FloorDiv(-static_cast<int64_t>(fs[0]), v.screenMesh);
  const int32_t D = FloorDiv(-static_cast<int64_t>(fs[1]), v.screenMesh);
  v.view.x = v.anchorX +
             static_cast<int32_t>(
                 (static_cast<int64_t>(w) * v.stepYx + static_cast<int64_t>(u) * v.stepXx) >> 6);
  v.view.y = v.anchorY +
             static_cast<int32_t>(
                 (static_cast<int64_t>(w) * v.stepYy + static_cast<int64_t>(u) * v.stepXy) >> 6);
  v.anchorX = v.view.x;
  v.anchorY = v.view.y;
  const int64_t cols = static_cast<int64_t>(-u) - C + 1, rws = static_cast<int64_t>(-w) - D + 1;
  if (cols < 1 || rws < 1 || cols > 4096 || rws > 4096) return false;
  *columns = static_cast<int32_t>(cols);
  *rows = static_cast<int32_t>(rws);
  v.view.ax = static_cast<int32_t>((static_cast<int64_t>(v.stepXx) * (cols - 1)) >> 6);
  v.view.ay = static_cast<int32_t>((static_cast<int64_t>(v.stepXy) * (cols - 1)) >> 6);
  v.view.bx = static_cast<int32_t>((static_cast<int64_t>(v.stepYx) * (rws - 1)) >> 6);
  v.view.by = static_cast<int32_t>((static_cast<int64_t>(v.stepYy) * (rws - 1)) >> 6);
  const int64_t need = cols + rws * (2 * cols + 1) - 1;
  if (need > v.capacity) {
    int32_t* grown = static_cast<int32_t*>(kxMemAlloc(static_cast<uint32_t>(need * 4), 0));
    if (!grown) return false;
    if (v.buffer) kxMemFree(v.buffer);
    v.buffer = grown;
    v.capacity = static_cast<int32_t>(need);
  }
  return true;
}

bool PlaceAndFetch(kxCContourView& v, Margin kind, kxTerrainLattice_t& lat) {
  if (!v.grid || !Place(v, kind, &lat.columns, &lat.rows)) return false;
  lat.values = v.buffer;
  return kxTerrainGridFetch(*v.grid, v.view, lat, v.realCenter != 0);
}

// The point at a level on an edge, at 1/64 steps of the edge.
void EdgePoint(const int32_t a[2], const int32_t b[2], int64_t va, int64_t vb, int64_t level,
               int32_t out[2]) {
  const int64_t span = vb - va;
  const int64_t num = (level - va) * 64 + span / 2;
  // The quotient lies in 0-64 and, unless whole, at least 1/span from the
  // next whole number; with num below 2^24 (2^53) the rounded float (double)
  // quotient truncates to the integer one.
  const int64_t f =
      num < (1 << 24) ? static_cast<int64_t>(static_cast<float>(num) / static_cast<float>(span))
                      : static_cast<int64_t>(static_cast<double>(num) / static_cast<double>(span));
  out[0] = static_cast<int32_t>(a[0] + ((f * (static_cast<int64_t>(b[0]) - a[0])) >> 6));
  out[1] = static_cast<int32_t>(a[1] + ((f * (static_cast<int64_t>(b[1]) - a[1])) >> 6));
}

}  // namespace

// ---- terrain grid ------------------------------------------------------------------

bool kxTerrainGridCreate(kxCTerrainGrid& grid, kxCTerrainSets* sets) {
  grid.sets = sets;
  grid.coveredWidth = grid.coveredHeight = 0;
  return grid.work.Create(sets);
}

void kxTerrainGridRelease(kxCTerrainGrid& grid) { grid.work.Release(3); }

kxTerrainSet_t* kxTerrainGridCurrentSet(kxCTerrainGrid& grid) {
  return grid.sets ? kxTerrainSetsCurrent(*grid.sets) : nullptr;
}

bool kxTerrainGridElevationRange(kxCTerrainGrid& grid, int32_t* lowest, int32_t* highest,
                                 int32_t* multiplier) {
  kxTerrainSet_t* s = kxTerrainGridCurrentSet(grid);
  if (!s) {
    *lowest = -300 * 4096;
    *highest = 10000 * 4096;
    *multiplier = 1;
    return false;
  }
  *lowest = s->lowest * 4096;
  *highest = s->highest * 4096;
  *multiplier = s->blocks[0].multiplier;
  return true;
}

bool kxTerrainGridFetch(kxCTerrainGrid& grid, const kxTerrainView_t& view,
                        kxTerrainLattice_t& lattice, bool realCenter) {
  const int64_t ex = std::llabs(view.ax) + std::llabs(view.bx);
  const int64_t ey = std::llabs(view.ay) + std::llabs(view.by);
  kxCWorkGrid& w = grid.work;
  if (w.columns > 0 && ex < grid.coveredWidth && ey < grid.coveredHeight) {
    if (!w.Move(view)) return false;
  } else {
    if (!w.Rebuild(view)) return false;
    grid.coveredWidth = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(w.step) * (w.columns - 1) * 4096, INT32_MAX));
    grid.coveredHeight = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(w.step) * (w.rows - 1) * 4096, INT32_MAX));
  }
  return w.SampleLattice(view, lattice, realCenter, false);
}

int32_t kxTerrainGridSample(kxCTerrainGrid& grid, const int32_t cell[2]) {
  const int32_t x = cell[0] >> 12, y = cell[1] >> 12;
  const int64_t s00 = grid.work.TileSample(x, y), s01 = grid.work.TileSample(x, y + 1);
  const int64_t s10 = grid.work.TileSample(x + 1, y), s11 = grid.work.TileSample(x + 1, y + 1);
  if (s00 == kxNoElevation || s01 == kxNoElevation || s10 == kxNoElevation || s11 == kxNoElevation)
    return kxNoElevation4096;
  return Bilinear12(s00, s01, s10, s11, cell[0] & 4095, cell[1] & 4095);
}

int32_t kxTerrainElevationsDouble(kxCTerrainGrid& grid, const double* lonLat, int32_t count,
                                  double* results, int32_t setIndex) {
  if (count <= 0 || !lonLat || !results || !grid.sets) return 0;
  int32_t previous = -1;
  if (setIndex >= 0) {
    previous = kxTerrainSetsUse(*grid.sets, setIndex);
    if (previous == -2) return 0;
  }
  int32_t result = 0;
  if (kxTerrainSet_t* s = kxTerrainGridCurrentSet(grid)) {
    grid.work.SetTileSize();
    for (int32_t i = 0; i < count; ++i) {
      int32_t cell[2];
      kxTerrainDegreesToCells(*s->transform, lonLat + 2 * i, cell);
      const int32_t h = kxTerrainGridSample(grid, cell);
      results[i] = h == kxNoElevation4096
                       ? static_cast<double>(kxNoElevation)
                       : static_cast<double>(static_cast<float>(h) * (1.0f / 4096.0f));
    }
    result = 1;
  }
  if (setIndex >= 0 && previous >= 0) kxTerrainSetsUse(*grid.sets, previous);
  return result;
}

int32_t kxTerrainElevationsInt(kxCTerrainGrid& grid, const double* lonLat, int32_t count,
                               int16_t* results, int32_t setIndex) {
  if (count <= 0 || !lonLat || !results || !grid.sets) return 0;
  const int32_t previous = kxTerrainSetsUse(*grid.sets, setIndex);
  if (previous == -2) return 0;
  kxTerrainSet_t& s = *kxTerrainSetsCurrent(*grid.sets);
  const int32_t E = s.tileEdge;
  if (E <= 0) {
    if (previous >= 0) kxTerrainSetsUse(*grid.sets, previous);
    return 0;
  }
  struct Corner {
    int32_t key, offset;
  };
  std::vector<Corner> corners(static_cast<size_t>(count) * 4);
  std::vector<int32_t> values(corners.size(), kxNoElevation);
  std::vector<int32_t> fractions(static_cast<size_t>(count) * 2);
  for (int32_t i = 0; i < count; ++i) {
    int32_t cell[2];
    kxTerrainDegreesToCells(*s.transform, lonLat + 2 * i, cell);
    fractions[2 * i] = cell[0] & 4095;
    fractions[2 * i + 1] = cell[1] & 4095;
    const int32_t cx = cell[0] >> 12, cy = cell[1] >> 12;
    Corner* c = &corners[4 * static_cast<size_t>(i)];  // c00, c10, c01, c11
    if (cx < 0 || cy < 0) {
      for (int32_t k = 0; k < 4; ++k) c[k] = {-1, 0};
      continue;
    }
    const int32_t key = cx / E + (cy / E) * 65536, o = cx % E + E * (cy % E);
    c[0] = {key, o};
    c[1] = {key, o + 1};
    c[2] = {key, o + E};
    c[3] = {key, o + E + 1};
    if (cx % E == E - 1) {
      c[1] = {key + 1, o - E + 1};
      c[3] = {key + 1, o + 1};
    }
    if (cy % E == E - 1) {
      c[2] = {c[2].key + 65536, c[2].offset - E * E};
      c[3] = {c[3].key + 65536, c[3].offset - E * E};
    }
  }
  // Each tile is fetched once; with one slot reused the samples are taken at once.
  std::vector<int32_t> order(corners.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return corners[a].key < corners[b].key; });
  grid.work.SetTileSize();
  kxTileCacheSetReuseOne(true);
  for (size_t i = 0; i < order.size();) {
    const int32_t key = corners[order[i]].key;
    const int16_t* tile = nullptr;
    const bool have = key >= 0 && grid.work.cache.GetTile(key & 0xFFFF, key >> 16, &tile) == 2;
    for (; i < order.size() && corners[order[i]].key == key; ++i) {
      const int32_t off = corners[order[i]].offset;
      if (have && off >= 0 && off < E * E) values[order[i]] = tile[off];
    }
  }
  kxTileCacheSetReuseOne(false);
  const int32_t m = grid.sets->multiplier;
  int32_t missing = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t* c = &values[4 * static_cast<size_t>(i)];
    bool none = false;
    for (int32_t k = 0; k < 4; ++k) {
      if (c[k] == kxNoElevation)
        none = true;
      else if (m > 1)
        c[k] *= m;
    }
    if (none) {
      results[i] = kxNoElevation;
      ++missing;
      continue;
    }
    const int64_t h = Bilinear12(c[0], c[2], c[1], c[3], fractions[2 * i], fractions[2 * i + 1]);
    results[i] = static_cast<int16_t>((h + 2048) >> 12);
  }
  if (previous >= 0) kxTerrainSetsUse(*grid.sets, previous);
  return missing == count ? 3 : missing > 0 ? 2 : 1;
}

void kxTerrainTransformSetView(kxCTerrainTransform& t, double a, double c, double e, double g,
                               double lon, double lat) {
  t.SetViewDegrees(a, c, e, g, lon, lat);
}

// ---- contour view ------------------------------------------------------------------

kxCContourView::~kxCContourView() { kxContourRelease(*this); }

void kxContourSetSegmentSink(kxContourSegmentSink sink, void* user) {
  g_sink = sink;
  g_sinkUser = user;
}

void kxContourSetCallbacks(kxCContourView& v, const kxContourCallbacks_t* cb) {
  v.user = cb ? cb->user : nullptr;
  v.cancel = cb ? cb->cancel : nullptr;
  v.start = cb ? cb->start : nullptr;
}

void kxContourSetLattice(kxCContourView& v, const int32_t stepX[2], const int32_t stepY[2],
                         int32_t screenMesh, int32_t realCenter) {
  v.stepXx = stepX[0];
  v.stepXy = stepX[1];
  v.stepYx = stepY[0];
  v.stepYy = stepY[1];
  v.screenMesh = screenMesh;
  v.realCenter = realCenter;
}

void kxContourLatticeSteps(const kxCTerrainTransform& t, int32_t mesh, int32_t stepX[2],
                           int32_t stepY[2]) {
  const double det =
      static_cast<double>(t.coef[0]) * t.coef[3] - static_cast<double>(t.coef[1]) * t.coef[2];
  if (det == 0) {
    stepX[0] = stepX[1] = stepY[0] = stepY[1] = 0;
    return;
  }
  // Screen = coef x cells / 2^22; the inverse, times the mesh, in cells << 18.
  const double k = mesh * 4194304.0 * 64.0 / det;
  auto r = [](double x) {
    return static_cast<int32_t>(std::clamp<double>(std::round(x), -2147483647.0, 2147483647.0));
  };
  stepX[0] = r(t.coef[3] * k);
  stepX[1] = r(-t.coef[2] * k);
  stepY[0] = r(-t.coef[1] * k);
  stepY[1] = r(t.coef[0] * k);
}

void kxContourSetClip(kxCContourView& v, const int32_t rect[4]) {
  v.clipLeft = rect[0];
  v.clipTop = rect[1];
  v.clipRight = rect[2];
  v.clipBottom = rect[3];
}

int32_t kxContourSetStep(kxCContourView& v, int32_t step) {
  int32_t low = 0, high = 0, m = 1;
  if (!v.grid || !kxTerrainGridElevationRange(*v.grid, &low, &high, &m)) return kxNoElevation4096;
  if (m <= 0 || step < m) return kxNoElevation4096;  // no step below one sample
  const int64_t s = step / m, f = 5 * s;
  const int64_t l = low;
  const int64_t base = l >= 0 ? l - l % f : (-l) % f + l - f;
  v.step = static_cast<int32_t>(s);
  v.base = static_cast<int32_t>(base - f / 1000);
  v.multiplier = m;
  return static_cast<int32_t>(m * base);
}

bool kxContourPrepare(kxCContourView& v, const kxTerrainView_t& view) {
  if (!v.grid || !v.grid->sets || !v.grid->sets->transform) return false;
  g_transform = v.grid->sets->transform;
  v.view = view;
  v.anchorX = view.x;
  v.anchorY = view.y;
  int32_t cols = 0, rows = 0;
  if (!Place(v, kPreparing, &cols, &rows)) return false;
  const bool ok = v.grid->work.Rebuild(v.view);
  kxCWorkGrid& w = v.grid->work;
  v.grid->coveredWidth = static_cast<int32_t>(std::min<int64_t>(
      static_cast<int64_t>(w.step) * std::max(w.columns - 1, 0) * 4096, INT32_MAX));
  v.grid->coveredHeight = static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(w.step) * std::max(w.rows - 1, 0) * 4096, INT32_MAX));
  return ok;
}

namespace {

// Orders three vertices by value, keeping the given order among equals.
template <class Emit>
bool Triangle(int64_t v0, int64_t v1, int64_t v2, const int32_t* p0, const int32_t* p1,
              const int32_t* p2, Emit&& emit) {
  if (v0 == v1 && v1 == v2) return true;
  // A stable sort of three by conditional moves: which vertex is lowest is
  // data no branch predicts.
  auto order = [](int64_t& va, const int32_t*& pa, int64_t& vb, const int32_t*& pb) {
    const bool swap = vb < va;
    const int64_t low = swap ? vb : va, high = swap ? va : vb;
    const int32_t* lp = swap ? pb : pa;
    const int32_t* hp = swap ? pa : pb;
    va = low, vb = high, pa = lp, pb = hp;
  };
  order(v0, p0, v1, p1);
  order(v1, p1, v2, p2);
  order(v0, p0, v1, p1);
  const int64_t lo = v0, mid = v1, hi = v2;
  int64_t L = ((lo + 4095) >> 12) << 12;  // lowest level not below low
  if (L > hi) return true;
  int32_t a[2], b[2];
  if (L == lo) {
    if (mid == lo && !emit(p0, p1, L)) return false;
    L += 4096;
  }
  if (mid != lo)
    for (; L < mid; L += 4096) {
      EdgePoint(p0, p1, lo, mid, L, a);
      EdgePoint(p0, p2, lo, hi, L, b);
      if (!emit(a, b, L)) return false;
    }
  if (mid == hi) return L == hi ? emit(p2, p1, L) : true;
  for (; L < hi; L += 4096) {
    EdgePoint(p1, p2, mid, hi, L, a);
    EdgePoint(p0, p2, lo, hi, L, b);
    if (!emit(a, b, L)) return false;
  }
  return true;
}

// The points of a cell: 0 the centre, 1 top-left, 2 top-right, 3
// bottom-left, 4 bottom-right. Its edges: the spokes from the centre to
// points 1-4, then top, left, bottom and right.
constexpr int8_t kEdgeEnds[8][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {3, 4}, {2, 4}};
// The cell's triangles in drawing order: the centre and two corners.
constexpr int8_t kTriangleCorners[4][2] = {{1, 2}, {1, 3}, {4, 3}, {4, 2}};
// The edge of triangle k between its vertices i and j (0 the centre, 1 and
// 2 its corners), by i ^ j.
constexpr int8_t kTriangleEdge[4][4] = {{-1, 0, 1, 4}, {-1, 0, 2, 5}, {-1, 3, 2, 6}, {-1, 3, 1, 7}};

// Where the crossing points of a drawing's cells go on the screen. A point
// at f/64 of a cell edge is the edge's low end plus (f x edge) >> 6, and
// cells to the screen is linear before its rounding: so the screen point is
// (top-left's product + the low end's and the offset's products from the
// top-left + 2^21) >> 22, the products being the transform's sums before
// the shift. All but the top-left's are the same for every cell of a
// drawing and kept, summed, per edge, direction and f.
struct EdgeStepTable {
  int32_t key[8];
  int64_t offset[16 * 65][2];  // by (edge x 2 + from its second end) x 65 + f
};

void Products(const kxCTerrainTransform& t, int64_t dx, int64_t dy, int64_t out[2]) {
  out[0] = t.coef[0] * dx + t.coef[1] * dy;
  out[1] = t.coef[3] * dy + t.coef[2] * dx;
}

// The drawing's offsets for one mesh's steps (cells) under the transform.
EdgeStepTable* EdgeSteps(kxCContourView& v, const kxCTerrainTransform& t, int32_t sxx, int32_t sxy,
                         int32_t syx, int32_t syy) {
  const int32_t key[8] = {sxx, sxy, syx, syy, t.coef[0], t.coef[1], t.coef[2], t.coef[3]};
  auto* steps = static_cast<EdgeStepTable*>(v.edgeSteps);
  if (steps && std::equal(key, key + 8, steps->key)) return steps;
  if (!steps) {
    steps = static_cast<EdgeStepTable*>(kxMemAlloc(sizeof(EdgeStepTable), 0));
    if (!steps) return nullptr;
    v.edgeSteps = steps;
  }
  std::copy(key, key + 8, steps->key);
  const int32_t rel[5][2] = {
      {(sxx + syx) / 2, (sxy + syy) / 2}, {0, 0}, {sxx, sxy}, {syx, syy}, {sxx + syx, sxy + syy}};
  int64_t corner[5][2];
  for (int32_t i = 0; i < 5; ++i) Products(t, rel[i][0], rel[i][1], corner[i]);
  for (int32_t e = 0; e < 8; ++e)
    for (int32_t back = 0; back < 2; ++back) {
      const int32_t* from = rel[kEdgeEnds[e][back]];
      const int32_t* to = rel[kEdgeEnds[e][1 - back]];
      const int64_t dx = static_cast<int64_t>(to[0]) - from[0];
      const int64_t dy = static_cast<int64_t>(to[1]) - from[1];
      const int64_t* low = corner[kEdgeEnds[e][back]];
      for (int64_t f = 0; f <= 64; ++f) {
        int64_t* o = steps->offset[65 * (2 * e + back) + f];
        Products(t, (f * dx) >> 6, (f * dy) >> 6, o);
        o[0] += low[0] + 2097152;
        o[1] += low[1] + 2097152;
      }
    }
  return steps;
}

// What one level crossing a cell with none of its points on it does, by
// which points lie above the level (bit i for point i): the edges it crosses
// (each with its point below and above) and the segments of the triangles it
// crosses. A crossed triangle has one vertex alone on its side and gives one
// segment between its two edges at that vertex. Which end comes first is
// what Triangle's ordering gives: the segment ends on the edge to the other
// vertex farther from the lone one in value, of equal values the later one
// (w) when the lone vertex is below, the earlier one (u) when above.
struct CellPattern {
  int8_t edges = 0, segments = 0;
  int8_t edge[8] = {}, low[8] = {}, high[8] = {};
  int8_t slot[8] = {};  // edge x 2 + 1 when from its second end: its offsets
  // Segment i: the edges from the lone vertex to u and to w (u first in
  // the triangle); it ends on w's when w's value is below u's and the lone
  // vertex above, or not below u's and the lone vertex below.
  int8_t toU[4] = {}, toW[4] = {}, u[4] = {}, w[4] = {}, below[4] = {};
};

constexpr std::array<CellPattern, 32> MakeCellPatterns() {
  std::array<CellPattern, 32> patterns{};
  for (int32_t bits = 0; bits < 32; ++bits) {
    CellPattern& p = patterns[bits];
    auto above = [bits](int32_t i) { return (bits >> i) & 1; };
    for (int32_t e = 0; e < 8; ++e) {
      const int32_t a = kEdgeEnds[e][0], b = kEdgeEnds[e][1];
      if (above(a) == above(b)) continue;
      p.edge[p.edges] = static_cast<int8_t>(e);
      p.low[p.edges] = static_cast<int8_t>(above(a) ? b : a);
      p.high[p.edges] = static_cast<int8_t>(above(a) ? a : b);
      p.slot[p.edges] = static_cast<int8_t>(2 * e + above(a));
      ++p.edges;
    }
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t vertex[3] = {0, kTriangleCorners[k][0], kTriangleCorners[k][1]};
      const int32_t s0 = above(0), s1 = above(vertex[1]), s2 = above(vertex[2]);
      if (s0 == s1 && s1 == s2) continue;
      const int32_t lone = s1 == s2 ? 0 : s0 == s1 ? 2 : 1;
      const int32_t u = lone == 0 ? 1 : 0, w = lone == 2 ? 1 : 2;
      const int32_t i = p.segments++;
      p.toU[i] = kTriangleEdge[k][lone ^ u];
      p.toW[i] = kTriangleEdge[k][lone ^ w];
      p.u[i] = static_cast<int8_t>(vertex[u]);
      p.w[i] = static_cast<int8_t>(vertex[w]);
      p.below[i] = static_cast<int8_t>(!above(vertex[lone]));
    }
  }
  return patterns;
}
constexpr std::array<CellPattern, 32> kCellPatterns = MakeCellPatterns();

// A cell that one level L crosses with none of its points on it (its values
// then span less than two levels): every crossing point is computed once
// and shared by the triangles on both sides of its edge.
// product: the top-left point's screen products.
template <class Emit>
bool OneLevel(const EdgeStepTable& steps, const int64_t product[2], const int32_t value[5],
              int32_t L, Emit&& emit) {
  const int32_t bits = (value[0] > L) | (value[1] > L) << 1 | (value[2] > L) << 2 |
                       (value[3] > L) << 3 | (value[4] > L) << 4;
  const CellPattern& p = kCellPatterns[bits];
  int32_t at[8][2];
  for (int32_t i = 0; i < p.edges; ++i) {
    const int32_t low = value[p.low[i]], span = value[p.high[i]] - low;
    // EdgePoint's quotient: the numerator stays below 2^24 here (span > 0).
    const int32_t num = (L - low) * 64 + (span >> 1);
    const int32_t f = static_cast<int32_t>(static_cast<float>(num) / static_cast<float>(span));
    const int32_t e = p.edge[i];
    const int64_t* o = steps.offset[65 * p.slot[i] + f];
    int32_t* out = at[e];
    out[0] = static_cast<int32_t>((product[0] + o[0]) >> 22);
    out[1] = static_cast<int32_t>((product[1] + o[1]) >> 22);
  }
  for (int32_t i = 0; i < p.segments; ++i) {
    const bool endAtW = (value[p.w[i]] < value[p.u[i]]) != static_cast<bool>(p.below[i]);
    const int32_t from = endAtW ? p.toU[i] : p.toW[i], to = endAtW ? p.toW[i] : p.toU[i];
    if (!emit(at[from], at[to], L)) return false;
  }
  return true;
}

}  // namespace

bool kxContourTriangle(const int32_t value[3], const int32_t cell[3][2], kxContourEmitFn emit,
                       void* ctx) {
  return Triangle(value[0], value[1], value[2], cell[0], cell[1], cell[2],
                  [&](const int32_t* a, const int32_t* b, int64_t level) {
                    return emit(ctx, a, b, static_cast<int32_t>(level));
                  });
}

int32_t kxContourDraw(kxCContourView& v, const kxTerrainView_t& view, bool drawAll) {
  if (v.start) v.start(v.user);
  if (!v.grid || !v.grid->sets || !v.grid->sets->transform || v.step <= 0) return 0;
  g_transform = v.grid->sets->transform;
  v.view = view;
  kxTerrainLattice_t lat;
  if (!PlaceAndFetch(v, kDrawing, lat)) return 0;
  const int32_t cols = lat.columns, rows = lat.rows;
  v.columns = cols;
  v.rows = rows;
  // Steps of one mesh in 20.12 cells for the drawing.
  const int32_t sxx = v.stepXx / 64, sxy = v.stepXy / 64, syx = v.stepYx / 64, syy = v.stepYy / 64;
  // (h - base) / step in 20.12: the quotient times 4096 plus the scaled
  // remainder, which one division of the scaled difference gives. The scaled
  // difference stays below 2^53, so the rounded double quotient truncates to
  // the integer one.
  const double step = v.step;
  const int64_t base = v.base;
  auto contour = [&](int64_t h) {
    return static_cast<int32_t>(static_cast<double>((h - base) * 4096) / step);
  };
  int32_t* s = v.buffer;
  for (int32_t i = 0; i < lat.count; ++i) s[i] = contour(s[i]);
  const int32_t noData = contour(kxNoElevation4096);
  const int32_t* centres = v.realCenter ? s + cols * rows : nullptr;

  int32_t c0 = 0, c1 = cols - 1, r0 = 0, r1 = rows - 1;
  if (!drawAll) {
    if (v.clipRight == 0) return 1;
    int32_t origin[2];
    const int32_t o[2] = {v.view.x, v.view.y};
    kxTerrainCellToScreen(*g_transform, o, origin);
    const int32_t m = v.screenMesh;
    c0 = std::max(c0, FloorDiv(static_cast<int64_t>(v.clipLeft) - origin[0], m));
    c1 = std::min(c1, -FloorDiv(-(static_cast<int64_t>(v.clipRight) - origin[0]), m));
    r0 = std::max(r0, FloorDiv(static_cast<int64_t>(v.clipTop) - origin[1], m));
    r1 = std::min(r1, -FloorDiv(-(static_cast<int64_t>(v.clipBottom) - origin[1]), m));
  }
  // The segments go to the sink in screen pixels; the transform and the
  // sink are read once for the drawing.
  const kxCTerrainTransform& t = *g_transform;
  const kxContourSegmentSink sink = g_sink;
  void* const sinkUser = g_sinkUser;
  bool stop = false;
  auto emit = [&](const int32_t* a, const int32_t* b, int64_t level) {
    if (sink) sink(sinkUser, a, b, static_cast<int32_t>(level) >> 12);
    if (v.cancel && v.cancel(v.user, &v) != 0) stop = true;
    return !stop;
  };
  auto emitCells = [&](const int32_t* from, const int32_t* to, int64_t level) {
    int32_t a[2], b[2];
    kxTerrainCellToScreen(t, from, a);
    kxTerrainCellToScreen(t, to, b);
    return emit(a, b, level);
  };
  const EdgeStepTable* steps = EdgeSteps(v, t, sxx, sxy, syx, syy);
  if (!steps) return 0;
  // The split of the screen products holds while no cell point lies 2^31
  // from the transform's centre; past that every cell takes the plain path.
  bool split = true;
  for (int32_t corner = 0; corner < 4; ++corner) {
    const int64_t c = corner & 1 ? cols : -1, r = corner & 2 ? rows : -1;
    const int64_t x = int64_t{v.view.x} + c * sxx + r * syx - t.centreX;
    const int64_t y = int64_t{v.view.y} + c * sxy + r * syy - t.centreY;
    split = split && x > INT32_MIN && x < INT32_MAX && y > INT32_MIN && y < INT32_MAX;
  }
  // Per row a first pass over every cell marks, without branches (which
  // cells a level crosses is data no branch predicts), the cells a level
  // crosses (bit 0) and those that exactly one level crosses with none of
  // their points on it (bit 1, with that level); a second gathers the
  // crossed ones in place. Both live in the buffer's room after the samples.
  int32_t* const mark = s + lat.count;
  int32_t* const single = mark + cols;
  auto markRow = [&](const int32_t* top, const int32_t* bottom, const int32_t* centre) {
    for (int32_t c = c0; c < c1; ++c) {
      const int32_t tl = top[c], tr = top[c + 1], bl = bottom[c], br = bottom[c + 1];
      const int32_t mid = centre ? centre[c] : ((tl + tr) / 2 + (bl + br) / 2) / 2;
      const int32_t lo = std::min({tl, tr, bl, br, mid}), hi = std::max({tl, tr, bl, br, mid});
      const int32_t first = (lo >> 12) + ((lo & 4095) != 0), last = hi >> 12;
      const int32_t off = ((tl & 4095) != 0) & ((tr & 4095) != 0) & ((bl & 4095) != 0) &
                          ((br & 4095) != 0) & ((mid & 4095) != 0);
      mark[c] = (first <= last) | (((first == last) & off) << 1);
      single[c] = last * 4096;
    }
  };
  for (int32_t r = r0; r < r1 && !stop; ++r) {
    const int32_t* top = s + r * cols;
    const int32_t* bottom = top + cols;
    const int32_t* centre = centres ? centres + r * (cols - 1) : nullptr;
    if (centre)
      markRow(top, bottom, centre);
    else
      markRow(top, bottom, nullptr);
    if (lat.noData)
      for (int32_t c = c0; c < c1; ++c)
        if (top[c] == noData || top[c + 1] == noData || bottom[c] == noData ||
            bottom[c + 1] == noData || (centre && centre[c] == noData))
          mark[c] = 0;
    int32_t n = 0;
    for (int32_t c = c0; c < c1; ++c) {
      const int32_t m = mark[c];
      mark[n] = c | (m & 2) << 15;
      n += m & 1;
    }
    for (int32_t i = 0; i < n && !stop; ++i) {
      const int32_t c = mark[i] & 0xFFFF;
      const int32_t tl = top[c], tr = top[c + 1], bl = bottom[c], br = bottom[c + 1];
      const int32_t mid = centre ? centre[c] : ((tl + tr) / 2 + (bl + br) / 2) / 2;
      const int32_t x0 = v.view.x + c * sxx + r * syx, y0 = v.view.y + c * sxy + r * syy;
      if ((mark[i] >> 16) && split) {
        int64_t product[2];
        Products(t, x0 - t.centreX, y0 - t.centreY, product);
        const int32_t value[5] = {mid, tl, tr, bl, br};
        if (!OneLevel(*steps, product, value, single[c], emit)) break;
        continue;
      }
      const int32_t p[5][2] = {{x0 + (sxx + syx) / 2, y0 + (sxy + syy) / 2},
                               {x0, y0},
                               {x0 + sxx, y0 + sxy},
                               {x0 + syx, y0 + syy},
                               {x0 + sxx + syx, y0 + sxy + syy}};
      Triangle(mid, tl, tr, p[0], p[1], p[2], emitCells) &&
          Triangle(mid, tl, bl, p[0], p[1], p[3], emitCells) &&
          Triangle(mid, br, bl, p[0], p[4], p[3], emitCells) &&
          Triangle(mid, br, tr, p[0], p[4], p[2], emitCells);
    }
  }
  return 1;
}

int32_t kxContourElevationAt(kxCContourView& v, const int32_t cell[2]) {
  if (!v.grid || !v.grid->sets || !v.grid->sets->transform) return kxNoElevation4096;
  kxTerrainSet_t* set = kxTerrainGridCurrentSet(*v.grid);
  if (!set) return kxNoElevation4096;
  g_transform = v.grid->sets->transform;
  const kxTerrainView_t point{cell[0], cell[1], 0, 0, 0, 0};
  if (!kxTerrainSetIntersectsView(*set, point)) return kxNoElevation4096;
  v.view = point;
  kxTerrainLattice_t lat;
  if (!PlaceAndFetch(v, kQuery, lat) || lat.columns > 2 || lat.rows > 2) return kxNoElevation4096;
  int32_t ps[2], os[2];
  const int32_t origin[2] = {v.view.x, v.view.y};
  kxTerrainCellToScreen(*g_transform, cell, ps);
  kxTerrainCellToScreen(*g_transform, origin, os);
  int64_t fx = (static_cast<int64_t>(ps[0]) - os[0]) * 64 / v.screenMesh;
  int64_t fy = (static_cast<int64_t>(ps[1]) - os[1]) * 64 / v.screenMesh;
  if (fx > 64 || fy > 64) {
    fx %= 64;
    fy %= 64;
  }
  auto at = [&](int32_t c, int32_t r) {
    return static_cast<int64_t>(
        v.buffer[std::min(r, lat.rows - 1) * lat.columns + std::min(c, lat.columns - 1)]);
  };
  const int64_t s00 = at(0, 0), s01 = at(1, 0), s10 = at(0, 1), s11 = at(1, 1);
  if (s00 == kxNoElevation4096 || s01 == kxNoElevation4096 || s10 == kxNoElevation4096 ||
      s11 == kxNoElevation4096)
    return kxNoElevation4096;
  const int64_t left = ((64 - fy) * s00 + fy * s10) >> 6;
  const int64_t right = ((64 - fy) * s01 + fy * s11) >> 6;
  return static_cast<int32_t>(v.multiplier * ((left * (64 - fx) + fx * right) >> 6));
}

int32_t kxContourBufferBytes(const kxCContourView& v) { return v.capacity * 4; }

void kxContourRelease(kxCContourView& v) {
  if (v.buffer) kxMemFree(v.buffer);
  v.buffer = nullptr;
  v.capacity = 0;
  if (v.edgeSteps) kxMemFree(v.edgeSteps);
  v.edgeSteps = nullptr;
}
