// The drawable views of the UI engine: a filled rectangle, an aligned
// bitmap and a one-line text (aligned, shortened with an ellipsis, outlined
// or shadowed). Each setter does nothing for an unchanged value; a change of
// look invalidates the view.
#pragma once

#include "camui/uigraphics.h"

namespace camui::Views {

// Alignments: 1 left/top, 2 centre, 3 right/bottom, 4 justified (text only).
enum : int32_t { kAlignStart = 1, kAlignCentre = 2, kAlignEnd = 3, kAlignJustify = 4 };

struct Rectangle : Core::View {
  Rect bounds;
  Color colour;
  void Init(XObject* owner, const void* argument) override;
  void Draw(Graphics::Canvas* canvas, Rect clip, Point offset) override;
  void MoveBy(int32_t dx, int32_t dy) override;
  Rect GetBounds() override;
  virtual void SetBounds(Rect rect);
  virtual void SetColor(Color colour);
  virtual Color GetColor();
  static const XClass Class;
};

struct Image : Core::View {
  int32_t opacity;
  Resources::Bitmap* bitmap;
  int32_t horzAlign, vertAlign;
  Rect bounds;
  int32_t autoSize;
  Resources::Bitmap* mode3Bitmap;
  Resources::Bitmap* mode2Bitmap;
  int32_t mode;
  void Init(XObject* owner, const void* argument) override;
  void Mark() override;
  void Draw(Graphics::Canvas* canvas, Rect clip, Point offset) override;
  void MoveBy(int32_t dx, int32_t dy) override;
  Rect GetBounds() override;
  virtual void SetAutoSize(int32_t flag);
  virtual void SetOpacity(int32_t value);
  virtual void SetBitmap(Resources::Bitmap* bitmap);
  virtual void SetHorzAlign(int32_t value);
  virtual void SetVertAlign(int32_t value);
  virtual void SetBounds(Rect rect);
  virtual void FitToBitmap();
  virtual void SetMode(int32_t value);
  virtual void SetMode3Bitmap(Resources::Bitmap* bitmap);
  virtual void SetMode2Bitmap(Resources::Bitmap* bitmap);
  virtual int32_t GetMode() { return mode; }
  virtual int32_t GetOpacity() { return opacity; }
  virtual Resources::Bitmap* GetBitmap() { return bitmap; }
  virtual int32_t GetHorzAlign() { return horzAlign; }
  virtual int32_t GetVertAlign() { return vertAlign; }
  virtual int32_t GetAutoSize() { return autoSize; }
  virtual Resources::Bitmap* GetMode3Bitmap() { return mode3Bitmap; }
  virtual Resources::Bitmap* GetMode2Bitmap() { return mode2Bitmap; }
  static const XClass Class;
};

struct Text : Core::View {
  XString shownText;
  Rect bounds;
  Resources::Font* font;
  XString text;
  int32_t horzAlign;
  int32_t autoSize;
  Color colour, effectColour;
  int32_t effect;
  int32_t vertAlign;
  int32_t ellipsis;
  int32_t systemText;
  int32_t values[5];
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  void Draw(Graphics::Canvas* canvas, Rect clip, Point offset) override;
  void MoveBy(int32_t dx, int32_t dy) override;
  Rect GetBounds() override;
  virtual void FitToText();
  virtual void UpdateShownText();
  virtual void SetBounds(Rect rect);
  virtual void SetFont(Resources::Font* font);
  virtual void SetString(XString string);
  virtual void SetHorzAlign(int32_t value);
  virtual void SetAutoSize(int32_t flag);
  virtual void SetColor(Color colour);
  virtual void SetEffectColor(Color colour);
  virtual void SetEffect(int32_t value);
  virtual void SetVertAlign(int32_t value);
  virtual void SetEllipsis(int32_t flag);
  // Five values the class keeps for its owner; only stored.
  virtual void SetValue0(int32_t v) { values[0] = v; }
  virtual void SetValue1(int32_t v) { values[1] = v; }
  virtual void SetValue2(int32_t v) { values[2] = v; }
  virtual void SetValue3(int32_t v) { values[3] = v; }
  virtual void SetValue4(int32_t v) { values[4] = v; }
  virtual void SetSystemText(int32_t flag) { systemText = flag; }
  virtual int32_t GetSystemText() { return systemText; }
  virtual Resources::Font* GetFont() { return font; }
  virtual XString GetString() { return text; }
  virtual int32_t GetHorzAlign() { return horzAlign; }
  virtual int32_t GetAutoSize() { return autoSize; }
  virtual Color GetColor() { return colour; }
  virtual Color GetEffectColor() { return effectColour; }
  virtual int32_t GetEffect() { return effect; }
  virtual int32_t GetVertAlign() { return vertAlign; }
  virtual int32_t GetEllipsis() { return ellipsis; }
  virtual int32_t GetValue0() { return values[0]; }
  virtual int32_t GetValue1() { return values[1]; }
  virtual int32_t GetValue2() { return values[2]; }
  virtual int32_t GetValue3() { return values[3]; }
  virtual int32_t GetValue4() { return values[4]; }
  static const XClass Class;

 private:
  bool CanFit() const;  // auto size with a font and a text
};

}  // namespace camui::Views
