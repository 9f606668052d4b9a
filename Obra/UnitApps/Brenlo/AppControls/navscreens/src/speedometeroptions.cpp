// Speedometer options pop-up.
#include "navscreens/speedometeroptions.h"

#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegrecords.h"
#include "peg/pegstring.h"
#include "ui/buttonlabels.h"
#include "ui/icontext.h"

namespace {

enum : WORD {
  kTextTitle = 896,
  kTextResetOdometer = 830,
  kTextResetSpeed = 831,
  kTextResetTrip = 832,
};
constexpr WORD kTitleBitmap = 326, kFooterBitmap = 325, kButtonBitmap = 113, kButtonPressed = 114;
constexpr WORD kFont = 33;

int16_t Height(WORD bitmap) {
  const PegBitmap* b = PegGetBitmap(bitmap);
  return b ? static_cast<int16_t>(b->height) : 0;
}
int16_t Width(WORD bitmap) {
  const PegBitmap* b = PegGetBitmap(bitmap);
  return b ? static_cast<int16_t>(b->width) : 0;
}

}  // namespace

void RegisterSpeedometerOptionsTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextTitle, u"Speedometer Options"},
      {kTextResetOdometer, u"Reset Odometer"},
      {kTextResetSpeed, u"Reset Speed"},
      {kTextResetTrip, u"Reset Trip Odometer"},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

CSpeedometerOptionsMenu::CSpeedometerOptionsMenu(WORD id)
    : PegWindow({0, 0, static_cast<int16_t>(Width(kTitleBitmap) - 1),
                 static_cast<int16_t>(Height(kTitleBitmap) + 3 * Height(kButtonBitmap) +
                                      Height(kFooterBitmap) - 1)},
                kPegFrameNone) {
  RegisterSpeedometerOptionsTexts();
  SetId(id);
  SetStyle(Style() | kPegStyleProgram);
  RemoveStatus(0x8000);
  const int16_t right = Rect().right;
  int16_t top = 0;
  auto row = [&](WORD bitmap, WORD pressed, WORD buttonId, DWORD style, WORD textId) {
    const PegRect r{0, top, right, static_cast<int16_t>(top + Height(bitmap) - 1)};
    top = static_cast<int16_t>(top + Height(bitmap));
    auto* button = new CIconButton(r, bitmap, pressed, pressed, buttonId, style);
    if (buttonId == 0) button->RemoveStatus(kPegStatFocusBits);
    if (textId != 0) {
      auto* text = new PegPrompt(r, textId, 0, kPegFrameNone | kPegTextLeft, kFont);
      text->RemoveStatus(kPegStatFocusBits);
      button->Add(text, false);
      LetLabelsPassTaps(button);
    }
    Add(button, false);
  };
  row(kTitleBitmap, kTitleBitmap, 0, 0x40000001, kTextTitle);
  row(kButtonBitmap, kButtonPressed, kResetOdometer, 0xC0000001, kTextResetOdometer);
  row(kButtonBitmap, kButtonPressed, kResetTrip, 0xC0000001, kTextResetTrip);
  row(kButtonBitmap, kButtonPressed, kResetSpeed, 0xC0000001, kTextResetSpeed);
  row(kFooterBitmap, kFooterBitmap, 0, 0x40000001, 0);
  m_links[kResetOdometer] = {0, 0, kResetSpeed, 0};
  m_links[kResetSpeed] = {0, 0, 0, kResetOdometer};
}

void CSpeedometerOptionsMenu::Close() {
  // Removed now, deleted by the kit once its queue reaches the request.
  if (Parent()) Parent()->Destroy(this);
}

int CSpeedometerOptionsMenu::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgKeyDown:
      if (m.param == kPegKeyCancel) {
        Close();
      } else if (m.param >= kPegKeyUp && m.param <= kPegKeyRight) {
        MoveFocusByLinks(m_links, this, m.param);
      }
      return 0;
    case PegSignalType(kResetOdometer, kPegSigClicked):
    case PegSignalType(kResetTrip, kPegSigClicked):
    case PegSignalType(kResetSpeed, kPegSigClicked): {
      PegThing* parent = Parent();
      if (parent) {
        parent->Invalidate();
        PegMessage onward = m;
        onward.target = parent;
        onward.source = this;
        if (PegMessageQueue* q = MessageQueue()) q->Post(onward);
      }
      Close();
      return 0;
    }
    case kPegMsgNotCurrent: Close(); return 0;
    default: return PegWindow::Message(m);
  }
}
