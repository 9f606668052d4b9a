// The terrain elevation accessor of a view: picks the block set and scale
// for the view's scale and extent, sets the contour sampler up for the view
// and answers elevation queries in map and cell coordinates. A map view
// context owns or shares one; the holder functions take a pointer to the
// holder of an accessor and give neutral answers when it is empty.
//
// Heights are 20.12 fixed point; below -10000 m means no elevation. Engine
// option 7 selects metres (2) or feet (any other value) for display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/terrain/contour.h"
#include "kx/view/view_transform.h"

constexpr double kxNoTerrainHeight = -10000.0;
constexpr int32_t kxTerrainWorkBytes = 20480;

// The block set serving the current view.
struct kxTerrainBlockSet_t {
  kxTerrainSet_t* set = nullptr;
  int32_t index = -1;
  double resolution = 0;      // the sampling mesh in screen pixels
  int32_t level = 0;          // the scale index (stored times 4 when asked)
  int32_t value = 0;          // the height reference, 20.12
  int32_t verticalScale = 1;  // the elevation multiplier
};

struct kxTerrainBlockInfo_t {
  int32_t extent[4] = {};  // x0, y0, x1, y1 in the set's cells
  int16_t pointCount = 0;
  std::vector<int32_t> points;  // x, y pairs: the block's corners
  int32_t params[3] = {};       // width and height in cells, tile edge
  int32_t value = 0;            // lowest elevation in metres
  int32_t extra[2] = {};        // highest elevation, multiplier
};

class kxCTerrainAccess {
 public:
  kxCTerrainAccess(kxCViewTransform* view, kxTerrainWorkspace_t* config, ConfigFile* fallback,
                   const char* name);
  ~kxCTerrainAccess();
  kxCTerrainAccess(const kxCTerrainAccess&) = delete;
  kxCTerrainAccess& operator=(const kxCTerrainAccess&) = delete;

  void Release();
  void SetView(kxCViewTransform* view);
  kxCViewTransform* GetView() const { return view_; }
  // rect: left, top, right, bottom in screen pixels.
  void Prepare(const int32_t rect[4], double scale);
  void Update(const int32_t rect[4]);
  kxTerrainBlockSet_t* CurrentBlock();
  int32_t CurrentBlockValue() const;
  int32_t RefreshBase();
  int32_t SetHeightUnits(bool metres);
  // point: 20.12 cells of the current set.
  int32_t ElevationAt(const int32_t point[2], double* out);
  // Bit 15 of the selector: point in the current set's cells; otherwise
  // (longitude, latitude) of the set with that index.
  double ElevationAtEx(const double point[2], int16_t selector);
  int32_t SampleLine(const double* lonLat, int32_t count, int16_t* heights, int32_t setIndex);
  int32_t TestRegion(const int32_t rect[4], int32_t level, int32_t options);
  void SetExtents(const int32_t rect[4]);
  int32_t GetBlockInfo(int32_t index, kxTerrainBlockInfo_t* record);
  int32_t BlockCount() const { return sets_.blockCount; }
  int32_t HeightBase() const { return heightBase_; }

  bool valid = false, active = false, prepared = false;
  int32_t mode = 0;  // 2: the topography is switched off
  int32_t viewWidth = 100, viewHeight = 100;
  int32_t blockParam = 0, counter = 0;
  bool blockParamSet = false;

  kxCTerrainSets& Sets() { return sets_; }
  kxCContourView& Sampler() { return view3d_; }

 private:
  void ComputeSampling(const int32_t cells[6]);

  std::string name_;
  kxCTerrainSets sets_;
  kxCTerrainGrid grid_;
  kxCContourView view3d_{&grid_};
  kxCViewTransform* view_ = nullptr;
  kxTerrainWorkspace_t workspace_;
  int32_t heightBase_ = 0;
  uint8_t* work_ = nullptr;
  kxTerrainBlockSet_t current_;
};

// Holder functions (argument: the holder of an accessor, which may be empty).
int32_t kxTerrainSampleLine(kxCTerrainAccess** holder, const double* lonLat, int32_t count,
                            int16_t* heights, int32_t setIndex);
int32_t kxTerrainElevation(kxCTerrainAccess** holder, const int32_t point[2], double* out);
int16_t kxTerrainBlockCount(kxCTerrainAccess** holder);
int32_t kxTerrainBlockInfo(kxCTerrainAccess** holder, int32_t index, kxTerrainBlockInfo_t* record);
// A map point of the view's map plane.
int32_t kxTerrainElevationAtPoint(kxCTerrainAccess** holder, double X, double Y, double* out);
int32_t kxTerrainSetHeightUnits(kxCTerrainAccess** holder, bool metres);
void kxTerrainSetExtents(kxCTerrainAccess** holder, const int32_t rect[4]);
// A 20.12 height as whole display units (metres or feet) from the base.
int32_t kxTerrainHeightToDisplay(kxCTerrainAccess** holder, int32_t height);
