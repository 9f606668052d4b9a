// Style tables, label drawers, the label placer and line label fitting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "canvas_fixture.h"
#include "font_fixture.h"
#include "kx/raster/label_drawers.h"
#include "kx/raster/label_placer.h"
#include "kx/raster/styles.h"
#include "kx/raster/view_services.h"
#include "tile_store_fixture.h"

using namespace kx_raster_test;

namespace {

// Every code 32..255 a glyph `width` pixels wide and `height` rows high.
TestFont Uniform(int width, int height, uint8_t kind = 1) {
  // Every glyph is solid, so n characters measure n * width pixels and positions can be worked out
  // by hand.
  std::map<int, std::vector<std::string>> glyphs;
  for (int c = 32; c <= 255; ++c)
    glyphs[c] = std::vector<std::string>(height, std::string(width, '1'));
  return TestFont(kind, 32, 255, glyphs);
}

// Fonts 0, 1 and 2 measure 2 x 8, 3 x 10 and 4 x 12 pixels a character, so a width or height tells
// which font was used. The five icons share one pixel array and are told apart by address.
struct Resources : kxIViewResources {
  TestFont small = Uniform(2, 8), medium = Uniform(3, 10), large = Uniform(4, 12);
  uint16_t iconPixels[20 * 10] = {};
  kxBitmap_t icons[5];
  Resources() {
    for (int i = 0; i < 5; ++i) icons[i] = {0, 16, 20, 10, 0, iconPixels};
  }
  // The added 1000 shows whether a colour went through the palette and with which index: 1274 is
  // entry 274.
  uint16_t GetPaletteColour(int32_t index) override { return static_cast<uint16_t>(1000 + index); }
  const kxFont_t* GetLabelFont(int32_t i) override {
    return i == 0 ? &small.font : i == 1 ? &medium.font : i == 2 ? &large.font : nullptr;
  }
  const kxBitmap_t* GetShieldIcon(int32_t i) override {
    return i >= 0 && i < 5 ? &icons[i] : nullptr;
  }
};

// A canvas that records text and bitmap calls.
class Recorder : public kxCCanvas565S {
 public:
  // The buffer goes to the base canvas, but the three overridden calls only append to the list, so
  // texts and bitmaps leave no pixels.
  Recorder(uint16_t* px, int w, int h) : kxCCanvas565S(px, w, h) {}
  std::vector<std::string> calls;
  void DrawText(const char* text, const kxFont_t* font, int32_t x, int32_t y, uint32_t colour,
                uint32_t) override {
    // The font is identified by its height, and the last argument is left out of the record.
    calls.push_back("text '" + std::string(text) + "' h" + std::to_string(font->height) + " " +
                    std::to_string(x) + "," + std::to_string(y) + " c" + std::to_string(colour));
  }
  void DrawBitmap(int32_t x, int32_t y, const kxBitmap_t*) override {
    calls.push_back("bitmap " + std::to_string(x) + "," + std::to_string(y));
  }
  void DrawRotatedText(const char* text, const kxFont_t*, int32_t x, int32_t y, int32_t dx,
                       int32_t dy, uint32_t colour, uint32_t halo) override {
    calls.push_back("rotated '" + std::string(text) + "' " + std::to_string(x) + "," +
                    std::to_string(y) + " d" + std::to_string(dx) + "," + std::to_string(dy) +
                    " c" + std::to_string(colour) + "/" + std::to_string(halo));
  }
};

struct Names : kxIMapDataContext {
  std::map<int, std::string> names;
  int lookups = 0;
  bool GetFeatureName(int32_t record, int32_t, char* buffer, uint32_t size) override {
    ++lookups;
    auto it = names.find(record);
    // An unknown record returns false and leaves the buffer unwritten.
    if (it == names.end()) return false;
    std::strncpy(buffer, it->second.c_str(), size);
    return true;
  }
};

}  // namespace

TEST(MapStyles, LevelEntriesKindsAndWidths) {
  Resources res;
  std::vector<uint16_t> px(4);
  kxCCanvas565Q canvas(px.data(), 2, 2);
  kxCMapStyleSet set(&canvas, &res);
  struct Case {
    int style, zoom, kind, width, second;
  };
  // The columns are style, zoom, kind, width and second width. Neighbouring zooms pin the level at
  // which an entry changes: style 5 is kind 5 at level 8 and kind 3 at level 9. Rows of zeros are
  // styles that resolve to an empty description at that level.
  const Case cases[] = {
      {2, 1, 5, 9, 2},  {2, 30, 5, 1, 1},   {7, 30, 2, 1, 0},  {10, 7, 2, 1, 0}, {14, 8, 2, 1, 0},
      {19, 1, 4, 1, 0}, {19, 2, 3, 1, 0},   {19, 24, 3, 1, 0}, {5, 8, 5, 1, 1},  {5, 9, 3, 1, 0},
      {46, 9, 3, 1, 0}, {6, 6, 5, 1, 1},    {6, 7, 3, 1, 0},   {47, 7, 3, 1, 0}, {51, 5, 10, 5, 1},
      {51, 6, 5, 3, 1}, {55, 20, 13, 1, 1}, {60, 1, 12, 1, 4}, {1, 1, 0, 0, 0},  {33, 5, 0, 0, 0},
      {58, 1, 0, 0, 0}, {111, 3, 0, 0, 0},  {39, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    set.SetZoom(c.zoom, 0);
    const kxPrimitiveDesc_t p = set.ResolveLineStyle(c.style);
    EXPECT_EQ(p.kind, c.kind) << "style " << c.style << " zoom " << c.zoom;
    EXPECT_EQ(p.width, c.width) << "style " << c.style << " zoom " << c.zoom;
    EXPECT_EQ(p.secondWidth, c.second) << "style " << c.style << " zoom " << c.zoom;
  }
  // Colours: palette for modes 0 and 1, own colour only in mode 1.
  set.SetZoom(1, 0);
  const kxPrimitiveDesc_t p2 = set.ResolveLineStyle(2);
  EXPECT_EQ(p2.colour0, 1274);
  EXPECT_EQ(p2.colour1, 1275);
  EXPECT_TRUE(p2.ownColour);
  EXPECT_FALSE(set.ResolveLineStyle(20).ownColour);
  EXPECT_EQ(set.ResolveLineStyle(8).dashMask, 0xF0F0F0F0u);
  // An edit of the table takes effect at the next resolve, without another SetZoom. Mode 2 hands
  // out the stored 274, where the palette would give 1274.
  set.LineStyles()[40].colourMode = 2;  // raw canvas colours
  EXPECT_EQ(set.ResolveLineStyle(40).colour0, 274);

  for (int style : {1, 21, 22, 25, 95}) EXPECT_EQ(set.ResolveAreaStyle(style).kind, 0) << style;
  const kxPrimitiveDesc_t a3 = set.ResolveAreaStyle(3);
  EXPECT_EQ(a3.kind, 2);
  // The addresses are compared, so a resolved style must point at the shared pattern and not at a
  // copy.
  EXPECT_EQ(a3.fillPattern, kxGetFillPattern(1));
  EXPECT_EQ(set.ResolveAreaStyle(16).dashMask, 0xFF00FF00u);
  EXPECT_EQ(set.ResolveAreaStyle(23).kind, 5);
}

TEST(MapStyles, PlainSetOverTheStandardOneAndBack) {
  std::vector<uint16_t> px(4);
  kxCCanvas565Q canvas(px.data(), 2, 2);
  // A new set already holds the standard styles, and loading the plain ones overwrites just the
  // entries they define. Style 3 keeps its widths of 9 and 5, while style 2 falls from 9 to 1 at
  // level 1. Loading the standard styles again brings the replaced entries back, and area 23 loses
  // its pattern. No resources are needed for kinds, widths and patterns.
  kxCMapStyleSet set(&canvas, nullptr);
  set.LoadPlainStyles();
  set.SetZoom(1, 0);
  EXPECT_EQ(set.ResolveLineStyle(3).width, 9);  // not a plain style: standard stays
  EXPECT_EQ(set.ResolveLineStyle(2).width, 1);
  EXPECT_EQ(set.ResolveLineStyle(19).kind, 4);
  EXPECT_EQ(set.ResolveLineStyle(19).width, 2);
  set.SetZoom(12, 0);
  EXPECT_EQ(set.ResolveLineStyle(2).kind, 5);  // single entry at every level
  EXPECT_EQ(set.ResolveLineStyle(2).width, 1);
  set.SetZoom(4, 0);
  EXPECT_EQ(set.ResolveLineStyle(3).width, 5);
  EXPECT_EQ(set.ResolveAreaStyle(23).fillPattern, kxGetFillPattern(2));
  EXPECT_EQ(set.ResolveAreaStyle(24).kind, 5);
  EXPECT_EQ(set.AreaStyles()[24].colour0, 280);
  set.LoadStandardStyles();
  set.SetZoom(1, 0);
  EXPECT_EQ(set.ResolveLineStyle(2).width, 9);
  EXPECT_EQ(set.AreaStyles()[24].colour0, 291);
  EXPECT_EQ(set.ResolveAreaStyle(23).fillPattern, nullptr);
}

TEST(MapStyles, FillPatterns) {
  const char* grids[8] = {"...X..X..X..X...", "...XX.XX.X.X....", ".XX.X..XX..X.XX.",
                          "X.X.....X.X.....", "..X..X..X.......", ".....X....X.....",
                          "............X...", "....XX........XX"};
  for (int n = 1; n <= 8; ++n) {
    const kxFillPattern_t* p = kxGetFillPattern(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->flags, 0x90u);
    EXPECT_EQ(p->key, 0x7FFFu);
    // A value other than the two expected ones becomes '?' and fails the comparison. The dots are
    // cells equal to the key.
    std::string got;
    for (int i = 0; i < 16; ++i)
      got += p->pixels[i] == 0x0200 ? 'X' : (p->pixels[i] == 0x7FFF ? '.' : '?');
    EXPECT_EQ(got, grids[n - 1]) << n;
  }
  EXPECT_EQ(kxGetFillPattern(0), nullptr);
  EXPECT_EQ(kxGetFillPattern(9), nullptr);
}

TEST(LabelDrawers, ShieldsCutTheirTextInPlace) {
  Resources res;
  std::vector<uint16_t> px(100 * 100);
  Recorder canvas(px.data(), 100, 100);
  std::unique_ptr<kxCLabelDrawer> number(
      kxCLabelDrawer::Create(1, &canvas, &res.small.font, &res.icons[0], 7, 0, 0));
  std::unique_ptr<kxCLabelDrawer> text(
      kxCLabelDrawer::Create(2, &canvas, &res.small.font, &res.icons[0], 8, 0, 0));
  // The number drawer shows the first run of digits and cuts the buffer right behind it: "B12x5"
  // becomes "B12" and 12 is drawn. Without digits not even the icon appears. The text drawer cuts
  // at a slash, but not at one in first place, so "/A1" stays whole and "A1/B2" becomes "A1".
  struct Case {
    kxCLabelDrawer* drawer;
    const char* in;
    const char* after;
    std::vector<std::string> calls;
  };
  // Icon 20 x 10 centred on (50, 40); small font 2 wide, 8 high.
  const Case cases[] = {
      {number.get(), "Route", "Route", {}},
      {number.get(), "12", "12", {"bitmap 40,35", "text '12' h8 48,36 c7"}},
      {number.get(), "A 23", "A 23", {"bitmap 40,35", "text '23' h8 48,36 c7"}},
      {number.get(), "B12x5", "B12", {"bitmap 40,35", "text '12' h8 48,36 c7"}},
      {text.get(), "/A1", "/A1", {"bitmap 40,35", "text '/A1' h8 47,36 c8"}},
      {text.get(), "A1/B2", "A1", {"bitmap 40,35", "text 'A1' h8 48,36 c8"}},
      {text.get(), "", "", {}},
  };
  for (const Case& c : cases) {
    // Draw writes into its text, so each case needs a writable copy.
    char buffer[32];
    std::strcpy(buffer, c.in);
    canvas.calls.clear();
    // The icon's corner is (50 - 10, 40 - 5). "12" is 4 pixels wide and 8 high, so it starts at
    // (48, 36). The zero box has no influence, and the drawer's own colour is used instead of 99.
    c.drawer->Draw(50, 40, {0, 0, 0, 0}, buffer, 99, 0, nullptr);
    EXPECT_EQ(canvas.calls, c.calls) << c.in;
    EXPECT_STREQ(buffer, c.after) << c.in;
  }
  EXPECT_TRUE(number->IsCentred());
  // The width is that of the icon, whatever the text.
  EXPECT_EQ(number->GetWidth("anything"), 20);
  EXPECT_EQ(number->GetHeight(), 10);
}

TEST(LabelDrawers, TextHaloBandedAndRotatedDrawers) {
  Resources res;
  std::vector<uint16_t> px(100 * 240);
  Recorder canvas(px.data(), 100, 240);
  char text[] = "ab";
  std::unique_ptr<kxCLabelDrawer> plain(
      kxCLabelDrawer::Create(3, &canvas, &res.medium.font, nullptr, 5, 0, 0));
  // The text starts at the box's left edge and ends at row y: 50 - 10 = 40. The last argument of
  // Create picks the colour, 0 for the 77 given to Draw and 1 for the drawer's own 5.
  plain->Draw(0, 50, {10, 0, 0, 0}, text, 77, 0, nullptr);
  std::unique_ptr<kxCLabelDrawer> own(
      kxCLabelDrawer::Create(3, &canvas, &res.medium.font, nullptr, 5, 0, 1));
  own->Draw(0, 50, {10, 0, 0, 0}, text, 77, 0, nullptr);
  EXPECT_EQ(canvas.calls,
            (std::vector<std::string>{"text 'ab' h10 10,40 c77", "text 'ab' h10 10,40 c5"}));

  canvas.calls.clear();
  std::unique_ptr<kxCLabelDrawer> halo(
      kxCLabelDrawer::Create(4, &canvas, &res.small.font, nullptr, 5, 6, 1));
  // The text goes one pixel in from (30, 20 - 8), to (31, 13), which leaves room for the halo
  // copies on its left and top. It is drawn last so that the halo does not cover it.
  halo->Draw(0, 20, {30, 0, 0, 0}, text, 77, 0, nullptr);
  EXPECT_EQ(canvas.calls,
            (std::vector<std::string>{"text 'ab' h8 31,12 c6", "text 'ab' h8 31,14 c6",
                                      "text 'ab' h8 30,13 c6", "text 'ab' h8 32,13 c6",
                                      "text 'ab' h8 31,13 c5"}));

  // 240 rows: small font above row 60, medium above 120, large below;
  // without perspective always large.
  std::unique_ptr<kxCLabelDrawer> banded(kxCBandedHaloTextDrawer::Create(
      &canvas, &res.large.font, &res.medium.font, &res.small.font, 5, 6, 1));
  struct Case {
    int y;
    uint8_t perspective;
    int height;
  };
  for (const Case c :
       {Case{59, 1, 8}, Case{60, 1, 10}, Case{119, 1, 10}, Case{120, 1, 12}, Case{10, 0, 12}}) {
    canvas.calls.clear();
    banded->Draw(0, c.y, {0, 0, 0, 0}, text, 0, c.perspective, nullptr);
    // Four halo copies come first, so the fifth call is the text itself and names the font that
    // was chosen.
    ASSERT_EQ(canvas.calls.size(), 5u);
    EXPECT_NE(canvas.calls[4].find(" h" + std::to_string(c.height) + " "), std::string::npos)
        << c.y;
  }
  // GetWidth is given no row, so it cannot know the band and answers for the largest font.
  EXPECT_EQ(banded->GetWidth("ab"), 8);  // measured in the large font
  EXPECT_EQ(banded->GetHeight(), 12);

  canvas.calls.clear();
  std::unique_ptr<kxCLabelDrawer> rotated(
      kxCLabelDrawer::Create(5, &canvas, &res.large.font, nullptr, 5, 6, 0));
  // This drawer reads the box as the two ends of a baseline: dx = 70 - 10 = 60, and dy = 60 - 20 =
  // 40, counted upward. The point (40, 50) is passed on unchanged. Its own colours are used even
  // though the last argument of Create is 0.
  rotated->Draw(40, 50, {10, 60, 70, 20}, text, 77, 0, nullptr);
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"rotated 'ab' 40,50 d60,40 c5/6"}));
  EXPECT_EQ(rotated->GetWidth("ab"), 0);

  // Type numbers outside 1 to 5, here 0 and 6, still give an object, which draws nothing and
  // measures 0.
  for (int type : {0, 6}) {
    std::unique_ptr<kxCLabelDrawer> base(
        kxCLabelDrawer::Create(type, &canvas, &res.large.font, nullptr, 5, 6, 1));
    canvas.calls.clear();
    base->Draw(10, 10, {0, 0, 0, 0}, text, 1, 0, nullptr);
    EXPECT_TRUE(canvas.calls.empty());
    EXPECT_EQ(base->GetWidth("ab"), 0);
    EXPECT_EQ(base->GetHeight(), 0);
  }
  // Characters above 127 count when the font covers them.
  const char high[] = {static_cast<char>(0xE9), 0};
  EXPECT_EQ(plain->GetWidth(high), 3);
}

TEST(LabelDrawers, TheStyleSetInstallsOneDrawerPerStyle) {
  Resources res;
  std::vector<uint16_t> px(100 * 240);
  Recorder canvas(px.data(), 100, 240);
  kxCMapStyleSet set(&canvas, &res);
  // No drawer is installed before the first SetZoom, so the lookup gives null.
  EXPECT_EQ(set.GetLabelDrawer(3), nullptr);
  set.SetZoom(5, 0);
  for (int s : {5, 6, 7, 8, 9}) EXPECT_TRUE(set.GetLabelDrawer(s)->IsCentred()) << s;
  // Style 30 is served by the very same drawer as style 19.
  EXPECT_EQ(set.GetLabelDrawer(30), set.GetLabelDrawer(19));
  EXPECT_EQ(set.GetLabelDrawer(17)->GetHeight(), 8);
  EXPECT_EQ(set.GetLabelDrawer(14)->GetHeight(), 10);
  EXPECT_EQ(set.GetLabelDrawer(21)->GetHeight(), 12);
  EXPECT_EQ(set.GetLabelDrawer(23)->GetHeight(), 8);
  EXPECT_EQ(set.GetLabelDrawer(0)->GetWidth("a"), 3);  // style 0: large font 1
  EXPECT_EQ(set.GetLabelDrawer(1)->GetWidth("a"), 4);
  // The same level and flag rebuild nothing; a change rebuilds.
  kxCLabelDrawer* before = set.GetLabelDrawer(2);
  set.SetZoom(5, 0);
  // An equal pointer shows that the drawer was kept. A pointer held like this must not be used
  // after a SetZoom that changes the level or the flag.
  EXPECT_EQ(set.GetLabelDrawer(2), before);
  set.SetZoom(5, 1);
  EXPECT_EQ(set.Perspective(), 1);
}

namespace {

struct Scene {
  // Members are built in the order they are declared, so px must stay above canvas, and styles and
  // placer below what they point to. SetZoom runs here because it installs the drawers that the
  // placer measures with.
  Scene() : canvas(px.data(), 200, 240), styles(&canvas, &res), placer(&styles, &canvas, nullptr) {
    styles.SetZoom(5, 0);
  }
  Resources res;
  std::vector<uint16_t> px = std::vector<uint16_t>(200 * 240);
  Recorder canvas;
  kxCMapStyleSet styles;
  kxCLabelPlacer placer;
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < placer.GetCount(); ++i) {
      const kxLabel_t& l = placer.GetLabel(i);
      // A label reads as record, anchor and style: "2@55,60s3" is record 2 at (55, 60) in style 3.
      out.push_back(std::to_string(l.recordNumber) + "@" + std::to_string(l.anchorX) + "," +
                    std::to_string(l.anchorY) + "s" + std::to_string(l.style));
    }
    return out;
  }
};

}  // namespace

TEST(LabelPlacer, ConflictsSettleByStylePositionAndFeature) {
  struct Proposal {
    int record, x, y, style;
  };
  struct Case {
    const char* name;
    std::vector<Proposal> proposals;
    std::vector<std::string> kept;
  };
  // Between overlapping labels the smaller style number wins and takes over the loser's slot, so
  // the order of the list is kept. Within one style the lower label on screen wins, then the left
  // one. Style 0 is not displaced and does not conflict with itself. A style 3 box reaches from 5
  // pixels left of its anchor to 50 right and from 20 above to 3 below, so at x = -50 it ends at
  // column 0 and at y = 260 it starts at row 240; both are still accepted.
  const Case cases[] = {
      {"lower bottom stays", {{1, 50, 50, 3}, {2, 55, 60, 3}}, {"2@55,60s3"}},
      {"higher candidate loses", {{1, 50, 60, 3}, {2, 55, 50, 3}}, {"1@50,60s3"}},
      {"equal bottoms: the left one stays", {{1, 50, 50, 3}, {2, 40, 50, 3}}, {"2@40,50s3"}},
      {"equal bottoms, candidate right", {{1, 50, 50, 3}, {2, 60, 50, 3}}, {"1@50,50s3"}},
      {"smaller style replaces in place",
       {{1, 50, 50, 3}, {9, 1, 1, 4}, {2, 52, 52, 1}},
       {"2@52,52s1", "9@1,1s4"}},
      {"style 0 keeps its place", {{1, 50, 50, 0}, {2, 52, 52, 1}}, {"1@50,50s0"}},
      {"two style 0 labels both stay",
       {{1, 50, 50, 0}, {2, 52, 52, 0}},
       {"1@50,50s0", "2@52,52s0"}},
      {"one label a feature", {{1, 50, 50, 3}, {1, 150, 200, 1}}, {"1@50,50s3"}},
      {"apart: both", {{1, 20, 50, 3}, {2, 120, 150, 3}}, {"1@20,50s3", "2@120,150s3"}},
      {"outside the accept rectangle", {{1, -60, 50, 3}, {2, 50, 264, 3}}, {}},
      {"touching the accept rectangle",
       {{1, -50, 50, 3}, {2, 50, 260, 3}},
       {"1@-50,50s3", "2@50,260s3"}},
  };
  for (const Case& c : cases) {
    Scene s;
    for (const Proposal& p : c.proposals)
      s.placer.AddFeatureLabel(p.x, p.y, {p.record, 0}, p.style);
    EXPECT_EQ(s.Labels(), c.kept) << c.name;
  }
  // The same record in another map (low 16 bits differ) is another feature.
  Scene s;
  s.placer.AddFeatureLabel(50, 50, {1, 0x10001}, 3);
  // The positions lie far apart, so boxes play no part. This label shares the low 16 bits 0x0001
  // with the one before and is dropped as the same feature, while 0x0002 below is new.
  s.placer.AddFeatureLabel(150, 150, {1, 0x20001}, 3);
  s.placer.AddFeatureLabel(150, 50, {1, 0x00002}, 3);
  EXPECT_EQ(s.placer.GetCount(), 2u);
}

TEST(LabelPlacer, DrawingExportAndTexts) {
  Scene s;
  Names names;
  names.names = {{1, "Alpha"}, {2, "Beta"}, {3, "Gamma"}};
  s.placer.AddFeatureLabel(20, 50, {1, 0}, 0);
  s.placer.AddFeatureLabel(25, 52, {2, 0}, 0);     // style 0 overlaps style 0
  s.placer.AddFeatureLabel(150, 200, {3, 0}, 24);  // never shown
  s.placer.AddTextLabel(100, 120, "Free", 19);
  s.canvas.calls.clear();
  s.placer.DrawLabels(&names);
  // Newest first; both style 0 labels drawn, with their halos.
  ASSERT_EQ(s.canvas.calls.size(), 11u);
  EXPECT_NE(s.canvas.calls[0].find("'Free'"), std::string::npos);
  EXPECT_NE(s.canvas.calls[1].find("'Beta'"), std::string::npos);
  EXPECT_NE(s.canvas.calls[6].find("'Alpha'"), std::string::npos);
  std::list<kxLabelInfo_t> out;
  s.placer.ExportLabels(out, &names);
  // The export runs in the order of adding, oldest first, and leaves out the style 24 label.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_STREQ(out.front().text, "Alpha");
  EXPECT_EQ(out.front().width, 3 * 5);  // style 0 measures in label font 1
  EXPECT_EQ(out.front().height, 10);
  EXPECT_EQ(out.back().shieldIcon, nullptr);
  // The drawn box follows the real text.
  EXPECT_EQ(s.placer.GetLabel(0).box.right, s.placer.GetLabel(0).box.left + 15);

  // A feature label whose real text is wider than its box is skipped when it
  // runs into a label drawn before it.
  Scene w;
  names.names[4] = std::string(40, 'W');
  w.placer.AddFeatureLabel(20, 50, {4, 0}, 3);
  w.placer.AddFeatureLabel(100, 50, {5, 0}, 4);
  // Names are looked up when drawing, so this one still counts although its label was added
  // earlier.
  names.names[5] = "x";
  w.canvas.calls.clear();
  w.placer.DrawLabels(&names);
  // Label 5 is newer and drawn first. The long name starting at x = 20 would then run into it, so
  // only the five calls of 'x' remain.
  ASSERT_EQ(w.canvas.calls.size(), 5u);
  EXPECT_NE(w.canvas.calls[4].find("'x'"), std::string::npos);

  // Texts are cut at 255 characters; shields export their icon.
  Scene t;
  const std::string longText(400, 'q');
  t.placer.AddTextLabel(50, 50, longText.c_str(), 19);
  t.placer.AddFeatureLabel(150, 150, {7, 0}, 6);
  names.names[7] = "7";
  EXPECT_EQ(std::strlen(t.placer.GetLabel(0).text), 255u);
  std::list<kxLabelInfo_t> shields;
  t.placer.ExportLabels(shields, &names);
  // The exported icon is the address of the resource itself, and style 6 uses icon 1.
  EXPECT_EQ(shields.back().shieldIcon, &t.res.icons[1]);
}

TEST(LabelPlacer, HitTestFindsTheTopmostBoxUnderAPoint) {
  Scene s;
  s.placer.AddTextLabel(40, 40, "One", 19);
  s.placer.AddTextLabel(200, 100, "Two", 19);
  for (int32_t i = 0; i < 2; ++i) {
    const kxLabelBox_t& b = s.placer.GetLabel(i).box;
    EXPECT_EQ(i, s.placer.HitTest(b.left, b.top));
    // Right and bottom edges belong to the box, and one pixel further is a miss. Boxes can be hit
    // without having been drawn.
    EXPECT_EQ(i, s.placer.HitTest(b.right, b.bottom));
    EXPECT_EQ(-1, s.placer.HitTest(b.right + 1, b.bottom));
  }
  EXPECT_EQ(-1, s.placer.HitTest(0, 0));
  s.placer.Clear();
  EXPECT_EQ(-1, s.placer.HitTest(40, 40));
}

TEST(LabelPlacer, PerspectiveShieldsAndLineTexts) {
  Scene s;
  FakePerspective perspective(40);  // y halves; horizon at row 40
  // This placer shares the scene's styles and canvas but has a projection, so the labels are read
  // from it below and not through Labels(), which looks at the scene's own placer.
  kxCLabelPlacer placer(&s.styles, &s.canvas, &perspective);
  s.styles.SetZoom(5, 1);
  placer.AddFeatureLabel(50, 60, {1, 0}, 3);    // projects to row 30: above the horizon
  placer.AddTextLabel(50, 60, "T", 19);         // text labels have no horizon test
  placer.AddFeatureLabel(150, 200, {2, 0}, 3);  // row 100
  // Stored anchors are the projected ones, 60 to 30 and 200 to 100. Record -1 marks a label that
  // belongs to no feature.
  EXPECT_EQ(std::vector<std::string>({"-1@50,30s19", "2@150,100s3"}), [&] {
    std::vector<std::string> v;
    for (size_t i = 0; i < placer.GetCount(); ++i)
      v.push_back(std::to_string(placer.GetLabel(i).recordNumber) + "@" +
                  std::to_string(placer.GetLabel(i).anchorX) + "," +
                  std::to_string(placer.GetLabel(i).anchorY) + "s" +
                  std::to_string(placer.GetLabel(i).style));
    return v;
  }());

  struct Case {
    std::vector<kxPoint_t> line;
    int style;
    std::vector<std::string> labels;
  };
  // Three points make two segments, and the second one, from 90 to 170, counts as the middle: 130.
  // In the long line the later candidates fall away because the feature already has its label.
  const Case cases[] = {
      // Chord 160 < 350 / 2: one candidate at the middle of the middle segment.
      {{{10, 100}, {90, 100}, {170, 100}}, 6, {"9@130,100s6"}},
      {{{10, 100}, {14, 100}}, 6, {}},  // chord below 5
      // 600-pixel line, spacing 200: first candidate 50 in; one label per feature.
      {{{0, 100}, {300, 100}, {600, 100}, {601, 100}}, 11, {"9@50,100s11"}},
  };
  for (const Case& c : cases) {
    Scene t;
    t.placer.AddLineShields(c.line.data(), static_cast<int32_t>(c.line.size()), {9, 0}, c.style);
    EXPECT_EQ(t.Labels(), c.labels) << c.line.size();
  }
  Scene t;
  // A shield needs a feature, so record -1 places nothing even on a line that is long enough.
  t.placer.AddLineShields(cases[0].line.data(), 3, {-1, 0}, 6);
  EXPECT_EQ(t.placer.GetCount(), 0u);

  // A text every twentieth segment, at the segment's middle.
  std::vector<kxPoint_t> line;
  for (int i = 0; i < 45; ++i) line.push_back({i * 4, 100 + (i % 2)});
  Scene u;
  u.placer.AddLineTexts(line.data(), 45, "R", 17);
  // The 44 segments give texts at segments 0, 20 and 40. Segment 20 runs from x = 80 to 84, so its
  // middle is 82, and the middle height 100.5 is cut to 100.
  EXPECT_EQ(u.Labels(), (std::vector<std::string>{"-1@2,100s17", "-1@82,100s17", "-1@162,100s17"}));
  // An empty text adds nothing, so the count stays at 3.
  u.placer.AddLineTexts(line.data(), 45, "", 17);
  EXPECT_EQ(u.placer.GetCount(), 3u);
}

TEST(LabelPlacer, LabelStyleOfAFeature) {
  struct Case {
    int cls, type;
    uint32_t shield;
    int style;
  };
  // The columns are class, type, shield and expected style. Shield numbers 0 to 4 override the
  // class and give style 5 + shield, which are the centred shield drawers: 4 gives 9. From 5 on
  // the class and type decide, and the unlisted type 99 of class 11 falls back to style 19.
  const Case cases[] = {{11, 12, 9, 1},  {11, 15, 9, 4},  {11, 28, 9, 0},  {11, 31, 9, 0},
                        {11, 99, 9, 19}, {12, 23, 9, 16}, {12, 24, 9, 15}, {12, 1, 9, 20},
                        {13, 2, 9, 10},  {13, 4, 9, 11},  {13, 5, 9, 12},  {13, 8, 9, 13},
                        {13, 20, 9, 14}, {13, 3, 9, 18},  {15, 1, 9, 21},  {15, 2, 9, 22},
                        {15, 7, 9, 23},  {14, 1, 9, 19},  {13, 2, 0, 5},   {11, 12, 4, 9},
                        {11, 12, 5, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(kxCLabelPlacer::GetLabelStyle(c.cls, c.type, c.shield), c.style)
        << c.cls << "/" << c.type << "/" << c.shield;
  }
}

TEST(LineLabels, FittingOrientationAndBaselines) {
  // Font 2 pixels a character; names from the record number.
  const TestFont font = Uniform(2, 8);
  Names names;
  // At 2 pixels a character, 50 letters measure 100 pixels, exactly the straight test line, and 51
  // measure 102.
  names.names = {{1, std::string(50, 'n')}, {2, std::string(51, 'n')}, {3, ""}, {4, "abcd"}};
  struct Case {
    const char* name;
    int record;
    std::vector<kxPoint_t> line;
    bool placed;
    kxLabelBox_t baseline;
  };
  // The name is centred on the line: 100 pixels on a line from 20 to 180 run from 50 to 150. A
  // name of 8 pixels fits the middle piece of the bent line and follows it at row 110. Baselines
  // are turned to read left to right, and vertical ones to read upward. In the last case the
  // vertex lies 60 pixels off a 100-pixel chord, which is too much.
  const Case cases[] = {
      {"exactly as long as the line", 1, {{50, 100}, {150, 100}}, true, {50, 100, 150, 100}},
      {"wider than the line", 2, {{50, 100}, {150, 100}}, false, {}},
      {"straight two segments", 1, {{20, 100}, {80, 100}, {180, 100}}, true, {50, 100, 150, 100}},
      // Interior vertices 10 pixels to the positive side of a 100-pixel chord:
      // offset -5, halfway between chord and bend.
      {"bend", 1, {{50, 100}, {80, 110}, {120, 110}, {150, 100}}, true, {50, 105, 150, 105}},
      {"short name on the middle piece",
       4,
       {{50, 100}, {80, 110}, {120, 110}, {150, 100}},
       true,
       {96, 110, 104, 110}},
      {"right to left is reversed", 4, {{150, 100}, {50, 100}}, true, {96, 100, 104, 100}},
      {"top to bottom reads upward", 4, {{100, 50}, {100, 150}}, true, {100, 104, 100, 96}},
      {"empty name", 3, {{50, 100}, {150, 100}}, true, {100, 100, 100, 100}},
      {"too crooked", 4, {{50, 100}, {100, 160}, {150, 100}}, false, {}},
  };
  for (const Case& c : cases) {
    Scene s;
    s.placer.AddLineLabel(&s.canvas, &names, c.line.data(), static_cast<int32_t>(c.line.size()),
                          {c.record, 0}, &font.font);
    ASSERT_EQ(s.placer.GetCount(), c.placed ? 1u : 0u) << c.name;
    if (!c.placed) continue;
    const kxLabel_t& l = s.placer.GetLabel(0);
    EXPECT_EQ(l.style, 25) << c.name;
    EXPECT_STREQ(l.text, names.names[c.record].c_str()) << c.name;
    // For a line label the box holds the start and end of the baseline, not a sorted rectangle:
    // the vertical case has top 104 and bottom 96.
    EXPECT_EQ(
        (std::vector<int>{l.box.left, l.box.top, l.box.right, l.box.bottom}),
        (std::vector<int>{c.baseline.left, c.baseline.top, c.baseline.right, c.baseline.bottom}))
        << c.name;
  }
}

TEST(LineLabels, BaselinesConflictOnlyWhenTheyCross) {
  const TestFont font = Uniform(2, 8);
  struct Case {
    const char* name;
    kxPoint_t s, e;
    bool conflict;
  };
  // The first label runs from (50, 100) to (150, 100).
  const Case cases[] = {
      {"parallel", {50, 110}, {150, 110}, false},
      {"crossing", {100, 50}, {110, 150}, true},
      {"touching at an end", {150, 100}, {200, 150}, false},
      {"beyond the end on the same line", {160, 90}, {200, 50}, false},
  };
  for (const Case& c : cases) {
    // Each text as long as its chord (2 pixels a character).
    const std::string text(static_cast<size_t>(std::hypot(c.e.x - c.s.x, c.e.y - c.s.y) / 2), 'a');
    Scene t;
    // Both labels carry record -1, so the rule of one label a feature cannot remove the second and
    // only the crossing decides.
    t.placer.PlaceLineLabel(std::string(50, 'a').c_str(), 50, &font.font, {50, 100}, {150, 100}, 0,
                            {-1, 0});
    t.placer.PlaceLineLabel(text.c_str(), static_cast<int32_t>(text.size()), &font.font, c.s, c.e,
                            0, {-1, 0});
    EXPECT_EQ(t.placer.GetCount(), c.conflict ? 1u : 2u) << c.name;
  }
  kxPoint_t ip;
  // Parallel lines have no crossing point and return false, while the diagonals meet in the
  // middle, at (5, 5).
  EXPECT_FALSE(kxCLabelPlacer::IntersectLines({0, 0}, {10, 0}, {0, 5}, {10, 5}, &ip));
  ASSERT_TRUE(kxCLabelPlacer::IntersectLines({0, 0}, {10, 10}, {0, 10}, {10, 0}, &ip));
  EXPECT_EQ(ip.x, 5);
  EXPECT_EQ(ip.y, 5);
  // A line label meets another label's box.
  Scene u;
  u.placer.AddFeatureLabel(100, 120, {5, 0}, 3);  // box 95..150 x 100..123
  // The baseline at row 110 passes through that box between columns 95 and 150, so the line label
  // is the one refused.
  u.placer.PlaceLineLabel(std::string(50, 'a').c_str(), 50, &font.font, {50, 110}, {150, 110}, 0,
                          {6, 0});
  EXPECT_EQ(u.placer.GetCount(), 1u);
}
