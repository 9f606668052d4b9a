// The shell's caption bar (its layout tag 39 while the shell's GUI engine
// runs): a strip 30 pixels high from the bar's top on the colour scheme's
// entry 15, the caption from the bar's left edge (right of the icon when
// there is one) centred on the strip's middle line, the icon 3 pixels
// from the left edge on the same line. The record and its close key are
// the UI layer's. UI thread only.
#pragma once

#include <string>

#include "peg/pegthing.h"

class CShellCaptionBar : public PegThing {
 public:
  static constexpr int kStripHeight = 30;
  static constexpr int kIconInset = 3;

  CShellCaptionBar(const PegRect& rect, std::u16string text);
  void Draw() override;
  void SetIcon(WORD bitmapId);
  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
  WORD icon_ = 0;
};

// Tag 39 builds the UI layer's caption and close key, then the caption
// is drawn in the shell's form; Restore gives the tag its earlier builder.
void InstallShellCaptionBuilder();
void RestoreCaptionTag();
