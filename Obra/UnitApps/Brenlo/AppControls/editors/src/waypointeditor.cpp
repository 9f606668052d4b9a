// Waypoint editor.
#include "editors/waypointeditor.h"

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "ce/wstr.h"
#include "editors/itemoptions.h"
#include "items/itemholder.h"
#include "items/namecache.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "routes/routepoints.h"

namespace {

enum : WORD {
  kTextComment = 498,
  kTextWaypointExists = 975,
  kTextCancelCreate = 489,
  // The options pages register the same id with the same words. Change both tables together, or
  // one id will have two texts.
  kTextNameEntryTitle = 615,
  kTextCommentEntryTitle = 603,
};

constexpr int32_t kCommentChars = 1024;

const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

// Puts value in place of the %s and cuts the result to at most the given number of UTF-16 units.
// The clash text has 57 units around the name, so with a limit of 128 a name of up to 71 units
// leaves the sentence whole.
std::u16string Formatted(WORD id, const std::u16string& value, size_t most) {
  std::u16string out = ce::format(Text(id), value.c_str());
  if (out.size() > most) out.resize(most);
  return out;
}

using Row = CItemInfoPage::Row;
// The caption sits above the comment row, which has no text id of its own; RefreshOwn fills it.
constexpr Row kRows[] = {
    {116, kTextComment, {5, 198, 225, 212}, true},
    {CWaypointEditor::kComment, 0, {5, 214, 225, 240}, false},
};

MadeControl MakeEditor(const ControlArgs& a) {
  return {new CWaypointEditor(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

void RegisterWaypointEditorTexts() {
  RegisterItemInfoTexts();
  static const PegStringEntry kTexts[] = {
      {kTextComment, u"COMMENT"},
      {kTextWaypointExists, u"Waypoint %s already exists. Please select a different name."},
      {kTextCancelCreate, u"Cancel Create Waypoint?"},
      {kTextNameEntryTitle, u"Enter Waypoint Name"},
      {kTextCommentEntryTitle, u"Enter Comment"},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

CWaypointEditor::CWaypointEditor(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                 const LayoutNode* node)
    : CItemInfoPage(id, rect, map, node, kFirstSymbolImage) {}

// Texts are registered before the rows that name them are built. A missing comment row counts as
// failure, since RefreshOwn and Message work with it.
bool CWaypointEditor::CreateChildren() {
  RegisterWaypointEditorTexts();
  return BuildChildren(kRows, std::size(kRows)) && Find(kComment, true);
}

CItemEditData& CWaypointEditor::Data() const { return GetEditedItemSlot().holder.GetData(); }
bool CWaypointEditor::MenuKeyAfterSave() const { return !GetEditedItemSlot().marked; }
int32_t& CWaypointEditor::SlotMode() const { return GetEditedItemSlot().editMode; }
bool CWaypointEditor::HasItem() const { return GetEditedItemSlot().holder.GetItem() != nullptr; }
std::u16string& CWaypointEditor::NameOf(CItemEditData& d) const { return d.name; }
std::u16string CWaypointEditor::HolderName() const { return GetEditedItemSlot().holder.GetName(); }
void CWaypointEditor::Commit() {
  CItemHolder holder = GetEditedItemSlot().holder;
  holder.Commit();
}
std::u16string CWaypointEditor::ClashText(const std::u16string& name, size_t most) const {
  return Formatted(kTextWaypointExists, name, most);
}
WORD CWaypointEditor::NameEntryTitle() const { return kTextNameEntryTitle; }
WORD CWaypointEditor::CancelCreateText() const { return kTextCancelCreate; }

// The point is looked up by the name on the page, and succeeds only if a result came back and the
// point's kind was really set.
bool CWaypointEditor::MakeRoutePoint(CRoutePoint* point) {
  return MakeWaypointPointByName(point, Name().c_str()) != nullptr &&
         point->kind != kRoutePointUnset;
}

// m_comment is the page's working copy. The note in the edit data stays as it was until
// StoreOwnFields writes it back.
void CWaypointEditor::LoadOwnFields(const CItemEditData& d) { m_comment = d.note; }

// Returns true only when the note really changed, so an untouched comment does not count as an
// edit.
bool CWaypointEditor::StoreOwnFields(CItemEditData& d) {
  if (d.note == m_comment) return false;
  d.note = m_comment;
  return true;
}

// An empty comment shows the word COMMENT in the row as a placeholder; m_comment itself stays
// empty.
void CWaypointEditor::RefreshOwn() {
  SetText(kComment, m_comment.empty() ? std::u16string(Text(kTextComment)) : m_comment);
}

// Takes any text, including an empty one, which clears the comment.
bool CWaypointEditor::ApplyOwnEntry(const std::u16string& text) {
  m_comment = text;
  return true;
}

// A name is free if no waypoint has it, or if the one found is the stored waypoint being edited.
// Editing item 12, a match with id 12 passes and a match with id 15 is refused. The message
// pointer may be null.
bool CWaypointEditor::CheckName(const std::u16string& name, std::u16string* message) const {
  CItem* found = CWaypointNameCache::Instance().FindByName(name.c_str());
  if (!found) return true;
  // The id is read before Release, because found must not be used after it.
  const int32_t foundId = found->GetDetails().itemId;
  found->Release();
  // The waypoint being edited may keep its own name.
  const CItemEditData& d = GetEditedItemSlot().holder.GetData();
  // A new waypoint has no stored name to keep, so for it every match is a clash, whatever its
  // objectId says.
  if (!d.isNew && foundId == d.objectId) return true;
  if (message) *message = Formatted(kTextWaypointExists, name, 128);
  return false;
}

int CWaypointEditor::Message(const PegMessage& m) {
  if (m.type == PegSignalType(kComment, kPegSigClicked)) {
    OpenEntry(kComment, kTextCommentEntryTitle, m_comment, kCommentChars, kOwnEntry);
    return 0;
  }
  return CItemInfoPage::Message(m);
}

// One call makes the editor, its host and the options pages available to the factory. The geocache
// options page comes along through JoinItemOptionsPages.
void JoinWaypointItemScreen() {
  RegisterWaypointEditorTexts();
  JoinInfoPageHost();
  ControlFactory::JoinClass(CWaypointEditor::kClassId, &MakeEditor);
  JoinItemOptionsPages();
}
