// Phoneme databases over place tables: the relation text, lookups of an
// object's phoneme text by its key, and clones.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dbwriter/placedb_writer.h"
#include "kx/places/externaldb.h"
#include "kx/places/phoneme.h"
#include "kxtest/casefolder.h"

namespace {

std::string TempDir() { return kxtest::CaseFolder("phoneme_").string() + "/"; }

// Two place layers, both of layer identifier 7.
std::string WritePlaces(const std::string& dir) {
  dbw::PlaceDbWriter w;
  // Each name gets a group of its own, giving place table 0 with "ELM ST" and place table 1 with
  // "OAK AVE", one row each.
  for (const char* n : {"ELM ST", "OAK AVE"}) {
    dbw::PlaceLayerGroup g;
    g.rows = {{g.texts.Add(n), 1, 0, 0, {}}};
    w.AddPlaceLayer(g);
  }
  EXPECT_TRUE(w.Write(dir, "streets"));
  return dir + "streets";
}

// Phoneme tables: table 0 keys 0000000A, 000000FF, 000000FF (twice), table
// 1 key 00ABCDEF. Rows in key text order.
std::string WritePhonemes(const std::string& dir) {
  dbw::PlaceDbWriter w;
  dbw::PlaceZipGroup t0;
  t0.fourFields = false;
  uint32_t a = t0.texts.Add("ehlm striit");
  uint32_t b = t0.texts.Add("twice");
  // Both 0xFF rows share text b, so a lookup that refuses this key does so because the key
  // repeats, not because the texts differ.
  t0.rows = {{0x0A, a, 0, 0}, {0xFF, b, 0, 0}, {0xFF, b, 0, 0}};
  w.AddZip(t0);
  dbw::PlaceZipGroup t1;
  t1.fourFields = false;
  t1.rows = {{0xABCDEF, t1.texts.Add("ohk av"), 0, 0}};
  w.AddZip(t1);
  EXPECT_TRUE(w.Write(dir, "phon"));
  return dir + "phon";
}

// The database is given pointers to group and source. Members are destroyed in reverse order, so
// edb stays declared last and goes before the two it was built on.
struct Places {
  explicit Places(const std::string& names) {
    group.dbIndex = 0;
    group.layerId = 7;
    edb = std::make_unique<ExternalDBase>(names.c_str(), nullptr, 0, &group, 1, &source, nullptr);
  }
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  std::unique_ptr<ExternalDBase> edb;
};

TEST(kxCPhonemeDb, FindsPhonemeTextsByObjectKey) {
  std::string dir = TempDir();
  Places places(WritePlaces(dir));
  ASSERT_TRUE(places.edb->IsValidate());
  kxCPhonemeDb db;
  // The relation is a pair count followed by pairs of place table and phoneme table: "2 0 0 1 1"
  // maps place table 0 to phoneme table 0 and 1 to 1.
  ASSERT_TRUE(db.AddDatabase(*places.edb, WritePhonemes(dir).c_str(), 7, "2 0 0 1 1", 41));
  ASSERT_TRUE(db.Open(nullptr));
  ASSERT_EQ(db.TableCount(), 2);
  kxCPhonemeTable* t = db.TableOfPlaceTable(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->language, 40);  // the list has no entry at index 7

  char key[16];
  ASSERT_TRUE(t->GetKeyText(1, key, sizeof key));
  EXPECT_STREQ(key, "0000000A");
  // A short buffer cuts the key text and the call still succeeds, so the return value does not
  // tell that digits are missing.
  ASSERT_TRUE(t->GetKeyText(1, key, 8));
  EXPECT_STREQ(key, "0000000");  // seven digits and the terminator
  // Rows count from 1 and table 0 has three, which makes row 4 the first one past the end.
  EXPECT_FALSE(t->GetKeyText(4, key, sizeof key));

  // The result is 64 bits wide so that -1 stays apart from every 32-bit address; check it before
  // narrowing it for ReadText.
  int64_t address = t->FindTextAddress(0x0A);
  ASSERT_GE(address, 0);
  char text[64];
  ASSERT_TRUE(t->ReadText(static_cast<uint32_t>(address), text, sizeof text));
  EXPECT_STREQ(text, "ehlm striit");
  EXPECT_EQ(t->FindTextAddress(0xFF), -1);  // two rows carry it
  EXPECT_EQ(t->FindTextAddress(0x0B), -1);  // none does

  std::unique_ptr<kxCPhonemeDb> clone(db.Clone(nullptr));
  ASSERT_TRUE(clone);
  // Table 1 is read only through the clone, which shows that the clone carries the whole relation
  // and not just its first pair.
  kxCPhonemeTable* u = clone->TableOfPlaceTable(1);
  ASSERT_NE(u, nullptr);
  address = u->FindTextAddress(0xABCDEF);
  ASSERT_GE(address, 0);
  ASSERT_TRUE(u->ReadText(static_cast<uint32_t>(address), text, sizeof text));
  EXPECT_STREQ(text, "ohk av");
}

TEST(kxCPhonemeDb, RelationTextsMustFitTheLayersPlaceTables) {
  std::string dir = TempDir();
  Places places(WritePlaces(dir));
  ASSERT_TRUE(places.edb->IsValidate());
  // Layer 7 has two place tables, numbered 0 and 1, so "1 2 0" names one past the last. Layer 9
  // has none, and there only the empty relation passes.
  const struct {
    const char* legend;
    int16_t layer;
    const char* relation;
    bool ok;
  } cases[] = {
      {"no pairs: entries without phoneme tables", 7, "0", true},
      {"place table index equal to the run's length", 7, "1 2 0", false},
      {"more pairs than place tables", 7, "3 0 0 1 1 0 0", false},
      {"layer without place tables, empty relation", 9, "", true},
      {"layer without place tables, a relation", 9, "1 0 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    kxCPhonemeDb db;
    // No database "x" is written here, yet two cases succeed: the relation is judged without
    // needing the file.
    EXPECT_EQ(db.AddDatabase(*places.edb, "x", c.layer, c.relation, 40), c.ok);
    EXPECT_FALSE(db.Open(nullptr));  // no phoneme table named
  }
}

TEST(kxPlaceConfigPath, ConfiguredFilesStayInsideTheMapFolder) {
  // Both slash kinds separate components, and a ".." component is refused even after a folder, as
  // in "a/../../b". Two dots inside a longer name, as in "a..b", are ordinary characters.
  const struct {
    const char* value;
    bool ok;
  } cases[] = {
      {"phon\\streets", true}, {"streets.dbd", true},  {"..\\other", false}, {"a/../../b", false},
      {"\\windows\\x", false}, {"/etc/passwd", false}, {"C:\\data", false},  {"", false},
      {"a..b\\c", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out;
    EXPECT_EQ(kxPlaceConfigPath("map\\", c.value, &out), c.ok);
    // A refused value leaves the output empty, while an accepted one is appended to the folder
    // unchanged.
    EXPECT_EQ(out, c.ok ? std::string("map\\") + c.value : std::string());
  }
}

}  // namespace
