// The route editor; see routeeditor.h.
#include "routes/routeeditor.h"

#include <any>
#include <typeinfo>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/screencontroller.h"
#include "ce/utf.h"
#include "ce/wstr.h"
#include "items/itemstore.h"
#include "navcommon/displayformat.h"
#include "navcommon/distanceunits.h"
#include "navscreens/navmenus.h"
#include "navscreens/textentry.h"
#include "peg/pegstring.h"
#include "routes/routecontexts.h"
#include "routes/routedisplay.h"
#include "routes/routemanager.h"
#include "routes/routetexts.h"
#include "routescreens.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"
#include "ui/notebook.h"
#include "ui/screenmanager.h"
#include "ui/textutils.h"
#include "userdata/udsexception.h"

namespace {

// Runs the route editor, a notebook screen whose pages work on one route held in the shared
// RouteEditContext, and supplies the texts and dialogs those pages share. Edits change only the
// route in memory and mark the context as changed; the route is stored when the Cancel key leads
// to OfferSave or when Go starts it. Names and comments are typed on another screen: a page fills
// the shared TextEntryData, posts a flow event and takes the result over once the editor is
// current again.
constexpr uint16_t kQuestionBox = 58, kQuestionLayout = 300;
constexpr uint16_t kErrorBox = 66, kLimitBox = 60, kBoxText = 302;
constexpr WORD kMsgFlowEvent = 0x4005, kMsgRefresh = 0x4007;
constexpr uint16_t kMapScreen = 23;
constexpr int kNameFont = 10;

}  // namespace

namespace routescreens {

// May run any number of times, and each page's Initialize calls it: an id that already has a text
// keeps it.
void RegisterTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextGo, u"GO"},
      {kTextPoints, u"POINTS"},
      {kTextLength, u"LENGTH"},
      {kTextProfile, u"Vertical Profile"},
      {kTextCommentLabel, u"COMMENT"},
      {kTextInfo, u"Info"},
      {kTextSaveRoute, u"Save Route"},
      {kTextEnterName, u"Enter Route Name"},
      {kTextEnterComment, u"Enter Comment"},
      {kTextUnknownError, u"Unknown error"},
      {kTextPointsTitle, u"Points"},
      {kTextEditPoints, u"EDIT POINTS"},
      {kTextKeepTwoPoints,
       u"Can not delete the point from this route. Route should have at least two points."},
      {kTextDeletePoint, u"Delete Point?"},
      {kTextOptions, u"Options"},
      {kTextDuplicateRoute, u"Duplicate Route"},
      {kTextDeleteRoute, u"Delete Route"},
      {kTextEmptyName, u"Empty route name"},
      {kTextRouteLimit, u"The point limit for this unit has been reached."},
  };
  RegisterRouteTexts();
  // Entries are added one by one so that an id already known skips only itself, not the rest of
  // the table.
  for (const PegStringEntry& e : kTexts)
    if (!PegHasString(e.id)) PegAddStringTable(&e, 1);
}

// Gives an empty text for an unknown id, never null, so the result can go straight into a format
// call or a string.
const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

// Returns the id of the button pressed, which callers compare with kYes. Without a screen
// controller the plain message box asks instead.
uint16_t Ask(const WCHAR* question) {
  if (CScreenController* c = GetScreenController())
    return static_cast<uint16_t>(c->ShowDialog(kQuestionBox, kQuestionLayout, question, 1, 1));
  return ShowMessageBox(kQuestionBox, kQuestionLayout, question);
}

void ShowError(const std::u16string& text) { ShowMessageBox(kErrorBox, kBoxText, text.c_str()); }

void ShowLimit(const WCHAR* text) { ShowMessageBox(kLimitBox, kBoxText, text); }

// Posts the flow event to the screen window holding the control (the
// editor opens over the list), whose flow row leads on.
void ToScreen(PegThing* from, WORD event) {
  // Climbs from the control to the editor screen and takes the window above it. A control outside
  // an editor finds no such window, and nothing is posted.
  PegThing* top = nullptr;
  for (PegThing* t = from; t && !top; t = t->Parent())
    if (dynamic_cast<CRouteEditorScreen*>(t)) top = t->Parent();
  // Posted rather than called, so the flow acts after the current message has been dealt with.
  if (PegMessageQueue* q = from->MessageQueue(); q && top)
    q->Post(PegMessage(kMsgFlowEvent, top, static_cast<SHORT>(event)));
}

// Gives null once the context is no longer the current one. The pointers are compared before the
// context is read, so a page may keep an old pointer and still ask. The route stays owned by the
// context; don't keep the result across a dialog.
CRoute* RouteOf(RouteEditContext* context) {
  return context && GetRouteEditContext() == context ? context->route.get() : nullptr;
}

}  // namespace routescreens

using namespace routescreens;

namespace {

// Only units with an id up to 2 are worded from the route's length; another unit, or none, gives
// the fixed zero text.
std::u16string LengthText(const CRoute& route) {
  const auto& units = GetDistanceUnitRegistry().Current();
  if (units && units->GetId() <= 2)
    return DistanceUnitRegistry::ShowMetres(*units, route.GetLength());
  return u"0.00 ";
}

}  // namespace

// Rethrows the failure to sort it by type and shows a matching text. The pointer must hold an
// exception. The result is false in each case, so a caller can return it as its own.
bool ShowRouteError(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_cast&) {
    ShowError(u"Internal error (bad cast)");
  } catch (const CBrenloException& e) {
    ShowError(ce::from_utf8(e.what()));
  } catch (...) {
    ShowError(Text(kTextUnknownError));
  }
  return false;
}

// --- the editor ---

bool CRouteEditorScreen::CreateChildren() {
  RegisterTexts();
  // The editor has no built-in layout: without a node, or without a notebook in it, creation
  // fails.
  if (!Node()) return false;
  LayoutLoader loader(this);
  loader.Load(Node(), ObjectMap());
  m_notebook = dynamic_cast<CNotebook*>(Find(kNotebookId, true));
  return m_notebook != nullptr;
}

PegThing* CRouteEditorScreen::CurrentPage() const {
  return m_notebook ? m_notebook->GetPage(m_notebook->CurrentTab()) : nullptr;
}

void CRouteEditorScreen::OfferSave() {
  // Asks only about a route with unsaved changes, and does nothing if there is none.
  RouteEditContext* context = GetRouteEditContext();
  // A deleted route has nothing left to save.
  if (context == nullptr || !context->route || !context->route->modified ||
      context->state == kRouteEditDeleted)
    return;
  if (Ask(Text(kTextSaveRoute)) != kYes) return;
  CRoute& route = *context->route;
  RunRouteAction([&] {
    // A stored route that kept its name doesn't count as a clash with itself.
    if (CRouteManager::Instance()->IsRouteNameTaken(route)) {
      WCHAR text[128];
      ce_swprintf(text, 128, Text(kTextRouteExists), route.name.c_str());
      ShowError(text);
      // Leaves only the lambda; the route stays modified and the changed flag stays set.
      return;
    }
    route.Save();
    // Comes after Save, so a save that throws leaves the flag as it was.
    context->ovnSetChangedFlag(0);
  });
}

int CRouteEditorScreen::Message(const PegMessage& m) {
  if (m.type == kPegMsgCurrent || m.type == kMsgRefresh) {
    PegMessage forwarded = m;
    // The page tells a return to the editor from its own focus by this source: the Info page casts
    // it to CRouteEditorScreen and refreshes only if that succeeds.
    forwarded.source = this;
    if (PegThing* page = CurrentPage()) page->Message(forwarded);
    return CBaseControl::Message(m);
  }
  if (m.type == kPegMsgKeyDown && m.param == kPegKeyCancel) {
    // Saving needs the context's route, so it is offered while the screen is still up. The close
    // that follows doesn't depend on the answer.
    OfferSave();
    CloseOwnScreen(this);
    return 0;
  }
  return CBaseControl::Message(m);
}

// --- the Info page ---

bool CRouteInfoPage::Initialize() {
  RegisterTexts();
  m_context = GetRouteEditContext();
  // May be null: unlike the Points and Options pages, this one still opens, and its handlers
  // return early without a route.
  m_route = RouteOf(m_context);
  if (!CreateChildren()) return false;
  SetTitle(Text(kTextInfo));
  Refresh();
  return true;
}

bool CRouteInfoPage::CreateChildren() {
  if (Node() && !LoadChildren()) return false;
  // The name field stands for the whole set: if the layout brought it, none of the built-in rows
  // are made.
  if (Find(kName, true)) return true;
  // The rows of the screen, left to right and top to bottom; an id of 0 is
  // a label.
  struct Row {
    WORD id;
    WORD text;
    // Measured from the page's top left corner; with the page at x 10, the GO button's left of 87
    // becomes 97.
    SHORT left, top, right, bottom;
    bool clicks;
  };
  static const Row kRows[] = {
      {0, kTextGo, 0, 5, 87, 67, false},
      {kGo, kTextGo, 87, 5, 152, 67, true},
      {kName, 0, 6, 70, 226, 108, true},
      {0, kTextPoints, 10, 110, 90, 129, false},
      {kPoints, 0, 85, 110, 226, 129, false},
      {0, kTextLength, 10, 135, 90, 154, false},
      {kLength, 0, 85, 135, 226, 154, false},
      {kProfile, kTextProfile, 6, 160, 226, 193, true},
      {0, kTextCommentLabel, 10, 200, 110, 215, false},
      {kComment, 0, 6, 220, 226, 295, true},
  };
  const SHORT x = Rect().left, y = Rect().top;
  for (const Row& r : kRows) {
    const PegRect at{static_cast<SHORT>(x + r.left), static_cast<SHORT>(y + r.top),
                     static_cast<SHORT>(x + r.right), static_cast<SHORT>(y + r.bottom)};
    DWORD style = kPegStyleEnabled | kPegTextLeft;
    if (r.clicks) style |= kPegFrameThin;
    auto* t = new CIconText(at, r.text, r.id, style);
    // Adds the click to the signals the control already sends; without it Message would never see
    // a press on the row.
    if (r.clicks) t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
    Add(t, false);
  }
  return true;
}

void CRouteInfoPage::SetField(WORD child, const std::u16string& text) {
  auto* t = dynamic_cast<CIconText*>(Find(child, true));
  if (t == nullptr) return;
  // Set before DataSet because callers pass temporary strings, whose characters are gone after the
  // call; the control must keep its own copy.
  t->SetStyle(t->Style() | kPegStyleCopyText);
  t->DataSet(text.c_str());
  t->Invalidate();
}

// A missing control and a control without text both give an empty string.
std::u16string CRouteInfoPage::FieldText(WORD child) const {
  auto* t = dynamic_cast<CIconText*>(Find(child, true));
  return t && t->DataGet() ? std::u16string(t->DataGet()) : std::u16string();
}

void CRouteInfoPage::Refresh() {
  if (m_route == nullptr) return;
  // An entry stays pending until its text comes back changed: the editor
  // may be current again before the entry screen is.
  if (TextEntryData* entry = GetTextEntryData(); entry && entry->result != entry->initial) {
    // The entry data is shared by all pages, so m_pending says whether the changed text is this
    // page's and which field it belongs to. With kNoEntry the text is left alone.
    if (m_pending == kNameEntry) m_route->SetName(entry->result.c_str());
    if (m_pending == kCommentEntry) m_route->SetComment(entry->result.c_str());
    if (m_pending != kNoEntry) m_context->ovnSetChangedFlag(1);
    m_pending = kNoEntry;
  }
  SetField(kPoints, ce::format(u"%d", static_cast<int>(m_route->GetPointCount())));
  SetField(kLength, LengthText(*m_route));
  PegThing* name = Find(kName, true);
  // Only the shown text is fitted to the field; the route keeps its full name.
  SetField(kName, name ? FitTextToWidth(m_route->name, name, kNameFont, 3) : m_route->name);
  SetField(kComment, m_route->comment);
  if (PegThing* comment = Find(kComment, true)) {
    PegRect r = comment->Rect();
    // An empty comment gets a box 30 high, a filled one reaches down to 295 below the page's top.
    // With the built-in rows the box starts at 220, so it ends at 250 or 295.
    const SHORT bottom = m_route->comment.empty() ? static_cast<SHORT>(r.top + 30)
                                                  : static_cast<SHORT>(Rect().top + 295);
    if (r.bottom != bottom) {
      r.bottom = bottom;
      comment->Resize(r);
    }
  }
}

// Fills the shared entry data, notes which field is being typed, then asks the flow for the entry
// screen. Refresh does the second half, so m_pending has to be set before the editor is current
// again.
void CRouteInfoPage::OpenEntry(int32_t kind) {
  TextEntryData* entry = GetTextEntryData();
  if (entry == nullptr || m_route == nullptr) return;
  const bool name = kind == kNameEntry;
  PrepareTextEntry(entry, name ? m_route->name.c_str() : m_route->comment.c_str(),
                   name ? kTextEnterName : kTextEnterComment);
  entry->maskKind = kEntryNoMask;
  entry->entryMode = name ? kEntryName : kEntryFreeText;
  entry->maxLength = name ? 50 : 1024;
  m_pending = kind;
  ToScreen(this, name ? kName : 22);
}

void CRouteInfoPage::Go() {
  if (m_route == nullptr) return;
  // The map shows the route under its length as title; any result but 2 leaves the user in the
  // editor.
  if (ShowRouteOnMap(*m_route, FieldText(kLength).c_str()) != 2) return;
  CRoute& route = *m_route;
  const bool done = RunRouteAction([&] {
    // The manager guides along its own clone, with the current position put first, so the route
    // edited here gets no extra point and can be saved as it is.
    CRouteManager::Instance()->StartRoute(&route, true);
    // Must follow StartRoute, which cancels a running route and so switches that route's alarms
    // off.
    CBrenloAlarms::Instance()->SetRouteAlarms(&route, true);
    if (route.modified) route.Save();
  });
  // After a failure the editor stays open; otherwise the screens above the map are closed.
  if (!done) return;
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreen);
}

int CRouteInfoPage::Message(const PegMessage& m) {
  // Another page may have put a new route into the context.
  m_route = RouteOf(m_context);
  switch (m.type) {
    case kPegMsgCurrent:
      // The editor's screen is current again (an entry closed); the page's
      // own focus is not a return.
      if (dynamic_cast<CRouteEditorScreen*>(m.source) == nullptr) break;
      [[fallthrough]];
    case kPegMsgShow:  // the notebook shows the page again
    case kMsgRefresh: Refresh(); break;
    case PegSignalType(kGo, kPegSigClicked): Go(); return 0;
    case PegSignalType(kProfile, kPegSigClicked):
      // BuildRouteProfile throws below two points, so such a click is dropped quietly here.
      if (m_route == nullptr || m_route->GetPointCount() < 2) return 0;
      if (!RunRouteAction([&] { BuildRouteProfile(*m_route); })) return 0;
      // Unlike the other clicks, this one goes on to the base class, but only once the profile has
      // been built.
      break;
    case PegSignalType(kName, kPegSigClicked):
    case PegSignalType(20, kPegSigClicked): OpenEntry(kNameEntry); return 0;
    case PegSignalType(22, kPegSigClicked):
    case PegSignalType(kComment, kPegSigClicked): OpenEntry(kCommentEntry); return 0;
    default: break;
  }
  return CTitledScreen::Message(m);
}

namespace {

// Like the makers below, only constructs the control and hands back the function that initializes
// it, so no page is filled at this point.
MadeControl MakeEditor(const ControlArgs& a) {
  return {new CRouteEditorScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeInfoPage(const ControlArgs& a) {
  return {new CRouteInfoPage(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakePointsPage(const ControlArgs& a) {
  return {new CRoutePointsPage(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeOptionsPage(const ControlArgs& a) {
  return {new CRouteOptionsPage(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// Ties each class id to its maker, which lets the control factory build the editor and its pages
// by id.
void JoinRouteEditorClasses() {
  RegisterTexts();
  ControlFactory::JoinClass(CRouteEditorScreen::kClassId, &MakeEditor);
  ControlFactory::JoinClass(CRouteInfoPage::kClassId, &MakeInfoPage);
  ControlFactory::JoinClass(CRoutePointsPage::kClassId, &MakePointsPage);
  ControlFactory::JoinClass(CRouteOptionsPage::kClassId, &MakeOptionsPage);
}
