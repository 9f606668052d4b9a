// A value between a minimum and a maximum shown as the filled part of the
// bar's rectangle (to the right, or upwards when vertical), as one solid
// fill or as a row of segments, optionally with the value or its
// percentage written over it in two colours, one over the filled part and
// one over the rest. Values outside the range draw clamped to it. UI
// thread only.
#pragma once

#include <string>

#include "peg/pegthing.h"

// Style bits of the bar (besides the kit's).
constexpr DWORD kBarShowValue = 0x100;
constexpr DWORD kBarSunkenFill = 0x200;  // the fill object is drawn pressed, unframed
constexpr DWORD kBarSegments = 0x400;
constexpr DWORD kBarVertical = 0x800;
constexpr DWORD kBarPercent = 0x1000;
constexpr DWORD kBarNoFrame = 0x40000000;

constexpr WORD kProgressBarType = 19;
constexpr WORD kProgressBarFont = 19;

class CProgressBar : public PegPrompt {
 public:
  CProgressBar(const PegRect& rect, DWORD style, LONG minimum, LONG maximum, LONG value);

  WORD Type() const override { return kProgressBarType; }
  void Draw() override;
  void Resize(const PegRect& rect) override;

  void SetValue(LONG value);
  void SetRange(DWORD style, LONG minimum, LONG maximum);
  // Colour slot 1 is the fill's colour too.
  void SetColor(BYTE slot, BYTE index);

  LONG Value() const { return m_value; }
  LONG Minimum() const { return m_min; }
  LONG Maximum() const { return m_max; }
  // The part of the client area the value fills (empty at the minimum).
  const PegRect& FillRect() const { return m_fillRect; }
  // The text written with kBarShowValue.
  std::u16string ValueText() const;

 protected:
  // Removes the fill object for good (the skinned bars draw their own).
  void DropFill();

 private:
  void Recompute();
  void MakeFill();
  void DrawSegments();
  void DrawValueText();

  LONG m_min, m_max, m_value;
  PegRect m_fillRect = kPegEmptyRect;
  PegThing* m_fill = nullptr;  // a child; none in segment style
  bool m_noFill = false;
};
