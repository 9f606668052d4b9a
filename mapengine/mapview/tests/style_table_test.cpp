// The style table: zoom classes, overrides, palette defaults, styling by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kx/mapview/palette.h"
#include "kx/mapview/renderer.h"
#include "kx/mapview/tilt_projection.h"
#include "kx/mapview/style_table.h"
#include "recording_canvas.h"

namespace {

using kx_mapview_test::RecordingCanvas;

// Checks how a style table turns definitions, zoom, perspective and overrides into the style,
// colour or primitive that is used, reading the result from return values or from the lines a
// RecordingCanvas logs. RoundStyle supplies a definition whose width differs at each entry, so the
// logged dot diameter tells which entry was taken. The primitive tests follow one order: set a
// definition, mark the table for rebuild, Apply a zoom, then fetch the style. The palette is
// reached without a table, so its entries are shared between tables.
kxLineStyle_t RoundStyle(int32_t lastEntry) {
  kxLineStyle_t s{};
  // Shows up in the canvas log as c4660, the decimal form.
  s.colour0 = 0x1234;
  s.colourMode = 2;  // native colours
  for (int32_t e = 0; e < kLevelEntries; ++e) {
    s.kind[e] = kLineRound;
    s.width[e] = 10 + e;
  }
  s.lastEntry = lastEntry;
  return s;
}

// Zoom classes count from 1 and entries from 0, so zoom 3 takes entry 2 and width 12. Past
// lastEntry the last one holds: with lastEntry 3, zooms 4, 12 and 24 all give width 13.
TEST(StyleTable, PerZoomEntriesUpToTheLastEntry) {
  RecordingCanvas canvas;
  kxCStyleTable table(&canvas, 4);
  ASSERT_TRUE(table.SetLineStyleDef(5, RoundStyle(3)));
  struct Case {
    int32_t zoom, width;
  } cases[] = {{1, 10}, {2, 11}, {3, 12}, {4, 13}, {12, 13}, {24, 13}};
  const kxPoint_t pts[] = {{0, 0}, {10, 0}};
  for (const Case& c : cases) {
    table.SetRebuild(1);
    table.Apply(c.zoom, 0);
    ASSERT_NE(nullptr, table.GetLineStyle(5)) << c.zoom;
    // Empties the log so that front() below is the first call of this draw and not of an earlier
    // case.
    canvas.calls.clear();
    table.GetLineStyle(5)->Draw(pts, 2, 1);
    EXPECT_EQ("Dot 0,0 d" + std::to_string(c.width) + " c4660", canvas.calls.front()) << c.zoom;
  }
  // A zero kind at the zoom class: no primitive.
  kxLineStyle_t off = RoundStyle(23);
  // Entry 6 belongs to zoom 7. The last entry is 23 here, so the lookup is not cut short before it
  // reaches the zero kind.
  off.kind[6] = 0;
  table.SetLineStyleDef(5, off);
  table.SetRebuild(1);
  table.Apply(7, 0);
  EXPECT_EQ(nullptr, table.GetLineStyle(5));
  // Ids outside the range give null on lookup, while the setter reports them by returning false.
  // It also refuses id 0.
  EXPECT_EQ(nullptr, table.GetLineStyle(112));
  EXPECT_EQ(nullptr, table.GetLineStyle(-1));
  EXPECT_EQ(nullptr, table.GetAreaStyle(96));
  EXPECT_FALSE(table.SetLineStyleDef(0, off));
  EXPECT_FALSE(table.SetLineStyleDef(112, off));
  EXPECT_EQ(table.GetTextStyle(19), table.GetTextStyle(40));
}

// The renderer refills the bound style table with the standard or the
// alternative default set over the map control's own definitions.
TEST(StyleTable, TheRendererLoadsTheDefaultAndTheAlternativeSets) {
  RecordingCanvas canvas;
  kxCStyleTable table(&canvas, 4);
  kxCMapStyleSet standard(nullptr, nullptr), plain(nullptr, nullptr);
  plain.LoadPlainStyles();
  auto sameLine = [](const kxLineStyle_t& a, const kxLineStyle_t& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  // Compares these four fields alone; a difference in another field of the area style would go
  // unnoticed.
  auto sameArea = [](const kxAreaStyle_t& a, const kxAreaStyle_t& b) {
    return a.colour0 == b.colour0 && a.colour1 == b.colour1 &&
           std::memcmp(a.kind, b.kind, sizeof a.kind) == 0 && a.fillPattern == b.fillPattern;
  };
  // Searches for the first style that differs between the two sets, so the test does not depend on
  // particular ids. Index 0 is left out because SetLineStyleDef refuses it.
  int32_t line = -1, area = -1;
  for (int32_t i = 1; i < kLineStyleCount && line < 0; ++i)
    if (!sameLine(standard.LineStyles()[i], plain.LineStyles()[i])) line = i;
  for (int32_t i = 1; i < kAreaStyleCount && area < 0; ++i)
    if (!sameArea(standard.AreaStyles()[i], plain.AreaStyles()[i])) area = i;
  // With no differing style the checks below could not tell the sets apart, and -1 would be used
  // as an index.
  ASSERT_GT(line, 0);
  ASSERT_GT(area, 0);
  kxCMapRenderer renderer;
  // Bound without an engine: loading the style sets needs just the table.
  renderer.Bind(&canvas, nullptr, &table);
  // Puts in a definition from neither set, so the load has to overwrite it for the comparison to
  // hold.
  ASSERT_TRUE(table.SetLineStyleDef(line, RoundStyle(3)));
  renderer.LoadAlternativeStyles();
  EXPECT_TRUE(sameLine(plain.LineStyles()[line], table.Styles().LineStyles()[line]));
  EXPECT_TRUE(sameArea(plain.AreaStyles()[area], table.Styles().AreaStyles()[area]));
  renderer.LoadDefaultStyles();
  EXPECT_TRUE(sameLine(standard.LineStyles()[line], table.Styles().LineStyles()[line]));
  EXPECT_TRUE(sameArea(standard.AreaStyles()[area], table.Styles().AreaStyles()[area]));
  // Built anew: the style of the definition the map control had set is
  // gone with it.
  ASSERT_TRUE(table.SetLineStyleDef(line, RoundStyle(3)));
  renderer.LoadDefaultStyles();
  const kxPrimitiveDesc_t d = table.Styles().ResolveLineStyle(line);
  // Works whichever kind the default set has here: a zero kind must go with a null primitive, any
  // other kind with a real one.
  EXPECT_EQ(d.kind == 0, table.GetLineStyle(line) == nullptr);
  kxCMapRenderer unbound;
  unbound.LoadDefaultStyles();  // nothing to fill
}

TEST(StyleTable, PerspectiveRebuildsWithLighterKinds) {
  RecordingCanvas canvas;
  kxCStyleTable table(&canvas, 1);
  // With lastEntry 0 every zoom uses entry 0, so the width of 3 set next applies at zoom 9.
  kxLineStyle_t s = RoundStyle(0);
  s.width[0] = 3;
  table.SetLineStyleDef(5, s);
  table.SetRebuild(1);
  table.Apply(9, 0);
  kxCLinePrimitive* flat = table.GetLineStyle(5);
  table.Apply(9, 0);  // nothing changed: nothing rebuilt
  EXPECT_EQ(flat, table.GetLineStyle(5));
  // The zoom stays the same and SetRebuild is not called again: the changed perspective flag alone
  // must bring the new primitive.
  table.Apply(9, 1);
  EXPECT_EQ(1, table.GetPerspective());
  kxCPerspective p;
  p.Setup(0, 0, 480, 272, 0.5f, 0);
  const kxPoint_t pts[] = {{100, 200}, {300, 200}};
  table.GetLineStyle(5)->DrawProjected(&p, pts, 2, 1);
  // The bracket keeps other Fill lines out of the count; the single segment gives one polygon.
  EXPECT_EQ(1u, canvas.Count("Fill ["));  // drawn as a corridor
}

// The table has three layers, so 0 to 2 are valid. The resolvers take the layer last, and
// ResolveLineColour takes the colour before the style.
TEST(StyleTable, OverridesStayOffUntilASetterSwitchesThemOn) {
  RecordingCanvas canvas;
  kxCStyleTable table(&canvas, 3);
  EXPECT_EQ(7, table.ResolveLineStyle(7, 0));
  EXPECT_EQ(40, table.ResolveLineColour(40, 7, 0));
  EXPECT_TRUE(table.SetLayerColour(1, 12));
  EXPECT_EQ(7, table.ResolveLineStyle(7, 0));  // a colour setter leaves styles alone
  EXPECT_EQ(12, table.ResolveLineColour(40, 7, 1));
  EXPECT_EQ(40, table.ResolveLineColour(40, 7, 0));
  EXPECT_TRUE(table.SetLineStyleColour(7, 13));
  EXPECT_EQ(13, table.ResolveLineColour(40, 7, 0));
  EXPECT_EQ(12, table.ResolveLineColour(40, 7, 1));  // the layer comes first

  EXPECT_TRUE(table.SetLineStyleRemap(7, 9));
  EXPECT_EQ(9, table.ResolveLineStyle(7, 0));
  EXPECT_EQ(9, table.ResolveLineStyle(7, 99));  // a bad layer falls through
  EXPECT_TRUE(table.SetLayerLineStyle(2, 100));
  // The layer's own style wins over the remap: 7 gives 100 on layer 2, though it gives 9 on layer
  // 0.
  EXPECT_EQ(100, table.ResolveLineStyle(7, 2));
  EXPECT_EQ(300, table.ResolveLineStyle(300, 0));  // unmapped display types pass

  // The setters run while this array is being filled, so all of them have been called before the
  // first result is checked.
  struct Refused {
    const char* what;
    bool result;
  } refused[] = {
      {"area style 96", table.SetLayerAreaStyle(0, 96)},
      {"area style -1", table.SetLayerAreaStyle(0, -1)},
      {"layer 3", table.SetLayerLineStyle(3, 1)},
      {"remap to 112", table.SetLineStyleRemap(1, 112)},
      {"area remap 96", table.SetAreaStyleRemap(96, 1)},
      {"colour 363", table.SetLayerColour(0, 363)},
      {"style colour -1", table.SetAreaStyleColour(1, -1)},
  };
  for (const Refused& r : refused) EXPECT_FALSE(r.result) << r.what;
  // 96 is refused as an area style but is a valid line style, as the line range goes up to 111.
  EXPECT_TRUE(table.SetLayerLineStyle(0, 96));

  EXPECT_EQ(352, table.GetCategoryOutlineColour(1));
  EXPECT_EQ(361, table.GetCategoryFillColour(5));
  // Zero comes back for category 6 and, below, for an outline that is switched off.
  EXPECT_EQ(0, table.GetCategoryFillColour(6));
  table.SetCategoryOutline(1, false);
  EXPECT_EQ(0, table.GetCategoryOutlineColour(1));
}

TEST(StyleTable, ASecondViewResetsThePaletteDefaults) {
  RecordingCanvas canvas;
  kxCStyleTable first(&canvas, 1);
  // Read after the first table is built, so this is the default that the second one must bring
  // back.
  const int32_t contour = kxMapPaletteGet(335);
  kxMapPaletteSet(335, 0x0101);
  kxMapPaletteSet(20, 0x0202);  // no default: black again
  // Built for its side effect on the shared palette; the object itself is not used again.
  kxCStyleTable second(&canvas, 1);
  EXPECT_EQ(contour, kxMapPaletteGet(335));
  EXPECT_EQ(0, kxMapPaletteGet(20));
}

TEST(StyleTable, LayersStyledByName) {
  // Name and class name both count: "Roads" matches nothing itself but gets 16 through "river
  // bank". "Water park" gets the park's 23, not the 24 of "Seaside".
  struct Case {
    int32_t kind;
    const char* name;
    const char* className;
    int32_t modeSet;           // style after mode set, -1 none
    int32_t modeClearTerrain;  // after mode clear with terrain
  } cases[] = {
      {1, "National Parks", "", 23, 18}, {1, "Seaside", "", 24, -1},
      {2, "Lake shore", "", -1, -1},     {2, "Roads", "river bank", 16, -1},
      {1, "Woods", "parkland", 23, 18},  {1, "Water park", "", 23, 18},  // the first match decides
      {1, "WATER", "", -1, -1},                                          // case-sensitive
      {0, "Park", "", -1, -1},  // point layers are never restyled
  };
  std::vector<kxNamedLayer_t> layers;
  // Layers are added in case order, so one index serves for the layer and its case.
  for (const Case& c : cases) layers.push_back({c.kind, c.name, c.className});
  const int32_t n = static_cast<int32_t>(layers.size());
  RecordingCanvas canvas;
  // One table for each mode, because overrides stay in a table and would mix the results.
  kxCStyleTable set(&canvas, n), clear(&canvas, n), bare(&canvas, n);
  kxStyleLayersByName(set, layers, true, false);
  kxStyleLayersByName(clear, layers, false, true);
  kxStyleLayersByName(bare, layers, false, false);
  for (int32_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    // Asking for style -1 makes an untouched layer visible: with no override the -1 passes
    // through, while "National Parks" returns 23. Kind 2 is read through the line styles, the
    // other kinds through the area styles.
    const int32_t resolveSet =
        c.kind == 2 ? set.ResolveLineStyle(-1, i) : set.ResolveAreaStyle(-1, i);
    EXPECT_EQ(c.modeSet, resolveSet) << c.name;
    EXPECT_EQ(c.modeClearTerrain, clear.ResolveAreaStyle(-1, i)) << c.name;
    // With both flags false no layer may be given an area style.
    EXPECT_EQ(-1, bare.ResolveAreaStyle(-1, i)) << c.name;
  }
}

}  // namespace
