// Drawing preparation: plans the drawing of a screen rectangle as a pass log
// (opening pass, then per stage and map the coverage, terrain, layer and
// region-frame passes, then the closing passes) and hands out the draw source
// of each pass.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kx/draw/clipper.h"
#include "kx/draw/coverage.h"
#include "kx/draw/drawsources.h"
#include "kx/geometry/geometry.h"
#include "kx/view/view_transform.h"

struct kxMapInfo_t;
class kxCMapViewContext;

struct kxPassRecord_t {
  int32_t kind = 0;
  int16_t index = -1;
};

class kxCPassLog {
 public:
  static constexpr uint32_t kGrowth = 10;
  void Append(kxPassRecord_t r);
  void Resize(uint32_t n);
  void Clear() { records_.clear(); }
  uint32_t Count() const { return uint32_t(records_.size()); }
  const kxPassRecord_t& operator[](uint32_t i) const { return records_[i]; }
  std::vector<kxPassRecord_t>& Records() { return records_; }

 private:
  std::vector<kxPassRecord_t> records_;
};

// What the preparation needs of the layers' drawing set-up (stands in until
// the set-up is joined).
class kxIDrawSetupLink {
 public:
  virtual ~kxIDrawSetupLink() = default;
  virtual void Update(const kxIntRect_t& drawn) = 0;
  virtual void HideBaseMapRanges() = 0;
  virtual bool TerrainActive() = 0;
  virtual bool FullRedrawPending() = 0;
};

// The degree box of a screen polygon through the view; an inverted box
// (360, -360) remains when nothing converts.
kxDblBox_t kxScreenPolygonBox(const kxCViewTransform& view, const kxIntPoint_t* pts, uint32_t n);
// The degree box of the part of `drawn` outside `overlap`.
kxDblBox_t kxChangedAreaBox(const kxCViewTransform& view, const kxIntRect_t& drawn,
                            const kxIntRect_t& overlap);

class kxCDrawPreparation {
 public:
  kxCDrawPreparation(kxCMapViewContext* context, kxMapInfo_t* const* maps, uint16_t mapCount);
  ~kxCDrawPreparation();
  kxCDrawPreparation(const kxCDrawPreparation&) = delete;
  kxCDrawPreparation& operator=(const kxCDrawPreparation&) = delete;

  // Attaches the layers and the view; creates the draw sources.
  void AttachRegistry(kxIDrawLayers* layers, kxCViewTransform* view, kxIShapeRecordSource* records);
  void SetDrawSetup(kxIDrawSetupLink* setup) { setup_ = setup; }
  void SetTerrain(kxIContourTerrain* terrain) { terrain_ = terrain; }

  bool Draw(const kxIntRect_t& drawn, int32_t panX, int32_t panY, const kxIntRect_t& overlap);
  bool Begin(const kxIntRect_t& drawn, int32_t panX, int32_t panY, const kxIntRect_t& overlap);
  int32_t Step();
  void ReorderLog();
  void End();
  kxCDrawSource* GetSource(const kxPassRecord_t* record);
  // A new holder bound to one object (a highlighted one), prepared with
  // its layer's units and scale windows; null when the object cannot be
  // read or prepared. Its object stays valid until the layers read another.
  std::unique_ptr<kxCObjectHolder> ObjectHolderFor(const kxObjectRef& ref);
  bool MapFlagsChanged();
  void UpdateMapFlags();

  const kxCPassLog& Log() const { return log_; }
  kxCClipper& Clipper() { return clipper_; }
  kxIDrawLayers* Layers() { return layers_; }
  kxCViewTransform* View() { return view_; }
  kxIContourTerrain* Terrain() { return terrain_; }
  kxIDrawSetupLink* Setup() { return setup_; }
  kxMapInfo_t* Map(int32_t i) { return i >= 0 && i < mapCount_ ? maps_[i] : nullptr; }
  const kxCCoverageTest& Coverage(uint16_t i) const { return tests_[i]; }
  bool FlaggedSwitch() const { return flaggedSwitch_; }
  bool Covering() const { return covering_; }
  bool DrawBaseMap() const { return drawBase_; }

  int32_t panMode = 0;
  int32_t mapMode = 0;
  int32_t allowSkipBase = 1;
  int32_t panMarginX = 0, panMarginY = 0;
  double areaMargin = 0;
  kxIntRect_t clipRect{};
  kxIntRect_t drawn{}, drawnCopy{}, overlap{};
  kxDblBox_t areaBox{}, overlapBox{};

 private:
  int32_t NextPass();
  bool Advance();
  int32_t FirstMap(int32_t stage) const;
  bool Loaded(int32_t m) const;
  void TestMap(uint16_t m, kxCCoverageTest& t, const kxDblBox_t& box);

  kxCMapViewContext* context_;
  kxMapInfo_t* const* maps_;
  uint16_t mapCount_;
  std::vector<kxCCoverage> plain_;  // coverages of maps that carry none
  std::vector<kxCCoverageTest> tests_;
  std::vector<uint8_t> frameDone_, underDone_, overDone_;
  bool terrainDone_ = false;
  kxIDrawLayers* layers_ = nullptr;
  kxCViewTransform* view_ = nullptr;
  kxIDrawSetupLink* setup_ = nullptr;
  kxIContourTerrain* terrain_ = nullptr;
  kxCClipper clipper_;
  int32_t fourInts_[4] = {};
  bool drawBase_ = true, covering_ = false, begun_ = false;
  int32_t passKind_ = 0, stage_ = -1, map_ = -1;
  uint16_t rangeStart_ = 0, rangeCount_ = 0;
  bool flaggedSwitch_ = false;
  int32_t savedStage_ = -1, savedMap_ = -1;
  bool returnToSaved_ = false;
  kxShapeDrawContext_t shapeContext_;
  kxIShapeRecordSource* records_ = nullptr;
  kxDrawLayer_t singleLayer_;  // the layer of ObjectHolderFor's object
  kxShapeDrawContext_t singleContext_;
  std::vector<std::unique_ptr<kxCDrawSource>> sources_;
  kxCLayerObjectIter* objects_ = nullptr;
  kxCPassLog log_, scratch_;
};
