// The terrain of a loaded map: a map image that carries "topo3d.ini" and an
// elevation block gives the map set's accessors, the handle's shared one,
// and the map view contexts' terrain with its contour pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/draw/viewcontext.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/drawsetup.h"
#include "kx/maps/mapset.h"
#include "kx/platformsvc.h"
#include "kx/records/cell_index.h"
#include "kx/terrain/terrainjoin.h"
#include "kxtest/networkmap.h"
#include "terrain_fixture.h"

namespace {

using kxtest::Bytes;
constexpr const char* kImage = "\\Maps\\Hills.imi";
// Degrees per map unit: the layer's 10000 units span its one degree.
constexpr double kScale = 1e-4;

// One line layer over 10-11 E, 45-46 N (the load needs a layer).
void AddLineLayer(std::vector<kxtest::ImageMember>& members) {
  Bytes h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], 100);
  const float bounds[4] = {10, 11, 45, 46};
  for (int i = 0; i < 4; ++i) ce::put_le_f32(&h[10 + 4 * i], bounds[i]);
  ce::put_le32(&h[28], 1);
  ce::put_le_f64(&h[32], kScale);
  ce::put_le_f64(&h[40], kScale);
  ce::put_le_f32(&h[48], 10.0f);
  ce::put_le_f32(&h[52], 45.0f);
  const int32_t units[4] = {0, 0, 10000, 10000};
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[56 + 4 * i], static_cast<uint32_t>(units[i]));
  h[72] = 13;
  const Bytes block =
      kxtest::PlainBlock({kxtest::NetworkLineRecord({{1000, 1000}, {1100, 1000}}, -1, 5)});
  // The index holds one 12-byte entry per cell number, so the entries before the wanted cell must
  // be written too, with offset and size zero.
  const uint32_t cell = kxCellNumber(0, 0, 0, false);
  Bytes clt;
  for (uint32_t n = 0; n <= cell; ++n) {
    const bool ours = n == cell;
    // The block is placed straight after the header, so its offset is the header's size, 88. This
    // must be read before the block is appended to h below, which makes h longer.
    ce::append_le32(clt, ours ? static_cast<uint32_t>(h.size()) : 0);
    ce::append_le32(clt, ours ? static_cast<uint32_t>(block.size()) : 0);
    ce::append_le32(clt, n);
  }
  h.insert(h.end(), block.begin(), block.end());
  members.push_back({"hills0.lay", h});
  members.push_back({"hills0.clt", clt});
}

class TerrainJoin : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableFreeStandalone();
    kxEngineLockTableClear();
    // The engine's heap is laid over the fixture's own buffer and must be configured before the
    // map set is created.
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
    ASSERT_NE(set, nullptr);
  }
  void TearDown() override {
    // The maker is installed globally. Left in place, it would break the test that expects no
    // accessor before a maker is installed.
    kxCMapSet::InstallTerrainMaker(nullptr);
    kxCMapSet::Delete(set);
    // The map set leaves its (freed) file hooks installed.
    static kxFileHooks_t engineHooks;
    // The hooks are static so that the pointer handed to the engine stays valid after this
    // function returns.
    kxGetEngineFileHooks(&engineHooks);
    kxSetFileHooks(&engineHooks);
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxCPlatformServices::Release();
    // The heap goes last, after the map set, the mounts and the path table have been released; its
    // buffer dies with the fixture.
    kxMemResetHooks();
  }

  void WriteAndLoad(bool withTerrain) {
    std::vector<kxtest::ImageMember> members;
    AddLineLayer(members);
    // The layer entry "roads hills0" has to match the member names hills0.lay and hills0.clt, and
    // the bounds repeat those in the layer header.
    const std::string text = kxtest::BuildIni({{"LAYERS", {{"NUMBER", "1"}, {"0", "roads hills0"}}},
                                               {"LIMITRECTANGLE", {{"BOUNDRECT", "10 11 45 46"}}},
                                               {"MAP_INFO", {{"BND_BOX", "10 11 45 46"}}}});
    members.push_back({"hills.ini", Bytes(text.begin(), text.end())});
    if (withTerrain) {
      const std::string topo = kxtest::BuildIni({{"BLX0",
                                                  {{"total_blx_scale", "1 2"},
                                                   {"0", "a.blx"},
                                                   {"scales", "1000 100000"},
                                                   {"scale_range", "0 1000000000"},
                                                   {"params", "20 50 1 100 300 2"},
                                                   {"memory", "4 4 4 64"}}}});
      members.push_back({"topo3d.ini", Bytes(topo.begin(), topo.end())});
      terraintest::BlockDesc block;
      // Heights from 1300 m: the base map's contour reference is not 0, which
      // the base map's terrain pass needs.
      block.lowest = 1300;
      block.highest = 3000;
      // The slope reaches about 1300 + 512 + 768 = 2580 m in the north-east corner, so the heights
      // stay within the declared 1300-3000.
      block.height = [](int32_t x, int32_t y) { return 1300 + 2 * x + 3 * y; };
      members.push_back({"a.blx", terraintest::BuildBlock(block)});
    }
    root.Write(kImage, kxtest::BuildMapImage(members));
    ASSERT_GE(ImageMount::Mount(kImage), 0);
    kxMapEntry_t entry;
    entry.Set("hills.ini", "", kImage);
    ASSERT_EQ(set->Load(&entry, 1), kxCMapSet::kLoadOk);
  }

  // 2048 pixels a degree over the block (10-10.25 E, 45-45.25 N).
  static void Aim(kxCMapViewContext* c) {
    c->AllowCorrection(false);
    c->UndoCorrection();
    // The offsets put the block's centre, 10.125 E 45.125 N, on pixel (240, 136), the middle of
    // the screen. The 480 pixels show about 0.234 degrees of the block's 0.25, so the whole screen
    // lies on terrain.
    c->View()->SetMatrix(
        {2048, 0, 240 - 10.125 * 2048, 0, 2048, 136 - kxViewYFromLatitude(45.125) * 2048}, 0);
    c->SetPixelFactors(1.0, 1.0, kxMetresPerDegree);
    c->SetScreenRect({0, 0, 479, 271});
  }

  // 8 MiB. The vector is built by name because braces around the size would make a list of one
  // element.
  std::vector<uint8_t> region = std::vector<uint8_t>(8 << 20);
  kxHeapConfig_t heap{};
  kxtest::DeviceRoot root;
  kxCMapSet* set = nullptr;
};

TEST_F(TerrainJoin, TheMapSetMakesAccessorsOnlyWithAMakerAndTerrain) {
  WriteAndLoad(true);
  kxCViewTransform view;
  // The loaded image does carry terrain here, so the missing maker alone accounts for the null.
  EXPECT_EQ(nullptr, set->CreateTerrain(&view)) << "no maker installed";
  kxInstallMapSetTerrain();
  kxCTerrainAccess* access = set->CreateTerrain(&view);
  ASSERT_NE(nullptr, access);
  EXPECT_TRUE(access->valid);
  EXPECT_EQ(1, access->BlockCount());
  EXPECT_EQ(&view, access->GetView());
  // The caller owns an accessor made this way and deletes it, here before the maps are unloaded.
  delete access;
  set->Unload();
  EXPECT_EQ(nullptr, set->CreateTerrain(&view)) << "maps unloaded";
}

TEST_F(TerrainJoin, MapsWithoutTerrainGiveNone) {
  WriteAndLoad(false);
  // With the maker installed, the lack of a "topo3d.ini" is the only reason left for the null
  // results below.
  kxInstallMapSetTerrain();
  kxCViewTransform view;
  EXPECT_EQ(nullptr, set->CreateTerrain(&view));
  kxCDbHandle* handle = set->CreateHandle(0);
  ASSERT_NE(nullptr, handle);
  // Having no terrain is an ordinary state: the handle and the context are still created, and
  // attaching reports false and leaves the context without terrain.
  EXPECT_EQ(nullptr, kxHandleTerrain(handle));
  kxCMapViewContext* c = kxCMapViewContext::Create(handle, 1, 1, "plain");
  ASSERT_NE(nullptr, c);
  EXPECT_FALSE(kxAttachViewTerrain(c));
  EXPECT_EQ(nullptr, c->Terrain());
}

TEST_F(TerrainJoin, ContextsShareTheHandlesAccessorOrOwnOne) {
  WriteAndLoad(true);
  kxInstallMapSetTerrain();
  kxCDbHandle* handle = set->CreateHandle(0);
  ASSERT_NE(nullptr, handle);
  kxCTerrainAccess* shared = kxHandleTerrain(handle);
  ASSERT_NE(nullptr, shared);
  // The handle keeps one accessor and returns it again on later calls.
  EXPECT_EQ(shared, kxHandleTerrain(handle));

  kxCMapViewContext* first = kxCMapViewContext::Create(handle, 1, 1, "first");
  kxCMapViewContext* second = kxCMapViewContext::Create(handle, 1, 1, "second");
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  // The order matters: the first context to attach takes the handle's accessor, and the second
  // finds it in use and gets a copy.
  ASSERT_TRUE(kxAttachViewTerrain(first));
  ASSERT_TRUE(kxAttachViewTerrain(second));
  auto* t1 = static_cast<kxCViewTerrain*>(first->Terrain());
  auto* t2 = static_cast<kxCViewTerrain*>(second->Terrain());
  EXPECT_EQ(shared, t1->Access());
  // Checked after both have attached, this also shows that the second context did not point the
  // shared accessor at its own view.
  EXPECT_EQ(first->View(), shared->GetView());
  EXPECT_NE(shared, t2->Access());  // the deep copy's own
  EXPECT_EQ(second->View(), t2->Access()->GetView());
  // The shared accessor lets go of the view of a context that goes.
  kxCMapViewContext::Delete(first);
  EXPECT_EQ(nullptr, shared->GetView());
}

TEST_F(TerrainJoin, TheContourPassDrawsTheBaseMapsTerrain) {
  WriteAndLoad(true);
  kxInstallMapSetTerrain();
  kxCDbHandle* handle = set->CreateHandle(0);
  ASSERT_NE(nullptr, handle);
  kxCMapViewContext* c = kxCMapViewContext::Create(handle, 1, 1, "hills");
  ASSERT_NE(nullptr, c);
  ASSERT_TRUE(kxAttachViewTerrain(c));
  Aim(c);
  kxCDrawSetup* setup = c->Registry()->m_pDrawSetup;
  // One switch byte per layer, all on; the setup is then marked changed before drawing.
  std::vector<uint8_t> on(setup->LayerCount(), 1);
  setup->SetSwitches(on.data());
  setup->MarkChanged(true);
  const kxIntRect_t screen{0, 0, 479, 271};
  ASSERT_TRUE(c->Preparation()->Draw(screen, 0, 0, {}));
  EXPECT_EQ(1, setup->TerrainActive());
  const kxCPassLog& log = c->Preparation()->Log();
  // Kind 2 marks a terrain pass. Exactly one is expected, with index 0, since the map has a single
  // terrain source.
  int32_t terrainPasses = 0;
  for (uint32_t i = 0; i < log.Count(); ++i)
    if (log[i].kind == 2) {
      ++terrainPasses;
      EXPECT_EQ(0, log[i].index);
    }
  ASSERT_EQ(1, terrainPasses);

  // The pass draws contour segments of the block into the sink.
  static int32_t segments, starts;
  segments = starts = 0;
  kxContourSetSegmentSink([](void*, const int32_t*, const int32_t*, int32_t) { ++segments; },
                          nullptr);
  // The same kind and index as the pass found in the log, so the source asked for is the one that
  // the drawing used.
  const kxPassRecord_t pass{2, 0};
  kxCDrawSource* source = c->Preparation()->GetSource(&pass);
  ASSERT_NE(nullptr, source);
  ASSERT_NE(nullptr, source->AsTerrain());
  EXPECT_TRUE(source->DrawTerrain([](void*) { ++starts; }, nullptr));
  // The sink is global and would go on counting segments drawn later.
  kxContourSetSegmentSink(nullptr, nullptr);
  // A lower limit, not an exact count, so the test does not depend on how the contours are split
  // into segments.
  EXPECT_GT(segments, 10);
}

}  // namespace
