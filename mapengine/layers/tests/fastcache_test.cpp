// Fast caches: which files serve which map, whole records only, and the
// layer cursor taking its header from the loaded cache.
#include "kx/layers/fastcache.h"

#include <deque>

#include "ce/bytes.h"
#include "kx/layers/layertable.h"
#include "layer_fixture.h"

namespace {

using lt::Bytes;

class FastCache : public lt::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // The base tear-down destroys this pool, so it is set up anew for each test.
    ASSERT_TRUE(kxLayerLockPoolInit(5));
  }
  void TearDown() override {
    // Null in tests that build no table.
    kxCLayerTable::Destroy(map);
    LayerTest::TearDown();
  }
  // Cache records of layers with these ids; index values 100 + id.
  static Bytes Records(std::initializer_list<int16_t> ids) {
    Bytes out;
    for (int16_t id : ids) {
      lt::HeaderFields f;
      f.layerId = id;
      Bytes h = lt::LayerHeader(f, false);
      out.insert(out.end(), h.begin(), h.end());
      // An 88-byte header and this 4-byte value make a cache record of 92 bytes.
      ce::append_le32(out, static_cast<uint32_t>(100 + id));
    }
    return out;
  }
  // A table over layer files whose headers say ids 31, 32, ...
  void Table(int layers) {
    // Two entries per layer: the layer's own file goes into the even one and the odd one stays
    // empty. The table is given a pointer into this vector, so an earlier table must be destroyed
    // before the vector is filled again.
    files.assign(2 * layers, kxCEngineFile{});
    for (int i = 0; i < layers; ++i) {
      lt::HeaderFields f;
      // These ids differ from those in the cache, so an id shows whether a header came from the
      // cache or from the layer's file.
      f.layerId = static_cast<int16_t>(31 + i);
      std::string path = Write("layer" + std::to_string(i) + ".dat", lt::LayerHeader(f, false));
      ASSERT_TRUE(kxCEngineFile::Register(path.c_str(), &files[2 * i]));
    }
    map = kxCLayerTable::Create(static_cast<uint16_t>(layers), files.data());
    ASSERT_NE(map, nullptr);
  }
  std::vector<int16_t> Ids() {
    std::vector<int16_t> out;
    for (uint16_t i = 0; i < map->GetCount(); ++i) out.push_back(map->GetLayer(i)->info->layerId);
    return out;
  }

  std::vector<kxCEngineFile> files;
  kxCLayerTable* map = nullptr;
};

TEST_F(FastCache, LayerRecordsComeFromTheCacheAndACutFileIsRefused) {
  const struct {
    size_t extra;
    std::vector<int16_t> ids;
  } cases[] = {{0, {21, 22}}, {1, {31, 32}}};  // 184 bytes: two records; 185: none
  for (const auto& c : cases) {
    Bytes cache = Records({21, 22});
    cache.resize(cache.size() + c.extra);
    Write("maps\\fast_lay.dta", cache);
    FastCaches fc;
    ASSERT_TRUE(fc.Load("\\maps\\", {}));
    EXPECT_TRUE(fc.IsShared());
    // Selecting sets a cursor shared by all callers, and AddLayer takes its record from it, so the
    // lock spans both.
    fc.Lock();
    fc.Select(0, kxFastLayers);
    Table(2);
    ASSERT_TRUE(map->AddLayer(nullptr));
    // If this went back to the start, the second layer would get id 21 again instead of 22.
    fc.Select(0, kxFastLayers);  // the same file: the cursor stays
    ASSERT_TRUE(map->AddLayer(nullptr));
    fc.Unlock();
    EXPECT_EQ(Ids(), c.ids) << cache.size();
    if (c.extra == 0) {
      // The index value travels with the cached header: 100 + 22.
      EXPECT_EQ(map->GetLayer(1)->info->indexValue, 122);
    }
    kxCLayerTable::Destroy(map);
    // Keeps TearDown from destroying the same table twice.
    map = nullptr;
  }
}

TEST_F(FastCache, SharedFilesServeEveryMapAndPerMapPathsOnlyWithoutThem) {
  Write("one\\fast_db.dta", Bytes(164, 0));
  Write("two\\own_lay.dta", Records({41}));
  std::vector<kxFastCachePaths> perMap(2);
  // Map 0 is left without a path, so that it can be told apart from map 1 below.
  perMap[1].path[kxFastLayers] = "\\two\\own_lay.dta";
  FastCaches fc;
  ASSERT_TRUE(fc.Load("\\one\\", perMap));
  EXPECT_TRUE(fc.IsShared()) << "the database cache alone makes the shared entry";
  EXPECT_TRUE(fc.Entry(1)->path[kxFastLayers].empty()) << "per-map keys are not used";
  fc.Select(1, kxFastLayers);
  EXPECT_EQ(kxFastCacheTake(92), nullptr);
  fc.Select(1, kxFastDatabases);
  // A request for the wrong size uses nothing up: the 164-byte record is still there for the next
  // call.
  EXPECT_EQ(kxFastCacheTake(92), nullptr) << "another record size";
  EXPECT_NE(kxFastCacheTake(164), nullptr);
  EXPECT_EQ(kxFastCacheTake(164), nullptr) << "one record only";

  // Loading again replaces the earlier caches. This folder has no shared files, so the per-map
  // paths now count.
  ASSERT_TRUE(fc.Load("\\none\\", perMap));
  EXPECT_FALSE(fc.IsShared());
  fc.Select(0, kxFastLayers);
  EXPECT_EQ(kxFastCacheTake(92), nullptr) << "map 0 names no cache";
  fc.Select(1, kxFastLayers);
  const uint8_t* r = kxFastCacheTake(92);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ce::get_le16(r + 8), 41);
  fc.Select(1, kxFastLayers);
  fc.Select(0xFFFF, kxFastLayers);
  EXPECT_EQ(kxFastCacheTake(92), nullptr) << "released";
}

TEST_F(FastCache, DatabaseAndArcRecords) {
  // Three records of 164 bytes, starting at 0, 164 and 328.
  Bytes db(3 * 164, 0);
  ce::put_le32(&db[0], 7);  // a table's record count
  ce::put_le32(&db[4], 8);
  ce::put_le32(&db[164], 2);  // a short list of two entries
  db[164 + 12] = 255;
  // Entries start at byte 13 and take 6 bytes, a 32-bit value and two single bytes, so the second
  // value lies at 19.
  ce::put_le32(&db[164 + 13], 0x01020304);
  db[164 + 17] = 5;
  db[164 + 18] = 6;
  ce::put_le32(&db[164 + 19], 9);
  ce::put_le32(&db[328], 300);  // a count beyond 255
  Write("db\\fast_db.dta", db);
  Write("db\\fast_cache.dta", Bytes{1, 0});
  FastCaches fc;
  ASSERT_TRUE(fc.Load("\\db\\", {}));
  uint32_t v = 0;
  EXPECT_FALSE(kxFastDbTakeWord(0, &v)) << "nothing selected";
  EXPECT_EQ(kxFastArcTake(), -1) << "no arc cache: the files are tested";
  fc.Select(0, kxFastDatabases);
  // Word 1 is at byte 4 of the record. Taking one word uses up the whole record, so the list is
  // read from the second.
  ASSERT_TRUE(kxFastDbTakeWord(1, &v));
  EXPECT_EQ(v, 8u);
  uint32_t n = 0;
  bool listed = false;
  kxFastDbEntry e[4] = {};
  ASSERT_TRUE(kxFastDbTakeList(&n, e, 4, &listed));
  EXPECT_EQ(n, 2u);
  EXPECT_TRUE(listed);
  EXPECT_EQ(e[0].value, 0x01020304u);
  EXPECT_EQ(e[0].b, 6);
  EXPECT_EQ(e[1].value, 9u);
  // The refused record, with its count of 300, is used up too, which is why nothing is left for
  // the next call.
  EXPECT_FALSE(kxFastDbTakeList(&n, e, 4, &listed)) << "a count beyond 255";
  EXPECT_FALSE(kxFastDbTakeWord(0, &v)) << "used up";
  fc.Select(0, kxFastArcs);
  // One byte is taken per call: 1 for present, 0 for absent, then -1 when both are used.
  EXPECT_EQ(kxFastArcTake(), 1);
  EXPECT_EQ(kxFastArcTake(), 0) << "the pair is absent";
  EXPECT_EQ(kxFastArcTake(), -1);
  fc.Unload();
}

}  // namespace
