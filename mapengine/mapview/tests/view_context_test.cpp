// The map view's context over a recording view engine.
#include <gtest/gtest.h>

#include <memory>

#include "kx/mapview/view_context.h"

namespace {

using namespace kxmapview;

struct FakeTerrain : kxITerrain {
  int32_t answer = 1;
  int32_t shading = -1;
  int32_t Elevation(const int32_t*, double* out) override { return *out = 123.5, answer; }
  int32_t SetShading(uint8_t on) override { return shading = on, 1; }
  void SetOption(int32_t) override {}
  void SetArea(const int32_t*) override {}
};

struct Engine : kxIViewEngine {
  kxViewRecord_t last{};
  FakeTerrain* terrain = nullptr;
  bool routing = false;
  int resets = 0;
  int32_t screen[4] = {};
  kxCFeature* NewFeature() override { return nullptr; }
  bool WalkObjects(const int32_t*, kxIObjectVisitor* v, uint8_t, const int32_t*) override {
    v->Reset();
    return true;
  }
  void DegreesToMap(double, double, int32_t out[2]) override { out[0] = out[1] = 0; }
  void SetView(const kxViewRecord_t& v) override { last = v; }
  double StoredMetres() override { return 750.0; }
  void GetViewRect(int32_t out[4]) override { out[0] = out[1] = out[2] = out[3] = 7; }
  bool TransformPoint(const int32_t in[2], int32_t out[2]) override {
    out[0] = in[0] + 1, out[1] = in[1] + 1;
    return in[0] >= 0;
  }
  bool TestRect(const int32_t*) override { return true; }
  void SetScreenRect(const int32_t r[4]) override {
    for (int i = 0; i < 4; ++i) screen[i] = r[i];
  }
  void ResetPreparation() override { ++resets; }
  void SetOption(uint8_t) override {}
  kxITerrain* Terrain() override { return terrain; }
  bool HasRoutingData() override { return routing; }
};

TEST(MapViewContext, ViewSettingsPassTheViewRecord) {
  auto engine = std::make_unique<Engine>();
  Engine* e = engine.get();
  kxCMapViewContext context(std::move(engine), "Map1", 0x1FF);
  EXPECT_EQ(0xFF, context.Flag());
  EXPECT_EQ(nullptr, context.GetRoutingSettings());
  const double centre[2] = {10.5, -60.25};
  context.GetViewSettings()->SetView(centre, 0.0, 180.0);
  EXPECT_EQ(750.0, e->last.metres);  // 0.0 keeps the transform's metres
  EXPECT_NEAR(3.14159265358979, e->last.rotation, 1e-12);
  EXPECT_EQ(-60.25, e->last.centreY);
  context.GetViewSettings()->SetView(centre, 300.0, -90.0);
  EXPECT_EQ(300.0, e->last.metres);
  int32_t in[2] = {-1, 5}, out[2];
  bool flagged = false;
  context.GetViewSettings()->TransformPoint(in, out, &flagged);
  EXPECT_TRUE(flagged);
  EXPECT_EQ(6, out[1]);
  const int32_t rect[4] = {0, 0, 480, 272};
  context.SetScreenRect(rect);
  EXPECT_EQ(480, e->screen[2]);
  EXPECT_EQ(1, e->resets);
}

TEST(MapViewContext, TerrainAccessAndRoutingSettings) {
  auto bare = std::make_unique<Engine>();
  bare->routing = true;
  kxCMapViewContext without(std::move(bare), "Map2", 0);
  EXPECT_NE(nullptr, without.GetRoutingSettings());
  double h = 0;
  const int32_t p[2] = {1, 2};
  EXPECT_FALSE(without.GetTerrainAccess()->HasTerrain());
  EXPECT_FALSE(without.GetTerrainAccess()->GetElevation(p, &h));
  EXPECT_EQ(0, without.GetTerrainAccess()->SetShading(1));

  FakeTerrain terrain;
  auto engine = std::make_unique<Engine>();
  engine->terrain = &terrain;
  kxCMapViewContext with(std::move(engine), "Map3", 0);
  EXPECT_TRUE(with.GetTerrainAccess()->HasTerrain());
  EXPECT_TRUE(with.GetTerrainAccess()->GetElevation(p, &h));
  EXPECT_EQ(123.5, h);
  terrain.answer = 2;  // only exactly 1 counts
  EXPECT_FALSE(with.GetTerrainAccess()->GetElevation(p, &h));
  EXPECT_EQ(1, with.GetTerrainAccess()->SetShading(0x101));
  EXPECT_EQ(1, terrain.shading);
}

TEST(PointerArray, ResizeFillsNewEntriesOnly) {
  kxCPointerArray a;
  EXPECT_TRUE(a.Resize(3, 9));
  EXPECT_EQ(9u, a[2]);
  EXPECT_TRUE(a.Resize(3, 1));  // same count: nothing changes
  EXPECT_EQ(9u, a[0]);
  EXPECT_TRUE(a.Resize(1, 1));
  EXPECT_EQ(3u, a.Capacity());
  EXPECT_TRUE(a.Resize(4, 5));
  EXPECT_EQ(9u, a[0]);
  EXPECT_EQ(5u, a[1]);
  EXPECT_EQ(5u, a[3]);
  a.Free();
  EXPECT_EQ(0u, a.Count());
  EXPECT_EQ(0u, a.Capacity());
}

}  // namespace
