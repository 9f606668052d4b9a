// Waypoint editor and the waypoint item screen.
#include "editors/waypointeditor.h"

#include "editors/waypointoptions.h"

#include <cmath>
#include <cstdio>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screencontroller.h"
#include "ce/wstr.h"
#include "items/itemholder.h"
#include "items/itemvalues.h"
#include "navcommon/mediawindow.h"
#include "navcommon/coordtext.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "navcommon/position.h"
#include "navscreens/navmenus.h"
#include "navscreens/textentry.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "routes/route.h"
#include "routes/routemanager.h"
#include "routes/routepoints.h"
#include "userdata/udsexception.h"
#include "coords/intgeom.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"
#include "ui/notebook.h"
#include "ui/screenmanager.h"

namespace {

enum : WORD {
  kTextGo = 653,
  kTextInfo = 675,
  kTextLocation = 696,
  kTextLat = 691,
  kTextLong = 698,
  kTextFromHere = 640,
  kTextElevation = 597,
  kTextDate = 543,
  kTextComment = 498,
  kTextSave = 1003,
  kTextWaypointExists = 975,
  kTextUnknownError = 959,
  kTextCancelCreate = 489,
  kTextNameEntryTitle = 615,
  kTextCommentEntryTitle = 603,
  kTextNoFixDate = 762,
};

constexpr uint16_t kQuestionBox = 59, kNoticeBox = 60, kBoxText = 302;
constexpr WORD kMsgFlowEvent = 0x4005;
constexpr int32_t kDuplicateKey = -65583;
constexpr uint16_t kMapScreen = 23;
constexpr size_t kNameChars = 50, kCommentChars = 1024;

const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

std::u16string Formatted(WORD id, const std::u16string& value, size_t most) {
  std::u16string out = ce::format(Text(id), value.c_str());
  if (out.size() > most) out.resize(most);
  return out;
}

bool HasFix() {
  ovnPositionData_t cached;
  return GetCachedPosition(&cached) == 0 && cached.m_nFixState == OVN_FIX_STATE_VALID;
}

std::u16string DateText(const FILETIME& t) {
  SYSTEMTIME s{};
  if (!FileTimeToSystemTime(&t, &s)) return u"";
  return ce::format(u"%02u/%02u/%04u", unsigned{s.wMonth}, unsigned{s.wDay}, unsigned{s.wYear});
}

// Row layout of the Info page: id, caption text id (0 none), rectangle,
// whether the row is a label only.
struct Row {
  WORD id;
  WORD textId;
  PegRect rect;
  bool label;
};
constexpr Row kRows[] = {
    {CWaypointEditor::kGoCaption, kTextGo, {0, 0, 86, 40}, true},
    {CWaypointEditor::kGo, kTextGo, {87, 0, 152, 40}, false},
    {CWaypointEditor::kSave, kTextSave, {155, 0, 225, 40}, false},
    {CWaypointEditor::kSymbol, 0, {5, 44, 38, 72}, false},
    {CWaypointEditor::kName, 0, {39, 44, 225, 72}, false},
    {106, kTextLocation, {5, 76, 135, 92}, true},
    {109, kTextFromHere, {145, 76, 225, 92}, true},
    {CWaypointEditor::kFirstCoord, kTextLat, {5, 94, 135, 120}, false},
    {CWaypointEditor::kDirection, 0, {140, 94, 225, 120}, false},
    {CWaypointEditor::kSecondCoord, kTextLong, {5, 122, 135, 148}, false},
    {CWaypointEditor::kDistance, 0, {140, 122, 225, 148}, false},
    {112, kTextElevation, {5, 152, 110, 166}, true},
    {114, kTextDate, {115, 152, 225, 166}, true},
    {CWaypointEditor::kElevation, 0, {5, 168, 110, 194}, false},
    {CWaypointEditor::kDate, 0, {115, 168, 225, 194}, false},
    {116, kTextComment, {5, 198, 225, 212}, true},
    {CWaypointEditor::kComment, 0, {5, 214, 225, 240}, false},
};

MadeControl MakeEditor(const ControlArgs& a) {
  return {new CWaypointEditor(a.id, a.rect, a.node), &InitializeBaseControl};
}
MadeControl MakeItemScreen(const ControlArgs& a) {
  return {new CWaypointItemScreen(a.id, a.rect, 0, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

void RegisterWaypointEditorTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextGo, u"GO"},
      {kTextInfo, u"Info"},
      {kTextLocation, u"LOCATION"},
      {kTextLat, u"LAT"},
      {kTextLong, u"LONG"},
      {kTextFromHere, u"FROM HERE"},
      {kTextElevation, u"ELEVATION"},
      {kTextDate, u"DATE"},
      {kTextComment, u"COMMENT"},
      {kTextSave, u"Save"},
      {kTextWaypointExists, u"Waypoint %s already exists. Please select a different name."},
      {kTextUnknownError, u"Unknown error"},
      {kTextCancelCreate, u"Cancel Create Waypoint?"},
      {kTextNameEntryTitle, u"Enter Waypoint Name"},
      {kTextCommentEntryTitle, u"Enter Comment"},
      {kTextNoFixDate, u"No GPS Fix Available. Please Select Today's Date."},
  };
  if (PegLookupString(kTextCancelCreate) != nullptr) return;
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

// ---- Waypoint editor

uint16_t CWaypointEditor::Box(uint16_t layout, const WCHAR* text) {
  const uint16_t answer = ShowMessageBox(layout, kBoxText, text);
  // The box took the keys: they come back to the page's button.
  PostTakeFocus(this, m_mode == kExistingItem ? kGo : kSave);
  return answer;
}

CWaypointEditor::CWaypointEditor(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CBaseControlInfoPage(id, rect, 0, nullptr, node) {}

bool CWaypointEditor::CreateChildren() {
  if (Node() && !LoadChildren()) return false;
  if (Find(kName, true)) return true;
  // Without rows of its own in the layout the page lays them out itself,
  // from its top-left corner.
  for (const Row& r : kRows) {
    const PegRect at{static_cast<SHORT>(Rect().left + r.rect.left),
                     static_cast<SHORT>(Rect().top + r.rect.top),
                     static_cast<SHORT>(Rect().left + r.rect.right),
                     static_cast<SHORT>(Rect().top + r.rect.bottom)};
    const bool button = r.id == kGo || r.id == kSave;
    auto* t = new CIconText(at, r.textId, r.id,
                            r.label  ? kPegFrameNone | kPegTextLeft
                            : button ? kPegStyleEnabled | kPegFrameRaised
                                     : kPegStyleEnabled | kPegFrameThin | kPegTextLeft);
    if (r.label)
      t->RemoveStatus(kPegStatFocusBits);
    else
      t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
    if (r.id == kFirstCoord || r.id == kSecondCoord) t->SetCaptionById(r.textId);
    Add(t, false);
  }
  return true;
}

bool CWaypointEditor::Initialize() {
  RegisterWaypointEditorTexts();
  EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
  m_mode = slot.editMode;
  if (m_mode != kExistingItem) m_modified = true;
  if (!slot.holder.GetItem()) return false;
  if (!Parent() || !CreateChildren()) return false;
  LoadFields();
  m_dateKnown = HasFix();
  Refresh();
  PostTakeFocus(this, m_mode == kExistingItem ? kGo : kSave);
  return true;
}

void CWaypointEditor::LoadFields() {
  const CItemEditData& d = GetEditedItemSlot().holder.GetData();
  m_longitude = E5ToDegrees(d.longitude);
  m_latitude = E5ToDegrees(d.latitude);
  m_elevation = d.elevation;
  m_created = d.created;
  m_symbol = d.symbol;
  m_name = d.name;
  m_comment = d.note;
  m_objectId = d.isNew ? 0 : d.objectId;
}

void CWaypointEditor::StoreFields() {
  CItemEditData& d = GetEditedItemSlot().holder.GetData();
  const int32_t lon = DegreesToE5(m_longitude), lat = DegreesToE5(m_latitude);
  const bool changed = d.name != m_name || d.longitude != lon || d.latitude != lat ||
                       d.elevation != m_elevation || d.note != m_comment || d.symbol != m_symbol ||
                       CompareFileTime(&d.created, &m_created) != 0;
  if (!changed) return;
  d.name = m_name;
  d.longitude = lon;
  d.latitude = lat;
  d.elevation = m_elevation;
  d.note = m_comment;
  d.symbol = m_symbol;
  d.created = m_created;
  d.modified = true;
}

void CWaypointEditor::SetText(WORD child, const std::u16string& text) {
  if (auto* p = dynamic_cast<PegPrompt*>(Find(child, true))) {
    p->SetStyle(p->Style() | kPegStyleCopyText);
    p->DataSet(text.c_str());
    p->Invalidate();
  }
}

void CWaypointEditor::Refresh() {
  WCHAR first[kCoordTextChars] = {}, second[kCoordTextChars] = {};
  FormatPosition(m_latitude, m_longitude, first, second);
  SetText(kFirstCoord, first);
  SetText(kSecondCoord, second);
  SetText(kElevation, ce::format(u"%.0f m", m_elevation));
  SetText(kName, m_name);
  SetText(kDate, DateText(m_created));
  SetText(kComment, m_comment.empty() ? std::u16string(Text(kTextComment)) : m_comment);
  if (auto* symbol = dynamic_cast<CIconText*>(Find(kSymbol, true)))
    symbol->SetImage(PegGetBitmap(static_cast<DWORD>(kFirstSymbolImage + m_symbol)));
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  const double metres =
      ovnPositionDistance({RoundToMapUnit(here.longitude), RoundToMapUnit(here.latitude)},
                          {DegreesToE5(m_longitude), DegreesToE5(m_latitude)});
  SetText(kDistance, HasFix() ? ce::format(u"%.2f km", metres / 1000.0) : u"-");
}

bool CWaypointEditor::CheckName(const std::u16string& name, std::u16string* message) const {
  CItem* found = CWaypointNameCache::Instance().FindByName(name.c_str());
  if (!found) return true;
  const int32_t foundId = found->GetDetails().itemId;
  found->Release();
  if (foundId == m_objectId) return true;
  if (message) *message = Formatted(kTextWaypointExists, name, 128);
  return false;
}

bool CWaypointEditor::Save() {
  CItemHolder holder = GetEditedItemSlot().holder;
  StoreFields();
  CItemEditData& d = holder.GetData();
  if (m_mode == kExistingItem && !d.modified && !(d.attachments && d.attachments->modified))
    return true;
  std::u16string message;
  if (!CheckName(holder.GetName(), &message)) {
    Box(kNoticeBox, message.c_str());
    return false;
  }
  try {
    holder.Commit();
  } catch (const ovnCUDSException& e) {
    const std::u16string text = e.GetStatus() == kDuplicateKey
                                    ? Formatted(kTextWaypointExists, holder.GetName(), 99)
                                    : std::u16string(Text(kTextUnknownError));
    Box(kNoticeBox, text.c_str());
    return false;
  }
  m_objectId = d.objectId;
  m_mode = kExistingItem;
  GetEditedItemSlot().editMode = kExistingItem;
  m_modified = false;
  return true;
}

bool CWaypointEditor::GoTo() {
  if (!Save()) return false;
  CRoute route;
  route.Reset(nullptr);
  CRoutePoint here, target;
  route.Append(*MakeCurrentPositionPoint(&here, false));
  if (!MakeWaypointPointByName(&target, m_name.c_str())) {
    Box(kNoticeBox, Text(kTextUnknownError));
    return false;
  }
  route.Append(target);
  CRouteManager::Instance()->StartRoute(&route, false);
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreen);
  return true;
}

void CWaypointEditor::ToScreen(const PegMessage& m) {
  // The flow map of the top screen leads on from the event.
  PegThing* top = nullptr;
  if (CScreenController* c = GetScreenController())
    if (CUiPresentation* p = c->Presentation())
      if (CUiObject* screen = p->TopScreen()) top = screen->GetKitObject();
  PegMessage event = m;
  event.target = top;
  if (PegMessageQueue* q = MessageQueue(); q && top) q->Post(event);
}

void CWaypointEditor::OpenEntry(WORD child, WORD titleId, const std::u16string& text,
                                int32_t maxLength, EntryStep step) {
  PrepareTextEntry(text.c_str(), titleId);
  GetTextEntryData()->maxLength = maxLength;
  m_entry = step;
  ToScreen(PegMessage(kMsgFlowEvent, this, static_cast<SHORT>(child)));
}

void CWaypointEditor::ApplyEntry() {
  const EntryStep step = m_entry;
  m_entry = kNoEntry;
  TextEntryData* entry = GetTextEntryData();
  if (step == kNoEntry || !entry || entry->result == entry->initial) return;
  if (step == kNameEntry) {
    std::u16string message;
    if (!CheckName(entry->result, &message)) {
      // The name stays; the entry opens again with the refused text (and
      // takes the keys, so they are not handed back to the page).
      ShowMessageBox(kNoticeBox, kBoxText, message.c_str());
      const std::u16string again = entry->result;
      OpenEntry(kName, kTextNameEntryTitle, again, kNameChars, kNameEntry);
      return;
    }
    m_name = entry->result;
  } else {
    m_comment = entry->result;
  }
  m_modified = true;
  StoreFields();
  Refresh();
}

bool CWaypointEditor::SaveClicked() {
  if (!m_dateKnown && !HasFix()) {
    // The date of a waypoint made without a fix is the user's to check.
    Box(kNoticeBox, Text(kTextNoFixDate));
    m_dateKnown = true;
    return false;
  }
  const bool forMedia = m_mode == kMediaItem;
  if (!Save()) return false;
  // The media application waits for the position of its photo's waypoint.
  if (forMedia) SendCurrentPositionToMediaApp(kMediaPositionCode);
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreen);
  return true;
}

bool CWaypointEditor::BackPressed() {
  if (m_mode != kExistingItem) {
    if (Box(kQuestionBox, Text(kTextCancelCreate)) != kBoxYes) return false;
    if (m_mode == kMediaItem) SendCurrentPositionToMediaApp(kMediaPositionCode);
    return true;
  }
  return Save();
}

int CWaypointEditor::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgHide:
    case kPegMsgNotCurrent: StoreFields(); break;
    case kPegMsgCurrent:
      // The item screen hands its page "current again" once; the kit's own
      // notice to the page changes nothing more.
      if (dynamic_cast<CWaypointItemScreen*>(m.source)) {
        ApplyEntry();
        Refresh();
      }
      break;
    case kPegMsgKeyDown:
      // Back from the item screen is answered here; from a child of the
      // page it goes up to the item screen, which asks this page.
      if (m.param == kPegKeyCancel && dynamic_cast<CWaypointItemScreen*>(m.source))
        return BackPressed() ? 1 : 0;
      break;
    case kMsgTakeFocus: TakeFocus(this, m); return 0;
    case PegSignalType(kGo, kPegSigClicked): GoTo(); return 0;
    case PegSignalType(kSave, kPegSigClicked): SaveClicked(); return 0;
    case PegSignalType(kName, kPegSigClicked):
      OpenEntry(kName, kTextNameEntryTitle, m_name, kNameChars, kNameEntry);
      return 0;
    case PegSignalType(kComment, kPegSigClicked):
      OpenEntry(kComment, kTextCommentEntryTitle, m_comment, kCommentChars, kCommentEntry);
      return 0;
    default: break;
  }
  return CBaseControlInfoPage::Message(m);
}

// ---- Waypoint item screen

CWaypointItemScreen::~CWaypointItemScreen() {
  GetEditedItemSlot().Reset();
  m_notebook = nullptr;
}

bool CWaypointItemScreen::CreateChildren() {
  if (Node()) {
    LayoutLoader loader(this);
    loader.Load(Node(), ObjectMap());
  }
  m_notebook = dynamic_cast<CNotebook*>(Find(kNotebookId, true));
  if (!m_notebook) return false;
  auto page = [this](UCHAR i) {
    auto* p = dynamic_cast<CBaseControlInfoPage*>(m_notebook->GetPage(i));
    return p && p->marker == CBaseControlInfoPage::kMarker ? p : nullptr;
  };
  CBaseControlInfoPage* first = page(0);
  if (CBaseControlInfoPage* linked = page(GetProductVariant() == 1 ? 1 : 2))
    linked->LinkFirstPage(first);
  for (UCHAR i = 0; m_notebook->GetPage(i); ++i)
    if (CBaseControlInfoPage* p = page(i)) {
      p->notebook = m_notebook;
      p->property = first;
    }
  return true;
}

int CWaypointItemScreen::Message(const PegMessage& m) {
  if (m.type == kPegMsgCurrent) {
    if (!m_notebook) return 0;
    PegMessage current = m;
    current.source = this;
    if (PegThing* page = m_notebook->GetPage(m_notebook->CurrentTab())) page->Message(current);
    return CBaseControl::Message(m);
  }
  if (m.type == kPegMsgKeyDown && m.param == kPegKeyCancel && m_notebook) {
    // Back goes to the Info page, which may keep the screen.
    PegMessage ask = m;
    ask.source = this;
    if (PegThing* first = m_notebook->GetPage(0); first && first->Message(ask) == 0) return 0;
    CloseOwnScreen(this);
    return 0;
  }
  return CBaseControl::Message(m);
}

void JoinWaypointItemScreen() {
  RegisterWaypointEditorTexts();
  ControlFactory::JoinClass(CWaypointItemScreen::kClassId, &MakeItemScreen);
  ControlFactory::JoinClass(CWaypointEditor::kClassId, &MakeEditor);
  JoinWaypointOptionsPage();
}
