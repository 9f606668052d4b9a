// Road network and traffic files of the road layers, written by the test.
#include "kx/network/netfiles.h"

#include <gtest/gtest.h>

#include "kx/enginelock.h"
#include "kx/filehooks.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/layers/fastcache.h"
#include "kxtest/engineheap.h"
#include "kxtest/mapfiles.h"

namespace {

// Writes small road, traffic and cache files under a device root and checks which layers receive a
// file index. SetUp installs the file hooks before creating the files, then fills six layer
// entries that the tests pass to the binding code. Binding writes its result back into those
// entries, so the tests read the indexes from the layers, where -1 stands for no file. The last
// test leaves the layers alone and exercises the decode buffer on an engine heap.
class NetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    static kxFileHooks_t hooks{};  // kept by pointer
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxSetFileHooks(&hooks);
    // The gaps are deliberate: road1 has no cct file and road2 no htc file, so each has an
    // incomplete pair. One byte of content is enough, as binding here depends on the files being
    // there.
    for (const char* f : {"\\Maps\\road0.car", "\\Maps\\road0.cct", "\\Maps\\road1.car",
                          "\\Maps\\road2.car", "\\Maps\\road2.cct", "\\Maps\\Hist\\road0.htd",
                          "\\Maps\\Hist\\road0.htc", "\\Maps\\Hist\\road2.htd"})
      root.Write(f, std::string("x"));
    layers.resize(6);
    // Types 17 and 18 count as road layers and 13 does not, so five of the six entries use up a
    // presence byte.
    const std::pair<int32_t, const char*> l[6] = {
        {17, "\\Maps\\road0.rdl"}, {13, "\\Maps\\lines.rdl"},
        {18, "\\Maps\\road1.rdl"}, {17, nullptr},
        {17, "\\Maps\\road2.rdl"}, {17, "\\Maps\\ab"}};
    for (int i = 0; i < 6; ++i) {
      layers[i].recordType = l[i].first;
      layers[i].fileName = l[i].second;
    }
  }
  std::vector<int32_t> NetworkIndexes() const {
    std::vector<int32_t> v;
    for (const auto& l : layers) v.push_back(l.networkFileIndex);
    return v;
  }
  kxtest::DeviceRoot root;
  std::vector<kxRoadLayerEntry> layers;
};

}  // namespace

TEST_F(NetFiles, EachRoadLayerWithBothFilesGetsTheNextIndex) {
  kxCNetworkFiles files;
  files.Bind(&layers, true, nullptr);
  EXPECT_TRUE(files.Bound());
  EXPECT_EQ(NetworkIndexes(), (std::vector<int32_t>{0, -1, -1, -1, 1, -1}))
      << "road1 lacks its cct file; layer 3 has no name; ab has no pair";
  ASSERT_EQ(files.Entries().size(), 2u);
  char path[kxMaxPathById];
  ASSERT_TRUE(kxCEngineFile::GetPath(&files.Entries()[1].second, path));
  EXPECT_NE(std::string(path).find("road2.cct"), std::string::npos);
  // Binding with false also clears the indexes left by the earlier call.
  files.Bind(&layers, false, nullptr);
  EXPECT_FALSE(files.Bound());
  EXPECT_EQ(NetworkIndexes(), (std::vector<int32_t>(6, -1)));
}

TEST_F(NetFiles, PresenceListDecidesWithoutOpeningAndAdvancesPerRoadLayer) {
  // The bytes go to layers 0, 2, 3, 4 and 5 in turn. Layer 3 uses up its byte though it has no
  // name and stays at -1; layer 4 gets the 0, so layer 5 takes index 2.
  const uint8_t bytes[5] = {1, 1, 1, 0, 1};
  kxPresenceList presence{bytes, 5, 0};
  kxCNetworkFiles files;
  files.Bind(&layers, true, &presence);
  EXPECT_EQ(presence.next, 5u) << "one byte per road layer";
  // road1 and "ab" are present by the list (their files are not opened);
  // road2's byte is 0.
  EXPECT_EQ(NetworkIndexes(), (std::vector<int32_t>{0, -1, 1, -1, -1, 2}));
}

// The published fast caches' arc cache answers like a presence list: one
// byte per road layer of the map, the files not opened to test them.
TEST_F(NetFiles, TheArcCacheOfEachLayersMapDecidesWhenPublished) {
  static std::vector<uint8_t> region(1 << 16);  // the cache is loaded on the engine heap
  kxtest::UseEngineHeap(region);
  // The length is given because the fourth byte is zero; without it the string would end after
  // three bytes.
  root.Write("\\Maps\\arcs1.dta", std::string("\x01\x01\x01\x00\x01", 5));
  // The position in the list passed to Load is the map number: none serves map 0, second serves
  // map 1.
  kxFastCachePaths none, second;
  second.path[kxFastArcs] = "\\Maps\\arcs1.dta";
  for (auto& l : layers) l.map = 1;
  {
    // The inner scope ends the published set's life, so the last Bind below runs without one and
    // falls back to testing the file pairs.
    FastCaches fc;
    ASSERT_TRUE(fc.Load("\\Elsewhere\\", {none, second}));
    fc.Publish();
    kxCNetworkFiles files;
    files.Bind(&layers, true, nullptr);
    EXPECT_EQ(NetworkIndexes(), (std::vector<int32_t>{0, -1, 1, -1, -1, 2}))
        << "road1 and ab by the cache, road2's byte 0";
    EXPECT_EQ(-1, kxFastArcTake()) << "released after binding";
    // A map whose configuration names no arc cache: the pairs are tested.
    for (auto& l : layers) l.map = 0;
    files.Bind(&layers, true, nullptr);
    EXPECT_EQ(NetworkIndexes(), (std::vector<int32_t>{0, -1, -1, -1, 1, -1}));
  }
  kxCNetworkFiles files;
  for (auto& l : layers) l.map = 1;
  files.Bind(&layers, true, nullptr);
  EXPECT_EQ(NetworkIndexes(), (std::vector<int32_t>{0, -1, -1, -1, 1, -1})) << "no set published";
}

TEST_F(NetFiles, TrafficPairsInTheMapFolder) {
  kxTrafficMapEntry withHistory;
  withHistory.kind = 1;
  withHistory.folder = "\\Maps\\Hist";
  withHistory.history = true;
  // Only layer 0 has both its htd and htc files in the history folder, hence the single result.
  withHistory.layers = {0, 4, 5};
  kxTrafficMapEntry none;
  none.kind = 1;
  none.folder = "\\Maps";
  none.layers = {2};
  kxCTrafficFiles traffic;
  EXPECT_EQ(traffic.Build(&layers, {withHistory, none}, 2), 1);
  EXPECT_TRUE(traffic.Present());
  EXPECT_EQ(layers[0].trafficFileIndex, 0);
  EXPECT_EQ(layers[4].trafficFileIndex, -1) << "road2 lacks its htc file";
  EXPECT_EQ(layers[5].trafficFileIndex, -1) << "a base name under three characters";
  EXPECT_EQ(traffic.Build(&layers, {none}, 2), 0);
  EXPECT_FALSE(traffic.Present());
}

TEST_F(NetFiles, DecodeBufferGrowsToTheLargestRecord) {
  std::vector<uint8_t> region(1 << 16);
  kxtest::UseEngineHeap(region);
  kxDecodeBuffer buffer;
  kxSizeDecodeBuffer(&buffer, {12, 300, 40});
  EXPECT_EQ(buffer.size, 300u);
  ASSERT_NE(buffer.data, nullptr);
  // Kept to show that a smaller request leaves the block in place.
  uint8_t* first = buffer.data;
  kxSizeDecodeBuffer(&buffer, {100});
  EXPECT_EQ(buffer.data, first) << "large enough already";
  // 1048576 bytes cannot fit in the 65536-byte region. The earlier 300-byte block is not kept on
  // failure: pointer and size both go to zero.
  kxSizeDecodeBuffer(&buffer, {1 << 20});
  EXPECT_EQ(buffer.data, nullptr) << "no room";
  EXPECT_EQ(buffer.size, 0u);
  kxReleaseDecodeBuffer(&buffer);
  // The hooks are reset while the local region still exists.
  kxMemResetHooks();
}
