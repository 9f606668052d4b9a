// Modal dialogs over text templates, bitmaps from RT_BITMAP resources,
// 3-D edges and text turned by escapement 2700.
#include <ce/resources.h>
#include <ce/windlg.h>
#include <ce/winmsg.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Drives modal dialogs, bitmap loading, edge drawing and turned text through the public calls, and
// checks return values, window state and pixels read back. Each dialog test passes the address of
// a local record as the init parameter; the dialog procedure keeps it in a static and posts itself
// WM_USER + 1. That message does the real step and calls EndDialog, whose value the dialog call
// returns to the test. The drawing tests paint on a white 16-bit Surface and compare colours with
// Same, which ignores the bits such a surface can't hold.
const char kTemplate[] = "DIALOG 80 40 \"Ask\"\nPUSHBUTTON 1 4 4 30 12 \"OK\"\n";

// Shared by the outer and the nested dialog, so inits counts both and both end with endWith.
// nestedResult starts at -5, a value that neither a failed call (-1) nor endWith gives here.
struct Modal {
  int inits = 0;
  INT_PTR endWith = 0;
  int nested = 0;
  INT_PTR nestedResult = -5;
};

INT_PTR ModalProc(HWND w, UINT m, WPARAM, LPARAM l) {
  static Modal* self = nullptr;
  if (m == WM_INITDIALOG) {
    self = reinterpret_cast<Modal*>(l);
    ++self->inits;
    // Posted rather than done here, so the dialog ends only if its own loop runs and dispatches
    // the message.
    PostMessageW(w, WM_USER + 1, 0, 0);
    return TRUE;
  }
  if (m == WM_USER + 1 && self) {
    // The count drops before the inner dialog starts, which stops the recursion: with nested = 1
    // the outer dialog sees 1 and opens another, and the inner one sees 0 and goes straight to
    // EndDialog.
    if (self->nested-- > 0) {
      Modal* outer = self;
      self->nestedResult = DialogBoxIndirectParamW(nullptr, kTemplate, w, &ModalProc,
                                                   reinterpret_cast<LPARAM>(self));
      // The inner WM_INITDIALOG has set the static self, so the outer dialog puts its own record
      // back before reading endWith.
      self = outer;
    }
    EndDialog(w, self->endWith);
    return TRUE;
  }
  return FALSE;
}

TEST(ModalDialog, RunsItsOwnLoopUntilEndDialogAndKeepsTheOwnerDisabledMeanwhile) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"ModalOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"ModalOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  Modal m;
  m.endWith = 77;
  m.nested = 1;
  EXPECT_EQ(
      DialogBoxIndirectParamW(nullptr, kTemplate, owner, &ModalProc, reinterpret_cast<LPARAM>(&m)),
      77);
  EXPECT_EQ(m.inits, 2);
  EXPECT_EQ(m.nestedResult, 77);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_TRUE(ce::modal_dialogs().empty());
  EXPECT_FALSE(EndDialog(owner, 1));  // no modal loop there
  DestroyWindow(owner);
  UnregisterClassW(u"ModalOwner", nullptr);
  // Through a resource: missing ones answer -1.
  const CeResource res[] = {
      {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), DWORD(sizeof kTemplate - 1)}};
  const CeResourceTable table{1, res};
  ce::set_program_resources(&table);
  Modal r;
  r.endWith = 2;
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(103), nullptr, &ModalProc,
                            reinterpret_cast<LPARAM>(&r)),
            2);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(104), nullptr, &ModalProc, 0), -1);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, "NOT A TEMPLATE\n", nullptr, &ModalProc, 0), -1);
  // The table points at locals of this test, so it is withdrawn before they go out of scope.
  ce::set_program_resources(nullptr);
}

const char kTwoButtons[] =
    "DIALOG 80 40 \"Pick\"\nPUSHBUTTON 1 4 4 30 12 \"OK\"\nPUSHBUTTON 2 40 4 30 12 \"No\"\n";

struct FocusSeen {
  bool focusSecond = false;
  HWND focused = nullptr;
  HWND second = nullptr;
};

// Returning FALSE from WM_INITDIALOG tells the dialog manager that the procedure has set the focus
// itself; TRUE lets it choose the control. The focus is read in the posted message, after
// initialisation is over.
INT_PTR FocusProc(HWND w, UINT m, WPARAM, LPARAM l) {
  static FocusSeen* self = nullptr;
  if (m == WM_INITDIALOG) {
    self = reinterpret_cast<FocusSeen*>(l);
    self->second = GetDlgItem(w, 2);
    if (self->focusSecond) SetFocus(self->second);
    PostMessageW(w, WM_USER + 1, 0, 0);
    return self->focusSecond ? FALSE : TRUE;
  }
  if (m == WM_USER + 1 && self) {
    self->focused = GetFocus();
    EndDialog(w, 1);
    return TRUE;
  }
  return FALSE;
}

TEST(ModalDialog, AControlFocusedInInitDialogKeepsTheFocusWhenTheDialogShows) {
  for (bool second : {true, false}) {
    SCOPED_TRACE(second);
    FocusSeen f;
    f.focusSecond = second;
    ASSERT_EQ(DialogBoxIndirectParamW(nullptr, kTwoButtons, nullptr, &FocusProc,
                                      reinterpret_cast<LPARAM>(&f)),
              1);
    // Without this check, two null handles would compare equal below and pass as a kept focus.
    ASSERT_NE(f.second, nullptr);
    EXPECT_EQ(f.focused == f.second, second);
  }
}

// Builds a 40-byte header, three colour masks if fields is set, then the pixel rows. Only 16 and
// 24 bits are handled when the red row is written.
std::vector<BYTE> PackedDib(int w, int h, int bits, bool fields) {
  std::vector<BYTE> d(40 + (fields ? 12 : 0));
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
  put(0, 40), put(4, uint32_t(w)), put(8, uint32_t(h));
  d[12] = 1, d[14] = BYTE(bits);
  put(16, fields ? BI_BITFIELDS : BI_RGB);
  if (fields) put(40, 0xF800), put(44, 0x07E0), put(48, 0x001F);
  // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4 = 12 bytes,
  // of which 9 hold pixels.
  const size_t stride = (size_t(w) * size_t(bits) + 31) / 32 * 4;
  const size_t at = d.size();
  // The added bytes are zero, so each row but the red one is black.
  d.resize(at + stride * size_t(h));
  // Bottom-up: the last row in the file is the top row; make it red.
  for (int x = 0; x < w; ++x) {
    BYTE* top = &d[at + stride * size_t(h - 1) + size_t(x) * size_t(bits / 8)];
    // 0xF800, the red mask, is stored low byte first; 24-bit pixels are stored blue, green, red.
    if (bits == 16)
      top[0] = 0x00, top[1] = 0xF8;
    else
      top[0] = 0, top[1] = 0, top[2] = 0xFF;
  }
  return d;
}

TEST(Bitmaps, LoadBitmapReadsPackedDibsTopRowFirst) {
  const auto d24 = PackedDib(3, 2, 24, false), d16 = PackedDib(2, 2, 16, true);
  // Keeps the header and only 4 of the 24 bytes of rows.
  const std::vector<BYTE> cut(d24.begin(), d24.begin() + 44);
  const CeResource res[] = {{RT_BITMAP, 1, d24.data(), DWORD(d24.size())},
                            {RT_BITMAP, 2, d16.data(), DWORD(d16.size())},
                            {RT_BITMAP, 3, cut.data(), DWORD(cut.size())}};
  const CeResourceTable table{3, res};
  ce::set_program_resources(&table);
  for (UINT id : {1u, 2u}) {
    SCOPED_TRACE(id);
    HBITMAP b = LoadBitmapW(nullptr, MAKEINTRESOURCEW(id));
    ASSERT_NE(b, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, b);
    // Red is the low byte of a COLORREF; the mask keeps the five bits that survive in a 16-bit
    // pixel.
    EXPECT_EQ(GetPixel(dc, 0, 0) & 0xF8, 0xF8u);  // red on top
    EXPECT_EQ(GetPixel(dc, 0, 1) & 0xFF, 0u);
    DeleteDC(dc);
    DeleteObject(b);
  }
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(3)), nullptr);  // rows cut short
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(9)), nullptr);
  ce::set_program_resources(nullptr);
}

// Colours as the 16-bit surface keeps them.
bool Same(COLORREF a, COLORREF b) {
  // Keeps five bits of red, six of green and five of blue, so 0xDFDFDF becomes 0xD8DCD8 on both
  // sides.
  auto cut = [](COLORREF c) { return (c & 0xF8) | (c & 0xFC00) | (c & 0xF80000); };
  return cut(a) == cut(b);
}

struct Surface {
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP b;
  Surface(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run top-down.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 16;
    b = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, b);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Surface() {
    // The DC goes first, because a bitmap can't be deleted while it is selected into one.
    DeleteDC(dc);
    DeleteObject(b);
  }
};

// Right and bottom are exclusive, so the rectangle 2 to 18 has its outer lines at 2 and 17 and its
// inner ones at 3 and 16. BF_ADJUST moves each side in by those two pixels, to 4 and 16.
TEST(Edges, RaisedAndSunkenEdgesSwapLightAndDarkAndAdjustShrinks) {
  Surface s(20, 20);
  RECT r{2, 2, 18, 18};
  ASSERT_TRUE(DrawEdge(s.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.bottom, 16);
  EXPECT_TRUE(Same(GetPixel(s.dc, 2, 10), RGB(0x80, 0x80, 0x80)));  // outer shadow left
  EXPECT_TRUE(Same(GetPixel(s.dc, 3, 10), 0));                      // inner dark left
  EXPECT_TRUE(Same(GetPixel(s.dc, 17, 10), 0xFFFFFF));              // outer light right
  EXPECT_TRUE(Same(GetPixel(s.dc, 16, 10), 0xDFDFDF));              // inner face right
  RECT q{2, 2, 18, 18};
  // Drawn over the sunken edge on the same surface, so column 16 must still hold the earlier
  // colour.
  DrawEdge(s.dc, &q, EDGE_RAISED, BF_LEFT);
  EXPECT_EQ(q.left, 2);                                 // no BF_ADJUST
  EXPECT_TRUE(Same(GetPixel(s.dc, 2, 10), 0xDFDFDF));   // outer face left
  EXPECT_TRUE(Same(GetPixel(s.dc, 3, 10), 0xFFFFFF));   // inner light left
  EXPECT_TRUE(Same(GetPixel(s.dc, 16, 10), 0xDFDFDF));  // the right edge untouched
}

TEST(TurnedText, Escapement2700RunsTheLineDownTheRectangle) {
  Surface s(120, 120);
  LOGFONTW lf{};
  lf.lfHeight = -14;
  // Escapement counts tenths of a degree counterclockwise, so 2700 is 270 degrees and the line
  // runs downwards.
  lf.lfEscapement = lf.lfOrientation = 2700;
  HFONT turned = CreateFontIndirectW(&lf);
  lf.lfEscapement = lf.lfOrientation = 0;
  HFONT plain = CreateFontIndirectW(&lf);
  auto inkBox = [&](HFONT f) {
    // Both fonts draw on one surface, so the ink of the previous call has to be cleared first.
    RECT all{0, 0, 120, 120};
    FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(s.dc, f);
    SetTextColor(s.dc, 0);
    SetBkMode(s.dc, TRANSPARENT);
    RECT r{10, 10, 120, 120};
    DrawTextW(s.dc, u"WWWWW", -1, &r, DT_NOPREFIX);
    // Starts inside out, so the first inked pixel sets all four sides.
    RECT ink{1000, 1000, -1, -1};
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x)
        if (!Same(GetPixel(s.dc, x, y), 0xFFFFFF)) {
          ink.left = std::min<LONG>(ink.left, x), ink.right = std::max<LONG>(ink.right, x);
          ink.top = std::min<LONG>(ink.top, y), ink.bottom = std::max<LONG>(ink.bottom, y);
        }
    return ink;
  };
  const RECT a = inkBox(plain), b = inkBox(turned);
  // Wider than tall unturned; taller than wide turned, inside the rectangle.
  EXPECT_GT(a.right - a.left, a.bottom - a.top);
  EXPECT_GT(b.bottom - b.top, b.right - b.left);
  EXPECT_GE(b.left, 10);
  EXPECT_GE(b.top, 10);
  EXPECT_NEAR(b.bottom - b.top, a.right - a.left, 2);
  DeleteObject(turned);
  DeleteObject(plain);
}

}  // namespace
