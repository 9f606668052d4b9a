// Engine slot, handle interface objects, configuration reader list and the
// path manager's restore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/cfgreaders.h"
#include "kx/core/mapcontext.h"
#include "kx/pathmgr.h"
#include "kx/positiondegrees.h"
#include "kxtest/testdbengine.h"

namespace {

TEST(kxCDbEngine, OneInstancePerProcessUntilDeletedAndNoneWithoutAUsableBlock) {
  kxtest::TestEngineScope scope;
  uint8_t block[64];
  const kxEngineMemory_t none{nullptr, 64}, empty{block, 0}, heap{block, sizeof block};
  // These refusals need an empty slot: with an engine alive, Create would return it before looking
  // at the heap.
  EXPECT_EQ(nullptr, kxCDbEngine::Create(&none, 1, nullptr, nullptr));
  EXPECT_EQ(nullptr, kxCDbEngine::Create(&empty, 1, nullptr, nullptr));
  EXPECT_EQ(nullptr, kxCDbEngine::Create(nullptr, 1, nullptr, nullptr));
  // The counter runs for the whole process and the scope does not reset it, so the test compares
  // differences.
  const int32_t built = kxtest::TestDbEngine::s_nBuilt;
  kxCDbEngine* a = kxCDbEngine::Create(&heap, 1, nullptr, nullptr);
  ASSERT_NE(nullptr, a);
  // The second Create returns the first engine, and the counter shows that the builder ran only
  // once.
  EXPECT_EQ(a, kxCDbEngine::Create(&heap, 1, nullptr, nullptr));
  EXPECT_EQ(a, kxCDbEngine::Instance());
  EXPECT_EQ(built + 1, kxtest::TestDbEngine::s_nBuilt);
  delete a;
  EXPECT_EQ(nullptr, kxCDbEngine::Instance());
  // Deleting the first engine emptied the slot, so this one is built anew. It is not deleted here:
  // the scope's destructor does that through Instance.
  kxCDbEngine* b = kxCDbEngine::Create(&heap, 1, nullptr, nullptr);
  EXPECT_EQ(built + 2, kxtest::TestDbEngine::s_nBuilt);
  EXPECT_NE(nullptr, b);
}

TEST(kxCDbEngine, NoBuilderNoEngine) {
  kxCDbEngine::Builder old = kxCDbEngine::InstallBuilder(nullptr);
  uint8_t block[8];
  const kxEngineMemory_t heap{block, sizeof block};
  // The heap is usable, so only the absent builder can cause the null. This also relies on no
  // engine being alive.
  EXPECT_EQ(nullptr, kxCDbEngine::Create(&heap, 1, nullptr, nullptr));
  kxCDbEngine::InstallBuilder(old);
}

// The handle's destructor deletes the interface, so the test only borrows it.
TEST(kxCDbHandle, InterfaceObjectIsMadeOnceAndBelongsToItsHandle) {
  kxCDbHandle h;
  kxCDbInterface* i = kxCDbHandle::GetEngineInterface(&h);
  ASSERT_NE(nullptr, i);
  EXPECT_EQ(i, kxCDbHandle::GetEngineInterface(&h));
  EXPECT_EQ(&h, i->GetHandle());
  EXPECT_EQ(nullptr, kxCDbHandle::GetEngineInterface(nullptr));
}

class Reader : public kxCCfgReader {
 public:
  Reader(std::vector<std::string>* calls, std::string name, int32_t answer)
      : m_calls(calls), m_name(std::move(name)), m_answer(answer) {}
  int32_t Read(const char* text, int32_t maps) override {
    // Records name, text and map count in one string, such as a:cfg:2, so that one comparison
    // checks call order and arguments together.
    m_calls->push_back(m_name + ":" + text + ":" + std::to_string(maps));
    return m_answer;
  }

 private:
  std::vector<std::string>* m_calls;
  std::string m_name;
  int32_t m_answer;
};

TEST(kxCfgReaderList, ReadersRunInListOrderUntilOneAnswersZero) {
  kxCfgReaderList::Clear();
  std::vector<std::string> calls;
  Reader a(&calls, "a", 1), b(&calls, "b", 0), c(&calls, "c", 1);
  EXPECT_EQ(0, kxCfgReaderList::Append(nullptr));
  EXPECT_EQ(1, kxCfgReaderList::Append(&a));
  EXPECT_EQ(1, kxCfgReaderList::Append(&b));
  EXPECT_EQ(1, kxCfgReaderList::Append(&c));
  EXPECT_EQ(3, kxCfgReaderList::GetCount());
  EXPECT_TRUE(kxCfgReaderList::Contains(&b));
  EXPECT_EQ(0, kxCfgReaderList::RunAll("cfg", 2));
  // The 0 from b ends the run, so c leaves no entry.
  EXPECT_EQ((std::vector<std::string>{"a:cfg:2", "b:cfg:2"}), calls);
  // The list holds pointers to this test's local readers and must be emptied before they go out of
  // scope. With nothing left to call, RunAll answers 1.
  kxCfgReaderList::Clear();
  EXPECT_EQ(1, kxCfgReaderList::RunAll("cfg", 2));
  EXPECT_EQ(nullptr, kxCfgReaderList::GetAt(0));
}

// Makes an identifier that passes the validity check of Restore; the feature number lets the test
// tell elements apart.
kxSegID_t Valid(uint32_t feature) {
  kxSegID_t s;
  s.Reset();
  s.m_nFeature = feature;
  s.SetValid(true);
  return s;
}

TEST(kxCDbPathMgr, RestoreKeepsThePathOrDiscardsItWhole) {
  kxCDbHandle handle;
  kxCDbPathMgr mgr(kxCDbHandle::GetEngineInterface(&handle));
  EXPECT_EQ(-1, mgr.GetElementCount());
  kxEndPointBlock_t start, dest;
  start.m_nSet = dest.m_nSet = 1;
  // Marks the record, as the words value below marks the item, to show that Restore copies the
  // contents and not just the counts.
  start.m_Record[0] = 0xAB;
  kxCSegIDList ids;
  ids.Add(Valid(4));
  ids.Add(Valid(5));
  kxCPathItemList items(10);
  kxPathElement item{};
  item.words[13] = 77;
  items.Append(item);
  ASSERT_EQ(1, mgr.Restore(start, dest, &ids, &items));
  EXPECT_EQ(2, mgr.GetElementCount());
  EXPECT_EQ(5u, mgr.GetElement(1)->m_nFeature);
  // Index 2 equals the count and is the first one out of range.
  EXPECT_EQ(nullptr, mgr.GetElement(2));
  EXPECT_EQ(77, mgr.GetItemList()->At(0)->words[13]);
  EXPECT_EQ(0xAB, mgr.GetStartBlock()->m_Record[0]);

  // The invalid identifier comes third, after two good ones, so the test shows that elements
  // already taken over are dropped as well, together with the items.
  kxSegID_t bad = Valid(6);
  bad.SetValid(false);
  ids.Add(bad);
  EXPECT_EQ(0, mgr.Restore(start, dest, &ids, &items));
  EXPECT_EQ(-1, mgr.GetElementCount());
  EXPECT_EQ(0, mgr.GetItemList()->Count());

  kxCDbPathMgr unbound(nullptr);
  // The list still contains the invalid identifier, which would make Restore fail for a reason
  // other than the absent interface.
  ids.Clear();
  ids.Add(Valid(1));
  EXPECT_EQ(0, unbound.Restore(start, dest, &ids, &items));
  unbound.Rebind(kxCDbHandle::GetEngineInterface(&handle));
  EXPECT_EQ(1, unbound.Restore(start, dest, &ids, &items));
}

class ScaledUnits : public kxIMapContext {
 public:
  int32_t State() const override { return 1; }
  const kxUnitTransform_t& Transform() const override { return m_t; }
  int32_t MapKind(uint16_t) const override { return 1; }

 private:
  // Each axis its own scale and offset, so a swapped axis shows.
  kxUnitTransform_t m_t{1e-5, 2e-5, 10.0, -40.0};
};

TEST(kxPositionToDegrees, UsesEachAxisScaleAndOffset) {
  const kxIMapContext* old = kxGetMapContext();
  // Starts with 7s, so the zeros expected below prove that the function wrote both values.
  double d[2] = {7, 7};
  kxSetMapContext(nullptr);
  EXPECT_EQ(0, kxPositionToDegrees(kxPosition_t(100, 100), d));
  EXPECT_EQ(0.0, d[0]) << "no maps loaded";
  EXPECT_EQ(0.0, d[1]);
  ScaledUnits units;
  kxSetMapContext(&units);
  // Degrees are units times scale plus offset. For -250000 and 50000 that is -2.5 + 10 = 7.5 and 1
  // - 40 = -39.
  const struct {
    int32_t x, y;
    double lon, lat;
  } cases[] = {{0, 0, 10.0, -40.0}, {100000, 100000, 11.0, -38.0}, {-250000, 50000, 7.5, -39.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(0, kxPositionToDegrees(kxPosition_t(c.x, c.y), d));
    EXPECT_NEAR(c.lon, d[0], 1e-9) << c.x;
    EXPECT_NEAR(c.lat, d[1], 1e-9) << c.y;
  }
  // The context is process-wide and points to the local units, so the old one goes back before
  // units is destroyed.
  kxSetMapContext(old);
}

}  // namespace
