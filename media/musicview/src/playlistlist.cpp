/*
 * Shows the playlists as rows and opens the chosen one. Two fixed rows come first, then one row
 * for each entry of the playlist query, then a row that creates a list. A chosen row is posted
 * back to the window and reaches ChooseEntry, which runs a child page, deletes the list if the
 * child's result asks for it, and reads the playlists again. The view listens to the playlist
 * query from construction and to the now-playing query from OnInitDialog, and detaches from both
 * in its destructor.
 */
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"
#include "musicview/playlistviews.h"

namespace {

LRESULT Row(void* o, WPARAM w, LPARAM l) {
  return static_cast<PlaylistListView*>(o)->OnRowChosen(w, l);
}
LRESULT Later(void* o, WPARAM w, LPARAM) {
  return static_cast<PlaylistListView*>(o)->ChooseEntry(int32_t(w));
}
LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kMvMsgRowChosen, Row),
    UI_MAP_MESSAGE(kMvMsgRowChosen2, Row),
    UI_MAP_MESSAGE(kMvMsgOpenLater, Later),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap PlaylistListView::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* PlaylistListView::GetMessageMap() const { return &s_messageMap; }

PlaylistListView::PlaylistListView(HINSTANCE resources, SysCompMgr* manager,
                                   PvMediaQueryList* lists)
    : MvPage(resources), m_manager(manager), m_lists(lists) {
  if (m_lists) m_lists->AddListener(this);
}

PlaylistListView::~PlaylistListView() {
  for (SimpleControl* c : m_controls) delete c;
  m_controls.clear();
  if (m_nowPlaying) m_nowPlaying->RemoveListener(this);
  if (m_lists) m_lists->RemoveListener(this);
}

LRESULT PlaylistListView::OnInitDialog() {
  PlacePage();
  PlayerBinding* binding = MvState().binding;
  m_nowPlaying = binding ? binding->GetQueryList1() : nullptr;
  // Registered ahead of the checks below; the destructor removes the listener even when the page
  // closes at once with 2.
  if (m_nowPlaying) {
    m_nowPlaying->AddListener(this);
    m_nowPlayingCount = m_nowPlaying->GetCount();
  }
  if (!binding || !m_lists || !MakeTitle(Text(500)) || !MakeSubtitle(Text(500))) {
    EndDialog(2);
    return 0;
  }
  SimpleList* list = MakePageList(this, m_clientRect.right - 29, m_clientRect.bottom - 81);
  if (!list) {
    EndDialog(2);
    return 0;
  }
  list->SetRowIcon(Picture(1302), Picture(1303));
  m_list = list;
  m_list->SetFocus();
  return 0;
}

// With n lists, row 0 is now playing, row 1 the second built-in list, rows 2 to n + 1 the lists,
// and row n + 2 makes a new one. With n = 4, row 5 is list 3 and row 6 creates. GetText, OnItem
// and ChooseEntry rely on this layout.
int32_t PlaylistListView::GetCount() { return (m_lists ? m_lists->GetCount() : 0) + 3; }

int32_t PlaylistListView::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  const int32_t n = m_lists ? m_lists->GetCount() : 0;
  if (index == 0) {
    const std::string count = std::to_string(m_nowPlayingCount);
    MvCopy(buffer, length, Text(501) + u" (" + std::u16string(count.begin(), count.end()) + u")");
  } else if (index == 1) {
    MvCopy(buffer, length, Text(502));
  } else if (index >= 2 && index < n + 2) {
    WCHAR name[261] = {};
    if (!m_lists->GetItemText(index - 2, 0, name, 261)) return 0;
    MvCopy(buffer, length, name);
  } else if (index == n + 2) {
    MvCopy(buffer, length, Text(116));
  } else {
    return 0;
  }
  return 1;
}

// The now-playing query affects just the count shown in row 0, so only that row is refreshed.
void PlaylistListView::OnResultChanged(CMPtrArray* collection, int32_t count) {
  if (m_nowPlaying && collection == m_nowPlaying->Collection()) {
    m_nowPlayingCount = count;
    NotifyItem(0);
    return;
  }
  NotifyChanged();
}

void PlaylistListView::OnItem(CMPtrArray* collection, int32_t index) {
  if (m_nowPlaying && collection == m_nowPlaying->Collection()) return;
  NotifyItem(index + 2);
}

LRESULT PlaylistListView::OnRowChosen(WPARAM row, LPARAM sender) {
  if (!m_list || sender != reinterpret_cast<LPARAM>(m_list)) return 0;
  // Posting lets the list finish its own handling before a child page starts.
  PostMessageW(m_window, kMvMsgOpenLater, row, 0);
  return 1;
}

INT_PTR PlaylistListView::RunNameDialog(int32_t* id) {
  PlaylistNameDialog dialog(m_resources, m_lists, nullptr);
  const INT_PTR result = RunChild(&dialog);
  if (result == 1) *id = dialog.CreatedId();
  return result;
}

LRESULT PlaylistListView::ChooseEntry(int32_t row) {
  const int32_t n = m_lists ? m_lists->GetCount() : 0;
  if (row < 0 || row > n + 2) return 0;
  if (row == n + 2) {
    int32_t id = kMvNoList;
    if (RunNameDialog(&id) == 1 && id != kMvNoList) {
      // MvCreatePlaylist has opened the query again by now, so the new id can be looked up; its
      // row is its index plus 2.
      const int32_t at = m_lists->GetIndexOfId(id);
      if (at >= 0 && m_list && m_list->List()) m_list->List()->SetSelection(at + 2);
    }
    if (m_list) m_list->SetFocus();
    return 1;
  }
  PlayerBinding* binding = MvState().binding;
  // The view is built on the query and the query on the source, so this order of declaration
  // destroys them the right way round on an early return.
  std::unique_ptr<CMediaQuerySource> source;
  std::unique_ptr<PvMediaQueryList> temporary;
  std::unique_ptr<PlaylistSongsView> view;
  if (row == 0) {
    CMediaQueryList* nowPlaying = binding ? binding->GetQueryList1() : nullptr;
    if (!nowPlaying) return 0;
    view = std::make_unique<PlaylistSongsView>(m_resources, m_manager, kMvNowPlayingList,
                                               nowPlaying, Text(501), 1);
  } else if (row == 1) {
    source.reset(new CMediaFileQuerySource(0, kMvKindSongs, kMediaPropSecondList, 7));
    temporary = std::make_unique<PvMediaQueryList>(MvState().client, source.get());
    if (!temporary->Open()) return 0;
    view = std::make_unique<PlaylistSongsView>(m_resources, m_manager, kMvSecondList,
                                               temporary.get(), Text(502), 1);
  } else {
    view = std::make_unique<PlaylistSongsView>(m_resources, m_manager, m_lists, row - 2);
  }
  SetText(u"");
  const INT_PTR result = RunChild(view.get());
  // The view was built on m_lists and this row, so it goes before the row is deleted and the query
  // read again. The test for row >= 2 keeps the two fixed lists from being deleted.
  view.reset();
  if (result == kMvResultDeleteList && row >= 2) m_lists->DeleteItem(row - 2, 0);
  // The lists read again: names, new and deleted lists.
  m_lists->SetSource(m_lists->GetSource());
  if (m_nowPlaying) m_nowPlayingCount = m_nowPlaying->GetCount();
  NotifyChanged();
  // This result closes the present page too and is handed on to its caller.
  if (result == kMvResultFinished) {
    EndDialog(kMvResultFinished);
    return 1;
  }
  if (m_list) m_list->SetFocus();
  return 1;
}

LRESULT PlaylistListView::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Text(500).c_str());
  if (m_subtitle) m_subtitle->SetText(Text(500).c_str());
  NotifyChanged();
  return 0;
}
