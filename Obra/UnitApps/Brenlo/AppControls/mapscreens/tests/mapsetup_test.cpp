// The map widget's set-up tables into a recording target: colour names,
// the topographic colours of the second loaded map image, the fixed palette
// and styles, the bitmap groups under the override mask, the scale texts.
#include "mapscreens/mapsetup.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <utility>

#include "mapfixture.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"

namespace {

class Recorder : public MapSetupTarget {
 public:
  void SetSpecialSymbol(int32_t symbol, const PegBitmap* b) override { special[symbol] = b; }
  void SetObjectSymbol(uint16_t code, const PegBitmap* b, uint32_t value) override {
    objects[code] = {b, value};
  }
  void SetPaletteEntry(int32_t i, uint16_t c) override { palette[i] = c; }
  void SetLineStyle(int32_t n, const uint32_t (&w)[kMapLineStyleWords]) override {
    lines[n].assign(std::begin(w), std::end(w));
  }
  void SetAreaStyle(int32_t n, const uint32_t (&w)[kMapAreaStyleWords]) override {
    areas[n].assign(std::begin(w), std::end(w));
  }
  void SetMarkerBitmap(MapMarkerGroup g, int32_t k, const PegBitmap* b) override {
    markers[{g, k}] = b;
  }
  void SetFixedNorthArrow(const PegBitmap* b) override { fixedNorth = b; }
  void SetScaleText(int32_t level, int32_t slot, const std::u16string& t) override {
    scale[{level, slot}] = t;
  }
  uint32_t OverrideMask() const override { return mask; }

  std::map<int32_t, const PegBitmap*> special;
  std::map<uint16_t, std::pair<const PegBitmap*, uint32_t>> objects;
  std::map<int32_t, uint16_t> palette;
  std::map<int32_t, std::vector<uint32_t>> lines, areas;
  std::map<std::pair<int32_t, int32_t>, const PegBitmap*> markers;
  const PegBitmap* fixedNorth = reinterpret_cast<const PegBitmap*>(1);
  std::map<std::pair<int32_t, int32_t>, std::u16string> scale;
  uint32_t mask = kMapInitialOverrideMask;
};

TEST(MapSetup, ColourNamesAreWholeAndCaseBlind) {
  struct Case {
    const char* name;
    uint16_t rgb;
  } cases[] = {{"steel_blue", 0xF81F}, {"Red", 0xF800},        {"RED2", 0x0000}, {"RE", 0x0000},
               {"deep_red", 0x8800},   {"PAIL_GREEN", 0x9FD3}, {"", 0x0000},     {nullptr, 0x0000}};
  for (const Case& c : cases)
    EXPECT_EQ(MapColorByName(c.name), c.rgb) << (c.name ? c.name : "null");
}

class MapSetupFiles : public maptest::MapFiles {};

// The second loaded image's records: the last one's colours stand; fewer
// than two images or an unreadable one leave the palette entries alone.
TEST_F(MapSetupFiles, TopoColoursComeFromTheSecondImageLastRecordWinning) {
  Detail("\\HDD\\maps\\first.imi", "First");
  Write(
      "\\HDD\\maps\\topo.imi",
      {{"add_maps.cfg", maptest::Text("3 a b c\r\n")},
       {"a.ini", maptest::Text("MAP_NAME=A\r\nTOPO_THIN_COLOR=BLUE\r\nTOPO_THICK_COLOR=BLUE\r\n")},
       {"b.ini", maptest::Text("MAP_NAME=B\r\nTOPO_THIN_COLOR=GREEN\r\n")},
       {"c.ini", maptest::Text("MAP_NAME=C\r\nTOPO_THIN_COLOR=steel_blue\r\n"
                               "TOPO_THICK_COLOR=Red\r\n")}});
  uint16_t thin = 0, thick = 0;
  const uint32_t flags =
      ReadTopoLineColors({"\\HDD\\maps\\first.imi", "\\HDD\\maps\\topo.imi"}, &thin, &thick);
  EXPECT_EQ(flags, 3u);
  EXPECT_EQ(thin, 0xF81F);
  EXPECT_EQ(thick, 0xF800);

  Recorder r;
  r.palette[335] = r.palette[336] = r.palette[337] = 0x1234;
  SetUpColoursAndStyles(r, {"\\HDD\\maps\\first.imi"});
  EXPECT_EQ(r.palette[335], 0x1234);
  SetUpColoursAndStyles(r, {"\\HDD\\maps\\first.imi", "\\HDD\\maps\\gone.imi"});
  EXPECT_EQ(r.palette[336], 0x1234);
  SetUpColoursAndStyles(r, {"\\HDD\\maps\\first.imi", "\\HDD\\maps\\topo.imi"});
  EXPECT_EQ(r.palette[335], 0xF81F);
  EXPECT_EQ(r.palette[337], 0xF81F);
  EXPECT_EQ(r.palette[336], 0xF800);
  EXPECT_EQ(r.palette[352], 0xEF95);
  EXPECT_EQ(r.palette[270], 0xFFFF);
  EXPECT_EQ(r.palette[271], 0x8410);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[8][0], 0x630Cu);
  EXPECT_EQ(r.lines[8][50], 0xF0F0F0F0u);
  EXPECT_EQ(r.lines[8][76], 2u);
  EXPECT_EQ(r.lines[9][1], 0xCCC0u);
  EXPECT_EQ(r.lines[32][51], 7u);
  EXPECT_EQ(r.lines[32][76], 0u);
  ASSERT_EQ(r.areas.size(), 7u);
  EXPECT_EQ(r.areas[14][0], 0x34D9u);
  EXPECT_EQ(r.areas[25][0], 0x52AAu);
  EXPECT_EQ(r.areas[7][1], 0u);
}

TEST(MapSetup, BitmapGroupsFollowTheOverrideMask) {
  PegResetResources();  // no image table: every bitmap null, the slots still set
  Recorder r;
  LoadBitmapTables(r);
  LoadNorthArrowSet(r, 1);
  EXPECT_EQ(r.fixedNorth, nullptr);
  EXPECT_EQ(r.markers.size(), 48u);  // the initial mask stores all
  Recorder masked;
  masked.mask = ~0xFu | 0x1;  // odd bitmaps left as they are
  LoadBitmapTables(masked);
  LoadNorthArrowSet(masked, 3);  // no such set
  EXPECT_EQ(masked.markers.size(), 16u);
  EXPECT_EQ(masked.markers.count({kMapCursorGroup, 0}), 1u);
  EXPECT_EQ(masked.markers.count({kMapCursorGroup, 1}), 0u);
  EXPECT_EQ(masked.markers.count({kMapPositionGroup, 14}), 1u);
  LoadSpecialSymbols(r);
  EXPECT_EQ(r.special.size(), 17u);
  EXPECT_EQ(r.special.count(36), 1u);
  LoadObjectSymbols(r);
  EXPECT_EQ(r.objects.count(0x3801), 1u);
  EXPECT_EQ(r.objects.count(0x2A3A), 1u);
}

// Each slot gets its own image: a bitmap per id whose width is the id, so
// a slot pointing at a neighbour's image shows by number.
TEST(MapSetup, MarkerSlotsTakeTheirImagesByHeadingSector) {
  static std::vector<PegBitmap> bitmaps;
  static std::vector<PegBitmapEntry> table;
  bitmaps.clear();
  table.clear();
  for (WORD id = 320; id <= 420; ++id) bitmaps.push_back(PegBitmap{0, 16, id, 1, 0, 0, nullptr});
  for (const PegBitmap& b : bitmaps) table.push_back({&b, b.width, 0});
  table.push_back({nullptr, 0, 0});
  PegResetResources();
  PegResourceRecord record;
  record.bitmaps = table.data();
  PegInstallResources(record);

  Recorder r;
  LoadBitmapTables(r);
  LoadNorthArrowSet(r, 2);
  auto image = [&](MapMarkerGroup g, int32_t k) -> int {
    const PegBitmap* b = r.markers[{g, k}];
    return b ? b->width : -1;
  };
  ASSERT_NE(r.fixedNorth, nullptr);
  EXPECT_EQ(r.fixedNorth->width, 362);
  // Heading sector k of the position marker: north first, turning east.
  constexpr int kPosition[kMapMarkerBitmaps] = {338, 337, 336, 335, 334, 333, 332, 331,
                                                330, 345, 344, 343, 342, 341, 340, 339};
  for (int32_t k = 0; k < kMapMarkerBitmaps; ++k) {
    EXPECT_EQ(image(kMapPositionGroup, k), kPosition[k]) << "position sector " << k;
    EXPECT_EQ(image(kMapCursorGroup, k), 363 + k) << "cursor " << k;
    EXPECT_EQ(image(kMapNorthGroup, k), 346 + k) << "north arrow " << k;
  }
  // The other two arrow sets start at their own images.
  const std::pair<int32_t, int> sets[] = {{0, 395}, {1, 379}};
  for (const auto& [set, first] : sets) {
    Recorder n;
    LoadNorthArrowSet(n, set);
    for (int32_t k = 0; k < kMapMarkerBitmaps; ++k)
      EXPECT_EQ(n.markers[std::make_pair(kMapNorthGroup, k)]->width, first + k)
          << "set " << set << " " << k;
  }
  PegResetResources();
}

TEST(MapSetup, ScaleTextsFillTheFiveSlotsOfEachLevel) {
  // Only this case's texts: a text registered first keeps its id.
  PegClearStringTables();
  static const PegStringEntry kTexts[] = {
      {388, u"400 m"}, {343, u"1/4 mi"}, {300, u"0.21 nm"}, {377, u"3200 km"}};
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
  Recorder r;
  LoadScaleTexts(r);
  EXPECT_EQ(r.scale.size(), 120u);
  EXPECT_EQ(r.scale[std::make_pair(6, 3)], u"0.21 nm");  // nautical with feet
  EXPECT_EQ(r.scale[std::make_pair(6, 2)], u"400 m");    // nautical with metres
  EXPECT_EQ(r.scale[std::make_pair(6, 4)], u"1/4 mi");   // statute with yards
  EXPECT_EQ(r.scale[std::make_pair(24, 0)], u"3200 km");
  EXPECT_EQ(ScaleTextId(1, 4), 376);
  EXPECT_EQ(ScaleTextId(25, 0), 0);
  EXPECT_EQ(ScaleTextId(3, 7), 0);
}

}  // namespace
