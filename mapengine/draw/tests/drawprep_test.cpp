// Drawing plans (pass logs) and the draw sources of their passes.
#include "kx/draw/drawprep.h"

#include <gtest/gtest.h>

#include <string>

#include "draw_fixture.h"
#include "fake_layers.h"
#include "kx/catalog/catalog.h"

using namespace drawtest;

namespace {

struct RecordingSetup : kxIDrawSetupLink {
  int hidden = 0;
  void Update(const kxIntRect_t&) override {}
  void HideBaseMapRanges() override { ++hidden; }
  bool TerrainActive() override { return true; }
  bool FullRedrawPending() override { return false; }
};

struct NoRecords : kxIShapeRecordSource {
  bool Bind(uint32_t, const void*) override { return true; }
  void Reset() override {}
  const kxShapeRecord_t* GetRecordFacet() override { return nullptr; }
};

std::string LogText(const kxCPassLog& log) {
  std::string s;
  for (uint32_t i = 0; i < log.Count(); ++i) {
    if (!s.empty()) s += ' ';
    s += std::to_string(log[i].kind);
    if (log[i].index >= 0) s += ':' + std::to_string(log[i].index);
  }
  return s;
}

void SetStage(kxMapInfo_t& m, int stage, int16_t start, uint16_t count) {
  m.stages[stage].start = start;
  m.stages[stage].count = count;
}

struct DrawPrepTest : ::testing::Test {
  kxCViewTransform view = MakeView();
  kxMapInfo_t maps[2];
  kxMapInfo_t* mapPtrs[2] = {&maps[0], &maps[1]};
  FakeLayers layers;
  NoRecords records;
  RecordingSetup setup;
  kxCCoverage detailCoverage;

  void SetUp() override {
    for (auto& m : maps) m.loaded = true;
    // Base map: one layer slot per stage, 0 to 3.
    for (int s = 0; s < 4; ++s) {
      layers.AddLayer(0, 12);
      SetStage(maps[0], s, int16_t(s), 1);
    }
  }
  void TearDown() override { kxClipBuffersDestroy(); }

  std::unique_ptr<kxCDrawPreparation> Make(uint16_t count) {
    auto p = std::make_unique<kxCDrawPreparation>(nullptr, mapPtrs, count);
    p->AttachRegistry(&layers, &view, &records);
    p->SetDrawSetup(&setup);
    return p;
  }
};

TEST_F(DrawPrepTest, OneMapPlansItsStagesWithTheRegionFrameFirstInStageThree) {
  // A second base-map layer in stage 0 that is switched off is not drawn.
  layers.AddLayer(0, 12, false);
  SetStage(maps[0], 0, 0, 1);
  auto p = Make(1);
  ASSERT_TRUE(p->Draw(kScreen, 0, 0, {}));
  EXPECT_EQ(LogText(p->Log()), "1 4:0 4:1 4:2 7:0 4:3");
  EXPECT_EQ(setup.hidden, 0);
  // Without stage-3 layers the last pass is the frame: the closing passes follow.
  SetStage(maps[0], 3, -1, 0);
  ASSERT_TRUE(p->Draw(kScreen, 0, 0, {}));
  EXPECT_EQ(LogText(p->Log()), "1 4:0 4:1 4:2 7:0 8 9 10");
}

TEST_F(DrawPrepTest, CoveringDetailMapLeavesTheBaseMapToStageOne) {
  // Detail map of drawing class 2 whose box covers the view, an area layer of
  // an "ISO_MAP" map in stage 3.
  detailCoverage.drawing = detailCoverage.test = 1;
  detailCoverage.testKind = 2;
  detailCoverage.boxOnly = 1;
  detailCoverage.box = {0, 20, 40, 60};
  for (double& s : detailCoverage.scaleLimits) s = 1e12;
  maps[1].coverage = &detailCoverage;
  maps[1].mapKind = 5;
  SetStage(maps[1], 0, int16_t(layers.AddLayer(1, 12)), 1);  // slot 4
  SetStage(maps[1], 3, int16_t(layers.AddLayer(1, 13)), 1);  // slot 5
  auto p = Make(2);
  ASSERT_TRUE(p->Begin(kScreen, 0, 0, {}));
  EXPECT_TRUE(p->Covering());
  EXPECT_FALSE(p->DrawBaseMap());
  EXPECT_EQ(setup.hidden, 1);
  while (p->Step() != 0) {
  }
  EXPECT_EQ(LogText(p->Log()), "1 3:1 4:4 4:1 7:1 4:5");
  p->ReorderLog();
  // The area layer of the "ISO_MAP" map moves up behind the last coverage pass.
  EXPECT_EQ(LogText(p->Log()), "1 3:1 4:5 4:4 4:1 7:1");
  p->End();

  // The coverage-under pass hands out the coverage polygon clipped.
  detailCoverage.screenPoints = {{-50, 10}, {100, 10}, {100, 100}, {-50, 100}};
  const kxPassRecord_t under{3, 1};
  kxCDrawSource* src = p->GetSource(&under);
  ASSERT_NE(src, nullptr);
  ASSERT_NE(src->AsCoverageUnder(), nullptr);
  EXPECT_EQ(src->AsRegionFrame(), nullptr);
  const kxCShape* poly = src->Polygon();
  ASSERT_NE(poly, nullptr);
  for (uint32_t i = 0; i < poly->count; ++i) EXPECT_GE(poly->points[i].x, 0);
  p->End();
  // A map not of drawing class 2 has no coverage polygon.
  maps[1].drawingClass = 1;
  EXPECT_EQ(p->GetSource(&under)->Polygon(), nullptr);

  // Skipping not allowed: the base map stays in every stage.
  maps[1].drawingClass = 2;
  p->allowSkipBase = 0;
  ASSERT_TRUE(p->Draw(kScreen, 0, 0, {}));
  EXPECT_EQ(LogText(p->Log()), "1 4:0 3:1 4:5 4:4 4:1 4:2 7:0 4:3 7:1");
}

struct FlatTerrain : kxIContourTerrain {
  bool HasData() override { return true; }
  bool EdgeFlag() override { return false; }
  int32_t StateMode() override { return 0; }
  void ClearResult() override {}
  int32_t Level() override { return 0; }
  int32_t CurrentBlock() override { return 0; }  // no base-map block: a detail map draws it
  bool MeetsView(const kxIntRect_t&) override { return true; }
  void DrawContours(const kxIntRect_t&, void (*)(void*), void*) override {}
};

TEST_F(DrawPrepTest, CoverageUnderPassesGoFirstFollowedByTheDetailTerrainPass) {
  // Map 1 (no coverage of its own) takes the terrain pass in stage 0 before
  // map 2's coverage-under pass; the plan moves the terrain pass behind it.
  kxMapInfo_t three[3];
  kxMapInfo_t* ptrs[3] = {&maps[0], &three[1], &three[2]};
  for (int m = 1; m < 3; ++m) three[m].loaded = true;
  three[1].drawingClass = 1;
  detailCoverage.drawing = detailCoverage.test = 1;
  detailCoverage.testKind = 2;
  detailCoverage.boxOnly = 1;
  detailCoverage.box = {0, 20, 40, 60};
  for (double& s : detailCoverage.scaleLimits) s = 1e12;
  three[2].coverage = &detailCoverage;
  FlatTerrain terrain;
  kxCDrawPreparation p(nullptr, ptrs, 3);
  p.AttachRegistry(&layers, &view, &records);
  p.SetDrawSetup(&setup);
  p.SetTerrain(&terrain);
  p.allowSkipBase = 0;
  ASSERT_TRUE(p.Begin(kScreen, 0, 0, {}));
  while (p.Step() != 0) {
  }
  EXPECT_EQ(LogText(p.Log()), "1 4:0 2:1 3:2 4:1 4:2 7:0 4:3 7:1 7:2 8 9 10");
  p.ReorderLog();
  EXPECT_EQ(LogText(p.Log()), "1 4:0 3:2 2:1 4:1 4:2 7:0 4:3 7:1 7:2 8 9 10");
  p.End();
}

TEST_F(DrawPrepTest, BeginChecksAndTheChangedArea) {
  auto p = Make(1);
  layers.inRange = true;
  EXPECT_FALSE(p->Draw(kScreen, 0, 0, {}));
  EXPECT_EQ(p->Log().Count(), 0u);
  layers.inRange = false;
  ASSERT_TRUE(p->Begin(kScreen, 0, 0, kScreen));
  EXPECT_EQ(p->areaBox.xmin, 0);
  EXPECT_EQ(p->areaBox.xmax, 0);
  EXPECT_EQ(p->areaBox.ymax, 0);
  p->End();
  // The overlap keeps the left 380 columns: only the right strip is new.
  ASSERT_TRUE(p->Begin(kScreen, 0, 0, {0, 0, 379, 271}));
  EXPECT_NEAR(p->areaBox.xmin, 10 + (379 - 240) / 100.0, 1e-9);
  EXPECT_NEAR(p->areaBox.xmax, 10 + (479 - 240) / 100.0, 1e-9);
  EXPECT_NEAR(p->areaBox.ymax, 50 + 136 / 100.0, 1e-9);
  p->End();
  // An L-shaped change: overlap at the top-left corner.
  ASSERT_TRUE(p->Begin(kScreen, 0, 0, {0, 0, 379, 200}));
  EXPECT_NEAR(p->areaBox.xmin, 10 - 2.4, 1e-9);
  EXPECT_NEAR(p->areaBox.ymin, 50 - (271 - 136) / 100.0, 1e-9);
  EXPECT_NEAR(p->areaBox.ymax, 50 + 136 / 100.0, 1e-9);
  p->End();
  layers.complete = false;
  EXPECT_FALSE(p->Begin(kScreen, 0, 0, {}));
}

TEST_F(DrawPrepTest, RegionFramesAreClippedAndAnEmptyBoxHasNone) {
  auto p = Make(1);
  ASSERT_TRUE(p->Begin(kScreen, 0, 0, {}));
  const kxPassRecord_t frame{7, 0};
  EXPECT_EQ(p->GetSource(&frame)->Polygon(), nullptr);  // all four bounds 0
  layers.regions[0] = {9, 20, 49, 51};
  const kxCShape* ring = p->GetSource(&frame)->Polygon();
  ASSERT_NE(ring, nullptr);
  ASSERT_GE(ring->count, 4u);
  for (uint32_t i = 0; i < ring->count; ++i) {
    EXPECT_LE(ring->points[i].x, 479);
    EXPECT_GE(ring->points[i].x, 140);
  }
  const kxPassRecord_t none{7, -1};
  EXPECT_EQ(p->GetSource(&none), nullptr);
  p->End();
}

TEST_F(DrawPrepTest, LayerObjectsAreFilteredAndCarryTheirAttributes) {
  const int32_t poi = layers.AddLayer(0, 16);
  kxDrawObject_t shown, off, zoomed, marineOff;
  shown.kind = off.kind = 16;
  shown.category[0] = 2;
  shown.category[1] = 3;
  shown.symbol = 260;
  shown.shield = 258;
  off.category[0] = 9;  // switched off in the category filter
  zoomed = shown;
  zoomed.hasZoomRange = true;
  zoomed.zoomMin = 7;
  zoomed.zoomMax = 9;
  marineOff = shown;
  marineOff.marine = 0;
  layers.objects[poi] = {off, zoomed, marineOff, shown};
  const int32_t area = layers.AddLayer(0, 13);
  kxDrawObject_t forbidden;
  forbidden.kind = 13;
  forbidden.type = 7;
  layers.forbiddenTypes = {7};
  layers.objects[area] = {forbidden};

  auto p = Make(1);
  ASSERT_TRUE(p->Begin(kScreen, 0, 0, {}));
  const kxPassRecord_t rec{4, int16_t(poi)};
  kxCLayerObjectIter* it = p->GetSource(&rec)->AsLayerObjects();
  ASSERT_NE(it, nullptr);
  ASSERT_TRUE(it->Begin());
  kxCObjectHolder* h = it->Next();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->object->category[0], 2);
  EXPECT_EQ(h->StyleIndex(), 5);
  EXPECT_EQ(h->icon, 2 * 256 + 3);
  EXPECT_EQ(h->IconReference(), 4);
  EXPECT_EQ(h->ShieldStyle(), 2);
  EXPECT_EQ(h->LabelMode(), 1);
  EXPECT_EQ(it->Next(), nullptr);
  EXPECT_FALSE(it->active);
  // Without a category filter no point of interest is yielded.
  layers.categoryFilter = -1;
  ASSERT_TRUE(it->Begin());
  EXPECT_EQ(it->Next(), nullptr);

  const kxPassRecord_t areaRec{4, int16_t(area)};
  it = p->GetSource(&areaRec)->AsLayerObjects();
  ASSERT_TRUE(it->Begin());
  h = it->Next();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->StyleIndex(), 107);
  EXPECT_FALSE(h->allowed);
  EXPECT_EQ(h->LabelMode(), 0);
  EXPECT_EQ(h->ShieldStyle(), -1);
  p->End();
}

TEST_F(DrawPrepTest, FlaggedLayersAreSkippedOnceAMapSetsTheSwitch) {
  layers.slots[1].flags = 1;  // the base map's stage-1 layer
  auto p = Make(1);
  ASSERT_TRUE(p->Draw(kScreen, 0, 0, {}));
  EXPECT_FALSE(p->FlaggedSwitch());
  EXPECT_EQ(LogText(p->Log()), "1 4:0 4:1 4:2 7:0 4:3");
  maps[0].flaggedLayer = 1;
  ASSERT_TRUE(p->Draw(kScreen, 0, 0, {}));
  EXPECT_TRUE(p->FlaggedSwitch());
  EXPECT_EQ(LogText(p->Log()), "1 4:0 4:2 7:0 4:3");
  // A flagged point-of-interest layer stays.
  layers.slots[1].kind = 16;
  ASSERT_TRUE(p->Draw(kScreen, 0, 0, {}));
  EXPECT_EQ(LogText(p->Log()), "1 4:0 4:1 4:2 7:0 4:3");
}

}  // namespace
