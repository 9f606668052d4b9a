// Item action overlay.
#include "ui/actionoverlay.h"

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/scrolllist.h"
#include "ui/virtuallist.h"

namespace {

void Size(WORD id, int* w, int* h) {
  const PegBitmap* b = PegGetBitmap(id);
  *w = b ? b->width : 0;
  *h = b ? b->height : 0;
}

PegRect Box(int l, int t, int w, int h) {
  return {static_cast<SHORT>(l), static_cast<SHORT>(t), static_cast<SHORT>(l + w - 1),
          static_cast<SHORT>(t + h - 1)};
}

PegBitmap* Render(PegThing* item, bool highlighted) {
  PegScreen* s = PegThing::Screen();
  if (!item || !s) return nullptr;
  const DWORD was = item->Style();
  item->SetStyle(highlighted ? was | kPegStyleHighlight
                             : was & ~static_cast<DWORD>(kPegStyleHighlight));
  PegBitmap* b = s->RenderToBitmap(item);
  item->SetStyle(was);
  return b;
}

// A kit icon: one bitmap, no input.
class ItemIcon : public PegBitmapButton {
 public:
  ItemIcon(const PegRect& r, WORD bitmap) : PegBitmapButton(r, bitmap, 0, kPegFrameNone) {
    SetType(kPegTypeIcon);
  }
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgPointerDown || m.type == kPegMsgPointerUp) return 0;
    return PegBitmapButton::Message(m);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Item image

CItemImage::CItemImage(const PegRect& rect, PegBitmap* normal, PegBitmap* highlighted, WORD id,
                       DWORD style)
    : PegBitmapButton(rect, 0, id, style), m_normal(normal), m_highlighted(highlighted) {}

CItemImage::~CItemImage() { SetImages(nullptr, nullptr); }

void CItemImage::SetImages(PegBitmap* normal, PegBitmap* highlighted) {
  if (PegScreen* s = Screen()) {
    if (m_normal) s->DestroyBitmap(m_normal);
    if (m_highlighted) s->DestroyBitmap(m_highlighted);
  }
  m_normal = normal;
  m_highlighted = highlighted;
  Invalidate();
}

void CItemImage::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  if (const PegBitmap* b = (Status() & kPegStatCurrent) ? m_highlighted : m_normal)
    s->Bitmap({Rect().left, Rect().top}, b);
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

int CItemImage::Message(const PegMessage& m) {
  if (IsEnabled()) {
    if (m.type == kPegMsgPointerDown || m.type == kPegMsgPointerUp) return 0;
    if (m.type == kPegMsgKeyDown && m.param == kPegKeyEnter) return 0;
  }
  return PegBitmapButton::Message(m);
}

// ---------------------------------------------------------------------------
// Overlay

CItemActionOverlay::CItemActionOverlay(const PegRect& rect, DWORD style, WORD background)
    : PegWindow(rect, style | kPegStyleProgram | kPegFrameNone) {
  SetColour(kPegColourNormal, 0);
  SetBackgroundBitmap(background, true);
}

CItemActionOverlay::CItemActionOverlay(const PegRect& rect, DWORD style, WORD firstNormal,
                                       WORD firstPressed, WORD secondNormal, WORD secondPressed,
                                       WORD upperIcon, WORD lowerIcon, WORD background,
                                       CScrollList* list)
    : CItemActionOverlay(rect, style, background) {
  m_list = list;
  Build({firstNormal, firstPressed, secondNormal, secondPressed, upperIcon, lowerIcon});
}

PegThing* CItemActionOverlay::SelectedItem() const {
  return m_list ? m_list->GetSelected() : nullptr;
}
int CItemActionOverlay::SelectedIndex() const { return m_list ? m_list->GetSelectedIndex() : -1; }
int CItemActionOverlay::ItemCount() const { return m_list ? m_list->Count() : 0; }
PegBitmap* CItemActionOverlay::RenderItem(bool highlighted) const {
  return m_list ? m_list->RenderSelected(highlighted) : nullptr;
}
int CItemActionOverlay::ScrollBarWidth() const {
  return m_list ? m_list->Rect().right - m_list->InnerList()->Rect().right : 0;
}
void CItemActionOverlay::PassKey(const PegMessage& m) {
  if (m_list) m_list->Message(m);
}

void CItemActionOverlay::Build(const Bitmaps& ids) {
  PegThing* item = SelectedItem();
  if (!item) return;
  const DWORD style = Style();
  if (style & kFirstArrow) {
    Size(ids.firstNormal, &m_normalW, &m_normalH);
    Size(ids.firstPressed, &m_focusedW, &m_focusedH);
  } else if (style & kSecondArrow) {
    Size(ids.secondNormal, &m_normalW, &m_normalH);
    Size(ids.secondPressed, &m_focusedW, &m_focusedH);
  } else {
    m_normalH = m_focusedH = item->Rect().Height();
  }
  const PegRect ir = item->Rect();
  m_image = new CItemImage(Box(ir.left, ir.top, ir.Width(), m_focusedH), RenderItem(false),
                           RenderItem(true), kIdImage, kPegStyleEnabled | kPegStyleProgram | 1);
  m_image->AddStatus(kPegStatFocusBits);
  AddToEnd(m_image, false);
  const DWORD arrowStyle = kPegStyleEnabled | kPegStyleProgram | 1;
  if (style & kFirstArrow) {
    m_first = new PegBitmapButton(Box(ir.left - m_normalW + 1, ir.top, m_normalW, m_normalH),
                                  ids.firstNormal, kIdFirst, arrowStyle);
    m_first->SetFace(PegBitmapButton::kPressed, ids.firstPressed);
    m_first->SetFace(PegBitmapButton::kFocused, ids.firstPressed);
  }
  if (style & kSecondArrow) {
    m_second = new PegBitmapButton(Box(ir.right - ScrollBarWidth(), ir.top, m_normalW, m_normalH),
                                   ids.secondNormal, kIdSecond, arrowStyle);
    m_second->SetFace(PegBitmapButton::kPressed, ids.secondPressed);
    m_second->SetFace(PegBitmapButton::kFocused, ids.secondPressed);
  }
  for (PegBitmapButton* a : {m_first, m_second})
    if (a) {
      a->SetSignals(0x16);
      a->AddStatus(kPegStatFocusBits);
      Add(a, false);  // over the item's picture, which they may overlap
    }
  if (style & kIcons) {
    int w = 0, h = 0;
    Size(ids.upper, &w, &h);
    const int x = ir.left + (ir.Width() - w) / 2;
    m_upper = new ItemIcon(Box(x, ir.top - h - 8, w, h), ids.upper);
    Size(ids.lower, &w, &h);
    m_lower = new ItemIcon(Box(x, ir.bottom + 15, w, h), ids.lower);
    for (PegThing* icon : {m_upper, m_lower}) {
      icon->RemoveStatus(kPegStatSelectable);
      AddToEnd(icon, false);
    }
  }
}

void CItemActionOverlay::Follow() {
  PegThing* item = SelectedItem();
  if (!item || !m_image) return;
  const int dy = item->Rect().top - m_image->Rect().top;
  for (PegThing* t : {static_cast<PegThing*>(m_first), static_cast<PegThing*>(m_second), m_upper,
                      m_lower, static_cast<PegThing*>(m_image)})
    if (t) t->Shift(0, dy);
  m_image->SetImages(RenderItem(false), RenderItem(true));
}

void CItemActionOverlay::Tell(WORD type, SHORT param) {
  if (PegThing* p = Parent()) {
    PegMessage m(type, p, param);
    m.source = this;
    p->Message(m);
  }
}

void CItemActionOverlay::CloseOverlay() {
  if (Parent()) Destroy(this);
}

int CItemActionOverlay::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  if (m.type >= kPegMsgFirstSignal) {
    const int id = (m.type - kPegMsgFirstSignal) / 16, signal = (m.type - kPegMsgFirstSignal) % 16;
    PegThing* arrow = id == kIdFirst ? m_first : id == kIdSecond ? m_second : nullptr;
    if (!arrow) return PegWindow::Message(m);
    PegRect r = arrow->Rect();
    if (signal == kPegSigFocusIn || signal == kPegSigFocusOut) {
      const int w = signal == kPegSigFocusIn ? m_focusedW : m_normalW;
      if (arrow == m_first) {
        r.right = static_cast<SHORT>(r.left + w - 1);
      } else if (signal == kPegSigFocusIn) {
        r.left = static_cast<SHORT>(r.right - w + 1);
      } else {
        r.left = static_cast<SHORT>(m_image->Rect().right - ScrollBarWidth());
        r.right = static_cast<SHORT>(r.left + w - 1);
      }
      arrow->Resize(r);
      Invalidate();
      return 0;
    }
    if (signal == kPegSigClicked) {
      if (arrow == m_first)
        Tell(kMsgFirstAction, 100);
      else
        Tell(kMsgSecondAction, 0);
      CloseOverlay();
      return 0;
    }
    return 0;
  }
  switch (m.type) {
    case kPegMsgShow:
      PegWindow::Message(m);
      if (m_image && pm) pm->SetCurrentThing(m_image);
      return 0;
    case kPegMsgKeyDown:
      switch (m.param) {
        case kPegKeyCancel: CloseOverlay(); return 0;
        case kPegKeyUp:
        case kPegKeyDown: {
          const int index = SelectedIndex();
          const bool can = m.param == kPegKeyUp ? index > 0 : index >= 0 && index < ItemCount() - 1;
          if (can) {
            PassKey(m);
            Follow();
            Invalidate();
          }
          return 0;
        }
        case kPegKeyLeft:
        case kPegKeyRight: {
          PegThing* target = m.param == kPegKeyLeft ? static_cast<PegThing*>(m_first)
                                                    : static_cast<PegThing*>(m_second);
          if (!target) target = m_image;
          if (!target || (target->Status() & kPegStatCurrent)) return 0;
          if (pm) pm->SetCurrentThing(target);
          return 0;
        }
        default: return PegWindow::Message(m);
      }
    default: return PegWindow::Message(m);
  }
}

// ---------------------------------------------------------------------------
// Twin over a descriptor list

CItemActionOverlayD::CItemActionOverlayD(const PegRect& rect, DWORD style, WORD firstNormal,
                                         WORD firstPressed, WORD secondNormal, WORD secondPressed,
                                         WORD upperIcon, WORD lowerIcon, WORD background,
                                         CDescriptorList* list)
    : CItemActionOverlay(rect, style, background), m_dlist(list) {
  Build({firstNormal, firstPressed, secondNormal, secondPressed, upperIcon, lowerIcon});
}

PegThing* CItemActionOverlayD::SelectedItem() const {
  return m_dlist ? m_dlist->GetCurrentRow() : nullptr;
}
int CItemActionOverlayD::SelectedIndex() const { return m_dlist ? m_dlist->GetCurrentIndex() : -1; }
int CItemActionOverlayD::ItemCount() const { return m_dlist ? m_dlist->GetItemCount() : 0; }
PegBitmap* CItemActionOverlayD::RenderItem(bool highlighted) const {
  return Render(SelectedItem(), highlighted);
}
void CItemActionOverlayD::PassKey(const PegMessage& m) {
  if (m_dlist) m_dlist->Message(m);
}
