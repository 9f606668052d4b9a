// Control base class.
#include "ui/basecontrol.h"

#include "peg/pegscreen.h"
#include "ui/colorscheme.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"

namespace {
// The scheme entry of a window's background.
constexpr int kWindowBackgroundEntry = 8;
// Kit colour index used when there is no colour scheme.
constexpr BYTE kNoSchemeColour = 4;
}  // namespace

// Gives 0 when there is no engine, which the constructor below reads as "no background picture".
uint16_t GetBackgroundBitmap() {
  CGuiEngine* e = CGuiEngine::Instance();
  return e ? e->GetBackgroundBitmap() : 0;
}

CBaseControl::CBaseControl(uint16_t id, const PegRect& rect, uint8_t autoScroll,
                           ovnCNamedObjectMap* map, const LayoutNode* node)
    : PegWindow(rect, kPegFrameNone), m_map(map), m_node(node) {
  SetId(id);
  SetFocusFlags(true, false);
  if (autoScroll) SetScrollMode(kPegScrollAutoV | kPegScrollAutoH);
  // Without an engine the constructor ends here, and neither a colour, a picture nor a fill is
  // set.
  if (!CGuiEngine::Instance()) return;
  CColorScheme* scheme = CColorScheme::Instance();
  const UiBrush* entry = scheme ? scheme->GetEntry(kWindowBackgroundEntry) : nullptr;
  if (!entry) {
    SetColour(kPegColourNormal, kNoSchemeColour);
    return;
  }
  // The picture wins over the scheme's fill. m_hasFill is not set on this path, so Draw leaves the
  // painting to PegWindow. The picture is only asked for when the scheme has the entry.
  if (const uint16_t bitmap = GetBackgroundBitmap()) {
    SetBackgroundBitmap(bitmap, true);
    Invalidate();
    return;
  }
  m_hasFill = true;
  m_fill = entry->fill;
}

// Only drops the pointers: the map and the layout node are not deleted here.
CBaseControl::~CBaseControl() {
  m_reserved = nullptr;
  m_map = nullptr;
  m_node = nullptr;
}

int CBaseControl::Message(const PegMessage& m) { return PegWindow::Message(m); }

void CBaseControl::Draw() {
  PegScreen* s = Screen();
  if (!m_hasFill || BackgroundBitmap() || !s || !IsVisible()) {
    PegWindow::Draw();
    return;
  }
  s->BeginDraw(this);
  // The second argument turns false when ChildHides reports that a child covers the part of the
  // client area inside the clip, since a fill there would only be painted over.
  StandardBorder(m_fill, !ChildHides(s->Clip() & ClientRect()));
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// The node must be tested first: given a null list, LayoutLoader::Load would select a screen by
// the owner's id instead of failing.
bool CBaseControl::LoadChildren() {
  if (!m_node) return false;
  LayoutLoader loader(this);
  return loader.Load(m_node, m_map);
}

// Takes over the control in every case. After a false result it has been deleted, so the caller
// must not touch its pointer again.
bool AddAndInitialize(PegThing* parent, CBaseControl* control) {
  if (!parent || !control) {
    delete control;
    return false;
  }
  // Initialize runs with the control already in its parent. On failure it has to leave the
  // parent's child list before the delete, or the list would keep a dangling pointer.
  parent->Add(control);
  if (control->Initialize()) return true;
  parent->Remove(control, true);
  delete control;
  return false;
}

void EnableControl(PegThing* what) {
  if (!what) return;
  what->SetStyle(what->Style() | kPegStyleEnabled);
  what->AddStatus(kPegStatFocusBits);
  what->RemoveStatus(kPegStatSwitchedOff);
  what->Invalidate();
}

void DisableControl(PegThing* what) {
  if (!what) return;
  what->SetStyle(what->Style() & ~static_cast<DWORD>(kPegStyleEnabled));
  what->RemoveStatus(kPegStatFocusBits);
  // Layouts make clickable icon texts without the enabled bit, so the
  // switch itself is what takes the control out of the input.
  what->AddStatus(kPegStatSwitchedOff);
  what->Invalidate();
}
