/*
 * Shows the songs of one playlist as a page where they can be played, picked, reordered, removed
 * or cleared. The page is the list control's own data source and answers it from the query in
 * m_songs, which is handed in or opened from a row of the list of playlists. Play, removals and
 * menu choices are posted, and the message map turns them into method calls after the control or
 * menu has returned. Listener carries changes in the queries back to the rows and the name. The
 * controls exist only once OnInitDialog has run, so handlers test their pointers.
 */
#include <algorithm>
#include <vector>

#include "media/sys.h"
#include "musicview/addsongs.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"
#include "musicview/playlistviews.h"
#include "musicview/playview.h"
#include "musicview/songops.h"
#include "photoview/popupmenu.h"

namespace {

// Upper limit for visible rows; OnInitDialog lowers it when the page is too short to hold them.
constexpr int32_t kRows = 7;

// Three row messages share this handler. lParam carries the sending control, which OnListClicked
// compares with m_list.
LRESULT Clicked(void* o, WPARAM, LPARAM l) {
  return static_cast<PlaylistSongsView*>(o)->OnListClicked(l);
}
LRESULT PlayLater(void* o, WPARAM, LPARAM) { return static_cast<PlaylistSongsView*>(o)->Play(); }
LRESULT Button(void* o, WPARAM, LPARAM l) {
  return static_cast<PlaylistSongsView*>(o)->OnButtonClicked(l);
}
// The row travels in wParam and may be stale when the message arrives, so RemoveSong checks its
// range again.
LRESULT RemoveLater(void* o, WPARAM w, LPARAM) {
  static_cast<PlaylistSongsView*>(o)->RemoveSong(int32_t(w));
  return 1;
}
LRESULT MenuLater(void* o, WPARAM w, LPARAM) {
  static_cast<PlaylistSongsView*>(o)->RunMenuChoice(INT_PTR(w));
  return 1;
}
LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}

// Posted by OptionsMenu to its own window, so that a choice runs after the popup has closed and
// OptionsMenu has returned.
constexpr UINT kMsgMenuLater = 0x1FAD2;

const UiMessageMapRow kRowsMap[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kTransMsgClicked, Clicked),
    UI_MAP_MESSAGE(kMvMsgRowChosen, Clicked),
    UI_MAP_MESSAGE(kMvMsgRowChosen2, Clicked),
    UI_MAP_MESSAGE(kMvMsgOpenLater, PlayLater),
    UI_MAP_MESSAGE(kPvMsgButtonClicked, Button),
    UI_MAP_MESSAGE(kMvMsgRemoveLater, RemoveLater),
    UI_MAP_MESSAGE(kMsgMenuLater, MenuLater),
    UI_MAP_LAST,
};

}  // namespace

// Keeps the rows and the list's name in step with the two lists.
class PlaylistSongsView::Listener : public IMediaQueryListener {
 public:
  // The pointer is borrowed: the page owns this listener and takes it off both queries in its
  // destructor.
  explicit Listener(PlaylistSongsView* view) : m_view(view) {}
  // One listener serves both queries, and the collection's address tells them apart: the songs'
  // collection refreshes the rows, any other rereads the name.
  void OnResultChanged(CMPtrArray* collection, int32_t) override {
    if (m_view->m_songs && collection == m_view->m_songs->Collection())
      m_view->NotifyChanged();
    else
      m_view->ReadName();
  }
  // In the list of playlists only this page's row matters: with m_row at 2, a change to item 5 is
  // ignored.
  void OnItem(CMPtrArray* collection, int32_t index) override {
    if (m_view->m_songs && collection == m_view->m_songs->Collection())
      m_view->NotifyItem(index);
    else if (index == m_view->m_row)
      m_view->ReadName();
  }

 private:
  PlaylistSongsView* m_view;
};

// The first member links the base page's map, which serves the messages that have no row in
// kRowsMap.
const UiMessageMap PlaylistSongsView::s_messageMap = {&MvBufferPage::s_messageMap, kRowsMap};
const UiMessageMap* PlaylistSongsView::GetMessageMap() const { return &s_messageMap; }

// Opens a playlist by its row. The songs are not queried until OnInitDialog, and a row out of
// range is also left for that method to reject, since a constructor can't end the dialog.
PlaylistSongsView::PlaylistSongsView(HINSTANCE resources, SysCompMgr* manager,
                                     PvMediaQueryList* lists, int32_t row)
    : MvBufferPage(resources), m_manager(manager), m_lists(lists), m_row(row) {
  if (m_lists && row >= 0 && row < m_lists->GetCount()) {
    m_id = m_lists->GetItemId(row);
    WCHAR name[261] = {};
    if (m_lists->GetItemText(row, 0, name, 261)) m_name = name;
  }
}

// Takes a song query that belongs to the caller, so it is not kept in m_ownSongs and is not freed
// here. With playable at 0 a tap reports the row to another window instead of starting the music.
PlaylistSongsView::PlaylistSongsView(HINSTANCE resources, SysCompMgr* manager, int32_t id,
                                     CMediaQueryList* songs, const std::u16string& name,
                                     int32_t playable)
    : MvBufferPage(resources), m_manager(manager), m_id(id), m_playable(playable), m_songs(songs) {
  // The two built-in lists take their names from the resources, whatever name was passed.
  m_name = id == kMvNowPlayingList ? Text(501) : id == kMvSecondList ? Text(502) : name;
}

PlaylistSongsView::~PlaylistSongsView() {
  // The list reads this source: it goes first.
  for (TransControl* c : m_controls) delete c;
  m_controls.clear();
  // No listener exists when OnInitDialog gave up early. Otherwise it has to leave both queries
  // here, because it points back to this page and the queries given by the caller live on.
  if (m_listener) {
    if (m_songs) m_songs->RemoveListener(m_listener.get());
    if (m_lists) m_lists->RemoveListener(m_listener.get());
  }
  // The query was built on m_ownSource, so it goes before its source.
  m_ownSongs.reset();
  m_ownSource.reset();
}

// Rereads the name after a rename. If the row has gone or the read fails, the old name stays on
// screen; a page opened without a list of playlists keeps the name it was given.
void PlaylistSongsView::ReadName() {
  if (!m_lists || m_row < 0 || m_row >= m_lists->GetCount()) return;
  WCHAR name[261] = {};
  if (!m_lists->GetItemText(m_row, 0, name, 261)) return;
  m_name = name;
  if (m_subtitle) m_subtitle->SetText(m_name.c_str());
  RedrawAll();
}

// Builds the page in order of need: buffer, pictures, song query, listeners, controls. A failed
// step ends the dialog with 2 and returns at once, and the destructor copes with whatever was made
// so far.
LRESULT PlaylistSongsView::OnInitDialog() {
  PlacePage();
  if (!MakeBuffer()) {
    EndDialog(2);
    return 0;
  }
  // Checked up front because the layout below reads width and height straight from several of
  // these pictures.
  for (int32_t id : {1342, 1245, 1335, 1336, 1331, 1332, 1111, 1112, 1108, 1113, 1065, 1066})
    if (!Picture(id)) {
      EndDialog(2);
      return 0;
    }
  // Without songs from the caller the row must lead to a playlist, so row and id are checked
  // before the query is made.
  if (!m_songs) {
    if (!m_lists || m_row < 0 || m_row >= m_lists->GetCount() || m_id == kMvNoList) {
      EndDialog(2);
      return 0;
    }
    // The row is made current first, since MvSongsQuery is given the list's Result() and no row
    // number.
    m_lists->SetCurrent(m_row, 0);
    m_ownSource.reset(MvSongsQuery(m_lists->Result(), 7));
    m_ownSongs = std::make_unique<PvMediaQueryList>(MvState().client, m_ownSource.get());
    if (!m_ownSongs->Open()) {
      EndDialog(2);
      return 0;
    }
    m_songs = m_ownSongs.get();
  }
  // Registered once m_songs is settled, because the listener compares collections with it.
  m_listener = std::make_unique<Listener>(this);
  m_songs->AddListener(m_listener.get());
  if (m_lists) m_lists->AddListener(m_listener.get());

  UiBitmap* bar = Picture(1245);
  m_title = MakeLabel(0, 23, bar->width, bar->height, 15, 0xFFFFFF, 1, bar, nullptr);
  m_title->SetText(Text(240).c_str());
  UiBitmap* sub = Picture(1335);
  m_subtitle = MakeLabel(29, 57, sub->width, sub->height, 12, 0xFFFFFF, 0, sub, Picture(1336));
  m_subtitle->SetText(m_name.c_str());
  UiBitmap* row = Picture(1111);
  // Fits whole rows between y 81 and a 10 pixel gap above the button. With a client bottom of 320
  // and rows 30 high, buttonTop is 275 and (275 - 10 - 81) / 30 gives 6 rows. The inner max
  // prevents a division by zero and the outer one keeps at least one row.
  const int32_t buttonTop = m_client.bottom - 45;
  const int32_t rows =
      std::max(1, std::min(kRows, (buttonTop - 10 - 81) / std::max(1, row->height)));
  // The page passes itself as the source of the rows, so m_songs has to be open by now.
  m_list = new ReorderList(m_window, 29, 81, m_client.right - 29, rows * row->height, this, row,
                           Picture(1112), Picture(1108), Picture(1113), Picture(1364),
                           Picture(1368), m_pixels, m_dc, m_width, m_height);
  m_list->CreateFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  m_list->SetDragListener(this);
  AddControl(m_list);
  if (!m_list->Create()) {
    EndDialog(2);
    return 0;
  }
  AddListener(m_list);
  // Starts with the playing song selected, if it is in this list; the first match ends the search.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (IsChecked(i)) {
      m_list->SetSelection(i);
      break;
    }
  UiBitmap* footer = Picture(1331);
  MakeLabel(29, 81 + rows * row->height, footer->width, footer->height, 12, 0, 0, footer,
            Picture(1332));
  // Centred by its width of 96: a client 240 wide puts it at x 72.
  m_remove = new TransButton(Picture(1066), nullptr, Picture(1065), nullptr, Picture(1067), nullptr,
                             Picture(1068), nullptr, m_window, (m_client.right - 96) / 2, buttonTop,
                             96, 35, m_pixels, m_dc, m_width, m_height);
  AddControl(m_remove);
  SetFocusTo(true);
  SetText(kMvBeforePlayTitle);
  return 0;
}

// Focus is one flag shared by two controls: the list shows it or the button does, and the key
// handlers read the same flag to decide who gets a key.
void PlaylistSongsView::SetFocusTo(bool list) {
  m_listFocused = list;
  if (m_list) m_list->SetFocusFlag(list ? 1 : 0);
  if (m_remove) m_remove->SetFocusFlag(list ? 0 : 1);
  RedrawAll();
}

int32_t PlaylistSongsView::GetCount() { return m_songs ? m_songs->GetCount() : 0; }

// Returns 1 with the title in the buffer. For a row without an id it returns 0 and leaves an empty
// string, so the caller has terminated text either way.
int32_t PlaylistSongsView::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  const int32_t id = m_songs ? m_songs->GetItemId(index) : -1;
  if (id == -1) return 0;
  MvCopy(buffer, length, MvValueText(m_songs, id, kMvPropTitle));
  return 1;
}

// Marks exist only in PvMediaQueryList; for another kind of query the cast gives null and nothing
// happens. Switching on skips a row that already has its mark.
void PlaylistSongsView::SetChecked(int32_t index, int32_t on) {
  if (auto* marks = dynamic_cast<PvMediaQueryList*>(m_songs))
    if (!on || !marks->GetMark(index, 0)) marks->SetMark(index, 0, on);
}

// Checked here means that the player's current song is the one in this row. The marks written by
// SetChecked play no part.
int32_t PlaylistSongsView::IsChecked(int32_t index) {
  PlayerBinding* binding = MvState().binding;
  const int32_t id = m_songs ? m_songs->GetItemId(index) : -1;
  return binding && id != -1 && binding->GetCurPlayID() == id ? 1 : 0;
}

// Valid rows run from 0 to count - 1: with 5 songs, 4 is accepted and 5 refused. The query is
// opened again only when the move returns 0.
void PlaylistSongsView::MoveRow(int32_t from, int32_t to) {
  const int32_t count = GetCount();
  // One move of rows that are there; the new order read back.
  if (!m_songs || from < 0 || to < 0 || from >= count || to >= count) return;
  if (m_songs->MoveRow(from, to) == 0) m_songs->Open();
}

bool PlaylistSongsView::OverButton(int32_t x, int32_t y) const {
  return m_remove && m_remove->HitTest(x, y);
}

// Lights the remove button while a dragged row is over it. SetPressed reports whether its state
// changed, which saves a full redraw on each pen move.
void PlaylistSongsView::DragMoved(ReorderList*, HWND, int32_t x, int32_t y, int32_t) {
  if (m_remove && m_remove->SetPressed(OverButton(x, y) ? 1 : 0)) RedrawAll();
}

// Dropping a row on the button asks to remove it. The request is posted so that the question opens
// after the list has finished its drag.
void PlaylistSongsView::DroppedWithoutMove(ReorderList*, HWND, int32_t x, int32_t y, int32_t row) {
  if (!OverButton(x, y)) return;
  if (m_remove) m_remove->SetPressed(0);
  PostMessageW(m_window, kMvMsgRemoveLater, WPARAM(row), 0);
}

// The list gets the first chance at a press or release and the button sees only what the list
// refuses. Focus follows the control that took the press, while moves go to the list alone.
LRESULT PlaylistSongsView::OnPen(UINT message, int32_t x, int32_t y) {
  if (message == WM_LBUTTONDOWN) {
    if (m_list && m_list->HandlePenDown(x, y))
      SetFocusTo(true);
    else if (m_remove && m_remove->HandlePenDown(x, y))
      SetFocusTo(false);
  } else if (message == WM_LBUTTONUP) {
    if (!(m_list && m_list->HandlePenUp(x, y)) && m_remove) m_remove->HandlePenUp(x, y);
  } else if (m_list) {
    m_list->HandlePenMove(x, y);
  }
  return 1;
}

// From the button, the first press only returns to the list; the selection moves from the next
// press on.
void PlaylistSongsView::OnUpKeyDown() {
  if (!m_listFocused)
    SetFocusTo(true);
  else if (m_list)
    m_list->OnKeyDown(VK_UP);
}

// When the list doesn't take the key, focus drops to the button below it.
void PlaylistSongsView::OnDownKeyDown() {
  if (!m_listFocused) return;
  if (!m_list || !m_list->OnKeyDown(VK_DOWN)) SetFocusTo(false);
}

// A side key is offered to the list first and moves focus to the button if refused; from the
// button it leads back to the list.
void PlaylistSongsView::SideKey(UINT key) {
  if (!m_listFocused)
    SetFocusTo(true);
  else if (!m_list || !m_list->OnKeyDown(key))
    SetFocusTo(false);
}

void PlaylistSongsView::KeyUp(UINT key) {
  if (m_listFocused && m_list) m_list->OnKeyUp(key);
}

// On the button, Enter removes the selected row and needs a selection to do so.
void PlaylistSongsView::OnEnterKeyDown() {
  if (m_listFocused) {
    if (m_list) m_list->OnKeyDown(VK_RETURN);
  } else if (m_list && m_list->GetSelection() >= 0) {
    PostMessageW(m_window, kMvMsgRemoveLater, WPARAM(m_list->GetSelection()), 0);
  }
}

// In pick mode the row is sent with wParam 1, which MusicPlayView::OnPickSong passes on as its
// flag along with the index. The parent gets it when no target was set.
LRESULT PlaylistSongsView::OnListClicked(LPARAM sender) {
  if (!m_list || sender != reinterpret_cast<LPARAM>(m_list)) return 0;
  if (!m_playable) {
    HWND target = m_pickTarget ? m_pickTarget : ::GetParent(m_window);
    SendMessageW(target, kMvMsgPickSong, 1, LPARAM(m_list->GetSelection()));
    return 1;
  }
  // The play view opens once the list is done with the pen.
  PostMessageW(m_window, kMvMsgOpenLater, 0, 0);
  return 1;
}

// Starts the chosen row in the play view. The now-playing list is refilled only after Unload,
// because the player reads from it.
LRESULT PlaylistSongsView::Play() {
  PlayerBinding* binding = MvState().binding;
  const int32_t row = m_list ? m_list->GetSelection() : -1;
  if (!binding || !m_songs || row < 0 || row >= GetCount()) return 0;
  // Asks first only if the player is in state 1; answer 2 leaves the music as it is.
  if (binding->GetPlayState() == 1 && Ask(527, 528, 16) == 2) return 0;
  binding->Unload();
  Sleep(300);
  CMediaQueryList* nowPlaying = binding->GetQueryList1();
  if (!nowPlaying) return 0;
  // The row number is right as it stands when this page already shows the now-playing list. From
  // another list the songs are copied over first, and the start index comes from that copy; a
  // negative one stops here.
  int32_t start = row;
  if (m_id != kMvNowPlayingList && m_songs != nowPlaying)
    start = MvFillNowPlaying(nowPlaying, m_songs, row);
  if (start < 0) return 0;
  MusicPlayView view(m_resources, m_manager, start, 0);
  const INT_PTR result = RunChild(&view);
  // This result closes the page too; after any other the user is back on the song list.
  if (result == kMvResultFinished) EndDialog(kMvResultFinished);
  return 1;
}

// Uses the same posted message as a drop on the button, so both end in RemoveSong with its
// question.
LRESULT PlaylistSongsView::OnButtonClicked(LPARAM sender) {
  if (!m_remove || sender != reinterpret_cast<LPARAM>(m_remove)) return 0;
  const int32_t row = m_list ? m_list->GetSelection() : -1;
  if (row >= 0 && row < GetCount()) PostMessageW(m_window, kMvMsgRemoveLater, WPARAM(row), 0);
  return 1;
}

INT_PTR PlaylistSongsView::Ask(UINT title, UINT question, int32_t style) {
  return UiShowQuestionDialog(m_window, m_resources, Text(title).c_str(), Text(question).c_str(), 1,
                              style);
}

// Either the id or the query's address can show that this page edits the player's list. Music from
// another list keeps playing.
void PlaylistSongsView::StopIfPlayingFrom() {
  PlayerBinding* binding = MvState().binding;
  if (!binding || !m_songs) return;
  // The now-playing list is the player's: its songs must not change
  // under it.
  CMediaQueryList* nowPlaying = binding->GetQueryList1();
  if (m_id == kMvNowPlayingList || m_songs == nowPlaying) binding->Unload();
}

// Removes one song after a yes, which is answer 1. The player is unloaded only if the song is its
// current one in the now-playing list, so removing others doesn't interrupt the music.
void PlaylistSongsView::RemoveSong(int32_t row) {
  if (!m_songs || row < 0 || row >= GetCount()) return;
  if (Ask(533, 534, 48) != 1) return;
  const int32_t id = m_songs->GetItemId(row);
  if (id == -1) return;
  PlayerBinding* binding = MvState().binding;
  if (binding && m_id == kMvNowPlayingList && binding->GetCurPlayID() == id) binding->Unload();
  m_songs->RemoveFromPlaylist(m_id, id, 1);
}

// Empties the list but keeps it. A built-in list holds its songs through a property on each song,
// so that is set to 0 song by song; an ordinary playlist needs one call with song id 0.
void PlaylistSongsView::ClearList() {
  if (!m_songs || Ask(184, 165, 48) != 1) return;
  StopIfPlayingFrom();
  if (m_id == kMvNowPlayingList || m_id == kMvSecondList) {
    const uint32_t zero = 0;
    const uint32_t property =
        m_id == kMvNowPlayingList ? kMediaPropNowPlaying : kMediaPropSecondList;
    std::vector<int32_t> ids;
    // The ids are collected first, because setting the property can change the rows while they are
    // being walked.
    for (int32_t i = 0; i < GetCount(); ++i) ids.push_back(m_songs->GetItemId(i));
    for (int32_t id : ids)
      if (id != -1) m_songs->SetItemValue(id, 1, property, &zero, 4);
    m_songs->Open();
  } else {
    m_songs->RemoveFromPlaylist(m_id, 0, 1);
  }
}

// Delete is offered for ordinary playlists only, and RunMenuChoice refuses it again for the two
// built-in ones.
void PlaylistSongsView::OptionsMenu() {
  PopupMenuDialog menu(m_resources, m_name.c_str(), 29, 57);
  menu.AddItem(Text(182).c_str(), kMvMenuRemove, 0);
  menu.AddItem(Text(183).c_str(), kMvMenuEdit, 0);
  menu.AddItem(Text(522).c_str(), kMvMenuAddSongs, 0);
  menu.AddItem(Text(184).c_str(), kMvMenuClear, 0);
  if (m_id != kMvNowPlayingList && m_id != kMvSecondList)
    menu.AddItem(Text(326).c_str(), kMvMenuDelete, 0);
  const INT_PTR choice = menu.Run(m_window);
  PostMessageW(m_window, kMsgMenuLater, WPARAM(choice), 0);
}

void PlaylistSongsView::RunMenuChoice(INT_PTR choice) {
  switch (choice) {
    case kMvMenuRemove:
      if (m_list) RemoveSong(m_list->GetSelection());
      break;
    // A playlist with a row is edited through the list of playlists, the others by id and name.
    // The name is read again afterwards, as the edit may have changed it.
    case kMvMenuEdit: {
      std::unique_ptr<PlaylistEditView> edit;
      if (m_lists && m_row >= 0)
        edit = std::make_unique<PlaylistEditView>(m_resources, m_manager, m_lists, m_row, m_songs);
      else
        edit = std::make_unique<PlaylistEditView>(m_resources, m_manager, m_id, m_songs, m_name);
      RunChild(edit.get());
      ReadName();
      break;
    }
    case kMvMenuAddSongs: {
      AddSongsMenuView add(m_resources, m_manager, MvState().client, m_id, m_songs);
      RunChild(&add);
      break;
    }
    case kMvMenuClear: ClearList(); break;
    // Only stops the music and closes with a result; removing the playlist is left to whoever
    // opened the page.
    case kMvMenuDelete:
      if (m_id == kMvNowPlayingList || m_id == kMvSecondList) break;
      if (Ask(326, 108, 48) == 1) {
        StopIfPlayingFrom();
        EndDialog(kMvResultDeleteList);
      }
      break;
    default: break;
  }
}

// Only the built-in lists have translated names, so a user's own playlist name is left alone.
// m_resources is replaced first because Text is read after it.
LRESULT PlaylistSongsView::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Text(240).c_str());
  if (m_id == kMvNowPlayingList || m_id == kMvSecondList) {
    m_name = Text(m_id == kMvNowPlayingList ? 501 : 502);
    if (m_subtitle) m_subtitle->SetText(m_name.c_str());
  }
  RedrawAll();
  return 0;
}
