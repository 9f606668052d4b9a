// Screens by id: the controller, the screen window and the dialog window.
#include "brenlo/screencontroller.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "brenlo/alarmnotice.h"
#include "navcommon/messagebox.h"
#include "ovncontainers.h"
#include "ovnerrorlog.h"
#include "peg/pegwidgets.h"
#include "ui/basecontrol.h"
#include "ui/colorscheme.h"
#include "ui/guiengine.h"

#define POST(message) ovnErrorLogPost("ScreenController", __LINE__, (message))

namespace {

CScreenController* g_controller = nullptr;

constexpr uint32_t kFixedStyleBit = 0x40000000;
constexpr uint16_t kScreenColourDefault = 4;  // kit colour without a colour scheme
constexpr int kSchemeWindowEntry = 8;

LayoutReader* Reader() {
  CGuiEngine* e = CGuiEngine::Instance();
  return e ? e->GetLayoutReader() : nullptr;
}

PegRect RectOf(const LayoutFrame& f) { return PegRect{f.left, f.top, f.right, f.bottom}; }

// Sets the text of a prompt or text box.
void SetControlText(PegThing* what, const WCHAR* text) {
  if (auto* p = dynamic_cast<PegPrompt*>(what))
    p->DataSet(text);
  else if (auto* t = dynamic_cast<PegTextBox*>(what))
    t->DataSet(text);
}

}  // namespace

// The controller's kit object: the target of its deferred open requests.
class CScreenController::Port : public PegThing {
 public:
  explicit Port(CScreenController* owner) : PegThing(kPegEmptyRect), m_owner(owner) {}
  int Message(const PegMessage& m) override {
    if (m.type != kMsgOpenScreenWindow) return PegThing::Message(m);
    m_owner->HandleOpenRequest(m);
    return 0;
  }

 private:
  CScreenController* m_owner;
};

CScreenController::CScreenController(CScreenManager* screens, CScreenFlowMap* flowMap)
    : m_screens(screens), m_flowMap(flowMap), m_port(std::make_unique<Port>(this)) {
  g_controller = this;
}

CScreenController::~CScreenController() {
  if (g_controller == this) g_controller = nullptr;
  // Screens outliving the controller no longer reach it.
  for (CScreenWindow* w : m_windows) w->Forget();
}

std::unique_ptr<UiScreenController> MakeScreenController(CScreenManager* screens,
                                                         CScreenFlowMap* flowMap) {
  return std::make_unique<CScreenController>(screens, flowMap);
}

CScreenController* GetScreenController() { return g_controller; }

std::unique_ptr<CUiRootWindow> MakeAppRootWindow(PegPresentationManager* pm) {
  return std::make_unique<CAppRootWindow>(pm);
}

int CAppRootWindow::DispatchTo(CUiObject*, CUiMessage& m) {
  auto* controller = dynamic_cast<CScreenController*>(GetController());
  if (!controller) return kUiNotHandled;
  switch (m.GetType()) {
    case kPegMsgKeyDown: return controller->HandleKey(m.GetParam()) ? 0 : kUiNotHandled;
    case kMsgOpenScreenWindow:
      if (const PegMessage* k = m.GetKitMessage()) controller->HandleOpenRequest(*k);
      return 0;
    default: return kUiNotHandled;
  }
}

PegThing* OwnScreenWindow(PegThing* from) {
  CScreenController* c = GetScreenController();
  CUiPresentation* p = c ? c->Presentation() : nullptr;
  if (p == nullptr) return nullptr;
  for (PegThing* t = from; t != nullptr; t = t->Parent())
    if (dynamic_cast<CScreenWindow*>(p->FindWrapper(t))) return t;
  CUiObject* top = p->TopScreen();
  return top ? top->GetKitObject() : nullptr;
}

void PostToOwnScreen(PegThing* from, uint16_t type, int16_t param) {
  PegThing* screen = OwnScreenWindow(from);
  PegMessageQueue* q = PegThing::MessageQueue();
  if (screen == nullptr || q == nullptr) return;
  q->Post(PegMessage(type, screen, param));
}

int CScreenController::Attach(CUiRootWindow* root) {
  if (!EnsureObjectMap()) return 0;
  // The application's root opens the requested screens; a plain one
  // leaves them to the port.
  m_requestTarget = dynamic_cast<CAppRootWindow*>(root) ? root->GetKitObject() : nullptr;
  if (CGuiEngine* e = CGuiEngine::Instance(); e && e->GetScreenFlowMap())
    m_flowMap = e->GetScreenFlowMap();
  return 1;
}

bool CScreenController::EnsureObjectMap() {
  if (!m_objects) m_objects = std::make_unique<ovnCNamedObjectMap>();
  return m_objects != nullptr;
}

CUiPresentation* CScreenController::Presentation() const {
  return m_screens ? m_screens->GetPresentationManager() : nullptr;
}

void CScreenController::Discharge(CScreenWindow* w) {
  m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), w), m_windows.end());
}

bool CScreenController::GetScreenRecord(uint16_t id, LayoutFrame* out) const {
  LayoutReader* r = Reader();
  return r && out && r->FindScreenFrame(static_cast<int16_t>(id), out);
}

LayoutFrame CScreenController::DefaultFrame() const {
  LayoutFrame f{};
  const PegRect r = Presentation() ? Presentation()->GetRect() : PegRect{0, 0, 239, 296};
  f.left = 0;
  f.top = 0;
  f.right = static_cast<int16_t>(r.Width() - 1);
  f.bottom = static_cast<int16_t>(r.Height() - 1);
  f.landscape = f.right >= f.bottom ? 1 : 0;
  f.multiple = 1;
  return f;
}

bool CScreenController::Opened(uint16_t id) const {
  for (const CScreenWindow* w : m_windows)
    if (w->GetId() == id) return true;
  return false;
}

bool CScreenController::OpenScreen(int id, int single, void* payload) {
  LayoutFrame frame{};
  if (!GetScreenRecord(static_cast<uint16_t>(id), &frame)) frame = DefaultFrame();
  CUiPresentation* p = Presentation();
  if (frame.multiple == 0 && single && p)
    if (CUiObject* open = p->FindScreen(static_cast<uint16_t>(id), true)) {
      // Forward and current.
      if (PegThing* kit = open->GetKitObject();
          kit && kit->Parent() == p->GetKitObject() && p->GetKitObject()->First() != kit) {
        p->GetKitObject()->PegThing::Remove(kit, false);
        p->GetKitObject()->Add(kit);
      }
      PegMessage current(kPegMsgCurrent, open->GetKitObject());
      open->GetKitObject()->Message(current);
      p->SetCurrent(open);
      return true;
    }
  const int32_t serial = ++m_serial;
  m_pending[serial] = Pending{static_cast<uint16_t>(id), frame};
  PegThing* to = m_requestTarget ? m_requestTarget : m_port.get();
  PegMessage m(kMsgOpenScreenWindow, to, static_cast<SHORT>(id));
  if (auto* from = static_cast<CUiWindow*>(payload)) m.source = from->GetKitObject();
  m.words[0] = serial;
  PegMessageQueue* q = PegThing::MessageQueue();
  if (!q || !q->Post(m)) {
    m_pending.erase(serial);
    return false;
  }
  return true;
}

void CScreenController::HandleOpenRequest(const PegMessage& m) {
  auto it = m_pending.find(m.words[0]);
  if (it == m_pending.end()) return;
  const Pending request = it->second;
  m_pending.erase(it);
  CUiPresentation* p = Presentation();
  auto* parent = p ? dynamic_cast<CUiWindow*>(p->FindWrapper(m.source)) : nullptr;
  const PegRect rect = RectOf(request.frame);
  CreateScreenWindow(request.id, &rect, parent);
}

bool CScreenController::CreateScreenWindow(uint16_t id, const PegRect* rect, CUiWindow* parent) {
  CUiPresentation* p = Presentation();
  if (!rect || !p) return false;
  auto* w = new CScreenWindow(this, *rect, id);
  if (parent && parent->GetKitObject())
    parent->AddChild(w);
  else
    p->AddScreen(w, true);
  p->SetCurrent(w);
  return true;
}

int CScreenController::ShowScreenModal(uint16_t id) {
  CUiPresentation* p = Presentation();
  if (!p) return 0;
  LayoutFrame frame{};
  if (!GetScreenRecord(id, &frame)) frame = DefaultFrame();
  auto* w = new CScreenWindow(this, RectOf(frame), id);
  p->AddScreen(w, true);
  p->SetCurrent(w);
  const int result = w->RunModal();
  p->RemoveScreen(w);
  return result;
}

int CScreenController::ShowDialog(uint16_t id, uint16_t textControl, const WCHAR* text, int centre,
                                  int show) {
  if (FindMessageBoxLayout(id)) {
    if (show) return RunMessageBox(id, textControl, text, centre, show);
    OpenMessageBox(id, textControl, text);
    return 0;
  }
  CUiPresentation* p = Presentation();
  if (!p) return 0;
  LayoutFrame frame{};
  // A dialog without a record takes the whole screen, whatever its size.
  if (!GetScreenRecord(id, &frame)) frame = DefaultFrame();
  if (frame.multiple == 0)
    if (CUiObject* open = p->FindScreen(id, true)) {
      PegMessage current(kPegMsgCurrent, open->GetKitObject());
      open->GetKitObject()->Message(current);
      p->SetCurrent(open);
      return 0;
    }
  auto* dialog = new CDialogWindow(this, RectOf(frame), id);
  if (frame.background) dialog->SetBackground(frame.background, false);
  if (frame.fixedStyle == 1) dialog->SetStyle(dialog->GetStyle() | kFixedStyleBit);
  if (show && centre == 1) p->CenterScreen(dialog);
  p->AddScreen(dialog, true);
  if (PegThing* t = p->GetKitObject()->Find(textControl, true)) {
    SetControlText(t, text);
    DisableControl(t);
  }
  if (!show) return 0;
  p->SetCurrent(dialog);
  const int result = dialog->RunModal();
  p->RemoveScreen(dialog);
  return result;
}

CUiObject* CScreenController::FindReturnWindow(uint16_t id) const {
  CUiPresentation* p = Presentation();
  CUiObject* open = p ? p->FindScreen(id, true) : nullptr;
  if (!open) return nullptr;
  auto below = [](CUiObject* o) {
    auto* w = dynamic_cast<CUiWindow*>(o);
    return w && w->GetId() < 3000;
  };
  if (CUiObject* next = open->NextSibling(); below(next)) return next;
  auto* w = dynamic_cast<CUiWindow*>(open);
  if (CUiObject* parent = w ? w->Parent() : nullptr; below(parent)) return parent;
  return nullptr;
}

bool CScreenController::HandleKey(int32_t key) {
  const int id = m_flowMap ? m_flowMap->ScreenForKey(key) : -1;
  if (id < 0 || !OpenScreen(id, 0, nullptr)) return false;
  m_flowMap->ClearCurrentKeyTable();
  return true;
}

bool CScreenController::FlowTransition(CScreenWindow* from, CUiMessage& m) {
  if (!m_flowMap || !from) return false;
  const uint16_t screen = from->GetId();
  FlowRequest request;
  request.transition = -1;  // left so when no entry matched
  int32_t key = m.GetParam();
  // A navigation event's data word picks among the entries of its key.
  if (m.GetType() == 0x4005) request.offset = static_cast<uint16_t>(m.GetWord());
  // A lookup always starts from the screen's own row: several screens may
  // be open, so the key table of the last lookup need not be its own.
  const int target = m_flowMap->NextScreen(screen, key, &request, true);
  if (target < 0) {
    // An entry without a target steps back, as the back message does when
    // the table has no entry for it. Code 2 is also that of a screen the
    // tables lack: no back step for it.
    const bool backEntry = request.transition >= 0 && request.transition != 2;
    if (!backEntry && m.GetType() != kMsgBack) return false;
    return StepBack(from, key, backEntry && request.transition == 3);
  }
  // A back step goes back whatever its entry names (the geocache list's
  // names a class id); only a target to open needs a layout.
  if (request.transition == 0) {
    StepBack(from, key, false);
    return true;
  }
  // A target the layout tables lack opens nothing.
  if (LayoutFrame frame{}; !GetScreenRecord(static_cast<uint16_t>(target), &frame)) {
    char why[80];
    std::snprintf(why, sizeof why, "No layout for screen %d (from %u)", target, screen);
    POST(why);
    return false;
  }
  switch (request.transition) {
    case 1: return OpenScreen(target, 0, from);
    case 3: {
      CUiObject* bottom = nullptr;
      for (CScreenWindow* w : ScreensAboveBottom(&bottom)) w->Close();
      return OpenScreen(target, 0, nullptr);
    }
    default: return OpenScreen(target, 0, nullptr);
  }
}

std::vector<CScreenWindow*> CScreenController::ScreensAboveBottom(CUiObject** bottom) const {
  std::vector<CScreenWindow*> above;
  *bottom = nullptr;
  CUiPresentation* p = Presentation();
  PegThing* s = p ? p->GetKitObject()->First() : nullptr;
  for (; s && s->Next(); s = s->Next())
    if (auto* w = dynamic_cast<CScreenWindow*>(p->FindWrapper(s))) above.push_back(w);
  if (s) *bottom = p->FindWrapper(s);
  return above;
}

bool CScreenController::StepBack(CScreenWindow* from, int32_t key, bool unwind) {
  CUiObject* back = nullptr;
  std::vector<CScreenWindow*> above;
  if (unwind) {
    above = ScreensAboveBottom(&back);
  } else {
    back = FindReturnWindow(from->GetId());
    above.push_back(from);
  }
  if (!back || above.empty()) return false;
  for (CScreenWindow* w : above) w->Close();
  CUiMessage returned(kMsgReturnedTo);
  returned.SetParam(static_cast<int16_t>(key));
  if (auto* w = dynamic_cast<CUiWindow*>(back)) w->Broadcast(returned);
  return true;
}

// ---- CScreenWindow

CScreenWindow::CScreenWindow(CScreenController* controller, const PegRect& rect, uint16_t id)
    : CUiWindow(rect, id), m_controller(controller) {
  m_notices = CAlarmNoticeListener::Acquire();
  m_madeKit = GetKitObject();
  UpdateLayout();
  if (m_controller) m_controller->Enlist(this);
  CGuiEngine* e = CGuiEngine::Instance();
  if (!e) return;
  CColorScheme* scheme = CColorScheme::Instance();
  const UiBrush* window = scheme ? scheme->GetEntry(kSchemeWindowEntry) : nullptr;
  if (!window)
    SetColor(0, kScreenColourDefault);
  else if (uint16_t wallpaper = e->GetBackgroundBitmap())
    SetBackground(wallpaper, false);
  else
    SetFillColour(window->fill);
  m_loader = std::make_unique<LayoutLoader>(GetKitObject());
  m_loader->Load(nullptr, m_controller ? m_controller->GetObjectMap() : nullptr);
}

CScreenWindow::~CScreenWindow() {
  // Screens opened as children go first (their wrappers are ours to end).
  if (m_controller) {
    m_controller->Discharge(this);
    if (PegThing* kit = GetKitObject()) {
      std::vector<CScreenWindow*> children;
      for (CScreenWindow* w : m_controller->Windows())
        if (w->GetKitObject() && w->GetKitObject()->Parent() == kit) children.push_back(w);
      for (CScreenWindow* w : children) {
        Detach(w);
        delete w;
      }
    } else if (m_madeKit != nullptr) {
      // Ended through CUiWindow::Destroy (a close down to a screen below):
      // the kit windows, ours and the children's, go later with the kit's
      // deferred deletion; the children's wrappers must go now, or they
      // stay listed over freed windows.
      std::vector<CScreenWindow*> children;
      for (CScreenWindow* w : m_controller->Windows())
        if (w->GetKitObject() && w->GetKitObject()->Parent() == m_madeKit) children.push_back(w);
      for (CScreenWindow* w : children) CUiWindow::Destroy(w);
    }
  }
  m_loader.reset();
  CAlarmNoticeListener::Release();
  if (LayoutReader* r = Reader()) r->SetPushedFlag(0);
}

void CScreenWindow::Close() {
  if (m_controller) {
    std::vector<CScreenWindow*> children;
    for (CScreenWindow* w : m_controller->Windows())
      if (w != this && w->GetKitObject() && w->GetKitObject()->Parent() == GetKitObject())
        children.push_back(w);
    for (CScreenWindow* w : children) w->Close();
  }
  CScreenController* controller = m_controller;
  CUiPresentation* p = controller ? controller->Presentation() : nullptr;
  CUiWindow::Destroy(this);  // this is gone from here on
  // The keys go to the screen now on top; a control of it that asked for
  // them back gets them once no screen of its own is open over it.
  if (CUiObject* top = p ? p->TopScreen() : nullptr) {
    p->SetCurrent(top);
    auto* w = dynamic_cast<CScreenWindow*>(top);
    bool covered = false;
    if (w && controller)
      for (CScreenWindow* o : controller->Windows())
        covered = covered ||
                  (o != w && o->GetKitObject() && o->GetKitObject()->Parent() == w->GetKitObject());
    if (w && !covered) w->RestoreFocus();
  }
}

void CScreenWindow::KeepFocus(PegThing* control) {
  m_focus.clear();
  PegThing* self = GetKitObject();
  for (PegThing* t = control; t && t != self; t = t->Parent()) m_focus.push_back(t);
}

void CScreenWindow::RestoreFocus() {
  std::vector<PegThing*> kept;
  kept.swap(m_focus);
  PegThing* self = GetKitObject();
  PegPresentationManager* pm = PegThing::Presentation();
  if (kept.empty() || self == nullptr || pm == nullptr) return;
  // The path from this screen down to `to`, searched among its own
  // children: a kept pointer may name a control that went.
  auto pathTo = [self](PegThing* to) {
    std::vector<PegThing*> path;
    auto walk = [&](auto&& walk_, PegThing* at) -> bool {
      for (PegThing* c = at->First(); c; c = c->Next()) {
        path.push_back(c);
        if (c == to || walk_(walk_, c)) return true;
        path.pop_back();
      }
      return false;
    };
    if (!walk(walk, self)) path.clear();
    return path;
  };
  std::vector<PegThing*> path;
  for (PegThing* t : kept)
    if (!(path = pathTo(t)).empty()) break;
  // One level at a time: a control that hears it is current again may
  // rebuild what lies below it.
  for (PegThing* t : path) {
    if (pathTo(t).empty()) return;
    pm->SetCurrentThing(t);
  }
}
int CScreenWindow::PassOn(CUiMessage& m) {
  return m_notices ? m_notices->HandleNotice(m) : kUiNotHandled;
}

int CScreenWindow::Message(CUiMessage& m) {
  const uint16_t type = m.GetType();
  if (m.IsSignal() && m.IsKind4()) {
    if (m_controller) m_controller->FlowTransition(this, m);
    return 0;
  }
  if (type == kPegMsgKeyDown) {
    if (m.GetParam() == kPegKeyCancel || m.GetParam() == kPegKeyEscape) {
      const uint16_t id = GetId();
      CUiObject* parent = Parent();
      if (parent) {
        PegMessage done(PegSignalType(id, 4), parent->GetKitObject(), static_cast<SHORT>(id));
        done.source = GetKitObject();
        if (PegMessageQueue* q = PegThing::MessageQueue()) q->Post(done);
      }
      auto* covered = dynamic_cast<CScreenWindow*>(parent);
      const bool kept = covered && covered->HasKeptFocus();
      Close();
      // The screen it covered is current again: the control that asked for
      // the keys back gets them, else its first control, which so hears
      // that it is back on top.
      if (kept) {
        covered->RestoreFocus();
      } else if (PegThing* under = covered ? covered->GetKitObject() : nullptr) {
        if (PegPresentationManager* pm = PegThing::Presentation())
          pm->SetCurrentThing(under->First() ? under->First() : under);
      }
      return 0;
    }
    if (m_controller) m_controller->HandleKey(m.GetParam());
    return 0;
  }
  switch (type) {
    case kPegMsgSchemeChanged:
      if (m.GetWord() != 0) Broadcast(m);
      return 0;
    case 0x4003:
    case 0x4004:
    case 0x4005:
    case 0x4006:
    case 0x4009: return m_controller && m_controller->FlowTransition(this, m) ? 0 : kUiNotHandled;
    case kMsgCloseInScreen: {
      CUiPresentation* p = m_controller ? m_controller->Presentation() : nullptr;
      const auto* mode = static_cast<const uint32_t*>(m.GetData(CUiMessage::kAddress));
      if (CUiObject* o =
              p ? p->FindInScreen(GetId(), static_cast<uint16_t>(m.GetParam()), mode, true)
                : nullptr) {
        // A screen closes as the user closes it: the keys go back below.
        if (auto* w = dynamic_cast<CScreenWindow*>(o))
          w->Close();
        else
          CUiWindow::Destroy(o);
      }
      return 0;
    }
    case kMsgOpenByKey: {
      CScreenFlowMap* map = m_controller ? m_controller->GetScreenFlowMap() : nullptr;
      const int id = map ? map->ScreenForKey(m.GetParam()) : -1;
      if (map) map->ClearCurrentKeyTable();
      return id >= 0 && m_controller->OpenScreen(id, 1, nullptr) ? 0 : kUiNotHandled;
    }
    default: return PassOn(m);
  }
}

int CDialogWindow::Message(CUiMessage& m) {
  const bool clicked = m.IsSignal() && m.IsKind4();
  const bool cancel = m.GetType() == kPegMsgKeyDown &&
                      (m.GetParam() == kPegKeyCancel || m.GetParam() == kPegKeyEscape);
  if (clicked || cancel) {
    if (auto* w = dynamic_cast<PegWindow*>(GetKitObject()))
      w->EndModal(cancel ? kDialogCancelled : m.GetParam());
    return 0;
  }
  if (m.GetType() == kPegMsgKeyDown) return 0;
  return PassOn(m);
}
