#include "shell/volumescreen.h"

#include <ce/mmsystem.h>
#include <ce/winuser.h>

#include "peg/pegmessage.h"
#include "screenports.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shelldatafile.h"
#include "shell/shellguiengine.h"
#include "shell/shelllevelbar.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/skinbuttons.h"

namespace {

constexpr uint16_t kClass = 30;
constexpr uint16_t kTitle = 798, kBrightnessLabel = 357, kBrightness = 358;
constexpr uint16_t kVolumeLabel = 359, kVolume = 360, kOk = 362;
constexpr uint32_t kTextTitle = 1092, kTextBrightness = 1062, kTextVolume = 1079;
constexpr SHORT kKeyRight = 609, kKeyLeft = 608;
constexpr WORD kBarBackground = 44, kBarSegment = 45, kBarHighlight = 46;
constexpr DWORD kBarStatus = 1024, kLabelStyleOn = 128, kLabelStyleOff = 64;
constexpr int32_t kBarTop = 10;

CVolumeBrightnessScreen* g_current = nullptr;

VolumeScreenPorts& Ports() {
  static auto* p = new VolumeScreenPorts;
  return *p;
}

using screenports::Call;

const char16_t* Text(uint32_t id) { return screenports::TextOf(Ports().text, id); }

CBaseControl* Make(const ShellControlArgs& a) {
  return new CVolumeBrightnessScreen(a.id, a.rect, a.context, a.children);
}

void SetLabel(PegThing* screen, uint16_t id, uint32_t text, WORD font, bool label) {
  auto* p = dynamic_cast<PegPrompt*>(screen->Find(id, true));
  if (!p) return;
  p->DataSet(reinterpret_cast<const WCHAR*>(Text(text)));
  p->SetFont(font);
  if (label) p->SetStyle((p->Style() | kLabelStyleOn) & ~kLabelStyleOff);
  p->SetColour(kPegColourText, 15);  // white
}

}  // namespace

int32_t BrightnessLevelToBar(int32_t level) {
  switch (level) {
    case 1: return 3;
    case 2: return 6;
    case 3: return 10;
    default: return 0;
  }
}

int32_t BrightnessBarToLevel(int32_t bar) {
  if (bar >= 3 && bar <= 5) return 1;
  if (bar >= 6 && bar <= 9) return 2;
  return bar == 10 ? 3 : 0;
}

CVolumeBrightnessScreen* CVolumeBrightnessScreen::Current() { return g_current; }
void CVolumeBrightnessScreen::SetPorts(VolumeScreenPorts ports) { Ports() = std::move(ports); }
void CVolumeBrightnessScreen::Register() { ShellControlFactory::JoinClass(kClass, Make); }

CVolumeBrightnessScreen::CVolumeBrightnessScreen(uint16_t id, const PegRect& rect,
                                                 ovnCNamedObjectMap* context,
                                                 const LayoutNode* node)
    : CBaseControl(id, rect, 0, context, node) {
  g_current = this;
  if (node) LoadChildren();
}

CVolumeBrightnessScreen::~CVolumeBrightnessScreen() {
  // The frame of a modal run is hidden, not its screen: the screen's end is
  // its hiding.
  if (!reloaded_) Reload();
  if (g_current == this) g_current = nullptr;
}

CShellLevelBar* CVolumeBrightnessScreen::BrightnessBar() const {
  return dynamic_cast<CShellLevelBar*>(
      const_cast<CVolumeBrightnessScreen*>(this)->Find(kBrightness, true));
}
CShellLevelBar* CVolumeBrightnessScreen::VolumeBar() const {
  return dynamic_cast<CShellLevelBar*>(
      const_cast<CVolumeBrightnessScreen*>(this)->Find(kVolume, true));
}

bool CVolumeBrightnessScreen::Initialize() {
  SetLabel(this, kTitle, kTextTitle, kShellFontTitle, false);
  SetLabel(this, kBrightnessLabel, kTextBrightness, kShellFontLabel, true);
  SetLabel(this, kVolumeLabel, kTextVolume, kShellFontLabel, true);
  if (auto* ok = dynamic_cast<CMultiLineText*>(Find(kOk, true))) {
    ok->LoadSkin(nullptr, "b_Ok2.bmp", "b_Ok2_h.bmp", nullptr, "b_Ok2_h.bmp", nullptr, nullptr);
    ok->SetFont(kShellFontButton);
  }
  for (CShellLevelBar* bar : {BrightnessBar(), VolumeBar()}) {
    if (!bar) continue;
    bar->SetImages(kBarBackground, kBarSegment, kBarHighlight);
    bar->SetRange(0, kBarTop);
    bar->SetValue(0);
    bar->AddStatus(kBarStatus);
  }
  if (CShellLevelBar* b = BrightnessBar()) {
    Call(Ports().applyStoredBrightness);
    const uint32_t level = Ports().backlightLevel ? Ports().backlightLevel() : 0;
    b->SetValue(BrightnessLevelToBar(static_cast<int32_t>(level)));
  }
  if (CShellLevelBar* v = VolumeBar()) {
    uint32_t volume = 0;
    if (Ports().store) Ports().store->Get(kSetVolume, volume);
    v->SetValue(static_cast<int32_t>(volume / 10));
  }
  return true;
}

void CVolumeBrightnessScreen::ApplyBrightness() {
  if (CShellLevelBar* b = BrightnessBar())
    Call(Ports().setBacklightLevel, static_cast<uint32_t>(BrightnessBarToLevel(b->Value())));
}

void CVolumeBrightnessScreen::ApplyVolume() {
  CShellLevelBar* v = VolumeBar();
  if (!v) return;
  // Percent, as the stored setting holds it.
  Call(Ports().setVolumePercent, static_cast<uint32_t>(v->Value() * 10));
  MessageBeep(MB_OK);
}

void CVolumeBrightnessScreen::Save() {
  ShellDataFile* store = Ports().store;
  if (!store) return;
  if (CShellLevelBar* b = BrightnessBar())
    store->Set<uint32_t>(kSetBrightness,
                         static_cast<uint32_t>(BrightnessBarToLevel(b->Value()) * 33));
  if (CShellLevelBar* v = VolumeBar())
    store->Set<uint32_t>(kSetVolume, static_cast<uint32_t>(v->Value() * 10));
  store->Save();
}

void CVolumeBrightnessScreen::StepBrightness() {
  CShellLevelBar* b = BrightnessBar();
  if (!b) return;
  const int32_t level = BrightnessBarToLevel(b->Value());
  b->SetValue(level > 2 ? 0 : BrightnessLevelToBar(level + 1));
  b->Invalidate();
  ApplyBrightness();
}

void CVolumeBrightnessScreen::Reload() {
  reloaded_ = true;
  Call(Ports().applyStoredBrightness);
  Call(Ports().applyStoredVolume);
}

int CVolumeBrightnessScreen::Close() {
  g_current = nullptr;
  PegMessage close(kShellCloseSignal, this);
  return Message(close);
}

int CVolumeBrightnessScreen::Message(const PegMessage& m) {
  auto focus = [](PegThing* t) {
    if (PegPresentationManager* p = Presentation()) p->SetCurrentThing(t);
  };
  CShellLevelBar* brightness = BrightnessBar();
  CShellLevelBar* volume = VolumeBar();
  if (brightness && m.type == CShellLevelBar::kChangeSignal + 16 * kBrightness) {
    Invalidate();
    focus(brightness);
    ApplyBrightness();
    return 0;
  }
  if (volume && m.type == CShellLevelBar::kChangeSignal + 16 * kVolume) {
    Invalidate();
    focus(volume);
    ApplyVolume();
    return 0;
  }
  if (m.type == ShellClickSignal(kOk)) {
    Invalidate();
    focus(Find(kOk, true));
    Save();
    return Close();
  }
  switch (m.type) {
    case kShellCloseSignal: ShellScreenNavigator::EndScreen(this, 0); return 0;
    case kKitKey: {
      if (m.param == kPegKeyCancel) return Close();
      PegPresentationManager* p = Presentation();
      PegThing* current = p ? p->CurrentThing() : nullptr;
      if (m.param == kKeyRight || m.param == kKeyLeft) {
        const int32_t step = m.param == kKeyRight ? 1 : -1;
        if (volume && current == volume) {
          const int32_t next = volume->Value() + step;
          if (next >= 0 && next <= kBarTop) {
            volume->SetValue(next);
            volume->Invalidate();
            ApplyVolume();
          }
        } else if (brightness && current == brightness) {
          const int32_t level = BrightnessBarToLevel(brightness->Value());
          if ((step > 0 && level < 3) || (step < 0 && brightness->Value() > 0)) {
            brightness->SetValue(BrightnessLevelToBar(level + step));
            brightness->Invalidate();
            ApplyBrightness();
          }
        }
      }
      return CBaseControl::Message(m);
    }
    case SHUI_BRIGHTNESS_KEY: StepBrightness(); return 0;
    case SHUI_CLOSE: {
      // The main screen closes the next open screen after this one.
      const int r = Close();
      Call(Ports().postToMainScreen, SHUI_CLOSE_SCREENS);
      return r;
    }
    case kKitHide: Reload(); return CBaseControl::Message(m);
    case 26:
    case 27: {
      CBaseControl::Message(m);
      Invalidate();
      return 0;
    }
    default: return CBaseControl::Message(m);
  }
}
