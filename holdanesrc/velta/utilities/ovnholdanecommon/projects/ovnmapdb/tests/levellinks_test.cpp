// Level links: the link file read from its bytes (whole, truncated and
// hostile), and the level-link queries over a map loaded through the map
// set with a link table installed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/maps/dbengine.h"
#include "kx/network/roadservices.h"
#include "kx/platformsvc.h"
#include "kxdb/levellinks.h"
#include "kxdb/roadnetwork.h"
#include "kxtest/loadedroadmap.h"
#include "kxtest/mapfiles.h"
#include "ovnsegidlist.h"
#include "ovntest/linkwriter.h"

namespace {

using ovntest::LevelLinkEntry;
using ovntest::WriteLevelLinks;

// A valid segment of feature f from shape index a to b (level bits in the
// flag word).
kxSegID_t Seg(uint32_t f, uint16_t a, uint16_t b, uint16_t level = 0) {
  kxSegID_t s;
  s.Reset();
  s.m_nFeature = f;
  s.m_nPart = 0;
  s.m_nClassWord = 1;
  s.m_nStartWord = a;
  s.m_nEndWord = b;
  // Points follow from the shape indexes: index 4 lies at x 8. Pieces that share an index
  // therefore share a point, as Seg(10, 0, 2) ends at x 4 where Seg(11, 2, 9) starts.
  s.m_StartPoint = kxPosition_t(2 * a, 0);
  s.m_EndPoint = kxPosition_t(2 * b, 0);
  s.m_nFlags = KX_SEG_FLAG_VALID | level;
  return s;
}

// Keeps the order of the segments, since the tests compare the sequence and not just the set.
std::vector<uint32_t> Features(const std::vector<kxSegID_t>& segs) {
  std::vector<uint32_t> out;
  for (const kxSegID_t& s : segs) out.push_back(s.m_nFeature);
  return out;
}

TEST(LevelLinkFile, ReadsWhatTheWriterWrote) {
  const auto bytes =
      WriteLevelLinks({{Seg(1, 0, 4), 1, {Seg(10, 0, 2), Seg(11, 2, 9)}}, {Seg(2, 3, 5), 2, {}}},
                      {{Seg(1, 0, 4), 0, {Seg(20, 0, 1), Seg(21, 1, 2)}}});
  auto table = kxCLevelLinkTable::Parse(bytes.data(), bytes.size());
  ASSERT_NE(table, nullptr);
  // The link entry without any target segments is counted as well, which gives two links beside
  // the one chain.
  EXPECT_EQ(table->LinkCount(), 2u);
  EXPECT_EQ(table->ChainCount(), 1u);
  std::vector<kxSegID_t> out;
  ASSERT_TRUE(table->Links(Seg(1, 0, 4), 1, &out));
  EXPECT_EQ(Features(out), (std::vector<uint32_t>{10, 11}));
  // A link is found only when feature, piece and level all agree. This and the next two queries
  // each change one of them.
  EXPECT_FALSE(table->Links(Seg(1, 0, 4), 2, &out));  // another level
  EXPECT_FALSE(table->Links(Seg(1, 0, 5), 1, &out));  // another piece of the feature
  EXPECT_FALSE(table->Links(Seg(3, 0, 4), 1, &out));
  // Asked the other way round: each segment turned.
  ASSERT_TRUE(table->Links(Seg(1, 4, 0), 1, &out));
  // The links keep their order and only their direction changes: the first is still feature 10,
  // stored as 0 to 2 and now returned as 2 to 0.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].StartIndex(), 2);
  EXPECT_EQ(out[0].EndIndex(), 0);
  // A chain asked the other way round also runs in reverse order.
  ASSERT_TRUE(table->Chain(Seg(1, 0, 4), &out));
  EXPECT_EQ(Features(out), (std::vector<uint32_t>{20, 21}));
  ASSERT_TRUE(table->Chain(Seg(1, 4, 0), &out));
  EXPECT_EQ(Features(out), (std::vector<uint32_t>{21, 20}));
  // Feature 21 comes first and is itself turned: stored as 1 to 2, it now starts at 2.
  EXPECT_EQ(out[0].StartIndex(), 2);
}

TEST(LevelLinkFile, DamagedFilesAreRefused) {
  const auto good =
      WriteLevelLinks({{Seg(1, 0, 4), 1, {Seg(10, 0, 2)}}}, {{Seg(1, 0, 4), 0, {Seg(20, 0, 1)}}});
  // The undamaged bytes must parse first, otherwise the refusals below would prove nothing.
  ASSERT_NE(kxCLevelLinkTable::Parse(good.data(), good.size()), nullptr);
  // Every truncation, and one byte too many.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(kxCLevelLinkTable::Parse(good.data(), n), nullptr) << n;
  // The size has to match the content exactly, so a trailing byte is refused even though all
  // entries before it are complete.
  auto longer = good;
  longer.push_back(0);
  EXPECT_EQ(kxCLevelLinkTable::Parse(longer.data(), longer.size()), nullptr);
  struct Case {
    const char* legend;
    // Where the bytes are overwritten. The magic is at 0, the version at 4, the link count at 8
    // and the chain count at 12. The last case goes 34 bytes past these first 16, to offset 50,
    // and claims 65535 segments where the entry has one.
    size_t offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"magic", 0, {'K', 'X', 'L', 'X'}},
      {"version", 4, {2, 0}},
      {"link count past the end", 8, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"chain count past the end", 12, {2, 0, 0, 0}},
      {"segment count past the end", 16 + 34, {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    // Each case starts from an intact copy, so exactly one field is wrong and the legend names the
    // cause of the refusal.
    auto bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<ptrdiff_t>(c.offset));
    EXPECT_EQ(kxCLevelLinkTable::Parse(bad.data(), bad.size()), nullptr) << c.legend;
  }
  EXPECT_EQ(kxCLevelLinkTable::Parse(nullptr, 0), nullptr);
  EXPECT_EQ(kxCLevelLinkTable::Load(nullptr), nullptr);
}

// The link file of a map image, found by the map-database start among the
// loaded images.
TEST(LevelLinkFile, LoadedFromTheFirstImageThatHasOne) {
  // Memory of 4 MiB for the kx heap. It is declared outside the inner block, so it outlives
  // everything created there and is still present when the hooks are reset.
  std::vector<uint8_t> region(4u << 20);
  kxHeapConfig_t heap{};
  heap.regionStart = region.data();
  heap.regionEnd = region.data() + region.size();
  kxMemConfigure(&heap, 0xFFFFFFFFu);
  {
    kxtest::DeviceRoot root;
    const auto bytes = WriteLevelLinks({{Seg(1, 0, 4), 1, {Seg(10, 0, 2)}}}, {});
    root.Write("\\Maps\\Plain.imi", kxtest::BuildMapImage({{"other.dat", {1, 2, 3}}}));
    root.Write("\\Maps\\Links.imi", kxtest::BuildMapImage({{"levels.lnk", bytes}}));
    struct Images : kxCDbMapSet {
      struct Image : kxCDbMapImage {
        explicit Image(const char* p) : path(p) {}
        const char* GetPath() const override { return path; }
        const char* path;
      };
      Image images[2] = {Image("\\Maps\\Plain.imi"), Image("\\Maps\\Links.imi")};
      // Cursor of the walk over the images; GetFirstImage rewinds it, so the set can be walked
      // more than once.
      size_t next = 0;
      kxCDbMapImage* GetFirstImage() override {
        next = 0;
        return GetNextImage();
      }
      kxCDbMapImage* GetNextImage() override { return next < 2 ? &images[next++] : nullptr; }
      kxCDbMapImage* GetImageAt(uint32_t index) override {
        return index < 2 ? &images[index] : nullptr;
      }
    } images;
    // The images have to be mounted before their files can be read by path.
    for (const auto& image : images.images) ASSERT_GE(ImageMount::Mount(image.path), 0);
    EXPECT_EQ(kxCLevelLinkTable::Load("\\Maps\\Plain.imi"), nullptr);
    // The first image holds only other.dat, so the search has to go on to the second one to
    // succeed.
    ASSERT_TRUE(kxInstallLevelLinksOfImages(&images));
    ASSERT_NE(kxLevelLinks(), nullptr);
    std::vector<kxSegID_t> out;
    EXPECT_TRUE(kxLevelLinks()->Links(Seg(1, 0, 4), 1, &out));
    // A null image set returns false and also takes away the table installed before, so no links
    // from an earlier map set remain.
    EXPECT_FALSE(kxInstallLevelLinksOfImages(nullptr));
    EXPECT_EQ(kxLevelLinks(), nullptr);
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxCPlatformServices::Release();
  }
  // Comes after the block, when the device root and the image objects that lived in it are gone.
  kxMemResetHooks();
}

class LevelLinkQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    // InstallMaker returns the maker it replaces. Both are cleared so that kxInstallRoadServices
    // below supplies the services, and TearDown puts the old ones back for other tests.
    oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    oldNames = kxCDbServices::InstallMaker(kxCDbServices::kNameService, nullptr);
    map = std::make_unique<kxtest::LoadedRoadMap>();
    grid.columns = 4;
    ASSERT_EQ(map->Load(grid), 0);
    kxInstallRoadServices();
    handle = map->Set()->CreateHandle(0);
    ASSERT_NE(handle, nullptr);
    db = std::make_unique<kxCDbSession>(handle);
    double lon = 0, lat = 0;
    const kxtest::NetPoint p = grid.Node(1, 2);
    // The point lies on row 2, 50 units east of a node and so midway along a road of 100 units.
    // That keeps the nearest segment clear of the crossing columns.
    map->ToDegrees({p.x + 50, p.y}, &lon, &lat);
    kxPosition_t nearest;
    double metres = 0;
    ASSERT_EQ(kxDbFindNearestSegment(db.get(), lon, lat, 100, &road, &nearest, &metres), KX_DB_OK);
    ASSERT_TRUE(kxCreateSegIDList(&list));
  }
  void TearDown() override {
    // The table is uninstalled while it still exists, since the installed pointer doesn't own it.
    kxInstallLevelLinks(nullptr);
    kxSegIDListDelete(&list);
    // The session goes before the map, because it was built on a handle that the map's set
    // created.
    db.reset();
    map.reset();
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldNames);
  }
  // Goes through the writer and the parser, so the queries run on a table read from file bytes.
  // The member owns the table; kxInstallLevelLinks receives only a bare pointer.
  void Install(const std::vector<LevelLinkEntry>& links,
               const std::vector<LevelLinkEntry>& chains) {
    const auto bytes = WriteLevelLinks(links, chains);
    table = kxCLevelLinkTable::Parse(bytes.data(), bytes.size());
    ASSERT_NE(table, nullptr);
    kxInstallLevelLinks(table.get());
  }
  // Reads the list through its public functions and returns the feature numbers in list order.
  std::vector<uint32_t> Listed() {
    std::vector<uint32_t> out;
    for (uint16_t i = 0; i < kxSegIDListGetCount(&list); ++i)
      out.push_back(kxSegIDListGetAt(&list, i)->m_nFeature);
    return out;
  }

  kxCDbServices::Maker oldSegments = nullptr, oldNames = nullptr;
  kxtest::NetworkGrid grid;
  std::unique_ptr<kxtest::LoadedRoadMap> map;
  kxCDbHandle* handle = nullptr;
  std::unique_ptr<kxCDbSession> db;
  kxSegID_t road;
  kxISegIDList* list = nullptr;
  std::unique_ptr<kxCLevelLinkTable> table;
};

TEST_F(LevelLinkQueries, WithoutLinkDataTheQueriesAnswerNone) {
  // These queries return 1 when they found something and 0 when not, unlike the database calls
  // that return KX_DB_OK.
  EXPECT_EQ(kxDbGetSegmentChain(db.get(), &road, &list), 0);
  EXPECT_EQ(kxDbGetLinkedRoadSegments(db.get(), &road, 0, &list), 0);
  // The level conversion keeps the road network's rule: itself at its level.
  ASSERT_EQ(kxDbGetSegmentsAtLevel(db.get(), &road, road.NetworkLevel(), &list), 1);
  ASSERT_EQ(kxSegIDListGetCount(&list), 1);
  EXPECT_TRUE(kxSegIDListGetAt(&list, 0)->IsSameSegment(road));
}

TEST_F(LevelLinkQueries, LevelConversionAndChainsFollowTheLinks) {
  kxSegID_t reversed = road;
  reversed.Reverse();
  // One link at level 1 and one chain at level 0, both keyed by the segment found in SetUp. The
  // target features needn't exist in the map, as only their ids are listed.
  Install({{road, 1, {Seg(70, 0, 3, 1)}}}, {{road, 0, {Seg(80, 0, 1), Seg(81, 1, 2)}}});
  ASSERT_EQ(kxDbGetSegmentsAtLevel(db.get(), &road, 1, &list), 1);
  EXPECT_EQ(Listed(), (std::vector<uint32_t>{70}));
  // A level the links do not name: the road network's rule (none there).
  kxSegIDListClear(&list);
  EXPECT_EQ(kxDbGetSegmentsAtLevel(db.get(), &road, 2, &list), 0);

  // The chain of its level-0 counterpart (itself), the list emptied first.
  const kxSegID_t stale = Seg(99, 0, 1);
  // An unrelated entry that must vanish: the expected result is 80 and 81 without 99.
  kxSegIDListAdd(&list, &stale);
  ASSERT_EQ(kxDbGetSegmentChain(db.get(), &road, &list), 1);
  EXPECT_EQ(Listed(), (std::vector<uint32_t>{80, 81}));
  // The turned segment finds the same chain, now running from its far end.
  ASSERT_EQ(kxDbGetSegmentChain(db.get(), &reversed, &list), 1);
  EXPECT_EQ(Listed(), (std::vector<uint32_t>{81, 80}));
  // A road segment is not linked to roads.
  EXPECT_EQ(kxDbGetLinkedRoadSegments(db.get(), &road, 1, &list), 0);
  // The same segment with only its valid flag cleared. Its chain is still installed, so the 0 is
  // due to the flag.
  kxSegID_t invalid = road;
  invalid.SetValid(false);
  EXPECT_EQ(kxDbGetSegmentChain(db.get(), &invalid, &list), 0);
}

TEST_F(LevelLinkQueries, NonRoadSegmentsGiveTheirLinkedRoads) {
  // Links and a chain are both installed for level 0. The last check can thus show that the chain
  // is withheld because of the map's kind and not for want of data.
  Install({{road, 0, {Seg(60, 0, 2), Seg(61, 2, 4)}}}, {{road, 0, {Seg(80, 0, 1)}}});
  map->Context().kind = 3;  // the segment's map is no road map now
  kxSegIDListClear(&list);
  ASSERT_EQ(kxDbGetLinkedRoadSegments(db.get(), &road, 0, &list), 1);
  EXPECT_EQ(Listed(), (std::vector<uint32_t>{60, 61}));
  EXPECT_EQ(kxDbGetLinkedRoadSegments(db.get(), &road, 1, &list), 0);  // no links at level 1
  // Chains and level conversion are for road segments only.
  EXPECT_EQ(kxDbGetSegmentChain(db.get(), &road, &list), 0);
}

}  // namespace
