// Wrappers of kit objects and the object registry.
#include "ui/uiobject.h"

#include "peg/pegscreen.h"

#include <algorithm>
#include <vector>

namespace {

UiObjectRegistry* g_registry = nullptr;
int g_registryRefs = 0;

PegThing* PreviousOf(const PegThing* t) {
  if (!t || !t->Parent()) return nullptr;
  PegThing* prev = nullptr;
  for (PegThing* c = t->Parent()->First(); c && c != t; c = c->Next()) prev = c;
  return prev;
}

}  // namespace

UiObjectRegistry* UiObjectRegistry::AddRef() {
  if (!g_registry) {
    g_registry = new UiObjectRegistry;
    PegThing::SetDeletionObserver(&UiObjectRegistry::KitObjectDeleted);
  }
  ++g_registryRefs;
  return g_registry;
}

void UiObjectRegistry::Release() {
  if (g_registryRefs > 0 && --g_registryRefs == 0) {
    PegThing::SetDeletionObserver(nullptr);
    delete g_registry;
    g_registry = nullptr;
  }
}

UiObjectRegistry* UiObjectRegistry::Instance() { return g_registry; }

bool UiObjectRegistry::Register(const PegThing* object, CUiObject* wrapper) {
  if (!object) return false;
  return m_map.emplace(object, wrapper).second;
}

CUiObject* UiObjectRegistry::Unregister(const PegThing* object) {
  auto it = m_map.find(object);
  if (it == m_map.end()) return nullptr;
  CUiObject* w = it->second;
  m_map.erase(it);
  return w;
}

CUiObject* UiObjectRegistry::Lookup(const PegThing* object) const {
  auto it = m_map.find(object);
  return it == m_map.end() ? nullptr : it->second;
}

void UiCopyMessage(const PegMessage& from, CUiMessage* to) {
  to->SetTypeWord(static_cast<uint32_t>(from.type) |
                  (static_cast<uint32_t>(static_cast<uint16_t>(from.param)) << 16));
  to->SetParam(from.param);
  CUiThing source(from.source);
  CUiThing target(from.target);
  to->SetSource(&source);
  to->SetTarget(&target);
  to->SetData(CUiMessage::kWord, static_cast<uint32_t>(from.words[0]));
  to->SetData(CUiMessage::kAddress, reinterpret_cast<uintptr_t>(&from.words[0]));
}

// ---- CUiThing

CUiThing::CUiThing(const PegRect& rect, uint16_t id)
    : m_thing(new PegThing(rect, id)), m_owned(true) {}

CUiThing::CUiThing(uint16_t id) : CUiThing(kPegEmptyRect, id) {}

CUiThing::CUiThing(PegThing* borrowed) : m_thing(borrowed) {}

CUiThing::~CUiThing() {
  // A thing that outlives its wrapper must not find it later.
  if (UiObjectRegistry* r = UiObjectRegistry::Instance();
      r && m_thing && r->Lookup(m_thing) == this)
    r->Unregister(m_thing);
  if (m_owned) delete m_thing;
}

int CUiThing::Message(CUiMessage& m) {
  PegMessage* r = m.GetKitMessage();
  return m_thing && r ? m_thing->Message(*r) : 0;
}

CUiObject* CUiThing::NextSibling() const {
  return m_owner && m_thing ? m_owner->FindWrapper(m_thing->Next()) : nullptr;
}

CUiObject* CUiThing::PreviousSibling() const {
  return m_owner && m_thing ? m_owner->FindWrapper(PreviousOf(m_thing)) : nullptr;
}

// ---- the window subclass

UiKitWindow::UiKitWindow(const PegRect& rect, CUiWindow* owner) : PegWindow(rect), m_back(owner) {}

int UiKitWindow::Message(const PegMessage& m) {
  if (m_back) {
    CUiMessage um(m.type);
    UiCopyMessage(m, &um);
    int r = m_back->Message(um);
    if (r != kUiNotHandled) return r;
    // The clicked signals of the controls 1000, 1002 and 1003 close the
    // window.
    if (m.type == 48772 || m.type == 48804 || m.type == 48820) {
      CUiWindow::Destroy(m_back);
      return kUiNotHandled;
    }
  }
  return PegWindow::Message(m);
}

void UiKitWindow::Add(PegThing* what, bool draw) {
  if (!m_back || !what) {
    PegWindow::Add(what, draw);
    return;
  }
  CUiObject* wrapper;
  if (auto* child = dynamic_cast<PegWindow*>(what))
    wrapper = new CUiWindow(child);
  else
    wrapper = new CUiThing(what);
  m_back->AddAdopted(wrapper);
}

void UiKitWindow::Draw() {
  if (m_back) m_back->OnDraw();
  PegScreen* s = Screen();
  if (!m_hasFill || BackgroundBitmap() || !s || !IsVisible()) {
    PegWindow::Draw();
    return;
  }
  s->BeginDraw(this);
  StandardBorder(m_fill, !ChildHides(s->Clip() & ClientRect()));
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// ---- CUiWindow

struct CUiWindow::Impl {
  PegWindow* window = nullptr;
  bool owned = false;
  uint8_t colour = 0;
  UiObjectRegistry* registry = nullptr;
  PegThing* companion = nullptr;
  CUiObject* owner = nullptr;
  bool borrowed = false;
  uint8_t madeFromId = 0;
  // Wrappers made for kit objects added through the hooks; they go with
  // this one.
  std::vector<CUiObject*> adopted;

  Impl() : registry(UiObjectRegistry::AddRef()) {}
  ~Impl() {
    for (CUiObject* w : adopted) {
      if (registry && registry->Lookup(w->GetKitObject()) == w)
        registry->Unregister(w->GetKitObject());
      delete w;
    }
    if (owned) delete window;
    delete companion;
    UiObjectRegistry::Release();
  }
};

// Runs after the object's own destructors and the kit's clean-up, so the
// wrappers' holders (a screen ending its nested screens) have found what
// they needed; an object deleted through its wrapper is unregistered
// already.
void UiObjectRegistry::KitObjectDeleted(const PegThing* object) {
  if (!g_registry) return;
  CUiObject* wrapper = g_registry->Unregister(object);
  if (auto* t = dynamic_cast<CUiThing*>(wrapper); t && t->m_thing == object) {
    t->m_thing = nullptr;
    t->m_owned = false;
  } else if (auto* w = dynamic_cast<CUiWindow*>(wrapper);
             w && w->m_impl && w->m_impl->window == object) {
    w->m_impl->window = nullptr;
    w->m_impl->owned = false;
  }
}

CUiWindow::CUiWindow(uint16_t id) : CUiWindow(kPegEmptyRect, id) { m_impl->window->SetType(0); }

CUiWindow::CUiWindow(const PegRect& rect, uint16_t id) : m_impl(new Impl) {
  auto* w = new UiKitWindow(rect, this);
  w->SetId(id);
  w->SetType(kMadeFromId);
  m_impl->window = w;
  m_impl->owned = true;
  m_impl->companion = new PegThing(kPegEmptyRect);
  m_impl->madeFromId = kMadeFromId;
  w->SetColour(0, m_impl->colour);
}

CUiWindow::CUiWindow(PegWindow* borrowed) : m_impl(new Impl) {
  m_impl->window = borrowed;
  m_impl->borrowed = true;
}

CUiWindow::~CUiWindow() {
  // Only a window this wrapper made points back at it (a borrowed one may
  // be gone already).
  if (m_impl && !m_impl->borrowed)
    if (auto* w = dynamic_cast<UiKitWindow*>(Window()); w && w->BackPointer() == this)
      w->ClearBackPointer();
  if (m_impl && m_impl->registry && m_impl->window &&
      m_impl->registry->Lookup(m_impl->window) == this)
    m_impl->registry->Unregister(m_impl->window);
  delete m_impl;
}

PegWindow* CUiWindow::Window() const { return m_impl ? m_impl->window : nullptr; }
const PegThing* CUiWindow::GetKitObject() const { return Window(); }
PegThing* CUiWindow::GetKitObject() { return Window(); }

CUiObject* CUiWindow::FindWrapper(const PegThing* object) const {
  return m_impl && m_impl->registry ? m_impl->registry->Lookup(object) : nullptr;
}

CUiObject* CUiWindow::NextSibling() const {
  return Window() ? FindWrapper(Window()->Next()) : nullptr;
}

CUiObject* CUiWindow::PreviousSibling() const {
  return Window() ? FindWrapper(PreviousOf(Window())) : nullptr;
}

void CUiWindow::SetOwner(CUiObject* owner) {
  if (m_impl) m_impl->owner = owner;
}

uint8_t CUiWindow::GetKitType() const {
  return Window() ? static_cast<uint8_t>(Window()->Type()) : 0;
}

void CUiWindow::SetKitType(uint8_t type) {
  if (Window()) Window()->SetType(type);
}

uint16_t CUiWindow::GetId() const { return Window() ? Window()->Id() : 0; }

void CUiWindow::SetStyle(uint32_t style) {
  if (Window()) Window()->SetStyle(style);
}

uint32_t CUiWindow::GetStyle() const { return Window() ? Window()->Style() : 0; }

uint8_t CUiWindow::MadeFromIdType() const { return m_impl ? m_impl->madeFromId : 0; }

void CUiWindow::AddChild(CUiObject* child) {
  PegThing* kid = child ? child->GetKitObject() : nullptr;
  if (!Window() || !kid) return;
  if (auto* w = dynamic_cast<UiKitWindow*>(Window()))
    w->AddDirect(kid, true);
  else
    Window()->PegThing::Add(kid, true);
  m_impl->registry->Register(kid, child);
  child->SetOwner(this);
}

void CUiWindow::AddAdopted(CUiObject* child) {
  if (!m_impl || !child) return;
  m_impl->adopted.push_back(child);
  AddChild(child);
}

void CUiWindow::Destroy(CUiObject* wrapper) {
  auto* w = dynamic_cast<CUiWindow*>(wrapper);
  if (!w || !w->m_impl) return;
  PegWindow* kit = w->Window();
  if (!kit) {
    // The kit deleted the window, most often with its parent, whose
    // wrapper may be gone as well: the owner is not asked.
    delete w;
    return;
  }
  // The kit deletes the window from now on.
  w->m_impl->owned = false;
  if (auto* ukw = dynamic_cast<UiKitWindow*>(kit); ukw && ukw->BackPointer() == w)
    ukw->ClearBackPointer();
  if (auto* owner = dynamic_cast<CUiWindow*>(w->m_impl->owner); owner && owner->m_impl) {
    auto& a = owner->m_impl->adopted;
    a.erase(std::remove(a.begin(), a.end(), wrapper), a.end());
  }
  w->m_impl->registry->Unregister(kit);
  w->m_impl->window = nullptr;
  // A screen opened inside another screen that closes with the focus in
  // it hands the focus back to the screen around it (one on top of the
  // presentation does so by itself).
  PegPresentationManager* pm = PegThing::Presentation();
  const bool nestedFocus = pm && (kit->Status() & kPegStatCurrent) && kit->Parent() &&
                           kit->Parent() != pm && w->MadeFromIdType() == kMadeFromId;
  kit->Destroy(kit);
  if (nestedFocus) pm->ResumeFocusLater();
  delete w;
}

void CUiWindow::Detach(CUiObject* child) {
  PegThing* kid = child ? child->GetKitObject() : nullptr;
  if (!Window() || !kid) return;
  Window()->Remove(kid);
  m_impl->registry->Unregister(kid);
}

int CUiWindow::RunModal() { return Window() ? Window()->Execute() : 0; }

void CUiWindow::UpdateLayout() {
  if (Window()) Window()->Resize(Window()->Rect());
}

void CUiWindow::Invalidate() {
  if (Window()) Window()->Invalidate();
}

void CUiWindow::Invalidate(const PegRect& r) {
  if (Window()) Window()->Invalidate(r);
}

void CUiWindow::Broadcast(CUiMessage& m) {
  if (Window() && m.GetKitMessage()) Window()->Broadcast(*m.GetKitMessage());
}

bool CUiWindow::PostMessage(CUiMessage& m) {
  PegMessageQueue* q = PegThing::MessageQueue();
  return q && m.GetKitMessage() && q->Post(*m.GetKitMessage());
}

void CUiWindow::SetColor(uint8_t index, uint8_t value) {
  if (!Window() || index > 3) return;
  Window()->SetColour(index, value);
  Window()->Invalidate();
}

void CUiWindow::SetBackground(uint16_t bitmap, bool tiled) {
  if (Window()) Window()->SetBackgroundBitmap(bitmap, tiled);
}

void CUiWindow::SetFillColour(uint16_t colour) {
  auto* w = dynamic_cast<UiKitWindow*>(Window());
  if (!w) return;  // a borrowed kit window keeps its own background
  w->SetFillColour(colour);
  w->Invalidate();
}

CUiObject* CUiWindow::Parent() const {
  return Window() ? FindWrapper(Window()->Parent()) : nullptr;
}

CUiObject* CUiWindow::FirstChild() const {
  return Window() ? FindWrapper(Window()->First()) : nullptr;
}
