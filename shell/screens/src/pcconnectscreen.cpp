#include "shell/pcconnectscreen.h"

#include <ce/kernel.h>
#include <ce/time.h>

#include "peg/pegmessage.h"
#include "screenports.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shelldatafile.h"
#include "shell/shellguiengine.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/skinbuttons.h"

namespace {

constexpr uint16_t kClass = 35;
constexpr uint16_t kFrame = 377, kPicture = 736, kState = 794, kHint = 796;
constexpr uint32_t kTextConnected = 1009, kTextWaiting = 1093;
constexpr uint32_t kTextTransfer = 1024, kTextEscape = 1005;
constexpr uint32_t kFlagScreen = 1, kFlagLinked = 8, kFlagTransfer = 16;
constexpr uint32_t kPcLinkMode = 3, kPowerOnly = 3;
constexpr DWORD kStatusCleared = 1024, kWaitStepMs = 100;
constexpr uint16_t kCloseResult = 1003;
constexpr DWORD kEventAllAccess = 0x001F0003;

CPcConnectScreen* g_current = nullptr;

PcConnectScreenPorts& Ports() {
  static auto* p = new PcConnectScreenPorts;
  return *p;
}

using screenports::Call;

const char16_t* Text(uint32_t id) { return screenports::TextOf(Ports().text, id); }

uint32_t Flags() { return Ports().flags ? Ports().flags() : 0; }

CBaseControl* Make(const ShellControlArgs& a) {
  return new CPcConnectScreen(a.id, a.rect, a.context, a.children);
}

void SetButtonText(PegThing* screen, uint16_t id, const char16_t* text) {
  if (auto* b = dynamic_cast<CMultiLineText*>(screen->Find(id, true))) {
    b->SetFont(kShellFontButton);
    b->SetText(reinterpret_cast<const WCHAR*>(text));
  }
}

}  // namespace

CPcConnectScreen* CPcConnectScreen::Current() { return g_current; }
void CPcConnectScreen::SetPorts(PcConnectScreenPorts ports) { Ports() = std::move(ports); }
void CPcConnectScreen::Register() { ShellControlFactory::JoinClass(kClass, Make); }

CPcConnectScreen::CPcConnectScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, context, node) {
  g_current = this;
  if (node) LoadChildren();
  Call(Ports().setFlags, kFlagScreen, true);
}

CPcConnectScreen::~CPcConnectScreen() {
  if (g_current == this) g_current = nullptr;
}

void CPcConnectScreen::UpdateTexts() {
  const uint32_t flags = Flags();
  SetButtonText(this, kState, Text(flags & kFlagLinked ? kTextConnected : kTextWaiting));
  const char16_t* hint = flags & kFlagTransfer ? Text(kTextTransfer)
                         : flags & kFlagLinked ? u""
                                               : Text(kTextEscape);
  SetButtonText(this, kHint, hint);
  Invalidate();
}

bool CPcConnectScreen::Initialize() {
  if (auto* b = dynamic_cast<CMultiLineText*>(Find(kFrame, true))) {
    b->LoadSkin(nullptr, "b_PopUp2.bmp", nullptr, nullptr, "b_PopUp2.bmp", nullptr, nullptr);
    b->RemoveStatus(kStatusCleared);
  }
  if (auto* b = dynamic_cast<CMultiLineText*>(Find(kPicture, true)))
    b->LoadSkin(nullptr, "b_PopUpConnect.bmp", nullptr, nullptr, "b_PopUpConnect.bmp", nullptr,
                nullptr);
  if (PegThing* hint = Find(kHint, true)) hint->RemoveStatus(kStatusCleared);
  UpdateTexts();
  Call(Ports().closeApplications);
  uint32_t timeout = 0;
  if (Ports().store) Ports().store->Get(kSetAppUnloadTimeOut, timeout);
  if (timeout != 0) {
    auto running = [] { return Ports().runningApplications ? Ports().runningApplications() : 0; };
    const DWORD start = GetTickCount();
    while (running() != 0 && GetTickCount() - start < timeout) Sleep(kWaitStepMs);
    if (running() != 0) Call(Ports().reboot);
  }
  Call(Ports().setLinkMode, kPcLinkMode);
  Call(Ports().showShellWindow);
  return true;
}

int CPcConnectScreen::Message(const PegMessage& m) {
  switch (m.type) {
    case SHUI_PC_CABLE_ATTACHED:
    case SHUI_PC_CABLE_DETACHED:
    case SHUI_PC_LINK_OPENED:
    case SHUI_PC_LINK_CLOSED: UpdateTexts(); return 0;
    case kShellCloseSignal:
      g_current = nullptr;
      ShellScreenNavigator::EndScreen(this, 0);
      return kCloseResult;
    case kKitKey: {
      if (m.param != kPegKeyCancel || (Flags() & kFlagLinked)) return 0;
      Call(Ports().setFlags, kFlagScreen, false);
      Call(Ports().setUsbMode, kPowerOnly);
      if (HANDLE restart = OpenEventW(kEventAllAccess, FALSE, u"SHRestartApp")) {
        EventModify(restart, EVENT_SET);
        CloseHandle(restart);
      }
      Call(Ports().hideShellWindow);
      PegMessage close(kShellCloseSignal, this);
      return Message(close);
    }
    case kKitHide: return 0;
    case 26:
    case 27: {
      CBaseControl::Message(m);
      Invalidate();
      return 0;
    }
    default:
      if (m.type == ShellClickSignal(kFrame)) {
        Invalidate();
        return 0;
      }
      return CBaseControl::Message(m);
  }
}
