/*
 * Shows a value as a row of equal segment bitmaps, lets a tap set it, and builds such a bar from a
 * binary layout record. SetValue() keeps the value within its range; a tap goes through it, draws
 * at once and then signals the parent. The builder serves its layout tag from
 * InstallShellLevelBarBuilder() until RestoreLevelBarTag().
 */
#include "shell/shelllevelbar.h"

#include <algorithm>

#include "ce/bytes.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "tagoverride.h"
#include "ui/layoutloader.h"
#include "ui/layoutreader.h"

CShellLevelBar::CShellLevelBar(const PegRect& rect, WORD id, DWORD style, int32_t minimum,
                               int32_t maximum)
    : PegThing(rect, id, style), min_(minimum), max_(std::max(minimum, maximum)), value_(min_) {
  AddStatus(kPegStatFocus);
}

void CShellLevelBar::SetImages(WORD background, WORD segment, WORD highlight) {
  images_[0] = background;
  images_[1] = segment;
  images_[2] = highlight;
  if (IsVisible()) Invalidate();
}

void CShellLevelBar::SetRange(int32_t minimum, int32_t maximum) {
  min_ = minimum;
  max_ = std::max(minimum, maximum);
  // The value goes through the clamp again: 8 in a range of 0 to 10 becomes 5 when the maximum
  // drops to 5.
  SetValue(value_);
}

void CShellLevelBar::SetValue(int32_t value) {
  value_ = std::clamp(value, min_, max_);
  if (IsVisible()) Invalidate();
}

int CShellLevelBar::SegmentWidth() const {
  const PegBitmap* b = PegGetBitmap(images_[1]);
  return b ? b->width : 0;
}

void CShellLevelBar::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const PegRect& r = Rect();
  s->BeginDraw(this);
  if (const PegBitmap* bg = PegGetBitmap(images_[0])) s->Bitmap(PegPoint{r.left, r.top}, bg);
  const bool focused = (Status() & kPegStatCurrent) != 0;
  // The highlight image is optional: with id 0 the focused bar keeps the plain segment.
  const PegBitmap* seg = PegGetBitmap(images_[focused && images_[2] ? 2 : 1]);
  if (seg) {
    const int top = r.top + (r.bottom - r.top + 1 - seg->height) / 2;
    // The count is the value itself, not its distance from min_, so zero or less draws no segment.
    for (int32_t i = 0; i < value_; ++i)
      s->Bitmap(
          PegPoint{static_cast<SHORT>(r.left + i * (seg->width + kGap)), static_cast<SHORT>(top)},
          seg);
  }
  s->EndDraw();
  ClearInvalid();
}

int CShellLevelBar::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgPointerDown: {
      const int w = SegmentWidth();
      // A segment's gap counts as part of it: with a pitch of 12, offsets 0 to 11 give 1 and 12 to
      // 23 give 2. SetValue() then limits taps beyond the last segment.
      const int32_t value = (m.point.x - Rect().left) / (w + kGap) + 1;
      SetValue(value);
      Draw();
      if (PegThing* parent = Parent()) {
        PegMessage changed;
        // The id is packed above the signal number, as in other control signals. The message
        // carries no value, so the parent has to ask the bar for it.
        changed.type = static_cast<WORD>(Id() * 16 + kChangeSignal);
        parent->Message(changed);
      }
      return 0;
    }
    case kPegMsgKeyDown:
    case kPegMsgKeyUp: Invalidate(); return PegThing::Message(m);
    default: return PegThing::Message(m);
  }
}

namespace {

constexpr size_t kBody = 32;
LayoutTagOverride g_levelBar(kShellLevelBarTag);

bool BuildLevelBar(LayoutLoader& loader, LayoutReader& reader) {
  uint8_t record[4 + kBody] = {};
  ce::put_le32(record, kShellLevelBarTag);
  if (!reader.ReadBody(record, sizeof record)) return false;
  const uint8_t* b = record + 4;
  auto s16 = [&](size_t at) { return static_cast<SHORT>(ce::get_le16(b + at)); };
  const PegRect rect{s16(0), s16(2), s16(4), s16(6)};
  auto* bar = new CShellLevelBar(rect, static_cast<WORD>(ce::get_le16(b + 8)), ce::get_le32(b + 12),
                                 static_cast<int32_t>(ce::get_le32(b + 16)),
                                 static_cast<int32_t>(ce::get_le32(b + 20)));
  bar->SetStep(static_cast<int32_t>(ce::get_le32(b + 24)));
  PegThing* owner = loader.Owner();
  // With no owner to take the bar it is deleted here. The body has been read by then.
  if (!owner) {
    delete bar;
    return false;
  }
  LayoutAddChild(owner, bar);
  return true;
}

}  // namespace

void InstallShellLevelBarBuilder() { g_levelBar.Install(BuildLevelBar); }

void RestoreLevelBarTag() { g_levelBar.Restore(); }
