// Database handles of a loaded map set: their two object lists, Close,
// features, the per-handle part and the null paths when memory is short.
#include <gtest/gtest.h>

#include <memory>

#include "kx/core/allocseam.h"
#include "kx/core/feature.h"
#include "kx/maps/dbhandle.h"
#include "loading_fixture.h"

namespace {

using ld::LoadingTest;

// Kept apart from the objects it counts for, so the numbers can still be read after they are
// destroyed.
struct Counts {
  int closed = 0;
  int destroyed = 0;
};

class View : public kxCDbViewEngineNode {
 public:
  explicit View(Counts* c) : m_c(c) {}
  ~View() override {
    // A view engine takes itself out of the handle's list, so the handle does not walk into a
    // deleted node afterwards.
    kxUnlinkFromHandleList(this);
    ++m_c->destroyed;
  }
  void OnMapsClosed() override { ++m_c->closed; }
  Counts* m_c;
};

// The counters are static because the maker is a plain function pointer and has no way to pass a
// test's own counter to the part.
class Part : public kxCDbHandlePart {
 public:
  ~Part() override { ++s_counts.destroyed; }
  void Close() override { ++s_counts.closed; }
  static Counts s_counts;
};
Counts Part::s_counts;

kxCDbHandlePart* MakePart(kxCDbHandle*) { return new Part(); }

class DbHandle : public LoadingTest {
 protected:
  void SetUp() override {
    LoadingTest::SetUp();
    ThreeMaps();
    // A fatal failure here makes the test framework skip the test body, so the tests can rely on
    // loaded maps.
    ASSERT_EQ(Load(), 0);
  }
  void TearDown() override {
    // Disarms the allocation seam, so that a failure a test armed but did not use up cannot strike
    // during the unloading.
    kxCoreFailAllocation(0);
    LoadingTest::TearDown();
  }
};

TEST_F(DbHandle, CloseKeepsViewEnginesAndDropsInterfaceObjects) {
  kxCDbHandle* h = set->CreateHandle(0);
  ASSERT_NE(h, nullptr);
  // The end of a list is its own head and not null, so a walk has to compare against EndOfList.
  EXPECT_EQ(h->FirstObject(0), h->EndOfList(0)) << "empty lists end at their heads";
  // Must outlive both views, whose destructors write to it when the maps unload at the end of the
  // test.
  Counts views;
  auto* a = new View(&views);
  auto* b = new View(&views);
  h->InsertObject(0, a);
  h->InsertObject(0, b);
  EXPECT_EQ(h->FirstObject(0), a) << "later ones go after the first";
  EXPECT_EQ(a->m_pNext, b);
  kxCDbInterface* itf = kxCDbHandle::GetEngineInterface(h);
  ASSERT_NE(itf, nullptr);
  EXPECT_EQ(kxCDbHandle::GetEngineInterface(h), itf) << "one per handle";
  EXPECT_EQ(itf->IsPrimaryHandle(), 1);
  EXPECT_EQ(itf->GetMapSet(), set);

  // List 0 holds view engines, which are told and stay linked. List 1 holds the interface object,
  // which is destroyed, so itf must not be used after this call.
  h->Close();
  EXPECT_EQ(views.closed, 2);
  EXPECT_EQ(views.destroyed, 0) << "their map view contexts own them";
  EXPECT_EQ(h->FirstObject(1), h->EndOfList(1)) << "the interface object is gone (ASan checks)";
  EXPECT_EQ(h->FirstObject(0), a);

  // Reloaded: a fresh interface object.
  ASSERT_NE(kxCDbHandle::GetEngineInterface(h), nullptr);
  set->Unload(true);  // destroys the handle with both lists
  EXPECT_EQ(views.destroyed, 2);
}

TEST_F(DbHandle, NoInterfaceObjectWhileTheMapsAreNotLoaded) {
  kxCDbHandle* h = set->CreateHandle(0);
  ASSERT_NE(h, nullptr);
  // With false the handles are closed and kept for a reload; with true, as at the end of this
  // test, they are destroyed.
  set->Unload(false);  // closes the handle, keeps it
  EXPECT_EQ(set->HandleCount(), 1);
  EXPECT_EQ(kxCDbHandle::GetEngineInterface(h), nullptr);
  EXPECT_EQ(h->FirstObject(1), h->EndOfList(1)) << "nothing linked";
  EXPECT_EQ(kxCDbHandle::GetEngineInterface(nullptr), nullptr);
  set->Unload(true);
}

TEST_F(DbHandle, FeaturesReadTheHandlesContextAndTheCatalogue) {
  kxCDbHandle* h = set->CreateHandle(0);
  ASSERT_NE(h, nullptr);
  // The caller owns the feature. It goes at the end of the body, before TearDown unloads the
  // catalogue it refers to.
  std::unique_ptr<kxCFeature> f(h->CreateFeature());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Catalog(), set->Catalog());
  EXPECT_EQ(f->Layers(), h->Registry()->m_pLayerTable);
  // A handle made outside the map set has no context to read from.
  kxCDbHandle bare;
  EXPECT_EQ(bare.CreateFeature(), nullptr) << "no context";
}

TEST_F(DbHandle, ShortMemoryLeavesPartsNull) {
  kxCDbHandle* h = set->CreateHandle(0);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->GetPoolHelper(), nullptr);
  // The argument tells which of the following allocations fails: 1 hits the very next, 2 lets one
  // succeed first.
  kxCoreFailAllocation(1);
  EXPECT_EQ(h->CreateFeature(), nullptr);
  kxCoreFailAllocation(1);
  // The failed attempt must not be remembered or linked, since the call further down has to make
  // the object after all.
  EXPECT_EQ(kxCDbHandle::GetEngineInterface(h), nullptr);
  EXPECT_EQ(h->FirstObject(1), h->EndOfList(1));
  // The interface object made, its service set not: it answers null.
  kxCoreFailAllocation(2);
  kxCDbInterface* itf = kxCDbHandle::GetEngineInterface(h);
  ASSERT_NE(itf, nullptr);
  EXPECT_EQ(itf->GetServices(), nullptr);
  EXPECT_EQ(itf->GetSegmentService(), nullptr);
  kxCoreFailAllocation(1);
  kxCDbHandle* second = set->CreateHandle(1);
  // Running short here costs the pool helper and not the handle, so callers have to expect a null
  // helper on a valid handle.
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetPoolHelper(), nullptr);
  EXPECT_TRUE(set->DestroyHandle(second));
}

TEST_F(DbHandle, ThePartMakerGivesEveryHandleItsOwnPart) {
  // The static counters keep their values from one test to the next, so they start again from
  // zero.
  Part::s_counts = {};
  kxHandlePartMaker old = kxCDbHandle::InstallPartMaker(&MakePart);
  kxCDbHandle* h = set->CreateHandle(0);
  kxCDbHandle* other = set->CreateHandle(1);
  ASSERT_TRUE(h && other);
  ASSERT_NE(h->Part(), nullptr);
  EXPECT_NE(h->Part(), other->Part());
  EXPECT_EQ(kxCDbHandle::GetEngineInterface(h)->GetPlaceLayerRegistry(), h->Part());
  set->Unload(false);
  // Two handles with a part each give two closings, and the same two are destroyed only when the
  // handles go.
  EXPECT_EQ(Part::s_counts.closed, 2);
  EXPECT_EQ(Part::s_counts.destroyed, 0);
  set->Unload(true);
  EXPECT_EQ(Part::s_counts.destroyed, 2);
  // The maker is shared by all handles of the program, so the previous one is put back for the
  // tests that follow.
  kxCDbHandle::InstallPartMaker(old);
}

kxCDbService* MakeService(kxCDbServices*) { return new kxCDbService(); }

TEST_F(DbHandle, ServicesComeFromTheInstalledMakers) {
  kxCDbInterface* itf = kxCDbHandle::GetEngineInterface(set->CreateHandle(0));
  ASSERT_NE(itf, nullptr);
  // A missing maker must not be remembered as a final answer: the same interface object finds the
  // service once a maker is installed.
  EXPECT_EQ(itf->GetSegmentService(), nullptr) << "no maker installed";
  auto oldSeg = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, &MakeService);
  auto oldName = kxCDbServices::InstallMaker(kxCDbServices::kNameService, &MakeService);
  kxCDbService* seg = itf->GetSegmentService();
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(itf->GetSegmentService(), seg) << "made once";
  EXPECT_NE(itf->GetNameService(), nullptr);
  // Both kinds use the same maker function, so different pointers show that each kind keeps its
  // own object.
  EXPECT_NE(itf->GetNameService(), seg);
  kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSeg);
  kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldName);
}

// Null and the empty string are equal in both combinations, while case and length still count:
// "Ab" differs from "ab" and "abc" from "ab".
TEST(NamesEqual, NullCountsAsEmpty) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {{nullptr, "", true}, {nullptr, nullptr, true}, {"", "", true},
               {"Ab", "Ab", true},  {"Ab", "ab", false},      {nullptr, "a", false},
               {"abc", "ab", false}};
  for (const Case& c : cases)
    EXPECT_EQ(kxNamesEqual(c.a, c.b), c.equal)
        << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
}

}  // namespace
