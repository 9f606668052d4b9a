// Sub-facets of the extended attribute facet and the attribute hook.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx/core/extendedfacet.h"

namespace {

struct Hook : kxIAttributeHook {
  bool ok = true;
  size_t segmentBytes = 0;
  int32_t ConvertSegments(kxCSegmentSubFacet* f) override {
    segmentBytes = f->m_Output.size();
    if (ok && !f->m_Output.empty()) f->m_Output[0] = 0x5A;
    return ok;
  }
  int32_t ConvertValue(kxCCommonSubFacet* f) override {
    f->m_fKilometres = f->m_nRaw / 1000.0;
    return ok;
  }
  int32_t ParseTextFlags(kxCFacet*) override { return ok; }
  int32_t ParseLineValues(kxCLineValueSubFacet* f) override {
    f->m_Values.assign(f->m_pCode, f->m_pCode + f->m_nCodeLength);
    return ok;
  }
  int32_t ConvertLinePoints(kxCLinePointSubFacet* f) override {
    f->m_nCount = f->m_nSourceCount;
    f->m_Points.assign(static_cast<size_t>(f->m_nCount) * 12, 1);
    return ok;
  }
};

struct HookScope {
  explicit HookScope(kxIAttributeHook* h) { kxSetAttributeHook(h); }
  ~HookScope() { kxSetAttributeHook(nullptr); }
};

TEST(ExtendedFacet, SegmentsCopyCountMinusOneAndAskTheHookForEveryEntry) {
  Hook hook;
  HookScope scope(&hook);
  const uint8_t entries[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  kxExtendedRecord_t r;
  r.recordType = 18;
  r.segmentCount = 1;
  r.segments = entries;
  r.raw = 2500;
  kxCSegmentSubFacet s;
  ASSERT_TRUE(s.LoadFrom(r));
  EXPECT_TRUE(s.m_Entries.empty());
  EXPECT_EQ(64u, hook.segmentBytes);
  EXPECT_EQ(0x5A, s.m_Output[0]);
  EXPECT_DOUBLE_EQ(2.5, s.m_Common.m_fKilometres);
  r.segmentCount = 3;
  ASSERT_TRUE(s.LoadFrom(r));
  EXPECT_EQ(16u, s.m_Entries.size());
  EXPECT_EQ(192u, hook.segmentBytes);
  // A failing hook frees its output and fails the load.
  hook.ok = false;
  EXPECT_FALSE(s.LoadFrom(r));
  EXPECT_TRUE(s.m_Output.empty());
  EXPECT_FALSE(s.IsLoaded());
  // Records of another type are refused.
  r.recordType = 17;
  EXPECT_FALSE(s.LoadFrom(r));
}

TEST(ExtendedFacet, WithoutAHookLineSubFacetsStayUnloadedAndValuesMissing) {
  const uint8_t code[3] = {7, 8, 9};
  kxExtendedRecord_t line;
  line.recordType = 13;
  line.code = code;
  line.codeLength = 3;
  line.pointCount = 4;
  kxCLineValueSubFacet values;
  kxCLinePointSubFacet points;
  EXPECT_TRUE(values.LoadFrom(line));
  EXPECT_FALSE(values.IsLoaded());
  EXPECT_TRUE(points.LoadFrom(line));
  EXPECT_FALSE(points.IsLoaded());
  kxExtendedRecord_t seg;
  seg.recordType = 18;
  seg.segmentCount = 2;
  const uint8_t entry[8] = {};
  seg.segments = entry;
  kxCSegmentSubFacet s;
  EXPECT_TRUE(s.LoadFrom(seg));  // no hook output, still loaded
  EXPECT_TRUE(s.m_Output.empty());
  EXPECT_DOUBLE_EQ(-1.0, s.m_Common.m_fKilometres);

  Hook hook;
  HookScope scope(&hook);
  ASSERT_TRUE(values.LoadFrom(line));
  EXPECT_EQ((std::vector<int32_t>{7, 8, 9}), values.m_Values);
  ASSERT_TRUE(points.LoadFrom(line));
  EXPECT_EQ(4, points.m_nCount);
  EXPECT_EQ(48u, points.m_Points.size());
}

TEST(ExtendedFacet, RecordTypesAndPlainCopies) {
  struct Case {
    int32_t type;
    bool served;
  } cases[] = {{11, false}, {12, false}, {13, true}, {15, false}, {16, false}, {17, true},
               {18, true},  {19, true},  {20, true}, {21, true},  {22, false}};
  for (const Case& c : cases) EXPECT_EQ(c.served, kxCExtendedFacet::ServesType(c.type)) << c.type;
  kxExtendedRecord_t r;
  r.recordType = 21;
  r.values21[0] = 5;
  const uint16_t list[3] = {1, 2, 3};
  r.count21 = 3;
  r.list21 = list;
  kxCValues21SubFacet v21;
  ASSERT_TRUE(v21.LoadFrom(r));
  EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), v21.m_List);
  r.list21 = nullptr;  // a count without its values
  EXPECT_FALSE(v21.LoadFrom(r));
  kxCExtendedFacet unbound;
  EXPECT_FALSE(unbound.Load());
}

}  // namespace
