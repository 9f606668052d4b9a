/*
 * Implements a drop-down box from three parts: the box, a popup list panel and its rows. A pen
 * press on the box builds the popup under it and adds it to the presentation manager; a press on a
 * row signals the popup, which makes that row current and closes. Close reports the row's index,
 * or -1 for no choice, to the box, which updates its text and posts a select signal. The popup
 * closes from inside its own message handler, so the box sets it aside and deletes it at the next
 * opening or in its destructor.
 */
#include "shell/shellcombo.h"

#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "shell/shellresources.h"

namespace {

constexpr WORD kFirstRowId = 1;

const PegFont* RowFont() {
  const PegFont* f = PegGetFont(kShellFontButton);
  return f ? f : PegDefaultFont();
}

void DrawTextIn(PegThing* t, const std::u16string& text, bool selected) {
  PegScreen* s = t->Screen();
  if (!s || !t->IsVisible()) return;
  const PegRect& r = t->Rect();
  s->BeginDraw(t);
  PegBrush b;
  b.filled = true;
  b.width = 1;
  b.line = t->ColourValue(kPegColourText);
  b.fill = selected ? t->ColourValue(kPegColourSelected) : t->ColourValue(kPegColourNormal);
  s->Rectangle(r, b);
  const PegFont* f = RowFont();
  // Rectangles include their bottom line, hence the + 1: top 10, bottom 29 and a font 12 high give
  // 10 + (20 - 12) / 2 = 14.
  s->DrawText({static_cast<SHORT>(r.left + 4),
               static_cast<SHORT>(r.top + (r.bottom - r.top + 1 - f->height) / 2)},
              reinterpret_cast<const WCHAR*>(text.c_str()),
              selected ? t->ColourValue(kPegColourSelectedText) : t->ColourValue(kPegColourText),
              f);
  s->EndDraw();
  t->ClearInvalid();
}

}  // namespace

CShellComboRow::CShellComboRow(const PegRect& rect, WORD id, std::u16string text, int32_t value)
    : PegThing(rect, id, kPegStyleEnabled), text_(std::move(text)), value_(value) {
  AddStatus(kPegStatTabStop | kPegStatFocus);
}

void CShellComboRow::Draw() {
  DrawTextIn(this, text_, (Style() & CShellListPanel::kSelectedRow) != 0);
}

int CShellComboRow::Message(const PegMessage& m) {
  if (m.type == kPegMsgPointerDown) {
    if (PegThing* list = Parent()) {
      PegMessage clicked(PegSignalType(Id(), kPegSigClicked), list);
      clicked.source = this;
      // This is a direct call, so the popup closes while the row's handler is still on the stack;
      // the row must stay alive until it returns.
      list->Message(clicked);
    }
    return 0;
  }
  return PegThing::Message(m);
}

CShellComboPopup::CShellComboPopup(const PegRect& rect, CShellComboBox* box, int rowHeight)
    : CShellListPanel(rect, rowHeight), box_(box) {}

void CShellComboPopup::Close(bool choose) {
  if (!open_) return;
  // Cleared first, so a repeated or nested Close returns at once and the box hears of one closing
  // only.
  open_ = false;
  PegThing* row = CurrentRow();
  int index = -1;
  int k = 0;
  for (PegThing* c = First(); c; c = c->Next()) {
    // Non-client children are not rows; counting them would shift the index away from the box's
    // items.
    if (c->Status() & kPegStatNonClient) continue;
    if (c == row) index = k;
    ++k;
  }
  if (PegPresentationManager* pm = Presentation())
    if (pm->PointerOwner() == this) pm->ReleasePointer(this);
  if (Parent()) Parent()->Remove(this);
  CShellComboBox* box = box_;
  box_ = nullptr;
  if (box) box->PopupClosed(choose ? index : -1);
}

int CShellComboPopup::Message(const PegMessage& m) {
  const bool signal = m.type >= kPegMsgFirstSignal;
  // The low four bits of a signal type hold the signal and the bits above them the sender's id, so
  // this one test serves all rows.
  if (signal && (m.type & 0xF) == kPegSigClicked && m.source && m.source->Parent() == this) {
    SetFocusChild(m.source);
    Close(true);
    return 0;
  }
  switch (m.type) {
    case kPegMsgShow: {
      // The base call comes first because it settles which row is current; only then can that row
      // be marked.
      const int r = CShellListPanel::Message(m);
      if (PegThing* row = CurrentRow()) {
        row->SetStyle(row->Style() | kSelectedRow);
        row->Invalidate();
      }
      return r;
    }
    case kPegMsgPointerMove: return 0;  // no dragging
    case kPegMsgKeyDown:
      switch (m.param) {
        case 3:
        case 8:
        // Closing without a choice passes -1, so the box keeps its text and posts nothing.
        case 27: Close(false); return 0;
        case 13:
        case 32:
          CShellListPanel::Message(m);
          Close(true);
          return 0;
        default: return CShellListPanel::Message(m);
      }
    default: return CShellListPanel::Message(m);
  }
}

CShellComboBox::CShellComboBox(const PegRect& rect, WORD id, DWORD signalMask)
    : PegThing(rect, id, kPegStyleEnabled), mask_(signalMask) {
  AddStatus(kPegStatTabStop | kPegStatFocus);
}

CShellComboBox::~CShellComboBox() {
  // An open popup is still attached to a parent and must be detached before its delete; closed_
  // was already detached by Close.
  if (popup_ && popup_->Parent()) popup_->Parent()->Remove(popup_, false);
  delete popup_;
  delete closed_;
}

void CShellComboBox::AddChoice(const std::u16string& text, int32_t value) {
  items_.push_back({text, value});
  if (choice_ < 0) SetChoice(0);
}

// Ignores an index outside the items and posts no signal; only a choice made in the popup does
// that.
void CShellComboBox::SetChoice(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  choice_ = index;
  text_ = items_[static_cast<size_t>(index)].text;
  if (IsVisible()) Invalidate();
}

void CShellComboBox::Draw() { DrawTextIn(this, text_, false); }

int CShellComboBox::Message(const PegMessage& m) {
  if (m.type == kPegMsgPointerDown && !popup_) {
    Open();
    return 0;
  }
  return PegThing::Message(m);
}

void CShellComboBox::Open() {
  if (popup_ || items_.empty()) return;
  delete closed_;
  closed_ = nullptr;
  const PegRect& r = Rect();
  const int rows = static_cast<int>(items_.size());
  // The list starts on the line below the box: with bottom 50 and three rows it runs from 51 to 50
  // + 3 * kRowHeight, both included.
  const PegRect area{r.left, static_cast<SHORT>(r.bottom + 1), r.right,
                     static_cast<SHORT>(r.bottom + rows * kRowHeight)};
  popup_ = new CShellComboPopup(area, this, kRowHeight);
  for (int i = 0; i < rows; ++i)
    popup_->AddToEnd(
        new CShellComboRow(PegRect{r.left, 0, r.right, kRowHeight - 1},
                           static_cast<WORD>(kFirstRowId + i), items_[static_cast<size_t>(i)].text,
                           items_[static_cast<size_t>(i)].value),
        false);
  // The earlier choice is the current row when the list opens.
  int k = 0;
  // Done before the popup is added, since a list shown without a current row takes its first.
  for (PegThing* c = popup_->First(); c; c = c->Next(), ++k)
    if (k == choice_) popup_->SetFocusChild(c);
  if (PegPresentationManager* pm = Presentation()) pm->Add(popup_);
}

void CShellComboBox::PopupClosed(int row) {
  // Its handler may still be running: it goes at the next opening.
  closed_ = popup_;
  popup_ = nullptr;
  if (row >= 0 && row != choice_) {
    SetChoice(row);
    // The signal needs a nonzero id, the select bit in the mask and a parent. It is posted after
    // SetChoice, so its receiver finds the new choice in place, and it carries the item's value,
    // not its index.
    if (Id() != 0 && (mask_ & kListSelectMask) && Parent()) {
      PegMessage selected(PegSignalType(Id(), kPegSigListSelect), Parent());
      selected.words[0] = items_[static_cast<size_t>(row)].value;
      if (PegMessageQueue* q = MessageQueue()) q->Post(selected);
    }
    if (Parent()) Parent()->Invalidate();
  }
}
