// The presentation root of the user interface: the kit (screen bound to
// the main window, queue, timers), the screen stack on the kit's
// presentation manager, and the one place where the main window procedure
// hands raw input over to the kit. UI thread, except HandleInput, which the
// window procedure runs (the kit queue is locked).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ce/winuser.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegwindowbind.h"
#include "ui/screenflowmap.h"
#include "ui/uiobject.h"

class CUiPresentation;

// The kit's presentation manager as the screen manager makes it: each
// message it handles goes to its owner's DispatchTo first, and a window the
// kit adds to it (a pop-up, a message box) gets a borrowed wrapper on the
// owner's stack, which goes again when the kit removes the window. It keeps
// the appearance values, which the kit reads back.
class UiKitPresentation : public PegPresentationManager {
 public:
  explicit UiKitPresentation(const PegRect& rect) : PegPresentationManager(rect) {}
  ~UiKitPresentation() override;
  static PegPresentationManager* Make(const PegRect& rect) { return new UiKitPresentation(rect); }

  int Message(const PegMessage& m) override;
  void Add(PegThing* what, bool draw = true) override;
  PegThing* Remove(PegThing* what, bool draw = true) override;
  // Adds without the hook (the owner's own AddScreen).
  void AddDirect(PegThing* what, bool draw) { PegPresentationManager::Add(what, draw); }

  void SetOwner(CUiPresentation* owner) { m_owner = owner; }
  CUiPresentation* Owner() const { return m_owner; }
  // True for a wrapper the hook made.
  bool Adopted(const CUiObject* wrapper) const;
  // The hook's wrapper of `what` goes; deleted unless someone else
  // unregistered it first (and deletes it). The window stays.
  void DropAdopted(const PegThing* what);

  // Nine 32-bit words; null changes nothing.
  void SetAppearance(const uint32_t* words);
  const uint32_t* Appearance() const { return m_appearance; }

 private:
  CUiPresentation* m_owner = nullptr;
  std::map<const PegThing*, CUiObject*> m_adopted;
  uint32_t m_appearance[9] = {};
};

// Wrapper of the kit's presentation manager with the screen-stack
// operations. The first child of the presentation manager is the top screen.
class CUiPresentation : public CUiObject {
 public:
  explicit CUiPresentation(PegPresentationManager* borrowed);
  ~CUiPresentation() override;

  void OnDraw() override {}
  const PegThing* GetKitObject() const override { return m_pm; }
  PegThing* GetKitObject() override { return m_pm; }
  int Message(CUiMessage& m) override;
  CUiObject* FindWrapper(const PegThing* object) const override;
  CUiObject* NextSibling() const override { return nullptr; }
  CUiObject* PreviousSibling() const override { return nullptr; }
  uint8_t GetKitType() const override { return 0; }
  void SetKitType(uint8_t) override {}

  // Registers the screen, adds it as the new top screen and makes this its
  // owner. The wrapper then belongs to the stack.
  void AddScreen(CUiWindow* screen, bool draw);
  void RemoveScreen(CUiObject* screen);
  void CenterScreen(CUiObject* screen);
  CUiObject* FindScreen(uint16_t id, bool recursive) const;
  // Finds the object with `id` (recursively when asked) and climbs towards
  // the screen with `screenId`, stopping below the presentation manager
  // (and, without `recursive`, right after leaving an object of kit type
  // 81). The wrapper of the screen itself when the climb ended there and
  // `mode` starts with 1; otherwise of the last object left behind; null
  // when there is neither.
  CUiObject* FindInScreen(uint16_t screenId, uint16_t id, const uint32_t* mode,
                          bool recursive) const;
  CUiObject* TopScreen() const;
  void CloseScreen(uint16_t id);
  void CloseAll();
  void Invalidate(const PegRect& r);
  PegRect GetRect() const;
  int SendMessage(CUiMessage& m);
  bool PostMessage(CUiMessage& m);
  void SetCurrent(CUiObject* screen);
  int RunLoop();
  bool Is(const CUiObject* o) const { return o && o->GetKitObject() == m_pm; }
  bool IsNot(const CUiObject* o) const { return !Is(o); }
  // Hands a message for `target` to the root's own handling; 2 when it is
  // left to the kit.
  virtual int DispatchTo(CUiObject* target, CUiMessage& m);

  // Nine 32-bit appearance values, kept by the kit's presentation manager
  // (by this wrapper over a plain one); null changes nothing.
  void SetAppearance(const uint32_t* words);
  const uint32_t* Appearance() const;
  // Lets go of the kit's presentation manager without touching its screens
  // (another root takes them over).
  void ForgetKit();
  // Becomes the owner the kit's presentation manager hands its messages
  // and additions to.
  void ClaimKit();

 private:
  UiKitPresentation* Hooked() const { return dynamic_cast<UiKitPresentation*>(m_pm); }

  PegPresentationManager* m_pm;
  UiObjectRegistry* m_registry;
  uint32_t m_appearance[9] = {};
};

class CUiRootWindow;

// What the screen manager and the root window need of the screen
// controller: attaching to the root, its flow map, and opening a screen by
// id.
class UiScreenController {
 public:
  virtual ~UiScreenController() = default;
  // Called when the root takes the controller; the root passes the result
  // on.
  virtual int Attach(CUiRootWindow* root) = 0;
  virtual CScreenFlowMap* GetScreenFlowMap() const = 0;
  virtual bool OpenScreen(int id, int mode, void* payload) = 0;
};

// The application's root: the presentation with a screen controller slot
// (the controller is borrowed).
class CUiRootWindow : public CUiPresentation {
 public:
  explicit CUiRootWindow(PegPresentationManager* borrowed) : CUiPresentation(borrowed) {}
  UiScreenController* GetController() const { return m_controller; }
  int SetController(UiScreenController* controller);

 private:
  UiScreenController* m_controller = nullptr;
};

// The skin description: items "KEY=value" found by substring search;
// numbers as optional spaces, an optional sign and decimal digits. Sizes
// and offsets outside 64..3000 keep their defaults; the offsets are read
// only when `offsetsGiven` is set beforehand.
struct SkinDescription {
  int width = 320;
  int height = 240;
  std::string skin;
  bool offsetsGiven = false;
  int xOffset = 0;
  int yOffset = 0;
};
void ParseSkinDescription(const char* text, SkinDescription* out);

// Window event kinds that HandleInput takes.
enum UiEventKind : int {
  kUiKeyUp = 0,
  kUiKeyDown = 1,
  kUiPaint = 14,
  kUiClose = 15,
  kUiChar = 16,
  kUiPointerMove = 18,
  kUiRightUp = 19,
  kUiRightDown = 20,
  kUiLeftUp = 21,
  kUiLeftDown = 22,
  kUiCursor = 23,
  kUiTick = 24,
  kUiReserved = 25,
};

class CScreenManager {
 public:
  CScreenManager() = default;
  ~CScreenManager();
  CScreenManager(const CScreenManager&) = delete;
  CScreenManager& operator=(const CScreenManager&) = delete;

  // Makes the kit with a width x height screen bound to (centred in) the
  // window. False for a null window or a second call.
  bool Init(HWND window, int width, int height);
  CUiPresentation* GetPresentationManager() const { return m_root ? m_root : m_ownRoot.get(); }
  // Drops the initial root and keeps `root` (borrowed).
  void SetRootWindow(CUiRootWindow* root);
  // Hands the controller to the root window; false without one.
  bool SetController(UiScreenController* controller);
  // Opens the screen that the controller's flow map gives for key 0; false
  // without a controller or flow map.
  bool OpenFirstScreen();
  void SetAppearance(const uint32_t* words);
  PegKit* Kit() const { return m_kit.get(); }
  // Installs a resource record (borrowed; must outlive the kit).
  void AddResources(const PegResourceRecord* record);
  void AddScreen(CUiWindow* screen, bool draw) {
    if (CUiPresentation* root = GetPresentationManager()) root->AddScreen(screen, draw);
  }
  // Window input to kit messages; false when Windows is to handle it.
  // `data`: a point (x low, y high, client coordinates) or a repeat count.
  bool HandleInput(int kind, uint32_t code, uint32_t data);
  // Closes the screens above the one with the id; screens running modally
  // get an escape key press instead. When no screen has the id, nothing is
  // closed.
  static void CloseScreensUntil(CUiPresentation* presentation, uint16_t id);
  // The screen's origin in the window's client area.
  PegPoint Origin() const;
  // 0..6 after a set-cursor event (arrow, sizing, I-beam, cross).
  int CursorShape() const { return m_cursor; }
  void SetDirectInput(bool on) { m_direct = on; }

 private:
  bool TranslateKey(bool press, uint8_t character, uint32_t code, uint32_t repeat);

  HWND m_window = nullptr;
  bool m_direct = true;
  int m_cursor = 0;
  std::unique_ptr<PegKit> m_kit;
  std::unique_ptr<PegWindowBinding> m_binding;
  std::unique_ptr<CUiPresentation> m_ownRoot;
  CUiRootWindow* m_root = nullptr;  // borrowed, after SetRootWindow
};
