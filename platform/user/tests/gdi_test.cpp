// GDI as screens use it: DIB sections blitted to the screen, fills and text
// clipped to the DC and the frame buffer, and text drawn inside the extent
// its measurement gives.
#include <ce/framebuffer.h>
#include <ce/screenhost.h>
#include <ce/winuser.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../src/gdi_internal.h"

namespace {

uint16_t Px(int x, int y) { return ce::screen_host().frame_buffer().pixel(x, y); }

void ClearScreen(COLORREF c) {
  HDC dc = GetDC(nullptr);
  RECT all{0, 0, ce::kScreenWidth, ce::kScreenHeight};
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &all, b);
  DeleteObject(b);
  ReleaseDC(nullptr, dc);
}

BITMAPINFO Info565(int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 16;
  bi.bmiHeader.biCompression = BI_BITFIELDS;
  DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(bi.bmiColors, masks, sizeof masks);
  return bi;
}

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

HWND MakeWindow(int x, int y, int w, int h) {
  static bool once = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = u"GdiPlain";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(once);
  HWND win = CreateWindowExW(0, u"GdiPlain", u"", WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr,
                             nullptr);
  ValidateRect(win, nullptr);
  return win;
}

TEST(Gdi, DibSectionBlitLandsPixelForPixel) {
  ClearScreen(0);
  HWND w = MakeWindow(0, 23, 240, 297);
  // Top-down 5-6-5 section with a pattern no two neighbours share.
  BITMAPINFO bi = Info565(37, -29);
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  ASSERT_NE(bits, nullptr);
  auto* px = static_cast<uint16_t*>(bits);
  const int stride = (37 * 2 + 3) / 4 * 2;  // rows are DWORD-aligned: 38 pixels
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 37; ++x) px[y * stride + x] = uint16_t((x * 1021 + y * 7919) | 1);
  HGDIOBJ old = SelectObject(mem, bm);
  HDC dc = GetDC(w);
  ASSERT_TRUE(BitBlt(dc, 11, 13, 37, 29, mem, 0, 0, SRCCOPY));
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_EQ(Px(11 + x, 23 + 13 + y), px[y * stride + x]) << x << "," << y;
  EXPECT_EQ(Px(10, 36), 0);
  EXPECT_EQ(Px(48, 36), 0);
  // And back: the screen into a second section.
  HDC mem2 = CreateCompatibleDC(nullptr);
  void* bits2 = nullptr;
  HBITMAP bm2 = CreateDIBSection(mem2, &bi, DIB_RGB_COLORS, &bits2, nullptr, 0);
  SelectObject(mem2, bm2);
  ASSERT_TRUE(BitBlt(mem2, 0, 0, 37, 29, dc, 11, 13, SRCCOPY));
  EXPECT_EQ(std::memcmp(bits, bits2, size_t(stride) * 2 * 29), 0);
  ReleaseDC(w, dc);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteDC(mem2);
  DeleteObject(bm);
  DeleteObject(bm2);
  DestroyWindow(w);
}

TEST(Gdi, SetDIBitsToDeviceReadsBottomUpAndThirtyTwoBitImages) {
  ClearScreen(0);
  HDC dc = GetDC(nullptr);
  // Bottom-up 32-bit 2 x 2: the first stored row is the bottom one.
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const uint32_t rows[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};  // bottom row first
  EXPECT_EQ(SetDIBitsToDevice(dc, 5, 6, 2, 2, 0, 0, 0, 2, rows, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(Px(5, 6), ce::rgb_to_565(255, 0, 0));
  EXPECT_EQ(Px(6, 6), ce::rgb_to_565(255, 255, 255));
  EXPECT_EQ(Px(5, 7), ce::rgb_to_565(0, 0, 255));
  EXPECT_EQ(Px(6, 7), ce::rgb_to_565(0, 255, 0));
  ReleaseDC(nullptr, dc);
}

TEST(Gdi, FillsAndBlitsClipToTheWindowAndTheScreen) {
  ClearScreen(0);
  HWND below = MakeWindow(0, 0, 240, 320);
  HWND w = MakeWindow(100, 100, 50, 40);
  const uint16_t white = ce::rgb_to_565(255, 255, 255);
  // A window covering part of `w` keeps its pixels.
  HWND over = MakeWindow(130, 120, 60, 60);
  HDC dc = GetDC(w);
  RECT huge{-5000, -5000, 5000, 5000};
  EXPECT_TRUE(FillRect(dc, &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
  int inside = 0;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 240; ++x) {
      bool in_w = x >= 100 && x < 150 && y >= 100 && y < 140;
      bool in_over = x >= 130 && x < 190 && y >= 120 && y < 180;
      uint16_t p = Px(x, y);
      if (in_w && !in_over) {
        ASSERT_EQ(p, white) << x << "," << y;
        ++inside;
      } else {
        ASSERT_EQ(p, 0) << x << "," << y;
      }
    }
  EXPECT_EQ(inside, 50 * 40 - 20 * 20);
  // A 32-bit image larger than the screen, placed off its edges.
  std::vector<uint32_t> big(size_t{400} * 400, 0x123456);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 400, -400, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(SetDIBitsToDevice(screen, -80, -40, 400, 400, 0, 0, 0, 400, big.data(), &bi, 0), 400);
  EXPECT_EQ(Px(0, 0), ce::rgb_to_565(0x12, 0x34, 0x56));
  EXPECT_EQ(Px(239, 319), ce::rgb_to_565(0x12, 0x34, 0x56));
  // Source rectangles reaching past their bitmap copy only what is there.
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(mem, 8, 8);
  SelectObject(mem, bm);
  EXPECT_TRUE(BitBlt(mem, -4, -4, 100, 100, screen, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(screen, 230, 310, 100, 100, mem, -50, -50, SRCCOPY));
  ReleaseDC(nullptr, screen);
  ReleaseDC(w, dc);
  DeleteDC(mem);
  DeleteObject(bm);
  DestroyWindow(over);
  DestroyWindow(w);
  DestroyWindow(below);
}

HFONT Dejavu(int height) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = FW_NORMAL;
  std::u16string face = u"DejaVu Sans";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

TEST(Gdi, DrawTextKeepsItsGlyphsInsideTheMeasuredExtent) {
  BITMAPINFO bi = Info565(240, -80);
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(mem, bm);
  HFONT font = Dejavu(16);
  ASSERT_NE(font, nullptr);
  SelectObject(mem, font);
  for (const char16_t* text : {u"Waypoint 42, gjpqy", u"MMMM WWW", u"Å fjord ÿ"}) {
    SCOPED_TRACE(std::string(text, text + 3));
    RECT all{0, 0, 240, 80};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SIZE ext{};
    int fit = 0;
    std::vector<int> dx(64);
    int n = int(std::char_traits<char16_t>::length(text));
    ASSERT_TRUE(GetTextExtentExPointW(mem, text, n, 60, &fit, dx.data(), &ext));
    EXPECT_GT(ext.cx, 60);
    EXPECT_GT(fit, 0);
    EXPECT_LT(fit, n);
    EXPECT_LE(dx[fit - 1], 60);
    EXPECT_GT(dx[fit], 60);
    EXPECT_EQ(dx[n - 1], ext.cx);
    SetTextColor(mem, RGB(0, 0, 0));
    SetBkMode(mem, TRANSPARENT);
    RECT r{10, 20, 240, 80};
    EXPECT_EQ(DrawTextW(mem, text, -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP), ext.cy);
    auto* px = static_cast<uint16_t*>(bits);
    int drawn = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 240; ++x) {
        if (px[y * 240 + x] == 0xFFFF) continue;
        ++drawn;
        EXPECT_TRUE(x >= 10 && x < 10 + ext.cx && y >= 20 && y < 20 + ext.cy) << x << "," << y;
      }
    EXPECT_GT(drawn, 50);
  }
  DeleteDC(mem);
  DeleteObject(bm);
  DeleteObject(font);
}

// Each of "\r\n", "\n" and a lone "\r" ends a line, and none is drawn.
TEST(Gdi, DrawTextBreaksLinesAtEachLineEnd) {
  BITMAPINFO bi = Info565(240, -80);
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(mem, bm);
  HFONT font = Dejavu(16);
  SelectObject(mem, font);
  SetTextColor(mem, RGB(0, 0, 0));
  SetBkMode(mem, TRANSPARENT);
  auto draw = [&](const char16_t* text) {
    RECT all{0, 0, 240, 80};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT r{0, 0, 240, 80};
    const int h = DrawTextW(mem, text, -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    const auto* px = static_cast<const uint16_t*>(bits);
    return std::make_pair(h, std::vector<uint16_t>(px, px + 240 * 80));
  };
  const auto lf = draw(u"Connected to\nPC");
  EXPECT_GT(lf.first, draw(u"Connected to PC").first);
  for (const char16_t* text : {u"Connected to\r\nPC", u"Connected to\rPC"}) {
    const auto other = draw(text);
    EXPECT_EQ(other.first, lf.first);
    EXPECT_TRUE(other.second == lf.second) << "drawn as with a line feed";
  }
  DeleteDC(mem);
  DeleteObject(bm);
  DeleteObject(font);
}

HFONT FaceOf(const char16_t* face, int height, int weight, BYTE quality) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = weight;
  lf.lfQuality = quality;
  for (int i = 0; i < 31 && face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// A memory DC on a top-down DIB section of the given depth, white.
struct TextCanvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = nullptr;
  void* bits = nullptr;
  int bpp;
  TextCanvas(int bits_per_pixel) : bpp(bits_per_pixel) {
    BITMAPINFO bi = Info565(120, -40);
    if (bpp != 16) {
      bi.bmiHeader.biBitCount = WORD(bpp);
      bi.bmiHeader.biCompression = BI_RGB;
    }
    bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bm);
    SetBkMode(dc, TRANSPARENT);
    Clear();
  }
  ~TextCanvas() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
  void Clear() {
    RECT all{0, 0, 120, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // Every pixel as 5-6-5.
  std::vector<uint16_t> Pixels() const {
    std::vector<uint16_t> out(120 * 40);
    for (int i = 0; i < 120 * 40; ++i) {
      if (bpp == 16) {
        out[size_t(i)] = static_cast<const uint16_t*>(bits)[i];
      } else {
        const auto* p = static_cast<const uint8_t*>(bits) + i * 4;
        out[size_t(i)] = ce::rgb_to_565(p[2], p[1], p[0]);
      }
    }
    return out;
  }
};

// Whole glyphs on a 16-bit target take a short path; glyphs cut by the clip,
// other depths and other fonts the general one: all give the same pixels.
TEST(Gdi, TextPixelsAgreeWhateverPathDrawsThem) {
  struct Case {
    const char16_t* face;
    int height, weight;
    BYTE quality;
  } cases[] = {
      {u"DejaVu Sans", 16, FW_NORMAL, DEFAULT_QUALITY},
      {u"Humnst777 Cn BT", 15, FW_NORMAL, DEFAULT_QUALITY},
      {u"DejaVu Sans", 11, FW_BOLD, DEFAULT_QUALITY},
      {u"DejaVu Sans", 16, FW_NORMAL, ANTIALIASED_QUALITY},
  };
  const char16_t* text = u"Song 42 gjpq WM";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.weight << " " << int(c.quality));
    HFONT font = FaceOf(c.face, c.height, c.weight, c.quality);
    ASSERT_NE(font, nullptr);
    TextCanvas whole(16);
    SelectObject(whole.dc, font);
    SetTextColor(whole.dc, RGB(20, 40, 200));
    RECT r{3, 5, 120, 40};
    DrawTextW(whole.dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    const auto reference = whole.Pixels();
    int inked = 0;
    for (uint16_t p : reference) inked += p != 0xFFFF;
    EXPECT_GT(inked, 40);
    // The same line drawn in two halves clipped at a split through glyphs.
    for (int split : {9, 17, 30, 47}) {
      TextCanvas halves(16);
      SelectObject(halves.dc, font);
      SetTextColor(halves.dc, RGB(20, 40, 200));
      SIZE ext{};
      GetTextExtentPoint32W(halves.dc, text, -1, &ext);
      const int y = 5 + (35 - ext.cy) / 2;
      const RECT left{0, 0, split, 40}, right{split, 0, 120, 40};
      ExtTextOutW(halves.dc, 3, y, ETO_CLIPPED, &left, text, 15, nullptr);
      ExtTextOutW(halves.dc, 3, y, ETO_CLIPPED, &right, text, 15, nullptr);
      EXPECT_TRUE(halves.Pixels() == reference) << "split at " << split;
    }
    // A 32-bit target blends at 8 bits: one-colour (unsmoothed) text lands
    // on the very same pixels.
    if (c.quality == DEFAULT_QUALITY) {
      TextCanvas deep(32);
      SelectObject(deep.dc, font);
      SetTextColor(deep.dc, RGB(20, 40, 200));
      DrawTextW(deep.dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      EXPECT_TRUE(deep.Pixels() == reference);
    }
    DeleteObject(font);
  }
  // Switching fonts between calls draws each with its own glyphs: the first
  // font's line is the same before and after another size and face.
  TextCanvas canvas(16);
  HFONT a = FaceOf(u"DejaVu Sans", 14, FW_NORMAL, DEFAULT_QUALITY);
  HFONT b = FaceOf(u"DejaVu Serif", 20, FW_BOLD, ANTIALIASED_QUALITY);
  SetTextColor(canvas.dc, RGB(0, 0, 0));
  auto draw = [&](HFONT f) {
    canvas.Clear();
    SelectObject(canvas.dc, f);
    RECT r{0, 0, 120, 40};
    DrawTextW(canvas.dc, u"Track 7", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return canvas.Pixels();
  };
  const auto first = draw(a);
  const auto other = draw(b);
  EXPECT_FALSE(other == first);
  EXPECT_TRUE(draw(a) == first);
  EXPECT_TRUE(draw(b) == other);
  DeleteObject(a);
  DeleteObject(b);
}

// A 16-bit memory DC of any width (odd ones leave rows off word boundaries),
// filled with a pattern so that untouched pixels show.
struct OddCanvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = nullptr;
  void* bits = nullptr;
  int w, h;
  OddCanvas(int width, int height) : w(width), h(height) {
    BITMAPINFO bi = Info565(w, -h);
    bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bm);
    auto* p = static_cast<uint16_t*>(bits);
    const int stride = (w * 2 + 3) / 4 * 2;  // rows padded to four bytes
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p[y * stride + x] = uint16_t(0x8410 + ((x * 7 + y * 13) & 0x3F));
  }
  ~OddCanvas() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
  std::vector<uint16_t> Pixels() const {
    const int stride = (w * 2 + 3) / 4 * 2;
    const auto* p = static_cast<const uint16_t*>(bits);
    return std::vector<uint16_t>(p, p + stride * h);
  }
};

// The short paths (whole one-colour glyphs merged from bits, whole glyphs
// from spans) against the general one that cuts every glyph by the clip:
// the same pixels for every font, clip, colour, back mode and buffer width,
// and for a row ellipsized by its kit ("...").
TEST(Gdi, TextShortPathsDrawWhatTheGeneralPathDraws) {
  struct Font {
    const char16_t* face;
    int height, weight;
    BYTE quality;
  } fonts[] = {
      {u"Humnst777 Cn BT", 15, FW_NORMAL, DEFAULT_QUALITY},
      {u"DejaVu Sans", 16, FW_NORMAL, DEFAULT_QUALITY},
      {u"DejaVu Sans", 11, FW_BOLD, DEFAULT_QUALITY},
      {u"DejaVu Sans Mono", 13, FW_NORMAL, DEFAULT_QUALITY},
      {u"DejaVu Serif", 40, FW_BOLD, DEFAULT_QUALITY},  // glyphs wider than sixteen
      {u"DejaVu Sans", 16, FW_NORMAL, ANTIALIASED_QUALITY},
  };
  // Rectangles that cut glyphs on the left, the right, the top, the bottom,
  // all four, or none; and one past the buffer's edge.
  const RECT rects[] = {{2, 1, 110, 30}, {7, 1, 110, 30}, {2, 1, 43, 30},   {2, 9, 110, 30},
                        {2, 1, 110, 14}, {6, 8, 37, 15},  {-5, -3, 140, 60}};
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(20, 40, 200), RGB(255, 255, 255)};
  const UINT formats[] = {DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                          DT_CENTER | DT_SINGLELINE | DT_NOPREFIX,
                          DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, DT_LEFT | DT_WORDBREAK};
  const char16_t* texts[] = {u"Song title number 427", u"gjpq WM \u00c9t\u00e9 ...", u"A&&B",
                             u"Song title numb..."};
  const int widths[] = {117, 61, 120};
  struct Drawn {
    std::vector<uint16_t> pixels;
    int height;
  };
  auto draw = [](bool shortcuts, int width, HFONT font, const RECT& r, COLORREF colour, int mode,
                 UINT format, const char16_t* text, bool ext) {
    ce::gdi::set_text_shortcuts(shortcuts);
    OddCanvas canvas(width, 37);
    SelectObject(canvas.dc, font);
    SetTextColor(canvas.dc, colour);
    SetBkColor(canvas.dc, RGB(250, 200, 10));
    SetBkMode(canvas.dc, mode);
    RECT box = r;
    int h = 0;
    if (ext)
      h = ExtTextOutW(canvas.dc, r.left + 1, r.top - 2, ETO_CLIPPED, &r, text,
                      UINT(std::char_traits<char16_t>::length(text)), nullptr);
    else
      h = DrawTextW(canvas.dc, text, -1, &box, format);
    ce::gdi::set_text_shortcuts(true);
    return Drawn{canvas.Pixels(), h};
  };
  int compared = 0, differing = 0;
  for (const auto& f : fonts) {
    HFONT font = FaceOf(f.face, f.height, f.weight, f.quality);
    ASSERT_NE(font, nullptr);
    for (int width : widths)
      for (const RECT& r : rects)
        for (size_t k = 0; k < std::size(formats) + 1; ++k) {
          const bool ext = k == std::size(formats);
          const UINT format = ext ? 0 : formats[k];
          const COLORREF colour = colours[(compared / 3) % std::size(colours)];
          const int mode = (compared / 2) % 2 ? OPAQUE : TRANSPARENT;
          const char16_t* text = texts[compared % std::size(texts)];
          SCOPED_TRACE(testing::Message()
                       << int(f.height) << " q" << int(f.quality) << " w" << width << " rect "
                       << r.left << "," << r.top << "," << r.right << "," << r.bottom << " format "
                       << format << (ext ? " ExtTextOutW" : "") << " mode " << mode);
          const Drawn general = draw(false, width, font, r, colour, mode, format, text, ext);
          const Drawn shortcut = draw(true, width, font, r, colour, mode, format, text, ext);
          ++compared;
          EXPECT_EQ(shortcut.height, general.height);
          if (shortcut.pixels != general.pixels) ++differing;
          EXPECT_TRUE(shortcut.pixels == general.pixels);
        }
    DeleteObject(font);
  }
  EXPECT_EQ(differing, 0) << "of " << compared;
}

// Marks and surrogate pairs anywhere in a long text (past the first units
// a decode reads in blocks): "&&" draws one '&', line ends in a single line
// are dropped, and a pair is one character.
TEST(Gdi, LongTextsKeepTheirMarksWhereverTheyFall) {
  HFONT font = FaceOf(u"DejaVu Sans", 13, FW_NORMAL, DEFAULT_QUALITY);
  ASSERT_NE(font, nullptr);
  auto draw = [&](const char16_t* text, UINT format) {
    OddCanvas canvas(117, 37);
    SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT r{1, 1, 116, 36};
    DrawTextW(canvas.dc, text, -1, &r, format);
    return canvas.Pixels();
  };
  const UINT line = DT_LEFT | DT_SINGLELINE;
  struct Case {
    const char16_t *text, *same;
    UINT format, same_format;
  } cases[] = {
      {u"Rock and roll&&blues", u"Rock and roll&blues", line, line | DT_NOPREFIX},
      {u"Rock and roll &&", u"Rock and roll &", line, line | DT_NOPREFIX},
      {u"Seventeen&Bx", u"SeventeenBx", line, line},
      {u"Seventeen\r\nsongs", u"Seventeensongs", line, line},
      {u"Twelve chars\nnext", u"Twelve charsnext", line, line},
      {u"First line here\nsecond", u"First line here\r\nsecond", DT_LEFT, DT_LEFT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(std::char_traits<char16_t>::length(c.text)));
    EXPECT_TRUE(draw(c.text, c.format) == draw(c.same, c.same_format));
  }
  // A pair after eight units is one code point: both its units end at the
  // same width, and it draws like the same pair at the start.
  OddCanvas canvas(117, 37);
  SelectObject(canvas.dc, font);
  const char16_t text[] = u"Eight ch\U0001D11E tail";
  int dx[16] = {};
  SIZE size{};
  ASSERT_TRUE(GetTextExtentExPointW(canvas.dc, text, 15, 0, nullptr, dx, &size));
  EXPECT_EQ(dx[8], dx[9]);
  EXPECT_GT(dx[9], dx[7]);
  EXPECT_EQ(size.cx, dx[14]);
  SIZE head{};
  ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, u"Eight ch", 8, &head));
  SIZE pair{};
  ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, u"\U0001D11E", 2, &pair));
  EXPECT_EQ(dx[9], head.cx + pair.cx);
  DeleteObject(font);
}

TEST(Gdi, TextClipsToItsRectangleAndTheDc) {
  ClearScreen(0);
  HWND w = MakeWindow(20, 20, 60, 30);
  HDC dc = GetDC(w);
  SelectObject(dc, Dejavu(20));
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 255));
  RECT r{-10, -5, 200, 100};
  DrawTextW(dc, u"Long text past the window", -1, &r, DT_NOCLIP);  // still clipped to the window
  ReleaseDC(w, dc);
  bool any = false;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 240; ++x) {
      uint16_t p = Px(x, y);
      if (!(x >= 20 && x < 80 && y >= 20 && y < 50))
        ASSERT_EQ(p, 0) << x << "," << y;
      else
        any |= p != 0;
    }
  EXPECT_TRUE(any);
  // ExtTextOutW clipped to its opaque rectangle: everything inside it is
  // painted (blue ground or glyph), nothing outside.
  ClearScreen(0);
  dc = GetDC(w);
  SelectObject(dc, Dejavu(20));
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 255));
  RECT clip{5, 5, 25, 15};
  EXPECT_TRUE(ExtTextOutW(dc, 0, 0, ETO_CLIPPED | ETO_OPAQUE, &clip, u"WWWW", 4, nullptr));
  ReleaseDC(w, dc);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 240; ++x) {
      bool in = x >= 25 && x < 45 && y >= 25 && y < 35;
      ASSERT_EQ(Px(x, y) != 0, in) << x << "," << y;
    }
  DestroyWindow(w);
}

}  // namespace

namespace {

// A diamond on the screen: the brush inside, the pen on its corners and
// edges, a wide pen reaching past them, null pens and brushes drawing none.
TEST(Gdi, PolygonsFillWithTheBrushAndOutlineWithThePen) {
  ClearScreen(RGB(0, 0, 0));
  HDC dc = GetDC(nullptr);
  const POINT diamond[4] = {{50, 40}, {40, 50}, {50, 60}, {60, 50}};
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(dc, red);
  HGDIOBJ oldBrush = SelectObject(dc, blue);
  EXPECT_TRUE(Polygon(dc, diamond, 4));
  EXPECT_EQ(Px(50, 50), 0x001F);
  EXPECT_EQ(Px(50, 40), 0xF800);
  EXPECT_EQ(Px(45, 45), 0xF800);
  EXPECT_EQ(Px(41, 41), 0x0000);
  EXPECT_FALSE(Polygon(dc, diamond, 1));
  EXPECT_FALSE(Polygon(dc, nullptr, 4));

  const POINT square[4] = {{100, 100}, {120, 100}, {120, 120}, {100, 120}};
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 255, 0));
  SelectObject(dc, wide);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Polygon(dc, square, 4);
  EXPECT_EQ(Px(99, 110), 0x07E0);   // one pixel out: the wide pen
  EXPECT_EQ(Px(110, 110), 0x0000);  // no fill with the null brush
  HPEN none = CreatePen(PS_NULL, 1, RGB(255, 255, 255));
  SelectObject(dc, none);
  SelectObject(dc, blue);
  const POINT tri[3] = {{150, 150}, {170, 150}, {160, 170}};
  Polygon(dc, tri, 3);
  EXPECT_EQ(Px(160, 150), 0x001F);  // the edge row is filled, not outlined
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  for (HGDIOBJ o : {HGDIOBJ(red), HGDIOBJ(blue), HGDIOBJ(wide), HGDIOBJ(none)}) DeleteObject(o);
  ReleaseDC(nullptr, dc);
}

// A label measures its text, then draws it: the draw may reuse what the
// measure worked out, but only for the same text in the same font.
TEST(Gdi, AMeasureBeforeADrawChangesNoPixel) {
  HFONT small = FaceOf(u"DejaVu Sans", 12, FW_NORMAL, DEFAULT_QUALITY);
  HFONT big = FaceOf(u"DejaVu Sans", 20, FW_NORMAL, DEFAULT_QUALITY);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(big, nullptr);
  struct Case {
    const char16_t* measured;
    HFONT measured_in;
    const char16_t* drawn;
    HFONT drawn_in;
    UINT format;
  } cases[] = {
      {u"59:44", small, u"59:44", small, DT_RIGHT | DT_VCENTER | DT_NOPREFIX},
      {u"59:44", small, u"59:44", big, DT_RIGHT | DT_VCENTER | DT_NOPREFIX},
      {u"12:34", big, u"12:35", big, DT_CENTER | DT_SINGLELINE | DT_VCENTER},
      {u"W&M", big, u"W&M", big, DT_RIGHT | DT_SINGLELINE},
      {u"ab\ncd", small, u"ab\ncd", small, DT_RIGHT},
      {u"wide words here", small, u"wide words here", small, DT_RIGHT | DT_WORDBREAK},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i);
    RECT r{2, 2, 70, 38};
    TextCanvas fresh(16);
    SelectObject(fresh.dc, c.drawn_in);
    SIZE other{};
    GetTextExtentPoint32W(fresh.dc, u"#", 1, &other);  // nothing the draw could take
    DrawTextW(fresh.dc, c.drawn, -1, &r, c.format);
    TextCanvas after(16);
    SelectObject(after.dc, c.measured_in);
    SIZE ext{};
    ASSERT_TRUE(GetTextExtentPoint32W(after.dc, c.measured, -1, &ext));
    SelectObject(after.dc, c.drawn_in);
    r = RECT{2, 2, 70, 38};
    DrawTextW(after.dc, c.drawn, -1, &r, c.format);
    EXPECT_TRUE(after.Pixels() == fresh.Pixels());
  }
  DeleteObject(small);
  DeleteObject(big);
}

// Characters a font already keeps are measured and drawn without its lock:
// two threads drawing texts whose characters neither has drawn before, in
// one font at once, each get the pixels and widths of the same texts drawn
// alone afterwards (one thread loads what the other may read).
TEST(Gdi, TextsOfNewCharactersDrawnOnTwoThreadsAtOnceComeOutAsAlone) {
  // A size no other case takes: every character is new to the font.
  HFONT font = FaceOf(u"DejaVu Sans", 23, FW_NORMAL, DEFAULT_QUALITY);
  ASSERT_NE(font, nullptr);
  const std::u16string texts[] = {u"0123456789",
                                  u"ABCDEFGHIJ",
                                  u"KLMNOPQRS",
                                  u"abcdefghij",
                                  u"\u00C0\u00C9\u00D1\u00D6\u00DC",
                                  u"\u0391\u0392\u0394\u03A9",
                                  u"#%&()*+-/=",
                                  u"klmnopqrs"};
  struct Drawn {
    std::vector<std::vector<uint16_t>> pixels;
    std::vector<LONG> widths;
  };
  const auto draw_all = [&](Drawn* out) {
    TextCanvas canvas(16);
    SelectObject(canvas.dc, font);
    for (const auto& text : texts) {
      canvas.Clear();
      SIZE ext{};
      GetTextExtentPoint32W(canvas.dc, text.c_str(), int(text.size()), &ext);
      RECT r{1, 1, 120, 40};
      DrawTextW(canvas.dc, text.c_str(), -1, &r, DT_LEFT | DT_NOPREFIX);
      out->pixels.push_back(canvas.Pixels());
      out->widths.push_back(ext.cx);
    }
  };
  Drawn one, two, alone;
  std::thread first(draw_all, &one), second(draw_all, &two);
  first.join();
  second.join();
  draw_all(&alone);
  for (size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(testing::Message() << "text " << i);
    EXPECT_GT(alone.widths[i], 0);
    EXPECT_EQ(one.widths[i], alone.widths[i]);
    EXPECT_EQ(two.widths[i], alone.widths[i]);
    EXPECT_TRUE(one.pixels[i] == alone.pixels[i]);
    EXPECT_TRUE(two.pixels[i] == alone.pixels[i]);
  }
  DeleteObject(font);
}

// A DC just drawn through and then deleted is not found again, and the old
// object handed back by SelectObject is the one still in the table.
TEST(Gdi, ADeletedDcIsGoneAndSelectingHandsBackTheOldHandle) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  SetTextColor(dc, RGB(1, 2, 3));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(SetBkMode(dc, OPAQUE), 0);
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), nullptr);

  HDC live = CreateCompatibleDC(nullptr);
  HFONT a = FaceOf(u"DejaVu Sans", 12, FW_NORMAL, DEFAULT_QUALITY);
  HFONT b = FaceOf(u"DejaVu Sans", 14, FW_NORMAL, DEFAULT_QUALITY);
  EXPECT_EQ(SelectObject(live, a), nullptr);  // no font before
  EXPECT_EQ(SelectObject(live, b), a);
  EXPECT_EQ(SelectObject(live, a), b);
  DeleteObject(a);  // while selected: it has no handle to hand back any more
  EXPECT_EQ(SelectObject(live, b), nullptr);
  EXPECT_EQ(SelectObject(live, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
  DeleteDC(live);
  DeleteObject(b);
}

// Found with the device host growing by a GDI object each time its strip
// painted through a fresh memory DC: the DC's first bitmap came back as a
// stand-in of its own that outlived the DC. Every DC hands back the one
// default bitmap, which deleting leaves in place and selecting back clears.
TEST(Gdi, EveryMemoryDcHandsBackTheOneDefaultBitmap) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 8;
  info.bmiHeader.biHeight = -8;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 16;
  info.bmiHeader.biCompression = BI_RGB;
  HGDIOBJ first = nullptr;
  for (int paint = 0; paint < 3; ++paint) {
    SCOPED_TRACE(paint);
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    ASSERT_NE(old, nullptr);
    if (!first) first = old;
    EXPECT_EQ(old, first) << "a default bitmap of its own for each DC";
    EXPECT_EQ(SelectObject(dc, old), section);
    EXPECT_TRUE(DeleteObject(section));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(old));  // a stock object: it stays
  }
  // Still the default: selected into a new DC it takes the bitmap's place
  // and hands the section back.
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  EXPECT_EQ(SelectObject(dc, section), first);
  EXPECT_EQ(SelectObject(dc, first), section);
  DeleteObject(section);
  DeleteDC(dc);
}

}  // namespace
