// Bitmap and font resources, the canvas and the 8-bit buffer over the
// graphics engine. Colours cross into the engine through ToEngineColor here
// and only here.
#include "camui/uigraphics.h"

#include "consttexts.h"

namespace camui {

CAMUI_DEFINE_CLASS(Resources::Bitmap, "Resources::Bitmap", Core::Resource);
CAMUI_DEFINE_CLASS(Resources::Font, "Resources::Font", Core::Resource);
CAMUI_DEFINE_CLASS(Graphics::Canvas, "Graphics::Canvas", Resources::Bitmap);
CAMUI_DEFINE_CLASS(Graphics::Buffer, "Graphics::Buffer", XObject);

namespace {
int32_t engine_mode(int32_t mode) { return mode == Core::kBlendMode ? kGeBlend : kGeCopy; }
}  // namespace

namespace Resources {

void Bitmap::Init(XObject* o, const void* arg) {
  Core::Resource::Init(o, arg);
  cls = &Class;
  width = height = 0;
  surface = nullptr;
  Bitmap::Attach(arg);
}

void Bitmap::Done() {
  if (!cls) return;
  Bitmap::Detach();
  cls = &Core::Resource::Class;
  Core::Resource::Done();
}

void Bitmap::Attach(const void* d) {
  if (!d) return;
  if (surface) GenBitmapDestroy(surface);
  surface = GenBitmapCreateFromResource(static_cast<const GeResourceImage*>(d));
  width = surface ? surface->width : 0;
  height = surface ? surface->height : 0;
}

void Bitmap::Detach() {
  if (surface) GenBitmapDestroy(surface);
  surface = nullptr;
  width = height = 0;
}

void Bitmap::SetSize(int32_t, int32_t) { Panic(TextBitmapSizeReadOnly()); }
Point Bitmap::GetSize() { return Point{width, height}; }

void Font::Init(XObject* o, const void* arg) {
  Core::Resource::Init(o, arg);
  cls = &Class;
  font = nullptr;
  ascent = descent = extLeading = 0;
  Font::Attach(arg);
}

void Font::Done() {
  if (!cls) return;
  Font::Detach();
  cls = &Core::Resource::Class;
  Core::Resource::Done();
}

void Font::Attach(const void* d) {
  if (!d) return;
  if (font) GenFontDestroy(font);
  font = GenFontCreate(static_cast<const GeFontResource*>(d));
  ascent = font ? font->ascent : 0;
  descent = font ? font->descent : 0;
  extLeading = font ? font->extLeading : 0;
}

void Font::Detach() {
  if (font) GenFontDestroy(font);
  font = nullptr;
  ascent = descent = extLeading = 0;
}

void Font::SetAscent(int32_t) { Panic(TextFontAscentReadOnly()); }
void Font::SetDescent(int32_t) { Panic(TextFontDescentReadOnly()); }
void Font::SetExtLeading(int32_t) { Panic(TextFontExtLeadingReadOnly()); }

Rect Font::GetTextExtent(const char16_t* text) { return GetTextExtentRange(text, 0, 0); }

Rect Font::GetTextExtentRange(const char16_t* text, int32_t index, int32_t count) {
  Rect r{0, 0, 0, 0};
  if (font && text) GeGetTextExtent(font, text, index, count, &r);
  return r;
}

XString Font::WrapText(const char16_t* text, int32_t index, int32_t width, int32_t height) {
  if (!font || !text) return nullptr;
  uint16_t* lines = GeWrapText(font, text, index, width, height);
  if (!lines) return nullptr;
  XString s = StringFromWide(reinterpret_cast<const char16_t*>(lines));
  GeFreeWrappedText(lines);
  return s;
}

int32_t Font::TextWidth(const char16_t* text, int32_t index, int32_t count) {
  return font && text ? GeGetTextWidth(font, text, index, count) : 0;
}

int32_t Font::GetAscent() { return ascent; }
int32_t Font::GetDescent() { return descent; }
int32_t Font::GetExtLeading() { return extLeading; }

}  // namespace Resources

namespace Graphics {

void Canvas::Init(XObject* o, const void* arg) {
  Resources::Bitmap::Init(o, nullptr);
  (void)arg;
  cls = &Class;
}

void Canvas::Done() {
  if (!cls) return;
  cls = &Resources::Bitmap::Class;
  Resources::Bitmap::Done();
}

void Canvas::SetSize(int32_t w, int32_t h) {
  if (w == width && h == height && surface) return;
  width = w;
  height = h;
  CreateSurface(w, h);
}

void Canvas::CreateSurface(int32_t w, int32_t h) {
  if (surface) GenBitmapDestroy(surface);
  surface = GenBitmapCreate(w, h, 0);
}

void Canvas::DrawPixel(Rect clip, int32_t x, int32_t y, Color c, int32_t mode) {
  GeSetPixel(surface, &clip, ToEngineColor(c), x, y, engine_mode(mode));
}

void Canvas::DrawLine(Rect clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Color c,
                      int32_t mode) {
  GeDrawLine(surface, &clip, ToEngineColor(c), x1, y1, x2, y2, engine_mode(mode));
}

void Canvas::FillRectangle(Rect clip, Rect r, Color c, int32_t mode) {
  GeFillRect(surface, &clip, ToEngineColor(c), r.x1, r.y1, r.x2, r.y2, engine_mode(mode));
}

void Canvas::DrawFrame(Rect clip, Rect r, Color c, int32_t thickness, int32_t mode) {
  const int32_t t = thickness < 0 ? 0 : thickness;
  const int32_t side = t < RectWidth(r) ? t : RectWidth(r);
  const int32_t band = t < RectHeight(r) ? t : RectHeight(r);
  FillRectangle(clip, Rect{r.x1, r.y1, r.x1 + side, r.y2}, c, mode);
  FillRectangle(clip, Rect{r.x2 - side, r.y1, r.x2, r.y2}, c, mode);
  FillRectangle(clip, Rect{r.x1 + side, r.y1, r.x2 - side, r.y1 + band}, c, mode);
  FillRectangle(clip, Rect{r.x1 + side, r.y2 - band, r.x2 - side, r.y2}, c, mode);
}

void Canvas::CopyBitmap(Rect clip, int32_t dx, int32_t dy, Resources::Bitmap* source, int32_t mode,
                        int32_t opacity) {
  if (!source || !source->surface) return;
  GeBlitBitmap(surface, &clip, source->surface, dx, dy, 0, 0, source->surface->width,
               source->surface->height, engine_mode(mode), opacity & 255);
}

void Canvas::CopyBuffer(Rect clip, int32_t dx, int32_t dy, Buffer* source, int32_t mode,
                        int32_t opacity) {
  if (!source || !source->surface) return;
  GeBlitBitmap8(surface, &clip, source->surface, dx, dy, 0, 0, source->surface->width,
                source->surface->height, engine_mode(mode), opacity & 255);
}

void Canvas::DrawString(Rect clip, int32_t x, int32_t y, int32_t justifyWidth, Color c,
                        Resources::Font* font, const char16_t* text, int32_t index, int32_t count,
                        int32_t mode, int32_t system) {
  GeFont* f = font ? font->font : nullptr;
  if (justifyWidth != 0)
    GeDrawJustifiedText(surface, &clip, x, y, justifyWidth, f, text, index, count, ToEngineColor(c),
                        engine_mode(mode));
  else
    GeDrawText(surface, &clip, x, y, f, text, index, count, ToEngineColor(c), engine_mode(mode),
               system);
}

void Canvas::DrawStringSimple(Rect clip, int32_t x, int32_t y, Color c, Resources::Font* font,
                              const char16_t* text, int32_t mode, int32_t system) {
  DrawString(clip, x, y, 0, c, font, text, 0, 0, mode, system);
}

void Canvas::DrawText(Rect clip, int32_t x, int32_t y, int32_t justifyWidth, Color c,
                      Color effectColour, int32_t effect, Resources::Font* font,
                      const char16_t* text, int32_t index, int32_t count, int32_t mode,
                      int32_t system) {
  static const Point kOutline[] = {{1, 1},   {1, 0},  {1, -1}, {0, -1},
                                   {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
  static const Point kShadow2[] = {{2, 0}, {0, 2}, {2, 2}};
  static const Point kShadow3[] = {{3, 0}, {0, 3}, {2, 1}, {1, 2}, {3, 3}};
  const Point* passes = nullptr;
  int32_t n = 0;
  switch (effect) {
    case 1: passes = kOutline, n = 8; break;
    case 2: passes = kShadow2, n = 3; break;
    case 3: passes = kShadow3, n = 5; break;
    default: break;
  }
  for (int32_t i = 0; i < n; ++i)
    DrawString(clip, x + passes[i].x, y + passes[i].y, justifyWidth, effectColour, font, text,
               index, count, mode, system);
  DrawString(clip, x, y, justifyWidth, c, font, text, index, count, mode, system);
}

void Buffer::Init(XObject* o, const void* arg) {
  XObject::Init(o, arg);
  cls = &Class;
  width = height = 0;
  surface = nullptr;
}

void Buffer::Done() {
  if (!cls) return;
  FreeSurface();
  cls = &XObject::Class;
  XObject::Done();
}

void Buffer::CreateSurface(int32_t w, int32_t h) {
  if (surface) GenBitmap8Destroy(surface);
  surface = GenBitmap8Create(w, h);
}

void Buffer::FreeSurface() {
  if (surface) GenBitmap8Destroy(surface);
  surface = nullptr;
  width = height = 0;
}

void Buffer::SetSize(int32_t w, int32_t h) {
  if (w == width && h == height && surface) return;
  width = w;
  height = h;
  CreateSurface(w, h);
}

Point Buffer::GetSize() { return Point{width, height}; }

}  // namespace Graphics
}  // namespace camui
