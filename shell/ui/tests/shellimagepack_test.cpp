// The shell's image pack: look-ups by name without regard to case, the
// background drawn without colour key, the first of two equal names,
// entries that leave the file skipped, the pack's path from the program's,
// and a pack mapped from a device file.
#include "shell/shellimagepack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ce/bytes.h"
#include "cetest/deviceroot.h"
#include "shell/imagenames.h"
#include "ui/skinbuttons.h"
#include "ui/skinfaces.h"

namespace {

std::vector<uint8_t> Pixels16(int count, uint16_t value) {
  std::vector<uint8_t> p(2 * count);
  for (int i = 0; i < count; ++i) ce::put_le16(p.data() + 2 * i, value);
  return p;
}

TEST(ShellImagePack, LooksUpByNameWithoutCaseAndKeysAllButTheBackground) {
  ShellImagePackWriter w;
  w.Add("bknd2.bmp", 16, 3, 2, Pixels16(6, 0x1111));
  w.Add("BKND2.BMP", 16, 1, 1, Pixels16(1, 0x2222));  // a second of the same name
  w.Add("b_Ok2.bmp", 16, 4, 1, Pixels16(4, 0x3333));
  w.Add("Bknd1.bmp", 8, 2, 2, {1, 2, 3, 4});
  const auto bytes = w.Bytes();
  ShellImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(pack.Count(), 3u);

  const PegBitmap* bg = pack.Find("bknd2.bmp");
  ASSERT_NE(bg, nullptr);
  // The first entry of the name stays, and it alone has no colour key.
  EXPECT_EQ(bg->width, 3);
  EXPECT_EQ(bg->height, 2);
  EXPECT_EQ(bg->flags, 0);
  EXPECT_EQ(bg->transparent, 0u);
  EXPECT_EQ(pack.Find("BkNd2.BmP"), bg);
  // Pixels are used in place.
  EXPECT_GE(bg->data, bytes.data());
  EXPECT_EQ(ce::get_le16(bg->data), 0x1111);

  const PegBitmap* ok = pack.Find("B_OK2.BMP");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->flags, kPegBitmapColourKey);
  EXPECT_EQ(ok->transparent, kShellPackColourKey);
  EXPECT_EQ(ok->bpp, 16);
  EXPECT_EQ(pack.Find("bknd1.bmp")->bpp, 8);
  EXPECT_EQ(pack.Find("b_Ok1.bmp"), nullptr);
  EXPECT_EQ(pack.Find(nullptr), nullptr);
}

// Buttons take their faces from the pack by name alone; a normal face the
// pack lacks fails and leaves every face as it was.
TEST(ShellImagePack, ButtonFacesComeFromThePackOrStayAsTheyWere) {
  static std::vector<uint8_t>* bytes = [] {
    ShellImagePackWriter w;
    for (const char* name : {"b_Ok1.bmp", "b_Ok2.bmp", "b_Ok3.bmp"})
      w.Add(name, 16, 1, 1, Pixels16(1, 0x1234));
    return new std::vector<uint8_t>(w.Bytes());
  }();
  // Kept for the program's life, as the shell keeps its pack.
  static ShellImagePack* pack = new ShellImagePack;
  if (pack->Count() == 0) {
    ASSERT_TRUE(pack->OpenMemory(bytes->data(), bytes->size()));
  }
  ShellImagePack::UseInstance(pack);
  SetSkinFaceFinder([](const char* name) { return ShellImagePack::Instance()->Find(name); });
  const PegBitmap* normal = pack->Find("b_Ok1.bmp");
  const PegBitmap* pressed = pack->Find("b_Ok2.bmp");
  {
    CMultiLineText b({0, 0, 19, 19}, 1, kPegStyleEnabled, false, 0, 0);
    EXPECT_TRUE(b.LoadSkin("\\skins", "B_OK1.BMP", "b_Ok2.bmp", "", "", "", ""));
    EXPECT_EQ(b.Face(0), normal);
    EXPECT_EQ(b.Face(2), pressed);
    EXPECT_FALSE(b.LoadSkin("\\skins", "b_None.bmp", "b_Ok3.bmp", "", "", "", ""));
    EXPECT_EQ(b.Face(0), normal);
    EXPECT_EQ(b.Face(2), pressed);
  }
  SetSkinFaceFinder(nullptr);
  ShellImagePack::UseInstance(nullptr);
}

TEST(ShellImagePack, BackgroundNamedInCapitalsStillHasTheColourKey) {
  ShellImagePackWriter w;
  w.Add("BKND2.BMP", 16, 1, 1, Pixels16(1, 0));
  const auto bytes = w.Bytes();
  ShellImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  ASSERT_NE(pack.Find("bknd2.bmp"), nullptr);
  EXPECT_EQ(pack.Find("bknd2.bmp")->transparent, kShellPackColourKey);
}

TEST(ShellImagePack, EntriesThatLeaveTheFileAreSkipped) {
  ShellImagePackWriter w;
  w.Add("good.bmp", 16, 2, 1, Pixels16(2, 7));
  w.Add("pixels.bmp", 16, 2, 1, Pixels16(2, 7));
  w.Add("offset.bmp", 16, 2, 1, Pixels16(2, 7));
  w.Add("depth.bmp", 16, 2, 1, Pixels16(2, 7));
  w.Add("name.bmp", 16, 2, 1, Pixels16(2, 7));
  auto bytes = w.Bytes();
  auto entry = [&](int i) { return bytes.data() + 4 + kShellPackEntry * i; };
  ce::put_le32(entry(1) + 76, 0x7FFF);  // more pixels than the file
  ce::put_le32(entry(2) + 64, static_cast<uint32_t>(bytes.size() + 1));  // past the end
  ce::put_le32(entry(3) + 68, 3);                   // a depth the kit cannot draw
  std::memset(entry(4), 'x', kShellPackNameBytes);  // a name without its end
  // The count claims more entries than the file holds.
  ce::put_le32(bytes.data(), 1000000);
  ShellImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(pack.Count(), 1u);
  EXPECT_NE(pack.Find("good.bmp"), nullptr);

  ShellImagePack tiny;
  const uint8_t three[3] = {1, 0, 0};
  EXPECT_FALSE(tiny.OpenMemory(three, sizeof three));
}

TEST(ShellImagePack, PathFollowsTheProgramAndTheFileIsMapped) {
  EXPECT_EQ(ShellImagePack::PackPathFor(u"\\Windows\\HubdeckV.exe"), u"\\Windows\\HubdeckV.pgf");
  EXPECT_EQ(ShellImagePack::PackPathFor(u"\\Windows\\HubdeckV.EXE"), u"\\Windows\\HubdeckV.EXE");
  EXPECT_EQ(ShellImagePack::PackPathFor(u"\\Windows\\HubdeckV"), u"\\Windows\\HubdeckV");

  cetest::TempDeviceRoot root("shell_ui_pack");
  std::filesystem::create_directories(root.path() / "Windows");
  ShellImagePackWriter w;
  w.Add(ShellImageName(72), 16, 1, 1, Pixels16(1, 0xF800));
  const auto bytes = w.Bytes();
  std::ofstream(root.path() / "Windows" / "HubdeckV.pgf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ShellImagePack pack;
  EXPECT_FALSE(ShellImagePack().Open(u"\\Windows\\Missing.pgf"));
  ASSERT_TRUE(pack.Open(u"\\Windows\\HubdeckV.pgf"));
  const PegBitmap* b = pack.Find("tolvanex.bmp");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ce::get_le16(b->data), 0xF800);
}

TEST(ShellImageNames, IndexesUseTheirLow16Bits) {
  EXPECT_STREQ(ShellImageName(0), "b_Back1.bmp");
  EXPECT_STREQ(ShellImageName(72), "Tolvanex.bmp");
  EXPECT_STREQ(ShellImageName(65539), "b_Back4_d.bmp");
  EXPECT_STREQ(ShellImageName(141), "ani_ProgressIndicator_Frame01.bmp");
  EXPECT_STREQ(ShellImageName(156), "ani_ProgressIndicator_Frame16.bmp");
  EXPECT_EQ(ShellImageName(157), nullptr);
}

}  // namespace
