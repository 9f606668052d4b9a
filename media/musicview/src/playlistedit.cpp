/*
 * Runs the page that edits one playlist: an add button, a rename button and a list of its songs.
 * The songs come from the caller or from a query the page opens itself, and the controls draw into
 * the buffer of the base page. Keys and pen move one focus index among the three controls, and
 * their actions lead to adding, renaming or removing. A listener on the song query and the
 * playlist query reports changes back to the view, so it has to be detached before the view goes.
 */
#include <algorithm>

#include "musicview/addsongs.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"
#include "musicview/playlistviews.h"

namespace {

LRESULT Button(void* o, WPARAM, LPARAM l) {
  return static_cast<PlaylistEditView*>(o)->OnButtonClicked(l);
}
LRESULT RemoveLater(void* o, WPARAM w, LPARAM) {
  static_cast<PlaylistEditView*>(o)->RemoveSong(int32_t(w));
  return 1;
}
LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}

const UiMessageMapRow kRowsMap[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kPvMsgButtonClicked, Button),
    UI_MAP_MESSAGE(kMvMsgRemoveLater, RemoveLater),
    UI_MAP_LAST,
};

// These numbers are also the focus order: Arrow steps through them, so they must stay consecutive
// from kAdd to kList.
enum { kAdd = 0, kRename = 1, kList = 2 };

}  // namespace

// One listener serves both queries and tells them apart by the collection pointer. Changes in the
// songs go out through NotifyChanged or NotifyItem; anything else is taken as a change of
// playlists and refreshes the name.
class PlaylistEditView::Listener : public IMediaQueryListener {
 public:
  explicit Listener(PlaylistEditView* view) : m_view(view) {}
  void OnResultChanged(CMPtrArray* collection, int32_t) override {
    if (m_view->m_songs && collection == m_view->m_songs->Collection())
      m_view->NotifyChanged();
    else
      m_view->ShowName();
  }
  void OnItem(CMPtrArray* collection, int32_t index) override {
    if (m_view->m_songs && collection == m_view->m_songs->Collection())
      m_view->NotifyItem(index);
    else if (index == m_view->m_row)
      m_view->ShowName();
  }

 private:
  PlaylistEditView* m_view;
};

const UiMessageMap PlaylistEditView::s_messageMap = {&MvBufferPage::s_messageMap, kRowsMap};
const UiMessageMap* PlaylistEditView::GetMessageMap() const { return &s_messageMap; }

PlaylistEditView::PlaylistEditView(HINSTANCE resources, SysCompMgr* manager,
                                   PvMediaQueryList* lists, int32_t row, CMediaQueryList* songs)
    : MvBufferPage(resources), m_manager(manager), m_lists(lists), m_row(row), m_songs(songs) {
  if (m_lists && row >= 0 && row < m_lists->GetCount()) {
    m_id = m_lists->GetItemId(row);
    WCHAR name[261] = {};
    if (m_lists->GetItemText(row, 0, name, 261)) m_name = name;
  }
}

PlaylistEditView::PlaylistEditView(HINSTANCE resources, SysCompMgr* manager, int32_t id,
                                   CMediaQueryList* songs, const std::u16string& name)
    : MvBufferPage(resources), m_manager(manager), m_id(id), m_songs(songs) {
  // The two built-in lists take their names from the resources, whatever name was passed.
  m_name = id == kMvNowPlayingList ? Text(501) : id == kMvSecondList ? Text(502) : name;
}

PlaylistEditView::~PlaylistEditView() {
  for (TransControl* c : m_controls) delete c;
  m_controls.clear();
  // The listener points back at this view, and m_songs may point to m_ownSongs, so it is removed
  // while both still exist. The query was built on the source and therefore goes before it.
  if (m_listener) {
    if (m_songs) m_songs->RemoveListener(m_listener.get());
    if (m_lists) m_lists->RemoveListener(m_listener.get());
  }
  m_ownSongs.reset();
  m_ownSource.reset();
}

// Renaming needs the playlist query and a valid row in it, so a page without that query can't
// rename.
bool PlaylistEditView::CanRename() const {
  return m_lists && m_row >= 0 && m_row < m_lists->GetCount() && m_id != kMvNowPlayingList &&
         m_id != kMvSecondList;
}

LRESULT PlaylistEditView::OnInitDialog() {
  PlacePage();
  // Checked up front because the code below reads bar->width and row->height without a test. One
  // missing picture closes the page with 2.
  for (int32_t id : {1342, 1245, 1335, 1336, 1111, 1112, 1108, 1113, 1014, 1015, 1031, 1032})
    if (!Picture(id)) {
      EndDialog(2);
      return 0;
    }
  // With no songs from the caller, the chosen row becomes current and a song query is opened on
  // the playlist query's result. m_songs then points to an object this view owns.
  if (!m_songs && m_lists && m_row >= 0 && m_row < m_lists->GetCount()) {
    m_lists->SetCurrent(m_row, 0);
    m_ownSource.reset(MvSongsQuery(m_lists->Result(), 7));
    m_ownSongs = std::make_unique<PvMediaQueryList>(MvState().client, m_ownSource.get());
    if (m_ownSongs->Open()) m_songs = m_ownSongs.get();
  }
  // Without songs or a buffer the view stays empty until it is left.
  if (!m_songs || !MakeBuffer()) return 0;
  m_listener = std::make_unique<Listener>(this);
  m_songs->AddListener(m_listener.get());
  if (m_lists) m_lists->AddListener(m_listener.get());

  UiBitmap* bar = Picture(1245);
  m_title = MakeLabel(0, 23, bar->width, bar->height, 15, 0xFFFFFF, 1, bar, nullptr);
  m_title->SetText(Text(240).c_str());
  m_add = new TransButton(Picture(1015), Picture(1016), Picture(1014), nullptr, Picture(1017),
                          nullptr, Picture(1016), nullptr, m_window, 5, 62, 34, 33, m_pixels, m_dc,
                          m_width, m_height);
  AddControl(m_add);
  m_rename = new TransButton(Picture(1032), nullptr, Picture(1031), nullptr, Picture(1034), nullptr,
                             Picture(1033), nullptr, m_window, 39, 62, 186, 33, m_pixels, m_dc,
                             m_width, m_height);
  HFONT font = UiCreateFont(m_dc, kUiFontFace, 1, 15, 0);
  if (font) m_fonts.push_back(font);
  m_rename->SetFont(font, DT_VCENTER | DT_LEFT);
  m_rename->SetMargins(0, 5, 0, 0);
  m_rename->SetText(m_name.c_str());
  m_rename->SetEnabled(CanRename() ? 1 : 0);
  AddControl(m_rename);
  UiBitmap* sub = Picture(1335);
  m_nameLabel = MakeLabel(29, 100, 182, 24, 12, 0xFFFFFF, 0, sub, Picture(1336));
  m_nameLabel->SetText(m_name.c_str());
  UiBitmap* row = Picture(1111);
  // As many whole rows as fit below y = 124, from 1 to 7: a client bottom of 320 with rows 40 high
  // gives 196 / 40 = 4. The inner max avoids a division by zero.
  const int32_t rows = std::max(1, std::min(7, (m_client.bottom - 124) / std::max(1, row->height)));
  m_list = new RowButtonList(m_window, 29, 124, m_client.right - 29, rows * row->height, this, row,
                             Picture(1112), Picture(1108), Picture(1113), Picture(1364),
                             Picture(1368), m_pixels, m_dc, m_width, m_height, Picture(1069),
                             nullptr, Picture(1070), Picture(1071));
  m_list->CreateFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  AddControl(m_list);
  if (!m_list->Create()) {
    EndDialog(2);
    return 0;
  }
  AddListener(m_list);
  SetFocusIndex(kAdd);
  return 0;
}

// Rename needs a list that can be renamed, and the song list needs at least one song. The cast is
// there because GetCount is not const.
bool PlaylistEditView::Focusable(int32_t index) const {
  if (index == kAdd) return m_add != nullptr;
  if (index == kRename) return m_rename && CanRename();
  if (index == kList) return m_list && const_cast<PlaylistEditView*>(this)->GetCount() > 0;
  return false;
}

// Doesn't ask Focusable, so the caller must pick a fitting index. Setting all three flags each
// time keeps at most one of them on.
void PlaylistEditView::SetFocusIndex(int32_t index) {
  m_focus = index;
  if (m_add) m_add->SetFocusFlag(index == kAdd);
  if (m_rename) m_rename->SetFocusFlag(index == kRename);
  if (m_list) m_list->SetFocusFlag(index == kList);
  RedrawAll();
}

// With the focus on a filled list, the list gets the key first and the focus moves only if it
// declines. The search then follows step and skips what can't be focused: from kAdd with step 1, a
// list that can't be renamed leads to kList if it has songs. With nothing to land on, the focus
// stays.
void PlaylistEditView::Arrow(UINT key, int32_t step) {
  if (m_focus == kList && m_list && GetCount() > 0 && m_list->OnKeyDown(key)) return;
  if (m_focus < 0) {
    for (int32_t i = kAdd; i <= kList; ++i)
      if (Focusable(i)) return SetFocusIndex(i);
    return;
  }
  for (int32_t i = m_focus + step; i >= kAdd && i <= kList; i += step)
    if (Focusable(i)) return SetFocusIndex(i);
}

void PlaylistEditView::OnEnterKeyDown() {
  if (m_focus == kAdd)
    AddSongs();
  else if (m_focus == kRename)
    Rename();
  else if (m_focus == kList && m_list)
    m_list->OnKeyDown(VK_RETURN);
}

// A press stops at the first control that takes it and moves the focus there. A release is offered
// in the same order, and the add button gets it only if the other two declined; moves go to the
// list alone.
LRESULT PlaylistEditView::OnPen(UINT message, int32_t x, int32_t y) {
  if (message == WM_LBUTTONDOWN) {
    if (m_list && m_list->HandlePenDown(x, y))
      SetFocusIndex(kList);
    else if (m_rename && m_rename->HandlePenDown(x, y))
      SetFocusIndex(kRename);
    else if (m_add && m_add->HandlePenDown(x, y))
      SetFocusIndex(kAdd);
  } else if (message == WM_LBUTTONUP) {
    if (!(m_list && m_list->HandlePenUp(x, y)) && !(m_rename && m_rename->HandlePenUp(x, y)) &&
        m_add)
      m_add->HandlePenUp(x, y);
  } else if (m_list) {
    m_list->HandlePenMove(x, y);
  }
  return 1;
}

LRESULT PlaylistEditView::OnButtonClicked(LPARAM sender) {
  if (m_add && sender == reinterpret_cast<LPARAM>(m_add))
    AddSongs();
  else if (m_rename && sender == reinterpret_cast<LPARAM>(m_rename))
    Rename();
  return 1;
}

void PlaylistEditView::AddSongs() {
  AddSongsMenuView menu(m_resources, m_manager, MvState().client, m_id, m_songs);
  RunChild(&menu);
}

INT_PTR PlaylistEditView::RunRenameDialog(std::u16string* name) {
  PlaylistRenameDialog dialog(m_name, m_resources, m_lists);
  const INT_PTR result = RunChild(&dialog);
  if (result == 1) *name = dialog.Name();
  return result;
}

// Returns 0 when the name was stored, otherwise the id of the text that Rename shows. 174 covers
// both a list that can't be renamed and a failed write.
UINT PlaylistEditView::ApplyName(const WCHAR* text) {
  std::u16string name;
  if (const UINT refusal = MvCheckPlaylistName(text, m_resources, m_lists, &name)) return refusal;
  if (!CanRename() || !m_lists->SetItemFileName(m_row, 0, name.c_str())) return 174;
  m_lists->SetSource(m_lists->GetSource());
  ShowName();
  return 0;
}

void PlaylistEditView::Rename() {
  if (!CanRename()) return;
  std::u16string name;
  if (RunRenameDialog(&name) != 1) return;
  if (const UINT refusal = ApplyName(name.c_str())) Tell(refusal);
}

// If the row can't be read, the last known name stays; a page without the playlist query keeps the
// name it was given.
void PlaylistEditView::ShowName() {
  if (m_lists && m_row >= 0 && m_row < m_lists->GetCount()) {
    WCHAR name[261] = {};
    if (m_lists->GetItemText(m_row, 0, name, 261)) m_name = name;
  }
  if (m_rename) m_rename->SetText(m_name.c_str());
  if (m_nameLabel) m_nameLabel->SetText(m_name.c_str());
  RedrawAll();
}

INT_PTR PlaylistEditView::Ask(UINT title, UINT question) {
  return UiShowQuestionDialog(m_window, m_resources, Text(title).c_str(), Text(question).c_str(), 1,
                              48);
}

void PlaylistEditView::Tell(UINT text) {
  UiShowMessageDialog(m_window, m_resources, Text(148).c_str(), Text(text).c_str(), 0, 16);
}

void PlaylistEditView::RemoveSong(int32_t row) {
  if (!m_songs || row < 0 || row >= GetCount()) return;
  if (Ask(533, 534) != 1) return;
  const int32_t id = m_songs->GetItemId(row);
  // A song that the player holds is unloaded before it leaves the now-playing list. When another
  // playlist is edited the player is left alone, even if it holds the same song.
  PlayerBinding* binding = MvState().binding;
  if (binding && m_id == kMvNowPlayingList && id != -1 && binding->GetCurPlayID() == id)
    binding->Unload();
  if (id != -1) m_songs->RemoveFromPlaylist(m_id, id, 1);
  // With the last song gone, the list can't hold the focus any more.
  if (GetCount() <= 0) SetFocusIndex(kAdd);
}

int32_t PlaylistEditView::GetCount() { return m_songs ? m_songs->GetCount() : 0; }

int32_t PlaylistEditView::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  const int32_t id = m_songs ? m_songs->GetItemId(index) : -1;
  if (id == -1) return 0;
  MvCopy(buffer, length, MvValueText(m_songs, id, kMvPropTitle));
  return 1;
}

void PlaylistEditView::MoveRow(int32_t from, int32_t to) {
  const int32_t count = GetCount();
  if (!m_songs || from < 0 || to < 0 || from >= count || to >= count) return;
  if (m_songs->MoveRow(from, to) == 0) m_songs->Open();
}

LRESULT PlaylistEditView::OnLanguageChanged(LPARAM module) {
  // The new module goes in first, as the texts below are loaded from it. Names of other playlists
  // aren't resource texts and stay.
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Text(240).c_str());
  if (m_id == kMvNowPlayingList || m_id == kMvSecondList) {
    m_name = Text(m_id == kMvNowPlayingList ? 501 : 502);
    if (m_rename) m_rename->SetText(m_name.c_str());
    if (m_nameLabel) m_nameLabel->SetText(m_name.c_str());
  }
  RedrawAll();
  return 0;
}
