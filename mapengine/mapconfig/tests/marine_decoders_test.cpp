// Marine decoder tables: configuration lines, binding to layers, decoding
// and the value texts, copies that share decoders.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "kx/mapconfig/marine_decoders.h"
#include "kx/mapconfig/styles.h"
#include "kx/view/units.h"

namespace {

// Layers by feature type name ("" for none); codes pass unchanged unless a
// translation is given.
class Layers : public kxIMarineLayerSource {
 public:
  explicit Layers(std::vector<std::string> types) : m_types(std::move(types)) {}
  // An empty name gives -1, a layer without a feature type. The index is not checked, so callers
  // must stay below Count().
  int32_t FeatureType(uint16_t layer) const override {
    return m_types[layer].empty() ? -1 : kxLookupSymbolName(m_types[layer].c_str());
  }
  // The shift is applied on each call, so a test can change it after Bind and affect the objects
  // selected from then on.
  int32_t TranslateCode(uint16_t, uint8_t, int32_t code) const override { return code + shift; }
  uint16_t Count() const { return static_cast<uint16_t>(m_types.size()); }
  int32_t shift = 0;

 private:
  std::vector<std::string> m_types;
};

// The record's attr pointer borrows the storage of bytes. Moving the whole object keeps that
// storage, but a copy's pointer would still refer to the original's bytes, so an Object must
// outlive the calls that use its record.
struct Object {
  std::vector<uint8_t> bytes;
  kxMarineObject_t obj;
};

Object Make(int32_t id, uint8_t recordType, int32_t code, std::vector<uint8_t> bytes) {
  Object o{std::move(bytes), {}};
  o.obj.object = id;
  o.obj.recordType = recordType;
  o.obj.featureCode = code;
  o.obj.attr = o.bytes.data();
  o.obj.attrLength = static_cast<uint32_t>(o.bytes.size());
  return o;
}

// The high byte comes first, as the decoder expects: 0x4032 becomes 40 32.
std::vector<uint8_t> Word(uint16_t w) { return {static_cast<uint8_t>(w >> 8), uint8_t(w)}; }

std::vector<uint8_t> Longs(std::vector<int32_t> values) {
  std::vector<uint8_t> out(4 * values.size());
  for (size_t i = 0; i < values.size(); ++i)
    ce::put_be32(out.data() + 4 * i, static_cast<uint32_t>(values[i]));
  return out;
}

std::string Text(const kxCMarineDecoderTable& t, bool withUnit = false) {
  char buf[64] = "untouched";
  const int32_t r =
      withUnit ? t.FormatValueWithUnit(buf, sizeof buf) : t.FormatValue(buf, sizeof buf);
  return r == 1 ? buf : "<none>";
}

class MarineDecoderTest : public ::testing::Test {
 protected:
  // Display settings and the unit system are global to the process, so they are reset before and
  // after each test to keep one test's choice out of the next.
  void SetUp() override {
    kxMarineSettingsReset();
    kxSetUnitSystem(0);
    table.AddLine("!DEPTH_SPT! 1 11 5");
    table.AddLine("!DEPTH_LINE! 1 13 6");
    table.AddLine("!DEPTH_PGON! 1 12 7");
    table.AddLine("!ISO_STATIC! 1 12 8");
    // Binding keeps a pointer to the layer source and comes after the lines, so the table holds
    // both code entries and layer kinds.
    table.Bind(&layers, layers.Count());
  }
  void TearDown() override {
    kxMarineSettingsReset();
    kxSetUnitSystem(0);
  }
  // Decodes a fresh object of layer 0.
  bool Decode(uint8_t recordType, int32_t code, std::vector<uint8_t> bytes) {
    // Each call uses a new object id, because selecting the same id twice in a row returns the
    // earlier answer without decoding.
    Object o = Make(++next, recordType, code, std::move(bytes));
    return table.Select(0, o.obj);
  }
  // Declared ahead of the table, so it is destroyed after the table that points to it.
  Layers layers{{"", "MSOUNDING_POINT", "MDEPTH_AREA", "TOPO_THIN", "MEDIUM_CITIES"}};
  kxCMarineDecoderTable table;
  int32_t next = 0;
};

}  // namespace

// The position in the array is the kind number. Names are case-sensitive; an unknown or null name
// gives 255, and numbers outside 0 to 5 give null.
TEST(MarineDecoderNames, KindsByName) {
  const char* names[] = {"DEPTH_SPT", "DEPTH_LINE",   "DEPTH_PGON",
                         "ANNOT",     "LIGHT_SECTOR", "ISO_STATIC"};
  for (uint8_t k = 0; k < 6; ++k) {
    EXPECT_EQ(kxCMarineDecoderTable::KindOfName(names[k]), k);
    EXPECT_STREQ(kxCMarineDecoder::Name(k), names[k]);
    std::unique_ptr<kxCMarineDecoder> d(kxCMarineDecoder::Create(k));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Kind(), k);
    EXPECT_EQ(d->IsAnnotation(), k == kxMarineAnnotation ? 1 : 0);
  }
  EXPECT_EQ(kxCMarineDecoderTable::KindOfName("depth_spt"), 255);
  EXPECT_EQ(kxCMarineDecoderTable::KindOfName(nullptr), 255);
  EXPECT_EQ(kxCMarineDecoder::Name(6), nullptr);
  EXPECT_EQ(kxCMarineDecoder::Create(6), nullptr);
  EXPECT_EQ(kxCMarineDecoder::Create(-1), nullptr);
}

TEST(MarineDecoderConfig, LinesBindCodesToKinds) {
  kxCMarineDecoderTable t;
  // After the name come a count and that many pairs of record type and code: here (11, 5) and (11,
  // 7). Leading blanks are accepted.
  t.AddLine("  !DEPTH_SPT! 2 11 5 11 7");
  EXPECT_EQ(t.CodeKind(11, 5), kxMarineSounding);
  EXPECT_EQ(t.CodeKind(11, 7), kxMarineSounding);
  EXPECT_EQ(t.CodeKind(11, 6), 255);
  EXPECT_NE(t.Decoder(kxMarineSounding), nullptr);
  EXPECT_TRUE(t.Modified());

  kxCMarineDecoderTable u;
  // In turn: an unknown name, no opening mark, an empty name, no closing mark and an empty line.
  // None of them may bind a code or set the modified flag.
  const char* ignored[] = {"!DEPTH_SPOT! 2 11 5 11 7", "DEPTH_SPT! 2 11 5", "!! 1 11 5",
                           "!DEPTH_SPT 1 11 5", ""};
  for (const char* line : ignored) u.AddLine(line);
  for (int32_t type = 11; type <= 13; ++type)
    for (int32_t code = 0; code < kxCMarineDecoderTable::kCodes; ++code)
      ASSERT_EQ(u.CodeKind(type, code), 255) << type << " " << code;
  EXPECT_FALSE(u.Modified());

  // A count beyond the pairs reads only what is there; a missing code reads 0.
  kxCMarineDecoderTable v;
  v.AddLine("!DEPTH_LINE! 1000000 13 3 12");
  EXPECT_EQ(v.CodeKind(13, 3), kxMarineDepthLine);
  EXPECT_EQ(v.CodeKind(12, 0), kxMarineDepthLine);
  EXPECT_EQ(v.CodeKind(13, 0), 255);
}

TEST(MarineDecoderConfig, AddCodeStoresOnlyRecordTypes11To13AndCodesBelow1000) {
  kxCMarineDecoderTable t;
  // A stored code returns its index, (type - 11) * 1000 + code, so type 12 with code 999 gives
  // 1999.
  EXPECT_EQ(t.AddCode(12, 999, "DEPTH_PGON"), 1000 + 999);
  EXPECT_EQ(t.AddCode(11, 0, "LIGHT_SECTOR"), 0);
  // A refused call returns the value that was out of range, either the type or the code. Since 14
  // and 1000 are also valid indices, the result alone does not tell success from refusal, and the
  // lookups below settle it.
  EXPECT_EQ(t.AddCode(14, 5, "DEPTH_SPT"), 14);
  EXPECT_EQ(t.AddCode(10, 5, "DEPTH_SPT"), 10);
  EXPECT_EQ(t.AddCode(13, 1000, "DEPTH_LINE"), 1000);
  EXPECT_EQ(t.CodeKind(12, 999), kxMarineDepthArea);
  EXPECT_EQ(t.CodeKind(11, 0), kxMarineLightSector);
  EXPECT_EQ(t.CodeKind(11, 5), 255);
  EXPECT_EQ(t.CodeKind(13, 999), 255);
  EXPECT_EQ(t.CodeKind(14, 5), 255);
}

TEST_F(MarineDecoderTest, BindingGivesLayersTheKindsOfTheirFeatureTypes) {
  EXPECT_EQ(table.LayerKind(0), kxCMarineDecoderTable::kNoLayerKind);
  EXPECT_EQ(table.LayerKind(1), kxMarineSounding);
  EXPECT_EQ(table.LayerKind(2), kxMarineDepthArea);
  EXPECT_EQ(table.LayerKind(3), kxMarineContour);
  EXPECT_EQ(table.LayerKind(4), kxCMarineDecoderTable::kNoLayerKind);

  // Without any configuration line, binding alone creates the decoder that a layer's feature type
  // needs and marks the table as modified.
  kxCMarineDecoderTable fresh;
  Layers lights{{"LIGHTSEC"}};
  fresh.Bind(&lights, 1);
  EXPECT_EQ(fresh.LayerKind(0), kxMarineLightSector);
  EXPECT_NE(fresh.Decoder(kxMarineLightSector), nullptr);
  EXPECT_TRUE(fresh.Modified());
}

TEST_F(MarineDecoderTest, SoundingsAndTheirTexts) {
  // The low 14 bits are a signed number and the top two choose its scale: 0.1 for 00, 1 for 01 and
  // 100 for 11. So 0x0023 is 35 tenths, or 3.5, and 0x3F84 is -124 tenths, or -12.4, which is
  // written without its fraction.
  struct {
    uint16_t word;
    double value;
    const char* text;
  } cases[] = {{0x4032, 50.0, "50"},   {0x0032, 5.0, "5"},    {0xC032, 5000.0, "5000"},
               {0x3FFF, -0.1, "-0.1"}, {0x0023, 3.5, "3.5"},  {0x4000, 0.0, "0"},
               {0x007C, 12.4, "12"},   {0x3F84, -12.4, "-12"}};
  for (auto c : cases) {
    ASSERT_TRUE(Decode(11, 5, Word(c.word))) << std::hex << c.word;
    EXPECT_NEAR(table.Values().first, c.value, 1e-9) << std::hex << c.word;
    EXPECT_EQ(table.Values().decoded, 1);
    EXPECT_EQ(Text(table), c.text) << std::hex << c.word;
  }
  EXPECT_EQ(table.Current()->Kind(), kxMarineSounding);
  // A sounding has exactly two bytes. The refused third byte also removes the text of the object
  // decoded before it.
  EXPECT_FALSE(Decode(11, 5, {0x40, 0x32, 0}));
  EXPECT_EQ(Text(table), "<none>");
  kxMarineDisplaySettings_t s;
  s.soundingsOn = 0;
  kxMarineSettingsReplace(s);
  EXPECT_FALSE(Decode(11, 5, Word(0x4032)));
}

TEST_F(MarineDecoderTest, DepthTextsInTheUsersUnits) {
  // Depth values are tenths of a metre, so 35 is 3.5 m. The 12.4 m further down loses its
  // fraction, as the larger soundings do.
  ASSERT_TRUE(Decode(13, 6, Longs({35})));
  EXPECT_EQ(Text(table), "3.5");
  EXPECT_EQ(Text(table, true), "3.5 m");
  ASSERT_TRUE(Decode(13, 6, Longs({10})));
  EXPECT_EQ(Text(table), "1");
  ASSERT_TRUE(Decode(13, 6, Longs({124})));
  EXPECT_EQ(Text(table, true), "12 m");
  kxSetUnitSystem(1);  // statute: feet
  ASSERT_TRUE(Decode(13, 6, Longs({100})));
  // 100 tenths are 10 m, or 32.8 ft, and the text is rounded to 33.
  EXPECT_EQ(Text(table, true), "33 ft");
  ASSERT_TRUE(Decode(12, 8, Longs({1})));  // 0.1 m = 0.33 ft
  EXPECT_EQ(Text(table, true), "0.3 ft");

  // Depth areas: two values; an unknown one is written as such.
  kxSetUnitSystem(0);
  ASSERT_TRUE(Decode(12, 7, Longs({50, 0x7FFFFFFF})));
  EXPECT_EQ(Text(table), "5 : unknown");
  ASSERT_TRUE(Decode(12, 7, Longs({25, 80})));
  // The unit is written once, after the second value.
  EXPECT_EQ(Text(table, true), "2.5 : 8 m");
  // The text is cut to the buffer and always terminated.
  char small[4] = {'x', 'x', 'x', 'x'};
  // Four bytes hold three characters and the terminator. The result is still 1, so a caller cannot
  // tell from it that the text was cut.
  EXPECT_EQ(table.FormatValueWithUnit(small, sizeof small), 1);
  EXPECT_STREQ(small, "2.5");
  EXPECT_EQ(table.FormatValue(small, 1), 1);
  EXPECT_STREQ(small, "");
}

TEST_F(MarineDecoderTest, DepthLinesShownByRuleAWithAMaximumOf10) {
  kxMarineDisplaySettings_t s;
  s.lineRule = s.areaRule = 0;
  kxMarineSetContourMode(s, 1);
  kxMarineSetMaxLineDepth(s, 10.0);
  kxMarineSettingsReplace(s);
  // The maximum itself still counts as shown: 100 tenths are exactly 10 m, while 110 are 11 m. A
  // hidden line is still decoded successfully, so callers have to look at the shown flag as well.
  ASSERT_TRUE(Decode(13, 6, Longs({100})));
  EXPECT_EQ(table.Values().shown, 1);
  ASSERT_TRUE(Decode(13, 6, Longs({110})));
  EXPECT_EQ(table.Values().shown, 0);
  // Contour lines are always shown.
  ASSERT_TRUE(Decode(12, 8, Longs({110})));
  EXPECT_EQ(table.Values().shown, 1);
  // Depth areas take their class from the area rule.
  ASSERT_TRUE(Decode(12, 7, Longs({120, 150})));
  EXPECT_EQ(table.Values().shown, 1);
  EXPECT_EQ(table.Values().shadingClass, 2);
  ASSERT_TRUE(Decode(12, 7, Longs({250, 300})));
  EXPECT_EQ(table.Values().shown, 0);
  // Wrong lengths belong to no decoder.
  EXPECT_FALSE(Decode(13, 6, Longs({1, 2})));
  EXPECT_FALSE(Decode(12, 7, Longs({1})));
}

TEST_F(MarineDecoderTest, LookUpByCodeThenByLayerAndOncePerObject) {
  // Layer 1 is a sounding layer: a code without entry falls back to it.
  Object o = Make(1, 11, 900, Word(0x4032));
  ASSERT_TRUE(table.Select(1, o.obj));
  EXPECT_EQ(table.Current()->Kind(), kxMarineSounding);
  // The same object again keeps the answer without decoding.
  o.bytes = Word(0x4001);
  EXPECT_TRUE(table.Select(1, o.obj));
  EXPECT_EQ(Text(table), "50");
  // Layer 0 has no kind and the code none either.
  Object p = Make(2, 11, 900, Word(0x4032));
  // A failed selection also clears the current decoder, so the sounding decoder of the previous
  // object does not linger.
  EXPECT_FALSE(table.Select(0, p.obj));
  EXPECT_EQ(table.Current(), nullptr);
  // The group record's translation picks the code.
  layers.shift = 5;  // 0 -> 5, a sounding code
  Object q = Make(3, 11, 0, Word(0x4007));
  EXPECT_TRUE(table.Select(0, q.obj));
  EXPECT_EQ(Text(table), "7");
  // Objects without attribute data and unbound tables decode nothing.
  Object r = Make(4, 11, 5, {});
  // Cleared explicitly, since an empty vector may or may not return a null pointer.
  r.obj.attr = nullptr;
  EXPECT_FALSE(table.Select(0, r.obj));
  kxCMarineDecoderTable unbound;
  unbound.AddLine("!DEPTH_SPT! 1 11 5");
  // The temporary object lives until the end of the full expression, so its bytes remain valid
  // during the call.
  EXPECT_FALSE(unbound.Select(0, Make(5, 11, 5, Word(0x4032)).obj));
}

TEST_F(MarineDecoderTest, LightSectorAndAnnotationLayers) {
  // No code lines are added, so both objects reach their decoder through the kind of their layer.
  Layers lightLayers{{"LIGHTSEC", "MANNOT_POINT"}};
  kxCMarineDecoderTable t;
  t.Bind(&lightLayers, 2);
  std::vector<uint8_t> sector = {1, 0, 2, 3, 4};
  const uint8_t header[4] = {1, 1, 0, 0};
  Object o = Make(1, 11, 0, sector);
  o.obj.objectKind = kxMarineLightKind;
  o.obj.styleComplete = true;
  o.obj.objectIdFound = true;
  // The record stores only the pointer, so the header array has to stay alive through the
  // selection.
  o.obj.sectorHeader = header;
  ASSERT_TRUE(t.Select(0, o.obj));
  EXPECT_EQ(t.Values().sectors.sectors.size(), 1u);
  EXPECT_EQ(Text(t), "<none>");  // no text for lights
  Object a = Make(2, 11, 0, {9, 1, 0, 1, 0});
  a.obj.objectKind = kxMarineLightKind;
  a.obj.styleComplete = true;
  ASSERT_TRUE(t.Select(1, a.obj));
  // The light code is the first attribute byte. Unlike the sector object, this one needs neither a
  // found object id nor a sector header.
  EXPECT_EQ(t.Values().light.code, 9);
  EXPECT_EQ(t.Current()->IsAnnotation(), 1);
}

TEST_F(MarineDecoderTest, CopiesShareOrOwnDecoders) {
  kxCMarineDecoderTable unbound;
  EXPECT_EQ(kxCMarineDecoderTable::Copy(&unbound, false), nullptr);

  // A shared copy takes over the code and layer entries but uses the source's decoders, so the
  // source has to outlive it.
  kxCMarineDecoderTable* shared = kxCMarineDecoderTable::Copy(&table, false);
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->IsCopy());
  EXPECT_FALSE(shared->OwnsDecoders());
  EXPECT_EQ(shared->Decoder(kxMarineSounding), table.Decoder(kxMarineSounding));
  EXPECT_EQ(shared->CodeKind(13, 6), kxMarineDepthLine);
  EXPECT_EQ(shared->LayerKind(2), kxMarineDepthArea);
  EXPECT_TRUE(shared->Modified());
  delete shared;  // leaves the decoders to the source
  ASSERT_TRUE(Decode(11, 5, Word(0x4032)));
  EXPECT_EQ(Text(table), "50");

  kxCMarineDecoderTable* own = kxCMarineDecoderTable::Copy(&table, true);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->OwnsDecoders());
  EXPECT_NE(own->Decoder(kxMarineSounding), table.Decoder(kxMarineSounding));
  // An owning copy creates its own decoders only for kinds that the source has.
  EXPECT_EQ(own->Decoder(kxMarineAnnotation), nullptr);
  delete own;
  table.Clear();
  EXPECT_EQ(table.Decoder(kxMarineSounding), nullptr);
  EXPECT_EQ(table.CodeKind(11, 5), 255);
  EXPECT_FALSE(table.IsBound());
  EXPECT_FALSE(table.Modified());
}

// Decoded values are kept in each table, not in the decoders. Both selections run before either
// text is read, so a shared value would make both tables print 9.
TEST_F(MarineDecoderTest, TablesSharingDecodersKeepTheirOwnValues) {
  kxCMarineDecoderTable* copy = kxCMarineDecoderTable::Copy(&table, false);
  ASSERT_NE(copy, nullptr);
  Object a = Make(1, 11, 5, Word(0x4005));
  Object b = Make(2, 11, 5, Word(0x4009));
  ASSERT_TRUE(table.Select(0, a.obj));
  ASSERT_TRUE(copy->Select(0, b.obj));
  EXPECT_EQ(Text(table), "5");
  EXPECT_EQ(Text(*copy), "9");

  // Two threads decoding through the shared decoders at once.
  std::atomic<int> wrong{0};
  // Object ids change with every round, so each selection really decodes. Mismatches are counted
  // in an atomic, and the differing values 11 and 22 would expose a mix-up between the threads.
  auto work = [&wrong](kxCMarineDecoderTable* t, uint16_t value, const char* expected) {
    for (int i = 1; i <= 2000; ++i) {
      Object o = Make(i + 10, 11, 5, Word(static_cast<uint16_t>(0x4000 | value)));
      char buf[16];
      if (!t->Select(0, o.obj) || t->FormatValue(buf, sizeof buf) != 1 ||
          std::string(buf) != expected)
        ++wrong;
    }
  };
  // Each thread works on a table of its own; only the decoders behind them are shared. Both
  // threads are joined before the count is read and the copy deleted.
  std::thread first(work, &table, 11, "11");
  std::thread second(work, copy, 22, "22");
  first.join();
  second.join();
  EXPECT_EQ(wrong.load(), 0);
  delete copy;
}
