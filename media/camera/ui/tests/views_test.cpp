// Drawable views, the canvas and the resources: the colour swap at the
// canvas boundary, frames and text effects, images aligned in their bounds,
// texts cut with an ellipsis or wrapped at the view's width in the packed
// DejaVu face, and a whole screen rendered into the 240 x 297 canvas and
// written as a PNG snapshot.
#include <string>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/module.h"
#include "ce/uiscript.h"
#include "uifixture.h"

namespace camui {
namespace {

using test::PackedImage;

constexpr Color kWhite{255, 255, 255, 255};

std::u16string text_of(const char16_t* s) { return s ? std::u16string(s) : u""; }

class DrawnViews : public test::UiEngine {};

TEST_F(DrawnViews, CanvasColoursSwapRedAndBlueAtTheEngineBoundary) {
  // Canvas colour red 0, green 0, blue 255, alpha 128 -> engine word with
  // blue in the low byte and alpha on top; and back.
  EXPECT_EQ(ToEngineColor(Color{0, 0, 255, 128}), 0x800000FFu);
  EXPECT_EQ(ToEngineColor(Color{0x12, 0x34, 0x56, 0x78}), 0x78123456u);
  Color back = FromEngineColor(0x78123456u);
  EXPECT_FALSE(ColorsDiffer(back, Color{0x12, 0x34, 0x56, 0x78}));
  // Through a real drawing call: the engine's pixel has red in its red byte.
  root->canvas->FillRectangle({0, 0, 240, 297}, {0, 0, 1, 1}, Color{255, 0, 0, 255}, 1);
  EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
  EXPECT_FALSE(ColorsDiffer(FromEngineColor(pixel(0, 0)), Color{255, 0, 0, 255}));
}

TEST_F(DrawnViews, FramesFillFourStripsAndNegativeThicknessNothing) {
  Graphics::Canvas* c = root->canvas;
  c->DrawFrame({0, 0, 240, 297}, {10, 10, 16, 30}, kWhite, 5, 1);
  int32_t inside = 0, outside = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      if (!pixel(x, y)) continue;
      ++(x >= 10 && x < 16 && y >= 10 && y < 30 ? inside : outside);
    }
  // Side strips 5 wide on a 6-wide frame; the reversed top and bottom strips
  // fill their span too: the whole frame area is covered, nothing beyond.
  EXPECT_EQ(inside, 6 * 20);
  EXPECT_EQ(outside, 0);
  c->DrawFrame({0, 0, 240, 297}, {50, 50, 80, 80}, kWhite, -3, 1);
  EXPECT_EQ(pixel(50, 50), 0u);
  // A 3-thick frame on a larger rectangle leaves its middle alone.
  c->DrawFrame({0, 0, 240, 297}, {100, 100, 120, 120}, kWhite, 3, 1);
  EXPECT_NE(pixel(102, 110), 0u);
  EXPECT_EQ(pixel(103, 110), 0u);
  EXPECT_NE(pixel(110, 117), 0u);
}

TEST_F(DrawnViews, TextEffectsDrawTheirPassesThenTheText) {
  Resources::Font* f = font();
  struct {
    int32_t effect, draws;
  } cases[] = {{0, 1}, {1, 9}, {2, 4}, {3, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    GeCacheStats before = GenFontCacheStats();
    root->canvas->DrawText({0, 0, 240, 297}, 10, 20, 0, kWhite, Color{0, 0, 0, 255}, c.effect, f,
                           u"A", 0, 0, 2, 0);
    GeCacheStats after = GenFontCacheStats();
    EXPECT_EQ((after.hits + after.decoded) - (before.hits + before.decoded), uint64_t(c.draws));
  }
}

TEST_F(DrawnViews, ImagesAlignInTheirBoundsAndFollowTheirBitmap) {
  std::vector<uint32_t> words(40 * 10, 0xFF00FF00u);
  PackedImage pic(40, 10, words);
  auto* bitmap = Resource<Resources::Bitmap>(pic.table);
  ASSERT_NE(bitmap->surface, nullptr);
  EXPECT_EQ(bitmap->GetSize().x, 40);
  EXPECT_EQ(Resource<Resources::Bitmap>(pic.table), bitmap);  // shared by its data
  auto* g = Create<Core::Group>();
  g->SetBounds({0, 0, 240, 297});
  root->Add(g, 0);
  auto* img = Create<Views::Image>();
  g->Add(img, 0);
  img->SetBounds({0, 100, 100, 120});
  img->SetHorzAlign(Views::kAlignCentre);
  img->SetBitmap(bitmap);
  root->UpdateScreen();
  EXPECT_EQ(pixel(29, 100), 0u);
  EXPECT_EQ(pixel(30, 100), 0xFF00FF00u);  // (100 - 40) / 2 = 30 from the left
  EXPECT_EQ(pixel(69, 109), 0xFF00FF00u);
  EXPECT_EQ(pixel(70, 100), 0u);
  img->SetOpacity(300);
  EXPECT_EQ(img->opacity, 255);
  // Auto size keeps the alignment point: centred in 100, now 40 wide.
  img->SetAutoSize(1);
  EXPECT_EQ(img->bounds.x1, 30);
  EXPECT_EQ(img->bounds.x2, 70);
  // A mode switch shows on the next redraw only.
  std::vector<uint32_t> red(40 * 10, 0xFFFF0000u);
  PackedImage pressed(40, 10, red);
  img->SetMode3Bitmap(Resource<Resources::Bitmap>(pressed.table));
  root->UpdateScreen();
  img->SetMode(3);
  EXPECT_EQ(root->dirtyCount, 0);
  img->Invalidate();
  root->UpdateScreen();
  EXPECT_EQ(pixel(30, 100), 0xFFFF0000u);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(bitmap->SetSize(1, 1), "PANIC: The property Resources::Bitmap.Size is READ ONLY.");
  EXPECT_DEATH(font()->SetDescent(1), "PANIC: The property Resources::Font.Descent is READ ONLY.");
}

TEST_F(DrawnViews, TextsThatDoNotFitAreCutWithAnEllipsis) {
  Resources::Font* f = font();
  const char16_t* kLong = u"Photo saved to the memory card";
  ASSERT_GT(f->TextWidth(kLong, 0, 0), 130);
  struct {
    int32_t align;
    bool front, back;
  } cases[] = {{Views::kAlignStart, false, true},
               {Views::kAlignEnd, true, false},
               {Views::kAlignCentre, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.align);
    auto* t = Create<Views::Text>();
    RootsetAdd(t);
    t->SetBounds({0, 0, 100, 20});
    t->SetFont(f);
    t->SetHorzAlign(c.align);
    t->SetEllipsis(1);
    t->SetString(StringFromWide(kLong));
    std::u16string shown = text_of(t->shownText);
    EXPECT_EQ(shown.rfind(u"...", 0) == 0, c.front) << std::string(shown.begin(), shown.end());
    EXPECT_EQ(shown.size() >= 3 && shown.substr(shown.size() - 3) == u"...", c.back);
    EXPECT_LE(f->TextWidth(t->shownText, 0, 0), 100);
    // One character more would not have fitted.
    EXPECT_LT(shown.size(), std::u16string(kLong).size());
    RootsetRemove(t);
  }
  auto* t = Create<Views::Text>();
  RootsetAdd(t);
  t->SetBounds({0, 0, 100, 20});
  t->SetFont(f);
  t->SetEllipsis(1);
  t->SetString(StringFromWide(u"Fits"));
  EXPECT_EQ(t->shownText, t->text);
  t->SetString(StringFromWide(kLong));
  t->SetAutoSize(1);  // never shortened; the bounds follow the text
  EXPECT_EQ(text_of(t->shownText), kLong);
  EXPECT_EQ(RectWidth(t->bounds), f->TextWidth(kLong, 0, 0));
  t->SetEffect(7);
  EXPECT_EQ(t->effect, 3);
  RootsetRemove(t);
}

TEST_F(DrawnViews, FontsWrapAtTheViewsWidth) {
  Resources::Font* f = font();
  const char16_t* kText = u"Press the shutter to take a photo or hold it to record a clip";
  const int32_t width = 120;
  XString lines = f->WrapText(kText, 0, width, 1000);
  ASSERT_NE(lines, nullptr);
  const char16_t* p = lines;
  const int32_t count = *p++;
  EXPECT_GE(count, 3);
  std::u16string joined;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t words = p[0], consumed = p[1];
    std::u16string line(p + 2, p + words);
    EXPECT_LE(f->TextWidth(line.c_str(), 0, 0), width) << i;
    EXPECT_GT(consumed, 0);
    joined += line + (i + 1 < count ? u" " : u"");
    p += words;
  }
  EXPECT_EQ(joined, kText);
}

TEST_F(DrawnViews, SettersIgnoreUnchangedValuesAndEffectColourNeedsAnEffect) {
  auto* t = Create<Views::Text>();
  root->Add(t, 0);
  t->SetBounds({10, 10, 50, 30});
  root->UpdateScreen();
  t->SetEffectColor(Color{1, 2, 3, 4});
  EXPECT_EQ(root->dirtyCount, 0);
  t->SetColor(kWhite);  // the start value
  EXPECT_EQ(root->dirtyCount, 0);
  t->SetColor(Color{0, 0, 0, 255});
  EXPECT_EQ(root->dirtyCount, 1);
}

// ---- a whole screen --------------------------------------------------------------------

TEST_F(DrawnViews, AScreenRendersIntoTheCanvasAndASnapshot) {
  HMODULE lng = LoadLibraryW(u"SnapresTest.dll");
  ASSERT_NE(lng, nullptr);
  ASSERT_EQ(SysTextInit(lng), 1);
  Resources::Font* f = font(13);
  Resources::Font* big = font(20);

  auto* screen = Create<Core::Group>();
  screen->SetBounds({0, 0, 240, 297});
  root->Add(screen, 0);
  root->SetFocus(screen);
  auto rect = [&](Core::Group* g, Rect r, Color c, int32_t mode) {
    auto* v = Create<Views::Rectangle>();
    v->SetBounds(r);
    v->SetColor(c);
    v->SetBlendMode(mode);
    g->Add(v, 0);
    return v;
  };
  rect(screen, {0, 0, 240, 36}, Color{20, 40, 90, 255}, 1);       // title band
  rect(screen, {0, 261, 240, 297}, Color{0, 0, 0, 160}, 2);       // translucent bottom band
  rect(screen, {20, 60, 220, 200}, Color{255, 255, 255, 64}, 2);  // a veil
  auto text = [&](Core::Group* g, Rect r, const char16_t* s, Resources::Font* font, int32_t align,
                  int32_t effect) {
    auto* v = Create<Views::Text>();
    v->SetBounds(r);
    v->SetFont(font);
    v->SetHorzAlign(align);
    v->SetEffect(effect);
    v->SetEllipsis(1);
    v->SetString(StringFromWide(s));
    g->Add(v, 0);
    return v;
  };
  text(screen, {8, 6, 232, 30}, u"Camera", big, Views::kAlignCentre, 1);
  text(screen, {30, 70, 210, 90}, u"12 photos left on the card", f, Views::kAlignStart, 0);
  text(screen, {30, 100, 110, 120}, u"A rather long caption", f, Views::kAlignStart, 2);
  Views::Text* sys = text(screen, {10, 266, 230, 292}, u"10", f, Views::kAlignStart, 0);
  sys->SetSystemText(1);
  // A translucent group with an image.
  auto* panel = Create<Core::Group>();
  panel->SetBounds({120, 120, 220, 190});
  panel->SetOpacity(128);
  screen->Add(panel, 0);
  std::vector<uint32_t> dots(24 * 24);
  for (int32_t i = 0; i < 24 * 24; ++i)
    dots[size_t(i)] = ((i / 24 / 4 + i % 24 / 4) % 2) ? 0xFFFFC000u : 0x00000000u;
  PackedImage icon(24, 24, dots);
  auto* img = Create<Views::Image>();
  img->SetBounds({10, 10, 90, 60});
  img->SetHorzAlign(Views::kAlignCentre);
  img->SetVertAlign(Views::kAlignCentre);
  img->SetBitmap(Resource<Resources::Bitmap>(icon.table));
  panel->Add(img, 0);

  root->InvalidateChildArea({0, 0, 240, 297});
  Rect drawn = root->UpdateScreen();
  EXPECT_FALSE(RectNotEqual(drawn, {0, 0, 240, 297}));
  EXPECT_EQ(pixel(5, 33), 0xFF14285Au);  // title band, copied
  // Blends over the clear canvas: alpha 255 - ((255 x (255 - a)) >> 8).
  EXPECT_EQ(pixel(25, 150), 0x413F3F3Fu);  // the veil, white at 64
  EXPECT_EQ(pixel(235, 280) >> 24, 161u);  // the bottom band at 160
  int32_t system_ink = 0;
  for (int32_t y = 266; y < 292; ++y)
    for (int32_t x = 10; x < 230; ++x) system_ink += pixel(x, y) == 0xFFFFFFFFu;
  EXPECT_GT(system_ink, 30);  // "Saved" from the language library, in white
  // The translucent panel's image (drawn opaque into its own canvas) lands
  // at (255 x 128) >> 8 = 127 over the veil.
  EXPECT_EQ(pixel(164, 146), GeBlend(0x413F3F3Fu, 0xFFFFC000u, 127));
  // The temporary canvas of the panel is gone after the next collection.
  size_t before = GetRuntimeCounts().objects;
  ReclaimMemory();
  EXPECT_LT(GetRuntimeCounts().objects, before);

  // The canvas laid over a dark grey picture, as the bridge lays it over the
  // camera frame, written as the snapshot.
  std::vector<uint16_t> frame(240 * 297);
  for (int32_t i = 0; i < 240 * 297; ++i) {
    uint32_t p = root->canvas->surface->pixels[i];
    uint32_t a = p >> 24;
    auto mix = [&](uint32_t c) { return (c * a + 48 * (255 - a)) / 255; };
    frame[size_t(i)] = ce::rgb_to_565(mix((p >> 16) & 255), mix((p >> 8) & 255), mix(p & 255));
  }
  const std::string path = ce::snapshot_dir() + "/camera-ui/screen.png";
  ASSERT_TRUE(ce::write_png_565(path, frame.data(), 240, 297)) << path;
  std::vector<uint16_t> back;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ce::read_png_565(path, &back, &w, &h));
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 297);
  EXPECT_EQ(back, frame);

  // A one-text change redraws only its area.
  Views::Text* status = static_cast<Views::Text*>(sys->prevView);
  status->SetString(StringFromWide(u"Short"));
  ASSERT_EQ(root->dirtyCount, 1);
  Rect area = root->UpdateScreen();
  EXPECT_FALSE(RectNotEqual(area, {30, 100, 110, 120}));
  SysTextShutdown();
  FreeLibrary(lng);
}

}  // namespace
}  // namespace camui
