/*
 * The shell's root screen: it brings the shell up and then turns posted messages into screens to
 * run and calls through its ports. Startup goes in steps: the constructor registers images and
 * fonts, Initialize checks the factory marker and starts a timer, and the first tick does the work
 * that may open a screen. Screens are run modally, so code after a runScreen call waits until that
 * screen has ended.
 */
#include "shell/mainscreen.h"

#include <ce/kernel.h>
#include <ce/time.h>

#include <iterator>

#include "peg/pegmessage.h"
#include "shell/shelldatafile.h"
#include "shell/messagebox.h"
#include "peg/pegresource.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shellpathsfile.h"
#include "shell/shellresources.h"
#include "shell/shellcombo.h"
#include "ui/skinbuttons.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"

namespace {

constexpr uint32_t kNavigationApplication = 133;
constexpr UINT kAppShellNotice = 0xFBB;
constexpr LPARAM kNoticeHeldKey = 13;
constexpr DWORD kPowerKeyQuietMs = 3001;
constexpr int16_t kScreenShutdown = 66;
constexpr uint32_t kProgressBitmaps = 44, kProgressImages = 100;  // "b_ProgBarBknd.bmp" ...
constexpr uint32_t kGreek = 11;
constexpr uint32_t kLanguageNoticeApp = 152;
constexpr UINT kLanguageNotice = 0x9E1;

// The options menu's buttons: fixed texts, not the locale's; a click runs
// the screen (the calibration has none).
struct OptionButton {
  uint16_t id;
  const char16_t* text;
  int16_t screen;  // -1: the touch calibration
};
// The order here is also the row order of the hidden menu.
constexpr OptionButton kOptionButtons[] = {
    {538, u"Memory", 35}, {539, u"Connectivity", 68}, {540, u"About", 36}, {542, u"Calibrate", -1}};
constexpr uint16_t kOptionsItem = 537;
constexpr int16_t kScreenOptions = 37;
// The hidden menu's list: rows of 45 pixels from the first option button's
// place, the menu item "Options" first.
constexpr int kMenuRow = 45;
constexpr SHORT kMenuTop = 67;

// The click code of a control: 538 gives 0x8000 + 0x21A0 + 4 = 0xA1A4. Ids must stay below 2048,
// or the code wraps in 16 bits.
constexpr uint16_t ClickOf(uint16_t id) { return static_cast<uint16_t>(0x8000 + 16 * id + 4); }

CShellMainScreen* g_current = nullptr;
// Kept outside the object, so a main screen built a second time does not repeat the first-tick
// work.
bool g_startupDone = false;

ShellMainScreenPorts& Ports() {
  static auto* ports = new ShellMainScreenPorts;
  return *ports;
}

template <class F, class... A>
void Call(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

CBaseControl* Make(const ShellControlArgs& a) {
  return new CShellMainScreen(a.id, a.rect, a.context, a.children);
}

}  // namespace

CShellMainScreen* CShellMainScreen::Current() { return g_current; }
bool CShellMainScreen::StartupDone() { return g_startupDone; }
void CShellMainScreen::ForgetStartupForTests() { g_startupDone = false; }
void CShellMainScreen::SetPorts(ShellMainScreenPorts ports) { Ports() = std::move(ports); }
void CShellMainScreen::Register() { ShellControlFactory::JoinClass(kShellMainScreenClass, Make); }

CShellMainScreen::CShellMainScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, context, node) {
  // Settings, images and fonts come before LoadChildren, so the child controls are built with them
  // in place. Without a store, or with no stored language, the non-Greek fonts are registered.
  Call(Ports().applyStartupSettings);
  // The progress bar's three images, then the font set of the language.
  for (uint32_t i = 0; i < 3; ++i) RegisterPackBitmap(kProgressBitmaps + i, kProgressImages + i);
  RegisterPackBitmapNamed(kShellControlBackgroundBitmap, kShellControlBackgroundImage);
  uint32_t language = 0;
  const bool greek =
      Ports().store && Ports().store->Get(kSetLanguage, language) != 0 && language == kGreek;
  RegisterShellFonts(greek);
  g_current = this;
  if (node) LoadChildren();
}

CShellMainScreen::~CShellMainScreen() {
  KillTimer(kStartTimer);
  // The applications do not outlive the shell's screens.
  Call(Ports().endApplications);
  if (g_current == this) g_current = nullptr;
}

bool CShellMainScreen::Initialize() {
  Call(Ports().checkFirmwareUpdate);
  ShellDataFile* store = Ports().store;
  uint32_t marker = 0;
  // What counts is whether Get finds the marker, not its value. It is written back below in either
  // case, after the defaults have been read, so the next start finds it.
  if (!store || store->Get(kSetFactoryMarker, marker) == 0) {
    marker = 0;
    Call(Ports().setFlags, kShellFlagFactoryStart, true);
    Call(Ports().readFactoryDefaults);
  }
  Call(Ports().hideMainWindow);
  if (store) {
    store->Set<uint32_t>(kSetFactoryMarker, marker);
    store->Save();
  }
  // Work that may open a screen waits for this tick, so Initialize can finish first.
  SetTimer(kStartTimer, 6, 6);
  Call(Ports().openPowerQueue);
  SetupOptionButtons();
  return true;
}

void CShellMainScreen::SetupOptionButtons() {
  for (const OptionButton& o : kOptionButtons) {
    auto* b = dynamic_cast<CMultiLineText*>(Find(o.id, true));
    if (!b) continue;
    b->LoadSkin(nullptr, "b_Button5.bmp", nullptr, nullptr, "b_Button1_h.bmp", nullptr, nullptr);
    b->SetFont(kShellFontButton);
    b->SetText(reinterpret_cast<const WCHAR*>(o.text));
  }
}

// Builds the list once; menuPending_ turns later requests into no-ops. With one "Options" row and
// four buttons it spans 67 to 67 + 5 x 45 - 1 = 291, and "Memory", row 1, starts at 112.
void CShellMainScreen::BuildOptionsMenu() {
  if (!menuPending_) return;
  menuPending_ = false;
  const PegRect r = Rect();
  const int count = 1 + static_cast<int>(std::size(kOptionButtons));
  auto* list = new CShellListPanel(
      PegRect{r.left, kMenuTop, r.right, static_cast<SHORT>(kMenuTop + count * kMenuRow - 1)},
      kMenuRow);
  // Each row carries the id of its option button, so OptionClick serves the menu and the buttons
  // alike.
  auto add = [&](uint16_t id, const char16_t* text, int k) {
    const SHORT top = static_cast<SHORT>(kMenuTop + k * kMenuRow);
    list->AddToEnd(
        new CShellComboRow(PegRect{r.left, top, r.right, static_cast<SHORT>(top + kMenuRow - 1)},
                           id, text, id),
        false);
  };
  add(kOptionsItem, u"Options", 0);
  int k = 1;
  for (const OptionButton& o : kOptionButtons) add(o.id, o.text, k++);
  menu_ = list;
  Add(list);
}

// Message offers every message here first; false means the type is no option click and normal
// handling goes on.
bool CShellMainScreen::OptionClick(uint16_t type) {
  if (type == ClickOf(kOptionsItem)) {
    Call(Ports().runScreen, kScreenOptions);
    return true;
  }
  for (const OptionButton& o : kOptionButtons) {
    if (type != ClickOf(o.id)) continue;
    if (o.screen >= 0) {
      Call(Ports().runScreen, o.screen);
    } else {
      // The text is not kept on this path.
      CTouchCalibrationGuard marker;
      // The guard lives to the end of this branch and so covers the whole calibration.
      Call(Ports().calibrate);
    }
    return true;
  }
  return false;
}

void CShellMainScreen::FirstTick() {
  // Set before any screen is run, because messages are still handled while that screen is open.
  g_startupDone = true;
  ShellDataFile* store = Ports().store;
  uint32_t pending = 0;
  if (store && store->Get(kSetPendingAction, pending) != 0 && pending != 0) {
    // Written back first: a reset that restarts the device is not repeated.
    store->Set<uint32_t>(kSetPendingAction, 0);
    // Other non-zero values are cleared above without any action.
    if (pending == 1 || pending == 2) Call(Ports().pendingReset, pending);
  }
  if (Ports().onExternalPower && Ports().onExternalPower())
    Call(Ports().runScreen, static_cast<int16_t>(kScreenConnectionDetected));
  Call(Ports().hideMainWindow);
  // Comes last: if the connection screen was run, the thread starts only after it has ended.
  Call(Ports().startStartupThread);
}

// With screens 39 and 68 open, the first call closes 39, the second 68, and the third finds none
// and runs the PC connection screen. A held key takes the place of that last step: it is sent to
// the navigation application and its flag cleared.
void CShellMainScreen::CloseScreens() {
  // The first open screen of the closing order (the message box first)
  // closes and posts this again: the screens close one at a time.
  static constexpr int16_t kClosingOrder[] = {65, 39, 44, 67, 35, 68, 71, 73,
                                              38, 72, 36, 58, 60, 70, 54};
  for (int16_t id : kClosingOrder) {
    PegThing* open = Ports().openScreen ? Ports().openScreen(id) : nullptr;
    // The message box may be missing from the open-screen lookup, so its own current instance is
    // asked as well.
    if (id == kScreenMessageBox && !open) open = CMessageScreen::Current();
    if (!open) continue;
    PegMessage close(SHUI_CLOSE, open);
    if (PegMessageQueue* q = MessageQueue()) q->Post(close);
    return;
  }
  const uint32_t flags = Ports().flags ? Ports().flags() : 0;
  if (flags & kShellFlagHeldKey) {
    const uint32_t key = Ports().heldKey ? Ports().heldKey() : 0;
    Call(Ports().postToApplication, kNavigationApplication, kAppShellNotice,
         static_cast<WPARAM>(key), kNoticeHeldKey);
    Call(Ports().setFlags, kShellFlagHeldKey, false);
    return;
  }
  Call(Ports().runScreen, static_cast<int16_t>(kScreenPcConnect));
}

void CShellMainScreen::PowerKey() {
  // A power key just after a suspend or resume is the same press.
  const DWORD since = GetTickCount() - (Ports().transitionTime ? Ports().transitionTime() : 0);
  // The unsigned difference stays right when the tick count wraps: a transition at 0xFFFFFF00 and
  // a press at 500 are 756 ms apart, and the press is ignored.
  if (since < kPowerKeyQuietMs) return;
  // A second press while the countdown shows is the countdown's.
  if (PegThing* countdown = Ports().openScreen ? Ports().openScreen(kScreenShutdown) : nullptr) {
    PegMessage again(SHUI_POWER_KEY_AGAIN, countdown);
    if (PegMessageQueue* q = MessageQueue()) q->Post(again);
    return;
  }
  // Read before the shell comes to the front, since that may change the answer; it decides at the
  // end whether the foreground is given back.
  const bool visible = Ports().mainWindowVisible && Ports().mainWindowVisible();
  Call(Ports().bringShellToFront);
  uint32_t keyLock = 0, powerOff = 0;
  ShellDataFile* store = Ports().store;
  if (store) {
    store->Get(kSetKeyLockTimer, keyLock);
    store->Get(kSetPowerOffTimer, powerOff);
  }
  // Both timers are off while the shutdown screen runs, so neither fires during its countdown.
  // Their stored values, or 0 without a store, are set again afterwards.
  Call(Ports().setKeyLockTimer, 0u);
  Call(Ports().setPowerOffTimer, 0u);
  Call(Ports().runScreen, static_cast<int16_t>(kScreenShutdown));
  Call(Ports().setKeyLockTimer, keyLock);
  Call(Ports().setPowerOffTimer, powerOff);
  if (!visible) Call(Ports().giveForegroundBack);
}

// A non-zero flag only passes the reboot mode on and switches the toolbar's link mode off. Zero
// also offers the connection screen, unless it is already open.
void CShellMainScreen::UsbCable(int32_t flag) {
  Call(Ports().rebootInPcMode, flag);
  if (flag) {
    Call(Ports().toolbarLinkModeOff);
    return;
  }
  if (Ports().connectionDetectedOpen && Ports().connectionDetectedOpen()) return;
  // A function rather than a saved value: the flag can change while the screen is open, so it is
  // read again before the foreground is given back.
  auto forApp = [] { return Ports().flags && (Ports().flags() & kShellFlagScreenForApp); };
  if (!forApp()) Call(Ports().postShellFront);
  Call(Ports().runScreen, static_cast<int16_t>(kScreenConnectionDetected));
  if (!forApp()) Call(Ports().giveForegroundBack);
}

int CShellMainScreen::Message(const PegMessage& m) {
  // Comes before the switch because the click codes are computed from the table's ids.
  if (OptionClick(m.type)) return 0;
  switch (m.type) {
    case kKitTimer:
      // Only the first start tick runs the startup work; the base class still gets the tick
      // afterwards, as it does other timers.
      if (!g_startupDone && static_cast<uint16_t>(m.param) == kStartTimer) {
        KillTimer(kStartTimer);
        FirstTick();
      }
      return CBaseControl::Message(m);
    case 26:
    case 27: {
      const int r = CBaseControl::Message(m);
      Invalidate();
      return r;
    }
    case SHUI_NOP:
    case SHUI_CARD_INSERTED:
    case SHUI_CARD_REMOVED: return 0;
    case SHUI_CLOSE_SCREENS: CloseScreens(); return 0;
    case SHUI_POWER_KEY: PowerKey(); return 0;
    case SHUI_USB_CABLE: UsbCable(m.words[1]); return 0;
    case SHUI_HIDDEN_MENU: BuildOptionsMenu(); return 0;
    case SHUI_LANGUAGE_CHANGED:
      Call(Ports().postToApplication, kLanguageNoticeApp, kLanguageNotice, 0, 0);
      SetupOptionButtons();
      return 0;
    case SHUI_SHOW_PC_CONNECT:
      Call(Ports().runScreen, static_cast<int16_t>(kScreenPcConnect));
      return 0;
    default:
      // Shell messages in this range without a case above go to the uiMessage port and not to the
      // base class. A new code placed in the range ends up there unless it gets its own case.
      if (m.type >= SHUI_NOP && m.type <= SHUI_RESTORE_FACTORY) {
        Call(Ports().uiMessage, m);
        return 0;
      }
      return CBaseControl::Message(m);
  }
}
