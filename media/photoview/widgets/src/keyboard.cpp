/*
 * Puts a pen and arrow-key keyboard on screen and sends what is typed to a target window.
 * SimpleKeyBoard is the real window; it owns one TransKeyBorad, which draws its keys into that
 * window's buffer. Nine fixed keys live as long as the board, while page keys are destroyed and
 * remade at each PageCommand. A tap or Enter ends in a key's Fire, which calls OnKey; that changes
 * the page, toggles shift or sends messages to the target or owner. m_grid maps 6 by 7 cells to
 * keys for arrow movement and holds borrowed pointers.
 */
#include "photoview/keyboard.h"

#include <algorithm>

#include "media/sys.h"
#include "photoview/simpleedit.h"

namespace {

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

void DrawPicture(uint16_t* pixels, int32_t w, int32_t h, UiBitmap* image, UiBitmap* mask, int32_t x,
                 int32_t y) {
  if (!HasPixels(image) || !pixels) return;
  // Without a usable mask the picture is copied as a solid rectangle; the letter keys' normal
  // picture 1088 is drawn this way.
  if (HasPixels(mask))
    UiAlphaBlend(pixels, x, y, w, h, image, mask, 0, 0, -1, -1);
  else
    UiBlitBitmap(pixels, w, h, image->pixels, image->width, image->height, image->bitsPerPixel, x,
                 y, 0, 0, image->width, image->height);
}

// Every key picture the keyboard draws (67; 1088 has no mask).
constexpr int32_t kImageIds[] = {
    1004, 1009, 1005, 1006, 1007, 1008, 1010, 1013, 1011, 1012, 1221, 1224, 1222, 1223,
    1095, 1098, 1096, 1097, 1088, 1090, 1091, 1093, 1094, 1089, 1092, 1133, 1138, 1134,
    1135, 1136, 1137, 1053, 1056, 1054, 1055, 1099, 1102, 1100, 1101, 1211, 1214, 1212,
    1213, 1201, 1204, 1202, 1203, 1139, 1142, 1140, 1141, 1143, 1146, 1144, 1145, 1189,
    1192, 1190, 1191, 1167, 1170, 1168, 1169, 1171, 1174, 1172, 1173};
static_assert(sizeof(kImageIds) / sizeof(kImageIds[0]) == 67);

// String ids of the phrases on the third symbols page. A key's code there is its place in this
// table: BuildSymbols reads the label through it and OnKey the text to type.
constexpr UINT kPhrases[12] = {171, 172, 187, 215, 216, 217, 233, 235, 236, 293, 242, 273};

// Fixed keys: code, x, y, w, h, offset, normal image and mask, pressed
// image and mask.
struct Fixed {
  // x and y count from the keyboard's corner. ox and oy shift the picture and text while the key
  // is held or highlighted.
  int32_t code, x, y, w, h, ox, oy, n, nm, p, pm;
};
constexpr Fixed kFixed[9] = {
    {kKeyCursorLeft, 2, 94, 32, 26, -2, -10, 1139, 1142, 1140, 1141},
    {kKeyCursorRight, 206, 94, 32, 26, -5, -10, 1143, 1146, 1144, 1145},
    {kKeyLetters0, 2, 122, 32, 26, -2, -10, 1099, 1102, 1100, 1101},
    {kKeyBackspace, 36, 122, 32, 26, -5, -10, 1053, 1056, 1054, 1055},
    {32, 70, 122, 100, 27, -7, -10, 1211, 1214, 1212, 1213},
    {kKeyShift, 172, 122, 32, 26, -5, -10, 1201, 1204, 1202, 1203},
    {kKeyEnter, 206, 122, 32, 26, -5, -10, 1189, 1192, 1190, 1191},
    {kKeyCancel, 53, 153, 66, 33, -4, -3, 1167, 1170, 1168, 1169},
    {kKeyOk, 121, 153, 66, 33, -4, -3, 1171, 1174, 1172, 1173},
};
// Indexes into m_fixed, which is filled in the order of kFixed, so a row added or moved there
// needs the same change here.
enum {
  kFixLeft,
  kFixRight,
  kFixToggle,
  kFixBack,
  kFixSpace,
  kFixShift,
  kFixEnter,
  kFixCancel,
  kFixOk
};

}  // namespace

// ---- one key -----------------------------------------------------------------------------

TransKeyButton::TransKeyButton(IKeyButtonListener* listener, int32_t code1, int32_t code2,
                               const WCHAR* label1, const WCHAR* label2, UiBitmap* pressed,
                               UiBitmap* pressedMask, UiBitmap* normal, UiBitmap* normalMask,
                               int32_t x, int32_t y, int32_t offsetX, int32_t offsetY,
                               int32_t width, int32_t height, const RECT* normalText,
                               const RECT* pressedText, HWND owner, uint16_t* pixels, HDC dc,
                               int32_t bufferWidth, int32_t bufferHeight)
    : TransButton(pressed, pressedMask, normal, normalMask, normal, normalMask, pressed,
                  pressedMask, owner, x, y, width, height, pixels, dc, bufferWidth, bufferHeight),
      m_listener(listener),
      m_code1(code1),
      m_code2(code2),
      m_offsetX(offsetX),
      m_offsetY(offsetY),
      m_pressedImage(pressed),
      m_pressedMask(pressedMask),
      m_normalImage(normal),
      m_normalMask(normalMask) {
  SysWcsCopy(m_name, u"TransKeyButton");
  // Labels are copied and cut to 29 characters; a null label leaves the member as it was.
  if (label1) SysWcsNCopy(m_label1, label1, 29);
  if (label2) SysWcsNCopy(m_label2, label2, 29);
  // Text rectangles arrive relative to the key, null meaning the whole key, and are stored in
  // buffer coordinates: a left of 4 on a key at x 36 becomes 40.
  const RECT own{0, 0, width, height};
  const RECT n = normalText ? *normalText : own, p = pressedText ? *pressedText : own;
  m_normalText = RECT{x + n.left, y + n.top, x + n.right, y + n.bottom};
  m_pressedText = RECT{x + p.left, y + p.top, x + p.right, y + p.bottom};
}

TransKeyButton::~TransKeyButton() {
  // Fonts handed over by SetFonts are borrowed, because the board shares one pair among its keys
  // and deletes them itself.
  if (m_ownsFonts) {
    if (m_font1) DeleteObject(m_font1);
    if (m_font2) DeleteObject(m_font2);
  }
}

void TransKeyButton::SetFonts(HFONT font1, HFONT font2) {
  if (m_ownsFonts) {
    if (m_font1) DeleteObject(m_font1);
    if (m_font2) DeleteObject(m_font2);
  }
  m_font1 = font1, m_font2 = font2;
  m_ownsFonts = 0;
}

// OnKey may change the page and thereby destroy this key, so nothing here may touch a member after
// the call.
void TransKeyButton::Fire() { m_listener->OnKey(m_shift ? m_code2 : m_code1); }

int32_t TransKeyButton::Paint() {
  if (!m_pixels || !m_dc) return 0;
  // A disabled key never looks lifted, even while highlighted.
  const bool lifted = m_enabled && (m_captured || State());
  UiBitmap* image = lifted ? m_pressedImage : m_normalImage;
  UiBitmap* mask = lifted ? m_pressedMask : m_normalMask;
  // A lifted key is drawn away from its place: with offsets -5 and -10 a key at 36, 94 is painted
  // from 31, 84, over the keys beside and above it.
  const int32_t dx = lifted ? m_offsetX : 0, dy = lifted ? m_offsetY : 0;
  DrawPicture(m_pixels, m_bufferWidth, m_bufferHeight, image, mask, m_left + dx, m_top + dy);
  RECT text = lifted ? m_pressedText : m_normalText;
  if (lifted) {
    text.left += m_offsetX, text.right += m_offsetX;
    text.top += m_offsetY, text.bottom += m_offsetY;
  }
  // Uses the font for the shift state and falls back to the other; with neither, the DC's current
  // font stays.
  HFONT font = m_shift ? (m_font2 ? m_font2 : m_font1) : (m_font1 ? m_font1 : m_font2);
  HGDIOBJ old = font ? SelectObject(m_dc, font) : nullptr;
  const COLORREF previous = SetTextColor(m_dc, m_textColour);
  DrawTextW(m_dc, m_shift ? m_label2 : m_label1, -1, &text, 0x905);
  SetTextColor(m_dc, previous);
  if (old) SelectObject(m_dc, old);
  return 1;
}

// Rewrites both labels at each paint, so the text given at construction does not last: an
// ampersand while the key is at rest, nothing while it is held or highlighted.
int32_t TransKeySideButton::Paint() {
  const bool plain = !m_captured && !State();
  SysWcsCopy(m_label1, plain ? u"&" : u"");
  SysWcsCopy(m_label2, plain ? u"&" : u"");
  return TransKeyButton::Paint();
}

// ---- the keyboard ------------------------------------------------------------------------

TransKeyBorad::TransKeyBorad(HWND owner, HINSTANCE resources, int32_t x, int32_t y, int32_t width,
                             int32_t height, uint16_t* pixels, HDC dc, int32_t bufferWidth,
                             int32_t bufferHeight)
    : TransControl(owner, x, y, width, height, pixels, dc, bufferWidth, bufferHeight),
      m_resources(resources) {
  SysWcsCopy(m_name, u"TransKeyBorad");
}

TransKeyBorad::~TransKeyBorad() {
  // Keys go before the fonts and pictures they point to.
  m_pageKeys.clear();
  for (auto& k : m_fixed) k.reset();
  if (m_font1) DeleteObject(m_font1);
  if (m_font2) DeleteObject(m_font2);
  for (const auto& [id, image] : m_images)
    if (image) UiReleaseResBitmap(id, 16);
}

// An unknown id gives null, which DrawPicture treats as nothing to draw.
UiBitmap* TransKeyBorad::Img(int32_t id) const {
  auto it = m_images.find(id);
  return it == m_images.end() ? nullptr : it->second;
}

// Existing keys are given the new handles before anything is painted again, because the old fonts
// are already deleted. The third number is not used. Calling this before Build works too, since
// each key takes the fonts when it is made.
void TransKeyBorad::SetFonts(int32_t size1, int32_t size2, int32_t, const WCHAR* face, int32_t bold,
                             int32_t italic) {
  if (m_font1) DeleteObject(m_font1);
  if (m_font2) DeleteObject(m_font2);
  m_font2 = m_dc ? UiCreateFont(m_dc, face, bold, size2, italic) : nullptr;
  m_font1 = m_dc ? UiCreateFont(m_dc, face, bold, size1, italic) : nullptr;
  for (auto& k : m_fixed)
    if (k) k->SetFonts(m_font1, m_font2);
  for (auto& k : m_pageKeys) k->SetFonts(m_font1, m_font2);
}

int32_t TransKeyBorad::LoadImages() {
  for (int32_t id : kImageIds) {
    UiBitmap* b = nullptr;
    // Stops at the first picture that fails; those loaded so far stay in m_images and are released
    // by the destructor.
    if (!UiLoadResBitmap(id, &b, 16) || !b) return 0;
    m_images[id] = b;
  }
  return 1;
}

int32_t TransKeyBorad::CreateFixedKeys() {
  for (int32_t i = 0; i < 9; ++i) {
    const Fixed& f = kFixed[i];
    m_fixed[i] = std::make_unique<TransKeyButton>(
        this, f.code, f.code, nullptr, nullptr, Img(f.p), Img(f.pm), Img(f.n), Img(f.nm),
        m_left + f.x, m_top + f.y, f.ox, f.oy, f.w, f.h, nullptr, nullptr, m_owner, m_pixels, m_dc,
        m_bufferWidth, m_bufferHeight);
    m_fixed[i]->SetFonts(m_font1, m_font2);
  }
  return 1;
}

int32_t TransKeyBorad::Build() {
  // The fixed keys must exist before the first PageCommand, which places them in the grid and
  // changes their codes without testing for null.
  if (!LoadImages() || !CreateFixedKeys()) return 0;
  PageCommand(2);
  return 1;
}

void TransKeyBorad::SetResourceModule(HINSTANCE module) {
  m_resources = module;
  PageCommand(m_command);
}

// m_pageKeys owns the key. The returned pointer survives growth of the vector, since the elements
// are unique_ptr, but is dead after the next clear.
TransKeyButton* TransKeyBorad::AddPageKey(std::unique_ptr<TransKeyButton> key) {
  key->SetFonts(m_font1, m_font2);
  m_pageKeys.push_back(std::move(key));
  return m_pageKeys.back().get();
}

// Makes a bottom corner key that opens another page, at x 2 or 189. Its pictures depend on the
// code and on m_mode at this moment, which is why BuildSymbols sets m_mode between its two calls.
std::unique_ptr<TransKeyButton> TransKeyBorad::PageSwitchKey(int32_t left, int32_t code) {
  int32_t n = 1004, nm = 1009, p = 1005, pm = 1006;
  if (code == kKeyLetters2 || code == kKeyLetters0) n = 1010, nm = 1013, p = 1011, pm = 1012;
  if (code == kKeySymbols) n = 1221, nm = 1224, p = 1222, pm = 1223;
  if (code == kKeyDigits && m_mode == 3) p = 1007, pm = 1008;
  return std::make_unique<TransKeyButton>(this, code, code, nullptr, nullptr, Img(p), Img(pm),
                                          Img(n), Img(nm), m_left + (left ? 2 : 189), m_top + 153,
                                          left ? 0 : -9, -12, 51, 37, nullptr, nullptr, m_owner,
                                          m_pixels, m_dc, m_bufferWidth, m_bufferHeight);
}

// A wide key fills several cells with the same pointer, so up and down reach it from each column
// it covers.
void TransKeyBorad::Place(TransKeyButton* key, int32_t row, int32_t first, int32_t last) {
  for (int32_t c = first; c <= last; ++c) m_grid[row][c] = key;
}

// Leaves open rows 0 to 2, the middle of row 3 and both corners of row 5, which the page builders
// fill.
void TransKeyBorad::PlaceFixed() {
  m_grid[3][0] = m_fixed[kFixLeft].get();
  m_grid[3][6] = m_fixed[kFixRight].get();
  m_grid[4][0] = m_fixed[kFixToggle].get();
  m_grid[4][1] = m_fixed[kFixBack].get();
  Place(m_fixed[kFixSpace].get(), 4, 2, 4);
  m_grid[4][5] = m_fixed[kFixShift].get();
  m_grid[4][6] = m_fixed[kFixEnter].get();
  Place(m_fixed[kFixCancel].get(), 5, 1, 3);
  Place(m_fixed[kFixOk].get(), 5, 4, 5);
}

// Character i of the two strings gives the plain and shifted form of one key. The first 21 fill
// three rows of seven, the next 5 go between the cursor keys, and any beyond 26 are ignored.
void TransKeyBorad::BuildLetters(int32_t page, UINT normal, UINT shifted) {
  WCHAR a[101] = {}, b[101] = {};
  LoadStringW(m_resources, normal, a, 100);
  LoadStringW(m_resources, shifted, b, 100);
  const int32_t na = int32_t(SysWcsLen(a)), nb = int32_t(SysWcsLen(b));
  TransKeyButton* left = AddPageKey(PageSwitchKey(1, kKeyDigits));
  TransKeyButton* right = AddPageKey(PageSwitchKey(0, kKeySymbols));
  const RECT nt{4, 6, 27, 20}, pt{7, 6, 34, 20};
  for (int32_t i = 0; i < 21 && i < na; ++i) {
    const int32_t row = i / 7, column = i % 7;
    // Outer columns use their own lifted pictures, and column 0 shifts less to the left (-2 and
    // not -5), which keeps the lifted key inside the keyboard at x 2.
    const int32_t p = column == 0 ? 1090 : column == 6 ? 1093 : 1089;
    const int32_t pm = column == 0 ? 1091 : column == 6 ? 1094 : 1092;
    // Where the shifted string is shorter, the key repeats its plain character; the last five keys
    // need both.
    const WCHAR l1[2] = {a[i], 0}, l2[2] = {i < nb ? b[i] : a[i], 0};
    TransKeyButton* k = AddPageKey(std::make_unique<TransKeyButton>(
        this, a[i], l2[0], l1, l2, Img(p), Img(pm), Img(1088), nullptr, m_left + 2 + 34 * column,
        m_top + 10 + 28 * row, column == 0 ? -2 : -5, -10, 32, 26, &nt, &pt, m_owner, m_pixels,
        m_dc, m_bufferWidth, m_bufferHeight));
    m_grid[row][column] = k;
  }
  for (int32_t k = 0, i = 21; k < 5 && i < nb && i < na; ++k, ++i) {
    const WCHAR l1[2] = {a[i], 0}, l2[2] = {b[i], 0};
    TransKeyButton* key = AddPageKey(std::make_unique<TransKeyButton>(
        this, a[i], b[i], l1, l2, Img(1089), Img(1092), Img(1088), nullptr, m_left + 36 + 34 * k,
        m_top + 94, -5, -10, 32, 26, &nt, &pt, m_owner, m_pixels, m_dc, m_bufferWidth,
        m_bufferHeight));
    m_grid[3][1 + k] = key;
  }
  // 26 letters and 2 page keys make 28.
  if (int32_t(m_pageKeys.size()) < 28) {
    // Too few characters: the page stays empty.
    m_pageKeys.clear();
    // The grid still points at the keys just destroyed, so it is emptied and the fixed keys put
    // back. left and right are dead here too, hence the return.
    for (auto& row : m_grid) std::fill(std::begin(row), std::end(row), nullptr);
    PlaceFixed();
    return;
  }
  m_grid[5][0] = left;
  m_grid[5][6] = right;
  m_mode = page;
}

namespace {
const RECT kGridText{4, 6, 49, 18}, kGridPressed{9, 7, 66, 19};
// Spreads three keys over the seven columns so that vertical moves find a key in each cell between
// the limits: in rows 0 to 2 the first key covers cells 0 to 2, the second cell 3, the third cells
// 4 to 6.
void GridCells(int32_t row, int32_t column, int32_t* first, int32_t* last) {
  // Rows 0-2 span the row; row 3 leaves cells 0 and 6 to the cursor keys.
  if (row < 3) {
    *first = column == 0 ? 0 : column == 1 ? 3 : 4;
    *last = column == 0 ? 2 : column == 1 ? 3 : 6;
  } else {
    *first = column == 0 ? 1 : column == 1 ? 3 : 4;
    *last = column == 0 ? 2 : column == 1 ? 3 : 5;
  }
}
}  // namespace

void TransKeyBorad::BuildDigits() {
  WCHAR digits[13] = {};
  // Room for 12 characters and the terminator; a shorter text ends the loop below early.
  LoadStringW(m_resources, 285, digits, 13);
  TransKeyButton* left = AddPageKey(PageSwitchKey(1, kKeyLetters2));
  TransKeyButton* right = AddPageKey(PageSwitchKey(0, kKeySymbols));
  for (int32_t i = 0; i < 12 && digits[i]; ++i) {
    const WCHAR label[2] = {digits[i], 0};
    TransKeyButton* k = AddPageKey(std::make_unique<TransKeyButton>(
        this, digits[i], digits[i], label, label, Img(1096), Img(1097), Img(1095), Img(1098),
        m_left + 36 + 57 * (i % 3), m_top + 10 + 28 * (i / 3), -11, -11, 54, 26, &kGridText,
        &kGridPressed, m_owner, m_pixels, m_dc, m_bufferWidth, m_bufferHeight));
    // The first font serves both shift states, as the label is the same in both.
    k->SetFonts(m_font1, m_font1);
    int32_t first, last;
    GridCells(i / 3, i % 3, &first, &last);
    Place(k, i / 3, first, last);
  }
  // 12 characters and 2 page keys make 14; with fewer the page keeps just the fixed keys, as in
  // BuildLetters.
  if (int32_t(m_pageKeys.size()) < 14) {
    m_pageKeys.clear();
    for (auto& row : m_grid) std::fill(std::begin(row), std::end(row), nullptr);
    PlaceFixed();
    return;
  }
  m_grid[5][0] = left;
  m_grid[5][6] = right;
  m_mode = 1;
}

void TransKeyBorad::BuildSymbols(int32_t sub) {
  TransKeyButton* left = AddPageKey(PageSwitchKey(1, kKeyLetters2));
  m_mode = 3;  // the digits key of this page has its own pressed picture
  TransKeyButton* right = AddPageKey(PageSwitchKey(0, kKeyDigits));
  // The side keys are 56 high and stand beside the 12 keys; each one fills its outer column in
  // grid rows 0 to 2.
  auto side = [&](int32_t code, int32_t x, int32_t ox, int32_t p, int32_t pm) {
    auto key = std::make_unique<TransKeySideButton>(
        this, code, code, u"&", u"&", Img(p), Img(pm), Img(1133), Img(1138), m_left + x, m_top + 23,
        ox, -13, 32, 56, nullptr, nullptr, m_owner, m_pixels, m_dc, m_bufferWidth, m_bufferHeight);
    TransKeyButton* k = AddPageKey(std::move(key));
    k->SetFonts(m_font1, m_font1);
    return k;
  };
  TransKeyButton* previous = side(kKeyPreviousSymbols, 2, -2, 1134, 1135);
  TransKeyButton* next = side(kKeyNextSymbols, 206, -4, 1136, 1137);
  for (int32_t r = 0; r < 3; ++r) {
    m_grid[r][0] = previous;
    m_grid[r][6] = next;
  }
  WCHAR chars[14] = {};
  // Pages 0 and 1 take one character per key from a string; page 2 shows whole phrases, and there
  // the code is an index from 0 to 11.
  if (sub < 2) LoadStringW(m_resources, sub == 0 ? 166 : 170, chars, 13);
  for (int32_t i = 0; i < 12; ++i) {
    WCHAR label[31] = {};
    int32_t code = 0;
    if (sub < 2) {
      label[0] = chars[i];
      code = chars[i];
    } else {
      LoadStringW(m_resources, kPhrases[i], label, 30);
      code = i;
    }
    TransKeyButton* k = AddPageKey(std::make_unique<TransKeyButton>(
        this, code, code, label, label, Img(1096), Img(1097), Img(1095), Img(1098),
        m_left + 36 + 57 * (i % 3), m_top + 10 + 28 * (i / 3), -11, -11, 54, 26, &kGridText,
        &kGridPressed, m_owner, m_pixels, m_dc, m_bufferWidth, m_bufferHeight));
    k->SetFonts(m_font1, m_font1);
    int32_t first, last;
    GridCells(i / 3, i % 3, &first, &last);
    // Gives up the outer cells that GridCells hands out in these rows, because the side keys hold
    // them: the first key gets cells 1 to 2, the third 4 to 5.
    if (i / 3 < 3) first = std::max(first, 1), last = std::min(last, 5);
    Place(k, i / 3, first, last);
  }
  m_grid[5][0] = left;
  m_grid[5][6] = right;
  // Returning to the sub-page before, the highlight goes to "previous".
  const int32_t former = m_subPage;
  // (former + 2) % 3 is the page before. Going from page 0 to 2 puts the highlight on previous;
  // going from 0 to 1 puts it on next.
  const bool back = sub == former || sub == (former + 2) % 3;
  m_row = 0, m_column = back ? 0 : 6;
  SetHighlightKey(back ? previous : next);
  // Set again because SetHighlightKey searches from the bottom and leaves m_row at 2, the lowest
  // cell of the side key.
  m_row = 0, m_column = back ? 0 : 6;
  m_subPage = sub;
}

// Commands 0 and 2 show letters, 1 digits, 3 the first symbols page, 4 and 5 the previous and next
// symbols page. The old page keys are destroyed, so a caller must not use a page key afterwards.
void TransKeyBorad::PageCommand(int32_t command) {
  // Looked up before the page is cleared. If it was a page key the pointer is dead after the
  // clear, and the code below uses it only when keepFixed is true.
  TransKeyButton* highlighted = Highlighted();
  const bool keepFixed =
      highlighted && std::any_of(std::begin(m_fixed), std::end(m_fixed),
                                 [&](const auto& k) { return k.get() == highlighted; });
  if (highlighted && !keepFixed) highlighted->SetState(0);
  m_pageKeys.clear();
  for (auto& row : m_grid) std::fill(std::begin(row), std::end(row), nullptr);
  PlaceFixed();
  m_command = command;
  switch (command) {
    case 0:
    case 2:
      BuildLetters(command, command == 0 ? 322 : 283, command == 0 ? 319 : 284);
      // The toggle key carries the code of the page it leads to: the other letters page from here,
      // and page 0 from digits or symbols.
      m_fixed[kFixToggle]->SetCodes(command == 0 ? kKeyLetters2 : kKeyLetters0,
                                    command == 0 ? kKeyLetters2 : kKeyLetters0);
      m_fixed[kFixShift]->SetEnabled(1);
      // Letters start at the first key. The digits page leaves the stored cell alone, so opening
      // it from the corner key puts the highlight on the new key in that corner.
      if (!keepFixed) m_row = 0, m_column = 0;
      break;
    case 1:
      BuildDigits();
      m_fixed[kFixToggle]->SetCodes(kKeyLetters0, kKeyLetters0);
      m_fixed[kFixShift]->SetEnabled(0);
      break;
    default: {
      // Adding 2 steps back without going negative: from page 0 it gives 2, and from page 2 the
      // step forward gives 0.
      const int32_t sub = command == 3   ? 0
                          : command == 4 ? (m_subPage + 2) % 3
                                         : (m_subPage + 1) % 3;
      BuildSymbols(sub);
      m_fixed[kFixToggle]->SetCodes(kKeyLetters0, kKeyLetters0);
      m_fixed[kFixShift]->SetEnabled(0);
      break;
    }
  }
  // A wide key matches in several cells; its leftmost one is taken, unless the stored row is
  // already right, in which case the column stays.
  if (keepFixed) {
    // The key that changed the page keeps the highlight.
    for (int32_t r = 0; r < 6; ++r)
      for (int32_t c = 0; c < 7; ++c)
        if (m_grid[r][c] == highlighted && (m_row != r || m_column < 0)) m_row = r, m_column = c;
  }
  // Run after the page is complete, so that some key holds the highlight and m_row and m_column
  // point to it before the repaint.
  FindHighlight();
  RequestRedraw();
}

// The highlight is the state flag of a key; m_row and m_column merely remember its cell.
TransKeyButton* TransKeyBorad::Highlighted() const {
  for (const auto& k : m_pageKeys)
    if (k->State()) return k.get();
  for (const auto& k : m_fixed)
    if (k && k->State()) return k.get();
  return nullptr;
}

// Brings the stored cell and the highlighted key into agreement. It trusts the stored cell if its
// key is highlighted, then searches the grid, and last highlights a key itself.
void TransKeyBorad::FindHighlight() {
  if (m_row >= 0 && m_row < 6 && m_column >= 0 && m_column < 7 && m_grid[m_row][m_column] &&
      m_grid[m_row][m_column]->State())
    return;
  for (int32_t r = 0; r < 6; ++r)
    for (int32_t c = 0; c < 7; ++c)
      if (m_grid[r][c] && m_grid[r][c]->State()) {
        m_row = r, m_column = c;
        return;
      }
  // Nothing highlighted: the stored cell when it holds a key, else the first.
  if (m_row >= 0 && m_row < 6 && m_column >= 0 && m_column < 7 && m_grid[m_row][m_column]) {
    m_grid[m_row][m_column]->SetState(1);
    return;
  }
  // -1 remains if the grid holds no key at all; Move and FireHighlighted test for it.
  m_row = m_column = -1;
  for (int32_t r = 0; r < 6; ++r)
    for (int32_t c = 0; c < 7; ++c)
      if (m_grid[r][c]) {
        m_grid[r][c]->SetState(1);
        m_row = r, m_column = c;
        return;
      }
}

// Moves along one row or one column and wraps at the edge; it never changes to another line.
void TransKeyBorad::Move(int32_t dRow, int32_t dColumn) {
  if (m_row < 0 || m_row >= 6 || m_column < 0 || m_column >= 7) FindHighlight();
  if (m_row < 0) return;
  TransKeyButton* current = m_grid[m_row][m_column];
  const int32_t n = dColumn ? 7 : 6;
  const int32_t at = dColumn ? m_column : m_row;
  const int32_t d = dColumn ? dColumn : dRow;
  // From the neighbour to the edge, then from the other edge back.
  for (int32_t step = 1; step < n; ++step) {
    const int32_t i = ((at + d * step) % n + n) % n;
    TransKeyButton* k = dColumn ? m_grid[m_row][i] : m_grid[i][m_column];
    // Skips empty cells, disabled keys and further cells of the same wide key. Going right from
    // space at column 3, cell 4 is still space, and cell 5 is shift, or cell 6 enter when shift is
    // disabled.
    if (!k || k == current || !k->IsEnabled()) continue;
    if (current) current->SetState(0);
    k->SetState(1);
    if (dColumn)
      m_column = i;
    else
      m_row = i;
    RequestRedraw();
    return;
  }
}

// Does nothing for null or for the key already highlighted. The old highlight is removed before
// the new one is set, so Highlighted never finds two.
void TransKeyBorad::SetHighlightKey(TransKeyButton* key) {
  if (!key || key->State()) return;
  if (TransKeyButton* old = Highlighted()) old->SetState(0);
  key->SetState(1);
  for (int32_t r = 5; r >= 0; --r)
    for (int32_t c = 0; c < 7; ++c)
      if (m_grid[r][c] == key) {
        m_row = r, m_column = c;
        RequestRedraw();
        return;
      }
  RequestRedraw();
}

// Fire may rebuild the page, so it comes last.
void TransKeyBorad::FireHighlighted() {
  if (m_row < 0 || m_row >= 6 || m_column < 0 || m_column >= 7 || !m_grid[m_row][m_column])
    FindHighlight();
  if (m_row >= 0 && m_grid[m_row][m_column]) m_grid[m_row][m_column]->Fire();
}

// Takes virtual key codes: 13 is Enter, 37 to 40 are left, up, right and down. Others are ignored,
// yet the result is 1 for them as well.
int32_t TransKeyBorad::OnKeyCode(int32_t code) {
  switch (code) {
    case 13: FireHighlighted(); break;
    case 37: Move(0, -1); break;
    case 38: Move(-1, 0); break;
    case 39: Move(0, 1); break;
    case 40: Move(1, 0); break;
    default: break;
  }
  return 1;
}

int32_t TransKeyBorad::OnPenDownAt(int32_t x, int32_t y) {
  auto offer = [&](TransKeyButton* k) {
    // Disabled or hidden keys are not offered the pen. The key that accepts it gets the highlight
    // now but fires when the pen is lifted.
    if (!k || !k->IsEnabled() || !k->IsVisible() || !k->HandlePenDown(x, y)) return false;
    SetHighlightKey(k);
    return true;
  };
  for (auto& k : m_pageKeys)
    if (offer(k.get())) return 1;
  for (auto& k : m_fixed)
    if (offer(k.get())) return 1;
  return 0;
}

int32_t TransKeyBorad::OnPenUpAt(int32_t x, int32_t y) {
  // A key may rebuild the page when it fires: find it first, then let go.
  TransKeyButton* held = nullptr;
  for (auto& k : m_pageKeys)
    if (k->IsCaptured()) held = k.get();
  for (auto& k : m_fixed)
    if (k && k->IsCaptured()) held = k.get();
  if (!held) return 0;
  held->HandlePenUp(x, y);
  // The click is read before Fire, because held may no longer exist after it.
  if (held->TakeClick()) held->Fire();
  return 1;
}

int32_t TransKeyBorad::Paint() {
  TransKeyButton* top = nullptr;
  auto draw = [&](TransKeyButton* k) {
    if (!k) return;
    // The highlighted or held key is kept for last: its picture is shifted over its neighbours,
    // which would otherwise be painted on top of it.
    if (k->IsCaptured() || k->State())
      top = k;
    else
      k->Redraw();
  };
  for (auto& k : m_pageKeys) draw(k.get());
  for (auto& k : m_fixed) draw(k.get());
  if (top) top->Redraw();
  return 1;
}

// SendMessage paints before it returns, so grid and keys must be in a state fit to draw when this
// is called.
void TransKeyBorad::RequestRedraw() {
  if (m_owner) SendMessageW(m_owner, kPvMsgRedrawControls, 0, reinterpret_cast<LPARAM>(this));
}

void TransKeyBorad::Send(UINT message, WPARAM wParam) {
  // The target is a borrowed handle whose window may have been destroyed, so it is tested at each
  // send.
  if (m_target && IsWindow(m_target)) SendMessageW(m_target, message, wParam, 0);
}

// Command codes are matched first, and what is left is a character to type. The page codes return
// at once, because the key that called may be gone.
void TransKeyBorad::OnKey(int32_t code) {
  switch (code) {
    case kKeyLetters0: PageCommand(0); return;
    case kKeyDigits: PageCommand(1); return;
    case kKeyLetters2: PageCommand(2); return;
    case kKeySymbols: PageCommand(3); return;
    case kKeyPreviousSymbols: PageCommand(4); return;
    case kKeyNextSymbols: PageCommand(5); return;
    case kKeyShift:
      // Shift is kept in each page key and not in the board; the fixed keys are not touched.
      for (auto& k : m_pageKeys) k->ToggleShift();
      RequestRedraw();
      return;
    case kKeyBackspace: Send(WM_CHAR, 8); return;
    case kKeyEnter: Send(WM_CHAR, 13); return;
    case kKeyCursorLeft: Send(kEditMsgLeft, 37); return;
    case kKeyCursorRight: Send(kEditMsgRight, 39); return;
    case kKeyOk:
      // OK sends command 1 and Cancel command 2 to the owner, which is the keyboard window; both
      // are dropped when there is no live target.
      if (m_target && IsWindow(m_target) && m_owner) SendMessageW(m_owner, WM_COMMAND, 1, 0);
      return;
    case kKeyCancel:
      if (m_target && IsWindow(m_target) && m_owner) SendMessageW(m_owner, WM_COMMAND, 2, 0);
      return;
    default: break;
  }
  if (m_mode == 3 && m_subPage == 2) {
    if (code < 0 || code > 11) return;
    WCHAR phrase[30] = {};
    LoadStringW(m_resources, kPhrases[code], phrase, 30);
    // A phrase reaches the target as single characters, as if typed one by one.
    for (const WCHAR* c = phrase; *c; ++c) Send(WM_CHAR, *c);
    return;
  }
  Send(WM_CHAR, WPARAM(code));
}

// ---- the window -----------------------------------------------------------------------------

namespace {

LRESULT KeyboardRepaint(void* o, WPARAM, LPARAM) {
  auto* k = static_cast<SimpleKeyBoard*>(o);
  k->Redraw();
  return 1;
}
// wParam of WM_SETFOCUS is the window that lost the focus. Handing it back lets that window stay
// active while keys are tapped.
LRESULT KeyboardFocus(void*, WPARAM lost, LPARAM) {
  // The keyboard never keeps the focus.
  if (lost) ::SetFocus(reinterpret_cast<HWND>(lost));
  return 0;
}
LRESULT KeyboardCommand(void* o, WPARAM w, LPARAM) {
  auto* k = static_cast<SimpleKeyBoard*>(o);
  // Passes on just the OK and Cancel commands that the board sends.
  if (w == 1 || w == 2) SendMessageW(k->GetParent(), WM_COMMAND, w, 0);
  return 0;
}

const UiMessageMapRow kKeyboardRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(kPvMsgRedrawControls, KeyboardRepaint),
    UI_MAP_MESSAGE(WM_SETFOCUS, KeyboardFocus),
    UI_MAP_MESSAGE(WM_COMMAND, KeyboardCommand),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap SimpleKeyBoard::s_messageMap = {&SimpleControl::s_messageMap, kKeyboardRows};
const UiMessageMap* SimpleKeyBoard::GetMessageMap() const { return &s_messageMap; }

SimpleKeyBoard::SimpleKeyBoard(UiBitmap* ownerData) : SimpleControl(ownerData, 0) {}
SimpleKeyBoard::~SimpleKeyBoard() { m_board.reset(); }

void SimpleKeyBoard::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"SimpleKeyBoard"); }

int32_t SimpleKeyBoard::Create(HWND parent, HINSTANCE instance, int x, int y, int width,
                               int height) {
  // OnCreated sets the flag once the board is built, so the result is true only if both the window
  // and its keys were made.
  m_setUp = 0;
  return SimpleControl::Create(parent, instance, x, y, width, height) && m_setUp;
}

int32_t SimpleKeyBoard::OnCreated() {
  if (!SimpleControl::OnCreated() || !m_pixels) return 0;
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  // The board draws through the buffer and DC passed here, so they have to stay valid as long as
  // it does. It sits at 0, 0, which makes client coordinates and board coordinates the same.
  m_board =
      std::make_unique<TransKeyBorad>(m_window, m_instance, 0, 0, w, h, m_pixels, m_memDC, w, h);
  // Before Build, so the keys get these fonts as they are created.
  m_board->SetFonts(12, 14, 0, kUiFontFace, 1, 0);
  if (!m_board->Build()) {
    m_board.reset();
    return 0;
  }
  // The target may have been set before the window existed; SetTarget stored it until now.
  m_board->SetTarget(m_target);
  m_setUp = 1;
  Redraw();
  return 1;
}

void SimpleKeyBoard::Redraw() {
  if (!m_pixels) return;
  // The whole background is restored because a lifted key paints outside its own rectangle and
  // would leave traces.
  FillBackground(nullptr);
  if (m_board) m_board->Redraw();
  Invalidate(nullptr, FALSE);
}

void SimpleKeyBoard::SetTarget(HWND target) {
  m_target = target;
  if (m_board) m_board->SetTarget(target);
}

void SimpleKeyBoard::SetResourceModule(HINSTANCE module) {
  m_instance = module;
  if (m_board) m_board->SetResourceModule(module);
  Redraw();
}

// Expects a virtual key code such as 37 and not one of the kKey codes that OnKey handles.
void SimpleKeyBoard::Key(int32_t code) {
  if (m_board) m_board->OnKeyCode(code);
}

void SimpleKeyBoard::OnLButtonDown(int32_t x, int32_t y) {
  if (m_board) m_board->OnPenDownAt(x, y);
}

void SimpleKeyBoard::OnLButtonUp(int32_t x, int32_t y) {
  if (m_board) m_board->OnPenUpAt(x, y);
}
