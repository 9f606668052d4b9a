// The generator factories over stand-in generator components: which class
// ids are listed, first match in table order, and every refused instance
// released.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "media/thumbfactory.h"

namespace {

struct Gen {
  const SysEntry* entries;
  SysCompMgr* manager;
  uint32_t id;
};
// Instances alive for each class id: Factory adds one and GenUninit takes one away. A positive
// count is an instance never released, a negative one an instance released twice.
std::map<uint32_t, int> alive;
uint32_t accepting = 0;  // the class id that says yes

int32_t GenUninit(void* o) {
  auto* g = static_cast<Gen*>(o);
  --alive[g->id];
  delete g;
  return 0;
}
// Says yes only for the accepting class and file type 2, so a search by another type fails even
// with that class registered.
int32_t GenType(void* o, int32_t type, int32_t* yes) {
  *yes = static_cast<Gen*>(o)->id == accepting && type == 2;
  return 0;
}
int32_t GenPath(void* o, const WCHAR*, int32_t* yes) {
  *yes = static_cast<Gen*>(o)->id == accepting;
  return 0;
}
int32_t GenNone(void*) { return 0; }
// Functions are found by position, so the order must hold: slot 1 releases the instance, slot 7
// asks about a file type and slot 8 about a path. The others are fillers.
const SysEntry kEntries[] = {
    reinterpret_cast<SysEntry>(&GenNone), reinterpret_cast<SysEntry>(&GenUninit),
    reinterpret_cast<SysEntry>(&GenNone), reinterpret_cast<SysEntry>(&GenNone),
    reinterpret_cast<SysEntry>(&GenNone), reinterpret_cast<SysEntry>(&GenNone),
    reinterpret_cast<SysEntry>(&GenNone), reinterpret_cast<SysEntry>(&GenType),
    reinterpret_cast<SysEntry>(&GenPath)};
// A factory is not told which class it is making, so each id gets its own function through the
// template argument.
template <uint32_t Id>
int32_t Factory(SysCompMgr* m, void** out) {
  *out = new Gen{kEntries, m, Id};
  ++alive[Id];
  return 0;
}

class ThumbFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These are globals that outlive a test, so leftovers from the previous one must go.
    alive.clear();
    accepting = 0;
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
  }
  void TearDown() override {
    SysCompMgrDestroy(manager_);
    // A factory declared in a test body is destroyed before this runs, so instances its destructor
    // should release are counted here too.
    for (const auto& [id, n] : alive) EXPECT_EQ(n, 0) << std::hex << id;
  }
  template <uint32_t Id>
  void Add(uint32_t mainType = kThumbGeneratorMainType) {
    ASSERT_EQ(SysCompMgrRegister(manager_, Id, mainType, 255, 3, &Factory<Id>), 0);
  }
  SysCompMgr* manager_ = nullptr;
};

TEST_F(ThumbFactoryTest, ListsTheFirstTenGeneratorsInTheRange) {
  CTETGFactory none;
  EXPECT_EQ(none.Init(manager_, nullptr), 3);
  // Searching after a failed Init is allowed and finds nothing.
  EXPECT_EQ(none.FindForPath(u"/a.jpg"), nullptr);
  Add<0x94140201>();
  Add<0x94140202>();
  Add<0x94140203>();
  Add<0x94140204>();
  Add<0x94140205>();
  Add<0x94140206>();
  Add<0x94140207>();
  Add<0x94140208>();
  Add<0x94140209>();
  Add<0x9414020A>();
  Add<0x9414020B>();           // the eleventh
  Add<0x941402FF>();           // 0x94140201 + 254: just outside
  Add<0x94140210>(0x6000000);  // another main type
  CTETGFactory f;
  ASSERT_EQ(f.Init(manager_, nullptr), 0);
  // The class list ends with a zero id, which is where the count stops.
  int n = 0;
  while (n < kMaxThumbGenerators + 1 && f.Classes()[n]) ++n;
  EXPECT_EQ(n, 10);
  EXPECT_EQ(f.Classes()[0], 0x94140201u);
  EXPECT_EQ(f.Classes()[9], 0x9414020Au);
}

TEST_F(ThumbFactoryTest, FirstAcceptingInstanceStaysTheRestAreReleased) {
  Add<0x94140201>();
  Add<0x94140270>();
  Add<0x94140271>();
  CTGFactory f;
  ASSERT_EQ(f.Init(manager_, nullptr), 0);
  // Nobody accepts: every instance made is released.
  EXPECT_EQ(f.FindForPath(u"/a.mp4"), nullptr);
  EXPECT_EQ(f.Current(), nullptr);
  // The loop covers each class that was tried, since Factory enters its id in the map.
  for (const auto& [id, count] : alive) EXPECT_EQ(count, 0) << std::hex << id;
  accepting = 0x94140270;
  void* g = f.FindForPath(u"/a.mp4");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(static_cast<Gen*>(g)->id, 0x94140270u);
  EXPECT_EQ(alive[0x94140201], 0);
  EXPECT_EQ(alive[0x94140270], 1);
  // Table order decides: 0x94140201 is tried, refuses and is released, and the search ends at
  // 0x94140270.
  EXPECT_EQ(alive[0x94140271], 0);
  // By file type; the previous instance is released first.
  void* byType = f.Find(nullptr, 2);
  ASSERT_NE(byType, nullptr);
  // One and not two, because the instance found by path was released before the new one was kept.
  EXPECT_EQ(alive[0x94140270], 1);
  EXPECT_EQ(f.Find(nullptr, 4), nullptr);
  // A search that finds nothing still releases the previous instance, so pointers from earlier
  // searches end with the next call.
  EXPECT_EQ(alive[0x94140270], 0);
  f.FindForPath(u"/b.mp4");
  f.ReleaseCurrent();
  EXPECT_EQ(alive[0x94140270], 0);
  f.FindForPath(u"/c.mp4");  // the destructor releases it
}

}  // namespace
