// The place reference facet of record type 15 objects.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "kx/core/placereffacet.h"

namespace {

// A registry of entries by (layer, entry number).
struct Registry : kxIPlaceEntryRegistry {
  // The layer an entry reports is kept apart from the layer in its key, so a test can file an
  // entry under one layer and have it claim another.
  struct Entry {
    std::string name;
    int32_t layer;
    uint16_t value;
  };
  std::map<std::pair<int32_t, int32_t>, Entry> entries;
  uint32_t layerCount = 4;
  int32_t lastEntry = 0;
  bool ReadEntry(kxCFeature*, int32_t layer, int32_t n, char* name, uint32_t size,
                 int32_t* entryLayer, uint16_t* value) override {
    // Recorded before the lookup, so it shows the number asked for even when no entry matches.
    lastEntry = n;
    auto it = entries.find({layer, n});
    if (it == entries.end()) return false;
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
    // The size must be at least 1.
    std::strncpy(name, it->second.name.c_str(), size - 1);
    name[size - 1] = 0;
    *entryLayer = it->second.layer;
    *value = it->second.value;
    return true;
  }
  uint32_t LayerCount(kxCFeature*) override { return layerCount; }
  uint8_t LayerFlag(kxCFeature*, int32_t layer) override {
    // A distinct value per layer, 12 for layer 2, shows which layer was asked about.
    return static_cast<uint8_t>(10 + layer);
  }
};

TEST(PlaceRefFacet, FindsTheEntryAfterTheRowAndKeepsItsName) {
  Registry reg;
  reg.entries[{2, 8}] = {"Harbour Street", 2, 0x1234};
  reg.entries[{5, 1}] = {"Beyond the flags", 5, 7};
  kxCPlaceRefFacet f(&reg);
  kxPlaceRefRecord_t r;
  r.reference = 0x41;
  r.row = 7;
  r.labelPoint[3] = 99;
  ASSERT_TRUE(f.LoadFrom(r, 2));
  // Row 7 counts from 0 and entries from 1, so the facet asks for entry 8.
  EXPECT_EQ(8, reg.lastEntry);  // entries count from 1
  EXPECT_STREQ("Harbour Street", f.GetName());
  EXPECT_EQ(0x41, f.m_nReference);
  EXPECT_EQ(2, f.PlaceLayerNumber());
  EXPECT_EQ(99, f.m_LabelPoint[3]);
  EXPECT_EQ(0x1234, f.m_nEntryValue);
  EXPECT_EQ(12, f.m_nLayerFlag);
  // A layer beyond the registry's count has flag 255.
  r.row = 0;
  // The facet is loaded again without a Clear between. Layer 5 is outside the count of 4, so the
  // flag is 255 and not the 15 this registry would return.
  ASSERT_TRUE(f.LoadFrom(r, 5));
  EXPECT_EQ(255, f.m_nLayerFlag);
  f.Clear();
  EXPECT_EQ(nullptr, f.GetName());
  EXPECT_EQ(-1, f.PlaceLayerNumber());
}

TEST(PlaceRefFacet, NamesAreCutTo42Characters) {
  Registry reg;
  const std::string longName(60, 'n');
  reg.entries[{1, 1}] = {longName, 1, 0};
  kxCPlaceRefFacet f(&reg);
  kxPlaceRefRecord_t r;
  r.row = 0;
  ASSERT_TRUE(f.LoadFrom(r, 1));
  EXPECT_EQ(longName.substr(0, 42), f.GetName());
}

TEST(PlaceRefFacet, StaysUnloadedWhenTheEntryCannotBeFound) {
  Registry reg;
  reg.entries[{2, 4}] = {"Other layer's", 3, 0};
  reg.entries[{2, 1}] = {"Mill", 2, 0};
  // Row 3 asks for entry 4, which is filed under layer 2 but reports layer 3. The largest row has
  // no successor in 32 bits. Without a registry even row 0 fails, although entry 1 of layer 2
  // exists in the one the other cases use.
  struct Case {
    const char* what;
    int32_t row;
    int32_t layer;
    bool withRegistry;
  } cases[] = {
      {"row -1", -1, 2, true},
      {"largest row", INT32_MAX, 2, true},
      {"entry of another layer", 3, 2, true},
      {"no entry", 9, 2, true},
      {"layer not in the directory", 0, -1, true},
      {"no registry", 0, 2, false},
  };
  for (const Case& c : cases) {
    kxCPlaceRefFacet f(c.withRegistry ? &reg : nullptr);
    kxPlaceRefRecord_t r;
    r.row = c.row;
    EXPECT_FALSE(f.LoadFrom(r, c.layer)) << c.what;
    EXPECT_FALSE(f.IsLoaded()) << c.what;
    EXPECT_EQ(nullptr, f.GetName()) << c.what;
  }
  // An unbound facet never loads.
  kxCPlaceRefFacet unbound(&reg);
  // Load is called here with no object bound to the facet, so there is no record to start from.
  EXPECT_FALSE(unbound.Load());
}

}  // namespace
