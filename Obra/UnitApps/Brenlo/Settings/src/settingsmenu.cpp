#include "settings/settingsmenu.h"

#include "appcontrols/controlfactory.h"
#include "ce/process.h"
#include "deckapp/deckapp.h"
#include "navscreens/navmenus.h"
#include "peg/pegkit.h"
#include "peg/pegstring.h"
#include "settings/versioninfo.h"

namespace {

// The shell's screen codes of the menu's items.
// Watches which screen is on top: the kit tells a screen's control
// nothing when another screen covers it.
constexpr WORD kCoverTimer = 3162;
constexpr WORD kTitleText = 884;
constexpr int32_t kShellMemory = 4, kShellConnectivity = 1, kShellAbout = 2, kShellDiagnostics = 6;

MadeControl MakeMenu(const ControlArgs& a) {
  return {new CSettingsMenu(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

CSettingsMenu::CSettingsMenu(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                             const LayoutNode* node)
    : CTitledScreen(id, rect, map, node), m_processId(GetCurrentProcessId()) {}

bool CSettingsMenu::CreateChildren() {
  if (!LoadChildren()) return false;
  // UI string 884 in the current language; the English text before the
  // program's table is there.
  const WCHAR* title = PegLookupString(kTitleText);
  SetTitle(title != nullptr && *title != 0 ? title : u"Settings");
  // The rows are the kit's moves between the linked ends.
  for (WORD item : {kNavigation, kVolumeBrightness, kMemory, kConnectivity, kAbout, kDiagnostics})
    if (PegThing* row = Find(item, false)) row->AddStatus(kPegStatFocusBits);
  m_focusLinks.Set(kNavigation, 606, kDiagnostics);
  m_focusLinks.Set(kDiagnostics, 607, kNavigation);
  SetTimer(kCoverTimer, 1, 1);
  return true;
}

bool CSettingsMenu::Initialize() {
  if (!CreateChildren()) return false;
  // Opened with the screen itself current, the arrows would move nothing.
  PostTakeFocus(this, kNavigation);
  return true;
}

void CSettingsMenu::DimAllButCurrent() {
  PegKit* kit = PegKit::Current();
  const PegThing* current = kit != nullptr ? kit->Presentation().CurrentThing() : nullptr;
  for (uint16_t item = kNavigation; item <= kDiagnostics; ++item)
    if (PegThing* row = Find(item, true);
        row != nullptr && row != current && (row->Style() & kPegStyleHighlight)) {
      row->SetStyle(row->Style() & ~static_cast<DWORD>(kPegStyleHighlight));
      row->Invalidate();
    }
}

int CSettingsMenu::Message(const PegMessage& m) {
  PegKit* kit = PegKit::Current();
  switch (m.type) {
    case kMsgTakeFocus: TakeFocus(this, m); return 0;
    case kPegMsgCurrent:
      m_openedShellScreen = false;
      DimAllButCurrent();
      break;
    case kPegMsgTimer:
      if (m.param == kCoverTimer && kit != nullptr && Parent() != nullptr) {
        if (kit->Presentation().First() == Parent()) {
          m_openedShellScreen = false;  // on top again
        } else if (!m_openedShellScreen) {
          KillTimer(kCoverTimer);
          if (PegMessageQueue* q = MessageQueue())
            q->Post(PegMessage(kPegMsgKeyDown, this, kPegKeyCancel));
        }
        return 0;
      }
      break;
    case kPegMsgNotCurrent:
      // Covered by a screen it did not open: the menu goes.
      if (!m_openedShellScreen)
        if (PegMessageQueue* q = MessageQueue())
          q->Post(PegMessage(kPegMsgKeyDown, this, kPegKeyCancel));
      break;
    case kPegMsgKeyDown:
      if (kit != nullptr && (m.param == 606 || m.param == 607)) {
        PegThing* focused = kit->Presentation().CurrentThing();
        if (const uint16_t to = focused ? m_focusLinks.Target(focused->Id(), m.param) : 0)
          if (PegThing* target = Find(to, true)) {
            kit->Presentation().SetCurrentThing(target);
            return 0;
          }
      }
      break;
    default: break;
  }
  if (m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kPegSigClicked) {
    const uint16_t item = static_cast<uint16_t>((m.type - kPegMsgFirstSignal) / 16);
    // A tapped item lights itself without taking the focus: it takes it
    // here, so the one lit before goes dark and only one item is lit.
    if (kit != nullptr && item >= kNavigation && item <= kDiagnostics)
      if (PegThing* row = Find(item, true);
          row != nullptr && row->Parent() != nullptr && kit->Presentation().CurrentThing() != row)
        kit->Presentation().SetCurrentThing(row);
    DWORD level = 0;
    switch (item) {
      case kNavigation:
        m_openedShellScreen = true;
        // The screen's links open the navigation options.
        if (Parent() != nullptr) Parent()->Message(m);
        return 0;
      case kVolumeBrightness:
        m_openedShellScreen = true;
        BrenloShell::ovnSHBrightness(m_processId, 1, &level);
        return 0;
      case kMemory:
        m_openedShellScreen = true;
        BrenloShell::ovnSHShowScreen(m_processId, kShellMemory);
        return 0;
      case kConnectivity:
        m_openedShellScreen = true;
        BrenloShell::ovnSHShowScreen(m_processId, kShellConnectivity);
        return 0;
      case kAbout:
        m_openedShellScreen = true;
        // The shell's About screen shows what it was handed before.
        SendVersionToShell(m_processId);
        BrenloShell::ovnSHShowScreen(m_processId, kShellAbout);
        return 0;
      case kDiagnostics:
        m_openedShellScreen = true;
        BrenloShell::ovnSHShowScreen(m_processId, kShellDiagnostics);
        return 0;
      default: break;
    }
  }
  return CTitledScreen::Message(m);
}

void JoinSettingsMenu() { ControlFactory::JoinClass(CSettingsMenu::kClassId, &MakeMenu); }
