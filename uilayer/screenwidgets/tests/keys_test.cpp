// Keyboard keys as a finger meets them: the pressed face and the content
// moving one pixel, images from BMP files placed in the key, and the glyph
// keys' symbols computed from their size.
#include <filesystem>
#include <optional>
#include <fstream>

#include "cetest/deviceroot.h"
#include "ce/files.h"
#include "imagewriters.h"
#include "ui/keys.h"
#include "widgetfixture.h"

namespace {

using ctest::W;
using imgw::Rgb8;

struct KeyTest : ctest::KitFixture {
  void SetUp() override {
    KitFixture::SetUp();
    device.emplace("uikeys");
    root = device->path().string();
  }
  void TearDown() override { device.reset(); }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(root + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::optional<cetest::TempDeviceRoot> device;
  std::string root;
};

TEST_F(KeyTest, APressedKeyShowsTheDarkFaceAndMovesItsTextOnePixel) {
  auto* key = new CKeyButton({20, 20, 59, 59}, W(u"Q"), W(u"q"), CKeyButton::kCharacterKey, 81,
                             0x90000000, nullptr);
  screen->Add(key);
  Run();
  const PegColour normalTop = At(21, 21);
  PegRect up{};
  ASSERT_TRUE(wtest::Journalled(kit, u"Q", &up));
  Drawn();
  Pen(kPegMsgPointerDown, 40, 40);
  EXPECT_TRUE(key->IsDown());
  EXPECT_EQ(At(21, 21), 0xAD55);  // the pressed gradient starts dark
  EXPECT_NE(normalTop, 0xAD55);
  PegRect down{};
  ASSERT_TRUE(wtest::Journalled(kit, u"Q", &down));
  EXPECT_EQ(down.left, up.left + 1);
  EXPECT_EQ(down.top, up.top + 1);
  Snap("uilayer_screenwidgets_key_pressed");
  Pen(kPegMsgPointerUp, 40, 40);
  EXPECT_EQ(At(21, 21), normalTop);
  // The press reached the parent first, the click came on release.
  ASSERT_FALSE(screen->signals.empty());
  EXPECT_EQ(screen->signals.back(), PegSignalType(81, kPegSigClicked));
  key->ToggleText();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(key->GetText())), u"q");
  // Enter presses on its way down and clicks on its way up.
  screen->signals.clear();
  kit.Presentation().SetCurrentThing(key);
  Key(kPegKeyEnter);
  EXPECT_TRUE(key->IsDown());
  EXPECT_TRUE(screen->signals.empty());
  kit.Queue().Post(PegMessage(kPegMsgKeyUp, nullptr, kPegKeyEnter));
  Run();
  EXPECT_FALSE(key->IsDown());
  EXPECT_EQ(screen->signals.back(), PegSignalType(81, kPegSigClicked));
}

TEST_F(KeyTest, KeysOfOneSizeShareTheirFaces) {
  auto* a = new CKeyButton({0, 0, 29, 29}, W(u"A"), nullptr, 1, 1, 0x90000000, nullptr);
  screen->Add(a);
  const int painted = KeyGradients().Painted();
  auto* b = new CKeyButton({40, 0, 69, 29}, W(u"B"), nullptr, 1, 2, 0x90000000, nullptr);
  screen->Add(b);
  EXPECT_EQ(KeyGradients().Painted(), painted);
}

TEST_F(KeyTest, BmpImagesSitCentredAndOtherFilesGiveNone) {
  Put("k16.bmp", imgw::Bmp(20, 10, 24, false, {}, {}, std::vector<Rgb8>(200, Rgb8{250, 0, 0})));
  Put("k32.bmp", imgw::Bmp(20, 10, 32, false, {}, {}, std::vector<Rgb8>(200, Rgb8{250, 0, 0}),
                           std::vector<uint8_t>(200, 255)));
  Put("notbmp.bmp", std::vector<uint8_t>(80, 'x'));
  // A client area 40 pixels wide: the key is 42 with its frame.
  auto* key = new CKeyButton({10, 10, 51, 41}, W(u""), nullptr, 1, 3, 0x90000000, "\\k16.bmp");
  ASSERT_NE(key->Image(), nullptr);
  screen->Add(key);
  Run();
  EXPECT_EQ(At(11 + 10, 26), PegRgb(250, 0, 0));
  EXPECT_NE(At(11 + 9, 26), PegRgb(250, 0, 0));
  for (const char* path : {"\\k32.bmp", "\\notbmp.bmp", "\\missing.bmp"}) {
    SCOPED_TRACE(path);
    CKeyButton other({0, 0, 41, 31}, W(u"x"), nullptr, 1, 4, 0x90000000, path);
    EXPECT_EQ(other.Image(), nullptr);
  }
}

TEST_F(KeyTest, GlyphsFollowTheKeysSizeAndAPressedCurrentOneShifts) {
  auto* back = new CBackKey(CKeyButton::kGlyphKey, 8, 0x80000000);
  back->Place({100, 100, 131, 121});  // a 30 x 20 client area
  ASSERT_EQ(back->Points().size(), 8u);
  EXPECT_EQ(back->Points()[0].x, 101 + 3);
  EXPECT_EQ(back->Points()[0].y, 101 + 10);
  back->Place({100, 100, 161, 141});
  EXPECT_EQ(back->Points()[0].x, 101 + 6);
  EXPECT_EQ(back->Allocations(), 1);
  EXPECT_EQ(back->KeyColour(0), 1);
  screen->Add(back);
  kit.Presentation().SetCurrentThing(back);
  Run();
  Pen(kPegMsgPointerDown, 130, 120);
  // Drawn shifted: the pixel right of the tip now belongs to the symbol.
  const PegPoint tip = back->Shifted()[0];
  EXPECT_EQ(At(tip.x + 1, tip.y), back->KeyColour(3));
  Pen(kPegMsgPointerUp, 130, 120);
  struct Case {
    CGlyphKey* key;
    size_t points;
  } cases[] = {
      {new CSpaceKey(2, 9, 0x80000000), 9},   {new CShiftKey(2, 10, 0x80000000), 8},
      {new CEnterKey(2, 11, 0x80000000), 10}, {new CRightKey(2, 12, 0x80000000), 4},
      {new CLeftKey(2, 13, 0x80000000), 4},
  };
  int x = 0;
  for (const Case& c : cases) {
    c.key->Place({static_cast<SHORT>(x), 200, static_cast<SHORT>(x + 45), 239});
    x += 47;
    EXPECT_EQ(c.key->Points().size(), c.points);
    EXPECT_EQ(c.key->Points().front().x, c.key->Points().back().x);  // closed
    screen->Add(c.key);
  }
  Run();
  Snap("uilayer_screenwidgets_glyph_keys");
}

}  // namespace
