// The profile selection, options and tab pages, and applying a profile.
#include <cstring>

#include "appcontrols/controlfactory.h"
#include "appscreens/sharedrecords.h"
#include "brenlo/appsingletons.h"
#include "ce/bytes.h"
#include "deckapp/deckapp.h"
#include "navcommon/navtexts.h"
#include "navcommon/selection.h"
#include "navscreens/activityprofile.h"
#include "navscreens/placesfilter.h"
#include "navscreens/textentry.h"
#include "peg/pegcontrols.h"
#include "peg/pegkit.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "sensors/sensormanager.h"
#include "settings/profilescreens.h"

#include "ui/buttonlabels.h"
#include "ui/dropdown.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"
#include "ui/layoutreader.h"
#include "ui/notebook.h"
#include "ui/listrow.h"
#include "ui/screenmanager.h"

namespace pf = profilefield;

namespace {

constexpr uint16_t kEntryBitmap = 77;
// A private message the page posts to itself: CreateChildren puts the button's id in param, and
// Message looks the button up again when the message arrives.
constexpr WORD kMsgFirstFocus = 0x4100;
constexpr DWORD kEntryStyle = 0xD0000081;
constexpr DWORD kZoneStyle = 0xD0000041;

// A null map gives a null context instead of a crash, so callers need just one null test on the
// result.
CProfileEditContext* EditContext(ovnCNamedObjectMap* map) {
  return map != nullptr ? GetProfileEditContext(*map) : nullptr;
}

// Empties a choice row and gives it one entry per text (ids from 1), made
// when its pop-up is first needed.
void Refill(CDropDownList* row, const std::vector<std::u16string>& texts, DWORD style) {
  if (row == nullptr) return;
  // The callback can run long after this call returns, so it captures the row pointer and the
  // style by value, not by reference. The index counts from 0 and the control id from 1: the text
  // at index 4 becomes the entry with id 5.
  row->DeferEntries(texts, [row, style](int index, const WCHAR* text) -> PegThing* {
    CListRowItem* entry = ListRow::MakeTextItem(row, text, static_cast<uint16_t>(index + 1),
                                                kEntryBitmap, 0, 0, style);
    if (entry == nullptr) return nullptr;
    // A chosen entry closes the pop-up through its click.
    entry->SetSignals(static_cast<WORD>(entry->SignalMask() | (1u << kPegSigClicked)));
    entry->SetColour(kPegColourText, 15);
    entry->SetColour(kPegColourSelectedText, 15);
    return entry;
  });
  row->Invalidate();
}

}  // namespace

// Gives other code the same deferred filling with the entry style fixed, the one the alert
// distance rows use too. The time zone row calls Refill directly because it needs kZoneStyle.
void RefillChoice(CDropDownList* row, const std::vector<std::u16string>& texts) {
  Refill(row, texts, kEntryStyle);
}

namespace {

// One maker serves all the page classes joined at the end, so each of them needs a constructor
// taking id, rectangle, object map and layout node in this order. The raw pointer is handed to the
// caller together with the function that initializes the control.
template <typename Page>
MadeControl Make(const ControlArgs& a) {
  return {new Page(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

// Signal types come in blocks of 16 per control, so the remainder is the signal number whatever
// the control's id. The lower bound comes first because system messages lie below the signal range
// and could otherwise give the same remainder.
bool IsClick(const PegMessage& m) {
  return m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kPegSigClicked;
}

// Clicks go on to the screen, whose link table acts on them.
void ClickToScreen(PegThing* page, const PegMessage& m) {
  // A page that is not attached to a parent drops the click here.
  if (IsClick(m) && page->Parent() != nullptr) page->Parent()->Message(m);
}

void CloseToMap() {
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), 23);
}

}  // namespace

// ---------------------------------------------------------------------------
// Applying.

bool ApplyProfileRecord(ProfileRecord* record, int index) {
  // JoinProfileScreens installs this function as the applier of CProfileSettings. The index serves
  // just to find the background that goes with the record.
  return ActivityProfile(record, CProfileSettings::BackgroundOf(index)).ApplyAll();
}

// ---------------------------------------------------------------------------
// Selection page.

CProfileSelectionPage::CProfileSelectionPage(uint16_t id, const PegRect& rect,
                                             ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

// Leaving the page ends the edit. The edited profile is released first, since it may also be the
// current one, and GetProfile is asked for the current record only afterwards, so no pointer from
// before the release is used. An index of kNoProfile means that no profile was picked here.
CProfileSelectionPage::~CProfileSelectionPage() {
  CProfileSettings* settings = CProfileSettings::Instance();
  if (CProfileEditContext* edit = EditContext(ObjectMap());
      edit != nullptr && edit->index != CProfileEditContext::kNoProfile)
    settings->ReleaseProfile(edit->index);
  // The cached current profile equals the store again.
  const int current = settings->CurrentIndex();
  // The record is read from the store into the cached copy in place. If that load fails, the copy
  // is released rather than kept in an unknown state.
  if (!CProfileSettings::LoadProfileRecord(settings->GetProfile(current),
                                           CProfileSettings::ProfileId(current),
                                           CProfileSettings::kRecordAttribute))
    settings->ReleaseProfile(current);
  settings->SaveCurrentIndex();
}

bool CProfileSelectionPage::Initialize() {
  if (!CreateChildren()) return false;
  // Key 606 on control 1 leads to control 3, and key 607 on control 3 leads back to control 1.
  // Message looks these pairs up by the focused control's id and the key.
  m_focus.Set(1, 606, 3);
  m_focus.Set(3, 607, 1);
  return true;
}

bool CProfileSelectionPage::CreateChildren() {
  if (!LoadChildren()) return false;
  Find(6, true);
  // The starting focus is given once per page object; building the children again leaves the focus
  // alone.
  if (m_firstShow) {
    m_firstShow = false;
    const int current = CProfileSettings::Instance()->CurrentIndex();
    // Buttons are numbered from 1 and profiles from 0, so profile 2 gives button 3. An index
    // outside 0 to 2 gives 0, which means that no button is focused.
    const uint16_t button = current >= 0 && current <= 2 ? static_cast<uint16_t>(current + 1) : 0;
    if (PegThing* focus = button ? Find(button, true) : nullptr) {
      focus->AddStatus(256);
      // Given once the screen is up: opening makes the screen itself
      // current last.
      if (PegMessageQueue* q = MessageQueue()) {
        // The message carries the id and not the pointer, so a button that is gone by the time of
        // delivery is simply not found.
        PegMessage m(kMsgFirstFocus, this, static_cast<SHORT>(button));
        q->Post(m);
      }
    }
  }
  return true;
}

void CProfileSelectionPage::Edit(int index) {
  CProfileEditContext* edit = EditContext(ObjectMap());
  if (edit == nullptr) return;
  // Index and record are set together and must describe the same profile: the pages opened next
  // take the record from here, and this page's destructor releases by the index. The record is a
  // pointer into the settings, not a copy.
  edit->index = index;
  edit->record = CProfileSettings::Instance()->GetProfile(index);
}

int CProfileSelectionPage::Message(const PegMessage& m) {
  PegKit* kit = PegKit::Current();
  if (m.type == kMsgFirstFocus && kit != nullptr) {
    if (PegThing* focus = Find(static_cast<WORD>(m.param), true))
      kit->Presentation().SetCurrentThing(focus);
    return 0;
  }
  if (m.type == kPegMsgKeyDown && m.param >= 606 && m.param <= 609 && kit != nullptr) {
    PegThing* focused = kit->Presentation().CurrentThing();
    // A target of 0 means that the table has no entry for this control and key. That case, and a
    // target that is missing or cannot take the focus, falls through to the base class and its
    // normal movement.
    if (const uint16_t to = focused ? m_focus.Target(focused->Id(), m.param) : 0)
      if (PegThing* target = Find(to, true); target != nullptr && target->IsFocusable()) {
        kit->Presentation().SetCurrentThing(target);
        // Taken: the kit's own movement would step on from the target.
        return 0;
      }
  }
  // Each profile has two buttons: ids 1 and 6 pick profile 0, 2 and 7 pick profile 1, 3 and 8 pick
  // profile 2. This must come before ClickToScreen, because the screen's link may open a page that
  // reads the edit context Edit fills.
  for (int i = 0; i < 3; ++i)
    if (m.type == PegSignalType(static_cast<WORD>(i + 1), kPegSigClicked) ||
        m.type == PegSignalType(static_cast<WORD>(i + 6), kPegSigClicked))
      Edit(i);
  ClickToScreen(this, m);
  return CBaseControl::Message(m);
}

// ---------------------------------------------------------------------------
// What the pages share.

CProfilePage::CProfilePage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                           const LayoutNode* node)
    : CTitledScreen(id, rect, map, node) {
  // The page works on the shared record itself, so a change made on one tab is at once in the data
  // the other tabs see. Without a context no record is taken from it, and the handlers therefore
  // test m_profile before use.
  if (CProfileEditContext* edit = EditContext(map)) m_profile = edit->record;
}

// Must succeed before Row is called, since Row looks up controls that LoadChildren creates. The
// title is given as a text number.
bool CProfilePage::BuildRows(uint16_t title) {
  if (!LoadChildren()) return false;
  SetTitle(NavText(title));
  return true;
}

CDropDownList* CProfilePage::Row(uint16_t id) {
  auto* row = dynamic_cast<CDropDownList*>(GetControlStyled(this, id, true));
  // A null is stored too when the control is missing or is no drop-down list. Show, Selected and
  // Refill accept null, so a layout may leave out a row without breaking the page.
  m_rows[id] = row;
  return row;
}

// A missing row reads as -1, which callers that use the result as a table index must rule out
// first.
int CProfilePage::Selected(const CDropDownList* row) {
  return row != nullptr ? row->GetSelectedIndex() : -1;
}

// Expects the row to have its entries already, because the index is checked against Count. Fill
// first, then show.
void CProfilePage::Show(CDropDownList* row, int index) {
  if (row == nullptr) return;
  if (index >= 0 && index < row->Count()) {
    row->SelectIndex(index);
    return;
  }
  // A stored value that matches no entry leaves the row blank instead of showing a wrong choice.
  // The record keeps that value until the user picks an entry.
  row->SelectIndex(-1);
  row->DataSet(u"");
  row->Invalidate();
}

// Turns a stored value into its entry number: 30000 in kBacklightTimers gives 2. A value that is
// not in the table, such as 20000, gives -1, which Show turns into a blank row.
int CProfilePage::TableIndex(const int32_t* table, int count, int32_t value) {
  for (int i = 0; i < count; ++i)
    if (table[i] == value) return i;
  return -1;
}

int CProfilePage::Message(const PegMessage& m) { return CTitledScreen::Message(m); }

// ---------------------------------------------------------------------------
// Options page (the notebook).

CProfileOptionsPage::~CProfileOptionsPage() {
  // Edits are written out when the notebook goes away, not when they are made: the tabs change
  // just the record in memory, and this destructor stores it, saves the places filter and applies
  // the profile if it is the current one.
  if (m_profile == nullptr) return;
  CProfileSettings* settings = CProfileSettings::Instance();
  // The index is found from the record pointer. A record the settings no longer hold gives kNone,
  // and nothing is stored under a wrong id.
  const int index = settings->IndexOfProfile(m_profile);
  if (index == CProfileSettings::kNone) return;
  StoreProfileRecord(*m_profile, CProfileSettings::ProfileId(index), 0,
                     CProfileSettings::kRecordAttribute);
  if (PlacesFilter* filter = GetProfilePlacesFilter(index)) filter->Save(0);
  if (settings->IsCurrentProfile(m_profile)) CProfileSettings::Apply(m_profile, index);
}

void CProfileOptionsPage::Draw() {
  // A notebook with its tab strip paints all of its rectangle (the strip,
  // the tabs and the page): the scheme fill is left to what it leaves
  // free, so the first paint does not fill the notebook's area twice.
  const CNotebook* book = nullptr;
  for (PegThing* c = First(); c != nullptr && book == nullptr; c = c->Next())
    if (c->Type() == kPegTypeNotebook) book = dynamic_cast<const CNotebook*>(c);
  PegScreen* s = Screen();
  // The split painting below needs a visible notebook with a tab strip, a plain scheme fill and a
  // screen. In any other case, such as a background bitmap, the normal drawing does the whole job.
  if (book == nullptr || book->TabStrip() == 0 || !book->IsVisible() || !HasSchemeFill() ||
      BackgroundBitmap() != 0 || s == nullptr || !IsVisible()) {
    CProfilePage::Draw();
    return;
  }
  s->BeginDraw(this);
  StandardBorder(SchemeFill(), false);
  PegBrush fill;
  fill.filled = true;
  fill.fill = SchemeFill();
  fill.width = 0;
  // Painting is limited to the part of the client area inside the clip, and the notebook is cut to
  // the same area, so the four strips never reach outside what needs repainting.
  const PegRect area = ClientRect() & s->Clip();
  const PegRect in = area & book->Rect();
  // Edges are inclusive, hence the steps of one pixel around the notebook. With an area of rows 0
  // to 399 and a notebook on rows 30 to 399, the part above is rows 0 to 29 and the part below is
  // 400 to 399, which is empty and skipped.
  auto part = [&](SHORT left, SHORT top, SHORT right, SHORT bottom) {
    const PegRect r = {left, top, right, bottom};
    if (!r.IsEmpty()) s->Rectangle(r, fill);
  };
  // The notebook lies wholly outside the area to repaint, so all of that area gets the fill.
  if (in.IsEmpty()) {
    part(area.left, area.top, area.right, area.bottom);
  } else {
    // Above, below, left and right of the notebook.
    part(area.left, area.top, area.right, static_cast<SHORT>(in.top - 1));
    // The strips above and below take the full width, while the side strips keep to the notebook's
    // rows, so no pixel is filled twice.
    part(area.left, static_cast<SHORT>(in.bottom + 1), area.right, area.bottom);
    part(area.left, in.top, static_cast<SHORT>(in.left - 1), in.bottom);
    part(static_cast<SHORT>(in.right + 1), in.top, area.right, in.bottom);
  }
  // The children come after the fill, or the strips would cover those outside the notebook.
  // BeginDraw and EndDraw must stay paired around all of the painting.
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

bool CProfileOptionsPage::Initialize() {
  CProfileEditContext* edit = EditContext(ObjectMap());
  // Without an edit context there is no profile to show, so the page reports failure instead of
  // opening empty.
  if (edit == nullptr) return false;
  m_profile = edit->record;
  return CreateChildren();
}

bool CProfileOptionsPage::CreateChildren() {
  const LayoutNode* node = Node();
  if (node == nullptr || node->record == nullptr) return false;
  // The first notebook has the Navigation tab; the variants without the
  // compass and barometer take the second.
  const int32_t variant = GetProductVariant();
  // Variants 3 and 5 take the first node and other variants the second: variant 4 with two
  // notebooks gets the second one. A layout with a single notebook gives that one to every
  // variant.
  const LayoutNode* chosen =
      variant == 3 || variant == 5 || node->next == nullptr ? node : node->next;
  // The copy ends the list after the chosen notebook; passing the node itself would let the loader
  // go on to the one that follows it.
  const LayoutNode single{chosen->record, nullptr};
  LayoutLoader loader(this);
  return loader.Load(&single, ObjectMap());
}

int CProfileOptionsPage::Message(const PegMessage& m) {
  // Clicks with these ids stop here, before ClickToScreen could set off a screen link with the
  // same number.
  for (WORD id : {1, 2, 3, 4, 34})
    if (m.type == PegSignalType(id, kPegSigClicked)) return 0;
  ClickToScreen(this, m);
  // Calls the control base directly, so the handling in CProfilePage and CTitledScreen is passed
  // over for this page.
  return CBaseControl::Message(m);
}

// ---------------------------------------------------------------------------
// General (Info) page.

std::u16string CProfileInfoPage::DisplayName() const {
  return m_profile != nullptr ? ActivityProfile(m_profile).GetName() : u"";
}

bool CProfileInfoPage::CreateChildren() {
  const LayoutNode* node = Node();
  if (node == nullptr) return false;
  LayoutLoader loader(this);
  // This page loads its layout itself, with no object map, instead of through BuildRows, and so
  // sets its own title below.
  if (!loader.Load(node, nullptr)) return false;
  SetTitle(NavText(675));
  m_name = dynamic_cast<PegPrompt*>(Find(2, false));
  if (m_name != nullptr) {
    m_name->DataSet(DisplayName().c_str());
    // A tap takes the focus to the name, which says so to the page.
    m_name->AddStatus(kPegStatFocusBits);
    m_name->SetSignals(static_cast<WORD>(m_name->SignalMask() | (1u << kPegSigFocusIn)));
  }
  return true;
}

void CProfileInfoPage::StartRename() {
  TextEntryData* entry = ObjectMap() ? GetTextEntryData(ObjectMap()) : nullptr;
  // Without the shared text entry data or a profile the rename does not start, and m_renamePending
  // stays as it was.
  if (entry == nullptr || m_profile == nullptr) return;
  PrepareTextEntry(entry, DisplayName().c_str(), 0);
  entry->maxLength = 15;
  // Marks that a result is awaited. While it is set, another focus signal from the name does not
  // start a second entry, and RenameStep knows that it has something to collect. The loop below
  // then climbs to the ancestor that sits directly on the presentation, which is the screen that
  // owns the link.
  m_renamePending = true;
  // The screen's link 1 opens the text entry.
  for (PegThing* t = this; t != nullptr; t = t->Parent())
    if (t->Parent() == Presentation())
      if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(0x4005, t, 1));
}

void CProfileInfoPage::RenameStep() {
  if (!m_renamePending) return;
  // Cleared before the result is looked at, so one text entry is taken at most once, however often
  // the page becomes current. An unchanged text does not reach Rename, and the profile then keeps
  // its name id.
  m_renamePending = false;
  if (TextEntryData* entry = ObjectMap() ? GetTextEntryData(ObjectMap()) : nullptr)
    if (entry->result != entry->initial) Rename(entry->result);
}

bool CProfileInfoPage::Rename(const std::u16string& name) {
  // The name field has 32 bytes, room for 16 two-byte units. With at most 15 units, or 30 bytes,
  // the last unit stays zero and ends the text. StartRename sets the same limit for the entry.
  if (m_profile == nullptr || name.size() > 15) return false;
  // The whole field is cleared first, so a shorter name leaves no tail of the longer one before
  // it.
  std::memset(m_profile->bytes + pf::kName, 0, 32);
  for (size_t i = 0; i < name.size(); ++i)
    ce::put_le16(m_profile->bytes + pf::kName + 2 * i, name[i]);
  // The typed text now names the profile, so the number of a predefined name must not stay in the
  // record.
  m_profile->Set32(pf::kNameId, 0);
  if (m_name != nullptr) {
    m_name->DataSet(name.c_str());
    m_name->Invalidate();
  }
  return true;
}

int CProfileInfoPage::Message(const PegMessage& m) {
  if (m.type == PegSignalType(3, kPegSigClicked)) {
    // The profile is selected before the screens close, while this page and its record pointer are
    // still in use.
    CProfileSettings::Instance()->SelectProfileByRecord(m_profile, false);
    CloseToMap();
    return 0;
  }
  // When the name gets the focus again with a rename still pending, the signal goes on to the base
  // class instead of opening the text entry anew.
  if (m.type == PegSignalType(2, kPegSigFocusIn) && !m_renamePending) {
    StartRename();
    return 0;
  }
  if (m.type == kPegMsgCurrent) RenameStep();
  return CProfilePage::Message(m);
}

// ---------------------------------------------------------------------------
// Display page.

namespace {
constexpr int32_t kLevels[4] = {0, 25, 50, 100};
// The timers are in milliseconds: 15000, 30000 and 60000 are 15, 30 and 60 seconds, and 0 stands
// for no timer. The position in each table is the entry number in its row, so the order must match
// the order of the choices.
constexpr int32_t kBacklightTimers[4] = {0, 15000, 30000, 60000};
constexpr int32_t kPowerOffTimers[4] = {0, 300000, 900000, 3600000};
}  // namespace

bool CProfileDisplayPage::CreateChildren() {
  if (!BuildRows(575)) return false;
  for (uint16_t id : {51, 53, 54, 63, 65, 67, 69}) Row(id);
  // New children mean an empty zone row, so the list has to be filled again at the next show
  // message. Populate leaves the zone row alone until then.
  m_zonesFilled = false;
  Populate();
  return true;
}

void CProfileDisplayPage::FillZones() {
  // The identifiers run parallel to the row's entries: entry i of row 65 belongs to m_zones[i].
  // Both are built in the same loop and must keep the same order and length.
  m_zones.clear();
  BrenloShell::CTimeZone* zone = BrenloShell::CTimeZoneFactory::GetObjectW();
  if (zone == nullptr) return;
  std::vector<std::u16string> texts;
  uint8_t record[BrenloShell::CTimeZone::kRecordSize];
  // Reads one fixed-size text field of the record. It stops at the first zero unit, or at the
  // field's end when the text fills it and has no terminator.
  auto text = [&](size_t at) {
    std::u16string t;
    for (size_t i = 0; i < BrenloShell::kZoneTextUnits; ++i) {
      const char16_t c = ce::get_le16(record + at + 2 * i);
      if (c == 0) break;
      t += c;
    }
    return t;
  };
  // Each call overwrites the same buffer, so the identifier and both texts are copied out before
  // the next zone is read.
  while (zone->Next(record, sizeof record)) {
    m_zones.push_back(ce::get_le32(record + BrenloShell::kZoneId));
    texts.push_back(text(BrenloShell::kZoneText2) + u" " + text(BrenloShell::kZoneText1));
  }
  // The zone object can go before the row is filled, because the texts and identifiers are copies
  // by now.
  BrenloShell::CTimeZoneFactory::ReleaseObject(zone);
  Refill(m_rows[65], texts, kZoneStyle);
}

void CProfileDisplayPage::Populate() {
  if (m_profile == nullptr) return;
  Show(m_rows[51], TableIndex(kLevels, 4, m_profile->Get32(pf::kBacklightLevel)));
  Show(m_rows[53], TableIndex(kBacklightTimers, 4, m_profile->Get32(pf::kBacklightTimer)));
  Show(m_rows[54], TableIndex(kPowerOffTimers, 4, m_profile->Get32(pf::kPowerOffTimer)));
  // The time format, like the language below, is stored as the entry number itself and needs no
  // table.
  Show(m_rows[63], m_profile->Get32(pf::kTimeFormat));
  ShowZone();
  // On is entry 0 and Off is entry 1, the reverse of the stored byte. Message turns it back
  // through OnSelected.
  Show(m_rows[67], m_profile->bytes[pf::kDaylightSaving] != 0 ? 0 : 1);
  Show(m_rows[69], m_profile->Get16(pf::kLanguage));
}

void CProfileDisplayPage::ShowZone() {
  if (m_profile == nullptr || !m_zonesFilled) return;
  // The zone is found by its identifier; an identifier the list lacks
  // shows none.
  int zone = -1;
  const auto stored = static_cast<uint32_t>(m_profile->Get32(pf::kTimeZone));
  // The search runs to the end, so if an identifier occurs twice the later entry is shown.
  for (size_t i = 0; i < m_zones.size(); ++i)
    if (m_zones[i] == stored) zone = static_cast<int>(i);
  Show(m_rows[65], zone);
}

int CProfileDisplayPage::Message(const PegMessage& m) {
  // The shell's zones are listed when the tab is first shown: the other
  // tabs open without walking them.
  if (m.type == kPegMsgShow && !m_zonesFilled) {
    // Set before the filling, so the zones are walked once even if the shell gives none; later
    // show messages do not try again until the children are rebuilt.
    m_zonesFilled = true;
    FillZones();
    ShowZone();
  }
  if (m_profile != nullptr) {
    ActivityProfile profile(m_profile);
    auto pick = [&](uint16_t id) { return Selected(m_rows[id]); };
    // Keeps a selection of -1 from reading in front of the four-entry tables.
    auto inTable = [](int i) { return i >= 0 && i < 4; };
    if (m.type == PegSignalType(51, kPegSigListSelect) && inTable(pick(51)))
      profile.SetBrightness(kLevels[pick(51)], false);
    else if (m.type == PegSignalType(53, kPegSigListSelect) && inTable(pick(53)))
      m_profile->Set32(pf::kBacklightTimer, kBacklightTimers[pick(53)]);
    else if (m.type == PegSignalType(54, kPegSigListSelect) && inTable(pick(54)))
      m_profile->Set32(pf::kPowerOffTimer, kPowerOffTimers[pick(54)]);
    else if (m.type == PegSignalType(63, kPegSigListSelect) && pick(63) >= 0)
      m_profile->Set32(pf::kTimeFormat, pick(63));
    else if (m.type == PegSignalType(65, kPegSigListSelect)) {
      // The entry number is turned into the shell's identifier before it is stored, so the saved
      // zone does not depend on the order in which the shell lists the zones.
      const int i = pick(65);
      // The identifier is kept whole.
      if (i >= 0 && static_cast<size_t>(i) < m_zones.size())
        m_profile->Set32(pf::kTimeZone, static_cast<int32_t>(m_zones[static_cast<size_t>(i)]));
    } else if (m.type == PegSignalType(67, kPegSigListSelect))
      m_profile->bytes[pf::kDaylightSaving] = OnSelected(m_rows[67]) ? 1 : 0;
    else if (m.type == PegSignalType(69, kPegSigListSelect) && pick(69) >= 0)
      m_profile->Set16(pf::kLanguage, pick(69));
  }
  return CProfilePage::Message(m);
}

// ---------------------------------------------------------------------------
// Map and Navigation pages.

CProfileMapPage::CProfileMapPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                 const LayoutNode* node)
    : CProfilePage(id, rect, map, node) {
  // The filter is found by profile index, in the same way as the options page's destructor finds
  // the one it saves.
  m_filter = GetProfilePlacesFilter(CProfileSettings::Instance()->IndexOfProfile(m_profile));
}

namespace {
// Rows of the map page: choice id, field, whether On/Off (else direct),
// field width in bytes.
struct MapRow {
  uint16_t id;
  int field;
  // Also decides the width of the field: true means a single byte holding 1 for entry 0, false a
  // 32-bit field holding the entry number.
  bool onOff;
};
// This table drives both the filling and the storing of the rows, so a further choice needs one
// entry here and a control with that id in the layout.
constexpr MapRow kMapRows[] = {
    {101, pf::kMapDetail, false},     {103, pf::kWaypointNames, true},
    {105, pf::kGeocacheIcons, false}, {111, pf::kTrailLines, true},
    {115, pf::kOrientation, false},   {117, pf::kDestinationLine, true},
    {122, pf::kPlacesShown, true},
};
}  // namespace

bool CProfileMapPage::CreateChildren() {
  if (Node() == nullptr || !BuildRows(717)) return false;
  for (const MapRow& r : kMapRows) {
    CDropDownList* row = Row(r.id);
    // The row is registered even without a profile; just its value is left unset.
    if (m_profile == nullptr) continue;
    if (r.onOff)
      Show(row, m_profile->bytes[r.field] != 0 ? 0 : 1);
    else
      Show(row, m_profile->Get32(r.field));
  }
  return true;
}

int CProfileMapPage::Message(const PegMessage& m) {
  for (const MapRow& r : kMapRows) {
    if (m_profile == nullptr || m.type != PegSignalType(r.id, kPegSigListSelect)) continue;
    // On/Off rows store the reverse of the entry number: entry 0 writes 1 and entry 1 writes 0,
    // matching what CreateChildren shows. Direct rows store the entry number and skip -1, so the
    // field never holds a negative choice from here.
    const int i = Selected(m_rows[r.id]);
    if (r.onOff)
      m_profile->bytes[r.field] = i == 0 ? 1 : 0;
    else if (i >= 0)
      m_profile->Set32(r.field, i);
  }
  return CProfilePage::Message(m);
}

bool CProfileNavigationPage::CreateChildren() {
  if (Node() == nullptr || !BuildRows(750)) return false;
  CDropDownList* compass = Row(151);
  CDropDownList* barometer = Row(153);
  if (m_profile != nullptr) {
    ActivityProfile profile(m_profile);
    // Model switch 0 is the compass and 1 the barometer. An active switch selects entry 0, which
    // is On.
    Show(compass, profile.GetModelSwitch(0) ? 0 : 1);
    Show(barometer, profile.GetModelSwitch(1) ? 0 : 1);
  }
  return true;
}

int CProfileNavigationPage::Message(const PegMessage& m) {
  if (m_profile != nullptr && m.type == PegSignalType(151, kPegSigListSelect)) {
    // The choice is written first, because the test that follows reads the switch back through
    // ActivityProfile and must see the new value.
    m_profile->bytes[pf::kCompass] = OnSelected(m_rows[151]) ? 1 : 0;
    // A compass that cannot be started stays off: probe the sensors.
    if (ActivityProfile(m_profile).GetModelSwitch(0) && SensorManager() == nullptr) {
      // The probe runs just when no sensor manager exists yet, so sensors already in use are not
      // disturbed. If opening produces a manager, it is closed again, as the probe is not meant to
      // leave the sensors running; if not, the compass byte goes back to 0.
      SensorsOpen(true);
      if (SensorManager() != nullptr)
        SensorsClose();
      else
        m_profile->bytes[pf::kCompass] = 0;
    }
  } else if (m_profile != nullptr && m.type == PegSignalType(153, kPegSigListSelect)) {
    m_profile->bytes[pf::kBarometer] = OnSelected(m_rows[153]) ? 1 : 0;
  }
  return CProfilePage::Message(m);
}

// ---------------------------------------------------------------------------
// Alerts page.

namespace {
// Direct rows of the alerts page: choice id and its 32-bit field.
constexpr std::pair<uint16_t, int> kAlertDirect[] = {{212, pf::kAlarmTone},
                                                     {214, pf::kAlarmVolume},
                                                     {216, pf::kBeeperVolume},
                                                     {218, pf::kBeeperMode}};
// These 16-bit fields hold a distance and not an entry number, so m_distances converts in both
// directions: NearestIndex for showing and ValueAt for storing.
constexpr std::pair<uint16_t, int> kAlertDistance[] = {{222, pf::kOffCourseDistance},
                                                       {220, pf::kAnchorDistance},
                                                       {230, pf::kWaypointProximity},
                                                       {232, pf::kGeocacheProximity}};
}  // namespace

bool CProfileAlertsPage::CreateChildren() {
  if (!BuildRows(433)) return false;
  Row(201);
  // Registers the even ids from 212 to 236. An id in this range without a drop-down list just gets
  // a null row.
  for (uint16_t id = 212; id <= 236; id += 2) Row(id);
  for (uint16_t id : {206, 208, 238})
    if (PegThing* t = Find(id, true)) {
      t->AddStatus(2);
      LetLabelsPassTaps(t);
    }
  // The order matters: the units decide the distance texts, and the rows need those entries before
  // Populate can select one of them.
  m_distances.SetUnits(CUnitSettings::Instance()->unitsType);
  FillDistances();
  Populate();
  return true;
}

// Fills the shared alarm record for the page that edits it. Kind 0 is the alarm clock, 1 the
// sunrise alarm and 2 the sunset alarm; the same number is kept in m_editing so that the result
// goes back to the right fields.
void CProfileAlertsPage::StartAlarmEdit(int32_t kind) {
  CAlarmClockRecord* record = GetAlarmClockRecord(ObjectMap());
  if (record == nullptr || m_profile == nullptr) return;
  // Status 2 means the edit is still open, and TakeAlarmResult waits as long as it stands. It has
  // to be set before the timer starts, or a status left from an earlier edit would be taken as the
  // answer.
  record->status = 2;
  record->kind = kind;
  if (kind == 0) {
    record->time = ActivityProfile(m_profile).GpsTimeAlarm();
    record->onLink = 101;
  } else {
    const int on = kind == 1 ? pf::kSunriseAlarm : pf::kSunsetAlarm;
    const int minutes = kind == 1 ? pf::kSunriseOffset : pf::kSunsetOffset;
    record->onLink = 102;
    record->title = NavText(kind == 1 ? 910 : 911);
    record->offset[0] = m_profile->bytes[on];
    record->offset[1] = 0;
    // Bytes 2 and 3 hold the offset in minutes, low byte first. A negative offset survives the
    // unsigned cast: -30 is stored as 0xFFE2, and TakeAlarmResult reads it back through int16_t as
    // -30.
    ce::put_le16(record->offset + 2, static_cast<uint16_t>(m_profile->Get16(minutes)));
  }
  m_editing = kind;
  // The alarm pages do not report back to this page, so the timer keeps checking the record until
  // the result is taken.
  SetTimer(kAlarmWatchTimer, 2, 2);
}

int CProfileAlertsPage::ClickToOptions(const PegMessage& m) {
  // The notebook keeps its pages' clicks: the options page hands them to
  // the screen's links.
  for (PegThing* t = Parent(); t != nullptr; t = t->Parent())
    if (dynamic_cast<CProfileOptionsPage*>(t) != nullptr) return t->Message(m);
  return 0;
}

void CProfileAlertsPage::TakeAlarmResult() {
  CAlarmClockRecord* record = GetAlarmClockRecord(ObjectMap());
  // With status 2 the function returns and leaves the timer running, so the next tick asks again.
  // An m_editing below 0 means that no edit is open.
  if (record == nullptr || m_profile == nullptr || m_editing < 0 || record->status == 2) return;
  ActivityProfile profile(m_profile);
  // Status 0 is an accepted edit; any other finished status switches the alarm off. For the sun
  // alarms the kind is lowered by one, so sunrise (1) becomes 0 and sunset (2) becomes 1, and the
  // offset is passed on even when the alarm is off.
  if (m_editing == 0) {
    if (record->status == 0)
      profile.SetGpsTimeAlarm(record->time);
    else
      profile.ClearGpsTimeAlarm();
  } else {
    // Armed at once when this is the current profile, as the sun alarm
    // screens arm theirs.
    profile.SetSunAlarm(m_editing - 1, record->status == 0 && record->offset[0] != 0,
                        static_cast<int16_t>(ce::get_le16(record->offset + 2)));
  }
  // Ends the edit on both sides: no later call can apply the same record twice, and the timer
  // stops ticking.
  m_editing = -1;
  KillTimer(kAlarmWatchTimer);
}

void CProfileAlertsPage::FillDistances() {
  std::vector<std::u16string> texts = m_distances.GetTexts();
  // Without texts the rows keep their layout's choices.
  if (texts.empty()) return;
  // The first entry reads Off instead of a distance. Just this local list is changed, and the
  // empty case has been ruled out above.
  texts[0] = NavText(779);
  for (const auto& [id, field] : kAlertDistance) Refill(m_rows[id], texts, kEntryStyle);
}

void CProfileAlertsPage::Populate() {
  if (m_profile == nullptr) return;
  for (const auto& [id, field] : kAlertDirect) Show(m_rows[id], m_profile->Get32(field));
  // A stored distance need not be one of the choices, for example after a change of units, so the
  // closest entry is shown. The stored value itself stays as it is until the user picks another.
  auto nearest = [&](int field) {
    return m_distances.NearestIndex(static_cast<float>(m_profile->Get16(field)));
  };
  Show(m_rows[220], nearest(pf::kAnchorDistance));
  Show(m_rows[222], nearest(pf::kOffCourseDistance));
  Show(m_rows[224], m_profile->bytes[pf::kArrivalAlert] ? 0 : 1);
  Show(m_rows[230], nearest(pf::kWaypointProximity));
  Show(m_rows[232], nearest(pf::kGeocacheProximity));
  Show(m_rows[236], m_profile->bytes[pf::kLowBatteryAlert] ? 0 : 1);
  Show(m_rows[201], m_profile->bytes[pf::kGpsFixAlerts] ? 0 : 1);
}

int CProfileAlertsPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgTimer:
      // Other timers go on to the common handling. For this one the loop finds the page's own
      // screen and takes the result just when that screen is the presentation's first child,
      // meaning that nothing lies above it.
      if (m.param != kAlarmWatchTimer) break;
      // Back on top: the alarm pages are done with the record.
      for (PegThing* t = this; t != nullptr; t = t->Parent())
        if (t->Parent() == Presentation() && Presentation()->First() == t) TakeAlarmResult();
      return 0;
    case PegSignalType(238, kPegSigClicked):
      // The record is filled before any screen opens, since the alarm pages read it. The same
      // holds for the sunrise and sunset clicks below.
      StartAlarmEdit(0);
      // An armed alarm clock asks "On" or "Off" first.
      if (m_profile != nullptr && m_profile->bytes[pf::kAlarmClockSet] == 1) {
        // The question is opened by posting link 239 to the screen itself. The click is not handed
        // to the options page as well, or link 238 would open its page too.
        for (PegThing* t = this; t != nullptr; t = t->Parent())
          if (t->Parent() == Presentation())
            if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(0x4005, t, 239));
        return 0;
      }
      return ClickToOptions(m);
    case PegSignalType(206, kPegSigClicked): StartAlarmEdit(1); return ClickToOptions(m);
    case PegSignalType(208, kPegSigClicked): StartAlarmEdit(2); return ClickToOptions(m);
    default: break;
  }
  if (m_profile != nullptr) {
    if (m.type == PegSignalType(201, kPegSigListSelect))
      ActivityProfile(m_profile).SetFixAlarms(OnSelected(m_rows[201]), false);
    for (const auto& [id, field] : kAlertDirect)
      if (m.type == PegSignalType(id, kPegSigListSelect) && Selected(m_rows[id]) >= 0)
        m_profile->Set32(field, Selected(m_rows[id]));
    // The entry number is turned back into a distance, and the cast drops any fraction. Populate
    // finds the entry again because it looks for the nearest distance and not an equal one.
    for (const auto& [id, field] : kAlertDistance)
      if (m.type == PegSignalType(id, kPegSigListSelect))
        m_profile->Set16(field, static_cast<int32_t>(m_distances.ValueAt(Selected(m_rows[id]))));
    if (m.type == PegSignalType(224, kPegSigListSelect))
      m_profile->bytes[pf::kArrivalAlert] = OnSelected(m_rows[224]) ? 1 : 0;
    if (m.type == PegSignalType(236, kPegSigListSelect))
      SetLowBatteryAlert(m_profile, OnSelected(m_rows[236]));
  }
  return CProfilePage::Message(m);
}

// ---------------------------------------------------------------------------
// Texts and joining.

void RegisterProfileTexts() {
  // Pairs a text number with its text; NavText(575), for instance, titles the display page with
  // the text Display. The table is static, so the pointer given to PegAddStringTable stays valid
  // after this function returns.
  static const PegStringEntry kTexts[] = {
      {669, u"Hiking"},
      {724, u"Marine"},
      {652, u"Geocaching"},
      {825, u"Profiles Settings"},
      {423, u"Activate Profile"},
      {675, u"Info"},
      {575, u"Display"},
      {717, u"Map"},
      {750, u"Navigation"},
      {433, u"Alerts"},
      {803, u"Places Shown "},
      {437, u"All Places"},
      {888, u"Show all places"},
      {457, u"BACKLIGHT LEVEL"},
      {458, u"BACKLIGHT TIMER"},
      {818, u"POWER OFF TIMER"},
      {925, u"TIME FORMAT"},
      {929, u"TIME ZONE"},
      {544, u"DAYLIGHT SAVING"},
      {690, u"LANGUAGE"},
      {779, u"Off"},
      {701, u"Low"},
      {735, u"Medium"},
      {666, u"High"},
      {782, u"On"},
      {327, u"15 sec"},
      {375, u"30 sec"},
      {406, u"60 sec"},
      {399, u"5 min"},
      {326, u"15 Min"},
      {405, u"60 min"},
      {320, u"12 Hour"},
      {362, u"24 Hour"},
      {706, u"English"},
      {708, u"Fran\u00e7ais"},
      {709, u"Deutsch "},
      {705, u"Nederlands"},
      {710, u"Italiano"},
      {713, u"Espa\u00f1ol"},
      {704, u"Dansk"},
      {711, u"Norsk"},
      {707, u"Suomi"},
      {714, u"Svenska"},
      {712, u"Portugu\u00eas"},
      {721, u"MAP DETAIL"},
      {979, u"WAYPOINT NAMES"},
      {650, u"GEOCACHE ICONS"},
      {941, u"TRAIL LINES"},
      {793, u"ORIENTATION"},
      {817, u"POSITION DESTINATION LINE"},
      {804, u"PLACES SHOWN"},
      {758, u"Not Found"},
      {436, u"All"},
      {755, u"North"},
      {518, u"Course"},
      {596, u"ELECTRONIC COMPASS"},
      {462, u"BAROMETER"},
      {659, u"GPS FIX"},
      {431, u"ALARM TONE"},
      {432, u"ALARM VOLUME"},
      {468, u"BEEPER VOLUME"},
      {467, u"BEEPER MODE"},
      {444, u"ANCHOR"},
      {780, u"OFF COURSE"},
      {447, u"ARRIVAL"},
      {980, u"WAYPOINT PROXIMITY"},
      {651, u"GEOCACHE PROXIMITY"},
      {702, u"LOW BATTERY"},
      {466, u"Beep"},
      {837, u"Ring"},
      {685, u"Keys"},
      {430, u"Alarms"},
      {686, u"Keys & Alarms"},
      {337, u"1mi"},
      {302, u"0.5 mi"},
      {307, u"100 ft"},
      {353, u"200 ft"},
  };
  RegisterNavCommonTexts();
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

// Has to run before a layout with these pages is loaded, since the factory makes each page from
// its class id through the maker joined here. The texts are registered first because the pages
// fetch their titles while they build their children.
void JoinProfileScreens() {
  RegisterProfileTexts();
  // Lets CProfileSettings apply a record through a function pointer, so that the settings code
  // does not need to call this file's function by name.
  CProfileSettings::SetApplier(&ApplyProfileRecord);
  ControlFactory::JoinClass(CProfileSelectionPage::kClassId, &Make<CProfileSelectionPage>);
  ControlFactory::JoinClass(CProfileOptionsPage::kClassId, &Make<CProfileOptionsPage>);
  ControlFactory::JoinClass(CProfileInfoPage::kClassId, &Make<CProfileInfoPage>);
  ControlFactory::JoinClass(CProfileDisplayPage::kClassId, &Make<CProfileDisplayPage>);
  ControlFactory::JoinClass(CProfileMapPage::kClassId, &Make<CProfileMapPage>);
  ControlFactory::JoinClass(CProfileNavigationPage::kClassId, &Make<CProfileNavigationPage>);
  ControlFactory::JoinClass(CProfileAlertsPage::kClassId, &Make<CProfileAlertsPage>);
  ControlFactory::JoinClass(CPlacesShownPage::kClassId, &Make<CPlacesShownPage>);
}
