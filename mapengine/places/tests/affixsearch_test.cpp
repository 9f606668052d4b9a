// Name search in a place table whose names are stored in their marked form
// (base, 0x09 and the type word, 0x10 and the prefix word): typed names are
// split by the layer's affixes before the search.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "dbwriter/placedb_writer.h"
#include "kx/names/affixes.h"
#include "kx/places/externaldb.h"
#include "kx/places/placelayer.h"
#include "kx/places/placetable.h"
#include "kxtest/casefolder.h"

namespace {

std::string TempDir() { return kxtest::CaseFolder("placeaffix_").string() + "/"; }

// Rows in name order under every built-in collation: a marked row sorts
// after its bare base and before the base followed by a space or a letter.
std::vector<std::string> Names(bool upper) {
  const std::string street = upper ? "STREET" : "Street";
  const std::string north = upper ? "NORTH" : "North";
  const std::string avenue = upper ? "AVENUE" : "Avenue";
  return {"ELM",
          "MAIN",
          "MAIN\x09" + street + "\x10" + north,
          "MAIN ROAD",
          "MAINE",
          "OAK\x09" + avenue,
          "PINE\x09" + street};
}

std::string WriteNames(const std::string& dir, bool upper) {
  dbw::PlaceLayerGroup layer;
  std::array<uint32_t, 39> letters{};
  letters[16] = 1;  // 'E'
  letters[24] = 2;  // 'M'
  letters[26] = 6;  // 'O'
  letters[27] = 7;  // 'P'
  layer.texts.SetLetterIndex(letters);
  for (const std::string& n : Names(upper)) layer.rows.push_back({layer.texts.Add(n), 0, 0, 0, {}});
  dbw::PlaceDbWriter w;
  w.AddPlaceLayer(layer);
  EXPECT_TRUE(w.Write(dir, "streets"));
  return dir + "streets";
}

struct Fixture {
  Fixture(const std::string& names, uint16_t kind, bool upper) {
    group.dbIndex = 0;
    group.placeTable = 0;
    group.layerId = 2;
    group.collationKind = kind;
    EXPECT_TRUE(affixes.SetList(kxCNameAffixes::kTypes,
                                upper ? "2 AVENUE STREET" : "2 Avenue Street",
                                upper ? "1\tST\t1" : "1\tSt\t1", kind, false, nullptr));
    EXPECT_TRUE(affixes.SetList(kxCNameAffixes::kPrefixes, upper ? "1 NORTH" : "1 North",
                                upper ? "1\tN\t0" : "1\tN\t0", kind, false, nullptr));
    edb = std::make_unique<ExternalDBase>(names.c_str(), &layer, 1, &group, 1, &source, nullptr);
  }
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  kxPlaceLayerRef_t layer{0, 0};
  kxCNameAffixes affixes;
  std::unique_ptr<ExternalDBase> edb;
};

// Marker bytes weigh below every text character and in their own order, so
// a base's marked rows follow it directly; the completion walk relies on it.
TEST(AffixNameSearch, MarkersSortBetweenTheBaseAndItsLongerNames) {
  for (uint16_t kind : {kxCCollation::kNoCase, kxCCollation::kCompositeKey, kxCCollation::kCase}) {
    kxCCollation c;
    c.Select(kind);
    for (bool primary : {true, false}) {
      const char* order[] = {"MAIN",   "MAIN\x09Z", "MAIN\x09Z\x10Z", "MAIN\x10Z", "MAIN\x11Z",
                             "MAIN !", "MAIN A",    "MAIN0",          "MAINA"};
      for (size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_LT(c.Compare(order[i], order[i + 1], primary), 0)
            << "kind " << kind << " row " << i << " primary " << primary;
      }
    }
  }
}

// The typed names of a layer stored under the case collation with upper-case
// words, and under the two-level collation with mixed-case words: a case
// layer whose words are not in the stored case would never split (its
// search falls past the base's rows to the next letter), so the fixture's
// words follow its names.
TEST(AffixNameSearch, TypedNamesFindTheirMarkedRows) {
  struct Layer {
    uint16_t kind;
    bool upper;
  } layers[] = {{kxCCollation::kCase, true}, {kxCCollation::kCompositeKey, false}};
  for (const Layer& l : layers) {
    SCOPED_TRACE(l.kind);
    const std::string dir = TempDir() + std::to_string(l.kind) + "/";
    std::filesystem::create_directories(dir);
    Fixture f(WriteNames(dir, l.upper), l.kind, l.upper);
    ASSERT_TRUE(f.edb->IsValidate());
    MainLayRecord* t = f.edb->GetPlaceTable(0);
    ASSERT_EQ(t->RowCount(), 7);
    f.group.affixes = &f.affixes;
    struct Case {
      const char* typed;
      int32_t row;
      int32_t status;
    } cases[] = {
        {"NORTH MAIN STREET", 3, kxCNameIndex::kEqual},  // the stored form itself
        {"N MAIN ST", 3, kxCNameIndex::kEqual},          // abbreviations
        {"MAIN ST", 3, kxCNameIndex::kEqual},            // completed by the North row
        {"MAIN ROAD", 4, kxCNameIndex::kEqual},          // no affix: searched as typed
        {"MAINE", 5, kxCNameIndex::kEqual},
        {"PINE ST", 7, kxCNameIndex::kEqual},
        {"ELM", 1, kxCNameIndex::kEqual},
        // No MAIN Avenue: the walk stops at MAIN ROAD, and the bare MAIN row
        // the base found stands.
        {"MAIN AVENUE", 2, kxCNameIndex::kEqual},
        // No OAK Street: the OAK row the base found stands.
        {"OAK STREET", 6, -1},
    };
    for (const Case& c : cases) {
      int32_t status = 0;
      ASSERT_TRUE(t->FindName(c.typed, &status)) << c.typed;
      EXPECT_EQ(t->CurrentRow(), c.row) << c.typed;
      if (c.status >= 0) {
        EXPECT_EQ(status, c.status) << c.typed;
      }
      t->ReleasePosition();
    }

    // Without the affixes the typed text is searched as it stands.
    f.group.affixes = nullptr;
    int32_t status = 0;
    ASSERT_TRUE(t->FindName("MAIN ST", &status));
    EXPECT_NE(status, kxCNameIndex::kEqual);
    t->ReleasePosition();
  }
}

}  // namespace
