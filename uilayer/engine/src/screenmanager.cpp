// Screen manager: kit set-up, input translation and the screen stack.
#include "ui/screenmanager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "textjournal.h"

namespace {

// Application key code -> kit key code; 0 when the key has none.
uint16_t KitKey(uint32_t code) {
  // Five codes get kit numbers of their own and the list below passes unchanged, so 21 becomes
  // 607, 3 stays 3, and 99 gives 0, which TranslateKey takes as no key.
  switch (code) {
    case 19: return 606;
    case 21: return 607;
    case 22: return 608;
    case 20: return 609;
    case 2: return 13;
    default: break;
  }
  bool same = code == 1 || code == 3 || code == 4 || code == 5 || code == 6 || code == 34 ||
              (code >= 36 && code <= 39) || (code >= 24 && code <= 32) ||
              (code >= 7 && code <= 18) || (code >= 41 && code <= 52);
  return same ? static_cast<uint16_t>(code) : 0;
}

// The low half of data is x and the high half y, each read as signed 16 bits, so a point left of
// or above the window stays negative. Data 0x00960064 with origin (10, 20) gives (90, 130).
PegPoint PointOf(uint32_t data, PegPoint origin) {
  return PegPoint{static_cast<SHORT>(static_cast<int16_t>(data & 0xFFFF) - origin.x),
                  static_cast<SHORT>(static_cast<int16_t>(data >> 16) - origin.y)};
}

// The top-level screens, top first.
std::vector<PegThing*> Screens(const PegThing* pm) {
  // Returns a copy of the list, so callers can remove or destroy screens while they go through it.
  std::vector<PegThing*> out;
  for (PegThing* c = pm->First(); c; c = c->Next()) out.push_back(c);
  return out;
}

// Optional spaces, an optional sign, decimal digits; false without digits.
bool SkinNumber(const char* p, int* out) {
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  // Digits past a value of the accepted range cannot bring it back.
  for (; *p >= '0' && *p <= '9'; ++p) v = std::min(v * 10 + (*p - '0'), 1000000LL);
  *out = static_cast<int>(negative ? -v : v);
  return true;
}

// Only the first place where the key occurs counts, and a missing, unreadable or out-of-range
// number leaves *value as it was. "XSIZE= 800" stores 800; "XSIZE=63" and "XSIZE=-800" change
// nothing.
void SkinItem(const char* text, const char* key, int* value) {
  int v = 0;
  if (const char* at = std::strstr(text, key);
      at && SkinNumber(at + std::strlen(key), &v) && v >= 64 && v <= 3000)
    *value = v;
}

}  // namespace

void ParseSkinDescription(const char* text, SkinDescription* out) {
  if (!text || !out) return;
  SkinItem(text, "XSIZE=", &out->width);
  SkinItem(text, "YSIZE=", &out->height);
  if (const char* at = std::strstr(text, "SKIN=")) out->skin = at + 5;
  // The caller must set this flag beforehand; the text itself does not set it.
  if (out->offsetsGiven) {
    SkinItem(text, "XOFFSET=", &out->xOffset);
    SkinItem(text, "YOFFSET=", &out->yOffset);
  }
}

// ---- UiKitPresentation

UiKitPresentation::~UiKitPresentation() {
  UiObjectRegistry* registry = UiObjectRegistry::Instance();
  // m_adopted owns these wrappers and deletes them all, but a registry entry is removed only while
  // it still holds that very wrapper, as another may have been registered for the same window
  // since.
  for (auto& [thing, wrapper] : m_adopted) {
    if (registry && registry->Lookup(thing) == wrapper) registry->Unregister(thing);
    delete wrapper;
  }
  m_adopted.clear();
}

// The owner, if there is one, sees the message first through a temporary wrapper, and a result
// other than kUiNotHandled ends it here. Otherwise a show message also goes to the top screen
// before the kit manager handles it.
int UiKitPresentation::Message(const PegMessage& m) {
  if (m_owner) {
    CUiMessage um(m.type);
    UiCopyMessage(m, &um);
    CUiThing self(this);
    const int r = m_owner->DispatchTo(&self, um);
    if (r != kUiNotHandled) return r;
  }
  if (m.type == kPegMsgShow)
    if (PegThing* top = First()) top->Message(m);
  return PegPresentationManager::Message(m);
}

// Wraps a window that the kit puts on the stack itself, so that lookups find it like the
// application's own screens. Without an owner or registry, or for something that is no window or
// is registered already, the kit's plain add is enough.
void UiKitPresentation::Add(PegThing* what, bool draw) {
  UiObjectRegistry* registry = UiObjectRegistry::Instance();
  auto* window = dynamic_cast<PegWindow*>(what);
  if (!m_owner || !window || !registry || registry->Lookup(what)) {
    PegPresentationManager::Add(what, draw);
    return;
  }
  // One left from a window the kit deleted without removing it: that
  // wrapper let go of it when it went.
  if (auto old = m_adopted.find(what); old != m_adopted.end() && !old->second->GetKitObject()) {
    delete old->second;
    m_adopted.erase(old);
  }
  auto* wrapper = new CUiWindow(window);
  m_adopted[what] = wrapper;
  m_owner->AddScreen(wrapper, draw);
}

PegThing* UiKitPresentation::Remove(PegThing* what, bool draw) {
  PegThing* removed = PegPresentationManager::Remove(what, draw);
  if (removed) DropAdopted(removed);
  return removed;
}

bool UiKitPresentation::Adopted(const CUiObject* wrapper) const {
  for (const auto& [thing, w] : m_adopted)
    if (w == wrapper) return true;
  return false;
}

void UiKitPresentation::DropAdopted(const PegThing* what) {
  auto it = m_adopted.find(what);
  if (it == m_adopted.end()) return;
  CUiObject* wrapper = it->second;
  // The entry goes in both cases below. If it stayed, the destructor would delete a wrapper that
  // the remover has already deleted.
  m_adopted.erase(it);
  // Destroy, RemoveScreen and the root unregister before they remove, and
  // delete the wrapper themselves.
  UiObjectRegistry* registry = UiObjectRegistry::Instance();
  if (!registry || registry->Lookup(what) != wrapper) return;
  registry->Unregister(what);
  delete wrapper;
}

void UiKitPresentation::SetAppearance(const uint32_t* words) {
  if (words) std::copy(words, words + 9, m_appearance);
}

// ---- CUiPresentation

CUiPresentation::CUiPresentation(PegPresentationManager* borrowed)
    : m_pm(borrowed), m_registry(UiObjectRegistry::AddRef()) {
  // Takes the kit only when it has no owner yet. A presentation made while another one owns the
  // kit must call ClaimKit, which takes it over regardless.
  if (UiKitPresentation* k = Hooked(); k && !k->Owner()) k->SetOwner(this);
}

CUiPresentation::~CUiPresentation() {
  // Wrappers of screens still on the stack go with the stack; a window the
  // kit added stays the kit's.
  UiKitPresentation* kit = Hooked();
  // After ForgetKit m_pm is null and the loop is skipped, so the screens stay on the stack;
  // SetRootWindow relies on that when it hands them to a new root.
  if (m_pm) {
    for (PegThing* s : Screens(m_pm)) {
      CUiObject* w = m_registry->Lookup(s);
      if (w && kit && kit->Adopted(w)) {
        kit->DropAdopted(s);
      } else if (w && w->GetKitObject() == s) {
        m_registry->Unregister(s);
        m_pm->Remove(s, false);
        delete w;
      }
    }
  }
  ForgetKit();
  UiObjectRegistry::Release();
}

void CUiPresentation::ForgetKit() {
  // The owner is cleared only while it is this presentation, so a root that has claimed the kit
  // meanwhile keeps it.
  if (UiKitPresentation* k = Hooked(); k && k->Owner() == this) k->SetOwner(nullptr);
  m_pm = nullptr;
}

void CUiPresentation::ClaimKit() {
  if (UiKitPresentation* k = Hooked()) k->SetOwner(this);
}

const uint32_t* CUiPresentation::Appearance() const {
  // With a hooked kit the words live there and survive a change of root; m_appearance serves only
  // without one.
  if (UiKitPresentation* k = Hooked()) return k->Appearance();
  return m_appearance;
}

int CUiPresentation::Message(CUiMessage& m) {
  return m_pm && m.GetKitMessage() ? m_pm->Message(*m.GetKitMessage()) : 0;
}

CUiObject* CUiPresentation::FindWrapper(const PegThing* object) const {
  return m_registry->Lookup(object);
}

// Once added, the wrapper belongs to the presentation, and RemoveScreen or the destructor deletes
// it. After the early return it is still the caller's.
void CUiPresentation::AddScreen(CUiWindow* screen, bool draw) {
  PegThing* w = screen ? screen->GetKitObject() : nullptr;
  if (!m_pm || !w) return;
  // Registered before the add, so lookups made during it already find the wrapper.
  m_registry->Register(w, screen);
  if (UiKitPresentation* k = Hooked())
    k->AddDirect(w, draw);
  else
    m_pm->Add(w, draw);
  screen->SetOwner(this);
}

void CUiPresentation::RemoveScreen(CUiObject* screen) {
  PegThing* w = screen ? screen->GetKitObject() : nullptr;
  if (!m_pm || !w) return;
  // Unregistering first keeps DropAdopted, reached through Remove, from deleting the same wrapper,
  // so it is deleted just once, below.
  CUiObject* registered = m_registry->Unregister(w);
  m_pm->Remove(w);
  delete registered;
}

void CUiPresentation::CenterScreen(CUiObject* screen) {
  if (m_pm && screen && screen->GetKitObject()) m_pm->Center(screen->GetKitObject());
}

CUiObject* CUiPresentation::FindScreen(uint16_t id, bool recursive) const {
  return m_pm ? m_registry->Lookup(m_pm->Find(id, recursive)) : nullptr;
}

// Finds the object by id, then climbs its holders towards screenId. The result is the wrapper of
// the screen's direct child on that path, or of the screen itself when mode[0] is 1. If screen 1
// holds panel 6 and that holds button 40, a recursive search for 40 gives panel 6, or screen 1
// with the mode.
CUiObject* CUiPresentation::FindInScreen(uint16_t screenId, uint16_t id, const uint32_t* mode,
                                         bool recursive) const {
  if (!m_pm) return nullptr;
  PegThing* at = m_pm->Find(id, recursive);
  if (!at) return nullptr;
  PegThing* left = nullptr;
  while (at->Id() != screenId && at->Parent() && at->Parent() != m_pm) {
    left = at;
    // Without recursion the climb ends at the holder of the first object whose low type byte is
    // kMadeFromId. This is tested before the step up, because the step changes at.
    const bool stop = !recursive && (at->Type() & 0xFF) == CUiWindow::kMadeFromId;
    at = at->Parent();
    if (stop) break;
  }
  if (at->Id() == screenId && mode && mode[0] == 1) return m_registry->Lookup(at);
  return left ? m_registry->Lookup(left) : nullptr;
}

// The base takes nothing, so UiKitPresentation::Message goes on to the kit; an override that
// returns another value stops it there.
int CUiPresentation::DispatchTo(CUiObject*, CUiMessage&) { return kUiNotHandled; }

void CUiPresentation::SetAppearance(const uint32_t* words) {
  if (!words) return;
  if (UiKitPresentation* k = Hooked())
    k->SetAppearance(words);
  else
    std::copy(words, words + 9, m_appearance);
}

int CUiRootWindow::SetController(UiScreenController* controller) {
  m_controller = controller;
  return controller ? controller->Attach(this) : 0;
}

CUiObject* CUiPresentation::TopScreen() const {
  return m_pm ? m_registry->Lookup(m_pm->First()) : nullptr;
}

// Only the topmost screen with the id closes; another with the same id further down stays.
void CUiPresentation::CloseScreen(uint16_t id) {
  if (!m_pm) return;
  for (PegThing* s : Screens(m_pm))
    if (s->Id() == id) {
      if (CUiObject* w = m_registry->Lookup(s))
        CUiWindow::Destroy(w);
      else
        m_pm->Destroy(s);
      return;
    }
}

void CUiPresentation::CloseAll() {
  if (!m_pm) return;
  for (PegThing* s : Screens(m_pm)) {
    if (CUiObject* w = m_registry->Lookup(s))
      CUiWindow::Destroy(w);
    else
      m_pm->Destroy(s);
  }
}

void CUiPresentation::Invalidate(const PegRect& r) {
  if (m_pm) m_pm->Invalidate(r);
}

PegRect CUiPresentation::GetRect() const { return m_pm ? m_pm->Rect() : PegRect{0, 0, 0, 0}; }

int CUiPresentation::SendMessage(CUiMessage& m) { return Message(m); }

bool CUiPresentation::PostMessage(CUiMessage& m) {
  PegMessageQueue* q = PegThing::MessageQueue();
  return m_pm && q && m.GetKitMessage() && q->Post(*m.GetKitMessage());
}

void CUiPresentation::SetCurrent(CUiObject* screen) {
  if (m_pm && screen) m_pm->SetCurrentThing(screen->GetKitObject());
}

int CUiPresentation::RunLoop() { return m_pm ? m_pm->Execute() : 0; }

// ---- CScreenManager

CScreenManager::~CScreenManager() {
  // The own root goes first because its destructor still walks the kit's stack. m_binding, to
  // which the kit's screen is bound, is a member and goes after this body, so it outlives the kit.
  m_ownRoot.reset();
  m_kit.reset();
}

void CScreenManager::SetRootWindow(CUiRootWindow* root) {
  // The screens already added stay on the kit's stack and now belong to
  // the new root (their owner must not be the root about to go).
  if (m_ownRoot && root && m_kit)
    for (PegThing* s : Screens(&m_kit->Presentation()))
      if (CUiObject* w = root->FindWrapper(s)) w->SetOwner(root);
  // Without this the old root's destructor would remove and delete the screens just handed over.
  if (m_ownRoot) m_ownRoot->ForgetKit();
  m_ownRoot.reset();
  m_root = root;
  if (root) root->ClaimKit();
}

bool CScreenManager::SetController(UiScreenController* controller) {
  if (!m_root) return false;
  m_root->SetController(controller);
  return true;
}

bool CScreenManager::OpenFirstScreen() {
  UiScreenController* c = m_root ? m_root->GetController() : nullptr;
  CScreenFlowMap* map = c ? c->GetScreenFlowMap() : nullptr;
  if (!map) return false;
  // True means that the request was made, not that a screen opened.
  c->OpenScreen(map->ScreenForKey(0), 0, nullptr);
  return true;
}

void CScreenManager::SetAppearance(const uint32_t* words) {
  if (CUiPresentation* root = GetPresentationManager()) root->SetAppearance(words);
}

bool CScreenManager::Init(HWND window, int width, int height) {
  if (!window || m_kit || width <= 0 || height <= 0) return false;
  m_window = window;
  m_kit = std::make_unique<PegKit>(width, height, &UiKitPresentation::Make);
  m_binding = std::make_unique<PegWindowBinding>(window);
  m_kit->Screen().Bind(m_binding.get());
  // A root given through SetRootWindow before Init is kept, and no own one is made.
  if (!m_root) m_ownRoot = std::make_unique<CUiPresentation>(&m_kit->Presentation());
  m_kit->Presentation().Invalidate();
  m_cursor = 0;
  InstallTextJournal(window, m_kit.get());
  return true;
}

PegPoint CScreenManager::Origin() const {
  if (!m_binding || !m_kit) return PegPoint{0, 0};
  return m_binding->Origin(m_kit->Screen().Width(), m_kit->Screen().Height());
}

void CScreenManager::AddResources(const PegResourceRecord* record) {
  if (!record || !m_kit) return;
  PegInstallResources(*record);
}

// Needs m_kit, which HandleInput checks. A typed character comes with code 0, so KitKey gives 0
// and the character itself becomes the param: a typed 'A' posts 65. A repeat of 0 posts nothing
// and still returns true.
bool CScreenManager::TranslateKey(bool press, uint8_t character, uint32_t code, uint32_t repeat) {
  PegMessage m(press ? kPegMsgKeyDown : kPegMsgKeyUp);
  m.param = static_cast<SHORT>(KitKey(code));
  if (code == 9) {
    m.param = 9;
    m.words[0] = 4;
  }
  if (m.param == 0) {
    // 3 is refused because as a param it would read as key code 3, which KitKey passes unchanged.
    if (character == 0 || character == 3) return false;
    m.param = character;
  }
  if ((m.words[0] & 8) && m.param >= 256) return false;
  for (uint32_t i = 0; i < repeat; ++i) m_kit->Queue().Post(m);
  return true;
}

bool CScreenManager::HandleInput(int kind, uint32_t code, uint32_t data) {
  if (!m_kit) return false;
  PegMessageQueue& q = m_kit->Queue();
  // For keys the low 16 bits of data are the repeat count; for the pointer kinds data is a
  // position.
  const uint32_t repeat = data & 0xFFFF;
  switch (kind) {
    case kUiKeyUp:
    case kUiKeyDown:
      if (!m_direct) {
        if (code != 195) return false;
        q.Post(PegMessage(kPegMsgKeyDown, nullptr, 9));
        return true;
      }
      return TranslateKey(kind == kUiKeyDown, 0, code, repeat);
    case kUiChar:
      if (!m_direct) return false;
      return TranslateKey(true, static_cast<uint8_t>(code & 0xFF), 0, repeat);
    case kUiPaint: m_kit->Presentation().Invalidate(); return true;
    case kUiClose: {
      PegMessage exit(kPegMsgExit, &m_kit->Presentation());
      q.Post(exit);
      // False although the exit is queued, so the result does not mean that nothing was posted.
      return false;
    }
    case kUiCursor:
      if (code > 6) return false;
      m_cursor = static_cast<int>(code);
      return true;
    case kUiTick: m_kit->Timers().Tick(); return true;
    default: break;
  }
  WORD type;
  SHORT param = 0;
  switch (kind) {
    case kUiPointerMove:
      type = kPegMsgPointerMove;
      // Bit 0 of code becomes 0x8000 and bit 1 becomes 0x4000, so code 3 gives 0xC000, which is
      // negative as a SHORT.
      param = static_cast<SHORT>(((code & 1) ? 0x8000 : 0) | ((code & 2) ? 0x4000 : 0));
      break;
    case kUiRightUp: type = kPegMsgRightUp; break;
    case kUiRightDown: type = kPegMsgRightDown; break;
    case kUiLeftUp: type = kPegMsgPointerUp; break;
    case kUiLeftDown: type = kPegMsgPointerDown; break;
    case kUiReserved: type = kPegMsgKeyUp; break;
    default: return false;
  }
  // Known pointer kinds count as handled even when nothing is posted; unknown kinds have already
  // returned false.
  if (!m_direct) return true;
  PegMessage m(type, nullptr, param);
  m.point = PointOf(data, Origin());
  // Moves may be merged with one still waiting, but every press and release is posted by itself.
  if (kind == kUiPointerMove)
    q.MergePost(m);
  else
    q.Post(m);
  return true;
}

void CScreenManager::CloseScreensUntil(CUiPresentation* presentation, uint16_t id) {
  PegThing* pm = presentation ? presentation->GetKitObject() : nullptr;
  if (!pm) return;
  std::vector<PegThing*> screens = Screens(pm);
  // Closing down to a screen that is not open would close everything and
  // end the UI: leave the stack as it is.
  bool open = false;
  for (PegThing* s : screens) open = open || s->Id() == id;
  if (!open) return;
  // Works from the top down to the first screen with the id, which stays. With a stack of 9, 8
  // (modal), 5 and 1 and id 5, 9 is destroyed, 8 gets a key message, and 5 and 1 remain.
  for (PegThing* s : screens) {
    if (s->Id() == id) return;
    auto* w = dynamic_cast<PegWindow*>(s);
    if (w && w->IsModal()) {
      // A modal window is not destroyed here but sent key down 3, so it may still be on the stack
      // when this returns.
      PegMessage esc(kPegMsgKeyDown, s, 3);
      if (PegMessageQueue* q = PegThing::MessageQueue()) q->MergePost(esc);
      continue;
    }
    if (CUiObject* wrapper = presentation->FindWrapper(s))
      CUiWindow::Destroy(wrapper);
    else
      pm->Destroy(s);
  }
}
