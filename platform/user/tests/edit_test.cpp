// The typing "EDIT" class: characters at the caret up to the limit, the
// caret keys, Backspace and Delete, read-only by message or by style,
// the font, and a subclass that filters characters before the class.
#include <ce/windlg.h>
#include <ce/wingdi.h>
#include <ce/winuser.h>
#include <gtest/gtest.h>

#include <string>

namespace {

class Edit : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"EditTestParent";
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"EditTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                              nullptr, nullptr, nullptr, nullptr);
    edit_ = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 3, 70, 234, 33,
                            parent_, nullptr, nullptr, nullptr);
    ASSERT_NE(edit_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    UnregisterClassW(u"EditTestParent", nullptr);
  }
  std::u16string Text() {
    WCHAR buffer[128] = {};
    GetWindowTextW(edit_, buffer, 128);
    return buffer;
  }
  void Type(const std::u16string& s) {
    for (char16_t c : s) SendMessageW(edit_, WM_CHAR, c, 0);
  }
  void Key(UINT vk) { SendMessageW(edit_, WM_KEYDOWN, vk, 0); }
  HWND parent_ = nullptr, edit_ = nullptr;
};

TEST_F(Edit, TypesAtTheCaretUpToTheLimit) {
  Type(u"abc");
  EXPECT_EQ(Text(), u"abc");
  Key(VK_LEFT);
  Key(VK_LEFT);
  Type(u"X");
  EXPECT_EQ(Text(), u"aXbc");
  Key(VK_BACK);
  EXPECT_EQ(Text(), u"abc");
  Key(VK_DELETE);
  EXPECT_EQ(Text(), u"ac");
  Key(VK_HOME);
  Key(VK_BACK);  // nothing before the caret
  Type(u"0");
  Key(VK_END);
  Type(u"9");
  EXPECT_EQ(Text(), u"0ac9");
  Type(u"\t\r");  // control characters type nothing
  EXPECT_EQ(Text(), u"0ac9");
  DWORD start = 7, end = 7;
  SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 4u);

  SendMessageW(edit_, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageW(edit_, EM_GETLIMITTEXT, 0, 0), 5);
  Type(u"xyz");
  EXPECT_EQ(Text(), u"0ac9x");
  // The window text set from outside keeps the caret inside it.
  SetWindowTextW(edit_, u"ab");
  Type(u"c");
  EXPECT_EQ(Text(), u"abc");
}

TEST_F(Edit, ReadOnlyByMessageOrStyleChangesNothing) {
  SetWindowTextW(edit_, u"keep");
  SendMessageW(edit_, EM_SETREADONLY, 1, 0);
  EXPECT_TRUE(GetWindowLongW(edit_, GWL_STYLE) & ES_READONLY);
  Type(u"x");
  Key(VK_BACK);
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(Text(), u"keep");
  SetWindowLongW(edit_, GWL_STYLE, GetWindowLongW(edit_, GWL_STYLE) & ~LONG(ES_READONLY));
  Type(u"!");
  EXPECT_EQ(Text(), u"!keep") << "the caret stayed where Home put it";
}

WNDPROC g_old = nullptr;
LRESULT Filter(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CHAR && (wp == u'\\' || wp == u'/')) return 0;
  return CallWindowProcW(g_old, w, m, wp, lp);
}

TEST_F(Edit, ASubclassSeesCharactersFirstAndTheFontIsKept) {
  g_old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Filter)));
  ASSERT_NE(g_old, nullptr);
  Type(u"a\\b/c");
  EXPECT_EQ(Text(), u"abc");
  HDC dc = GetDC(edit_);
  LOGFONTW lf{};
  lf.lfHeight = 16;
  HFONT font = CreateFontIndirectW(&lf);
  ReleaseDC(edit_, dc);
  SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit_, WM_GETFONT, 0, 0)), font);
  UpdateWindow(edit_);
  DestroyWindow(edit_);
  edit_ = nullptr;
  DeleteObject(font);
}

}  // namespace
