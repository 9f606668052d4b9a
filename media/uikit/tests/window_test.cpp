// The kit window base: map chains, command rows, key normalisation, card
// and shell notices, reactivation; and the simple controls under scripted
// pen and keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <errno.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/gdijournal.h"
#include "ce/winmsg.h"
#include "media/uicontrols.h"
#include "support/kitfixture.h"

namespace {

using kittest::Pump;

// Records what reaches its slots.
class Probe : public UiWindow {
 public:
  std::vector<std::string> log;
  void OnKey7Down() override { log.push_back("7down"); }
  void OnKey7Up() override { log.push_back("7up"); }
  void OnKey3Down() override { log.push_back("3down"); }
  void OnKey3Up() override { log.push_back("3up"); }
  void OnBackKeyDown() override { log.push_back("backdown"); }
  void OnBackKeyUp() override { log.push_back("backup"); }
  void OnEnterKeyDown() override { log.push_back("enterdown"); }
  void OnCardInserted(int32_t) override { log.push_back("card in"); }
  void OnCardRemoved(int32_t) override { log.push_back("card out"); }
  void NotifyPlayerController() override {
    UiWindow::NotifyPlayerController();
    log.push_back("controller");
  }
  // Runs for a message no map row took. It notes commands only, with the whole WPARAM, and then
  // passes everything on to the base.
  LRESULT DefaultProc(HWND w, UINT m, WPARAM wp, LPARAM lp) override {
    if (m == WM_COMMAND) log.push_back("default command " + std::to_string(wp));
    return UiWindow::DefaultProc(w, m, wp, lp);
  }
  const UiMessageMap* GetMessageMap() const override { return &s_map; }
  static const UiMessageMap s_map;
  static const UiMessageMapRow s_rows[];
};

// The result 42 is the proof that this row answered and not the base window's own row for the same
// message.
LRESULT Row(void* o, WPARAM, LPARAM) {
  static_cast<Probe*>(o)->log.push_back("derived row");
  return 42;
}
LRESULT Command7(void* o, WPARAM, LPARAM) {
  static_cast<Probe*>(o)->log.push_back("command 7");
  return 7;
}

const UiMessageMapRow Probe::s_rows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_USER + 1, nullptr),  // skipped: no handler
    UI_MAP_MESSAGE(kUiMsgShown, Row),      // wins over the base row
    UI_MAP_COMMAND(7, Command7),
    UI_MAP_LAST,
};
// The first member links to the base map, which is searched when no row here fits. Without it the
// kit's own messages would find no handler through this map.
const UiMessageMap Probe::s_map = {&UiWindow::s_messageMap, Probe::s_rows};

class WindowBase : public kittest::KitTest {
 protected:
  // A failed ASSERT in here leaves only this helper, not the test that called it; the test would
  // go on with a window that was not made.
  void Make(Probe* p) {
    ASSERT_EQ(p->Create(u"KitProbe", u"probe", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                        nullptr, nullptr, reinterpret_cast<HBRUSH>(-1), nullptr),
              1);
  }
};

TEST_F(WindowBase, MapRowsChainToTheBaseAndCommandsFallToTheDefault) {
  Probe p;
  Make(&p);
  EXPECT_EQ(SendMessageW(p.GetHandle(), kUiMsgShown, 0, 0), 42);
  EXPECT_EQ(SendMessageW(p.GetHandle(), WM_COMMAND, 7, 0), 7);
  // The low word is command 9, which has no row, and the high word is 1. The default gets the
  // value whole: 0x10009 is 65536 + 9 = 65545, the number in the expected log.
  SendMessageW(p.GetHandle(), WM_COMMAND, 0x10009, 5);
  // The only row for this message has a null handler. The log below must show no entry for it, and
  // the send must not call through the null.
  SendMessageW(p.GetHandle(), WM_USER + 1, 0, 0);
  EXPECT_EQ(p.log, (std::vector<std::string>{"derived row", "command 7", "default command 65545"}));
}

TEST_F(WindowBase, KeysMapOntoTheLogicalSlotsAsPressedAndReleased) {
  struct Case {
    UINT key;
    std::vector<std::string> down, up;
  };
  // The rows cover keys that act on one edge only as well as keys that act on both. Probe does not
  // override a slot for the release of enter, so the empty list for 101 says only that none of the
  // recorded slots ran.
  const Case cases[] = {
      {36, {"7down"}, {}},        // home: press only
      {103, {"7down"}, {"7up"}},  // keypad 7
      {34, {}, {"3up"}},          // page down: release only
      {173, {}, {"backup"}},      // release only
      {27, {"backdown"}, {"backup"}},
      {101, {"enterdown"}, {}},
      {65, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A new window for each key, so that no pressed state or log entry carries over from the case
    // before.
    Probe p;
    Make(&p);
    // The answer is 1 for key 65 too, which reaches no recorded slot: the result does not tell
    // whether a key was mapped.
    EXPECT_EQ(SendMessageW(p.GetHandle(), WM_KEYDOWN, c.key, 0), 1);
    EXPECT_EQ(p.log, c.down);
    p.log.clear();
    // The release goes out as the system form of the message, the press above as the plain one, so
    // the two forms are both seen to reach the slots.
    EXPECT_EQ(SendMessageW(p.GetHandle(), WM_SYSKEYUP, c.key, 0), 1);
    EXPECT_EQ(p.log, c.up);
  }
}

TEST_F(WindowBase, CardNoticesSetTheFlagAndSuspendTellsTheController) {
  Probe p;
  Make(&p);
  // The flag belongs to the process and not to the window, so an earlier test may have left it
  // set. Starting from 0 makes the 1 below the work of the notice.
  UiSetCardInserted(0);
  SendMessageW(p.GetHandle(), kUiMsgCardInserted, 0, 0);
  EXPECT_EQ(UiCardInserted(), 1);
  SendMessageW(p.GetHandle(), kUiMsgCardRemoved, 0, 0);
  EXPECT_EQ(UiCardInserted(), 0);
  // Suspend with no application window still tells the controller side;
  // code 12 does nothing.
  EXPECT_EQ(SendMessageW(p.GetHandle(), kUiMsgShellNotify, 0, 12), 1);
  EXPECT_EQ(SendMessageW(p.GetHandle(), kUiMsgShellNotify, 0, 10), 1);
  // A single "controller" for the two shell notices: code 10 made it, code 12 added nothing.
  EXPECT_EQ(p.log, (std::vector<std::string>{"card in", "card out", "controller"}));
  EXPECT_EQ(p.ControllerNotified(), 1);
}

// The application window answers 0x1007 with 1: the next paint of a
// window that was suspended brings it back once.
LRESULT AppProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The answer travels through the pointer in LPARAM, not through the message's result, which
  // stays that of the default procedure.
  if (m == kUiMsgAskReactivate && lp) *reinterpret_cast<int32_t*>(lp) = 1;
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(WindowBase, ResumeAfterSuspendAsksTheApplicationAndReactivatesOnce) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &AppProc;
  wc.lpszClassName = u"Sonapix";
  RegisterClassW(&wc);
  HWND app = CreateWindowExW(0, u"Sonapix", u"Sonapix", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(app, nullptr);
  Probe p;
  Make(&p);
  // Code 10 suspends and code 11 resumes. The resume takes the notified mark back to 0 and sets
  // the reactivating mark, which then waits for a paint.
  SendMessageW(p.GetHandle(), kUiMsgShellNotify, 0, 10);
  SendMessageW(p.GetHandle(), kUiMsgShellNotify, 0, 11);
  EXPECT_EQ(p.ControllerNotified(), 0);
  EXPECT_EQ(p.Reactivating(), 1);
  // UpdateWindow sends a paint only when some part of the window is invalid, so the invalidation
  // has to come first. The pump then delivers whatever the paint has posted.
  InvalidateRect(p.GetHandle(), nullptr, FALSE);
  UpdateWindow(p.GetHandle());
  Pump();
  EXPECT_EQ(p.Reactivating(), 0);
  // The window goes before its class, since a class with a living window cannot be unregistered.
  // Left behind, it would also answer in later tests that count on having no application window.
  DestroyWindow(app);
  UnregisterClassW(u"Sonapix", nullptr);
}

// WM_HELP starts the help viewer with the help text; an empty text starts
// nothing.
class Helpful : public UiWindow {
 public:
  std::u16string help;
  void GetHelpText(std::u16string* text) override { *text = help; }
};

TEST_F(WindowBase, HelpStartsTheViewerWithTheTextAndAnEmptyTextNothing) {
  const char* saved = std::getenv("DEVICE_ROOT");
  // Copied, because the setenv below may invalidate the pointer from getenv. The pointer itself is
  // still used later, but only to tell a variable that was unset from one that was empty.
  const std::string keep = saved ? saved : "";
  setenv("DEVICE_ROOT", root_->path().c_str(), 1);  // the viewer's device
  Helpful w;
  ASSERT_EQ(w.Create(u"KitHelp", u"help", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                     reinterpret_cast<HBRUSH>(-1), nullptr),
            1);
  const auto log = folder_ / "peghelp.log";
  // The help text is still empty here, so this request must start no viewer.
  EXPECT_EQ(SendMessageW(w.GetHandle(), WM_HELP, 0, 0), 0);
  w.help = u"music-player.htm";
  SendMessageW(w.GetHandle(), WM_HELP, 0, 0);
  // The viewer is a program of its own and writes when it gets to run, so the test polls for its
  // file. The result is kept and asserted only after DEVICE_ROOT is restored: a failed ASSERT
  // returns at once and would leave the variable changed for later tests.
  const bool written = kittest::WaitFor([&] { return std::filesystem::exists(log); });
  if (saved)
    setenv("DEVICE_ROOT", keep.c_str(), 1);
  else
    unsetenv("DEVICE_ROOT");
  ASSERT_TRUE(written);
  // The viewer creates the file first and writes to it afterwards, so a file that exists can still
  // be empty.
  kittest::WaitFor([&] { return std::filesystem::file_size(log) > 0; });
  std::ifstream f(log);
  std::string first, second;
  std::getline(f, first);
  EXPECT_NE(first.find("music-player.htm"), std::string::npos) << first;
  // The viewer appends one line per run, even for an empty command line, so a single line stands
  // for a single run.
  EXPECT_FALSE(std::getline(f, second));
}

// ---- simple controls -------------------------------------------------------------

// The parent of the controls: records the button notices.
struct Parent {
  // One list for the whole process, reached from the static window procedure without an object. It
  // outlives each test, which is why SetUp clears it.
  static std::vector<UINT>& log() {
    static std::vector<UINT> l;
    return l;
  }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kUiMsgButtonPressed || m == kUiMsgButtonReleased || m == kUiMsgButtonClicked ||
        m == kUiMsgNavigate)
      log().push_back(m);
    return DefWindowProcW(w, m, wp, lp);
  }
};

class Controls : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Parent::log().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Parent::Proc;
    wc.lpszClassName = u"KitParent";
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"KitParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    // Keyboard input goes to the focus window of the foreground, so the scripted return key needs
    // this before a button can receive it.
    SetForegroundWindow(parent_);
  }
  // Undoes SetUp backwards: the window, then its class, then the kit's pictures and component
  // manager, which the base class frees.
  void TearDown() override {
    DestroyWindow(parent_);
    UnregisterClassW(u"KitParent", nullptr);
    KitTest::TearDown();
  }
  HWND parent_ = nullptr;
};

// What a pen-up opens (a modal screen from a click) must get the next
// taps: the control has let the pen go before its handlers run.
class CaptureProbe : public SimpleControl {
 public:
  CaptureProbe() : SimpleControl(nullptr, 0) {}
  void GetClassName(WCHAR* buffer) override {
    const char16_t name[] = u"CaptureProbe";
    // The range includes the terminating zero, so the buffer must hold 13 units for this name.
    std::copy(std::begin(name), std::end(name), buffer);
  }
  void OnLButtonUp(int32_t, int32_t) override { heldAtUp = GetCapture(); }
  void OnClick(int32_t, int32_t) override { heldAtClick = GetCapture(), clicks++; }
  // Both start at 1, a handle that no check expects, so a null found later proves that the handler
  // ran and saw no capture.
  HWND heldAtUp = reinterpret_cast<HWND>(1), heldAtClick = reinterpret_cast<HWND>(1);
  int32_t clicks = 0;
};

TEST_F(Controls, APenUpLetsThePenGoBeforeTheControlsHandlersRun) {
  CaptureProbe c;
  ASSERT_EQ(c.Create(parent_, nullptr, 40, 100, 80, 40), 1);
  Pump();
  ce::input_pen(ce::Pen::kDown, 60, 120);
  Pump();
  // While the pen is down the control does hold the capture; without this check the nulls below
  // could also mean that it never took it.
  EXPECT_EQ(GetCapture(), c.GetHandle());
  ce::input_pen(ce::Pen::kUp, 61, 121);
  Pump();
  EXPECT_EQ(c.clicks, 1);
  EXPECT_EQ(c.heldAtUp, nullptr);
  EXPECT_EQ(c.heldAtClick, nullptr);
}

TEST_F(Controls, APenTapInsideClicksAndReleasedOutsideDoesNot) {
  SimpleBmpButton b(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(b.Create(parent_, nullptr, 40, 100, 80, 40), 1);
  Pump();
  ce::input_pen(ce::Pen::kDown, 60, 120);
  Pump();
  ce::input_pen(ce::Pen::kUp, 61, 121);
  Pump();
  // Pressed, released, clicked, in that order. The literal numbers also pin the message values
  // themselves.
  EXPECT_EQ(Parent::log(), (std::vector<UINT>{0x1FAC9, 0x1FACA, 0x1FACB}));
  Parent::log().clear();
  ce::input_pen(ce::Pen::kDown, 60, 120);
  Pump();
  // The button covers x 40 to 119 and y 100 to 139, so 200, 300 is outside both ways. The release
  // is still reported, the click is not.
  ce::input_pen(ce::Pen::kMove, 200, 300);
  Pump();
  ce::input_pen(ce::Pen::kUp, 200, 300);
  Pump();
  EXPECT_EQ(Parent::log(), (std::vector<UINT>{0x1FAC9, 0x1FACA}));
  // SetPressed(0) on a pressed button releases and clicks.
  Parent::log().clear();
  b.SetPressed(1);
  // Pressing a button that is already pressed sends nothing: the log below holds one pressed
  // notice for the two calls.
  b.SetPressed(1);
  b.SetPressed(0);
  EXPECT_EQ(Parent::log(), (std::vector<UINT>{0x1FAC9, 0x1FACA, 0x1FACB}));
  // The return key: press at key down, release and click at key up.
  Parent::log().clear();
  b.SetFocus();
  ce::input_key(VK_RETURN, true);
  Pump();
  ce::input_key(VK_RETURN, false);
  Pump();
  EXPECT_EQ(Parent::log(), (std::vector<UINT>{0x1FAC9, 0x1FACA, 0x1FACB}));
  // Up without 4 in the navigation mask goes nowhere.
  Parent::log().clear();
  SendMessageW(b.GetHandle(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_TRUE(Parent::log().empty());
}

TEST_F(Controls, NavigationIsReportedOnlyForTheMasksDirections) {
  // The mask is 9 and lacks 4, the bit for up. Of the three keys sent, down and left are reported
  // and up is dropped, hence two equal notices; the log keeps the message but not the direction.
  SimpleBmpButton b(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 8 | 1);
  ASSERT_EQ(b.Create(parent_, nullptr, 0, 0, 50, 20), 1);
  SendMessageW(b.GetHandle(), WM_KEYDOWN, VK_UP, 0);
  SendMessageW(b.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(b.GetHandle(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(Parent::log(), (std::vector<UINT>{0x7E9, 0x7E9}));
}

TEST_F(Controls, LabelsKeep259CharactersAndCountTheirLines) {
  SimpleLabel l(nullptr, 0);
  ASSERT_EQ(l.Create(parent_, nullptr, 0, 0, 240, 40), 1);
  const std::u16string text(300, u'x');
  l.SetText(text.c_str());
  // Longer text is cut, not refused: of 300 characters the first 259 stay.
  EXPECT_EQ(std::u16string(l.Text()), std::u16string(259, u'x'));
  struct Case {
    const char16_t* text;
    int32_t lines;
  };
  // A line break at the end opens no further line, so "a\nb\n" counts 2, while an empty line
  // between two others does count, so "a\n\nb" gives 3.
  for (const Case& c : {Case{u"", 0}, Case{u"a", 1}, Case{u"a\nb\n", 2}, Case{u"a\n\nb", 3}}) {
    l.SetText(c.text);
    EXPECT_EQ(l.GetLineCount(), c.lines) << std::string(c.text, c.text + 3).c_str();
  }
  // Null is taken as no text and replaces the one set before.
  l.SetText(nullptr);
  EXPECT_EQ(l.GetLineCount(), 0);
  // A label hands the focus straight back.
  SetFocus(parent_);
  SetFocus(l.GetHandle());
  EXPECT_EQ(GetFocus(), parent_);
}

// The texts a control shows, as the text journal gives them after the
// journeys' broadcast reached a kit window: "text" lines' boxes and words.
struct JournalText {
  int32_t left, top, right, bottom;
  std::string control, text;
};
// A file that cannot be opened gives an empty list, the same as a file without text lines.
std::vector<JournalText> JournalTexts(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<JournalText> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("text ")) continue;
    // With no tab at all the first search gives npos, npos + 1 wraps to 0 and the second search
    // fails as well, so the one check on tab2 covers both cases.
    const size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
    if (tab2 == std::string::npos) continue;
    JournalText t{};
    // The box starts after the five characters of "text ". For "text 39 20 90 40" followed by a
    // tab, the tab is at 16 and substr(5, 11) gives "39 20 90 40".
    std::istringstream(line.substr(5, tab - 5)) >> t.left >> t.top >> t.right >> t.bottom;
    t.control = line.substr(tab + 1, tab2 - tab - 1);
    t.text = line.substr(tab2 + 1);
    out.push_back(t);
  }
  return out;
}

TEST_F(Controls, LabelsAndButtonsShowTheirTextsInTheTextJournal) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kit_journal_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ce::set_text_journal_folder(folder.string());
  const std::filesystem::path file = folder / (std::string(program_invocation_short_name) + ".txt");
  // Removes the file first, so that one found afterwards can only come from this message.
  auto written = [&] {
    std::filesystem::remove(file);
    SendMessageW(parent_, ce::text_journal_message(), 0, 0);  // not a kit window: no answer
    EXPECT_FALSE(std::filesystem::exists(file));
    return JournalTexts(file);
  };
  {
    // The inner block ends the controls' lives while the journal folder is still set and still
    // there.
    SimpleLabel heading(nullptr, 0);
    SimpleBmpButton camera(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(heading.Create(parent_, nullptr, 29, 19, 182, 23), 1);
    ASSERT_EQ(camera.Create(parent_, nullptr, 28, 42, 92, 79), 1);
    heading.SetFont(13, RGB(0, 0, 0), kUiFontFace, 1, 0, DT_VCENTER | DT_SINGLELINE);
    heading.SetMargins(0, 10, 0, 0);
    heading.SetText(u"Capture");
    camera.SetFont(13, RGB(255, 255, 255), kUiFontFace, 1, 0,
                   DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    camera.SetText(u"Camera");
    Pump();
    EXPECT_TRUE(written().empty());
    // Asks the button alone, yet the label's text is expected too: one kit window answers for all
    // the texts shown.
    auto asked = [&] {
      std::filesystem::remove(file);
      SendMessageW(camera.GetHandle(), ce::text_journal_message(), 0, 0);
      EXPECT_TRUE(std::filesystem::exists(file));
      return JournalTexts(file);
    };
    std::vector<JournalText> texts = asked();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Capture");
    EXPECT_EQ(texts[0].control, "simple label#0");
    EXPECT_EQ(texts[0].left, 29 + 10);
    // The label is 23 high from 19, so its last row is 41. The second margin, 10, moved the left
    // edge from 29 to 39.
    EXPECT_TRUE(texts[0].top >= 19 && texts[0].bottom <= 41);
    EXPECT_EQ(texts[1].text, "Camera");
    EXPECT_EQ(texts[1].control, "SimpleBmpButton#0");
    // The button spans 28 to 119, so a centred text has edges that add up to 147. One off is
    // allowed for an odd pixel left over in the centring.
    EXPECT_LE(std::abs((texts[1].left + texts[1].right) - (28 + 119)), 1);
    // 42 + 78 is the last row of a button 79 high: the text sits on the bottom edge.
    EXPECT_EQ(texts[1].bottom, 42 + 78);
    // A new caption takes the old one's place; a freed buffer shows none.
    camera.SetText(u"Video");
    texts = asked();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, "Video");
    camera.FreeBackBuffer();
    texts = asked();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Capture");
  }
  ce::set_text_journal_folder("");
  std::error_code ec;
  // The error_code form does not throw when the removal fails, so cleaning up cannot fail the
  // test.
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
