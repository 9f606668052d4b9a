// The windowless label and button, the combo box, the progress and seek
// bar and the polygon fill, driven through an owner window on the
// virtual clock.
#include <gtest/gtest.h>

#include "photoview/combobox.h"
#include "photoview/pvkit.h"
#include "photoview/seekbar.h"
#include "photoview/transbutton.h"
#include "support/gridfixture.h"

namespace {

using pvtest::NoteMessages;
using pvtest::Notes;

// Gives a test an owner window and one 240 x 320 bitmap reachable two ways: controls get both the
// raw pixels and the DC, and At() reads the outcome back.
class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(5000);
    owner_ = std::make_unique<pvtest::OwnerWindow>();
    dc_ = CreateCompatibleDC(nullptr);
    section_ = UiCreateDibSection(dc_, 240, 320, 6, DIB_RGB_COLORS, nullptr, &pixels_);
    old_ = SelectObject(dc_, section_);
  }
  void TearDown() override {
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
    SelectObject(dc_, old_);
    DeleteObject(section_);
    DeleteDC(dc_);
    owner_.reset();
    // Runs after the owner is gone, so messages left in the queue are used up before the next test
    // starts.
    pvtest::PumpAll();
    ce::virtual_clock_disable();
  }
  uint16_t* px() { return static_cast<uint16_t*>(pixels_); }
  // Rows run top down without padding, since 240 pixels of 2 bytes fill whole DWORDs: At(106, 36)
  // reads element 36 * 240 + 106 = 8746.
  uint16_t At(int x, int y) { return px()[y * 240 + x]; }
  HWND owner() { return owner_->window; }
  std::unique_ptr<pvtest::OwnerWindow> owner_;
  HDC dc_ = nullptr;
  HBITMAP section_ = nullptr;
  HGDIOBJ old_ = nullptr;
  // Memory of the section, not owned here; it is gone once section_ is deleted.
  void* pixels_ = nullptr;
};

TEST_F(Widgets, LabelTextsLinesAndIconPlaces) {
  TransLabel label(owner(), 100, 10, 120, 60, px(), dc_, 240, 320);
  std::u16string long_text(300, u'x');
  label.SetText(long_text.c_str());
  // Text that is too long is cut rather than refused: 300 characters leave 259.
  EXPECT_EQ(std::u16string(label.Text()).size(), 259u);
  struct Row {
    const char16_t* text;
    int lines;
  } rows[] = {{u"", 0}, {u"a", 1}, {u"a\n", 1}, {u"a\nb", 2}, {u"\n", 1}, {u"a\n\nb\n", 3}};
  // A line feed at the end opens no further line, but an empty line in the middle counts, so
  // "a\n\nb\n" has 3.
  for (const Row& r : rows) EXPECT_EQ(TransLineCount(r.text), r.lines);
  // Null clears the long text set above, as an empty string would.
  label.SetText(nullptr);
  EXPECT_EQ(label.GetLineCount(), 0);

  auto icon = pvtest::Solid(10, 10, 0xFF, 0, 0);
  label.SetText(u"Photos");
  label.SetIcon(icon.get(), nullptr, 1);
  ASSERT_EQ(label.Paint(), 1);
  EXPECT_EQ(label.lastIcon.x, 105);
  // The icon is centred in the height: 10 + 25 = 35. With x at 105, the pixel checked next lies
  // one in from its corner.
  EXPECT_EQ(label.lastIcon.y, 10 + (60 - 10) / 2);
  EXPECT_EQ(At(106, 36), pvtest::To565(0xFF, 0, 0));

  // Two lines at the bottom: the first starts two line heights up.
  TransLabel bottom(owner(), 0, 100, 200, 80, px(), dc_, 240, 320);
  bottom.SetFont(nullptr, DT_BOTTOM);
  bottom.SetText(u"one\ntwo");
  bottom.Paint();
  // The height depends on the font in use, so it is taken from the drawn rectangle and not written
  // as a number.
  const int32_t line = bottom.lastFirstLine.bottom - bottom.lastFirstLine.top;
  EXPECT_GT(line, 0);
  EXPECT_EQ(bottom.lastFirstLine.top, 180 - 2 * line);
}

TEST_F(Widgets, LabelTapsAndButtonPressReleaseClick) {
  TransLabel label(owner(), 0, 0, 100, 30, px(), dc_, 240, 320);
  // The pen moves slightly between down and up; both points are inside the label, so it still
  // counts as one tap.
  label.HandlePenDown(10, 10);
  label.HandlePenUp(12, 11);
  ASSERT_EQ(NoteMessages(), std::vector<UINT>{kPvMsgLabelTapped});
  EXPECT_EQ(Notes()[0].l, reinterpret_cast<LPARAM>(&label));

  TransButton b(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, owner(), 0,
                40, 100, 30, px(), dc_, 240, 320);
  Notes().clear();
  b.HandlePenDown(10, 50);
  b.HandlePenUp(10, 50);
  // The owner is asked to redraw before it hears of the change, and the click comes last, after
  // the release.
  EXPECT_EQ(NoteMessages(),
            (std::vector<UINT>{kPvMsgRedrawControls, kPvMsgButtonPressed, kPvMsgRedrawControls,
                               kPvMsgButtonReleased, kPvMsgButtonClicked}));
  // Released outside: no click.
  Notes().clear();
  b.HandlePenDown(10, 50);
  b.HandlePenUp(200, 50);
  // A click would follow the release, so a release in last place shows that none was sent.
  EXPECT_EQ(NoteMessages().back(), kPvMsgButtonReleased);
  // Hardware keys shown on the button; state 0 releases a held one.
  Notes().clear();
  b.Press();
  // Pressing a button already held adds no second pair of messages.
  b.Press();
  b.SetState(0);
  EXPECT_EQ(NoteMessages(), (std::vector<UINT>{kPvMsgRedrawControls, kPvMsgButtonPressed,
                                               kPvMsgRedrawControls, kPvMsgButtonReleased}));
  Notes().clear();
  // The result tells whether the key was used: Enter is taken, Down (40) is left to others.
  EXPECT_EQ(b.OnKeyDown(13), 1);
  EXPECT_EQ(b.OnKeyDown(40), 0);
  b.SetEnabled(0);
  EXPECT_EQ(b.OnKeyDown(13), 0);
  EXPECT_EQ(b.HandlePenDown(10, 50), 0);
  b.Press();
  // The single click comes from the first Enter, which sends no press or release. Disabling, the
  // refused key and pen, and Press() on the disabled button add nothing.
  EXPECT_EQ(NoteMessages(), std::vector<UINT>{kPvMsgButtonClicked});
}

TEST_F(Widgets, ButtonStateImages) {
  auto normal = pvtest::Solid(40, 20, 0, 0, 0xFF);
  auto pressed = pvtest::Solid(40, 20, 0xFF, 0, 0);
  auto disabled = pvtest::Solid(40, 20, 0x80, 0x80, 0x80);
  auto selected = pvtest::Solid(40, 20, 0, 0xFF, 0);
  // Images come in pairs with their masks, in the order pressed, normal, disabled, selected.
  TransButton b(pressed.get(), nullptr, normal.get(), nullptr, disabled.get(), nullptr,
                selected.get(), nullptr, owner(), 10, 10, 40, 20, px(), dc_, 240, 320);
  struct Step {
    std::function<void()> act;
    uint16_t colour;
  } steps[] = {
      {[] {}, pvtest::To565(0, 0, 0xFF)},
      {[&] { b.SetState(1); }, pvtest::To565(0, 0xFF, 0)},
      {[&] { b.Press(); }, pvtest::To565(0xFF, 0, 0)},
      {[&] { b.Release(); }, pvtest::To565(0, 0xFF, 0)},
      {[&] { b.SetEnabled(0); }, pvtest::To565(0x80, 0x80, 0x80)},
  };
  // The steps share one button and build on each other: Release() returns to green because state 1
  // is still set, and disabling then wins over that state.
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i].act();
    b.Paint();
    EXPECT_EQ(At(12, 12), steps[i].colour) << "step " << i;
  }
}

// ---- the combo box ----------------------------------------------------------------

class Combo : public Widgets {
 protected:
  // Returns a closed box with three items and the focus. The fixture keeps ownership, so the
  // pointer is good until TearDown().
  SimpleCombobox* Make() {
    box_ = std::make_unique<SimpleCombobox>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(box_->Create(owner(), nullptr, 20, 40, 100, 20), 1);
    for (const char16_t* t : {u"Date", u"Name", u"Distance"}) box_->AddString(t, 7);
    box_->SetFocus();
    // Drops whatever creation and focus sent, so tests can compare the whole list of notices.
    Notes().clear();
    return box_.get();
  }
  void Key(UINT vk) { SendMessageW(box_->GetHandle(), WM_KEYDOWN, vk, 0); }
  void TearDown() override {
    // The control must go before its parent window, which the base class destroys.
    box_.reset();
    Widgets::TearDown();
  }
  std::unique_ptr<SimpleCombobox> box_;
};

TEST_F(Combo, OpensPicksAndClosesWithItsNotices) {
  SimpleCombobox* c = Make();
  EXPECT_EQ(c->GetCurSel(), 0);  // the first item added
  RECT w{};
  GetWindowRect(c->GetHandle(), &w);
  // The 100 x 20 asked for in Make() is not kept: without images the box comes out at 192 x 30.
  EXPECT_EQ(w.right - w.left, 192);
  EXPECT_EQ(w.bottom - w.top, 30);
  Key(VK_RETURN);
  ASSERT_TRUE(c->IsOpen());
  GetWindowRect(c->GetHandle(), &w);
  EXPECT_EQ(w.bottom - w.top, 30 + 3 * 30);
  Key(VK_UP);  // from the first row to the last
  EXPECT_EQ(c->Highlighted(), 2);
  // Down wraps as well: from row 2 to 0, then to 1.
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(c->Highlighted(), 1);
  Key(VK_RETURN);
  EXPECT_FALSE(c->IsOpen());
  EXPECT_EQ(c->GetCurSel(), 1);
  // The pick is told between closing and closed, which makes it entry 3 below.
  EXPECT_EQ(NoteMessages(), (std::vector<UINT>{kComboOpening, kComboOpened, kComboClosing,
                                               kComboPicked, kComboClosed}));
  EXPECT_EQ(Notes()[3].w, 1u);
  EXPECT_EQ(Notes()[3].l, reinterpret_cast<LPARAM>(c));
  GetWindowRect(c->GetHandle(), &w);
  EXPECT_EQ(w.bottom - w.top, 30);
}

TEST_F(Combo, PenAndCancelPaths) {
  SimpleCombobox* c = Make();
  // Pen down opens; on a row it picks; Enter on the same row still tells.
  SendMessageW(c->GetHandle(), WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
  SendMessageW(c->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  ASSERT_TRUE(c->IsOpen());
  // Coordinates count from the top of the box: 30 for the box, 60 for two rows and 5 more give 95,
  // inside row 2.
  SendMessageW(c->GetHandle(), WM_LBUTTONDOWN, 0, MAKELPARAM(10, 30 + 2 * 30 + 5));
  SendMessageW(c->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 30 + 2 * 30 + 5));
  EXPECT_FALSE(c->IsOpen());
  EXPECT_EQ(c->GetCurSel(), 2);
  Notes().clear();
  Key(VK_RETURN);
  // The first Enter opens (entries 0 and 1), the second closes with closing, picked, closed,
  // though the index stays 2.
  Key(VK_RETURN);
  EXPECT_EQ(NoteMessages()[3], kComboPicked);
  EXPECT_EQ(Notes()[3].w, 2u);
  // Left, Back and a tap on the box close without taking.
  for (UINT vk : {UINT(VK_LEFT), UINT(VK_BACK)}) {
    Key(VK_RETURN);
    // Moves the highlight off the selected row; otherwise an unchanged selection would not prove
    // that closing took nothing.
    Key(VK_DOWN);
    Notes().clear();
    Key(vk);
    EXPECT_FALSE(c->IsOpen());
    EXPECT_EQ(c->GetCurSel(), 2);
    EXPECT_EQ(NoteMessages(), (std::vector<UINT>{kComboClosing, kComboClosed}));
  }
  Key(VK_RETURN);
  SendMessageW(c->GetHandle(), WM_LBUTTONDOWN, 0, MAKELPARAM(10, 5));
  EXPECT_FALSE(c->IsOpen());
}

TEST_F(Combo, TextsDataAndKeyRouting) {
  SimpleCombobox* c = Make();
  WCHAR b[8] = {u'z'};
  c->SetItemText(2, u"Distances!!!");
  // The size counts the terminating zero, so 5 leaves room for four characters.
  c->GetItemText(2, b, 5);
  EXPECT_EQ(std::u16string(b), u"Dist");
  c->GetItemText(7, b, 5);
  // Neither a bad index nor a size of 1 touches the buffer, not even to end it, so "Dist" survives
  // both calls.
  c->GetItemText(0, b, 1);
  EXPECT_EQ(std::u16string(b), u"Dist");
  EXPECT_EQ(c->GetItemData(1), 7);
  EXPECT_EQ(c->GetItemData(9), 0);
  c->SetCurSel(9);
  EXPECT_EQ(c->GetCurSel(), 0);
  // WM_GETDLGCODE carries the pending message in lParam. The closed box leaves Up to the dialog
  // but claims Enter, which opens it.
  MSG up{c->GetHandle(), WM_KEYDOWN, VK_UP, 0, 0, {}};
  MSG enter{c->GetHandle(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_EQ(SendMessageW(c->GetHandle(), WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&up)), 0);
  EXPECT_EQ(SendMessageW(c->GetHandle(), WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&enter)),
            LRESULT(DLGC_WANTALLKEYS));
  // With no message to look at, the answer is the plain DLGC_STATIC (256).
  EXPECT_EQ(SendMessageW(c->GetHandle(), WM_GETDLGCODE, 0, 0), 256);
}

// ---- progress and seek bar ----------------------------------------------------------

struct SeekLog : ISeekBarListener {
  // Calls are kept as text in order of arrival, so a whole drag can be compared at once.
  std::vector<std::string> seen;
  void OnSeekStart(int32_t p, int32_t r) override {
    seen.push_back("start " + std::to_string(p) + " " + std::to_string(r));
  }
  void OnSeekMove(int32_t p) override { seen.push_back("move " + std::to_string(p)); }
  void OnSeekEnd(int32_t p) override { seen.push_back("end " + std::to_string(p)); }
};

TEST_F(Widgets, ProgressLengthsAndRanges) {
  TransProgressBar bar(owner(), 10, 100, 212, 20, px(), dc_, 240, 320, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
  bar.SetPos(150);  // outside the default range: ignored
  EXPECT_EQ(bar.GetPos(), 0);
  bar.SetRange(0, 999);
  bar.SetPos(500);
  // The inner length is 210, the width less one pixel at each end; 105000 / 999 is rounded down to
  // 105.
  EXPECT_EQ(bar.DoneLength(), 500 * 210 / 999);
  bar.SetPos(999);
  EXPECT_EQ(bar.DoneLength(), 210);
  // The new range ends below the position, which is brought down from 999 to 50. The reversed
  // range after it changes nothing.
  bar.SetRange(0, 50);
  EXPECT_EQ(bar.GetPos(), 50);
  bar.SetRange(5, 3);
  EXPECT_EQ(bar.GetPos(), 50);
  // An empty range would divide by zero; it counts as fully done instead.
  bar.SetRange(0, 0);
  EXPECT_EQ(bar.DoneLength(), 210);
  bar.SetRange(0, 100);
  bar.SetPos(50);
  ASSERT_EQ(bar.Paint(), 1);
  // The line is 6 high and centred between 100 and 120, so it starts at 107.
  const int32_t top = (100 + 120 - 6) >> 1;
  EXPECT_EQ(At(20, top + 2), pvtest::To565(0, 0xFF, 0));  // done part of the plain bar
  EXPECT_EQ(At(200, top + 2), 0);                         // the rest black
  EXPECT_EQ(At(200, top), 0xFFFF);                        // its white frame
  bar.SetStyle(1);
  bar.Paint();
  EXPECT_EQ(At(20, top + 2), pvtest::To565(0xFF, 0x80, 0x40));  // seek colour
  // Half of 210 puts the knob's centre at x = 115; its tip rises two pixels above the line, to y =
  // 105.
  EXPECT_EQ(At(10 + 105, top - 2), pvtest::To565(0xFF, 0, 0));  // the knob's outline
  EXPECT_EQ(At(10 + 105 + 2, top - 1), 0);                      // outside the diamond
  pvtest::PaintScreen(owner());
}

TEST_F(Widgets, SeekDragReportsPositionsEvery20ms) {
  TransSeekBar bar(owner(), 10, 100, 212, 20, px(), dc_, 240, 320, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr);
  bar.SetRange(0, 999);
  SeekLog log;
  bar.SetListener(&log);
  const int32_t top = (100 + 120 - 6) >> 1;
  EXPECT_EQ(bar.HandlePenDown(50, top - 6), 0);  // too far above
  // x = 5 is limited to the start of the range, so the drag begins at 0.
  ASSERT_EQ(bar.HandlePenDown(5, top - 4), 1);   // left of the inner edge
  EXPECT_TRUE(bar.IsSeeking());
  pvtest::RunFor(20);
  pvtest::RunFor(20);  // held still: the same position again
  // 105 pixels past the inner edge at 11 give 105 * 999 / 210 = 499, reported at the next 20 ms
  // step.
  bar.HandlePenMove(11 + 105, top);
  pvtest::RunFor(20);
  // The pen lifts before another step is due, so this move is not reported by itself; the end
  // carries 999.
  bar.HandlePenMove(300, top);
  EXPECT_EQ(bar.HandlePenUp(300, top), 1);
  EXPECT_FALSE(bar.IsSeeking());
  pvtest::RunFor(40);  // no more steps
  EXPECT_EQ(log.seen,
            (std::vector<std::string>{"start 0 1", "move 0", "move 0",
                                      "move " + std::to_string(105 * 999 / 210), "end 999"}));
  EXPECT_EQ(bar.PosFromX(11), 0);
  // 221 is the inner edge plus the full 210 pixels; anything further right is limited to the same
  // end.
  EXPECT_EQ(bar.PosFromX(221), 999);
  EXPECT_EQ(bar.PosFromX(222), 999);
  // Cancelling reports the position it has.
  bar.HandlePenDown(116, top);
  bar.CancelSeek();
  EXPECT_EQ(log.seen.back(), "end " + std::to_string(105 * 999 / 210));
}

TEST_F(Widgets, PolygonsFillAndOutline) {
  RECT all{0, 0, 240, 320};
  UiFillRect(dc_, &all, 0);
  // Four x, y pairs: top, left, bottom and right corner, each 10 from the centre (50, 50).
  const int32_t diamond[8] = {50, 40, 40, 50, 50, 60, 60, 50};
  // A COLORREF holds red in its low byte, so the pen, given first, is red and the brush blue.
  UiDrawPolygon(dc_, diamond, 4, 0x000000FF, 0x00FF0000, 1);
  EXPECT_EQ(At(50, 50), pvtest::To565(0, 0, 0xFF));  // inside: the brush
  EXPECT_EQ(At(50, 40), pvtest::To565(0xFF, 0, 0));  // a corner: the pen
  EXPECT_EQ(At(45, 45), pvtest::To565(0xFF, 0, 0));  // an edge
  // 9 + 9 = 18 from the centre is more than 10, while (45, 45) with 5 + 5 lies exactly on the
  // edge.
  EXPECT_EQ(At(41, 41), 0);                          // outside
  UiDrawPolygon(nullptr, diamond, 4, 0, 0, 1);
  // A null DC or no points draws nothing; with both colours black, any fill would have blackened
  // the blue centre.
  UiDrawPolygon(dc_, diamond, 0, 0, 0, 1);
  EXPECT_EQ(At(50, 50), pvtest::To565(0, 0, 0xFF));
}

}  // namespace
