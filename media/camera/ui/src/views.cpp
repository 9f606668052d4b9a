// The drawable views: rectangle, image and text.
#include "camui/uiviews.h"

#include "consttexts.h"

namespace camui::Views {

CAMUI_DEFINE_CLASS(Rectangle, "Views::Rectangle", Core::View);
CAMUI_DEFINE_CLASS(Image, "Views::Image", Core::View);
CAMUI_DEFINE_CLASS(Text, "Views::Text", Core::View);

namespace {

constexpr Color kWhite{255, 255, 255, 255};

// Where a box of size w within [a, b) starts for an alignment.
int32_t aligned(int32_t align, int32_t a, int32_t b, int32_t w) {
  if (align == kAlignCentre) return (a - w + b) / 2;
  if (align == kAlignEnd) return b - w;
  return a;
}

// The offset that keeps a box anchored at its alignment point as its size
// goes from have to want.
int32_t anchor_shift(int32_t align, int32_t have, int32_t want) {
  if (align == kAlignCentre) return (have - want) / 2;
  if (align == kAlignEnd) return have - want;
  return 0;
}

// Stores a rectangle and invalidates the union of the old and new one.
bool move_bounds(Core::View* v, Rect* bounds, Rect rect) {
  if (!RectNotEqual(*bounds, rect)) return false;
  Rect old = *bounds;
  *bounds = rect;
  v->InvalidateArea(RectUnion(old, rect), 1);
  return true;
}

}  // namespace

// ---- Rectangle ------------------------------------------------------------------

void Rectangle::Init(XObject* o, const void* arg) {
  Core::View::Init(o, arg);
  cls = &Class;
  flags = 7;
  bounds = Rect{0, 0, 0, 0};
  colour = kWhite;
}

void Rectangle::Draw(Graphics::Canvas* canvas, Rect clip, Point offset) {
  canvas->FillRectangle(clip, RectMove(bounds, offset), colour, blendMode);
}

void Rectangle::MoveBy(int32_t dx, int32_t dy) { SetBounds(RectMove(bounds, Point{dx, dy})); }
Rect Rectangle::GetBounds() { return bounds; }
void Rectangle::SetBounds(Rect rect) { move_bounds(this, &bounds, rect); }

void Rectangle::SetColor(Color c) {
  if (!ColorsDiffer(c, colour)) return;
  colour = c;
  Invalidate();
}

Color Rectangle::GetColor() { return colour; }

// ---- Image ----------------------------------------------------------------------

void Image::Init(XObject* o, const void* arg) {
  Core::View::Init(o, arg);
  cls = &Class;
  flags = 7;
  opacity = 255;
  bitmap = mode2Bitmap = mode3Bitmap = nullptr;
  horzAlign = vertAlign = kAlignStart;
  bounds = Rect{0, 0, 0, 0};
  autoSize = 0;
  mode = 1;
}

void Image::Mark() {
  MarkObject(bitmap);
  MarkObject(mode2Bitmap);
  MarkObject(mode3Bitmap);
  Core::View::Mark();
}

void Image::Draw(Graphics::Canvas* canvas, Rect clip, Point offset) {
  if (!bitmap) return;
  const Point size = bitmap->GetSize();
  const Rect r = RectMove(bounds, offset);
  const int32_t x = aligned(horzAlign, r.x1, r.x2, size.x);
  const int32_t y = aligned(vertAlign, r.y1, r.y2, size.y);
  Resources::Bitmap* source = mode == 2 ? mode2Bitmap : mode == 3 ? mode3Bitmap : bitmap;
  // A mode bitmap that was never set shows the main one.
  if (!source) source = bitmap;
  canvas->CopyBitmap(RectIntersect(r, clip), x, y, source, blendMode, opacity);
}

void Image::MoveBy(int32_t dx, int32_t dy) { SetBounds(RectMove(bounds, Point{dx, dy})); }
Rect Image::GetBounds() { return bounds; }
void Image::SetBounds(Rect rect) { move_bounds(this, &bounds, rect); }

void Image::SetAutoSize(int32_t flag) {
  if (flag == autoSize) return;
  autoSize = flag;
  if (flag && bitmap) FitToBitmap();
  Invalidate();
}

void Image::SetOpacity(int32_t value) {
  value = value < 0 ? 0 : value > 255 ? 255 : value;
  if (value == opacity) return;
  opacity = value;
  Invalidate();
}

void Image::SetBitmap(Resources::Bitmap* b) {
  if (b == bitmap) return;
  bitmap = b;
  if (b && autoSize) FitToBitmap();
  Invalidate();
}

void Image::SetHorzAlign(int32_t value) {
  if (value == horzAlign) return;
  horzAlign = value;
  Invalidate();
}

void Image::SetVertAlign(int32_t value) {
  if (value == vertAlign) return;
  vertAlign = value;
  Invalidate();
}

void Image::FitToBitmap() {
  if (!bitmap) return;
  const Point size = bitmap->GetSize();
  const int32_t x = bounds.x1 + anchor_shift(horzAlign, RectWidth(bounds), size.x);
  const int32_t y = bounds.y1 + anchor_shift(vertAlign, RectHeight(bounds), size.y);
  SetBounds(Rect{x, y, x + size.x, y + size.y});
}

void Image::SetMode(int32_t value) { mode = value; }
void Image::SetMode3Bitmap(Resources::Bitmap* b) { mode3Bitmap = b; }
void Image::SetMode2Bitmap(Resources::Bitmap* b) { mode2Bitmap = b; }

// ---- Text -----------------------------------------------------------------------

void Text::Init(XObject* o, const void* arg) {
  Core::View::Init(o, arg);
  cls = &Class;
  flags = 7;
  shownText = text = nullptr;
  bounds = Rect{0, 0, 0, 0};
  font = nullptr;
  horzAlign = vertAlign = kAlignStart;
  autoSize = 0;
  colour = kWhite;
  effectColour = Color{0, 0, 0, 64};
  effect = 0;
  ellipsis = 0;
  systemText = 0;
  values[0] = 1;
  values[1] = values[2] = values[3] = values[4] = 0;
}

void Text::Done() {
  if (!cls) return;
  StringRelease(&shownText);
  StringRelease(&text);
  cls = &Core::View::Class;
  Core::View::Done();
}

void Text::Mark() {
  MarkObject(font);
  Core::View::Mark();
}

bool Text::CanFit() const { return autoSize && font && StringLength(text) > 0; }

void Text::UpdateShownText() {
  StringAssign(&shownText, text);
  if (!StringLength(text) || !font || !ellipsis || autoSize) return;
  const int32_t n = StringLength(text);
  const int32_t room = RectWidth(bounds);
  XString dots = ConstString(TextEllipsis());
  const int32_t e = font->TextWidth(dots, 0, 0);
  int32_t first = 0, last = n, ellipses = 0;
  while (first < last &&
         font->TextWidth(text, first, last - first) + effect + ellipses * e > room) {
    if (horzAlign == kAlignCentre) {
      ++first;
      --last;
      ellipses = 2;
    } else if (horzAlign == kAlignEnd) {
      ++first;
      ellipses = 1;
    } else {
      --last;
      ellipses = 1;
    }
  }
  XString shown = StringMid(text, first, last - first);
  if (first > 0) shown = StringConcat(dots, shown);
  if (last < n) shown = StringConcat(shown, dots);
  StringAssign(&shownText, shown);
}

void Text::FitToText() {
  if (!font || !StringLength(text)) return;
  const int32_t h = font->GetAscent() + font->GetDescent() + effect;
  const int32_t w =
      horzAlign == kAlignJustify ? RectWidth(bounds) : font->TextWidth(shownText, 0, 0) + effect;
  const int32_t x = bounds.x1 + anchor_shift(horzAlign, RectWidth(bounds), w);
  const int32_t y = bounds.y1 + anchor_shift(vertAlign, RectHeight(bounds), h);
  SetBounds(Rect{x, y, x + w, y + h});
}

void Text::Draw(Graphics::Canvas* canvas, Rect clip, Point offset) {
  if (!font || !StringLength(shownText)) return;
  const Rect r = RectMove(bounds, offset);
  int32_t x = r.x1, y = r.y1 + font->GetAscent();
  const int32_t line = font->GetAscent() + font->GetDescent() + effect;
  const Rect area = RectIntersect(r, clip);
  if (vertAlign == kAlignCentre)
    y += (r.y2 - r.y1 - line) / 2;
  else if (vertAlign == kAlignEnd)
    y += r.y2 - r.y1 - line;
  int32_t justify = 0;
  if (horzAlign == kAlignJustify) {
    justify = RectWidth(r) - effect;
  } else if (horzAlign != kAlignStart) {
    const int32_t w = font->TextWidth(shownText, 0, 0) + effect;
    if (horzAlign == kAlignCentre) x += (r.x2 - r.x1 - w) / 2;
    if (horzAlign == kAlignEnd) x += r.x2 - r.x1 - w;
  }
  canvas->DrawText(area, x, y, justify, colour, effectColour, effect, font, shownText, 0, 0,
                   blendMode, systemText);
}

void Text::MoveBy(int32_t dx, int32_t dy) { SetBounds(RectMove(bounds, Point{dx, dy})); }
Rect Text::GetBounds() { return bounds; }

void Text::SetBounds(Rect rect) {
  const Rect old = bounds;
  if (!move_bounds(this, &bounds, rect)) return;
  if (RectWidth(old) != RectWidth(rect) || RectHeight(old) != RectHeight(rect)) UpdateShownText();
}

void Text::SetFont(Resources::Font* f) {
  if (f == font) return;
  font = f;
  UpdateShownText();
  if (CanFit()) FitToText();
  Invalidate();
}

void Text::SetString(XString s) {
  if (StringCompare(s, text) == 0) return;
  StringAssign(&text, s);
  UpdateShownText();
  if (CanFit()) FitToText();
  Invalidate();
}

void Text::SetHorzAlign(int32_t value) {
  if (value == horzAlign) return;
  horzAlign = value;
  if (ellipsis && !autoSize) UpdateShownText();
  Invalidate();
}

void Text::SetVertAlign(int32_t value) {
  if (value == vertAlign) return;
  vertAlign = value;
  if (ellipsis && !autoSize) UpdateShownText();
  Invalidate();
}

void Text::SetAutoSize(int32_t flag) {
  if (flag == autoSize) return;
  autoSize = flag;
  UpdateShownText();
  if (CanFit()) FitToText();
  Invalidate();
}

void Text::SetColor(Color c) {
  if (!ColorsDiffer(c, colour)) return;
  colour = c;
  Invalidate();
}

void Text::SetEffectColor(Color c) {
  if (!ColorsDiffer(c, effectColour)) return;
  effectColour = c;
  if (effect > 0) Invalidate();
}

void Text::SetEffect(int32_t value) {
  value = value < 0 ? 0 : value > 3 ? 3 : value;
  if (value == effect) return;
  effect = value;
  UpdateShownText();
  if (CanFit()) FitToText();
  Invalidate();
}

void Text::SetEllipsis(int32_t flag) {
  if (flag == ellipsis) return;
  ellipsis = flag;
  UpdateShownText();
  Invalidate();
}

}  // namespace camui::Views
