/*
 * Lists songs, opens the play view on the chosen one, and offers a menu to mark, delete or add
 * songs to a playlist. A chosen row first becomes a posted message; OnRowChosen then fills the
 * player's now-playing list and runs the play view as a child. The delete commands go through
 * MvDeleteSongAt and afterwards refresh the now-playing list, since its records may be gone. A
 * timer brings the page back to the front after the play view closes, and it is stopped before a
 * child or menu opens.
 */
#include "musicview/songlist.h"

#include "media/sys.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"
#include "musicview/playlists.h"
#include "musicview/playview.h"
#include "musicview/songops.h"
#include "photoview/popupmenu.h"

namespace {

// Posted instead of called, so the list's notice has returned before OnRowChosen runs a whole play
// view inside it.
LRESULT Chosen(void* o, WPARAM, LPARAM) {
  PostMessageW(static_cast<SongListView*>(o)->GetHandle(), kMvMsgOpenLater, 0, 0);
  return 1;
}
LRESULT OpenLater(void* o, WPARAM, LPARAM) { return static_cast<SongListView*>(o)->OnRowChosen(); }
LRESULT Timer(void* o, WPARAM w, LPARAM) { return static_cast<SongListView*>(o)->OnTimer(w); }
LRESULT Activate(void* o, WPARAM w, LPARAM) {
  auto* view = static_cast<SongListView*>(o);
  // A low word of 0 means the window is being deactivated, when the focus must be left alone.
  if (LOWORD(w) != 0 && view->List()) view->List()->SetFocus();
  return 0;
}

LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kMvMsgRowChosen, Chosen),
    UI_MAP_MESSAGE(kMvMsgRowChosen2, Chosen),
    UI_MAP_MESSAGE(kMvMsgOpenLater, OpenLater),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_MESSAGE(WM_ACTIVATE, Activate),
    UI_MAP_LAST,
};

constexpr UINT_PTR kTimerForeground = 1000;

}  // namespace

const UiMessageMap SongListView::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* SongListView::GetMessageMap() const { return &s_messageMap; }

SongListView::SongListView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* list,
                           const WCHAR* subtitle)
    : MvPage(resources), m_manager(manager), m_songs(list) {
  // A longer subtitle is cut to 260 characters; an empty one makes the page show text 521 instead.
  if (subtitle) m_subtitleText = std::u16string(subtitle).substr(0, 260);
  m_source = std::make_unique<MvListSource>(list, 0, u"");
}

SongListView::~SongListView() {
  // The controls go before the source they read.
  for (SimpleControl* c : m_controls) delete c;
  m_controls.clear();
}

LRESULT SongListView::OnInitDialog() {
  PlacePage();
  MakeTitle(Text(240));
  MakeSubtitle(m_subtitleText.empty() ? Text(521) : m_subtitleText);
  // Rows 1111/1112 and 1108/1113, the scroll bar 1364/1368, the check box
  // 1286/1287 over the page's ground.
  auto* list = new SimpleCheckList(m_source.get(), Picture(1111), Picture(1112), Picture(1108),
                                   Picture(1113), Picture(1364), Picture(1368), Picture(1286),
                                   Picture(1287), Picture(1342), 0);
  const int32_t w = m_clientRect.right - m_clientRect.left - 6;
  const int32_t h = m_clientRect.bottom - m_clientRect.top - 86;
  if (list->Create(m_window, m_resources, 6, 81, w, h)) {
    list->SetFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
    AddControl(list);
    m_list = list;
    m_list->SetFocus();
  } else {
    // The page stays open without a list; the other methods therefore test m_list before they use
    // it.
    delete list;
  }
  SetForegroundWindow(m_window);
  SetText(kMvBeforePlayTitle);
  return 0;
}

LRESULT SongListView::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Text(240).c_str());
  // A subtitle given by the caller is not a resource text and stays as it is.
  if (m_subtitle && m_subtitleText.empty()) m_subtitle->SetText(Text(521).c_str());
  return 0;
}

LRESULT SongListView::OnTimer(WPARAM id) {
  if (id != kTimerForeground) return 0;
  // SetTimer repeats until it is killed, and the page wants to come forward once.
  KillTimer(kTimerForeground);
  // Not over the navigation program while it shows its own windows.
  if (MvState().navLink && !MvState().navLink->MediaShown()) return 0;
  SetForegroundWindow(m_window);
  SetActiveWindow(m_window);
  return 0;
}

int32_t SongListView::Ask(UINT question) {
  return int32_t(UiShowQuestionDialog(m_window, m_resources, Text(147).c_str(),
                                      Text(question).c_str(), 1, 48));
}

// Nothing is touched until there is a player, a song and a selected row, and the user has agreed
// to interrupt a song that is playing. Answer 2 keeps that song. After that the old song is
// unloaded before the now-playing list is rewritten.
LRESULT SongListView::OnRowChosen() {
  PlayerBinding* binding = MvState().binding;
  if (!binding || !m_list || !m_songs || m_songs->GetCount() <= 0) return 0;
  const int32_t row = m_list->List() ? m_list->List()->GetSelection() : -1;
  if (row < 0) return 0;
  if (binding->GetPlayState() == 1 &&
      UiShowQuestionDialog(m_window, m_resources, Text(527).c_str(), Text(528).c_str(), 1, 16) == 2)
    return 0;
  binding->Unload();
  Sleep(300);
  CMediaQueryList* nowPlaying = binding->GetQueryList1();
  if (!nowPlaying) return 0;
  // The row in this list becomes the index of the same song in the now-playing list, or -1 if it
  // is not found there.
  const int32_t start = MvFillNowPlaying(nowPlaying, m_songs, row);
  MusicPlayView view(m_resources, m_manager, start, 0);
  // Otherwise the timer could pull this page in front of the play view.
  KillTimer(kTimerForeground);
  const INT_PTR result = RunChild(&view);
  // The finished result is passed on by closing this page with it too. Any other result returns to
  // the list, and the timer is set unless the view was taken away.
  if (result == kMvResultFinished) {
    EndDialog(kMvResultFinished);
  } else {
    if (result != kMvResultTakenAway) SetTimer(kTimerForeground, 1000, nullptr);
    if (m_list) m_list->SetFocus();
  }
  return 1;
}

void SongListView::SetCheckMode(bool on) {
  m_checkMode = on;
  if (m_list) m_list->SetCheckable(on ? 1 : 0);
  // Marks are cleared on leaving, so the next round of marking starts with none.
  if (!on && m_songs) m_songs->SetAllMarks(0);
  if (m_list) m_list->Redraw();
}

void SongListView::RefreshNowPlaying() {
  PlayerBinding* binding = MvState().binding;
  // Setting the source the list already has makes it take up changes to the records beneath it.
  if (binding && binding->list1) binding->list1->SetSource(binding->list1->GetSource());
}

// The result must be one that MvDeleteFailureText has a text for, as it returns 0 for the others.
// With a body of "%s is in use" the shown path replaces the two characters; a translation without
// %s gets it at the end.
void SongListView::ReportFailure(int32_t result, const std::u16string& path) {
  std::u16string body = Text(MvDeleteFailureText(result));
  if (result == kMvFailedInUse) {
    // The text holds one %s: the path without its first 6 characters.
    const size_t at = body.find(u"%s");
    const std::u16string shown = MvInUsePath(path.c_str());
    if (at != std::u16string::npos)
      body.replace(at, 2, shown);
    else
      body += shown;
  }
  UiShowMessageDialog(m_window, m_resources, Text(148).c_str(), body.c_str(), 0, 48);
}

namespace {

// Built anew for each song, so a card that is pulled out during a long run counts from the next
// song on.
MvDeleteContext Context() {
  MvDeleteContext c;
  c.binding = MvState().binding;
  c.cardPresent = UiCardInserted();
  c.cardReadOnly = &UiIsCardReadOnly;
  return c;
}

}  // namespace

// A song whose file is already missing is reported and its row removed without a question. For the
// rest the question differs for a read-only file, and answer 1 alone deletes.
void SongListView::DeleteSelected() {
  const int32_t row = m_list && m_list->List() ? m_list->List()->GetSelection() : -1;
  WCHAR path[261] = {};
  if (row < 0 || !m_songs->GetItemText(row, 0, path, 261) || !path[0]) return;
  if (!MvFileExists(path)) {
    ReportFailure(kMvFailed, path);
    MvRemoveMissing(m_songs, row);
  } else {
    const DWORD a = GetFileAttributesW(path);
    const bool readOnly = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
    if (Ask(readOnly ? 144 : 145) == 1) {
      std::u16string shown;
      const int32_t result = MvDeleteSongAt(m_songs, row, Context(), &shown);
      // kMvMissingFile has a text as well, but here it means the file vanished after the check
      // above; its row has been dealt with, so nothing is reported.
      if (MvDeleteFailureText(result) && result != kMvMissingFile) ReportFailure(result, shown);
    }
  }
  RefreshNowPlaying();
}

void SongListView::DeleteMarked() {
  int32_t* marked = nullptr;
  const int32_t n = m_songs->GetMarkedIndexes(&marked);
  if (n <= 0) return;
  if (Ask(151) != 2) {
    // While the list is disabled MvDeleteSongAt does not reopen it, so the marked indexes are not
    // upset by a new query after each song.
    m_songs->Enable(0);
    // From the end, so a removed row does not shift the ones still to come: marks 2, 5 and 7 are
    // taken as 7, 5, 2.
    for (int32_t i = n - 1; i >= 0; --i) {
      std::u16string path;
      const int32_t result = MvDeleteSongAt(m_songs, marked[i], Context(), &path);
      // No path or a record that could not be removed ends the run without a message.
      if (result == kMvNoPath || result == kMvRecordKept) break;
      if (result == kMvMissingFile) {
        ReportFailure(kMvFailed, path);
        // A missing file is reported, but the run goes on with the next mark.
        continue;
      }
      if (result != kMvDeleted) {
        ReportFailure(result, path);
        break;
      }
    }
    m_songs->Enable(1);
  }
  // The index array belongs to this method and is freed after a refusal too; check mode also ends
  // either way.
  SysMemFree(nullptr, marked);
  RefreshNowPlaying();
  SetCheckMode(false);
}

// Here a kept record does not end the run, unlike in DeleteMarked, while a failed file deletion
// does. Rows are taken from the end for the same reason as there.
void SongListView::DeleteAll() {
  if (Ask(149) == 2) return;
  m_songs->Enable(0);
  for (int32_t row = m_songs->GetCount() - 1; row >= 0; --row) {
    WCHAR path[261] = {};
    if (!m_songs->GetItemText(row, 0, path, 261) || !path[0]) break;
    if (!MvFileExists(path)) continue;  // its row stays
    std::u16string shown;
    const int32_t result = MvDeleteSongAt(m_songs, row, Context(), &shown);
    if (result != kMvDeleted && result != kMvRecordKept) {
      ReportFailure(result, shown);
      break;
    }
  }
  m_songs->Enable(1);
  RefreshNowPlaying();
}

void SongListView::OptionsMenu() {
  if (!m_songs || m_songs->GetCount() <= 0) return;
  KillTimer(kTimerForeground);
  std::u16string title = Text(143);
  if (m_checkMode) {
    std::string count = std::to_string(m_songs->GetMarkCount());
    // With three marked songs the title begins with "3 ", followed by text 150.
    title = std::u16string(count.begin(), count.end()) + u" " + Text(150);
  }
  PopupMenuDialog menu(m_resources, title.c_str(), 29, 80);
  if (m_checkMode) {
    menu.AddItem(Text(140).c_str(), 1000, 0);
    menu.AddItem(Text(142).c_str(), 1001, 0);
    menu.AddItem(Text(176).c_str(), 3000, 0);
  } else {
    menu.AddItem(Text(137).c_str(), 2000, 0);
    menu.AddItem(Text(138).c_str(), 2001, 0);
    menu.AddItem(Text(139).c_str(), 2002, 0);
    menu.AddItem(Text(176).c_str(), 3000, 0);
  }
  // The page's drawing buffers are given up while the menu is open and must be rebuilt before a
  // command draws again.
  FreeBuffers();
  const INT_PTR choice = menu.Run(m_window);
  RebuildBuffers();
  // The numbers are the item ids given above: 1000 and 1001 exist in check mode, 2000 to 2002
  // outside it, 3000 in both. Any other result changes nothing.
  switch (choice) {
    case 2000: SetCheckMode(true); break;
    case 2001: DeleteSelected(); break;
    case 2002: DeleteAll(); break;
    case 1000: DeleteMarked(); break;
    case 1001: SetCheckMode(false); break;
    case 3000: AddToPlaylist(); break;
    default: break;
  }
}

void SongListView::AddToPlaylist() {
  PlaylistChooserDialog chooser(m_resources, MvState().client, 1);
  KillTimer(kTimerForeground);
  if (RunChild(&chooser) != 1 || chooser.ResultId() == kMvNoList) return;
  // The rows are copied out, so the marked array can be freed before the songs are added. Outside
  // check mode the selected row is used; with no row at all nothing is added.
  std::vector<int32_t> rows;
  if (m_checkMode) {
    int32_t* marked = nullptr;
    const int32_t n = m_songs->GetMarkedIndexes(&marked);
    for (int32_t i = 0; i < n; ++i) rows.push_back(marked[i]);
    if (n > 0) SysMemFree(nullptr, marked);
  } else if (m_list && m_list->List() && m_list->List()->GetSelection() >= 0) {
    rows.push_back(m_list->List()->GetSelection());
  }
  MvAddToPlaylist(m_songs, rows, chooser.ResultId());
  if (chooser.ResultId() == kMvNowPlayingList) RefreshNowPlaying();
}
