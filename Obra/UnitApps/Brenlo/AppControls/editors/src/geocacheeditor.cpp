// Geocache editor and details editor.
#include "editors/geocacheeditor.h"

#include <cstdlib>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screencontroller.h"
#include "ce/wstr.h"
#include "editors/itemoptions.h"
#include "items/itemholder.h"
#include "navscreens/textentry.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "routes/routepoints.h"
#include "ui/dropdown.h"
#include "ui/icontext.h"
#include "ui/listrow.h"

namespace {

// Ids of this page's strings; RegisterTexts gives each its wording. The rows below carry these
// ids, so the strings have to be registered before the children are built.
enum : WORD {
  kTextDifficulty = 568,
  kTextTerrain = 914,
  kTextHider = 664,
  kTextGeocacheExists = 646,
  kTextCancelCreate = 486,
  kTextNameEntryTitle = 605,
  kTextHiderEntryTitle = 606,
  kTextDetails = 564,
  kTextHint = 670,
  kTextShort = 887,
  kTextLongDescription = 699,
  kTextEnterHint = 607,
  kTextEnterShort = 612,
  kTextEnterLong = 610,
};

constexpr int32_t kFreeTextChars = 1024;
constexpr WORD kMsgFlowEvent = 0x4005;
// The texts are also the values: ShowRating and TakeRating parse them with strtod, so an entry
// must stay a plain decimal number with a point.
constexpr const char16_t* kRatings[] = {u"1",   u"1.5", u"2",   u"2.5", u"3",
                                        u"3.5", u"4",   u"4.5", u"5"};
constexpr uint16_t kFirstRatingItem = 1;

const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

using Row = CItemInfoPage::Row;
// Rectangles are relative to the page's top-left corner and continue under the shared rows of the
// info page, whose last row ends at 188. The two rating lists are not in the table because they
// are drop-downs, which CreateChildren adds itself.
constexpr Row kRows[] = {
    // DIFFICULTY is the row's widest caption: its list moves right for it.
    {116, kTextDifficulty, {4, 192, 75, 210}, true},
    {118, kTextTerrain, {123, 192, 176, 210}, true},
    {120, kTextHider, {5, 216, 62, 238}, true},
    {CGeocacheEditor::kHider, 0, {63, 214, 225, 240}, false},
};
constexpr PegRect kDifficultyRect{77, 192, 120, 210}, kTerrainRect{177, 192, 225, 210};

// The details page's rows: label, field, label, field, label, field.
constexpr Row kDetailRows[] = {
    {CGeocacheDetailsEditor::kHintLabel, kTextHint, {5, 4, 195, 20}, true},
    {CGeocacheDetailsEditor::kHint, 0, {5, 22, 225, 47}, false},
    {CGeocacheDetailsEditor::kShortLabel, kTextShort, {5, 55, 195, 71}, true},
    {CGeocacheDetailsEditor::kShort, 0, {5, 73, 225, 98}, false},
    {CGeocacheDetailsEditor::kLongLabel, kTextLongDescription, {5, 106, 195, 122}, true},
    {CGeocacheDetailsEditor::kLong, 0, {5, 124, 225, 199}, false},
};

// Moves a page-relative rectangle to screen coordinates by the origin's top-left corner: {77, 192,
// 120, 210} on a page at 10, 50 becomes {87, 242, 130, 260}.
PegRect At(const PegRect& origin, const PegRect& r) {
  return {static_cast<SHORT>(origin.left + r.left), static_cast<SHORT>(origin.top + r.top),
          static_cast<SHORT>(origin.left + r.right), static_cast<SHORT>(origin.top + r.bottom)};
}

// A text field that reports a tap or Enter as its click.
class CEntryTextBox : public PegTextBox {
 public:
  using PegTextBox::PegTextBox;
  // The click is handed to the parent's Message at once, not queued, and the base text box doesn't
  // see the releasing tap or Enter. Other messages go on to the base. The field's id is part of
  // the signal type, which is how the details editor tells its three fields apart.
  int Message(const PegMessage& m) override {
    if ((m.type == kPegMsgPointerUp || (m.type == kPegMsgKeyDown && m.param == kPegKeyEnter)) &&
        Parent()) {
      PegMessage click(PegSignalType(Id(), kPegSigClicked), this, static_cast<SHORT>(Id()));
      Parent()->Message(click);
      return 0;
    }
    return PegTextBox::Message(m);
  }
};

MadeControl MakeEditor(const ControlArgs& a) {
  return {new CGeocacheEditor(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeDetails(const ControlArgs& a) {
  return {new CGeocacheDetailsEditor(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

// Called when the classes are joined and again when a page is built, so a page has its captions
// whichever way it comes to be created.
void RegisterTexts() {
  RegisterItemInfoTexts();
  static const PegStringEntry kTexts[] = {
      {kTextDifficulty, u"DIFFICULTY"},
      {kTextTerrain, u"TERRAIN"},
      {kTextHider, u"HIDER"},
      {kTextGeocacheExists, u"Geocache %s already exists. Please select a different name."},
      {kTextCancelCreate, u"Cancel Create Geocache?"},
      {kTextNameEntryTitle, u"Enter Geocache Name"},
      {kTextHiderEntryTitle, u"Enter Hider"},
      {kTextDetails, u"Details"},
      {kTextHint, u"HINT"},
      {kTextShort, u"SHORT DESCRIPTION"},
      {kTextLongDescription, u"LONG DESCRIPTION"},
      {kTextEnterHint, u"Enter Hint"},
      {kTextEnterShort, u"Enter Short Description"},
      {kTextEnterLong, u"Enter Long Description"},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

// The record shared by both pages of the geocache screen. What the details page stores here is
// what the editor's Save later commits.
CGeocacheEditData& SlotData() { return GetEditedGeocacheSlot().holder.GetData(); }

}  // namespace

// ---- Geocache editor

CGeocacheEditor::CGeocacheEditor(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                 const LayoutNode* node)
    : CItemInfoPage(id, rect, map, node, kFirstSymbolImage) {}

// Builds the rows, then the two lists, and fails if a needed child is missing, so the later
// methods can count on both list pointers being set.
bool CGeocacheEditor::CreateChildren() {
  RegisterTexts();
  if (!BuildChildren(kRows, std::size(kRows))) return false;
  // A layout that already brings the difficulty list is taken to bring the terrain list too; the
  // check below catches it if it doesn't.
  if (!Find(kDifficulty, true)) {
    Add(new CDropDownList(At(Rect(), kDifficultyRect), kDifficulty,
                          kPegStyleEnabled | kPegFrameThin | kPegTextLeft),
        false);
    Add(new CDropDownList(At(Rect(), kTerrainRect), kTerrain,
                          kPegStyleEnabled | kPegFrameThin | kPegTextLeft),
        false);
  }
  m_difficultyList = dynamic_cast<CDropDownList*>(Find(kDifficulty, true));
  m_terrainList = dynamic_cast<CDropDownList*>(Find(kTerrain, true));
  if (!m_difficultyList || !m_terrainList || !Find(kHider, true)) return false;
  for (CDropDownList* list : {m_difficultyList, m_terrainList}) {
    // Adds the select signal to those the list already sends. Without this bit the two list cases
    // in Message would not be reached and a picked rating would be lost.
    list->SetSignals(static_cast<WORD>(list->SignalMask() | (1u << kPegSigListSelect)));
    // The colour is the low byte of the number, so 920 gives 152 and 921 gives 153.
    list->SetColour(kPegColourText, 920 & 0xFF);
    list->SetColour(kPegColourSelectedText, 921 & 0xFF);
    // Its dark letters on a white field, as the page's other fields.
    list->SetColour(kPegColourNormal, 15);
    list->SetColour(kPegColourSelected, 15);
    // Text items 14 pixels high.
    const PegRect r = list->Rect();
    for (uint16_t i = 0; i < std::size(kRatings); ++i) {
      // Bottom edges are inclusive, so top plus 13 makes an item of 14 pixels. The ids run from 1
      // to 9, and the user value holds the index from 0 to 8.
      auto* item = new CListRowItem(kRatings[i], PegRect(r.left, r.top, r.right, r.top + 13),
                                    static_cast<WORD>(kFirstRatingItem + i),
                                    kPegStyleEnabled | kPegTextLeft);
      item->SetUserValue(i);
      item->SetColour(kPegColourText, 918 & 0xFF);
      item->SetColour(kPegColourSelectedText, 919 & 0xFF);
      list->Add(item);
    }
  }
  return true;
}

// The info page edits through the general part of the same record that SlotData returns, so its
// fields and the geocache's own ones end up in one item.
CItemEditData& CGeocacheEditor::Data() const { return SlotData(); }
int32_t& CGeocacheEditor::SlotMode() const { return GetEditedGeocacheSlot().editMode; }
bool CGeocacheEditor::HasItem() const {
  return GetEditedGeocacheSlot().holder.GetItem() != nullptr;
}
// The name the user sees and edits is the text member. MakeRoutePoint uses the name member
// instead, as the id to look the geocache up by; swapping the two breaks either the display or the
// route.
std::u16string& CGeocacheEditor::NameOf(CItemEditData& d) const { return d.text; }
std::u16string CGeocacheEditor::HolderName() const {
  return GetEditedGeocacheSlot().holder.GetName();
}
void CGeocacheEditor::Commit() {
  CGeocacheItemHolder holder = GetEditedGeocacheSlot().holder;
  holder.Commit();
}
std::u16string CGeocacheEditor::ClashText(const std::u16string& name, size_t most) const {
  // The text is cut to the caller's limit only after the name is put in, so a long name can
  // shorten the end of the sentence.
  std::u16string out = ce::format(Text(kTextGeocacheExists), name.c_str());
  if (out.size() > most) out.resize(most);
  return out;
}
WORD CGeocacheEditor::NameEntryTitle() const { return kTextNameEntryTitle; }
WORD CGeocacheEditor::CancelCreateText() const { return kTextCancelCreate; }

// The point is looked up by the geocache's id, so GoTo saves the item before it asks for one. A
// point still unset after the lookup counts as failure, and GoTo then shows a notice.
bool CGeocacheEditor::MakeRoutePoint(CRoutePoint* point) {
  MakeGeocachePointById(point, SlotData().name.c_str());
  return point->kind != kRoutePointUnset;
}

// Called at the end of LoadFields. The parameter is left unnamed because the general record has no
// hider or ratings; they are read from the geocache record behind it.
void CGeocacheEditor::LoadOwnFields(const CItemEditData&) {
  const CGeocacheEditData& d = SlotData();
  m_hider = d.hider;
  m_terrain = d.terrain;
  m_difficulty = d.difficulty;
}

// Returns whether anything differed, and StoreFields sets the modified mark from that. Returning
// true without a change would make Save write an untouched geocache.
bool CGeocacheEditor::StoreOwnFields(CItemEditData&) {
  CGeocacheEditData& d = SlotData();
  if (d.hider == m_hider && d.terrain == m_terrain && d.difficulty == m_difficulty) return false;
  d.hider = m_hider;
  d.terrain = m_terrain;
  d.difficulty = m_difficulty;
  return true;
}

// Selects the entry whose number equals the value. Steps of a half are exact in binary, so
// comparing doubles with == holds here: 2.5 matches index 3. A value without an entry, such as
// 2.7, leaves the selection as it stands.
void CGeocacheEditor::ShowRating(CDropDownList* list, double value) {
  if (!list || value <= 0) return;
  for (int i = 0; i < static_cast<int>(std::size(kRatings)); ++i) {
    const std::u16string t = kRatings[i];
    if (std::strtod(std::string(t.begin(), t.end()).c_str(), nullptr) == value) {
      // Selecting again is skipped when the right entry is already selected and shown, as Refresh
      // comes through here often.
      if (list->GetSelectedIndex() != i || !list->ShownItem()) list->SelectIndex(i);
      return;
    }
  }
}

// Reads the number back from the selected entry's text and reports whether it is new. Picking the
// same rating again returns false, so the page is not marked modified for it.
bool CGeocacheEditor::TakeRating(CDropDownList* list, double* value) {
  auto* item = list ? dynamic_cast<PegPrompt*>(list->GetSelected()) : nullptr;
  if (!item || !item->DataGet()) return false;
  const std::u16string t = item->DataGet();
  const double picked = std::strtod(std::string(t.begin(), t.end()).c_str(), nullptr);
  if (picked == *value) return false;
  *value = picked;
  return true;
}

void CGeocacheEditor::RefreshOwn() {
  if (!m_hider.empty()) SetText(kHider, m_hider);
  ShowRating(m_terrainList, m_terrain);
  ShowRating(m_difficultyList, m_difficulty);
}

// Reached from ApplyEntry when the hider text comes back changed. It sets just the member;
// ApplyEntry then marks the page modified and stores the fields.
bool CGeocacheEditor::ApplyOwnEntry(const std::u16string& text) {
  m_hider = text;
  return true;
}

int CGeocacheEditor::Message(const PegMessage& m) {
  switch (m.type) {
    case PegSignalType(kHider, kPegSigClicked):
      // The kOwnEntry step is what routes the finished text to ApplyOwnEntry instead of to one of
      // the shared fields.
      OpenEntry(kHider, kTextHiderEntryTitle, m_hider, kFreeTextChars, kOwnEntry);
      return 0;
    case PegSignalType(kDifficulty, kPegSigListSelect):
      if (TakeRating(m_difficultyList, &m_difficulty)) SetModified();
      return 0;
    case PegSignalType(kTerrain, kPegSigListSelect):
      if (TakeRating(m_terrainList, &m_terrain)) SetModified();
      return 0;
    default: break;
  }
  return CItemInfoPage::Message(m);
}

// ---- Details editor

CGeocacheDetailsEditor::CGeocacheDetailsEditor(uint16_t id, const PegRect& rect,
                                               ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControlInfoPage(id, rect, 0, map, node) {}

bool CGeocacheDetailsEditor::Initialize() {
  RegisterTexts();
  return Parent() && CreateChildren();
}

// The rows are made here when the layout didn't bring the hint field. All three fields must exist
// before Load runs, since it fills and measures them.
bool CGeocacheDetailsEditor::CreateChildren() {
  if (Node() && !LoadChildren()) return false;
  if (!Find(kHint, true)) {
    for (const Row& r : kDetailRows) {
      if (r.label) {
        auto* t = new CIconText(At(Rect(), r.rect), r.textId, r.id, kPegFrameNone | kPegTextLeft);
        // A caption must not take the focus, or the keys would stop on rows that do nothing.
        t->RemoveStatus(kPegStatFocusBits);
        Add(t, false);
      } else {
        Add(new CEntryTextBox(At(Rect(), r.rect), u"", r.id,
                              kPegStyleEnabled | kPegFrameThin | kPegTextLeft),
            false);
      }
    }
  }
  for (WORD id : {kShort, kLong, kHint})
    if (!Field(id)) return false;
  Load();
  return true;
}

PegTextBox* CGeocacheDetailsEditor::Field(WORD id) const {
  return dynamic_cast<PegTextBox*>(Find(id, true));
}

void CGeocacheDetailsEditor::Load() {
  const CGeocacheEditData& d = SlotData();
  const std::pair<WORD, const std::u16string*> fields[] = {
      {kHint, &d.hint}, {kShort, &d.shortText}, {kLong, &d.longText}};
  for (const auto& [id, text] : fields)
    if (!text->empty())
      if (PegTextBox* f = Field(id)) f->DataSet(text->c_str());
  LayOut();
}

// Copies back the fields whose text differs and sets the modified mark just for those, so opening
// and leaving the page untouched causes no save.
void CGeocacheDetailsEditor::Store() {
  CGeocacheEditData& d = SlotData();
  const std::pair<WORD, std::u16string*> fields[] = {
      {kShort, &d.shortText}, {kLong, &d.longText}, {kHint, &d.hint}};
  for (const auto& [id, text] : fields)
    if (PegTextBox* f = Field(id); f && f->DataGet() && *text != f->DataGet()) {
      *text = f->DataGet();
      d.modified = true;
    }
}

// Growing comes first for all three fields, then the rows are placed from the top down, because
// each position depends on the final bottom edge above it. Fields grow but don't shrink.
void CGeocacheDetailsEditor::LayOut() {
  // Each field grows to hold its wrapped lines; the label below follows 8
  // pixels under it and the next field straight under the label.
  for (WORD id : {kHint, kShort, kLong})
    if (PegTextBox* f = Field(id)) {
      const int lines = std::max<int>(1, static_cast<int>(f->Lines().size()));
      // Three lines of 14 pixels need 46. A hint field from 22 to 47 then ends at 67, its label
      // moves to 75 through 91, and the next field starts at 92.
      const int needed = lines * f->LineHeight() + 4;
      PegRect r = f->Rect();
      if (needed > r.Height()) {
        r.bottom = static_cast<SHORT>(r.top + needed - 1);
        f->Resize(r);
      }
    }
  // Each step names the field above, the label and the field below. The second step starts from
  // the short description, so it must follow the step that moves that field.
  const WORD steps[2][3] = {{kHint, kShortLabel, kShort}, {kShort, kLongLabel, kLong}};
  for (const auto& step : steps) {
    PegThing* above = Find(step[0], true);
    PegThing* label = Find(step[1], true);
    PegThing* field = Find(step[2], true);
    if (!above || !label || !field) return;
    PegRect l = label->Rect();
    const int lh = l.Height();
    l.top = static_cast<SHORT>(above->Rect().bottom + kGap);
    l.bottom = static_cast<SHORT>(l.top + lh - 1);
    label->Resize(l);
    PegRect f = field->Rect();
    const int fh = f.Height();
    f.top = static_cast<SHORT>(l.bottom + 1);
    f.bottom = static_cast<SHORT>(f.top + fh - 1);
    field->Resize(f);
  }
  Invalidate();
}

// Prepares the shared text entry for one field and remembers which one. The result is not returned
// here: TakeEntry collects it when the page becomes current again.
void CGeocacheDetailsEditor::OpenEntry(WORD field) {
  const WORD title = field == kHint    ? kTextEnterHint
                     : field == kShort ? kTextEnterShort
                                       : kTextEnterLong;
  PegTextBox* f = Field(field);
  PrepareTextEntry(f && f->DataGet() ? f->DataGet() : u"", title);
  if (TextEntryData* entry = GetTextEntryData()) {
    entry->maxLength = kFreeTextChars;
    entry->entryMode = kEntryFreeText;
  }
  m_entering = field;
  // The flow map of its own screen opens the text entry.
  PostToOwnScreen(this, kMsgFlowEvent, static_cast<SHORT>(field));
}

// A zero in m_entering means no entry is open, so becoming current for another reason changes
// nothing here. An unchanged result reloads the stored texts.
void CGeocacheDetailsEditor::TakeEntry() {
  TextEntryData* entry = GetTextEntryData();
  if (!entry || m_entering == 0) return;
  if (entry->result == entry->initial) {
    m_entering = 0;
    Load();
    return;
  }
  if (PegTextBox* f = Field(m_entering)) f->DataSet(entry->result.c_str());
  // The result must be in the field before the entry is cleared. Store then reads the field, and
  // the layout follows last because the new text can wrap to more lines.
  entry->Clear();
  m_entering = 0;
  Store();
  LayOut();
}

int CGeocacheDetailsEditor::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent:
      // The notice counts when it comes from the page's host; one from another source passes on
      // without touching the entry.
      if (dynamic_cast<CInfoPageHost*>(m.source)) TakeEntry();
      break;
    case kPegMsgHide:
    // Leaving the page stores its texts in the shared record, where the editor page's save picks
    // them up.
    case kPegMsgNotCurrent: Store(); break;
    case PegSignalType(kHint, kPegSigClicked): OpenEntry(kHint); return 0;
    case PegSignalType(kShort, kPegSigClicked): OpenEntry(kShort); return 0;
    case PegSignalType(kLong, kPegSigClicked): OpenEntry(kLong); return 0;
    default: break;
  }
  return CBaseControlInfoPage::Message(m);
}

// Joins the host before the two pages that live in it, and the options pages last.
void JoinGeocacheItemScreen() {
  RegisterTexts();
  JoinInfoPageHost();
  ControlFactory::JoinClass(CGeocacheEditor::kClassId, &MakeEditor);
  ControlFactory::JoinClass(CGeocacheDetailsEditor::kClassId, &MakeDetails);
  JoinItemOptionsPages();
}
