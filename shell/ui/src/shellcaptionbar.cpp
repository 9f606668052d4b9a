/*
 * Swaps the caption bar that the layout loader builds under tag 39 for the shell's own, which
 * draws a filled strip, an optional icon and the title. The installed builder runs the one it
 * displaced, then looks through the owner's children for the bar that builder made. Fonts, colours
 * and the icon are looked up at each draw, so a changed registration shows at the next one.
 */
#include "shell/shellcaptionbar.h"

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "shell/shellresources.h"
#include "ui/colorscheme.h"
#include "ui/labels.h"
#include "tagoverride.h"
#include "ui/layoutloader.h"

namespace {

LayoutTagOverride g_caption(39);

const PegFont* CaptionFont() {
  const PegFont* f = PegGetFont(kShellFontTitle);
  return f ? f : PegDefaultFont();
}

bool BuildCaption(LayoutLoader& loader, LayoutReader& reader) {
  const LayoutBuilder previous = g_caption.Previous();
  if (!previous || !previous(loader, reader)) return false;
  PegThing* owner = loader.Owner();
  if (!owner) return true;
  for (PegThing* c = owner->First(); c; c = c->Next()) {
    auto* ui = dynamic_cast<CCaptionBar*>(c);
    if (!ui) continue;
    // The new bar takes its rectangle and text while the old one still exists; the old one is then
    // detached before its delete, so the owner keeps no pointer to it.
    auto* shell = new CShellCaptionBar(ui->Rect(), ui->Text());
    owner->Remove(ui, false);
    delete ui;
    LayoutAddChild(owner, shell);
    // The loop has to end here: c is the deleted bar, and c->Next() would read freed memory.
    break;
  }
  return true;
}

}  // namespace

CShellCaptionBar::CShellCaptionBar(const PegRect& rect, std::u16string text)
    : PegThing(rect), text_(std::move(text)) {}

void CShellCaptionBar::SetIcon(WORD bitmapId) {
  icon_ = bitmapId;
  if (IsVisible()) Invalidate();
}

void CShellCaptionBar::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const PegRect& r = Rect();
  const int middle = r.top + kStripHeight / 2;
  s->BeginDraw(this);
  if (const UiBrush* band = CColorScheme::Instance()->GetEntry(15)) {
    PegBrush b;
    b.filled = true;
    b.width = 0;
    b.fill = band->fill;
    s->Rectangle({r.left, r.top, r.right, static_cast<SHORT>(r.top + kStripHeight - 1)}, b);
  }
  int x = r.left;
  if (const PegBitmap* icon = PegGetBitmap(icon_)) {
    s->Bitmap(
        {static_cast<SHORT>(r.left + kIconInset), static_cast<SHORT>(middle - icon->height / 2)},
        icon);
    x += icon->width;
  }
  const PegFont* f = CaptionFont();
  const UiBrush* ink = CColorScheme::Instance()->GetEntry(18);
  s->DrawText({static_cast<SHORT>(x), static_cast<SHORT>(middle - f->height / 2)},
              reinterpret_cast<const WCHAR*>(text_.c_str()), ink ? ink->line : 0xFFFF, f);
  s->EndDraw();
  ClearInvalid();
}

void InstallShellCaptionBuilder() { g_caption.Install(BuildCaption); }

void RestoreCaptionTag() { g_caption.Restore(); }
