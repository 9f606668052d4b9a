// Dialog templates and controls: a template's items become child windows
// by id, bad templates are refused with their line, check boxes toggle on
// a tap, and RTF documents give their plain text.
#include <ce/uiscript.h>
#include <ce/windlg.h>
#include <gtest/gtest.h>

#include <thread>

TEST(DialogTemplate, BadTemplatesAreRefusedNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"LTEXT 1 0 0 10 10 \"x\"\n", "line 1: no DIALOG line"},
      {"DIALOG 10\n", "line 1: DIALOG needs cx cy"},
      {"DIALOG 10 10 \"a\"\nBOGUS 1 0 0 1 1\n", "line 2: unknown item BOGUS"},
      {"DIALOG 10 10\nCTEXT 1 0 0 -5 1\n", "line 2: negative size"},
      {"DIALOG 10 10\nCTEXT 1 0 0\n", "line 2: CTEXT needs id x y cx cy"},
      {"DIALOG 10 10 \"open\n", "line 1: unclosed quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(ce::create_dialog_from_text(c.text, nullptr, nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
}

TEST(DialogTemplate, ItemsBecomeControlsAndACheckBoxTogglesOnATap) {
  std::atomic<HWND> dialog{nullptr};
  std::atomic<int> clicks{0};
  static std::atomic<int>* seen = &clicks;
  std::thread ui([&] {
    auto proc = [](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
      if (message == WM_COMMAND && LOWORD(wParam) == 7 && HIWORD(wParam) == BN_CLICKED) ++*seen;
      if (message == WM_CLOSE) PostQuitMessage(0);
      return message == WM_CLOSE;
    };
    HWND d = ce::create_dialog_from_text(
        "DIALOG 100 60 \"Test\"\n"
        "CTEXT 5 0 0 100 10 \"Centred \"quoted\" text\"\n"
        "AUTOCHECKBOX 7 4 20 80 12 \"Agree\"\n"
        "PROGRESS 9 4 40 90 8\n",
        nullptr, proc, 0);
    ShowWindow(d, SW_SHOW);
    dialog = d;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(d);
  });
  while (!dialog) std::this_thread::yield();
  HWND d = dialog;
  WCHAR text[64] = {};
  GetDlgItemTextW(d, 5, text, 64);
  EXPECT_EQ(std::u16string(text), u"Centred \"quoted\" text");
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(d, 7)), 7);
  EXPECT_EQ(GetDlgItem(d, 99), nullptr);
  RECT box{};
  GetWindowRect(GetDlgItem(d, 7), &box);
  std::string error;
  const std::string tap = "idle; tap " + std::to_string(box.left + 5) + " " +
                          std::to_string((box.top + box.bottom) / 2) + "; idle";
  ASSERT_TRUE(ce::run_ui_script(tap, &error)) << error;
  EXPECT_EQ(IsDlgButtonChecked(d, 7), static_cast<UINT>(BST_CHECKED));
  ASSERT_TRUE(ce::run_ui_script(tap, &error)) << error;
  EXPECT_EQ(IsDlgButtonChecked(d, 7), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(clicks.load(), 2);
  SendDlgItemMessageW(d, 9, PBM_SETRANGE, 0, MAKELPARAM(0, 200));
  SendDlgItemMessageW(d, 9, PBM_SETPOS, 50, 0);
  EXPECT_EQ(SendDlgItemMessageW(d, 9, PBM_GETPOS, 0, 0), 50);
  ce::input_close();
  ui.join();
}

// A dialog that loses the activation and gets it back gives the focus back
// to the control that had it; one whose focus was its own keeps its own.
TEST(DialogFocus, TheControlThatHadTheFocusTakesItBackWithTheActivation) {
  const char* text =
      "DIALOG 100 60 \"Test\"\n"
      "AUTOCHECKBOX 7 4 4 80 12 \"One\"\n"
      "AUTOCHECKBOX 8 4 20 80 12 \"Two\"\n";
  HWND d = ce::create_dialog_from_text(text, nullptr, nullptr, 0);
  HWND other = ce::create_dialog_from_text(text, nullptr, nullptr, 0);
  ASSERT_TRUE(d && other);
  ShowWindow(d, SW_SHOW);
  EXPECT_EQ(GetFocus(), d);
  SetFocus(GetDlgItem(d, 8));
  ShowWindow(other, SW_SHOW);
  EXPECT_EQ(GetFocus(), other);
  SetForegroundWindow(d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 8));
  // Its own focus when it lost the activation: its own again.
  SetFocus(d);
  SetForegroundWindow(other);
  SetForegroundWindow(d);
  EXPECT_EQ(GetFocus(), d);
  // The other one's focus handed on as it goes.
  SetFocus(GetDlgItem(d, 7));
  SetForegroundWindow(other);
  DestroyWindow(other);
  EXPECT_EQ(GetActiveWindow(), d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 7));
  DestroyWindow(d);
}

TEST(RichEdit, RtfGivesItsPlainText) {
  struct Case {
    const char* rtf;
    const char16_t* text;
  } cases[] = {
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par World}", u"Hello\nWorld"},
      {"{\\rtf1{\\colortbl;\\red255;}{\\*\\generator x;}A\\tab B}", u"A\tB"},
      {"{\\rtf1 Gr\\'fc\\'dfe \\{braces\\} \\\\ done\\par}", u"Grüße {braces} \\ done"},
      {"{\\rtf1 \\u8364?uro\\line x}", u"€uro\nx"},
      {"{\\rtf1 {\\b bold} plain}", u"bold plain"},
      {"{\\rtf1 cut\\'f", u"cut"},
      {"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(ce::rtf_plain_text(c.rtf), c.text);
  }
}
