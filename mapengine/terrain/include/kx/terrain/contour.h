// Terrain elevation queries and contour lines over the block sets: one
// terrain grid (tile cache and working grid) and one contour view per map
// view. Elevations inside are 20.12 fixed point (4096 = 1 m);
// kxNoElevation4096 means no data.
//
// The segment sink, the current transform and the cancel flag are
// process-wide: one contour drawing or point query runs at a time.
#pragma once

#include <cstdint>

#include "kx/terrain/tilecache.h"

struct kxCTerrainGrid {
  kxCWorkGrid work;
  kxCTerrainSets* sets = nullptr;
  int32_t coveredWidth = 0, coveredHeight = 0;  // 20.12 cells
  int32_t setting1 = 1, setting2 = 1;
};

bool kxTerrainGridCreate(kxCTerrainGrid& grid, kxCTerrainSets* sets);
void kxTerrainGridRelease(kxCTerrainGrid& grid);
kxTerrainSet_t* kxTerrainGridCurrentSet(kxCTerrainGrid& grid);
// The current set's lowest and highest elevation (20.12) and its first
// block's multiplier; without a set -300 m, 10000 m, 1 and false.
bool kxTerrainGridElevationRange(kxCTerrainGrid& grid, int32_t* lowest, int32_t* highest,
                                 int32_t* multiplier);
// Moves or rebuilds the working grid for the view and reads the lattice.
bool kxTerrainGridFetch(kxCTerrainGrid& grid, const kxTerrainView_t& view,
                        kxTerrainLattice_t& lattice, bool realCenter);
// Bilinear elevation at a 20.12 cell point from the current set's tiles.
int32_t kxTerrainGridSample(kxCTerrainGrid& grid, const int32_t cell[2]);
// Elevations of longitude/latitude pairs in whole metres (kxNoElevation
// when missing): 1 none missing, 2 some, 3 all, 0 bad arguments.
int32_t kxTerrainElevationsInt(kxCTerrainGrid& grid, const double* lonLat, int32_t count,
                               int16_t* results, int32_t setIndex);
// The same in metres as doubles (-16192.0 when missing): 1, or 0.
int32_t kxTerrainElevationsDouble(kxCTerrainGrid& grid, const double* lonLat, int32_t count,
                                  double* results, int32_t setIndex);
// Sets the current transform's view from the view's degrees-to-pixels
// matrix (a, c: x pixels per degree of longitude and latitude; e, g: y).
void kxTerrainTransformSetView(kxCTerrainTransform& t, double a, double c, double e, double g,
                               double centreLongitude, double centreLatitude);

typedef void (*kxContourSegmentSink)(void* user, const int32_t from[2], const int32_t to[2],
                                     int32_t index);
struct kxContourCallbacks_t {
  void* user = nullptr;
  int32_t (*cancel)(void* user, void* view) = nullptr;  // non-zero stops
  void (*start)(void* user) = nullptr;
};

struct kxCContourView {
  kxCTerrainGrid* grid = nullptr;
  int32_t* buffer = nullptr;
  int32_t capacity = 0;
  int32_t screenMesh = 10;
  int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
  int32_t step = 100 << 12, base = 0;
  kxTerrainView_t view;
  int32_t anchorX = 0, anchorY = 0;
  int32_t realCenter = 0;
  int32_t multiplier = 1;
  // The lattice of the last drawing: the buffer holds its contour values.
  int32_t columns = 0, rows = 0;
  // Screen offsets along a cell's edges, kept while the steps and the
  // transform stay.
  void* edgeSteps = nullptr;
  // One screen mesh along screen x and along screen y, 20.12 cells << 6.
  int32_t stepXx = 64 * 4096, stepXy = 0, stepYx = 0, stepYy = 64 * 4096;
  void* user = nullptr;
  int32_t (*cancel)(void* user, void* view) = nullptr;
  void (*start)(void* user) = nullptr;

  kxCContourView() = default;
  explicit kxCContourView(kxCTerrainGrid* g) : grid(g) {}
  ~kxCContourView();
  kxCContourView(const kxCContourView&) = delete;
  kxCContourView& operator=(const kxCContourView&) = delete;
};

void kxContourSetSegmentSink(kxContourSegmentSink sink, void* user);
void kxContourSetCallbacks(kxCContourView& v, const kxContourCallbacks_t* callbacks);
void kxContourSetLattice(kxCContourView& v, const int32_t stepX[2], const int32_t stepY[2],
                         int32_t screenMesh, int32_t realCenter);
// The step vectors of one screen mesh for a transform's current view.
void kxContourLatticeSteps(const kxCTerrainTransform& t, int32_t screenMesh, int32_t stepX[2],
                           int32_t stepY[2]);
// Left, top, right, bottom; a right edge of 0 means none.
void kxContourSetClip(kxCContourView& v, const int32_t rect[4]);
// The contour base times the multiplier (elevation of contour k is this
// plus k x step), or kxNoElevation4096 without a current set.
int32_t kxContourSetStep(kxCContourView& v, int32_t step);
bool kxContourPrepare(kxCContourView& v, const kxTerrainView_t& view);
int32_t kxContourDraw(kxCContourView& v, const kxTerrainView_t& view, bool drawAll);
int32_t kxContourElevationAt(kxCContourView& v, const int32_t cell[2]);
int32_t kxContourBufferBytes(const kxCContourView& v);
void kxContourRelease(kxCContourView& v);

// One triangle of contour values (20.12 contour units) and cell points:
// emits the segments of the whole levels it crosses; false from the emitter
// stops. Returns false when stopped.
typedef bool (*kxContourEmitFn)(void* ctx, const int32_t from[2], const int32_t to[2],
                                int32_t level);
bool kxContourTriangle(const int32_t value[3], const int32_t cell[3][2], kxContourEmitFn emit,
                       void* ctx);
