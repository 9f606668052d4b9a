// Menu layout builder and the Local Info menu.
#include "navscreens/localinfo.h"

#include <algorithm>
#include <cstring>

#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "mapscreens/mapimagemanager.h"
#include "navscreens/navscreentexts.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/layoutloader.h"

namespace {

// Builds menu screens in memory as layout records and runs the Local Info menu made that way.
// MenuLayout stacks title, items and separators downwards from its top, each as a button record
// with an optional caption, and AddAsScreen then hangs the chain under one control and enters it
// in the shared LayoutTables. The tables keep pointers into the builder, so it must outlive them.
// CMenuScreen binds the controls made from such a layout by id, and CLocalInfoMenu adds focus,
// closing and clicks.
constexpr uint32_t kButtonTag = 18, kCaptionTag = 31, kControlTag = 2;
constexpr size_t kButtonBody = 28, kCaptionBody = 68, kControlBody = 24;
constexpr BYTE kGreyText = 8;

}  // namespace

// The values are matched to the fields by position, so a field added or moved in MenuStyle shifts
// the ones after it.
void MenuStyle::SetDefaults(MenuStyle* s) {
  *s = MenuStyle{24, 11, 50, 33, 15, 33, 0, 0x146, 0x145, 113, 114, 114, 10};
}

// Tables and style are kept as pointers, not copies, so both must live as long as the layout is
// being filled.
MenuLayout::MenuLayout(LayoutTables* tables, int16_t left, int16_t top, int16_t width,
                       int16_t height, const MenuStyle* style)
    : m_tables(tables),
      m_left(left),
      m_top(top),
      m_width(width),
      m_height(height),
      m_y(top),
      m_style(style) {}

std::vector<uint8_t>& MenuLayout::Body(size_t length, const PegRect& r) {
  // The buffer starts zeroed, so fields a caller leaves out read as 0. The rectangle fills bytes 0
  // to 7 in little-endian order: a left of 27 becomes 27, 0.
  std::vector<uint8_t>& b = m_bodies.emplace_back(length, 0);
  ce::put_le16(&b[0], static_cast<uint16_t>(r.left));
  ce::put_le16(&b[2], static_cast<uint16_t>(r.top));
  ce::put_le16(&b[4], static_cast<uint16_t>(r.right));
  ce::put_le16(&b[6], static_cast<uint16_t>(r.bottom));
  return b;
}

const LayoutRecord* MenuLayout::Caption(const char* name, const PegRect& r, uint16_t id,
                                        uint32_t stringId, uint32_t textStyle, int32_t colour,
                                        int32_t font) {
  // With 30 name bytes from offset 8, at most 29 are copied, up to byte 36; byte 37 stays 0 from
  // the fill and ends the text before the id at 38.
  std::vector<uint8_t>& b = Body(kCaptionBody, r);
  // The text field holds 30 bytes with its end mark: longer names are cut.
  if (name) std::memcpy(&b[8], name, std::min(std::strlen(name), kNameBytes - 1));
  ce::put_le16(&b[38], id);
  ce::put_le32(&b[40], textStyle);
  ce::put_le32(&b[44], stringId);
  ce::put_le32(&b[48], static_cast<uint32_t>(colour));
  ce::put_le32(&b[52], static_cast<uint32_t>(colour));
  ce::put_le16(&b[64], static_cast<uint16_t>(font));
  return &m_records.emplace_back(LayoutRecord{kCaptionTag, b.data()});
}

void MenuLayout::Button(const PegRect& r, uint16_t id, uint32_t style, const int32_t (&bitmaps)[3],
                        const LayoutRecord* caption) {
  std::vector<uint8_t>& b = Body(kButtonBody, r);
  ce::put_le16(&b[8], id);
  ce::put_le32(&b[12], style);
  for (int i = 0; i < 3; ++i) ce::put_le16(&b[16 + 2 * i], static_cast<uint16_t>(bitmaps[i]));
  if (caption) {
    // The caption becomes a child list of its own, and its number is the size after the push, so
    // it counts from 1. If 5 lists exist, the new one has index 5 and number 6. A button without a
    // caption leaves 0 in that field.
    LayoutNode& child = m_nodes.emplace_back(LayoutNode{caption, nullptr});
    m_tables->lists.push_back(&child);
    ce::put_le32(&b[24], static_cast<uint32_t>(m_tables->lists.size()));
  }
  LayoutNode& node = m_nodes.emplace_back(
      LayoutNode{&m_records.emplace_back(LayoutRecord{kButtonTag, b.data()}), nullptr});
  // Rows are chained in the order they are added; m_last saves walking the chain.
  if (m_last)
    m_last->next = &node;
  else
    m_first = &node;
  m_last = &node;
}

void MenuLayout::AddTitle(const char* name, uint16_t buttonId, uint16_t captionId,
                          uint32_t stringId, uint32_t textStyle) {
  const auto x = m_left, y = m_y;
  const auto right = static_cast<SHORT>(x + m_width);
  const LayoutRecord* caption =
      Caption(name, {x, y, right, static_cast<SHORT>(y + 24)}, captionId, stringId, textStyle,
              m_style->titleColour, m_style->titleFont);
  const int32_t bitmaps[3] = {m_style->titleBitmap, m_style->titleBitmap, m_style->titleBitmap};
  Button({x, y, right, static_cast<SHORT>(y + m_style->titleHeight)}, buttonId, 0, bitmaps,
         caption);
  // The next row starts below the title's button, whose height comes from the style; the caption's
  // height is fixed at 24.
  m_y = static_cast<int16_t>(m_y + m_style->titleHeight);
}

void MenuLayout::AddItem(const char* name, uint16_t itemId, uint16_t captionId, uint32_t stringId,
                         uint32_t textStyle) {
  const auto x = m_left, y = m_y;
  const auto right = static_cast<SHORT>(x + m_width);
  const auto bottom = static_cast<SHORT>(y + m_style->itemHeight);
  const LayoutRecord* caption =
      Caption(name, {static_cast<SHORT>(x + m_style->itemIndent), y, right, bottom}, captionId,
              stringId, textStyle, m_style->itemColour, m_style->itemFont);
  const int32_t bitmaps[3] = {m_style->itemBitmap, m_style->itemBitmapSecond,
                              m_style->itemBitmapThird};
  Button({x, y, right, bottom}, itemId, 0x200, bitmaps, caption);
  // Only items are remembered here, so ItemIds leaves out the title and separators and keeps the
  // order of the AddItem calls.
  m_items.push_back(itemId);
  m_y = bottom;
}

void MenuLayout::AddSeparator(uint16_t separatorId) {
  const auto x = m_left, y = m_y;
  const int32_t bitmaps[3] = {m_style->separatorBitmap, m_style->separatorBitmap,
                              m_style->separatorBitmap};
  Button({x, y, static_cast<SHORT>(x + m_width), static_cast<SHORT>(y + m_style->itemHeight)},
         separatorId, 0, bitmaps, nullptr);
  // The step down is separatorHeight, while the button's rectangle above is itemHeight tall.
  m_y = static_cast<int16_t>(m_y + m_style->separatorHeight);
}

void MenuLayout::AddAsScreen(int16_t screen, uint16_t classId) {
  std::vector<uint8_t>& b = m_bodies.emplace_back(kControlBody, 0);
  const int16_t right = static_cast<int16_t>(m_left + m_width),
                bottom = static_cast<int16_t>(m_top + m_height);
  const int16_t r[4] = {m_left, m_top, right, bottom};
  for (int i = 0; i < 4; ++i) ce::put_le16(&b[2 * i], static_cast<uint16_t>(r[i]));
  // The class id fills both halves of the word: 0x0012 would give 0x00120012.
  ce::put_le32(&b[8], (uint32_t{classId} << 16) | classId);
  // The list stores the head of the row chain, so rows must have been added before this call. Its
  // number, again counted from 1, goes into the control's record.
  m_tables->lists.push_back(m_first);
  ce::put_le32(&b[16], static_cast<uint32_t>(m_tables->lists.size()));
  LayoutNode& top = m_nodes.emplace_back(
      LayoutNode{&m_records.emplace_back(LayoutRecord{kControlTag, b.data()}), nullptr});
  m_tables->lists.push_back(&top);
  // The frame repeats the control's rectangle. For the Local Info menu, left 27 and width 186 give
  // right 213, and top 56 and height 185 give bottom 241.
  LayoutFrame& f = m_frames.emplace_back();
  f.left = m_left;
  f.top = m_top;
  f.right = right;
  f.bottom = bottom;
  f.multiple = 1;
  ScreenDescriptor& d = m_screens.emplace_back(ScreenDescriptor{screen, &top, nullptr, &f});
  m_tables->descriptors.push_back(&d);
  m_tables->screens.push_back({screen, &d});
}

namespace {

// Held in a static because the layout tables keep pointers to what the layouts own. A deque does
// not move its elements when another layout is added at the end. The ids start with the three
// items, so binding also works before AddLocalInfoScreen has run.
struct LocalInfoScreen {
  MenuStyle style{};
  std::deque<MenuLayout> layouts;
  std::vector<uint32_t> ids{CLocalInfoMenu::kTides, CLocalInfoMenu::kFishHunt,
                            CLocalInfoMenu::kSunMoon};
};
LocalInfoScreen& Screen28() {
  static LocalInfoScreen s;
  return s;
}

}  // namespace

const std::vector<uint32_t>& LocalInfoItemIds() { return Screen28().ids; }

void AddLocalInfoScreen(LayoutTables* tables) {
  if (!tables) return;
  LocalInfoScreen& s = Screen28();
  MenuStyle::SetDefaults(&s.style);
  MenuLayout& l = s.layouts.emplace_back(tables, 27, 56, 186, 185, &s.style);
  l.AddTitle("", 2, 1, 695, 0x1C1);
  l.AddItem("", CLocalInfoMenu::kTides, 8, 921, 0x1A1);
  l.AddItem("", CLocalInfoMenu::kFishHunt, 10, 632, 0x1A1);
  l.AddItem("", CLocalInfoMenu::kSunMoon, 12, 912, 0x1A1);
  l.AddSeparator(3);
  // Taken once all items are in, since CLocalInfoMenu binds its controls from this list.
  s.ids = l.ItemIds();
  l.AddAsScreen(28, CLocalInfoMenu::kClassId);
}

// ---- Menu screen

void CMenuScreen::BindItems(const std::vector<uint32_t>& ids) {
  // Binding again replaces the old list. Ids with no control are skipped, so m_items may be
  // shorter than ids but never holds null.
  m_items.clear();
  for (uint32_t id : ids)
    if (PegThing* t = Find(static_cast<WORD>(id), true)) m_items.push_back(t);
}

void CMenuScreen::SetItemEnabled(uint16_t id, bool enabled) {
  for (PegThing* item : m_items) {
    if (item->Id() != id) continue;
    if (enabled)
      EnableControl(item);
    else
      DisableControl(item);
    // The captions are children of the item and have colours of their own, so each is recoloured
    // and redrawn. Both text colours change, or a selected item would look different from its
    // state.
    const BYTE colour = enabled ? 0 : kGreyText;
    for (PegThing* c = item->First(); c; c = c->Next()) {
      c->SetColour(kPegColourText, colour);
      c->SetColour(kPegColourSelectedText, colour);
      c->Invalidate();
    }
  }
}

void CMenuScreen::Draw() {
  if (!IsVisible()) return;
  // Taken before the base class draws, so the markers are clipped to the area that was invalid on
  // entry.
  const PegRect area = InvalidRect().IsEmpty() ? Rect() : InvalidRect() & Rect();
  CBaseControl::Draw();
  const PegBitmap* marker = drawMarkers ? PegGetBitmap(kMarkerBitmap) : nullptr;
  PegScreen* s = Screen();
  if (!marker || !s) return;
  constexpr DWORD kMarked = kPegStyleEnabled | kPegStyleHighlight;
  s->BeginDraw(this, area);
  for (const PegThing* item : m_items) {
    // Both bits must be set; a test for non-zero would also mark items that are merely enabled.
    if ((item->Style() & kMarked) != kMarked) continue;
    const PegRect& r = item->Rect();
    // One marker width stays free at the right. With right 213 and a marker 10 wide, x is 193;
    // with top 80, height 33 and a marker 13 high, y is 80 + 10 = 90.
    const int x = r.right - 2 * marker->width;
    const int y = r.top + (r.Height() - marker->height) / 2;
    s->Bitmap({static_cast<SHORT>(x), static_cast<SHORT>(y)}, marker);
  }
  s->EndDraw();
}

bool& PlaceChosenFlag() {
  static bool chosen = false;
  return chosen;
}

// ---- Local Info menu

CLocalInfoMenu::CLocalInfoMenu(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CMenuScreen(id, rect, 0, nullptr, node) {
  RegisterNavScreenTexts();
}

bool CLocalInfoMenu::Initialize() {
  if (!Node() || !LoadChildren()) return false;
  // Must precede SetItemEnabled, which searches only the bound items.
  BindItems(LocalInfoItemIds());
  if (CMapImageManager::Instance().MarineMapsLoaded()) {
    // The slots are left, right, up and down, with 0 for no link. The links wrap the ends: up from
    // the first usable item goes to the last, and down from the last returns to it. Without marine
    // maps the first usable item is kFishHunt. Other moves are left to CBaseControl.
    m_links[kTides] = {0, 0, kSunMoon, 0};
    m_links[kSunMoon] = {0, 0, 0, kTides};
  } else {
    SetItemEnabled(kTides, false);
    m_links[kFishHunt] = {0, 0, kSunMoon, 0};
    m_links[kSunMoon] = {0, 0, 0, kFishHunt};
  }
  PostTakeFocus(this, CMapImageManager::Instance().MarineMapsLoaded() ? kTides : kFishHunt);
  return true;
}

void CLocalInfoMenu::Shown() {
  // Either the show or the take-focus message may come first; the flag makes the second one do
  // nothing.
  if (m_shown) return;
  m_shown = true;
  // A set flag skips the pop-up marking for one opening and is then used up.
  if (!PlaceChosenFlag()) MarkPopup(this);
  PlaceChosenFlag() = false;
}

int CLocalInfoMenu::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow: Shown(); break;
    case kMsgTakeFocus:
      Shown();
      TakeFocus(this, m);
      return 0;
    case kPegMsgCurrent:
    case kPegMsgNotCurrent:
    case kMsgCheckFocus:
      // kFishHunt is the item to refocus because it is enabled with or without marine maps.
      if (PopupFocusMessage(this, m, &m_navigating, kFishHunt)) return 0;
      break;
    case kPegMsgKeyDown:
      // PostSelfClose sends this same value, so closing by key and closing on lost focus meet
      // here.
      if (m.param == 3) {
        CloseOwnScreen(this);
        return 0;
      }
      // The range test needs the four arrow codes to be consecutive. An arrow without a usable
      // link goes on to CBaseControl.
      if (m.param >= kPegKeyUp && m.param <= kPegKeyRight &&
          MoveFocusByLinks(m_links, this, m.param))
        return 0;
      break;
    case PegSignalType(kTides, kPegSigClicked):
      if (!CMapImageManager::Instance().MarineMapsLoaded()) return 0;
      // Set before the click is passed on, so that focus lost to the screen it opens does not
      // close this menu.
      m_navigating = true;
      return PassToScreen(this, m);
    case PegSignalType(kFishHunt, kPegSigClicked):
    case PegSignalType(kSunMoon, kPegSigClicked): m_navigating = true; return PassToScreen(this, m);
    default: break;
  }
  return CBaseControl::Message(m);
}

namespace {
MadeControl MakeLocalInfo(const ControlArgs& a) {
  return {new CLocalInfoMenu(a.id, a.rect, a.node), &InitializeBaseControl};
}
}  // namespace

void JoinLocalInfoMenu() { ControlFactory::JoinClass(CLocalInfoMenu::kClassId, &MakeLocalInfo); }
