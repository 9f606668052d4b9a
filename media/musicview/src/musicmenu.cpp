/*
 * Shows a menu of library buttons and opens the list page for the one pressed. MusicMenuCounts
 * keeps the client's media counts and decides whether the library buttons show; library events and
 * card removal update it, and UpdateButtons applies the outcome. A press travels from OnButton
 * through a posted kMvMsgOpenLater to OpenButton, which lets Open build the query, list and child
 * page and then puts the focus back. The client must outlive the view, whose destructor
 * unregisters it as a listener.
 */
#include "musicview/musicmenu.h"

#include "media/uichecklist.h"
#include "musicview/grouplists.h"
#include "musicview/mvlists.h"
#include "musicview/mvstate.h"
#include "musicview/playlists.h"
#include "musicview/playlistviews.h"
#include "musicview/songlist.h"

void MusicMenuCounts::Clear() {
  for (uint32_t& c : m_counts) c = 0;
}

void MusicMenuCounts::Read(CMediaLibClient* client) {
  // Cleared first, so a null client leaves zeros and not the counts of an earlier read.
  Clear();
  if (client) client->GetMediaCounts(m_counts);
}

bool MusicMenuCounts::LibraryButtonsShown(int32_t cardPresent) const {
  // Equal counts hide the buttons: 12 against 12 gives false, 13 against 12 gives true if a card
  // is present.
  return m_counts[2] > m_counts[4] && cardPresent;
}

// The return value tells the caller whether to refresh the buttons. A start clears the counts but
// returns false, so the buttons stay as they are for the moment; an end rereads and always
// refreshes.
bool MusicMenuCounts::OnEvent(CMediaLibClient* client, int32_t phase) {
  if (phase == kMediaLibPhaseStart) {
    Clear();
    return false;
  }
  if (phase == kMediaLibPhaseEnd) {
    Read(client);
    return true;
  }
  // Between start and end, the counts are read per event only until the first surplus appears.
  // From 0 and 0, a read giving 1 and 0 returns true; the next event returns false here without
  // asking the client again.
  if (m_counts[2] > m_counts[4]) return false;
  Read(client);
  return m_counts[2] > m_counts[4];
}

namespace {

constexpr UINT kButtonTexts[MusicMenuView::kButtons] = {521, 301, 302, 303, 304};
// Indexed by button number, in step with kButtonTexts. The tops lie 38 pixels apart, so the
// fallback height of 33 leaves gaps of 5.
constexpr int32_t kButtonTops[MusicMenuView::kButtons] = {67, 105, 143, 181, 219};

LRESULT Clicked(void* o, WPARAM, LPARAM l) { return static_cast<MusicMenuView*>(o)->OnButton(l); }
LRESULT OpenLater(void* o, WPARAM w, LPARAM) {
  return static_cast<MusicMenuView*>(o)->OpenButton(int32_t(w));
}

LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, Clicked),
    UI_MAP_MESSAGE(kMvMsgOpenLater, OpenLater),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap MusicMenuView::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* MusicMenuView::GetMessageMap() const { return &s_messageMap; }

MusicMenuView::MusicMenuView(HINSTANCE resources, SysCompMgr* manager, CMediaLibClient* client)
    : MvPage(resources), m_manager(manager), m_client(client) {}

MusicMenuView::~MusicMenuView() {
  if (m_listening && m_client) m_client->RemoveListener(this);
}

LRESULT MusicMenuView::OnInitDialog() {
  PlacePage();
  UiBitmap* normal = Picture(1120);
  UiBitmap* normalMask = Picture(1121);
  UiBitmap* pressed = Picture(1119);
  UiBitmap* pressedMask = Picture(1122);
  if (!MakeTitle(Text(200))) return 1;
  const int32_t w = normal ? normal->width : 229, h = normal ? normal->height : 33;
  for (int32_t i = 0; i < kButtons; ++i) {
    auto* b = new SimpleBmpButton(pressed, pressedMask, normal, normalMask, normal, normalMask,
                                  Picture(1342), 4 | 8);
    // Until AddControl takes it, the button belongs to this loop, so a failed Create must delete
    // it. Buttons added earlier are freed with the page.
    if (!b->Create(m_window, m_resources, 3, kButtonTops[i], w, h)) {
      delete b;
      return 1;
    }
    b->SetFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
    b->SetMargins(0, 10, 0, 0);
    b->SetText(Text(kButtonTexts[i]).c_str());
    AddControl(b);
    m_buttons[i] = b;
  }
  m_buttons[kAllSongs]->SetFocus();
  if (m_client) {
    // Listening starts before the first read, so a change cannot slip in unnoticed between the
    // two.
    m_client->AddListener(this);
    m_listening = true;
  }
  m_counts.Read(m_client);
  UpdateButtons();
  return 0;
}

void MusicMenuView::UpdateButtons() {
  const bool shown = m_counts.LibraryButtonsShown(UiCardInserted());
  for (int32_t i = kAllSongs; i < kPlaylists; ++i)
    if (m_buttons[i]) m_buttons[i]->Show(shown ? SW_SHOW : SW_HIDE);
  // The focus may be on a button that has just been hidden; the play lists button stays visible in
  // either case.
  if (!shown && m_buttons[kPlaylists]) m_buttons[kPlaylists]->SetFocus();
}

void MusicMenuView::OnCardRemoved(int32_t) {
  // With both counts at zero the comparison fails, so the buttons hide whatever UiCardInserted
  // still answers.
  m_counts.Clear();
  UpdateButtons();
}

void MusicMenuView::OnRecord(CMediaLibClient* client, int32_t, const MediaLibEvent* event) {
  if (!event) return;
  if (m_counts.OnEvent(client ? client : m_client, event->phase)) UpdateButtons();
}

LRESULT MusicMenuView::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Text(200).c_str());
  for (int32_t i = 0; i < kButtons; ++i)
    if (m_buttons[i]) m_buttons[i]->SetText(Text(kButtonTexts[i]).c_str());
  return 0;
}

INT_PTR MusicMenuView::Open(int32_t button) {
  // The play lists' own query object: delete and rename act on lists.
  std::unique_ptr<CMediaQuerySource> source(button == kPlaylists ? new PlaylistQuerySource(0, 7)
                                            : button == kAllSongs
                                                ? MvSongsQuery(0, 1)
                                                : MvGroupQuery(0,
                                                               button == kArtists  ? 4
                                                               : button == kAlbums ? 3
                                                               : button == kGenres ? 5
                                                                                   : 10,
                                                               1));
  // Declared after the query and before the child, so that destruction runs child, list, query. A
  // list that fails to open gives -1 without any page being shown.
  auto list = std::make_unique<PvMediaQueryList>(m_client, source.get());
  if (!list->Open()) return -1;
  std::unique_ptr<SimpleDialog> child;
  switch (button) {
    case kAllSongs:
      child = std::make_unique<SongListView>(m_resources, m_manager, list.get(), nullptr);
      break;
    case kArtists:
      child = std::make_unique<ArtistListView>(m_resources, m_manager, list.get(), nullptr);
      break;
    case kAlbums:
      child = std::make_unique<AlbumListView>(m_resources, m_manager, list.get(), nullptr);
      break;
    case kGenres:
      child = std::make_unique<GenreListView>(m_resources, m_manager, list.get(), nullptr);
      break;
    default: child = std::make_unique<PlaylistListView>(m_resources, m_manager, list.get()); break;
  }
  // The window text is empty while the child runs. It becomes kMvBeforePlayTitle after a finished
  // result and stays empty after any other.
  SetText(u"");
  const INT_PTR result = RunChild(child.get());
  if (result == kMvResultFinished) SetText(kMvBeforePlayTitle);
  child.reset();
  return result;
}

LRESULT MusicMenuView::OnButton(LPARAM sender) {
  int32_t which = -1;
  for (int32_t i = 0; i < kButtons; ++i)
    if (reinterpret_cast<LPARAM>(m_buttons[i]) == sender) which = i;
  if (which < 0) return 0;
  // The child runs once the button has let go of the pen.
  PostMessageW(m_window, kMvMsgOpenLater, WPARAM(which), 0);
  return 1;
}

LRESULT MusicMenuView::OpenButton(int32_t which) {
  // The number comes out of a posted message and indexes m_buttons below, so it is checked against
  // the range first.
  if (which < 0 || which >= kButtons) return 0;
  Open(which);
  SimpleBmpButton* focus = m_buttons[which];
  // While the child ran, a card removal may have hidden the button that opened it. The focus then
  // falls to the play lists button, which UpdateButtons never hides.
  if (!IsWindow(focus->GetHandle()) || !focus->IsEnabled() || !IsWindowVisible(focus->GetHandle()))
    focus = m_buttons[kPlaylists];
  if (focus) focus->SetFocus();
  return 1;
}
