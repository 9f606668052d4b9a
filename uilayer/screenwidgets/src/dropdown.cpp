// Drop-down list and its pop-up.
#include "ui/dropdown.h"

#include <algorithm>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"

namespace {

bool IsSignal(const PegMessage& m, int signal) {
  return m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == signal;
}

const WCHAR* TextOf(const PegThing* item) {
  if (const auto* p = dynamic_cast<const PegPrompt*>(item)) return p->DataGet();
  if (const auto* b = dynamic_cast<const PegTextButton*>(item)) return b->DataGet();
  return nullptr;
}

bool IsCancelKey(SHORT key) {
  return key == kPegKeyCancel || key == kPegKeyBack || key == kPegKeyEscape;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pop-up

CDropDownPopup::CDropDownPopup(const PegRect& rect, DWORD style, CDropDownList* owner)
    : CScrollList(rect, kId, style & ~static_cast<DWORD>(kPegStyleProgram)), m_owner(owner) {
  AddStatus(0x4000);
  RemoveStatus(kPegStatFocus | kPegStatTabStop);
  SetSignals(22);
}

CDropDownPopup::~CDropDownPopup() {
  if (m_owner) m_owner->PopupGone();
}

void CDropDownPopup::Resize(const PegRect& rect) {
  const int width = ScrollBarRect().Width();
  CScrollList::Resize(rect);
  PegRect bar = ScrollBarRect();
  bar.right = rect.right;
  bar.left = static_cast<SHORT>(rect.right - width + 1);
  SetScrollBarRect(bar);
}

int CDropDownPopup::Message(const PegMessage& m) {
  if (IsSignal(m, kPegSigClicked) && m.source && m.source != this) {
    // An item was chosen: it becomes the selection the drop-down shows.
    if (IndexOf(m.source) >= 0) Select(m.source);
    PegThing* parent = Parent();
    if (m_owner) m_owner->Close();
    return parent ? parent->Message(m) : 0;
  }
  switch (m.type) {
    case kPegMsgShow: {
      if (m_limit == -1) m_limit = Rect().Height();
      if (m_limit < Rect().Height()) {
        PegRect r = Rect();
        r.bottom = static_cast<SHORT>(r.top + m_limit - 1);
        Resize(r);
      }
      CScrollList::Message(m);
      if (PegThing* item = GetSelected()) {
        item->SetStyle(item->Style() | kPegStyleHighlight);
        item->Invalidate();
      }
      return 0;
    }
    case kPegMsgPointerDown: {
      if (!Rect().Contains(m.point)) return 0;
      PegThing* under = InnerList()->Rect().Contains(m.point) ? InnerList()->First() : nullptr;
      for (; under; under = under->Next())
        if (under->IsVisible() && under->Rect().Contains(m.point)) return under->Message(m);
      return CScrollList::Message(m);
    }
    case kPegMsgKeyDown:
      if (IsCancelKey(m.param)) {
        if (m_owner) {
          CDropDownList* owner = m_owner;
          if (owner->ShownItem()) Select(owner->ShownItem());
          owner->Close();
        }
        return 0;
      }
      return CScrollList::Message(m);
    default: return CScrollList::Message(m);
  }
}

// ---------------------------------------------------------------------------
// Drop-down

CDropDownList::CDropDownList(const PegRect& rect, WORD id, DWORD style)
    : CIconText(rect, 0, id, style), m_popupRect(rect), m_popupStyle(style) {
  SetColour(kPegColourNormal, 25);
  SetColour(kPegColourSelected, 25);
  AddStatus(0x440);
  SetSignals(0x1002);
}

CDropDownList::~CDropDownList() {
  if (!m_popup) return;
  // The pop-up may be showing in the parent: take it out before it goes.
  CDropDownPopup* popup = m_popup;
  popup->ForgetOwner();
  if (m_open) {
    if (PegPresentationManager* pm = Presentation()) pm->ReleasePointer(popup);
    if (PegThing* p = popup->Parent()) p->Remove(popup, false);
  }
  m_popup = nullptr;
  m_open = false;
  delete popup;
}

void CDropDownList::DeferEntries(std::vector<std::u16string> texts, EntryMaker make) {
  RemoveAll();
  m_deferred = std::make_unique<Deferred>();
  m_deferred->texts = std::move(texts);
  m_deferred->make = std::move(make);
}

void CDropDownList::DeferEntriesById(std::vector<WORD> textIds, EntryMaker make) {
  RemoveAll();
  m_deferred = std::make_unique<Deferred>();
  m_deferred->ids = std::move(textIds);
  m_deferred->make = std::move(make);
}

void CDropDownList::EachEntry(const std::function<void(PegThing*)>& f) {
  if (m_deferred) {
    m_deferred->finish.push_back(f);
    return;
  }
  for (int i = 0; PegThing* item = GetItem(i); ++i) f(item);
}

int CDropDownList::Count() const {
  if (m_deferred) return m_deferred->Count();
  return m_popup ? m_popup->Count() : 0;
}

CDropDownPopup* CDropDownList::Pop() const {
  // Most rows are never opened: their pop-up is made as it is first needed,
  // over the row's first rectangle as before.
  if (!m_popup && !m_popupLost)
    m_popup = new CDropDownPopup(m_popupRect, m_popupStyle, const_cast<CDropDownList*>(this));
  return m_popup;
}

const WCHAR* CDropDownList::Deferred::Text(int index) const {
  const auto i = static_cast<size_t>(index);
  return ids.empty() ? texts[i].c_str() : PegLookupString(ids[i]);
}

void CDropDownList::MakeEntries() const {
  if (!m_deferred) return;
  // Taken out first: the items are added as ordinary ones.
  const std::unique_ptr<Deferred> d = std::move(m_deferred);
  if (!Pop()) return;
  for (int i = 0, n = d->Count(); i < n; ++i) {
    PegThing* item = d->make(i, d->Text(i));
    if (!item) continue;
    for (const auto& f : d->finish) f(item);
    m_popup->AddToEnd(item, false);
  }
  if (d->selected >= 0) m_popup->SelectIndex(d->selected);
  m_shown = d->shown ? m_popup->GetSelected() : nullptr;
}

void CDropDownList::Add(PegThing* what, bool draw) {
  MakeEntries();
  if (Pop()) m_popup->Add(what, draw);
}
void CDropDownList::AddToEnd(PegThing* what, bool draw) {
  MakeEntries();
  if (Pop()) m_popup->AddToEnd(what, draw);
}
PegThing* CDropDownList::Remove(PegThing* what, bool draw) {
  MakeEntries();
  return m_popup ? m_popup->Remove(what, draw) : nullptr;
}
PegThing* CDropDownList::FindItem(WORD id) const {
  MakeEntries();
  return m_popup ? m_popup->Find(id, true) : nullptr;
}
int CDropDownList::RemoveAll() {
  m_shown = nullptr;
  int removed = 0;
  if (m_deferred) {
    removed = m_deferred->Count();
    m_deferred.reset();
  }
  return removed + (m_popup ? m_popup->RemoveAll() : 0);
}
int CDropDownList::IndexOf(const PegThing* item) const {
  MakeEntries();
  return m_popup ? m_popup->IndexOf(item) : -1;
}
PegThing* CDropDownList::GetSelected() const {
  MakeEntries();
  return m_popup ? m_popup->GetSelected() : nullptr;
}
int CDropDownList::GetSelectedIndex() const {
  if (m_deferred) return m_deferred->selected;
  return m_popup ? m_popup->GetSelectedIndex() : -1;
}
PegThing* CDropDownList::GetItem(int index) const {
  MakeEntries();
  return m_popup ? m_popup->GetItem(index) : nullptr;
}
void CDropDownList::Insert(PegThing* item, int position, bool select) {
  MakeEntries();
  if (!Pop()) return;
  m_popup->Insert(item, position, false);
  if (select && IsVisible()) Select(item);
}
void CDropDownList::SelectIndex(int index) {
  // As the list's: an index out of range keeps the selection.
  if (m_deferred) {
    if (index >= 0 && index < m_deferred->Count()) m_deferred->selected = index;
  } else if (m_popup) {
    m_popup->SelectIndex(index);
  } else if (m_popupLost) {
    return;
  }
  UpdateShownText();
}
void CDropDownList::Select(PegThing* item) {
  MakeEntries();
  if (!Pop()) return;
  m_popup->Select(item);
  UpdateShownText();
}

void CDropDownList::UpdateShownText() {
  if (m_deferred) {
    m_shown = nullptr;
    m_deferred->shown = m_deferred->selected >= 0;
    if (m_deferred->shown) DataSet(m_deferred->Text(m_deferred->selected));
    Invalidate();
    return;
  }
  PegThing* item = GetSelected();
  m_shown = item;
  if (item) DataSet(TextOf(item));
  Invalidate();
}

void CDropDownList::Open() {
  MakeEntries();
  PegThing* parent = Parent();
  if (m_open || !Pop() || !parent || !(Style() & kPegStyleEnabled) || !GetSelected()) return;
  m_open = true;
  // An entry is chosen by its click: entries made as plain list rows (with
  // no signals of their own) must report it too.
  for (PegThing* e = m_popup->InnerList()->First(); e; e = e->Next())
    e->SetSignals(static_cast<WORD>(e->SignalMask() | (1u << kPegSigClicked)));
  const PegRect& p = parent->Rect();
  if (m_backdrop) {
    if (PegScreen* s = Screen(); s && PegGetBitmap(m_backdrop)) {
      s->BeginDraw(parent);
      s->BitmapTile(p, PegGetBitmap(m_backdrop));
      s->EndDraw();
    }
    PegMessage note(kMsgBackdrop, parent);
    note.source = this;
    parent->Message(note);
  }
  const int h = m_popup->InnerList()->Rect().Height();
  int top = Rect().top;
  if (h > p.Height())
    top = p.top;
  else if (top + h - 1 > p.bottom)
    top = p.bottom - h + 1;
  const int bottom = std::min<int>(top + h - 1, p.bottom);
  m_popup->Resize({Rect().left, static_cast<SHORT>(top), Rect().right, static_cast<SHORT>(bottom)});
  m_popup->SetHeightLimit(m_limit);
  m_popup->SetEdgeFlags(true, false);
  parent->Add(m_popup);
  if (PegPresentationManager* pm = Presentation()) pm->CapturePointer(m_popup);
  if (PegThing* item = GetSelected()) m_popup->ScrollIntoView(item->Rect());
}

void CDropDownList::Close() {
  if (!m_open) return;
  m_open = false;
  if (PegPresentationManager* pm = Presentation()) pm->ReleasePointer(m_popup);
  PegThing* parent = m_popup->Parent();
  if (parent) parent->Remove(m_popup);
  const bool shownBefore = m_shown != nullptr;
  PegThing* chosen = GetSelected();
  if (chosen && shownBefore && Parent() && Id() && (SignalMask() & (1u << kPegSigListSelect)))
    if (PegMessageQueue* q = MessageQueue()) {
      PegMessage out(PegSignalType(Id(), kPegSigListSelect), Parent(),
                     static_cast<SHORT>(chosen->Id()));
      out.source = this;
      q->Post(out);
    }
  UpdateShownText();
  if (m_backdrop && Parent()) Parent()->Invalidate();
}

int CDropDownList::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow:
      if (!m_open) {
        if (m_deferred ? m_deferred->selected >= 0 : GetSelected() != nullptr)
          UpdateShownText();
        else if (Count() > 0)
          SelectIndex(0);
      }
      return CIconText::Message(m);
    case kPegMsgPointerDown:
      if (!m_open) {
        // Tapped, it takes the keys: Escape then closes the pop-up rather
        // than reaching the screen beneath.
        if (PegPresentationManager* pm = Presentation(); pm && (Style() & kPegStyleEnabled))
          pm->SetCurrentThing(this);
        Open();
      }
      return 0;
    case kPegMsgPointerUp:
    case kPegMsgPointerMove: return 0;
    case kPegMsgCurrent:
      CIconText::Message(m);
      UpdateShownText();
      return 0;
    case kPegMsgNotCurrent:
      CIconText::Message(m);
      Close();
      UpdateShownText();
      return 0;
    case kPegMsgHide:
      PegThing::Message(m);
      Close();
      return 0;
    case 19: return Popup() ? m_popup->Message(m) : 0;
    case kPegMsgKeyDown: {
      const bool popupShown = m_open && m_popup && m_popup->IsVisible();
      if (m.param == kPegKeyEnter || m.param == kPegKeySpace) {
        if (popupShown) return m_popup->Message(m);
        Open();
        return 0;
      }
      if (m.param == kPegKeyUp || m.param == kPegKeyDown) {
        if (popupShown) return m_popup->Message(m);
        return CIconText::Message(m);
      }
      if (IsCancelKey(m.param)) {
        // An open list takes the key: it closes and the screen beneath
        // stays. A closed one hands it up, where it closes the screen.
        if (m_open) {
          Close();
          return 0;
        }
        return PegThing::Message(m);
      }
      return CIconText::Message(m);
    }
    default:
      if (m.type == PegSignalType(CDropDownPopup::kId, kPegSigFocusOut)) {
        Close();
        return CIconText::Message(m);
      }
      return CIconText::Message(m);
  }
}
