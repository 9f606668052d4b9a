// Icon text, icon button and the layout text helpers.
#include "ui/icontext.h"

#include "peg/pegimage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/imageloader.h"
#include "ui/screenatlas.h"

namespace {

// Squared distance within which a finger still taps.
constexpr int kTapSlack = 25;

// Index 0 stands for the default font. The result can be null, and Draw then leaves that text out.
const PegFont* FontOrNone(uint32_t index) { return index ? PegGetFont(index) : PegDefaultFont(); }

// The range 7 to 13 takes in tab, line feed and carriage return.
bool IsBlank(char16_t c) { return c == ' ' || (c >= 7 && c <= 13); }

// For the screen atlas: a background picture smaller than the control is
// the field its texts must stand in.
bool FieldBox(const PegThing& thing, PegRect* box) {
  const auto* t = dynamic_cast<const CIconText*>(&thing);
  if (t == nullptr) return false;
  // The same choice of background as in Draw, so the box fits the picture on the screen.
  const PegBitmap* bg = PegGetBitmap(t->Bitmap((t->Style() & kPegStyleHighlight) ? 1 : 0));
  if (bg == nullptr || bg->width == 0 || bg->height == 0) return false;
  const PegRect& r = t->Rect();
  const PegRect picture{r.left, r.top, static_cast<SHORT>(r.left + bg->width - 1),
                        static_cast<SHORT>(r.top + bg->height - 1)};
  // A picture within a pixel of the control's edges is the control's box.
  if (picture.right >= r.right - 1 && picture.bottom >= r.bottom - 1) return false;
  *box = picture & r;
  return true;
}

}  // namespace

// The base starts without a text and gets it through DataSet. The copy style matters: the layout
// loader passes its one shared conversion buffer, which the next converted text overwrites.
CIconText::CIconText(const WCHAR* text, const PegRect& rect, WORD id, DWORD style)
    : PegPrompt(rect, static_cast<const WCHAR*>(nullptr), id, style | kPegStyleCopyText) {
  // The atlas learns the fields' boxes once the first icon text is made.
  static const bool reported = (AddAtlasBoxReporter(&FieldBox), true);
  (void)reported;
  DataSet(text);
}

CIconText::CIconText(const PegRect& rect, WORD textId, WORD id, DWORD style)
    : CIconText(PegLookupString(textId), rect, id, style) {}

CIconText::~CIconText() { FreeImage(); }

// Releases only a picture that LoadImageFile brought in; one given to SetImage stays with its
// giver. Both fields are reset, so a second call does nothing.
void CIconText::FreeImage() {
  if (m_ownsImage) PegReleaseImage(const_cast<PegBitmap*>(m_image));
  m_image = nullptr;
  m_ownsImage = false;
}

// A null text keeps the old caption, while an empty one makes Draw leave the caption out.
void CIconText::SetCaption(const WCHAR* text) {
  if (!text) return;
  m_caption = reinterpret_cast<const char16_t*>(text);
  Invalidate();
}

void CIconText::SetCaptionById(WORD id) { SetCaption(PegLookupString(id)); }

// The bitmap is borrowed and must live as long as it is set here. A null bitmap is refused and the
// old picture stays.
bool CIconText::SetImage(const PegBitmap* bitmap) {
  if (!bitmap) return false;
  FreeImage();
  m_image = bitmap;
  Invalidate();
  return true;
}

// The old picture goes before the new one is loaded, so after a failed load the control shows
// none.
bool CIconText::LoadImageFile(const char* path) {
  FreeImage();
  CImageLoader loader;
  PegBitmap* b = nullptr;
  const bool ok = loader.LoadImage(path, false, &b, nullptr, nullptr);
  if (ok) {
    m_image = b;
    m_ownsImage = true;
  }
  Invalidate();
  return ok;
}

// Slots 0 and 1 are the backgrounds for the normal and the highlighted state, 2 the left icon and
// 3 the right one. Other slots are ignored.
void CIconText::SetBitmap(int slot, WORD id) {
  if (slot < 0 || slot >= 4) return;
  m_bitmaps[slot] = id;
  Invalidate();
}

// Only stores the values, without asking for a redraw. With an id of 0 Draw shows no second text.
void CIconText::SetSecondText(uint32_t id, uint32_t font, uint32_t colour, int16_t x, int16_t y) {
  m_secondId = id;
  m_secondFont = font;
  m_secondColour = colour;
  m_secondX = x;
  m_secondY = y;
}

void CIconText::SetSideText(const std::u16string& text, int16_t x, int16_t y) {
  // Setting the same text at the same place again causes no redraw.
  if (text == m_sideText && x == m_sideX && y == m_sideY) return;
  m_sideText = text;
  m_sideX = x;
  m_sideY = y;
  Invalidate();
}

// Font 0 means the default font, and colour 0 means the colour the main text is drawn in. No
// redraw is asked for here.
void CIconText::SetCaptionLook(uint32_t font, int16_t x, int16_t y, BYTE colour) {
  m_captionFont = font;
  m_captionX = x;
  m_captionY = y;
  m_captionColour = colour;
}

// The frame takes 1 or 2 pixels from each edge, and one more goes at the left and right. The inset
// is then taken from one side only. For a control from x 10 to 109 with frame bit 0x2,
// left-aligned text and an inset of 4, the area runs from 10 + 2 + 4 = 16 to 109 - 2 = 107.
PegRect CIconText::GetTextArea() const {
  PegRect r = Rect();
  const DWORD frame = Style() & kPegFrameMask;
  const int shrink = (frame & 0x2) ? 1 : (frame & 0xC) ? 2 : 0;
  r.left = static_cast<SHORT>(r.left + shrink + 1);
  r.top = static_cast<SHORT>(r.top + shrink);
  r.right = static_cast<SHORT>(r.right - shrink - 1);
  r.bottom = static_cast<SHORT>(r.bottom - shrink);
  if (Style() & (kPegTextLeft | 0x80))
    r.left = static_cast<SHORT>(r.left + m_inset);
  else
    r.right = static_cast<SHORT>(r.right - m_inset);
  return r;
}

void CIconText::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const bool hi = (Style() & kPegStyleHighlight) != 0;
  const PegColour text = ColourValue(hi ? kPegColourSelectedText : kPegColourText);
  const PegRect& r = Rect();
  s->BeginDraw(this);
  // A background picture takes the place of the border and fill. Without one, a frameless control
  // that is not highlighted paints no ground of its own, so what lies behind it shows through.
  if (const PegBitmap* bg = PegGetBitmap(m_bitmaps[hi ? 1 : 0])) {
    s->Bitmap({r.left, r.top}, bg);
  } else if ((Style() & kPegFrameMask) != kPegFrameNone || hi) {
    StandardBorder(ColourValue(hi ? kPegColourSelected : kPegColourNormal));
  }
  const WCHAR* main = DataGet();
  if (main && *main) {
    const PegFont* f = Font();
    const PegRect area = GetTextArea();
    const int width = s->TextWidth(main, f);
    // The edges are inclusive, hence the 1: in an area from 10 to 109 a text 40 wide starts at 10
    // + 60 / 2 = 40.
    int x = area.left + (area.right - area.left - width + 1) / 2;
    if (Style() & kPegTextLeft)
      x = area.left;
    else if (Style() & kPegTextRight)
      x = area.right - width;
    // Placed by the whole text's width, drawn without its blanks.
    const std::u16string trimmed = TrimBlank(main);
    // The main text is clipped to its area. Its height on the control comes from m_textY alone,
    // counted from the control's top edge.
    s->BeginDraw(this, area);
    s->DrawText({static_cast<SHORT>(x), static_cast<SHORT>(r.top + m_textY)},
                reinterpret_cast<const WCHAR*>(trimmed.c_str()), text, f);
    s->EndDraw();
  }
  const int height = r.bottom - r.top + 1;
  if (const PegBitmap* left = PegGetBitmap(m_bitmaps[2]))
    s->Bitmap({static_cast<SHORT>(r.left + m_margin),
               static_cast<SHORT>(r.top + (height - left->height) / 2)},
              left);
  // The icon's last pixel lands m_margin left of the edge: with right 109, a margin of 4 and a
  // width of 16 it covers 90 to 105.
  if (const PegBitmap* right = PegGetBitmap(m_bitmaps[3]))
    s->Bitmap({static_cast<SHORT>(r.right - m_margin - right->width + 1),
               static_cast<SHORT>(r.top + (height - right->height) / 2)},
              right);
  if (m_image)
    s->Bitmap({static_cast<SHORT>(r.left + (r.Width() - m_image->width) / 2),
               static_cast<SHORT>(r.top + (height - m_image->height) / 2)},
              m_image);
  if (!m_caption.empty())
    if (const PegFont* f = FontOrNone(m_captionFont))
      s->DrawText({static_cast<SHORT>(r.left + m_captionX), static_cast<SHORT>(r.top + m_captionY)},
                  reinterpret_cast<const WCHAR*>(m_caption.c_str()),
                  m_captionColour ? PegGetColour(m_captionColour) : text, f);
  if (!m_sideText.empty())
    s->DrawText({static_cast<SHORT>(r.left + m_sideX), static_cast<SHORT>(r.top + m_sideY)},
                reinterpret_cast<const WCHAR*>(m_sideText.c_str()), text, Font());
  // The second text is drawn only if both its string and its font are found.
  if (m_secondId)
    if (const WCHAR* second = PegLookupString(static_cast<WORD>(m_secondId)))
      if (const PegFont* f = FontOrNone(m_secondFont))
        s->DrawText({static_cast<SHORT>(r.left + m_secondX), static_cast<SHORT>(r.top + m_secondY)},
                    second, PegGetColour(static_cast<BYTE>(m_secondColour)), f);
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// A tap is a press followed by a release, with m_held true in between. Moving too far clears
// m_held and turns the press into a drag for the parent, so the release that follows sends no
// click.
int CIconText::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  switch (m.type) {
    case kPegMsgPointerDown:
      // Also when handed on by a parent: switched off, it takes no tap.
      if (!TakesInput()) return 0;
      m_press = m.point;
      m_held = true;
      // With the pointer captured, the move and the release are meant to reach this control even
      // when the finger has left it.
      if (pm) pm->CapturePointer(this);
      return 0;
    case kPegMsgPointerMove: {
      if (!(m.param & 0x8000) || !m_held) return PegPrompt::Message(m);
      const int dx = m.point.x - m_press.x, dy = m.point.y - m_press.y;
      // Compared as squares, so no root is needed: a move of 3 and 4 gives 25 and is still a tap,
      // 4 and 4 gives 32 and is a drag.
      if (dx * dx + dy * dy <= kTapSlack) return 0;
      // Past the slack: no click; the parent takes the movement.
      m_held = false;
      // The capture is given up before the parent sees the move, so that the parent can take the
      // pointer itself.
      if (pm && pm->PointerOwner() == this) pm->ReleasePointer(this);
      return Parent() ? Parent()->Message(m) : 0;
    }
    case kPegMsgPointerUp:
      if (!m_held) return 0;
      m_held = false;
      // The highlight stays on after the tap. It goes when the control stops being the current
      // one.
      SetStyle(Style() | kPegStyleHighlight);
      Invalidate();
      CheckSendSignal(kPegSigClicked);
      if (pm && pm->PointerOwner() == this) pm->ReleasePointer(this);
      return 0;
    case kPegMsgKeyDown:
      if (m.param == kPegKeyEnter || m.param == kPegKeySpace) {
        // When the control takes no input, the signal is not even tried. In that case, or when
        // CheckSendSignal returns false, the key goes on to the parent.
        if ((!TakesInput() || !CheckSendSignal(kPegSigClicked)) && Parent())
          return Parent()->Message(m);
        return 0;
      }
      return PegPrompt::Message(m);
    case kPegMsgCurrent:
      SetStyle(Style() | kPegStyleHighlight);
      Invalidate();
      return 0;
    case kPegMsgNotCurrent:
      SetStyle(Style() & ~static_cast<DWORD>(kPegStyleHighlight));
      Invalidate();
      return 0;
    default: return PegPrompt::Message(m);
  }
}

// A third picture of 0 falls back to the normal one, and the disabled face looks like the normal
// one too.
CIconButton::CIconButton(const PegRect& rect, WORD normal, WORD pressed, WORD third, WORD id,
                         DWORD style)
    : PegBitmapButton(rect, normal, id, style | kPegStyleProgram) {
  SetFace(kPressed, pressed);
  SetFace(kFocused, third ? third : normal);
  SetFace(kDisabled, normal);
  SetSignals(0x12);
}

// The highlight is copied to the children because a CButtonLabel picks its text colour from its
// own style. It is done before the base class handles the message, so a redraw from there already
// finds the new style.
int CIconButton::Message(const PegMessage& m) {
  if (m.type == kPegMsgCurrent || m.type == kPegMsgNotCurrent) {
    for (PegThing* c = First(); c; c = c->Next()) {
      const DWORD s = c->Style();
      c->SetStyle(m.type == kPegMsgCurrent ? s | kPegStyleHighlight
                                           : s & ~static_cast<DWORD>(kPegStyleHighlight));
    }
  }
  return PegBitmapButton::Message(m);
}

// The first state that fits decides the face: disabled goes before pressed, and pressed before
// focused. The children are drawn last so that the labels stand on the picture.
void CIconButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  Face face = kNormal;
  if (!IsEnabled())
    face = kDisabled;
  else if (IsPressed())
    face = kPressed;
  else if (Style() & kPegStyleHighlight)
    face = kFocused;
  s->BeginDraw(this);
  if (const PegBitmap* b = PegGetBitmap(FaceBitmap(face))) s->Bitmap({Rect().left, Rect().top}, b);
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// A text without the separator adds nothing to out, not even the text itself. Otherwise empty
// parts are kept, so "a;;b" split at ';' gives "a", "" and "b". New parts go behind what out
// already holds.
void SplitText(const std::string& text, char separator, std::vector<std::string>& out) {
  size_t at = text.find(separator);
  if (at == std::string::npos) return;
  size_t from = 0;
  while (at != std::string::npos) {
    out.push_back(text.substr(from, at - from));
    from = at + 1;
    at = text.find(separator, from);
  }
  out.push_back(text.substr(from));
}

// Blanks inside the text stay. For a text of blanks only, the second loop stops at a and the
// result is empty, as it is for null.
std::u16string TrimBlank(const WCHAR* text) {
  if (!text) return u"";
  std::u16string s(reinterpret_cast<const char16_t*>(text));
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}
