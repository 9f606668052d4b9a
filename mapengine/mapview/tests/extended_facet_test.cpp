// Sub-facets of the extended attribute facet and the attribute hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kx/core/extendedfacet.h"

namespace {

struct Hook : kxIAttributeHook {
  // The result that each hook method returns. The methods do their work even when it is false, so
  // a failing load has real data to throw away.
  bool ok = true;
  size_t segmentBytes = 0;
  // The sub-facet sizes its output before calling, so the hook records that size and marks the
  // first byte to show that it wrote in place.
  int32_t ConvertSegments(kxCSegmentSubFacet* f) override {
    segmentBytes = f->m_Output.size();
    if (ok && !f->m_Output.empty()) f->m_Output[0] = 0x5A;
    return ok;
  }
  // Divides the raw value by 1000, so 2500 gives 2.5.
  int32_t ConvertValue(kxCCommonSubFacet* f) override {
    f->m_fKilometres = f->m_nRaw / 1000.0;
    return ok;
  }
  // The text is copied by its length because it may have no terminator. Only items of list A keep
  // a parsed copy; items of list B get flags alone.
  int32_t ParseTextFlags(kxCTextListSubFacet* f) override {
    for (auto& item : f->m_ItemsA) {
      kxTextItemFlags(item.text, item.textLength, item.flags);
      item.parsed.assign(item.text, item.textLength);
    }
    for (auto& item : f->m_ItemsB) kxTextItemFlags(item.text, item.textLength, item.flags);
    return ok;
  }
  // Widens each code byte to one 32-bit value, so three bytes give three values.
  int32_t ParseLineValues(kxCLineValueSubFacet* f) override {
    f->m_Values.assign(f->m_pCode, f->m_pCode + f->m_nCodeLength);
    return ok;
  }
  // Allots 12 bytes to a point, so four points make 48 bytes.
  int32_t ConvertLinePoints(kxCLinePointSubFacet* f) override {
    f->m_nCount = f->m_nSourceCount;
    f->m_Points.assign(static_cast<size_t>(f->m_nCount) * 12, 1);
    return ok;
  }
};

// The hook is global state. Clearing it in the destructor keeps it from reaching the next test
// even when an ASSERT returns early, and a scope declared after its hook ends before the hook
// does.
struct HookScope {
  explicit HookScope(kxIAttributeHook* h) { kxSetAttributeHook(h); }
  ~HookScope() { kxSetAttributeHook(nullptr); }
};

TEST(ExtendedFacet, SegmentsCopyCountMinusOneAndAskTheHookForEveryEntry) {
  Hook hook;
  HookScope scope(&hook);
  // Sixteen bytes make two entries of 8 bytes, which is what a segment count of 3 needs.
  const uint8_t entries[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  kxExtendedRecord_t r;
  r.recordType = 18;
  r.segmentCount = 1;
  r.segments = entries;
  r.raw = 2500;
  kxCSegmentSubFacet s;
  ASSERT_TRUE(s.LoadFrom(r));
  EXPECT_TRUE(s.m_Entries.empty());
  // The output has 64 bytes for each counted segment, including the one that has no entry of its
  // own. One segment therefore gives 64 bytes with nothing copied.
  EXPECT_EQ(64u, hook.segmentBytes);
  EXPECT_EQ(0x5A, s.m_Output[0]);
  EXPECT_DOUBLE_EQ(2.5, s.m_Common.m_fKilometres);
  r.segmentCount = 3;
  ASSERT_TRUE(s.LoadFrom(r));
  // Three segments copy (3 - 1) * 8 = 16 bytes, while the output grows to 3 * 64 = 192.
  EXPECT_EQ(16u, s.m_Entries.size());
  EXPECT_EQ(192u, hook.segmentBytes);
  // A failing hook frees its output and fails the load.
  hook.ok = false;
  EXPECT_FALSE(s.LoadFrom(r));
  EXPECT_TRUE(s.m_Output.empty());
  EXPECT_FALSE(s.IsLoaded());
  // Records of another type are refused.
  r.recordType = 17;
  // The type is checked before anything else matters here, since the record still holds valid
  // segment data.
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
  // Without a hook the load reports success but leaves the sub-facet unloaded. Callers have to ask
  // IsLoaded before they use the values.
  EXPECT_TRUE(values.LoadFrom(line));
  EXPECT_FALSE(values.IsLoaded());
  EXPECT_TRUE(points.LoadFrom(line));
  EXPECT_FALSE(points.IsLoaded());
  kxExtendedRecord_t seg;
  seg.recordType = 18;
  seg.segmentCount = 2;
  // Two segments need only one 8-byte entry.
  const uint8_t entry[8] = {};
  seg.segments = entry;
  kxCSegmentSubFacet s;
  EXPECT_TRUE(s.LoadFrom(seg));  // no hook output, still loaded
  EXPECT_TRUE(s.m_Output.empty());
  // -1 stands for a distance that was not converted, which 0 could not do because it is a possible
  // distance.
  EXPECT_DOUBLE_EQ(-1.0, s.m_Common.m_fKilometres);

  Hook hook;
  HookScope scope(&hook);
  // The same sub-facets load fully once a hook is present, so the earlier attempt leaves nothing
  // behind that blocks a later one.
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
  // The type is printed on failure because all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(c.served, kxCExtendedFacet::ServesType(c.type)) << c.type;
  kxExtendedRecord_t r;
  r.recordType = 21;
  r.values21[0] = 5;
  const uint16_t list[3] = {1, 2, 3};
  r.count21 = 3;
  r.list21 = list;
  kxCValues21SubFacet v21;
  ASSERT_TRUE(v21.LoadFrom(r));
  // The list is copied into the sub-facet's own vector, with the length taken from the record's
  // count.
  EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), v21.m_List);
  r.list21 = nullptr;  // a count without its values
  EXPECT_FALSE(v21.LoadFrom(r));
  kxCExtendedFacet unbound;
  // A facet with no feature bound has no record to read, so loading fails.
  EXPECT_FALSE(unbound.Load());
}

TEST(ExtendedFacet, RoadRecordsCopyTheirFieldsOverTheCommonPart) {
  kxExtendedRecord_t r;
  r.recordType = 17;
  r.position17[0] = -7, r.position17[1] = 9;
  // The last element of each array is set, so a copy that stops short would be noticed.
  r.words17[2] = 0xBEEF;
  r.block16[15] = 0x16;
  r.block8[7] = 0x08;
  r.value17 = 77;
  r.raw = 1500;
  r.block32[31] = 0x32;
  kxCRoadSubFacet road;
  ASSERT_TRUE(road.LoadFrom(r));
  EXPECT_TRUE(road.IsLoaded());
  EXPECT_EQ(-7, road.m_Position[0]);
  EXPECT_EQ(9, road.m_Position[1]);
  EXPECT_EQ(0xBEEF, road.m_Words[2]);
  EXPECT_EQ(0x16, road.m_Block16[15]);
  EXPECT_EQ(0x08, road.m_Block8[7]);
  EXPECT_EQ(77, road.m_nValue);
  EXPECT_EQ(0x32, road.m_Common.m_Block[31]);
  EXPECT_DOUBLE_EQ(-1.0, road.m_Common.m_fKilometres);  // no hook
  {
    Hook hook;
    HookScope scope(&hook);
    // The second load runs over an already loaded sub-facet and must replace the missing distance
    // with 1500 / 1000 = 1.5.
    ASSERT_TRUE(road.LoadFrom(r));
    EXPECT_DOUBLE_EQ(1.5, road.m_Common.m_fKilometres);
  }
  r.recordType = 18;
  EXPECT_FALSE(road.LoadFrom(r));
  // A refused record also clears what the last load left, so the old value 77 and the common part
  // must be gone.
  EXPECT_EQ(0, road.m_nValue);
  EXPECT_FALSE(road.m_Common.IsLoaded());
}

TEST(ExtendedFacet, TextListsCopyItemsAndTheHookSetsFlagsFromTheText) {
  // The first text fills all 27 characters with no terminator after them.
  const char full[28] = "AYYxxxxxxxxxxxxxxxxxxxxxxxZ";
  char unterminated[27];
  // Copies the 27 characters without the terminator, so reading a 28th would run past the array.
  std::memcpy(unterminated, full, 27);
  const kxTextItemInA_t a[2] = {{{1, 2}, unterminated}, {{3, 4}, "NY"}};
  const kxTextItemInB_t b[1] = {{{10, 20}, "xNY"}};
  const int32_t pairs[4] = {1, 2, 3, 4};
  kxExtendedRecord_t r;
  r.recordType = 20;
  r.values20[1] = 5;
  // Two items in list A, one in list B and two pairs. A pair is two numbers, so the pair list
  // needs four.
  r.counts20[0] = 2, r.counts20[1] = 1, r.counts20[2] = 2;
  r.itemsA = a;
  r.itemsB = b;
  r.pairs20 = pairs;
  kxCTextListSubFacet texts;
  // Without a hook: copied, flags clear.
  ASSERT_TRUE(texts.LoadFrom(r));
  ASSERT_EQ(2u, texts.m_ItemsA.size());
  // The length stops at 27 when no terminator is found within the field.
  EXPECT_EQ(27, texts.m_ItemsA[0].textLength);
  EXPECT_EQ(0, texts.m_ItemsA[0].flags[0]);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), texts.m_Pairs);
  EXPECT_EQ(5, texts.m_Values[1]);

  Hook hook;
  HookScope scope(&hook);
  ASSERT_TRUE(texts.LoadFrom(r));
  struct Row {
    uint8_t f0, f1;
  } want[] = {{1, 1}, {1, 0}};
  // The flags depend on the text: "NY" sets only the first, and the 27-character text sets both.
  // The B item "xNY" below sets only the second.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(want[i].f0, texts.m_ItemsA[i].flags[0]) << i;
    EXPECT_EQ(want[i].f1, texts.m_ItemsA[i].flags[1]) << i;
  }
  EXPECT_EQ(std::string(full, 27), texts.m_ItemsA[0].parsed);
  EXPECT_EQ(20, texts.m_ItemsB[0].values[1]);
  EXPECT_EQ(0, texts.m_ItemsB[0].flags[0]);
  EXPECT_EQ(1, texts.m_ItemsB[0].flags[1]);
  // A failing hook fails the load and keeps nothing.
  hook.ok = false;
  // The items had been copied and the hook had already filled them, so the failed load has to
  // empty them again.
  EXPECT_FALSE(texts.LoadFrom(r));
  EXPECT_TRUE(texts.m_ItemsA.empty());
  EXPECT_FALSE(texts.IsLoaded());
  // Counts without their items are refused.
  hook.ok = true;
  r.itemsB = nullptr;
  // The count for list B is still 1 but its pointer is null. The load must stop there instead of
  // reading through it.
  EXPECT_FALSE(texts.LoadFrom(r));
}

TEST(ExtendedFacet, ClearEmptiesEverySubFacet) {
  kxCExtendedFacet f;
  kxExtendedRecord_t r;
  r.recordType = 17;
  r.value17 = 3;
  // The sub-facets are loaded directly from a record, so the facet needs no feature for this test.
  ASSERT_TRUE(f.m_Road.LoadFrom(r));
  r.recordType = 20;
  const int32_t pairs[2] = {1, 2};
  r.counts20[2] = 1;
  r.pairs20 = pairs;
  ASSERT_TRUE(f.m_Texts.LoadFrom(r));
  // Two sub-facets of different kinds are loaded, so a Clear that forgot one of them would show.
  // The values have to go as well as the loaded state.
  f.Clear();
  EXPECT_FALSE(f.m_Road.IsLoaded());
  EXPECT_EQ(0, f.m_Road.m_nValue);
  EXPECT_FALSE(f.m_Texts.IsLoaded());
  EXPECT_TRUE(f.m_Texts.m_Pairs.empty());
}

}  // namespace
