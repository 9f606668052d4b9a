// Main menu, Go To pop-up, three-button menus, notebook host, date entry
// page and scroll panel control.
#include "navscreens/navmenus.h"

#include "appcontrols/controlfactory.h"
#include "brenlo/screencontroller.h"
#include "navcommon/dateselection.h"
#include "navcommon/displayformat.h"
#include "navscreens/infopagehost.h"
#include "peg/pegnotebook.h"
#include "peg/pegscreen.h"
#include "ui/calendar.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"

namespace {

// Runs the pop-up menus and small host controls, with the focus and closing helpers they share.
// Clicks go to the parent screen through PassToScreen, and arrow keys follow link tables through
// MoveFocusByLinks. A pop-up that loses the focus posts itself a check and closes only if the
// focus has really left its screen. Closing goes through one key-down value, kCloseValue, whether
// a user, a timer or lost focus asked for it. JoinNavMenus registers a maker for each class.
constexpr DWORD kPopupStyle = 0x40000000;  // the pop-up keeps its place over the map
constexpr DWORD kPopupStatusOff = 0x8000;
constexpr SHORT kCloseValue = 3;

bool IsKey(const PegMessage& m, SHORT key) { return m.type == kPegMsgKeyDown && m.param == key; }
// Relies on the four arrow codes being consecutive, with up first and right last.
bool IsArrow(SHORT key) { return key >= kPegKeyUp && key <= kPegKeyRight; }

// For controls whose constructor takes no object map; WithMap serves those that need one.
template <typename T>
MadeControl Plain(const ControlArgs& a) {
  return {new T(a.id, a.rect, a.node), &InitializeBaseControl};
}
template <typename T>
MadeControl WithMap(const ControlArgs& a) {
  return {new T(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

void MarkPopup(PegThing* control) {
  // Screen and control both get the style. Calling this again changes nothing more, so the menus
  // may do so on each show.
  for (PegThing* t : {control->Parent(), control}) {
    if (!t) continue;
    t->SetStyle(t->Style() | kPopupStyle);
    t->RemoveStatus(kPopupStatusOff);
  }
}

bool MoveFocusByLinks(const FocusTable& table, PegThing* within, int key) {
  PegPresentationManager* pm = PegThing::Presentation();
  PegThing* current = pm ? pm->CurrentThing() : nullptr;
  if (!current || !within) return false;
  // The table is keyed by the id of the control that has the focus. On false the caller lets the
  // base class handle the key.
  const auto it = table.find(current->Id());
  if (it == table.end()) return false;
  int slot = -1;
  switch (key) {
    case kPegKeyLeft: slot = 0; break;
    case kPegKeyRight: slot = 1; break;
    case kPegKeyUp: slot = 2; break;
    case kPegKeyDown: slot = 3; break;
    default: return false;
  }
  const uint16_t next = it->second[static_cast<size_t>(slot)];
  // Zero marks a direction without a link, so 0 cannot serve as the id of a target.
  if (next == 0) return false;
  PegThing* target = within->Find(next, true);
  // A disabled target refuses the move and the focus stays where it is.
  if (!target || !(target->Style() & kPegStyleEnabled)) return false;
  pm->SetCurrentThing(target);
  return true;
}

int PassToScreen(PegThing* control, const PegMessage& m) {
  PegThing* screen = control ? control->Parent() : nullptr;
  return screen ? screen->Message(m) : 0;
}

void PostTakeFocus(PegThing* control, uint16_t child) {
  // Posted rather than done at once, so the focus is set when the queue reaches the message and
  // not inside the caller's initialization.
  if (PegMessageQueue* q = PegThing::MessageQueue())
    q->Post(PegMessage(kMsgTakeFocus, control, static_cast<SHORT>(child)));
}

void TakeFocus(PegThing* control, const PegMessage& m) {
  PegPresentationManager* pm = PegThing::Presentation();
  PegThing* child = control->Find(static_cast<WORD>(m.param), true);
  // If the child is missing or disabled, or the control is hidden, the focus is left alone.
  if (pm && child && (child->Style() & kPegStyleEnabled) && control->IsVisible())
    pm->SetCurrentThing(child);
}

void PostCheckFocus(PegThing* control) {
  if (PegMessageQueue* q = PegThing::MessageQueue()) q->Post(PegMessage(kMsgCheckFocus, control));
}

bool FocusLeft(PegThing* control, uint16_t child) {
  PegPresentationManager* pm = PegThing::Presentation();
  PegThing* screen = control->Parent();
  PegThing* current = pm ? pm->CurrentThing() : nullptr;
  // With no screen or no focused control, the focus counts as gone.
  if (!screen || !current) return true;
  // Focus on the bare screen is no loss: it is handed straight back to the given child.
  if (current == screen) {
    PegMessage again(kMsgTakeFocus, control, static_cast<SHORT>(child));
    TakeFocus(control, again);
    return false;
  }
  // Climbs from the focused control; meeting the screen on the way means the focus only moved
  // within it.
  for (PegThing* t = current; t; t = t->Parent())
    if (t == screen) return false;
  return true;
}

bool PopupFocusMessage(PegThing* control, const PegMessage& m, bool* chosen, uint16_t refocus) {
  switch (m.type) {
    // Becoming current again forgets an earlier choice, so a pop-up the user returns to can close
    // itself once more.
    case kPegMsgCurrent: *chosen = false; return false;
    case kPegMsgNotCurrent:
      // The focus may only be moving within the pop-up's screen.
      if (!*chosen) PostCheckFocus(control);
      return false;
    case kMsgCheckFocus:
      // The check runs from the queue, after the change of focus that caused it. A choice made in
      // the meantime still prevents the close.
      if (!*chosen && FocusLeft(control, refocus)) PostSelfClose(control);
      return true;
    default: return false;
  }
}

void CloseOwnScreen(PegThing* control) {
  CScreenController* c = GetScreenController();
  CUiPresentation* p = c ? c->Presentation() : nullptr;
  // If the controller, presentation or window wrapper is missing, w is null and nothing is closed.
  auto* w = p ? dynamic_cast<CScreenWindow*>(p->FindWrapper(control->Parent())) : nullptr;
  if (w) w->Close();
}

void PostSelfClose(PegThing* control) {
  PegMessage close(kPegMsgKeyDown, control, kCloseValue);
  // Marks the message as a self-close: CGoToMenu reads this word to tell it from the user's key,
  // which also asks for the main menu.
  close.words[0] = kCloseValue;
  if (PegMessageQueue* q = PegThing::MessageQueue()) q->Post(close);
}

// ---- Main menu

CMainMenu::CMainMenu(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, node) {}

bool CMainMenu::Initialize() {
  if (!CreateChildren()) return false;
  // The two links wrap the column: down from 5 goes to 1, and up from 1 goes to 5. Other moves are
  // left to CBaseControl.
  m_links[5] = {0, 0, 0, 1};
  m_links[1] = {0, 0, 5, 0};
  // The buttons must report losing the focus, because Message takes that as a sign of use and
  // stops the closing timer.
  for (WORD b : {1, 3, 5})
    if (PegThing* button = Find(b, true))
      button->SetSignals(static_cast<WORD>(button->SignalMask() | (1u << kPegSigFocusOut)));
  // The screen window joins the screens after its controls: the menu
  // opens once its window is current.
  PostTakeFocus(this, 1);
  return true;
}

void CMainMenu::Shown() {
  if (m_shown) return;
  // Show and take-focus both lead here; the flag keeps the second from starting the timer again.
  m_shown = true;
  MarkPopup(this);
  SetTimer(kCloseTimer, kCloseTicks, 0);
}

void CMainMenu::RequestClose() {
  PostSelfClose(this);
  // From now on lost focus posts no further check, so the close is not requested twice.
  m_closing = true;
}

int CMainMenu::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow: Shown(); break;
    case kMsgTakeFocus:
      Shown();
      TakeFocus(this, m);
      return 0;
    // A hidden menu counts as closing already, so the fall-through posts no check.
    case kPegMsgHide: m_closing = true; [[fallthrough]];
    case kPegMsgNotCurrent:
      // The focus may only be moving within the menu's screen.
      if (!m_closing) PostCheckFocus(this);
      break;
    case kMsgCheckFocus:
      if (!m_closing && FocusLeft(this, 1)) {
        // The close is being requested here, so the timer must not ask for another.
        KillTimer(kCloseTimer);
        RequestClose();
      }
      return 0;
    case kPegMsgTimer:
      if (m.param == kCloseTimer) RequestClose();
      break;
    case kPegMsgKeyDown:
      if (m.param == kCloseValue) {
        // Set before closing, since the hide or focus change this causes would otherwise post a
        // check to a menu that is going away.
        m_closing = true;
        CloseOwnScreen(this);
        return 0;
      }
      // Any other key shows that the user is there, so the menu no longer closes by itself.
      KillTimer(kCloseTimer);
      if (IsArrow(m.param) && MoveFocusByLinks(m_links, this, m.param)) return 0;
      break;
    case PegSignalType(1, kPegSigFocusOut):
    case PegSignalType(3, kPegSigFocusOut):
    case PegSignalType(5, kPegSigFocusOut): KillTimer(kCloseTimer); return 0;
    case PegSignalType(1, kPegSigClicked):
    case PegSignalType(3, kPegSigClicked):
    case PegSignalType(5, kPegSigClicked): KillTimer(kCloseTimer); return PassToScreen(this, m);
    default: break;
  }
  return CBaseControl::Message(m);
}

// ---- Go To menu

CGoToMenu::CGoToMenu(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, node) {}

bool CGoToMenu::Initialize() {
  if (!CreateChildren()) return false;
  // Slots are left, right, up and down: from 3, left goes to 9 and up goes to 7.
  m_links[3] = {9, 0, 7, 0};
  m_links[9] = {0, 3, 5, 0};
  m_links[11] = {7, 0, 0, 0};
  m_links[7] = {0, 11, 0, 0};
  m_links[5] = {0, 0, 0, 9};
  PostTakeFocus(this, 3);
  return true;
}

int CGoToMenu::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow: MarkPopup(this); break;
    case kMsgTakeFocus:
      // Repeated here because this message does not depend on a show having come first.
      MarkPopup(this);
      TakeFocus(this, m);
      return 0;
    case kPegMsgCurrent:
    case kPegMsgNotCurrent:
    case kMsgCheckFocus:
      if (PopupFocusMessage(this, m, &m_chosen, 3)) return 0;
      break;
    case kPegMsgKeyDown:
      if (m.param == kCloseValue) {
        // Escape asks for the main menu first; the self-close (value 3)
        // does not.
        if (m.words[0] != kCloseValue)
          PassToScreen(this, PegMessage(0x4005, Parent(), kBackToMainMenu));
        CloseOwnScreen(this);
        return 0;
      }
      if (IsArrow(m.param) && MoveFocusByLinks(m_links, this, m.param)) return 0;
      break;
    default:
      for (WORD b : {3, 5, 6, 7, 9, 11, 13})
        if (m.type == PegSignalType(b, kPegSigClicked)) {
          // Set before the click is passed on, so that focus lost to the newly opened screen is
          // not taken as leaving the menu.
          m_chosen = true;
          return PassToScreen(this, m);
        }
      break;
  }
  return CBaseControl::Message(m);
}

// ---- Three-button menus

CThreeButtonMenu::CThreeButtonMenu(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, nullptr), m_layout(node) {}

bool CThreeButtonMenu::Initialize() {
  // The base class was given a null node; the layout is kept in m_layout and loaded here instead.
  if (!m_layout) return false;
  LayoutLoader loader(this);
  if (!loader.Load(m_layout, nullptr)) return false;
  for (WORD b : {2, 3, 4}) {
    auto* t = dynamic_cast<CIconText*>(Find(b, false));
    // A missing button, or one of another type, is passed over and does not fail the menu.
    if (!t) continue;
    t->SetColour(3, 0);
    t->SetTextInset(10);
    const int h = GetFontHeightById(t->FontId());
    // Centres the text vertically: a button from 100 to 140 with a font 16 high gives 20 - 8 = 12.
    t->SetTextYOffset(static_cast<int16_t>((t->Rect().bottom - t->Rect().top) / 2 - h / 2));
  }
  return true;
}

int CThreeButtonMenu::Message(const PegMessage& m) {
  Invalidate();
  for (WORD b : {2, 3, 4})
    if (m.type == PegSignalType(b, kPegSigClicked)) return PassToScreen(this, m);
  return CBaseControl::Message(m);
}

// ---- Notebook host

namespace {
constexpr WORD kMsgHostReturnedTo = 0x4007;
}  // namespace

CNotebookHost::CNotebookHost(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                             const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

bool CNotebookHost::CreateChildren() { return LoadChildren(); }

int CNotebookHost::Message(const PegMessage& m) {
  // A screen it opened stepped back: the page on show hears it too.
  if (m.type == kMsgHostReturnedTo || m.type == kPegMsgCurrent)
    if (auto* book = dynamic_cast<PegNotebook*>(Find(1, true)))
      if (PegThing* page = book->GetPage(book->CurrentTab())) page->Message(m);
  // Cancel goes to the first page, whichever tab is showing, and only if that page is an info
  // page. The key still reaches CBaseControl afterwards.
  if (IsKey(m, kPegKeyCancel))
    if (auto* book = dynamic_cast<PegNotebook*>(Find(1, true)))
      if (auto* page = dynamic_cast<CBaseControlInfoPage*>(book->GetPage(0))) page->PageOperation();
  return CBaseControl::Message(m);
}

// ---- Date entry page

CDateEntryPage::CDateEntryPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                               const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

bool CDateEntryPage::Initialize() {
  if (!ObjectMap()) return false;
  // Fetched before any child is made: without a place to store the date the page refuses to open.
  m_result = GetDateSelection(*ObjectMap());
  if (!m_result) return false;
  return CreateChildren();
}

bool CDateEntryPage::CreateChildren() {
  if (!Node()) return false;
  LayoutLoader loader(this);
  if (!loader.Load(Node(), nullptr)) return false;
  // The layout must hold a calendar under this id; without one creation fails.
  m_calendar = dynamic_cast<CCalendar*>(Find(kCalendarId, false));
  return m_calendar != nullptr;
}

int CDateEntryPage::Message(const PegMessage& m) {
  if (m.type == CCalendar::kMsgDayChosen && m_calendar && m_result) {
    const CCalendar::Date d = m_calendar->GetDate();
    // The date is stored before the screen is told, because PassToScreen calls it directly and it
    // may read the selection at once.
    m_result->Pick(static_cast<uint16_t>(d.day), static_cast<uint16_t>(d.month),
                   static_cast<uint16_t>(d.year));
    PassToScreen(this, PegMessage(0x4005, Parent(), kDatePicked));
    return 0;
  }
  return CBaseControl::Message(m);
}

// ---- Scroll panel control

CScrollPanelControl::CScrollPanelControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                         const LayoutNode* node)
    : CBaseControl(id, rect, 1, map, node) {}

bool CScrollPanelControl::CreateChildren() {
  if (!Node()) return false;
  const bool ok = LoadChildren();
  // Scrolling is switched on only once the children have loaded.
  if (ok) SetScrollMode(1);
  return ok;
}

void JoinNavMenus() {
  ControlFactory::JoinClass(CMainMenu::kClassId, &Plain<CMainMenu>);
  ControlFactory::JoinClass(CGoToMenu::kClassId, &Plain<CGoToMenu>);
  ControlFactory::JoinClass(CThreeButtonMenu::kClassId, &Plain<CThreeButtonMenu>);
  // The same class under a second id: both layouts get the same behaviour.
  ControlFactory::JoinClass(CThreeButtonMenu::kSecondClassId, &Plain<CThreeButtonMenu>);
  ControlFactory::JoinClass(CNotebookHost::kClassId, &WithMap<CNotebookHost>);
  ControlFactory::JoinClass(CDateEntryPage::kClassId, &WithMap<CDateEntryPage>);
  ControlFactory::JoinClass(CScrollPanelControl::kClassId, &WithMap<CScrollPanelControl>);
}
