// The graphics engine under the UI engine's object model: bitmap and font
// resources (shared, one object per resource data), the canvas the view tree
// draws into and the 8-bit buffer.
//
// Colours at this level are Color values, red in the low byte; the canvas
// turns them into the engine's 0xAARRGGBB words at its boundary and nowhere
// else. Canvas modes are view blend modes: 2 blends, any other value copies.
#pragma once

#include "camui/gengine.h"
#include "camui/uicore.h"

namespace camui {

struct Color {
  uint8_t red, green, blue, alpha;
};
inline Color MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color{r, g, b, a}; }
inline bool ColorsDiffer(Color a, Color b) {
  return a.red != b.red || a.green != b.green || a.blue != b.blue || a.alpha != b.alpha;
}
// The canvas boundary: red and blue change places.
inline uint32_t ToEngineColor(Color c) {
  return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}
inline Color FromEngineColor(uint32_t w) {
  return Color{uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(w >> 24)};
}

namespace Resources {

// Resource data: a GeResourceImage.
struct Bitmap : Core::Resource {
  int32_t width, height;
  GeBitmap* surface;
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Attach(const void* data) override;
  void Detach() override;
  virtual void SetSize(int32_t width, int32_t height);  // read only: panics
  virtual Point GetSize();
  static const XClass Class;
};

// Resource data: a GeFontResource.
struct Font : Core::Resource {
  int32_t ascent, descent;
  GeFont* font;
  int32_t extLeading;
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Attach(const void* data) override;
  void Detach() override;
  virtual void SetAscent(int32_t value);  // the three setters panic
  virtual void SetDescent(int32_t value);
  virtual Rect GetTextExtent(const char16_t* text);
  virtual Rect GetTextExtentRange(const char16_t* text, int32_t index, int32_t count);
  virtual XString WrapText(const char16_t* text, int32_t index, int32_t width, int32_t height);
  virtual void SetExtLeading(int32_t value);
  virtual int32_t TextWidth(const char16_t* text, int32_t index, int32_t count);
  virtual int32_t GetAscent();
  virtual int32_t GetDescent();
  virtual int32_t GetExtLeading();
  static const XClass Class;
};

}  // namespace Resources

namespace Graphics {

struct Buffer;

struct Canvas : Resources::Bitmap {
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void SetSize(int32_t width, int32_t height) override;
  virtual void DrawPixel(Rect clip, int32_t x, int32_t y, Color colour, int32_t mode);
  virtual void DrawLine(Rect clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Color colour,
                        int32_t mode);
  virtual void FillRectangle(Rect clip, Rect rect, Color colour, int32_t mode);
  virtual void DrawFrame(Rect clip, Rect rect, Color colour, int32_t thickness, int32_t mode);
  virtual void CopyBitmap(Rect clip, int32_t dx, int32_t dy, Resources::Bitmap* source,
                          int32_t mode, int32_t opacity);
  virtual void CopyBuffer(Rect clip, int32_t dx, int32_t dy, Buffer* source, int32_t mode,
                          int32_t opacity);
  virtual void CreateSurface(int32_t width, int32_t height);
  virtual void DrawString(Rect clip, int32_t x, int32_t y, int32_t justifyWidth, Color colour,
                          Resources::Font* font, const char16_t* text, int32_t index, int32_t count,
                          int32_t mode, int32_t system);
  virtual void DrawStringSimple(Rect clip, int32_t x, int32_t y, Color colour,
                                Resources::Font* font, const char16_t* text, int32_t mode,
                                int32_t system);
  // The text after its effect passes (0 none, 1 outline, 2 and 3 shadows)
  // in the effect colour.
  virtual void DrawText(Rect clip, int32_t x, int32_t y, int32_t justifyWidth, Color colour,
                        Color effectColour, int32_t effect, Resources::Font* font,
                        const char16_t* text, int32_t index, int32_t count, int32_t mode,
                        int32_t system);
  static const XClass Class;
};

struct Buffer : XObject {
  int32_t width, height;
  GeBitmap8* surface;
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  virtual void CreateSurface(int32_t width, int32_t height);
  virtual void FreeSurface();
  virtual void SetSize(int32_t width, int32_t height);
  virtual Point GetSize();
  static const XClass Class;
};

}  // namespace Graphics
}  // namespace camui
