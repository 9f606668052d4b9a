// The media application's own class table, registered by the program's own
// registration steps (the program's source is compiled in here with its
// entry point renamed): each built-in class with its types and the
// priority the lookups by type go by. The component manager's tests use
// class lists of their own, so only this sees a change to the program's.
#define WinMain SonapixProgramEntry
#include "../../src/sonapix.cpp"
#undef WinMain

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(SonapixClassTable, EveryBuiltInClassHasItsTypesAndPriority) {
  SysCompMgr* m = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &m), kSysOk);
  ASSERT_EQ(RegisterClasses(m), 0);
  struct Class {
    uint32_t id, main, sub, priority;
  } const table[] = {{0x94140040, 0, 0, 0},
                     {0x94140075, 0, 0, 0},
                     {0x94140201, 0x7000000, 255, 3},
                     {0x94140270, 0x7000000, 254, 3},
                     {0x90840321, 0, 0, 0},
                     {0x90840320, 0, 0, 0},
                     {0x81001001, 0x1000000, 1, 3},
                     {0x81001102, 0x1000000, 2, 3},
                     {0x81001004, 0x1000000, 4, 3},
                     {0x81002102, 0x2000000, 2, 3},
                     {0x81001003, 0x1000000, 3, 3},
                     {0x91040100, 0, 0, 3},
                     {0x90840323, 0, 0, 0},
                     {0x90840322, 0, 0, 0},
                     {0x94140071, 0, 0, 0},
                     {0x94140172, 0, 0, 0},
                     {0x94140077, 0, 0, 0}};
  std::map<uint32_t, ComponentClassInfo> listed;
  void* cursor = nullptr;
  ASSERT_EQ(SysCompMgrEnumBegin(m, &cursor), 0);
  ComponentClassInfo info{};
  while (SysCompMgrEnumNext(m, cursor, &info) == 0) listed[info.classId] = info;
  SysCompMgrEnumEnd(m, cursor);
  for (const Class& c : table) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    const auto at = listed.find(c.id);
    ASSERT_NE(at, listed.end()) << "not registered";
    EXPECT_EQ(at->second.mainType, c.main);
    EXPECT_EQ(at->second.subType, c.sub);
    EXPECT_EQ(at->second.priority, c.priority);
  }
  SysCompMgrDestroy(m);
}

}  // namespace
