// Catalogue interface objects: map items, collections and their walks, the
// pointer array, engine operation tables, the lookup table.
#include "kx/layers/catalogue.h"

#include <cstring>
#include <string>
#include <vector>

#include "layer_fixture.h"

namespace {

// Name, kind and first index vary by test; the other values are fixed so that the item test can
// read them back: 3 layers and a valueA of 1. Fields not set here stay zero through the
// value-initialisation.
kxMapCatalogRecord Record(const char* name, uint8_t kind, uint16_t first = 0) {
  kxMapCatalogRecord r{};
  std::strncpy(r.name, name, sizeof(r.name));
  r.kind = kind;
  r.firstIndex = first;
  r.layerCount = 3;
  r.value = 42;
  r.valueA = 1;
  r.valueB = 2;
  return r;
}

class MapSet : public kxIMapSetView {
 public:
  // Borrowed and read without a null check, so a test sets it before anything can call MapInfo.
  std::vector<kxMapCatalogRecord>* records = nullptr;
  // The contents do not matter: tests compare slot addresses to learn which index was asked for.
  int elements[10] = {};
  void* Element(uint32_t i) override { return i < 10 ? &elements[i] : nullptr; }
  // The answer points into the vector, so the vector must not grow while items or collections
  // still use its records.
  const kxMapCatalogRecord* MapInfo(uint32_t m) override {
    return m < records->size() ? &(*records)[m] : nullptr;
  }
  int32_t Value() override { return 7; }
};

TEST(kxCMapInfoItem, KindMappingTextsAndValues) {
  struct Case {
    uint8_t kind;
    int32_t expected;
  } cases[] = {{2, 2}, {3, 3}, {4, 5}, {7, 1}, {0, 1}};
  // Kinds 2 and 3 map to themselves and 4 becomes 5, while 7 and 0 both give 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    kxMapCatalogRecord r = Record("m", c.kind);
    kxCMapInfoItem item(&r, nullptr, nullptr);
    EXPECT_EQ(item.GetKind(), c.expected);
  }
  MapSet set;
  std::vector<kxMapCatalogRecord> records{Record("Alps", 4, 5)};
  set.records = &records;
  kxCMapCollection group(nullptr, &set);
  kxMapDescRecord desc{"Alpine trails", nullptr};
  records[0].styleName = "";
  // The item lives on the stack and is not added to the group, because a collection destroys the
  // items it was given. The group is passed only so that the item can reach the map set.
  kxCMapInfoItem item(&records[0], &desc, &group);
  EXPECT_STREQ(item.GetText1(), "Alpine trails");
  EXPECT_STREQ(item.GetText2(), "");
  EXPECT_EQ(item.GetStyleName(), nullptr) << "an empty style name";
  // The record's first index is 5, so element 2 of this map is slot 5 + 2 = 7 of the whole set.
  EXPECT_EQ(item.GetElement(2), &set.elements[7]);
  EXPECT_EQ(item.Offset16(4), 20);
  EXPECT_FALSE(item.HasExtension());
  EXPECT_EQ(item.ValueA(), 1);
  EXPECT_EQ(item.GetLayerCount(), 3);
  char name[32];
  item.CopyName(name);
  EXPECT_STREQ(name, "Alps");
}

TEST(kxCMapCollection, IterationEndsAndStaysAtTheEnd) {
  std::vector<kxMapCatalogRecord> records{Record("A", 2), Record("B", 3), Record("C", 4)};
  MapSet set;
  set.records = &records;
  kxCMapCollection root(nullptr, &set);
  EXPECT_EQ(root.First(), nullptr) << "empty";
  // Groups and items come from new because adding them hands over ownership: root destroys g1 and
  // g2, and these destroy a, b and c.
  auto* g1 = new kxCMapCollection(nullptr, &set);
  auto* g2 = new kxCMapCollection(nullptr, &set);
  auto* a = new kxCMapInfoItem(&records[0], nullptr, g1);
  auto* b = new kxCMapInfoItem(&records[1], nullptr, g2);
  auto* c = new kxCMapInfoItem(&records[2], nullptr, g2);
  g1->Add(a);
  g2->Add(b);
  g2->Add(c);
  root.Add(g1);
  root.Add(g2);
  // First starts the walk and Next carries on from the position the collection keeps, so the order
  // of these calls matters.
  EXPECT_EQ(g2->First(), b);
  EXPECT_EQ(g2->Next(), c);
  EXPECT_EQ(g2->Next(), nullptr);
  EXPECT_EQ(g2->Next(), nullptr) << "keeps answering 0";
  EXPECT_EQ(g2->FindByName("C"), c);
  EXPECT_EQ(g2->FindByName("c"), nullptr) << "names compare exactly";
  EXPECT_EQ(g2->FindByName("D"), nullptr);
  EXPECT_EQ(g2->FirstActive(), nullptr);
  c->SetActive(true);
  EXPECT_EQ(g2->FirstActive(), c);
  // Map numbers run over the whole set and not per group: 1 is b, the first item of g2, and 9 lies
  // beyond the three records.
  EXPECT_EQ(root.FindByMap(1), b);
  EXPECT_EQ(root.FindByMap(2), c);
  EXPECT_EQ(root.FindByMap(9), nullptr);
  // The number comes from the Value method of the set given to root.
  EXPECT_EQ(root.MapSetValue(), 7);
}  // the root destroys the groups, the groups their items (ASan checks)

TEST(kxCMapCollection, TextServiceConvertsNamesItDoesNotAccept) {
  std::vector<kxMapCatalogRecord> records{Record("trail", 2)};
  kxCMapCollection g(nullptr, nullptr);
  g.Add(new kxCMapInfoItem(&records[0], nullptr, &g));
  // The first function accepts names starting at 'a' or above, the second writes upper case.
  // "trail" is accepted and matches the stored name as it is; "TRAIL" is not, and matches only
  // because the stored name converts to it.
  static const kxTextService upper{[](const char* n) { return n[0] >= 'a'; },
                                   [](const char* in, char* out) {
                                     for (int i = 0; i < 32 && in[i]; ++i)
                                       out[i] = static_cast<char>(std::toupper(in[i]));
                                   }};
  kxSetTextService(&upper);
  EXPECT_NE(g.FindByName("TRAIL"), nullptr);
  EXPECT_NE(g.FindByName("trail"), nullptr) << "accepted names compare unchanged";
  // The service is global, so it is taken out again; the next lookup shows that exact comparison
  // is back.
  kxSetTextService(nullptr);
  EXPECT_EQ(g.FindByName("TRAIL"), nullptr);
}

// Found: the 16-bit capacity wrapped when the array grew past 65,535.
TEST(kxCPtrArray, GrowsByItsStepAndNeverWraps) {
  kxCPtrArray a(5, 0);  // step 0 means 5
  int x;
  // Five pointers fill the array and the sixth makes it grow by one step, 5 + 5 = 10.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(a.Add(&x));
  EXPECT_EQ(a.Capacity(), 10);
  // One step takes the capacity from 65,520 by 15 to 65,535, the most 16 bits can hold. A further
  // step would wrap to 14, so Add has to answer false there, which is also what ends the loop.
  kxCPtrArray big(0xFFF0, 0xF);
  int32_t added = 0;
  while (big.Add(&x)) ++added;
  EXPECT_EQ(added, 0xFFFF);
  EXPECT_EQ(big.Count(), 0xFFFF);
  EXPECT_EQ(big.At(0xFFFE), &x);
}

TEST(kxEngineOps, TablesFallBackToEmptyOnes) {
  // Static because a lambda without captures can reach it only then; cleared because it outlives a
  // repeated run of the test.
  static std::vector<std::pair<int32_t, int32_t>> calls;
  calls.clear();
  EXPECT_EQ(kxLayerCallbacks()->layerSwitch, nullptr);
  ASSERT_TRUE(kxInstallEngineOps(nullptr, [](void*, int32_t zero, int32_t layer) {
    calls.push_back({zero, layer});
  }));
  // The caller passes two arguments and the installed operation receives three: the 0 in the
  // middle is put in on the way.
  kxLayerCallbacks()->layerSwitch(nullptr, 12);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 12}}));
  kxUninstallEngineOps();
  EXPECT_EQ(kxLayerCallbacks()->layerSwitch, nullptr);
  EXPECT_EQ(kxEngineOpsTable()->op[0], nullptr);
}

TEST(kxLookupTable, EntriesOfTheMapsFound) {
  // Four maps with 5 bits for each entry. Map 1 reports nothing, yet map 2 keeps its own number
  // and its value 2 * 10 = 20.
  kxLookupSource src{4, 5,
                     [](void*, uint32_t m, kxLookupEntry* e) {
                       if (m == 1) return false;
                       *e = {static_cast<uint16_t>(m * 10), 3};
                       return true;
                     },
                     nullptr};
  ASSERT_TRUE(kxLookupTableBuild(&src));
  EXPECT_EQ(kxLookupTableFound(), 3u);
  // Three entries need 15 bits, rounded up to 2 bytes.
  EXPECT_EQ(kxLookupTableBytes(), (3u * 5 + 7) / 8);
  ASSERT_NE(kxLookupTableGet(2), nullptr);
  EXPECT_EQ(kxLookupTableGet(2)->a, 20);
  EXPECT_EQ(kxLookupTableGet(1), nullptr);
  EXPECT_EQ(kxLookupTableGet(4), nullptr) << "index equal to the map count";
  kxLookupTableFree();
  EXPECT_EQ(kxLookupTableGet(0), nullptr);
}

class DecoderHolder : public lt::LayerTest {};

// The release takes the address of the pointer so that it can clear it, which makes the second
// call find null and do nothing.
TEST_F(DecoderHolder, ReleaseDestroysAndClears) {
  kxCRecordDecoder* d = lt::MakeBoxDecoder();
  ASSERT_NE(d, nullptr);
  kxDecoderHolderRelease(&d);
  EXPECT_EQ(d, nullptr);
  kxDecoderHolderRelease(&d);
}

}  // namespace
