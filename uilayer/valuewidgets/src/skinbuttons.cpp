// Skinned buttons and the text spinner.
#include "ui/skinbuttons.h"

#include "skingeometry.h"

#include <algorithm>
#include <set>
#include <string>

#include "peg/pegimage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/guiengine.h"
#include "ui/imageloader.h"
#include "ui/skinfaces.h"

namespace {

using vw::At;

const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }
std::u16string Copy(const WCHAR* t) {
  return t ? std::u16string(reinterpret_cast<const char16_t*>(t)) : std::u16string();
}
const PegFont* FontOr(WORD id) {
  const PegFont* f = PegGetFont(id);
  return f ? f : PegDefaultFont();
}
constexpr WCHAR kReturn = 13;

// The key's enlarged face stays inside the keyboard's area.
constexpr int kKeysRight = 239, kKeysLeft = 2, kKeysBottom = 310, kKeysTop = 128;
PegRect g_keyHome = kPegEmptyRect;  // one for all keys: only one is down at a time

SkinFaceFinder g_finder = nullptr;
SkinTextSplitter g_splitter = nullptr;
// Faces the finder's store keeps: never released by a button.
std::set<const PegBitmap*>& Borrowed() {
  static auto* s = new std::set<const PegBitmap*>;
  return *s;
}

}  // namespace

void SetSkinFaceFinder(SkinFaceFinder find) { g_finder = find; }
void SetSkinTextSplitter(SkinTextSplitter split) { g_splitter = split; }

CMultiLineText::CMultiLineText(const PegRect& rect, WORD id, DWORD style, bool stretch, WORD textId,
                               DWORD userValue)
    : PegButtonBase(rect, id, style | 0x400), m_stretch(stretch), m_user(userValue) {
  if (textId != 0) m_text = Copy(PegLookupString(textId));
  Split();
}

CMultiLineText::~CMultiLineText() {
  for (int i = 0; i < 6; ++i) FreeFace(i);
}

void CMultiLineText::FreeFace(int slot) {
  if (!m_faces[slot]) return;
  if (slot == 0 && m_scaled) {
    if (PegScreen* s = Screen()) s->DestroyBitmap(m_faces[0]);
    m_scaled = false;
  } else if (!Borrowed().count(m_faces[slot])) {
    PegReleaseImage(m_faces[slot]);
  }
  m_faces[slot] = nullptr;
}

const PegFont* CMultiLineText::Font() const { return FontOr(m_font); }

void CMultiLineText::Split() {
  const WCHAR* text = m_text.empty() ? nullptr : Wide(m_text);
  if (g_splitter)
    g_splitter(text, Rect().Width(), Font(), &m_lines);
  else
    SplitTextLines(text, kReturn, Font(), &m_lines);
}

void CMultiLineText::SetText(const WCHAR* text) {
  m_text = Copy(text);
  Split();
  Invalidate();
}

void CMultiLineText::SetTextById(WORD textId) { SetText(PegLookupString(textId)); }

void CMultiLineText::SetFont(WORD font) {
  m_font = font;
  if (g_splitter)
    Split();  // the wrap depends on the widths
  else
    MeasureTextLines(Font(), &m_lines);
  Invalidate();
}

bool CMultiLineText::LoadSkin(const char* folder, const char* file0, const char* file2,
                              const char* file4, const char* file1, const char* file3,
                              const char* file5) {
  std::string base = folder ? folder : CGuiEngine::Instance()->GraphicsPath();
  if (folder && FolderNeedsSeparator()) base += '\\';
  CImageLoader loader;
  auto load = [&](const char* name) -> PegBitmap* {
    if (!name || !*name) return nullptr;
    if (g_finder) {
      auto* found = const_cast<PegBitmap*>(g_finder(name));
      if (found) Borrowed().insert(found);
      return found;
    }
    PegBitmap* b = nullptr;
    int w = 0, h = 0;
    loader.LoadImage((base + name).c_str(), false, &b, &w, &h);
    return b;
  };
  PegBitmap* first = load(file0);
  // An image store that lacks the normal face leaves the button as it was.
  if (g_finder && !first) return false;
  if (first) {
    FreeFace(0);
    PegScreen* s = Screen();
    if (m_stretch && s) {
      // Scaled once to the button's size; the converter's copy goes.
      PegBitmap* scaled = s->CreateBitmap(Rect().Width(), Rect().Height());
      if (scaled) {
        s->OpenCanvas(scaled, {0, 0});
        s->BeginDraw(nullptr);
        s->BitmapStretch(
            {0, 0, static_cast<SHORT>(Rect().Width() - 1), static_cast<SHORT>(Rect().Height() - 1)},
            first);
        s->EndDraw();
        s->CloseCanvas();
        if (!Borrowed().count(first)) PegReleaseImage(first);
        first = scaled;
        m_scaled = true;
      }
    }
    m_faces[0] = first;
  }
  if (!m_faces[0]) return false;
  const char* others[6] = {nullptr, file1, file2, file3, file4, file5};
  for (int slot = 1; slot < 6; ++slot) {
    if (PegBitmap* b = load(others[slot])) {
      FreeFace(slot);
      m_faces[slot] = b;
    }
  }
  m_look = 1;
  return true;
}

void CMultiLineText::SetState(int state, int look) {
  if (m_state >= 2 || (state == m_state && look == m_look)) return;
  m_state = state;
  m_look = look;
}

void CMultiLineText::Toggle(bool repaint) {
  if (m_state >= 2) return;
  m_state = m_state == 0 ? 1 : 0;
  if (repaint) Invalidate();
}

const PegBitmap* CMultiLineText::ShownFace() const {
  if (m_state > 2) return nullptr;
  const bool lit = (Style() & kPegStylePressed) || IsCurrent();
  return m_faces[lit ? m_state + 2 : m_state];
}

void CMultiLineText::DrawLines() {
  const PegColour colour = IsEnabled() ? ColourValue(kPegColourText) : PegGetColour(17);  // greyed
  DrawTextLines(m_lines, Rect(), Style(), colour, Font());
}

void CMultiLineText::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible() || m_state > 2) return;
  s->BeginDraw(this);
  if (const PegBitmap* face = ShownFace()) s->Bitmap(At(Rect().left, Rect().top), face);
  DrawLines();
  s->EndDraw();
  ClearInvalid();
}

int CMultiLineText::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgPointerDown:
      m_look = 2;
      if (IsEnabled()) SetStyle(Style() | kPegStylePressed);
      return PegButtonBase::Message(m);
    case kPegMsgPointerUp:
      m_look = 1;
      SetStyle(Style() & ~kPegStylePressed);
      return PegButtonBase::Message(m);
    case kPegMsgPointerEnter: return 0;
    case kPegMsgKeyDown:
      if (m.param != kPegKeyEnter) break;
      if (Style() & kPegStylePressed) return 0;
      PegButtonBase::Message(m);
      SetStyle(Style() | kPegStylePressed);
      m_look = 2;
      Invalidate();
      return 0;
    case kPegMsgKeyUp:
      if (m.param != kPegKeyEnter) break;
      if (!(Style() & kPegStylePressed)) return 0;
      PegButtonBase::Message(m);
      SetStyle(Style() & ~kPegStylePressed);
      m_look = 1;
      Invalidate();
      return 0;
    default: break;
  }
  return PegButtonBase::Message(m);
}

PegRect CMultiLineKey::Enlarged() const {
  const PegBitmap* normal = Face(0);
  const PegBitmap* pressed = Face(2);
  const int dx = normal && pressed ? (pressed->width - normal->width) / 2 : 0;
  const int dy = normal && pressed ? (pressed->height - normal->height) / 2 : 0;
  PegRect r = Rect();
  r.left = static_cast<SHORT>(r.left - dx);
  r.right = static_cast<SHORT>(r.right + dx);
  r.top = static_cast<SHORT>(r.top - dy);
  r.bottom = static_cast<SHORT>(r.bottom + dy);
  if (r.right > kKeysRight)
    r.Shift(-dx, 0);
  else if (r.left < kKeysLeft)
    r.Shift(dx, 0);
  if (r.bottom > kKeysBottom)
    r.Shift(0, -dy);
  else if (r.top < kKeysTop)
    r.Shift(0, dy);
  return r;
}

void CMultiLineKey::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible() || State() > 2) return;
  s->BeginDraw(this);
  if (const PegBitmap* face = ShownFace()) {
    PegPoint at = At(Rect().left, Rect().top);
    const bool lit = (Style() & kPegStylePressed) || IsCurrent();
    if (lit && Face(0) && Face(2)) {
      at.x = static_cast<SHORT>(at.x - (Face(2)->width - Face(0)->width) / 2);
      at.y = static_cast<SHORT>(at.y - (Face(2)->height - Face(0)->height) / 6);
    }
    s->Bitmap(at, face);
  }
  DrawLines();
  s->EndDraw();
  ClearInvalid();
}

int CMultiLineKey::Message(const PegMessage& m) {
  if (m.type == kPegMsgPointerDown) {
    m_penDown = true;
    g_keyHome = Rect();
    Resize(Enlarged());
    const int result = CMultiLineText::Message(m);
    Invalidate();
    return result;
  }
  if (m.type == kPegMsgPointerUp) {
    if (m_penDown) {
      if (Parent()) Parent()->Invalidate(Rect());
      Resize(g_keyHome);
      Invalidate();
    }
    m_penDown = false;
    return CMultiLineText::Message(m);
  }
  return CMultiLineText::Message(m);
}

CSkinButton::CSkinButton(const PegRect& rect, const WCHAR* text, WORD id, DWORD style)
    : PegMarqueeButton(rect, text, id, style) {}

void CSkinButton::SetText(const WCHAR* text) {
  DataSet(text);
  if (IsVisible()) RenderFaces();
}

void CSkinButton::SetCaption(const WCHAR* text) {
  m_caption = Copy(text);
  Invalidate();
}

void CSkinButton::SetCaptionById(WORD textId) { SetCaption(PegLookupString(textId)); }

void CSkinButton::SetBackgrounds(WORD normal, WORD highlighted) {
  m_backgrounds[0] = normal;
  m_backgrounds[1] = highlighted;
  Invalidate();
}

void CSkinButton::SetIcons(WORD left, WORD right) {
  m_leftIcon = left;
  m_rightIcon = right;
  Invalidate();
}

void CSkinButton::SetSecondText(WORD textId, WORD font, PegColour colour) {
  m_secondText = textId;
  m_secondFont = font;
  m_secondColour = colour;
  Invalidate();
}

PegRect CSkinButton::TextArea() const {
  PegRect a = Rect();
  const int frame = FrameWidth();
  a.left = static_cast<SHORT>(a.left + frame + m_inset + 1);
  a.top = static_cast<SHORT>(a.top + frame);
  a.bottom = static_cast<SHORT>(a.bottom - frame);
  a.right = static_cast<SHORT>(a.right - frame - 1);
  if (const PegBitmap* icon = PegGetBitmap(m_rightIcon))
    a.right = static_cast<SHORT>(a.right - icon->width - 2 * kIconMargin - 1);
  return a;
}

void CSkinButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  if (!Face(0) && !m_text.empty()) RenderFaces();
  const bool lit = (Style() & kPegStyleHighlight) != 0;
  const PegColour back = ColourValue(lit ? kPegColourSelected : kPegColourNormal);
  const PegColour ink = ColourValue(lit ? kPegColourSelectedText : kPegColourText);
  const PegRect& r = Rect();
  const PegFont* font = PegGetFont(m_font) ? PegGetFont(m_font) : PegDefaultFont();
  s->BeginDraw(this);
  if (const PegBitmap* b = PegGetBitmap(m_backgrounds[lit ? 1 : 0]))
    s->Bitmap(At(r.left, r.top), b);
  else if (lit || (Style() & kPegFrameMask) != kPegFrameNone)
    StandardBorder(back);
  int y = r.top;
  if (!m_text.empty()) {
    const PegRect area = TextArea();
    const PegRect& c = ClientRect();
    y = m_textTop == -1 ? r.top + (c.Height() - font->height + 1) / 2 : r.top + m_textTop;
    const int w = TextPixels();
    int x = area.left + (area.right - area.left - w + 1) / 2;
    if (Style() & kPegTextLeft)
      x = area.left;
    else if (Style() & kPegTextRight)
      x = area.right - w;
    s->BeginDraw(this, area);
    if (const PegBitmap* face = Face(lit ? 1 : 0)) s->Bitmap(At(x - Offset(), y), face);
    s->EndDraw();
  }
  int iconX = r.left + kIconMargin;
  if (!m_caption.empty()) {
    s->DrawText(At(r.left + kIconMargin, y), Wide(m_caption), ink, font);
    iconX += s->TextWidth(Wide(m_caption), font) + 1;
  }
  if (const PegBitmap* icon = PegGetBitmap(m_leftIcon)) {
    m_leftIconAt = At(iconX, r.top + (r.Height() - icon->height + 1) / 2);
    s->Bitmap(m_leftIconAt, icon);
  }
  if (const PegBitmap* icon = PegGetBitmap(m_rightIcon))
    s->Bitmap(
        At(r.right - kIconMargin - icon->width + 1, r.top + (r.Height() - icon->height + 1) / 2),
        icon);
  if (m_secondText != 0) {
    const WCHAR* second = PegLookupString(m_secondText);
    if (const PegFont* f = PegGetFont(m_secondFont); f && second)
      s->DrawText(At(r.left + 10, r.top + 3), second, m_secondColour, f);
  }
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

CTextSpinner::CTextSpinner(const PegRect& rect, const WCHAR* const* texts, int count, WORD id,
                           DWORD style)
    : PegMarqueeButton(rect, count > 0 && texts ? texts[0] : nullptr, id, style, 7),
      m_texts(texts),
      m_count(texts ? std::max(count, 0) : 0) {
  SetSignals(0x300);
}

PegRect CTextSpinner::TextArea() const {
  PegRect a = Rect();
  const int frame = FrameWidth();
  return {static_cast<SHORT>(a.left + frame + 1), static_cast<SHORT>(a.top + frame),
          static_cast<SHORT>(a.right - frame - 1), static_cast<SHORT>(a.bottom - frame)};
}

void CTextSpinner::Show(int index, BYTE signal) {
  m_shown = index;
  DataSet(m_texts[index]);
  if (IsVisible()) RenderFaces();
  CheckSendSignal(signal);
}

void CTextSpinner::Select(int index) {
  if (index < 0 || index >= m_count || index == m_shown) return;
  Show(index, kPegSigForward);
}

void CTextSpinner::SelectText(const WCHAR* text) {
  const std::u16string wanted = Copy(text);
  for (int i = 0; i < m_count; ++i) {
    if (Copy(m_texts[i]) != wanted) continue;
    if (i != m_shown) Show(i, kPegSigForward);
    return;
  }
}

int CTextSpinner::Message(const PegMessage& m) {
  if (m.type == kPegMsgKeyDown && m_count > 0) {
    if (m.param == kPegKeyUp) {
      Show((m_shown + 1) % m_count, kPegSigForward);
      return 0;
    }
    if (m.param == kPegKeyDown) {
      Show((m_shown + m_count - 1) % m_count, kPegSigBack);
      return 0;
    }
  }
  return PegMarqueeButton::Message(m);
}
