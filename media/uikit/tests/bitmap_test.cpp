// Pictures from res.dat and their cache, the pixel routines, the GDI
// helpers and the text helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "ce/bytes.h"
#include "media/uibitmap.h"
#include "media/uitext.h"
#include "support/kitfixture.h"

namespace {

using kittest::KitTest;
using kittest::SolidBmp;

class Pack : public KitTest {};

TEST_F(Pack, TheSameIdTwiceIsOneRecordWithTwoReferencesUntilReleased) {
  WritePack({{500, SolidBmp(4, 3, {255, 0, 0})}, {501, SolidBmp(2, 2, {0, 255, 0})}});
  UiBitmap* a = nullptr;
  UiBitmap* b = nullptr;
  ASSERT_EQ(UiLoadResBitmap(500, &a, 16), 1);
  ASSERT_EQ(UiLoadResBitmap(500, &b, 16), 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->references, 2);
  EXPECT_EQ(a->id, 500);
  EXPECT_EQ(a->width, 4);
  EXPECT_EQ(a->height, 3);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(a->pixels)[0], 0xF800);
  EXPECT_EQ(UiReleaseResBitmap(500, 16), 1);
  EXPECT_NE(a->pixels, nullptr);
  EXPECT_EQ(UiReleaseResBitmap(500, 16), 1);
  EXPECT_EQ(a->pixels, nullptr);
  // Decoded again into the same record.
  UiBitmap* c = nullptr;
  ASSERT_EQ(UiLoadResBitmap(500, &c, 16), 1);
  EXPECT_EQ(c, a);
  EXPECT_NE(c->pixels, nullptr);
  // 24 bits is a record of its own; the first entry's id loads too.
  UiBitmap* d = nullptr;
  ASSERT_EQ(UiLoadResBitmap(500, &d, 24), 1);
  EXPECT_NE(d, a);
  EXPECT_EQ(d->bitsPerPixel, 24);
  EXPECT_EQ(d->pixels[2], 255);  // blue, green, red
  UiBitmap* e = nullptr;
  ASSERT_EQ(UiLoadResBitmap(501, &e, 16), 1);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(e->pixels)[0], 0x07E0);
  EXPECT_EQ(UiReleaseResBitmap(777, 16), 0);
}

TEST_F(Pack, IdsOutsideTheTableAndEntriesPastTheFileGiveNoPicture) {
  // Pictures 600 and 601; after the table come the data bytes, which an id
  // past the table would otherwise read as an entry.
  auto bytes =
      kittest::PackBytes({{600, SolidBmp(2, 2, {1, 2, 3})}, {601, SolidBmp(2, 2, {4, 5, 6})}});
  struct Case {
    const char* what;
    int32_t id;
  };
  WriteRaw(bytes);
  for (const Case& c : {Case{"below the first id", 599}, Case{"past the table", 602},
                        Case{"far past the table", 640}}) {
    SCOPED_TRACE(c.what);
    UiBitmap* out = reinterpret_cast<UiBitmap*>(0x1);
    EXPECT_EQ(UiLoadResBitmap(c.id, &out, 16), 0);
    EXPECT_EQ(out, nullptr);
  }
  // An entry whose data would end past the file.
  auto cut = bytes;
  const uint32_t size = ce::get_le16(&cut[4 + 12 + 4]);
  const uint32_t bigger = size + 100;
  cut[4 + 12 + 4] = uint8_t(bigger), cut[4 + 12 + 5] = uint8_t(bigger >> 8);
  WriteRaw(cut);
  UiBitmap* out = nullptr;
  EXPECT_EQ(UiLoadResBitmap(601, &out, 16), 0);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(UiLoadResBitmap(600, &out, 16), 1);
  // No pack at all.
  std::filesystem::remove(folder_ / "res.dat");
  UiBitmap* none = nullptr;
  EXPECT_EQ(UiLoadResBitmap(601, &none, 24), 0);
}

TEST(PixelRoutines, BlendsTakeTheMaskWeightsPerChannel) {
  UiBitmap pic(0, 2, 1, 24), mask(0, 2, 1, 24);
  const uint8_t p[6] = {0, 0, 255, 255, 255, 255};  // red, white
  const uint8_t m[6] = {255, 255, 255, 0, 0, 0};    // all, nothing
  std::memcpy(pic.pixels, p, 6);
  std::memcpy(mask.pixels, m, 6);
  uint16_t dst[4] = {0x001F, 0x001F, 0x001F, 0x001F};
  UiAlphaBlend(dst, 1, 0, 4, 1, &pic, &mask, 0, 0, -1, -1);
  EXPECT_EQ(dst[0], 0x001F);
  EXPECT_EQ(dst[1], 0xF800);  // the picture's red
  EXPECT_EQ(dst[2], 0x001F);  // the destination kept
  EXPECT_EQ(dst[3], 0x001F);
  // 16 bits: weight 16 of 32 is half of each channel.
  UiBitmap p16(0, 1, 1, 16), m16(0, 1, 1, 16);
  reinterpret_cast<uint16_t*>(p16.pixels)[0] = 0xFFFF;
  reinterpret_cast<uint16_t*>(m16.pixels)[0] = 16;
  uint16_t d16 = 0;
  UiAlphaBlend(&d16, 0, 0, 1, 1, &p16, &m16, 0, 0, -1, -1);
  EXPECT_EQ(d16, (15 << 11) | (31 << 5) | 15);
  // Clipped at every edge: nothing is written outside the destination.
  uint16_t guard[6] = {1, 2, 3, 4, 5, 6};
  UiAlphaBlend(guard + 1, -1, 0, 4, 1, &pic, &mask, 0, 0, -1, -1);
  EXPECT_EQ(guard[0], 1);
  EXPECT_EQ(guard[1], 2);  // the white column under a zero weight
  EXPECT_EQ(guard[2], 3);
  EXPECT_EQ(guard[5], 6);
}

TEST(PixelRoutines, BlitsClipAndFlipBetweenTopDownAndBottomUp) {
  const uint16_t src[2][2] = {{1, 2}, {3, 4}};
  uint16_t dst[3][3] = {};
  UiBlit565(&dst[0][0], 3, 3, reinterpret_cast<const uint8_t*>(src), 2, 2, 2, 2, 0, 0, -1, -1);
  EXPECT_EQ(dst[2][2], 1);  // only the top-left source pixel fits
  uint16_t flip[2][2] = {};
  UiBlit565(&flip[0][0], 2, -2, reinterpret_cast<const uint8_t*>(src), 2, 2, 0, 0, 0, 0, -1, -1);
  EXPECT_EQ(flip[1][0], 1);
  EXPECT_EQ(flip[0][1], 4);
  const uint8_t bgr[4] = {0xFF, 0x00, 0x00, 0};  // one blue pixel, row padded
  uint16_t one = 0;
  UiBlitBitmap(&one, 1, 1, bgr, 1, 1, 24, 0, 0, 0, 0, -1, -1);
  EXPECT_EQ(one, 0x001F);
}

TEST(GdiHelpers, FitScaleFontHeightAndEllipsis) {
  RECT frame{0, 0, 240, 320}, content{0, 0, 640, 480};
  int32_t scale = 0;
  ASSERT_EQ(UiFitRect(&frame, &content, &scale), 0);
  EXPECT_EQ(scale, 375);
  EXPECT_EQ(content.right - content.left, 240);
  EXPECT_EQ(content.bottom - content.top, 180);
  EXPECT_EQ(content.top, 70);
  RECT small{0, 0, 100, 50};
  ASSERT_EQ(UiFitRect(&frame, &small, &scale), 0);
  EXPECT_EQ(scale, 1000);
  EXPECT_EQ(small.left, 70);
  RECT empty{0, 0, 0, 10};
  EXPECT_EQ(UiFitRect(&frame, &empty, &scale), 2);

  HDC dc = CreateCompatibleDC(nullptr);
  HFONT f = UiCreateFont(dc, u"Humnst777 Cn BT", 1, 12, 0);
  LOGFONTW lf{};
  ASSERT_GT(GetObjectW(f, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfHeight, 96 * 13 / 72);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfEscapement, 0);
  HFONT turned = UiCreateFont(dc, u"@Humnst777 Cn BT", 0, 12, 0);
  ASSERT_GT(GetObjectW(turned, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfEscapement, 2700);
  SelectObject(dc, f);
  WCHAR fits[16] = u"ab";
  UiEllipsizeText(fits, 200, dc);
  EXPECT_EQ(std::u16string(fits), u"ab");
  WCHAR longer[64] = u"a rather long caption for a button";
  UiEllipsizeText(longer, 60, dc);
  const std::u16string cut(longer);
  ASSERT_GE(cut.size(), 3u);
  EXPECT_EQ(cut.substr(cut.size() - 3), u"...");
  SIZE extent{};
  GetTextExtentPoint32W(dc, longer, int(cut.size()), &extent);
  EXPECT_LE(extent.cx, 60);
  DeleteDC(dc);
  DeleteObject(f);
  DeleteObject(turned);
}

TEST(TextHelpers, Utf8PathsAndVersions) {
  WCHAR out[16] = {};
  EXPECT_EQ(SysUtf8ToWide("a\xC3\xA9\xE2\x82\xAC", out, 16), 3);
  EXPECT_EQ(std::u16string(out), u"a\u00E9\u20AC");
  EXPECT_EQ(SysUtf8ToWide("\xF0\x9F\x98\x80", out, 16), -1);
  EXPECT_EQ(SysUtf8ToWide("abcd", out, 3), 0);
  WCHAR folder[256], name[256], ext[256];
  ASSERT_EQ(SysSplitPath(nullptr, u"\\SDMMC\\Music\\song.mp3", folder, name, ext), 0);
  EXPECT_EQ(std::u16string(folder), u"\\SDMMC\\Music\\");
  EXPECT_EQ(std::u16string(name), u"song");
  EXPECT_EQ(std::u16string(ext), u".mp3");
  ASSERT_EQ(SysSplitPath(nullptr, u"plain", folder, name, ext), 0);
  EXPECT_EQ(std::u16string(folder), u"");
  EXPECT_EQ(std::u16string(name), u"plain");
  EXPECT_EQ(SysSplitPath(nullptr, u"", folder, name, ext), 2);
  EXPECT_EQ(SysPathExtension(u"a.b\\c"), nullptr);
  EXPECT_EQ(std::u16string(SysPathExtension(u"x\\c.d.e")), u".e");
  WCHAR v[32];
  EXPECT_EQ(SysFormatVersion(1, 5, 0, u"07172006", v, 4), 9);
  EXPECT_EQ(SysFormatVersion(1, 5, 0, u"07172006", v, 32), 0);
  EXPECT_EQ(std::u16string(v), u"1.5.0.07172006");
  char lower[] = "AbC";
  EXPECT_EQ(SysStrLowerAscii(lower), 0);
  EXPECT_STREQ(lower, "abc");
  EXPECT_EQ(SysWcsUpperAscii(nullptr), 2);
}

TEST(Surfaces, ACallersPixelsAreNeverFreedWithTheDescriptor) {
  UiSurfaceOps ops{};
  UiSurfaceOpsInit(&ops);
  std::vector<uint8_t> mine(64 * 4);
  UiSurface* s = ops.create(10, 4, 0x15000454, mine.data());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ops.strides(s)[0], 20);
  int32_t w = 0, bits = 0;
  ops.getInfo(s, &w, nullptr, &bits, nullptr);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(bits, 16);
  ops.free(s);  // a sanitizer build reports a free of the vector's block
  UiSurface* own = ops.create(3, 3, 1, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(ops.strides(own)[0], 12);
  ops.free(own);
  EXPECT_EQ(ops.create(3, 3, 77, nullptr), nullptr);
}

}  // namespace

namespace {

// The res.dat writer's output, read back by the kit: drawn kinds as BMP
// pictures, PNG and BMP files as they are, skipped ids filled.
TEST_F(Pack, TheResdatToolWritesWhatTheKitReads) {
  const std::string tool = RESDAT_TOOL;
  if (tool.empty()) GTEST_SKIP() << "needs resdat (tools/resdat)";
  const auto dir = root_->path() / "manifest";
  std::filesystem::create_directories(dir);
  imgw::PngImage png;
  png.w = 3, png.h = 2, png.colourType = PNG_COLOR_TYPE_RGB;
  png.rows.assign(2, {0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0});  // green
  const auto pngBytes = imgw::Png(png);
  std::ofstream(dir / "button.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(pngBytes.data()), std::streamsize(pngBytes.size()));
  const auto bmp = SolidBmp(5, 4, {0, 0, 255});
  std::ofstream(dir / "icon.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  std::ofstream(dir / "res.manifest") << "# kit pictures\n"
                                         "image 1300 8 6 fill #FF0000\n"
                                         "image 1302 png button.png\n"
                                         "image 1303 bmp icon.bmp\n";
  const std::string out = (folder_ / "res.dat").string();
  ASSERT_EQ(std::system((tool + " " + (dir / "res.manifest").string() + " " + out).c_str()), 0);
  struct Case {
    int32_t id, w, h;
    uint16_t first;
  };
  for (const Case& c : {Case{1300, 8, 6, 0xF800}, Case{1301, 1, 1, 0}, Case{1302, 3, 2, 0x07E0},
                        Case{1303, 5, 4, 0x001F}}) {
    SCOPED_TRACE(c.id);
    UiBitmap* b = nullptr;
    ASSERT_EQ(UiLoadResBitmap(c.id, &b, 16), 1);
    EXPECT_EQ(b->width, c.w);
    EXPECT_EQ(b->height, c.h);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(b->pixels)[0], c.first);
  }
  UiBitmap* none = nullptr;
  EXPECT_EQ(UiLoadResBitmap(1304, &none, 16), 0);
  // A manifest the reader refuses leaves the tool failing.
  std::ofstream(dir / "bad.manifest") << "image 0 4 4 fill #000000\n";
  EXPECT_NE(
      std::system(
          (tool + " " + (dir / "bad.manifest").string() + " " + out + ".bad 2>/dev/null").c_str()),
      0);
}

}  // namespace

// The direct fills write what the GDI helpers write into the same kind of
// section, clipped at every side, for thin edges and wide bands alike and
// for colours whose two bytes differ or agree.
TEST(DirectFill, MatchesTheGdiFillAndFrame) {
  constexpr int32_t kW = 40, kH = 30;
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP section = UiCreateDibSection(dc, kW, kH, 6, DIB_RGB_COLORS, nullptr, &bits);
  ASSERT_TRUE(section && bits);
  HGDIOBJ old = SelectObject(dc, section);
  auto* gdi = static_cast<uint16_t*>(bits);
  const struct {
    RECT rect;
    COLORREF colour;
  } cases[] = {
      {{0, 0, kW, kH}, 0x00FFFFFF},   {{3, 4, 20, 9}, 0x00FF8040},
      {{-5, -2, 7, 50}, 0x000000FF},  {{35, 25, 60, 60}, 0x00123456},
      {{10, 10, 11, 29}, 0x00000000}, {{12, 12, 12, 20}, 0x00FFFFFF},
      {{50, 5, 60, 9}, 0x0000FF00},
  };
  for (const auto& c : cases) {
    for (int frame = 0; frame < 2; ++frame) {
      std::vector<uint16_t> direct(size_t(kW) * kH);
      for (size_t i = 0; i < direct.size(); ++i) gdi[i] = direct[i] = uint16_t(i * 7);
      if (frame) {
        UiDrawFrame(dc, &c.rect, c.colour, 0, 1);
        UiFrame565(direct.data(), kW, kH, &c.rect, c.colour, 1);
      } else {
        UiFillRect(dc, &c.rect, c.colour);
        UiFill565(direct.data(), kW, kH, &c.rect, c.colour);
      }
      EXPECT_EQ(std::memcmp(direct.data(), gdi, direct.size() * 2), 0)
          << (frame ? "frame " : "fill ") << c.rect.left << "," << c.rect.top << "," << c.rect.right
          << "," << c.rect.bottom;
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(section);
}
