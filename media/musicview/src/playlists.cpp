/*
 * Wraps the playlist table of the media library and supplies the dialogs that name or choose a
 * playlist. The query source adds, deletes and renames through numbered library entries, and free
 * functions put the naming rules on top. In the name dialogs OnOk checks the text and then calls
 * Accept for the actual work, so a refusal from either keeps the dialog open. The chooser can run
 * the name dialog for a new list and leaves its answer in a result id and name. Dialogs end with 1
 * for a result and 2 for none.
 */
#include "musicview/playlists.h"

#include <algorithm>
#include <array>
#include <vector>

#include "media/component.h"
#include "media/medialib.h"
#include "media/sys.h"
#include "musicview/mvkit.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"

namespace {

// Describes the library entry numbered below; the number and this signature have to change
// together.
typedef int32_t (*RenameListFn)(void* lib, int32_t kind, int32_t id, const WCHAR* name);
constexpr int32_t kRenameListEntry = 33;

// The constructor below passes this as a temporary array, which lives only until the base
// constructor returns.
std::array<uint32_t, 11> PlaylistWords(intptr_t parent, int32_t sort) {
  return {uint32_t(parent), 2, uint32_t(kMvPlaylistTable), 0, 0, 0, 0, 0, 0, 0, uint32_t(sort)};
}

LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}
LRESULT Swallow(void*, WPARAM, LPARAM) { return 1; }

const UiMessageMapRow kNameRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, Swallow),
    UI_MAP_LAST,
};

LRESULT ChooserRow(void* o, WPARAM w, LPARAM l) {
  return static_cast<PlaylistChooserDialog*>(o)->OnRowChosen(w, l);
}
LRESULT ChooserLater(void* o, WPARAM w, LPARAM) {
  return static_cast<PlaylistChooserDialog*>(o)->Choose(int32_t(w));
}

const UiMessageMapRow kChooserRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kMvMsgRowChosen, ChooserRow),
    UI_MAP_MESSAGE(kMvMsgOpenLater, ChooserLater),
    UI_MAP_LAST,
};

}  // namespace

// ---- the query object -------------------------------------------------------------------

PlaylistQuerySource::PlaylistQuerySource(intptr_t parent, int32_t sort)
    : CMediaKindQuerySource(PlaylistWords(parent, sort).data(), 0) {}

// The library answers 0 for success, turned into 1 here and in the three methods below. It gets
// the address of a copy of the size, so a length written back doesn't reach the caller.
int32_t PlaylistQuerySource::GetValue(void* lib, int32_t id, uint32_t property, void* buffer,
                                      int32_t size) {
  if (!lib || !buffer) return 0;
  int32_t inOut = size;
  return SysCompEntry<MediaLibGetItemValueFn>(lib, kMediaLibGetItemValue)(
             lib, kMvPlaylistTable, id, property, buffer, &inOut) == 0
             ? 1
             : 0;
}

// BuildQuery has to succeed before the library is changed; RemoveItem and SetFile keep the same
// rule.
int32_t PlaylistQuerySource::AddItem(void* lib, const WCHAR* name, int32_t* id) {
  if (!lib || !name || !id || !BuildQuery()) return 0;
  return SysCompEntry<MediaLibAddListItemFn>(lib, kMediaLibAddListItem)(lib, kMvPlaylistTable, name,
                                                                        id) == 0
             ? 1
             : 0;
}

int32_t PlaylistQuerySource::RemoveItem(void* lib, int32_t id) {
  if (!lib || id < 0 || !BuildQuery()) return 0;
  return SysCompEntry<MediaLibDeleteListItemFn>(lib, kMediaLibDeleteListItem)(lib, kMvPlaylistTable,
                                                                              id) == 0
             ? 1
             : 0;
}

int32_t PlaylistQuerySource::SetFile(void* lib, const WCHAR* name, int32_t id) {
  if (!lib || !name || id < 0 || !BuildQuery()) return 0;
  return SysCompEntry<RenameListFn>(lib, kRenameListEntry)(lib, kMvPlaylistTable, id, name) == 0
             ? 1
             : 0;
}

// Returns 1 and sets id only if a new list was made. The ids are noted before the call because the
// returned id alone can't tell new from old: with 4 and 7 present, an answer of 7 fails and 9
// succeeds.
int32_t MvCreatePlaylist(CMediaLibClient* client, PvMediaQueryList* lists, const WCHAR* name,
                         int32_t* id) {
  void* lib = client ? client->Library() : nullptr;
  if (!lib || !lists || !name || !id || !lists->GetSource() || !lists->Result()) return 0;
  std::vector<int32_t> before;
  for (int32_t i = 0; i < lists->GetCount(); ++i) before.push_back(lists->GetItemId(i));
  int32_t made = kMvNoList;
  if (!lists->GetSource()->AddItem(lib, name, &made)) return 0;
  // The library answers a name it holds already in other letters with
  // that list's id: no new list was made.
  if (made == kMvNoList || std::find(before.begin(), before.end(), made) != before.end()) return 0;
  *id = made;
  // Reads the lists again so that the caller can find the new one by its id.
  lists->Open();
  return 1;
}

std::u16string MvPlaylistName(HINSTANCE resources, CMediaLibClient* client, int32_t id) {
  // The built-in ids are tested before the check for id <= 0, so they get a name whatever their
  // values are.
  if (id == kMvNowPlayingList) return MvText(resources, 501);
  if (id == kMvSecondList) return MvText(resources, 502);
  if (id <= 0) return {};
  std::vector<WCHAR> name(261, 0);
  // 520 bytes are 260 characters, so element 260 lies beyond the read and can serve as the end
  // mark.
  if (!MvQueryValue(client, kMvPlaylistTable, id, kMvPlaylistNameField, name.data(), 520))
    return {};
  name[260] = 0;
  return name.data();
}

// Returns 0 for a usable name, otherwise the id of a refusal text: 249 for blank, 194 for a
// built-in list's name, 174 without a list query, 175 for a name already present. out is set only
// on 0; "  Road trip " comes out as "Road trip".
UINT MvCheckPlaylistName(const WCHAR* text, HINSTANCE resources, PvMediaQueryList* lists,
                         std::u16string* out) {
  std::u16string name = text ? std::u16string(text).substr(0, 259) : std::u16string();
  const size_t first = name.find_first_not_of(u' ');
  if (first == std::u16string::npos) return 249;
  name = name.substr(first);
  // Relies on the blank test above: at least one character other than a space is left, so the
  // search can't fail.
  name.erase(name.find_last_not_of(u' ') + 1);
  if (name == MvText(resources, 501) || name == MvText(resources, 502)) return 194;
  if (!lists) return 174;
  for (int32_t i = 0; i < lists->GetCount(); ++i) {
    WCHAR existing[261] = {};
    // The comparison is exact, so "rock" passes beside "Rock"; for a new list MvCreatePlaylist
    // then catches it by the id.
    if (lists->GetItemText(i, 0, existing, 261) && name == existing) return 175;
  }
  if (out) *out = name;
  return 0;
}

// ---- the name dialogs ---------------------------------------------------------------------

const UiMessageMap PlaylistNameBase::s_messageMap = {&SimpleDialog::s_messageMap, kNameRows};
const UiMessageMap* PlaylistNameBase::GetMessageMap() const { return &s_messageMap; }

PlaylistNameBase::PlaylistNameBase(HINSTANCE resources, PvMediaQueryList* lists, UINT title,
                                   const std::u16string& initial)
    : m_resources(resources), m_lists(lists), m_titleText(title), m_name(initial.substr(0, 259)) {}

// The keyboard was given the edit field's handle, so it goes before the field.
PlaylistNameBase::~PlaylistNameBase() {
  MvUnlistWindow(m_window);
  m_keyboard.reset();
  m_edit.reset();
  m_title.reset();
}

LRESULT PlaylistNameBase::OnInitDialog() {
  // The destructor takes the window off again, so the early exits below needn't.
  MvListWindow(m_window);
  PlaceFullScreen();
  RECT client{0, 0, 240, 320};
  ::GetClientRect(m_window, &client);
  UiBitmap *back = nullptr, *bar = nullptr, *frame = nullptr, *frameMask = nullptr;
  UiLoadResBitmap(1342, &back, 16);
  UiLoadResBitmap(1245, &bar, 16);
  UiLoadResBitmap(1237, &frame, 16);
  UiLoadResBitmap(1238, &frameMask, 16);
  m_title = std::make_unique<SimpleLabel>(back, 0);
  if (!m_title->Create(m_window, m_resources, 0, 23, bar ? bar->width : client.right,
                       bar ? bar->height : 22)) {
    EndDialog(2);
    return 0;
  }
  m_title->SetImage(bar, nullptr, 0);
  m_title->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  m_title->SetMargins(0, 5, 0, 0);
  m_title->SetText(MvText(m_resources, m_titleText).c_str());
  m_edit = std::make_unique<SimpleEdit>(back, frame, frameMask, 0, 0);
  // Without a usable frame picture the field takes the client width less 6 and a height of 33.
  const bool sized = frame && frame->pixels;
  if (!m_edit->Create(m_window, m_resources, 3, 60, sized ? frame->width : client.right - 6,
                      sized ? frame->height : 33)) {
    EndDialog(2);
    return 0;
  }
  m_edit->SetLimit(kMvPlaylistNameLimit);
  m_edit->SetFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  m_edit->SetText(m_name.c_str());
  m_keyboard = std::make_unique<SimpleKeyBoard>(back);
  // The target is the field's window handle, which is why the field is created before the
  // keyboard.
  m_keyboard->SetTarget(m_edit->GetHandle());
  if (!m_keyboard->Create(m_window, m_resources, 0, 130, 240, 190)) {
    EndDialog(2);
    return 0;
  }
  m_edit->SetFocus();
  return 0;
}

int32_t PlaylistNameBase::OnDraw(HDC dc, PAINTSTRUCT*) {
  UiBitmap* back = nullptr;
  if (UiLoadResBitmap(1342, &back, 16) && back && back->pixels)
    UiDrawDib(dc, back->pixels, back->width, back->height, 16, 0, 0, 0, 0, back->height);
  else
    UiFillRect(dc, nullptr, 0xFFFFFF);
  return 1;
}

LRESULT PlaylistNameBase::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(MvText(m_resources, m_titleText).c_str());
  if (m_keyboard) m_keyboard->SetResourceModule(m_resources);
  return 0;
}

// SendMessageW returns after the on-screen keyboard has handled the key; without a valid keyboard
// the key is dropped.
void PlaylistNameBase::ToKeyboard(WPARAM key) {
  if (m_keyboard && m_keyboard->IsValid())
    SendMessageW(m_keyboard->GetHandle(), WM_KEYDOWN, key, 0);
}

void PlaylistNameBase::Tell(UINT text) {
  UiShowMessageDialog(m_window, m_resources, MvText(m_resources, 148).c_str(),
                      MvText(m_resources, text).c_str(), 0, 16);
}

// refusal is 0 or the id of a text. Accept sees only names that passed the check and may still
// refuse them. On refusal the dialog stays open with the focus back in the field; m_name changes
// only on success.
LRESULT PlaylistNameBase::OnOk() {
  WCHAR text[261] = {};
  if (m_edit) m_edit->GetText(text, 261);
  std::u16string name;
  UINT refusal =
      !m_lists && NeedsLists() ? 174 : MvCheckPlaylistName(text, m_resources, m_lists, &name);
  if (!refusal) refusal = Accept(name);
  if (refusal) {
    Tell(refusal);
    if (m_edit) m_edit->SetFocus();
    return 0;
  }
  m_name = name;
  EndDialog(1);
  return 0;
}

PlaylistNameDialog::PlaylistNameDialog(HINSTANCE resources, PvMediaQueryList* lists,
                                       CMediaLibClient* client)
    : PlaylistNameBase(resources, lists, 195, u""), m_client(client) {}

// The query was built on the source and goes first. m_lists may still hold its address, but the
// base destructor doesn't use it.
PlaylistNameDialog::~PlaylistNameDialog() {
  m_ownLists.reset();
  m_ownSource.reset();
}

// Without a query from the caller, one is opened through the client before the base builds the
// controls, because OnOk needs the lists for its duplicate check.
LRESULT PlaylistNameDialog::OnInitDialog() {
  if (!m_lists) {
    if (!m_client) {
      EndDialog(2);
      return 0;
    }
    m_ownSource = std::make_unique<PlaylistQuerySource>(0, 7);
    m_ownLists = std::make_unique<PvMediaQueryList>(m_client, m_ownSource.get());
    if (!m_ownLists->Open()) {
      EndDialog(2);
      return 0;
    }
    m_lists = m_ownLists.get();
  }
  return PlaylistNameBase::OnInitDialog();
}

// Uses the shared client if none was given. 174 also answers a name the library already holds in
// other letters, since no new list is made then.
UINT PlaylistNameDialog::Accept(const std::u16string& name) {
  int32_t id = kMvNoList;
  if (!MvCreatePlaylist(m_client ? m_client : MvState().client, m_lists, name.c_str(), &id))
    return 174;
  m_createdId = id;
  return 0;
}

// ---- the chooser -------------------------------------------------------------------------

const UiMessageMap PlaylistChooserDialog::s_messageMap = {&SimpleDialog::s_messageMap,
                                                          kChooserRows};
const UiMessageMap* PlaylistChooserDialog::GetMessageMap() const { return &s_messageMap; }

// The flag is reduced to 0 or 1 because it serves as a row offset.
PlaylistChooserDialog::PlaylistChooserDialog(HINSTANCE resources, CMediaLibClient* client,
                                             int32_t withNowPlaying)
    : MvPage(resources), m_client(client), m_withNowPlaying(withNowPlaying ? 1 : 0) {}

PlaylistChooserDialog::~PlaylistChooserDialog() {
  for (SimpleControl* c : m_controls) delete c;
  m_controls.clear();
  m_lists.reset();
  m_source.reset();
}

LRESULT PlaylistChooserDialog::OnInitDialog() {
  PlacePage();
  m_source = std::make_unique<PlaylistQuerySource>(0, 7);
  m_lists = std::make_unique<PvMediaQueryList>(m_client, m_source.get());
  if (!m_client || !m_lists->Open()) {
    EndDialog(2);
    return 0;
  }
  if (!MakeTitle(Text(240)) || !MakeSubtitle(Text(500).substr(0, 30))) {
    EndDialog(2);
    return 0;
  }
  SimpleList* list = MakePageList(this, m_clientRect.right - 29, m_clientRect.bottom - 81);
  if (!list) {
    EndDialog(2);
    return 0;
  }
  m_list = list;
  m_list->SetFocus();
  return 0;
}

// Rows are the optional now-playing list, the second built-in list, the playlists and one for a
// new list. With the option on and 3 playlists there are 6 rows: row 0 gives i = -1, row 1 gives
// 0, rows 2 to 4 give 1 to 3 for playlists 0 to 2, and row 5 gives 4, the new one. With it off, i
// is never negative.
int32_t PlaylistChooserDialog::GetCount() {
  return m_withNowPlaying + (m_lists ? m_lists->GetCount() : 0) + 2;
}

int32_t PlaylistChooserDialog::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  const int32_t lists = m_lists ? m_lists->GetCount() : 0;
  const int32_t i = index - m_withNowPlaying;
  if (index < 0 || index >= GetCount()) return 0;
  if (i < 0) {
    MvCopy(buffer, length, Text(501));
  } else if (i == 0) {
    MvCopy(buffer, length, Text(502));
  } else if (i <= lists) {
    WCHAR name[261] = {};
    if (!m_lists->GetItemText(i - 1, 0, name, 261)) return 0;
    MvCopy(buffer, length, name);
  } else {
    MvCopy(buffer, length, Text(185));
  }
  return 1;
}

LRESULT PlaylistChooserDialog::OnRowChosen(WPARAM row, LPARAM sender) {
  if (!m_list || sender != reinterpret_cast<LPARAM>(m_list)) return 0;
  // The name dialog runs once the list has let go of the pen.
  PostMessageW(m_window, kMvMsgOpenLater, row, 0);
  return 1;
}

// Passes the chooser's own query, so the duplicate check sees the lists shown here. id and name
// are written only on result 1.
INT_PTR PlaylistChooserDialog::RunNameDialog(int32_t* id, std::u16string* name) {
  PlaylistNameDialog dialog(m_resources, m_lists.get(), m_client);
  const INT_PTR result = RunChild(&dialog);
  if (result == 1) *id = dialog.CreatedId(), *name = dialog.Name();
  return result;
}

// Stores the id and name before ending with 1, so the caller can read both. If the name dialog
// yields no list, the chooser stays open and its result is unchanged.
LRESULT PlaylistChooserDialog::Choose(int32_t row) {
  const int32_t lists = m_lists ? m_lists->GetCount() : 0;
  const int32_t i = row - m_withNowPlaying;
  if (row < 0 || row >= GetCount()) return 0;
  if (i < 0) {
    m_resultId = kMvNowPlayingList, m_resultName = Text(501);
  } else if (i == 0) {
    m_resultId = kMvSecondList, m_resultName = Text(502);
  } else if (i <= lists) {
    WCHAR name[261] = {};
    const int32_t id = m_lists->GetItemId(i - 1);
    if (id == kMvNoList || !m_lists->GetItemText(i - 1, 0, name, 261)) return 0;
    m_resultId = id, m_resultName = name;
  } else {
    int32_t id = kMvNoList;
    std::u16string name;
    if (RunNameDialog(&id, &name) != 1 || id == kMvNoList) {
      NotifyChanged();
      if (m_list) m_list->SetFocus();
      return 0;
    }
    m_resultId = id, m_resultName = name;
  }
  EndDialog(1);
  return 1;
}

LRESULT PlaylistChooserDialog::OnOk() {
  // Nothing chosen: the caller must not read -1 as a list.
  EndDialog(m_resultId == kMvNoList ? 2 : 1);
  return 0;
}

LRESULT PlaylistChooserDialog::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Text(240).c_str());
  if (m_subtitle) m_subtitle->SetText(Text(500).substr(0, 30).c_str());
  // The fixed rows load their texts in GetText, so they have to be asked for again after the
  // module changes.
  NotifyChanged();
  return 0;
}
