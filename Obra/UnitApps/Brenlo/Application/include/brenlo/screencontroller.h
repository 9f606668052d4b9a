// The screen controller: opens the application's screens by id with the
// rectangle and flags of their layout records, loads each screen's
// controls from its layout, moves between screens through the flow map
// when a screen reports an event, and shows dialogs modally. The
// application's root window (CAppRootWindow) takes the keys that reach the
// presentation and the deferred open requests; the kit hands a key to the
// focused control, not to the presentation first, so a screen also hands
// the keys it does not use to HandleKey. Without that root (a controller
// attached to a plain one) open requests go to the controller's own kit
// port. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ui/layoutloader.h"
#include "ui/screenmanager.h"

class CAlarmNoticeListener;
class CScreenWindow;
class ovnCNamedObjectMap;

// User messages of the screens.
enum : uint16_t {
  kMsgOpenScreenWindow = 0x400D,
  kMsgBack = 0x4006,
  kMsgReturnedTo = 0x4007,
  kMsgCloseInScreen = 0x400A,
  kMsgOpenByKey = 0x400C,
};

// The dialog result of the cancel key.
constexpr int kDialogCancelled = 3;

class CScreenController : public UiScreenController {
 public:
  CScreenController(CScreenManager* screens, CScreenFlowMap* flowMap);
  ~CScreenController() override;
  CScreenController(const CScreenController&) = delete;
  CScreenController& operator=(const CScreenController&) = delete;

  int Attach(CUiRootWindow* root) override;
  CScreenFlowMap* GetScreenFlowMap() const override { return m_flowMap; }
  // Brings an open single-instance screen forward when `single` is set;
  // otherwise posts the request that opens it (as a child of `payload`, a
  // CUiWindow, when given) once the current message is handled.
  bool OpenScreen(int id, int single, void* payload) override;
  // The open screen below the one with `id` (or its parent) whose id is
  // below 3000; null for none.
  CUiObject* FindReturnWindow(uint16_t id) const;
  ovnCNamedObjectMap* GetObjectMap() const { return m_objects.get(); }
  bool EnsureObjectMap();
  // The message-box layouts run as message boxes (their answer 304, 305 or
  // 306); other screens as a dialog whose buttons end it with their id, 3
  // for cancel. 0 when not run modally or when a single-instance dialog is
  // open already (it comes forward).
  int ShowDialog(uint16_t id, uint16_t textControl, const WCHAR* text, int centre, int show);
  // False without a rectangle.
  bool CreateScreenWindow(uint16_t id, const PegRect* rect, CUiWindow* parent);
  int ShowScreenModal(uint16_t id);
  bool GetScreenRecord(uint16_t id, LayoutFrame* out) const;

  // The root's key handling: a hot key that opens a screen is consumed,
  // and the flow map then looks its next screen up afresh.
  bool HandleKey(int32_t key);
  // Opens the screen of a posted open request (message 0x400D: its source
  // the parent window, its first word the request).
  void HandleOpenRequest(const PegMessage& m);
  // The transition of screen window `from` on a clicked control or a
  // navigation message; false when it led nowhere. An entry whose target is
  // -1 steps back (with the closing-down transition, to the bottom screen),
  // and so does the back message 0x4006 that the table has no entry for.
  bool FlowTransition(CScreenWindow* from, CUiMessage& m);
  // Closes `from` (or, unwinding, every screen but the bottom one) and
  // hands the screen now on top 0x4007 with `key`; false, nothing closed,
  // when there is no screen to go back to.
  bool StepBack(CScreenWindow* from, int32_t key, bool unwind);
  CUiPresentation* Presentation() const;

  // Screen windows register themselves while they live.
  void Enlist(CScreenWindow* w) { m_windows.push_back(w); }
  void Discharge(CScreenWindow* w);
  const std::vector<CScreenWindow*>& Windows() const { return m_windows; }

 private:
  class Port;
  struct Pending {
    uint16_t id;
    LayoutFrame frame;
  };
  LayoutFrame DefaultFrame() const;
  // The open screen windows above the bottom screen, from the top; the
  // bottom screen's wrapper in `bottom` (null without screens).
  std::vector<CScreenWindow*> ScreensAboveBottom(CUiObject** bottom) const;
  bool Opened(uint16_t id) const;

  CScreenManager* m_screens;
  CScreenFlowMap* m_flowMap;
  std::unique_ptr<ovnCNamedObjectMap> m_objects;
  std::unique_ptr<Port> m_port;
  // The root the open requests are addressed to; null: the port.
  PegThing* m_requestTarget = nullptr;
  // Each open request keeps its own record until it is handled.
  std::map<int32_t, Pending> m_pending;
  int32_t m_serial = 0;
  std::vector<CScreenWindow*> m_windows;
};

// The window of one screen: its layout loaded at construction, events
// through the flow map, closed by the cancel key; other messages go to the
// alarm notices.
class CScreenWindow : public CUiWindow {
 public:
  CScreenWindow(CScreenController* controller, const PegRect& rect, uint16_t id);
  ~CScreenWindow() override;
  int Message(CUiMessage& m) override;
  // Closes the screens opened as its children, then this one (deleted).
  void Close();
  CScreenController* Controller() const { return m_controller; }
  void Forget() { m_controller = nullptr; }
  // A control of this screen that asks for the keys back when this screen
  // is on top again after a screen over it closed (without one the keys
  // stay with the window); when it went meanwhile, the nearest of its
  // holders still there gets them.
  void KeepFocus(PegThing* control);
  void RestoreFocus();
  bool HasKeptFocus() const { return !m_focus.empty(); }

 protected:
  int PassOn(CUiMessage& m);
  CScreenController* m_controller;

 private:
  std::unique_ptr<LayoutLoader> m_loader;
  CAlarmNoticeListener* m_notices = nullptr;
  std::vector<PegThing*> m_focus;  // from the control up to this screen's child
  // The kit window as made, compared only: a wrapper ended through
  // CUiWindow::Destroy has lost it, while the kit deletes it later.
  const PegThing* m_madeKit = nullptr;
};

// A modal dialog: a tapped control or the cancel key ends it with the
// control's id (3 for cancel).
class CDialogWindow : public CScreenWindow {
 public:
  CDialogWindow(CScreenController* controller, const PegRect& rect, uint16_t id)
      : CScreenWindow(controller, rect, id) {}
  int Message(CUiMessage& m) override;
};

// The application's root window: a key that reaches the presentation is a
// hot key (the controller's HandleKey), message 0x400D opens the requested
// screen; everything else is left to the kit.
class CAppRootWindow : public CUiRootWindow {
 public:
  explicit CAppRootWindow(PegPresentationManager* pm) : CUiRootWindow(pm) {}
  int DispatchTo(CUiObject* target, CUiMessage& m) override;
};

// The root window the program entry makes for the GUI engine.
std::unique_ptr<CUiRootWindow> MakeAppRootWindow(PegPresentationManager* pm);

// The controller the program entry makes for the GUI engine.
std::unique_ptr<UiScreenController> MakeScreenController(CScreenManager* screens,
                                                         CScreenFlowMap* flowMap);
CScreenController* GetScreenController();

// The screen window `from` lies in (a page's parent is its notebook, and a
// screen opened by another is its child), else the top screen's; null when
// there is none.
PegThing* OwnScreenWindow(PegThing* from);
// Posts `type` with `param` to that screen window, so its flow map row
// leads on.
void PostToOwnScreen(PegThing* from, uint16_t type, int16_t param);
